#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv {

class Tbm24;
class Tfurniture;
class Tpageitem;
class TpopUpMenu3;
class Tview;

// The interactive drawing of a page design. The page furniture is drawn into an off-screen
// bitmap `bm` the size of the control; outlines of the box under the pointer and of the selected
// box are painted over it. The mouse selects, moves and resizes boxes, drags the tip of a box's
// callout arrow and the content of a map box (which moves the map's centre), and a click on map
// content offers neat scales; the arrow keys nudge the selected box.
//
// Page coordinates are page metres: x from the page's left edge, y up from its bottom edge. The
// view scale is 1 when the page shows at its real size, and the furniture's magnify is its
// inverse. The scale stays 0 until the first resize; nothing is fitted, scrolled or edited while
// the control or the page has no area or the scale is not positive.
//
// Hit codes (fHit), as Tfurniture::over gives them: 0 nothing, 1 inside, 32 a map box's content
// drag area, 33 an arrow tip, and the edge bits 2 left, 4 top, 8 right, 16 bottom added to 0 or
// 1. The control's mouse-enter event doubles as the box-changed notice: the view raises it
// itself after each drag step, click, finished edit and nudge.
class TtemplateView : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtemplateView, "r_Page")

    explicit TtemplateView(plat::ui::TComponent* aowner);
    ~TtemplateView() override;
    TtemplateView(const TtemplateView&) = delete;
    TtemplateView& operator=(const TtemplateView&) = delete;

    std::unique_ptr<Tview> view;
    // Lent to the token manager while a text is detokenised: the centre and scale of the map the
    // text belongs to.
    std::unique_ptr<Tview> tokenView;
    // The page as drawn: a 24-bit bitmap with its device context, on which the map boxes' style
    // drawers fill polygons and place symbols and labels as the printed page's drawing does;
    // `bm` is its pixels.
    std::unique_ptr<Tbm24> bm24;
    plat::gfx::Bitmap* bm = nullptr;
    int32_t fHit = 0;
    // The side panel's "Arrow" tab (not owned).
    plat::ui::TControl* arrowT = nullptr;
    // The box highlighted while the "Select box" menu is browsed (not owned); none otherwise.
    Tpageitem* boxmenuItem = nullptr;
    int32_t downxi = 0;
    int32_t downyi = 0;
    // Where bm shows while a scroll bar's thumb is dragged; 0 otherwise.
    int32_t scrollx = 0;
    int32_t scrolly = 0;
    double originalx = 0;
    double originaly = 0;
    // The box under the pointer or being dragged, and the one of the move before (not owned).
    Tpageitem* fover = nullptr;
    Tpageitem* priorOver = nullptr;
    // A left press on a box is being edited.
    bool changed = false;
    bool draggingMap = false;
    bool furnitureOwned = true;
    // Sender: the view; raised after every pointer move.
    plat::TNotifyEvent onCoord;
    // Sender: the view; raised when an edit of a box is finished.
    plat::TNotifyEvent onChanged;
    // Sender: the box clicked.
    plat::TNotifyEvent onSelect;
    // Sender: the box whose arrow tip is dragged; raised on every step.
    plat::TNotifyEvent onForceArrow;
    // While set, resizing and scrolling do not redraw the furniture.
    bool supressredraw = true;
    // The page being designed: the view's own until setFurniture hands it another.
    Tfurniture* f = nullptr;

    // Designs another page: `owned` says whether the view frees it. The boxes the view was
    // pointing at are forgotten.
    void setFurniture(Tfurniture* furniture, bool owned);
    // Forgets the boxes the view points at (the box under the pointer, the one before it and the
    // "Select box" highlight); called when boxes are removed or the page is replaced.
    void forgetBoxes();

    void doResize(plat::TObject* sender);
    // Draws the page into bm (with the desk, outlines and selection when asked); nothing while
    // the page cannot be mapped.
    void drawFurniture(bool withBoxes);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    // Nudges the selected box with the arrow keys (virtual keys 37 to 40).
    void doKeyUp(uint16_t vk, plat::ui::TShiftState shift);

    // The furniture's detokeniser: resolves the page's own tokens (the scale, centre and
    // projection of the map a text belongs to) and then the token manager's.
    void doDetoken(plat::TObject* sender);
    // Redraws every text box with the place name of the last map box before it in the page.
    void updateTextBoxes();
    // The text with the page's tokens resolved ("<<" writes "<"; a token left open at the end is
    // dropped). `sender` is the object whose text it is.
    [[nodiscard]] std::string scanTokens(const std::string& text, plat::TObject* sender);

    // The neat scales offered for a map at scale s: 1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7,
    // 7.5, 8, 9 in every decade from 1 to 10 000 000 000, those from s / 5 to s x 5.
    [[nodiscard]] static std::vector<double> neatScales(double s);
    // Fills a menu with the neat scales for s, the scale text as caption and the scale rounded
    // as id (a scale beyond the id range is left out); answers the scales in menu order.
    static std::vector<double> fillScaleMenu(TpopUpMenu3& menu, double s);

protected:
    void paint() override;

private:
    std::unique_ptr<Tfurniture> ownF;
    // bm24's device context.
    plat::gfx::DC* bmDc = nullptr;
    std::unique_ptr<plat::gfx::Canvas> bmCanvas;
    // Sizes bm24 and points the view's drawing at it.
    void sizeBitmap(int32_t w, int32_t h);

    // Whether the view can map the page: the control and the page have an area and the scale
    // is above 0.
    [[nodiscard]] bool canMap() const;
    // Whether the box is still on the page (pointers to removed boxes are dropped first).
    [[nodiscard]] bool onPage(const Tpageitem* box) const;
    void dropStaleBoxes();
    void boxChanged();
    // Puts the arrow tip back on its ground point after the box moved or changed size.
    void keepTip(Tpageitem& box);
    void dragStep(int32_t x, int32_t y);
    void hover();
    void releaseMap(Tpageitem& box, int32_t x, int32_t y);
    void chooseScale(Tpageitem& box, int32_t x, int32_t y);
    void redrawLocationMaps(Tpageitem& box);
    void reparent(Tpageitem& box);
    std::string resolveToken(const std::string& token, plat::TObject* sender);
    void paintScrolling(plat::gfx::Canvas& c);
    void paintEditing(plat::gfx::Canvas& c);
    void paintNormal(plat::gfx::Canvas& c);
    void composePreview(Tpageitem& box);
};

} // namespace qv
