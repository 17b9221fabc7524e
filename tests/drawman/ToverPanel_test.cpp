#include "DrawManFixture.h"

#include "../support/Golden.h"
#include "bitmap/TcanvasBitmap.h"
#include "controls/TlistBox.h"
#include "data/TdataLinkLite.h"
#include "drawman/ToverPanel.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class OverPanel : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        over = new ToverPanel(form.get());
        over->setBounds(200, 0, 180, 240);
        over->styleChoice = live->styleChoice.get();
        app->processMessages();
    }
    void TearDown() override {
        delete over;
        over = nullptr;
        link.reset();
        DrawManFixture::TearDown();
    }
    Tgob* addPointAtCentre() { return addPoint(1000, 2000); }
    // A link by serial order to a table of three columns, the middle one hidden.
    void linkTable() {
        const std::string file = home->path() + "owners.csv";
        std::ofstream(file) << "REF,SECRET,SINCE\r\nA12,x,1990\r\nB7,y,2004\r\n";
        r_dataLink::setColumnLayout(
            [](const std::string&, Tcolumns& columns) { columns.getitem(1)->hidden = true; });
        link = std::make_unique<TdataLinkLite>();
        link->setfname(file);
        r_dataLink::setColumnLayout(nullptr);
        ASSERT_TRUE(link->hasTable());
        over->dataLink = link.get();
    }
    // The rows shown, as name=value.
    [[nodiscard]] std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < over->values.count(); ++i)
            out.push_back(over->values[i]);
        return out;
    }
    [[nodiscard]] std::vector<int32_t> ids() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < over->values.count(); ++i)
            out.push_back(Tos::ListID(over->values, i));
        return out;
    }
    [[nodiscard]] std::string value(int32_t id) const {
        for (const auto& r : over->rows)
            if (r.id == id)
                return r.value;
        return "(no row)";
    }
    [[nodiscard]] TColor pixel(int32_t x, int32_t y) const {
        return over->bm->bitmap().pixel(x, y) & 0xFFFFFF;
    }
    // A list of the picker's fields with the given ids ticked, as the palette keeps it.
    TlistBox* pickList(const std::vector<int32_t>& ticked) {
        auto* list = new TlistBox(form.get());
        list->setBounds(0, 200, 100, 90);
        list->setcheckList(true);
        for (const int32_t id : {-10, -4, -2, 0, 1})
            list->add(std::to_string(id), id);
        for (int32_t i = 0; i < list->count(); ++i)
            list->setSelected(i, std::find(ticked.begin(), ticked.end(), list->getID(i)) !=
                                     ticked.end());
        return list;
    }

    ToverPanel* over = nullptr;
    std::unique_ptr<TdataLinkLite> link;
};

// Each type shows its own measures after the caption, id and style rows.
TEST_F(OverPanel, RowsFollowTheObjectType) {
    struct Case {
        const char* name;
        int32_t type;
        std::vector<int32_t> ids;
        double measure; // the first measure's value
        double second;  // a polygon's perimeter
    };
    const std::vector<Case> cases = {
        {"polygon 40 m square", 6, {-10, -4, -2, -16, -8, -6}, 0.16, 160},
        {"line", 2, {-10, -4, -2, -16, -6}, 20 * std::sqrt(2.0), 0},
        {"point: no measure", 1, {-10, -4, -2, -16}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tgob* gob = c.type == 6 ? addPolygon() : c.type == 2 ? addLine() : addPointAtCentre();
        gob->fcaption = "Church";
        gob->fid = "C-9";
        over->doHover(gob);
        EXPECT_EQ(over->fgob, gob);
        EXPECT_EQ(over->priorGob, gob);
        EXPECT_EQ(ids(), c.ids);
        ASSERT_GE(over->values.count(), 4);
        EXPECT_EQ(shown()[0], "caption=Church");
        EXPECT_EQ(shown()[1], "id=C-9");
        if (c.ids.size() > 4) {
            double v = 0;
            ASSERT_TRUE(Tos::StrToDoubleUK(value(c.ids[4]), v)) << value(c.ids[4]);
            EXPECT_NEAR(v, c.measure, 0.01);
            EXPECT_EQ(over->rows[4].name, c.ids[4] == -8 ? "hectares" : "length (m)");
        }
        if (c.ids.size() > 5) {
            EXPECT_EQ(over->rows[5].name, "perimeter (m)");
            double v = 0;
            ASSERT_TRUE(Tos::StrToDoubleUK(value(-6), v));
            EXPECT_NEAR(v, c.second, 0.01);
        }
    }
}

// Attribute columns by position and linked fields by 1000 plus position; hidden ones of
// either are left out.
TEST_F(OverPanel, ListsVisibleColumnsAndLinkedFields) {
    liveG.columns().Add(1, "Owner");
    liveG.columns().Add(1, "Secret")->hidden = true;
    liveG.columns().Add(1, "Notes");
    addPolygon();
    Tgob* second = addPolygon();
    second->setcol(0, "Parish");
    second->setcol(1, "hidden value");
    second->setcol(2, "Old, rebuilt");
    linkTable();
    over->doHover(second);
    EXPECT_EQ(ids(), (std::vector<int32_t>{-10, -4, -2, -16, -8, -6, 0, 2, 1000, 1002}));
    const std::vector<std::string> rows = shown();
    EXPECT_EQ(
        std::vector<std::string>(rows.begin() + 6, rows.end()),
        (std::vector<std::string>{"Owner=Parish", "Notes=Old, rebuilt", "REF=B7", "SINCE=2004"}));
    // Without a table the linked fields go.
    link->loadFromStr("close");
    over->doHover(second);
    EXPECT_EQ(ids().back(), 2);
}

TEST_F(OverPanel, StyleNameFromTheStyleSet) {
    struct Case {
        const char* name;
        int32_t type;
        int32_t number;
        bool withChoice;
        std::string expected;
    };
    const Case cases[] = {
        {"polygon style 66", 6, 66, true, "wood"},   {"point style 71", 1, 71, true, "red dot"},
        {"number with no entry", 6, 4321, true, ""}, {"number of another type", 1, 66, true, ""},
        {"no style choice", 6, 66, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        over->styleChoice = c.withChoice ? live->styleChoice.get() : nullptr;
        Tgob* gob = c.type == 6 ? addPolygon() : addPointAtCentre();
        gob->styleNumber = c.number;
        over->doHover(gob);
        EXPECT_EQ(over->fstyleName, c.expected);
        EXPECT_EQ(value(-16), c.expected);
        EXPECT_EQ(value(-2), std::to_string(c.number));
    }
}

// The name column is as wide as the widest name, never more than a third of the panel; a
// longer name is cut to fit.
TEST_F(OverPanel, NamesAreCutToAThirdOfThePanel) {
    Tgob* gob = addPointAtCentre();
    over->doHover(gob);
    const int32_t plain = over->nameWidth;
    EXPECT_GT(plain, 0);
    EXPECT_LT(plain, over->width() / 3);
    for (const auto& r : over->rows)
        EXPECT_EQ(r.shownName, r.name);

    const std::string longName = "Name of the registered owner of the land";
    liveG.columns().Add(1, longName);
    over->doHover(gob);
    EXPECT_EQ(over->nameWidth, over->width() / 3);
    const ToverPanel::Trow& row = over->rows.back();
    ASSERT_EQ(row.name, longName);
    EXPECT_LT(row.shownName.size(), longName.size());
    EXPECT_FALSE(row.shownName.empty());
    EXPECT_EQ(longName.rfind(row.shownName, 0), 0u);
    EXPECT_LE(over->bm->canvas().textWidth(row.shownName), over->nameWidth);
}

TEST_F(OverPanel, MultiLineValueTakesAWrappedRow) {
    liveG.columns().Add(1, "Notes");
    Tgob* gob = addPointAtCentre();
    gob->setcol(0, "first line|second line|third line");
    over->doHover(gob);
    const ToverPanel::Trow& notes = over->rows.back();
    const ToverPanel::Trow& caption = over->rows.front();
    EXPECT_EQ(caption.height, os->gp(13));
    EXPECT_GT(notes.height, 2 * caption.height);
}

// With the picker the chosen fields are emphasised; the background turns salmon only for a
// selected object.
TEST_F(OverPanel, PickerModeEmphasisesTheChosenFields) {
    liveG.columns().Add(1, "Owner");
    liveG.columns().Add(1, "Use");
    Tgob* gob = addPolygon();
    over->pickBox = pickList({-4, 1});
    struct Case {
        const char* name;
        int32_t tool;
        int32_t state;
        TColor back;
        std::vector<int32_t> emphasised;
    };
    const Case cases[] = {
        {"picker, selected object", 19, 4, ToverPanel::pickerColour, {-4, 1}},
        {"picker, object not selected", 19, 0, ToverPanel::objectColour, {-4, 1}},
        {"another tool", 6, 4, ToverPanel::objectColour, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        over->tool = c.tool;
        gob->state = c.state;
        over->doHover(gob);
        EXPECT_EQ(over->backColour(), c.back);
        std::vector<int32_t> emphasised;
        for (const auto& r : over->rows)
            if (r.emphasised)
                emphasised.push_back(r.id);
        EXPECT_EQ(emphasised, c.emphasised);
        // The band behind a chosen row's value, plain background behind the others.
        const TColor accent = c.state == 4 && c.tool == 19 ? 0x0000FF : 0xFF0000;
        const int32_t x = over->width() - 3;
        for (const auto& r : over->rows) {
            const TColor expected = r.emphasised ? r_colour::FadeColour(c.back, accent, 8) : c.back;
            EXPECT_EQ(pixel(x, r.top + r.height / 2), expected) << r.name;
        }
    }
}

// No object: only the heading and the hatched body, in silver.
TEST_F(OverPanel, NoObjectLeavesTheHatchedBody) {
    over->doHover(addPolygon());
    ASSERT_FALSE(over->rows.empty());
    over->doHover(nullptr);
    EXPECT_EQ(over->fgob, nullptr);
    EXPECT_EQ(over->priorGob, nullptr);
    EXPECT_TRUE(over->rows.empty());
    EXPECT_EQ(over->values.count(), 0);
    EXPECT_EQ(over->backColour(), ToverPanel::emptyColour);
    EXPECT_EQ(pixel(0, over->height() / 2), TColor(12632256));
    const TColor dark = r_colour::FadeColour(ToverPanel::emptyColour, 0, 3);
    int32_t hatched = 0;
    int32_t other = 0;
    for (int32_t y = os->gp(24); y < over->height() - 2; ++y)
        for (int32_t x = 2; x < over->width() - 2; ++x) {
            const TColor p = pixel(x, y);
            hatched += p == dark;
            other += p != dark && p != ToverPanel::emptyColour;
        }
    EXPECT_GT(hatched, over->width() * over->height() / 20);
    EXPECT_EQ(other, 0);
}

// An object that left the collection is dropped and never read again: a delete, a clear, an
// undo that refilled the collection, a refill that keeps the objects' memory for the next adds.
// The object made next, which may be given the freed object's memory, is not taken for it.
TEST_F(OverPanel, DropsAnObjectThatLeftItsCollection) {
    struct Case {
        const char* name;
        void (*leave)(TgobArray& g, Tgob* gob);
        // The next object is certain to take the object's memory.
        bool reused;
    };
    const Case cases[] = {
        {"deleted", [](TgobArray& g, Tgob* gob) { g.Delete(g.IndexOf(gob)); }, false},
        {"collection cleared", [](TgobArray& g, Tgob*) { g.clear(); }, false},
        {"collection refilled",
         [](TgobArray& g, Tgob*) {
             TgobArray copy;
             copy.copy(g);
             g.copy(copy);
         },
         false},
        {"collection refilled in place", [](TgobArray& g, Tgob*) { g.clearForRefill(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addPointAtCentre();
        Tgob* gob = addPolygon();
        over->doHover(gob);
        ASSERT_EQ(over->fgob, gob);
        EXPECT_FALSE(over->recheck());
        c.leave(liveG, gob);
        Tgob* next = addPolygon();
        liveG.endRefill();
        if (c.reused) {
            ASSERT_EQ(next, gob);
        }
        // Nothing of the freed object is read (the address sanitizer watches): neither the
        // check after a live-layer repaint nor a plain repaint or resize.
        EXPECT_TRUE(over->recheck());
        EXPECT_EQ(over->fgob, nullptr);
        EXPECT_EQ(over->priorGob, nullptr);
        EXPECT_TRUE(over->rows.empty());
        over->redraw();
        over->setBounds(200, 0, 180, 250);
        app->processMessages();
        EXPECT_FALSE(over->recheck());
        // The new object shows when the pointer comes to it.
        over->doHover(next);
        EXPECT_EQ(over->fgob, next);
        EXPECT_FALSE(over->recheck());
        liveG.clear();
        over->doHover(nullptr);
    }
}

TEST_F(OverPanel, ResizesItsBitmapOnlyAboveTenPixels) {
    over->setBounds(200, 0, 150, 200);
    EXPECT_EQ(over->bm->width(), 150);
    EXPECT_EQ(over->bm->height(), 200);
    over->setBounds(200, 0, 150, 10);
    EXPECT_EQ(over->bm->height(), 200);
}

// Three states, as a person sees them: nothing under the pointer, an object with attributes
// and linked fields, and the picker over a selected object with two chosen fields.
TEST_F(OverPanel, GoldenImagesOfThreeStates) {
    liveG.columns().Add(1, "Owner");
    liveG.columns().Add(1, "Notes");
    Tgob* first = addPolygon();
    first->fcaption = "Home Farm";
    first->fid = "HF-1";
    first->styleNumber = 66;
    first->setcol(0, "Estate of the Lord of the Manor");
    first->setcol(1, "Barns|Stables");
    linkTable();
    over->setBounds(200, 0, 220, 260);
    over->doHover(nullptr);
    expectMatchesGolden(over->bm->bitmap(), "view_over_panel_empty_golden.png", 40, 10);
    over->doHover(first);
    expectMatchesGolden(over->bm->bitmap(), "view_over_panel_object_golden.png", 40, 10);
    over->pickBox = pickList({-10, 0});
    over->tool = 19;
    first->state = 4;
    over->doHover(first);
    expectMatchesGolden(over->bm->bitmap(), "view_over_panel_picker_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test
