/*
 * Tests a strip that shows coordinates, opens a go-to and scale menu and has a scale slider. The
 * first four tests call its static functions on a bare menu root or on plain numbers, so they need
 * no form. The others put a real strip on the fixture's form, drive it by pointer, clock and
 * messages, and then read the recorded callbacks, the view's scale or captured pixels. Where a
 * result depends on a timer or a repaint, the clock or the message queue is moved on before the
 * check.
 */
#include "PanelsFixture.h"

#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "shell/TscalePanel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test::TscalePanel_test {
namespace {

// One menu mixes two kinds of id: below this base an id is the scale itself, from it upwards a
// go-to code plus the base. The base must stay above 5000000, the largest scale expected below.
constexpr int32_t kBase = TscalePanel::goToBase;

// The menu tree as text: a go-to entry by its code (with "!" when disabled and "|" after it when
// it ends a group), a scale entry as "s" and the scale, a separator as "-", and an entry with
// sub-entries as its sub-entries in braces.
std::string flatten(const TmenuItem3& node) {
    std::string out;
    for (int32_t i = 0; i < node.getcount(); ++i) {
        const TmenuItem3& m = *node.getMi(i);
        if (!out.empty())
            out += ' ';
        if (m.caption == "-")
            out += '-';
        else if (m.getcount() > 0)
            out += '{' + flatten(m) + '}';
        else if (m.id >= kBase)
            out += std::to_string(m.id - kBase);
        else
            out += 's' + std::to_string(m.id);
        if (!m.enabled && m.caption != "-")
            out += '!';
        if (m.endOfGroup)
            out += '|';
    }
    return out;
}

std::vector<std::string> gazLines(int32_t n) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i)
        out.push_back("place " + std::to_string(i) + "=" + std::to_string(1000 * i) + ",2000,5000");
    return out;
}

const std::string kOther =
    "{2| s5000000 s1000000 s500000 s100000 s50000 s10000 s5000 s1000 s500 s100 s50 s10 s5 s1}|";

TEST(TscalePanelMenu, GoToEntriesFollowTheProjectAndTheView) {
    struct Case {
        const char* name;
        TgotoFacts facts;
        std::string expected;
    };
    const TgotoFacts::Layer drawing{"roads", true};
    const TgotoFacts::Layer image{"photo", false};
    // Codes from 200 and from 300 carry the layer's index: with an image at 0 and drawings at 1
    // and 2, the searchable entries are 201 and 202, while 300 to 302 cover all three. Live
    // objects add 399. Two entries of that kind stay in the main menu, as in "399 300"; three go
    // into a sub-menu.
    const std::vector<Case> cases = {
        {.name = "empty project", .facts = {}, .expected = "8 1 14!| 15 5| " + kOther},
        {.name = "one searchable layer, empty live layer",
         .facts = {.layers = {drawing}},
         .expected = "8 1 14! 200| 15 5| 300 " + kOther},
        {.name = "one searchable layer and live objects",
         .facts = {.layers = {drawing}, .liveCount = 3},
         .expected = "8 1 14! {4 200| 6}| 15 5| 399 300 " + kOther},
        {.name = "live objects, no searchable layer, two layers, markers and history",
         .facts = {.layers = {image, image},
                   .liveCount = 2,
                   .historyCount = 2,
                   .hasMarkers = true,
                   .w3wKey = true},
         .expected = "8 9 1 14 4 7| 15 5| {399 300 301} " + kOther},
        {.name = "two searchable of three layers",
         .facts = {.layers = {image, drawing, drawing}},
         .expected = "8 1 14! {201 202| 6}| 15 5| {300 301 302} " + kOther},
        {.name = "latitude and longitude: no other scales",
         .facts = {.latLong = true},
         .expected = "8 1 14!| 15 5|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmenuItem3 root;
        TscalePanel::doGoto(root, c.facts);
        EXPECT_EQ(flatten(root), c.expected);
    }
}

TEST(TscalePanelMenu, GazetteersListTheirLocationsWithTheirValuesAsHints) {
    TgotoFacts f;
    f.latLong = true;
    f.projectGaz = gazLines(30);
    f.systemGaz = {{"towns", gazLines(3)}, {"big", gazLines(25)}};
    TmenuItem3 root;
    TscalePanel::doGoto(root, f);
    std::string projectGaz;
    // Of the 30 project places the first 21 are listed, with codes 20 to 40; a separator and code
    // 99 stand for the rest.
    for (int32_t i = 0; i < 21; ++i)
        projectGaz += std::to_string(20 + i) + ' ';
    // The system gazetteer with 3 places opens as a sub-menu, 50 to 52, while the one with 25 is a
    // single entry, 101.
    EXPECT_EQ(flatten(root), "8 1 14!| 15 5 {" + projectGaz + "- 99} {{50 51 52} 101}|");
    const TmenuItem3& gaz = *root.getMi(5);
    EXPECT_EQ(gaz.getMi(0)->caption, "place 0");
    EXPECT_EQ(gaz.getMi(20)->caption, "place 20");
    EXPECT_EQ(gaz.getMi(20)->hint, "20000,2000,5000");
    EXPECT_EQ(gaz.getMi(22)->caption, "more locations...");
    const TmenuItem3& towns = *root.getMi(6)->getMi(0);
    EXPECT_EQ(towns.caption, "towns");
    EXPECT_EQ(towns.getMi(2)->hint, "2000,2000,5000");
    EXPECT_EQ(root.getMi(6)->getMi(1)->caption, "big");
}

TEST(TscalePanelMenu, ScaleListRunsFromAFifthToFiveTimesTheScale) {
    struct Case {
        double scale;
        std::vector<int32_t> scales;
        int32_t top; // the scale topy points at
    };
    // The list takes neat scales from scale / 5 to scale * 5, both ends included. For 1100 the
    // limits are 220 and 5500, so it runs from 250 to 5000.
    const std::vector<Case> cases = {
        {25000,
         {5000,  6000,  7000,  7500,  8000,  9000,  10000, 12500, 15000, 20000,  25000,
          30000, 35000, 40000, 50000, 60000, 70000, 75000, 80000, 90000, 100000, 125000},
         25000},
        // Not itself neat: the next one up is where the menu opens.
        {1100,
         {250, 300, 350, 400, 500, 600, 700, 750, 800, 900, 1000, 1250, 1500, 2000, 2500, 3000,
          3500, 4000, 5000},
         1250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        TmenuItem3 root;
        // An entry already in the menu shows that doScales appends, and that topy counts from the
        // start of the whole menu and not from the first scale.
        root.add("go to", kBase + 8);
        const int32_t topy = TscalePanel::doScales(root, c.scale);
        std::vector<int32_t> ids;
        for (int32_t i = 1; i < root.getcount(); ++i)
            ids.push_back(root.getMi(i)->id);
        EXPECT_EQ(ids, c.scales);
        ASSERT_GE(topy, 0);
        EXPECT_EQ(root.getMi(topy)->id, c.top);
    }
}

TEST(TscalePanelMenu, SliderPicksNeatScalesOnALogarithmicAxis) {
    struct Case {
        double scale;
        double s;
        double expected;
    };
    // The middle keeps the scale and each end is a factor of 25 away: 10000 gives 400 at 0 and
    // 250000 at 1. Half way to an end the factor is the square root of 25, so 25000 at 0.25 gives
    // 5000.
    const std::vector<Case> cases = {
        {10000, 0.5, 10000}, {10000, 1.0, 250000},
        {10000, 0.0, 400},   {10000, 0.75, 50000}, // 10000 x 5 is neat
        {25000, 0.5, 25000}, {25000, 0.25, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " at " + std::to_string(c.s));
        EXPECT_DOUBLE_EQ(TscalePanel::sliderScale(c.scale, c.s), c.expected);
    }
}

// Puts the strip at y 300 of the form and records what it reports: each go-to as "code:key", and
// the number of scale updates. Points passed to rest are form coordinates, so a y inside the strip
// needs 300 added.
class TscalePanelTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        strip = new TscalePanel(form.get(), &view, proj.get());
        strip->setBounds(0, 300, 300, 40);
        strip->onGoto = [this](int32_t code, const std::string& key) {
            gone.push_back(std::to_string(code) + ":" + key);
        };
        strip->onUpdateScale = {this, &TscalePanelTest::scaleTold};
        app->processMessages();
    }
    void scaleTold(plat::TObject*) { ++scaleUpdates; }
    // Rests the pointer at a strip point until the hover timer acts.
    void rest(int32_t x, int32_t y) {
        moveTo(*form, x, y);
        // Messages are handled after each step of 20, so a timer that falls due part of the way is
        // served before the clock goes on.
        for (int i = 0; i < 5; ++i) {
            hb->advance(20);
            app->processMessages();
        }
    }
    TscalePanel* strip = nullptr;
    std::vector<std::string> gone;
    int scaleUpdates = 0;
};

TEST_F(TscalePanelTest, RestingOnTheArrowOpensTheMenuAtTheCurrentScale) {
    proj->gaz.add("home=1000,2000,5000");
    rest(295, 330);
    ASSERT_NE(strip->qm, nullptr);
    ASSERT_GE(strip->topy, 0);
    EXPECT_EQ(strip->root->getMi(strip->topy)->id, 25000);
    // The project gazetteer's place: chosen, it runs only once the menu has gone.
    TmenuItem3* place = nullptr;
    for (const auto& m : strip->root->items)
        if (m->getcount() > 0 && m->getMi(0)->caption == "home")
            place = m->getMi(0);
    ASSERT_NE(place, nullptr);
    strip->doMenu(place);
    // doMenu closes the menu at once but only keeps the choice. The go-to runs after the next
    // clock step, with code 20 for the first project place and its hint as the key.
    EXPECT_EQ(strip->qm, nullptr);
    EXPECT_TRUE(gone.empty());
    hb->advance(10);
    app->processMessages();
    EXPECT_EQ(gone, std::vector<std::string>{"20:1000,2000,5000"});
    EXPECT_TRUE(strip->key.empty());
}

TEST_F(TscalePanelTest, AScaleFromTheMenuOrTheSliderSetsTheViewAndTellsTheSidePanel) {
    TmenuItem3 item;
    item.id = 50000;
    strip->doMenu(&item);
    EXPECT_DOUBLE_EQ(view.scale(), 50000);
    EXPECT_EQ(scaleUpdates, 1);
    // The slider: rest at its middle, then release there.
    strip->invalidate();
    app->processMessages();
    // The box is in the strip's own coordinates and is read after a repaint; the width check
    // guards the points worked out from it.
    const TRect sb = strip->slideHitBox;
    ASSERT_GT(sb.width(), 0);
    rest(sb.left + sb.width() / 2, 300 + sb.top + sb.height() / 2);
    EXPECT_EQ(strip->hit, 2);
    EXPECT_DOUBLE_EQ(strip->slidescale, 50000);
    // The last pixel inside the box lies close to 25 times 50000, or 1250000, hence the bound of
    // 1000000.
    rest(sb.right - 1, 300 + sb.top + sb.height() / 2);
    EXPECT_GT(strip->slidescale, 1000000);
    release();
    EXPECT_DOUBLE_EQ(view.scale(), strip->slidescale);
    // One update came from the menu and one from the release, so moving along the slider reports
    // nothing.
    EXPECT_EQ(scaleUpdates, 2);
}

TEST_F(TscalePanelTest, CoordinatesKeepTheColoursSetForThem) {
    // Red pixels of the coordinate row.
    auto redInRow = [this] {
        strip->invalidate();
        app->processMessages();
        plat::gfx::Bitmap out;
        EXPECT_TRUE(hb->capture(*form, out));
        int32_t red = 0;
        for (int32_t y = 300; y < 300 + 15; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const auto p = static_cast<uint32_t>(out.pixel(x, y));
                // The order of the channels does not matter, as only the largest and the sum of
                // the other two are used. 255, 0, 0 counts; grey 200, 200, 200 does not, because
                // the other two add up to 400.
                const uint32_t a = p & 0xFF;
                const uint32_t b = (p >> 8) & 0xFF;
                const uint32_t c = (p >> 16) & 0xFF;
                // One channel bright, the two others dark: the text's pure colour.
                red += std::max({a, b, c}) > 180 && a + b + c - std::max({a, b, c}) < 120 ? 1 : 0;
            }
        return red;
    };
    ASSERT_NE(fontman, nullptr);
    const std::string text = "E 123456 N 654321";
    strip->setCoord(text);
    EXPECT_EQ(redInRow(), 0);
    // One record per character, set before setCoord, which uses the colours for this text and
    // leaves charAtt empty.
    fontman->charAtt.assign(text.size(), attRec{0x0000FF, 0});
    strip->setCoord(text);
    EXPECT_TRUE(fontman->charAtt.empty());
    EXPECT_GT(redInRow(), 20);
    // Colours set for a text of another length are not this text's.
    fontman->charAtt.assign(3, attRec{0x0000FF, 0});
    strip->setCoord(text);
    EXPECT_EQ(redInRow(), 0);
    fontman->charAtt.clear();
}

} // namespace
} // namespace qv::test::TscalePanel_test
