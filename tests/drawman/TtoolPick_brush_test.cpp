/*
 * Exercises the palette's options for the cutter (tool 16) and the add, erase and modify brushes
 * (61, 62 and 63) from the control down to the brush operation. A test usually writes keys to the
 * options file, selects a tool so that the palette reads them, works a control, and then compares
 * the file, the control and the operation's fields. The setting-changed events are recorded and
 * passed on, so a test can also tell whether the tool manager was told to re-read or to reset.
 * Time is moved by hand, which makes the delayed events of edits and check boxes exact. The last
 * tests look at the painted preview and its editor.
 */
#include "DrawManFixture.h"

#include "bitmap/TrgnDraw.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/r_colour.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Golden.h"
#include "view/TbrushEdit.h"
#include "view/TbrushOps.h"
#include "view/TnavOps.h"
#include "view/TpolyAdd.h"
#include "view/TtoolOptions.h"

#include <cmath>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::gfx::RGB;

// A palette of 290 x 600 pixels (three columns of 96) right of the map view, as the map page
// makes it: the tool manager's options file, the tool manager, the drawing manager's events and
// the view. The setting-changed event is recorded on its way to the tool manager.
class BrushOptionsTest : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        // Room for the palette, which reaches to 400 + 290 = 690 across and 600 down.
        form->setBounds(0, 0, 720, 640);
        toolMan = dm->toolMan.get();
        // The palette and the tool manager work on the same options object, so what one writes the
        // other reads back without a file in between.
        ini = toolMan->toolsini.get();
        pal = new TtoolPick(form.get(), ms.get(), ini);
        pal->toolMan = toolMan;
        pal->setBounds(400, 0, 290, 600);
        pal->defaultToolSet();
        // The fixture's own palette is no longer the drawing manager's.
        pick->backUp = nullptr;
        dm->setPick(pal);
        dm->setPanel(panel);
        // Puts the recorder between the palette and the tool manager; settingChanged hands the
        // sender on, so the operations still react as they do in use.
        pal->onSettingChanged = {this, &BrushOptionsTest::settingChanged};
        app->processMessages();
    }
    void settingChanged(plat::TObject* sender) {
        // Recorded before it is passed on, so the order of the list is the order in which the
        // events arrived. The sender may be nil, which has a meaning of its own.
        senders.push_back(sender);
        toolMan->doSettingChanged(sender);
    }
    // What the tool manager was told since the last call: "" nothing, "re-read" (nil sender) or
    // "reset" (the palette), joined by blanks.
    std::string told() {
        std::string out;
        for (plat::TObject* s : senders)
            out += std::string(out.empty() ? "" : " ") + (s ? "reset" : "re-read");
        // Emptied on reading, so a second call reports just what came after the first. A nil
        // sender followed by the palette reads as "re-read reset".
        senders.clear();
        return out;
    }
    void select(int32_t tool) {
        pal->setTool(tool);
        app->processMessages();
        // Selecting a tool may raise events of its own; dropping them leaves told() with what the
        // test does next.
        senders.clear();
    }
    // A real click on a check box; its event follows 25 ms later.
    void toggle(TcheckBox* box) {
        // A failed assertion here leaves this helper but not the test that called it, so the
        // checks after the call still run.
        ASSERT_TRUE(box->visible());
        clickOn(*box);
        hb->advance(25);
        app->processMessages();
    }
    // Typing into the diameter edit; its event waits 400 ms after the last change.
    void type(const std::string& text) {
        pal->diaBox->setText(text);
        app->processMessages();
        hb->advance(400);
        app->processMessages();
    }
    // A left click at a palette point.
    void clickPalette(int32_t x, int32_t y) {
        // The mouse works in screen coordinates, so the palette point is converted first. The move
        // is handled before the click, as with a real mouse.
        const plat::TPoint p = pal->clientToScreen({x, y});
        hb->mouseMove(p.x, p.y);
        app->processMessages();
        hb->click(p.x, p.y);
        app->processMessages();
    }
    [[nodiscard]] std::string stored(const std::string& key) const {
        // The default text cannot be mistaken for a stored value, so a test can tell a key that
        // was not written from one holding "no".
        return ini->readString("options", key, "(none)");
    }
    // A real stored in the file, NaN when it is missing or not a number.
    [[nodiscard]] double storedReal(const std::string& key) const {
        // Comparing numbers keeps the tests free of how a real is written out. NaN equals nothing,
        // so a missing key fails the comparison instead of passing as 0.
        double v = 0;
        return Tos::StrToDoubleUK(stored(key), v) ? v : std::nan("");
    }
    void store(const std::string& key, const std::string& value) {
        // Writes past the palette's checks, which lets a test plant values the edit would refuse.
        // The controls take them up at the next select.
        ini->writestring("options", key, value);
    }
    // The colour the form shows at a palette point.
    [[nodiscard]] TColor at(const plat::gfx::Bitmap& b, int32_t x, int32_t y) const {
        // The picture is of the whole form, hence the palette's offset. The mask drops the top
        // byte, so the comparison is on the three colour channels.
        return b.pixel(pal->left() + x, pal->top() + y) & 0xFFFFFF;
    }
    TbrushOps& ops() { return *toolMan->brushOps; }
    // The palette's picture saved under the build folder's test output for a person to look at.
    void savePalette(const std::string& name) {
        const plat::gfx::Bitmap b = shot();
        // Cuts the palette's area out of the picture of the form, pixel by pixel.
        plat::gfx::Bitmap part(pal->width(), pal->height(), plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < pal->height(); ++y)
            for (int32_t x = 0; x < pal->width(); ++x)
                part.setPixel(x, y, b.pixel(pal->left() + x, pal->top() + y));
        EXPECT_TRUE(plat::gfx::saveImage((testOutputFolder() / name).string(), part,
                                         plat::gfx::ImageFormat::Png));
    }

    // These point to objects set up in SetUp; toolMan and ini are borrowed from the drawing
    // manager and its tool manager, so they hold no ownership.
    TtoolMan* toolMan = nullptr;
    TQVini* ini = nullptr;
    TtoolPick* pal = nullptr;
    // Holds nil for a request to re-read and the palette for a reset.
    std::vector<plat::TObject*> senders;
};

TEST_F(BrushOptionsTest, CutterWidthEnablesTheModeOrTheIslandsAndStoresOnlyWidthsNotBelowZero) {
    struct Case {
        const char* typed;
        const char* stored; // the file afterwards ("7" when left alone)
        bool modeEnabled;
        bool islandsEnabled;
        const char* told;
    };
    // A width of 0 is a plain cut, where the islands apply; a positive width makes a buffer, where
    // the mode applies. At -1 both boxes go off but the stored 7 stays. Text that is no finite
    // number leaves the boxes as they were for 7.
    const Case cases[] = {
        {.typed = "0",
         .stored = "0",
         .modeEnabled = false,
         .islandsEnabled = true,
         .told = "reset"},
        {.typed = "2.5",
         .stored = "2.5",
         .modeEnabled = true,
         .islandsEnabled = false,
         .told = "reset"},
        {.typed = "-1", .stored = "7", .modeEnabled = false, .islandsEnabled = false, .told = ""},
        // Commas are dropped as thousands separators.
        {.typed = "1,5",
         .stored = "15",
         .modeEnabled = true,
         .islandsEnabled = false,
         .told = "reset"},
        // Not numbers, or not finite: nothing changes.
        {.typed = "abc", .stored = "7", .modeEnabled = true, .islandsEnabled = false, .told = ""},
        {.typed = "1e999", .stored = "7", .modeEnabled = true, .islandsEnabled = false, .told = ""},
        {.typed = "nan", .stored = "7", .modeEnabled = true, .islandsEnabled = false, .told = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from a width of 7, a value none of them types, so "7" afterwards can
        // just mean that nothing was written.
        store("cutter width", "7");
        select(16);
        // The starting state for 7: mode on and islands off. The rows that change nothing are
        // compared with exactly this.
        ASSERT_EQ(pal->diaBox->gettext(), "7");
        ASSERT_TRUE(pal->cutterBox->enabled());
        ASSERT_FALSE(pal->cutterIslandBox->enabled());
        pal->diaBox->setText(c.typed);
        // 399 ms and then 1 more pin the delay at 400: the file must be untouched just before and
        // up to date just after.
        hb->advance(399);
        EXPECT_EQ(stored("cutter width"), "7") << "not before 400 ms";
        hb->advance(1);
        app->processMessages();
        EXPECT_DOUBLE_EQ(storedReal("cutter width"), std::stod(c.stored));
        EXPECT_EQ(pal->cutterBox->enabled(), c.modeEnabled);
        EXPECT_EQ(pal->cutterIslandBox->enabled(), c.islandsEnabled);
        EXPECT_EQ(told(), c.told);
        // The operation follows the file and not the edit: for -1 it keeps cutting with 7, and for
        // "1,5" it takes 15.
        EXPECT_DOUBLE_EQ(ops().cutterBufferWidth, std::stod(c.stored));
    }
}

TEST_F(BrushOptionsTest, CutterPanelShowsItsKeysAndWritesModeAndIslands) {
    // The palette starts every run with a plain cut.
    EXPECT_DOUBLE_EQ(storedReal("cutter width"), 0);
    // No width has been typed yet, so the cutter is on its plain cut with the islands box enabled,
    // which the click further down needs.
    select(16);
    EXPECT_EQ(pal->cutterBox->getselId(), 2) << "merge buffer segments by default";
    EXPECT_TRUE(pal->cutterIslandBox->checked()) << "retain islands by default";
    EXPECT_EQ(pal->diaBox->width(), 60);
    // 30 % of 290 is 87.
    EXPECT_EQ(pal->diaBox->left(), 87) << "30 % of the palette's width";
    EXPECT_TRUE(pal->diaRect.isEmpty()) << "the cutter has no diameter strip";
    EXPECT_TRUE(pal->guideBox->visible());
    EXPECT_FALSE(pal->brushBox->visible());
    savePalette("palette_cutter.png");

    // The box starts checked without a stored key, so the first click writes "no".
    toggle(pal->cutterIslandBox);
    EXPECT_EQ(stored("retain cutter islands"), "no");
    EXPECT_EQ(told(), "reset");
    // The operation's polyadd is needed for the next line, so the test stops if there is none.
    ASSERT_NE(ops().polyadd, nullptr);
    EXPECT_FALSE(ops().polyadd->retainCutterIsland);

    toggle(pal->guideBox);
    EXPECT_EQ(stored("show guides"), "yes");
    // Guides concern just the snapper, so a nil sender is expected here, while the cutter's own
    // options send the palette and cause a reset.
    EXPECT_EQ(told(), "re-read");
    EXPECT_TRUE(toolMan->snapper->withGuides);

    // A width above 0 enables the mode box. The event of the typing itself is thrown away on the
    // next line, so that the later check sees the mode's event alone.
    type("3");
    senders.clear();
    // Setting the id in code does not stand for a user's choice by itself; the click handler is
    // called explicitly to store it.
    pal->cutterBox->setselid(0);
    pal->doClick(pal->cutterBox);
    EXPECT_EQ(stored("cutter mode"), "0");
    EXPECT_EQ(told(), "reset");
    EXPECT_EQ(ops().cutterBufferMode, 0);
}

TEST_F(BrushOptionsTest, CutterSnapsWithItsOwnKeysOnlyWhileTheProjectHasSnapLayers) {
    // Both keys are planted before the snap layers exist, to show that a stored "yes" survives
    // while the boxes are disabled.
    store("cutter snap to existing", "yes");
    store("cutter infill vertices", "yes");
    // Without snap layers the stored "yes" shows checked but disabled, and nothing snaps.
    select(16);
    EXPECT_TRUE(pal->snapToExistingBox->checked());
    EXPECT_FALSE(pal->snapToExistingBox->enabled());
    EXPECT_FALSE(pal->snapInfillBox->enabled());
    EXPECT_FALSE(pal->snapAutoBox->enabled());
    EXPECT_FALSE(toolMan->snapper->snapToExisting);

    TgobArray other;
    TgobArrays snapLayers;
    snapLayers.add(&other);
    // The snapper gets the address of a local list, so the pointer is cleared at the end of the
    // test before the list goes away.
    toolMan->snapper->snapLayers = &snapLayers;
    // The same tool is selected again because the palette decides on selection which snap boxes
    // are enabled.
    select(16);
    EXPECT_TRUE(pal->snapToExistingBox->enabled());
    EXPECT_TRUE(pal->snapInfillBox->enabled());
    // The stored "yes" takes effect now, without a click: what was missing was a layer to snap to.
    EXPECT_TRUE(toolMan->snapper->snapToExisting);
    EXPECT_TRUE(toolMan->snapper->infillBetweenClicks);
    EXPECT_EQ(pal->snapInfillBox->left(), 16) << "indented under snap to existing";
    EXPECT_EQ(pal->snapToExistingBox->left(), 4);

    toggle(pal->snapInfillBox);
    EXPECT_EQ(stored("cutter infill vertices"), "no");
    EXPECT_FALSE(toolMan->snapper->infillBetweenClicks);
    EXPECT_EQ(told(), "re-read");

    // This key was not stored, so the box starts unchecked and the click writes "yes". Unlike the
    // two other snap boxes it sends the palette, so the tool is reset.
    toggle(pal->snapAutoBox);
    EXPECT_EQ(stored("cutter automatic digitizing"), "yes");
    EXPECT_TRUE(toolMan->snapper->snapAuto);
    EXPECT_EQ(told(), "reset");

    // Infilling and automatic digitizing depend on snapping to existing, so switching that off
    // disables both boxes.
    toggle(pal->snapToExistingBox);
    EXPECT_EQ(stored("cutter snap to existing"), "no");
    EXPECT_FALSE(toolMan->snapper->snapToExisting);
    EXPECT_FALSE(pal->snapInfillBox->enabled());
    EXPECT_FALSE(pal->snapAutoBox->enabled());
    EXPECT_EQ(told(), "re-read");
    // The drawing tools' own keys are left alone.
    EXPECT_EQ(stored("snap to existing"), "(none)");
    EXPECT_EQ(stored("infill vertices"), "(none)");
    EXPECT_EQ(stored("automatic digitizing"), "(none)");
    toolMan->snapper->snapLayers = nullptr;
}

TEST_F(BrushOptionsTest, TypedDiameterAboveZeroBecomesTheBrushDiameter) {
    struct Case {
        const char* typed;
        const char* stored;
        int32_t penWidth;
        const char* told;
    };
    // Unlike the cutter's width, a brush diameter must be above 0, so 0 is refused as well. 55.5
    // is stored as typed, while the pen takes whole pixels and rounds it to 56.
    const Case cases[] = {
        {.typed = "55.5", .stored = "55.5", .penWidth = 56, .told = "reset"},
        {.typed = "0", .stored = "40", .penWidth = 40, .told = ""},
        {.typed = "x", .stored = "40", .penWidth = 40, .told = ""},
        {.typed = "-3", .stored = "40", .penWidth = 40, .told = ""},
        {.typed = "inf", .stored = "40", .penWidth = 40, .told = ""},
        {.typed = "1e999", .stored = "40", .penWidth = 40, .told = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starting from 40 in each case lets a refused entry be recognised by the 40 left in the
        // file, the palette and the pen.
        store("add brush diameter", "40");
        select(61);
        ASSERT_EQ(pal->diaBox->gettext(), "40");
        ASSERT_EQ(ops().rd->penwidth(), 40);
        pal->diaBox->setText(c.typed);
        hb->advance(399);
        EXPECT_EQ(stored("add brush diameter"), "40");
        hb->advance(1);
        app->processMessages();
        EXPECT_DOUBLE_EQ(storedReal("add brush diameter"), std::stod(c.stored));
        // The palette's own number and the pen are checked next to the file, since a refused entry
        // must not reach them either.
        EXPECT_DOUBLE_EQ(pal->brushDia, std::stod(c.stored));
        EXPECT_EQ(ops().rd->penwidth(), c.penWidth);
        EXPECT_EQ(told(), c.told);
    }
}

TEST_F(BrushOptionsTest, AStoredDiameterTheBrushCannotUseShowsTheFortyItPaintsWith) {
    struct Case {
        const char* stored;
        double shown;
        int32_t penWidth;
    };
    // What is no number, not finite or not above 0 falls back to 40. 12.25 is shown with one
    // decimal as 12.3, while the pen takes 12. For 1e300 the edit shows the stored number and the
    // pen stops at 10000.
    const Case cases[] = {
        {.stored = "abc", .shown = 40, .penWidth = 40},
        {.stored = "-5", .shown = 40, .penWidth = 40},
        {.stored = "0", .shown = 40, .penWidth = 40},
        {.stored = "1e999", .shown = 40, .penWidth = 40},
        {.stored = "nan", .shown = 40, .penWidth = 40},
        {.stored = "12.25", .shown = 12.3, .penWidth = 12},
        // Shown as it is; the brush and its preview keep to their limits.
        {.stored = "1e300", .shown = 1e300, .penWidth = 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written straight to the file, because typing such a value would be refused and would not
        // test how it is read back.
        store("modify brush diameter", c.stored);
        select(63);
        // Compared as a number, so the way the edit spells 1e300 does not matter.
        EXPECT_DOUBLE_EQ(Tos::StrToDoubleUK(pal->diaBox->gettext()), c.shown);
        EXPECT_EQ(ops().rd->penwidth(), c.penWidth);
        // The preview's rectangle is worked out while painting, so the repaint has to come before
        // the two checks on it.
        pal->repaint();
        EXPECT_LE(pal->brushRect.right, pal->width());
        EXPECT_LE(pal->brushRect.bottom, pal->height());
    }
}

TEST_F(BrushOptionsTest, DiameterStripClickSetsTheDistanceFromItsLeftEdge) {
    select(63);
    // A copy, so that the clicks below aim at the same place whatever the palette does to its own
    // rectangle. A column is 290 / 3 = 96 pixels wide, which puts the right edge at 94.
    const TRect strip = pal->diaRect;
    EXPECT_EQ(strip.left, 2);
    EXPECT_EQ(strip.right, 94) << "2 px short of the edit at one column";
    EXPECT_EQ(strip.top, pal->diaBox->top());
    // 25 pixels to the right of the edge gives a diameter of 25; the height within the strip does
    // not count.
    clickPalette(strip.left + 25, strip.top + 10);
    EXPECT_EQ(pal->diaBox->gettext(), "25");
    // Stored at once, without the 400 ms that a typed diameter waits.
    EXPECT_DOUBLE_EQ(storedReal("modify brush diameter"), 25);
    EXPECT_EQ(ops().rd->penwidth(), 25);
    EXPECT_EQ(told(), "reset");
    // The edit's own change event does not come again later.
    hb->advance(1000);
    EXPECT_EQ(told(), "");
    // A click on the strip's left edge gives 0, which is refused.
    clickPalette(strip.left, strip.top + 10);
    EXPECT_DOUBLE_EQ(storedReal("modify brush diameter"), 25);
    EXPECT_EQ(told(), "");
}

TEST_F(BrushOptionsTest, MetresSwitchKeepsTheNumberAndSizesThePreviewByTheScale) {
    // Two metres a pixel, so the same number gives a different preview size in metres than in
    // pixels.
    panel->view->setmp(2);
    select(62);
    pal->repaint();
    EXPECT_EQ(pal->brushRect.width(), 40) << "40 pixels";
    const TRect sw = pal->pixelBox;
    // The switch's rectangle must exist before its middle can be clicked.
    ASSERT_FALSE(sw.isEmpty());
    EXPECT_EQ(sw.left, pal->diaBox->left() + pal->diaBox->width() + 2);
    EXPECT_EQ(sw.height(), pal->diaBox->height());
    clickPalette((sw.left + sw.right) / 2, (sw.top + sw.bottom) / 2);
    EXPECT_EQ(stored("erase brush in metres"), "yes");
    EXPECT_TRUE(pal->brushAsMetres);
    // Switching the unit does not convert the number: 40 pixels become 40 metres, and the preview
    // shrinks instead.
    EXPECT_DOUBLE_EQ(pal->brushDia, 40);
    EXPECT_EQ(pal->diaBox->gettext(), "40");
    EXPECT_DOUBLE_EQ(ops().rd->penWidthMetres(), 40);
    EXPECT_EQ(told(), "reset");
    pal->repaint();
    EXPECT_EQ(pal->brushRect.width(), 20) << "40 / (2 x 2 m a pixel) = 10 pixels radius";
    // And back to pixels.
    clickPalette((sw.left + sw.right) / 2, (sw.top + sw.bottom) / 2);
    EXPECT_EQ(stored("erase brush in metres"), "no");
    pal->repaint();
    EXPECT_EQ(pal->brushRect.width(), 40);
}

TEST_F(BrushOptionsTest, PreviewOfAHugeBrushInMetresStaysInsideThePalette) {
    // 400 m at a millionth of a metre a pixel is 4e8 pixels: far beyond what a radius may hold.
    store("add brush diameter", "400");
    store("add brush in metres", "yes");
    panel->view->setmp(1e-6);
    select(61);
    pal->repaint();
    const TRect r = pal->brushRect;
    // The preview starts at the third column, 2 x 96 = 192, and is cut off at the palette's edges
    // instead of growing with the scale.
    EXPECT_EQ(r.left, 2 * pal->colwidth);
    EXPECT_LE(r.right, pal->width());
    EXPECT_LE(r.bottom, pal->height());
    // Still larger than the 40 pixels of the default brush, so the limit is on the size and not a
    // fall back to the default.
    EXPECT_GT(r.width(), 40);
    // A view without a scale yet keeps the preview within bounds too.
    panel->view->setmp(0);
    // A scale of 0 cannot be divided by, so this repaint checks that the size is still held within
    // the palette.
    pal->repaint();
    EXPECT_LE(pal->brushRect.right, pal->width());
}

TEST_F(BrushOptionsTest, OverlapsAndTheClipBoxesExcludeEachOther) {
    struct Case {
        const char* name;
        const char* live;    // "add brush clip to live" before
        const char* local;   // "add brush clip" before
        const char* overlap; // "add brush allow overlaps" before
        const char* click;   // "overlap", "live" or "local"
        const char* liveAfter;
        const char* localAfter;
        const char* overlapAfter;
    };
    // Allowing overlaps contradicts both clips, so checking it unchecks them, and checking a clip
    // unchecks overlaps. The other side is written just when it has to change: with no overlap key
    // stored, a clip leaves the key missing.
    const Case cases[] = {
        {.name = "overlaps clear clip to live",
         .live = "yes",
         .local = "no",
         .overlap = "no",
         .click = "overlap",
         .liveAfter = "no",
         .localAfter = "no",
         .overlapAfter = "yes"},
        {.name = "overlaps clear both clips",
         .live = "yes",
         .local = "yes",
         .overlap = "no",
         .click = "overlap",
         .liveAfter = "no",
         .localAfter = "no",
         .overlapAfter = "yes"},
        {.name = "clip to live clears overlaps",
         .live = "no",
         .local = "no",
         .overlap = "yes",
         .click = "live",
         .liveAfter = "yes",
         .localAfter = "no",
         .overlapAfter = "no"},
        {.name = "enclosing clip clears overlaps",
         .live = "no",
         .local = "no",
         .overlap = "yes",
         .click = "local",
         .liveAfter = "no",
         .localAfter = "yes",
         .overlapAfter = "no"},
        {.name = "a clip without overlaps leaves them unwritten",
         .live = "no",
         .local = "no",
         .overlap = "(none)",
         .click = "live",
         .liveAfter = "yes",
         .localAfter = "no",
         .overlapAfter = "(none)"},
        {.name = "unchecking overlaps leaves the clips",
         .live = "no",
         .local = "no",
         .overlap = "yes",
         .click = "overlap",
         .liveAfter = "no",
         .localAfter = "no",
         .overlapAfter = "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options object keeps its values from case to case, so the key is removed first;
        // otherwise the case that expects "(none)" would find the one before's value.
        ini->EraseValue("options", "add brush allow overlaps");
        store("add brush clip to live", c.live);
        store("add brush clip", c.local);
        if (std::string(c.overlap) != "(none)")
            store("add brush allow overlaps", c.overlap);
        select(61);
        TcheckBox* box = std::string(c.click) == "overlap" ? pal->overlapBox
                         : std::string(c.click) == "live"  ? pal->clipToLiveBox
                                                           : pal->localBox;
        toggle(box);
        EXPECT_EQ(stored("add brush clip to live"), c.liveAfter);
        EXPECT_EQ(stored("add brush clip"), c.localAfter);
        EXPECT_EQ(stored("add brush allow overlaps"), c.overlapAfter);
        // A missing key counts as unchecked here, since "(none)" is not "yes".
        EXPECT_EQ(pal->clipToLiveBox->checked(), std::string(c.liveAfter) == "yes");
        EXPECT_EQ(pal->localBox->checked(), std::string(c.localAfter) == "yes");
        EXPECT_EQ(pal->overlapBox->checked(), std::string(c.overlapAfter) == "yes");
        // One event is expected even where a click rewrites three keys, so the tool is reset once,
        // with the final values.
        EXPECT_EQ(told(), "reset");
        // The brush operation took the same.
        EXPECT_EQ(ops().cliptolive, std::string(c.liveAfter) == "yes");
        EXPECT_EQ(ops().clipToLocal, std::string(c.localAfter) == "yes");
        EXPECT_EQ(ops().allowOverlaps, std::string(c.overlapAfter) == "yes");
        EXPECT_TRUE(ops().withOverlaps);
    }
}

TEST_F(BrushOptionsTest, EachBrushShowsAndWritesItsOwnKeys) {
    struct Case {
        int32_t tool;
        // Pointers to members name the palette's boxes in the table; they are applied to pal in
        // the loop. The same box serves several brushes, and the selected tool decides which key
        // it reads and writes.
        std::vector<std::pair<TcheckBox * TtoolPick::*, const char*>> boxes;
        std::vector<TcheckBox * TtoolPick::*> hidden;
    };
    // The erase brush has just the one clip box. The add brush's overlap box is in neither list,
    // because it changes the clip keys too and has a test of its own.
    const Case cases[] = {
        {.tool = 61,
         .boxes = {{&TtoolPick::clipToLiveBox, "add brush clip to live"},
                   {&TtoolPick::localBox, "add brush clip"},
                   {&TtoolPick::clipToExistingBox, "add brush clip to existing"},
                   {&TtoolPick::islandsBox, "allow new islands"}},
         .hidden = {&TtoolPick::modifyIslandBox, &TtoolPick::cutterIslandBox}},
        {.tool = 62,
         .boxes = {{&TtoolPick::localBox, "erase brush clip"}},
         .hidden = {&TtoolPick::clipToLiveBox, &TtoolPick::clipToExistingBox,
                    &TtoolPick::overlapBox, &TtoolPick::islandsBox}},
        {.tool = 63,
         .boxes = {{&TtoolPick::clipToLiveBox, "modify brush clip to live"},
                   {&TtoolPick::clipToExistingBox, "modify brush clip to existing"},
                   {&TtoolPick::modifyIslandBox, "allow modified islands"}},
         .hidden = {&TtoolPick::localBox, &TtoolPick::overlapBox, &TtoolPick::islandsBox}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // Stored "yes" shows checked; a click writes "no" under the brush's own key.
        for (const auto& [box, key] : c.boxes)
            store(key, "yes");
        // The keys are stored before this, as the boxes take their state from the file when the
        // tool is selected.
        select(c.tool);
        for (TcheckBox* TtoolPick::*box : c.hidden)
            EXPECT_FALSE((pal->*box)->visible());
        for (const auto& [box, key] : c.boxes) {
            SCOPED_TRACE(key);
            EXPECT_TRUE((pal->*box)->checked());
            toggle(pal->*box);
            EXPECT_EQ(stored(key), "no");
            EXPECT_EQ(told(), "reset");
        }
    }
    // The brush operation took the modify brush's clips.
    EXPECT_FALSE(ops().cliptolive);
    EXPECT_FALSE(ops().clipToExisting);
}

TEST_F(BrushOptionsTest, ShapeBoxShowsCircularForNoOrAnUnknownShapeAndWritesTheChoice) {
    select(61);
    EXPECT_EQ(pal->brushBox->getselId(), 0);
    EXPECT_EQ(pal->brushBox->gettext(), "circular brush");
    // A stored number outside the list of shapes is treated like none and shows the first entry.
    store("erase brush shape", "-2");
    select(62);
    EXPECT_EQ(pal->brushBox->getselId(), 0);
    // As with the cutter's mode, the choice is set in code and the click handler is called to
    // store it.
    pal->brushBox->setselid(2);
    pal->doClick(pal->brushBox);
    EXPECT_EQ(stored("erase brush shape"), "2");
    EXPECT_EQ(pal->brushShape, 2);
    EXPECT_EQ(told(), "reset");
    EXPECT_EQ(ops().rd->brushShape, 2);
    // Choosing a shape for the erase brush must not write the add brush's key.
    EXPECT_EQ(stored("add brush shape"), "(none)");
}

TEST_F(BrushOptionsTest, ShiftWheelShowsTheNewSizeInTheEditWithoutAChangeEvent) {
    struct Case {
        int32_t tool;
        int32_t delta;
        const char* key;
        const char* shown;
    };
    // One wheel step of 120 changes the size by 5. Nothing is stored beforehand, so the brushes
    // start at 40 and go to 45 or 35, and the cutter starts at 0 and goes to 5.
    const Case cases[] = {
        {.tool = 61, .delta = 120, .key = "add brush diameter", .shown = "45"},
        {.tool = 63, .delta = -120, .key = "modify brush diameter", .shown = "35"},
        {.tool = 16, .delta = 120, .key = "cutter width", .shown = "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        select(c.tool);
        // The event itself carries just the shift state; the direction is read from this field, so
        // it is set before raising.
        toolMan->navOps->wheelDelta = c.delta;
        toolMan->navOps->onShiftWheel.raise(toolMan->navOps.get(), plat::ui::ssShift);
        EXPECT_EQ(pal->diaBox->gettext(), c.shown);
        EXPECT_DOUBLE_EQ(pal->brushDia, std::stod(c.shown));
        EXPECT_DOUBLE_EQ(storedReal(c.key), std::stod(c.shown));
        // Longer than the edit's 400 ms, so a change event started by setting the text would have
        // shown up by now.
        hb->advance(1000);
        app->processMessages();
        EXPECT_EQ(told(), "") << "the edit raised nothing";
    }
    // The cutter's mode now applies, its islands no longer.
    EXPECT_TRUE(pal->cutterBox->enabled());
    EXPECT_FALSE(pal->cutterIslandBox->enabled());
}

// The preview's pixels worked by hand. The palette is 290 wide: columns of 96, so a 40-pixel
// brush (radius 20) is centred 20 right of 192 and 20 below the diameter row's top. For the
// triangles g = round(40 / 1.732) = 23, h = round(11.5 x 1.732) = 20, d = round(11.5) = 12: the
// upward one has its apex at (x, y - 20) and its base at y + 15 from x - 20 to x + 20; the
// downward one its apex at (x, y + 23) and its top at y - 12 from x - 20 to x + 20.
TEST_F(BrushOptionsTest, PreviewPixelsForEachShapeAndOpacity) {
    // An offset from the preview's centre, to the right and down.
    struct Pt {
        int32_t dx, dy;
    };
    struct Shape {
        int32_t shape;
        std::vector<Pt> inside;
        std::vector<Pt> outside;
    };
    // Shape 0 is the circle, 3 the square, 1 the upward and 2 the downward triangle. The points
    // lie a little off the edges, so rounding cannot flip them. For the circle 12, 12 is 17 from
    // the centre and inside, while 18, 18 is 25 away and outside. The downward apex reaches y +
    // 23, below the rectangle's bottom at y + 20, so 0, 20 is still shaded.
    const Shape shapes[] = {
        {.shape = 0,
         .inside = {{0, 0}, {0, -18}, {18, 0}, {-18, 0}, {0, 18}, {12, 12}},
         .outside = {{-19, -19}, {18, 18}, {0, 22}}},
        {.shape = 3,
         .inside = {{0, 0}, {-19, -19}, {18, 18}, {-19, 18}},
         .outside = {{-22, 0}, {0, 22}, {22, 0}}},
        {.shape = 1,
         .inside = {{0, 0}, {0, -17}, {-17, 13}, {17, 13}, {0, 13}},
         .outside = {{-10, -15}, {10, -15}, {0, 17}, {-19, 0}}},
        {.shape = 2,
         .inside = {{0, 0}, {0, 20}, {-17, -10}, {17, -10}},
         .outside = {{0, -14}, {-10, 15}, {10, 15}, {-19, 5}}},
    };
    struct Opacity {
        const char* stored; // "" for none
        TColor shade;
    };
    // The shade runs from white at 0 to full red at 100. Without a stored opacity the red is faded
    // by 70 towards white, which leaves 30 %.
    const Opacity opacities[] = {
        {.stored = "100", .shade = RGB(255, 0, 0)},
        {.stored = "0", .shade = RGB(255, 255, 255)},
        {.stored = "", .shade = r_colour::FadeColour(RGB(255, 0, 0), RGB(255, 255, 255), 70)},
        // Beyond 0 to 100 the fade stays within it.
        {.stored = "150", .shade = RGB(255, 0, 0)},
        {.stored = "-5", .shade = RGB(255, 255, 255)},
    };
    // The palette's background is slightly darker than white, so even a brush of opacity 0 can be
    // told from its surroundings.
    const TColor back = RGB(250, 250, 250);
    for (const Shape& s : shapes)
        for (const Opacity& o : opacities) {
            SCOPED_TRACE("shape " + std::to_string(s.shape) + " opacity " + o.stored);
            store("add brush shape", std::to_string(s.shape));
            // An empty text stands for no stored opacity. The key is then erased, because the
            // combination before may have written it. It lives in the program's settings and not
            // in the tools' options file.
            if (*o.stored)
                r_base::settings().writestring("tools", "brush opacity", o.stored);
            else
                r_base::settings().EraseValue("tools", "brush opacity");
            select(61);
            pal->repaint();
            const plat::gfx::Bitmap b = shot();
            const int32_t x = 2 * 96 + 20;
            const int32_t y = pal->diaBox->top() + 20;
            // The points below are offsets from this centre, so they mean nothing if the preview
            // sits elsewhere; the test then stops.
            ASSERT_EQ(pal->brushRect, (TRect{x - 20, y - 20, x + 20, y + 20}));
            for (const Pt& p : s.inside)
                EXPECT_EQ(at(b, x + p.dx, y + p.dy), o.shade) << p.dx << "," << p.dy;
            for (const Pt& p : s.outside)
                EXPECT_EQ(at(b, x + p.dx, y + p.dy), back) << p.dx << "," << p.dy;
        }
}

TEST_F(BrushOptionsTest, PreviewClickOpensTheBrushEditorWhoseChangesRepaintThePreview) {
    // Without a stored opacity the preview shades at 30 % while the editor offers 10.
    select(61);
    pal->repaint();
    const TRect r = pal->brushRect;
    const plat::TPoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(at(shot(), centre.x, centre.y),
              r_colour::FadeColour(RGB(255, 0, 0), RGB(255, 255, 255), 70));
    clickPalette(centre.x, centre.y);
    // The editor is created by the click, and the lines below use it.
    ASSERT_NE(pal->brushEdit, nullptr);
    TbrushEdit& e = *pal->brushEdit;
    EXPECT_TRUE(e.visible());
    EXPECT_EQ(e.opacityEdit->gettext(), "10");
    // Showing 10 in the editor must not store it; the preview would otherwise change just because
    // the editor was opened.
    EXPECT_FALSE(r_base::settings().valueExists("tools", "brush opacity"));
    EXPECT_EQ(e.width(), 200);
    // The editor opens with its lower right corner at the clicked point. The part of the preview
    // to the right of and below the centre stays visible, which is where the colour is read
    // further down.
    EXPECT_EQ(e.left() + e.width(), centre.x);
    EXPECT_EQ(e.top() + e.height(), centre.y);
    EXPECT_EQ(told(), "");
    e.opacityEdit->setText("100");
    // The opacity takes effect as soon as the messages are handled, without the wait of the
    // diameter edit.
    app->processMessages();
    EXPECT_EQ(r_base::settings().readInteger("tools", "brush opacity", -1), 100);
    EXPECT_EQ(told(), "reset") << "as after every brush control";
    // The preview shows the new opacity where the editor does not cover it.
    EXPECT_EQ(at(shot(), centre.x + 10, centre.y + 10), RGB(255, 0, 0));
    savePalette("palette_polygon_brush_editor.png");
    // A second click finds the same editor.
    e.setVisible(false);
    app->processMessages();
    savePalette("palette_polygon_brush.png");
    // A point off the centre, to show that the preview as a whole takes the click.
    clickPalette(centre.x + 5, centre.y + 5);
    EXPECT_EQ(pal->brushEdit, &e);
    EXPECT_TRUE(e.visible());
}

} // namespace
} // namespace qv::test
