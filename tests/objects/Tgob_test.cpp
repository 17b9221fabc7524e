#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Tgob, NewObjectHasTextHeightZeroAndFiveAfterClear) {
    Tgob gob;
    EXPECT_EQ(gob.textheight, 0.0);
    gob.clear();
    EXPECT_EQ(gob.textheight, 5.0);
}

} // namespace
} // namespace qv
