/*
 * Presents the text of a multi-line edit box as a list of lines and converts the caret between a
 * text index and a column and line. No list is stored: each call works on the memo's own UTF-32
 * text, where only the pair CR LF separates lines, and edits go back through replaceText or
 * setText. Most line calls rest on span, which walks from the start of the text, so reading each
 * line by index costs quadratic time.
 */
#include "platform/ui/Memo.h"

#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"

#include <algorithm>

namespace qv::plat::ui {

// ---- TMemoLines

bool TMemoLines::span(int index, int32_t& start, int32_t& end, int32_t& next) const {
    if (index < 0)
        return false;
    const std::u32string& t = memo_.text32();
    const auto n = static_cast<int32_t>(t.size());
    int32_t s = 0;
    for (int i = 0;; ++i) {
        int32_t e = s;
        while (e < n && !(t[static_cast<std::size_t>(e)] == '\r' && e + 1 < n &&
                          t[static_cast<std::size_t>(e + 1)] == '\n'))
            ++e;
        const bool last = e >= n;
        if (last && e == s && (i > 0 || n == 0))
            // The empty piece after a final line break (or of an empty text) is no line.
            return false;
        if (i == index) {
            start = s;
            end = e;
            next = last ? n : e + 2;
            return true;
        }
        if (last)
            return false;
        s = e + 2;
    }
}

int TMemoLines::count() const {
    const std::u32string& t = memo_.text32();
    if (t.empty())
        return 0;
    // Counts one more than the breaks, then drops the empty piece after a final break, to agree
    // with span: "a\r\nb\r\n" gives 1 + 2 - 1 = 2.
    int lines = 1;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '\r' && t[i + 1] == '\n')
            ++lines;
    if (t.size() >= 2 && t[t.size() - 2] == '\r' && t.back() == '\n')
        --lines;
    return lines;
}

std::string TMemoLines::strings(int index) const {
    int32_t s = 0, e = 0, n = 0;
    if (!span(index, s, e, n))
        return {};
    return fromUtf32(std::u32string_view(memo_.text32())
                         .substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)));
}

int32_t TMemoLines::lineStart(int index) const {
    int32_t s = 0, e = 0, n = 0;
    return span(index, s, e, n) ? s : -1;
}

void TMemoLines::setString(int index, const std::string& s) {
    int32_t a = 0, e = 0, n = 0;
    if (!span(index, a, e, n))
        return;
    memo_.replaceText(a, e, toUtf32(s));
}

int TMemoLines::add(const std::string& s) {
    const int at = count();
    insert(at, s);
    return at;
}

void TMemoLines::insert(int index, const std::string& s) {
    const int c = count();
    if (index < 0 || index > c)
        return;
    std::u32string line = toUtf32(s);
    const std::u32string& t = memo_.text32();
    const auto n = static_cast<int32_t>(t.size());
    // Before an existing line, the new text brings its own break, so the old line moves down
    // whole.
    if (index < c) {
        line += U"\r\n";
        memo_.replaceText(lineStart(index), lineStart(index), std::move(line));
        return;
    }
    // At the end: after a final line break, or with one before it.
    const bool ended = n == 0 || (n >= 2 && t[static_cast<std::size_t>(n - 2)] == '\r' &&
                                  t[static_cast<std::size_t>(n - 1)] == '\n');
    if (!ended)
        line.insert(0, U"\r\n");
    memo_.replaceText(n, n, std::move(line));
}

void TMemoLines::remove(int index) {
    int32_t s = 0, e = 0, n = 0;
    if (!span(index, s, e, n))
        return;
    if (n == e && s > 0)
        // The last line takes the line break before it along.
        s -= 2;
    memo_.replaceText(s, n, {});
}

void TMemoLines::clear() {
    memo_.setText({});
}

std::string TMemoLines::text() const {
    // Every line followed by a line break is the text itself, with a break added after a last
    // line that has none; taken in one pass, as each line found on its own is a walk from the
    // start.
    const std::u32string& t = memo_.text32();
    if (t.empty())
        return {};
    std::string out = fromUtf32(t);
    if (!(t.size() >= 2 && t[t.size() - 2] == '\r' && t.back() == '\n'))
        out += "\r\n";
    return out;
}

void TMemoLines::setText(std::string_view text) {
    memo_.setText(std::string(text));
}

void TMemoLines::assign(const TStringList& list) {
    memo_.setText(list.text("\r\n"));
}

// ---- TMemo

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {
    setMultiLine(true, true);
    autoSelect = false;
    setBounds(0, 0, 185, 89);
}

void TMemo::setScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    setOwnScrollBars(style == TScrollStyle::ssHorizontal || style == TScrollStyle::ssBoth,
                     style == TScrollStyle::ssVertical || style == TScrollStyle::ssBoth);
}

TPoint TMemo::caretPos() const {
    const std::u32string& t = text32();
    const auto caret = static_cast<std::size_t>(caretIndex());
    int32_t line = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < caret + 1 && i + 1 < t.size(); ++i)
        if (t[i] == '\r' && t[i + 1] == '\n' && i + 2 <= caret) {
            ++line;
            start = i + 2;
        }
    return {static_cast<int32_t>(caret - start), line};
}

void TMemo::setCaretPos(TPoint pos) {
    const int c = lines_.count();
    // A row past the last line means the end of the text, which is also where caretPos reports row
    // count() after a final break. A negative row is taken as 0.
    if (c == 0 || pos.y >= c) {
        setSelStart(getTextLen());
        return;
    }
    int32_t s = 0, e = 0, n = 0;
    if (!lines_.span(std::max(pos.y, 0), s, e, n))
        return;
    setSelStart(s + std::clamp(pos.x, 0, e - s));
}

} // namespace qv::plat::ui
