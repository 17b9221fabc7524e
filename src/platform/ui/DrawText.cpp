/*
 * Lays out text in a rectangle and draws or measures it. drawText passes the string through
 * stages: accelerator marks out, tabs to spaces, split into paragraphs, optional word wrap. The
 * resulting lines then give either the measured rectangle or the calls to extTextOut. Widths come
 * from the DC, so the wanted font must be selected before the call.
 */
#include "platform/ui/DrawText.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/FontConst.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv::plat::ui {

namespace {

// The text with the accelerator marks taken out.
std::string stripPrefix(std::string_view s) {
    // "Save && E&xit" becomes "Save & Exit"; a mark at the very end is dropped too.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// Tab stops are measured from the start of the current line, so the line is gathered apart from
// the finished text and begins anew after a CR or LF.
std::string expandTabs(std::string_view s, const gfx::DC& dc, int32_t tabWidth) {
    if (s.find('\t') == std::string_view::npos || tabWidth <= 0)
        return std::string(s);
    std::string out;
    std::string line;
    for (char ch : s) {
        if (ch == '\t') {
            gfx::TSize sz;
            gfx::getTextExtentPoint32(dc, line, sz);
            // The next stop is strictly beyond the current width: with stops every 56 pixels, a
            // width of 60 goes to 112, and so does a width of exactly 56.
            const int32_t next = (sz.cx / tabWidth + 1) * tabWidth;
            // Spaces stand in for the tab up to the next stop.
            do {
                line += ' ';
                // The length limit ends the loop even if spaces add no width in this font. At
                // least one space is added per tab.
                gfx::getTextExtentPoint32(dc, line, sz);
            } while (sz.cx < next && line.size() < 4096);
            continue;
        }
        line += ch;
        if (ch == '\n' || ch == '\r') {
            out += line;
            line.clear();
        }
    }
    return out + line;
}

int32_t widthOf(const gfx::DC& dc, std::string_view s) {
    if (s.empty())
        return 0;
    gfx::TSize sz;
    gfx::getTextExtentPoint32(dc, s, sz);
    return sz.cx;
}

// The paragraphs of the text (split at CR LF, LF and lone CR).
std::vector<std::string> paragraphs(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == '\r' || ch == '\n') {
            out.push_back(cur);
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
            if (ch == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            continue;
        }
        cur += ch;
    }
    // Pushed even when empty, so there is at least one paragraph, and "a\n" gives two: "a" and an
    // empty one.
    out.push_back(cur);
    return out;
}

// Breaks a paragraph into lines no wider than maxWidth where it can, between words. The blanks
// where a line breaks are dropped; blanks that lead the paragraph stay.
void wrap(const gfx::DC& dc, const std::string& para, int32_t maxWidth,
          std::vector<std::string>& lines) {
    std::string line;
    bool first = true;
    std::size_t pos = 0;
    while (pos < para.size()) {
        std::size_t wordStart = pos;
        while (wordStart < para.size() && para[wordStart] == ' ')
            ++wordStart;
        std::size_t wordEnd = wordStart;
        while (wordEnd < para.size() && para[wordEnd] != ' ')
            ++wordEnd;
        // Only blanks are left, or nothing: trailing blanks are dropped.
        if (wordEnd == wordStart)
            break;
        const std::string gap = para.substr(pos, wordStart - pos);
        const std::string word = para.substr(wordStart, wordEnd - wordStart);
        // The first word is taken without measuring, so a word that is too wide does not leave an
        // empty line before it.
        if (first) {
            line = gap + word;
            first = false;
        } else if (widthOf(dc, line + gap + word) <= maxWidth) {
            line += gap + word;
        } else {
            lines.push_back(line);
            line = word;
        }
        pos = wordEnd;
    }
    // Also gives an empty paragraph its one empty line, which keeps blank lines in the height.
    lines.push_back(line);
}

} // namespace

int32_t drawText(gfx::DC& dc, std::string_view text, TRect& rect, uint32_t format) {
    std::string s = (format & DT_NOPREFIX) ? std::string(text) : stripPrefix(text);
    gfx::TextMetric tm;
    gfx::getTextMetrics(dc, tm);
    if (format & DT_EXPANDTABS)
        s = expandTabs(s, dc, tm.aveCharWidth * 8);
    // Tested after the marks are removed, so a lone "&" without DT_NOPREFIX counts as empty as
    // well.
    if (s.empty()) {
        if (format & DT_CALCRECT) {
            rect.right = rect.left;
            rect.bottom = rect.top;
        }
        return 0;
    }
    const int32_t lineHeight = tm.height + ((format & DT_EXTERNALLEADING) ? tm.externalLeading : 0);
    std::vector<std::string> lines;
    if (format & DT_SINGLELINE) {
        lines.push_back(s);
    } else {
        for (const std::string& p : paragraphs(s)) {
            // Wraps to the rectangle's width on entry, also with DT_CALCRECT: the caller must set
            // the right edge before measuring wrapped text.
            if (format & DT_WORDBREAK)
                wrap(dc, p, rect.width(), lines);
            else
                lines.push_back(p);
        }
    }
    const auto count = static_cast<int32_t>(lines.size());
    const int32_t height = count * lineHeight;
    if (format & DT_CALCRECT) {
        int32_t widest = 0;
        for (const std::string& l : lines)
            widest = std::max(widest, widthOf(dc, l));
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    int32_t y = rect.top;
    if (format & DT_SINGLELINE) {
        // With top 10, height 40 and a line height of 16, y is 10 + 24 / 2 = 22. Text of several
        // lines starts at the top whatever these flags say.
        if (format & DT_VCENTER)
            y = rect.top + (rect.height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom - lineHeight;
    }
    // x and y below are the top left corner of a line, so the DC's alignment must match; the
    // caller's own is put back at the end.
    const uint32_t savedAlign = dc.setTextAlign(gfx::TA_LEFT | gfx::TA_TOP);
    const uint32_t options = (format & DT_NOCLIP) ? 0u : gfx::ETO_CLIPPED;
    for (const std::string& l : lines) {
        const int32_t w = widthOf(dc, l);
        int32_t x = rect.left;
        if (format & DT_CENTER)
            x = rect.left + (rect.width() - w) / 2;
        else if (format & DT_RIGHT)
            x = rect.right - w;
        if (!l.empty())
            gfx::extTextOut(dc, x, y, options, &rect, l);
        // Empty lines draw nothing but still take their height.
        y += lineHeight;
    }
    dc.setTextAlign(savedAlign);
    return height;
}

} // namespace qv::plat::ui
