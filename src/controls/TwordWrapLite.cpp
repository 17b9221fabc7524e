/*
 * Breaks a text into one record per character, gives each record a place and paints the records on
 * a borrowed canvas. setvalue builds and measures them, then calls updatexy, which derives the
 * places from the stored widths; draw reads the places and changes none. The canvas, the width and
 * the spacing fields must be set before setvalue, since measuring and placing both happen there.
 */
#include "controls/TwordWrapLite.h"

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {

std::string utf8Of(char32_t c) {
    std::string s;
    plat::appendUtf8(s, c);
    return s;
}

} // namespace

TwordWrapLite::TwordWrapLite() = default;
TwordWrapLite::~TwordWrapLite() = default;

void TwordWrapLite::setvalue(const std::string& text) {
    a.clear();
    issmall = false;
    // Both signs of the height count, so 5 and -5 are tiny. Font and width grow tenfold together,
    // which keeps rounding of small advances from shifting the wraps; a height of 0 is taken as 1,
    // because ten times 0 would still be 0.
    if (canvas && std::abs(canvas->font().height()) < 6) {
        issmall = true;
        const int32_t h = canvas->font().height() == 0 ? 1 : canvas->font().height();
        canvas->font().setHeight(h * 10);
        fwidth *= 10;
    }
    bool afterBar = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = plat::decodeAt(text, pos);
        // The bar already stored becomes the break, so "a|||b" leaves three records: a, 13 and b.
        if (c == U'|' && afterBar && !a.empty()) {
            // A second "|" makes the first a break; further ones in the run are dropped too.
            a.back().ch = 13;
            a.back().width = 0;
            continue;
        }
        afterBar = c == U'|';
        Trec r;
        r.ch = c;
        if (c != 10 && c != 13 && canvas)
            r.width = canvas->textWidth(utf8Of(c));
        a.push_back(r);
    }
    updatexy();
    if (issmall) {
        fwidth /= 10;
        canvas->font().setHeight(canvas->font().height() / 10);
        fheight /= 10;
        for (Trec& r : a) {
            r.x /= 10;
            r.y /= 10;
            r.width /= 10;
        }
    }
}

void TwordWrapLite::updatexy() {
    if (!canvas || fwidth <= 20)
        return;
    const double v = fontman ? fontman->VisualFontHeight(*canvas)
                             : static_cast<double>(std::abs(canvas->font().height()));
    const int32_t h = plat::round32(v * fspace * 1.4);
    int32_t x = 0;
    int32_t y = 0;
    factualwid = 0;
    int64_t candidate = -1;
    // The first record of the current line: a soft end always resumes after it, so that every
    // line holds at least one record and the layout moves forward.
    std::size_t lineStart = 0;
    const std::size_t n = a.size();
    std::size_t i = 0;
    while (i < n) {
        Trec& r = a[i];
        r.x = x;
        r.y = y;
        const bool hard = r.ch == 13;
        // A record must end short of the width: with fwidth 100, a record of width 5 at x 95
        // already wraps.
        if (hard || x + r.width >= fwidth) {
            if (hard) {
                factualwid = std::max(factualwid, x);
                x = Indent;
                y += h + paraSpace;
                ++i;
            } else if (candidate >= 0 && static_cast<std::size_t>(candidate) + 1 > lineStart) {
                const auto& c = a[static_cast<std::size_t>(candidate)];
                factualwid = std::max(factualwid, c.x + c.width);
                // Records after the candidate are placed a second time. With "ab cd", advances of
                // 10, fwidth 45 and no indent, d overflows at x 40; the candidate is b, so the
                // walk resumes at the space, which takes no room at x 0, and c lands at 0 and d at
                // 10.
                i = static_cast<std::size_t>(candidate) + 1;
                x = hangingIndent;
                y += h;
            } else {
                factualwid = std::max(factualwid, x + r.width);
                x = hangingIndent;
                y += h;
                ++i;
            }
            // A candidate belongs to one line; kept longer, it could send the walk back to a line
            // already finished.
            candidate = -1;
            lineStart = i;
            continue;
        }
        if (!(r.ch == U' ' && x == 0))
            x += r.width;
        if (r.ch == U'-' || (i + 1 < n && a[i + 1].ch == U' '))
            candidate = static_cast<int64_t>(i);
        ++i;
    }
    // A hard or soft end has already added its height, so only an unfinished last line is counted
    // here.
    if (x > 0) {
        factualwid = std::max(factualwid, x);
        y += h;
    }
    fheight = h / 3 + y;
}

std::string TwordWrapLite::getvalue() const {
    std::string s;
    for (const Trec& r : a) {
        if (r.ch == 13)
            s += "||";
        else
            plat::appendUtf8(s, r.ch);
    }
    return s;
}

void TwordWrapLite::draw(int32_t x, int32_t y) {
    if (!canvas)
        return;
    TfontMan::fontSpace(*canvas, 0);
    if (plat::gfx::DC* dc = canvas->handle()) {
        dc->setTextAlign(plat::gfx::TA_LEFT | plat::gfx::TA_TOP);
        dc->setBkMode(plat::gfx::TRANSPARENT);
    }
    canvas->brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    canvas->font().setColor(fontColour);
    const bool dots = std::abs(canvas->font().height()) <= 3;
    for (const Trec& r : a) {
        if (r.ch == 10 || r.ch == 13)
            continue;
        if (dots)
            canvas->setPixels(r.x + x, r.y + y, fontColour);
        else
            canvas->textOut(r.x + x, r.y + y, utf8Of(r.ch));
    }
}

} // namespace qv
