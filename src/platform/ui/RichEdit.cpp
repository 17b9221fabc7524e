/*
 * Keeps a rich document beside the memo's own text: one format number per character, pointing into
 * a list of distinct formats, and one paragraph format per CR LF separated paragraph. The memo
 * does the editing and then calls change(), which compares the two texts and carries the formats
 * over; loading goes the other way, through install(), which sets the document first and the text
 * after it. Layout asks charAdvance() and lineAlignment() for widths and alignment, and paint()
 * draws from the same numbers. After characters, their formats or the breaks change,
 * formatsChanged() must run, since it drops cached widths and finds the paragraph starts again.
 */
#include "platform/ui/RichEdit.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Colors.h"

#include <algorithm>
#include <cstring>

namespace qv::plat::ui {

TRichEdit::TRichEdit(TComponent* owner) : TMemo(owner) {
    setScrollBars(TScrollStyle::ssVertical);
    // Unlike the plain edit boxes, the rich-text box reports clicks in its text: hosts show the
    // attributes at the caret that the click placed.
    setControlStyle(controlStyle() | csClickEvents);
}

// Defined here because the header only declares gfx::Canvas and gfx::DC, and destroying the
// unique_ptr members needs the complete types.
TRichEdit::~TRichEdit() = default;

// ---- the document

TRichCharFormat TRichEdit::defaultFormat() const {
    TRichCharFormat f;
    // Sizes are held in half points, so a 10 point box font gives 20; a font size of zero or less
    // counts as 1 point and gives 2.
    f.halfPoints = std::max(1, font().size()) * 2;
    return f;
}

// An empty font name and a negative colour stand for the box's own. They are filled in on a copy
// at the time of use and stay unset in the document, so such text follows a later change of the
// box's font.
TRichCharFormat TRichEdit::resolved(TRichCharFormat f) const {
    if (f.fontName.empty())
        f.fontName = font().name();
    if (f.color < 0)
        f.color = colorToRGB(font().color());
    return f;
}

TRichCharFormat TRichEdit::typingFormat(int32_t at) const {
    // Attributes set on an empty selection count only at the position they were set for; at
    // another position the neighbouring characters decide.
    if (hasTyping_ && typingAt_ == at)
        return typing_;
    const auto n = static_cast<int32_t>(doc_.text.size());
    if (n == 0)
        return defaultFormat();
    // The character before, unless that is a line break and the paragraph has text after it.
    int32_t i = std::clamp(at - 1, 0, n - 1);
    // In "ab\r\ncd" position 4 follows the LF and has 'c' after it, so typing there takes the
    // format of 'c'. In an empty paragraph the next character is a CR, and the format of the break
    // before it is used.
    if (doc_.text[static_cast<std::size_t>(i)] == U'\n' && at < n &&
        doc_.text[static_cast<std::size_t>(at)] != U'\r')
        i = at;
    return doc_.formats[doc_.charFormat[static_cast<std::size_t>(i)]];
}

// Replaces the whole document. The document is set before the text, and loading_ keeps the
// change() that setText() may cause from working out a difference and touching the new formats.
void TRichEdit::install(TRichText doc) {
    hasTyping_ = false;
    doc_ = std::move(doc);
    loading_ = true;
    setText(fromUtf32(doc_.text));
    loading_ = false;
    // The box may have changed the text (never in practice: both keep CR LF breaks).
    if (text32() != doc_.text) {
        // Format numbers are matched to characters by position, so with a different text they
        // would be wrong or out of range. The box's text wins here and the rich formats are given
        // up.
        install(readPlainText(fromUtf32(text32()), defaultFormat()));
        return;
    }
    formatsChanged();
}

// Brings the document level with the memo's text. Calls made with the text unchanged, as after a
// format was applied, skip the comparison and go straight to the memo's change().
void TRichEdit::change() {
    const std::u32string& now = text32();
    if (!loading_ && now != doc_.text) {
        const std::u32string& old = doc_.text;
        std::size_t head = 0;
        std::size_t tail = 0;
        // Rich text pasted in: its place and length are known (the text itself may share a head
        // or tail with what it replaced).
        const TRichText* pasted = pasting_;
        if (pasted) {
            const std::size_t len = pasted->text.size();
            const auto at = static_cast<std::size_t>(std::max(pasteAt_, 0));
            // The pasted text must stand whole at its place, and what lies around it must fit into
            // the old text, or the head and tail taken from the old formats would overlap. If the
            // box put in something else, the plain comparison below takes over.
            if (at + len <= now.size() && old.size() + len >= now.size() &&
                now.compare(at, len, pasted->text) == 0) {
                head = at;
                tail = now.size() - at - len;
            } else {
                pasted = nullptr;
            }
        }
        if (!pasted) {
            // Find what changed: the common head and tail of the old and new texts.
            const std::size_t limit = std::min(old.size(), now.size());
            while (head < limit && old[head] == now[head])
                ++head;
            // The tail may not reach back into the head. For "aa" becoming "aaa" the head takes 2,
            // which leaves nothing for the tail and one inserted character.
            while (tail < limit - head && old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
                ++tail;
        }
        const auto at = static_cast<int32_t>(head);
        // Must be found while doc_ still holds the old text, because typingFormat() looks at the
        // characters around the position there.
        const uint32_t f = doc_.formatIndex(typingFormat(at));
        auto breaks = [](std::u32string_view s) {
            std::size_t n = 0;
            for (std::size_t i = 1; i < s.size(); ++i)
                n += s[i] == U'\n' && s[i - 1] == U'\r';
            return n;
        };
        // Paragraphs up to the one holding the change keep their formats, as do those after each
        // break in the unchanged tail; new ones between them copy the changed paragraph. Splitting
        // the middle paragraph of "a\r\nbb\r\nc" gives first 1, kept 1 and count 4, so formats P0
        // P1 P2 become P0 P1 P1 P2. Deleting a break leaves the joined paragraph with the format
        // of the first.
        const std::size_t first = static_cast<std::size_t>(doc_.paraOf(at));
        const std::size_t kept = breaks(std::u32string_view(old).substr(old.size() - tail));
        const std::size_t count = breaks(now) + 1;

        // Head and tail keep their format numbers and the characters between them get f, so the
        // list ends up exactly as long as the new text.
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
        // There must be one paragraph format per break plus one, whatever the steps above added.
        paras.resize(count, fill);

        doc_.text = now;
        doc_.charFormat = std::move(formats);
        doc_.paras = std::move(paras);
        if (pasted)
            takeFormats(*pasted, head);
        // The attributes set at the caret have done their work: the next character typed takes its
        // format from the one before it.
        hasTyping_ = false;
        // Runs before the memo's change(), so that whatever that sets off finds text, formats and
        // paragraph starts in step.
        formatsChanged();
    }
    TMemo::change();
}

// The document must already hold the pasted characters from `at` on; only format numbers and
// paragraph formats are written here.
void TRichEdit::takeFormats(const TRichText& pasted, std::size_t at) {
    // Each of the pasted formats once into the document's list.
    std::vector<int64_t> mapped(pasted.formats.size(), -1);
    for (std::size_t i = 0; i < pasted.text.size() && at + i < doc_.charFormat.size(); ++i) {
        const uint32_t pf = pasted.charFormat[i];
        if (mapped[pf] < 0)
            mapped[pf] = doc_.formatIndex(pasted.formats[pf]);
        doc_.charFormat[at + i] = static_cast<uint32_t>(mapped[pf]);
    }
    // A pasted paragraph mark brings the format of the paragraph it ended.
    const auto first = static_cast<std::size_t>(doc_.paraOf(static_cast<int32_t>(at)));
    std::size_t k = 0;
    for (std::size_t i = 1; i < pasted.text.size(); ++i)
        if (pasted.text[i] == U'\n' && pasted.text[i - 1] == U'\r' && k < pasted.paras.size() &&
            first + k < doc_.paras.size()) {
            doc_.paras[first + k] = pasted.paras[k];
            ++k;
        }
}

void TRichEdit::undoStepTaken() {
    undoDoc_ = doc_;
}

void TRichEdit::undoStepSwapped() {
    if (!undoDoc_)
        return;
    // A swap, not a copy: the document being left becomes the held one, so a second swap brings it
    // back.
    std::swap(doc_, *undoDoc_);
    hasTyping_ = false;
    formatsChanged();
}

void TRichEdit::undoStepDropped() {
    undoDoc_.reset();
}

// ---- the clipboard

TRichText TRichEdit::selectionDocument() const {
    TRichText out;
    const auto from = static_cast<std::size_t>(selStart());
    const auto len = static_cast<std::size_t>(selLength());
    out.text = doc_.text.substr(from, len);
    // Formats are numbered afresh in order of first use, so the result lists only those the
    // selection needs: characters with formats 5, 5, 2 become 0, 0, 1.
    std::vector<int64_t> mapped(doc_.formats.size(), -1);
    out.charFormat.reserve(len);
    for (std::size_t i = from; i < from + len; ++i) {
        const uint32_t f = doc_.charFormat[i];
        if (mapped[f] < 0) {
            mapped[f] = static_cast<int64_t>(out.formats.size());
            out.formats.push_back(doc_.formats[f]);
        }
        out.charFormat.push_back(static_cast<uint32_t>(mapped[f]));
    }
    const auto firstPara = static_cast<std::size_t>(doc_.paraOf(selStart()));
    out.paras.clear();
    std::size_t marks = 0;
    for (std::size_t i = 1; i < out.text.size(); ++i)
        marks += out.text[i] == U'\n' && out.text[i - 1] == U'\r';
    // One paragraph more than there are marks, as the text after the last mark, even when empty,
    // is a paragraph too.
    for (std::size_t k = 0; k <= marks; ++k)
        out.paras.push_back(doc_.paras[std::min(firstPara + k, doc_.paras.size() - 1)]);
    return out;
}

void TRichEdit::copySelection() {
    // writeRtf() ends the last paragraph with a mark as well, and readRtf() drops that final mark,
    // so copying and pasting part of a line adds no break.
    clipboard().setAsRichText(selText(), writeRtf(selectionDocument()));
}

void TRichEdit::pasteFromClipboard() {
    if (readOnly())
        return;
    const std::string rtf = clipboard().asRtf();
    if (!looksLikeRtf(rtf)) {
        TMemo::pasteFromClipboard();
        return;
    }
    const TRichText pasted = readRtf(rtf);
    // RTF without any text leaves the selection as it is instead of deleting it.
    if (pasted.text.empty())
        return;
    // Replacing text by the same text would leave change() with no difference to find, and the
    // pasted formats would be lost; they are applied directly instead.
    if (std::u32string_view(text32()).substr(static_cast<std::size_t>(selStart()),
                                             static_cast<std::size_t>(selLength())) ==
        pasted.text) {
        // The same text: only its formats change.
        takeUndoStep();
        takeFormats(pasted, static_cast<std::size_t>(selStart()));
        setSelStart(selStart() + selLength());
        formatsChanged();
        change();
        return;
    }
    // change() reads the pasted document through this pointer while the selection is being
    // replaced. It points to a local, so it is cleared on the exception path too. The position is
    // noted first because the replacement moves the selection.
    pasting_ = &pasted;
    pasteAt_ = selStart();
    try {
        replaceSelectionAsUser(pasted.text);
    } catch (...) {
        pasting_ = nullptr;
        throw;
    }
    pasting_ = nullptr;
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

// With an empty selection nothing in the document changes, so there is no undo step and no
// change(). A size of zero or less is ignored even when its mask bit is set.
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
        // Starts from what typing would give now, so calls at the same caret add up: setting bold
        // and then italic gives both.
        typing_ = apply(typingFormat(from));
        hasTyping_ = true;
        typingAt_ = from;
        return;
    }
    takeUndoStep();
    // Each distinct format of the selection maps to one new format.
    std::vector<int64_t> mapped(doc_.formats.size(), -1);
    // formatIndex() may lengthen the format list during the loop, but each character's old number
    // is read before it is replaced, so it stays within `mapped`.
    for (int32_t i = from; i < from + selLength(); ++i) {
        uint32_t& fi = doc_.charFormat[static_cast<std::size_t>(i)];
        if (mapped[fi] < 0)
            mapped[fi] = doc_.formatIndex(apply(doc_.formats[fi]));
        fi = static_cast<uint32_t>(mapped[fi]);
    }
    formatsChanged();
    change();
}

TRichParaFormat TRichEdit::paraAttributes() const {
    return doc_.paras[static_cast<std::size_t>(doc_.paraOf(selStart()))];
}

void TRichEdit::setParaAttributes(const TRichParaFormat& format, uint32_t mask) {
    const int32_t first = doc_.paraOf(selStart());
    // The last selected character decides: a selection that ends just after a break does not
    // reach into the paragraph that follows.
    const int32_t last = doc_.paraOf(std::max(selStart(), selStart() + selLength() - 1));
    // The new formats are worked out on a copy, so a call that alters nothing returns below
    // without an undo step or a change.
    std::vector<TRichParaFormat> changed(doc_.paras.begin() + first, doc_.paras.begin() + last + 1);
    for (TRichParaFormat& f : changed) {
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
    if (std::equal(changed.begin(), changed.end(), doc_.paras.begin() + first))
        return;
    takeUndoStep();
    std::copy(changed.begin(), changed.end(), doc_.paras.begin() + first);
    // The characters and breaks are the same, so the cached widths and paragraph starts still
    // hold; lines only need placing again.
    relayout();
    change();
}

// ---- measuring and painting

int32_t TRichEdit::applyFormat(gfx::Canvas& c, uint32_t format) const {
    // The colour is returned and not set, because paint() replaces it for selected text.
    const TRichCharFormat f = resolved(doc_.formats[format]);
    c.font().setName(f.fontName);
    c.font().setSize(std::max(1, f.size()));
    c.font().setStyle(static_cast<gfx::TFontStyles>((f.bold ? gfx::fsBold : 0) |
                                                    (f.italic ? gfx::fsItalic : 0) |
                                                    (f.underline ? gfx::fsUnderline : 0)));
    return f.color;
}

// Each character is measured alone in its own format, and the width is kept by format number and
// character, so repeated letters cost one measurement.
int32_t TRichEdit::charAdvance(int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    // While an edit is under way the document may not hold the character yet.
    if (i >= doc_.text.size() || doc_.text[i] != text32()[i])
        return TMemo::charAdvance(index);
    if (!measure_) {
        // The canvas draws on this DC, which therefore has to outlive it; the members are declared
        // in that order, and so the canvas is destroyed first.
        measureDc_ = std::make_unique<gfx::DC>();
        measure_ = std::make_unique<gfx::Canvas>(measureDc_.get());
    }
    // Formats without a font name of their own measure in the box's font, so widths found under
    // another box font no longer count.
    if (measuredFont_ != font().name() || measuredHeight_ != font().height()) {
        advances_.clear();
        measuredFont_ = font().name();
        measuredHeight_ = font().height();
    }
    const std::pair<uint32_t, char32_t> key{doc_.charFormat[i], doc_.text[i]};
    const auto it = advances_.find(key);
    if (it != advances_.end())
        return it->second;
    applyFormat(*measure_, key.first);
    std::string s;
    appendUtf8(s, key.second);
    const int32_t w = measure_->textWidth(s);
    advances_.emplace(key, w);
    return w;
}

TAlignment TRichEdit::lineAlignment(int32_t lineStart) const {
    // Finds the last paragraph starting at or before the line. With starts 0 and 4, a line at 3
    // belongs to paragraph 0 and lines at 4 or 5 to paragraph 1.
    const auto it = std::upper_bound(paraStarts_.begin(), paraStarts_.end(), lineStart);
    const auto para =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - paraStarts_.begin() - 1));
    if (para >= doc_.paras.size())
        return TMemo::lineAlignment(lineStart);
    switch (doc_.paras[para].alignment) {
    case TRichAlignment::Center:
        return TAlignment::taCenter;
    case TRichAlignment::Right:
        return TAlignment::taRightJustify;
    // Justified paragraphs are shown flush left as well; the document keeps their alignment for
    // saving.
    default:
        return TAlignment::taLeftJustify;
    }
}

void TRichEdit::formatsChanged() {
    // The same number can mean another format after a load or an undo, so widths stored under it
    // must go.
    advances_.clear();
    // Each start is the position after an LF that follows a CR: "ab\r\ncd" gives 0 and 4.
    paraStarts_.assign(1, 0);
    for (std::size_t i = 1; i < doc_.text.size(); ++i)
        if (doc_.text[i] == U'\n' && doc_.text[i - 1] == U'\r')
            paraStarts_.push_back(static_cast<int32_t>(i + 1));
    if (!measure_) {
        measureDc_ = std::make_unique<gfx::DC>();
        measure_ = std::make_unique<gfx::Canvas>(measureDc_.get());
    }
    // The list keeps formats no character uses any more, as formatIndex() only adds. Counting just
    // the used ones lets lines shrink again once the largest text is gone. An empty document gives
    // a height of 0.
    std::vector<bool> used(doc_.formats.size());
    for (const uint32_t f : doc_.charFormat)
        used[f] = true;
    int32_t height = 0;
    for (std::size_t f = 0; f < used.size(); ++f)
        if (used[f]) {
            applyFormat(*measure_, static_cast<uint32_t>(f));
            height = std::max(height, measure_->textHeight("Ay"));
        }
    setMinLineHeight(height);
}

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
    auto selected = [&](int32_t i) { return showSel && i >= selFrom && i < selTo; };

    const int32_t lines = displayLineCount();
    for (int32_t li = topLine(); li < lines; ++li) {
        const int32_t y = r.top + (li - topLine()) * lh;
        if (y >= r.bottom)
            break;
        const int32_t start = charFromLine(li);
        const int32_t end = start + displayLineLength(li);
        // Runs of one format and one selection state, placed where the layout put them; a tab
        // is a run of its own that draws nothing but its selection.
        for (int32_t i = start; i < end;) {
            const uint32_t fi = doc_.charFormat[static_cast<std::size_t>(i)];
            const bool sel = selected(i);
            const bool tab = doc_.text[static_cast<std::size_t>(i)] == U'\t';
            int32_t to = i + 1;
            if (!tab)
                while (to < end && doc_.charFormat[static_cast<std::size_t>(to)] == fi &&
                       selected(to) == sel && doc_.text[static_cast<std::size_t>(to)] != U'\t')
                    ++to;
            const int32_t x = posFromChar(i).x;
            // At the end of a line the position of `to` may already belong to the next line, so
            // the run's widths are added up instead. A tab there counts as 0 and, when selected,
            // shows as a strip 2 pixels wide.
            const int32_t right =
                to < end ? posFromChar(to).x : x + (tab ? 0 : [&] {
                                                   int32_t w = 0;
                                                   for (int32_t k = i; k < to; ++k)
                                                       w += charAdvance(k);
                                                   return w;
                                               }());
            if (sel) {
                c.brush().setStyle(gfx::TBrushStyle::bsSolid);
                c.brush().setColor(colorToRGB(clHighlight));
                c.fillRect({x, y, std::max(right, x + 2), y + lh});
            }
            if (!tab) {
                const int32_t colour = applyFormat(c, fi);
                c.font().setColor(sel ? colorToRGB(clHighlightText) : colour);
                // A clear brush keeps the text from painting over the highlight just filled behind
                // it.
                c.brush().setStyle(gfx::TBrushStyle::bsClear);
                // Text of every size stands on one baseline at the foot of the line.
                const int32_t h = c.textHeight("Ay");
                c.textOut(x, y + lh - h,
                          fromUtf32(std::u32string_view(doc_.text).substr(
                              static_cast<std::size_t>(i), static_cast<std::size_t>(to - i))));
            }
            i = to;
        }
    }
    if (hasFocus && selLength() == 0) {
        const TPoint p = posFromChar(selFrom);
        if (p.y >= 0) {
            c.brush().setStyle(gfx::TBrushStyle::bsSolid);
            c.brush().setColor(colorToRGB(font().color()));
            c.fillRect({p.x, p.y, p.x + 1, p.y + lh});
        }
    }
    c.handle()->restoreDC(saved);
    // restoreDC() puts the earlier font and brush back on the handle without going through the
    // canvas, hence the refresh after it.
    c.refresh();
}

} // namespace qv::plat::ui
