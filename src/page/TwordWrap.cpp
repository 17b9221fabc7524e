/*
 * Breaks a text into lines that fit a box's width and draws them, or only measures the height they
 * take. Draw and height both run doDraw, which replaces tokens, splits the text into paragraphs
 * and stacks them downwards; paragraph gathers words into lines and writeLine places a finished
 * line. Measuring and drawing share one path, so the height answered matches what is drawn. The
 * members list, a and fheight are working state that a later call overwrites, so one object
 * handles one text at a time.
 */
#include "page/TwordWrap.h"

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"

#include <cmath>
#include <cstdlib>

namespace qv {

namespace {
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}
} // namespace

void TwordWrap::Draw(plat::gfx::Canvas& canvas, const TRect& box, const std::string& text) {
    (void)doDraw(canvas, box, true, text);
}

int32_t TwordWrap::height(plat::gfx::Canvas& canvas, const TRect& box, const std::string& text) {
    return doDraw(canvas, box, false, text);
}

// A font height may be negative, hence the absolute value. A height of -16 at 96 pixels per inch
// is 12 points, and 12 x 1.4 = 16.8 gives a pitch of 17.
int32_t TwordWrap::pitch(plat::gfx::Canvas& canvas) const {
    const plat::gfx::TFont& font = canvas.font();
    const int32_t ppi = font.pixelsPerInch() > 0 ? font.pixelsPerInch() : 96;
    const double points = std::abs(std::nearbyint(font.height() * 72.0 / ppi));
    return rnd(points * linespacing);
}

int32_t TwordWrap::doDraw(plat::gfx::Canvas& canvas, const TRect& box, bool drawit,
                          const std::string& source) {
    fheight = 0;
    if (source.empty())
        return 0;
    std::string text = source;
    // The callback gets no text argument: it reads key from the object passed to it and leaves the
    // result there.
    if (onDetoken) {
        key = text;
        onDetoken(this);
        text = key;
    }
    // Tokens are replaced first: a token's value may itself hold "|" marks.
    for (char& ch : text)
        if (ch == '|')
            ch = '\n';
    plat::TStringList lines;
    lines.setText(text);
    a.clear();
    for (int i = 0; i < lines.count(); ++i)
        a.push_back(lines[i]);

    canvas.handle()->setTextAlign(static_cast<uint32_t>(plat::gfx::TA_LEFT | plat::gfx::TA_TOP));
    // Set before any word is measured, because the widths taken in paragraph decide the line
    // breaks.
    TfontMan::fontSpace(canvas, charspacing);
    int32_t y = box.top;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int32_t h = paragraph(canvas, box, y, drawit, a[i], i + 1 == a.size());
        y += h;
        fheight += h;
    }
    // The extra character spacing belongs to this text only.
    TfontMan::fontSpace(canvas, 0);
    return fheight;
}

int32_t TwordWrap::paragraph(plat::gfx::Canvas& canvas, const TRect& box, int32_t y, bool drawit,
                             const std::string& text, bool last) {
    const int32_t step = pitch(canvas);
    const int32_t s = canvas.textWidth(" ");
    const int32_t w = box.width();
    std::vector<Tword> words;
    std::size_t from = 0;
    while (true) {
        // Two spaces in a row yield an empty word between them, so the extra space survives in the
        // line. An empty paragraph yields one empty word and still takes up its line.
        const std::size_t sp = text.find(' ', from);
        const std::string word = text.substr(from, sp == std::string::npos ? sp : sp - from);
        words.push_back({word, canvas.textWidth(word)});
        if (sp == std::string::npos)
            break;
        from = sp + 1;
    }
    int32_t h = 0;
    // Starts one space below zero because every word adds its width plus a space. With a space of
    // 4, words of 30 and 20 give -4 + 34 + 24 = 54, which is 30 + 4 + 20.
    int32_t lineWidth = -s;
    list.clear();
    for (const Tword& word : words) {
        // A word wider than the box is not split: with nothing before it in the line it is
        // accepted and sticks out.
        if (!list.empty() && lineWidth + s + word.width > w) {
            if (drawit)
                writeLine(canvas, box, y + h, lineWidth, false, s);
            h += step;
            list.clear();
            lineWidth = -s;
        }
        list.push_back(word);
        lineWidth += word.width + s;
    }
    if (drawit)
        writeLine(canvas, box, y + h, lineWidth, true, s);
    if (last && fontman)
        h += rnd(fontman->VisualFontHeight(canvas));
    else
        h += step;
    return h;
}

void TwordWrap::writeLine(plat::gfx::Canvas& canvas, const TRect& box, int32_t y, int32_t width,
                          bool lastLine, int32_t space) {
    if (!fontman || list.empty())
        return;
    const int32_t w = box.width();
    const auto n = static_cast<int32_t>(list.size());
    if (hjustify == 32 && !lastLine && n >= 2) {
        // The width passed in already counts n - 1 normal spaces, so they are added back before
        // the rest is shared out. For a box of 200, three words totalling 150 and a space of 5,
        // width is 160 and the gap is (200 + 10 - 160) / 2 = 25. Needing two words also keeps the
        // divisor above zero.
        const int32_t gap = rnd(static_cast<double>(w + (n - 1) * space - width) / (n - 1));
        int32_t x = box.left;
        for (const Tword& word : list) {
            fontman->TopTextOut(canvas, x, y, word.text);
            x += word.width + gap;
        }
        return;
    }
    std::string line;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += list[i].text;
    }
    // Left is the fallback, and it also takes the last line of a paragraph justified to both
    // edges.
    int32_t x = box.left;
    if (hjustify == 2)
        x = box.left + w - width;
    else if (hjustify == 6)
        x = box.left + (w - width) / 2;
    fontman->TopTextOut(canvas, x, y, line);
}

} // namespace qv
