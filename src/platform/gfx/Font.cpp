/*
 * Turns a logical font description into a usable font: fontconfig picks the file, FreeType reads
 * it, and metrics, glyph bitmaps and outlines are derived from the result. Font::create matches a
 * face, works out an em size and a horizontal stretch, and takes a shared realisation for that
 * combination; glyphFor then maps characters to glyphs and turns to a fallback list for those the
 * face lacks. The caches and settings sit in one System guarded by a recursive mutex. Fontconfig
 * starts on first need, and its file can be chosen only before that. Adding or removing a private
 * font file drops the cached matches, while fonts already created keep theirs.
 */
#include "platform/gfx/Font_p.h"

#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"
#include "platform/sys/System.h"

#include <fontconfig/fontconfig.h>

#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#ifndef QV_SOURCE_RESOURCES_DIR
#define QV_SOURCE_RESOURCES_DIR ""
#endif

namespace qv::plat::gfx {

namespace font {

namespace {

// Families the program's styles name, met by their metric twins. fonts.conf makes the match;
// this table only lets the font list offer the names.
struct Twin {
    const char* name;
    // The family that has to be present for name to be offered; fontFamilies makes the check.
    const char* twin;
};
constexpr Twin kTwins[] = {{"Arial", "Liberation Sans"},
                           {"Times New Roman", "Liberation Serif"},
                           {"Courier New", "Liberation Mono"}};

// Realisations kept for reuse beyond the fonts that hold them.
constexpr std::size_t kKeptRealisations = 64;
// Bytes of glyph bitmaps one realisation keeps before it starts again.
constexpr std::size_t kGlyphCacheBytes = 8u << 20;
// Em heights are limited to this many pixels; larger outlines would only overflow.
constexpr int32_t kMaxEmPx = 32768;

// The error_code overload reports an unreadable path as absent instead of throwing. A directory
// also counts as absent.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Owns the FreeType library. A failed start leaves lib null, so users of library() test it before
// opening a face.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib) != 0)
            lib = nullptr;
    }
    ~FtLibrary() {
        if (lib)
            FT_Done_FreeType(lib);
    }
    // A copy would release the same library a second time.
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;
};

// Faces keep the library alive: a font held by a global may outlive the system below.
std::shared_ptr<FtLibrary>& library() {
    // This is one owner among several: each opened Face keeps its own reference, so the library is
    // released after the last of them has gone.
    static std::shared_ptr<FtLibrary> lib = std::make_shared<FtLibrary>();
    return lib;
}

struct FcConfigHandle {
    FcConfig* cfg = nullptr;
    ~FcConfigHandle() {
        if (cfg)
            FcConfigDestroy(cfg);
    }
};

// What matchFace found. A null face means that nothing could be matched or opened, and the other
// members then carry no meaning.
struct FaceChoice {
    std::shared_ptr<Face> face;
    std::string family; // the family entry that matched the request, else the face's first
    bool embolden = false;
    bool oblique = false;
};

// Identifies a realisation in the cache. The raw face pointer stays good because the Realisation
// stored under the key holds the face, so the address cannot be reused while the entry exists.
struct RealKey {
    const Face* face;
    int32_t emPx;
    // Held as a whole number so that equal stretches compare equal despite tiny floating-point
    // differences; 1.5 becomes 98304.
    int64_t stretch; // 1/65536
    bool embolden;
    bool oblique;
    friend bool operator<(const RealKey& a, const RealKey& b) {
        return std::tie(a.face, a.emPx, a.stretch, a.embolden, a.oblique) <
               std::tie(b.face, b.emPx, b.stretch, b.embolden, b.oblique);
    }
};

// A font file added by the program. With enumerate false its families stay out of fontFamilies,
// yet matching can still find them.
struct PrivateFile {
    std::string path;
    bool enumerate = true;
};

// Everything the font calls share, behind lock().
struct System {
    std::string configFile;
    // Set when setFontConfigFile has supplied the file, which keeps config() from searching for
    // one.
    bool configChosen = false;
    bool started = false;
    FcConfigHandle config;
    // Weak, so this table does not keep faces open. An expired entry stays until openShared opens
    // the same file and index again and overwrites it.
    std::map<std::pair<std::string, int>, std::weak_ptr<Face>> faces;
    // Keyed by lower-cased family, weight and italic; fallbacks uses the same key. Only successful
    // matches are stored.
    std::map<std::tuple<std::string, int32_t, bool>, FaceChoice> choices;
    // Fonts share ownership of these lists, so clearing the map leaves the lists of existing fonts
    // intact.
    std::map<std::tuple<std::string, int32_t, bool>, std::shared_ptr<FallbackList>> fallbacks;
    // Lower-cased names whose substitution has been logged. forgetChoices leaves this alone, so a
    // name is not reported again after the fonts change.
    std::set<std::string> loggedFamilies;
    // Holds exactly the keys listed in realOrder; the two must be changed together.
    std::map<RealKey, std::shared_ptr<Realisation>> reals;
    std::list<RealKey> realOrder; // most recently used first
    std::vector<PrivateFile> privateFiles;
    bool smoothing = true;
};

// Built on first use, so a font created during another file's static initialisation finds it
// ready.
System& sys() {
    static System s;
    return s;
}

// Returns the first candidate that exists. The file beside the program goes before the one in the
// source tree, and an empty result makes config() use the system's configuration.
std::string findConfigFile() {
    std::vector<std::string> candidates;
    const std::string exe = executablePath();
    if (!exe.empty()) {
        const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
        candidates.push_back((dir / "resources/fonts/fonts.conf").string());
    }
    const std::string src = QV_SOURCE_RESOURCES_DIR;
    if (!src.empty())
        candidates.push_back(src + "/fonts/fonts.conf");
    for (const std::string& c : candidates) {
        if (fileExists(c))
            return c;
    }
    return {};
}

void addPrivateToConfig(FcConfig* cfg, const std::string& path) {
    FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path.c_str()));
}

// Starts fontconfig with the project's file (or the system's configuration when it cannot be
// found or read).
FcConfig* config() {
    System& s = sys();
    if (s.started)
        return s.config.cfg;
    // Set before loading, so a failed load is not tried again on later calls, and
    // setFontConfigFile refuses from this point on.
    s.started = true;
    if (!s.configChosen)
        s.configFile = findConfigFile();
    if (!s.configFile.empty()) {
        FcConfig* cfg = FcConfigCreate();
        if (cfg &&
            FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>(s.configFile.c_str()),
                                 FcTrue) &&
            FcConfigBuildFonts(cfg)) {
            // Ownership passes to the handle, which destroys the configuration at exit.
            s.config.cfg = cfg;
        } else {
            // Creation may have succeeded and parsing failed, so the half-loaded configuration is
            // released here.
            if (cfg)
                FcConfigDestroy(cfg);
            logLine("** fonts: cannot load the font configuration " + s.configFile +
                    "; using the system's");
            // Cleared so that fontConfigFile does not name a file that is not in use.
            s.configFile.clear();
        }
    } else {
        logLine("** fonts: no fonts.conf found beside the program; using the system's font "
                "configuration");
    }
    // Reached both when no file was found and when the chosen one failed to load.
    if (!s.config.cfg)
        s.config.cfg = FcInitLoadConfigAndFonts();
    return s.config.cfg;
}

// Returns the n-th value of a property, or an empty string when there is none, which is what ends
// the callers' loops over family names. The text is copied because fontconfig's pointer dies with
// the pattern.
std::string patternString(FcPattern* p, const char* object, int n) {
    FcChar8* v = nullptr;
    if (FcPatternGetString(p, object, n, &v) != FcResultMatch || !v)
        return {};
    return reinterpret_cast<const char*>(v);
}

// Opens a face once per file and index while somebody holds it. A failure is not remembered, so
// the next request tries the file again.
std::shared_ptr<Face> openShared(const std::string& file, int index) {
    System& s = sys();
    auto key = std::make_pair(file, index);
    auto it = s.faces.find(key);
    if (it != s.faces.end()) {
        if (auto f = it->second.lock())
            return f;
    }
    std::shared_ptr<Face> f = Face::open(file, index);
    if (f)
        s.faces[key] = f;
    return f;
}

// Has to follow a change to the application fonts, since the cached matches and sorted lists were
// computed from the earlier set.
void forgetChoices() {
    System& s = sys();
    s.choices.clear();
    s.fallbacks.clear();
}

} // namespace

// Recursive, so code that already holds it can call functions here that take it again.
std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

// ---- Face

std::shared_ptr<Face> Face::open(const std::string& file, int index) {
    const std::shared_ptr<FtLibrary> lib = library();
    if (!lib->lib)
        return nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(lib->lib, file.c_str(), index, &ft) != 0 || !ft)
        return nullptr;
    // Bitmap-only faces are refused because scaling works from outlines and divides by unitsPerEm.
    if (!(ft->face_flags & FT_FACE_FLAG_SCALABLE) || ft->units_per_EM == 0) {
        FT_Done_Face(ft);
        return nullptr;
    }
    std::shared_ptr<Face> f(new Face());
    f->ft = ft;
    // Keeps the library alive for as long as the face; the destructor closes the face before this
    // reference is dropped.
    f->libraryRef_ = lib;
    f->file = file;
    f->index = index;
    f->family = ft->family_name ? ft->family_name : "";
    f->unitsPerEm = ft->units_per_EM;

    // The symbol map wins: symbol faces are reached through it, codes U+F0xx.
    bool symbolMap = false;
    for (int i = 0; i < ft->num_charmaps; ++i) {
        FT_CharMap cm = ft->charmaps[i];
        // Platform 3 with encoding 0 is the Microsoft symbol map.
        if (cm->platform_id == 3 && cm->encoding_id == 0) {
            FT_Set_Charmap(ft, cm);
            symbolMap = true;
            break;
        }
    }
    if (!symbolMap)
        FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
    f->symbol = symbolMap;

    // These tables belong to the FreeType face and are null for formats without them, such as Type
    // 1, hence the general face fields as substitutes.
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    f->hheaAscender = hhea ? hhea->Ascender : ft->ascender;
    f->hheaDescender = hhea ? hhea->Descender : ft->descender;
    f->lineGap = hhea ? hhea->Line_Gap : 0;
    f->maxAdvance = hhea ? hhea->advance_Width_Max : ft->max_advance_width;
    // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer is not
    // enough.
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent != 0 || os2->usWinDescent != 0)) {
        f->winAscent = os2->usWinAscent;
        f->winDescent = os2->usWinDescent;
    } else {
        // Without win metrics the horizontal header stands in, as the classic interface does.
        f->winAscent = f->hheaAscender;
        // The header's descender is negative below the baseline while a descent is a positive
        // distance: -430 becomes 430.
        f->winDescent = -f->hheaDescender;
    }
    if (f->winAscent + f->winDescent <= 0) {
        f->winAscent = f->unitsPerEm * 4 / 5;
        f->winDescent = f->unitsPerEm - f->winAscent;
    }
    if (os2 && os2->version != 0xFFFF) {
        f->avgCharWidth = os2->xAvgCharWidth;
        f->strikeoutPosition = os2->yStrikeoutPosition;
        f->strikeoutSize = os2->yStrikeoutSize;
        f->weightClass = os2->usWeightClass;
        // Other values of this PANOSE digit leave the family class as it was.
        const uint8_t serif = os2->panose[1];
        if (serif >= 11 && serif <= 13)
            f->familyClass = FF_SWISS;
        else if (serif >= 2 && serif <= 10)
            f->familyClass = FF_ROMAN;
    }
    if (f->avgCharWidth <= 0)
        f->avgCharWidth = f->unitsPerEm / 2;
    // A thickness of zero or less would draw nothing, so a twentieth of the em replaces it: 102
    // units for an em of 2048.
    if (f->strikeoutSize <= 0) {
        f->strikeoutSize = std::max(1, f->unitsPerEm / 20);
        f->strikeoutPosition = f->winAscent / 3;
    }
    if (post) {
        f->underlinePosition = post->underlinePosition;
        f->underlineThickness = post->underlineThickness;
        f->fixedPitch = post->isFixedPitch != 0;
    }
    if (f->underlineThickness <= 0) {
        f->underlineThickness = std::max(1, f->unitsPerEm / 20);
        f->underlinePosition = -f->unitsPerEm / 10;
    }
    // The order of these two tests matters: fixed pitch overrides the PANOSE class, and a symbol
    // face overrides both.
    if (f->fixedPitch)
        f->familyClass = FF_MODERN;
    if (f->symbol)
        f->familyClass = FF_DECORATIVE;
    // Either sign is enough, since a face may have a heavy weight class without the bold style
    // flag.
    f->bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 || f->weightClass >= 600;
    f->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    return f;
}

// The body runs before the members are destroyed, so the library is still alive when the face is
// closed.
Face::~Face() {
    if (ft)
        FT_Done_Face(ft);
}

// Returns 0 when the face lacks the character. In a symbol face an 8-bit code is first tried in
// the private range, so 0x41 looks up 0xF041, and the plain code is tried only if that fails.
uint32_t Face::glyphIndex(uint32_t cp) const {
    if (symbol) {
        if (cp < 0x100) {
            const FT_UInt g = FT_Get_Char_Index(ft, 0xF000 + cp);
            if (g != 0)
                return g;
        }
        return FT_Get_Char_Index(ft, cp);
    }
    return FT_Get_Char_Index(ft, cp);
}

// The unhinted advance in design units, so one cached value serves realisations of different
// sizes. A failed lookup is cached as 0, and the clamp keeps negative or absurd widths out of the
// layout arithmetic.
int32_t Face::designAdvance(uint32_t glyph) {
    auto it = advances_.find(glyph);
    if (it != advances_.end())
        return it->second;
    FT_Fixed adv = 0;
    if (FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &adv) != 0)
        adv = 0;
    const auto v = static_cast<int32_t>(std::clamp<FT_Fixed>(adv, 0, 1 << 20));
    advances_.emplace(glyph, v);
    return v;
}

namespace {

// Collects a FreeType outline as moves, lines and cubic beziers (quadratic pieces raised).
struct Decomposer {
    Outline* out;
    // The end of the last segment. FreeType does not pass a segment's start point, and conicTo
    // needs it.
    PointD cur;
    static PointD pt(const FT_Vector* v) {
        return {static_cast<double>(v->x), static_cast<double>(v->y)};
    }
    // Like the other callbacks it returns 0, because any other value makes FreeType abandon the
    // outline.
    static int moveTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->cur = pt(to);
        d->out->pts.push_back(d->cur);
        d->out->types.push_back(PT_MOVETO);
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->cur = pt(to);
        d->out->pts.push_back(d->cur);
        d->out->types.push_back(PT_LINETO);
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        const PointD q = pt(control);
        const PointD p = pt(to);
        // A quadratic curve equals the cubic whose controls lie two thirds of the way from each
        // end to the quadratic's control. With x running from 0 to 60 and the control at 30, the
        // new controls fall at 20 and 40.
        const PointD c1{d->cur.x + 2.0 / 3.0 * (q.x - d->cur.x),
                        d->cur.y + 2.0 / 3.0 * (q.y - d->cur.y)};
        const PointD c2{p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)};
        // A curve adds three points and three types, keeping the two lists the same length;
        // outlinePx indexes both with one counter.
        d->out->pts.insert(d->out->pts.end(), {c1, c2, p});
        d->out->types.insert(d->out->types.end(), {PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO});
        d->cur = p;
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->out->pts.insert(d->out->pts.end(), {pt(c1), pt(c2), pt(to)});
        d->out->types.insert(d->out->types.end(), {PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO});
        d->cur = pt(to);
        return 0;
    }
};

// The outline of the loaded glyph slot; empty when it has none.
Outline decompose(FT_Outline* ol) {
    Outline out;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Decomposer::moveTo;
    funcs.line_to = &Decomposer::lineTo;
    funcs.conic_to = &Decomposer::conicTo;
    funcs.cubic_to = &Decomposer::cubicTo;
    Decomposer d{&out, {}};
    // A failure midway discards the segments gathered so far rather than returning a partial
    // shape.
    if (FT_Outline_Decompose(ol, &funcs, &d) != 0)
        return {};
    return out;
}

// Loads a glyph's unhinted design outline, emboldened horizontally by `embolden` design units
// (its left side kept in place). Empty when the glyph has no outline.
Outline loadDesignOutline(FT_Face ft, uint32_t glyph, int32_t embolden) {
    // The load overwrites the face's single glyph slot, so the outline has to be copied out before
    // anything else loads a glyph from this face.
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return {};
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return {};
    if (embolden > 0) {
        FT_Outline_EmboldenXY(&slot->outline, embolden, 0);
        FT_Outline_Translate(&slot->outline, embolden / 2, 0);
    }
    return decompose(&slot->outline);
}

} // namespace

// Caches the plain outline only. The emboldened one depends on the pixel size, so outlinePx loads
// that itself.
const Outline& Face::outline(uint32_t glyph) {
    auto it = outlines_.find(glyph);
    if (it != outlines_.end())
        return it->second;
    return outlines_.emplace(glyph, loadDesignOutline(ft, glyph, 0)).first->second;
}

// Lists the codes of the active character map, sorted and without repeats, and keeps the list for
// later calls. For a symbol face these are the codes of its symbol map.
const std::vector<uint32_t>& Face::codePoints() {
    if (codePoints_)
        return *codePoints_;
    std::vector<uint32_t> cps;
    FT_UInt g = 0;
    // An empty map sets g to 0, so the loop below does not run and the list stays empty.
    FT_ULong c = FT_Get_First_Char(ft, &g);
    // A broken map cannot make this loop forever: codes only grow.
    while (g != 0) {
        cps.push_back(static_cast<uint32_t>(c));
        const FT_ULong next = FT_Get_Next_Char(ft, c, &g);
        if (next <= c)
            break;
        c = next;
    }
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
    codePoints_ = std::move(cps);
    return *codePoints_;
}

// ---- Realisation

Realisation::Realisation(std::shared_ptr<Face> face, int32_t emPx, double stretch, Synthetic syn)
    : face_(std::move(face)), emPx_(emPx), stretch_(stretch), syn_(syn) {
    // Pixels per design unit: 16 pixels over an em of 2048 give 0.0078125.
    scaleY_ = static_cast<double>(emPx_) / face_->unitsPerEm;
    scaleX_ = scaleY_ * stretch_;
    // The extra weight is a whole number of pixels and at least one: an em of 12 gives 0.5,
    // rounded to 0 and raised to 1, while 48 gives 2.
    if (syn_.embolden)
        emboldenPx_ = std::max(1.0, roundEven(emPx_ / 24.0));
    // Realisations of different sizes share one FT_Face, so each has an FT_Size of its own, which
    // must be activated before a scaled load.
    if (FT_New_Size(face_->ft, &size_) != 0)
        size_ = nullptr;
    if (size_) {
        FT_Activate_Size(size_);
        const auto h = static_cast<FT_F26Dot6>(emPx_) * 64;
        // FreeType takes a width of 0 to mean the same as the height, so the smallest width is 1,
        // a 64th of a pixel.
        const auto w = static_cast<FT_F26Dot6>(std::max(1.0, roundEven(emPx_ * stretch_ * 64.0)));
        // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: an em of 16 is passed
        // as 1024, and with a stretch of 1.5 the width is 1536.
        if (FT_Set_Char_Size(face_->ft, w, h, 72, 72) != 0) {
            FT_Done_Size(size_);
            // Without a size bitmap() returns empty glyphs, while advances and outlines still work
            // because they scale design units themselves.
            size_ = nullptr;
        }
    }
}

Realisation::~Realisation() {
    if (size_)
        FT_Done_Size(size_);
}

// Scales the design advance and rounds it for each glyph, so hinting does not affect it. At an em
// of 16, 1139 units of 2048 give 8.9, hence 9 pixels, to which the embolden width is added.
int32_t Realisation::advance(uint32_t glyph) {
    auto it = advances_.find(glyph);
    if (it != advances_.end())
        return it->second;
    const double px = face_->designAdvance(glyph) * scaleX_;
    const int32_t v = round32(px) + static_cast<int32_t>(emboldenPx_);
    advances_.emplace(glyph, v);
    return v;
}

namespace {
// The slant of synthetic italics (about 12 degrees), as x += kOblique * y (y up).
constexpr double kOblique = 0.2126;
} // namespace

const GlyphBitmap& Realisation::bitmap(uint32_t glyph, bool mono) {
    // The low bit separates the two renderings of a glyph: glyph 5 has key 10 when smoothed and 11
    // when mono.
    const uint64_t key = (static_cast<uint64_t>(glyph) << 1) | (mono ? 1u : 0u);
    auto it = bitmaps_.find(key);
    if (it != bitmaps_.end())
        return it->second;
    // The whole cache is dropped at once, so a reference returned by an earlier call must not be
    // kept across another call.
    if (bitmapBytes_ > kGlyphCacheBytes) {
        bitmaps_.clear();
        bitmapBytes_ = 0;
    }
    // The entry exists before rendering starts, so a glyph that fails or has no outline stays
    // cached as empty and is not tried again.
    GlyphBitmap& out = bitmaps_[key];
    bitmapBytes_ += sizeof(GlyphBitmap);
    if (!size_)
        return out;
    // Another realisation of the same face may have activated its own size since the last call.
    FT_Activate_Size(size_);
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Glyph(face_->ft, glyph, flags) != 0)
        return out;
    FT_GlyphSlot slot = face_->ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return out;
    if (syn_.embolden) {
        const auto s = static_cast<FT_Pos>(emboldenPx_ * 64.0);
        FT_Outline_EmboldenXY(&slot->outline, s, 0);
        FT_Outline_Translate(&slot->outline, s / 2, 0);
    }
    if (syn_.oblique) {
        // The matrix is in 16.16 fixed point, and its second entry adds a share of y to x: a point
        // 10 pixels above the baseline moves about 2.1 pixels to the right. This has to come
        // before rendering, which works from the slot's outline.
        FT_Matrix m{0x10000, static_cast<FT_Fixed>(kOblique * 65536.0), 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &m);
    }
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return out;
    const FT_Bitmap& bm = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int32_t>(bm.width);
    out.height = static_cast<int32_t>(bm.rows);
    // The pixels are copied into rows without padding, one byte each, because the next load reuses
    // the slot's buffer.
    out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height),
                        0);
    bitmapBytes_ += out.coverage.size();
    for (int32_t y = 0; y < out.height; ++y) {
        // Rows are stepped by the pitch, which may include padding and so differ from the width.
        const unsigned char* row =
            bm.buffer + static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(bm.pitch);
        uint8_t* dst =
            out.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
        for (int32_t x = 0; x < out.width; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Mono rows pack eight pixels to a byte, leftmost in the highest bit: x = 10 reads
                // byte 1 with mask 0x20. The values become 0 or 255, so both kinds share one
                // coverage format.
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else {
                dst[x] = row[x];
            }
        }
    }
    return out;
}

// Appends to the caller's lists without clearing them, so several glyphs can be gathered in one
// path. The points are relative to the glyph's own origin.
void Realisation::outlinePx(uint32_t glyph, std::vector<PointD>& pts, std::vector<uint8_t>& types) {
    Outline emboldened;
    const Outline* ol = nullptr;
    if (syn_.embolden) {
        // The pixel width is turned back into design units because the outline is still unscaled:
        // 1 pixel at an em of 16 over 2048 units is 128.
        emboldened =
            loadDesignOutline(face_->ft, glyph, static_cast<int32_t>(emboldenPx_ / scaleY_));
        ol = &emboldened;
    } else {
        ol = &face_->outline(glyph);
    }
    const double shear = syn_.oblique ? kOblique : 0.0;
    for (std::size_t i = 0; i < ol->pts.size(); ++i) {
        const PointD p = ol->pts[i];
        // The slant is applied in design units with y upwards, before scaling; then y is negated,
        // since the result has y pointing down. With the slant, (100, 1000) at a scale of
        // 0.0078125 becomes about (2.44, -7.81).
        pts.push_back({(p.x + shear * p.y) * scaleX_, -p.y * scaleY_});
        types.push_back(ol->types[i]);
    }
}

// Returns the shared realisation for this face, size, stretch and style, making it on first
// request. It reads and changes the System caches, so the caller must hold lock().
std::shared_ptr<Realisation> realise(const std::shared_ptr<Face>& face, int32_t emPx,
                                     double stretch, Synthetic syn) {
    System& s = sys();
    const RealKey key{face.get(), emPx, static_cast<int64_t>(roundEven(stretch * 65536.0)),
                      syn.embolden, syn.oblique};
    auto it = s.reals.find(key);
    if (it != s.reals.end()) {
        // Two keys are the same when neither sorts before the other. The walk is short because the
        // list is trimmed to kKeptRealisations.
        auto pos = std::find_if(s.realOrder.begin(), s.realOrder.end(),
                                [&](const RealKey& k) { return !(k < key) && !(key < k); });
        if (pos != s.realOrder.end())
            s.realOrder.splice(s.realOrder.begin(), s.realOrder, pos);
        return it->second;
    }
    auto r = std::make_shared<Realisation>(face, emPx, stretch, syn);
    s.reals.emplace(key, r);
    s.realOrder.push_front(key);
    // Drops the least recently used entries; the new one is at the front and stays. Eviction gives
    // up only the cache's reference, so a font using the realisation keeps it.
    while (s.realOrder.size() > kKeptRealisations) {
        s.reals.erase(s.realOrder.back());
        s.realOrder.pop_back();
    }
    return r;
}

// ---- finding faces

namespace {

// The request as fontconfig takes it, substitutions applied; null when out of memory.
FcPattern* requestPattern(FcConfig* cfg, const std::string& family, int32_t weight, bool italic) {
    FcPattern* pat = FcPatternCreate();
    if (!pat)
        return nullptr;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asks for what Face::open accepts, since it refuses faces that cannot be scaled.
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // The configuration's rules run before the defaults fill in what is still unset; matching
    // expects both steps.
    FcConfigSubstitute(cfg, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    return pat;
}

// The synthetic style that makes a face of the given fontconfig weight and slant meet the
// request.
Synthetic syntheticFor(FcPattern* face, int32_t weight, bool italic) {
    // The initial values stand when the pattern lacks the property, so such a face counts as
    // regular and upright.
    int fcWeight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(face, FC_WEIGHT, 0, &fcWeight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(face, FC_SLANT, 0, &slant);
    // A request for 700 met by a regular face is emboldened, but one met by a demibold face is
    // not. An oblique face already satisfies an italic request, so only an upright one is slanted.
    return {weight >= FW_SEMIBOLD && fcWeight < FC_WEIGHT_DEMIBOLD,
            italic && slant == FC_SLANT_ROMAN};
}

// Fontconfig answers with its nearest face even when the family is absent, so the caller compares
// the returned family with the requested one to detect a substitution.
FaceChoice matchFace(const std::string& family, int32_t weight, bool italic) {
    FaceChoice out;
    FcConfig* cfg = config();
    FcPattern* pat = requestPattern(cfg, family, weight, italic);
    if (!pat)
        return out;
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(cfg, pat, &res);
    FcPatternDestroy(pat);
    if (!m)
        return out;
    const std::string file = patternString(m, FC_FILE, 0);
    int index = 0;
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    // Read while the matched pattern still exists; it is destroyed before the face is opened.
    const Synthetic syn = syntheticFor(m, weight, italic);
    std::string first;
    // A face may carry several family names. The one equal to the request is preferred, and the
    // first is kept in case none is.
    for (int i = 0;; ++i) {
        const std::string f = patternString(m, FC_FAMILY, i);
        if (f.empty())
            break;
        if (i == 0)
            first = f;
        if (sameTextAscii(f, family)) {
            out.family = f;
            break;
        }
    }
    FcPatternDestroy(m);
    out.face = openShared(file, index);
    if (!out.face)
        return out;
    if (out.family.empty())
        out.family = first.empty() ? out.face->family : first;
    out.embolden = syn.embolden;
    out.oblique = syn.oblique;
    return out;
}

} // namespace

// The sorted list is made on the first character the chosen face lacks: most text never needs
// it, and sorting every face costs more than matching one.
class FallbackList {
public:
    FallbackList(std::string family, int32_t weight, bool italic)
        : family_(std::move(family)), weight_(weight), italic_(italic) {}
    ~FallbackList() {
        if (set_)
            FcFontSetDestroy(set_);
    }
    FallbackList(const FallbackList&) = delete;
    FallbackList& operator=(const FallbackList&) = delete;

    // The face that has the code point, with the synthetic style it needs; a null face when
    // none has it.
    const std::pair<std::shared_ptr<Face>, Synthetic>& standIn(uint32_t cp) {
        // Misses are stored as well, so a character that no face has is searched for once per
        // list.
        auto it = found_.find(cp);
        if (it != found_.end())
            return it->second;
        return found_.emplace(cp, search(cp)).first->second;
    }

private:
    std::pair<std::shared_ptr<Face>, Synthetic> search(uint32_t cp) {
        if (!sorted_) {
            // Set before sorting, so a failed sort is not repeated for every missing character.
            sorted_ = true;
            FcConfig* cfg = config();
            if (FcPattern* pat = requestPattern(cfg, family_, weight_, italic_)) {
                FcResult res = FcResultNoMatch;
                // Trimmed: a face that adds no character to those before it is left out.
                set_ = FcFontSort(cfg, pat, FcTrue, nullptr, &res);
                FcPatternDestroy(pat);
            }
        }
        if (!set_)
            return {};
        // The set is ordered by closeness to the request, so the first suitable face is the best
        // one.
        for (int i = 0; i < set_->nfont; ++i) {
            FcPattern* p = set_->fonts[i];
            FcCharSet* cs = nullptr;
            // The pattern's character set is consulted first, which spares opening files that
            // cannot help.
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs ||
                !FcCharSetHasChar(cs, cp))
                continue;
            int index = 0;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            std::shared_ptr<Face> face = openShared(patternString(p, FC_FILE, 0), index);
            // A symbol face would draw its own symbols for letters it does not have.
            if (!face || face->symbol || !face->hasGlyph(cp))
                continue;
            // The style is worked out for this face, not taken from the main one: a bold request
            // may need emboldening here although the chosen face was truly bold.
            return {std::move(face), syntheticFor(p, weight_, italic_)};
        }
        return {};
    }

    std::string family_;
    int32_t weight_;
    bool italic_;
    bool sorted_ = false;
    // Owned by the list and fixed once sorted. Font files added later reach only the new lists
    // made after forgetChoices.
    FcFontSet* set_ = nullptr;
    std::unordered_map<uint32_t, std::pair<std::shared_ptr<Face>, Synthetic>> found_;
};

// Returns the glyph and the realisation that draws it. The pointer belongs to the font, so it must
// not outlive it. The call adds to standIns even though font is const, and realise uses the shared
// caches, so it needs the lock.
GlyphRef glyphFor(const Font::Impl& font, uint32_t cp) {
    Realisation& own = *font.real;
    const uint32_t g = own.face()->glyphIndex(cp);
    // Control characters are not drawn by any face: they keep the missing glyph.
    if (g != 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || !font.fallbacks)
        return {&own, g};
    auto it = font.standIns.find(cp);
    if (it == font.standIns.end()) {
        const auto& [face, syn] = font.fallbacks->standIn(cp);
        std::shared_ptr<Realisation> r;
        if (face)
            r = realise(face, own.emPx(), own.stretch(), syn);
        it = font.standIns.emplace(cp, std::move(r)).first;
    }
    // A null entry records that no face has the character, and glyph 0 of the font's own face, the
    // missing glyph, is used.
    if (!it->second)
        return {&own, 0};
    return {it->second.get(), it->second->face()->glyphIndex(cp)};
}

} // namespace font

// ---- Font

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

const LogFont& Font::logFont() const {
    return impl_->lf;
}
const std::string& Font::faceName() const {
    return impl_->faceName;
}
const std::string& Font::fileName() const {
    return impl_->real->face()->file;
}
const TextMetric& Font::metrics() const {
    return impl_->tm;
}
int32_t Font::emHeight() const {
    return impl_->real->emPx();
}
bool Font::isSymbol() const {
    return impl_->real->face()->symbol;
}
// The global switch is read at each call, so setFontSmoothing also affects fonts that already
// exist.
bool Font::antialiased() const {
    return !impl_->mono && fontSmoothing();
}

namespace {

int32_t scaled(double designUnits, double scale) {
    return round32(designUnits * scale);
}

} // namespace

HFONT Font::create(const LogFont& lf) {
    std::lock_guard guard(font::lock());
    font::System& s = font::sys();
    // Zero or a negative weight means no preference and becomes normal; larger values stop at
    // 1000, the top of the scale.
    const int32_t weight = lf.weight <= 0 ? FW_NORMAL : std::min(lf.weight, 1000);
    std::string family = lf.faceName;
    bool generic = false;
    if (family.empty()) {
        generic = true;
        // The upper four bits hold the family class and the lower ones the pitch, which is ignored
        // here.
        const uint8_t ff = lf.pitchAndFamily & 0xF0;
        family = ff == FF_ROMAN ? "serif" : ff == FF_MODERN ? "monospace" : "sans-serif";
    }
    // Lower-casing lets spellings that differ only in ASCII case share one match.
    const auto key = std::make_tuple(asciiLower(family), weight, lf.italic);
    auto it = s.choices.find(key);
    if (it == s.choices.end()) {
        font::FaceChoice c = font::matchFace(family, weight, lf.italic);
        // Nothing is cached here, so a later call tries the match again.
        if (!c.face)
            return nullptr;
        // A generic name is expected to resolve to some other family, so only a named family is
        // reported, and once.
        if (!generic && !sameTextAscii(c.family, family) &&
            s.loggedFamilies.insert(asciiLower(family)).second)
            logLine("fonts: \"" + family + "\" is drawn with \"" + c.family + "\"");
        it = s.choices.emplace(key, std::move(c)).first;
    }
    const font::FaceChoice& choice = it->second;
    // Making the list is cheap, as the sorting waits for the first missing character.
    std::shared_ptr<font::FallbackList>& fallbacks = s.fallbacks[key];
    if (!fallbacks)
        fallbacks = std::make_shared<font::FallbackList>(family, weight, lf.italic);
    const font::Face& face = *choice.face;

    const double cellUnits = face.winAscent + face.winDescent;
    double em = 0.0;
    // A negative height is the em size itself, while a positive one is the whole cell, ascent plus
    // descent. For win metrics of 1854 and 434 with an em of 2048, a height of 20 gives 20 * 2048
    // / 2288 = 17.9, so 18 pixels. Zero is treated as a cell of 16.
    if (lf.height < 0) {
        em = -static_cast<double>(lf.height);
    } else {
        const double cell = lf.height == 0 ? 16.0 : static_cast<double>(lf.height);
        em = roundEven(cell * face.unitsPerEm / cellUnits);
    }
    const auto emPx = static_cast<int32_t>(std::clamp(em, 1.0, double{font::kMaxEmPx}));
    const double scale = static_cast<double>(emPx) / face.unitsPerEm;
    double stretch = 1.0;
    if (lf.width != 0) {
        // A requested width is an average character width, so the stretch is its ratio to the
        // natural one. With 904 units at an em of 16 over 2048 the natural width is 7.06, and a
        // request for 14 stretches by about 1.98.
        const double natural = face.avgCharWidth * scale;
        const double wanted = std::abs(static_cast<double>(lf.width));
        if (natural > 0.0)
            stretch = std::clamp(wanted / natural, 1.0 / 64.0, 64.0);
    }

    auto impl = std::make_unique<Impl>();
    impl->lf = lf;
    impl->faceName = choice.family;
    impl->real = font::realise(choice.face, emPx, stretch, {choice.embolden, choice.oblique});
    impl->mono = lf.quality == NONANTIALIASED_QUALITY;
    impl->fallbacks = fallbacks;

    const font::Realisation& r = *impl->real;
    TextMetric& tm = impl->tm;
    tm.ascent = scaled(face.winAscent, scale);
    tm.descent = scaled(face.winDescent, scale);
    // Summed from the rounded parts so that height always equals ascent plus descent. With an em
    // of 18, 1854 and 434 units of 2048 give 16 and 4, a height of 20 and an internal leading of
    // 2.
    tm.height = tm.ascent + tm.descent;
    tm.internalLeading = tm.height - emPx;
    const double hheaCell = face.hheaAscender - face.hheaDescender;
    // The win cell may already include part of the line gap, so its excess over the horizontal
    // header's cell is subtracted. A gap of 100 with cells of 2400 and 2300 units leaves 0, and a
    // negative result is raised to 0.
    tm.externalLeading = std::max(0, scaled(face.lineGap - (cellUnits - hheaCell), scale));
    const auto bold = static_cast<int32_t>(r.emboldenPx());
    tm.aveCharWidth = scaled(face.avgCharWidth, r.scaleX()) + bold;
    tm.maxCharWidth = scaled(face.maxAdvance, r.scaleX()) + bold;
    // Reports what is drawn, not what was asked for: bold when synthesised, otherwise the face's
    // own weight class.
    tm.weight = choice.embolden ? FW_BOLD : face.weightClass;
    tm.italic = lf.italic;
    tm.underlined = lf.underline;
    tm.struckOut = lf.strikeOut;
    // Despite its name, the TMPF_FIXED_PITCH bit is set for variable-pitch fonts, so the test is
    // the reverse of what it seems.
    tm.pitchAndFamily = static_cast<uint8_t>((face.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                             TMPF_VECTOR | TMPF_TRUETYPE | face.familyClass);
    tm.charSet = face.symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.ft, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
        tm.firstChar = os2->usFirstCharIndex;
        tm.lastChar = os2->usLastCharIndex;
        // The default and break characters exist in the OS/2 table only from version 2.
        if (os2->version >= 2) {
            tm.defaultChar = os2->usDefaultChar;
            tm.breakChar = os2->usBreakChar;
        }
    }
    if (face.symbol) {
        // Symbol faces answer their 8-bit codes.
        auto low = [](uint32_t c) { return c >= 0xF000 && c <= 0xF0FF ? c - 0xF000 : c; };
        tm.firstChar = low(tm.firstChar);
        tm.lastChar = low(tm.lastChar);
    }
    return std::make_shared<const Font>(std::move(impl));
}

// Created on the first call and kept until exit, so later changes to the private fonts do not
// alter it. The height of -11 asks for an em of 11 pixels.
HFONT defaultFont() {
    static const HFONT f = [] {
        LogFont lf;
        lf.height = -11;
        lf.faceName = "Tahoma";
        return Font::create(lf);
    }();
    return f;
}

// ---- the font system

int addFontResourceEx(const std::string& path, uint32_t flags) {
    // Returns the number of faces in the file, or 0 on failure. It starts fontconfig, after which
    // setFontConfigFile refuses.
    std::lock_guard guard(font::lock());
    font::System& s = font::sys();
    if (!font::fileExists(path))
        return 0;
    FcConfig* cfg = font::config();
    const std::shared_ptr<font::FtLibrary> lib = font::library();
    if (!lib->lib)
        return 0;
    FT_Face probe = nullptr;
    // Index -1 only checks the format and counts the faces, so the file is known to be readable
    // before fontconfig gets it.
    if (FT_New_Face(lib->lib, path.c_str(), -1, &probe) != 0 || !probe)
        return 0;
    const auto faces = static_cast<int>(probe->num_faces);
    FT_Done_Face(probe);
    if (faces <= 0)
        return 0;
    const bool known = std::any_of(s.privateFiles.begin(), s.privateFiles.end(),
                                   [&](const font::PrivateFile& p) { return p.path == path; });
    // A path already added is not registered twice and keeps its first enumerate setting, but the
    // face count is still returned.
    if (!known) {
        if (!FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path.c_str())))
            return 0;
        s.privateFiles.push_back({path, (flags & FR_NOT_ENUM) == 0});
    }
    font::forgetChoices();
    return faces;
}

// Succeeds only for a path spelled exactly as it was added. Faces already open stay usable by the
// fonts that hold them.
bool removeFontResourceEx(const std::string& path, uint32_t /*flags*/) {
    std::lock_guard guard(font::lock());
    font::System& s = font::sys();
    auto it = std::find_if(s.privateFiles.begin(), s.privateFiles.end(),
                           [&](const font::PrivateFile& p) { return p.path == path; });
    if (it == s.privateFiles.end())
        return false;
    s.privateFiles.erase(it);
    // fontconfig forgets application fonts only all at once: the others are added again.
    FcConfig* cfg = font::config();
    FcConfigAppFontClear(cfg);
    for (const font::PrivateFile& p : s.privateFiles)
        font::addPrivateToConfig(cfg, p.path);
    font::forgetChoices();
    return true;
}

std::vector<std::string> fontFamilies() {
    std::lock_guard guard(font::lock());
    font::System& s = font::sys();
    FcConfig* cfg = font::config();
    std::vector<std::string> names;
    // An empty pattern places no condition on the listing; the object set limits which properties
    // are returned.
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_SCALABLE, nullptr);
    FcFontSet* set = pat && os ? FcFontList(cfg, pat, os) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            // A face that does not state the property is treated as scalable.
            FcBool scalable = FcTrue;
            if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
                continue;
            const std::string file = font::patternString(p, FC_FILE, 0);
            const bool hidden = std::any_of(
                s.privateFiles.begin(), s.privateFiles.end(),
                [&](const font::PrivateFile& f) { return !f.enumerate && f.path == file; });
            if (hidden)
                continue;
            // Every name a face carries is listed, so one face can add several entries.
            for (int j = 0;; ++j) {
                std::string f = font::patternString(p, FC_FAMILY, j);
                if (f.empty())
                    break;
                names.push_back(std::move(f));
            }
        }
        FcFontSetDestroy(set);
    }
    if (os)
        FcObjectSetDestroy(os);
    if (pat)
        FcPatternDestroy(pat);
    for (const font::Twin& t : font::kTwins) {
        if (std::any_of(names.begin(), names.end(),
                        [&](const std::string& n) { return sameTextAscii(n, t.twin); }))
            names.emplace_back(t.name);
    }
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return !n.empty() && n[0] == '@'; }),
                names.end());
    // The second comparison settles ties, so spellings that compare equal have a fixed order.
    // Sorting also puts them side by side, which the removal of repeats below relies on.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = compareTextAscii(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    names.erase(
        std::unique(names.begin(), names.end(),
                    [](const std::string& a, const std::string& b) { return sameTextAscii(a, b); }),
        names.end());
    return names;
}

void setFontSmoothing(bool on) {
    std::lock_guard guard(font::lock());
    font::sys().smoothing = on;
}

bool fontSmoothing() {
    std::lock_guard guard(font::lock());
    return font::sys().smoothing;
}

// Starts fontconfig if needed, so the answer reflects the file really loaded; it is empty when the
// system's configuration is in use.
std::string fontConfigFile() {
    std::lock_guard guard(font::lock());
    font::config();
    return font::sys().configFile;
}

// Must come before anything that starts fontconfig. True means only that the file exists and was
// noted: it is parsed later, and config() turns to the system's configuration if that fails.
bool setFontConfigFile(const std::string& path) {
    std::lock_guard guard(font::lock());
    font::System& s = font::sys();
    if (s.started || !font::fileExists(path))
        return false;
    s.configFile = path;
    s.configChosen = true;
    return true;
}

} // namespace qv::plat::gfx
