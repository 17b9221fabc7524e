/*
 * Checks a font registry against fixed expectations in three stages. The first tests hand it
 * made-up font lists, so stored IDs, sorting, name lookup and fallbacks can be compared with exact
 * values. The measuring tests build it from the installed fonts instead, and several draw on a
 * white sheet and compare the computed size with the ink that appears. Arial runs through both
 * stages: its ID is what unknown names are stored as, and its capital height is what other fonts
 * are measured against. The last test covers the shared registry that the services object creates
 * and finalization removes.
 */
#include "FoundationFixture.h"
#include "support/BitmapInk.h"

#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qv::TfontMan_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::Canvas;
using plat::gfx::DC;
using plat::gfx::PixelFormat;

using Sheet = test::WhiteSheet;

// The ID of a name, from the bytes Python's own Windows-1252 codec gives ("?" for characters the
// code page lacks): python3 -c "b=n.encode('cp1252','replace')[:255];
// h=sum(((7*p)%37)*x for p,x in enumerate(b,1))%65535; print(b[0]+b[-1]*256+h*65536)"
// (minus 2^32 above 2^31 - 1).
TEST(TfontMan, FontIdsAreTheStoredValues) {
    struct Row {
        const char* name;
        std::string font;
        // Signed, because a hash above 32767 sets the top bit. For 255 times "a" the weights add
        // up to 4593, and 4593 x 97 = 445521 leaves 52311 after division by 65535, so the ID is
        // negative.
        int32_t id;
    } rows[] = {
        {.name = "Arial", .font = "Arial", .id = 704670785},
        {.name = "Windows-1252 byte", .font = "Caf\xC3\xA9", .id = 687728963},
        {.name = "unmappable character", .font = "\xCE\xA9 Sans", .id = 640512831},
        {.name = "question mark", .font = "? Sans", .id = 640512831},
        {.name = "long name", .font = "Times New Roman", .id = 1789947476},
        {.name = "hash wraps at 65535, reads negative",
         .font = std::string(255, 'a'),
         .id = -866688671},
        {.name = "cut at 255 bytes", .font = std::string(300, 'a'), .id = -866688671},
        {.name = "empty", .font = "", .id = 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TfontMan::fontIdOf(r.font), r.id);
    }
    // Bytes 0x41, 0x6C, 0x00, 0x2A in a file.
    const auto arial = static_cast<uint32_t>(TfontMan::fontIdOf("Arial"));
    // Low byte first character, next byte last character, upper half the hash. For "Arial" the
    // weights 7, 14, 21, 28, 35 give 455 + 1596 + 2205 + 2716 + 3780 = 10752, which is 0x2A00.
    EXPECT_EQ(arial & 0xFF, 0x41u);
    EXPECT_EQ((arial >> 8) & 0xFF, 0x6Cu);
    EXPECT_EQ(arial >> 16, 0x2A00u);
}

TEST(TfontMan, ListDropsVerticalFacesSortsAndPicksTheSansSerifFont) {
    struct Row {
        const char* name;
        std::vector<std::string> installed;
        // The expected name is a fixed spelling, not the list entry: "lato" is matched without
        // regard to case but answered as "Lato", and Tahoma is the last resort even when it is not
        // installed.
        std::string sans;
    } rows[] = {
        {.name = "both", .installed = {"Lato", "Open Sans", "Tahoma"}, .sans = "Open Sans"},
        {.name = "Lato only", .installed = {"lato", "Tahoma"}, .sans = "Lato"},
        {.name = "neither", .installed = {"Verdana"}, .sans = "Tahoma"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TfontMan fm(r.installed);
        EXPECT_EQ(fm.SansSerif(), r.sans);
        EXPECT_TRUE(fm.antiAlias);
    }

    TfontMan fm({"zeta", "@Vertical", "Arial", "beta", "@Arial Unicode", "Alpha"});
    // Six names go in and four stay, because the two that start with "@" are dropped.
    ASSERT_EQ(fm.fonts().count(), 4);
    EXPECT_EQ(fm.fonts()[0], "Alpha");
    EXPECT_EQ(fm.fonts()[1], "Arial");
    EXPECT_EQ(fm.fonts()[2], "beta");
    EXPECT_EQ(fm.fonts()[3], "zeta");
    ASSERT_EQ(fm.fontIds().size(), 4u);
    // IDs are kept in a second list parallel to the names, so the same index must mean the same
    // font in both.
    EXPECT_EQ(fm.fontIds()[3], TfontMan::fontIdOf("zeta"));
    EXPECT_EQ(fm.arialID, 704670785);
}

TEST(TfontMan, IdsTurnBackIntoNames) {
    // "Xaez" and "Xdcz" share first and last bytes and hash (14 x 3 = 21 x 2).
    TfontMan fm({"Xdcz", "Verdana", "Xaez", "Arial"});
    EXPECT_EQ(fm.fontID("Xdcz"), fm.fontID("Xaez"));
    // When two names share an ID, the first in sorted order wins. "Xaez" comes back although
    // "Xdcz" was passed in earlier, so a colliding font cannot be recovered from its ID.
    EXPECT_EQ(fm.fontnameFromId(fm.fontID("Xdcz")), "Xaez");
    // The ID depends on upper and lower case, so the name is first matched to its list entry and
    // the ID of the listed spelling is returned. Hashing the text as asked would give a different
    // number for "verdana".
    EXPECT_EQ(fm.fontID("verdana"), TfontMan::fontIdOf("Verdana"));
    EXPECT_EQ(fm.fontnameFromId(fm.fontID("VERDANA")), "Verdana");
    // Unknown names are stored as Arial and read back as Arial.
    EXPECT_EQ(fm.fontID("Not Installed"), 704670785);
    EXPECT_EQ(fm.fontnameFromId(fm.fontID("Not Installed")), "Arial");
    EXPECT_EQ(fm.fontnameFromId(12345), "Arial");

    // Without Arial in the list its ID still reads back as "Arial".
    TfontMan bare({"Verdana"});
    // Zero marks that Arial is not in the list. The stored Arial ID must still be understood then,
    // since it may have been written where Arial was installed.
    EXPECT_EQ(bare.arialID, 0);
    EXPECT_EQ(bare.fontnameFromId(704670785), "Arial");
    EXPECT_EQ(bare.fontnameFromId(bare.fontID("Unknown")), "Arial");
}

TEST(TfontMan, LooseNamesResolveToInstalledOnes) {
    TfontMan fm({"Arial", "Roboto Regular", "Foo Rg", "barlow", "Barlow Condensed"});
    struct Row {
        const char* name;
        std::string ask;
        // A listed name comes back as it was asked, so "arial" stays "arial", while the looser
        // matches return the spelling in the list.
        std::string want;
    } rows[] = {
        {.name = "listed, any case", .ask = "arial", .want = "arial"},
        {.name = "Regular face", .ask = "Roboto", .want = "Roboto Regular"},
        {.name = "Rg face", .ask = "foo", .want = "Foo Rg"},
        {.name = "prefix with case", .ask = "Barl", .want = "Barlow Condensed"},
        {.name = "unknown", .ask = "Nothing", .want = "Arial"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(fm.getFontName(r.ask), r.want);
    }
    TfontMan noArial({"Beta", "alpha"});
    // With no Arial to fall back on, the first entry of the sorted list is used. Sorting ignores
    // case, which puts "alpha" before "Beta"; a plain byte order would give "Beta".
    EXPECT_EQ(noArial.getFontName("Nothing"), "alpha");
}

TEST(TfontMan, PrivateFontFilesJoinTheList) {
    test::TestHome home;
    TfontMan fm({"Arial", "Zulu"});
    // A name that is already listed counts as success even though this file does not exist. The
    // next call shows that the file matters once the name is new.
    EXPECT_TRUE(fm.addTTF("/no/such/file.ttf", "Arial"));
    EXPECT_FALSE(fm.addTTF(home.path() + "missing.ttf", "Missing"));
    const std::string junk = home.writeFile("junk.ttf", "not a font at all");
    EXPECT_FALSE(fm.addTTF(junk, "Junk"));
    // A refused file must leave no name behind, or later lookups would resolve to a font that
    // cannot be drawn.
    EXPECT_LT(fm.fonts().indexOf("Junk"), 0);

    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    // The test needs this system font on disk; without it the copy below would be empty and the
    // failure would point at the wrong place.
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string file = home.writeFile("private.ttf", bytes);
    // The name given here is the one that gets listed, not the family name stored inside the font
    // file.
    ASSERT_TRUE(fm.addTTF(file, "Middle Private"));
    ASSERT_EQ(fm.fonts().count(), 3);
    EXPECT_EQ(fm.fonts()[1], "Middle Private");
    // The new name lands between "Arial" and "Zulu", so its ID has to be inserted at the same
    // place. Appending it at the end would shift the pairing for "Zulu".
    for (int i = 0; i < fm.fonts().count(); ++i)
        EXPECT_EQ(fm.fontIds()[static_cast<std::size_t>(i)], TfontMan::fontIdOf(fm.fonts()[i]));
    EXPECT_EQ(fm.fontID("Middle Private"), TfontMan::fontIdOf("Middle Private"));
    EXPECT_EQ(fm.arialID, 704670785);
}

// ---- measurement, on the platform's own fonts

class TfontManMeasure : public ::testing::Test {
protected:
    // Built without a list, so it takes the installed fonts. The test framework makes a new
    // fixture for each test, so cached measurements and changed flags do not carry over.
    TfontMan fm;
};

TEST_F(TfontManMeasure, InstalledListIsCleanAndHasTheProgramsFamilies) {
    const plat::TStringList& list = fm.fonts();
    for (const char* family :
         {"Arial", "Times New Roman", "Courier New", "Open Sans", "Lato", "Tahoma", "Wingdings"})
        EXPECT_GE(list.indexOf(family), 0) << family;
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_NE(list[i].front(), '@');
        if (i > 0) {
            // Equal neighbours are accepted; the order is the case-insensitive one.
            EXPECT_LE(plat::compareTextAscii(list[i - 1], list[i]), 0);
        }
    }
    EXPECT_EQ(fm.fontID("Arial"), 704670785);
    EXPECT_EQ(fm.SansSerif(), "Open Sans");
}

TEST_F(TfontManMeasure, CapitalHeightsAreStableAndRelativeToArial) {
    double top = 0, baseline = 0, pttomm = 0, lower = 0;
    // Arial is the reference, so its factor is exactly 1 and is compared without a tolerance. The
    // other four results come back through the reference arguments, pttomm being millimetres of
    // capital height per point.
    EXPECT_EQ(fm.fontfactor("Arial", top, baseline, pttomm, lower), 1.0);
    // The capitals of the Arial metric twin are 0.688 em high: about 0.243 mm per point.
    EXPECT_NEAR(pttomm, 0.688 * 25.4 / 72, 0.005);
    EXPECT_GT(lower, 0.6 * pttomm);
    EXPECT_LT(lower, pttomm);
    EXPECT_GT(top, 0);
    EXPECT_GT(baseline, top);
    EXPECT_EQ(fm.dpi, 96);

    // Measured again (cached) and by a fresh registry: the same values.
    double top2 = 0, baseline2 = 0, pttomm2 = 0, lower2 = 0;
    TfontMan other;
    // A second registry has measured nothing yet, so exact equality here shows that the results do
    // not depend on what was measured before.
    EXPECT_EQ(other.fontfactor("Arial", top2, baseline2, pttomm2, lower2), 1.0);
    EXPECT_EQ(pttomm2, pttomm);
    EXPECT_EQ(lower2, lower);
    EXPECT_EQ(top2, top);
    EXPECT_EQ(baseline2, baseline);
    // The measurement hangs on the font's entry in the name list, which is how a later call can
    // find it again.
    EXPECT_NE(fm.fonts().objects(fm.fonts().indexOf("Arial")), nullptr);

    // A font with taller capitals has a factor below 1: the ratio of the capital heights.
    double dejavuMm = 0;
    // This call overwrites top, baseline and lower, but gets its own variable for the millimetres
    // because Arial's pttomm is still needed for the ratio, about 0.944.
    const double factor = fm.fontfactor("DejaVu Sans", top, baseline, dejavuMm, lower);
    EXPECT_GT(dejavuMm, pttomm);
    EXPECT_NEAR(factor, pttomm / dejavuMm, 1e-12);
    EXPECT_NEAR(factor, 0.688 / 0.729, 0.02);
}

TEST_F(TfontManMeasure, SizesAndCapitalHeightsAreInverse) {
    struct Row {
        const char* font;
        double mm;
    } rows[] = {{"Arial", 2.5}, {"Times New Roman", 4}, {"Lato", 0.8}, {"Open Sans", 12}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.font);
        // For Arial at 2.5 mm this is 2.5 / 0.2427, about 10.3 points, which fontsizePx below
        // rounds to 10.
        const double points = fm.fontsize(r.font, r.mm);
        EXPECT_NEAR(fm.fontsizemm(r.font, points), r.mm, 1e-9);
        EXPECT_NEAR(fm.MMtoPoints(r.font) * r.mm, points, 1e-9);
        EXPECT_EQ(fm.fontsizePx(r.font, r.mm), plat::round32(points));
    }
}

TEST_F(TfontManMeasure, FontHeightsGiveTheAskedCapitalHeight) {
    Sheet s(300, 80);
    s.cv.font().setName("Arial");
    // 5 mm capitals at 96 pixels per inch: 18.9 pixels.
    s.cv.font().setHeight(fm.fontHeight(s.cv, "Arial", 5.0));
    // These letters have flat tops and feet, so the height of their ink is the capital height
    // without the overshoot of round letters.
    s.cv.textOut(5, 5, "HIEH");
    EXPECT_NEAR(s.ink().height(), 5 * 96 / 25.4, 1.0);
    EXPECT_EQ(fm.fontHeight(s.cv, "Arial", TfontMan::ppmm(s.cv), 5.0),
              fm.fontHeight(s.cv, "Arial", 5.0));

    // Back to white first, or the ink box would also take in the letters drawn before.
    s.bm.fillBytes(0xFF);
    s.cv.font().setName("Times New Roman");
    // This overload takes pixels instead of millimetres and no font name, so the face must be set
    // on the canvas before the call.
    s.cv.font().setHeight(fm.fontHeight(s.cv, 30.0));
    s.cv.textOut(5, 5, "HIEH");
    EXPECT_NEAR(s.ink().height(), 30, 1.0);

    // V is the capital height of the canvas font.
    s.bm.fillBytes(0xFF);
    s.cv.font().setName("Arial");
    s.cv.font().setSize(36);
    s.cv.textOut(5, 5, "HIEH");
    const double v = fm.VisualFontHeight(s.cv);
    // 36 points at 96 pixels per inch make an em of 48 pixels, so Arial capitals come to about 33.
    EXPECT_NEAR(v, s.ink().height(), 1.0);
    double top = 0, baseline = 0, pttomm = 0, lower = 0;
    fm.fontfactor("Arial", top, baseline, pttomm, lower);
    fm.includeLowerHt = true;
    // With the flag on, the height is scaled by the font's baseline value. The plain height v was
    // read before the flag was set, so both can be compared.
    EXPECT_NEAR(fm.VisualFontHeight(s.cv), v * baseline, 1e-9);
}

TEST_F(TfontManMeasure, VisualHeightIsTakenAtTheReferenceDensity) {
    Bitmap bm(4, 4, PixelFormat::Bgr24);
    DC dc(&bm);
    plat::gfx::DeviceCaps caps;
    caps.logPixelsY = 300;
    // The density is set before the canvas gets its font size, so 36 points mean an em of 150
    // pixels here against 48 on the sheet. The visual height must nevertheless agree, while ppmm
    // follows the device: 300 / 25.4, about 11.8.
    dc.setDeviceCaps(caps);
    Canvas printer(&dc);
    printer.font().setName("Arial");
    printer.font().setSize(36);
    Sheet s(4, 4);
    s.cv.font().setName("Arial");
    s.cv.font().setSize(36);
    EXPECT_NEAR(fm.VisualFontHeight(printer), fm.VisualFontHeight(s.cv), 1e-9);
    EXPECT_NEAR(TfontMan::ppmm(printer), 300 / 25.4, 1e-12);
}

TEST_F(TfontManMeasure, CharactersInFontListsDrawableCodes) {
    Sheet s(4, 4);
    s.cv.font().setName("Arial");
    const int32_t n = fm.CharactersInFont(s.cv);
    EXPECT_EQ(n, static_cast<int32_t>(fm.charsInFont.size()));
    EXPECT_GT(n, 200);
    const std::set<int32_t> codes(fm.charsInFont.begin(), fm.charsInFont.end());
    EXPECT_TRUE(codes.count('A'));
    EXPECT_TRUE(codes.count(0x20AC)); // euro sign
    EXPECT_FALSE(codes.count(' '));
    // The set is sorted, so its first element is the lowest code. 33 is the exclamation mark; the
    // space at 32 is left out.
    EXPECT_EQ(*codes.begin(), 33);

    // A symbol face answers its symbol-area codes.
    s.cv.font().setName("Wingdings");
    // Each call replaces the previous list: had Arial's codes stayed in it, the check below would
    // fail at 33.
    ASSERT_GT(fm.CharactersInFont(s.cv), 40);
    for (int32_t c : fm.charsInFont)
        EXPECT_GE(c, 0xF020);
}

TEST_F(TfontManMeasure, SpacingAlignmentAndJustification) {
    Sheet s(4, 4);
    struct Spacing {
        int32_t height, percent, extra;
    } spacings[] = {{-20, 50, 10}, {-13, 50, 6}, {-15, 50, 8}, {20, 10, 2}, {-20, 0, 0}};
    for (const Spacing& r : spacings) {
        s.cv.font().setHeight(r.height);
        TfontMan::fontSpace(s.cv, r.percent);
        EXPECT_EQ(s.dc.textCharacterExtra(), r.extra) << r.height << " " << r.percent;
    }
    // The last row left the height at -20, so 100% gives 20.
    TfontMan::spacing(s.cv, 100);
    EXPECT_EQ(s.dc.textCharacterExtra(), 20);

    using namespace plat::gfx;
    s.dc.setTextAlign(TA_CENTER | TA_BASELINE | TA_UPDATECP);
    // The call returns the flags that were in force before it. TA_BOTTOM alone changes just the
    // vertical part, so the centring and TA_UPDATECP survive.
    EXPECT_EQ(TfontMan::align(s.cv, TA_BOTTOM),
              static_cast<uint32_t>(TA_CENTER | TA_BASELINE | TA_UPDATECP));
    EXPECT_EQ(s.dc.textAlign(), static_cast<uint32_t>(TA_CENTER | TA_BOTTOM | TA_UPDATECP));
    struct Justify {
        uint32_t align;
        int32_t h, v;
    } rows[] = {{TA_CENTER | TA_TOP, 6, 0},
                {TA_RIGHT | TA_BASELINE, 2, 24},
                {TA_LEFT | TA_BOTTOM | TA_UPDATECP, 0, 8},
                {TA_CENTER | TA_BASELINE, 6, 24}};
    for (const Justify& r : rows) {
        TfontMan::align(s.cv, r.align);
        // These rows replace the whole setting. The first follows a state with TA_UPDATECP and
        // TA_BOTTOM, and both must be gone.
        EXPECT_EQ(s.dc.textAlign(), r.align);
        // Started at -1 so that an expected 0, as for left or top, proves the value was written.
        // TA_UPDATECP belongs to neither part, so the third row yields 0 and 8.
        int32_t h = -1, v = -1;
        TfontMan::getJustify(s.cv, h, v);
        EXPECT_EQ(h, r.h) << r.align;
        EXPECT_EQ(v, r.v) << r.align;
    }
}

TEST_F(TfontManMeasure, AngleFontsTurnClockwiseForPositiveAngles) {
    const plat::gfx::HFONT f = TfontMan::anglefont(20, 900, true, false, "Arial [bold]");
    ASSERT_TRUE(f);
    // The name is cut at the bracket and loses the blank before it; a name that starts with a
    // bracket becomes empty, as checked below.
    EXPECT_EQ(f->logFont().faceName, "Arial");
    EXPECT_EQ(f->logFont().height, -20);
    // Escapement counts tenths of a degree anticlockwise, so the sign is flipped to make a
    // positive angle turn clockwise.
    EXPECT_EQ(f->logFont().escapement, -900);
    EXPECT_EQ(f->logFont().orientation, -900);
    EXPECT_EQ(f->logFont().weight, 700);
    EXPECT_EQ(f->logFont().quality, plat::gfx::PROOF_QUALITY);
    EXPECT_EQ(f->logFont().clipPrecision, plat::gfx::CLIP_LH_ANGLES);
    EXPECT_EQ(TfontMan::anglefont(20, 0, false, false, "[x]")->logFont().faceName, "");

    // -angle x 10 tenths: the text runs down the screen from the reference point, glyphs on its
    // left, so the ink lies below and to the left of (60, 10).
    Sheet s(120, 160);
    s.cv.font().setHandle(f);
    s.cv.textOut(60, 10, "HHHHHH");
    const TRect ink = s.ink();
    // One pixel of slack on the edges at the reference point leaves room for rounding.
    EXPECT_GE(ink.top, 9);
    EXPECT_GT(ink.bottom, 10 + 60);
    EXPECT_LE(ink.right, 61);
    EXPECT_LT(ink.left, 60 - 10);
    EXPECT_LT(ink.width(), 25);
}

TEST_F(TfontManMeasure, DisablingAntiAliasingDrawsOnlyTheTextColour) {
    Sheet s(200, 40);
    s.cv.font().setName("Arial");
    s.cv.font().setSize(16);
    auto colours = [&] {
        std::set<int32_t> c;
        for (int32_t y = 0; y < s.bm.height(); ++y)
            for (int32_t x = 0; x < s.bm.width(); ++x)
                c.insert(s.bm.pixel(x, y));
        return c;
    };
    s.cv.textOut(2, 2, "Quorvane");
    // Smoothed edges add greys between black and white, which shows that the later two-colour
    // result comes from the changed quality.
    EXPECT_GT(colours().size(), 2u);
    TfontMan::DisableAntiAliasing(s.cv.font());
    EXPECT_EQ(s.cv.font().quality(), plat::gfx::NONANTIALIASED_QUALITY);
    EXPECT_EQ(s.cv.font().size(), 16);
    // Without clearing, grey edge pixels from the first drawing would still be counted.
    s.bm.fillBytes(0xFF);
    s.cv.textOut(2, 2, "Quorvane");
    EXPECT_EQ(colours(), (std::set<int32_t>{0x000000, 0xFFFFFF}));
}

// ---- the services object creates and frees the registry

class TfontManServices : public test::FoundationFixture {};

TEST_F(TfontManServices, ServicesObjectOwnsTheRegistry) {
    // Stops the test here on null, since the registry is dereferenced below.
    ASSERT_NE(fontman, nullptr);
    EXPECT_EQ(os->fdeffontname, "Open Sans");
    EXPECT_EQ(fontman->fontID("Arial"), 704670785);
    r_base::finalization();
    EXPECT_EQ(fontman, nullptr);
}

} // namespace
} // namespace qv::TfontMan_test
