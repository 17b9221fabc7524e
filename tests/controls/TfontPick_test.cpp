/*
 * Checks the font picker's list and recent rows, the simple picker's size field and the lines the
 * preview measures. Expected values come from outside the controls where possible: fc-list
 * supplies the families, fontTools the glyph boxes and a stored image the look of the previews.
 * The picker reaches its recent fonts through installed function pointers, so the fixture puts a
 * substitute object behind a global pointer in SetUp and withdraws it in TearDown. Clicks in the
 * list go to the drop-down window at coordinates worked out from the top row and the row height.
 */
#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TfontPreview.h"
#include "controls/TrecentLink.h"
#include "foundation/PythonPeer.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Popup.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TfontPick_test {
namespace {

using plat::TObject;

// A recent-files stand-in that keeps every font it is given, most recent first, so that the
// picker's own limit shows.
class FakeRecent final : public TrecentLink {
public:
    std::vector<std::string> fonts;
    std::string docs = "/docs/";
    std::string getrecent(const std::string&) override { return "/"; }
    void setRecent(const std::string&, const std::string&) override {}
    const std::string& MyDocuments() const override { return docs; }
    std::vector<std::string> recentFonts() const override { return fonts; }
    // Removing the name before it goes in front keeps each font in the list once: Tahoma added to
    // Lato, Tahoma gives Tahoma, Lato.
    void addfont(const std::string& name) override {
        fonts.erase(std::remove(fonts.begin(), fonts.end(), name), fonts.end());
        fonts.insert(fonts.begin(), name);
    }
    // The pickers use no recent files.
    void add(const std::string&, const std::string&) override {}
    void addMultifile(const std::string&, const std::string&) override {}
    const std::vector<std::string>& getGroup(const std::string&) override { return noFiles; }
    // getGroup returns a reference, so the empty list has to live as long as the object does.
    std::vector<std::string> noFiles;
};

// install takes plain functions, which cannot carry an object along, so fakeLink finds the current
// test's object through this pointer. It is null outside a test.
FakeRecent* fake = nullptr;
TrecentLink* fakeLink() {
    return fake;
}

// Changes only A to Z, so the result does not depend on the locale and the bytes of UTF-8 letters
// stay as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

class TfontPickTest : public ControlsFixture {
public:
    // Serves as onClick for the font picker and as onChange for the simple one, so the count
    // belongs to whichever control the test made.
    void chose(TObject*) { ++choices; }

protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The pointer is set before the functions that return it are installed. TearDown goes the
        // other way round, so the installed functions do not hand out null, and links is out of
        // reach before the fixture destroys it.
        fake = &links;
        r_recentLink::install({&fakeLink, &fakeLink});
    }
    void TearDown() override {
        r_recentLink::install({});
        fake = nullptr;
        ControlsFixture::TearDown();
    }
    // Without a list the picker offers the installed families. A list that is given is used as it
    // stands, even when it is empty.
    TfontPick* make(std::optional<std::vector<std::string>> list) {
        auto* p = new TfontPick(form.get());
        p->setBounds(20, 20, 240, 30);
        p->reducedList = std::move(list);
        p->onClick = {this, &TfontPickTest::chose};
        app->processMessages();
        return p;
    }
    [[nodiscard]] std::vector<std::string> entries(const TfontPick& p) const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < p.count(); ++i)
            out.push_back(p.items().strings(i));
        return out;
    }
    // Opens the list, picks the entry with a click and lets the list close.
    void choose(TfontPick& p, const std::string& name) {
        p.setDroppedDown(true);
        app->processMessages();
        const auto all = entries(p);
        const auto it = std::find(all.begin(), all.end(), name);
        ASSERT_NE(it, all.end()) << name;
        const auto row = static_cast<int32_t>(it - all.begin());
        // Near the end of the list the row may not reach the top. The position is therefore worked
        // out from the top index the list really has: row 8 with top index 3 is shown as row 5,
        // and the click goes to 5 row heights plus half a row.
        p.setTopIndex(row);
        app->processMessages();
        plat::ui::TPopupWindow* w = p.dropDownWindow();
        const int32_t shown = row - p.topIndex();
        const TPoint at = w->clientToScreen({20, shown * p.itemHeight() + p.itemHeight() / 2});
        hb->click(at.x, at.y);
        app->processMessages();
        // The click itself has to close the list. A failed ASSERT ends only this helper, and the
        // calling test goes on.
        ASSERT_FALSE(p.droppedDown());
    }

    FakeRecent links;
    int choices = 0;
};

TEST_F(TfontPickTest, ListHoldsTheFamiliesFontconfigReports) {
    TfontPick* p = make(std::nullopt);
    p->setname("Liberation Sans");
    const std::string out = home->path() + "fc-list.txt";
    // fc-list gets the configuration file the platform itself uses. With another one the two could
    // see different sets of fonts.
    ASSERT_EQ(runProgram({"env", "FONTCONFIG_FILE=" + plat::gfx::fontConfigFile(), "fc-list",
                          ":scalable=true", "family"},
                         out),
              0);
    std::vector<std::string> expected;
    std::istringstream lines(slurp(out));
    // A line can hold several names of one family separated by commas, and each becomes an entry
    // of its own. Names that begin with '@' are left out.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream names(line);
        for (std::string n; std::getline(names, n, ',');)
            if (!n.empty() && n[0] != '@')
                expected.push_back(n);
    }
    // The metric twins answer to the names documents use for them.
    const std::pair<const char*, const char*> twins[] = {{"Arial", "Liberation Sans"},
                                                         {"Times New Roman", "Liberation Serif"},
                                                         {"Courier New", "Liberation Mono"}};
    // The document name is expected only where its twin is installed: without Liberation Mono
    // there is no Courier New.
    for (const auto& [name, twin] : twins)
        if (std::find(expected.begin(), expected.end(), twin) != expected.end())
            expected.emplace_back(name);
    // Names that differ only in letter case come out side by side, ordered by their bytes. unique
    // needs this, as it compares neighbours only, and it keeps the first of them: "ARIAL" would
    // win over "Arial".
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return lower(a) != lower(b) ? lower(a) < lower(b) : a < b;
    });
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [](const std::string& a, const std::string& b) {
                                   return lower(a) == lower(b);
                               }),
                   expected.end());
    // Guards against a comparison that passes because both lists are nearly empty.
    ASSERT_GT(expected.size(), 5U);
    EXPECT_EQ(entries(*p), expected);
    EXPECT_EQ(p->fontname(), "Liberation Sans");
    EXPECT_EQ(p->items().strings(p->itemIndex()), "Liberation Sans");
}

TEST_F(TfontPickTest, SetnameFallsBackToArialThenTheFirstFont) {
    using List = std::vector<std::string>;
    struct Case {
        const char* name = "";
        List list;
        const char* asked = "";
        int32_t index = 0;
        const char* chosen = "";
    };
    // The index and the stored name can differ in spelling: "lato" finds row 1, which reads
    // "Lato", but the name stays as it was asked for. A missing font takes the spelling of the row
    // it falls back to.
    const Case cases[] = {
        {.name = "installed",
         .list = {"Arial", "Lato", "Tahoma"},
         .asked = "Lato",
         .index = 1,
         .chosen = "Lato"},
        {.name = "any letter case",
         .list = {"Arial", "Lato", "Tahoma"},
         .asked = "lato",
         .index = 1,
         .chosen = "lato"},
        {.name = "missing: Arial",
         .list = {"Arial", "Lato", "Tahoma"},
         .asked = "Nowhere Sans",
         .index = 0,
         .chosen = "Arial"},
        {.name = "missing without Arial: the first",
         .list = {"Lato", "Tahoma"},
         .asked = "Nowhere Sans",
         .index = 0,
         .chosen = "Lato"},
        {.name = "empty list: nothing",
         .list = {},
         .asked = "Lato",
         .index = -1,
         .chosen = "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfontPick* p = make(c.list);
        // Written straight into the field, so that the last case can show that setname leaves the
        // old name alone when the list is empty.
        p->ffontname = "before";
        p->setname(c.asked);
        EXPECT_EQ(p->itemIndex(), c.index);
        EXPECT_EQ(p->fontname(), c.chosen);
        EXPECT_EQ(entries(*p), c.list);
        EXPECT_TRUE(reports.empty());
        delete p;
    }
}

TEST_F(TfontPickTest, RecentFontsOnTopTintedAndUnderlinedNeverDoubledSixKept) {
    const std::vector<std::string> all = {
        "Arial",           "DejaVu Sans",      "DejaVu Serif", "Lato",  "Liberation Mono",
        "Liberation Sans", "Liberation Serif", "Open Sans",    "Tahoma"};
    TfontPick* p = make(all);
    p->setname("Arial");
    choose(*p, "Lato");
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(p->fontname(), "Lato");
    EXPECT_EQ(links.fonts, (std::vector<std::string>{"Lato"}));

    // Opened again (twice): Lato first, as the last recent font, then the full list.
    for (int open = 0; open < 2; ++open) {
        p->setDroppedDown(true);
        app->processMessages();
        // The recent font is a copy on top of the full list, so Lato appears twice and there are
        // ten rows. The second opening has to give the same ten, without another copy.
        std::vector<std::string> expected = {"Lato"};
        expected.insert(expected.end(), all.begin(), all.end());
        EXPECT_EQ(entries(*p), expected) << "open " << open;
        // Tag 2 marks the last recent row, 1 the recent rows above it and 0 the rows of the full
        // list. With a single recent font, row 0 is already the last.
        EXPECT_EQ(p->tag(0), 2);
        EXPECT_EQ(p->tag(1), 0);
        EXPECT_EQ(p->itemIndex(), 0) << "the recent copy is selected";
        p->setDroppedDown(false);
        app->processMessages();
    }

    for (const char* f : {"Tahoma", "Open Sans", "DejaVu Sans", "DejaVu Serif", "Liberation Mono",
                          "Liberation Serif"})
        choose(*p, f);
    // The substitute keeps all seven choices, so the limit of six seen below is the picker's.
    // Lato, the oldest, is the one that drops out.
    ASSERT_EQ(links.fonts.size(), 7U);
    p->setDroppedDown(true);
    app->processMessages();
    const std::vector<std::string> now = entries(*p);
    // Taking the first seven entries is valid only if there are that many.
    ASSERT_GE(now.size(), 7U);
    const std::vector<std::string> top(now.begin(), now.begin() + 7);
    EXPECT_EQ(top, (std::vector<std::string>{"Liberation Serif", "Liberation Mono", "DejaVu Serif",
                                             "DejaVu Sans", "Open Sans", "Tahoma", "Arial"}))
        << "six recent fonts, then the full list";
    // Nine fonts and six recent copies make 15 rows.
    EXPECT_EQ(p->count(), static_cast<int32_t>(all.size()) + 6);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(p->tag(i), 1);
    EXPECT_EQ(p->tag(5), 2);

    // The open list: recent rows tinted green, a black line under the last of them.
    p->setItemIndex(7);
    // Row 7 was selected just before, which keeps the selection colour off rows 0, 5 and 6, whose
    // pixels are read below. Those rows are at fixed heights only while the list starts at row 0.
    p->setTopIndex(0);
    app->processMessages();
    plat::gfx::Bitmap list;
    ASSERT_TRUE(hb->capture(*p->dropDownWindow(), list));
    const TColor tint = r_colour::FadeColour(0x00FF00, 0xFFFFFF, 95);
    // Rows start at y = 1. With a height of 20, the middle of row 5 is at 1 + 100 + 10 = 111, its
    // last pixel line, where the black line is, at 1 + 120 - 1 = 120, and the middle of row 6 at
    // 131.
    const int32_t h = p->itemHeight();
    // Right of the names, left of the scroll bar.
    const int32_t x = list.width() - 40;
    EXPECT_TRUE(plat::backend::HeadlessBackend::savePng(
        list, outputFolder() + "/controls_font_list_recent.png"));
    EXPECT_EQ(list.pixel(x, 1 + h / 2), tint);
    EXPECT_EQ(list.pixel(x, 1 + 5 * h + h / 2), tint);
    EXPECT_EQ(list.pixel(x, 1 + 6 * h - 1), 0) << "line under the last recent font";
    EXPECT_EQ(list.pixel(x, 1 + 6 * h + h / 2), 0xFFFFFF) << "the full list is plain";
    p->setDroppedDown(false);
    app->processMessages();
}

TEST_F(TfontPickTest, SimplePickerKeepsAValidSizeAndAlwaysReportsChange) {
    auto* s = new TfontSimple(form.get());
    s->setBounds(0, 0, 300, 80);
    // In a TEST_F body this has the type of the generated subclass. The cast makes it match the
    // class of the member function.
    s->onChange = {static_cast<TfontPickTest*>(this), &TfontPickTest::chose};
    app->processMessages();
    EXPECT_EQ(s->edit->text(), "2.7");
    struct Case {
        const char* text;
        double size;
    };
    // The order matters: "0" and "abc" are not valid sizes and keep the 3.5 accepted just before
    // them. The handler runs once for each text, whether it was accepted or not.
    for (const Case c : {Case{"3.5", 3.5}, Case{"0", 3.5}, Case{"abc", 3.5}, Case{"12", 12}}) {
        SCOPED_TRACE(c.text);
        const int before = choices;
        s->edit->setText(c.text);
        EXPECT_DOUBLE_EQ(s->sizeMM(), c.size);
        EXPECT_EQ(choices, before + 1);
    }
}

class TfontPreviewTest : public ControlsFixture {};

// The preview's measured lines against the glyph boxes of the font file (python3-fonttools),
// scaled to the em height the preview drew with.
TEST_F(TfontPreviewTest, MetricsMatchTheFontFilesGlyphBounds) {
    // Prints five numbers: the units per em, then the top and bottom of the glyph box of "A" and
    // of "y". The path of the font file arrives on standard input.
    const char* script = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.stdin.read().strip())
cmap = f.getBestCmap()
glyf = f['glyf']
out = [f['head'].unitsPerEm]
for ch in 'Ay':
    g = glyf[cmap[ord(ch)]]
    out += [g.yMax, g.yMin]
print(' '.join(str(v) for v in out))
)";
    for (const char* family : {"Liberation Sans", "DejaVu Serif"}) {
        SCOPED_TRACE(family);
        const std::string out = home->path() + "fc-match.txt";
        // Both families write to the same file, so the old one is removed first. A run that wrote
        // nothing cannot then pass off the previous family's path as its own.
        std::remove(out.c_str());
        ASSERT_EQ(runProgram({"env", "FONTCONFIG_FILE=" + plat::gfx::fontConfigFile(), "fc-match",
                              "-f", "%{file}", family},
                             out),
                  0);
        const std::string file = slurp(out);
        // The script reads the glyf table, which holds TrueType outlines, so the match has to be a
        // .ttf file.
        ASSERT_NE(file.find(".ttf"), std::string::npos) << file;
        int status = 0;
        std::istringstream peer(runPython(home->path(), script, file, status));
        ASSERT_EQ(status, 0);
        double upm = 0, aTop = 0, aBottom = 0, yTop = 0, yBottom = 0;
        peer >> upm >> aTop >> aBottom >> yTop >> yBottom;
        ASSERT_GT(upm, 0);

        auto* v = new TfontPreview(form.get());
        v->setBounds(0, 0, 300, 200);
        v->fontname = family;
        v->sizemm = 6;
        v->drawPreview();
        ASSERT_GT(v->emHeight, 0);
        // Pixels per font unit. With an em of 100 pixels and 2048 units, a glyph top of 1434 units
        // lies about 70 pixels above the base line.
        const double px = v->emHeight / upm;
        // Screen y grows downwards while font units grow upwards. The base line therefore has the
        // larger y, and the bottom of "y", negative in font units, changes its sign below. One
        // pixel is allowed for rounding.
        EXPECT_NEAR(v->baseLine - v->capLine, aTop * px, 1.0);
        EXPECT_NEAR(v->baseLine - v->xLine, yTop * px, 1.0);
        EXPECT_NEAR(v->descLine - v->baseLine, -yBottom * px, 1.0);
        // A check on the font itself: "A" has to stand on the base line for its top to be the
        // height of the capitals.
        EXPECT_NEAR(aBottom * px, 0, 1.0);
        EXPECT_NEAR(v->xheight, (v->baseLine - v->xLine) / v->ppmm, 1e-9);
        EXPECT_GT(v->descender, 0);
        delete v;
    }
}

TEST_F(TfontPreviewTest, SizeModesAndASizeOfNothing) {
    auto* v = new TfontPreview(form.get());
    v->setBounds(0, 0, 200, 120);
    v->fontname = "Liberation Sans";
    v->sizeMode = 0;
    v->sizemm = 0;
    v->drawPreview();
    // In mode 0 the size of 0 is not used, so the text is drawn all the same and its lines lie
    // apart.
    EXPECT_EQ(v->sizeLabel, "100%") << "a percentage preview shows 100 %";
    EXPECT_GT(v->baseLine, v->capLine);
    v->sizeMode = 1;
    v->drawPreview();
    EXPECT_EQ(v->ppmm, 0) << "a paper size of 0 draws nothing";
    EXPECT_EQ(v->emHeight, 0);
    // The bitmap held text from the percentage preview a moment ago. Finding only the background
    // colour shows that it was cleared, not just left undrawn.
    const plat::gfx::Bitmap& b = v->bm->bitmap();
    int others = 0;
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x)
            others += b.pixel(x, y) != v->backcolour;
    EXPECT_EQ(others, 0);
    // A negative size is treated like 0: nothing is drawn and the em height stays 0.
    v->sizemm = -3;
    v->drawPreview();
    EXPECT_EQ(v->emHeight, 0);
    app->processMessages();
}

// The previews in the three size modes (percentage, paper, ground) and disabled, against the
// golden sheet. Text is antialiased and the bitmap is scaled down by half: a pixel differs when a
// channel is off by more than 48, and at most 2 % of the pixels may differ.
TEST_F(TfontPreviewTest, GoldenSheetOfSizeModes) {
    // The form holds two columns and two rows of previews, 280 by 120 each. Index 3 goes to column
    // 1, row 1, which is (280, 120).
    form->setBounds(0, 0, 560, 240);
    const struct {
        int32_t mode;
        bool enabled;
        const char* font;
    } looks[] = {{0, true, "Liberation Sans"},
                 {1, true, "DejaVu Serif"},
                 {2, true, "Liberation Sans"},
                 {1, false, "DejaVu Serif"}};
    int i = 0;
    for (const auto& l : looks) {
        auto* v = new TfontPreview(form.get());
        v->setBounds((i % 2) * 280, (i / 2) * 120, 280, 120);
        v->fontname = l.font;
        v->sizeMode = l.mode;
        v->sizemm = 4;
        v->backcolour = 0xFFFFFF;
        v->colour = 0x202020;
        v->setenable(l.enabled);
        ++i;
    }
    app->processMessages();
    const plat::gfx::Bitmap sheet = shot();
    const int64_t differing = goldenDifference(sheet, "controls_font_preview_golden.png", 48);
    // A negative result would slip under the upper limit below, so it is ruled out first.
    EXPECT_GE(differing, 0);
    // Dividing by 50 gives the 2 %: a sheet of 560 by 240 has 134400 pixels, of which 2688 may
    // differ.
    EXPECT_LE(differing, sheet.width() * sheet.height() / 50);
}

} // namespace
} // namespace qv::test::TfontPick_test
