/*
 * Converts a text item's settings to and from key lines and draws the text into a pixel box. Sizes
 * stay in millimetres until a canvas is at hand, when fontman turns them into a font height for
 * the given resolution. Loading starts from the defaults, so saving can leave out settings that
 * still have them. Drawing hands the layout to wordWrap.
 */
#include "page/TtextBox.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "page/r_pageDraw_p.h"
#include "page/r_pageKeys_p.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <cmath>

namespace qv {

using r_pageKeys::fixedText;

Ttextdata::Ttextdata() {
    clear();
}

// Leaves colour, text, p and version as they were; loadFromList relies on this, since it tests
// version right after the call.
void Ttextdata::clear() {
    fontname = Tmapdata::systemFontName();
    bold = false;
    italic = false;
    size = 2.5;
    linespacing = 1.4;
    charSpacing = 0;
    hjustify = 0;
    vjustify = 0;
}

void Ttextdata::assign(const Ttextdata& s) {
    fontname = s.fontname;
    bold = s.bold;
    italic = s.italic;
    size = s.size;
    hjustify = s.hjustify;
    vjustify = s.vjustify;
    colour = s.colour;
    text = s.text;
    linespacing = s.linespacing;
    charSpacing = s.charSpacing;
}

void Ttextdata::loadFromList(const plat::TStringList& list) {
    clear();
    // In a version 3 list a plain "colour" key is ignored.
    const std::string colourKey = version == 3 ? "font colour" : "colour";
    r_pageKeys::forEachKey(list, [&](const std::string& k, const std::string& v) {
        if (k == colourKey) {
            int32_t c = 0;
            if (Tos::StrToInt(Tos::Trim(v), c))
                colour = c;
            else
                log("colour is not a number: " + v);
        } else if (k == "font") {
            fontname = v;
        } else if (k == "font size") {
            r_pageKeys::readSize(v, size);
        } else if (k == "bold") {
            bold = v == "yes";
        } else if (k == "italic") {
            italic = v == "yes";
        } else if (k == "line spacing") {
            r_pageKeys::readSize(v, linespacing);
        } else if (k == "char spacing") {
            charSpacing = r_pageKeys::intOf(v);
        } else if (k == "horizontal justify") {
            // An unrecognised word gives 0 here, whereas an unrecognised vertical word leaves
            // vjustify unchanged.
            hjustify = v == "centre" ? 6 : v == "right" ? 2 : v == "full" ? 32 : 0;
        } else if (k == "vertical justify") {
            if (v == "centre")
                vjustify = 6;
            else if (v == "top")
                vjustify = 0;
            else if (v == "bottom")
                vjustify = 8;
        } else if (k == "text" || k == "title") {
            text = v;
        }
    });
    // Comes after the keys because fittingSize measures with the loaded font, style and text. It
    // overrides the size and justification read from the list; an item 100 mm wide gets a 4 mm
    // margin.
    if (version == 3 && p) {
        p->marginmm = p->widthmm() / 25;
        hjustify = 6;
        vjustify = 6;
        size = fittingSize(p->widthmm());
    }
}

double Ttextdata::fittingSize(double widthmm) const {
    if (!fontman || !os)
        return size;
    const double screen = os->getppmm();
    plat::gfx::Bitmap bm(1, 1, plat::gfx::PixelFormat::Bgr24);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas c(&dc);
    c.font().setName(fontname);
    r_pageDraw::setFontStyle(c, bold, italic);
    c.font().setHeight(fontman->fontHeight(c, fontname, screen, 100));
    const int32_t w = c.textWidth(text);
    // An empty text has no width to fit: it keeps its size.
    if (w <= 0)
        return size;
    // w / screen is the text's width in mm at a letter height of 100 mm, and width is taken to
    // grow in proportion to height. With screen 4, w 8000 and a 100 mm box, the text is 2000 mm
    // wide at 100, so the result is 4.5, which makes it 90 mm wide.
    return screen * widthmm / w * 0.9 * 100;
}

void Ttextdata::saveToList(plat::TStringList& list) const {
    if (colour != 0)
        list.add("colour=" + std::to_string(colour));
    if (fontname != Tmapdata::systemFontName())
        list.add("font=" + fontname);
    list.add("font size=" + fixedText(size, 6));
    if (bold)
        list.add("bold=yes");
    if (italic)
        list.add("italic=yes");
    // Compared as written text, so 1.402 counts as the default and is left out.
    if (fixedText(linespacing, 2) != "1.40")
        list.add("line spacing=" + fixedText(linespacing, 2));
    if (charSpacing != 0)
        list.add("char spacing=" + std::to_string(charSpacing));
    if (hjustify == 2)
        list.add("horizontal justify=right");
    else if (hjustify == 6)
        list.add("horizontal justify=centre");
    else if (hjustify == 32)
        list.add("horizontal justify=full");
    if (vjustify == 6)
        list.add("vertical justify=centre");
    else if (vjustify == 8)
        list.add("vertical justify=bottom");
    list.add("text=" + text);
}

TtextBox::TtextBox() : wordWrap(std::make_unique<TwordWrap>()) {}

TtextBox::~TtextBox() = default;

void TtextBox::Draw(plat::gfx::Canvas& canvas, TRect box, double ppmm) {
    if (!fontman)
        return;
    canvas.font().setName(fontname);
    r_pageDraw::setFontStyle(canvas, bold, italic);
    canvas.font().setColor(colour);
    canvas.font().setHeight(fontman->fontHeight(canvas, fontname, ppmm, size));
    wordWrap->hjustify = hjustify;
    wordWrap->linespacing = linespacing;
    wordWrap->charspacing = charSpacing;
    if (vjustify != 0) {
        // Asked for after the font and spacing are set, so that height and Draw work from the same
        // settings. A box from 10 to 110 and a text 40 high give top 40 when centred and 70 at the
        // bottom; a taller text than the box starts above it.
        const int32_t h = wordWrap->height(canvas, box, text);
        if (vjustify == 6)
            box.top += (box.height() - h) / 2;
        else if (vjustify == 8)
            box.top = box.bottom - h;
    }
    wordWrap->Draw(canvas, box, text);
}

} // namespace qv
