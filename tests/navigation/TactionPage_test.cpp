// The Actions section of the selection panel on the headless screen: which commands it offers,
// and what delete, copy, crop, cut, restore, the transforms and the text amendments do to the
// live layer, its back-up versions and its undo history. Pop-outs are driven by scripted input;
// pickers are answered through the page's hooks.

#include "SelectFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/Tsidemenu.h"
#include "foundation/PythonPeer.h"
#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "navigation/TactionPage.h"
#include "navigation/TcutterPopOut.h"
#include "navigation/TgobSelectPage2.h"
#include "navigation/TlabelPopOut.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/TreadDra2.h"
#include "objects/Twhat3words.h"
#include "project/TapplyStyle2.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TactionPage_test {
namespace {

using namespace plat::ui;
using Ids = std::vector<int32_t>;

// A closed ring of five points with the first repeated at the end. It goes up the x1 side first,
// so points 0 and 2 are opposite corners, which the enclosed gap test relies on when it writes the
// same boxes for Python.
TpolyXyValues rect(double x1, double y1, double x2, double y2) {
    return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
}

// The sign is dropped once, after the sum and not per ring, so rings whose areas come back with
// opposite signs, such as a hole and its outer ring, are subtracted from each other.
double ringsArea(const Tgob& gob) {
    double a = 0;
    for (const Txyvalues& ring : gob.xy)
        a += toolbox().area(ring);
    return std::fabs(a);
}

// A live layer and a project layer ("other"), the Criteria page over the query layer, the
// back-up and undo stores in the test's home, and the page with its events counted.
class ActionPage : public SelectFixture {
protected:
    // The base goes first because the form and the home directory used below come from it. The
    // page is wired last, when the stores and the Criteria page it points to exist.
    void SetUp() override {
        SelectFixture::SetUp();
        // The buffer builder works through the program's shared polyline toolbox.
        ownLineman = !lineman;
        // Makes the shared toolbox only when there is none yet and remembers that, so TearDown
        // deletes no toolbox that was made elsewhere.
        if (ownLineman)
            lineman = new TlineMan();
        backups = std::make_unique<TbackUpDB>(home->path() + "backups.db");
        bul = std::make_unique<TbackUpLive>(home->path() + "undo.db");
        bul->fg = &live;
        gsp = new TgobSelectPage2(form.get());
        gsp->setBounds(0, 0, 300, 280);
        page = new TactionPage(form.get());
        // Both pages share one result array. What gsp->refreshSelection() finds is what the
        // commands of this page work on, without any copying.
        page->fg = gsp->fg;
        page->gsp = gsp;
        page->live = &live;
        page->backups = backups.get();
        page->bul = bul.get();
        // The events are counted apart: refreshes for the map and redraws for the live layer. The
        // tests use the two counters to tell which of them a command raised.
        page->onRefreshMap = {this, &ActionPage::countRefresh};
        page->onRedrawLive = {this, &ActionPage::countRedraw};
        page->onMessage = [this](const std::string& m) { messages.push_back(m); };
    }
    // The action page goes before the Criteria page, since it holds pointers to that page and to
    // its result array. Both go before the base is torn down, as they were made on its form.
    void TearDown() override {
        delete page;
        delete gsp;
        if (ownLineman) {
            delete lineman;
            lineman = nullptr;
        }
        SelectFixture::TearDown();
    }
    void countRefresh(plat::TObject*) { ++refreshes; }
    void countRedraw(plat::TObject*) { ++redraws; }

    // Selects the slots of g by hand, with g as the query layer.
    void select(TgobArray& g, const Ids& slots) {
        // The layer is recognised as live by its address, so passing the fixture's live array is
        // what switches the page to its live behaviour.
        page->query = &g;
        page->fisLive = &g == &live;
        gsp->queryObjects = &g;
        // Empties the hand-picked list first, so that selections don't add up over several calls
        // in one test. An empty list of slots leaves nothing selected.
        gsp->fmanual->setlengthOfArray(0);
        for (int32_t i : slots)
            (void)gsp->fmanual->addKeeping(g.item(i));
        // The hand-picked list reaches the shared result array through this refresh, so it has to
        // run before the page looks at its selection again in reenter().
        gsp->refreshSelection();
        page->reenter();
    }
    [[nodiscard]] Ids enabled() const {
        Ids out;
        // The ids are asked in this fixed order and vectors compare element by element, so an
        // expected list must name its ids in the same order.
        for (int32_t id : {6, 2, 1, 12, 5, 3, 4, 7, 8, 9, 13, 10, 11, 20})
            if (page->entryEnabled(id))
                out.push_back(id);
        return out;
    }
    [[nodiscard]] static std::vector<std::string> captions(TgobArray& g) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < g.getcount(); ++i)
            out.push_back(g.item(i)->fcaption);
        return out;
    }
    std::vector<std::string> clues() {
        std::vector<std::string> out;
        const auto& list = bul->getList();
        for (int32_t i = 0; i < list.count(); ++i)
            out.push_back(list[i].substr(list[i].find("  ") + 2));
        return out;
    }
    // The newest clue; empty when there is none.
    std::string lastClue() {
        const std::vector<std::string> all = clues();
        return all.empty() ? std::string() : all.back();
    }
    // Clicks the centre of the control in screen coordinates, then lets the messages run, so that
    // the effects of the click are in place when this returns.
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    void typeInto(Tedit& e, const std::string& text) {
        e.setFocus();
        // The typed text replaces what the edit holds. Without the selection it would be inserted
        // into the value already offered there.
        e.selectAll();
        hb->typeText(text);
        app->processMessages();
    }
    // The bounds are updated last, once the shape is set. Tests keep the returned reference while
    // they add more objects, so an object must stay where it is in memory when the array grows.
    Tgob& put(TgobArray& g, int32_t type, const TpolyXyValues& parts, const std::string& cap) {
        Tgob* gob = g.add(type, parts);
        gob->fcaption = cap;
        gob->updateBounds();
        return *gob;
    }

    bool ownLineman = false;
    TgobArray live;
    TgobArray other;
    std::unique_ptr<TbackUpDB> backups;
    // Members are destroyed in reverse order, so the undo store, which points to the live array,
    // goes before that array does.
    std::unique_ptr<TbackUpLive> bul;
    // These two are raw pointers that TearDown deletes itself, because their order matters.
    TgobSelectPage2* gsp = nullptr;
    TactionPage* page = nullptr;
    int32_t refreshes = 0;
    int32_t redraws = 0;
    std::vector<std::string> messages;
};

TEST_F(ActionPage, EntriesFollowTheSelectionItsLayerAndTheStore) {
    put(live, obPolygon, rect(0, 0, 10, 10), "lp");
    put(live, obLine, {{{0, 0}, {5, 5}}}, "ll");
    put(live, obText, {{{1, 1}, {3, 1}}}, "lt");
    put(other, obPolygon, rect(0, 0, 10, 10), "op");
    put(other, obPoint, {{{2, 2}}}, "opt");
    // With stored set, a version of the live layer is saved before the selection is made. The
    // slots are positions in the layer named beside them.
    struct Case {
        const char* what;
        TgobArray* layer;
        Ids slots;
        bool stored;
        Ids expected;
    };
    // The case with a stored version has to stay last: the version remains in the store, so a case
    // after it would find entry 20 enabled as well.
    const std::vector<Case> cases{
        {"nothing", &live, {}, false, {}},
        {"live polygon", &live, {0}, false, {6, 2, 1, 12, 5, 3, 8, 9, 10, 11}},
        {"live line and text", &live, {1, 2}, false, {6, 2, 1, 12, 5, 3, 8, 9, 13}},
        {"layer polygon", &other, {0}, false, {6, 1, 12, 5, 3, 4, 10, 11}},
        {"layer two objects", &other, {0, 1}, false, {6, 1, 12, 5, 3, 4, 11}},
        {"layer point, version stored", &other, {1}, true, {6, 1, 12, 5, 3, 4, 20}},
    };
    for (const Case& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(backups->saveLive(live));
        }
        select(*c.layer, c.slots);
        EXPECT_EQ(enabled(), c.expected) << c.what;
    }
    // One style for the selection only where the live layer takes a style per object.
    TstyleChoice sc;
    page->liveStyle = &sc;
    // Runs one step past each end of the accepted range: options 2, 3 and 4 enable the entry for a
    // live object, 1 and 5 don't. For the other layer the option makes no difference.
    for (int32_t option = 1; option <= 5; ++option) {
        sc.option = option;
        select(live, {0});
        EXPECT_EQ(page->entryEnabled(TactionPage::cmdApplyStyle), option >= 2 && option <= 4)
            << option;
        select(other, {0});
        EXPECT_FALSE(page->entryEnabled(TactionPage::cmdApplyStyle)) << option;
    }
    // The style choice is a local of this test while the page lives until TearDown, so the pointer
    // is taken back.
    page->liveStyle = nullptr;
    select(live, {0});
    // The caption of the cut entry is worked out from the kind of object selected, a polygon first
    // and then a line.
    EXPECT_EQ(page->entryCaption(TactionPage::cmdCut),
              "cut live layer polygons with selected poylgon");
    select(live, {1});
    EXPECT_EQ(page->entryCaption(TactionPage::cmdCut),
              "cut live layer polygons with selected line");
}

// The choices of each sub-menu in display order; a group's own id is 0.
TEST_F(ActionPage, SubMenusInOrder) {
    // Walks the menu depth first and notes a group before its children. In the flat list a 0 is
    // therefore followed by the choices inside that group.
    std::function<void(const TmenuItem3&, Ids&)> walk = [&](const TmenuItem3& m, Ids& out) {
        for (const auto& mi : m.items) {
            out.push_back(mi->id);
            walk(*mi, out);
        }
    };
    // Calls the entry's populate handler by hand, so the choices can be read without opening the
    // menu. An unknown entry fails the check and gives an empty list instead of a null access.
    auto ids = [&](int32_t entry) {
        Tsidemenuitem* e = page->sm->find(entry);
        EXPECT_NE(e, nullptr);
        if (e && e->onPopulate)
            e->onPopulate(e);
        Ids out;
        if (e)
            walk(*e->menu, out);
        return out;
    };
    const Ids transform{1001, 1003, 1004, 1602, 1018, 1601, 0,   1007, 1019, 1020, 1013, 1014,
                        1016, 0,    1009, 1010, 0,    901,  902, 903,  1011, 1012, 1017, 601};
    EXPECT_EQ(ids(TactionPage::cmdTransform), transform);
    // Built each time it opens, never twice over.
    EXPECT_EQ(ids(TactionPage::cmdTransform), transform);
    EXPECT_EQ(ids(TactionPage::cmdLabels),
              (Ids{1105, 1101, 1102, 1103, 1104, 1107, 1108, 1110, 1111}));
    EXPECT_EQ(ids(TactionPage::cmdTexts), (Ids{1, 0, 100, 102, 106, 132, 0, 200, 208, 206, 4}));
    EXPECT_EQ(page->sm->find(TactionPage::cmdTransform)->menu->getMi(7)->caption,
              "stitch lines together");

    // The menu fills the page, also after the panel resizes it.
    EXPECT_EQ(page->sm->width(), page->width());
    EXPECT_EQ(page->sm->height(), page->sm->naturalHeight());
    // Changes the width and passes the height back as it is, so the menu has to follow a resize in
    // one direction alone.
    page->setBounds(0, 0, 333, page->height());
    EXPECT_EQ(page->sm->width(), 333);
}

TEST_F(ActionPage, DeleteRemovesTheChosenObjectsAndRestoreBringsThemBack) {
    for (const char* c : {"a", "b", "c", "d", "e"})
        put(live, obPoint, {{{1, 1}}}, c);
    // Slots 0 and 2 are not neighbours. Removing them one after the other by position would hit
    // the wrong object as soon as the first removal moved the rest up; the expected result is b,
    // d, e.
    select(live, {0, 2});
    EXPECT_FALSE(page->entryEnabled(TactionPage::cmdRestore));
    // The first argument is the entry and the second the choice inside it. An entry without a
    // sub-menu passes its own id twice, while a transform passes its code, as in cmdTransform with
    // 901.
    page->command(TactionPage::cmdDelete, TactionPage::cmdDelete);
    EXPECT_EQ(captions(live), (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_EQ(page->fg->getcount(), 0);
    // The hand-picked list must be emptied along with the result array, or the next refresh would
    // bring the removed objects back into the selection.
    EXPECT_EQ(gsp->fmanual->getcount(), 0);
    EXPECT_EQ(page->holder, &live);
    EXPECT_EQ(clues(), (std::vector<std::string>{"delete selection"}));
    EXPECT_EQ(refreshes, 1);
    // Nothing but the delete command ran since the entry was last seen disabled, so that command
    // itself must have stored the version.
    ASSERT_TRUE(page->entryEnabled(TactionPage::cmdRestore));

    page->command(TactionPage::cmdRestore, TactionPage::cmdRestore);
    EXPECT_EQ(captions(live), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(lastClue(), "restore");
    // Restoring uses the stored version up, so the entry is off again after one use.
    EXPECT_FALSE(page->entryEnabled(TactionPage::cmdRestore));
}

TEST_F(ActionPage, CopyMakesTheCopiesTheSelectionOnTheLiveLayer) {
    put(live, obPoint, {{{1, 1}}}, "old");
    // The column exists on the source layer alone, so copying has to create it on the live layer
    // before the values can be carried over.
    other.addColumn("kind", "", 1);
    put(other, obPolygon, rect(0, 0, 10, 10), "p1").setRawValue(0, "wood");
    put(other, obPolygon, rect(20, 0, 30, 10), "p2").setRawValue(0, "field");
    put(other, obPoint, {{{5, 5}}}, "left");
    select(other, {0, 1});
    page->command(TactionPage::cmdCopyToLive, TactionPage::cmdCopyToLive);

    EXPECT_EQ(captions(live), (std::vector<std::string>{"old", "p1", "p2"}));
    EXPECT_EQ(captions(other), (std::vector<std::string>{"p1", "p2", "left"}));
    ASSERT_TRUE(live.hasColumns());
    // Looks the column up by name, as its position on the live layer need not be the one it has on
    // the source layer.
    const int32_t kind = live.getColumns().indexOf("kind");
    ASSERT_GE(kind, 0);
    EXPECT_EQ(live.item(2)->getcol(kind), "field");
    ASSERT_EQ(page->fg->getcount(), 2);
    // The selection must hold the new copies on the live layer, at slots 1 and 2 behind "old", and
    // not the originals.
    EXPECT_EQ(page->fg->slot(0), live.item(1));
    EXPECT_EQ(page->fg->slot(1), live.item(2));
    EXPECT_TRUE(page->fisLive);
    EXPECT_EQ(page->query, &live);
    EXPECT_EQ(gsp->queryObjects, &live);
    EXPECT_EQ(clues(), (std::vector<std::string>{"copy"}));
    EXPECT_TRUE(page->entryEnabled(TactionPage::cmdRestore));
    // The selection now lies on the live layer itself, so there is nothing left to copy there.
    EXPECT_FALSE(page->entryEnabled(TactionPage::cmdCopyToLive));
}

TEST_F(ActionPage, GoToHandsTheBoxAndAClearFromOutsideIsADeselect) {
    // Neither object spans the whole box. The point at (100, 200) gives the right edge and the
    // polygon the other three, so the union runs from (50, 20) to (100, 300).
    put(other, obPoint, {{{100, 200}}}, "a");
    put(other, obPolygon, rect(50, 20, 70, 300), "b");
    select(other, {0, 1});
    page->command(TactionPage::cmdGoTo, TactionPage::cmdGoTo);
    EXPECT_EQ(page->action, TactionPage::cmdGoTo);
    EXPECT_DOUBLE_EQ(page->x1, 50);
    EXPECT_DOUBLE_EQ(page->y1, 20);
    EXPECT_DOUBLE_EQ(page->x2, 100);
    EXPECT_DOUBLE_EQ(page->y2, 300);
    const int32_t before = refreshes;
    // The panel hiding: the owner must not zoom again.
    page->clearSelection(true);
    // The owner reads the action when the event arrives. Were it still the go-to, closing the
    // panel would move the map once more.
    EXPECT_EQ(page->action, TactionPage::cmdDeselect);
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(page->fg->getcount(), 0);
    // The mark that shows an object as selected is taken off the object too, not just the object
    // out of the list.
    EXPECT_EQ(other.item(0)->state, 0);
}

TEST_F(ActionPage, ApplyStyleAsksAndLeavesAnUndoStep) {
    put(live, obPolygon, rect(0, 0, 10, 10), "a");
    TstyleChoice sc;
    sc.option = 4;
    page->liveStyle = &sc;
    select(live, {0});
    int32_t shown = 0;
    // Captured by reference, so one hook first refuses and, once the flag is changed below,
    // accepts.
    bool answer = false;
    page->onApplyStyle = [&](TapplyStyle2& dlg) {
        ++shown;
        EXPECT_EQ(dlg.fsc, &sc);
        EXPECT_EQ(dlg.fg, page->fg);
        return answer;
    };
    page->command(TactionPage::cmdApplyStyle, TactionPage::cmdApplyStyle);
    EXPECT_EQ(shown, 1);
    // After a refusal the action still names the style command, and there is neither a refresh nor
    // an undo step, since nothing was changed.
    EXPECT_EQ(page->action, TactionPage::cmdApplyStyle);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(clues().empty());
    answer = true;
    page->command(TactionPage::cmdApplyStyle, TactionPage::cmdApplyStyle);
    // The owner empties the select tool's selection and redraws the live layer.
    EXPECT_EQ(page->action, TactionPage::cmdDeselect);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(clues(), (std::vector<std::string>{"style change"}));
}

TEST_F(ActionPage, SaveAndExportWriteTheSelectionWhenANameIsGiven) {
    put(other, obPoint, {{{1, 1}}}, "a");
    // The caption holds a comma and double quotes, the characters that force quoting in a CSV
    // field.
    put(other, obPolygon, rect(0, 0, 10, 10), "b, \"c\"");
    put(other, obPoint, {{{3, 3}}}, "d");
    // Chosen against the layer order, so the files show whether they follow the selection: "d" has
    // to come out before "b".
    select(other, {2, 1});
    std::string answer;
    std::vector<int32_t> asked;
    int32_t done = 0;
    // Records which picker was asked for. While the answer is still empty, it acts as a cancelled
    // dialog.
    page->onPickFile = [&](int32_t kind) {
        asked.push_back(kind);
        return answer;
    };
    page->onDone = [&] { ++done; };
    // Cancelled pickers write nothing.
    page->command(TactionPage::cmdSaveAs, TactionPage::cmdSaveAs);
    page->command(TactionPage::cmdExport, TactionPage::cmdExport);
    EXPECT_EQ(asked, (Ids{TactionPage::pickDrawing, TactionPage::pickAttributes}));
    EXPECT_EQ(done, 0);

    answer = home->path() + "sel.dra";
    page->command(TactionPage::cmdSaveAs, TactionPage::cmdSaveAs);
    EXPECT_EQ(done, 1);
    // Reads the drawing back with the program's own reader into a fresh array, so the check covers
    // what reached the file.
    TgobArray back;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(back, answer));
    EXPECT_EQ(captions(back), (std::vector<std::string>{"d", "b, \"c\""}));

    answer = home->path() + "sel.csv";
    page->command(TactionPage::cmdExport, TactionPage::cmdExport);
    EXPECT_EQ(done, 2);
    int status = 0;
    // Python's csv module is an independent reader here: it undoes the quoting, so the caption
    // must return exactly as it was set. The file name goes in through standard input, and the
    // first two columns are printed for each row.
    const std::string rows = runPython(home->path(),
                                       "import csv, sys\n"
                                       "name = sys.stdin.read()\n"
                                       "for r in csv.reader(open(name, newline='')):\n"
                                       "    print('|'.join(r[:2]))\n",
                                       answer, status);
    ASSERT_EQ(status, 0) << rows;
    EXPECT_EQ(rows, "object type|caption\npoint|d\npolygon|b, \"c\"\n");
    // A name of another kind writes nothing and shows no badge.
    answer = home->path() + "sel.txt";
    page->command(TactionPage::cmdExport, TactionPage::cmdExport);
    EXPECT_EQ(done, 2);
    // The command must turn the name down before opening the file, as an empty file left behind
    // would fail here too.
    EXPECT_FALSE(std::filesystem::exists(answer));
}

// Crops with the selection, each case on a fresh live layer of a 100 m square field and a line
// across it.
TEST_F(ActionPage, CropWithTheSelectedPolygons) {
    // Rebuilds the live layer for each case, because a crop changes it. Object pointers taken
    // earlier are stale afterwards, so each case calls select again after this.
    auto fill = [&] {
        live.clearObjects();
        put(live, obPolygon, rect(0, 0, 100, 100), "field");
        put(live, obLine, {{{-50, 50}, {150, 50}}}, "track");
    };
    // Another layer's polygon: the field's part inside, as GEOS computes it.
    fill();
    // Inside the field this leaves the corners (40, 0), (60, 40), (100, 50) and (100, 0), which
    // enclose 2200 square metres. Slanted edges make the crop compute new corner points rather
    // than reuse given ones.
    const TpolyXyValues clip{{{30, -20}, {60, 40}, {140, 60}, {120, -10}, {30, -20}}};
    put(other, obPolygon, clip, "clip");
    select(other, {0});
    page->command(TactionPage::cmdCrop, TactionPage::cmdCrop);
    // Adds up polygons alone, as the cropped track is still a line on the same layer. Summing also
    // keeps the check independent of how many pieces the field is returned in.
    double area = 0;
    for (int32_t i = 0; i < live.getcount(); ++i)
        if (live.item(i)->obType() == obPolygon)
            area += ringsArea(*live.item(i));
    int status = 0;
    const std::string peer = runPython(home->path(),
                                       "from shapely.geometry import Polygon, box\n"
                                       "p = Polygon([(30, -20), (60, 40), (140, 60), (120, -10)])\n"
                                       "print('%.9f' % box(0, 0, 100, 100).intersection(p).area)\n",
                                       "", status);
    ASSERT_EQ(status, 0) << peer;
    const double expected = std::stod(peer);
    // The tolerance is relative, about 0.002 square metres for an area of 2200.
    EXPECT_NEAR(area, expected, 1e-6 * expected);
    EXPECT_EQ(lastClue(), "clip");
    EXPECT_EQ(redraws, 1);

    // Live polygons: nothing cropped, yet a version and a snapshot.
    fill();
    select(live, {0});
    // The history already holds the first crop, so the new step is counted against this number and
    // not against zero.
    const int32_t versions = static_cast<int32_t>(clues().size());
    page->command(TactionPage::cmdCrop, TactionPage::cmdCrop);
    EXPECT_EQ(captions(live), (std::vector<std::string>{"field", "track"}));
    EXPECT_EQ(static_cast<int32_t>(clues().size()), versions + 1);
    EXPECT_EQ(lastClue(), "clip");
    EXPECT_EQ(redraws, 2);
    EXPECT_TRUE(backups->livePresent());

    // Two polygons of another layer far away: nothing left.
    fill();
    // Takes the earlier clip polygon away, so that slots 0 and 1 are the two distant ones.
    other.clearObjects();
    put(other, obPolygon, rect(500, 500, 600, 600), "far1");
    put(other, obPolygon, rect(700, 500, 800, 600), "far2");
    select(other, {0, 1});
    page->command(TactionPage::cmdCrop, TactionPage::cmdCrop);
    // Objects wholly outside are removed, the line as well as the polygon, and an empty live layer
    // is a valid result.
    EXPECT_EQ(live.getcount(), 0);
    // The version stored first brings the layer back.
    page->command(TactionPage::cmdRestore, TactionPage::cmdRestore);
    EXPECT_EQ(captions(live), (std::vector<std::string>{"field", "track"}));
}

TEST_F(ActionPage, CutWithALineThroughThePopOutAndWithALivePolygonAtOnce) {
    put(live, obPolygon, rect(0, 0, 100, 100), "field");
    put(other, obLine, {{{50, -10}, {50, 110}}}, "cut");
    select(other, {0});
    // The line asks for width and mode; Cancel changes nothing.
    hb->script([&] { clickOn(*page->cutterPanel->cancelBut); });
    page->command(TactionPage::cmdCut, TactionPage::cmdCut);
    EXPECT_EQ(live.getcount(), 1);
    EXPECT_TRUE(clues().empty());
    hb->script([&] {
        // A width of 0 takes no strip out, so the field of 10000 square metres falls into two
        // halves of exactly 5000 each, cut at x = 50.
        typeInto(*page->cutterPanel->widEdit, "0");
        clickOn(*page->cutterPanel->okbut);
    });
    page->command(TactionPage::cmdCut, TactionPage::cmdCut);
    ASSERT_EQ(live.getcount(), 2);
    EXPECT_NEAR(ringsArea(*live.item(0)), 5000, 5000e-6);
    EXPECT_NEAR(ringsArea(*live.item(1)), 5000, 5000e-6);
    EXPECT_EQ(clues(), (std::vector<std::string>{"cut"}));

    // A live polygon over both halves cuts at once and clears the selection.
    put(live, obPolygon, rect(25, 25, 75, 75), "middle");
    // The two halves hold slots 0 and 1, so the new polygon is at slot 2. No input is scripted for
    // the command below, so it has to run through without a pop-out.
    select(live, {2});
    page->command(TactionPage::cmdCut, TactionPage::cmdCut);
    EXPECT_EQ(page->fg->getcount(), 0);
    EXPECT_GT(live.getcount(), 3);
    EXPECT_EQ(lastClue(), "cut");
}

// The proposed buffer width for the selection's extent; Cancel leaves everything as it was, OK
// replaces the selection by its buffer zones, selected.
TEST_F(ActionPage, BufferAsksForAWidthFromTheSelectionsExtent) {
    // The extent is 4000 by 1000 and 250 is proposed for it. The point has no extent at all and
    // must still be offered 1, not a width of zero.
    put(live, obPolygon, rect(0, 0, 4000, 1000), "wide");
    put(live, obPoint, {{{5000, 5000}}}, "spot");
    struct Case {
        Ids slots;
        double proposed;
    };
    for (const Case& c : std::vector<Case>{{{0}, 250}, {{1}, 1}}) {
        select(live, c.slots);
        // No width offered can be negative, so a hook that was never called shows up in the
        // comparison below.
        double offered = -1;
        page->onPickValue = [&](const std::string&, const std::string& units, double,
                                double& value) {
            offered = value;
            EXPECT_EQ(units, "metres");
            // Returning false stands for Cancel, after the offered value has been noted.
            return false;
        };
        page->command(TactionPage::cmdTransform, 901);
        EXPECT_DOUBLE_EQ(offered, c.proposed);
        EXPECT_EQ(captions(live), (std::vector<std::string>{"wide", "spot"}));
    }
    EXPECT_TRUE(clues().empty());

    page->onPickValue = [](const std::string&, const std::string&, double, double& value) {
        value = 10;
        return true;
    };
    // The last case left the point selected and Cancel kept it so, which is why this buffers
    // "spot" without another select.
    page->command(TactionPage::cmdTransform, 901);
    // The zone takes the place of the point, so there are still two objects, with "wide" untouched
    // at slot 0 and the zone at slot 1.
    ASSERT_EQ(live.getcount(), 2);
    EXPECT_EQ(live.item(0)->fcaption, "wide");
    const Tgob& zone = *live.item(1);
    EXPECT_EQ(zone.obType(), obPolygon);
    // A radius of 10 gives a circle of 314.159 square metres. The wide tolerance allows for a zone
    // whose outline is made of straight pieces and so covers slightly less.
    EXPECT_NEAR(ringsArea(zone), 314.159, 3);
    ASSERT_EQ(page->fg->getcount(), 1);
    EXPECT_EQ(page->fg->slot(0), &zone);
    // State 4 is the mark of a selected object here; an object dropped from the selection goes
    // back to 0, as the go-to test checks.
    EXPECT_EQ(zone.state, 4);
    EXPECT_EQ(clues(), (std::vector<std::string>{"transform"}));
}

// Which transforms leave their results selected: the polygon builders do not, the others do.
TEST_F(ActionPage, TransformResultsReplaceTheSelection) {
    const TpolyXyValues square{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
    // Each case fills the layer, names the transform by its code and states how many results of
    // which type must replace the originals, and whether they end up selected.
    struct Case {
        int32_t code;
        std::function<void()> fill;
        int32_t results;
        int32_t resultType;
        bool selected;
    };
    const std::vector<Case> cases{
        {1007,
         [&] {
             // Two bent lines that meet end to end at (10, 10) and at (0, 0), so together they
             // close one square.
             put(live, obLine, {{{0, 0}, {0, 10}, {10, 10}}}, "n");
             put(live, obLine, {{{10, 10}, {10, 0}, {0, 0}}}, "s");
         },
         1, obPolygon, false},
        {1019,
         [&] {
             // Each line runs 2 past the corners, so no two of them share an end point. The square
             // comes from the crossings, and the loose ends must leave no polygon behind.
             put(live, obLine, {{{-2, 0}, {12, 0}}}, "1");
             put(live, obLine, {{{10, -2}, {10, 12}}}, "2");
             put(live, obLine, {{{12, 10}, {-2, 10}}}, "3");
             put(live, obLine, {{{0, 12}, {0, -2}}}, "4");
         },
         1, obPolygon, false},
        {1020,
         [&] {
             // The squares overlap from x = 5 to x = 10, so the faces are the left part, the
             // shared part and the right part: three polygons from two.
             put(live, obPolygon, rect(0, 0, 10, 10), "a");
             put(live, obPolygon, rect(5, 0, 15, 10), "b");
         },
         3, obPolygon, false},
        {1013,
         [&] {
             // The lines share the point (5, 0) and become one line.
             put(live, obLine, {{{0, 0}, {5, 0}}}, "w");
             put(live, obLine, {{{5, 0}, {9, 3}}}, "e");
         },
         1, obLine, true},
        {1009, [&] { put(live, obPolygon, square, "p"); }, 1, obLine, true},
    };
    for (const Case& c : cases) {
        live.clearObjects();
        // Sits at slot 0 and is never selected, so it must survive each transform. For the same
        // reason the slots chosen below start at 1.
        put(live, obPoint, {{{50, 50}}}, "bystander");
        c.fill();
        Ids slots;
        for (int32_t i = 1; i < live.getcount(); ++i)
            slots.push_back(i);
        select(live, slots);
        page->command(TactionPage::cmdTransform, c.code);
        // The originals have to be gone: beside the bystander there are just the results. This is
        // an ASSERT because the checks below index into the layer.
        ASSERT_EQ(live.getcount(), 1 + c.results) << c.code;
        EXPECT_EQ(live.item(0)->fcaption, "bystander") << c.code;
        for (int32_t i = 1; i < live.getcount(); ++i)
            EXPECT_EQ(live.item(i)->obType(), c.resultType) << c.code;
        EXPECT_EQ(page->fg->getcount(), c.selected ? c.results : 0) << c.code;
        EXPECT_EQ(lastClue(), "transform") << c.code;
    }
}

// Polygons from overlapping ones: the faces they cover, and not a gap they surround, as GEOS
// finds the faces (polygonize of the unioned boundaries) and keeps those inside the union.
TEST_F(ActionPage, OverlappingPolygonsDropAnEnclosedGap) {
    // Four bars of width 12 along the edges of a 30 by 30 square. They leave a gap of 6 by 6 in
    // the middle, and their overlaps give four corners of 144 and four sides of 72: 864 in all,
    // which is 900 less the gap of 36.
    const std::vector<TpolyXyValues> ring{rect(0, 0, 30, 12), rect(0, 18, 30, 30),
                                          rect(0, 0, 12, 30), rect(18, 0, 30, 30)};
    std::string wkt;
    for (const TpolyXyValues& r : ring) {
        put(live, obPolygon, r, "r");
        // Builds Python calls of the form box(x1,y1,x2,y2) from the opposite corners 0 and 2 of
        // each ring. The comma left at the end is valid inside a Python list.
        wkt += "box(" + std::to_string(r[0][0].x) + "," + std::to_string(r[0][0].y) + "," +
               std::to_string(r[0][2].x) + "," + std::to_string(r[0][2].y) + "),";
    }
    select(live, {0, 1, 2, 3});
    page->command(TactionPage::cmdTransform, 1020);
    std::vector<double> areas;
    for (int32_t i = 0; i < live.getcount(); ++i)
        areas.push_back(ringsArea(*live.item(i)));
    // The program and GEOS may list the faces in different orders, so both sides are sorted before
    // they are compared pairwise.
    std::sort(areas.begin(), areas.end());
    int status = 0;
    // Polygonize also returns the gap as a face, since it is closed on all sides. The test with a
    // point inside each face drops it, because that point lies outside the union.
    const std::string peer = runPython(
        home->path(),
        "from shapely.geometry import box\n"
        "from shapely.ops import polygonize, unary_union\n"
        "ps = [" +
            wkt +
            "]\n"
            "whole = unary_union(ps)\n"
            "faces = polygonize(unary_union([p.exterior for p in ps]))\n"
            "kept = sorted(f.area for f in faces if whole.contains(f.representative_point()))\n"
            "print(' '.join('%.6f' % a for a in kept))\n",
        "", status);
    ASSERT_EQ(status, 0) << peer;
    std::istringstream in(peer);
    std::vector<double> expected;
    for (double a = 0; in >> a;)
        expected.push_back(a);
    // The sizes must agree before the loop below, which uses one index for both vectors.
    ASSERT_EQ(areas.size(), expected.size()) << peer;
    for (std::size_t k = 0; k < areas.size(); ++k)
        EXPECT_NEAR(areas[k], expected[k], 1e-6) << k;
    EXPECT_EQ(page->fg->getcount(), 0);
}

// Inner buffer bands of a line, which make no zone, and lines that enclose nothing: the selection
// stays as it was and the user is told.
TEST_F(ActionPage, AFailedTransformLeavesTheOriginals) {
    put(live, obPolygon, rect(0, 0, 10, 10), "a");
    put(live, obPolygon, rect(20, 0, 30, 10), "b");
    put(live, obLine, {{{0, 50}, {10, 50}}}, "c");
    struct Case {
        int32_t slot;
        int32_t code;
        const char* said;
    };
    // Accepts with 10 whatever value is asked for, so a failure comes from the geometry and not
    // from a cancelled question.
    page->onPickValue = [](const std::string&, const std::string&, double, double& value) {
        value = 10;
        return true;
    };
    for (const Case& c : std::vector<Case>{{2, 902, "no buffer zone"}, {2, 1007, "no result"}}) {
        // Cleared for each case, so that the count below shows exactly one message for each failed
        // transform.
        messages.clear();
        select(live, {c.slot});
        // Kept to compare by address: the very same object has to remain, not a copy with the same
        // caption and shape.
        Tgob* before = live.item(c.slot);
        const TpolyXyValues shape = before->xy;
        page->command(TactionPage::cmdTransform, c.code);
        EXPECT_EQ(captions(live), (std::vector<std::string>{"a", "b", "c"})) << c.code;
        EXPECT_EQ(live.item(c.slot), before) << c.code;
        EXPECT_EQ(before->xy, shape) << c.code;
        ASSERT_EQ(page->fg->getcount(), 1) << c.code;
        EXPECT_EQ(page->fg->slot(0), before) << c.code;
        ASSERT_EQ(messages.size(), 1U) << c.code;
        // Looks for a part of the message, so the wording around it may change.
        EXPECT_NE(messages[0].find(c.said), std::string::npos) << messages[0];
    }
    // Neither failure may leave an undo step, as there is nothing to take back.
    EXPECT_TRUE(clues().empty());
}

// The pop-out's transforms run through the page and leave an undo step; Cancel leaves none.
TEST_F(ActionPage, ShiftThroughThePopOut) {
    put(live, obPolygon, rect(0, 0, 10, 10), "a");
    select(live, {0});
    // Queued ahead, since the command waits for the pop-out. Cancel must leave the shape where it
    // was and the history empty.
    hb->script([&] { clickOn(*page->labelPanel->cancelBut); });
    page->command(TactionPage::cmdTransform, 1011);
    EXPECT_DOUBLE_EQ(live.item(0)->xy[0][0].x, 0);
    EXPECT_TRUE(clues().empty());
    hb->script([&] {
        // Code 1011 moves along x: the corner at (0, 0) goes to (100, 0), with y unchanged.
        typeInto(*page->labelPanel->edit, "100");
        clickOn(*page->labelPanel->okbut);
    });
    page->command(TactionPage::cmdTransform, 1011);
    EXPECT_DOUBLE_EQ(live.item(0)->xy[0][0].x, 100);
    EXPECT_DOUBLE_EQ(live.item(0)->xy[0][0].y, 0);
    EXPECT_EQ(clues(), (std::vector<std::string>{"transform"}));
    EXPECT_EQ(redraws, 1);
    // The pointer is cleared once the pop-out is done, so it is valid only while a command waits.
    // That is why the scripts look it up when they run.
    EXPECT_EQ(page->labelPanel, nullptr);

    // The section closing while the pop-out is open ends it as cancelled.
    hb->script([&] {
        // A value is typed in first, so a close wrongly taken for OK would show as x = 150 instead
        // of 100.
        typeInto(*page->labelPanel->edit, "50");
        page->doClose();
        app->processMessages();
    });
    page->command(TactionPage::cmdTransform, 1011);
    EXPECT_DOUBLE_EQ(live.item(0)->xy[0][0].x, 100);
    EXPECT_EQ(clues().size(), 1U);
}

TEST_F(ActionPage, PolygonLabelsAreBroughtInside) {
    // An L-shaped field whose box centre lies outside it.
    Tgob& l = put(live, obPolygon,
                  {{{0, 0}, {0, 100}, {10, 100}, {10, 10}, {100, 10}, {100, 0}, {0, 0}}}, "L");
    // The offsets and the justification start at values other than the expected ones, so the
    // checks below see that the command really reset them.
    l.labelx = 40;
    l.labely = 40;
    l.setHjustify(0);
    Tgob& p = put(live, obPoint, {{{200, 200}}}, "pt");
    // Selected together with the field, but the command is for polygons, so this offset must stay
    // at 7.
    p.labelx = 7;
    select(live, {0, 1});
    page->command(TactionPage::cmdLabels, 1107);
    EXPECT_TRUE(toolbox().inPolygon(l.seedx, l.seedy, l.xy));
    EXPECT_EQ(l.labelx, 0);
    EXPECT_EQ(l.labely, 0);
    EXPECT_EQ(l.labelJustify, 1);
    EXPECT_EQ(l.fHjustify, 6);
    EXPECT_EQ(l.fVjustify, 6);
    EXPECT_EQ(p.labelx, 7);
    EXPECT_EQ(clues(), (std::vector<std::string>{"labels"}));
}

// The point is selected along with the two texts throughout, to show that the commands pick the
// texts out of a mixed selection and leave other objects alone.
TEST_F(ActionPage, TextAmendments) {
    Tgob& t1 = put(live, obText, {{{0, 0}, {10, 0}}}, "one");
    t1.textheight = 4;
    Tgob& t2 = put(live, obText, {{{50, 50}}}, "two");
    t2.textheight = 7;
    Tgob& pt = put(live, obPoint, {{{5, 5}}}, "pt");
    pt.setHjustify(0);
    pt.setVjustify(0);
    select(live, {0, 1, 2});

    // Height: the editor starts at the last text's height.
    double offered = 0;
    page->onPickDistance = [&](double, double& metres) {
        // The value comes in as the proposal and goes back as the answer through the same
        // reference. The proposal is 7, from the second text, although a point follows it in the
        // selection.
        offered = metres;
        metres = 12.5;
        return true;
    };
    page->command(TactionPage::cmdTexts, 1);
    EXPECT_DOUBLE_EQ(offered, 7);
    EXPECT_DOUBLE_EQ(t1.textheight, 12.5);
    EXPECT_DOUBLE_EQ(t2.textheight, 12.5);

    // The choice and the justifications expected after it. Ids from 100 set the horizontal value
    // to id - 100, so 132 gives 32; ids from 200 set the vertical one to id - 200, so 208 gives 8.
    struct Just {
        int32_t id;
        int32_t h;
        int32_t v;
    };
    // The rows run in order on the same texts and each changes one direction only. The 32 set by
    // the fourth row therefore has to last through the vertical ones.
    for (const Just& j : std::vector<Just>{{100, 0, 6},
                                           {102, 2, 6},
                                           {106, 6, 6},
                                           {132, 32, 6},
                                           {200, 32, 0},
                                           {208, 32, 8},
                                           {206, 32, 6}}) {
        page->command(TactionPage::cmdTexts, j.id);
        EXPECT_EQ(t1.fHjustify, j.h) << j.id;
        EXPECT_EQ(t2.fVjustify, j.v) << j.id;
        EXPECT_EQ(pt.fHjustify, 0) << j.id;
        EXPECT_EQ(pt.fVjustify, 0) << j.id;
    }

    page->onPickValue = [](const std::string&, const std::string& units, double scale,
                           double& value) {
        EXPECT_EQ(units, "degrees");
        EXPECT_EQ(scale, 0);
        EXPECT_EQ(value, 0);
        value = 30;
        return true;
    };
    page->command(TactionPage::cmdTexts, 4);
    // The user's 30 degrees are stored as -30. The end of the baseline turns with them about the
    // first point, from (10, 0) to about (8.66, -5).
    EXPECT_DOUBLE_EQ(t1.textrotation, -30);
    EXPECT_NEAR(t1.xy[0][1].x, 10 * std::cos(30 * std::numbers::pi / 180), 1e-12);
    EXPECT_NEAR(t1.xy[0][1].y, -10 * std::sin(30 * std::numbers::pi / 180), 1e-12);
    EXPECT_DOUBLE_EQ(t1.xy[0][0].x, 0);
    // The second text has a single point, so its angle changes while its position stays at x = 50.
    EXPECT_DOUBLE_EQ(t2.textrotation, -30);
    EXPECT_DOUBLE_EQ(t2.xy[0][0].x, 50);
    // One undo step for the height, seven for the justifications and one for the rotation.
    EXPECT_EQ(clues().size(), 9U);
    EXPECT_EQ(lastClue(), "text");

    // Texts of another layer: the map refreshes, the live layer's history is untouched.
    put(other, obText, {{{0, 0}}}, "far");
    select(other, {0});
    const int32_t before = refreshes;
    page->command(TactionPage::cmdTexts, 102);
    EXPECT_EQ(other.item(0)->fHjustify, 2);
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(clues().size(), 9U);
    // Without a text object the entry is off.
    select(live, {2});
    EXPECT_FALSE(page->entryEnabled(TactionPage::cmdTexts));
}

// Stand-ins for the coordinate converter and the address service, which live in layers above:
// longitude and latitude are the grid metres over 1000, the address names them, and the user
// presses Esc during the second request.
class GridDegrees : public TlatLongConverter {
public:
    void setProj(int32_t p) override { projection = p; }
    void setEpsg(int32_t e) override { epsg = e; }
    bool getLL(double& lon, double& lat, double x, double y) override {
        lon = x / 1000;
        lat = y / 1000;
        return true;
    }
    bool getXY(double, double, double&, double&) override { return false; }
    // Static because the command gets its converter from the installed factory and the test never
    // holds that object. The start value of -1 shows whether the page passed its settings on.
    static inline int32_t projection = -1;
    static inline int32_t epsg = -1;
};
class NamedPlaces : public Twhat3words {
public:
    bool getCoords(const std::string&, double&, double&) override { return false; }
    std::string getThreeWords(double lon, double lat) override {
        // Sets the abort flag during the second request but still returns an answer. The caption
        // of the second point is therefore written, and the third point is never asked for.
        if (++calls == 2)
            os->fabort = true;
        // A stream prints whole numbers without decimals, so longitude 1 and latitude 2 give
        // "at.1.2".
        std::ostringstream out;
        out << "at." << lon << "." << lat;
        return out.str();
    }
    static inline int32_t calls = 0;
};

TEST_F(ActionPage, ThreeWordCaptionsStopAtEscAndKeepWhatWasDone) {
    // The points lie at multiples of (1000, 2000), so point 2 converts to longitude 2 and latitude
    // 4 and each caption shows which object it was made for.
    for (int32_t i = 1; i <= 3; ++i)
        put(live, obPoint, {{{1000.0 * i, 2000.0 * i}}}, "p" + std::to_string(i));
    select(live, {0, 1, 2});
    // Without the service nothing changes and the user is told.
    page->command(TactionPage::cmdLabels, 1110);
    EXPECT_EQ(captions(live), (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(messages.size(), 1U);

    TlatLongConverter::install([] { return std::make_unique<GridDegrees>(); });
    Twhat3words::install([] { return std::make_unique<NamedPlaces>(); });
    page->projection = 10000;
    page->epsg = 2157;
    page->command(TactionPage::cmdLabels, 1110);
    // The factories are global and would outlast this test, so they are taken out as soon as the
    // command is done.
    TlatLongConverter::install(nullptr);
    Twhat3words::install(nullptr);
    EXPECT_EQ(GridDegrees::projection, 10000);
    EXPECT_EQ(GridDegrees::epsg, 2157);
    EXPECT_EQ(captions(live), (std::vector<std::string>{"at.1.2", "at.2.4", "p3"}));
    // The command has to clear the flag itself, or the next long operation would stop at once. The
    // two captions already written are kept as one undo step.
    EXPECT_FALSE(os->fabort);
    EXPECT_EQ(clues(), (std::vector<std::string>{"labels"}));

    // The entry is offered only when a key was set as the panel was made.
    for (bool key : {false, true}) {
        TactionPage p(form.get(), key);
        const Tsidemenuitem* e = p.sm->find(TactionPage::cmdLabels);
        ASSERT_NE(e, nullptr);
        // Guards the check inside the loop: were the choice missing from the menu altogether, the
        // loop would pass without comparing anything.
        bool found = false;
        for (const auto& mi : e->menu->items)
            if (mi->id == 1110) {
                found = true;
                EXPECT_EQ(mi->enabled, key);
            }
        EXPECT_TRUE(found);
    }
}

} // namespace
} // namespace qv::test::TactionPage_test
