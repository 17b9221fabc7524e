#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::plat::gfx {

class Bitmap;
class Canvas;
class DC;

// The class library's drawing vocabulary: pen styles and mixes, brush styles, font styles.
enum class TPenStyle {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
    psUserStyle,
    psAlternate
};
enum class TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum class TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum class TFillStyle { fsSurface, fsBorder };

// A font style set, one bit per style in the order bold, italic, underline, strike-out (the
// memory form of the class library's set, as stored styles keep it).
using TFontStyles = uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// The result of the classic MulDiv: a x b / c rounded to the nearest integer, halves away from
// zero; -1 when c is 0. Font sizes and heights convert through it as the class library does.
[[nodiscard]] int32_t mulDiv(int32_t a, int32_t b, int32_t c);

// The canvas's pen: colour, width, style and mix. A change is selected into the canvas's DC at
// once. Defaults: black, width 1, solid, copy.
class TPen {
public:
    TPen(const TPen&) = delete;
    TPen& operator=(const TPen&) = delete;

    [[nodiscard]] int32_t color() const { return color_; }
    void setColor(int32_t colour);
    [[nodiscard]] int32_t width() const { return width_; }
    // A negative width is ignored.
    void setWidth(int32_t width);
    [[nodiscard]] TPenStyle style() const { return style_; }
    void setStyle(TPenStyle style);
    [[nodiscard]] TPenMode mode() const { return mode_; }
    void setMode(TPenMode mode);
    // The pen as the DC takes it. setHandle installs a pen made elsewhere (extended pens with
    // caps, joins or user styles); its colour and width become the properties, and it stays in
    // use until a property changes.
    [[nodiscard]] Pen handle() const;
    void setHandle(const Pen& pen);
    void assign(const TPen& source);

private:
    friend class Canvas;
    explicit TPen(Canvas& owner) : owner_(owner) {}
    void changed();

    Canvas& owner_;
    int32_t color_ = 0;
    int32_t width_ = 1;
    TPenStyle style_ = TPenStyle::psSolid;
    TPenMode mode_ = TPenMode::pmCopy;
    std::optional<Pen> handle_;
};

// The canvas's brush: colour and style. It also gives text its background: a solid brush makes
// the background mode OPAQUE in the brush colour, any other style TRANSPARENT. A change is
// selected into the DC at once; giving a bsClear brush a colour makes it bsSolid. Defaults:
// white, solid.
class TBrush {
public:
    TBrush(const TBrush&) = delete;
    TBrush& operator=(const TBrush&) = delete;

    [[nodiscard]] int32_t color() const { return color_; }
    void setColor(int32_t colour);
    [[nodiscard]] TBrushStyle style() const { return style_; }
    void setStyle(TBrushStyle style);
    [[nodiscard]] Brush handle() const;
    void assign(const TBrush& source);

private:
    friend class Canvas;
    explicit TBrush(Canvas& owner) : owner_(owner) {}
    void changed();

    Canvas& owner_;
    int32_t color_ = 0xFFFFFF;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

// The canvas's font: a logical font described by name, height, style, character set,
// orientation, quality and pitch, and the text colour. The height is in pixels (negative: the
// character height; positive: the cell height); the size is in points through `pixelsPerInch`,
// which the canvas takes from its DC's LOGPIXELSY: size = -MulDiv(height, 72, ppi) and height =
// -MulDiv(size, ppi, 72). A change creates the font and selects it into the DC at once (fonts
// are cached below, so this is cheap). Defaults: Tahoma, height -11, black, no style,
// DEFAULT_CHARSET, orientation 0, DEFAULT_QUALITY, 96 pixels per inch.
class TFont {
public:
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(const std::string& name);
    [[nodiscard]] int32_t height() const { return height_; }
    void setHeight(int32_t height);
    [[nodiscard]] int32_t size() const;
    void setSize(int32_t points);
    [[nodiscard]] TFontStyles style() const { return style_; }
    void setStyle(TFontStyles style);
    [[nodiscard]] int32_t color() const { return color_; }
    void setColor(int32_t colour);
    [[nodiscard]] uint8_t charset() const { return charset_; }
    void setCharset(uint8_t charset);
    // Tenths of a degree, counter-clockwise; used as both escapement and orientation.
    [[nodiscard]] int32_t orientation() const { return orientation_; }
    void setOrientation(int32_t tenths);
    [[nodiscard]] uint8_t quality() const { return quality_; }
    void setQuality(uint8_t quality);
    [[nodiscard]] uint8_t pitch() const { return pitch_; }
    void setPitch(uint8_t pitchAndFamily);
    [[nodiscard]] int32_t pixelsPerInch() const { return ppi_; }
    // Keeps the height (so the size in points changes).
    void setPixelsPerInch(int32_t ppi);

    // The font as the DC takes it (null only when no face at all exists). setHandle installs a
    // font made elsewhere (turned fonts); the properties follow its description, and it stays
    // in use until a property changes.
    [[nodiscard]] HFONT handle() const;
    void setHandle(HFONT font);
    // Copies every property but pixelsPerInch. The height is copied, not the size, so that the
    // same text measures the same number of pixels on both canvases.
    void assign(const TFont& source);

private:
    friend class Canvas;
    explicit TFont(Canvas& owner) : owner_(owner) {}
    void changed();
    void colourChanged();
    [[nodiscard]] LogFont describe() const;

    Canvas& owner_;
    std::string name_ = "Tahoma";
    int32_t height_ = -11;
    TFontStyles style_ = 0;
    int32_t color_ = 0;
    uint8_t charset_ = DEFAULT_CHARSET;
    int32_t orientation_ = 0;
    uint8_t quality_ = DEFAULT_QUALITY;
    uint8_t pitch_ = DEFAULT_PITCH;
    int32_t ppi_ = 96;
    mutable HFONT handle_;
};

// The class library's canvas over a DC (borrowed): pen, brush and font properties that are kept
// selected in the DC, and the drawing calls in logical coordinates. Without a DC every drawing
// and measuring call first gives createHandle() the chance to set one, and throws
// std::logic_error ("Canvas does not allow drawing") when it does not.
//
// After code changed the DC's objects behind the canvas's back (SelectObject, RestoreDC),
// refresh() selects the canvas's pen, brush and font, their colours and the pen mix again.
class Canvas : public TObject {
public:
    QV_CLASS_NAMES(Canvas, "gfx")

    Canvas();
    explicit Canvas(DC* dc);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() override;

    // The DC drawn on (null for none). Setting one selects the pen, brush and font into it and
    // takes the font's pixels per inch from its LOGPIXELSY.
    [[nodiscard]] DC* handle() const { return dc_; }
    void setHandle(DC* dc);
    [[nodiscard]] bool handleAllocated() const { return dc_ != nullptr; }
    void refresh();

    [[nodiscard]] TPen& pen() { return pen_; }
    [[nodiscard]] const TPen& pen() const { return pen_; }
    [[nodiscard]] TBrush& brush() { return brush_; }
    [[nodiscard]] const TBrush& brush() const { return brush_; }
    [[nodiscard]] TFont& font() { return font_; }
    [[nodiscard]] const TFont& font() const { return font_; }
    // The raster operation of draw, stretchDraw and copyRect; SRCCOPY at first.
    [[nodiscard]] uint32_t copyMode() const { return copyMode_; }
    void setCopyMode(uint32_t rop) { copyMode_ = rop; }

    // ---- lines and shapes (pen outline, brush inside)
    [[nodiscard]] TPoint penPos() const;
    void setPenPos(TPoint p);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void polyline(std::span<const TPoint> pts);
    void polygon(std::span<const TPoint> pts);
    void polyBezier(std::span<const TPoint> pts);
    void rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void rectangle(const TRect& r);
    void ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void ellipse(const TRect& r);
    void roundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
             int32_t y4);
    void pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
             int32_t y4);
    void chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
               int32_t y4);
    // With the brush only, whatever the pen and mix.
    void fillRect(const TRect& r);
    // A one-pixel frame in the brush.
    void frameRect(const TRect& r);
    // FLOODFILLBORDER (fsBorder) or FLOODFILLSURFACE (fsSurface) with the brush.
    void floodFill(int32_t x, int32_t y, int32_t colour, TFillStyle style);

    // ---- pixels: the colour (CLR_INVALID where it cannot be read) and SetPixel
    [[nodiscard]] int32_t pixels(int32_t x, int32_t y) const;
    void setPixels(int32_t x, int32_t y, int32_t colour);

    // ---- text. textOut draws at (x, y) with the DC's alignment and background; outside
    // update-current-position mode the pen position then moves to (x + the text's width, y).
    void textOut(int32_t x, int32_t y, std::string_view text);
    // Clipped to r; the rectangle is filled with the brush colour first unless the brush style
    // is bsClear.
    void textRect(const TRect& r, int32_t x, int32_t y, std::string_view text);
    // The advance (with the DC's character extra) and the cell height, exactly as textOut
    // draws them.
    [[nodiscard]] TSize textExtent(std::string_view text) const;
    [[nodiscard]] int32_t textWidth(std::string_view text) const;
    [[nodiscard]] int32_t textHeight(std::string_view text) const;

    // ---- bitmaps. A Mono1 source draws its 0 bits black and its 1 bits white. stretchDraw
    // stretches colour sources COLORONCOLOR unless the DC is set to HALFTONE.
    void draw(int32_t x, int32_t y, const Bitmap& bm);
    void stretchDraw(const TRect& r, const Bitmap& bm);
    // StretchBlt from another canvas's DC with copyMode and the DC's stretch mode.
    void copyRect(const TRect& dest, const Canvas& source, const TRect& sourceRect);

    // The visible area in logical units.
    [[nodiscard]] TRect clipRect() const;

protected:
    // Called when a drawing or measuring call finds no DC; a canvas that makes its own DC (a
    // control's, outside paint) sets it here. The base class has none to make.
    virtual void createHandle() {}

private:
    friend class TPen;
    friend class TBrush;
    friend class TFont;
    DC& need() const;
    void selectPen();
    void selectBrush();
    void selectFont();
    void selectTextColour();
    void blitBitmap(const TRect& r, const Bitmap& bm, bool stretch);

    DC* dc_ = nullptr;
    TPen pen_{*this};
    TBrush brush_{*this};
    TFont font_{*this};
    uint32_t copyMode_ = SRCCOPY;
};

} // namespace qv::plat::gfx
