/*
 * Checks how map settings become "key=value" lines and return, and the figures worked out from
 * them. Most tests fill a TStringList and load it into a fresh Tmapdata, or save an object and
 * compare the text. The rest cover the collar margin, the ground extent, copying by assign, and
 * reading a stored centre from project files written to a temporary home.
 */
#include "page/Tmapdata.h"
#include "platform/gfx/Bitmap.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test::Tmapdata_test {
namespace {

// Each newline in the text starts a new entry, so one literal can hold several keys.
TStringList lines(const char* text) {
    TStringList l;
    l.setText(text);
    return l;
}

TEST(Tmapdata, DefaultsWriteOnlyScaleCentreAndCollar) {
    Tmapdata m;
    TStringList out;
    m.saveToList(out);
    EXPECT_EQ(out.text(), "scale=10000.000000\r\ncentre x=100000.000000\r\n"
                          "centre y=100000.000000\r\ncollar type=2\r\n");
}

// Each value set here differs from its default, because the writer leaves out many settings that
// are unchanged. A new saved key should be set here too and the count of 36 raised.
TEST(Tmapdata, EveryKeyRoundTrips) {
    Tmapdata m;
    m.scale = 25000;
    m.centrex = 1.5;
    m.centrey = -2.25;
    m.useCurrent = false;
    m.asLocation = true;
    m.specifyCentre = true;
    m.specifyScale = true;
    m.showPreview = true;
    m.collarType = 5;
    m.opacity = 70;
    m.collarcolour = 255;
    m.gridcolour = 65280;
    m.LLgridcolour = 1;
    m.gridbold = true;
    m.griditalic = true;
    m.gridfontname = "Liberation Serif";
    m.gridfontht = 3.5;
    m.withGrid = true;
    m.gridStep = 1000;
    m.gridOpacity = 80;
    m.locColour = 0;
    m.locWidth = 1.25;
    m.marginTextColour = 16711680;
    m.marginTextSize = 4;
    m.marginFont = "Liberation Mono";
    m.marginBold = true;
    m.marginItalic = true;
    m.framewidth = 4;
    m.collarwidth = 6;
    m.linewidth = 0.3;
    m.tltext = "a";
    m.tmtext = "b <scale>";
    m.trtext = "c";
    m.bltext = "d";
    m.bmtext = "e";
    m.brtext = "f=g";
    TStringList out;
    m.saveToList(out);
    EXPECT_EQ(out.count(), 36) << out.text();
    Tmapdata back;
    back.loadFromList(out);
    TStringList again;
    back.saveToList(again);
    // Comparing the two texts catches a key that is written but not read: the field would fall
    // back to its default and its line would vanish or change.
    EXPECT_EQ(again.text(), out.text());
    EXPECT_EQ(back.brtext, "f=g") << "split at the first '='";
    EXPECT_DOUBLE_EQ(back.gridlinewidth, 0.1) << "no key for the grid line width";
}

TEST(Tmapdata, ReadNumbersAreSane) {
    struct Case {
        const char* text;
        double scale;
        double centrex;
        double collarwidth;
    };
    // Zero, negative, NaN and overflowing scales keep the default of 10000. The collar width
    // treats bad input in two ways: -3 is a number and becomes 0, while "abc" is not and keeps 10.
    const Case cases[] = {
        {"scale=0", 10000, 100000, 10},
        {"scale=-5", 10000, 100000, 10},
        {"scale=nan\ncentre x=inf", 10000, 100000, 10},
        {"scale=1e999\ncentre x=1e999", 10000, 100000, 10},
        {"scale=2500\ncentre x=12.5\nouter collar=-3", 2500, 12.5, 0},
        {"scale=abc\nouter collar=abc", 10000, 100000, 10},
    };
    for (const Case& c : cases) {
        Tmapdata m;
        m.loadFromList(lines(c.text));
        EXPECT_DOUBLE_EQ(m.scale, c.scale) << c.text;
        EXPECT_DOUBLE_EQ(m.centrex, c.centrex) << c.text;
        EXPECT_DOUBLE_EQ(m.collarwidth, c.collarwidth) << c.text;
    }
    Tmapdata m;
    m.loadFromList(lines("colour=none\ngrid colour=0,0,255"));
    EXPECT_EQ(m.collarcolour, -1);
    // The triple is red, green, blue with red in the lowest byte, so 0,0,255 gives 255 << 16 =
    // 16711680.
    EXPECT_EQ(m.gridcolour, 255 << 16);
}

TEST(Tmapdata, VersionThreeKeys) {
    struct Case {
        const char* frameType;
        int32_t collar;
    };
    const Case cases[] = {{"15", 4}, {"10", 2}, {"12", 2}, {"x", 2}};
    for (const Case& c : cases) {
        Tmapdata m;
        // The version must be set before loading, since it decides which key names are read. The
        // collar type and specifyScale start at other values to show that the load overwrites
        // them.
        m.version = 3;
        m.collarType = 0;
        m.specifyScale = true;
        m.loadFromList(lines((std::string("frame-type=") + c.frameType +
                              "\nframe-border width=7\nframe-top left=TL\nscale=5\n")
                                 .c_str()));
        EXPECT_EQ(m.collarType, c.collar) << c.frameType;
        EXPECT_FALSE(m.specifyScale);
        EXPECT_DOUBLE_EQ(m.collarwidth, 7);
        EXPECT_EQ(m.tltext, "TL");
        EXPECT_DOUBLE_EQ(m.scale, 10000) << "current keys are not read from a version 3 list";
    }
}

TEST(Tmapdata, MarginAndExtent) {
    // Types outside 2 to 5, negative ones included, have no margin.
    const std::pair<int32_t, double> margins[] = {{0, 0},  {1, 0},  {2, 3}, {3, 3},
                                                  {4, 13}, {5, 13}, {6, 0}, {-1, 0}};
    for (const auto& [type, mm] : margins) {
        Tmapdata m;
        m.collarType = type;
        EXPECT_DOUBLE_EQ(m.marginmm(), mm) << type;
    }
    Tmapdata m;
    m.centrex = 5000;
    m.centrey = 7000;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // At the default scale of 10000, 100 mm of paper covers 1000 ground units, 500 either side of
    // 5000. The 50 mm height covers 500, so y runs 250 either side of 7000.
    m.getExtent(100, 50, x1, y1, x2, y2);
    EXPECT_DOUBLE_EQ(x1, 4500);
    EXPECT_DOUBLE_EQ(x2, 5500);
    EXPECT_DOUBLE_EQ(y1, 6750);
    EXPECT_DOUBLE_EQ(y2, 7250);
}

TEST(Tmapdata, AssignCopiesSettingsButNotTheCache) {
    Tmapdata a;
    a.scale = 1234;
    a.brtext = "x";
    a.lastmp = 9;
    a.version = 3;
    a.previewBm->resize(4, 3, plat::gfx::PixelFormat::Bgr24);
    Tmapdata b;
    b.assign(a);
    EXPECT_DOUBLE_EQ(b.scale, 1234);
    EXPECT_EQ(b.brtext, "x");
    EXPECT_EQ(b.previewBm->width(), 4);
    // The target keeps its own lastmp and version, although the preview bitmap's content is
    // copied.
    EXPECT_DOUBLE_EQ(b.lastmp, 0);
    EXPECT_EQ(b.version, 5);
}

TEST(Tmapdata, ProjectCentreFromAStoredView) {
    TestHome home;
    // Both sections hold a centre, with different numbers, so the result shows that [map 1] wins
    // over [Map]. The second file has only [Map], which is then used.
    const std::string v4 = home.writeFile(
        "v4.geo", "[version 4 project]\r\n\r\n[Map]\r\ncentre x=1\r\ncentre y=2\r\nscale=3\r\n\r\n"
                  "[map 1]\r\ncentre x=400000\r\ncentre y=300000\r\nscale=50000\r\n");
    const std::string v5 = home.writeFile(
        "v5.geo", "[Project]\r\ntype=5\r\n\r\n[Map]\r\ncentre x=11\r\ncentre y=22\r\n");
    double x = 0, y = 0, s = 0;
    ASSERT_TRUE(Tmapdata::getProjectCentre(v4, x, y, s));
    EXPECT_DOUBLE_EQ(x, 400000);
    EXPECT_DOUBLE_EQ(y, 300000);
    EXPECT_DOUBLE_EQ(s, 50000);
    ASSERT_TRUE(Tmapdata::getProjectCentre(v5, x, y, s));
    EXPECT_DOUBLE_EQ(x, 11);
    EXPECT_DOUBLE_EQ(y, 22);
    EXPECT_GT(s, 0) << "a missing scale takes the default";
    EXPECT_FALSE(Tmapdata::getProjectCentre(home.path() + "none.geo", x, y, s));
}

} // namespace
} // namespace qv::test::Tmapdata_test
