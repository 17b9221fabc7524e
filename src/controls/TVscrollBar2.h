#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv {

class TcanvasBitmap;

// What the vertical and the horizontal owner-drawn scroll bars share: a position as a double
// within a range, five boxes along the bar (0 the first arrow, 1 the track before the thumb, 2
// the thumb, 3 the track after it, 4 the last arrow), a picture drawn into a bitmap of the bar's
// own on every layout (a paint only copies it), and the mouse: a left press on any box starts a
// drag that moves the position with the pointer, and its release adds the box's step (none for
// the thumb). Without a page or step the thumb is `sliderwidth` long.
class TdrawnScrollBar : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdrawnScrollBar, "r_edit2")

    ~TdrawnScrollBar() override;

    // The box under the pointer (0 to 4), -1 for none.
    int32_t hit = -1;
    int32_t downx = 0;
    int32_t downy = 0;
    bool dragging = false;
    bool fenabled = true;
    std::array<TRect, 5> box{};
    double fmin = 0;
    double fmax = 100;
    double fpos = 0;
    double fprior = 0;
    // Range units per track pixel, kept from one layout to the next.
    double fpp = 0;
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onTrack;
    // The bar's thickness and the side of the square arrow boxes.
    int32_t sliderwidth = 16;
    TColor thumbColour = 0xFFFFFF;
    double bigstep = 10;
    double littlestep = 1;
    // A fixed arrow step and thumb grid; 0 for none.
    double step = 0;
    // The part of the range that the view shows; 0 for none.
    double pageSize = 0;

    // The range's top: the steps become a hundredth and a tenth of the range (at least 1), the
    // position comes back into the range and the bar is laid out again.
    void setMax(double value);
    // With a range left (max above min) the steps and the position follow as in setMax.
    void setMin(double value);
    // The page size takes effect at the next layout, not in this call.
    void setRange(double page, double max, double min);
    virtual void setPos(double value) = 0;
    void setenabled(bool value);
    // Lays the boxes out again and draws the picture.
    virtual void doResize() = 0;
    // The picture (for tests and goldens).
    [[nodiscard]] const TcanvasBitmap& picture() const { return *bm; }

protected:
    explicit TdrawnScrollBar(plat::ui::TComponent* aowner);

    std::unique_ptr<TcanvasBitmap> bm;

    void paint() override;
    void resize() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

    // Whether the boxes take the pointer: enabled, with a range the page does not cover.
    [[nodiscard]] bool active() const;
    // The last box that holds the point (as the bar's own ends count it), -1 for none.
    [[nodiscard]] virtual int32_t boxAt(int32_t x, int32_t y) const;
    // The drag's new position from the press and the pointer.
    virtual void dragTo(int32_t x, int32_t y) = 0;
    // The release on box `hit` after a drag or click.
    virtual void release() = 0;
    // Whether fpos holds the logarithm of the position.
    [[nodiscard]] virtual bool logStored() const { return false; }
    // The arrow step: `step` when set, else `littlestep`.
    [[nodiscard]] double arrowStep() const { return step > 0 ? step : littlestep; }
    // The disabled look: the whole picture in light grey inside a grey frame.
    [[nodiscard]] bool plainLook() const;
    void drawDisabled();
    // The five boxes framed in black: the arrows white, the tracks light grey, the thumb in
    // its colour.
    void drawBoxes();
};

// The vertical bar. A plain bar has its maximum at the top and its up arrow increases the
// position; a reversed one has its minimum at the top, as a document's bar has. A logarithmic
// bar (with a range above 0) stores ln of the position.
class TVscrollBar2 : public TdrawnScrollBar {
public:
    QV_CLASS_NAMES(TVscrollBar2, "r_edit2")

    explicit TVscrollBar2(plat::ui::TComponent* aowner);

    // Distance from a press on the thumb to the thumb's bottom edge (logarithmic bars).
    int32_t dyi = 0;
    // The smallest thumb in page mode.
    int32_t minHt = 10;
    // Height in pixels of one step (0 when steps are not marked).
    double stepH = 0;
    plat::TNotifyEvent onRightClick;
    bool reversed = false;
    bool logarithmic = false;

    // Kept within the range and, for a linear bar, to at most max - page.
    void setPos(double value) override;
    [[nodiscard]] double getPos() const;
    [[nodiscard]] int32_t getPosi() const;
    void setPosi(int32_t value) { setPos(value); }
    void redraw() { doResize(); }
    void doResize() override;
    // Whether the position is stored as its logarithm: a logarithmic bar whose range lies above
    // 0 (a range reaching 0 or below has no logarithm and stays linear).
    [[nodiscard]] bool logScale() const { return logarithmic && fmin > 0; }

protected:
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;
    [[nodiscard]] int32_t boxAt(int32_t x, int32_t y) const override;
    [[nodiscard]] bool logStored() const override { return logScale(); }
    void dragTo(int32_t x, int32_t y) override;
    void release() override;

private:
    void doRedraw();
};

// The horizontal bar: its minimum at the left; with a step the position snaps to it.
class THscrollBar2 : public TdrawnScrollBar {
public:
    QV_CLASS_NAMES(THscrollBar2, "r_edit2")

    explicit THscrollBar2(plat::ui::TComponent* aowner);

    // Width in pixels of one step (0 when steps are not marked).
    double stepW = 0;

    // Rounded to the step when there is one, and kept to at most max - page (no lower limit).
    void setPos(double value) override;
    void doResize() override;

protected:
    void dragTo(int32_t x, int32_t y) override;
    void release() override;

private:
    void doRedraw();
};

} // namespace qv
