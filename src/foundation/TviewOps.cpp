/*
 * Brackets a mouse press: state is set before the subclass's press handler runs and cleared after
 * its release handler.
 */
#include "foundation/TviewOps.h"

#include "foundation/Tview.h"

namespace qv {

void TviewOps::doMouseDown1(TObject* Sender) {
    fdragging = true;
    // Without a view both button flags become false, yet dragging stays set and doMouseDown2 still
    // runs.
    const plat::ui::TShiftState shift = fview ? fview->shiftState : 0;
    leftDown = (shift & plat::ui::ssLeft) != 0;
    rightdown = (shift & plat::ui::ssRight) != 0;
    doMouseDown2(Sender);
}

TPoint TviewOps::pressPixel() const {
    return fview ? TPoint{fview->downx, fview->downy} : TPoint{};
}

xyrec TviewOps::pressWorld() const {
    xyrec w{};
    if (fview)
        fview->worldXY(w.x, w.y, fview->downx, fview->downy);
    return w;
}

void TviewOps::doMouseUp1(TObject* Sender) {
    // Plain assignments after doMouseUp2 would be skipped by an exception, leaving the drag on; a
    // destructor runs either way.
    struct Release {
        TviewOps& ops;
        ~Release() {
            ops.leftDown = false;
            ops.rightdown = false;
            ops.fdragging = false;
        }
    } release{*this};
    doMouseUp2(Sender);
}

} // namespace qv
