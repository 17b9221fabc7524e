/*
 * Checks how TwmsLayer2 reads its scale range, dropIn to dropOut, from an INI-style link file, and
 * that 0 and 1000000000 take the place of whatever is missing or unusable.
 */
#include "foundation/FoundationFixture.h"

#include "web/TwmsLayer2.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test {
namespace {

using WmsLinkFile = FoundationFixture;

TEST_F(WmsLinkFile, TheLayersOwnScaleRangeWithEveryBadValueKeepingItsDefault) {
    struct Case {
        const char* text;
        double dropIn, dropOut;
    };
    // Words, inf, nan, negative numbers and 1e400, which is too large for a double, each lose only
    // their own value; a reversed range loses both.
    const Case cases[] = {
        {"[WMS]\nurl=http://x\ndrop in=10000\ndrop out=250000\n", 10000, 250000},
        {"[WMS]\ndrop in=2500.5\n", 2500.5, 1000000000},
        {"[WMS]\ndrop in=abc\ndrop out=inf\n", 0, 1000000000},
        {"[WMS]\ndrop in=nan\ndrop out=-5\n", 0, 1000000000},
        {"[WMS]\ndrop in=1e400\ndrop out=20000\n", 0, 20000},
        // A range that holds no scale is not a range.
        {"[WMS]\ndrop in=50000\ndrop out=1000\n", 0, 1000000000},
    };
    for (const Case& c : cases) {
        home->writeFile("link.wms", c.text);
        TwmsLayer2 lay;
        EXPECT_TRUE(lay.loadFromLinkFile(home->path() + "link.wms")) << c.text;
        EXPECT_EQ(lay.dropIn, c.dropIn) << c.text;
        EXPECT_EQ(lay.dropOut, c.dropOut) << c.text;
    }
}

TEST_F(WmsLinkFile, AFileThatIsNoLinkFileGivesTheDefaults) {
    home->writeFile("other.wms", "[Other]\ndrop in=5000\n");
    TwmsLayer2 lay;
    // Values that are not the defaults, so the load has to reset them even though it returns
    // false.
    lay.dropIn = 7;
    lay.dropOut = 8;
    EXPECT_FALSE(lay.loadFromLinkFile(home->path() + "other.wms"));
    EXPECT_EQ(lay.dropIn, 0);
    EXPECT_EQ(lay.dropOut, 1000000000);
    EXPECT_FALSE(lay.loadFromLinkFile(home->path() + "absent.wms"));
    EXPECT_EQ(lay.dropOut, 1000000000);
}

} // namespace
} // namespace qv::test
