#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVdlg.h"
#include "controls/TcharPickLt.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/ScrollBar.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace qv::test::TcharPickLt_test {
namespace {

constexpr const char* kFace = "Liberation Sans";

// The code points of a font file's character map as fc-query reports them ("20-7e a0 ...").
std::set<int32_t> fcCharset(const std::string& file, const std::string& dir) {
    const std::string log = dir + "/fc-query.txt";
    EXPECT_EQ(runProgram({"fc-query", "-f", "%{charset}", file}, log), 0);
    std::istringstream in(slurp(log));
    std::set<int32_t> out;
    std::string item;
    while (in >> item) {
        const std::size_t dash = item.find('-');
        const int32_t lo = static_cast<int32_t>(std::stol(item.substr(0, dash), nullptr, 16));
        const int32_t hi =
            dash == std::string::npos
                ? lo
                : static_cast<int32_t>(std::stol(item.substr(dash + 1), nullptr, 16));
        for (int32_t c = lo; c <= hi; ++c)
            out.insert(c);
    }
    return out;
}

class TcharPickLtTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        pick = new TcharPickLt(form.get());
        pick->setBounds(0, 0, 300, 200);
        app->processMessages();
    }
    [[nodiscard]] std::string dir() const {
        const std::string d = home->path() + "charpick";
        std::filesystem::create_directories(d);
        return d;
    }
    TcharPickLt* pick = nullptr;
};

TEST_F(TcharPickLtTest, ListsExactlyTheCharactersOfTheFontsCharacterMap) {
    pick->setFont(kFace);
    ASSERT_FALSE(pick->a.empty());
    // The file the face comes from, as fontconfig matches it.
    const std::string log = dir() + "/fc-match.txt";
    std::filesystem::remove(log);
    ASSERT_EQ(runProgram({"fc-match", "-f", "%{file}", kFace}, log), 0);
    const std::string file = slurp(log);
    ASSERT_NE(file.find("LiberationSans"), std::string::npos) << file;
    const std::set<int32_t> charset = fcCharset(file, dir());
    ASSERT_GT(charset.size(), 500U);
    // In the registry's order, without repeats, and every one in the character map.
    EXPECT_TRUE(std::is_sorted(pick->a.begin(), pick->a.end()));
    const std::set<int32_t> listed(pick->a.begin(), pick->a.end());
    EXPECT_EQ(listed.size(), pick->a.size());
    std::vector<int32_t> extra;
    for (int32_t c : listed)
        if (!charset.count(c))
            extra.push_back(c);
    EXPECT_TRUE(extra.empty()) << extra.size() << " codes not in the map, first " << extra[0];
    // What the map holds and the picker leaves out is the space and the controls below it, and
    // marks that take no width of their own.
    plat::gfx::Bitmap one(4, 4, plat::gfx::PixelFormat::Bgr24);
    plat::gfx::DC dc(&one);
    plat::gfx::Canvas cv(&dc);
    cv.font().setName(kFace);
    cv.font().setSize(100);
    std::string s;
    int missingWithWidth = 0;
    for (int32_t c : charset) {
        if (c <= 32 || listed.count(c))
            continue;
        s.clear();
        plat::appendUtf8(s, static_cast<char32_t>(c));
        missingWithWidth += cv.textWidth(s) > 0 ? 1 : 0;
    }
    EXPECT_EQ(missingWithWidth, 0);
}

TEST_F(TcharPickLtTest, GridLayoutAndScrolling) {
    pick->setFont(kFace);
    const int32_t sw = pick->scroll->width();
    const int32_t n = static_cast<int32_t>(pick->a.size());
    EXPECT_EQ(pick->fontsize, 2 * os->fontsize());
    EXPECT_EQ(pick->rowheight, pick->fontsize);
    EXPECT_EQ(pick->targetcolwidth, plat::round32(pick->fontsize * 0.8));
    EXPECT_EQ(pick->scroll->boundsRect(), (TRect{300 - sw, 0, 300, 200}));
    EXPECT_EQ(pick->bm->width(), 300 - sw);
    const int32_t cols =
        std::max(1, plat::round32(static_cast<double>(300 - sw) / pick->targetcolwidth));
    EXPECT_EQ(pick->cols, cols);
    EXPECT_EQ(pick->colwidth, (300 - sw) / cols);
    EXPECT_EQ(pick->rows, (n + cols - 1) / cols);
    EXPECT_EQ(pick->scroll->max(), pick->rows);
    EXPECT_EQ(pick->scroll->pageSize(), 200 / pick->rowheight);
    EXPECT_EQ(pick->scroll->largeChange, 5);
    // Grid lines in the pen's black between the cells; a glyph's ink inside a cell.
    const plat::gfx::Bitmap& b = pick->bm->bitmap();
    EXPECT_EQ(b.pixel(pick->colwidth, pick->rowheight / 2), 0);
    EXPECT_EQ(b.pixel(pick->colwidth / 2, pick->rowheight), 0);
    EXPECT_EQ(b.pixel(pick->colwidth + 2, pick->rowheight + 2), 250 | (250 << 8) | (240 << 16));
    // The first cell holds "!" (the first code above the space).
    ASSERT_EQ(pick->a[0], '!');
    int ink = 0;
    for (int32_t y = 1; y < pick->rowheight; ++y)
        for (int32_t x = 1; x < pick->colwidth; ++x)
            ink += (b.pixel(x, y) & 0xFF) < 160 ? 1 : 0;
    EXPECT_GT(ink, 3);
    // Clicks map to the cells from the top-left one; scrolling moves that by whole rows.
    struct Case {
        const char* name;
        int32_t pos;
        TPoint at;
        int32_t index;
    };
    const Case cases[] = {
        {"first cell", 0, {2, 2}, 0},
        {"second row, third column", 0, {2 * pick->colwidth + 1, pick->rowheight + 1}, cols + 2},
        {"scrolled two rows", 2, {1, 1}, 2 * cols},
        {"right of the last column", 0, {cols * pick->colwidth, 2}, -1},
        {"dragged off to the left", 0, {-3, 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pick->scroll->setPosition(c.pos);
        EXPECT_EQ(pick->start, c.pos * cols);
        EXPECT_EQ(pick->indexAt(c.at.x, c.at.y), c.index);
    }
    // Scrolled to the end, the last row shows in full and the part row below it holds
    // nothing.
    const int32_t visible = 200 / pick->rowheight;
    pick->scroll->setPosition(pick->rows);
    EXPECT_EQ(pick->start, (pick->rows - visible + 1) * cols);
    EXPECT_EQ(pick->indexAt(1, (visible - 2) * pick->rowheight + 1),
              pick->start + (visible - 2) * cols);
    EXPECT_EQ(pick->indexAt(1, visible * pick->rowheight + 1), -1);
}

TEST_F(TcharPickLtTest, AFontThatFitsNeedsNoScrolling) {
    pick->setBounds(0, 0, 400, 4000);
    pick->setFont(kFace);
    const int32_t visible = 4000 / pick->rowheight;
    ASSERT_LT(pick->rows, visible);
    pick->scroll->setPosition(5);
    EXPECT_EQ(pick->scroll->position(), 0);
    EXPECT_EQ(pick->start, 0);
    // The last character has its cell.
    const int32_t last = static_cast<int32_t>(pick->a.size()) - 1;
    EXPECT_EQ(pick->indexAt((last % pick->cols) * pick->colwidth + 1,
                            (last / pick->cols) * pick->rowheight + 1),
              last);
}

TEST_F(TcharPickLtTest, APickerNarrowerThanACellIgnoresClicks) {
    struct Case {
        const char* name;
        int32_t gridWidth;
        bool picks;
    };
    pick->setFont(kFace);
    const int32_t sw = pick->scroll->width();
    const int32_t cell = pick->targetcolwidth;
    const Case cases[] = {
        {"no room at all", 0, false},
        {"a pixel", 1, false},
        {"one pixel short of a cell", cell - 1, false},
        {"one cell", cell, true},
    };
    struct Clicks {
        int n = 0;
        void click(plat::TObject*) { ++n; }
    } clicks;
    pick->onClick = {&clicks, &Clicks::click};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.n = 0;
        pick->result = 0;
        pick->setBounds(0, 0, sw + c.gridWidth, 200);
        app->processMessages();
        EXPECT_EQ(pick->bm->width(), c.gridWidth);
        hb->click(0, 5);
        app->processMessages();
        EXPECT_EQ(clicks.n, c.picks ? 1 : 0);
        EXPECT_EQ(pick->result, c.picks ? U'!' : U'\0');
    }
}

TEST_F(TcharPickLtTest, AClickOnACharacterClosesTheDialogWithIt) {
    pick->setFont(kFace);
    std::string caption;
    // Pick the fourth character of the second row.
    hb->script([&] {
        ASSERT_NE(pick->dlg, nullptr);
        caption = pick->dlg->caption();
        const TPoint p = pick->clientToScreen(
            {3 * pick->colwidth + pick->colwidth / 2, pick->rowheight + pick->rowheight / 2});
        hb->click(p.x, p.y);
    });
    EXPECT_TRUE(pick->execute(TRect{20, 20, 120, 40}));
    EXPECT_EQ(pick->width(), 400);
    EXPECT_EQ(caption, "Choose character - Liberation Sans");
    EXPECT_EQ(pick->result,
              static_cast<char32_t>(pick->a[static_cast<std::size_t>(pick->cols + 3)]));
    EXPECT_EQ(pick->dlg, nullptr);
    // Closed with Cancel: false.
    hb->script([&] { pick->dlg->setModalResult(2); });
    EXPECT_FALSE(pick->execute(*form));
    EXPECT_EQ(pick->result, U'\0');
}

} // namespace
} // namespace qv::test::TcharPickLt_test
