/*
 * Checks that TimageMan's add refuses an image with -1, leaves the reason in lasterror and keeps
 * files empty.
 */
#include "raster/TimageMan.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(TimageMan, RefusesImagesWithAReasonAndRegistersNothing) {
    TimageMan m;
    EXPECT_EQ(m.add("/maps/a.tif"), -1);
    EXPECT_EQ(m.lasterror, "raster image reading is not built yet: /maps/a.tif");
    EXPECT_EQ(m.find("/maps/a.tif"), -1);
    EXPECT_TRUE(m.files.empty());
}

} // namespace
} // namespace qv::test
