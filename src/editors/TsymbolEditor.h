#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcanvasBitmap;
class TeditCtrl2;
class TelementRec;
class TmicroStyle;
class TsymbolElements;
class Tview;

// The symbol drawing canvas: one symbol on the 200-unit design square, magnified to the
// control's height, drawn on with the tool of the paired element editor and edited with the
// mouse (move, resize, reshape, vertices inserted, dragged and deleted).
//
// Three bitmaps of (height - 2) pixels square: the work bitmap (background, grid, symbol and
// handles), a copy of it with the rubber band of the drawing in progress, and the identity
// bitmap in which every element is drawn in the colour whose value is its index, for picking.
// The view maps design units to work-bitmap pixels: design (0, 0) at the centre, 220 / width
// design units a pixel, y upwards.
//
// Without an element editor the canvas only shows its symbol: mouse and keys do nothing.
class TsymbolEditor : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsymbolEditor, "r_symbolEdit")

    // Hit codes: nothing, the body (moves), the outline or rim (reshapes or resizes), the
    // anchor glyph of a selected element (moves); rectangles use the edge codes 1 + 2 (left),
    // 4 (top), 8 (right), 16 (bottom).
    static constexpr int32_t kHitNone = 0;
    static constexpr int32_t kHitBody = 1;
    static constexpr int32_t kHitRim = 30;
    static constexpr int32_t kHitAnchor = 32;

    explicit TsymbolEditor(plat::ui::TComponent* aowner);
    ~TsymbolEditor() override;
    TsymbolEditor(const TsymbolEditor&) = delete;
    TsymbolEditor& operator=(const TsymbolEditor&) = delete;

    TsymbolElements* felements = nullptr;
    TeditCtrl2* editCtrl = nullptr;
    std::unique_ptr<TcanvasBitmap> bm;
    std::unique_ptr<TcanvasBitmap> topbm;
    std::unique_ptr<TcanvasBitmap> idbm;
    bool dropVertex = false;
    bool fvis = false;
    std::unique_ptr<Tview> view;
    TRect centrebox{};
    bool dragging = false;
    int32_t hit = -1;
    int32_t boxHit = kHitNone;
    int32_t originalDownx = 0;
    int32_t originalDowny = 0;
    int32_t insertx = 0;
    int32_t inserty = 0;
    TelementRec* hitE = nullptr;
    int32_t v = -1;
    int32_t vertexHit = -1;
    double u = 0;
    TmicroStyle* ms = nullptr;
    plat::TNotifyEvent onChange;

    [[nodiscard]] TsymbolElements* elements() const { return felements; }
    void setelements(TsymbolElements* value);
    [[nodiscard]] bool visible() const { return fvis; }
    void setvis(bool value);
    void redraw();
    void doredraw();
    // Forgets what the pointer rested on: the element list changed under it.
    void dropHover();

    void doresize(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doKeyUp(plat::TObject* sender, uint16_t& keyCode, plat::ui::TShiftState shift);

protected:
    void paint() override;

private:
    struct Ring {
        int32_t start = 0;   // index in xy of the ring's first point
        int32_t count = 0;   // points of the ring
        int32_t marker = -1; // index of its marker point (-999, n), -1 for none
    };
    // The rings of a line or polygon; the marker points of a polygon of several rings are no
    // part of any ring.
    static std::vector<Ring> rings(const TelementRec& e);
    // The ring that holds point index i, or none.
    static bool ringOf(const TelementRec& e, int32_t i, Ring& r);
    // Deletes point i of a line or polygon (never a marker); a polygon ring whose first point
    // went keeps its closing point on the new first point.
    static void deleteVertex(TelementRec& e, int32_t i);
    [[nodiscard]] TelementRec* element(int32_t index) const;
    [[nodiscard]] bool hitValid() const;
    void hover(int32_t x, int32_t y);
    void drag(int32_t x, int32_t y);
    [[nodiscard]] double mp() const;
    void worldOf(int32_t x, int32_t y, double& wx, double& wy) const;
    // Bitmap pixel of a control point.
    [[nodiscard]] static TPoint pix(int32_t x, int32_t y) { return TPoint{x - 1, y - 1}; }
};

} // namespace qv
