#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/FontConst.h"
#include "platform/gfx/GdiConst.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Fonts and text output of the graphics interface, on fontconfig, FreeType and HarfBuzz.
//
// Faces are found by family through the project's own fontconfig file (fontConfigFile()), so
// that what else a machine has installed changes nothing. Families the program names that are
// not shipped are met by metric twins (Arial by Liberation Sans, Times New Roman by Liberation
// Serif, Courier New by Liberation Mono); any family met by another one is logged once per run.
//
// Sizes. A negative LogFont height is the em height in pixels (the character height); a
// positive height is the cell height (ascent + descent), from which the em height is
// round(height x unitsPerEm / (winAscent + winDescent)); 0 is the cell height 16. Ascent and
// descent are the OS/2 winAscent and winDescent scaled to the em height, each rounded half to
// even; the cell height is their sum and the internal leading is cell height - em height, so
// the cell top carries the internal leading as the classic interface's fonts do. Every
// character advances by its design advance scaled to the em height and rounded half to even (no
// kerning, no hinting of advances), plus the DC's character extra: text measures exactly as it
// draws.
//
// Drawing. Upright text under a logical-to-device map that only translates is drawn from glyph
// bitmaps: grey antialiased (hinted vertically only) and blended with the text colour into
// Bgr24, Bgrx32 and Bgra32 targets; solid (FreeType's hinted monochrome rendering) into Mono1
// and Pal8 targets, for fonts of NONANTIALIASED_QUALITY and whenever the application-wide
// smoothing switch is off.
// Turned text (escapement, orientation, a rotating or scaling world transform) and text with
// an em above 1024 pixels is filled from its unhinted outlines by the DC's rasteriser, aliased,
// in the text colour. Between beginPath and endPath, text adds its outlines (and underline and
// strike-out bars) to the path and paints nothing; the background is not part of the path.
//
// Angles are in tenths of a degree, counter-clockwise on the screen (y down) in logical space:
// escapement turns the baseline, orientation the glyphs. In GM_COMPATIBLE the glyphs follow
// the escapement and the orientation is not used. Unturned text is placed on whole device
// pixels (the reference point's device position rounded half to even).
//
// Text is UTF-8; invalid bytes count as U+FFFD. A character that the face lacks (Welsh w and y
// with circumflex in Tahoma, Irish dotted consonants, CJK in any Latin face) is drawn and
// measured with the first face that has it in fontconfig's list for the same family, weight and
// slant, at the same em height, stretch and style, on the same baseline; the font's metrics stay
// its own face's. Control characters, and characters that no face has, draw the face's
// missing-glyph shape. In a symbol face (symbol character map) a code c below 256 stands for
// U+F000 + c, so "l" and U+F06C draw the same Wingdings glyph.
//
// Thread safety: every function may be called from any thread; faces and glyph caches are
// shared behind one lock.
namespace qv::plat::gfx {

class DC;
class Font;

// A font handle: the font is immutable and lives as long as a DC, the caller or a saved DC
// state holds it.
using HFONT = std::shared_ptr<const Font>;

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// The logical description a font is created from (the classic LOGFONT).
struct LogFont {
    int32_t height = 0;
    // Average character width; 0 keeps the face's own proportions, another value stretches the
    // glyphs horizontally so that the average width becomes |width|.
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    // FW_DONTCARE counts as FW_NORMAL; FW_SEMIBOLD and above choose the family's bold face,
    // emboldened synthetically when the family has none.
    int32_t weight = FW_NORMAL;
    // Italic chooses the family's italic face, slanted synthetically when it has none.
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = DEFAULT_CHARSET;
    uint8_t outPrecision = OUT_DEFAULT_PRECIS;
    uint8_t clipPrecision = CLIP_DEFAULT_PRECIS;
    uint8_t quality = DEFAULT_QUALITY;
    uint8_t pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::string faceName;
    friend bool operator==(const LogFont&, const LogFont&) = default;
};

// What GetTextMetrics answers, in the font's units (logical units of the DC it is used in).
struct TextMetric {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
    // max(0, hhea line gap - (winAscent + winDescent - hhea ascender + hhea descender)), scaled.
    int32_t externalLeading = 0;
    // OS/2 xAvgCharWidth scaled (the stretched width when the font asked for one).
    int32_t aveCharWidth = 0;
    // The largest advance of the face (hhea advanceWidthMax) scaled.
    int32_t maxCharWidth = 0;
    int32_t weight = FW_NORMAL;
    int32_t overhang = 0;
    int32_t digitizedAspectX = 96;
    int32_t digitizedAspectY = 96;
    uint32_t firstChar = 0;
    uint32_t lastChar = 0;
    uint32_t defaultChar = 0;
    uint32_t breakChar = 0x20;
    bool italic = false;
    bool underlined = false;
    bool struckOut = false;
    // TMPF_FIXED_PITCH (set for proportional faces), TMPF_VECTOR and TMPF_TRUETYPE, with the
    // family in the high bits.
    uint8_t pitchAndFamily = 0;
    // SYMBOL_CHARSET for symbol faces, else ANSI_CHARSET.
    uint8_t charSet = ANSI_CHARSET;
};

// Widths of one character: a (left side bearing), b (ink width), c (right side bearing);
// a + b + c is the advance.
struct ABC {
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
    friend bool operator==(const ABC&, const ABC&) = default;
};

// A kerning pair: the advance of `first` changes by `amount` (negative: closer) when `second`
// follows it.
struct KerningPair {
    uint32_t first = 0;
    uint32_t second = 0;
    int32_t amount = 0;
    friend bool operator==(const KerningPair&, const KerningPair&) = default;
};

// Code points low .. low + glyphs - 1 all have glyphs in the face.
struct WcRange {
    uint32_t low = 0;
    uint32_t glyphs = 0;
    friend bool operator==(const WcRange&, const WcRange&) = default;
};
struct GlyphSet {
    uint32_t glyphsSupported = 0;
    std::vector<WcRange> ranges;
};

class Font {
public:
    struct Impl;

    // CreateFontIndirect: the face is looked up (and its glyph caches shared with every other
    // font of the same face, size and style). Null only when no face at all can be found.
    [[nodiscard]] static HFONT create(const LogFont& lf);

    explicit Font(std::unique_ptr<Impl> impl);
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // The description the font was created from (GetObject).
    [[nodiscard]] const LogFont& logFont() const;
    // The family of the face actually used.
    [[nodiscard]] const std::string& faceName() const;
    // The face's file.
    [[nodiscard]] const std::string& fileName() const;
    [[nodiscard]] const TextMetric& metrics() const;
    // The em height in pixels the font is realised at.
    [[nodiscard]] int32_t emHeight() const;
    [[nodiscard]] bool isSymbol() const;
    // Whether glyphs are drawn grey-antialiased on colour targets (the quality and the
    // smoothing switch at the time of drawing decide).
    [[nodiscard]] bool antialiased() const;

    [[nodiscard]] const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The font a DC uses while none is selected: Tahoma, em height 11 pixels.
[[nodiscard]] HFONT defaultFont();

// ---- fonts on a DC

// SelectObject for fonts: answers the previous font (the default font when none was
// selected); null selects the default font.
HFONT selectFont(DC& dc, HFONT font);
// The selected font, never null.
[[nodiscard]] HFONT currentFont(const DC& dc);
bool getTextMetrics(const DC& dc, TextMetric& tm);
// The family of the face actually used.
[[nodiscard]] std::string getTextFace(const DC& dc);

// The width (advances plus the character extra for each character) and the cell height of a
// text. Unturned: the escapement does not change it.
bool getTextExtentPoint32(const DC& dc, std::string_view text, TSize& size);
// Advances (with no character extra) of the code points first .. last; false when
// last < first or the range holds more than 65536 code points.
bool getCharWidth32(const DC& dc, uint32_t first, uint32_t last, std::vector<int32_t>& widths);
bool getCharABCWidths(const DC& dc, uint32_t first, uint32_t last, std::vector<ABC>& widths);

// TextOut: ExtTextOut with no options, no rectangle and no advances.
bool textOut(DC& dc, int32_t x, int32_t y, std::string_view text);
// ExtTextOut. The reference point (x, y), or the current position with TA_UPDATECP, is placed
// by the text alignment: TA_LEFT, TA_CENTER (half the width, cut toward zero) or TA_RIGHT of
// the advance; TA_TOP (cell top), TA_BASELINE or TA_BOTTOM (cell bottom). With TA_UPDATECP
// the current position moves by the advance along the baseline for TA_LEFT, back by it for
// TA_RIGHT, and stays for TA_CENTER.
// Background: in OPAQUE mode the text's cell is filled with the background colour first;
// ETO_OPAQUE fills `rect` (logical) with the background colour whatever the mode; ETO_CLIPPED
// limits the text to `rect`. `dx` (one advance per code point, else ignored) replaces the
// advances and the character extra. False for a rectangle option without a rectangle.
bool extTextOut(DC& dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                std::string_view text, std::span<const int32_t> dx = {});

// The kerning pairs of the selected font at its size (amounts rounded half to even, zero
// amounts left out), sorted by first then second character, from the face's `kern` table or,
// when it has none, from the kern feature of its GPOS table. Pairs are taken among the
// characters of Windows-1252 and Latin Extended-A that the face has. Answers the count.
uint32_t getKerningPairs(const DC& dc, std::vector<KerningPair>& pairs);
// The code points of the selected font's character map (the symbol map's codes U+F0xx for a
// symbol face) as runs; false when the face has no usable map.
bool getFontUnicodeRanges(const DC& dc, GlyphSet& set);

// ---- the font system

// AddFontResourceEx: makes the faces of a font file usable for this process (FR_PRIVATE is the
// only way; the flag is accepted and nothing is installed). Answers the number of faces added,
// 0 when the file is missing or holds no font.
int addFontResourceEx(const std::string& path, uint32_t flags);
// RemoveFontResourceEx: the file's faces are no longer found (fonts already created keep
// theirs). False when the file was not added.
bool removeFontResourceEx(const std::string& path, uint32_t flags);

// Every family name that can be asked for (private fonts and the metric-twin names included),
// without names beginning "@", sorted ignoring ASCII case, without duplicates (ignoring case).
[[nodiscard]] std::vector<std::string> fontFamilies();

// The application-wide switch for antialiased text (on at start). Off, all text is drawn
// solid, for picking bitmaps and masks that must stay exact.
void setFontSmoothing(bool on);
[[nodiscard]] bool fontSmoothing();

// The fontconfig file in use, found on first use of any font call: the file named by
// setFontConfigFile, else "resources/fonts/fonts.conf" beside the executable, else in the
// source tree the program was built from. Empty when none was found and the system's
// configuration is used (logged).
[[nodiscard]] std::string fontConfigFile();
// Chooses the fontconfig file; only before the first font call (false afterwards, or when the
// file does not exist).
bool setFontConfigFile(const std::string& path);

} // namespace qv::plat::gfx
