#include "foundation/SymbolIcons.h"
#include "foundation/TfontMan.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "support/BitmapInk.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace qv::SymbolIcons_test {
namespace {

using namespace plat::gfx;
using plat::TRect;

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kInk = 0x802010;

struct Sheet : test::WhiteSheet {
    using WhiteSheet::WhiteSheet;
    [[nodiscard]] std::set<int32_t> colours() const {
        std::set<int32_t> s;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                s.insert(bm.pixel(x, y));
        return s;
    }
    [[nodiscard]] int innerInk() const {
        return test::innerInk(bm, {0, 0, bm.width(), bm.height()},
                              [](int32_t p) { return p != kWhite; });
    }
};

std::string utf8(char32_t cp) {
    std::string s;
    plat::appendUtf8(s, cp);
    return s;
}

// Every symbol the controls draw has an icon: solid, in the one colour, aliased, inside its box
// and not an empty frame.
TEST(SymbolIcons, EveryIconIsSolidInkOfOneColourInsideItsBox) {
    struct Font {
        SymbolFont font;
        std::initializer_list<char32_t> codes;
    };
    const Font fonts[] = {
        {SymbolFont::wingdings,
         {38, 48, 51, 176, 195, 196, 197, 199, 202, 248, 251, 252, 253, 254}},
        {SymbolFont::webdings, {57, 58, 59, 64, 72, 105, 113, 114, 115, 126}},
    };
    for (const Font& f : fonts)
        for (char32_t code : f.codes) {
            SCOPED_TRACE(static_cast<int>(code));
            Sheet s(40, 40);
            const TRect box{4, 6, 36, 34};
            ASSERT_TRUE(drawSymbolIcon(s.cv, f.font, code, box, kInk));
            EXPECT_EQ(s.colours(), (std::set<int32_t>{kWhite, kInk}));
            const TRect ink = test::inkBox(s.bm);
            // Within the largest square of the box (28 pixels from x = 6), give or take a pen.
            EXPECT_GE(ink.left, 5);
            EXPECT_LE(ink.right, 36);
            EXPECT_GE(ink.top, box.top - 1);
            EXPECT_LE(ink.bottom, box.bottom + 1);
            EXPECT_GT(ink.width() * ink.height(), 12 * 12);
            EXPECT_GT(s.innerInk(), 0);
        }
    Sheet s(40, 40);
    EXPECT_FALSE(drawSymbolIcon(s.cv, SymbolFont::wingdings, 'A', {0, 0, 40, 40}, kInk));
    EXPECT_FALSE(drawSymbolIcon(s.cv, SymbolFont::none, 48, {0, 0, 40, 40}, kInk));
    EXPECT_EQ(s.colours(), std::set<int32_t>{kWhite});
    EXPECT_EQ(s.cv.pen().width(), 1);
    EXPECT_EQ(s.cv.brush().style(), TBrushStyle::bsClear);
}

TEST(SymbolIcons, FontNamesAndGlyphCoverage) {
    EXPECT_EQ(symbolFontOf("Wingdings"), SymbolFont::wingdings);
    EXPECT_EQ(symbolFontOf("Webdings Regular"), SymbolFont::webdings);
    EXPECT_EQ(symbolFontOf("Arial"), SymbolFont::none);
    Sheet s(10, 10);
    s.cv.font().setName("Arial");
    EXPECT_TRUE(fontHasSymbol(s.cv, 'A'));
    EXPECT_FALSE(fontHasSymbol(s.cv, 0x10FFFD));
    // The caption buttons' triangles are in every Webdings.
    s.cv.font().setName("Webdings");
    EXPECT_TRUE(fontHasSymbol(s.cv, 0x33));
}

// A symbol the font has is drawn as its glyph (antialiased text); one it lacks as its icon in
// the text colour, whether drawn at a point, centred, or fitted to a box.
TEST(SymbolIcons, GlyphWhereTheFontHasItIconWhereItDoesNot) {
    Sheet probe(10, 10);
    probe.cv.font().setName("Webdings");
    const char32_t present = 0x33;
    ASSERT_TRUE(fontHasSymbol(probe.cv, present));
    probe.cv.font().setName("Wingdings");
    const bool tickPresent = fontHasSymbol(probe.cv, 0xFC);

    const auto draw = [](const char* face, char32_t code, int how) {
        auto s = std::make_unique<Sheet>(60, 60);
        s->cv.font().setName(face);
        s->cv.font().setSize(24);
        s->cv.font().setColor(kInk);
        if (how == 0)
            symbolTextOut(s->cv, 10, 10, code);
        else if (how == 1)
            symbolCentred(s->cv, 30, 30, code);
        else
            TfontMan().drawCharInBox(s->cv, utf8(code), face, {10, 10, 50, 50});
        return s;
    };
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        // Webdings lacks the pause sign and the question mark here (or draws them as glyphs).
        for (char32_t code : {char32_t{59}, char32_t{115}}) {
            probe.cv.font().setName("Webdings");
            if (fontHasSymbol(probe.cv, code))
                continue;
            const auto s = draw("Webdings", code, how);
            EXPECT_EQ(s->colours(), (std::set<int32_t>{kWhite, kInk}));
            EXPECT_GT(s->innerInk(), 0);
        }
        const auto glyph = draw("Webdings", present, how);
        EXPECT_GT(glyph->colours().size(), 2U) << "the glyph is antialiased text";
        if (tickPresent) {
            EXPECT_GT(draw("Wingdings", 0xFC, how)->colours().size(), 2U);
        }
    }
}

} // namespace
} // namespace qv::SymbolIcons_test
