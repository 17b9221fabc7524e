/*
 * Holds the settings of a north arrow, reads and writes them as key=value lines, and draws the
 * arrow into a box on a canvas. An option number picks the design, and loading a picture changes
 * that number to match the kind of picture found. Draw first puts pen, brush and font into a
 * common state, then hands over to one method per family of designs: a symbol with a word, a
 * letter with an arrow, a compass rose, a picture or the version 3 designs. These methods change
 * the canvas as they go and count on the state Draw has set, so they are meant to be reached
 * through it. Sizes are fractions of the box, mostly of its shorter side.
 */
#include "page/Tnorth.h"

#include "bitmap/TosDraw.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "foundation/r_fileBase.h"
#include "page/Tfurniture.h"
#include "page/Tmapdata.h"
#include "page/r_pageDraw_p.h"
#include "page/r_pageKeys_p.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

namespace qv {

using plat::TPoint;
using plat::gfx::Canvas;

namespace {

int32_t rnd(double v) {
    return Tfurniture::rndClamp(v);
}

// Without an os object the term itself is the result, so "NESW" still yields four usable letters.
std::string wordOf(const std::string& group, const std::string& term) {
    return os ? os->wd(group, term) : term;
}

// Names are compared without regard to ASCII case. With no font service the answer is false, and
// loadFromList then keeps the program's font.
bool fontInstalled(const std::string& name) {
    if (!fontman)
        return false;
    const plat::TStringList& fonts = fontman->fonts();
    for (int i = 0; i < fonts.count(); ++i)
        if (plat::sameTextAscii(fonts[i], name))
            return true;
    return false;
}

using r_pageDraw::setFontStyle;

// Letters `pixels` high in the canvas's font.
void setLetterHeight(Canvas& canvas, double pixels) {
    // The fallback passes a negative height, which in GDI means the height of the characters
    // without the internal leading. It is at least 1 in size, because a height of 0 asks GDI for
    // its default font size.
    if (fontman)
        canvas.font().setHeight(fontman->fontHeight(canvas, pixels));
    else
        canvas.font().setHeight(-std::max(1, rnd(pixels)));
}

// Leaves the brush clear as well as the text background. Code that fills a shape afterwards has to
// set the brush solid again, as drawLetterAndArrow does before its polygon.
void setBkTransparent(Canvas& canvas) {
    if (plat::gfx::DC* dc = canvas.handle())
        dc->setBkMode(plat::gfx::TRANSPARENT);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
}

// Text through the font service with an alignment; top: the top of the letters at y, centre:
// their middle, else the baseline.
enum class Tv { top, centre, base };
// Draws nothing without the font service. The alignment that was in force is put back at the end,
// so callers need not restore it.
void alignedText(Canvas& canvas, int32_t x, int32_t y, const std::string& s, uint32_t align, Tv v) {
    if (!fontman)
        return;
    const uint32_t old = TfontMan::align(canvas, align);
    switch (v) {
    case Tv::top:
        fontman->TopTextOut(canvas, x, y, s);
        break;
    case Tv::centre:
        fontman->VCentredText(canvas, x, y, s);
        break;
    case Tv::base:
        fontman->BaseTextOut(canvas, x, y, s);
        break;
    }
    TfontMan::align(canvas, old);
}

// A tiny negative angle keeps its sign here: -0.001 gives "-0.00", which saveToList tests for.
std::string twoDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// The letters of north, east, south and west, padded with spaces to four.
std::vector<std::string> fourLetters(const std::string& nesw) {
    std::vector<std::string> l;
    // Goes by character, not by byte, so accented letters stay whole. The result has four entries
    // whatever the input, which lets callers index 0 to 3 untested: "NE" gives "N", "E" and two
    // spaces.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string one = plat::cpSubstr(nesw, i, 1);
        l.push_back(one.empty() ? std::string(" ") : one);
    }
    return l;
}

double rad(double degrees) {
    return degrees * std::numbers::pi / 180;
}

} // namespace

Tnorthdata::Tnorthdata() {
    clear();
}

Tnorthdata::~Tnorthdata() = default;

// The symbol font and code must agree with the values saveToList tests for, since it omits them
// when they match and a later load relies on this method to supply them.
void Tnorthdata::clear() {
    ch = 65;
    symbolfont = "Wingdings";
    fontname = Tmapdata::systemFontName();
    trueNorth = 0;
    showTrueNorth = false;
    northstring = wordOf("general", "North");
    NESWstring = wordOf("general", "NESW");
    fbm.reset();
    meta.reset();
}

// The pictures are copied in depth, so each object owns its own; a source without a picture clears
// the one held here.
void Tnorthdata::assign(const Tnorthdata& s) {
    option = s.option;
    colour = s.colour;
    ch = s.ch;
    symbolfont = s.symbolfont;
    fontname = s.fontname;
    trueNorth = s.trueNorth;
    showTrueNorth = s.showTrueNorth;
    northstring = s.northstring;
    NESWstring = s.NESWstring;
    bold = s.bold;
    italic = s.italic;
    filename = s.filename;
    fbm = s.fbm ? std::make_unique<plat::gfx::Bitmap>(*s.fbm) : nullptr;
    meta = s.meta ? std::make_unique<plat::gfx::Metafile>(*s.meta) : nullptr;
}

// The old picture goes first, so after a failed load there is none and drawPicture shows its
// placeholder. The file name is kept even when the file is missing, so a later save can still
// write it. The option changes only on success.
void Tnorthdata::loadImage(const std::string& name) {
    fbm.reset();
    meta.reset();
    filename = name;
    if (name.empty() || !r_fileBase::FileExists(name) || !os)
        return;
    const int32_t type = os->getFileType(name);
    // File types 3 to 5 are read as a bitmap and select option 15; type 18 is read as a metafile
    // and selects option 16. Each is loaded into a local and moved over on success, so the members
    // do not hold a half-read picture.
    if (type >= 3 && type <= 5) {
        auto bm = std::make_unique<plat::gfx::Bitmap>();
        if (plat::gfx::loadImage(name, *bm)) {
            fbm = std::move(bm);
            option = 15;
        } else {
            log("cannot read the picture " + name);
        }
    } else if (type == 18) {
        auto mf = std::make_unique<plat::gfx::Metafile>();
        std::string error;
        if (mf->loadFromFile(name, &error)) {
            meta = std::move(mf);
            option = 16;
        } else {
            log("cannot read the picture " + name + ": " + error);
        }
    }
}

void Tnorthdata::loadFromList(const TStringList& list) {
    clear();
    if (list.count() == 0)
        return;
    using r_pageKeys::intOf;
    r_pageKeys::forEachKey(list, [this](const std::string& k, const std::string& v) {
        // Font, bold and italic are common to both list versions, so they are tested ahead of the
        // version branch.
        if (k == "font") {
            // A font that is not installed is passed over, leaving the program's font that clear()
            // has just set.
            if (fontInstalled(v))
                fontname = v;
        } else if (k == "bold") {
            bold = v == "yes";
        } else if (k == "italic") {
            italic = v == "yes";
        } else if (version == 3) {
            // The branch takes every remaining key of a version 3 list, so the later keys below
            // are not looked at for such a list.
            if (k == "north choice")
                option = intOf(v);
        } else if (k == "north type") {
            option = intOf(v);
        } else if (k == "symbol font") {
            symbolfont = v;
        } else if (k == "symbol") {
            // Codes outside 1 to 65535 do not fit the 16-bit field and are ignored: "symbol=70000"
            // leaves ch as it was instead of wrapping to 4464.
            const int32_t c = intOf(v);
            if (c > 0 && c <= 0xFFFF)
                ch = static_cast<uint16_t>(c);
        } else if (k == "colour") {
            colour = intOf(v);
        } else if (k == "true north") {
            double t = 0;
            r_pageKeys::readNumber(v, t);
            trueNorth = t;
        } else if (k == "show true north") {
            showTrueNorth = v == "yes";
        } else if (k == "filename") {
            // A successful load sets the option from the file itself: with "north type=15" and a
            // file that is now a metafile, the option ends as 16. If the file is missing, the
            // option from the list stays.
            loadImage(v);
        }
    });
}

void Tnorthdata::saveToList(TStringList& list) const {
    // Goes ahead of the file name on purpose of order: loadImage may change the option, and a
    // north type read after it would undo that.
    list.add("north type=" + std::to_string(option));
    // Left out when it is the program's font, so such an arrow takes whatever font the program
    // uses when it is loaded.
    if (fontname != Tmapdata::systemFontName())
        list.add("font=" + fontname);
    if (option == 14) {
        if (symbolfont != "Wingdings")
            list.add("symbol font=" + symbolfont);
        if (ch != 65)
            list.add("symbol=" + std::to_string(ch));
    }
    if ((option == 15 || option == 16) && !filename.empty())
        list.add("filename=" + filename);
    if (bold)
        list.add("bold=yes");
    if (italic)
        list.add("italic=yes");
    if (colour != 0)
        list.add("colour=" + std::to_string(colour));
    if (trueNorth != 0) {
        // Tests the rounded text as well as the number: 0.004 is not zero but would be written as
        // "0.00", so the line is left out.
        const std::string t = twoDecimals(trueNorth);
        if (t != "0.00" && t != "-0.00")
            list.add("true north=" + t);
        if (showTrueNorth)
            list.add("show true north=yes");
    }
}

// ---- drawing

void Tnorth::Draw(Canvas& canvas, int32_t kind, double P, const TRect& box) {
    ppmm = P;
    // Each design starts from the same state: a solid pen one pixel wide and a solid brush, both
    // in the arrow's colour, and a plain font style. An empty box returns after this, with the
    // canvas already changed.
    canvas.font().setColor(colour);
    canvas.pen().setColor(colour);
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setWidth(1);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas.brush().setColor(colour);
    canvas.font().setStyle({});
    if (box.width() <= 0 || box.height() <= 0)
        return;
    switch (kind) {
    case 0:
        // The last two arguments are the symbol's character code and a factor on its final size;
        // 0.8 makes it a fifth smaller.
        drawSymbolWithWord(canvas, box, 217, 1);
        break;
    case 1:
        drawSymbolWithWord(canvas, box, 225, 0.8);
        break;
    case 2:
        drawSymbolWithWord(canvas, box, 233, 0.8);
        break;
    case 3:
        drawSymbolWithWord(canvas, box, 241, 1);
        break;
    case 4:
        drawLetterAndArrow(canvas, box);
        break;
    case 14: {
        TRect b = box;
        // The margin comes from the height alone, so a box 20 wide and 300 high gives 30 on each
        // side and a negative width. The isEmpty test then skips the drawing.
        const int32_t m = box.height() / 10;
        b.inflate(-m, -m);
        setFontStyle(canvas, bold, italic);
        std::string s;
        // A surrogate code is no character by itself and has no valid UTF-8 form, so the
        // replacement character is drawn in its place.
        plat::appendUtf8(s, ch >= 0xD800 && ch <= 0xDFFF ? U'\uFFFD' : char32_t{ch});
        if (fontman && !b.isEmpty())
            fontman->drawCharInBox(canvas, s, symbolfont, b);
        break;
    }
    case 15:
    case 16:
        drawPicture(canvas, box);
        break;
    case 17:
    case 18:
    case 19:
    case 20:
        drawVersion3(canvas, kind, box);
        break;
    default:
        // Numbers not handled here or above, such as 13, draw nothing.
        if (kind >= 5 && kind <= 12)
            drawRose(canvas, kind, box);
        break;
    }
    // Puts back the pen width, solid brush and letter spacing that the designs may have changed.
    // Pen colour and font are left as the design set them.
    canvas.pen().setWidth(1);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    TfontMan::fontSpace(canvas, 0);
}

// Stacks a symbol over the north word inside a margin of an eighth of the shorter side. For a box
// of 80 by 80 the margin is 10 and the working side a is 60; the symbol's share L is 36 and the
// word has the remaining 24.
void Tnorth::drawSymbolWithWord(Canvas& canvas, const TRect& box, int32_t c, double f) {
    TRect b = box;
    const int32_t m = std::min(box.width(), box.height()) / 8;
    b.inflate(-m, -m);
    const int32_t a = std::min(b.width(), b.height());
    if (a <= 0)
        return;
    const int32_t L = rnd(0.6 * a);
    if (L <= 0)
        return;
    const int32_t mid = (b.left + b.right) / 2;
    std::string sym;
    plat::appendUtf8(sym, static_cast<char32_t>(c));
    canvas.font().setName("Wingdings");
    // Sets a trial height to measure how tall the font really comes out, then corrects for it.
    // With L at 36 and a measured height of 45, the final height is 36 * 36 / 45 * 1.4, about 40,
    // or 32 when f is 0.8.
    canvas.font().setHeight(-L);
    const int32_t h = canvas.textExtent(sym).cy;
    if (h > 0)
        canvas.font().setHeight(-std::max(1, rnd(double(L) * L / h * 1.4 * f)));
    setBkTransparent(canvas);
    uint32_t old = TfontMan::align(canvas, plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
    // Raised by a twelfth of a, which is less than the margin taken off above, so the starting
    // point stays inside the box.
    canvas.textOut(mid, b.top - rnd(a / 12.0), sym);
    TfontMan::align(canvas, old);

    // Bold and italic are set after the symbol is drawn, so they affect just the word.
    canvas.font().setName(fontname);
    setFontStyle(canvas, bold, italic);
    canvas.font().setHeight(-std::max(1, a - L));
    const int32_t w = canvas.textWidth(northstring);
    // A word wider than nine tenths of a is shrunk in proportion: with a at 60 and a width of 90,
    // the height drops from 24 to 54 / 90 * 24, about 14.
    if (w > 0.9 * a)
        canvas.font().setHeight(-std::max(1, rnd(0.9 * a / w * 0.4 * a)));
    old = TfontMan::align(canvas, plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
    canvas.textOut(mid, b.top + L, northstring);
    TfontMan::align(canvas, old);
}

void Tnorth::drawLetterAndArrow(Canvas& canvas, const TRect& box) {
    const int32_t a = std::min(box.width(), box.height());
    const int32_t mid = (box.left + box.right) / 2;
    canvas.font().setName(fontname);
    setFontStyle(canvas, bold, italic);
    canvas.font().setHeight(-std::max(1, rnd(0.7 * a)));
    setBkTransparent(canvas);
    // The first character is taken whole, even if it is several bytes long; an empty string falls
    // back to "N".
    const std::string n = NESWstring.empty() ? std::string("N") : plat::cpSubstr(NESWstring, 0, 1);
    const uint32_t old = TfontMan::align(canvas, plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
    canvas.textOut(mid, box.top + rnd(0.15 * a), n);
    TfontMan::align(canvas, old);
    // The vertical arrow in design units of a / 1000 on a square centred in the box.
    const double left = (box.left + box.right) / 2.0 - a / 2.0;
    const double top = (box.top + box.bottom) / 2.0 - a / 2.0;
    // The first point is repeated at the end to close the outline. With a at 200, the design point
    // 600, 300 lies 120 pixels right of and 60 below the square's corner.
    static constexpr std::array<std::array<int, 2>, 8> arrow{{{500, 100},
                                                              {600, 300},
                                                              {520, 235},
                                                              {520, 900},
                                                              {480, 900},
                                                              {480, 235},
                                                              {400, 300},
                                                              {500, 100}}};
    std::array<TPoint, 8> pts{};
    for (std::size_t i = 0; i < arrow.size(); ++i)
        pts[i] = {rnd(left + arrow[i][0] * a / 1000.0), rnd(top + arrow[i][1] * a / 1000.0)};
    // setBkTransparent has left the brush clear, so it is made solid again or the arrow would not
    // be filled. The clear pen keeps an outline from thickening the narrow shaft.
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas.brush().setColor(colour);
    canvas.pen().setStyle(plat::gfx::TPenStyle::psClear);
    canvas.polygon(pts);
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
}

// The picture held decides what is drawn, not the option: kinds 15 and 16 both come here, and
// loadImage drops both pictures before it reads one.
void Tnorth::drawPicture(Canvas& canvas, const TRect& box) {
    if (fbm && !fbm->empty()) {
        TosDraw local;
        TosDraw& d = osDraw ? *osDraw : local;
        d.BitmapToBox(canvas, *fbm, box, TColor{0xFFFFFF});
        return;
    }
    if (meta && !meta->empty()) {
        TRect used{};
        TosDraw::MetafileToBox(canvas, *meta, box, true, used);
        return;
    }
    // No picture: a white placeholder with a silver outline.
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas.brush().setColor(0xFFFFFF);
    canvas.pen().setColor(0xC0C0C0);
    canvas.rectangle(box);
    canvas.pen().setColor(colour);
}

// A compass rose: rings of two-tone triangular points about the middle of the box, the four
// letters outside them and, when true north is shown, the rose turned to true north with an
// arrow to grid north. Directions are degrees with 0 down the page, growing anticlockwise.
void Tnorth::drawRose(Canvas& canvas, int32_t kind, const TRect& box) {
    const int32_t a = std::min(box.width(), box.height());
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    // With a at 200, R is 80 and r is 28: R is the reach of the long points and r the distance of
    // the notches between them.
    int32_t R = rnd(0.8 * (a / 2.0));
    int32_t r = rnd(0.35 * R);
    colour1 = r_colour::FadeColour(colour, 0xFFFFFF, 45);
    colour2 = r_colour::FadeColour(colour, 0xFFFFFF, 70);
    const bool turned = showTrueNorth && trueNorth != 0;
    // The page's y grows downwards, so 0 degrees is down, 90 is right and 180 is up.
    auto at = [&](double alpha, double d) {
        return TPoint{rnd(cx + d * std::sin(rad(alpha))), rnd(cy + d * std::cos(rad(alpha)))};
    };
    auto ring = [&](int32_t c, double rho, double R1, double r1, double sigma, bool mainRing) {
        // Subtracting turns the ring clockwise on the page: the top point at 180 degrees moves to
        // 170 for a true north of 10, which lies to the right of the vertical. The letters below
        // turn the same way.
        if (showTrueNorth)
            rho -= trueNorth;
        // Sigma is half the angle between neighbouring points. At 45 there are four points, 90
        // degrees apart; any other value gives eight points, 45 degrees apart.
        const int count = sigma == 45 ? 4 : 8;
        const double step = sigma == 45 ? 90 : 45;
        // The first pass draws the pale half of every point, the second the full-colour half on
        // its other side. Both halves share the edge from the centre to the tip, and the second
        // pass lies on top.
        for (int pass = 0; pass < 2; ++pass) {
            const bool mirror = pass == 1;
            canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            canvas.brush().setColor(mirror ? c : r_colour::FadeColour(c, 0xFFFFFF, 60));
            for (int i = 0; i < count; ++i) {
                const double alpha = rho + i * step;
                // In the main ring the odd points, the diagonals, reach just 0.8 of the radius, so
                // the four main directions stand out.
                const double tip = mainRing && i % 2 == 1 ? 0.8 * R1 : R1;
                const std::array<TPoint, 4> tri{at(0, 0), at(alpha, tip),
                                                at(mirror ? alpha - sigma : alpha + sigma, r1),
                                                at(0, 0)};
                canvas.polygon(tri);
            }
        }
    };
    auto penWidth = [&](double percent) {
        canvas.pen().setWidth(std::max(1, rnd(percent / 100 * a)));
    };
    // Grid north is straight up the page, so this arrow is not turned. It is drawn before the
    // rings, which then cover the lower part of its shaft.
    if (turned) {
        penWidth(0.8);
        canvas.pen().setColor(r_colour::FadeColour(colour, 0xFFFFFF, 20));
        const int32_t x = rnd(cx);
        const int32_t tip = rnd(cy - 1.35 * R);
        const int32_t h = R / 12;
        canvas.moveTo(x, rnd(cy));
        canvas.lineTo(x, tip);
        canvas.moveTo(x - h, tip + h);
        canvas.lineTo(x, tip);
        canvas.lineTo(x + h, tip + h);
        canvas.font().setName(fontname);
        canvas.font().setColor(colour);
        setFontStyle(canvas, false, false);
        setLetterHeight(canvas, 0.025 * a);
        TfontMan::fontSpace(canvas, 10);
        setBkTransparent(canvas);
        alignedText(canvas, x, tip - h / 4, wordOf("navigate", "GRID NORTH"), plat::gfx::TA_CENTER,
                    Tv::base);
        TfontMan::fontSpace(canvas, 0);
    }
    canvas.brush().setColor(0xFFFFFF);
    penWidth(0.2);
    // The rings go from back to front: later ones overlap earlier ones, so their order matters.
    // Kinds 11 and 12 skip to the plain ring of four points.
    const bool mainRose = kind >= 5 && kind <= 10;
    if (mainRose) {
        canvas.pen().setColor(colour1);
        ring(colour1, 22.5, R, r, 22.5, false);
    }
    if (kind == 6 || kind == 8 || kind == 10) {
        canvas.pen().setColor(colour2);
        // The two rings are offset by 11.25 degrees either way, and their eight points each
        // interleave into sixteen, 22.5 degrees apart.
        ring(colour2, 11.25, rnd(0.9 * R), rnd(0.4 * R), 11.25, false);
        ring(colour2, -11.25, rnd(0.9 * R), rnd(0.4 * R), 11.25, false);
    }
    // Widens the notches for the main ring alone; the first ring has already been drawn with the
    // narrower value. With R at 80, r goes from 28 to 40.
    if (kind == 7 || kind == 8)
        r = R / 2;
    canvas.pen().setColor(colour);
    if (kind == 9 || kind == 10) {
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        canvas.brush().setColor(0xFFFFFF);
        // The white disc hides the middle of the rings drawn so far, and the main ring is then
        // laid over it.
        const int32_t half = R / 2;
        canvas.ellipse(rnd(cx) - half, rnd(cy) - half, rnd(cx) + half, rnd(cy) + half);
    }
    if (mainRose)
        ring(colour, 0, R, r, 22.5, true);
    else
        ring(colour, 0, R, r, 45, false);

    // The letters.
    R = rnd(1.05 * R);
    const double D = 1.08 * R;
    canvas.font().setName(fontname);
    canvas.font().setColor(colour);
    setFontStyle(canvas, bold, italic);
    setLetterHeight(canvas, 0.075 * a);
    // Kept so that the smaller size used for the true north words can be undone before the next
    // letter.
    const int32_t fontHeight = canvas.font().height();
    setBkTransparent(canvas);
    const std::vector<std::string> letters = fourLetters(NESWstring);
    const double t = turned ? trueNorth : 0;
    // With t at 0 north is at 0, -D, straight up; with t at 90 it is at D, 0, to the right.
    const double st = std::sin(rad(t));
    const double ct = std::cos(rad(t));
    // North, east, south, west, each turned clockwise by t.
    const double pos[4][2] = {
        {D * st, -D * ct}, {D * ct, D * st}, {-D * st, D * ct}, {-D * ct, -D * st}};
    for (std::size_t i = 0; i < 4; ++i) {
        const int32_t lx = rnd(cx + pos[i][0]);
        const int32_t ly = rnd(cy + pos[i][1]);
        if (!turned) {
            alignedText(canvas, lx, ly, letters[i], plat::gfx::TA_CENTER, Tv::centre);
            continue;
        }
        // The transform puts the origin at the letter and turns the axes, which is why the text is
        // drawn at 0, 0. It is cleared after each letter because lx and ly are page coordinates.
        Ttrans trans;
        trans.move(canvas, lx, ly, rad(t));
        // The words replace the letter when it is exactly "N"; with another first letter in
        // NESWstring, that letter is drawn turned like the rest.
        if (letters[i] == "N") {
            canvas.font().setHeight(rnd(0.6 * fontHeight));
            TfontMan::fontSpace(canvas, 10);
            alignedText(canvas, 0, 0, wordOf("navigate", "TRUE NORTH"), plat::gfx::TA_CENTER,
                        Tv::centre);
            TfontMan::fontSpace(canvas, 0);
            canvas.font().setHeight(fontHeight);
        } else {
            alignedText(canvas, 0, 0, letters[i], plat::gfx::TA_CENTER, Tv::centre);
        }
        trans.clear();
    }
}

// The version 3 designs use fixed black, white and grey and pay no attention to the colour
// setting, so pen and font colours are replaced here.
void Tnorth::drawVersion3(Canvas& canvas, int32_t kind, const TRect& box) {
    const int32_t a = std::min(box.width(), box.height());
    const int32_t cx = rnd((box.left + box.right) / 2.0);
    const int32_t cy = rnd((box.top + box.bottom) / 2.0);
    const int32_t r = a / 2;
    canvas.pen().setColor(0);
    canvas.font().setColor(0);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas.brush().setColor(0xFFFFFF);
    if (plat::gfx::DC* dc = canvas.handle())
        dc->setBkMode(plat::gfx::TRANSPARENT);
    auto P = [&](double x, double y) { return TPoint{rnd(x), rnd(y)}; };
    // The outline comes from the black pen; fill is the inside colour, which is white or grey for
    // the halves of kind 20. It sets the brush solid itself, as circle and wordBelow leave it
    // clear.
    auto blackPolygon = [&](std::initializer_list<TPoint> pts, int32_t fill) {
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        canvas.brush().setColor(fill);
        canvas.polygon(std::span<const TPoint>(pts.begin(), pts.size()));
    };
    auto circle = [&](double radius) {
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        canvas.ellipse(rnd(cx - radius), rnd(cy - radius), rnd(cx + radius), rnd(cy + radius));
    };
    auto line = [&](TPoint p, TPoint q) {
        canvas.moveTo(p.x, p.y);
        canvas.lineTo(q.x, q.y);
    };
    // With r at 80 the letters are 32 pixels high and their tops lie 10 below the centre.
    auto wordBelow = [&] {
        canvas.font().setName(fontname);
        setFontStyle(canvas, bold, italic);
        setLetterHeight(canvas, 0.4 * r);
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        alignedText(canvas, cx, cy + rnd(r / 8.0), northstring, plat::gfx::TA_CENTER, Tv::top);
    };
    switch (kind) {
    case 17:
        circle(r);
        blackPolygon({P(cx - r, cy), P(cx - 2, cy - r), P(cx + r - 4, cy)}, 0);
        wordBelow();
        break;
    case 18:
        blackPolygon({P(cx - r / 2.0, cy - r / 4.0), P(cx, cy - r), P(cx + r / 2.0, cy - r / 4.0),
                      P(cx, cy - r / 2.0)},
                     0);
        line(P(cx, cy + r), P(cx, cy - r));
        wordBelow();
        break;
    case 19:
        circle(r);
        for (int k = 0; k < 36; ++k) {
            // Angles here run clockwise from the top, unlike those in drawRose.
            const double ang = rad(k * 10.0);
            // Every third tick, at multiples of 30 degrees, starts at the outer circle, the others
            // at 0.85 of it. They all end at 0.7, where the inner circle is drawn next.
            const double from = k % 3 == 0 ? r : 0.85 * r;
            line(P(cx + from * std::sin(ang), cy - from * std::cos(ang)),
                 P(cx + 0.7 * r * std::sin(ang), cy - 0.7 * r * std::cos(ang)));
        }
        circle(0.7 * r);
        line(P(cx, cy - r), P(cx, cy + r));
        line(P(cx - r, cy), P(cx + r, cy));
        blackPolygon(
            {P(cx - 0.2 * r, cy - 0.3 * r), P(cx, cy - 0.7 * r), P(cx + 0.2 * r, cy - 0.3 * r)}, 0);
        break;
    case 20: {
        // Each half-point turned by k quarter turns about the centre.
        auto turn = [&](double x, double y, int k) {
            // One quarter turn sends dx, dy to -dy, dx, which is clockwise on the page: 0, -60
            // above the centre becomes 60, 0 to its right.
            double dx = x - cx, dy = y - cy;
            for (int i = 0; i < k; ++i) {
                const double nx = -dy;
                dy = dx;
                dx = nx;
            }
            return P(cx + dx, cy + dy);
        };
        for (int k = 0; k < 4; ++k)
            blackPolygon(
                {turn(cx, cy, k), turn(cx, cy - 0.6 * r, k), turn(cx - 0.15 * r, cy - 0.15 * r, k)},
                0xFFFFFF);
        // The grey halves mirror the white ones across the line from the centre to the tip, so
        // each point has a light and a dark side.
        for (int k = 0; k < 4; ++k)
            blackPolygon(
                {turn(cx, cy, k), turn(cx, cy - 0.6 * r, k), turn(cx + 0.15 * r, cy - 0.15 * r, k)},
                0x808080);
        canvas.font().setName(fontname);
        setFontStyle(canvas, bold, italic);
        canvas.font().setSize(std::max(1, rnd(r / 6.0)));
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const std::vector<std::string> l = fourLetters(NESWstring);
        auto out = [&](TPoint p, uint32_t align, const std::string& s) {
            const uint32_t old = TfontMan::align(canvas, align);
            canvas.textOut(p.x, p.y, s);
            TfontMan::align(canvas, old);
        };
        using namespace plat::gfx;
        // The letters come in the order north, east, south, west, so entry 2 goes below and entry
        // 1 to the right. Each alignment makes the text grow away from the tip at 0.6 of r.
        out(P(cx - 0.02 * r, cy - 0.6 * r), TA_CENTER | TA_BOTTOM, l[0]);
        out(P(cx - 0.02 * r, cy + 0.62 * r), TA_CENTER | TA_TOP, l[2]);
        out(P(cx + 0.63 * r, cy - r / 12.0), TA_LEFT | TA_TOP, l[1]);
        out(P(cx - 0.65 * r, cy - r / 12.0), TA_RIGHT | TA_TOP, l[3]);
        break;
    }
    default:
        break;
    }
}

} // namespace qv
