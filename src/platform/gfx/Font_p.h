#pragma once

// Internals of the font system shared by its sources: faces (one font file and index, with the
// tables read once in design units), faces realised at a size and style (glyph bitmaps and
// advances in pixels), and the lock that guards them.
//
// Vocabulary. Design units are the face's own (unitsPerEm to the em, y up). A realisation is a
// face at one em height in pixels, one horizontal stretch and one synthetic style; every font
// created with the same of these shares it, so that glyphs are rendered once. Outlines are kept
// per face in design units, unhinted, as closed contours of moves, lines and cubic beziers.

#include "platform/gfx/Font.h"
#include "platform/gfx/GfxTypes.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::plat::gfx::font {

// The lock every font call holds while it touches faces, realisations or FreeType.
std::recursive_mutex& lock();

// A glyph outline in design units, y up: PT_MOVETO starts a contour, PT_LINETO and
// PT_BEZIERTO (in threes) continue it; every contour is closed.
struct Outline {
    std::vector<PointD> pts;
    std::vector<uint8_t> types;
};

// One face of a font file.
class Face {
public:
    // Null when FreeType cannot open the face.
    static std::shared_ptr<Face> open(const std::string& file, int index);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    std::string file;
    int index = 0;
    std::string family;
    FT_Face ft = nullptr;

    // Design-unit metrics.
    int32_t unitsPerEm = 2048;
    int32_t winAscent = 0;
    int32_t winDescent = 0;
    int32_t hheaAscender = 0;
    int32_t hheaDescender = 0;
    int32_t lineGap = 0;
    int32_t avgCharWidth = 0;
    int32_t maxAdvance = 0;
    int32_t underlinePosition = 0;
    int32_t underlineThickness = 0;
    int32_t strikeoutPosition = 0;
    int32_t strikeoutSize = 0;
    int32_t weightClass = 400;
    bool bold = false;
    bool italic = false;
    bool fixedPitch = false;
    // The face's glyphs are reached through its symbol character map (platform 3, encoding 0).
    bool symbol = false;
    uint8_t familyClass = FF_DONTCARE;

    // The glyph of a code point (0, the missing glyph, when there is none). In a symbol face a
    // code below 256 stands for U+F000 + code.
    [[nodiscard]] uint32_t glyphIndex(uint32_t cp) const;
    [[nodiscard]] bool hasGlyph(uint32_t cp) const { return glyphIndex(cp) != 0; }
    // The advance of a glyph in design units.
    [[nodiscard]] int32_t designAdvance(uint32_t glyph);
    // The unhinted outline of a glyph, kept for the face's life.
    const Outline& outline(uint32_t glyph);
    // The code points of the character map, sorted.
    const std::vector<uint32_t>& codePoints();
    // Kerning pairs among the characters that kerning is listed for, in design units, sorted.
    const std::vector<KerningPair>& kerningDesign();

private:
    Face() = default;
    // Keeps FreeType alive while the face exists.
    std::shared_ptr<void> libraryRef_;
    std::unordered_map<uint32_t, int32_t> advances_;
    std::unordered_map<uint32_t, Outline> outlines_;
    std::optional<std::vector<uint32_t>> codePoints_;
    std::optional<std::vector<KerningPair>> kerning_;
};

// A rendered glyph: coverage 0..255 (only 0 and 255 for monochrome rendering), rows top down,
// placed relative to the pen position on the baseline (left to the right, top upwards).
struct GlyphBitmap {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;
};

// The synthetic changes a realisation makes to its face.
struct Synthetic {
    bool embolden = false;
    bool oblique = false;
    friend bool operator==(const Synthetic&, const Synthetic&) = default;
};

// Em heights above this are filled from outlines: their bitmaps would be too large to keep.
inline constexpr int32_t kMaxBitmapEm = 1024;

// A face at one em height, stretch and synthetic style.
class Realisation {
public:
    Realisation(std::shared_ptr<Face> face, int32_t emPx, double stretch, Synthetic syn);
    ~Realisation();
    Realisation(const Realisation&) = delete;
    Realisation& operator=(const Realisation&) = delete;

    const std::shared_ptr<Face>& face() const { return face_; }
    [[nodiscard]] int32_t emPx() const { return emPx_; }
    [[nodiscard]] double stretch() const { return stretch_; }
    [[nodiscard]] const Synthetic& synthetic() const { return syn_; }

    // Design units to pixels, horizontally (stretch included) and vertically.
    [[nodiscard]] double scaleX() const { return scaleX_; }
    [[nodiscard]] double scaleY() const { return scaleY_; }
    // Horizontal growth of emboldened glyphs, in pixels.
    [[nodiscard]] double emboldenPx() const { return emboldenPx_; }

    // The advance of a glyph in whole pixels (the same for drawing and measuring).
    [[nodiscard]] int32_t advance(uint32_t glyph);
    // Whether glyphs of this size are drawn from bitmaps (larger ones are filled from outlines).
    [[nodiscard]] bool bitmaps() const { return emPx_ <= kMaxBitmapEm && size_ != nullptr; }
    // The glyph rendered grey (antialiased) or solid; valid until the next call.
    const GlyphBitmap& bitmap(uint32_t glyph, bool mono);
    // The glyph's outline in pixels relative to the pen position, y down, with the synthetic
    // style applied (appended to pts and types).
    void outlinePx(uint32_t glyph, std::vector<PointD>& pts, std::vector<uint8_t>& types);

private:
    std::shared_ptr<Face> face_;
    int32_t emPx_;
    double stretch_;
    Synthetic syn_;
    double scaleX_;
    double scaleY_;
    double emboldenPx_ = 0.0;
    FT_Size size_ = nullptr;
    std::unordered_map<uint32_t, int32_t> advances_;
    std::unordered_map<uint64_t, GlyphBitmap> bitmaps_;
    std::size_t bitmapBytes_ = 0;
};

// The shared realisation of a face at a size and style.
std::shared_ptr<Realisation> realise(const std::shared_ptr<Face>& face, int32_t emPx,
                                     double stretch, Synthetic syn);

// The faces fontconfig lists for one request (family, weight, slant), best first: where the
// chosen face lacks a character, the first of them that has it draws it. Shared by every font of
// the same request; defined in Font.cpp.
class FallbackList;

// A glyph and the realisation that draws it.
struct GlyphRef {
    Realisation* real = nullptr;
    uint32_t glyph = 0;
};

} // namespace qv::plat::gfx::font

namespace qv::plat::gfx {

struct Font::Impl {
    LogFont lf;
    // The family entry of the face that met the request.
    std::string faceName;
    std::shared_ptr<font::Realisation> real;
    TextMetric tm;
    // Quality asks for solid glyphs.
    bool mono = false;
    // The faces that stand in for characters the face lacks, and what this font made of them:
    // for each such character the stand-in realised at the font's em height, stretch and style
    // (null when no face has the character). Guarded by font::lock().
    std::shared_ptr<font::FallbackList> fallbacks;
    mutable std::unordered_map<uint32_t, std::shared_ptr<font::Realisation>> standIns;
};

namespace font {

// The glyph that draws a code point in the font: the font's own face's when it has the
// character, else the first fallback face's that has it, realised like the font; the face's
// missing glyph for control characters and for characters no face has. Measuring and drawing
// both take glyphs from here, so that text measures as it draws. Called with lock() held; the
// realisation lives as long as the font.
[[nodiscard]] GlyphRef glyphFor(const Font::Impl& font, uint32_t cp);

} // namespace font

} // namespace qv::plat::gfx
