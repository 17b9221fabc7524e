#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv {
class TcanvasBitmap;
class Tblend;
class Ttrans;
class Tview;
} // namespace qv
namespace qv::plat {
class TStringList;
}
namespace qv::plat::gfx {
class Canvas;
class Font;
} // namespace qv::plat::gfx

namespace qv::r_style {

class TFontData;

// Draws one text, or a block of lines, of a legacy font style on a canvas in screen pixels: at
// an anchor, turned to an angle or to a two-point baseline, or letter by letter along a smooth
// curve through a world line. Bold, italic, underline, a colour with opacity, an outline, six
// halos, justification and letter spacing; the extent of what it drew is kept in `fextent`.
// Texts of three pixels or less are drawn as a thin line of their length.
//
// Angles are radians, positive turning clockwise on the screen. Translucency and halos save and
// blend back only the canvas under the text's own box (`t`, within the canvas), kept in `temp`
// between draws.
class TtextDraw : public plat::TObject {
public:
    QV_CLASS_NAMES(TtextDraw, "r_style")

    TtextDraw();
    ~TtextDraw() override;
    TtextDraw(const TtextDraw&) = delete;
    TtextDraw& operator=(const TtextDraw&) = delete;

    TRect fextent;
    TRect t;
    std::unique_ptr<TcanvasBitmap> temp;
    int32_t pass = 0;
    std::unique_ptr<Ttrans> trans;
    // The canvas font as Draw found it.
    struct TsavedFont {
        std::shared_ptr<const plat::gfx::Font> handle;
        int32_t colour = 0;
    };
    std::optional<TsavedFont> oldFont;
    int32_t strWidth = 0;
    bool isTextObject = false;
    std::string font;
    bool bold = false;
    bool italic = false;
    bool outline = false;
    bool underline = false;
    bool selected = false;
    TColor colour = 0;
    int32_t opacity = 100;
    TColor outlinecolour = 0;
    double outlinewidth = 3.0;
    int32_t outlinePixelwidth = 0;
    int32_t effect = 0;
    int32_t percentsize = 0;
    int32_t multiLineJustify = 0;
    double height = 3.0;
    // The lines of a block, set by the caller (not owned); when present they replace the text.
    const plat::TStringList* list = nullptr;

    void clear();
    // The record's font; nullptr loads the manager's default font record.
    void load(const TFontData* fd);

    // Draws `value` (or the list's lines) at the anchor a[0]; two or more points give the
    // baseline direction, and with hjustify 1000 the text follows the world line `original`
    // through the view. pbox, when given, bounds the box that blending saves. Measures only
    // with justExtent. True when the text was big enough (4 pixels) to be drawn as text.
    bool Draw(plat::gfx::Canvas* canvas, const Tpoints& a, int32_t TextHeight, int32_t hjustify,
              int32_t vjustify, double rotation, const std::string& value, Tview* view,
              const TRect* pbox, double maxgap, const Txyvalues* original, bool justExtent);
    bool Draw(plat::gfx::Canvas* canvas, int32_t x, int32_t y, int32_t TextHeight,
              const std::string& value, const TRect* pbox);
    // The earlier drawing: placed through a turned canvas transform, lines a text height apart,
    // in passes, each pass's box framed in red and a blend box in yellow.
    bool Draw_old(plat::gfx::Canvas* canvas, const Tpoints& a, int32_t TextHeight, int32_t hjustify,
                  int32_t vjustify, double rotation, const std::string& value, Tview* view,
                  const TRect* pbox, double maxgap, const Txyvalues* original, bool justExtent);

    // Soft halos: the number of strokes for a widest stroke of e pixels, and the percent by
    // which each stroke is faded back (the earlier drawing has its own constants).
    [[nodiscard]] static int32_t haloCount(int32_t e);
    [[nodiscard]] static int32_t haloStep(int32_t count, bool earlier);

private:
    void setFont(plat::gfx::Canvas& cv);
    // The steps both generations take before a straight text: the baseline's direction, the
    // opacity of a text that is no text object, the font and outline pen, the mini line of a
    // text of 3 pixels or less (false: nothing more to draw), the font height and the letter
    // spacing.
    bool prepareStraight(plat::gfx::Canvas& cv, const Tpoints& a, int32_t h, int32_t& hjustify,
                         double& rotation, double maxgap, const std::string& value);
    [[nodiscard]] int32_t outlinePen(int32_t h) const;
    // The widest stroke of the effect (0 without one).
    [[nodiscard]] int32_t haloWidth(plat::gfx::Canvas& cv) const;
    void showtext(plat::gfx::Canvas& cv, int32_t x, int32_t y, double L, int32_t B,
                  const std::string& line, int32_t h, int32_t hjustify, double rotation,
                  const TRect* pbox, bool justExtent);
    // The halo of the effect round the line's letters at (x, y). With `repair` a transform to
    // fanchor turned by fangle is in force and comes off for each blend.
    void doeffect(plat::gfx::Canvas& cv, int32_t x, int32_t y, const std::string& line,
                  bool oldConstants, bool repair);
    void blendBack(plat::gfx::Canvas& cv, double percent, bool repair);
    void traceText(plat::gfx::Canvas& cv, int32_t x, int32_t y, const std::string& line);
    void doMiniLine(plat::gfx::Canvas& cv, const Tpoints& a, int32_t fh, int32_t hjustify,
                    double rotation, const std::string& value);
    void doCurveText(plat::gfx::Canvas& cv, const Tpoints& a, int32_t TextHeight, int32_t h,
                     int32_t hjustify, int32_t vjustify, const std::string& value, Tview* view,
                     const TRect* pbox, double maxgap, const Txyvalues* original, bool justExtent,
                     bool old);
    // Saves the canvas under `t` into temp; false when nothing of t lies on the canvas.
    bool saveUnder(plat::gfx::Canvas& cv);
    Tblend& blender();
    // The box of the text's outline at (x, y), grown by half the pen's width when one strokes
    // it.
    [[nodiscard]] TRect inkBox(plat::gfx::Canvas& cv, int32_t x, int32_t y, const std::string& line,
                               int32_t penWidth);
    // Old generation helpers.
    void doPass(plat::gfx::Canvas& cv, const Tpoints& a, double rotation, int32_t hjustify,
                int32_t V, int32_t H, int32_t W, const std::string& value);
    void doTextOut(plat::gfx::Canvas& cv, int32_t x, int32_t y, const std::string& line);

    std::unique_ptr<Tblend> fblend;
    TPoint fanchor;
    double fangle = 0;
    int32_t foutlineWidth = 1;
};

} // namespace qv::r_style
