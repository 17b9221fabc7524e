#include "editors/EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "data/TdataLinkLite.h"
#include "editors/TmicroSearch.h"
#include "foundation/TQVcontrol.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DragDrop.h"
#include "project/Tlayer.h"
#include "project/TsetPanel.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroNum.h"
#include "support/GobFields.h"
#include "view/TbackUpLive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace plat::ui;

class TsetPanelTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        savedSys = r_microStyle::sysMs;
        r_microStyle::sysMs = ms.get();
        heath = &entry(6, "Heath", 10);
        wood = &entry(6, "Mixed woodland", 11);
        footpath = &entry(2, "Footpath", 21);
        ini = TQVini::createEmpty();
        live = std::make_unique<Tlayer>();
        live->styleChoice = std::make_unique<TstyleChoice>();
        sc = live->styleChoice.get();
        objects.columns().Add(1, "Kind");
        objects.columns().Add(1, "Habitat");
        live->fg = &objects;
    }
    void TearDown() override {
        delete panel;
        panel = nullptr;
        live->fg = nullptr;
        live.reset();
        r_microStyle::sysMs = savedSys;
        EditorsFixture::TearDown();
    }
    // The panel on the form, wired as the map page wires it to a palette whose tool changes
    // reach the panel back.
    TsetPanel& make() {
        panel = new TsetPanel(form.get(), ini.get());
        panel->setParent(form.get());
        panel->setBounds(0, 0, 290, 280);
        panel->liveLayer = [this] { return live.get(); };
        panel->paletteTool = [this] { return tool; };
        panel->onPaletteTool = [this](int32_t t) {
            toolsSet.push_back(t);
            tool = t;
            if (t == 6 || t == 7 || t == 8 || t == 11 || t == 61)
                panel->setTool(t);
        };
        panel->onSetStyle = [this](TmicroLibraryItem* e) {
            styled.push_back(e);
            ini->writeCardinal("options", TsetPanel::uidKey(e->obtype), e->uid);
        };
        panel->withNewObject = [this] { return justDrawn; };
        panel->reenter();
        app->processMessages();
        return *panel;
    }
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < panel->listBox->count(); ++i)
            out.push_back(panel->listBox->items()[i]);
        return out;
    }
    [[nodiscard]] TPoint rowPoint(int32_t row) const {
        const TRect r = panel->listBox->itemRect(row);
        return {r.left + 20, r.top + 4};
    }
    void clickRow(int32_t row, PointerButton button = PointerButton::Left) {
        const TPoint s = panel->listBox->clientToScreen(rowPoint(row));
        hb->click(s.x, s.y, button);
        app->processMessages();
    }
    void clickTab(int32_t id) {
        const Ttab* tab = panel->tabs->getIDtab(id);
        clickAt(*panel->tabs, {tab->tabbox.left + 4, tab->tabbox.top + 4});
        wait(10);
    }
    [[nodiscard]] uint32_t uid(const char* key, uint32_t fallback) const {
        return ini->readCardinal("options", key, fallback);
    }

    TmicroStyle* savedSys = nullptr;
    TmicroLibraryItem* heath = nullptr;
    TmicroLibraryItem* wood = nullptr;
    TmicroLibraryItem* footpath = nullptr;
    std::unique_ptr<TQVini> ini;
    // Made in SetUp: a layer reads the settings file, which must be the test home's.
    std::unique_ptr<Tlayer> live;
    TstyleChoice* sc = nullptr;
    TgobArray objects;
    TsetPanel* panel = nullptr;
    int32_t tool = 1;
    bool justDrawn = false;
    std::vector<int32_t> toolsSet;
    std::vector<TmicroLibraryItem*> styled;
};

// The listed type's styles in set order, the current style's row selected; a current uid no
// entry holds selects nothing.
TEST_F(TsetPanelTest, ListsTheTypeWithItsCurrentStyleSelected) {
    ini->writeCardinal("options", "polygon uid", wood->uid);
    make();
    EXPECT_EQ(panel->obType, 6);
    EXPECT_EQ(rows(), (std::vector<std::string>{lib->getItem(0)->name, "Heath", "Mixed woodland"}));
    EXPECT_EQ(panel->listBox->itemIndex(), 2);
    EXPECT_TRUE(panel->listBox->enabled());
    EXPECT_TRUE(panel->withBox->visible());

    ini->writeCardinal("options", "polygon uid", 123456);
    panel->reenter();
    EXPECT_EQ(panel->listBox->itemIndex(), -1);

    // Each tab lists its own type.
    clickTab(2);
    EXPECT_EQ(panel->obType, 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{lib->getItem(1)->name, "Footpath"}));
    EXPECT_EQ(panel->listBox->itemIndex(), 0) << "the default line uid is the default style";
}

// One style for all objects: the type's one style alone, disabled, unselected, no filter or
// search, and a press holds nothing and chooses nothing.
TEST_F(TsetPanelTest, OneStyleModeShowsTheOneStyleOnly) {
    r_base::settings().writestring("settings", "with search", "yes");
    sc->option = 1;
    sc->onePoly = heath->uid;
    ini->writeCardinal("options", "polygon uid", heath->uid);
    make();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Heath"}));
    EXPECT_EQ(panel->listBox->itemIndex(), -1);
    EXPECT_FALSE(panel->listBox->enabled());
    EXPECT_FALSE(panel->withBox->visible());
    EXPECT_FALSE(panel->search->visible());
    EXPECT_TRUE(logged("doPopulate yes"));
    EXPECT_TRUE(logged("doPopulate Heath"));
    panel->doMouseDown(panel->listBox, TMouseButton::mbLeft, 0, rowPoint(0).x, rowPoint(0).y);
    EXPECT_EQ(panel->dragMli, nullptr);
    EXPECT_TRUE(styled.empty());
}

// Only "yes" switches the filter on; the box writes "yes" or "no".
TEST_F(TsetPanelTest, FilterSwitchReadsOnlyYes) {
    struct Case {
        const char* stored;
        bool on;
    };
    for (const Case& c : {Case{"yes", true}, Case{"no", false}, Case{"4", false},
                          Case{"YES ", false}, Case{"", false}}) {
        SCOPED_TRACE(c.stored);
        r_base::settings().writestring("settings", "with search", c.stored);
        make();
        EXPECT_EQ(panel->withsearch, c.on);
        EXPECT_EQ(panel->withBox->checked(), c.on);
        EXPECT_EQ(panel->search->visible(), c.on);
        delete panel;
        panel = nullptr;
    }
    r_base::settings().writestring("settings", "with search", "no");
    make();
    clickAt(*panel->withBox, {4, panel->withBox->height() / 2});
    wait(30);
    EXPECT_EQ(withSearch(), "yes");
    EXPECT_TRUE(panel->search->visible());
    // The search now filters the list.
    panel->search->name = "wood";
    panel->doClick(panel->search);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Mixed woodland"}));
    clickAt(*panel->withBox, {4, panel->withBox->height() / 2});
    wait(30);
    EXPECT_EQ(withSearch(), "no");
    EXPECT_FALSE(panel->search->visible());
    EXPECT_EQ(rows().size(), 3u);
}

// Picking a drawing tool shows its type with the current style selected (the type's default
// when the current one is gone); a live layer with its own style file keeps its type.
TEST_F(TsetPanelTest, FollowsThePalettesDrawingTool) {
    ini->writeCardinal("options", "line uid", footpath->uid);
    make();
    panel->setTool(7);
    EXPECT_EQ(panel->obType, 2);
    EXPECT_EQ(panel->tabs->getid(), 2);
    EXPECT_EQ(rows()[static_cast<size_t>(panel->listBox->itemIndex())], "Footpath");
    EXPECT_EQ(toolsSet, (std::vector<int32_t>{7})) << "the palette keeps its tool";

    tool = 61;
    panel->setTool(61);
    EXPECT_EQ(panel->obType, 6);
    EXPECT_EQ(toolsSet, (std::vector<int32_t>{7, 61}));
    EXPECT_EQ(panel->listBox->itemIndex(), 0) << "no current polygon uid: the default style";

    ini->writeCardinal("options", "point uid", 2000000077u);
    panel->setTool(8);
    EXPECT_EQ(panel->obType, 1);
    EXPECT_EQ(panel->listBox->itemIndex(), 0) << "a missing uid falls back to its band's base";

    sc->fstylefile = "own.styles";
    panel->setTool(7);
    EXPECT_EQ(panel->obType, 1);
}

// A left click chooses the style for new objects and, 200 ms later, the palette takes the
// type's drawing tool: brushes keep theirs, the edit tool is never changed.
TEST_F(TsetPanelTest, ClickingAStyleFollowsWithTheTool) {
    struct Case {
        const char* name;
        int32_t tab;
        int32_t toolBefore;
        std::vector<int32_t> set;
    };
    const Case cases[] = {
        {"polygon with pan", 6, 1, {6}},
        {"polygon with the modify brush", 6, 63, {63}},
        {"polygon with the add brush", 6, 61, {61}},
        {"line with the polygon tool", 2, 6, {7}},
        {"polygon while editing", 6, 12, {}},
        {"line while editing", 2, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        tool = 12; // the tab change itself must not move the tool here
        clickTab(c.tab);
        tool = c.toolBefore;
        toolsSet.clear();
        styled.clear();
        clickRow(1);
        EXPECT_TRUE(toolsSet.empty()) << "nothing before the delay";
        ASSERT_EQ(styled.size(), 1u);
        EXPECT_EQ(panel->dragMli, styled[0]);
        EXPECT_EQ(uid(TsetPanel::uidKey(c.tab), 99), styled[0]->uid);
        wait(250);
        EXPECT_EQ(toolsSet, c.set);
        delete panel;
        panel = nullptr;
    }
    // A button still down when the delay ends changes no tool.
    make();
    tool = 1;
    const TPoint s = panel->listBox->clientToScreen(rowPoint(1));
    hb->click(s.x, s.y);
    app->processMessages();
    hb->mouseDown();
    wait(250);
    EXPECT_TRUE(toolsSet.empty());
    hb->mouseUp();
    app->processMessages();
}

// The header says how the live layer takes its styles, with the style field's name.
TEST_F(TsetPanelTest, HeaderTextsPerOption) {
    const std::string csv = home->path() + "link.csv";
    std::ofstream(csv, std::ios::binary) << "Ref,Colour\r\nA,1\r\n";
    live->dataLink = std::make_unique<TdataLinkLite>();
    live->dataLink->setfname(csv);
    ASSERT_TRUE(live->dataLink->hasTable());
    struct Case {
        int32_t option;
        int32_t field;
        const char* text;
    };
    const Case cases[] = {
        {1, -2, "One style applies to all objects"},
        {4, -2, "Uses each objects style number"},
        {2, -10, "Style number set by \"default caption\""},
        {3, -4, "Style name set by \"default id\""},
        {2, 1, "Style number set by \"Habitat\""},
        {3, 7, "Style name set by \"\""},
        {2, 1001, "Style number set by \"external:Colour\""},
        {2, 1002, "Style number set by \"\""},
        {3, -2, "Style name set by \"\""},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sc->option = c.option;
        sc->fieldid = c.field;
        EXPECT_EQ(panel->optionText(), c.text);
    }
    live->dataLink.reset();
    sc->option = 2;
    sc->fieldid = 1001;
    EXPECT_EQ(panel->optionText(), "Style number set by \"\"");
}

// Styles dragged from the list onto the map: the panel on the left, a map view of 200 x 200
// pixels at one metre a pixel on the right (world y up, pixel (0, 0) at world (0, 200)). The
// live layer holds a polygon (pixels 20..80 square) and, above it in the drawing order, a line
// across it (pixel row 50 from x 10 to 90).
class TsetPanelDragTest : public TsetPanelTest {
protected:
    void SetUp() override {
        TsetPanelTest::SetUp();
        TmicroNum book;
        book.setLib(lib);
        polygon = objects.add(6, {{20, 120}, {20, 180}, {80, 180}, {80, 120}, {20, 120}});
        line = objects.add(2, {{10, 150}, {90, 150}});
        for (Tgob* g : {polygon, line}) {
            g->styleNumber = 5;
            g->fcaption = "c";
            g->fid = "i";
            g->setcol(1, "v");
            g->updateBounds();
        }
        view.box = {0, 0, 200, 200};
        view.setppmm(1);
        view.setscale(1000);
        view.centrex = 100;
        view.centrey = 100;
        map = new TQVcontrol(form.get());
        map->setParent(form.get());
        map->setBounds(200, 0, 200, 200);
        make();
        panel->setBounds(0, 0, 190, 300);
        panel->mapView = [this] { return &view; };
        panel->onMinorSnapshot = [this](const std::string& clue) { snapshots.push_back(clue); };
        panel->onRedrawLive = [this] { ++redraws; };
        panel->onMessage = [this](const std::string& text) { messages.push_back(text); };
        map->onDragOver = {panel, &TsetPanel::doDragOver};
        map->onDragDrop = {panel, &TsetPanel::doDragDrop};
        app->processMessages();
    }
    // Presses on a list row, moves past the drag threshold and on to a form point (a map pixel
    // is the form point 200 + x, y), then releases there; whether the map took the drop.
    bool drag(int32_t row, TPoint to) {
        const TPoint from = panel->listBox->clientToScreen(rowPoint(row));
        hb->mouseMove(from.x, from.y);
        hb->mouseDown();
        app->processMessages();
        hb->mouseMove(from.x + 8, from.y + 2);
        app->processMessages();
        hb->mouseMove(to.x, to.y);
        app->processMessages();
        const bool accepted = hb->standardShape(hb->cursorAtPointer()) == StdCursor::Drag;
        hb->mouseMove(to.x + 1, to.y);
        app->processMessages();
        hb->mouseUp();
        app->processMessages();
        return accepted;
    }
    // The list rows of the fixture's styles.
    static constexpr int32_t kHeathRow = 1;
    static constexpr int32_t kFootpathRow = 1;

    Tview view;
    TQVcontrol* map = nullptr;
    Tgob* polygon = nullptr;
    Tgob* line = nullptr;
    std::vector<std::string> snapshots;
    std::vector<std::string> messages;
    int32_t redraws = 0;
};

// Which drops the map takes: a style only onto an object of its type, a polygon style only
// inside its polygon, and the lowest object hit decides.
TEST_F(TsetPanelDragTest, TheMapTakesAStyleOnlyOntoItsOwnType) {
    struct Case {
        const char* name;
        int32_t tab;
        TPoint to;
        bool taken;
        int32_t polygonStyle;
        int32_t lineStyle;
    };
    const Case cases[] = {
        {"polygon style inside the polygon", 6, {250, 30}, true, 10, 5},
        {"polygon style just outside the polygon", 6, {218, 30}, false, 5, 5},
        {"line style over the polygon alone", 2, {250, 30}, false, 5, 5},
        {"line style where the line crosses the lower polygon", 2, {250, 50}, false, 5, 5},
        {"line style on the line outside the polygon", 2, {212, 51}, true, 5, 21},
        {"line style on empty map", 2, {350, 150}, false, 5, 5},
        {"released on the list", 6, {40, 200}, false, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polygon->styleNumber = 5;
        line->styleNumber = 5;
        snapshots.clear();
        clickTab(c.tab);
        EXPECT_EQ(drag(kHeathRow, c.to), c.taken);
        EXPECT_EQ(polygon->styleNumber, c.polygonStyle);
        EXPECT_EQ(line->styleNumber, c.lineStyle);
        EXPECT_EQ(snapshots,
                  c.taken ? std::vector<std::string>{"style change"} : std::vector<std::string>{});
        EXPECT_EQ(panel->dragMli, nullptr) << "every drag ends holding nothing";
    }
    // Letting go over the list also clears its selection.
    EXPECT_EQ(panel->listBox->itemIndex(), -1);
    EXPECT_EQ(redraws, 2);
}

// A style dropped on an object is an undo step at once: undo is live before the minor save's
// ten seconds are up (the palette is told to repaint it), takes back the drop alone and gives
// the objects back field by field.
TEST_F(TsetPanelDragTest, UndoTakesBackADropAtOnce) {
    TbackUpLive undo(home->path() + "undo.db");
    undo.fg = &objects;
    undo.clear();
    struct Counter {
        int n = 0;
        void on(plat::TObject*) { ++n; }
    } changes;
    undo.onChange = {&changes, &Counter::on};
    panel->onMinorSnapshot = [&undo](const std::string& clue) { undo.DelayedMinorSave(clue); };
    const std::vector<std::string> before = collectionFields(objects);
    clickTab(6);
    ASSERT_TRUE(drag(kHeathRow, {250, 30}));
    const std::vector<std::string> after = collectionFields(objects);
    ASSERT_NE(after, before);
    EXPECT_TRUE(undo.undoAvailable());
    EXPECT_GT(changes.n, 0);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(collectionFields(objects), before);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(collectionFields(objects), after);
    panel->onMinorSnapshot = nullptr;
}

// What a drop writes by the live layer's option and style field.
TEST_F(TsetPanelDragTest, ADropWritesByTheStyleOption) {
    const std::string csv = home->path() + "link.csv";
    std::ofstream(csv, std::ios::binary) << "Ref,Habitat\r\nA,x\r\nB,y\r\n";
    struct Case {
        const char* name;
        int32_t option;
        int32_t field;
        bool linked;
        int32_t styleNumber;
        const char* caption;
        const char* id;
        const char* column1;
        const char* linkedValue;
    };
    const Case cases[] = {
        {"own number", 4, -10, false, 10, "c", "i", "v", ""},
        {"number into the caption", 2, -10, false, 5, "10", "i", "v", ""},
        {"name into the id", 3, -4, false, 5, "c", "Heath", "v", ""},
        {"number into a column", 2, 1, false, 5, "c", "i", "10", ""},
        {"name into the linked row", 3, 1001, true, 5, "c", "i", "v", "Heath"},
        {"linked column without a link", 3, 1001, false, 5, "c", "i", "v", ""},
        {"the style number field", 2, -2, false, 5, "c", "i", "v", ""},
        {"a field outside the known ones", 3, -16, false, 5, "c", "i", "v", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polygon->styleNumber = 5;
        polygon->fcaption = "c";
        polygon->fid = "i";
        polygon->setcol(1, "v");
        if (c.linked) {
            live->dataLink = std::make_unique<TdataLinkLite>();
            live->dataLink->setfname(csv);
            ASSERT_TRUE(live->dataLink->hasTable());
        } else {
            live->dataLink.reset();
        }
        sc->option = c.option;
        sc->fieldid = c.field;
        snapshots.clear();
        panel->reenter();
        const bool written = c.styleNumber != 5 || std::string(c.caption) != "c" ||
                             std::string(c.id) != "i" || std::string(c.column1) != "v" ||
                             *c.linkedValue != 0;
        EXPECT_TRUE(drag(kHeathRow, {250, 30}));
        EXPECT_EQ(polygon->styleNumber, c.styleNumber);
        EXPECT_EQ(polygon->fcaption, c.caption);
        EXPECT_EQ(polygon->fid, c.id);
        EXPECT_EQ(polygon->getcol(1), c.column1);
        if (c.linked) {
            EXPECT_EQ(live->dataLink->getValue(*polygon, 1), c.linkedValue);
        }
        EXPECT_EQ(snapshots.size(), written ? 1u : 0u);
    }
}

// A style whose number another style of its type holds too is refused with a message; the
// live layer is still redrawn.
TEST_F(TsetPanelDragTest, ANumberThatIsNotUniqueChangesNothing) {
    entry(6, "Heath again", 10);
    TmicroNum book;
    book.setLib(lib);
    panel->reenter();
    EXPECT_TRUE(drag(kHeathRow, {250, 30}));
    EXPECT_EQ(polygon->styleNumber, 5);
    EXPECT_EQ(messages, (std::vector<std::string>{"failed: style number is not unique"}));
    EXPECT_TRUE(snapshots.empty());
    EXPECT_EQ(redraws, 1);
}

// Whether a number is unique is counted at the drop: a style added to the set since it was
// read, or a set made in memory, is judged by the set as it is.
TEST_F(TsetPanelDragTest, UniquenessIsCountedAtTheDrop) {
    TmicroLibraryItem& bog = entry(6, "Bog", 30);
    ASSERT_FALSE(bog.unique) << "no count has been made for the new style";
    panel->reenter();
    EXPECT_TRUE(drag(3, {250, 30}));
    EXPECT_EQ(polygon->styleNumber, 30);
    EXPECT_TRUE(messages.empty());

    heath->UserStyleNum = 30;
    panel->reenter();
    EXPECT_TRUE(drag(kHeathRow, {250, 30}));
    EXPECT_EQ(polygon->styleNumber, 30);
    EXPECT_EQ(messages, (std::vector<std::string>{"failed: style number is not unique"}));
}

// Just after drawing an object, a press on a style of its type makes the new object the
// candidate; it holds while the pointer stays within 3 pixels of the press.
TEST_F(TsetPanelDragTest, TheJustDrawnObjectIsTheCandidateNearThePress) {
    justDrawn = true;
    clickTab(2);
    const TPoint p = rowPoint(kFootpathRow);
    panel->doMouseDown(panel->listBox, TMouseButton::mbLeft, 0, p.x, p.y);
    EXPECT_EQ(panel->newGob, line) << "the newest live object, of the style's type";
    bool accept = true;
    panel->doDragOver(panel->listBox, panel->listBox, p.x + 3, p.y - 3, TDragState::dsDragMove,
                      accept);
    EXPECT_FALSE(accept) << "the list never takes the drop";
    EXPECT_EQ(panel->newGob, line);
    panel->doDragDrop(map, panel->listBox, 0, 0);
    EXPECT_EQ(line->styleNumber, 21) << "with no object under the drop the candidate changes";
    EXPECT_EQ(snapshots, (std::vector<std::string>{"style change"}));

    panel->doMouseDown(panel->listBox, TMouseButton::mbLeft, 0, p.x, p.y);
    panel->doDragOver(panel->listBox, panel->listBox, p.x + 4, p.y, TDragState::dsDragMove, accept);
    EXPECT_EQ(panel->newGob, nullptr) << "4 pixels away";

    clickTab(6);
    panel->doMouseDown(panel->listBox, TMouseButton::mbLeft, 0, p.x, p.y);
    EXPECT_EQ(panel->newGob, nullptr) << "the newest object is a line, the style a polygon's";
    justDrawn = false;
    clickTab(2);
    panel->doMouseDown(panel->listBox, TMouseButton::mbLeft, 0, p.x, p.y);
    EXPECT_EQ(panel->newGob, nullptr) << "no object just drawn";
}

TEST_F(TsetPanelTest, GoldenLook) {
    ini->writeCardinal("options", "polygon uid", heath->uid);
    sc->option = 2;
    sc->fieldid = 1;
    make();
    panel->invalidate();
    app->processMessages();
    expectMatchesGolden(shotPart(panel->boundsRect()), "project_styles_panel_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test
