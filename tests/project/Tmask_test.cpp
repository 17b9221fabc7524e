/*
 * Checks the mask of a layer from its settings to the pixels. The record m holds one group of
 * values for inside the mask polygons and another for outside, and without polygons the inside
 * group applies to the whole layer. The tests cover when a mask is needed at all, how each project
 * version's keys are read into m, which keys are written back, how polygons follow their file, and
 * how the toning is calculated. The keys read and written depend on whether a mask file is
 * present, so reading and saving must stay in step.
 */
#include "LayersFixture.h"

#include "bitmap/TbmSmooth.h"
#include "foundation/TQVini.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class TmaskTest : public LayersFixture {};

// Gives the caller ownership of an array with one object of type 6, its bounds already updated,
// ready to be handed to setPolys.
std::unique_ptr<TgobArray> onePolygon(const Txyvalues& ring) {
    auto g = std::make_unique<TgobArray>();
    g->add(6, ring)->updateBounds();
    return g;
}

TEST_F(TmaskTest, RequiresMaskFollowsTheSettingsAndTheKindOfLayer) {
    struct Case {
        const char* name;
        int32_t fileClass;
        bool polys;
        std::function<void(maskRec&)> set;
        bool expected;
    };
    // Two settings count only in context: whiteIsTransparent needs a layer of fileClass 2, and the
    // outer values need polygons. Polygons with untouched values do not require a mask either.
    const std::vector<Case> cases{
        {"fresh", 1, false, [](maskRec&) {}, false},
        {"opacity 99", 1, false, [](maskRec& m) { m.opacity = 99; }, true},
        {"intensity 99", 2, false, [](maskRec& m) { m.intensity = 99; }, true},
        {"grey", 1, false, [](maskRec& m) { m.grey = true; }, true},
        {"mono colour", 1, false, [](maskRec& m) { m.monoColour = 0x0000FF; }, true},
        {"white transparent, vector", 1, false, [](maskRec& m) { m.whiteIsTransparent = true; },
         false},
        {"white transparent, bitmap", 2, false, [](maskRec& m) { m.whiteIsTransparent = true; },
         true},
        {"outside settings without polygons", 1, false,
         [](maskRec& m) {
             // Both would change the outside, but without polygons there is no outside, so the
             // answer stays false.
             m.outerOpacity = 0;
             m.outergrey = true;
         },
         false},
        {"outer opacity with polygons", 1, true, [](maskRec& m) { m.outerOpacity = 50; }, true},
        {"outer intensity with polygons", 1, true, [](maskRec& m) { m.outerIntensity = 50; }, true},
        {"outside mono with polygons", 1, true, [](maskRec& m) { m.outMonoColour = 255; }, true},
        {"polygons alone", 1, true, [](maskRec&) {}, false},
    };
    for (const Case& c : cases) {
        // A new layer for each case keeps one case's settings from leaking into the next.
        Tlayer layer;
        layer.fileClass = c.fileClass;
        if (c.polys)
            layer.mask->setPolys(onePolygon(square(0, 0, 10)));
        c.set(layer.mask->m);
        EXPECT_EQ(layer.mask->requiresmask(), c.expected) << c.name;
    }
}

// Reads a section of key lines with a mask of the version; the mask file, when named, exists.
maskRec readMask(const std::vector<std::string>& lines, int32_t version,
                 const std::string& maskFile = "") {
    TStringList list;
    list.add("[layer]");
    for (const std::string& l : lines)
        list.add(l);
    if (!maskFile.empty())
        list.add("mask file=" + maskFile);
    TQVini ini(list);
    Tlayer layer;
    // The version decides which keys are read and how, so it has to be set before loading.
    layer.mask->projectVersion = version;
    layer.mask->LoadFromIni("layer", ini);
    return layer.mask->m;
}

TEST_F(TmaskTest, VersionThreeOpacityIsIntensityTimesBlend) {
    EXPECT_EQ(readMask({"intensity=80", "blend=50"}, 3).opacity, 40);
    // 45 x 50 / 100 = 22.5 rounds half to even.
    EXPECT_EQ(readMask({"intensity=45", "blend=50"}, 3).opacity, 22);
    // 47 x 50 / 100 = 23.5, which goes up to the even 24. Together with 22.5 giving 22 this rules
    // out both truncation and always rounding halves up.
    EXPECT_EQ(readMask({"intensity=47", "blend=50"}, 3).opacity, 24);
    // Transparency of version 3: colours "normal" and not opaque.
    EXPECT_TRUE(readMask({}, 3).whiteIsTransparent);
    EXPECT_FALSE(readMask({"opaque=yes"}, 3).whiteIsTransparent);
    EXPECT_FALSE(readMask({"colours=grey"}, 3).whiteIsTransparent);
}

TEST_F(TmaskTest, VersionsFourAndFiveReadTheirOwnKeys) {
    const std::string polys = drawing("site.dra", {{0, 0}});
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int32_t version;
        bool withFile;
        maskRec expected;
    };
    // Builds an expected record in the order inside opacity, intensity and grey, then the same
    // three for outside, then white transparency. The mono colours keep their defaults and are not
    // compared.
    auto rec = [](int32_t op, int32_t in, bool grey, int32_t oop, int32_t oin, bool ogrey,
                  bool transparent) {
        maskRec m;
        m.opacity = op;
        m.intensity = in;
        m.grey = grey;
        m.outerOpacity = oop;
        m.outerIntensity = oin;
        m.outergrey = ogrey;
        m.whiteIsTransparent = transparent;
        return m;
    };
    // With a mask file, version 4 reads its outside keys only if "mask outside" is there;
    // otherwise the outside stays at 100 and not grey. In version 5 the plain keys, when present
    // beside a mask file, describe the outside: "opacity=15" gives outerOpacity 15 although "mask
    // outside=10" is also there. Numbers out of range are clamped to 0 or 100, unreadable ones
    // become 100, and "YES" does not count as "yes".
    const std::vector<Case> cases{
        {"v4 plain",
         {"opacity=60", "grey scale=yes", "transparent=yes"},
         4,
         false,
         rec(60, 100, true, 100, 100, false, true)},
        {"v4 file with outside",
         {"opacity=70", "mask inside grey=yes", "mask outside=20", "mask outside grey=yes"},
         4,
         true,
         rec(70, 100, true, 20, 100, true, false)},
        {"v4 file without outside",
         {"opacity=70", "grey scale=yes", "mask outside grey=yes"},
         4,
         true,
         rec(70, 100, true, 100, 100, false, false)},
        {"v5 plain",
         {"opacity=30", "intensity=40", "grey=yes", "transparent=yes"},
         5,
         false,
         rec(30, 40, true, 100, 100, false, true)},
        {"v5 file, outside keys",
         {"mask inside=90", "mask intensity=80", "mask inside grey=yes", "mask outside=10",
          "mask outside intensity=20", "mask outside grey=yes"},
         5,
         true,
         rec(90, 80, true, 10, 20, true, false)},
        {"v5 file, outside from the plain keys",
         {"mask inside=90", "opacity=15", "intensity=25", "grey=yes", "mask outside=10"},
         5,
         true,
         rec(90, 100, false, 15, 25, true, false)},
        // The worst a file may hold: numbers out of range, not numbers, not finite.
        {"v5 hostile numbers",
         {"opacity=-40", "intensity=1e308", "grey=YES"},
         5,
         false,
         rec(0, 100, false, 100, 100, false, false)},
        {"v5 nan and text",
         {"opacity=nan", "intensity=abc", "mask inside=1e999"},
         5,
         false,
         rec(100, 100, false, 100, 100, false, false)},
    };
    for (const Case& c : cases) {
        const maskRec m = readMask(c.lines, c.version, c.withFile ? polys : "");
        EXPECT_EQ(m.opacity, c.expected.opacity) << c.name;
        EXPECT_EQ(m.intensity, c.expected.intensity) << c.name;
        EXPECT_EQ(m.grey, c.expected.grey) << c.name;
        EXPECT_EQ(m.outerOpacity, c.expected.outerOpacity) << c.name;
        EXPECT_EQ(m.outerIntensity, c.expected.outerIntensity) << c.name;
        EXPECT_EQ(m.outergrey, c.expected.outergrey) << c.name;
        EXPECT_EQ(m.whiteIsTransparent, c.expected.whiteIsTransparent) << c.name;
    }
}

TEST_F(TmaskTest, ColoursAreNoneOrTwentyFourBits) {
    // A negative colour becomes 0, which means none, and is not cut to its low 24 bits; a too
    // large one ends at 0xFFFFFF.
    const maskRec m = readMask({"mono colour=-5", "outside mono colour=2147483647"}, 5);
    EXPECT_EQ(m.monoColour, 0);
    EXPECT_EQ(m.outMonoColour, 0xFFFFFF);
}

TEST_F(TmaskTest, AMissingMaskFileIsDroppedAndThePlainKeysAreRead) {
    // Once the missing file is dropped the layer counts as having no mask, so "mask inside=10" is
    // ignored and the plain opacity is used.
    const maskRec m =
        readMask({"mask inside=10", "opacity=55"}, 5, home->path() + "gone/nowhere.dra");
    EXPECT_EQ(m.opacity, 55);
    // Built by hand here because readMask returns only the record, while the file name and the
    // polygons belong to the mask itself.
    TStringList list;
    list.add("[layer]");
    list.add("mask file=" + home->path() + "gone.dra");
    list.add("opacity=55");
    TQVini ini(list);
    Tlayer layer;
    layer.mask->LoadFromIni("layer", ini);
    EXPECT_TRUE(layer.mask->fname.empty());
    EXPECT_EQ(layer.mask->fpolys, nullptr);
    // Saving must not bring the dropped name back, and the opacity goes out under its plain key
    // again.
    TQVini out(std::vector<uint8_t>{});
    layer.mask->savetoIni("layer", out);
    EXPECT_FALSE(out.valueExists("layer", "mask file"));
    EXPECT_EQ(out.readString("layer", "opacity", ""), "55");
}

TEST_F(TmaskTest, OutsideKeysAreWrittenOnlyWithAMaskFile) {
    const std::string polys = drawing("site.dra", {{0, 0}});
    Tlayer layer;
    // Without a mask file this value has no key to go to, so it must not appear in the ini.
    layer.mask->m.outerOpacity = 30;
    layer.mask->m.opacity = 80;
    TQVini plain(std::vector<uint8_t>{});
    layer.mask->savetoIni("s", plain);
    EXPECT_FALSE(plain.valueExists("s", "mask outside"));
    EXPECT_EQ(plain.readString("s", "opacity", ""), "80");

    layer.mask->setName(polys);
    ASSERT_NE(layer.mask->fpolys, nullptr);
    // Set again after setName, so that the expected 30 does not depend on what loading the
    // polygons does to it.
    layer.mask->m.outerOpacity = 30;
    TQVini withFile(std::vector<uint8_t>{});
    layer.mask->savetoIni("s", withFile);
    EXPECT_EQ(withFile.readString("s", "mask outside", ""), "30");
    EXPECT_EQ(withFile.readString("s", "mask inside", ""), "80");
    // The inside opacity has moved to "mask inside". A plain "opacity" beside a mask file would be
    // read as the outside value in version 5.
    EXPECT_FALSE(withFile.valueExists("s", "opacity"));
}

TEST_F(TmaskTest, AReplacedMaskFileGivesTheNewPolygonsAtTheNextDraw) {
    const std::string polys = drawing("site.dra", {{0, 0}});
    Tlayer layer;
    layer.mask->setName(polys);
    ASSERT_EQ(layer.mask->fpolys->getcount(), 1);
    drawing("site.dra", {{0, 0}, {20, 0}, {40, 0}});
    // Both versions of the file may be written within one tick of the file system's clock. Moving
    // the time on by five seconds makes the change visible to a comparison of times.
    std::filesystem::last_write_time(polys, std::filesystem::last_write_time(polys) +
                                                std::chrono::seconds(5));
    layer.mask->UpdateFromFile();
    EXPECT_EQ(layer.mask->fpolys->getcount(), 3);
}

// A site mask over a drawing layer: pixels inside the polygon are grey at half opacity, those
// outside lightened to half intensity, each worked by hand from the background (100, 150, 201).
TEST_F(TmaskTest, ASiteMaskTonesInsideAndOutsidePixelsAsWorkedByHand) {
    // The layer has nothing of its own to draw, so any change to the background comes from the
    // mask.
    const std::string empty = drawing("empty.dra", {});
    makeView(40, 0, 0);
    // The fields run blue, green, red, so this is red 100, green 150, blue 201.
    bm.fillAll(Tbgr{201, 150, 100});
    Tlayers layers;
    const int32_t i = layers.add(empty);
    // The index is checked before use, since the layer it leads to is dereferenced straight away.
    ASSERT_GE(i, 0);
    Tlayer& layer = *layers.getLayer(i);
    layer.mask->setPolys(onePolygon(square(-20, -20, 20)));
    // The polygon's box is x -20 .. 0: the left half of the view.
    layer.mask->m.grey = true;
    // Only the inside opacity and the outside intensity are lowered, so each half shows one blend:
    // inside towards the background, outside towards white.
    layer.mask->m.opacity = 50;
    layer.mask->m.outerIntensity = 50;
    layers.Draw(view);
    // Inside: grey (100 + 150 + 201) / 3 = 150; then 50 % towards the background:
    // red 125, green 150, blue 175.5 -> 176 (half to even).
    const Tbgr inside = pixel(5, 20);
    EXPECT_EQ(inside.r, 125);
    EXPECT_EQ(inside.g, 150);
    EXPECT_EQ(inside.b, 176);
    // Outside: 50 % towards white: red 177.5 -> 178, green 202.5 -> 202, blue 228.
    const Tbgr outside = pixel(35, 20);
    EXPECT_EQ(outside.r, 178);
    EXPECT_EQ(outside.g, 202);
    EXPECT_EQ(outside.b, 228);
}

} // namespace
} // namespace qv::test
