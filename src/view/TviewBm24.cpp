/*
 * Lends a view a white 24-bit bitmap for the life of a scope object: the constructor swaps it in,
 * the destructor puts the old canvas back and copies the drawing there.
 */
#include "view/TviewBm24.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>

namespace qv {

TviewBm24Scope::TviewBm24Scope(Tview& view, std::unique_ptr<Tbm24>& keep) : view_(view) {
    if (view.bm24() || !view.canvas)
        return;
    const int32_t w = std::max(view.box.right - view.box.left, 1);
    const int32_t h = std::max(view.box.bottom - view.box.top, 1);
    if (!keep)
        keep = std::make_unique<Tbm24>();
    keep->setsize(w, h);
    keep->fillWhite();
    // Set only when a swap takes place; while it is null the destructor does nothing.
    own_ = keep.get();
    target_ = view.canvas;
    work_ = std::make_unique<plat::gfx::Canvas>(own_->getBMdc());
    view.fbm24 = own_;
    view.canvas = work_.get();
}

TviewBm24Scope::~TviewBm24Scope() {
    if (!own_)
        return;
    view_.fbm24 = nullptr;
    view_.canvas = target_;
    target_->draw(view_.box.left, view_.box.top, *own_->getBitmap());
}

} // namespace qv
