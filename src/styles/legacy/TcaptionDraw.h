#pragma once

// The caption of a legacy-styled object: lines of text placed at a point in one of six
// locations, optionally on a panel with margins and a callout tip, optionally turned, optionally
// below a symbol; or the symbol alone.

#include "foundation/r_types.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {
class Ttrans;
}
namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style {

class TarrowDraw;
class TcaptionData;
class TrectPanel;
class TsymbolDraw;
class TtextDraw;

class TcaptionDraw {
public:
    TcaptionDraw();
    ~TcaptionDraw();
    TcaptionDraw(const TcaptionDraw&) = delete;
    TcaptionDraw& operator=(const TcaptionDraw&) = delete;

    std::unique_ptr<TrectPanel> panel;
    std::unique_ptr<TtextDraw> text;
    std::unique_ptr<TsymbolDraw> symbol; // type "none" when the caption has none
    std::unique_ptr<TarrowDraw> arrow;   // loaded with the style; not drawn here
    // 0 no label, 1 placed by the justification, 2 centred, 3 above, 4 below, 5 left, 6 right.
    int32_t location = 1;
    // Horizontal 0 centre, 1 left (the caption lies right of the point), 2 right; vertical 100
    // bottom (the caption lies above the point), 500 top.
    int32_t hjustify = 0;
    int32_t vjustify = 0;
    // Kept for the object drawing, which reads them.
    double lineJustify = 50;
    double rotation = 0;
    double labeloffsetX = 0;
    double labelOffsetY = 0;
    double arrowx = 0;
    double arrowy = 0;
    std::string fchartname;
    bool justSymbol = false; // the text is empty or "just_symbol"
    plat::TStringList list;  // the caption's lines
    std::unique_ptr<Ttrans> trans;

    // The text's lines; an empty text or "just_symbol" draws the symbol only.
    void setcaption(const std::string& value);
    [[nodiscard]] std::string getcaption() const;
    // The record's font, panel, symbol and arrow and its placing; nullptr resets.
    void load(TcaptionData* cd);

    // The tip x -1000 means no tip. `result` takes the screen box of the caption.
    void draw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, TRect& result);
    void draw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx, int32_t tipy,
              TRect& result);
    void draw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx, int32_t tipy,
              double rotation, double offsety, double offsetpercent, TRect& result);
    // The box the full draw would cover; nothing is drawn.
    void measure(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx, int32_t tipy,
                 double rotation, double offsety, double offsetpercent, TRect& result);

    // The shift of a caption box W x H by its location, justification and offsets; throws
    // std::range_error when a shift is no finite number of pixels within 32 bits.
    [[nodiscard]] TPoint placement(int32_t W, int32_t H, double offsety,
                                   double offsetpercent) const;

private:
    void dodraw(plat::gfx::Canvas& canvas, int32_t xi, int32_t yi, int32_t tipx, int32_t tipy,
                double rotation, double offsety, double offsetpercent, TRect& result,
                bool measuring);
    [[nodiscard]] bool hasSymbol() const;
};

} // namespace qv::r_style
