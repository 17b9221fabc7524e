/*
 * A drawing front end over a DC: pen, brush and font objects hold the settings, and the canvas
 * pushes them into the DC. A change to a drawing attribute ends in a call to the owner's matching
 * select method, which does nothing while no DC is attached. Attaching one through setHandle
 * pushes everything again, so settings made earlier still count. Drawing and measuring calls get
 * their DC from need(), which asks createHandle for one when none is there and throws if none
 * results.
 */
#include "platform/gfx/Canvas.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"

#include <limits>
#include <stdexcept>

namespace qv::plat::gfx {

namespace {

int penStyleCode(TPenStyle s) {
    switch (s) {
    case TPenStyle::psSolid:
        return PS_SOLID;
    case TPenStyle::psDash:
        return PS_DASH;
    case TPenStyle::psDot:
        return PS_DOT;
    case TPenStyle::psDashDot:
        return PS_DASHDOT;
    case TPenStyle::psDashDotDot:
        return PS_DASHDOTDOT;
    case TPenStyle::psClear:
        return PS_NULL;
    case TPenStyle::psInsideFrame:
        return PS_INSIDEFRAME;
    case TPenStyle::psUserStyle:
        return PS_USERSTYLE;
    case TPenStyle::psAlternate:
        return PS_ALTERNATE;
    }
    // Reached when the value is none of the enumerators; a plain solid pen is the fallback.
    return PS_SOLID;
}

// The reverse of penStyleCode. The mask strips the other bits a pen style may carry, such as end
// caps and joins, and an unknown style reads as solid.
TPenStyle penStyleOf(int code) {
    switch (code & PS_STYLE_MASK) {
    case PS_DASH:
        return TPenStyle::psDash;
    case PS_DOT:
        return TPenStyle::psDot;
    case PS_DASHDOT:
        return TPenStyle::psDashDot;
    case PS_DASHDOTDOT:
        return TPenStyle::psDashDotDot;
    case PS_NULL:
        return TPenStyle::psClear;
    case PS_INSIDEFRAME:
        return TPenStyle::psInsideFrame;
    case PS_USERSTYLE:
        return TPenStyle::psUserStyle;
    case PS_ALTERNATE:
        return TPenStyle::psAlternate;
    default:
        return TPenStyle::psSolid;
    }
}

// Translates the pen mode to the DC's binary raster operation; a value outside the enumeration
// falls back to plain copying.
int rop2Of(TPenMode m) {
    switch (m) {
    case TPenMode::pmBlack:
        return R2_BLACK;
    case TPenMode::pmWhite:
        return R2_WHITE;
    case TPenMode::pmNop:
        return R2_NOP;
    case TPenMode::pmNot:
        return R2_NOT;
    case TPenMode::pmCopy:
        return R2_COPYPEN;
    case TPenMode::pmNotCopy:
        return R2_NOTCOPYPEN;
    case TPenMode::pmMergePenNot:
        return R2_MERGEPENNOT;
    case TPenMode::pmMaskPenNot:
        return R2_MASKPENNOT;
    case TPenMode::pmMergeNotPen:
        return R2_MERGENOTPEN;
    case TPenMode::pmMaskNotPen:
        return R2_MASKNOTPEN;
    case TPenMode::pmMerge:
        return R2_MERGEPEN;
    case TPenMode::pmNotMerge:
        return R2_NOTMERGEPEN;
    case TPenMode::pmMask:
        return R2_MASKPEN;
    case TPenMode::pmNotMask:
        return R2_NOTMASKPEN;
    case TPenMode::pmXor:
        return R2_XORPEN;
    case TPenMode::pmNotXor:
        return R2_NOTXORPEN;
    }
    return R2_COPYPEN;
}

} // namespace

// Computes a * b / c, rounded to nearest with halves away from zero. A zero divisor or a result
// outside 32 bits gives -1, which can also be a true quotient. Example: 11 * 96 / 72 is 14 with
// remainder 48, and since 96 >= 72 it becomes 15.
int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return -1;
    // The product of two 32-bit values is at most 2^62 in size, so it fits.
    const int64_t n = int64_t{a} * int64_t{b};
    int64_t q = n / c;
    const int64_t r = n % c;
    const int64_t absR = r < 0 ? -r : r;
    // Widened before negating, because the smallest int32_t cannot be negated in 32 bits.
    const int64_t absC = c < 0 ? -int64_t{c} : int64_t{c};
    // The direction comes from the signs of n and c and not from q, which may already be 0: for -1
    // / 2, q is 0 and r is -1, and the result is -1.
    if (2 * absR >= absC)
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int32_t>(q);
}

// ---- TPen

void TPen::setColor(int32_t colour) {
    color_ = colour;
    changed();
}

void TPen::setWidth(int32_t width) {
    // A negative width is ignored and the current pen stays in place.
    if (width < 0)
        return;
    width_ = width;
    changed();
}

void TPen::setStyle(TPenStyle style) {
    style_ = style;
    changed();
}

void TPen::setMode(TPenMode mode) {
    mode_ = mode;
    // The mix is DC state, not part of the pen: the installed pen stays.
    owner_.selectPen();
}

Pen TPen::handle() const {
    // A pen given through setHandle wins over the fields until a change of colour, width or style
    // drops it.
    if (handle_)
        return *handle_;
    return Pen::create(penStyleCode(style_), width_, color_);
}

// Takes over a ready-made pen and copies its values into the fields so that they can be read back.
// The fields are set directly, since the setters would go through changed() and throw handle_ away
// again.
void TPen::setHandle(const Pen& pen) {
    handle_ = pen;
    color_ = pen.colour;
    width_ = pen.width;
    style_ = penStyleOf(pen.style);
    owner_.selectPen();
}

void TPen::assign(const TPen& source) {
    color_ = source.color_;
    width_ = source.width_;
    style_ = source.style_;
    mode_ = source.mode_;
    // Copying the installed pen too keeps details that the three fields cannot express. The owner
    // is not copied, so the pen goes on serving its own canvas.
    handle_ = source.handle_;
    owner_.selectPen();
}

void TPen::changed() {
    // Must come before selectPen, which asks handle() for the pen and would otherwise get the old
    // one.
    handle_.reset();
    owner_.selectPen();
}

// ---- TBrush

void TBrush::setColor(int32_t colour) {
    color_ = colour;
    // Giving a clear brush a colour makes it solid, as the class library does.
    if (style_ == TBrushStyle::bsClear)
        style_ = TBrushStyle::bsSolid;
    changed();
}

void TBrush::setStyle(TBrushStyle style) {
    style_ = style;
    changed();
}

// Builds a new brush from colour and style at each call; nothing is cached, so changed() has
// nothing to drop.
Brush TBrush::handle() const {
    switch (style_) {
    case TBrushStyle::bsSolid:
        return Brush::solid(color_);
    case TBrushStyle::bsClear:
        return Brush::null();
    case TBrushStyle::bsHorizontal:
        return Brush::hatched(HS_HORIZONTAL, color_);
    case TBrushStyle::bsVertical:
        return Brush::hatched(HS_VERTICAL, color_);
    case TBrushStyle::bsFDiagonal:
        return Brush::hatched(HS_FDIAGONAL, color_);
    case TBrushStyle::bsBDiagonal:
        return Brush::hatched(HS_BDIAGONAL, color_);
    case TBrushStyle::bsCross:
        return Brush::hatched(HS_CROSS, color_);
    case TBrushStyle::bsDiagCross:
        return Brush::hatched(HS_DIAGCROSS, color_);
    }
    return Brush::solid(color_);
}

void TBrush::assign(const TBrush& source) {
    color_ = source.color_;
    style_ = source.style_;
    changed();
}

void TBrush::changed() {
    owner_.selectBrush();
}

// ---- TFont

void TFont::setName(const std::string& name) {
    name_ = name;
    changed();
}

void TFont::setHeight(int32_t height) {
    height_ = height;
    changed();
}

int32_t TFont::size() const {
    // A negative height means character height in pixels, hence the sign change. At 96 pixels per
    // inch a height of -13 gives -936 / 96, rounded to -10, so the size is 10.
    return -mulDiv(height_, 72, ppi_);
}

void TFont::setSize(int32_t points) {
    // The inverse of size(): 10 points at 96 pixels per inch are 960 / 72, rounded to 13, stored
    // as -13.
    setHeight(-mulDiv(points, ppi_, 72));
}

void TFont::setStyle(TFontStyles style) {
    // Bits outside the four known styles are dropped.
    style_ = style & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
    changed();
}

void TFont::setColor(int32_t colour) {
    color_ = colour;
    // Colour is not part of a LogFont, so the cached font stays valid and just the text colour is
    // sent on.
    colourChanged();
}

void TFont::setCharset(uint8_t charset) {
    charset_ = charset;
    changed();
}

void TFont::setOrientation(int32_t tenths) {
    orientation_ = tenths;
    changed();
}

void TFont::setQuality(uint8_t quality) {
    quality_ = quality;
    changed();
}

void TFont::setPitch(uint8_t pitchAndFamily) {
    pitch_ = pitchAndFamily;
    changed();
}

void TFont::setPixelsPerInch(int32_t ppi) {
    // This changes the conversion between points and pixels, not the stored height, so the font
    // need not be rebuilt. Zero and negative values are ignored, which also keeps size() from
    // dividing by zero.
    if (ppi > 0)
        ppi_ = ppi;
}

LogFont TFont::describe() const {
    LogFont lf;
    lf.height = height_;
    // Zero leaves the character width to the font's own proportions.
    lf.width = 0;
    // The baseline and the characters are turned by the same angle, in tenths of a degree.
    lf.escapement = orientation_;
    lf.orientation = orientation_;
    lf.weight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.italic = (style_ & fsItalic) != 0;
    lf.underline = (style_ & fsUnderline) != 0;
    lf.strikeOut = (style_ & fsStrikeOut) != 0;
    lf.charSet = charset_;
    lf.outPrecision = OUT_DEFAULT_PRECIS;
    lf.clipPrecision = CLIP_DEFAULT_PRECIS;
    lf.quality = quality_;
    lf.pitchAndFamily = pitch_;
    lf.faceName = name_;
    return lf;
}

HFONT TFont::handle() const {
    // Created on first use and kept until changed() drops it, so repeated selections of unchanged
    // settings reuse one font.
    if (!handle_)
        handle_ = Font::create(describe());
    return handle_;
}

void TFont::setHandle(HFONT font) {
    // A null font means going back to one built from the current fields.
    if (!font) {
        changed();
        return;
    }
    const LogFont& lf = font->logFont();
    name_ = lf.faceName;
    height_ = lf.height;
    style_ = 0;
    // Bold is a single flag here, so a weight of 600 reads as not bold. The installed font keeps
    // its real weight until a setter replaces it with one built from the fields.
    if (lf.weight >= FW_BOLD)
        style_ |= fsBold;
    if (lf.italic)
        style_ |= fsItalic;
    if (lf.underline)
        style_ |= fsUnderline;
    if (lf.strikeOut)
        style_ |= fsStrikeOut;
    charset_ = lf.charSet;
    orientation_ = lf.escapement;
    quality_ = lf.quality;
    pitch_ = lf.pitchAndFamily;
    // Moved in after the fields have been read through lf. Colour is left alone, since the font
    // carries none.
    handle_ = std::move(font);
    owner_.selectFont();
}

void TFont::assign(const TFont& source) {
    name_ = source.name_;
    height_ = source.height_;
    style_ = source.style_;
    color_ = source.color_;
    charset_ = source.charset_;
    orientation_ = source.orientation_;
    quality_ = source.quality_;
    pitch_ = source.pitch_;
    // Shares the source's font, if it has made one, instead of creating a second. The pixels per
    // inch are not copied, so the same height can mean another point size on this canvas.
    handle_ = source.handle_;
    owner_.selectFont();
}

void TFont::changed() {
    handle_.reset();
    owner_.selectFont();
}

void TFont::colourChanged() {
    owner_.selectTextColour();
}

// ---- Canvas

Canvas::Canvas() = default;

Canvas::Canvas(DC* dc) {
    setHandle(dc);
}

Canvas::~Canvas() = default;

void Canvas::setHandle(DC* dc) {
    // A null DC detaches the canvas; the settings remain and are sent to the next DC.
    dc_ = dc;
    if (!dc_)
        return;
    // Takes the vertical resolution, as font sizes are heights.
    font_.setPixelsPerInch(dc_->getDeviceCaps(LOGPIXELSY));
    refresh();
}

void Canvas::refresh() {
    if (!dc_)
        return;
    selectPen();
    selectBrush();
    selectFont();
}

DC& Canvas::need() const {
    // Measuring calls are const, but making the DC they need changes no visible state.
    if (!dc_)
        const_cast<Canvas*>(this)->createHandle();
    // createHandle is expected to attach a DC; if there is still none, drawing is refused with an
    // exception and no null pointer is used.
    if (!dc_)
        throw std::logic_error("Canvas does not allow drawing");
    return *dc_;
}

void Canvas::selectPen() {
    if (!dc_)
        return;
    dc_->selectPen(pen_.handle());
    // The mix is set along with the pen, so this one call covers both pen changes and mode
    // changes.
    dc_->setROP2(rop2Of(pen_.mode()));
}

void Canvas::selectBrush() {
    if (!dc_)
        return;
    dc_->selectBrush(brush_.handle());
    // The brush colour doubles as the DC's background colour. With a solid brush, text is
    // therefore painted on a ground of that colour; with a clear or hatched brush the mode is
    // transparent and what lies beneath shows through.
    dc_->setBkColor(brush_.color());
    dc_->setBkMode(brush_.style() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT);
}

void Canvas::selectFont() {
    if (!dc_)
        return;
    // The qualifier is needed: inside the class, the plain name finds the member selectFont, not
    // the free function.
    gfx::selectFont(*dc_, font_.handle());
    selectTextColour();
}

void Canvas::selectTextColour() {
    if (dc_)
        dc_->setTextColor(font_.color());
}

// ---- lines and shapes

TPoint Canvas::penPos() const {
    return need().currentPosition();
}

void Canvas::setPenPos(TPoint p) {
    need().moveTo(p.x, p.y);
}

void Canvas::moveTo(int32_t x, int32_t y) {
    need().moveTo(x, y);
}

void Canvas::lineTo(int32_t x, int32_t y) {
    need().lineTo(x, y);
}

void Canvas::polyline(std::span<const TPoint> pts) {
    need().polyline(pts);
}

void Canvas::polygon(std::span<const TPoint> pts) {
    need().polygon(pts);
}

void Canvas::polyBezier(std::span<const TPoint> pts) {
    need().polyBezier(pts);
}

void Canvas::rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    need().rectangle(x1, y1, x2, y2);
}

void Canvas::rectangle(const TRect& r) {
    rectangle(r.left, r.top, r.right, r.bottom);
}

void Canvas::ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    need().ellipse(x1, y1, x2, y2);
}

void Canvas::ellipse(const TRect& r) {
    ellipse(r.left, r.top, r.right, r.bottom);
}

void Canvas::roundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    need().roundRect(x1, y1, x2, y2, x3, y3);
}

void Canvas::arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                 int32_t y4) {
    need().arc(x1, y1, x2, y2, x3, y3, x4, y4);
}

void Canvas::pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                 int32_t y4) {
    need().pie(x1, y1, x2, y2, x3, y3, x4, y4);
}

void Canvas::chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                   int32_t x4, int32_t y4) {
    need().chord(x1, y1, x2, y2, x3, y3, x4, y4);
}

void Canvas::fillRect(const TRect& r) {
    // The brush is passed along explicitly, built from the current settings, as this call takes it
    // as an argument.
    need().fillRect(r, brush_.handle());
}

void Canvas::frameRect(const TRect& r) {
    need().frameRect(r, brush_.handle());
}

void Canvas::floodFill(int32_t x, int32_t y, int32_t colour, TFillStyle style) {
    // Surface fills the area that has the given colour; border fills outward until it meets that
    // colour.
    need().extFloodFill(x, y, colour,
                        style == TFillStyle::fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
}

// ---- pixels

int32_t Canvas::pixels(int32_t x, int32_t y) const {
    return need().getPixel(x, y);
}

void Canvas::setPixels(int32_t x, int32_t y, int32_t colour) {
    need().setPixel(x, y, colour);
}

// ---- text

void Canvas::textOut(int32_t x, int32_t y, std::string_view text) {
    DC& dc = need();
    gfx::textOut(dc, x, y, text);
    // With TA_UPDATECP set the DC moves the current position itself. Otherwise it is moved here to
    // the right of the text: 30 pixels of text written at x = 10 leave it at 40, with y unchanged.
    if ((dc.textAlign() & TA_UPDATECP) == 0)
        dc.moveTo(x + textWidth(text), y);
}

void Canvas::textRect(const TRect& r, int32_t x, int32_t y, std::string_view text) {
    uint32_t options = ETO_CLIPPED;
    // Unless the brush is clear, the whole rectangle is filled with the background colour first,
    // which selectBrush has set to the brush colour. This holds for hatched brushes too, though
    // their background mode is transparent.
    if (brush_.style() != TBrushStyle::bsClear)
        options |= ETO_OPAQUE;
    extTextOut(need(), x, y, options, &r, text);
}

TSize Canvas::textExtent(std::string_view text) const {
    TSize s;
    getTextExtentPoint32(need(), text, s);
    return s;
}

int32_t Canvas::textWidth(std::string_view text) const {
    return textExtent(text).cx;
}

int32_t Canvas::textHeight(std::string_view text) const {
    return textExtent(text).cy;
}

// ---- bitmaps

void Canvas::blitBitmap(const TRect& r, const Bitmap& bm, bool stretch) {
    // Fetched before the empty test, so a canvas that cannot draw throws even for an empty bitmap.
    DC& dc = need();
    if (bm.empty())
        return;
    // The source DC only reads the bitmap.
    DC src(const_cast<Bitmap*>(&bm));
    const bool mono = bm.format() == PixelFormat::Mono1;
    int32_t oldText = 0;
    int32_t oldBk = 0;
    // A monochrome source takes its colours from the target DC: 0 bits the text colour, 1 bits the
    // background colour. Black and white are set for the transfer so that the font and brush
    // colours do not tint the picture; both are put back below.
    if (mono) {
        oldText = dc.setTextColor(0x000000);
        oldBk = dc.setBkColor(0xFFFFFF);
    }
    // Zero means that the stretch mode was not touched and needs no restoring.
    int oldMode = 0;
    // COLORONCOLOR drops surplus rows and columns instead of combining them, which would distort
    // colours. A HALFTONE mode set by the caller is respected, and monochrome sources use whatever
    // mode the DC has.
    if (stretch && !mono && dc.stretchBltMode() != HALFTONE)
        oldMode = dc.setStretchBltMode(COLORONCOLOR);
    // Stretching fits the whole bitmap into r. The plain copy takes just the top left corner from
    // r and the size from the bitmap.
    if (stretch)
        dc.stretchBlt(r.left, r.top, r.width(), r.height(), &src, 0, 0, bm.width(), bm.height(),
                      copyMode_);
    else
        dc.bitBlt(r.left, r.top, bm.width(), bm.height(), &src, 0, 0, copyMode_);
    if (oldMode != 0)
        dc.setStretchBltMode(oldMode);
    if (mono) {
        dc.setTextColor(oldText);
        dc.setBkColor(oldBk);
    }
}

void Canvas::draw(int32_t x, int32_t y, const Bitmap& bm) {
    blitBitmap(Bounds(x, y, bm.width(), bm.height()), bm, false);
}

void Canvas::stretchDraw(const TRect& r, const Bitmap& bm) {
    blitBitmap(r, bm, true);
}

// Uses this canvas's copy mode, and scales when the two rectangles differ in size. Unlike
// blitBitmap it leaves the stretch mode and colours of the DC as they are. Either canvas may have
// its DC created by need() here.
void Canvas::copyRect(const TRect& dest, const Canvas& source, const TRect& sourceRect) {
    DC& dc = need();
    const DC& src = source.need();
    dc.stretchBlt(dest.left, dest.top, dest.width(), dest.height(), &src, sourceRect.left,
                  sourceRect.top, sourceRect.width(), sourceRect.height(), copyMode_);
}

TRect Canvas::clipRect() const {
    TRect r;
    need().getClipBox(r);
    return r;
}

} // namespace qv::plat::gfx
