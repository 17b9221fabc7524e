/*
 * Drives a TdrawMan through the fixture's fake surroundings and checks what it leaves in the
 * objects it connects: tool manager, palette, live layer, editors and style set. Most tests raise
 * an event or call a handler directly, then read the shared state that handler should have
 * changed, often with an EventCounter or a local probe hooked to the manager's outgoing events.
 * Time comes from the fixture's heartbeat, so a test that wants another full redraw must advance
 * it first. Modal editors are answered by a script queued before the call that opens them.
 */
#include "DrawManFixture.h"

#include "bitmap/Tbm24.h"
#include "controls/TeditPlus.h"
#include "controls/TstrEdit.h"
#include "foundation/Tview.h"
#include "navigation/TnavMan.h"
#include "page/TtokenMan.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "project/Tlivelayer.h"
#include "render/TvecDraw.h"
#include "storage/Tcolumns.h"
#include "support/TimeRatio.h"
#include "view/TmarkerEdit.h"
#include "view/TmetaClip.h"
#include "view/TnavOps.h"
#include "view/TviewHistory.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

using plat::TNotifyEvent;

class DrawMan : public DrawManFixture {};

TEST_F(DrawMan, CreationCopiesTheStylesAndPublishesTheUndoStoreOnTheInstanceFolder) {
    // These pointer comparisons pin down sharing, not equal content: the undo store, the live
    // collection and the marker list must each be one object seen by all users, or an edit made
    // through one would be missed by the others.
    EXPECT_EQ(project->bul, dm->bul.get());
    EXPECT_TRUE(std::filesystem::exists(r_backUp::instanceFolder() + "backUpLive.db"));
    EXPECT_EQ(dm->am->bul, dm->bul.get());
    EXPECT_EQ(dm->am->g, &liveG);
    EXPECT_EQ(dm->bul->fg, &liveG);
    EXPECT_EQ(dm->am->markers, &dm->toolMan->liveMan->markers());
    EXPECT_EQ(dm->toolMan->snapper->liveman(), dm->toolMan->liveMan.get());
    EXPECT_EQ(dm->toolMan->snapper->markers, &dm->toolMan->liveMan->markers());

    // Without a style set of its own, the program's "styles.ini" goes to the configuration
    // folder (when missing there) and is read from it.
    dm.reset();
    const std::string prog = home->path() + "program/";
    std::filesystem::create_directories(prog);
    TmicroLibrary lib;
    TmicroLibraryItem* e = lib.getItem(lib.add(2));
    // The uid is the line default plus 4242, so 1000004242, an entry that serves as a fingerprint:
    // finding it later shows that the new manager read this very file and not some other style
    // set.
    e->uid = TstyleChoice::kLineDefault + 4242;
    e->name = "hedge";
    ASSERT_TRUE(lib.savetofile(prog + "styles.ini"));
    os->resourcedir = prog;
    const std::string copied = configFolder() + "styles.ini";
    // Precondition for the copy check below: with a file already in the configuration folder, its
    // existence afterwards would prove nothing.
    ASSERT_FALSE(std::filesystem::exists(copied));
    auto own = std::make_unique<TdrawMan>(nullptr, &liveG);
    EXPECT_TRUE(std::filesystem::exists(copied));
    EXPECT_TRUE(own->stylesOwned);
    EXPECT_GE(own->fms->microLibrary->find(TstyleChoice::kLineDefault + 4242), 0);
    own.reset();

    // A configuration copy that is there already stays as it is.
    std::ofstream(copied, std::ios::trunc) << "[kept]\n";
    // The temporary stream above is closed at the end of its statement, so the text is on disk
    // before this manager is built. Unlike the first round, the target exists now, and the text
    // read back shows whether it was overwritten.
    own = std::make_unique<TdrawMan>(nullptr, &liveG);
    std::stringstream text;
    text << std::ifstream(copied).rdbuf();
    EXPECT_EQ(text.str(), "[kept]\n");
}

TEST_F(DrawMan, AStyleSetHandedOverReplacesTheOneMadeForWantOfOne) {
    auto own = std::make_unique<TdrawMan>(nullptr, &liveG);
    ASSERT_TRUE(own->stylesOwned);
    TmicroStyle given;
    // From here the manager only borrows the set: stylesOwned goes false, and the set it made for
    // itself is no longer the one in fms.
    own->setms(&given);
    EXPECT_FALSE(own->stylesOwned);
    EXPECT_EQ(own->fms, &given);
    // Freeing the manager leaves the borrowed set alone (the sanitizer sees a double free).
    own.reset();
    // The explicit reset above matters because locals are destroyed in reverse order: without it,
    // the given set would go before the manager that still points to it.
    EXPECT_NE(given.microLibrary, nullptr);
}

// Compares each event slot with the object and method it should call, then raises some of them to
// see the effect. The comparison finds a missing or crossed connection without running the
// handler, which for many rows would need a prepared sender.
TEST_F(DrawMan, EveryRowOfTheWiringReachesItsHandler) {
    TtoolMan& tm = *dm->toolMan;
    TdrawMan* d = dm.get();
    // One expected connection. The name is used only in the failure message, since two unequal
    // events say nothing readable by themselves. A newly wired event needs a row here to be
    // covered.
    struct Row {
        const char* name;
        TNotifyEvent actual;
        TNotifyEvent expected;
    };
    const Row rows[] = {
        {"am.onPercent", dm->am->onPercent, {d, &TdrawMan::doPercent}},
        {"live.onDrawLiveGob", tm.liveMan->onDrawLiveGob, {d, &TdrawMan::doDrawLiveGob}},
        {"live.onDrawLiveCaption",
         tm.liveMan->onDrawLiveCaption,
         {d, &TdrawMan::doDrawLiveCaption}},
        {"tm.onRedrawLivelayer", tm.onRedrawLivelayer, {d, &TdrawMan::doredrawLive}},
        {"tm.onRedraw", tm.onRedraw, {d, &TdrawMan::doredraw}},
        {"tm.onRightClick", tm.onRightClick, {dm->toolMenu.get(), &TtoolMenu::doExecute}},
        {"menu.onMenu", dm->toolMenu->onMenu, {d, &TdrawMan::doMenu}},
        {"bul.onNeedRedraw", dm->bul->onNeedRedraw, {&tm, &TtoolMan::doRedrawLive}},
        {"pick.onTool", pick->onTool, {d, &TdrawMan::doTool}},
        {"pick.onNeedRedraw", pick->onNeedRedraw, {&tm, &TtoolMan::doRedraw}},
        {"pick.onSettingChanged", pick->onSettingChanged, {&tm, &TtoolMan::doSettingChanged}},
        {"pick.onChangeQueryLayer", pick->onChangeQueryLayer, {d, &TdrawMan::doChangeQueryLayer}},
        {"qc.onChanged", pick->qc->onChanged, {d, &TdrawMan::doColourPick}},
        {"tm.onTextBounds", tm.onTextBounds, {d, &TdrawMan::doTextBounds}},
        {"tm.onEditLabel", tm.onEditLabel, {d, &TdrawMan::doEditLabel}},
        {"tm.onEditMarker", tm.onEditMarker, {d, &TdrawMan::doEditMarker}},
        {"tm.onEditMode", tm.onEditMode, {d, &TdrawMan::doEditMode}},
        {"tm.onNewObject", tm.onNewObject, {d, &TdrawMan::doNewObject}},
        {"tm.onMoveVertex", tm.onMoveVertex, {d, &TdrawMan::doMoveVertex}},
        {"tm.onPostNewObject", tm.onPostNewObject, {d, &TdrawMan::doPostNewObject}},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(r.actual == r.expected) << r.name;
    }
    // The palette also needs plain pointers, not just events: it works on the same undo store,
    // live collection and view as the manager.
    EXPECT_EQ(pick->backUp, dm->bul.get());
    EXPECT_EQ(pick->g, &liveG);
    EXPECT_EQ(pick->view, panel->view.get());

    // And the events do reach them: a few raised for real.
    EventCounter tool, redrawn;
    dm->onChangeTool = {&tool, &EventCounter::on};
    dm->onLiveRedrawn = {&redrawn, &EventCounter::on};
    // The palette holds the chosen tool and passes itself as the sender, so the field has to be
    // set before the event is raised; the handler then carries 21 over to the tool manager.
    pick->ftool = 21;
    pick->onTool.raise(pick);
    EXPECT_EQ(tm.ftool, 21);
    EXPECT_EQ(tool.n, 1);
    dm->bul->onNeedRedraw.raise(dm->bul.get());
    EXPECT_EQ(redrawn.n, 1);
    pick->qc->current = 0x00FF00;
    pick->qc->currentFillStyle = 3;
    pick->qc->onChanged.raise(pick->qc.get());
    // Nothing in this test creates the picker operations beforehand, so this guards the two reads
    // below as well as checking that the colour handler made them available.
    ASSERT_TRUE(tm.pickerOps);
    EXPECT_EQ(tm.pickerOps->colour(), 0x00FF00);
    EXPECT_EQ(tm.pickerOps->fillStyle(), 3);
    app->setMainForm(form.get());
    // The handler reads the percentage from the sender's field and writes it to the main form's
    // caption, which is why a main form is set first. 42 must end the title as two spaces and two
    // digits.
    dm->am->fpercent = 42;
    dm->am->onPercent.raise(dm->am.get());
    const std::string title = app->mainForm()->caption();
    EXPECT_EQ(title.substr(title.size() - 4), "  42") << title;
}

TEST_F(DrawMan, AToolChangeSetsTheToolHelpEditorAndFocusInOrder) {
    Tgob* p = addPoint(1000, 2000);
    // Opens the object editor on the point, so that the tool change has an editor to finish.
    // Without it the "finished" part of the probe would have nothing to show.
    dm->toolMan->onNewObject.raise(p);
    ASSERT_NE(dm->ge, nullptr);
    ASSERT_EQ(dm->ge->fgob, p);
    std::vector<std::string> seen;
    // Records the state at the moment onChangeTool is raised, which checks after doTool returns
    // could not tell apart from work done later. By then the tool number and help key must be set
    // and the editor must have let go of its object.
    struct Probe {
        TdrawMan* d;
        TtoolPick* p;
        std::vector<std::string>* seen;
        void on(plat::TObject*) {
            seen->push_back("changeTool tool=" + std::to_string(d->toolMan->ftool) +
                            " key=" + p->key + " finished=" + (d->ge->fgob ? "no" : "yes"));
        }
    } probe{dm.get(), pick, &seen};
    dm->onChangeTool = {&probe, &Probe::on};
    const int refreshes = dm->toolMan->refreshes;
    // Tool 12 is the edit tool, hence the check that the panel now hands its input to editOps.
    // doTool reads the number from the palette, so it is set first.
    pick->ftool = 12;
    dm->doTool(pick);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "changeTool tool=12 key=" + dm->toolMan->fhelp + " finished=yes");
    EXPECT_EQ(panel->fops, dm->toolMan->editOps.get());
    EXPECT_GT(dm->toolMan->refreshes, refreshes) << "selecting the edit tool repaints the view";
}

TEST_F(DrawMan, FullRedrawsAreThrottledAndMarkTheQueryLayerHiddenWhenOutOfScale) {
    EventCounter scaleTold;
    pick->onScaleChanged = {&scaleTold, &EventCounter::on};
    EventCounter redraws;
    dm->onRedraw = {&redraws, &EventCounter::on};
    // Two requests at the same heartbeat time: the first runs, the second is counted as dropped
    // and raises nothing. Only after the clock moves by 250 does the third get through, giving two
    // redraws in total.
    dm->toolMan->Redraw();
    dm->toolMan->Redraw();
    EXPECT_EQ(redraws.n, 1);
    EXPECT_EQ(dm->toolMan->redrawsDropped, 1);
    EXPECT_EQ(redraws.last, panel->view.get());
    EXPECT_EQ(scaleTold.n, 1);
    EXPECT_EQ(scaleTold.last, panel->view.get()) << "the palette passes its view on";
    hb->advance(250);
    dm->toolMan->Redraw();
    EXPECT_EQ(redraws.n, 2);

    // The select tool's query layer: hidden exactly when that layer is not drawn at the view.
    layers->a.push_back(std::make_unique<Tlayer>());
    Tlayer& other = *layers->a.back();
    setQueryLayer(0);
    dm->toolMan->settool(21);
    // Goes from hidden to shown and back, so that the flag is seen to change in both directions
    // and not merely to keep its starting value.
    for (bool shown : {false, true, false}) {
        // The drop-out scale decides visibility here: 1e9 keeps the layer drawn at the view's
        // scale, 1 leaves it out. The clock is moved on in each round, as a throttled redraw would
        // leave the flag as it was.
        other.dropOut = shown ? 1e9 : 1;
        hb->advance(250);
        dm->toolMan->Redraw();
        EXPECT_EQ(dm->toolMan->selectOps->hidden, !shown) << shown;
    }
    setQueryLayer(-1);
    hb->advance(250);
    dm->toolMan->Redraw();
    EXPECT_FALSE(dm->toolMan->selectOps->hidden) << "the live layer is always there";
}

TEST_F(DrawMan, AFullRedrawKeepsTheProjectsViewHistoryAndMaskAndTheNavigationManagersPlace) {
    TnavMan nav;
    TtokenMan tokens("", false);
    // The redraw reaches both managers through these global pointers. They point to locals of this
    // test, so they must be null again before the test body ends.
    navman = &nav;
    tokenman = &tokens;
    // The pending place is put exactly at the view's centre (1000, 2000). That match is what lets
    // the redraw keep the name; five units of difference, as set further down, are enough to lose
    // it.
    nav.pendingGazLoc = "Ambleside";
    nav.pendingx = 1000;
    nav.pendingy = 2000;
    nav.results.addPoint(1040, 2000);
    TviewHistory& history = *project->viewHistory;
    const int32_t before = history.getcount();
    dm->toolMan->Redraw();
    EXPECT_EQ(history.getcount(), before + 1);
    EXPECT_EQ(dm->toolMan->navOps->viewHistory, &history);
    EXPECT_EQ(dm->toolMan->liveMan->metaclip, project->live->metaclip.get());
    EXPECT_EQ(nav.currentx, 1000);
    EXPECT_EQ(nav.currenty, 2000);
    EXPECT_EQ(nav.currentscale, panel->view->scale());
    EXPECT_EQ(tokens.namedLocation, "Ambleside") << "the view is at the place";
    EXPECT_EQ(tokens.onNeedLocation, TNotifyEvent(&nav, &TnavMan::doNamedLocation));
    // The search result is highlighted on top once: a red ring around pixel (140, 50).
    TColor ring = 0;
    // The result at x = 1040 lies 40 units right of the centre, which is pixel 100, so its ring is
    // centred on pixel 140. Pixel 152 is 12 further right, on the ring itself; the centre pixel
    // would not prove that a ring was drawn.
    dm->toolMan->topbm->getPixel(152, 50, ring);
    EXPECT_EQ(ring, 0x0000FF);
    // The redraw empties the results after drawing them, which is what makes the highlight appear
    // once only.
    EXPECT_EQ(nav.results.count(), 0);

    // The view leaves the place: its name goes.
    panel->view->centrex = 1005;
    hb->advance(250);
    dm->toolMan->Redraw();
    EXPECT_EQ(nav.currentx, 1005);
    EXPECT_EQ(nav.pendingGazLoc, "");
    EXPECT_EQ(tokens.namedLocation, "");
    EXPECT_EQ(history.getcount(), before + 2);
    // The token manager's request is answered with the place being gone to.
    nav.pendingGazLoc = "Grasmere";
    tokens.onNeedLocation(&tokens);
    EXPECT_EQ(tokens.namedLocation, "Grasmere");

    // Without a navigation manager the redraw runs all the same.
    navman = nullptr;
    tokenman = nullptr;
    panel->view->centrex = 1000;
    hb->advance(250);
    dm->toolMan->Redraw();
    // All three redraws of this test ran, as the clock was advanced before the second and the
    // third. The check below relies on it: the view is back at 1000 but the manager still says
    // 1005, so the last redraw left it alone.
    EXPECT_EQ(dm->toolMan->redrawsRun, 3);
    EXPECT_EQ(nav.currentx, 1005);
}

TEST_F(DrawMan, TheLiveRedrawRunsTheReportTheDisplayTheGridThenTheEvent) {
    addPolygon();
    layers->liveReport = std::make_unique<TlayerReport>();
    layers->liveReport->active = true;
    live->showGrid = true;
    layers->gridcolour = 0x0000FF;
    std::vector<std::string> order;
    // Each callback appends to one shared list, so the final comparison checks order as well as
    // occurrence. The redrawn callback also looks at the visible count and the bitmap while the
    // event is running, which proves that drawing was finished before it was raised.
    struct Probe {
        TdrawMan* d;
        TgobArray* g;
        std::vector<std::string>* order;
        void report(plat::TObject*) { order->push_back("report"); }
        void redrawn(plat::TObject* sender) {
            TliveMan& lm = *d->toolMan->liveMan;
            order->push_back("redrawn visible=" + std::to_string(lm.VisibleCount()));
            // The grid line through x = 1000 is already in the live bitmap.
            TColor onLine = 0, beside = 0;
            // x = 1000 is the view's centre and falls on pixel column 100. Column 150 of the same
            // row serves as background, so the test needs no exact colour, only a difference
            // between the two.
            d->toolMan->liveBm->getPixel(100, 95, onLine);
            d->toolMan->liveBm->getPixel(150, 95, beside);
            order->push_back(onLine != beside ? "grid" : "no grid");
            order->push_back(sender == g ? "live collection" : "other sender");
        }
    } probe{dm.get(), &liveG, &order};
    layers->liveReport->onUpdate = {&probe, &Probe::report};
    dm->onLiveRedrawn = {&probe, &Probe::redrawn};
    dm->toolMan->RedrawLive();
    const std::vector<std::string> expected = {"report", "redrawn visible=1", "grid",
                                               "live collection"};
    EXPECT_EQ(order, expected);
    // The report callback alone would also be satisfied by an empty report; this count shows that
    // the polygon was entered in it.
    EXPECT_EQ(layers->liveReport->getcount(), 1);
}

TEST_F(DrawMan, ALiveRepaintOfEightTimesTheObjectsCostsAboutEightTimesAsMuch) {
    // n squares in rows over the view, in edit mode (state 1) unless `drawn`: the edit tool shows
    // those itself, so the repaint does all its own work for each object (visible list, drawing
    // order, id, caption record) but leaves the styled drawing out, which would hide the growth.
    // A repaint that looked each object up in the collection again would grow with the square
    // of the count: 64 times for 8 times as many.
    auto fillView = [&](int32_t n, bool drawn) {
        liveG.clear();
        // Twice as many columns as rows, to suit a view about twice as wide as high. For 8
        // squares: sqrt(16) gives 4 columns, (8 + 3) / 4 gives 2 rows, and the side is min(190 /
        // 4, 95 / 2) = 47.5. Rounding up both counts leaves room for every square.
        const auto columns = static_cast<int32_t>(std::ceil(std::sqrt(2.0 * n)));
        const int32_t rows = (n + columns - 1) / columns;
        const double side = std::min(190.0 / columns, 95.0 / rows);
        const double x0 = 1000 - columns * side / 2;
        const double y0 = 2000 - rows * side / 2;
        for (int32_t k = 0; k < n; ++k) {
            const double x = x0 + (k % columns) * side;
            const double y = y0 + (k / columns) * side;
            Tgob* gob = liveG.add(
                obPolygon,
                Txyvalues{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}});
            // Changing the vertices does not by itself promise a fresh bounding box, and both the
            // repaint and the middle-point lookup below depend on x1 to y2.
            gob->updateBounds();
            gob->state = drawn ? 0 : 1;
        }
    };
    // Each object drawn is found under its middle by its own index.
    fillView(8, true);
    // Correctness comes before timing: eight large squares are painted and each is looked up by
    // the pixel in its middle. This shows that the index handed out during the repaint is the
    // object's place in the collection.
    dm->toolMan->RedrawLive();
    for (int32_t k = 0; k < 8; ++k) {
        const Tgob* gob = liveG.getItem(k);
        int32_t x = 0, y = 0;
        panel->view->screenXY((gob->x1 + gob->x2) / 2, (gob->y1 + gob->y2) / 2, x, y);
        EXPECT_EQ(dm->toolMan->liveMan->getId(x, y), k) << k;
    }
    // The log's lines are written to its files as they come, the same for any count, and captions
    // and blue dots cost the same for each object: they are left out while the repaints are
    // timed.
    logging = false;
    live->styleChoice->labelVisible = false;
    live->styleChoice->withBlueDots = false;
    constexpr int32_t kSmall = 5000;
    // Each run fills the view afresh, untimed, and times one repaint on every thread it draws on.
    auto repaintOf = [&](int32_t n) -> Tmeasure {
        // n is captured by value because the returned function outlives this call, while the other
        // names belong to the test body and stay valid until the measurement is over.
        return [&, n] {
            fillView(n, false);
            dm->toolMan->RedrawLive();
            // Guards the timing: if a repaint skipped objects, for instance because at 40000 their
            // side is only about 0.67 units, it would look fast for the wrong reason. The repaint
            // before it is not timed either, so first-time allocations stay out of the figure.
            EXPECT_EQ(dm->toolMan->liveMan->VisibleCount(), n);
            return processCpuSeconds([&] { dm->toolMan->RedrawLive(); });
        };
    };
    // Linear is 8; the bound leaves room for a machine busy with other work, and a quadratic
    // repaint (about 64) still fails it.
    expectRatioBelow(repaintOf(kSmall), repaintOf(8 * kSmall), 16.0, 3,
                     "a live repaint of 5000 and of 40000 objects");
    // Logging is a global switch, and other tests look for lines in the log, so it has to be on
    // again.
    logging = true;
}

TEST_F(DrawMan, CaptionBoxesOfTextsPlainObjectsAndDrawnLabels) {
    TliveMan& lm = *dm->toolMan->liveMan;
    Tview& v = *panel->view;
    lm.view = &v;
    v.canvas = dm->toolMan->liveCanvas.get();
    lm.withCaptions = true;
    // Stands in for the caption pass of one object: sets it as pending, clears the old record and
    // lets the handler fill in a new one. Clearing is essential, or a handler that writes nothing
    // would seem to return the previous object's box.
    auto place = [&](Tgob* gob) {
        lm.pendingGob = gob;
        lm.pendingBox = {};
        dm->doDrawLiveCaption(&v);
        return lm.pendingBox;
    };
    // A text: 4 pixels left and right and 2 up and down of its first vertex.
    Tgob* text = addText(1010, 2020);
    int32_t x = 0, y = 0;
    v.screenXY(1010, 2020, x, y);
    captionBoxRec r = place(text);
    // With x = 1010 on pixel 110, the box runs from 106 to 114: a small fixed area around the
    // vertex, not the extent of the text.
    EXPECT_EQ(r.box, (TRect{x - 4, y - 2, x + 4, y + 2}));
    EXPECT_EQ(r.gob, text);
    EXPECT_EQ(r.inx, x);

    // An object without caption text: 12 and 6 around its label point.
    Tgob* pt = addPoint(990, 1995);
    pt->labelx = 5;
    pt->labely = -5;
    // Computes the point's seed, to which labelx and labely are offsets. The expected box is
    // therefore centred on the seed moved by (5, -5), not on the point.
    liveG.getseed(*pt);
    v.screenXY(pt->seedx + 5, pt->seedy - 5, x, y);
    r = place(pt);
    EXPECT_EQ(r.box, (TRect{x - 12, y - 6, x + 12, y + 6}));
    EXPECT_TRUE(r.empty);
    EXPECT_EQ(r.linelabelmode, 0);

    // With caption text the label is drawn and its record takes the style's last placement.
    live->styleChoice->labelOptions = {{"caption", 1}};
    pt->fcaption = "Well";
    // Values no real placement would give. If drawing the label left them untouched, the record
    // would still equal them, so the comparison with -999 below is what proves that a placement
    // was worked out.
    ms->lastInx = -999;
    ms->lastIny = -999;
    ms->lastFontHt = -1;
    ms->lineLabelMode = -7;
    // The pending object is still the point from the last place() call. Drawing comes before the
    // caption record because the record copies what the style set remembers of its latest label.
    dm->doDrawLiveGob(nullptr);
    r = place(pt);
    EXPECT_FALSE(r.empty);
    EXPECT_NE(ms->lastInx, -999);
    EXPECT_EQ(r.inx, ms->lastInx);
    EXPECT_EQ(r.iny, ms->lastIny);
    EXPECT_EQ(r.fontHt, ms->lastFontHt);
    EXPECT_EQ(r.circle, ms->lastLabelCircle);
    EXPECT_EQ(r.linelabelmode, ms->lineLabelMode);
    EXPECT_GT(r.box.width(), 0);

    // Without captions shown only texts get a box.
    lm.withCaptions = false;
    lm.pendingGob = pt;
    lm.pendingBox = {};
    dm->doDrawLiveCaption(&v);
    EXPECT_EQ(lm.pendingBox.gob, nullptr);
    EXPECT_EQ(place(text).gob, text);
}

class NewObjects : public DrawManFixture {};

TEST_F(NewObjects, DefaultStylesComeFromTheToolOptionsOrTheStyleSetsFallback) {
    TmicroLibrary& lib = *ms->microLibrary;
    // Asks the style set itself which style it falls back on, so the expected number follows the
    // library's contents and is not tied to the fixture's order of entries.
    auto fallback = [&](int32_t type, uint32_t uid) {
        return lib.getItem(lib.findOrDefault(type, uid))->UserStyleNum;
    };
    struct Case {
        const char* name;
        Tgob* gob;
        int32_t number;
    };
    const Case cases[] = {
        {"point: the default id 2000000000", addPoint(1000, 2000), 71},
        {"line: no entry 1000000000, the set's fallback", addLine(),
         fallback(2, TstyleChoice::kLineDefault)},
        {"polygon: the tool option's id", addPolygon(), 66},
        {"text: the default id 3000000000", addText(1000, 2000), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -5 is a marker that differs from every expected number, so a handler that assigned
        // nothing would fail the check.
        c.gob->styleNumber = -5;
        dm->toolMan->onNewObject.raise(c.gob);
        EXPECT_EQ(c.gob->styleNumber, c.number);
        EXPECT_EQ(c.gob->state, 4);
        // Closes the editor that onNewObject opened, so that the next case starts without an
        // object being edited.
        dm->ge->hide();
    }
}

TEST_F(NewObjects, StyleOptionsTwoAndThreeWriteIntoTheStyledField) {
    TstyleChoice& sc = *live->styleChoice;
    liveG.getColumns().Add(1, "name");
    // fieldid selects the target: the two named constants stand for caption and id, and values
    // from 0 up are column indexes. Option 2 writes the style number as text (\"71\"), option 3
    // the style's name (\"red dot\"). Each case checks all three targets, so a value in the wrong
    // place is caught too.
    struct Case {
        int32_t option;
        int32_t fieldid;
        std::string caption, id, column;
    };
    const Case cases[] = {
        {2, TstyleChoice::kFieldCaption, "71", "", ""},
        {3, TstyleChoice::kFieldCaption, "red dot", "", ""},
        {3, TstyleChoice::kFieldId, "", "red dot", ""},
        {3, 0, "", "", "red dot"},
        // Outside the collection's columns, or another negative id: nothing is written.
        {3, 7, "", "", ""},
        {3, -3, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.fieldid));
        sc.option = c.option;
        sc.fieldid = c.fieldid;
        // A fresh point per case keeps text written for an earlier one out of the checks, and -5
        // shows that the style number was not touched.
        Tgob* p = addPoint(1000, 2000);
        p->styleNumber = -5;
        dm->toolMan->onNewObject.raise(p);
        EXPECT_EQ(p->fcaption, c.caption);
        EXPECT_EQ(p->fid, c.id);
        EXPECT_EQ(p->rawValue(0), c.column);
        EXPECT_EQ(p->styleNumber, -5) << "the style number stays with options 2 and 3";
        dm->ge->hide();
    }
}

TEST_F(NewObjects, APointGetsABoxOfTenPixelsAndAutomaticIdsCount) {
    // At 2 map units per pixel, ten pixels are 20 units on each side of the point: 500 gives 480
    // to 520 and 600 gives 580 to 620. A factor other than 1 is needed to tell pixels from map
    // units.
    panel->view->setmp(2);
    live->autoId = true;
    live->autoIDprefix = "P";
    live->autoIDnext = 7;
    EventCounter changed;
    dm->onLiveChanged = {&changed, &EventCounter::on};
    Tgob* a = addPoint(500, 600);
    dm->toolMan->onNewObject.raise(a);
    EXPECT_DOUBLE_EQ(a->x1, 480);
    EXPECT_DOUBLE_EQ(a->y1, 580);
    EXPECT_DOUBLE_EQ(a->x2, 520);
    EXPECT_DOUBLE_EQ(a->y2, 620);
    EXPECT_EQ(a->fid, "P7");
    Tgob* b = addPoint(10, 10);
    dm->toolMan->onNewObject.raise(b);
    EXPECT_EQ(b->fid, "P8");
    // The counter holds the next number to give out: 7 and 8 were used, so it stands at 9.
    EXPECT_EQ(live->autoIDnext, 9);
    EXPECT_EQ(changed.n, 2);
    EXPECT_TRUE(dm->toolMan->snapper->withNewObject);

    // The editor is laid over the side panel; the scale panel and palette move up.
    ASSERT_NE(dm->ge, nullptr);
    EXPECT_TRUE(dm->ge->visible());
    EXPECT_FALSE(dm->ge->revBut->visible());
    EXPECT_TRUE(dm->ge->isNew);
    EXPECT_EQ(dm->ge->fgob, b);
    EXPECT_EQ(dm->ge->width(), 120);
    // In a side panel 100 high, the scale panel and the palette take 20 each at the bottom. That
    // leaves 60 for the editor, puts the scale panel at 60 and the palette at 80.
    EXPECT_EQ(dm->ge->height(), 100 - 20 - 20);
    EXPECT_EQ(scale->top(), 100 - 20 - 20);
    EXPECT_EQ(pick->top(), 100 - 20);
}

TEST_F(NewObjects, FinishOnAnUnchangedObjectOnlyRefreshesAndDeleteRemovesIt) {
    EventCounter changed, redrawn;
    Tgob* a = addPoint(1000, 2000);
    dm->toolMan->onNewObject.raise(a);
    dm->onLiveChanged = {&changed, &EventCounter::on};
    dm->onLiveRedrawn = {&redrawn, &EventCounter::on};
    const int refreshes = dm->toolMan->refreshes;
    // Pretends that the draw tool still refers to the new object by index 0. Finishing must reset
    // it to -1, or the tool would go on treating a completed object as the one being drawn.
    dm->toolMan->getDrawOps().newIndex = 0;
    clickOn(*dm->ge->finishBut);
    EXPECT_FALSE(dm->ge->visible());
    EXPECT_EQ(redrawn.n, 0);
    EXPECT_EQ(dm->toolMan->refreshes, refreshes + 1);
    EXPECT_EQ(dm->toolMan->drawOps->newIndex, -1);
    // 150 and 170 are the places the two panels had before the editor opened; closing it has to
    // undo the move.
    EXPECT_EQ(scale->top(), 150);
    EXPECT_EQ(pick->top(), 170);
    EXPECT_EQ(liveG.count(), 1);

    Tgob* b = addPoint(1005, 2005);
    dm->toolMan->onNewObject.raise(b);
    // Creating the second point already raised events, so the counters start again from zero and
    // the ones counted below belong to the deletion alone.
    changed.n = 0;
    redrawn.n = 0;
    // "Delete this object" of the editor's order menu.
    dm->ge->doClick(dm->ge->root->getMi(4));
    // Deleting leaves the first point in place. Only the address of b is used from here on, for
    // the lookup; the object itself must not be read after its removal.
    EXPECT_FALSE(dm->ge->visible());
    EXPECT_EQ(liveG.count(), 1);
    EXPECT_EQ(liveG.IndexOf(b), -1);
    EXPECT_EQ(changed.n, 1);
    EXPECT_EQ(redrawn.n, 1);
}

class Editing : public DrawManFixture {};

TEST_F(Editing, TheCaptionEditorOpensLeftOrUpNearTheEdgesAndOkSetsTheCaption) {
    // The form and panel are made large enough for the dialog to fit from a cursor at 10 but not
    // from one at 780 or 580. The four cases combine these positions to cover each direction alone
    // and both together.
    form->setBounds(0, 0, 800, 600);
    panel->setBounds(0, 0, 790, 590);
    dm->setPanel(panel);
    app->setMainForm(form.get());
    app->processMessages();
    struct Case {
        int32_t cx, cy;
        bool left, up;
        bool ok;
    };
    const Case cases[] = {{10, 10, false, false, true},
                          {780, 10, true, false, false},
                          {10, 580, false, true, true},
                          {780, 580, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "," + std::to_string(c.cy));
        Tgob* p = addPoint(1000, 2000);
        p->fcaption = "old";
        panel->view->cursorx = c.cx;
        panel->view->cursory = c.cy;
        const plat::TPoint at = panel->clientToScreen({c.cx, c.cy});
        plat::TPoint shown{};
        int32_t w = 0, h = 0;
        std::string abortCaption;
        // Queued before doEditLabel because that call does not return until the dialog is closed.
        // The script copies position and size while the dialog is alive; the checks run later,
        // when it is gone.
        hb->script([&] {
            auto* m = dynamic_cast<TmemoEdit*>(app->screen().activeForm());
            ASSERT_NE(m, nullptr);
            shown = {m->left(), m->top()};
            w = m->width();
            h = m->height();
            abortCaption = m->abortBut->caption();
            m->memo->setText("new|line");
            clickOn(c.ok ? *m->okbut : *m->cancelBut);
        });
        dm->doEditLabel(p);
        // Preconditions for the expected positions: a dialog wider or higher than this might not
        // fit from a cursor at 10 either, and the cases without a shift would no longer mean what
        // they say.
        ASSERT_LT(w, 700);
        ASSERT_LT(h, 500);
        EXPECT_EQ(abortCaption, "Edit point");
        EXPECT_EQ(shown.x, c.left ? at.x - w : at.x);
        // Opening upwards leaves a gap of gp(12) above the cursor, whereas opening to the left
        // puts the dialog's right edge exactly at it.
        EXPECT_EQ(shown.y, c.up ? at.y - h - os->gp(12) : at.y);
        EXPECT_EQ(p->fcaption, c.ok ? "new|line" : "old");
        EXPECT_EQ(dm->ce, nullptr);
    }
}

TEST_F(Editing, MarkerEditorDeleteRemovesOnlyTheSnappedMarker) {
    Tmarkers& m = dm->toolMan->liveMan->markers();
    m.add("A", 990, 1990);
    m.add("B", 1000, 2000);
    Tsnapper& sn = *dm->toolMan->snapper;
    EventCounter redrawn;
    dm->onLiveRedrawn = {&redrawn, &EventCounter::on};
    struct Case {
        int32_t snapped;
        bool del;
        int32_t left;
    };
    // Cancel changes nothing; Delete without a snapped marker deletes nothing; Delete with one
    // deletes it and clears the snap.
    const Case cases[] = {{1, false, 2}, {-1, true, 2}, {1, true, 1}};
    for (const Case& c : cases) {
        // The snap state, not the marker passed to the handler, decides what is deleted. It is set
        // anew in each round because a successful deletion clears it.
        sn.snapMarker = c.snapped;
        sn.snapType = 5;
        hb->script([&] {
            auto* e = dynamic_cast<TmarkerEdit*>(app->screen().activeForm());
            ASSERT_NE(e, nullptr);
            clickOn(c.del ? *e->delBut : *e->cancelBut);
        });
        const int before = redrawn.n;
        // Passes marker A in every case while the snapped index is 1, marker B. That only B may
        // disappear is confirmed by the last check of the test.
        dm->doEditMarker(m.getitem(0));
        EXPECT_EQ(m.count(), c.left);
        // The Delete button leads to one live redraw even when no marker was snapped and the count
        // stays at 2; Cancel leads to none.
        EXPECT_EQ(redrawn.n, before + (c.del ? 1 : 0));
        if (c.del) {
            EXPECT_EQ(sn.snapMarker, -1);
            EXPECT_EQ(sn.snapType, 0);
        }
    }
    EXPECT_EQ(m.getitem(0)->fcaption, "A");
}

TEST_F(Editing, ChangingTheQueryLayerClearsThePreviousCollectionsStates) {
    layers->a.push_back(std::make_unique<Tlayer>());
    EventCounter cleared;
    dm->onClearSelection = {&cleared, &EventCounter::on};
    Tgob* a = addPoint(1, 1);
    Tgob* b = addPoint(2, 2);
    setQueryLayer(-1);
    pick->fqueryObType = 6;
    dm->doChangeQueryLayer(pick);
    TselectOps& s = *dm->toolMan->selectOps;
    EXPECT_EQ(s.g, &liveG);
    EXPECT_TRUE(s.isLive);
    EXPECT_EQ(s.obType, 6);
    // Set after the first change, which would have cleared it. The second change then has states
    // to reset, although the collection before and after it is the same live one.
    a->state = 4;
    b->state = 4;
    // An index beyond the layer list stands for the live layer too; the states are cleared.
    setQueryLayer(5);
    dm->doChangeQueryLayer(pick);
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(b->state, 0);
    EXPECT_EQ(s.g, &liveG);
    EXPECT_EQ(cleared.n, 2);
    // The log keeps the index as it was requested, 5, even though the live collection was used in
    // its place.
    EXPECT_TRUE(logged("dochangequery 5 1"));
}

TEST_F(Editing, EditModeShowsTheEditorAndLeavingItPutsThePanelsBack) {
    Tgob* a = addPolygon();
    TgobArray entering;
    // The polygon belongs to the live collection and is only lent to this array. With ownership
    // left on, both would free it.
    entering.owned = false;
    entering.addKeeping(a);
    Tsnapper& sn = *dm->toolMan->snapper;
    sn.inEditMode = true;
    dm->toolMan->onEditMode.raise(&entering);
    ASSERT_NE(dm->ge, nullptr);
    EXPECT_TRUE(dm->ge->visible());
    EXPECT_FALSE(dm->ge->isNew);
    EXPECT_EQ(dm->ge->fgob, a);
    EXPECT_EQ(scale->top(), 60);
    // Entering edit mode also connects the edit tool to the editor. Raising the event with the
    // same object must keep the editor on it without marking it as changed.
    ASSERT_TRUE(dm->toolMan->getEditOps().onModifyGob);
    dm->toolMan->getEditOps().onModifyGob.raise(a);
    EXPECT_EQ(dm->ge->fgob, a);
    EXPECT_FALSE(dm->ge->changed);
    // A tool chosen during editing waits here until edit mode ends. quitEditMode then switches to
    // it and sets the field back to 0, so that the same tool is not selected again the next time.
    dm->toolMan->editOps->pendingTool = 31;
    dm->quitEditMode();
    EXPECT_FALSE(dm->ge->visible());
    EXPECT_EQ(scale->top(), 150);
    EXPECT_EQ(dm->toolMan->ftool, 31);
    EXPECT_EQ(dm->toolMan->editOps->pendingTool, 0);
}

} // namespace
} // namespace qv::test
