/*
 * Checks reading vector files into a collection, writing one as a GeoPackage and converting DXF to
 * a drawing. The tests write their inputs into the fixture's temporary home folder and then call
 * the entry points on those paths. A refused file must give false or a null pointer, leave a
 * reason in the shared lasterror and leave the collection as it was, so lasterror is looked at
 * right after the call that set it.
 */
#include "foundation/FoundationFixture.h"

#include "formats/TreadShp2.h"
#include "formats/r_vectors.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

class VectorsTest : public FoundationFixture {
protected:
    // Saves points (0,0), (1,1) and so on as a drawing and returns its full path. A failed save is
    // recorded, but the path still comes back, so the caller's own read then fails too.
    std::string drawing(const std::string& name, int points) {
        TgobArray g;
        for (int i = 0; i < points; ++i)
            g.addPoint(i, i);
        EXPECT_TRUE(r_Dra::SaveDraFile(g, home->path() + name));
        return home->path() + name;
    }
};

TEST_F(VectorsTest, DrawingsAreReadAndFormatsNotBuiltRefuseWithAReason) {
    TgobArray g;
    ASSERT_TRUE(r_formats::GetVectors(g, drawing("a.dra", 3)));
    EXPECT_EQ(g.count(), 3);
    EXPECT_EQ(r_formats::lasterror, "");
    auto fresh = r_formats::GetVectorFile(drawing("b.dra", 2));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->count(), 2);

    std::ifstream in(home->path() + "a.dra", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Half the bytes keep the start of a drawing but lose its end, which must be told apart from a
    // file of another kind.
    const std::string half =
        home->writeFile("half.dra", bytes.str().substr(0, bytes.str().size() / 2));
    struct Case {
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {half, "cannot be read whole"},
        {home->writeFile("a.txt", "x"), "not a vector file"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(r_formats::GetVectors(g, c.file)) << c.file;
        EXPECT_EQ(g.count(), 3) << "the collection is left as it was";
        EXPECT_NE(r_formats::lasterror.find(c.reason), std::string::npos) << r_formats::lasterror;
        EXPECT_EQ(r_formats::GetVectorFile(c.file), nullptr);
    }

    // No a.gpkg was written, so a missing file must be refused with this reason too.
    EXPECT_FALSE(r_formats::getGpkg(g, home->path() + "a.gpkg"));
    EXPECT_NE(r_formats::lasterror.find("not a GeoPackage"), std::string::npos);
    EXPECT_EQ(g.count(), 3);
    // A GeoPackage written from the collection reads back through the entry point.
    EXPECT_TRUE(r_formats::writeGpkg(g, 27700, home->path() + "out.gpkg", false));
    TgobArray back;
    ASSERT_TRUE(r_formats::GetVectors(back, home->path() + "out.gpkg")) << r_formats::lasterror;
    EXPECT_EQ(back.count(), 3);
    EXPECT_EQ(g.count(), 3);
}

TEST_F(VectorsTest, DxfConvertsToADrawingWithItsLayers) {
    EXPECT_FALSE(
        r_vecUtil::convertFile(home->writeFile("a.dxf", "0\nEOF\n"), home->path() + "a.dra"));
    EXPECT_NE(r_formats::lasterror.find("not a DXF drawing"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home->path() + "a.dra"));

    // DXF alternates group codes and values: 8 is the layer, 10 and 20 the first point, 11 and 21
    // the second. This is a line from (1,2) to (3,4) on Roads and a point at (5,6) on Trees.
    const std::string dxf = home->writeFile(
        "b.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nRoads\n10\n1\n20\n2\n11\n3\n21\n4\n"
                 "0\nPOINT\n8\nTrees\n10\n5\n20\n6\n0\nENDSEC\n0\nEOF\n");
    ASSERT_TRUE(r_vecUtil::convertFile(dxf, home->path() + "b.dra")) << r_formats::lasterror;
    TgobArray back;
    ASSERT_TRUE(r_formats::GetVectors(back, home->path() + "b.dra")) << r_formats::lasterror;
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getItem(0)->obType(), obLine);
    EXPECT_EQ(back.getItem(0)->getdata("feature"), "Roads");
    EXPECT_EQ(back.getItem(1)->getdata("feature"), "Trees");
    EXPECT_EQ(back.getItem(1)->styleNumber, 20001);
}

} // namespace
} // namespace qv::test
