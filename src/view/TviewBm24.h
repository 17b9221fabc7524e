#pragma once

// The object styles fill polygons only on a 24-bit bitmap (Tview::bm24). A preview whose view
// draws on a plain bitmap takes one of its own for the time of a drawing: made the size of the
// view's box and white, it becomes the view's bitmap and canvas, and at the end it is copied onto
// the view's own canvas and the view gets its bitmap and canvas back. A view that already has a
// 24-bit bitmap is left as it is.

#include <memory>

namespace qv {

class Tbm24;
class Tview;

namespace plat::gfx {
class Canvas;
}

class TviewBm24Scope {
public:
    // `keep` holds the bitmap between drawings, so that it is made again only when needed.
    TviewBm24Scope(Tview& view, std::unique_ptr<Tbm24>& keep);
    ~TviewBm24Scope();
    TviewBm24Scope(const TviewBm24Scope&) = delete;
    TviewBm24Scope& operator=(const TviewBm24Scope&) = delete;

private:
    Tview& view_;
    Tbm24* own_ = nullptr;
    plat::gfx::Canvas* target_ = nullptr;
    std::unique_ptr<plat::gfx::Canvas> work_;
};

} // namespace qv
