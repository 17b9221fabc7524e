#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Ttrans;
class TQVini;
class TcustomSymbols;
class TelementRec;
class TsymbolElements;
namespace plat {
class TStringList;
namespace gfx {
class Canvas;
} // namespace gfx
} // namespace plat

// The symbol set of a style object: the built-in symbols read from "symbols.ini", lookup of any
// symbol by code (built-in, then the style set's own custom symbols, then the shared library),
// and the drawing of a symbol's elements on a canvas.
//
// Drawing maps the 200-unit design square (y up) onto `height` pixels about a screen point,
// turned clockwise on the screen by a positive rotation. A nested symbol element draws another
// symbol through the same call; nesting stops at kMaxNesting levels and at a symbol that is
// already being drawn, so a symbol that holds itself (directly or through others) draws once;
// one symbol draws at most kMaxNestedDraws nested ones in all.
class TmicroSymbols : public plat::TObject {
public:
    QV_CLASS_NAMES(TmicroSymbols, "r_microSymbols")

    // Deepest nesting of symbol elements that is drawn.
    static constexpr int kMaxNesting = 8;
    // Most nested symbols drawn for one symbol: symbols that each hold several others would
    // otherwise multiply to millions of draws within the depth limit.
    static constexpr int kMaxNestedDraws = 1000;
    // The highlight of selected elements (red 255, green 220, blue 0).
    static constexpr TColor kHighlight = 56575;

    // Reads the built-in symbols from `inifile` when it exists; an empty name gives an empty set.
    explicit TmicroSymbols(const std::string& inifile = {});
    ~TmicroSymbols() override;
    TmicroSymbols(const TmicroSymbols&) = delete;
    TmicroSymbols& operator=(const TmicroSymbols&) = delete;

    std::unique_ptr<Ttrans> trans;
    // Above 0: the line width in design units of every element (set while a nested symbol draws).
    double fixedwidth = 0;
    std::vector<std::unique_ptr<TsymbolElements>> symbols;
    bool showselection = false;
    bool overrideColours = false;
    TColor forcedColour = 0;
    // Set while the object-id bitmap is painted (with overrideColours): bitmap and metafile
    // elements fill their rectangle in forcedColour instead of showing their picture, and the
    // grey disc of a missing symbol takes forcedColour too. In the picking picture (colour -2)
    // pictures fill their rectangle in their index instead.
    bool solidPictures = false;
    // Shift of the symbol's origin in design units.
    int32_t insertionx = 0;
    int32_t insertiony = 0;
    // Largest height in pixels a symbol is drawn at; 0 for no limit.
    int32_t maxheight = 0;
    // Results of the last DrawSymbol: the factor by which the height was cut to maxheight, and
    // the screen box of the symbol.
    double maxScaling = 1.0;
    TRect lastSymbolBox;
    // The current style set's own custom symbols (not owned), or none.
    TcustomSymbols* StyleSetSymbols = nullptr;

    // One symbol per section of a settings file. Element counts are bounded by the keys present.
    void loadSymbols(const TQVini& ini);
    // One symbol per line of a custom symbol library.
    void loadSymbols(TcustomSymbols& custom);
    // A new empty symbol at the end; its index.
    int32_t add();
    [[nodiscard]] TsymbolElements* getSymbolFromIndex(int32_t index) const;
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(symbols.size()); }
    [[nodiscard]] int32_t count() const { return getcount(); }
    // Codes up to 999999: the first built-in symbol of that code. Larger codes: the style set's
    // symbols when set and found, else the shared library. nullptr when absent everywhere.
    [[nodiscard]] TsymbolElements* getSymbol(int32_t code);
    [[nodiscard]] TsymbolElements* symbol(int32_t code) { return getSymbol(code); }
    // The built-in symbols as items (text the translated name, id the code); code 999 never,
    // codes 15 and 1000 only withfont; then the style set's symbols withcustom.
    void getSymbolNames(plat::TStringList& lines);
    void getSymbolNames(plat::TStringList& lines, bool withfont, bool withcustom);

    // Draws `sym` with its origin at (x, y), 200 design units to `height` pixels, base pen width
    // linePx, turned by `rotation` degrees clockwise. A colour of -1 lets each element use its
    // own colour, -2 draws the picking picture (every element in its own index as colour).
    void DrawSymbol(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t height, int32_t linePx,
                    TColor colour, TColor fillcolour, double rotation, TsymbolElements* sym);
    void DrawSymbol(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t height, int32_t linePx,
                    TColor colour, TColor fillcolour, double sing, double cosg,
                    TsymbolElements* sym);

private:
    struct Tdraw;
    struct Telement;
    // Draws one element of the symbol; true when it drew, with its screen box.
    bool drawElement(Tdraw& d, TelementRec& e, int32_t index, TRect& box);
    // The element by its kind: a nested symbol, a line or polygon (a polygon of rings), a text,
    // a circle, rectangle or ellipse, a bitmap or metafile picture.
    bool drawNested(Telement& t, TRect& box);
    bool drawLines(Telement& t, TRect& box);
    bool drawRings(Telement& t, TRect& box);
    bool drawText(Telement& t, TRect& box);
    bool drawShape(Telement& t, TRect& box);
    bool drawPicture(Telement& t, TRect& box);
    // The symbols being drawn, outermost first, and the nested draws left for the outermost.
    std::vector<const TsymbolElements*> drawing_;
    int nestedLeft_ = 0;
};

} // namespace qv
