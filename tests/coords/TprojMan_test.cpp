#include "coords/TProjParams.h"
#include "coords/Tepsg2.h"
#include "coords/TlatLong.h"
#include "coords/TprojMan.h"
#include "foundation/TQVini.h"
#include "foundation/r_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::TprojMan_test {
namespace {

std::vector<int32_t> ids(const plat::TStringList& list) {
    std::vector<int32_t> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(static_cast<int32_t>(list.tag(i)));
    return out;
}

// The families in the order they are offered, the base list without the fixed grids, and every
// request refilling the one list.
TEST(ProjectionLists, FamiliesInOrder) {
    TprojMan man;
    const std::vector<int32_t> all{101, 99, 1,  0,  66, 67, 347, 447, 542,
                                   70,  64, 69, 61, 62, 68, 65,  3007};
    EXPECT_EQ(ids(man.getList()), all);
    EXPECT_EQ(man.getList()[0], "Raw latitude and longitude");
    EXPECT_EQ(ids(man.getSList()), all);
    const std::vector<int32_t> base{101, 1, 347, 447, 542, 70, 64, 69, 61, 62, 68, 65, 3007};
    EXPECT_EQ(ids(man.getBaseList()), base);
    EXPECT_EQ(&man.getBaseList(), &man.getList());
    EXPECT_EQ(man.getCList().count(), 0);
}

TEST(ProjectionLists, FamiliesZonesAndHemispheres) {
    struct Base {
        int32_t code, family, zone;
        bool south;
    };
    const std::vector<Base> bases{
        {30, 1, 30, false},    {60, 1, 60, false},       {230, 1, 30, true},
        {305, 347, 47, false}, {352, 347, 52, false},    {459, 447, 58, false},
        {400, 447, 47, false}, {500, 542, 42, false},    {545, 542, 45, false},
        {599, 542, 50, false}, {0, 0, 0, false},         {61, 61, 0, false},
        {101, 101, 0, false},  {10000, 10000, 0, false},
    };
    for (const Base& b : bases) {
        int32_t zone = -5;
        bool south = true;
        EXPECT_EQ(TprojMan::basecode(b.code, zone, south), b.family) << b.code;
        EXPECT_EQ(zone, b.zone) << b.code;
        EXPECT_EQ(south, b.south) << b.code;
    }
    struct Code {
        int32_t family, zone;
        bool south;
        int32_t code;
    };
    const std::vector<Code> codes{
        {1, 30, false, 30},    {1, 30, true, 230},    {1, 0, true, 201},     {1, 75, false, 60},
        {347, 47, false, 347}, {347, 52, false, 352}, {347, 99, false, 358}, {347, 10, false, 347},
        {447, 58, false, 458}, {542, 40, false, 542}, {542, 45, false, 545}, {542, 60, false, 550},
        {61, 5, true, 61},
    };
    for (const Code& c : codes)
        EXPECT_EQ(TprojMan::getcode(c.family, c.zone, c.south), c.code)
            << c.family << " " << c.zone;
}

// A default projection that names an EPSG code is read through the shared manager's table, which
// the first such record makes. Making the manager makes its own coordinate system, whose record
// starts from that same default projection: that lookup must not make the manager again (it
// would never end), and reads the table all the same. A freed manager is made again by the next
// lookup.
TEST(ProjectionLists, DefaultProjectionNamingAnEpsgCode) {
    freeProjMan();
    TQVini& ini = r_base::settings();
    ini.writestring("settings", "default projection", "epsg,2157");
    const TProjParams p = TProjParams::create();
    ASSERT_NE(projMan, nullptr);
    EXPECT_TRUE(projMan->epsg->hasTable());
    ASSERT_NE(projMan->ll, nullptr);
    EXPECT_EQ(projMan->ll->fp->epsgcode, 2157);
    EXPECT_EQ(projMan->ll->fp->projection, 61);
    freeProjMan();
    ini.writestring("settings", "default projection", true, "");
    EXPECT_EQ(p.epsgcode, 2157);
    EXPECT_EQ(p.projection, 61);
    EXPECT_DOUBLE_EQ(p.reflongitude, -8);
    EXPECT_EQ(projMan, nullptr);
    EXPECT_TRUE(sharedEpsg().hasTable());
    EXPECT_NE(projMan, nullptr);
    freeProjMan();
}

} // namespace
} // namespace qv::TprojMan_test
