#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
} // namespace qv::plat::gfx

namespace qv {

class TQVscrollBar;
class Tbutton;
class TviewPanel;

// The frame of a preview map: one view control held at a time with a vertical scroll bar on the
// right, a horizontal one at the bottom and, at the bottom left, zoom-in, zoom-out and
// full-extent buttons and a box with the pointer's coordinates. The frame owns the off-screen
// bitmap the held view draws into, keeps the view inside its content extent widened by a
// twentieth on each side, and shows the scroll positions in thousandths of that extent.
//
// An empty extent keeps the view's scale, and a page that rounds to the whole range counts as
// fitting (the bar is disabled), so a click never divides by a zero range.
class TviewScroll : public TQVcontrol {
public:
    QV_CLASS_NAMES(TviewScroll, "r_view")

    explicit TviewScroll(plat::ui::TComponent* aowner);
    TviewScroll(const TviewScroll&) = delete;
    TviewScroll& operator=(const TviewScroll&) = delete;
    // Frees the bitmap; a held view goes back to its owner.
    ~TviewScroll() override;

    TQVscrollBar* hscroll = nullptr;
    TQVscrollBar* vscroll = nullptr;
    Tbutton* plusBut = nullptr;
    Tbutton* minusBut = nullptr;
    Tbutton* extentBut = nullptr;
    TviewPanel* fpp = nullptr;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    bool first = false;
    TRect coordBox;
    std::unique_ptr<plat::gfx::Bitmap> bm;
    // When set, replaces the frame's own coordinate text update (called with the frame).
    TNotifyEvent onCoord;
    std::string coordStr;
    int32_t decplaces = 0;
    int32_t coordWidth = 0;
    int32_t linearUnit = 0;

    [[nodiscard]] TviewPanel* viewPanel() const { return fpp; }
    // Gives a held view back to its owner (hidden, without the bitmap), then holds value.
    void setPP(TviewPanel* value);
    void doResize(plat::TObject* sender);
    // The one handler of the scroll bars, the buttons and the held view's pointer moves.
    void doClick(plat::TObject* sender);
    void updatescroll();
    void doUpdateScroll(plat::TObject* sender);
    void updateView(plat::TObject* sender);
    [[nodiscard]] bool scrolling() const;

protected:
    void paint() override;

private:
    [[nodiscard]] int32_t strip() const;
    void release();
    void redrawView();
};

} // namespace qv
