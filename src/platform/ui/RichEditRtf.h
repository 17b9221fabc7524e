#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::ui {

// Character attributes of rich text. An empty font name and a colour of -1 mean the box's own.
struct TRichCharFormat {
    std::string fontName;
    int32_t halfPoints = 24; // size in half points (RTF's \fs)
    int32_t color = -1;      // 0x00BBGGRR, -1 for the default colour
    bool bold = false;
    bool italic = false;
    bool underline = false;

    [[nodiscard]] int32_t size() const { return halfPoints / 2; }
    bool operator==(const TRichCharFormat&) const = default;
};

enum class TRichAlignment { Left, Right, Center, Justify };

// How a paragraph's lines are spaced: by the font (single), at least or exactly `lineSpacing`
// twips, or a multiple of single spacing (`lineSpacing` / 240 lines).
enum class TRichLineRule { Single, AtLeast, Exactly, Multiple };

// Paragraph attributes; lengths in twips (1/20 point).
struct TRichParaFormat {
    TRichAlignment alignment = TRichAlignment::Left;
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
    TRichLineRule lineRule = TRichLineRule::Single;
    int32_t lineSpacing = 0;

    bool operator==(const TRichParaFormat&) const = default;
};

// A rich-text document: paragraphs joined by CR LF (as the edit boxes keep their text), the
// attributes of each character as an index into `formats`, and one paragraph format for each
// paragraph. A line break inside a paragraph (RTF's \line) becomes a paragraph break with the
// same paragraph format.
struct TRichText {
    std::u32string text;
    std::vector<uint32_t> charFormat;
    std::vector<TRichCharFormat> formats;
    std::vector<TRichParaFormat> paras{TRichParaFormat{}};

    // Appends characters of one format (CR LF pairs start new paragraphs with the current
    // paragraph's format).
    void append(std::u32string_view s, const TRichCharFormat& format);
    [[nodiscard]] uint32_t formatIndex(const TRichCharFormat& format);
    // The paragraph that holds the character.
    [[nodiscard]] int32_t paraOf(int32_t index) const;
};

// Reads RTF: the common subset that word processors write (font and colour tables, \b \i \ul \fs
// \cf \f \plain, \ql \qc \qr \qj \sb \sa \sl \slmult \pard, \par \line \tab, \uN with \ucN, \'hh
// in the code page of \ansicpg or of the font's \fcharset, double-byte pages included, the usual
// named punctuation). Structure the box cannot show is read as paragraphs and tabs: a table row
// (\row) is a paragraph whose cells (\cell) are separated by tabs; list numbers and bullets are
// the text of \listtext and \pntext; \page, \sect and \column end the paragraph they fall in.
// Hidden text (\v) is left out, and so is a paragraph that is hidden whole. Other destinations
// and ignorable groups are skipped; unbalanced braces, deep nesting, \bin lengths past the end
// and cut escapes are taken as far as they go. Never fails: what it cannot use is left out.
[[nodiscard]] TRichText readRtf(std::string_view bytes);
// True when the bytes start as an RTF document.
[[nodiscard]] bool looksLikeRtf(std::string_view bytes);
// Plain text (UTF-8 when valid, else Windows-1252); any line ending becomes CR LF.
[[nodiscard]] TRichText readPlainText(std::string_view bytes, const TRichCharFormat& format);

// Writes the document as RTF (ASCII; other characters as \'hh in Windows-1252 or \uN).
[[nodiscard]] std::string writeRtf(const TRichText& doc);
// The text with CR LF line breaks, in Windows-1252 when every character fits, else UTF-8.
[[nodiscard]] std::string writePlainText(const TRichText& doc);

} // namespace qv::plat::ui
