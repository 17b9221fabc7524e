#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Region.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "platform/sys/System.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_font_test {
namespace {

constexpr const char* kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

HFONT makeFont(const std::string& face, int32_t height, int32_t weight = FW_NORMAL,
               bool italic = false) {
    LogFont lf;
    lf.faceName = face;
    lf.height = height;
    lf.weight = weight;
    lf.italic = italic;
    HFONT f = Font::create(lf);
    EXPECT_TRUE(f) << face;
    return f;
}

// A white surface with a DC and black text on a transparent background.
struct Surface {
    Bitmap bm;
    DC dc;
    explicit Surface(int32_t w, int32_t h, PixelFormat f = PixelFormat::Bgr24)
        : bm(w, h, f), dc(&bm) {
        clear();
        dc.setBkMode(TRANSPARENT);
        dc.setTextColor(0x000000);
    }
    void clear() { bm.fillBytes(0xFF); }
    [[nodiscard]] bool inked(int32_t x, int32_t y) const { return bm.pixel(x, y) != 0xFFFFFF; }
    // The box of the pixels that are not white; empty when there are none.
    [[nodiscard]] TRect inkBox() const {
        TRect r{bm.width(), bm.height(), 0, 0};
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (inked(x, y))
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                         std::max(r.bottom, y + 1)};
        return r.isEmpty() ? TRect{} : r;
    }
    // The sum of the red channel's distance from white: how much ink there is.
    [[nodiscard]] int64_t darkness() const {
        int64_t sum = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                sum += 255 - getR(bm.pixel(x, y));
        return sum;
    }
    [[nodiscard]] std::vector<int32_t> pixels() const {
        std::vector<int32_t> v;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                v.push_back(bm.pixel(x, y));
        return v;
    }
    [[nodiscard]] std::vector<int32_t> distinctColours() const {
        std::vector<int32_t> v = pixels();
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }
};

// Big-endian fields of a TrueType file's tables, read without the font libraries.
struct SfntTables {
    std::string bytes;
    [[nodiscard]] uint32_t u16(std::size_t at) const {
        return (static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at))) << 8) |
               static_cast<uint8_t>(bytes.at(at + 1));
    }
    [[nodiscard]] uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
    [[nodiscard]] int32_t s16(std::size_t at) const {
        return static_cast<int16_t>(static_cast<uint16_t>(u16(at)));
    }
    [[nodiscard]] std::size_t table(const char* tag) const {
        const uint32_t n = u16(4);
        for (uint32_t i = 0; i < n; ++i) {
            const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
            if (bytes.compare(rec, 4, tag) == 0)
                return u32(rec + 8);
        }
        ADD_FAILURE() << "no table " << tag;
        return 0;
    }
    [[nodiscard]] int32_t unitsPerEm() const {
        return static_cast<int32_t>(u16(table("head") + 18));
    }
    [[nodiscard]] int32_t winAscent() const {
        return static_cast<int32_t>(u16(table("OS/2") + 74));
    }
    [[nodiscard]] int32_t winDescent() const {
        return static_cast<int32_t>(u16(table("OS/2") + 76));
    }
    [[nodiscard]] int32_t capHeight() const { return s16(table("OS/2") + 88); }
};

SfntTables readTables(const std::string& path) {
    std::optional<std::string> bytes = readWholeFile(path);
    EXPECT_TRUE(bytes) << path;
    return {bytes.value_or(std::string(12, '\0'))};
}

// Log lines written while the object lives.
struct LogRecorder {
    std::vector<std::string> lines;
    LogRecorder() {
        setLogSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogRecorder() { setLogSink({}); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;
};

// ---- faces

TEST(GfxFontTest, ConfigurationIsTheProjectsOwn) {
    const std::string conf = fontConfigFile();
    EXPECT_TRUE(conf.ends_with("resources/fonts/fonts.conf")) << conf;
}

TEST(GfxFontTest, FacesAreFoundByFamilyWithTwinsForMissingOnes) {
    struct Row {
        const char* name;
        const char* requested;
        int32_t weight;
        bool italic;
        const char* family;
        const char* file;
    };
    const Row rows[] = {
        {.name = "twin of Arial",
         .requested = "Arial",
         .weight = FW_NORMAL,
         .italic = false,
         .family = "Liberation Sans",
         .file = "liberation2/LiberationSans-Regular.ttf"},
        {.name = "bold italic twin",
         .requested = "Arial",
         .weight = FW_BOLD,
         .italic = true,
         .family = "Liberation Sans",
         .file = "liberation2/LiberationSans-BoldItalic.ttf"},
        {.name = "twin of Courier New",
         .requested = "Courier New",
         .weight = FW_BOLD,
         .italic = false,
         .family = "Liberation Mono",
         .file = "liberation2/LiberationMono-Bold.ttf"},
        {.name = "installed, any case",
         .requested = "open sans",
         .weight = FW_NORMAL,
         .italic = false,
         .family = "Open Sans",
         .file = "open-sans/OpenSans-Regular.ttf"},
        {.name = "weight picks the face",
         .requested = "Lato",
         .weight = FW_LIGHT,
         .italic = false,
         .family = "Lato",
         .file = "lato/Lato-Light.ttf"},
        {.name = "face family name",
         .requested = "Lato Hairline",
         .weight = FW_THIN,
         .italic = false,
         .family = "Lato Hairline",
         .file = "lato/Lato-Hairline.ttf"},
        {.name = "from the wine folder",
         .requested = "Tahoma",
         .weight = FW_BOLD,
         .italic = false,
         .family = "Tahoma",
         .file = "wine/fonts/tahomabd.ttf"},
        {.name = "symbol face",
         .requested = "Wingdings",
         .weight = FW_NORMAL,
         .italic = false,
         .family = "Wingdings",
         .file = "wine/fonts/wingding.ttf"},
        {.name = "unknown name falls back to Arial's twin",
         .requested = "No Such Family",
         .weight = FW_NORMAL,
         .italic = false,
         .family = "Liberation Sans",
         .file = "liberation2/LiberationSans-Regular.ttf"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HFONT f = makeFont(r.requested, -12, r.weight, r.italic);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->faceName(), r.family);
        EXPECT_TRUE(f->fileName().ends_with(r.file)) << f->fileName();
        EXPECT_EQ(f->logFont().faceName, r.requested);
    }
}

TEST(GfxFontTest, SubstitutionIsLoggedOncePerFamily) {
    LogRecorder log;
    // Names used by no other test, so that this process has not logged them yet.
    EXPECT_EQ(makeFont("Times New Roman", -30, FW_NORMAL, true)->faceName(), "Liberation Serif");
    (void)makeFont("times new roman", -31);
    (void)makeFont("Quorvane Missing Face", -10);
    (void)makeFont("Liberation Serif", -10);
    const std::vector<std::string> want{
        "fonts: \"Times New Roman\" is drawn with \"Liberation Serif\"",
        "fonts: \"Quorvane Missing Face\" is drawn with \"Liberation Sans\""};
    EXPECT_EQ(log.lines, want);
}

TEST(GfxFontTest, MissingStylesAreMadeSynthetically) {
    Surface plain(80, 30);
    Surface bold(80, 30);
    Surface slanted(80, 30);
    selectFont(plain.dc, makeFont("Wingdings", -20));
    selectFont(bold.dc, makeFont("Wingdings", -20, FW_BOLD));
    selectFont(slanted.dc, makeFont("Wingdings", -20, FW_NORMAL, true));
    // "n" is a filled square in Wingdings.
    for (Surface* s : {&plain, &bold, &slanted})
        ASSERT_TRUE(textOut(s->dc, 10, 2, "n"));
    const TRect p = plain.inkBox();
    const TRect s = slanted.inkBox();
    ASSERT_FALSE(p.isEmpty());
    EXPECT_GT(bold.darkness(), plain.darkness() * 21 / 20); // a pixel wider
    EXPECT_EQ(bold.inkBox().height(), p.height());          // not taller
    EXPECT_GE(s.width(), p.width() + 2); // leaning right by about a fifth of its height
    TextMetric tm;
    ASSERT_TRUE(getTextMetrics(bold.dc, tm));
    EXPECT_EQ(tm.weight, FW_BOLD);
    std::vector<int32_t> wp, wb;
    ASSERT_TRUE(getCharWidth32(plain.dc, 'n', 'n', wp));
    ASSERT_TRUE(getCharWidth32(bold.dc, 'n', 'n', wb));
    EXPECT_GT(wb[0], wp[0]);
}

// ---- metrics

TEST(GfxFontTest, MetricsComeFromTheWinMetricsAsTheClassicInterfaceScalesThem) {
    const SfntTables t = readTables(kLiberationSans);
    const int32_t upem = t.unitsPerEm();
    const int32_t wa = t.winAscent();
    const int32_t wd = t.winDescent();
    ASSERT_EQ(upem, 2048);
    struct Row {
        const char* name;
        int32_t height;
    };
    const Row rows[] = {{"em 8", -8},       {"em 11", -11},  {"em 12", -12},   {"em 13", -13},
                        {"em 16", -16},     {"em 37", -37},  {"em 100", -100}, {"cell 12", 12},
                        {"cell 16", 16},    {"cell 19", 19}, {"cell 23", 23},  {"cell 100", 100},
                        {"default cell", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HFONT f = makeFont("Arial", r.height);
        ASSERT_TRUE(f);
        const TextMetric& tm = f->metrics();
        const double cell = r.height == 0 ? 16.0 : r.height;
        const int32_t em = r.height < 0
                               ? -r.height
                               : static_cast<int32_t>(std::nearbyint(cell * upem / (wa + wd)));
        EXPECT_EQ(f->emHeight(), em);
        EXPECT_EQ(tm.ascent, static_cast<int32_t>(std::nearbyint(double(wa) * em / upem)));
        EXPECT_EQ(tm.descent, static_cast<int32_t>(std::nearbyint(double(wd) * em / upem)));
        EXPECT_EQ(tm.height, tm.ascent + tm.descent);
        EXPECT_EQ(tm.internalLeading, tm.height - em);
        EXPECT_GE(tm.internalLeading, 0);
        if (r.height > 0) {
            EXPECT_LE(std::abs(tm.height - r.height), 1);
        }
    }
}

TEST(GfxFontTest, CellTopCarriesTheInternalLeading) {
    // Drawn from the cell top, the baseline lies `ascent` rows down and the capitals stand
    // capHeight x em / unitsPerEm high on it.
    const SfntTables t = readTables(kLiberationSans);
    for (int32_t h : {-16, -40, 30}) {
        SCOPED_TRACE(h);
        Surface s(120, 80);
        selectFont(s.dc, makeFont("Arial", h));
        TextMetric tm;
        ASSERT_TRUE(getTextMetrics(s.dc, tm));
        ASSERT_TRUE(textOut(s.dc, 10, 5, "H"));
        const TRect ink = s.inkBox();
        EXPECT_EQ(ink.bottom, 5 + tm.ascent);
        const double cap = double(t.capHeight()) * currentFont(s.dc)->emHeight() / t.unitsPerEm();
        EXPECT_NEAR(ink.height(), cap, 1.0);
        // The internal leading is empty space above the capitals.
        EXPECT_GE(ink.top, 5 + tm.internalLeading);
    }
}

// ---- measuring as drawing

TEST(GfxFontTest, TextMeasuresExactlyAsItDraws) {
    for (int32_t h : {-9, -13, -16, -27}) {
        SCOPED_TRACE(h);
        Surface a(400, 60);
        Surface b(400, 60);
        for (Surface* s : {&a, &b})
            selectFont(s->dc, makeFont("Arial", h));
        TSize hello, world;
        ASSERT_TRUE(getTextExtentPoint32(a.dc, "Hello", hello));
        ASSERT_TRUE(getTextExtentPoint32(a.dc, "World", world));
        TSize both;
        ASSERT_TRUE(getTextExtentPoint32(a.dc, "HelloWorld", both));
        EXPECT_EQ(both.cx, hello.cx + world.cx);
        EXPECT_EQ(hello.cy, currentFont(a.dc)->metrics().height);

        // The rightmost inked column of "Hello" lies within the last advance, a pixel or two
        // of the "o"'s side bearing before the extent's end.
        ASSERT_TRUE(textOut(a.dc, 10, 5, "Hello"));
        const TRect ink = a.inkBox();
        EXPECT_LE(ink.right, 10 + hello.cx);
        EXPECT_GE(ink.right, 10 + hello.cx - 3);
        // Two texts placed by the extent give the pixels of the joined text.
        ASSERT_TRUE(textOut(a.dc, 10 + hello.cx, 5, "World"));
        ASSERT_TRUE(textOut(b.dc, 10, 5, "HelloWorld"));
        EXPECT_EQ(a.pixels(), b.pixels());

        // The widths of the characters add up to the extent.
        std::vector<int32_t> w;
        int32_t sum = 0;
        for (char c : std::string("Hello")) {
            ASSERT_TRUE(getCharWidth32(a.dc, static_cast<uint8_t>(c), static_cast<uint8_t>(c), w));
            sum += w[0];
        }
        EXPECT_EQ(sum, hello.cx);
    }
}

// Characters the face lacks are drawn and measured with the first face that has them, at the
// same em height on the same baseline; the rest keep the face's own glyphs. The interface font
// (Tahoma) lacks the Welsh w and y with circumflex and the Irish dotted consonants.
TEST(GfxFontTest, MissingCharactersAreDrawnAndMeasuredWithAFaceThatHasThem) {
    // U+0378 is no character: no face has it, so it shows the face's missing-glyph box.
    const std::string box = "\u0378";
    const struct {
        const char* name;
        const char* face;
        int32_t weight;
        const char* text;
        // The face expected to stand in (the project's fontconfig file prefers Liberation Sans
        // for sans-serif families); empty when the face has the characters itself.
        const char* standIn;
    } cases[] = {
        {"Welsh w circumflex", "Tahoma", FW_NORMAL, "\u0175", "Liberation Sans"},
        {"Welsh capitals", "Tahoma", FW_NORMAL, "\u0174\u0176", "Liberation Sans"},
        {"Welsh y circumflex, bold", "Tahoma", FW_BOLD, "\u0177", "Liberation Sans"},
        {"Irish dotted consonants", "Tahoma", FW_NORMAL, "\u1E03\u1E41\u1E6B", "Liberation Sans"},
        {"Japanese", "Tahoma", FW_NORMAL, "\u65E5\u672C\u3067", "WenQuanYi Micro Hei"},
        {"Japanese in a serif face", "Times New Roman", FW_NORMAL, "\u6771\u4EAC",
         "WenQuanYi Micro Hei"},
        {"Irish O acute", "Tahoma", FW_NORMAL, "\u00D3", ""},
        {"euro", "Tahoma", FW_NORMAL, "\u20AC", ""},
        {"pound", "Tahoma", FW_NORMAL, "\u00A3", ""},
        {"Gaelic graves", "Tahoma", FW_NORMAL, "\u00E0\u00F2\u00F9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HFONT font = makeFont(c.face, -24, c.weight);
        // The baseline is the reference: a stand-in's ascent differs from the face's own.
        auto draw = [](const HFONT& f, const std::string& text) {
            auto s = std::make_unique<Surface>(200, 48);
            selectFont(s->dc, f);
            s->dc.setTextAlign(TA_BASELINE);
            EXPECT_TRUE(textOut(s->dc, 10, 34, text));
            return s;
        };
        const auto drawn = draw(font, c.text);
        const auto missing = draw(font, box);
        const TRect ink = drawn->inkBox();
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NE(drawn->pixels(), missing->pixels()) << "drawn as the missing-glyph box";

        TSize size;
        ASSERT_TRUE(getTextExtentPoint32(drawn->dc, c.text, size));
        EXPECT_LE(ink.right, 10 + size.cx + 1);
        EXPECT_GE(ink.left, 10 - 2);
        // Measured as drawn: the text between two letters of the face's own, placed by the
        // measured widths, gives the pixels of the whole.
        const std::string whole = std::string("T") + c.text + "r";
        const auto joined = draw(font, whole);
        Surface pieces(200, 48);
        selectFont(pieces.dc, font);
        pieces.dc.setTextAlign(TA_BASELINE);
        TSize t;
        ASSERT_TRUE(getTextExtentPoint32(pieces.dc, "T", t));
        ASSERT_TRUE(textOut(pieces.dc, 10, 34, "T"));
        ASSERT_TRUE(textOut(pieces.dc, 10 + t.cx, 34, c.text));
        ASSERT_TRUE(textOut(pieces.dc, 10 + t.cx + size.cx, 34, "r"));
        EXPECT_EQ(joined->pixels(), pieces.pixels());
        TSize wholeSize;
        ASSERT_TRUE(getTextExtentPoint32(pieces.dc, whole, wholeSize));
        TSize r;
        ASSERT_TRUE(getTextExtentPoint32(pieces.dc, "r", r));
        EXPECT_EQ(wholeSize.cx, t.cx + size.cx + r.cx);

        if (*c.standIn == 0)
            continue;
        // The same glyphs, advances and pixels as the stand-in face gives at the same em.
        const HFONT standIn = makeFont(c.standIn, -24, c.weight);
        EXPECT_EQ(draw(standIn, c.text)->pixels(), drawn->pixels());
        Surface other(10, 10);
        selectFont(other.dc, standIn);
        TSize standInSize;
        ASSERT_TRUE(getTextExtentPoint32(other.dc, c.text, standInSize));
        EXPECT_EQ(size.cx, standInSize.cx);
        // The font's own metrics stay its face's.
        EXPECT_EQ(size.cy, font->metrics().height);
        std::size_t pos = 0;
        const auto first = static_cast<uint32_t>(decodeAt(c.text, pos));
        std::vector<int32_t> w, ws;
        ASSERT_TRUE(getCharWidth32(drawn->dc, first, first, w));
        ASSERT_TRUE(getCharWidth32(other.dc, first, first, ws));
        EXPECT_EQ(w, ws);
    }

    // Control characters are no text: they keep the missing glyph rather than a stand-in's.
    const HFONT tahoma = makeFont("Tahoma", -24);
    Surface a(100, 40);
    selectFont(a.dc, tahoma);
    TSize tab, none;
    ASSERT_TRUE(getTextExtentPoint32(a.dc, "\t", tab));
    ASSERT_TRUE(getTextExtentPoint32(a.dc, box, none));
    EXPECT_EQ(tab.cx, none.cx);
}

// Turned text is filled from outlines: a stand-in's outlines turn with the rest.
TEST(GfxFontTest, TurnedTextTakesMissingCharactersFromAStandIn) {
    LogFont lf;
    lf.faceName = "Tahoma";
    lf.height = -30;
    lf.escapement = lf.orientation = 900;
    const HFONT turned = Font::create(lf);
    lf.faceName = "Liberation Sans";
    const HFONT standIn = Font::create(lf);
    ASSERT_TRUE(turned && standIn);
    Surface a(60, 100);
    Surface b(60, 100);
    selectFont(a.dc, turned);
    selectFont(b.dc, standIn);
    for (Surface* s : {&a, &b}) {
        s->dc.setTextAlign(TA_BASELINE);
        ASSERT_TRUE(textOut(s->dc, 40, 75, "\u0175\u0175\u0175"));
    }
    const TRect ink = a.inkBox();
    ASSERT_FALSE(ink.isEmpty());
    // Turned a quarter counter-clockwise: a row of letters stands upright.
    EXPECT_GT(ink.height(), 2 * ink.width());
    EXPECT_EQ(a.pixels(), b.pixels());
}

TEST(GfxFontTest, VeryLargeTextIsFilledFromOutlinesInTheSamePlace) {
    // Above an em of 1024 pixels glyphs are no longer rendered as bitmaps; the outline fill
    // must put the ink where the bitmap would have been.
    Surface bitmapDrawn(760, 1200);
    Surface outlineDrawn(760, 1200);
    selectFont(bitmapDrawn.dc, makeFont("Arial", -1024));
    selectFont(outlineDrawn.dc, makeFont("Arial", -1025));
    ASSERT_TRUE(textOut(bitmapDrawn.dc, 0, 0, "H"));
    ASSERT_TRUE(textOut(outlineDrawn.dc, 0, 0, "H"));
    const TRect a = bitmapDrawn.inkBox();
    const TRect b = outlineDrawn.inkBox();
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NEAR(b.left, a.left, 2);
    EXPECT_NEAR(b.top, a.top, 2);
    EXPECT_NEAR(b.right, a.right, 3);
    EXPECT_NEAR(b.bottom, a.bottom, 2);
}

TEST(GfxFontTest, WidthStretchesTheGlyphs) {
    Surface natural(400, 40);
    Surface wide(400, 40);
    selectFont(natural.dc, makeFont("Arial", -20));
    LogFont lf = currentFont(natural.dc)->logFont();
    lf.width = 2 * currentFont(natural.dc)->metrics().aveCharWidth;
    selectFont(wide.dc, Font::create(lf));
    EXPECT_NEAR(currentFont(wide.dc)->metrics().aveCharWidth, lf.width, 1);
    EXPECT_EQ(currentFont(wide.dc)->metrics().height, currentFont(natural.dc)->metrics().height);
    TSize n, w;
    ASSERT_TRUE(getTextExtentPoint32(natural.dc, "Stretched", n));
    ASSERT_TRUE(getTextExtentPoint32(wide.dc, "Stretched", w));
    EXPECT_NEAR(w.cx, 2 * n.cx, 9); // each advance rounded on its own
    ASSERT_TRUE(textOut(natural.dc, 5, 5, "Stretched"));
    ASSERT_TRUE(textOut(wide.dc, 5, 5, "Stretched"));
    EXPECT_NEAR(wide.inkBox().width(), 2 * natural.inkBox().width(), 6);
    EXPECT_EQ(wide.inkBox().height(), natural.inkBox().height());
}

TEST(GfxFontTest, CharacterExtraWidensEachCharacter) {
    Surface a(300, 40);
    Surface b(300, 40);
    for (Surface* s : {&a, &b})
        selectFont(s->dc, makeFont("Arial", -14));
    TSize plain, wide;
    ASSERT_TRUE(getTextExtentPoint32(a.dc, "Ŵales", plain));
    a.dc.setTextCharacterExtra(3);
    ASSERT_TRUE(getTextExtentPoint32(a.dc, "Ŵales", wide));
    EXPECT_EQ(wide.cx, plain.cx + 5 * 3); // five code points, one of them two bytes
    // Spaced text is each character drawn at its spaced place.
    ASSERT_TRUE(textOut(a.dc, 5, 5, "AVA"));
    std::vector<int32_t> w;
    ASSERT_TRUE(getCharWidth32(b.dc, 'A', 'V', w));
    const int32_t wa = w[0];
    const int32_t wv = w['V' - 'A'];
    ASSERT_TRUE(textOut(b.dc, 5, 5, "A"));
    ASSERT_TRUE(textOut(b.dc, 5 + wa + 3, 5, "V"));
    ASSERT_TRUE(textOut(b.dc, 5 + wa + wv + 6, 5, "A"));
    EXPECT_EQ(a.pixels(), b.pixels());
}

TEST(GfxFontTest, AlignmentPlacesTheReferencePoint) {
    Surface ref(300, 80);
    selectFont(ref.dc, makeFont("Arial", -20));
    TextMetric tm;
    ASSERT_TRUE(getTextMetrics(ref.dc, tm));
    TSize ext;
    ASSERT_TRUE(getTextExtentPoint32(ref.dc, "Tag", ext));
    ASSERT_TRUE(textOut(ref.dc, 40, 10, "Tag"));
    struct Row {
        const char* name;
        uint32_t align;
        int32_t x;
        int32_t y;
    };
    const Row rows[] = {
        {"right top", TA_RIGHT | TA_TOP, 40 + ext.cx, 10},
        {"centre top", TA_CENTER | TA_TOP, 40 + ext.cx / 2, 10},
        {"left baseline", TA_LEFT | TA_BASELINE, 40, 10 + tm.ascent},
        {"left bottom", TA_LEFT | TA_BOTTOM, 40, 10 + tm.height},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Surface s(300, 80);
        selectFont(s.dc, makeFont("Arial", -20));
        s.dc.setTextAlign(r.align);
        ASSERT_TRUE(textOut(s.dc, r.x, r.y, "Tag"));
        EXPECT_EQ(s.pixels(), ref.pixels());
    }
}

TEST(GfxFontTest, UpdateCpDrawsAtAndMovesTheCurrentPosition) {
    Surface s(300, 60);
    Surface ref(300, 60);
    for (Surface* x : {&s, &ref})
        selectFont(x->dc, makeFont("Arial", -16));
    TSize ab, cd;
    ASSERT_TRUE(getTextExtentPoint32(s.dc, "ab", ab));
    ASSERT_TRUE(getTextExtentPoint32(s.dc, "cd", cd));

    ASSERT_TRUE(s.dc.moveTo(20, 10));
    s.dc.setTextAlign(TA_UPDATECP);
    ASSERT_TRUE(textOut(s.dc, 999, 999, "ab")); // x and y are not used
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{20 + ab.cx, 10}));
    ASSERT_TRUE(textOut(s.dc, 0, 0, "cd"));
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{20 + ab.cx + cd.cx, 10}));
    ASSERT_TRUE(textOut(ref.dc, 20, 10, "abcd"));
    EXPECT_EQ(s.pixels(), ref.pixels());

    // Right-aligned text ends at the position, which moves back to the text's start; centred
    // text leaves it.
    s.dc.setTextAlign(TA_UPDATECP | TA_RIGHT);
    ASSERT_TRUE(textOut(s.dc, 0, 0, "cd"));
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{20 + ab.cx, 10}));
    s.dc.setTextAlign(TA_UPDATECP | TA_CENTER);
    ASSERT_TRUE(textOut(s.dc, 0, 0, "ab"));
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{20 + ab.cx, 10}));
    // Without the flag the position stays.
    s.dc.setTextAlign(TA_LEFT);
    ASSERT_TRUE(textOut(s.dc, 100, 30, "ab"));
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{20 + ab.cx, 10}));
}

// ---- backgrounds and clipping

TEST(GfxFontTest, OpaqueModeFillsTheTextCell) {
    Surface s(200, 50);
    selectFont(s.dc, makeFont("Arial", -16));
    s.dc.setBkMode(OPAQUE);
    s.dc.setBkColor(RGB(255, 0, 0));
    s.dc.setTextColor(RGB(0, 0, 255));
    ASSERT_TRUE(textOut(s.dc, 12, 7, "Map"));
    TSize ext;
    ASSERT_TRUE(getTextExtentPoint32(s.dc, "Map", ext));
    EXPECT_EQ(s.inkBox(), (TRect{12, 7, 12 + ext.cx, 7 + ext.cy}));
    EXPECT_EQ(s.bm.pixel(12, 7), RGB(255, 0, 0));
    EXPECT_EQ(s.bm.pixel(12 + ext.cx - 1, 7 + ext.cy - 1), RGB(255, 0, 0));
}

TEST(GfxFontTest, ExtTextOutOpaqueBoxAndClipping) {
    Surface s(200, 60);
    selectFont(s.dc, makeFont("Arial", -30));
    s.dc.setBkColor(RGB(0, 255, 0));
    const TRect box{20, 10, 60, 30};
    // ETO_OPAQUE fills the box whatever the background mode; ETO_CLIPPED keeps the text in it.
    ASSERT_TRUE(extTextOut(s.dc, 15, 5, ETO_OPAQUE | ETO_CLIPPED, &box, "Wide text"));
    EXPECT_EQ(s.inkBox(), box);
    int32_t text = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            text += s.bm.pixel(x, y) != RGB(0, 255, 0);
    EXPECT_GT(text, 20);

    // Clipped without the box: only the text inside the rectangle, on white.
    Surface c(200, 60);
    selectFont(c.dc, makeFont("Arial", -30));
    ASSERT_TRUE(extTextOut(c.dc, 15, 5, ETO_CLIPPED, &box, "Wide text"));
    const TRect ink = c.inkBox();
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_EQ(TRect::intersect(ink, box), ink);
    EXPECT_FALSE(extTextOut(c.dc, 0, 0, ETO_CLIPPED, nullptr, "x"));
}

TEST(GfxFontTest, TextStaysInsideTheClipRegion) {
    Surface whole(200, 60);
    Surface clipped(200, 60);
    for (Surface* s : {&whole, &clipped})
        selectFont(s->dc, makeFont("Arial", -30));
    ASSERT_EQ(clipped.dc.intersectClipRect(0, 0, 40, 60), SIMPLEREGION);
    for (Surface* s : {&whole, &clipped})
        ASSERT_TRUE(textOut(s->dc, 5, 5, "Clipped"));
    EXPECT_GT(whole.inkBox().right, 100);
    EXPECT_FALSE(clipped.inkBox().isEmpty());
    EXPECT_LE(clipped.inkBox().right, 40);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(clipped.bm.pixel(x, y), whole.bm.pixel(x, y));
}

// Text hanging over the top and bottom edges draws its visible rows only: the rows outside
// the bitmap are never addressed (the sanitizer build checks the row arithmetic).
TEST(GfxFontTest, TextOverTheEdgesDrawsItsVisibleRows) {
    Surface cut(120, 20);
    Surface tall(120, 80);
    for (Surface* s : {&cut, &tall})
        selectFont(s->dc, makeFont("Arial", -30));
    ASSERT_TRUE(textOut(cut.dc, 5, -12, "Edge"));
    ASSERT_TRUE(textOut(cut.dc, 60, 8, "Edge"));
    ASSERT_TRUE(textOut(tall.dc, 5, 30 - 12, "Edge"));
    ASSERT_TRUE(textOut(tall.dc, 60, 30 + 8, "Edge"));
    EXPECT_FALSE(cut.inkBox().isEmpty());
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 120; ++x)
            ASSERT_EQ(cut.bm.pixel(x, y), tall.bm.pixel(x, y + 30)) << x << ", " << y;
}

// ---- smoothing

TEST(GfxFontTest, PaletteTargetsQualityAndTheSwitchGiveSolidText) {
    struct Row {
        const char* name;
        PixelFormat format;
        uint8_t quality;
        bool smoothing;
        bool grey;
    };
    const Row rows[] = {
        {"antialiased colour", PixelFormat::Bgr24, DEFAULT_QUALITY, true, true},
        {"antialiased 32-bit", PixelFormat::Bgrx32, ANTIALIASED_QUALITY, true, true},
        {"non-antialiased font", PixelFormat::Bgr24, NONANTIALIASED_QUALITY, true, false},
        {"smoothing off", PixelFormat::Bgra32, DEFAULT_QUALITY, false, false},
        {"8-bit palette", PixelFormat::Pal8, DEFAULT_QUALITY, true, false},
        {"1-bit", PixelFormat::Mono1, ANTIALIASED_QUALITY, true, false},
    };
    std::optional<std::vector<int32_t>> solidInk;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setFontSmoothing(r.smoothing);
        Surface s(160, 40, r.format);
        LogFont lf;
        lf.faceName = "Arial";
        lf.height = -18;
        lf.quality = r.quality;
        selectFont(s.dc, Font::create(lf));
        ASSERT_TRUE(textOut(s.dc, 4, 4, "Sample 42"));
        setFontSmoothing(true);
        const std::vector<int32_t> colours = s.distinctColours();
        if (r.grey) {
            EXPECT_GT(colours.size(), 4u);
            continue;
        }
        // Black and white only (the 8-bit grey ramp would show any antialiasing) ...
        EXPECT_EQ(colours, (std::vector<int32_t>{0x000000, 0xFFFFFF}));
        // ... and the same solid glyphs on every format.
        std::vector<int32_t> ink = s.pixels();
        if (!solidInk)
            solidInk = ink;
        else
            EXPECT_EQ(ink, *solidInk);
    }
}

// ---- turned text and outlines

TEST(GfxFontTest, NegativeEscapementTurnsTextClockwise) {
    struct Row {
        const char* name;
        int32_t escapement;
        bool down;
    };
    const Row rows[] = {{"-90 degrees: downwards", -900, true},
                        {"+90 degrees: upwards", 900, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Surface s(100, 200);
        LogFont lf;
        lf.faceName = "Arial";
        lf.height = -20;
        lf.escapement = r.escapement;
        lf.orientation = r.escapement;
        selectFont(s.dc, Font::create(lf));
        s.dc.setTextAlign(TA_LEFT | TA_BASELINE);
        ASSERT_TRUE(textOut(s.dc, 50, 100, "Turned"));
        const TRect ink = s.inkBox();
        TSize ext;
        ASSERT_TRUE(getTextExtentPoint32(s.dc, "Turned", ext)); // not turned
        EXPECT_GT(ink.height(), ext.cx - 4);
        EXPECT_LT(ink.width(), 25);
        if (r.down) {
            // Clockwise: the text runs down from the reference point with the tops of the
            // letters facing right, so the ink lies right of the baseline.
            EXPECT_GE(ink.top, 99);
            EXPECT_GE(ink.left, 49);
        } else {
            EXPECT_LE(ink.bottom, 101);
            EXPECT_LE(ink.right, 51);
        }
    }
}

TEST(GfxFontTest, WorldTransformTurnsTextLikeEscapement) {
    // A world rotation of +90 degrees (clockwise on the screen, y down) draws what an
    // escapement of -90 degrees draws: both come from the same outlines.
    Surface a(100, 200);
    Surface b(100, 200);
    selectFont(a.dc, makeFont("Arial", -20));
    LogFont lf;
    lf.faceName = "Arial";
    lf.height = -20;
    lf.escapement = lf.orientation = -900;
    selectFont(b.dc, Font::create(lf));
    ASSERT_EQ(a.dc.setGraphicsMode(GM_ADVANCED), GM_COMPATIBLE);
    XFORM xf;
    xf.eM11 = 0.0f;
    xf.eM12 = 1.0f;
    xf.eM21 = -1.0f;
    xf.eM22 = 0.0f;
    xf.eDx = 50.0f;
    xf.eDy = 100.0f;
    ASSERT_TRUE(a.dc.setWorldTransform(xf));
    ASSERT_TRUE(textOut(a.dc, 0, 0, "Turned"));
    ASSERT_TRUE(textOut(b.dc, 50, 100, "Turned"));
    EXPECT_FALSE(a.inkBox().isEmpty());
    EXPECT_EQ(a.pixels(), b.pixels());
}

TEST(GfxFontTest, OutlinesGoIntoThePathBracket) {
    Surface s(300, 150);
    selectFont(s.dc, makeFont("Arial", -100));
    ASSERT_TRUE(s.dc.beginPath());
    ASSERT_TRUE(textOut(s.dc, 10, 0, "Ao"));
    ASSERT_TRUE(s.dc.endPath());
    EXPECT_TRUE(s.inkBox().isEmpty()); // nothing painted
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    const int n = s.dc.getPath(pts, types);
    ASSERT_GT(n, 0);
    auto count = [&](uint8_t t) {
        return std::count_if(types.begin(), types.end(),
                             [&](uint8_t x) { return (x & ~PT_CLOSEFIGURE) == t; });
    };
    EXPECT_EQ(count(PT_MOVETO), 4);   // A: outline and counter; o: outer and inner
    EXPECT_GT(count(PT_LINETO), 0);   // the straight strokes of A
    EXPECT_GT(count(PT_BEZIERTO), 0); // the curves of o
    EXPECT_EQ(count(PT_BEZIERTO) % 3, 0);
    EXPECT_EQ(std::count_if(types.begin(), types.end(),
                            [](uint8_t x) { return (x & PT_CLOSEFIGURE) != 0; }),
              4);

    // The region of the outline covers the ink that drawing the same text gives.
    const std::optional<Region> rgn = s.dc.pathToRegion();
    ASSERT_TRUE(rgn);
    TRect box;
    ASSERT_NE(rgn->box(box), NULLREGION);
    ASSERT_TRUE(textOut(s.dc, 10, 0, "Ao"));
    const TRect ink = s.inkBox();
    EXPECT_NEAR(box.left, ink.left, 1);
    EXPECT_NEAR(box.top, ink.top, 1);
    EXPECT_NEAR(box.right, ink.right, 1);
    EXPECT_NEAR(box.bottom, ink.bottom, 1);
}

TEST(GfxFontTest, UnderlineAndStrikeOutSpanTheAdvance) {
    Surface plain(200, 50);
    Surface marked(200, 50);
    selectFont(plain.dc, makeFont("Arial", -20));
    LogFont lf = currentFont(plain.dc)->logFont();
    lf.underline = true;
    lf.strikeOut = true;
    selectFont(marked.dc, Font::create(lf));
    ASSERT_TRUE(textOut(plain.dc, 10, 5, "ii"));
    ASSERT_TRUE(textOut(marked.dc, 10, 5, "ii"));
    TSize ext;
    ASSERT_TRUE(getTextExtentPoint32(marked.dc, "ii", ext));
    TextMetric tm;
    ASSERT_TRUE(getTextMetrics(marked.dc, tm));
    EXPECT_TRUE(tm.underlined);
    EXPECT_TRUE(tm.struckOut);
    // Rows inked across the whole advance: one below the baseline, one through the middle.
    std::vector<int32_t> full;
    for (int32_t y = 0; y < 50; ++y) {
        bool all = true;
        for (int32_t x = 10; x < 10 + ext.cx; ++x)
            all = all && marked.bm.pixel(x, y) == 0;
        if (all)
            full.push_back(y);
    }
    ASSERT_FALSE(full.empty());
    const int32_t base = 5 + tm.ascent;
    EXPECT_GE(full.back(), base);
    EXPECT_LT(full.front(), base - 2);
    EXPECT_EQ(marked.inkBox().left, 10);
    EXPECT_NE(plain.inkBox().left, 10); // "i" has a side bearing
}

// ---- kerning, character maps, symbol faces

TEST(GfxFontTest, KerningPairsCloseAVAndTo) {
    struct Row {
        const char* name;
        const char* face;
    };
    // Liberation Sans keeps a kern table; this Tahoma keeps its kerning only in GPOS.
    const Row rows[] = {{"kern table", "Arial"}, {"GPOS only", "Tahoma"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Surface s(10, 10);
        auto pairsAt = [&](int32_t h) {
            selectFont(s.dc, makeFont(r.face, h));
            std::vector<KerningPair> pairs;
            const uint32_t n = getKerningPairs(s.dc, pairs);
            EXPECT_EQ(n, pairs.size());
            return pairs;
        };
        auto amount = [](const std::vector<KerningPair>& p, uint32_t a, uint32_t b) {
            for (const KerningPair& k : p)
                if (k.first == a && k.second == b)
                    return k.amount;
            return 0;
        };
        const std::vector<KerningPair> p100 = pairsAt(-100);
        const std::vector<KerningPair> p200 = pairsAt(-200);
        EXPECT_LT(amount(p100, 'A', 'V'), 0);
        EXPECT_LT(amount(p100, 'T', 'o'), 0);
        EXPECT_EQ(amount(p100, 'o', 'o'), 0);
        EXPECT_NEAR(amount(p200, 'T', 'o'), 2 * amount(p100, 'T', 'o'), 1);
        EXPECT_TRUE(std::is_sorted(
            p100.begin(), p100.end(), [](const KerningPair& a, const KerningPair& b) {
                return a.first != b.first ? a.first < b.first : a.second < b.second;
            }));
        EXPECT_TRUE(std::none_of(p100.begin(), p100.end(),
                                 [](const KerningPair& k) { return k.amount == 0; }));
    }
}

TEST(GfxFontTest, KerningPairsSurviveAKernTableThatIsCutShort) {
    // Open Sans keeps 18 694 pairs in one kern subtable, more than its 16-bit length can hold;
    // every Latin pair must still come through, with its amount. fontTools reads the whole table
    // and gives the pairs of the same characters (Windows-1252 and Latin Extended-A, those the
    // font has), in design units.
    const char* script = R"(
from fontTools.ttLib import TTFont
import logging
logging.disable(logging.WARNING)
f = TTFont('/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf')
cmap = f.getBestCmap()
cps = set()
for b in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + list(range(0x80, 0xA0)):
    try:
        cps.add(ord(bytes([b]).decode('cp1252')))
    except UnicodeDecodeError:
        pass
cps |= set(range(0x100, 0x180))
cps = sorted(c for c in cps if c in cmap and not 0x80 <= c < 0xA0)
table = {}
for sub in f['kern'].kernTables:
    table.update(sub.kernTable)
print(f['head'].unitsPerEm)
for a in cps:
    for b in cps:
        v = table.get((cmap[a], cmap[b]), 0)
        if v:
            print(a, b, v)
)";
    FILE* p = ::popen(("/usr/bin/python3 -c \"" + std::string(script) + "\"").c_str(), "r");
    ASSERT_NE(p, nullptr);
    int unitsPerEm = 0;
    ASSERT_EQ(std::fscanf(p, "%d", &unitsPerEm), 1);
    std::vector<KerningPair> expected;
    unsigned a = 0;
    unsigned b = 0;
    int v = 0;
    while (std::fscanf(p, "%u %u %d", &a, &b, &v) == 3)
        expected.push_back({a, b, v});
    ASSERT_EQ(::pclose(p), 0);
    ASSERT_GT(expected.size(), 4000u);

    // An em of unitsPerEm pixels: the amounts come out in design units.
    Surface s(10, 10);
    const HFONT font = makeFont("Open Sans", -unitsPerEm);
    ASSERT_EQ(font->faceName(), "Open Sans");
    selectFont(s.dc, font);
    std::vector<KerningPair> pairs;
    getKerningPairs(s.dc, pairs);
    EXPECT_EQ(pairs.size(), expected.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < std::min(pairs.size(), expected.size()); ++i)
        if (pairs[i].first != expected[i].first || pairs[i].second != expected[i].second ||
            pairs[i].amount != expected[i].amount) {
            if (differ++ < 5)
                ADD_FAILURE() << "pair " << i << ": " << pairs[i].first << " " << pairs[i].second
                              << " " << pairs[i].amount << " where fontTools gives "
                              << expected[i].first << " " << expected[i].second << " "
                              << expected[i].amount;
        }
    EXPECT_EQ(differ, 0u);
}

TEST(GfxFontTest, UnicodeRangesCoverLatin1) {
    Surface s(10, 10);
    selectFont(s.dc, makeFont("Arial", -12));
    GlyphSet set;
    ASSERT_TRUE(getFontUnicodeRanges(s.dc, set));
    auto covered = [&](uint32_t c) {
        return std::any_of(set.ranges.begin(), set.ranges.end(),
                           [&](const WcRange& r) { return c >= r.low && c < r.low + r.glyphs; });
    };
    for (uint32_t c = 0x20; c <= 0xFF; ++c) {
        if (c < 0x7F || c >= 0xA0) {
            EXPECT_TRUE(covered(c)) << c;
        }
    }
    EXPECT_TRUE(covered(0x0174)); // Ŵ
    EXPECT_FALSE(covered(0x4E00));
    uint32_t total = 0;
    for (std::size_t i = 0; i < set.ranges.size(); ++i) {
        total += set.ranges[i].glyphs;
        if (i > 0) { // sorted runs that neither touch nor overlap
            EXPECT_GT(set.ranges[i].low, set.ranges[i - 1].low + set.ranges[i - 1].glyphs);
        }
    }
    EXPECT_EQ(total, set.glyphsSupported);
}

TEST(GfxFontTest, SymbolCodesMapThroughThePrivateUseArea) {
    Surface a(100, 40);
    Surface b(100, 40);
    for (Surface* s : {&a, &b})
        selectFont(s->dc, makeFont("Wingdings", -24));
    TextMetric tm;
    ASSERT_TRUE(getTextMetrics(a.dc, tm));
    EXPECT_EQ(tm.charSet, SYMBOL_CHARSET);
    EXPECT_TRUE(currentFont(a.dc)->isSymbol());
    // "l" is a filled disc, U+F06C the same glyph through the symbol map.
    ASSERT_TRUE(textOut(a.dc, 5, 5, "l"));
    ASSERT_TRUE(textOut(b.dc, 5, 5, "\xEF\x81\xAC"));
    EXPECT_EQ(a.pixels(), b.pixels());
    const TRect disc = a.inkBox();
    EXPECT_GT(disc.width(), 10);
    EXPECT_NEAR(disc.width(), disc.height(), 2);
    std::vector<int32_t> w1, w2;
    ASSERT_TRUE(getCharWidth32(a.dc, 0x6C, 0x6C, w1));
    ASSERT_TRUE(getCharWidth32(a.dc, 0xF06C, 0xF06C, w2));
    EXPECT_EQ(w1, w2);
    // The character map answers the symbol codes.
    GlyphSet set;
    ASSERT_TRUE(getFontUnicodeRanges(a.dc, set));
    ASSERT_FALSE(set.ranges.empty());
    EXPECT_GE(set.ranges.front().low, 0xF020u);
    EXPECT_LE(set.ranges.back().low + set.ranges.back().glyphs, 0xF100u);
}

// ---- the font system

TEST(GfxFontTest, FamilyListIsSortedWithoutCaseAndOffersTheTwins) {
    const std::vector<std::string> names = fontFamilies();
    for (const char* want : {"Arial", "Times New Roman", "Courier New", "Liberation Sans",
                             "Open Sans", "Lato", "Tahoma", "Wingdings", "Webdings", "Symbol"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(compareTextAscii(names[i - 1], names[i]), 0) << names[i];
    EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                             [](const std::string& n) { return n.empty() || n[0] == '@'; }));
}

// A copy of a shipped font renamed to a family that nothing else has: the family name is
// replaced by one of the same length in the name table's one- and two-byte records.
std::string renamedFontFile(const test::TestHome& home, const std::string& family) {
    std::string bytes = readWholeFile(kDejaVuMono).value_or("");
    const std::string from = "DejaVu Sans Mono";
    EXPECT_EQ(family.size(), from.size());
    auto replaceAll = [&](const std::string& a, const std::string& b) {
        int n = 0;
        for (std::size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + 1)) {
            bytes.replace(at, b.size(), b);
            ++n;
        }
        return n;
    };
    auto wide = [](const std::string& s) {
        std::string w;
        for (char c : s) {
            w += '\0';
            w += c;
        }
        return w;
    };
    EXPECT_GT(replaceAll(from, family) + replaceAll(wide(from), wide(family)), 0);
    return home.writeFile("fonts/private.ttf", bytes);
}

TEST(GfxFontTest, PrivateFontsCanBeAddedAndRemoved) {
    test::TestHome home;
    const std::string family = "Quorvane Private";
    const std::string file = renamedFontFile(home, family);
    auto listed = [&] {
        const std::vector<std::string> names = fontFamilies();
        return std::find(names.begin(), names.end(), family) != names.end();
    };
    EXPECT_FALSE(listed());
    EXPECT_EQ(makeFont(family, -12)->faceName(), "Liberation Sans");

    ASSERT_EQ(addFontResourceEx(file, FR_PRIVATE), 1);
    EXPECT_TRUE(listed());
    const HFONT f = makeFont(family, -12);
    EXPECT_EQ(f->faceName(), family);
    EXPECT_EQ(f->fileName(), file);

    ASSERT_TRUE(removeFontResourceEx(file, FR_PRIVATE));
    EXPECT_FALSE(listed());
    EXPECT_EQ(makeFont(family, -12)->faceName(), "Liberation Sans");
    EXPECT_EQ(f->faceName(), family); // a font made before keeps its face
    EXPECT_FALSE(removeFontResourceEx(file, FR_PRIVATE));

    // Hidden from the list, still usable.
    ASSERT_EQ(addFontResourceEx(file, FR_PRIVATE | FR_NOT_ENUM), 1);
    EXPECT_FALSE(listed());
    EXPECT_EQ(makeFont(family, -12)->faceName(), family);
    ASSERT_TRUE(removeFontResourceEx(file, FR_PRIVATE | FR_NOT_ENUM));

    EXPECT_EQ(addFontResourceEx(home.path() + "missing.ttf", FR_PRIVATE), 0);
    const std::string notFont = home.writeFile("fonts/not.ttf", "not a font at all");
    EXPECT_EQ(addFontResourceEx(notFont, FR_PRIVATE), 0);
}

// ---- golden image

std::string outputFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir = build ? std::filesystem::path(build)
                                      : std::filesystem::path(executablePath()).parent_path();
    dir /= "test-output";
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string goldenFolder() {
    const char* data = std::getenv("QV_TEST_DATA");
    if (data)
        return data;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

TEST(GfxFontTest, SampleMatchesTheGoldenImage) {
    Surface s(240, 96);
    s.dc.setTextColor(RGB(20, 40, 120));
    selectFont(s.dc, makeFont("Arial", -16));
    ASSERT_TRUE(textOut(s.dc, 4, 2, "Quorvane: Ŵyddgrug 1:25 000"));
    selectFont(s.dc, makeFont("Liberation Serif", -15, FW_BOLD));
    ASSERT_TRUE(textOut(s.dc, 4, 22, "AVATAR To Dún Laoghaire"));
    selectFont(s.dc, makeFont("Open Sans", -13, FW_NORMAL, true));
    s.dc.setBkMode(OPAQUE);
    s.dc.setBkColor(RGB(255, 240, 200));
    ASSERT_TRUE(textOut(s.dc, 4, 42, "Loch Lomond (italic, opaque)"));
    s.dc.setBkMode(TRANSPARENT);
    selectFont(s.dc, makeFont("Wingdings", -18));
    s.dc.setTextColor(RGB(160, 0, 0));
    ASSERT_TRUE(textOut(s.dc, 4, 64, "lnpqu"));
    LogFont lf;
    lf.faceName = "Tahoma";
    lf.height = -14;
    lf.escapement = lf.orientation = 150;
    selectFont(s.dc, Font::create(lf));
    ASSERT_TRUE(textOut(s.dc, 128, 76, "turned 15°"));

    const std::string actualPath = outputFolder() + "/gfx_font_sample.png";
    ASSERT_TRUE(saveImage(actualPath, s.bm, ImageFormat::Png));
    const std::string goldenPath = goldenFolder() + "/gfx_font_sample.png";
    Bitmap golden;
    ASSERT_TRUE(loadImage(goldenPath, golden)) << "no golden image; look at " << actualPath;
    ASSERT_EQ(golden.width(), s.bm.width());
    ASSERT_EQ(golden.height(), s.bm.height());
    // Antialiased text: a pixel differs when a channel is off by more than 24; at most 12
    // pixels may differ.
    int differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = s.bm.pixel(x, y);
            const int d = std::max({std::abs(getR(a) - getR(b)), std::abs(getG(a) - getG(b)),
                                    std::abs(getB(a) - getB(b))});
            differing += d > 24;
        }
    EXPECT_LE(differing, 12) << "compare " << actualPath << " with " << goldenPath;
}

} // namespace
} // namespace qv::plat::gfx::gfx_font_test
