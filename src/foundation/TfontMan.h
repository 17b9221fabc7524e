#pragma once

#include "foundation/r_types.h"
#include "platform/base/Geometry.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
class DC;
} // namespace plat::gfx
namespace plat::ui {
class TControl;
} // namespace plat::ui

// The cached measurements of one font, per point of font size on the reference canvas.
class TfontRec : public plat::TObject {
public:
    QV_CLASS_NAMES(TfontRec, "r_Font")

    // Gap from the cell top to the top of a capital "A", and from the cell top to its baseline,
    // in reference pixels per point.
    double top = 0;
    double baseline = 0;
    // Height of the capital "A" and of the small "m" in millimetres per point.
    double pttomm = 0;
    double pttommLower = 0;
    // Arial's capital height divided by this font's at the same point size.
    double height = 1;
};

// The colour and style of one character of the next text drawing.
struct attRec {
    TColor colour = 0;
    plat::gfx::TFontStyles style = 0;
};

// The font registry (global `fontman`): the installed fonts with the 32-bit font IDs that styles
// store in files, measurement of fonts by the visual height of their capitals, and the text
// drawing that places text by its capitals' top, middle or baseline, turns it to an angle or
// spreads it along a circle.
//
// Font ID: with b1 ... bn the Windows-1252 bytes of the name ("?" for a character the code page
// lacks, at most 255 bytes), hash = (sum over p of ((7 p) mod 37) x bp) mod 65535, and
// ID = b1 + bn x 256 + hash x 65536 read as a signed 32-bit value ("Arial" is 704670785).
//
// Visual height V: the height of the canvas font's capitals in pixels at the reference pixel
// density (VisualFontHeight). The drawing operations (TfontMan_text.cpp, TfontMan_arc.cpp) use
// it to place text.
//
// Main thread only: the reference canvas is shared by every measurement.
class TfontMan : public plat::TObject {
public:
    QV_CLASS_NAMES(TfontMan, "r_Font")
    using Canvas = plat::gfx::Canvas;

    // The platform's font families.
    TfontMan();
    // The given names in place of the platform's list (names the platform cannot find are
    // measured as Arial).
    explicit TfontMan(const std::vector<std::string>& installed);
    ~TfontMan() override;
    TfontMan(const TfontMan&) = delete;
    TfontMan& operator=(const TfontMan&) = delete;

    // ---- fields
    // Vertical pixels per inch of the reference canvas at the last measurement.
    int32_t dpi = 0;
    // Text is drawn with an opaque background (callers switch it on around a drawing).
    bool opaque = false;
    // VisualFontHeight multiplies by the font's baseline value.
    bool includeLowerHt = false;
    // One entry per character for the next drawing; consumed by it when the counts match.
    std::vector<attRec> charAtt;
    // The codes found by the last CharactersInFont.
    std::vector<int32_t> charsInFont;
    // The ID of "Arial"; 0 when Arial is not in the list.
    int32_t arialID = 0;
    // Width of the widest line of the last WordWrap.
    int32_t lastWordWrapWidth = 0;
    // False: TopTextOut, BaseTextOut and VCentredText fill the text's outline path (aliased)
    // instead of drawing the text.
    bool antiAlias = true;

    // The installed names, sorted ignoring case; each entry's object is its cached TfontRec
    // (none until measured).
    [[nodiscard]] const plat::TStringList& fonts() const { return ffonts; }
    [[nodiscard]] const std::vector<int32_t>& fontIds() const { return ffontId; }
    // "Open Sans", else "Lato", else "Tahoma".
    [[nodiscard]] const std::string& SansSerif() const { return fsans; }

    // ---- names and IDs
    [[nodiscard]] static int32_t fontIdOf(std::string_view fontname);
    // "Arial" (exactly) gives arialID; another name its entry's ID, found ignoring case; a name
    // not in the list arialID.
    [[nodiscard]] int32_t fontID(const std::string& fontname) const;
    // arialID gives "Arial"; otherwise the first entry with the ID, else "Arial".
    [[nodiscard]] std::string fontnameFromId(int32_t id) const;
    // An installed name for a loose one: the name itself, name + " Regular", name + " Rg", the
    // first entry beginning with the name (with case), "Arial", the first entry.
    [[nodiscard]] std::string getFontName(const std::string& name) const;
    // Makes a font file usable for this run without installing it and lists `name`. True when
    // the name is listed already; false for a missing file or a file holding no font.
    bool addTTF(const std::string& filename, const std::string& name);
    // A turned font: character height `height` pixels, escapement and orientation -angle10
    // tenths of a degree (positive angles turn text clockwise on the screen), bold 700 or 400,
    // italic, proof quality. A name such as "Arial [bold]" is cut before " [". Null on failure.
    [[nodiscard]] static plat::gfx::HFONT anglefont(int32_t height, int32_t angle10, bool bold,
                                                    bool italic, const std::string& font);

    // ---- measurement
    // The size factor (Arial's capital height / this font's) and the metrics per point.
    double fontfactor(const std::string& fontname, double& topgap, double& baseline, double& pttomm,
                      double& pttommLower);
    double fontfactor(const std::string& fontname, double& topgap);
    double fontfactor(const std::string& fontname);
    // Point size whose capitals are mms millimetres high, and back.
    [[nodiscard]] double fontsize(const std::string& fontname, double mms);
    [[nodiscard]] int32_t fontsizePx(const std::string& fontname, double mms);
    [[nodiscard]] double fontsizemm(const std::string& fontname, double points);
    [[nodiscard]] double MMtoPoints(const std::string& fontname);
    // The canvas's vertical pixels per millimetre.
    [[nodiscard]] static double ppmm(const Canvas& canvas);
    // Negative font heights (character heights in pixels) for a capital height.
    [[nodiscard]] int32_t fontHeight(const Canvas& canvas, const std::string& fontname, double mms);
    [[nodiscard]] int32_t fontHeight(const Canvas& canvas, const std::string& fontname, double ppmm,
                                     double mms);
    [[nodiscard]] int32_t fontHeight(const Canvas& canvas, double visualHeight);
    // V: the capital height in pixels of the canvas's font.
    [[nodiscard]] double VisualFontHeight(const Canvas& canvas);
    // Inter-character spacing := Round(percent x |font height| / 100) pixels; 0 resets it.
    static void fontSpace(Canvas& canvas, int32_t percent);
    static void spacing(Canvas& canvas, int32_t percent);
    // Fills charsInFont with the codes above 32 of the canvas font that have a width.
    int32_t CharactersInFont(Canvas& canvas);
    // The font made again with NONANTIALIASED_QUALITY.
    static void DisableAntiAliasing(plat::gfx::TFont& font);
    // Sets the canvas's text alignment (8: bottom, keeping the horizontal part and the update
    // flag) and answers the previous one.
    static uint32_t align(Canvas& canvas, uint32_t value);
    // hjustify 6 centred, 2 right, else 0; vjustify 24 baseline, 8 bottom, else 0.
    static void getJustify(const Canvas& canvas, int32_t& hjustify, int32_t& vjustify);

    // ---- text drawing (TfontMan_text.cpp)
    // The capitals' top at y, with an optional halo of highLightColour (>= 0) and width
    // highlightWidth (0: V / 6, negative: V / 4, made even).
    void TopTextOut(Canvas& canvas, int32_t x, int32_t y, const std::string& s,
                    TColor highLightColour = -1, int32_t highlightWidth = 0);
    // Lines joined by "|", Round(1.4 V) apart; answers their height.
    int32_t TopMultiTextOut(Canvas& canvas, int32_t x, int32_t y, const std::string& bartext);
    // The baseline at y.
    void BaseTextOut(Canvas& canvas, int32_t x, int32_t y, const std::string& s,
                     TColor highLightColour = -1);
    // The capitals' middle at y (or at (y1 + y2) div 2).
    void VCentredText(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                      TColor highlightcolour = -1);
    void VCentredText(Canvas& canvas, int32_t x, int32_t y1, int32_t y2, const std::string& text);
    // TopTextOut over a black outline 4 pixels wide; the pen is left black, width 1.
    void ShadowTopTextOut(Canvas& canvas, int32_t x, int32_t y, const std::string& s);
    // The text's ink box centred vertically on y; hAlign 0 draws the text from x, 6 centres
    // its ink on x, 2 draws it an ink width left of x; other values draw nothing.
    void drawVerticallyCentredText(Canvas& canvas, const std::string& text, int32_t x, int32_t y,
                                   int32_t hAlign);
    void drawCentredText(Canvas& canvas, const std::string& text, int32_t x, int32_t y);
    // One character scaled and centred to fill the box, turned by `degrees` (clockwise).
    void drawCharInBox(Canvas& canvas, const std::string& ch, const std::string& fontname,
                       const TRect& box, double degrees = 0);
    // TopTextOut spread to `width` by extra spacing between the characters.
    void StretchText(Canvas& canvas, int32_t x, int32_t y, int32_t width, const std::string& s);
    // text + " [" + bracketText + "]" with the bracketed part in blue (kept in the font colour
    // when that is white or grey).
    void BracketText(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                     const std::string& bracketText);
    void VcentredBracketText(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                             const std::string& bracketText);
    [[nodiscard]] static int32_t BracketTextWidth(const Canvas& canvas, const std::string& text,
                                                  const std::string& bracketText);
    // Paragraphs (split at "|" or at line breaks) word-wrapped into `width`; answers the height
    // and sets lastWordWrapWidth. Draws only when drawit.
    int32_t WordWrap(Canvas& canvas, int32_t x, int32_t y, int32_t width,
                     const std::string& caption, bool drawit = true, double lineSpacing = 1.5);

    // ---- text measurement
    [[nodiscard]] int32_t TextWidth(const std::string& fontname, int32_t fontsize,
                                    const std::string& s);
    // The reference canvas with the font and size (points).
    Canvas& refCanvas(const std::string& fontname, int32_t fontsize);
    // Width and Round(V).
    [[nodiscard]] plat::gfx::TSize TextExtent(const std::string& fontname, int32_t fontsize,
                                              const std::string& s);
    [[nodiscard]] plat::gfx::TSize TextExtent(Canvas& canvas, const std::string& s);
    // The ink box (device pixels) of s drawn at (x, y) with the canvas's alignment; nothing is
    // painted. Turned by `rotation` radians (clockwise) when it is not 0.
    TRect TextExtent(Canvas& canvas, int32_t x, int32_t y, const std::string& s, TRect& box);
    TRect TextExtent(Canvas& canvas, int32_t x, int32_t y, const std::string& s, double rotation,
                     TRect& box);

    // ---- captions beside a box. Each is drawn with the background mode of `opaque`.
    void CaptionL(Canvas& canvas, const TRect& box, const std::string& caption, TColor colour = -1);
    void CaptionR(Canvas& canvas, const TRect& box, const std::string& caption);
    void CaptionT(Canvas& canvas, const TRect& box, const std::string& caption);
    void CaptionB(Canvas& canvas, const TRect& box, const std::string& caption);

    // ---- captions beside a control, on its bounds, drawn only for an assigned, visible control
    // (CaptionR with a colour: for any assigned one). Black while the control (for CaptionL also
    // its parent) is enabled, grey (192, 192, 192) while not; CaptionB keeps the font colour of
    // an enabled control. The font colour is black again afterwards where the control was
    // disabled, and always after CaptionL and the coloured CaptionR.
    void CaptionL(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption);
    // The box moved down by yoffset.
    void CaptionL(Canvas& canvas, int32_t yoffset, const plat::ui::TControl* c,
                  const std::string& caption);
    void CaptionL(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                  TColor colour);
    void CaptionR(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption);
    void CaptionR(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                  TColor colour);
    void CaptionT(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption);
    void CaptionT(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                  TColor colour);
    void CaptionB(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption);
    // Right-aligned left of the control, centred on its first 2 x font size pixels, with a second
    // line below (when not empty) at the same x; `colour` while enabled, else grey.
    void CaptionLT(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                   const std::string& caption2 = "", TColor colour = 0);

    // ---- the strips beside a control, invalidated without erasing so that their captions are
    // drawn again. refreshL/R: in window `win` (a handle), from x = 0 to the control's left, or
    // from its right to its right + 500, over its height; nothing for an invisible control.
    // InvalidateL/R: in the control's parent, from the parent's left edge to the control's left,
    // or from its right to the parent's width, over the control's height.
    static void refreshL(uintptr_t win, const plat::ui::TControl* c);
    static void refreshR(uintptr_t win, const plat::ui::TControl* c);
    static void InvalidateL(const plat::ui::TControl* c);
    static void InvalidateR(const plat::ui::TControl* c);

    // ---- text at an angle and along arcs (TfontMan_arc.cpp). Angles in radians, clockwise on
    // the screen; on a circle, direction 0 points up from the centre.
    void AngleText(Canvas& canvas, int32_t cx, int32_t cy, int32_t hjustify, int32_t vjustify,
                   double angle, double gapPercent, const std::string& s);
    void Arctext3(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle, double gap,
                  double maxAngularExtent, const std::string& s, bool invert);
    void Arctext2(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle, double gap,
                  const std::string& s, bool invert);
    void ArcText(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle, double gap,
                 const std::string& s);
    void ArcText(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle, double gap,
                 const std::string& s, bool invert);
    void Arctext(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle, double gap,
                 const std::string& s, const std::string& prefix, const std::string& prefixfont,
                 bool invert = false);
    void Arctext(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle,
                 const std::vector<double>& gaps, const std::string& s, bool invert);

private:
    void build(std::vector<std::string> names);
    void rebuildIds();
    [[nodiscard]] TfontRec* cached(const std::string& fontname) const;
    // The reference canvas (a 1 x 1 bitmap at the screen's pixel density), made on first use.
    Canvas& refCv();
    // Draws the text itself at (x, y), one character at a time in charAtt's colours and styles
    // when charAtt has an entry per character.
    void drawText(Canvas& canvas, int32_t x, int32_t y, const std::string& s);
    // Shared part of TopTextOut, BaseTextOut and VCentredText.
    enum class Place { Top, Base, Middle };
    void placedText(Canvas& canvas, int32_t x, int32_t y, const std::string& s, TColor highlight,
                    int32_t highlightWidth, Place place);
    void drawBracketed(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                       const std::string& bracketText, bool centred);
    // One character of the older arc layouts: its capitals centred on the circle point of
    // direction dir, turned by dir (and half a turn when not upright).
    void arcCharacter(Canvas& canvas, int32_t cx, int32_t cy, double radius, double dir,
                      bool upright, const std::string& ch);

    plat::TStringList ffonts;
    std::vector<int32_t> ffontId;
    std::string fsans;
    std::unique_ptr<plat::gfx::Bitmap> refbm;
    std::unique_ptr<plat::gfx::DC> refdc_;
    std::unique_ptr<Canvas> refcv_;
    // Owns the TfontRec objects the entries of ffonts point to.
    std::vector<std::unique_ptr<TfontRec>> recs_;
};

} // namespace qv
