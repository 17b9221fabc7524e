/*
 * Implements an edit box, single-line or multi-line, that keeps its text as UTF-32 and does its
 * own layout, selection, scrolling, undo and painting. Key, mouse, clipboard and most message
 * edits reach edit(), which replaces one range after a possible undo snapshot; setText() and
 * undo() swap the whole text. All three end in afterTextChange(), which drops the layout, updates
 * the caption, scrolls to the caret, repaints and raises the change event. Positions are indexes
 * into text_. Lines are laid out lazily: a change of text, font, width or mode clears
 * layoutValid_, and the next lines() call builds them again.
 */
#include "platform/ui/CustomEdit.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ScrollBar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace qv::plat::ui {

namespace {

// Space between the frame and the text.
constexpr int32_t kMarginX = 2;
constexpr int32_t kMarginY = 1;

// EM_SCROLL codes (the scroll-bar codes of a line and a page).
constexpr WPARAM kLineUp = 0;
constexpr WPARAM kLineDown = 1;
constexpr WPARAM kPageUp = 2;
constexpr WPARAM kPageDown = 3;

// While a selection is dragged past the text's edge, the text scrolls a step this often.
constexpr uintptr_t kDragTimerId = 0xED17D5A6u;
constexpr uint32_t kDragInterval = 50;

// Word jumps and double-click selection treat a run of one class as a unit; word wrap asks just
// whether a character is Space.
enum class CharClass { Space, Word, Other };

// Everything from 0x80 up counts as Word except 0xA0, so accented letters and other scripts stay
// inside their words. CR and LF count as Space, which is why wordEnd() has to test for CR itself.
CharClass classOf(char32_t c) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0)
        return CharClass::Space;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
        c >= 0x80)
        return CharClass::Word;
    return CharClass::Other;
}

LRESULT packPoint(int32_t x, int32_t y) {
    return makeLParam(x, y);
}

// Takes 64 bits so that a sum of two int32_t values can be formed without overflow and clamped
// before it is narrowed.
int32_t clampI(int64_t v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

} // namespace

// ---- construction

TCustomEdit::TCustomEdit(TComponent* owner) : TCustomControl(owner) {
    // paint() fills the whole client area before it draws text, so the control can declare itself
    // opaque.
    setControlStyle(controlStyle() | csOpaque | csDoubleClicks | csCaptureMouse);
    setControlStyle(controlStyle() & ~csClickEvents);
    parentColor = false;
    setColor(clWindow);
    setCursor(crIBeam);
    tabStop = true;
}

TCustomEdit::~TCustomEdit() = default;

// The two bar flags count only for a multi-line box; a single-line box keeps them stored but asks
// for no bar.
void TCustomEdit::createParams(TCreateParams& params) const {
    TCustomControl::createParams(params);
    if (borderStyle_ == TBorderStyle::bsSingle)
        params.exStyle |= WS_EX_CLIENTEDGE;
    if (multiLine_) {
        if (vertBar_)
            params.style |= WS_VSCROLL;
        if (horzBar_)
            params.style |= WS_HSCROLL;
    }
}

void TCustomEdit::setOwnScrollBars(bool horizontal, bool vertical) {
    if (horizontal == horzBar_ && vertical == vertBar_)
        return;
    horzBar_ = horizontal;
    vertBar_ = vertical;
    // The bars take their room from the client area: the text is laid out again.
    layoutValid_ = false;
    clampScroll();
    // Ends in updateScrollBars(), so a bar that was just switched on has its range and position
    // before the frame is redrawn.
    scrollCaret();
    redrawFrame();
    invalidate();
}

// Tells the bars their range, page and position. Without a window handle it does nothing, so a box
// whose window is not made yet gets its values from a later call.
void TCustomEdit::updateScrollBars() {
    if (!multiLine_ || !handleAllocated() || inScrollUpdate_)
        return;
    // Setting a bar may resize the client area, which lays the text out again and comes back
    // here; the outer call finishes the work.
    inScrollUpdate_ = true;
    try {
        if (vertBar_) {
            TScrollInfo si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
            // The range includes its last value. With 100 lines and 20 visible, nMax is 99 and
            // nPage 20, so the thumb stops at 99 - 20 + 1 = 80, the same top line that
            // clampScroll() allows.
            si.nMax = std::max(0, displayLineCount() - 1);
            si.nPage = static_cast<uint32_t>(visibleLines());
            si.nPos = topLine_;
            setScrollInfo(handle(), SB_VERT, si);
        }
        if (horzBar_) {
            // With word wrap this stays 0, which leaves a range of 0 to 1 and nothing to scroll;
            // SIF_DISABLENOSCROLL then shows the bar disabled instead of hiding it. Without wrap
            // every line is measured on each call, so the cost grows with the whole text.
            int32_t widest = 0;
            if (!wordWrap_)
                for (const Line& l : lines())
                    widest = std::max(widest, lineWidth(l));
            TScrollInfo si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
            // With a widest line of 300 and a box of 200, the last position is 301 - 200 + 1 =
            // 102, which leaves two pixels free behind the longest line.
            si.nMax = std::max(0, widest + 1);
            si.nPage = static_cast<uint32_t>(std::max(1, textRect().width()));
            si.nPos = scrollX_;
            setScrollInfo(handle(), SB_HORZ, si);
        }
    } catch (...) {
        // Left set, the flag would make every later call return at once and the bars would stop
        // following the text.
        inScrollUpdate_ = false;
        throw;
    }
    inScrollUpdate_ = false;
}

// Turns a bar code into a new topLine_ or scrollX_. A vertical code may ask for a line outside the
// text, such as -1 at the top, because setTopLine() clamps it.
void TCustomEdit::scrollBarCode(bool vertical, WPARAM wParam) {
    if (!multiLine_)
        return;
    const int32_t code = loWord(wParam);
    int32_t thumb = hiWord(wParam);
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // The message carries 16 bits; the bar's tracking position has all 32 when it is the
        // same place (a code the program sends itself carries only the message's).
        TScrollInfo si;
        si.fMask = SIF_TRACKPOS;
        if (getScrollInfo(handle(), vertical ? SB_VERT : SB_HORZ, si) &&
            (si.nTrackPos & 0xFFFF) == thumb)
            thumb = si.nTrackPos;
    }
    if (vertical) {
        const int32_t page = visibleLines();
        switch (code) {
        case SB_LINEUP:
            setTopLine(topLine_ - 1);
            break;
        case SB_LINEDOWN:
            setTopLine(topLine_ + 1);
            break;
        case SB_PAGEUP:
            setTopLine(topLine_ - page);
            break;
        case SB_PAGEDOWN:
            setTopLine(topLine_ + page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            setTopLine(thumb);
            break;
        case SB_TOP:
            setTopLine(0);
            break;
        case SB_BOTTOM:
            setTopLine(displayLineCount() - page);
            break;
        default:
            break;
        }
        return;
    }
    // Wrapped text does not scroll sideways: clampScroll() holds scrollX_ at 0 in that mode.
    if (wordWrap_)
        return;
    // A line step sideways is the width of one x, and at least one pixel so that the arrows still
    // move the text.
    const int32_t step = std::max(1, advance('x'));
    const int32_t page = std::max(1, textRect().width());
    int32_t x = scrollX_;
    switch (code) {
    case SB_LINELEFT:
        x -= step;
        break;
    case SB_LINERIGHT:
        x += step;
        break;
    case SB_PAGELEFT:
        x -= page;
        break;
    case SB_PAGERIGHT:
        x += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        x = thumb;
        break;
    case SB_LEFT:
        x = 0;
        break;
    default:
        return;
    }
    if (x != scrollX_) {
        scrollX_ = std::max(0, x);
        invalidate();
        updateScrollBars();
    }
}

// ---- text

std::string TCustomEdit::text() const {
    // Builds a UTF-8 copy on each call. Its size is in bytes and differs from getTextLen() as soon
    // as the text holds a character outside ASCII.
    return fromUtf32(text_);
}

// Compares after normalising, so setting text that comes out the same keeps the caret, the undo
// step and the modified flag, and raises no event. Different text resets all of them.
void TCustomEdit::setText(const std::string& text) {
    std::u32string t = normalised(toUtf32(text));
    if (t == text_)
        return;
    text_ = std::move(t);
    // The caret has to be reset before afterTextChange(): scrollCaret() measures up to caret_, and
    // an old caret could lie past the end of a shorter text.
    anchor_ = caret_ = 0;
    scrollX_ = 0;
    topLine_ = 0;
    modified_ = false;
    clearUndo();
    afterTextChange();
}

void TCustomEdit::textChanged() {
    TCustomControl::textChanged();
    // syncCaption() writes text_ into the caption, and the notice this causes must not be taken
    // for new text.
    if (syncing_)
        return;
    // The caption was set directly (setCaption): it is the text.
    setText(caption());
}

// Brings outside text into the stored form: NULs go, and in a multi-line box CR, LF and CR LF each
// become CR LF. The text a, LF, b, CR LF, CR, c comes out with three CR LF pairs. layout() relies
// on this, since it ends a line only at such a pair.
std::u32string TCustomEdit::normalised(std::u32string_view s) const {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c == 0)
            continue;
        if (c == '\r' || c == '\n') {
            if (!multiLine_)
                // A single line keeps what comes before the first line break.
                break;
            out += U"\r\n";
            // Skips the LF of a pair that was already written, or one break would count as two.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            continue;
        }
        out += c;
    }
    return out;
}

void TCustomEdit::syncCaption() {
    syncing_ = true;
    try {
        setCaption(fromUtf32(text_));
    } catch (...) {
        // With the flag left set, textChanged() would ignore every caption set directly from then
        // on.
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

// Common end of setText(), edit() and undo(). They must have put anchor_ and caret_ inside the new
// text before they call it. change() comes last, so a handler finds the text, caption and scroll
// position settled.
void TCustomEdit::afterTextChange() {
    // Has to come first, or the two scroll calls below would work with line ranges of the old
    // text.
    layoutValid_ = false;
    syncCaption();
    clampScroll();
    scrollCaret();
    invalidate();
    change();
}

// Runs for changes made by the program as well as for the user's, since setText() and edit() both
// get here.
void TCustomEdit::change() {
    onChange.raise(this);
}

// ---- selection

int32_t TCustomEdit::selStart() const {
    // anchor_ is the end that stays put and caret_ the end that moves, so either can be the
    // smaller one.
    return std::min(anchor_, caret_);
}

int32_t TCustomEdit::selLength() const {
    return std::abs(caret_ - anchor_);
}

std::string TCustomEdit::selText() const {
    const auto from = static_cast<std::size_t>(selStart());
    return fromUtf32(
        std::u32string_view(text_).substr(from, static_cast<std::size_t>(selLength())));
}

// Takes two indexes in either order and clamps them to the text. When something really moves, it
// also ends the undo run, forgets the column aimed at by Up and Down, and scrolls the caret into
// view.
void TCustomEdit::setSelection(int32_t anchor, int32_t caret) {
    const int32_t n = getTextLen();
    anchor = std::clamp(anchor, 0, n);
    caret = std::clamp(caret, 0, n);
    // Never between the halves of a line break.
    auto fix = [&](int32_t& i) {
        // In the text a, CR, LF, b the index 2 lies between CR and LF and becomes 1.
        if (i > 0 && i < n && text_[static_cast<std::size_t>(i)] == '\n' &&
            text_[static_cast<std::size_t>(i - 1)] == '\r')
            --i;
    };
    fix(anchor);
    fix(caret);
    if (anchor == anchor_ && caret == caret_)
        return;
    anchor_ = anchor;
    caret_ = caret;
    // A moved caret ends a run of typing, so the next key takes a snapshot of its own.
    runKind_ = Edit::Program;
    aimX_ = -1;
    scrollCaret();
    invalidate();
    // A selection is offered as the primary selection only while the box has the focus, so one set
    // by the program in another box does not replace it. Masked text is left out.
    if (anchor_ != caret_ && !passwordChar_ && focused())
        application().backend().setPrimaryText(selText());
}

void TCustomEdit::setSelStart(int32_t start) {
    setSelection(start, start);
}

void TCustomEdit::setSelLength(int32_t length) {
    const int32_t s = selStart();
    // Summed in 64 bits: a start of 5 with the largest int32_t as length would overflow, but here
    // it selects to the end of the text. The caret ends up at the far end.
    setSelection(s, length <= 0 ? s : clampI(int64_t{s} + length, 0, getTextLen()));
}

void TCustomEdit::setSelText(const std::string& text) {
    // Goes straight to edit(), past the read-only and length checks of userReplace(), and as a
    // Program edit it leaves modified_ alone and takes no undo snapshot.
    edit(selStart(), selStart() + selLength(), normalised(toUtf32(text)), Edit::Program);
}

void TCustomEdit::selectAll() {
    setSelection(0, getTextLen());
}

void TCustomEdit::clearSelection() {
    if (readOnly_ || selLength() == 0)
        return;
    userReplace({}, Edit::Other);
}

void TCustomEdit::moveCaret(int32_t index, bool extend) {
    // Keeping the anchor is how Shift with an arrow key and a mouse drag grow or shrink the
    // selection from its first end.
    setSelection(extend ? anchor_ : index, index);
}

// ---- changing the text

void TCustomEdit::replaceText(int32_t from, int32_t to, std::u32string insert) {
    edit(from, to, normalised(insert), Edit::Program);
}

// Replaces [from, to) and leaves the caret behind the inserted text. It clamps the range but does
// not normalise insert, nor does it look at readOnly_ or maxLength_; the callers see to those.
void TCustomEdit::edit(int32_t from, int32_t to, std::u32string insert, Edit kind) {
    const int32_t n = getTextLen();
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    const auto f = static_cast<std::size_t>(from);
    const auto len = static_cast<std::size_t>(to - from);
    const int32_t caretAfter = from + static_cast<int32_t>(insert.size());
    // So typing an x over a selected x raises no change event, does not set modified_ and keeps
    // the undo snapshot.
    if (std::u32string_view(text_).substr(f, len) == insert) {
        // Nothing changes but the selection.
        setSelection(caretAfter, caretAfter);
        return;
    }
    // A run of typing, of Backspace or of Delete undoes as one: the snapshot from its start
    // stays.
    const bool run =
        undo_ && kind == runKind_ &&
        ((kind == Edit::Typing && from == runPos_ && to == from) ||
         (kind == Edit::Backspace && to == runPos_) || (kind == Edit::Delete && from == runPos_));
    // Typing at 5 sets runPos_ to 6, and the next key at 6 joins the run. Backspace from 8 removes
    // [7, 8) and sets 7, which the next one must end at. Delete keeps removing at the same index.
    // A Program edit takes no snapshot but leaves the old one, so undo() goes back past it.
    if (!run && kind != Edit::Program) {
        // Copies the whole text with its selection, so it has to happen before text_ is replaced.
        undo_ = std::make_unique<Snapshot>(Snapshot{text_, anchor_, caret_});
        // Called while text_ still holds the state that was just saved.
        undoStepTaken();
    }
    text_.replace(f, len, insert);
    anchor_ = caret_ = caretAfter;
    // Other is stored as Program, so a paste, a cut or a line break does not open a run that a
    // later key could join.
    runKind_ = kind == Edit::Other ? Edit::Program : kind;
    runPos_ = caretAfter;
    aimX_ = -1;
    if (kind != Edit::Program)
        modified_ = true;
    afterTextChange();
}

bool TCustomEdit::replaceSelectionAsUser(std::u32string insert) {
    return userReplace(normalised(insert), Edit::Other);
}

void TCustomEdit::takeUndoStep() {
    // Saves the present state without changing the text, so it belongs before the change it is to
    // undo. Ending the run makes the next user edit take a snapshot of its own, which replaces
    // this one.
    undo_ = std::make_unique<Snapshot>(Snapshot{text_, anchor_, caret_});
    runKind_ = Edit::Program;
    undoStepTaken();
}

// The way in for user edits that may add text: it refuses when read-only and cuts insert to the
// length limit. It answers false when nothing was done. insert must already be normalised, as the
// cut relies on whole CR LF pairs.
bool TCustomEdit::userReplace(std::u32string insert, Edit kind) {
    if (readOnly_)
        return false;
    if (maxLength_ > 0) {
        // The selected characters will go, so they count as room. With a limit of 10, a text of 9
        // and 2 selected, there is room for 10 - (9 - 2) = 3 characters.
        const int64_t room = int64_t{maxLength_} - (int64_t{getTextLen()} - int64_t{selLength()});
        if (room < static_cast<int64_t>(insert.size())) {
            // The room is negative when the text is already longer than the limit, for example
            // after the limit was lowered; nothing is inserted then.
            std::size_t keep = room > 0 ? static_cast<std::size_t>(room) : 0;
            // A line break is kept whole or not at all.
            if (keep > 0 && insert[keep - 1] == '\r')
                --keep;
            insert.resize(keep);
            // When nothing fits but something is selected, the edit goes on and deletes the
            // selection.
            if (insert.empty() && selLength() == 0)
                return false;
        }
    }
    edit(selStart(), selStart() + selLength(), std::move(insert), kind);
    return true;
}

// ---- clipboard and undo

void TCustomEdit::copySelection() {
    // Checks neither the password character nor an empty selection; the two clipboard methods
    // below do that before they call it.
    clipboard().setAsText(selText());
}

void TCustomEdit::copyToClipboard() {
    if (passwordChar_ || selLength() == 0)
        return;
    copySelection();
}

void TCustomEdit::cutToClipboard() {
    if (passwordChar_ || readOnly_ || selLength() == 0)
        return;
    // The copy must come first, because the replacement removes the text that selText() reads.
    copySelection();
    userReplace({}, Edit::Other);
}

void TCustomEdit::pasteFromClipboard() {
    if (readOnly_)
        return;
    const std::string t = clipboard().asText();
    // userReplace() with no text would delete the selection, so an empty clipboard has to stop
    // here.
    if (t.empty())
        return;
    userReplace(normalised(toUtf32(t)), Edit::Other);
}

void TCustomEdit::undo() {
    if (readOnly_ || !undo_)
        return;
    // back starts as the present state and holds the saved one after the swap, while undo_ keeps
    // the present one. There is one level of undo, and a second undo() redoes what the first took
    // back.
    Snapshot back{text_, anchor_, caret_};
    std::swap(*undo_, back);
    text_ = std::move(back.text);
    // text_ is assigned before this, since getTextLen() must be the length of the restored text.
    anchor_ = std::clamp(back.anchor, 0, getTextLen());
    caret_ = std::clamp(back.caret, 0, getTextLen());
    runKind_ = Edit::Program;
    aimX_ = -1;
    modified_ = true;
    // At this point text_ is the restored text while the old layout may still count as valid;
    // afterTextChange() drops it just after.
    undoStepSwapped();
    afterTextChange();
}

void TCustomEdit::clearUndo() {
    undo_.reset();
    runKind_ = Edit::Program;
    undoStepDropped();
}

// ---- settings

void TCustomEdit::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
}

void TCustomEdit::setMaxLength(int32_t length) {
    // 0 stands for no limit, and a negative length becomes 0. A text that is already longer is not
    // cut.
    maxLength_ = std::max(length, 0);
}

// 0 turns masking off. The lines must be laid out again because every character takes the width of
// the mask, and tabs lose their stops.
void TCustomEdit::setPasswordChar(char32_t c) {
    if (c == passwordChar_)
        return;
    passwordChar_ = c;
    layoutValid_ = false;
    clampScroll();
    scrollCaret();
    invalidate();
}

void TCustomEdit::setAlignment(TAlignment alignment) {
    if (alignment == alignment_)
        return;
    // The line ranges stay valid, since lineLeft() works the alignment out each time it is asked.
    alignment_ = alignment;
    clampScroll();
    invalidate();
}

void TCustomEdit::setBorderStyle(TBorderStyle style) {
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    layoutValid_ = false;
    // The edge takes room from the client area or gives it back with the bounds unchanged: the
    // box hears of its new client area as of a resize, which also moves what is drawn outside
    // paint to the new place and clip.
    const TRect c = clientRect();
    // wndProc() answers this message by dropping the layout, clamping the scroll position and
    // setting the bars again.
    application().sendMessage(handle(), WM_SIZE, sizeType(), makeLParam(c.width(), c.height()));
    invalidate();
    if (parent())
        parent()->invalidate();
}

void TCustomEdit::setHideSelection(bool hide) {
    hideSelection_ = hide;
    invalidate();
}

void TCustomEdit::setMultiLine(bool multiLine, bool wordWrap) {
    multiLine_ = multiLine;
    // Wrapping is held off for a single-line box, so code that tests wordWrap_ need not test
    // multiLine_ too.
    wordWrap_ = multiLine && wordWrap;
    layoutValid_ = false;
    invalidate();
}

void TCustomEdit::setWordWrapOn(bool wrap) {
    setMultiLine(multiLine_, wrap);
    // Switching the wrap changes the number of shown lines, so the old top line may be out of
    // range, and scrollX_ must return to 0 when wrapping starts.
    clampScroll();
    scrollCaret();
}

// ---- measuring

void TCustomEdit::measureFont() const {
    // Measuring uses a DC and canvas of its own, so widths can be had at any time and not just
    // during paint.
    if (!measure_) {
        measureDc_ = std::make_unique<gfx::DC>();
        measure_ = std::make_unique<gfx::Canvas>(measureDc_.get());
    }
    const gfx::TFont& f = font();
    const gfx::TFont& m = measure_->font();
    // The measuring canvas still carries the font measured last, which makes it the record to
    // compare with. Colour is left out, since it changes no width. On a difference the cached
    // widths and the layout are dropped.
    if (lineHeight_ > 0 && m.name() == f.name() && m.height() == f.height() &&
        m.style() == f.style() && m.charset() == f.charset() && m.pitch() == f.pitch())
        return;
    measure_->font().assign(f);
    advances_.clear();
    // Line height and tab width are kept at 1 or more because other methods divide by them.
    lineHeight_ = std::max(1, measure_->textHeight("Ay"));
    tabWidth_ = std::max(1, measure_->textWidth("x") * 8);
    layoutValid_ = false;
}

int32_t TCustomEdit::lineHeight() const {
    measureFont();
    return std::max(lineHeight_, minLineHeight_);
}

// index must be below getTextLen(). Tabs are not handled here, because their width depends on the
// place in the line, which the callers keep track of.
int32_t TCustomEdit::charAdvance(int32_t index) const {
    return advance(shown(text_[static_cast<std::size_t>(index)]));
}

TAlignment TCustomEdit::lineAlignment(int32_t) const {
    return alignment_;
}

void TCustomEdit::setMinLineHeight(int32_t height) {
    minLineHeight_ = std::max(0, height);
    relayout();
}

// Keeps the scroll position as far as the new layout allows and, unlike setOwnScrollBars(), does
// not bring the caret into view.
void TCustomEdit::relayout() {
    layoutValid_ = false;
    clampScroll();
    updateScrollBars();
    invalidate();
}

char32_t TCustomEdit::shown(char32_t c) const {
    return passwordChar_ ? passwordChar_ : c;
}

// Caches one width per character for the current font. Every text position is a sum of these
// widths, so layout, caret, hit testing and drawing agree with one another.
int32_t TCustomEdit::advance(char32_t c) const {
    // Must run before the lookup: after a font change it empties the cache, which would otherwise
    // answer with widths of the old font.
    measureFont();
    auto it = advances_.find(c);
    if (it != advances_.end())
        return it->second;
    std::string s;
    appendUtf8(s, c);
    const int32_t w = measure_->textWidth(s);
    advances_.emplace(c, w);
    return w;
}

TRect TCustomEdit::textRect() const {
    TRect r = clientRect();
    r.inflate(-kMarginX, -kMarginY);
    // A box smaller than its margins gets an empty rectangle, not one with a negative size. A
    // client width of 3 gives left 2 and right 1, and right is then set to 2.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

int32_t TCustomEdit::widthOf(int32_t from, int32_t to) const {
    // From the start of a line: tab stops count from there.
    int32_t x = 0;
    for (int32_t i = from; i < to; ++i) {
        const char32_t c = text_[static_cast<std::size_t>(i)];
        // With tab stops 40 apart, a tab at 50 leads to (50 / 40 + 1) * 40 = 80. A tab exactly on
        // the stop at 40 also goes to 80, so a tab has a width everywhere.
        if (c == '\t' && !passwordChar_)
            x = (x / tabWidth_ + 1) * tabWidth_;
        else
            x += charAdvance(i);
    }
    return x;
}

int32_t TCustomEdit::lineWidth(const Line& line) const {
    return widthOf(line.start, line.end);
}

// Fills lines_ so that the lines cover the text without gaps. Each holds its start, the end of its
// shown text and next, where the following line starts. The text ab, CR LF, cd gives {0, 2, 4} and
// {4, 6, 6}. Even an empty text gets one line, which callers that take ls[0] rely on.
void TCustomEdit::layout() const {
    if (layoutValid_)
        return;
    measureFont();
    lines_.clear();
    const int32_t n = getTextLen();
    const int32_t wrapWidth = wordWrap_ ? std::max(1, textRect().width()) : 0;
    int32_t start = 0;
    while (true) {
        // The hard line [start, hardEnd).
        int32_t hardEnd = start;
        if (multiLine_)
            while (hardEnd < n &&
                   !(text_[static_cast<std::size_t>(hardEnd)] == '\r' && hardEnd + 1 < n &&
                     text_[static_cast<std::size_t>(hardEnd + 1)] == '\n'))
                ++hardEnd;
        else
            hardEnd = n;
        int32_t s = start;
        if (wrapWidth > 0) {
            // Greedy wrapping: break after the last space that fits, or inside a word that is
            // wider than the box; every shown line holds at least one character.
            while (s < hardEnd) {
                // Say each character is 10 wide and the box 50. For "abc defgh" the space at 3
                // sets lastBreak to 4, and e at 5 would end at 60. The cut goes to 4, and "defgh"
                // fits on the next line exactly.
                int32_t x = 0;
                int32_t i = s;
                int32_t lastBreak = -1;
                while (i < hardEnd) {
                    const char32_t c = text_[static_cast<std::size_t>(i)];
                    const int32_t w = c == '\t' && !passwordChar_
                                          ? ((x / tabWidth_ + 1) * tabWidth_) - x
                                          : charAdvance(i);
                    // A space that does not fit stays on its line past the edge, so a wrapped line
                    // does not begin with the space before its word. Without i > s, a box narrower
                    // than one character would cut at s and the loop would not end.
                    if (x + w > wrapWidth && i > s && classOf(c) != CharClass::Space)
                        break;
                    x += w;
                    if (classOf(c) == CharClass::Space)
                        lastBreak = i + 1;
                    ++i;
                }
                // The rest fits. It is added below, where the end of the hard line is known.
                if (i >= hardEnd)
                    break;
                const int32_t cut = lastBreak > s ? lastBreak : i;
                // end and next are equal at a wrap, whereas a real line break puts next two
                // further on. drawLine() tells the two apart by this.
                lines_.push_back({s, cut, cut});
                s = cut;
            }
        }
        // A text that ends in a line break comes through here with s equal to n, which adds the
        // empty last line where the caret can stand.
        if (hardEnd >= n) {
            lines_.push_back({s, n, n});
            break;
        }
        lines_.push_back({s, hardEnd, hardEnd + 2});
        start = hardEnd + 2;
    }
    // Set at the very end, so that an exception on the way leaves the layout to be built again.
    layoutValid_ = true;
}

// The reference is to lines_ itself, which the next layout refills. Do not hold it or a Line from
// it across a change of text, font or size.
const std::vector<TCustomEdit::Line>& TCustomEdit::lines() const {
    layout();
    return lines_;
}

int32_t TCustomEdit::lineOf(int32_t index) const {
    const auto& ls = lines();
    // The last line that starts at or before the index.
    auto it = std::upper_bound(ls.begin(), ls.end(), index,
                               [](int32_t i, const Line& l) { return i < l.start; });
    if (it == ls.begin())
        return 0;
    return static_cast<int32_t>(it - ls.begin()) - 1;
}

int32_t TCustomEdit::lineLeft(const Line& line) const {
    const TRect r = textRect();
    int32_t x = r.left;
    const TAlignment alignment = lineAlignment(line.start);
    if (alignment != TAlignment::taLeftJustify) {
        // Aligned while the line fits (one pixel kept for the caret).
        const int32_t w = lineWidth(line);
        if (w < r.width())
            x = alignment == TAlignment::taRightJustify ? r.right - w - 1
                                                        : r.left + (r.width() - w) / 2;
    }
    return x - scrollX_;
}

// Steps over CR LF as one character, so neither the caret nor Backspace splits a pair: from 4 in
// ab, CR LF it goes to 2. At 0 it stays at 0.
int32_t TCustomEdit::prevIndex(int32_t index) const {
    if (index >= 2 && text_[static_cast<std::size_t>(index - 1)] == '\n' &&
        text_[static_cast<std::size_t>(index - 2)] == '\r')
        return index - 2;
    return std::max(0, index - 1);
}

int32_t TCustomEdit::nextIndex(int32_t index) const {
    const int32_t n = getTextLen();
    if (index + 1 < n && text_[static_cast<std::size_t>(index)] == '\r' &&
        text_[static_cast<std::size_t>(index + 1)] == '\n')
        return index + 2;
    return std::min(n, index + 1);
}

// Finds the gap between characters nearest to x. Past the last character it answers line.end,
// which lies before a line break and not behind it.
int32_t TCustomEdit::indexAtX(const Line& line, int32_t x) const {
    const int32_t left = lineLeft(line);
    int32_t pos = 0;
    for (int32_t i = line.start; i < line.end; ++i) {
        const char32_t c = text_[static_cast<std::size_t>(i)];
        const int32_t w = c == '\t' && !passwordChar_ ? ((pos / tabWidth_ + 1) * tabWidth_) - pos
                                                      : charAdvance(i);
        // A character 10 wide that starts at 20 is split at 25: x of 24 gives the index before it,
        // 25 the one after.
        if (x < left + pos + (w + 1) / 2)
            return i;
        pos += w;
    }
    return line.end;
}

int32_t TCustomEdit::visibleLines() const {
    // Counts whole lines, so a line cut off at the bottom is not included. The minimum of 1 keeps
    // paging moving in a very low box.
    return std::max(1, textRect().height() / lineHeight());
}

void TCustomEdit::clampScroll() {
    if (!multiLine_) {
        topLine_ = 0;
    } else {
        // The last page stays full, as the vertical bar's range has it.
        const int32_t count = displayLineCount();
        topLine_ = std::clamp(topLine_, 0, std::max(0, count - visibleLines()));
    }
    if (wordWrap_)
        scrollX_ = 0;
    scrollX_ = std::max(scrollX_, 0);
}

// Needs caret_ inside the text. It changes the scroll position only as far as the caret's line and
// column call for, then repaints and sets the bars.
void TCustomEdit::scrollCaret() {
    const auto& ls = lines();
    const int32_t li = lineOf(caret_);
    const Line& line = ls[static_cast<std::size_t>(li)];
    const TRect r = textRect();
    if (multiLine_) {
        const int32_t vis = visibleLines();
        if (li < topLine_)
            topLine_ = li;
        else if (li >= topLine_ + vis)
            topLine_ = li - vis + 1;
    }
    if (!wordWrap_) {
        const int32_t w = lineWidth(line);
        const int32_t cx = widthOf(line.start, caret_);
        const int32_t width = r.width();
        // A multi-line box comes here even when the caret's line fits, because all lines share one
        // scrollX_. In a box 200 wide with scrollX_ 0, a caret at 230 gives 230 - 200 + 1 + 50 =
        // 81.
        if (multiLine_ || w >= width) {
            // Jump a quarter of the box past the caret, so that typing on does not scroll at
            // every character.
            if (cx < scrollX_)
                scrollX_ = std::max(0, cx - width / 4);
            else if (cx > scrollX_ + width - 1)
                scrollX_ = cx - width + 1 + width / 4;
            // Keeps a single line from scrolling far past its end. In the same case, with a text
            // 230 wide, the limit is 230 - 200 + 2 = 32 instead of 81.
            if (!multiLine_)
                scrollX_ = std::min(scrollX_, std::max(0, w - width + 2));
        } else {
            scrollX_ = 0;
        }
    }
    invalidate();
    updateScrollBars();
}

void TCustomEdit::boundsChanged(const TRect& oldBounds) {
    TCustomControl::boundsChanged(oldBounds);
    // The width decides where lines wrap and the height how many are visible, so both the layout
    // and the scroll range are worked out again. The caret is not scrolled into view.
    layoutValid_ = false;
    clampScroll();
    updateScrollBars();
}

// ---- lines as shown

int32_t TCustomEdit::displayLineCount() const {
    return static_cast<int32_t>(lines().size());
}

int32_t TCustomEdit::lineFromChar(int32_t index) const {
    // A negative index asks for the caret's line; one past the end gives the last line.
    if (index < 0)
        return lineOf(caret_);
    return lineOf(std::min(index, getTextLen()));
}

int32_t TCustomEdit::charFromLine(int32_t line) const {
    const auto& ls = lines();
    if (line < 0)
        return ls[static_cast<std::size_t>(lineOf(caret_))].start;
    // -1 tells the caller that there is no such line, whereas a negative line stands for the
    // caret's.
    if (line >= static_cast<int32_t>(ls.size()))
        return -1;
    return ls[static_cast<std::size_t>(line)].start;
}

int32_t TCustomEdit::displayLineLength(int32_t line) const {
    const auto& ls = lines();
    if (line < 0)
        line = lineOf(caret_);
    if (line >= static_cast<int32_t>(ls.size()))
        return 0;
    const Line& l = ls[static_cast<std::size_t>(line)];
    return l.end - l.start;
}

void TCustomEdit::setTopLine(int32_t line) {
    if (!multiLine_)
        return;
    const int32_t old = topLine_;
    // Any value may be asked for. The comparison comes after clamping, so scrolling against either
    // end repaints nothing.
    topLine_ = line;
    clampScroll();
    if (topLine_ != old) {
        invalidate();
        updateScrollBars();
    }
}

// Answers the top-left corner of a character in client coordinates, which may lie outside the box
// when the text is scrolled. The index equal to the text length is accepted, as the caret can
// stand there.
TPoint TCustomEdit::posFromChar(int32_t index) const {
    if (index < 0 || index > getTextLen())
        return {-1, -1};
    const int32_t li = lineOf(index);
    const Line& line = lines()[static_cast<std::size_t>(li)];
    const TRect r = textRect();
    const int32_t y = multiLine_ ? r.top + (li - topLine_) * lineHeight()
                                 : r.top + std::max(0, (r.height() - lineHeight()) / 2);
    // An index inside a line break is placed at the end of the shown text.
    return {lineLeft(line) + widthOf(line.start, std::min(index, line.end)), y};
}

int32_t TCustomEdit::charFromPos(TPoint p) const {
    const auto& ls = lines();
    int32_t li = 0;
    if (multiLine_) {
        const TRect r = textRect();
        const int32_t dy = p.y - r.top;
        li = topLine_ + (dy < 0 ? -1 - (-dy - 1) / lineHeight() : dy / lineHeight());
        li = std::clamp(li, 0, static_cast<int32_t>(ls.size()) - 1);
    }
    return indexAtX(ls[static_cast<std::size_t>(li)], p.x);
}

// ---- words

int32_t TCustomEdit::wordStart(int32_t index) const {
    // Back over spaces, then over one run of the same kind.
    int32_t i = index;
    // CR and LF are Space too, so the jump crosses line breaks. In "foo, bar" it goes from 8 to 5,
    // then to 3 before the comma, then to 0.
    while (i > 0 && classOf(text_[static_cast<std::size_t>(i - 1)]) == CharClass::Space)
        --i;
    if (i == 0)
        return 0;
    const CharClass k = classOf(text_[static_cast<std::size_t>(i - 1)]);
    while (i > 0 && classOf(text_[static_cast<std::size_t>(i - 1)]) == k)
        --i;
    return i;
}

int32_t TCustomEdit::wordEnd(int32_t index) const {
    // Over one run of the same kind, then over the spaces after it: the start of the next word.
    const int32_t n = getTextLen();
    int32_t i = index;
    if (i < n) {
        const CharClass k = classOf(text_[static_cast<std::size_t>(i)]);
        if (k != CharClass::Space)
            while (i < n && classOf(text_[static_cast<std::size_t>(i)]) == k)
                ++i;
    }
    // Stopping at CR makes a jump halt at the end of a line first. The next jump starts there,
    // gets nowhere in these loops and takes the step of two below.
    while (i < n && classOf(text_[static_cast<std::size_t>(i)]) == CharClass::Space &&
           text_[static_cast<std::size_t>(i)] != '\r')
        ++i;
    if (i == index && i < n)
        // At a line break: past it.
        i = std::min(n, i + 2);
    return i;
}

void TCustomEdit::selectWordAt(int32_t index) {
    const int32_t n = getTextLen();
    if (n == 0)
        return;
    int32_t i = std::min(index, n - 1);
    const Line& line = lines()[static_cast<std::size_t>(lineOf(index))];
    // A double click to the right of the text takes the last run on that line.
    if (i >= line.end && i > line.start)
        i = line.end - 1;
    // Happens on an empty last line. In ab, CR LF the index 4 becomes 3, which belongs to the line
    // before, so nothing is selected.
    if (i < line.start)
        return;
    const CharClass k = classOf(text_[static_cast<std::size_t>(i)]);
    int32_t a = i;
    // On an empty line in the middle this falls between CR and LF; setSelection() moves it back to
    // a, and the selection comes out empty.
    int32_t b = i + 1;
    // Selects everything in a masked box, since stopping at words would show where they begin and
    // end.
    if (passwordChar_) {
        a = line.start;
        b = line.end;
    } else {
        while (a > line.start && classOf(text_[static_cast<std::size_t>(a - 1)]) == k)
            --a;
        while (b < line.end && classOf(text_[static_cast<std::size_t>(b)]) == k)
            ++b;
    }
    setSelection(a, b);
}

void TCustomEdit::selectLineAt(int32_t index) {
    const Line& line = lines()[static_cast<std::size_t>(lineOf(index))];
    // Going to next takes the line break along, so deleting the selection removes the whole line.
    setSelection(line.start, line.next);
}

// ---- keyboard

void TCustomEdit::keyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::keyDown(key, shift);
    // The base class call may set the key to 0 to say that it has been dealt with.
    if (key == 0)
        return;
    const bool ext = shift & ssShift;
    const bool ctrl = shift & ssCtrl;
    const int32_t n = getTextLen();
    const auto& ls = lines();
    const int32_t li = lineOf(caret_);
    const Line& line = ls[static_cast<std::size_t>(li)];
    // Moves the caret by delta shown lines and stays put at the first or last one. aimX_ remembers
    // the column, so going from x 90 through a short line to a long one comes back to 90.
    auto vertical = [&](int32_t delta) {
        if (!multiLine_)
            return;
        const int32_t count = static_cast<int32_t>(ls.size());
        const int32_t target = std::clamp(li + delta, 0, count - 1);
        if (target == li)
            return;
        const int32_t x = aimX_ >= 0 ? aimX_ : posFromChar(caret_).x;
        // The top line moves first, so that scrollCaret(), reached through moveCaret(), finds the
        // target already in view.
        if (delta > 1 || delta < -1)
            // A page keeps the caret's row in the box.
            topLine_ = std::clamp(topLine_ + delta, 0, std::max(0, count - visibleLines()));
        moveCaret(indexAtX(ls[static_cast<std::size_t>(target)], x), ext);
        // Set after moveCaret(), because setSelection() resets it to -1.
        aimX_ = x;
        invalidate();
    };
    switch (key) {
    case VK_LEFT:
        aimX_ = -1;
        // With a selection, a plain Left or Right goes to that end of it and does not step one
        // character further.
        if (!ext && !ctrl && selLength() > 0)
            moveCaret(selStart(), false);
        else
            moveCaret(ctrl ? wordStart(caret_) : prevIndex(caret_), ext);
        break;
    case VK_RIGHT:
        aimX_ = -1;
        if (!ext && !ctrl && selLength() > 0)
            moveCaret(selStart() + selLength(), false);
        else
            moveCaret(ctrl ? wordEnd(caret_) : nextIndex(caret_), ext);
        break;
    case VK_HOME:
        aimX_ = -1;
        // In a wrapped text this is the start of the shown line, not of the paragraph.
        moveCaret(ctrl || !multiLine_ ? 0 : line.start, ext);
        break;
    case VK_END:
        aimX_ = -1;
        moveCaret(ctrl || !multiLine_ ? n : line.end, ext);
        break;
    case VK_UP:
        vertical(-1);
        break;
    case VK_DOWN:
        vertical(1);
        break;
    case VK_PRIOR:
        vertical(-visibleLines());
        break;
    case VK_NEXT:
        vertical(visibleLines());
        break;
    case VK_DELETE:
        if (ext) {
            cutToClipboard();
        } else if (!readOnly_) {
            // Deleting a selection is a step of its own, while single deletes carry the kind that
            // lets edit() join them into one undo step. edit() has no read-only check, so it is
            // made here.
            if (selLength() > 0)
                userReplace({}, Edit::Other);
            else if (caret_ < n)
                edit(caret_, ctrl ? wordEnd(caret_) : nextIndex(caret_), {}, Edit::Delete);
        }
        break;
    case VK_INSERT:
        if (ext)
            pasteFromClipboard();
        else if (ctrl)
            copyToClipboard();
        break;
    default:
        // AltGr arrives as Ctrl with Alt on many keyboards and types characters, so that
        // combination must not set off a shortcut.
        if (ctrl && !(shift & ssAlt)) {
            switch (key) {
            case 'A':
                selectAll();
                break;
            case 'C':
                copyToClipboard();
                break;
            case 'X':
                cutToClipboard();
                break;
            case 'V':
                pasteFromClipboard();
                break;
            case 'Z':
                undo();
                break;
            default:
                break;
            }
        }
        break;
    }
}

void TCustomEdit::keyPress(char32_t& key) {
    TCustomControl::keyPress(key);
    if (key == 0)
        return;
    if (key == '\b') {
        if (readOnly_)
            return;
        // prevIndex() makes one Backspace remove both halves of a line break.
        if (selLength() > 0)
            userReplace({}, Edit::Other);
        else if (caret_ > 0)
            edit(prevIndex(caret_), caret_, {}, Edit::Backspace);
        return;
    }
    // Enter types CR; Ctrl+Enter types LF: either breaks a memo's line.
    if ((key == '\r' || key == '\n') && multiLine_) {
        // The kind Other makes each line break an undo step of its own. If the length limit leaves
        // room for one character, no half of the pair is inserted.
        userReplace(U"\r\n", Edit::Other);
        return;
    }
    // Other control characters type nothing (the keys that make them have their own meaning).
    if (key < 0x20 || key == 0x7F || (key >= 0x80 && key < 0xA0) || key > 0x10FFFF ||
        (key >= 0xD800 && key <= 0xDFFF))
        return;
    userReplace(std::u32string(1, key), Edit::Typing);
}

// ---- mouse

void TCustomEdit::focusByMouse() {
    // WM_SETFOCUS reads mouseFocusing_, which is up only during setFocus(). It must go down on an
    // exception too, or the next focus by keyboard would not select the text.
    if (focused() || !canFocus())
        return;
    // A click places the caret itself: the focus does not select the whole text.
    mouseFocusing_ = true;
    try {
        setFocus();
    } catch (...) {
        mouseFocusing_ = false;
        throw;
    }
    mouseFocusing_ = false;
}

void TCustomEdit::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbMiddle && !readOnly_) {
        // The primary selection goes in where the button is pressed.
        const std::optional<std::string> primary = application().backend().primaryText();
        if (primary && !primary->empty()) {
            focusByMouse();
            const int32_t i = charFromPos({x, y});
            // Collapsing the selection first puts the text at the pointer instead of over what was
            // selected.
            setSelection(i, i);
            userReplace(normalised(toUtf32(*primary)), Edit::Other);
        }
    }
    if (button == TMouseButton::mbLeft) {
        focusByMouse();
        const int32_t i = charFromPos({x, y});
        aimX_ = -1;
        const uint32_t now = tickCount();
        if (shift & ssDouble) {
            selectWordAt(i);
            dblClickValid_ = true;
            dblClickTime_ = now;
            dblClickPos_ = {x, y};
            // A drag after a double click does not change the selected word.
            selecting_ = false;
        } else if (multiLine_ && dblClickValid_ && now - dblClickTime_ <= kDoubleClickTime &&
                   std::abs(x - dblClickPos_.x) <= kDoubleClickWidth / 2 &&
                   std::abs(y - dblClickPos_.y) <= kDoubleClickHeight / 2) {
            // A third press soon after the double click and close to it takes the line. Clearing
            // the flag makes a fourth press a plain click.
            dblClickValid_ = false;
            selectLineAt(i);
            selecting_ = false;
        } else {
            dblClickValid_ = false;
            // With Shift the old anchor stays, so the click extends the selection to the pointer.
            moveCaret(i, (shift & ssShift) != 0);
            selecting_ = true;
        }
    }
    TCustomControl::mouseDown(button, shift, x, y);
}

void TCustomEdit::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    if (selecting_ && (shift & ssLeft)) {
        dragPoint_ = {x, y};
        dragStep();
        // Past the edge the text goes on scrolling while the pointer stays there.
        const TRect r = textRect();
        const bool outside =
            multiLine_ ? (y < r.top || y >= r.bottom || x < r.left || (x >= r.right && !wordWrap_))
                       : (x < r.left || x >= r.right);
        // The timer is set or killed just when the pointer crosses the edge; dragTimer_ tells
        // whether it is running.
        if (outside != dragTimer_) {
            dragTimer_ = outside;
            if (outside)
                application().setTimer(handle(), kDragTimerId, kDragInterval);
            else
                application().killTimer(handle(), kDragTimerId);
        }
    }
    TCustomControl::mouseMove(shift, x, y);
}

void TCustomEdit::dragStep() {
    // A point past the edge stands for the line or character just past it, so that each step
    // brings one more into view.
    TPoint p = dragPoint_;
    const TRect r = textRect();
    if (multiLine_) {
        if (p.y < r.top)
            p.y = r.top - 1;
        else if (p.y >= r.bottom)
            p.y = r.top + visibleLines() * lineHeight();
    }
    const int32_t step = advance('x') + 1;
    if (p.x < r.left)
        p.x = r.left - step;
    else if (p.x >= r.right)
        p.x = r.right + step;
    moveCaret(charFromPos(p), true);
}

// Can be called at any time and more than once: button release, loss of focus, loss of capture and
// a late timer tick all end here.
void TCustomEdit::endDrag() {
    selecting_ = false;
    if (dragTimer_) {
        dragTimer_ = false;
        application().killTimer(handle(), kDragTimerId);
    }
}

void TCustomEdit::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft)
        endDrag();
    TCustomControl::mouseUp(button, shift, x, y);
}

bool TCustomEdit::doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    if (TCustomControl::doMouseWheel(shift, wheelDelta, mousePos))
        return true;
    if (!multiLine_)
        return false;
    // One notch is a delta of WHEEL_DELTA, so a notch away from the user goes three lines up and
    // two notches towards the user six lines down.
    setTopLine(topLine_ - wheelDelta / WHEEL_DELTA * 3);
    // Counts as handled even at the end of the text, where nothing moves.
    return true;
}

// ---- painting

void TCustomEdit::drawLine(gfx::Canvas& c, const Line& line, int32_t y, int32_t selFrom,
                           int32_t selTo, bool showSel) {
    const TRect r = textRect();
    const int32_t left = lineLeft(line);
    const int32_t textColour = enabled() ? colorToRGB(font().color()) : colorToRGB(clGrayText);
    // Only the characters that meet the box are drawn (a long line costs its visible part).
    int32_t x = left;
    int32_t i = line.start;
    // Pixels from the start of the line, counted as in widthOf() so that tab stops fall in the
    // same places; x is the same point in client coordinates.
    int32_t pos = 0;
    while (i < line.end) {
        const char32_t ch = text_[static_cast<std::size_t>(i)];
        const int32_t w = ch == '\t' && !passwordChar_ ? ((pos / tabWidth_ + 1) * tabWidth_) - pos
                                                       : charAdvance(i);
        if (x + w > r.left - 1)
            break;
        x += w;
        pos += w;
        ++i;
    }
    // Neighbouring characters with the same selection state are gathered here and drawn with one
    // call.
    std::string run;
    int32_t runX = x;
    bool runSel = false;
    // Draws the gathered characters between runX and x in the colours of runSel, so it has to be
    // called before any of these move on.
    auto flush = [&] {
        if (run.empty())
            return;
        if (runSel) {
            c.brush().setStyle(gfx::TBrushStyle::bsSolid);
            c.brush().setColor(colorToRGB(clHighlight));
            c.fillRect({runX, y, x, y + lineHeight()});
            c.font().setColor(colorToRGB(clHighlightText));
        } else {
            c.font().setColor(textColour);
        }
        // The text goes over the fill that is already there. This leaves the brush clear, which is
        // why each fill sets bsSolid again.
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        c.textOut(runX, y, run);
        run.clear();
    };
    while (i < line.end && x < r.right + 1) {
        const char32_t ch = text_[static_cast<std::size_t>(i)];
        const bool sel = showSel && i >= selFrom && i < selTo;
        const bool tab = ch == '\t' && !passwordChar_;
        const int32_t w = tab ? ((pos / tabWidth_ + 1) * tabWidth_) - pos : charAdvance(i);
        // With "ab" plain, "cd" selected and "e" plain, this flushes at c and at e, giving three
        // runs. A tab also ends a run, since it is a gap with no glyph to draw.
        if (sel != runSel || tab) {
            flush();
            runX = x;
            runSel = sel;
        }
        if (tab) {
            if (sel) {
                c.brush().setStyle(gfx::TBrushStyle::bsSolid);
                c.brush().setColor(colorToRGB(clHighlight));
                c.fillRect({x, y, x + w, y + lineHeight()});
            }
            runX = x + w;
        } else {
            appendUtf8(run, shown(ch));
        }
        x += w;
        pos += w;
        ++i;
    }
    flush();
    // A selected line break shows as a narrow block.
    if (showSel && line.next > line.end && selFrom <= line.end && selTo > line.end) {
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colorToRGB(clHighlight));
        c.fillRect({x, y, x + std::max(2, lineHeight() / 3), y + lineHeight()});
    }
}

void TCustomEdit::paint() {
    gfx::Canvas& c = canvas();
    const TRect client = clientRect();
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colorToRGB(color()));
    c.fillRect(client);
    c.font().assign(font());
    // lines() trusts layoutValid_ and would miss a changed font; measuring first drops the layout
    // if the font differs.
    measureFont();
    const TRect r = textRect();
    const auto& ls = lines();
    const bool hasFocus = focused();
    const bool showSel = selLength() > 0 && (hasFocus || !hideSelection_);
    const int32_t selFrom = selStart();
    const int32_t selTo = selFrom + selLength();
    const int32_t lh = lineHeight();
    // The clip cuts off characters and lines that reach into the margins. It is undone through the
    // saved state at the end.
    const int32_t saved = c.handle()->saveDC();
    c.handle()->intersectClipRect(r.left, r.top, r.right, r.bottom);
    if (multiLine_) {
        for (int32_t li = topLine_; li < static_cast<int32_t>(ls.size()); ++li) {
            const int32_t y = r.top + (li - topLine_) * lh;
            if (y >= r.bottom)
                break;
            drawLine(c, ls[static_cast<std::size_t>(li)], y, selFrom, selTo, showSel);
        }
    } else {
        drawLine(c, ls[0], r.top + std::max(0, (r.height() - lh) / 2), selFrom, selTo, showSel);
    }
    // The caret is part of the painted picture, so whatever moves it must also invalidate the box,
    // as setSelection() does. With a selection, no caret is drawn.
    if (hasFocus && selLength() == 0) {
        // The caret: a line as high as the text, in the text's colour.
        const TPoint p = posFromChar(caret_);
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colorToRGB(font().color()));
        c.fillRect({p.x, p.y, p.x + 1, p.y + lh});
    }
    c.handle()->restoreDC(saved);
    // Comes after restoreDC(), which may undo what the canvas had selected into the DC.
    c.refresh();
}

// ---- messages

void TCustomEdit::wndProc(TMessage& m) {
    // Cases that return are answered here in full; those that break go on to the base class at the
    // end.
    switch (m.msg) {
    case WM_GETDLGCODE:
        // Enter breaks a line of a multi-line box instead of pressing the dialog's OK; Tab and
        // Esc stay with the dialog.
        TCustomControl::wndProc(m);
        if (multiLine_ && m.wParam == VK_RETURN)
            m.result |= DLGC_WANTALLKEYS;
        return;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // lParam is 0 for the window's own bars and names the control when a separate scroll bar
        // sends the message, which is left to the base class.
        if (m.lParam == 0) {
            // The box's own bars.
            scrollBarCode(m.msg == WM_VSCROLL, m.wParam);
            return;
        }
        break;
    case WM_SIZE:
        // setBorderStyle() also sends this message itself when the client area changes inside
        // unchanged bounds.
        layoutValid_ = false;
        clampScroll();
        updateScrollBars();
        break;
    case WM_SETFOCUS:
        if (autoSelect && !mouseFocusing_ && !multiLine_)
            selectAll();
        // The caret, and with hideSelection_ the selection too, shows only with the focus, so
        // gaining or losing it needs a repaint.
        invalidate();
        return;
    case WM_KILLFOCUS:
        endDrag();
        invalidate();
        return;
    case WM_TIMER:
        if (m.wParam != kDragTimerId)
            break;
        // Without the mouse capture the release of the button may not arrive here, so the tick
        // ends the drag itself.
        if (selecting_ && mouseCapture())
            dragStep();
        else
            endDrag();
        return;
    case WM_CAPTURECHANGED:
        // lParam is the window that takes the capture; when it is this box, the drag goes on.
        if (static_cast<HWND>(m.lParam) != handle())
            endDrag();
        break;
    case WM_SETTEXT:
        setText(m.lParam ? std::string(reinterpret_cast<const char*>(m.lParam)) : std::string());
        m.result = 1;
        return;
    case WM_GETTEXTLENGTH:
        // The length is in UTF-8 bytes without the closing NUL, to match what WM_GETTEXT copies.
        m.result = static_cast<LRESULT>(text().size());
        return;
    case WM_GETTEXT: {
        m.result = 0;
        if (!m.lParam || m.wParam == 0)
            return;
        const std::string t = text();
        // wParam is the buffer size with the NUL. A two-byte character in a buffer of 2 leaves
        // room for one byte; the loop below sees that it would split the character and goes back
        // to 0.
        std::size_t n = std::min(t.size(), static_cast<std::size_t>(m.wParam) - 1);
        // Whole characters only.
        while (n > 0 && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80)
            --n;
        char* out = reinterpret_cast<char*>(m.lParam);
        std::memcpy(out, t.data(), n);
        out[n] = '\0';
        m.result = static_cast<LRESULT>(n);
        return;
    }
    case WM_CUT:
        cutToClipboard();
        return;
    case WM_COPY:
        copyToClipboard();
        return;
    case WM_PASTE:
        pasteFromClipboard();
        return;
    case WM_CLEAR:
        clearSelection();
        return;
    case WM_UNDO:
    case EM_UNDO:
        m.result = canUndo() && !readOnly_ ? 1 : 0;
        undo();
        return;
    case EM_CANUNDO:
        m.result = canUndo() ? 1 : 0;
        return;
    case EM_EMPTYUNDOBUFFER:
        clearUndo();
        return;
    case EM_GETSEL: {
        const auto s = static_cast<uint32_t>(selStart());
        const auto e = static_cast<uint32_t>(selStart() + selLength());
        if (m.wParam)
            *reinterpret_cast<uint32_t*>(m.wParam) = s;
        if (m.lParam)
            *reinterpret_cast<uint32_t*>(m.lParam) = e;
        // The result has 16 bits for each end: a selection from 3 to 7 gives 0x00070003. Larger
        // positions come whole through the two pointers, either of which may be null.
        m.result = static_cast<LRESULT>((s & 0xFFFF) | ((e & 0xFFFF) << 16));
        return;
    }
    case EM_SETSEL: {
        const auto start = static_cast<int32_t>(m.wParam);
        const auto end = static_cast<int32_t>(m.lParam);
        // A negative start drops the selection at the caret. A negative end means the end of the
        // text, so 0 and -1 select everything.
        if (start < 0)
            setSelection(caret_, caret_);
        else if (end < 0)
            setSelection(start, getTextLen());
        else
            setSelection(start, end);
        return;
    }
    case EM_REPLACESEL: {
        // The program's replacement; wParam asks for it to be undoable.
        const char* t = m.lParam ? reinterpret_cast<const char*>(m.lParam) : "";
        // With wParam set, edit() takes a snapshot and marks the text as modified; without it,
        // neither happens.
        edit(selStart(), selStart() + selLength(), normalised(toUtf32(t)),
             m.wParam ? Edit::Other : Edit::Program);
        return;
    }
    case EM_GETMODIFY:
        m.result = modified_ ? 1 : 0;
        return;
    case EM_SETMODIFY:
        modified_ = m.wParam != 0;
        return;
    case EM_SETREADONLY:
        setReadOnly(m.wParam != 0);
        m.result = 1;
        return;
    case EM_SETLIMITTEXT:
        // Clamped before narrowing, so a huge limit does not turn negative. 0 removes the limit,
        // and EM_GETLIMITTEXT then reports INT32_MAX.
        setMaxLength(clampI(static_cast<int64_t>(m.wParam), 0, INT32_MAX));
        return;
    case EM_GETLIMITTEXT:
        m.result = maxLength_ > 0 ? maxLength_ : INT32_MAX;
        return;
    case EM_SETPASSWORDCHAR:
        if (!multiLine_)
            setPasswordChar(static_cast<char32_t>(m.wParam));
        return;
    case EM_GETPASSWORDCHAR:
        m.result = static_cast<LRESULT>(passwordChar_);
        return;
    case EM_GETLINECOUNT:
        m.result = displayLineCount();
        return;
    case EM_LINEINDEX:
        m.result = charFromLine(static_cast<int32_t>(m.wParam));
        return;
    case EM_LINELENGTH: {
        // By a character position; -1 for the caret's line.
        const auto i = static_cast<int32_t>(m.wParam);
        m.result = i < 0              ? displayLineLength(-1)
                   : i > getTextLen() ? 0
                                      : displayLineLength(lineFromChar(i));
        return;
    }
    case EM_LINEFROMCHAR:
        m.result = lineFromChar(static_cast<int32_t>(m.wParam));
        return;
    case EM_GETLINE: {
        // lParam: a buffer whose first two bytes hold its size; answers the bytes copied (no
        // NUL is added).
        m.result = 0;
        const auto line = static_cast<int32_t>(m.wParam);
        if (!m.lParam || line < 0 || line >= displayLineCount())
            return;
        char* buf = reinterpret_cast<char*>(m.lParam);
        uint16_t size = 0;
        // Read with memcpy() because the buffer need not be aligned for a 16-bit value, and before
        // the text is written over it.
        std::memcpy(&size, buf, sizeof size);
        const Line& l = lines()[static_cast<std::size_t>(line)];
        const std::string t = fromUtf32(std::u32string_view(text_).substr(
            static_cast<std::size_t>(l.start), static_cast<std::size_t>(l.end - l.start)));
        std::size_t n = std::min<std::size_t>(t.size(), size);
        while (n > 0 && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(buf, t.data(), n);
        m.result = static_cast<LRESULT>(n);
        return;
    }
    case EM_GETFIRSTVISIBLELINE:
        m.result = multiLine_ ? topLine_ : 0;
        return;
    case EM_LINESCROLL:
        if (multiLine_)
            setTopLine(topLine_ + static_cast<int32_t>(m.lParam));
        m.result = multiLine_ ? 1 : 0;
        return;
    case EM_SCROLL: {
        if (!multiLine_)
            return;
        const int32_t before = topLine_;
        switch (m.wParam) {
        case kLineUp:
            setTopLine(topLine_ - 1);
            break;
        case kLineDown:
            setTopLine(topLine_ + 1);
            break;
        case kPageUp:
            setTopLine(topLine_ - visibleLines());
            break;
        case kPageDown:
            setTopLine(topLine_ + visibleLines());
            break;
        default:
            return;
        }
        m.result = static_cast<LRESULT>(0x10000 | static_cast<uint16_t>(topLine_ - before));
        return;
    }
    case EM_SCROLLCARET:
        scrollCaret();
        m.result = 1;
        return;
    case EM_POSFROMCHAR: {
        const TPoint p = posFromChar(static_cast<int32_t>(m.wParam));
        m.result = p.x < 0 && p.y < 0 ? -1 : packPoint(p.x, p.y);
        return;
    }
    case EM_CHARFROMPOS: {
        const TPoint p = pointFromLParam(m.lParam);
        const int32_t i = charFromPos(p);
        // The character index goes into the low word and its shown line into the high word.
        m.result = packPoint(i, lineFromChar(i));
        return;
    }
    case EM_GETRECT:
        if (m.lParam)
            *reinterpret_cast<TRect*>(m.lParam) = textRect();
        return;
    default:
        break;
    }
    TCustomControl::wndProc(m);
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner) {
    setBounds(0, 0, 121, 21);
}

} // namespace qv::plat::ui
