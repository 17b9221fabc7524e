#include "platform/ui/RichEdit.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/Colors.h"

#include <algorithm>
#include <cstring>

namespace qv::plat::ui {

TRichEdit::TRichEdit(TComponent* owner) : TMemo(owner) {
    setScrollBars(TScrollStyle::ssVertical);
}

// ---- the document

TRichCharFormat TRichEdit::defaultFormat() const {
    TRichCharFormat f;
    f.halfPoints = std::max(1, font().size()) * 2;
    return f;
}

TRichCharFormat TRichEdit::resolved(TRichCharFormat f) const {
    if (f.fontName.empty())
        f.fontName = font().name();
    if (f.color < 0)
        f.color = colorToRGB(font().color());
    return f;
}

TRichCharFormat TRichEdit::typingFormat(int32_t at) const {
    if (hasTyping_ && typingAt_ == at)
        return typing_;
    const auto n = static_cast<int32_t>(doc_.text.size());
    if (n == 0)
        return defaultFormat();
    // The character before, unless that is a line break and the paragraph has text after it.
    int32_t i = std::clamp(at - 1, 0, n - 1);
    if (doc_.text[static_cast<std::size_t>(i)] == U'\n' && at < n &&
        doc_.text[static_cast<std::size_t>(at)] != U'\r')
        i = at;
    return doc_.formats[doc_.charFormat[static_cast<std::size_t>(i)]];
}

void TRichEdit::install(TRichText doc) {
    hasTyping_ = false;
    doc_ = std::move(doc);
    loading_ = true;
    setText(fromUtf32(doc_.text));
    loading_ = false;
    // The box may have changed the text (never in practice: both keep CR LF breaks).
    if (text32() != doc_.text)
        install(readPlainText(fromUtf32(text32()), defaultFormat()));
    invalidate();
}

void TRichEdit::change() {
    if (!loading_) {
        // Find what changed: the common head and tail of the old and new texts.
        const std::u32string& now = text32();
        const std::u32string& old = doc_.text;
        const std::size_t limit = std::min(old.size(), now.size());
        std::size_t head = 0;
        while (head < limit && old[head] == now[head])
            ++head;
        std::size_t tail = 0;
        while (tail < limit - head && old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        const auto at = static_cast<int32_t>(head);
        const uint32_t f = doc_.formatIndex(typingFormat(at));
        auto breaks = [](std::u32string_view s) {
            std::size_t n = 0;
            for (std::size_t i = 1; i < s.size(); ++i)
                n += s[i] == U'\n' && s[i - 1] == U'\r';
            return n;
        };
        const std::size_t first = static_cast<std::size_t>(doc_.paraOf(at));
        const std::size_t kept = breaks(std::u32string_view(old).substr(old.size() - tail));
        const std::size_t count = breaks(now) + 1;

        std::vector<uint32_t> formats(doc_.charFormat.begin(),
                                      doc_.charFormat.begin() + static_cast<std::ptrdiff_t>(head));
        formats.insert(formats.end(), now.size() - head - tail, f);
        formats.insert(formats.end(), doc_.charFormat.end() - static_cast<std::ptrdiff_t>(tail),
                       doc_.charFormat.end());

        std::vector<TRichParaFormat> paras(
            doc_.paras.begin(), doc_.paras.begin() + static_cast<std::ptrdiff_t>(first + 1));
        const TRichParaFormat fill = doc_.paras[first];
        while (paras.size() + kept < count)
            paras.push_back(fill);
        paras.insert(paras.end(),
                     doc_.paras.end() -
                         static_cast<std::ptrdiff_t>(std::min(kept, doc_.paras.size())),
                     doc_.paras.end());
        paras.resize(count, fill);

        doc_.text = now;
        doc_.charFormat = std::move(formats);
        doc_.paras = std::move(paras);
        hasTyping_ = false;
    }
    TMemo::change();
}

void TRichEdit::loadFromBytes(std::string_view bytes) {
    install(looksLikeRtf(bytes) ? readRtf(bytes) : readPlainText(bytes, defaultFormat()));
}

std::string TRichEdit::saveToBytes() const {
    return plainText ? writePlainText(doc_) : writeRtf(doc_);
}

bool TRichEdit::loadFromFile(const std::string& path, std::string* error) {
    int err = 0;
    const std::optional<std::string> bytes = plat::readWholeFile(path, err);
    if (!bytes) {
        if (error)
            *error = path + ": " + std::strerror(err);
        return false;
    }
    loadFromBytes(*bytes);
    return true;
}

bool TRichEdit::saveToFile(const std::string& path, std::string* error) const {
    return plat::writeFileAtomic(path, saveToBytes(), error);
}

// ---- attributes

TRichCharFormat TRichEdit::selAttributes() const {
    if (selLength() == 0)
        return resolved(typingFormat(selStart()));
    return resolved(doc_.formats[doc_.charFormat[static_cast<std::size_t>(selStart())]]);
}

void TRichEdit::setSelAttributes(const TRichCharFormat& format, uint32_t mask) {
    auto apply = [&](TRichCharFormat f) {
        if (mask & rcmFont)
            f.fontName = format.fontName;
        if ((mask & rcmSize) && format.halfPoints > 0)
            f.halfPoints = format.halfPoints;
        if (mask & rcmColor)
            f.color = format.color;
        if (mask & rcmBold)
            f.bold = format.bold;
        if (mask & rcmItalic)
            f.italic = format.italic;
        if (mask & rcmUnderline)
            f.underline = format.underline;
        return f;
    };
    const int32_t from = selStart();
    if (selLength() == 0) {
        typing_ = apply(typingFormat(from));
        hasTyping_ = true;
        typingAt_ = from;
        return;
    }
    // Each distinct format of the selection maps to one new format.
    std::vector<int64_t> mapped(doc_.formats.size(), -1);
    for (int32_t i = from; i < from + selLength(); ++i) {
        uint32_t& fi = doc_.charFormat[static_cast<std::size_t>(i)];
        if (mapped[fi] < 0)
            mapped[fi] = doc_.formatIndex(apply(doc_.formats[fi]));
        fi = static_cast<uint32_t>(mapped[fi]);
    }
    invalidate();
    change();
}

TRichParaFormat TRichEdit::paraAttributes() const {
    return doc_.paras[static_cast<std::size_t>(doc_.paraOf(selStart()))];
}

void TRichEdit::setParaAttributes(const TRichParaFormat& format, uint32_t mask) {
    const int32_t first = doc_.paraOf(selStart());
    const int32_t last = doc_.paraOf(selStart() + selLength());
    for (int32_t p = first; p <= last; ++p) {
        TRichParaFormat& f = doc_.paras[static_cast<std::size_t>(p)];
        if (mask & rpmAlignment)
            f.alignment = format.alignment;
        if (mask & rpmSpaceBefore)
            f.spaceBefore = std::max(format.spaceBefore, 0);
        if (mask & rpmSpaceAfter)
            f.spaceAfter = std::max(format.spaceAfter, 0);
        if (mask & rpmLineSpacing) {
            f.lineRule = format.lineRule;
            f.lineSpacing = std::max(format.lineSpacing, 0);
        }
    }
    invalidate();
    change();
}

// ---- painting

void TRichEdit::paint() {
    gfx::Canvas& c = canvas();
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colorToRGB(color()));
    c.fillRect(clientRect());
    const TRect r = textRect();
    const int32_t lh = lineHeight();
    const bool hasFocus = focused();
    const bool showSel = selLength() > 0 && (hasFocus || !hideSelection());
    const int32_t selFrom = selStart();
    const int32_t selTo = selFrom + selLength();
    const int32_t saved = c.handle()->saveDC();
    c.handle()->intersectClipRect(r.left, r.top, r.right, r.bottom);

    auto useFormat = [&](uint32_t fi) {
        const TRichCharFormat f = resolved(doc_.formats[fi]);
        c.font().setName(f.fontName);
        c.font().setSize(std::max(1, f.size()));
        c.font().setStyle(static_cast<gfx::TFontStyles>((f.bold ? gfx::fsBold : 0) |
                                                        (f.italic ? gfx::fsItalic : 0) |
                                                        (f.underline ? gfx::fsUnderline : 0)));
        return f.color;
    };
    // Runs of one format and one selection state, measured in their own fonts.
    struct Run {
        int32_t from, to;
        std::string text;
        int32_t width;
    };
    int32_t caretX = -1, caretY = -1;
    const int32_t lines = displayLineCount();
    for (int32_t li = topLine(); li < lines; ++li) {
        const int32_t y = r.top + (li - topLine()) * lh;
        if (y >= r.bottom)
            break;
        const int32_t start = charFromLine(li);
        const int32_t end = start + displayLineLength(li);
        std::vector<Run> runs;
        int32_t width = 0;
        for (int32_t i = start; i < end;) {
            const uint32_t fi = doc_.charFormat[static_cast<std::size_t>(i)];
            const bool sel = showSel && i >= selFrom && i < selTo;
            Run run{i, i, {}, 0};
            while (run.to < end && doc_.charFormat[static_cast<std::size_t>(run.to)] == fi &&
                   (showSel && run.to >= selFrom && run.to < selTo) == sel) {
                const char32_t ch = doc_.text[static_cast<std::size_t>(run.to)];
                appendUtf8(run.text, ch == U'\t' ? U' ' : ch);
                ++run.to;
            }
            useFormat(fi);
            run.width = c.textWidth(run.text);
            width += run.width;
            runs.push_back(std::move(run));
            i = runs.back().to;
        }
        const TRichParaFormat& pf = doc_.paras[static_cast<std::size_t>(doc_.paraOf(start))];
        int32_t x = r.left - scrollX();
        if (pf.alignment == TRichAlignment::Center)
            x += std::max(0, (r.width() - width) / 2);
        else if (pf.alignment == TRichAlignment::Right)
            x += std::max(0, r.width() - width);
        if (hasFocus && selLength() == 0 && selFrom == start) {
            caretX = x;
            caretY = y;
        }
        for (const Run& run : runs) {
            const int32_t colour = useFormat(doc_.charFormat[static_cast<std::size_t>(run.from)]);
            const bool sel = showSel && run.from >= selFrom && run.from < selTo;
            if (sel) {
                c.brush().setStyle(gfx::TBrushStyle::bsSolid);
                c.brush().setColor(colorToRGB(clHighlight));
                c.fillRect({x, y, x + run.width, y + lh});
            }
            c.font().setColor(sel ? colorToRGB(clHighlightText) : colour);
            c.brush().setStyle(gfx::TBrushStyle::bsClear);
            c.textOut(x, y, run.text);
            if (hasFocus && selLength() == 0 && selFrom > run.from && selFrom <= run.to) {
                caretX = x + c.textWidth(cpSubstr(run.text, 0,
                                                  static_cast<std::size_t>(selFrom - run.from)));
                caretY = y;
            }
            x += run.width;
        }
    }
    if (caretY >= 0) {
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colorToRGB(font().color()));
        c.fillRect({caretX, caretY, caretX + 1, caretY + lh});
    }
    c.handle()->restoreDC(saved);
    c.refresh();
}

} // namespace qv::plat::ui
