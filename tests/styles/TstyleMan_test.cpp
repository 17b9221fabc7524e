#include "styles/Tcolour.h"
#include "styles/TstyleMan.h"

#include <gtest/gtest.h>

namespace qv::test::TstyleMan_test {
namespace {

TEST(TstyleManColour, ColourTextsGiveColourAndTint) {
    struct Case {
        const char* text = "";
        TColor colour = 0;
        int32_t tint = 0;
    };
    const Case cases[] = {
        {"red", 0x0000FF, 100},      {"red:50", 0x0000FF, 50}, {"none", -1, 100},
        {"16711680", 0xFF0000, 100}, {"255:30", 255, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TColor colour = 7;
        int32_t tint = 7;
        EXPECT_TRUE(TstyleMan::ensure().colourFromName(c.text, colour, tint));
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(tint, c.tint);
    }
    EXPECT_EQ(&TstyleMan::ensure(), styleman);
}

TEST(TstyleManColour, TcolourSeenIsWhiteFadedTowardsTheBase) {
    Tcolour c;
    c.base = 0x0000FF;
    c.tint = 50;
    EXPECT_EQ(c.getcol(), 0x8080FF);
    c.tint = 0;
    EXPECT_EQ(c.getcol(), 0xFFFFFF);
    c.tint = 100;
    EXPECT_EQ(c.getcol(), 0x0000FF);
    c.base = -1;
    EXPECT_EQ(c.getcol(), -1);
}

} // namespace
} // namespace qv::test::TstyleMan_test
