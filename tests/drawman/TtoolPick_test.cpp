/*
 * Drives the tool palette with a real tool manager, snapper and undo store, and checks what it
 * lays out, paints, writes to the ini file and passes on to the snapper. Input takes two routes:
 * the pointer helpers send real mouse moves and presses through the form, while the control
 * helpers set a value and call the palette's click handler directly. Tool choices and setting
 * changes pass through the fixture's handlers, which record them before handing them to the
 * manager. Tests that change the ini file directly must then choose a tool, click or report a
 * change, because the palette rereads its options at those moments. Colours are checked at single
 * pixels near a button's corner, and whole pictures against golden files.
 */
#include "DrawManFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TsliderLite.h"
#include "controls/TwordWrapLite.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/Tunits.h"
#include "foundation/r_colour.h"
#include "support/Golden.h"
#include "view/TeditOps.h"
#include "view/TtoolOptions.h"

#include <map>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::gfx::RGB;

// A sender with the class name that the palette tells apart from other senders: the layers
// panel's.
class LayersPanelSender : public plat::TObject {
public:
    // The palette recognises the panel by this string, so the override returns the panel's name
    // and not that of the C++ class.
    [[nodiscard]] std::string ClassName() const override { return "TlayerPanel"; }
    [[nodiscard]] std::string UnitName() const override { return "r_test"; }
};

// A sender of no special kind, for the ordinary path through the palette's change handling.
class Other : public plat::TObject {
public:
    QV_CLASS_NAMES(Other, "r_test")
};

// The palette of the map page, 290 x 300 right of the map view, with the drawing manager's tool
// manager (a real snapper) and undo store. Every setting change is recorded as "re-read" (no
// sender) or "reset" (the palette) before it reaches the tool manager.
class Palette : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        // Wide enough for the palette at its left edge of 300 even when magnified: 290 x 1.25
        // gives about 363, so it ends near 663 of 720, and its height of 375 fits into 420. The
        // screen shots need the whole palette on the form.
        form->setBounds(0, 0, 720, 420);
        make(290, 300);
    }
    void TearDown() override {
        // The magnification is global, and the layout test leaves it at 1.25, so it is put back
        // for the tests that follow.
        uiMagnify = 1.0;
        DrawManFixture::TearDown();
    }
    // Builds the palette, or replaces the one from SetUp when a test needs another size or
    // magnification. The order matters: the manager, view and tool set come first, then the
    // handlers, and the bounds last, because the first layout already selects the pan tool and
    // that choice has to reach the manager.
    void make(int32_t w, int32_t h) {
        if (tp) {
            // The undo store outlives the palette, so its change handler is cleared before the old
            // palette goes and cannot be left referring to a deleted object.
            dm->bul->onChange.clear();
            delete tp;
        }
        tp = new TtoolPick(form.get(), ms.get(), &ini());
        tp->setParent(form.get());
        tp->toolMan = dm->toolMan.get();
        tp->view = panel->view.get();
        tp->defaultToolSet();
        dm->setPick(tp);
        tp->onTool = {this, &Palette::toolSet};
        tp->onSettingChanged = {this, &Palette::settingChanged};
        tp->setBounds(300, 0, w, h);
        app->processMessages();
    }
    TQVini& ini() { return *dm->toolMan->toolsini; }
    void toolSet(plat::TObject* s) {
        // Counted before the manager acts, so a test can tell a repeated choice of the same tool
        // from no choice at all.
        ++tools;
        dm->doTool(s);
    }
    void settingChanged(plat::TObject* s) {
        // The sender carries the meaning: null asks the current operation to read its options
        // again, the palette itself asks for a reset. "other" is expected by no test, so an
        // unforeseen sender shows up as a failed comparison.
        changes.push_back(s == tp ? "reset" : s ? "other" : "re-read");
        dm->toolMan->doSettingChanged(s);
    }
    // What a user's click on a check box does: toggles it and, 25 ms later, raises its click.
    void toggle(TcheckBox* b) {
        b->setchecked(!b->checked());
        // Calling the handler directly skips the delay, so the key is written by the time this
        // returns. The test of the delay itself uses a mouse click instead.
        tp->doClick(b);
    }
    // Works on a disabled edit as well, since neither the keyboard nor the focus is involved.
    void type(Tedit* e, const std::string& text) {
        e->settext(text);
        tp->doClick(e);
    }
    // Takes the item's id, not its position in the list.
    void choose(TcomboBox* b, int32_t id) {
        b->setselid(id);
        tp->doClick(b);
    }
    // The palette's client point on the screen.
    void moveTo(int32_t x, int32_t y) { pointerTo(tp->left() + x, tp->top() + y); }
    void clickAt(int32_t x, int32_t y) {
        moveTo(x, y);
        press();
        release();
    }
    // Takes the button's position in the palette, not the tool's id: position 2 holds tool 6.
    void clickButton(int32_t index) {
        const TRect& r = tp->box[static_cast<std::size_t>(index)];
        clickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    [[nodiscard]] plat::gfx::Bitmap paletteShot() {
        // Pending messages are handled first, so that layouts and repaints already asked for are
        // in the picture.
        app->processMessages();
        const plat::gfx::Bitmap all = shot();
        plat::gfx::Bitmap out(tp->width(), tp->height(), plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < tp->height(); ++y)
            for (int32_t x = 0; x < tp->width(); ++x)
                out.setPixel(x, y, all.pixel(tp->left() + x, tp->top() + y));
        return out;
    }
    void giveSnapLayers(bool on) {
        snapLayers.clear();
        if (on)
            snapLayers.add(&other);
        // The snapper gets a pointer to the fixture's own array, so emptying or filling the array
        // later changes what the snapper sees.
        dm->toolMan->snapper->snapLayers = &snapLayers;
    }
    Tsnapper& snapper() { return *dm->toolMan->snapper; }

    TtoolPick* tp = nullptr;
    int tools = 0;
    std::vector<std::string> changes;
    TgobArrays snapLayers;
    TgobArray other;
};

// The width of a button's caption as the palette lays it out: capitals at size 7, plus 16.
int32_t naturalWidth(const std::string& caption) {
    TcanvasBitmap bm(10, 10);
    toolpick::setFont(bm.canvas(), 7, false, 0);
    // Measured in the same font and in capitals, so the expected widths follow whatever font the
    // machine supplies instead of fixed numbers.
    return bm.canvas().textWidth(toolpick::upper(caption)) + os->gp(16);
}

TEST_F(Palette, LaysTheButtonsOutInThreeRowsWithUndoAndRedoInTheFreeSpace) {
    for (const double magnify : {1.0, 1.25}) {
        SCOPED_TRACE(magnify);
        uiMagnify = magnify;
        make(os->gp(290), os->gp(300));
        const int32_t w = tp->width();
        const int32_t capH = os->gp(12);
        const int32_t toolHt = os->gp(18);
        EXPECT_EQ(tp->columns, 3);
        EXPECT_EQ(tp->colwidth, w / 3);
        ASSERT_EQ(tp->box.size(), 16u);
        // A row is the half-open range of button positions from first up to last, which gives rows
        // of 6, 7 and 3 buttons. The third is not stretched, since undo and redo need the space
        // that is left.
        struct Row {
            std::size_t first, last;
            bool stretched;
        };
        int32_t top = capH;
        for (const Row row : {Row{0, 6, true}, Row{6, 13, true}, Row{13, 16, false}}) {
            int32_t used = 0;
            for (std::size_t i = row.first; i < row.last; ++i)
                used += naturalWidth(tp->list[i].caption);
            // The free width is shared out by whole pixels. With 290 wide and captions using 225,
            // six buttons get 65 / 6 = 10 each, and the 5 left over go to the last button, which
            // is why its right edge is checked separately.
            const int32_t extra =
                row.stretched ? (w - used) / static_cast<int32_t>(row.last - row.first) : 0;
            int32_t x = 0;
            for (std::size_t i = row.first; i < row.last; ++i) {
                SCOPED_TRACE(tp->list[i].caption);
                const TRect& r = tp->box[i];
                EXPECT_EQ(r.left, x);
                EXPECT_EQ(r.top, top);
                EXPECT_EQ(r.bottom, top + toolHt + 1) << "one pixel taller than the row";
                const bool last = i + 1 == row.last;
                if (row.stretched && last)
                    EXPECT_EQ(r.right, w + 1) << "the row's last button reaches the edge";
                else
                    EXPECT_EQ(r.right, x + naturalWidth(tp->list[i].caption) + extra + 1);
                // Neighbouring boxes share one pixel column: a box ending at 51 is followed by one
                // starting at 50. That is also why the last box of a stretched row ends at w + 1.
                x = r.right - 1;
            }
            top += toolHt;
        }
        // Undo and redo share the rest of the third row.
        const int32_t left = tp->box[15].right - 1 + 2;
        // With w 290 and left 150, half is 140 / 2 - 4 = 66, so undo spans 150 to 216 and redo 218
        // to 284. That leaves a gap of 2 between them and 6 at the palette's edge.
        const int32_t half = (w - left) / 2 - 4;
        const int32_t rowTop = capH + 2 * toolHt;
        EXPECT_EQ(tp->undoRect, (TRect{left, rowTop + 1, left + half, rowTop + toolHt - 2}));
        EXPECT_EQ(tp->redoRect,
                  (TRect{left + half + 2, rowTop + 1, left + 2 * half + 2, rowTop + toolHt - 2}));
        EXPECT_EQ(tp->fheight, 3 * toolHt + capH);
        EXPECT_EQ(tp->minimBox, (TRect{w - capH, 0, w, capH}));
        EXPECT_EQ(tp->ftool, 1) << "the first layout selects pan";
        EXPECT_EQ(tp->selected, 0);
    }
}

TEST_F(Palette, APaletteNarrowerThanAColumnStillHasOne) {
    // The count must not drop to 0 however small the width, or there would be nothing to divide
    // the width by. One column still holds at 81, two fit at 161, and the fixture's 290 gives
    // three.
    for (const int32_t w : {1, 50, 80, 81}) {
        tp->setWidth(w);
        EXPECT_EQ(tp->columns, 1) << w;
        EXPECT_EQ(tp->colwidth, w) << w;
    }
    tp->setWidth(161);
    EXPECT_EQ(tp->columns, 2);
}

TEST_F(Palette, AToolWithoutAButtonStaysCurrentWhenThePaletteIsResized) {
    // Tool 65 is not in the button list, so selected is -1. A new layout must not take that for
    // "no tool yet" and fall back to pan, as the first layout does.
    tp->setTool(65);
    tp->setWidth(250);
    EXPECT_EQ(tp->ftool, 65);
    EXPECT_EQ(tp->selected, -1);
    EXPECT_TRUE(tp->floodBox->visible());
}

TEST_F(Palette, TheMouseFindsButtonsBeforeZonesAndZonesInTheirOrder) {
    const TRect& undo = tp->undoRect;
    const TPoint p{(undo.left + undo.right) / 2, (undo.top + undo.bottom) / 2};
    // Each zone laid over the next one's place wins over it.
    tp->pixelBox = undo;
    EXPECT_EQ(tp->hitAt(p.x, p.y), 998);
    tp->pixelBox = {};
    EXPECT_EQ(tp->hitAt(p.x, p.y), 997);
    const TPoint q{(tp->redoRect.left + tp->redoRect.right) / 2, p.y};
    tp->brushRect = tp->redoRect;
    EXPECT_EQ(tp->hitAt(q.x, q.y), 996);
    const TPoint m{tp->minimBox.left + 2, tp->minimBox.top + 2};
    tp->brushRect = tp->minimBox;
    // The brush zone covers the minimise box here and wins with 994. Once it is emptied, the same
    // point gives 992, although the dia rectangle then lies over it.
    EXPECT_EQ(tp->hitAt(m.x, m.y), 994);
    tp->brushRect = {};
    tp->diaRect = tp->minimBox;
    EXPECT_EQ(tp->hitAt(m.x, m.y), 992);
    tp->diaRect = {0, 250, 100, 260};
    EXPECT_EQ(tp->hitAt(10, 255), 991);
    tp->diaRect = tp->box[3];
    EXPECT_EQ(tp->hitAt(tp->box[3].left + 2, tp->box[3].top + 2), 3) << "buttons come first";
    EXPECT_EQ(tp->hitAt(10, 280), -1);

    // Without an undo store the two buttons are neither drawn nor hit.
    tp->backUp = nullptr;
    EXPECT_EQ(tp->hitAt(p.x, p.y), -1);
    // Setting the pointer asks for no repaint, so the palette is invalidated before the shot.
    tp->invalidate();
    const plat::gfx::Bitmap bare = paletteShot();
    EXPECT_EQ(bare.pixel(p.x, p.y), RGB(220, 220, 220));
    EXPECT_EQ(bare.pixel(q.x, q.y), RGB(220, 220, 220));
}

TEST_F(Palette, HoveringAButtonRepaintsItRedderAndLeavingRestoresIt) {
    const TRect r = tp->box[3];
    // A point near the corner, where the caption does not reach, so the pixel is the button's
    // plain face.
    const int32_t x = r.left + 3;
    const int32_t y = r.top + 4;
    const int32_t before = paletteShot().pixel(x, y);
    EXPECT_EQ(before, RGB(255, 255, 255)) << "the first row is white";
    moveTo((r.left + r.right) / 2, y);
    EXPECT_EQ(tp->hit, 3);
    const int32_t hot = paletteShot().pixel(x, y);
    EXPECT_EQ(hot, r_colour::FadeColour(RGB(255, 255, 255), RGB(255, 0, 0), 8));
    // An empty place in the option area, still inside the palette, so the palette itself sees the
    // move that clears the hit.
    moveTo(10, 290);
    EXPECT_EQ(tp->hit, -1);
    EXPECT_EQ(paletteShot().pixel(x, y), before);
}

TEST_F(Palette, BeforeTheSelectOptionsWereEverBuiltTheQueryLayerIsTheLiveLayer) {
    // The fixture starts with pan, so the list of layers is still empty, and -1 has to stand for
    // the live layer without an item behind it.
    EXPECT_EQ(tp->getqueryId(), -1);
    EXPECT_EQ(tp->queryBox->items().count(), 0);
}

TEST_F(Palette, AClickOnTheCurrentToolSetsItAgain) {
    clickButton(2);
    EXPECT_EQ(tp->ftool, 6);
    EXPECT_EQ(tp->flastTool, 1);
    EXPECT_EQ(dm->toolMan->ftool, 6);
    const int before = tools;
    EXPECT_FALSE(tp->guideBox->checked());
    // Written behind the palette's back: the check box can turn on only if the options are built
    // again, which makes it the proof that the second click did something.
    writeToolYes(ini(), "show guides", true);
    clickButton(2);
    EXPECT_EQ(tools, before + 1) << "onTool again";
    EXPECT_TRUE(tp->guideBox->checked()) << "the options were built again";
    // The previous tool is recorded even when the tool does not change, so after the second click
    // both the current and the last tool are 6.
    EXPECT_EQ(tp->flastTool, 6);
}

TEST_F(Palette, TheMinimiseButtonTogglesTheHeightTheColumnIsLaidOutWith) {
    int minimised = 0;
    // The handler counts and resizes nothing, so the heights checked below come from the palette's
    // own state: the three rows and the bar when minimised, the full 300 otherwise.
    struct Probe {
        int* n;
        void on(plat::TObject*) { ++*n; }
    } probe{&minimised};
    tp->onMinimize = {&probe, &Probe::on};
    const TRect& b = tp->minimBox;
    clickAt((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    EXPECT_TRUE(tp->fminimized);
    EXPECT_EQ(tp->currentHeight(), tp->fheight);
    clickAt((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    EXPECT_FALSE(tp->fminimized);
    EXPECT_EQ(tp->currentHeight(), 300);
    EXPECT_EQ(minimised, 2);
}

TEST_F(Palette, UndoAndRedoTakeADrawnObjectAwayAndBringItBack) {
    // The history is emptied first, so the saved point is its only step: one undo uses it up, and
    // the two buttons swap their colours.
    dm->bul->clear();
    addPoint(1000, 2000);
    dm->bul->save("new object");
    EXPECT_EQ(liveG.getcount(), 1);
    const plat::gfx::Bitmap ready = paletteShot();
    const TRect u = tp->undoRect;
    const TRect r = tp->redoRect;
    EXPECT_EQ(ready.pixel(u.left + 2, u.top + 2), RGB(172, 200, 234)) << "undo available";
    EXPECT_EQ(ready.pixel(r.left + 2, r.top + 2), RGB(220, 220, 220)) << "nothing to redo";
    clickAt((u.left + u.right) / 2, (u.top + u.bottom) / 2);
    EXPECT_EQ(liveG.getcount(), 0);
    const plat::gfx::Bitmap undone = paletteShot();
    EXPECT_EQ(undone.pixel(u.left + 2, u.top + 2), RGB(220, 220, 220));
    EXPECT_EQ(undone.pixel(r.left + 2, r.top + 2), RGB(172, 200, 234));
    clickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(liveG.getcount(), 1);
}

TEST_F(Palette, AToolWithoutAButtonGetsItsOptionsAndTheHintBox) {
    tp->setTool(65);
    EXPECT_EQ(tp->selected, -1);
    EXPECT_TRUE(tp->closegapBox->visible());
    EXPECT_TRUE(tp->floodBox->visible());
    EXPECT_TRUE(tp->snapToExistingBox->visible());
    EXPECT_FALSE(tp->info->visible());
    ASSERT_FALSE(tp->tipBox.isEmpty());
    // A 20 pixel square, 4 pixels from the left and bottom edges: {4, 276, 24, 296}.
    EXPECT_EQ(tp->tipBox, (TRect{4, 300 - 24, 24, 300 - 4}));
    const plat::gfx::Bitmap b = paletteShot();
    EXPECT_EQ(b.pixel(tp->tipBox.left + 2, tp->tipBox.top + 2), RGB(255, 0, 0));
    EXPECT_EQ(tp->info->tipbox, tp->tipBox) << "the hint panel has the box to hide itself by";
    // No button is green.
    for (const TRect& r : tp->box)
        EXPECT_NE(b.pixel(r.left + 3, r.top + 4), RGB(0, 128, 0));
}

TEST_F(Palette, TheHintPanelFillsTheAreaOrWaitsBehindTheQuestionMark) {
    struct Case {
        int32_t tool;
        bool shown;
        int32_t below; // the panel's top below the option area's, -1 for the whole palette
        bool titled;
    };
    // Three arrangements. Tools without options of their own give the panel the whole option area,
    // with a title. Tools 11, 12 and 19 put it below their options, without a title. Tools 6 and
    // 15 leave no room, so it is hidden, sized to the whole palette and titled, and the "?" box
    // takes its place.
    for (const Case c :
         {Case{1, true, 0, true}, Case{2, true, 0, true}, Case{55, true, 0, true},
          Case{56, true, 0, true}, Case{11, true, 86, false}, Case{12, true, 26, false},
          Case{19, true, 182, false}, Case{6, false, -1, true}, Case{15, false, -1, true}}) {
        SCOPED_TRACE(c.tool);
        tp->setTool(c.tool);
        EXPECT_EQ(tp->info->visible(), c.shown);
        // Either the panel is shown or there is a box to call it up by, never both and never
        // neither.
        EXPECT_EQ(tp->tipBox.isEmpty(), c.shown);
        if (c.below >= 0)
            EXPECT_EQ(tp->info->top(), tp->y0_ + c.below);
        else
            EXPECT_EQ(tp->info->boundsRect(), (TRect{0, 0, 290, 300}));
        EXPECT_EQ(tp->info->caption.empty(), !c.titled);
    }
    tp->setTool(61);
    EXPECT_EQ(tp->info->caption, "The polygon brush tool");
    tp->setTool(15);
    EXPECT_EQ(tp->info->caption, "The tape tool");

    // Resting on the "?" box shows the panel over the palette; leaving the box hides it.
    app->processMessages();
    const TRect box = tp->tipBox;
    moveTo(box.left + 5, box.top + 5);
    EXPECT_TRUE(tp->info->visible());
    moveTo(100, 200);
    EXPECT_FALSE(tp->info->visible());
}

// With every tool's options shown the "?" box lies whole inside the palette, clear of every
// option: its pixels are its own red and white, and resting on it calls the hint up. Leaving it
// straight off the palette, where the panel sees no move of its own, puts the hint away.
TEST_F(Palette, TheQuestionMarkIsClearOfEveryToolsOptions) {
    std::vector<int32_t> ids;
    for (const auto& t : tp->list)
        ids.push_back(t.id);
    // The tool without a button is added by hand, as the list holds just those with one.
    ids.push_back(65);
    int32_t withBox = 0;
    for (const int32_t tool : ids) {
        SCOPED_TRACE(tool);
        tp->setTool(tool);
        app->processMessages();
        const TRect box = tp->tipBox;
        if (box.isEmpty())
            continue;
        ++withBox;
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.right, tp->width());
        EXPECT_LE(box.bottom, tp->height());
        const plat::gfx::Bitmap b = paletteShot();
        int32_t foreign = 0;
        for (int32_t y = box.top + 1; y < box.bottom - 1; ++y)
            for (int32_t x = box.left + 1; x < box.right - 1; ++x) {
                // Red is the low byte. White over red keeps red at 255 and green equal to blue:
                // (255, 128, 128) passes, while a black caption or the option area's (250, 250,
                // 250) counts as foreign. The outermost pixels of the box are left out.
                const int32_t c = b.pixel(x, y);
                // Red, white or between them (the glyph's smoothed edge).
                foreign += (c & 0xFF) != 255 || ((c >> 8) & 0xFF) != ((c >> 16) & 0xFF);
            }
        EXPECT_EQ(foreign, 0) << "pixels of the box covered";
        moveTo((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        EXPECT_TRUE(tp->info->visible());
        // The pointer jumps from the box to a point over the map, with no step in between on the
        // palette, so the panel has to be hidden without a mouse move inside it.
        pointerTo(tp->left() - 100, tp->top() + box.top);
        EXPECT_FALSE(tp->info->visible());
    }
    // Tools without a box are skipped above, so this keeps the test from passing with nothing
    // examined.
    EXPECT_GE(withBox, 8);
}

TEST_F(Palette, TheHintTextCanBeEmptiedAndKeepsItsTitle) {
    tp->setTool(1);
    tp->info->setText("Drag the map with the mouse.");
    EXPECT_FALSE(tp->info->ww->a.empty());
    // Empty text has to clear the wrapped lines as well, or the old hint would still be drawn
    // under the title.
    tp->info->setText("");
    EXPECT_TRUE(tp->info->ww->a.empty());
    EXPECT_EQ(tp->info->caption, "The pan tool");
    EXPECT_EQ(tp->info->value, "");
}

TEST_F(Palette, TheTapeReadoutShowsEachComponentInItsOwnColour) {
    tp->setTool(15);
    app->processMessages();
    ASSERT_NE(tp->colourBm, nullptr) << "made by the first paint";
    EXPECT_EQ(tp->colourRect, (TRect{290 - 80, 300 - 20, 290, 300}));
    // Red 5, green 200, blue 17, valid, as the snapper keeps it.
    tp->setColourV(0x01000000u | static_cast<uint32_t>(RGB(5, 200, 17)));
    const plat::gfx::Bitmap& bm = tp->colourBm->bitmap();
    // Each third of the drawn digits is in its colour; the colons are black.
    int32_t first = bm.width(), last = -1;
    // Finds the first and last column with anything drawn, which gives the extent of the text
    // whatever the font.
    for (int32_t x = 0; x < bm.width(); ++x)
        for (int32_t y = 0; y < bm.height(); ++y)
            if (bm.pixel(x, y) != tp->backColour) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    ASSERT_LT(first, last);
    EXPECT_GE(last, bm.width() - 6) << "right-aligned";
    // Counts the clearly red, green, blue and black pixels in a range of columns. Pale blends from
    // smoothed edges match none of the four, so a count of 0 really means that the colour is
    // absent.
    const auto dominant = [&](int32_t from, int32_t to) {
        int red = 0, green = 0, blue = 0, black = 0;
        for (int32_t x = from; x < to; ++x)
            for (int32_t y = 0; y < bm.height(); ++y) {
                const int32_t p = bm.pixel(x, y);
                const int r = plat::gfx::getR(p), g = plat::gfx::getG(p), b = plat::gfx::getB(p);
                red += r > 180 && g < 100 && b < 100;
                green += g > 100 && r < 80 && b < 80;
                blue += b > 180 && r < 100 && g < 100;
                black += r < 60 && g < 60 && b < 60;
            }
        return std::vector<int>{red, green, blue, black};
    };
    const int32_t span = last - first + 1;
    // The cuts fit eleven equal cells: three digits, a colon, three digits, a colon, three digits.
    // With a span of 66 the groups are columns 0 to 18, 24 to 42 and 48 to 66, and the colons fall
    // between them.
    const auto left = dominant(first, first + span * 3 / 11);
    const auto middle = dominant(first + span * 4 / 11, first + span * 7 / 11);
    const auto right = dominant(first + span * 8 / 11, last + 1);
    EXPECT_GT(left[0], 0);
    EXPECT_EQ(left[1] + left[2], 0);
    EXPECT_GT(middle[1], 0);
    EXPECT_EQ(middle[0] + middle[2], 0);
    EXPECT_GT(right[2], 0);
    EXPECT_EQ(right[0] + right[1], 0);
    EXPECT_GT(dominant(first, last + 1)[3], 0) << "the colons";
    expectGolden(bm, "view_palette_tape_readout_golden.png", 40, bm.width() * bm.height() / 100);
    const plat::gfx::Bitmap shown = paletteShot();
    EXPECT_EQ(shown.pixel(tp->colourRect.left + first, tp->colourRect.top + 1), bm.pixel(first, 1));

    // A fourth byte of 0 leaves it blank.
    tp->setColourV(static_cast<uint32_t>(RGB(5, 200, 17)));
    for (int32_t x = 0; x < bm.width(); ++x)
        for (int32_t y = 0; y < bm.height(); ++y)
            ASSERT_EQ(bm.pixel(x, y), tp->backColour) << x << "," << y;
    EXPECT_EQ(tp->fcolourV, static_cast<uint32_t>(RGB(5, 200, 17)));
}

TEST_F(Palette, OnlyTheLayersPanelWhileSelectingRebuildsTheSelectOptionsQuietly) {
    tp->setTool(6);
    // The changed key serves as a probe: the box follows it only when the options are rebuilt, so
    // it tells which senders cause that.
    writeToolYes(ini(), "show guides", true);
    LayersPanelSender layersPanel;
    tp->doChanged(&layersPanel);
    EXPECT_FALSE(tp->guideBox->checked()) << "not rebuilt for the layers panel";
    Other someone;
    tp->doChanged(&someone);
    EXPECT_TRUE(tp->guideBox->checked()) << "rebuilt for anyone else";
    writeToolYes(ini(), "show guides", false);
    // A change without a sender counts as coming from anyone else and rebuilds too.
    tp->doChanged(nullptr);
    EXPECT_FALSE(tp->guideBox->checked());
}

TEST_F(Palette, TheCutterStartsWithoutABufferAtEveryStartAndProject) {
    // The fixture's file said 3 before the palette was made.
    EXPECT_EQ(toolReal(ini(), "cutter width"), 0);
    writeToolReal(ini(), "cutter width", 7);
    tp->projectChanged();
    EXPECT_EQ(toolReal(ini(), "cutter width"), 0);
    // The default "x" makes a missing key fail, so the 0 must really stand in the file. Only the
    // first character is compared, as the number may be written with decimals.
    EXPECT_EQ(ini().readString("options", "cutter width", "x").substr(0, 1), "0");
}

// The pictures hold antialiased text: a pixel differs when a channel is off by more than 40, and
// at most 1 % of the pixels may differ.
TEST_F(Palette, LooksAsDesignedOnThePolygonAndTapePanels) {
    // One saved object makes undo available and leaves nothing to redo, which fixes the colours of
    // both buttons in the golden pictures.
    dm->bul->clear();
    addPoint(1000, 2000);
    dm->bul->save("new object");
    for (const int32_t tool : {6, 15}) {
        tp->setTool(tool);
        const plat::gfx::Bitmap b = paletteShot();
        const std::string name = "view_palette_" + std::to_string(tool) + "_golden.png";
        expectGolden(b, name, 40, b.width() * b.height() / 100);
        // The plain facts, whatever the fonts: the bar, the faded rows, the selected button.
        EXPECT_EQ(b.pixel(2, 1), RGB(0, 0, 80));
        const int32_t rowFaces[] = {
            RGB(255, 255, 255), r_colour::FadeColour(RGB(255, 255, 255), RGB(172, 200, 234), 20),
            r_colour::FadeColour(RGB(255, 255, 255), RGB(172, 200, 234), 40)};
        // One button from each row. Its row follows from its top: 12, 30 and 48 give 0, 1 and 2
        // with a bar of 12 and rows of 18. A selected button is green instead, so it is passed
        // over.
        for (std::size_t i : {std::size_t{0}, std::size_t{7}, std::size_t{14}}) {
            const TRect& r = tp->box[i];
            const int32_t row = (r.top - tp->capH) / tp->toolHt;
            if (static_cast<int32_t>(i) != tp->selected) {
                EXPECT_EQ(b.pixel(r.left + 3, r.top + 3), rowFaces[row]) << i;
            }
        }
        const TRect& sel = tp->box[static_cast<std::size_t>(tp->selected)];
        EXPECT_EQ(b.pixel(sel.left + 3, sel.top + 3), RGB(0, 128, 0));
        EXPECT_EQ(b.pixel(tp->undoRect.left + 2, tp->undoRect.top + 2), RGB(172, 200, 234));
        EXPECT_EQ(b.pixel(tp->redoRect.left + 2, tp->redoRect.top + 2), RGB(220, 220, 220));
        // Row 269 lies just above the "?" box, which starts at 276.
        EXPECT_EQ(b.pixel(5, 299 - 30), RGB(250, 250, 250)) << "the option area";
        EXPECT_EQ(b.pixel(0, 150), RGB(0, 0, 0)) << "the frame";
    }
}

// ---- drawing, measuring and flood options

TEST_F(Palette, EveryControlWritesItsKeyAtOnceAndAsksForAReReadOrAReset) {
    // Without layers to snap to, the box for snapping to other layers would be disabled.
    giveSnapLayers(true);
    struct Case {
        int32_t tool;
        const char* control;
        const char* key;
        const char* stored; // as the key's kind reads it back
        const char* then;
    };
    // The same control can write a different key for another tool: showAreaBox writes "show area"
    // for the tape and "show polygon area" for tool 6, and the cutter, tool 16, has its own keys
    // for snapping, infill and automatic digitizing.
    const Case cases[] = {
        {15, "linearBox", "linear", "53", "re-read"},
        {15, "areaBox", "area", "152", "re-read"},
        {15, "decplacesBox", "decplaces", "4", "re-read"},
        {15, "AreaDecPlacesBox", "area decplaces", "-1", "re-read"},
        {15, "showAreaBox", "show area", "yes", "re-read"},
        {15, "snapAutoBox", "automatic digitizing", "yes", "reset"},
        {6, "showAreaBox", "show polygon area", "yes", "re-read"},
        {6, "guideBox", "show guides", "yes", "re-read"},
        {6, "distanceBox", "show distance", "yes", "reset"},
        {6, "segmentBox", "show segments", "yes", "reset"},
        {6, "snapToExistingBox", "snap to existing", "yes", "re-read"},
        {6, "snapInfillBox", "infill vertices", "yes", "re-read"},
        {7, "snapAutoBox", "automatic digitizing", "yes", "reset"},
        {8, "gridBox", "snap to grid", "yes", "re-read"},
        {8, "gridsizeBox", "grid", "12.5", "re-read"},
        {8, "circleBox", "with cursor circle", "yes", "re-read"},
        {8, "circleEdit", "cursor circle", "3", "re-read"},
        {12, "rangeSlider", "drag influence range", "40", "reset"},
        {65, "closegapBox", "close line gaps", "yes", "reset"},
        {65, "floodBox", "flood to edge", "yes", "reset"},
        {16, "snapToExistingBox", "cutter snap to existing", "yes", "re-read"},
        {16, "snapInfillBox", "cutter infill vertices", "yes", "re-read"},
        {16, "snapAutoBox", "cutter automatic digitizing", "yes", "reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + " " + c.control);
        // Snapping to other layers, once on, would switch the grid off.
        writeToolYes(ini(), "snap to existing", false);
        tp->setTool(c.tool);
        // Cleared after the tool is chosen, so that just the control's own change is compared, and
        // it has to be exactly one.
        changes.clear();
        const std::string control = c.control;
        const std::map<std::string, TcheckBox*> checks = {
            {"showAreaBox", tp->showAreaBox},
            {"guideBox", tp->guideBox},
            {"distanceBox", tp->distanceBox},
            {"segmentBox", tp->segmentBox},
            {"snapToExistingBox", tp->snapToExistingBox},
            {"snapInfillBox", tp->snapInfillBox},
            {"snapAutoBox", tp->snapAutoBox},
            {"gridBox", tp->gridBox},
            {"circleBox", tp->circleBox},
            {"closegapBox", tp->closegapBox},
            {"floodBox", tp->floodBox}};
        const std::map<std::string, TcomboBox*> combos = {
            {"linearBox", tp->linearBox},
            {"areaBox", tp->areaBox},
            {"decplacesBox", tp->decplacesBox},
            {"AreaDecPlacesBox", tp->AreaDecPlacesBox}};
        if (checks.count(control)) {
            TcheckBox* b = checks.at(control);
            // Tools share keys, so an earlier case may have left the box on. Starting from off
            // makes the click store "yes" each time.
            b->setchecked(false);
            toggle(b);
        } else if (combos.count(control)) {
            choose(combos.at(control), std::stoi(c.stored));
        } else if (control == "gridsizeBox") {
            type(tp->gridsizeBox, "12.5");
        } else if (control == "circleEdit") {
            type(tp->circleEdit, "3");
        } else {
            // Reached by any control name that matches nothing above, so a new case for another
            // control needs its own entry in the maps or its own branch.
            tp->rangeSlider->setPos(40);
            tp->doClick(tp->rangeSlider);
        }
        const TtoolKey& k = toolKey(c.key);
        // Each kind is read back through its own reader, so "12.5" is compared as a real number
        // and "53" as a whole one.
        switch (k.kind) {
        case TtoolKeyKind::yesNo:
            EXPECT_EQ(toolYes(ini(), c.key), std::string(c.stored) == "yes");
            break;
        case TtoolKeyKind::real:
            EXPECT_EQ(toolReal(ini(), c.key), std::stod(c.stored));
            break;
        default:
            EXPECT_EQ(toolInt(ini(), c.key), std::stoi(c.stored));
            break;
        }
        EXPECT_EQ(changes, std::vector<std::string>{c.then});
    }
    // The slider's range reached the edit tool's operation as well.
    ASSERT_NE(dm->toolMan->editOps, nullptr);
    EXPECT_EQ(dm->toolMan->editOps->edgeRange, 40);
}

TEST_F(Palette, ACheckBoxClickedWithTheMouseWritesItsKey25msLater) {
    tp->setTool(7);
    app->processMessages();
    changes.clear();
    clickOn(*tp->guideBox);
    EXPECT_TRUE(tp->guideBox->checked());
    EXPECT_FALSE(toolYes(ini(), "show guides")) << "not yet";
    // Moves the clock past the 25 ms. The messages are then processed so that the delayed click
    // arrives.
    hb->advance(30);
    app->processMessages();
    EXPECT_TRUE(toolYes(ini(), "show guides"));
    EXPECT_EQ(changes, std::vector<std::string>{"re-read"});
    EXPECT_TRUE(snapper().withGuides) << "the drawing operation read it again";
}

TEST_F(Palette, SnappingToOtherLayersNeedsSnapLayersWhateverTheFileSays) {
    writeToolYes(ini(), "snap to existing", true);
    writeToolYes(ini(), "snap to grid", true);
    // The pass with layers comes second because it switches the grid off, and that can be written
    // back to the file. In the other order the grid box could not come up checked without layers.
    for (const bool withLayers : {false, true}) {
        SCOPED_TRACE(withLayers);
        giveSnapLayers(withLayers);
        for (const int32_t tool : {6, 7, 8, 65}) {
            SCOPED_TRACE(tool);
            tp->setTool(tool);
            // The box shows what the file says even while it is disabled. The snapper gets the
            // file's value only when there are layers to snap to.
            EXPECT_TRUE(tp->snapToExistingBox->checked());
            EXPECT_EQ(tp->snapToExistingBox->fenabled, withLayers);
            EXPECT_EQ(snapper().snapToExisting, withLayers);
            if (tool != 65) {
                // Snapping to a grid gives way to snapping to other layers.
                EXPECT_EQ(tp->gridBox->fenabled, !withLayers);
                EXPECT_EQ(tp->gridBox->checked(), !withLayers);
                EXPECT_EQ(tp->gridsizeBox->enabled(), !withLayers);
            }
        }
    }
}

TEST_F(Palette, TurningSnappingToOtherLayersOnSwitchesTheGridOffInTheFile) {
    giveSnapLayers(true);
    writeToolYes(ini(), "snap to grid", true);
    tp->setTool(7);
    ASSERT_TRUE(tp->snapToExistingBox->fenabled);
    toggle(tp->snapToExistingBox);
    EXPECT_TRUE(snapper().snapToExisting);
    EXPECT_EQ(ini().readString("options", "snap to grid", ""), "no")
        << "written back when the drawing operation read its options again";
    EXPECT_FALSE(tp->gridBox->fenabled);
}

TEST_F(Palette, TheGridBoxSetsTheSnappersGridAndLocksOutInfillAndAutomaticDigitising) {
    // A grid that is no number reads 0: the grid then follows the view's scale.
    ini().writestring("options", "grid", "abc");
    tp->setTool(6);
    EXPECT_EQ(tp->gridsizeBox->gettext(), "0");
    toggle(tp->gridBox);
    // A size of 0 reaches the snapper as -1, and grid() then works out a spacing from the view's
    // scale instead of returning a fixed one.
    EXPECT_EQ(snapper().rawgrid, -1);
    EXPECT_EQ(snapper().grid(), Tunits::appropriateGrid(panel->view->scale(), 10));
    EXPECT_GT(snapper().grid(), 0);
    EXPECT_FALSE(tp->snapInfillBox->fenabled);
    EXPECT_FALSE(tp->snapAutoBox->fenabled);
    EXPECT_TRUE(tp->gridsizeBox->enabled());
    toggle(tp->gridBox);
    EXPECT_EQ(snapper().grid(), 0) << "off at once";
    EXPECT_TRUE(tp->snapInfillBox->fenabled);
    EXPECT_TRUE(tp->snapAutoBox->fenabled);
    EXPECT_FALSE(tp->gridsizeBox->enabled());
    // A size of its own.
    type(tp->gridsizeBox, "25");
    toggle(tp->gridBox);
    EXPECT_EQ(snapper().rawgrid, 25);
    // Off again, because an active grid would keep the infill box disabled for the next steps.
    toggle(tp->gridBox);

    // The grid rule after the infill box: no grid while infilling.
    toggle(tp->snapInfillBox);
    EXPECT_FALSE(tp->gridBox->fenabled);
    EXPECT_TRUE(snapper().infillBetweenClicks);
    toggle(tp->snapInfillBox);
    EXPECT_TRUE(tp->gridBox->fenabled);
    EXPECT_FALSE(snapper().infillBetweenClicks);
}

TEST_F(Palette, GuidesEnableTheLengthsOfThePolygonToolOnly) {
    struct Case {
        int32_t tool;
        bool lengthsWhenOff;
    };
    // With guides off, tool 6 has no use for the lengths and disables both boxes, while tool 7
    // keeps them enabled.
    for (const Case c : {Case{6, false}, Case{7, true}}) {
        SCOPED_TRACE(c.tool);
        writeToolYes(ini(), "show guides", true);
        tp->setTool(c.tool);
        EXPECT_TRUE(tp->distanceBox->fenabled);
        toggle(tp->guideBox);
        EXPECT_EQ(tp->distanceBox->fenabled, c.lengthsWhenOff);
        EXPECT_EQ(tp->segmentBox->fenabled, c.lengthsWhenOff);
        toggle(tp->guideBox);
        EXPECT_TRUE(tp->distanceBox->fenabled);
        EXPECT_TRUE(tp->segmentBox->fenabled);
    }
    // The polygon tool puts the lengths beside the guides, the line tool under them.
    tp->setTool(6);
    EXPECT_EQ(tp->distanceBox->top(), tp->guideBox->top());
    EXPECT_GT(tp->distanceBox->left(), tp->guideBox->left() + tp->guideBox->width());
    tp->setTool(7);
    EXPECT_GT(tp->distanceBox->top(), tp->guideBox->top());
    EXPECT_EQ(tp->distanceBox->width(), tp->guideBox->width());
}

TEST_F(Palette, TheTapesUnitBoxesAreFilledOnceAndKeepTheUsersChoice) {
    tp->setTool(15);
    ASSERT_EQ(tp->linearBox->items().count(), 9);
    EXPECT_EQ(tp->areaBox->items().count(), 6);
    EXPECT_EQ(tp->decplacesBox->items().count(), 8);
    EXPECT_EQ(tp->linearBox->getselId(), 2) << "metre by default";
    EXPECT_EQ(tp->areaBox->getselId(), 103) << "square metre by default";
    EXPECT_EQ(tp->AreaDecPlacesBox->getselId(), 2);
    EXPECT_FALSE(tp->areaBox->enabled()) << "until \"show area\" is checked";
    toggle(tp->showAreaBox);
    EXPECT_TRUE(tp->areaBox->enabled());
    EXPECT_TRUE(tp->AreaDecPlacesBox->enabled());
    // These two units take no decimal places, so the box for them is disabled, and going back to
    // metres has to enable it again.
    for (const int32_t id : {56, 57}) {
        choose(tp->linearBox, id);
        EXPECT_FALSE(tp->decplacesBox->enabled()) << id;
        choose(tp->linearBox, 2);
        EXPECT_TRUE(tp->decplacesBox->enabled());
    }
    choose(tp->linearBox, 53);
    // The file is given another unit while the box holds 53. After leaving the tape and coming
    // back, the box must keep 53, and a count of 9 shows that the items were not added a second
    // time.
    ini().writeInteger("units", "linear", 4);
    tp->setTool(6);
    tp->setTool(15);
    EXPECT_EQ(tp->linearBox->getselId(), 53) << "the file is not read again";
    EXPECT_EQ(tp->linearBox->items().count(), 9);
}

TEST_F(Palette, ATypedRadiusOrGridThatIsNoUsableNumberChangesNothing) {
    tp->setTool(8);
    toggle(tp->circleBox);
    type(tp->circleEdit, "4");
    EXPECT_EQ(snapper().cursorCircle, 4);
    // Besides text and a negative number, the list holds 1e999, which overflows a double, and
    // "inf" and "nan", which a parser may accept though they are not finite. Empty text must not
    // be taken for 0.
    for (const char* text : {"abc", "-1", "1e999", "inf", "nan", ""}) {
        SCOPED_TRACE(text);
        changes.clear();
        type(tp->circleEdit, text);
        EXPECT_EQ(toolReal(ini(), "cursor circle"), 4);
        EXPECT_EQ(snapper().cursorCircle, 4);
        EXPECT_EQ(changes, std::vector<std::string>{"re-read"}) << "raised all the same";
        // Typed after the recorded changes were compared. The entry it adds is cleared at the
        // start of the next round.
        type(tp->gridsizeBox, text);
        EXPECT_EQ(toolReal(ini(), "grid"), 5);
    }
}

TEST_F(Palette, ANumberTypedWithTheUsersDecimalCommaIsWrittenWithAPoint) {
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    tp->setTool(6);
    type(tp->gridsizeBox, "2,5");
    EXPECT_EQ(toolReal(ini(), "grid"), 2.5);
    // The raw text is read, because a reader that understands both separators would hide a comma
    // in the file. Three characters are enough, as further decimals may follow.
    EXPECT_EQ(ini().readString("options", "grid", "").substr(0, 3), "2.5");
    // The thousands point is dropped and the comma becomes the decimal point, so "1.250,5" is
    // 1250.5 and not 1.25.
    type(tp->circleEdit, "1.250,5");
    EXPECT_EQ(toolReal(ini(), "cursor circle"), 1250.5);
}

} // namespace
} // namespace qv::test
