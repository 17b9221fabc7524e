/*
 * Breaks a formatted document into positioned lines of text and paints them. layout copies the
 * text and formats into the object, so draw and lineTexts can run later without the document,
 * cutting their strings out of text_ by the character ranges of the runs. Each paragraph is split
 * into segments, the segments are gathered into lines, and the lines become runs with pixel
 * positions. Measuring and drawing both set the font through applyFormat, which keeps the drawn
 * widths equal to the measured ones. draw and lineTexts show whatever the last layout call left.
 */
#include "platform/ui/RichLayout.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace qv::plat::ui {

namespace {

// Rounds to the nearest whole number, with halves going to the even neighbour in the default
// rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// A piece of a line: characters of one format between break opportunities, measured alone.
struct Piece {
    // A half-open range of indexes into text_: the character at `to` is not part of the piece.
    int32_t from = 0;
    int32_t to = 0;
    uint32_t format = 0;
    int32_t width = 0;
    bool tab = false;
};

// A break opportunity's worth of pieces: a word with the spaces after it (or one tab, or one
// character of a word too wide for a line).
struct Segment {
    std::vector<Piece> pieces;
    int32_t width = 0;         // with the trailing spaces
    int32_t trailingSpace = 0; // the width of the trailing spaces
};

} // namespace

// An index past the end of formats_ selects the fallback as a whole; layout relies on this by
// using formats_.size() as the index for "no format".
void TRichLayout::applyFormat(gfx::Canvas& c, uint32_t format) const {
    const TRichCharFormat& f = format < formats_.size() ? formats_[format] : fallback_;
    const std::string& name = !f.fontName.empty()           ? f.fontName
                              : !fallback_.fontName.empty() ? fallback_.fontName
                                                            : std::string("Arial");
    c.font().setName(name);
    const int32_t halfPoints = std::max(1, f.halfPoints);
    // Two half-points to a point and 72 points to an inch give the 144: 24 half-points at 96 dpi
    // become 16 pixels. The height is negative because GDI then takes it as the character height
    // instead of the cell height.
    c.font().setHeight(-std::max(1, rnd(halfPoints * dpi_ / 144.0)));
    c.font().setStyle(static_cast<gfx::TFontStyles>((f.bold ? gfx::fsBold : 0) |
                                                    (f.italic ? gfx::fsItalic : 0) |
                                                    (f.underline ? gfx::fsUnderline : 0)));
    // A negative colour means unset, so the choice falls through the fallback's colour to 0, which
    // is black.
    const int32_t colour = f.color >= 0 ? f.color : fallback_.color >= 0 ? fallback_.color : 0;
    c.font().setColor(colour);
}

void TRichLayout::layout(const TRichText& doc, int32_t widthTwips, int32_t dpi,
                         const TRichCharFormat& fallback) {
    text_ = doc.text;
    charFormat_ = doc.charFormat;
    formats_ = doc.formats;
    fallback_ = fallback;
    dpi_ = dpi > 0 ? dpi : 96;
    // A twip is 1/1440 inch: 7200 twips at 96 dpi are 480 pixels. A negative width is treated as
    // 0, which still puts one segment on each line.
    width_ = std::max(0, rnd(static_cast<double>(widthTwips) * dpi_ / 1440));
    lines_.clear();
    height_ = 0;
    // Later code indexes charFormat_ by character position without checking, so a short table is
    // filled up with format 0.
    if (charFormat_.size() < text_.size())
        charFormat_.resize(text_.size(), 0);
    const uint32_t fallbackFormat = static_cast<uint32_t>(formats_.size());

    gfx::DC dc;
    gfx::Canvas c(&dc);
    std::map<uint32_t, std::pair<int32_t, int32_t>> metrics; // ascent, descent per format
    // Caches ascent and descent per format, as every piece of every line asks for them. The canvas
    // font changes on a cache miss, so no other code may count on the font it set earlier.
    auto metricsOf = [&](uint32_t f) {
        auto it = metrics.find(f);
        if (it == metrics.end()) {
            applyFormat(c, f);
            gfx::TextMetric tm;
            (void)gfx::getTextMetrics(dc, tm);
            it = metrics.emplace(f, std::make_pair(tm.ascent, tm.descent)).first;
        }
        return it->second;
    };
    auto measure = [&](int32_t from, int32_t to, uint32_t f) {
        applyFormat(c, f);
        return c.textWidth(fromUtf32(std::u32string_view(text_).substr(
            static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))));
    };
    auto twips = [&](int32_t tw) { return rnd(static_cast<double>(tw) * dpi_ / 1440); };
    // Tab stops stand every half inch, 48 pixels at 96 dpi. The minimum of 1 keeps the division in
    // place from dividing by zero.
    const int32_t tabStop = std::max(1, twips(720));

    const auto n = static_cast<int32_t>(text_.size());
    int32_t y = 0;
    int32_t para = 0;
    // The bound includes n so that an empty text still passes once and yields one empty line; for
    // other texts the breaks at the bottom end the loop.
    for (int32_t ps = 0; ps <= n; ++para) {
        int32_t pe = ps;
        while (pe < n && text_[static_cast<std::size_t>(pe)] != U'\r' &&
               text_[static_cast<std::size_t>(pe)] != U'\n')
            ++pe;
        // Paragraphs beyond the end of the list take the last entry's format, and an empty list
        // gives the defaults.
        const TRichParaFormat pf = doc.paras.empty()
                                       ? TRichParaFormat{}
                                       : doc.paras[static_cast<std::size_t>(std::min<int32_t>(
                                             para, static_cast<int32_t>(doc.paras.size()) - 1))];
        // The format that gives an empty paragraph its line height: that of its break character,
        // else of the last character before the end. The last three choices serve an empty text.
        const uint32_t markFormat = pe < n ? charFormat_[static_cast<std::size_t>(pe)]
                                    : pe > 0 && ps < pe
                                        ? charFormat_[static_cast<std::size_t>(pe - 1)]
                                    : formats_.empty()    ? fallbackFormat
                                    : charFormat_.empty() ? 0
                                                          : charFormat_.back();

        // Segments of the paragraph: a word and its trailing spaces, or a tab.
        std::vector<Segment> segments;
        for (int32_t i = ps; i < pe;) {
            Segment seg;
            if (text_[static_cast<std::size_t>(i)] == U'\t') {
                // The width stays 0 here because a tab's width depends on where it lands on the
                // line, which place finds out.
                seg.pieces.push_back({i, i + 1, charFormat_[static_cast<std::size_t>(i)], 0, true});
                segments.push_back(seg);
                ++i;
                continue;
            }
            int32_t j = i;
            while (j < pe && text_[static_cast<std::size_t>(j)] != U' ' &&
                   text_[static_cast<std::size_t>(j)] != U'\t')
                ++j;
            // A paragraph that starts with spaces gives wordEnd == i: a segment without a word,
            // all of it trailing space.
            const int32_t wordEnd = j;
            while (j < pe && text_[static_cast<std::size_t>(j)] == U' ')
                ++j;
            for (int32_t k = i; k < j;) {
                const uint32_t f = charFormat_[static_cast<std::size_t>(k)];
                int32_t e = k + 1;
                // Stopping at wordEnd as well as at a format change keeps the word and its spaces
                // in separate pieces, so the width of the spaces can be summed on its own.
                while (e < j && charFormat_[static_cast<std::size_t>(e)] == f && (e != wordEnd))
                    ++e;
                const int32_t w = measure(k, e, f);
                seg.pieces.push_back({k, e, f, w, false});
                seg.width += w;
                if (k >= wordEnd)
                    seg.trailingSpace += w;
                k = e;
            }
            segments.push_back(seg);
            i = j;
        }

        // Lines: segments join while their ink fits; a segment wider than a line alone is cut
        // between characters.
        std::vector<std::vector<Segment>> lineSegs(1);
        int32_t x = 0;
        // Puts a segment on the current line or opens a new one; x is the pen position, trailing
        // spaces included.
        auto place = [&](Segment seg) {
            if (seg.pieces.size() == 1 && seg.pieces[0].tab) {
                // Advances to the next stop strictly after x: with stops every 48 pixels, x = 50
                // gives a width of 46 and x = 48 gives a full 48.
                seg.width = seg.pieces[0].width = (x / tabStop + 1) * tabStop - x;
                seg.trailingSpace = seg.width;
            }
            // The trailing spaces are left out of the test and may hang over the edge. The first
            // segment of a line is accepted whatever its width, so no line in the middle of a
            // paragraph stays empty.
            if (!lineSegs.back().empty() && x + seg.width - seg.trailingSpace > width_) {
                lineSegs.emplace_back();
                x = 0;
                // On the new line the tab starts at 0, so its width is one whole stop and the
                // value computed above no longer holds.
                if (seg.pieces.size() == 1 && seg.pieces[0].tab)
                    seg.width = seg.pieces[0].width = seg.trailingSpace = tabStop;
            }
            x += seg.width;
            lineSegs.back().push_back(std::move(seg));
        };
        for (Segment& seg : segments) {
            const bool tooWide = seg.width - seg.trailingSpace > width_ &&
                                 !(seg.pieces.size() == 1 && seg.pieces[0].tab);
            if (!tooWide) {
                place(std::move(seg));
                continue;
            }
            // Each character becomes a segment of its own, so the word starts on the current line
            // if its first character fits there, and breaks wherever the width runs out.
            for (const Piece& p : seg.pieces)
                for (int32_t k = p.from; k < p.to; ++k) {
                    Segment one;
                    const int32_t w = measure(k, k + 1, p.format);
                    one.pieces.push_back({k, k + 1, p.format, w, false});
                    one.width = w;
                    one.trailingSpace = text_[static_cast<std::size_t>(k)] == U' ' ? w : 0;
                    place(std::move(one));
                }
        }

        y += twips(pf.spaceBefore);
        for (std::size_t li = 0; li < lineSegs.size(); ++li) {
            const std::vector<Segment>& segs = lineSegs[li];
            const bool lastLine = li + 1 == lineSegs.size();
            Line line;
            int32_t ascent = 0, descent = 0;
            int32_t used = 0;
            for (const Segment& s : segs) {
                for (const Piece& p : s.pieces) {
                    const auto m = metricsOf(p.format);
                    ascent = std::max(ascent, m.first);
                    descent = std::max(descent, m.second);
                }
                used += s.width;
            }
            if (segs.empty()) {
                const auto m = metricsOf(markFormat);
                ascent = m.first;
                descent = m.second;
            }
            // Spaces at the end of the line do not count, so centred and right-aligned text lines
            // up by what is visible.
            const int32_t ink = segs.empty() ? 0 : used - segs.back().trailingSpace;
            const int32_t extra = std::max(0, width_ - ink);
            int32_t shift = 0;
            if (pf.alignment == TRichAlignment::Center)
                shift = extra / 2;
            else if (pf.alignment == TRichAlignment::Right)
                shift = extra;
            // The last line of a paragraph keeps its natural spacing. The test for more than one
            // segment also guards the division by segs.size() - 1 below.
            const bool spread =
                pf.alignment == TRichAlignment::Justify && !lastLine && segs.size() > 1;
            int32_t px = 0;
            for (std::size_t si = 0; si < segs.size(); ++si) {
                // Computing the share from the start of the line loses no pixel to rounding: 10
                // spare pixels over 4 segments give offsets 0, 3, 6 and 10. The product is taken
                // in 64 bits.
                const int32_t add =
                    spread ? static_cast<int32_t>(static_cast<int64_t>(extra) *
                                                  static_cast<int64_t>(si) /
                                                  static_cast<int64_t>(segs.size() - 1))
                           : 0;
                int32_t rx = px + shift + add;
                for (const Piece& p : segs[si].pieces) {
                    line.runs.push_back({p.from, p.to, rx, p.format, p.tab});
                    rx += p.width;
                }
                px += segs[si].width;
            }
            int32_t h = ascent + descent;
            int32_t base = ascent;
            switch (pf.lineRule) {
            case TRichLineRule::AtLeast:
                if (twips(pf.lineSpacing) > h) {
                    // The added height goes above the text: ascent 12 and descent 4 with a minimum
                    // of 20 put the baseline at 16.
                    base += twips(pf.lineSpacing) - h;
                    h = twips(pf.lineSpacing);
                }
                break;
            case TRichLineRule::Exactly:
                // The difference may be negative: a text height of 16 forced to 10 lifts a
                // baseline of 12 to 6, and tall glyphs then reach into the line above.
                base += twips(pf.lineSpacing) - h;
                h = twips(pf.lineSpacing);
                break;
            case TRichLineRule::Multiple:
                // 240 stands for single spacing, so 360 turns a height of 16 into 24. The baseline
                // stays, which puts the extra space below the text.
                if (pf.lineSpacing > 0)
                    h = rnd(static_cast<double>(h) * pf.lineSpacing / 240);
                break;
            case TRichLineRule::Single:
                break;
            }
            line.top = y;
            line.height = std::max(0, h);
            line.baseline = base;
            y += line.height;
            lines_.push_back(std::move(line));
        }
        y += twips(pf.spaceAfter);

        if (pe >= n)
            break;
        ps = pe + 1;
        // A carriage return followed by a line feed counts as one paragraph break.
        if (text_[static_cast<std::size_t>(pe)] == U'\r' && ps < n &&
            text_[static_cast<std::size_t>(ps)] == U'\n')
            ++ps;
        // A break at the very end of the text does not open another empty paragraph: "a\r" lays
        // out as one line.
        if (ps >= n)
            break;
    }
    height_ = y;
}

void TRichLayout::draw(gfx::Canvas& canvas, int32_t heightTwips) const {
    const int32_t limit =
        heightTwips < 0 ? height_ : rnd(static_cast<double>(heightTwips) * dpi_ / 1440);
    canvas.brush().setStyle(gfx::TBrushStyle::bsClear);
    gfx::DC& dc = *canvas.handle();
    // Aligning to the baseline lets runs of different sizes on one line share the same y; the
    // previous alignment is put back at the end.
    const uint32_t oldAlign =
        dc.setTextAlign(static_cast<uint32_t>(gfx::TA_LEFT | gfx::TA_BASELINE));
    for (const Line& line : lines_) {
        // A line that would cross the limit is left out whole, and drawing stops there.
        if (line.top + line.height > limit)
            break;
        for (const Run& run : line.runs) {
            // A tab has nothing to draw: the gap is already in the x of the runs after it.
            if (run.tab)
                continue;
            applyFormat(canvas, run.format);
            canvas.textOut(run.x, line.top + line.baseline,
                           fromUtf32(std::u32string_view(text_).substr(
                               static_cast<std::size_t>(run.from),
                               static_cast<std::size_t>(run.to - run.from))));
        }
    }
    dc.setTextAlign(oldAlign);
}

std::vector<std::string> TRichLayout::lineTexts() const {
    std::vector<std::string> out;
    for (const Line& line : lines_) {
        std::string s;
        for (const Run& run : line.runs)
            s += run.tab ? std::string(" ")
                         : fromUtf32(std::u32string_view(text_).substr(
                               static_cast<std::size_t>(run.from),
                               static_cast<std::size_t>(run.to - run.from)));
        // Tabs were turned into spaces above, so tabs at the end of a line are removed too. An
        // empty paragraph gives an empty string, which keeps the result in step with lines().
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        out.push_back(s);
    }
    return out;
}

} // namespace qv::plat::ui
