#pragma once

#include "foundation/r_types.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>

namespace qv {
class TbufferLite;
class Ttrans;
class Tview;
} // namespace qv
namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style {

class TSimplelineDraw;
class TeffectData;
class TlineEnd;
class Tstyledef;
class TsymbolDraw;

// Draws one line of the older style model with its whole line style: a base line (with its back
// line and, for a symbol line, its symbols), a centre line over it, side lines either side of
// it, rows of marks along the centre and the sides (hedges, crosses, footsteps, embankment ticks
// ...) and the decorations at both ends of an open line.
class TlineDraw : public plat::TObject {
public:
    QV_CLASS_NAMES(TlineDraw, "r_style")

    TlineDraw();
    ~TlineDraw() override;
    TlineDraw(const TlineDraw&) = delete;
    TlineDraw& operator=(const TlineDraw&) = delete;

    plat::gfx::Canvas* canvas = nullptr;
    std::unique_ptr<Ttrans> trans;
    std::unique_ptr<TSimplelineDraw> base;
    std::unique_ptr<TSimplelineDraw> left;
    std::unique_ptr<TSimplelineDraw> right;
    std::unique_ptr<TSimplelineDraw> centre;
    std::unique_ptr<TsymbolDraw> symbol1;
    std::unique_ptr<TsymbolDraw> symbol2;
    std::unique_ptr<TlineEnd> start;
    std::unique_ptr<TlineEnd> finish;
    // Made on the first drawing that offsets a side: it works with the geometry's toolbox.
    std::unique_ptr<TbufferLite> buffer;
    std::unique_ptr<TeffectData> righteffect;
    std::unique_ptr<TeffectData> lefteffect;
    std::unique_ptr<TeffectData> centreeffect;
    // 0 upright, 1 the symbol's vertical axis follows the line, 2 its horizontal axis does.
    int32_t symbolorientation = 0;

    void clear();
    // The definition's line style; without one (or without line data) clear.
    void load(Tstyledef* sd);
    void Draw(plat::gfx::Canvas& cv, const Tpoints& xy, bool closed);
    // The base line's symbol handler.
    void doLineSymbol(plat::TObject* sender);
    // One effect's marks along a screen polyline.
    void Lineeffect(plat::gfx::Canvas& cv, const Tpoints& xy, bool isCentre, bool reverse,
                    TColor colour, int32_t width, const TeffectData& effect);

private:
    struct Tmarks;
    void doLine(Tmarks& mk, const Tpoints& xy);
    void drawIt(Tmarks& mk, int32_t x, int32_t y);
    void doEmbankment(Tmarks& mk);
    void side(const Tpoints& xy, bool closed, double distance, TSimplelineDraw& sl,
              const TeffectData& effect, bool reverse);
    void finishlines(const Tpoints& xy, bool closed);
};

// Draws the lines of a hierarchy, each with the line style of its level: a style text from the
// list (items "key=value" separated by ","), else the level's built-in default.
class ThierarchyLines : public plat::TObject {
public:
    QV_CLASS_NAMES(ThierarchyLines, "r_style")

    ThierarchyLines();

    Tstyledef* styledef = nullptr; // the manager's, not owned
    TlineDraw* line = nullptr;     // the manager's, not owned
    plat::TStringList flist;

    void loadDefs(const plat::TStringList& list);
    void clear() { flist.clear(); }
    // The world line through the view at the level's style.
    void DrawHierarchicalLine(Tview& vw, int32_t level, const Txyvalues& xy);
};

} // namespace qv::r_style
