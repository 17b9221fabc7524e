#pragma once

#include "page/Tmapdata.h"

namespace qv {

class Tfurniture;
class Tview;

// The drawer of map items. The page model keeps one and copies each map item's settings into it
// before drawing that item; the preview cache stays in the item's own settings.
class TmapBox : public Tmapdata {
public:
    QV_CLASS_NAMES(TmapBox, "r_furniture")

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TRect outerBox{};
    // The map drawing under way, read by onDrawMap: the world point at the centre of pendingBox,
    // metres per pixel, the visible part of the item's box, its inner box and the view.
    double pendingX = 0;
    double pendingY = 0;
    double pendingMp = 1;
    TRect pendingBox{};
    TRect pendingInnerBox{};
    Tview* pendingView = nullptr;
    plat::TNotifyEvent onDetoken;
    plat::TNotifyEvent onDrawMap; // sender: this drawer
    // The page being drawn: its map window view and whether it is printed.
    Tfurniture* furniture = nullptr;

    // The map into the item's screen box B.
    void DrawMap(Tview& view, const TRect& B);
    // The world extent of another map item as a rectangle, clipped to the locator's box L.
    void DrawLocation(Tview& view, const TRect& L, double left, double top, double right,
                      double bottom);
    // The collar and margin texts around the inner box R at P pixels per mm.
    void Draw(Tview& view, const TRect& R, double P);
    // The drag handle at the centre of B.
    void drawDragBox(Tview& view, const TRect& B);
    // A length in mm as pixels at ppmm; a positive length is at least 1.
    [[nodiscard]] int32_t px(double mm) const;

    // The margin text with "<scale>" replaced and then the token hook applied.
    [[nodiscard]] std::string detoken(const std::string& text);

private:
    [[nodiscard]] bool printing() const;
    [[nodiscard]] Tview* projectView() const;
};

} // namespace qv
