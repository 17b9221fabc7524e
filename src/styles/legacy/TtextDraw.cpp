/*
 * Draws text on a canvas, straight or along a curve, with halo, fading and outline, and records
 * the box it covers. Draw scales the height and then takes one of two paths: prepareStraight and
 * showtext for a line or block, or doCurveText for letters placed one by one. Both share t and
 * temp: saveUnder must copy the background into temp before a halo or faded text is drawn, because
 * later blends mix that copy back over t. On the straight path the order is halo, letters, fade,
 * outline, each lying over the one before. Tiny texts leave early through doMiniLine.
 */
#include "styles/legacy/TtextDraw.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "geometry/Tsinuous.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Region.h"
#include "platform/sys/TStringList.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace qv::r_style {

using plat::round32;
using plat::gfx::Canvas;
using plat::gfx::SRCCOPY;
using plat::gfx::TA_BASELINE;
using plat::gfx::TA_CENTER;
using plat::gfx::TA_LEFT;
using plat::gfx::TRANSPARENT;

namespace {

// The low byte of a TColor is red, so this value is full red plus full green.
constexpr TColor kYellow = 0x00FFFF;

plat::gfx::TFontStyles styleOf(bool bold, bool italic, bool underline) {
    plat::gfx::TFontStyles s = 0;
    if (bold)
        s |= plat::gfx::fsBold;
    if (italic)
        s |= plat::gfx::fsItalic;
    if (underline)
        s |= plat::gfx::fsUnderline;
    return s;
}

// The font height that gives h visible pixels in the canvas's font.
int32_t heightFor(Canvas& cv, double h) {
    // Without a font manager the height goes in negative, which Windows fonts read as the height
    // of the characters and not of the whole line cell.
    return fontman ? fontman->fontHeight(cv, h) : -round32(h);
}

} // namespace

TtextDraw::TtextDraw() : trans(std::make_unique<Ttrans>()) {
    if (os)
        font = os->fontname();
}

TtextDraw::~TtextDraw() = default;

void TtextDraw::clear() {
    // load falls back on clear when there is no record, possibly with no style manager either, so
    // both manager values have a built-in substitute.
    font = styleman ? styleman->defFontName : "Arial";
    bold = italic = outline = underline = false;
    colour = 0;
    opacity = 100;
    outlinecolour = 0;
    outlinewidth = 3.0;
    height = styleman ? styleman->defFontSize : 2.0;
    percentsize = 100;
}

void TtextDraw::load(const TFontData* fd) {
    // The manager's default record can be missing too, which is why the pointer is tested a second
    // time before clear takes over.
    if (!fd && styleman)
        fd = styleman->defFont.get();
    if (!fd) {
        clear();
        return;
    }
    font = fd->font;
    bold = fd->bold;
    italic = fd->italic;
    outline = fd->outline;
    underline = fd->underline;
    // The tint is worked into the colour once, here, so the drawing code can use colour and
    // outlinecolour as they stand.
    colour = r_colour::FadeColour(0xFFFFFF, fd->colour, fd->tint);
    opacity = fd->opacity;
    outlinecolour = r_colour::FadeColour(0xFFFFFF, fd->outlinecolour, fd->outlinetint);
    outlinewidth = fd->outlinewidth;
    // A height of 2.0 at 150 percent is stored as 3.0. The percentage is kept as well, because
    // Draw applies it to its own TextHeight argument and does not read this field.
    height = fd->percentSize * fd->height / 100.0;
    percentsize = fd->percentSize;
    effect = fd->effect;
}

Tblend& TtextDraw::blender() {
    if (!fblend)
        fblend = std::make_unique<Tblend>();
    return *fblend;
}

void TtextDraw::setFont(Canvas& cv) {
    cv.font().setName(font);
    // Height 100 is a measuring size that doMiniLine scales down from. Code that draws real
    // letters must set the final height after this call.
    cv.font().setHeight(100);
    cv.font().setColor(colour);
    cv.font().setStyle(styleOf(bold, italic, underline));
}

// Effects 4 to 6 get one hard stroke of at least 4 pixels, rounded up to an even width so both
// sides of the letter edge get whole pixels: size 20 gives 5, then 6. Effects 1 to 3 get a wide
// soft halo, 16 for size 20. The result follows the font now in the canvas, so the final height
// must be set first.
int32_t TtextDraw::haloWidth(Canvas& cv) const {
    const double size = std::abs(cv.font().size());
    if (effect >= 4 && effect <= 6) {
        const int32_t w = std::max(4, round32(size * 0.25));
        return w % 2 != 0 ? w + 1 : w;
    }
    if (effect >= 1 && effect <= 3)
        return round32(size * 0.8);
    return 0;
}

int32_t TtextDraw::haloCount(int32_t e) {
    // A widest stroke of 16 pixels gives 5 strokes; narrow halos still get 3 and wide ones stop at
    // 10.
    return std::clamp(e / 3, 3, 10);
}

int32_t TtextDraw::haloStep(int32_t count, bool earlier) {
    // More strokes mean more blends, so each one fades less: 10 percent at 3 strokes, 8 at 5 and 4
    // at 10. The earlier constants run from 40 down to 25, with 36 at 5 strokes.
    if (!earlier)
        return round32(10 - (6.0 * count - 18) / 7);
    if (count <= 3)
        return 40;
    if (count >= 10)
        return 25;
    return round32(40 - 15.0 * (count - 3) / 7);
}

int32_t TtextDraw::outlinePen(int32_t h) const {
    // A width in pixels wins over the relative one, which is a percentage of the text height: 3.0
    // at height 100 gives 3 pixels, and small texts still get 1.
    if (outlinePixelwidth >= 1)
        return outlinePixelwidth;
    return std::max(1, round32(h * outlinewidth / 100));
}

bool TtextDraw::prepareStraight(Canvas& cv, const Tpoints& a, int32_t h, int32_t& hjustify,
                                double& rotation, double maxgap, const std::string& value) {
    // Two points override the rotation passed in; with a single anchor the caller's angle stands.
    if (a.size() >= 2) {
        const double dy = a[1].y - a[0].y;
        const double dx = a[1].x - a[0].x;
        rotation = trig ? trig->arcTan(dy, dx) : std::atan2(dy, dx);
    }
    if (!isTextObject)
        opacity = 100;
    setFont(cv);
    foutlineWidth = 1;
    // A pixel width alone turns the outline on, and the flag is set here because showtext tests
    // just the flag. A selected text gets its outline this way.
    if (outline || outlinePixelwidth > 0) {
        outline = true;
        foutlineWidth = outlinePen(h);
        cv.pen().setColor(outlinecolour);
        cv.pen().setWidth(foutlineWidth);
    }
    if (h <= 3) {
        int32_t fh = heightFor(cv, h);
        // doMiniLine multiplies the measured width by this height, so zero would leave a line of
        // no length.
        if (fh == 0)
            fh = 1;
        doMiniLine(cv, a, fh, hjustify, rotation, value);
        return false;
    }
    // This must follow the mini line branch, which still needs the measuring height of 100.
    cv.font().setHeight(heightFor(cv, h));
    cv.handle()->setBkMode(TRANSPARENT);
    const size_t chars = plat::cpLength(value);
    // A single letter has nothing to spread, so it becomes left aligned: showtext gives
    // justification 1 no shift.
    if (chars == 1 && hjustify == 1000)
        hjustify = 1;
    // maxgap is a percentage of the text height, so 50 at height 20 adds 10 pixels after each
    // character. Draw puts the old spacing back at its end.
    if (hjustify < 3 && maxgap != 0 && chars > 1)
        cv.handle()->setTextCharacterExtra(round32(h / 100.0 * maxgap));
    return true;
}

void TtextDraw::traceText(Canvas& cv, int32_t x, int32_t y, const std::string& line) {
    plat::gfx::DC& dc = *cv.handle();
    // Between beginPath and endPath the text is recorded as outlines and not painted. Stroking
    // uses the path up, so callers trace the text again before every stroke.
    dc.beginPath();
    plat::gfx::textOut(dc, x, y, line);
    dc.endPath();
}

TRect TtextDraw::inkBox(Canvas& cv, int32_t x, int32_t y, const std::string& line,
                        int32_t penWidth) {
    TRect box;
    // With no font manager the box stays empty, and showtext then leaves out a text that needs
    // blending.
    if (fontman)
        fontman->TextExtent(cv, x, y, line, box);
    if (penWidth > 1 && !box.isEmpty()) {
        // A stroked outline reaches half its pen beyond the letters.
        const int32_t grow = (penWidth + 1) / 2;
        box.inflate(grow, grow);
    }
    return box;
}

bool TtextDraw::saveUnder(Canvas& cv) {
    // t itself is narrowed, so its size matches temp and the later blends can pair temp's origin
    // with t's top left corner.
    t = TRect::intersect(t, cv.clipRect());
    if (t.isEmpty())
        return false;
    if (!temp)
        temp = std::make_unique<TcanvasBitmap>(plat::gfx::PixelFormat::Bgr24);
    temp->setSize(t.width(), t.height());
    temp->dc().bitBlt(0, 0, t.width(), t.height(), cv.handle(), t.left, t.top, SRCCOPY);
    return true;
}

bool TtextDraw::Draw(Canvas* canvas, int32_t x, int32_t y, int32_t TextHeight,
                     const std::string& value, const TRect* pbox) {
    return Draw(canvas, Tpoints{{x, y}}, TextHeight, 0, 0, 0, value, nullptr, pbox, 0, nullptr,
                false);
}

bool TtextDraw::Draw(Canvas* canvas, const Tpoints& a, int32_t TextHeight, int32_t hjustify,
                     int32_t vjustify, double rotation, const std::string& value, Tview* view,
                     const TRect* pbox, double maxgap, const Txyvalues* original, bool justExtent) {
    if (!canvas || !canvas->handle() || a.empty())
        return false;
    Canvas& cv = *canvas;
    plat::gfx::DC& dc = *cv.handle();
    oldFont = TsavedFont{cv.font().handle(), cv.font().color()};
    const int32_t oldExtra = dc.textCharacterExtra();
    bool result = false;
    bool restore = true;
    try {
        // Selection overwrites the loaded colours with yellow letters and a black outline one
        // pixel wide. They are not put back, so load must run before the text is drawn in its own
        // style again.
        if (selected) {
            outlinecolour = 0;
            outlinePixelwidth = 1;
            colour = kYellow;
        }
        // TextHeight 20 at 150 percent gives 30. percentsize is 0 until clear or load has run,
        // which sends the text to the mini line.
        int32_t h = round32(percentsize * static_cast<double>(TextHeight) / 100);
        result = h >= 4;
        if (hjustify == 1000 && a.size() >= 2) {
            setFont(cv);
            cv.font().setHeight(heightFor(cv, h));
            // Both heights are passed on: h sets the letter spacing, while TextHeight gives the
            // offsets from the line and goes back into Draw, which scales it itself.
            doCurveText(cv, a, TextHeight, h, hjustify, vjustify, value, view, pbox, maxgap,
                        original, justExtent, false);
            if (selected)
                outlinePixelwidth = 0;
            // The curved path keeps the font it set.
            restore = false;
        } else {
            if (!prepareStraight(cv, a, h, hjustify, rotation, maxgap, value)) {
                restore = false;
            } else {
                const int32_t n = list ? list->count() : 0;
                // Lines stand 1.4 heights apart, so 3 lines of height 20 take 60 plus 16, or 76
                // pixels.
                const int32_t H = n >= 2 ? n * h + round32((n - 1) * h * 0.4) : h;
                // V is the last line's baseline measured upwards from the anchor, so half of H
                // below it centres the block. With H at 20, vjustify 100 gives 0, 150 gives -10
                // and 500 gives -20, where the text hangs below the anchor.
                int32_t V = (-H) / 2;
                if (vjustify >= 100 && vjustify <= 499)
                    V = -round32((vjustify - 100) / 100.0 * H);
                else if (vjustify >= 500 && vjustify <= 899)
                    V = -round32(((vjustify - 500) / 100.0 + 1) * H);
                int32_t B = 0;
                if (n >= 2) {
                    for (int32_t i = 0; i < n; ++i) {
                        // B is one shift for the whole block, taken from its widest line. For
                        // widths 100 and 60 with multiLineJustify 1 it is 50, so both lines start
                        // 50 pixels left of the anchor. With 2 it is -50, and showtext shifts the
                        // lines by 50 and 10 so that both end 50 pixels right of it.
                        const int32_t w = cv.textWidth((*list)[i]);
                        int32_t s = 0;
                        if (multiLineJustify == 1)
                            s = w / 2;
                        else if (multiLineJustify == 2)
                            s = (-w) / 2;
                        else if (hjustify == 0)
                            s = w / 2;
                        else if (hjustify == 2)
                            s = w;
                        if (std::abs(s) > std::abs(B))
                            B = s;
                    }
                }
                if (n >= 2) {
                    TRect all;
                    for (int32_t i = 0; i < n; ++i) {
                        // The first line gets the largest upward offset. With 3 lines of height 20
                        // and V at -38 the baselines lie at 18, -10 and -38.
                        showtext(cv, a[0].x, a[0].y, V + 1.4 * h * (n - 1 - i), B, (*list)[i], h,
                                 hjustify, rotation, pbox, justExtent);
                        // showtext overwrites fextent for each line, so the block's box is
                        // gathered separately.
                        all = TRect::unite(all, fextent);
                    }
                    fextent = all;
                } else {
                    showtext(cv, a[0].x, a[0].y, V, B, n == 1 ? (*list)[0] : value, h, hjustify,
                             rotation, pbox, justExtent);
                }
                // One draw uses up the outline settings, including a flag that prepareStraight set
                // from the pixel width. The caller has to set them again for the next text.
                if (outline || selected) {
                    cv.pen().setWidth(1);
                    outlinePixelwidth = 0;
                    outline = false;
                    cv.pen().setColor(0);
                }
                cv.font().setStyle(0);
                cv.font().setColor(0);
            }
        }
    } catch (const std::exception&) {
        // A failure abandons the text; the canvas font still comes back below.
        restore = true;
    }
    // Letter spacing set for this text must not widen the texts drawn after it.
    dc.setTextCharacterExtra(oldExtra);
    // The mini line and the curve skip this and leave their font in the canvas, unless an
    // exception has set restore again.
    if (restore && oldFont) {
        cv.font().setHandle(oldFont->handle);
        cv.font().setColor(oldFont->colour);
    }
    return result;
}

void TtextDraw::showtext(Canvas& cv, int32_t x, int32_t y, double L, int32_t B,
                         const std::string& line, int32_t h, int32_t hjustify, double rotation,
                         const TRect* pbox, bool justExtent) {
    plat::gfx::DC& dc = *cv.handle();
    const int32_t width = cv.textWidth(line);
    int32_t S = 0;
    // A block shift takes precedence over the line's own justification. S is the distance from the
    // line's start to the anchor along the baseline.
    if (B != 0)
        S = multiLineJustify == 2 ? width + B : B;
    else if (hjustify == 0)
        S = width / 2;
    else if (hjustify == 2)
        S = width;
    int32_t dx = -S;
    int32_t dy = round32(L);
    if (rotation != 0) {
        const double s = std::sin(rotation);
        const double c = std::cos(rotation);
        // S runs back along the baseline and L up from it, both turned clockwise. At a quarter
        // turn with S 30 and L 0, dx is 0 and dy is 30, so the text starts 30 pixels above the
        // anchor and runs down through it.
        dx = round32(L * s - S * c);
        dy = round32(L * c + S * s);
    }
    const int32_t rx = x + dx;
    const int32_t ry = y - dy;
    dc.setTextAlign(TA_BASELINE | TA_LEFT);
    dc.setBkMode(TRANSPARENT);
    const int32_t fontHeight = cv.font().height();
    // The letters are turned by the font, in tenths of a degree, and not by a canvas transform.
    // Coordinates therefore stay in canvas pixels, and doeffect can be called without repair.
    if (rotation != 0)
        cv.font().setHandle(TfontMan::anglefont(
            fontHeight, round32(rotation * 180 / std::numbers::pi * 10), bold, italic, font));
    int32_t pen = outline ? outlinePen(h) : 0;
    // Halo and outline both reach beyond the letters, so the wider of the two decides the box.
    fextent = inkBox(cv, rx, ry, line, std::max(pen, haloWidth(cv)));
    const bool blending = (opacity > 0 && opacity < 100) || effect != 0;
    bool clipped = false;
    if (blending) {
        t = fextent;
        if (pbox)
            t = TRect::intersect(t, *pbox);
        // The margin is added after the cut to pbox, so a halo may pass that box by half the font
        // size.
        if (!t.isEmpty() && effect != 0) {
            const int32_t grow = std::abs(cv.font().size()) / 2;
            t.inflate(grow, grow);
        }
        if (!justExtent) {
            if (t.isEmpty() || !saveUnder(cv)) {
                // The turned font must not stay behind on this early exit, as the next line of a
                // block measures with the canvas font.
                if (rotation != 0)
                    cv.font().setOrientation(0);
                return;
            }
            // What the blend cannot take back must not land outside its box.
            trans->clip(cv, t.left, t.top, t.right, t.bottom);
            clipped = true;
            // The halo goes down before the letters, so they stay sharp on top of it.
            if (effect != 0)
                doeffect(cv, rx, ry, line, false, false);
        }
    }
    if (!justExtent) {
        cv.font().setColor(colour);
        dc.setTextAlign(TA_BASELINE | TA_LEFT);
        dc.setBkMode(TRANSPARENT);
        plat::gfx::textOut(dc, rx, ry, line);
    }
    if (blending && !justExtent) {
        // Opacity 70 mixes 30 percent of the saved background back in.
        const double back = 100 - opacity;
        if (opacity < 100 && effect != 0) {
            // The letters alone are faded: a mask of them in target coordinates.
            plat::gfx::Bitmap mask(t.right, t.bottom, plat::gfx::PixelFormat::Mono1);
            {
                // The inner block ends this device context before the mask is passed to the blend,
                // since a bitmap should not stay selected in one context while another uses it.
                plat::gfx::DC mdc(&mask);
                const TRect all{0, 0, t.right, t.bottom};
                mdc.fillRect(all, plat::gfx::Brush::solid(0xFFFFFF));
                plat::gfx::selectFont(mdc, cv.font().handle());
                mdc.setTextAlign(TA_BASELINE | TA_LEFT);
                mdc.setBkMode(TRANSPARENT);
                mdc.setTextColor(0);
                // The mask needs the same letter spacing as the canvas, or its letters would not
                // cover the drawn ones.
                mdc.setTextCharacterExtra(dc.textCharacterExtra());
                plat::gfx::textOut(mdc, rx, ry, line);
            }
            blender().PercentBlend(cv, temp->bitmap(), t.left, t.top, t.width(), t.height(), back,
                                   &mask);
        } else if (back > 0) {
            // Without a halo the whole box can be mixed: where no letter was drawn, the canvas and
            // the copy are equal and nothing changes.
            blender().PercentBlend(cv, temp->bitmap(), t.left, t.top, t.width(), t.height(), back);
        }
    }
    // The outline follows the blend and so keeps its full strength on a translucent text.
    if (outline && !justExtent) {
        traceText(cv, rx, ry, line);
        cv.pen().setColor(outlinecolour);
        cv.pen().setWidth(pen);
        dc.strokePath();
    }
    if (clipped)
        trans->unclip();
    if (rotation != 0)
        cv.font().setOrientation(0);
}

void TtextDraw::blendBack(Canvas& cv, double percent, bool repair) {
    if (!temp || t.isEmpty())
        return;
    // Blends land on device pixels: a turned transform is taken off for them and put back.
    if (repair)
        trans->clear();
    blender().PercentBlend(cv, temp->bitmap(), t.left, t.top, t.width(), t.height(), percent);
    if (repair)
        trans->move(cv, fanchor.x, fanchor.y, fangle);
}

void TtextDraw::doeffect(Canvas& cv, int32_t x, int32_t y, const std::string& line,
                         bool oldConstants, bool repair) {
    if (effect < 1 || effect > 6)
        return;
    static constexpr TColor halo[] = {0xFFFFFF, 0xC0C0C0, 0x000000};
    // Both groups of three use the same order of white, grey and black, so effects 2 and 5 are
    // grey.
    const TColor penColour = halo[(effect - 1) % 3];
    plat::gfx::DC& dc = *cv.handle();
    cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    cv.pen().setColor(penColour);
    if (effect >= 4) {
        const int32_t w = haloWidth(cv);
        traceText(cv, x, y, line);
        cv.pen().setWidth(w);
        dc.strokePath();
        cv.pen().setWidth(1);
        return;
    }
    const int32_t e = haloWidth(cv);
    const int32_t count = haloCount(e);
    const double p = haloStep(count, oldConstants);
    // Strokes go from wide to narrow, and each blend fades all strokes so far. For a width of 16
    // and 5 strokes the widths are 16, 13, 10, 6 and 3, so the outer rim is faded five times and
    // the core once, which gives the soft edge.
    for (int32_t i = 1; i <= count; ++i) {
        traceText(cv, x, y, line);
        cv.pen().setWidth(round32(static_cast<double>(e) * (count - i + 1) / count));
        dc.strokePath();
        blendBack(cv, p, repair);
    }
    static constexpr double lastNew[] = {15, 50, 75};
    static constexpr double lastOld[] = {20, 50, 35};
    // One last blend sets the strength of the finished halo by colour: 15 percent is taken back
    // from white, 50 from grey and 75 from black.
    const double last = oldConstants ? lastOld[effect - 1] : lastNew[effect - 1];
    blendBack(cv, last, repair);
    cv.pen().setWidth(1);
}

void TtextDraw::doMiniLine(Canvas& cv, const Tpoints& a, int32_t fh, int32_t hjustify,
                           double rotation, const std::string& value) {
    cv.pen().setWidth(1);
    cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    cv.pen().setColor(colour);
    // Measured at the height 100 the font was just given, then scaled to the small height.
    const double l = cv.textWidth(value) * std::abs(fh) / 100.0;
    double d = l;
    if (a.size() >= 2)
        d = std::hypot(a[1].x - a[0].x, a[1].y - a[0].y);
    // The anchor becomes the origin and the baseline the x axis, so each justification below is a
    // plain horizontal line.
    trans->move(cv, a[0].x, a[0].y, rotation);
    switch (hjustify) {
    case 0:
        cv.moveTo(-round32(l / 2), 0);
        cv.lineTo(round32(l / 2), 0);
        break;
    case 2:
        cv.moveTo(0, 0);
        cv.lineTo(-round32(l), 0);
        break;
    case 1000:
        cv.moveTo(0, 0);
        cv.lineTo(round32(d), 0);
        break;
    default:
        cv.moveTo(0, 0);
        cv.lineTo(round32(l), 0);
        break;
    }
    trans->clear();
    // A square of the line's full length around the anchor holds the line at any angle; 10 pixels
    // is the least reach.
    const int32_t grow = std::max(round32(hjustify == 1000 ? d : l), 10);
    fextent = {a[0].x - grow, a[0].y - grow, a[0].x + grow, a[0].y + grow};
}

void TtextDraw::doCurveText(Canvas& cv, const Tpoints& a, int32_t TextHeight, int32_t h,
                            int32_t hjustify, int32_t vjustify, const std::string& value,
                            Tview* view, const TRect* pbox, double maxgap,
                            const Txyvalues* original, bool justExtent, bool old) {
    plat::gfx::DC& dc = *cv.handle();
    draw_p::ensureGeometry();
    Tsinuous curve;
    double Lc = 0;
    if (original && original->size() >= 2) {
        curve.setXY(*original);
        Lc = curve.totalLength();
    }
    const double m = view ? view->mp() : 0;
    // Writing the tests as not greater than zero also catches values that are not numbers.
    // TextHeight is passed unscaled because Draw applies percentsize itself.
    if (!view || !(Lc > 0) || !(m > 0) || !std::isfinite(Lc)) {
        // A line of no length gives no places along it: the text is drawn plain at the first
        // point.
        Draw(&cv, Tpoints{a[0]}, TextHeight, 1, vjustify, 0, value, nullptr, pbox, 0, nullptr,
             justExtent);
        return;
    }
    const std::u32string chars = plat::toUtf32(value);
    const size_t n = chars.size();
    const double W = cv.textWidth(value);
    double g = 0;
    double o = 0;
    if (n >= 2) {
        // The room left on the line is shared between the letters. A line of 1000 units, 6 letters
        // and a text of 100 pixels at 5 units each give (1000 - 500) / 5 = 100. A text longer than
        // the line gives a negative gap, which pushes the letters together.
        g = (Lc - W * m) / static_cast<double>(n - 1);
        // maxgap is a percentage of the text height in pixels; g is in ground units.
        if (maxgap > 0 && h > 0 && maxgap < g / (h * m) * 100) {
            g = maxgap / 100 * h * m;
            // With the gap capped at 50 in that example, 250 units stay free. The callers pass
            // hjustify 1000, which makes o zero, so the text starts at the beginning of the line
            // and the free part is at its end.
            o = (Lc - W * m - g * static_cast<double>(n - 1)) / 2 * (hjustify - 1000) / 100;
        }
    }
    struct Placed {
        std::string ch;
        int32_t x = 0;
        int32_t y = 0;
        double angle = 0;
    };
    std::vector<Placed> placed;
    std::string before;
    for (size_t i = 0; i < n; ++i) {
        std::string ch;
        plat::appendUtf8(ch, chars[i]);
        // Spaces are not placed, but they count in both the width before a letter and the number
        // of gaps, so words keep their distance.
        const double p = i == 0 ? 0 : cv.textWidth(before) * m + static_cast<double>(i) * g;
        before += ch;
        if (chars[i] == U' ')
            continue;
        const double c = cv.textWidth(ch) * m;
        // u is the place of the letter's middle as a fraction of the line, because letters are
        // drawn centred. The limit keeps an overlong text on the line's end.
        const double u = std::min(1.0, (o + p + 0.5 * c) / Lc);
        double wx = 0;
        double wy = 0;
        curve.getXY(wx, wy, u);
        int32_t sx = 0;
        int32_t sy = 0;
        view->screenXY(wx, wy, sx, sy);
        placed.push_back(
            {ch, sx, sy, curve.getDirection(u) + view->rotation * std::numbers::pi / 180});
    }
    if (old) {
        // The earlier drawing hands each character to the current one.
        TRect all;
        const int32_t half = TextHeight / 2;
        for (const Placed& pc : placed) {
            // The point moves down in the letter's own turned frame. A vjustify other than 0, 100
            // or 500 leaves the letter out.
            int32_t down = 0;
            if (vjustify == 0)
                down = half;
            else if (vjustify == 500)
                down = TextHeight;
            else if (vjustify != 100)
                continue;
            const double s = std::sin(pc.angle);
            const double c = std::cos(pc.angle);
            const Tpoints at{{round32(pc.x - s * down), round32(pc.y + c * down)}};
            Draw(&cv, at, TextHeight, 0, 0, pc.angle, pc.ch, nullptr, pbox, 0, nullptr, justExtent);
            all = TRect::unite(all, fextent);
        }
        fextent = all;
        return;
    }
    dc.setTextAlign(TA_BASELINE | TA_CENTER);
    dc.setBkMode(TRANSPARENT);
    const int32_t half = TextHeight / 2;
    const int32_t d = vjustify == 100 ? -half : vjustify == 500 ? half : 0;
    // The baseline is lowered by half the visible letter height, which centres the letter on d.
    // With TextHeight 20, visible height 14 and vjustify 500, it lies 17 pixels below the curve
    // and the letter fills 3 to 17.
    const int32_t V = fontman ? round32(fontman->VisualFontHeight(cv) / 2) : h / 2;
    auto atChar = [&](const Placed& pc, auto&& body) {
        t = {pc.x - half, pc.y - half, pc.x + half, pc.y + half};
        trans->move(cv, pc.x, pc.y, pc.angle);
        dc.setTextAlign(TA_BASELINE | TA_CENTER);
        body();
        trans->clear();
    };
    // All halos are drawn before the first letter, so a halo cannot cover its neighbour's letter.
    if (effect > 0 && !justExtent) {
        for (const Placed& pc : placed) {
            TRect square{pc.x - half, pc.y - half, pc.x + half, pc.y + half};
            const int32_t grow = std::abs(cv.font().size()) / 2;
            square.inflate(grow, grow);
            t = square;
            // The halo blends back the background under this character, saved here.
            if (!saveUnder(cv))
                continue;
            // saveUnder has to run before the move, as it copies unturned pixels; the anchor and
            // angle must be set before doeffect, whose blends lift the transform and rebuild it
            // from them.
            fanchor = {pc.x, pc.y};
            fangle = pc.angle;
            trans->move(cv, pc.x, pc.y, pc.angle);
            dc.setTextAlign(TA_BASELINE | TA_CENTER);
            doeffect(cv, 0, d + V, pc.ch, false, true);
            trans->clear();
        }
    }
    TRect all;
    for (const Placed& pc : placed) {
        atChar(pc, [&] {
            if (!justExtent) {
                cv.font().setColor(colour);
                plat::gfx::textOut(dc, 0, d + V, pc.ch);
                // On a curve the outline depends on the pixel width alone; the outline flag is not
                // read here.
                if (outlinePixelwidth > 0) {
                    traceText(cv, 0, d + V, pc.ch);
                    cv.pen().setColor(outlinecolour);
                    cv.pen().setWidth(outlinePixelwidth);
                    dc.strokePath();
                    cv.pen().setWidth(1);
                }
            }
            TRect box;
            // The box is measured in a justExtent call too, while the letter's transform is still
            // in force.
            if (fontman)
                fontman->TextExtent(cv, 0, d + V, pc.ch, box);
            all = TRect::unite(all, box);
        });
    }
    fextent = all;
}

} // namespace qv::r_style
