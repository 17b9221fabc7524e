#pragma once

#include "foundation/TQVcontrol.h"

#include <memory>

namespace qv {

class THscrollBar2;
class TVscrollBar2;
class TtemplateView;

// The page design view with a horizontal and a vertical scroll bar that follow the part of the
// page it shows. Bar values are page millimetres from -20 to the page size + 20: the
// horizontal position is the page x of the visible part's left edge, the vertical one (a bar
// running downwards) the distance from the page's top edge down to the visible part's top.
class TtemplatePage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtemplatePage, "r_Page")

    explicit TtemplatePage(plat::ui::TComponent* aowner);
    ~TtemplatePage() override;
    TtemplatePage(const TtemplatePage&) = delete;
    TtemplatePage& operator=(const TtemplatePage&) = delete;

    // Owned through the control chain.
    THscrollBar2* hscroll = nullptr;
    TVscrollBar2* vscroll = nullptr;
    std::unique_ptr<TtemplateView> tv;

    void doResize(plat::TObject* sender);
    // Sets both bars from the view, keeping at most 20 mm of empty space before the page and
    // centring a page that fits. Nothing while the view or the page has no area or no scale.
    void updatescroll();
    // A bar moved: while its thumb is dragged the view's picture is shifted; otherwise the view
    // moves and the page is drawn again.
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    // Whether the view can be scrolled: it and the page have an area and it has a scale.
    [[nodiscard]] bool scrollable() const;
    void redrawPage();
};

} // namespace qv
