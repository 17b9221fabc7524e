#include "raster/draw/Tsid.h"

#include "platform/gfx/Bitmap.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// Without its decoding library the MrSID reader is never valid: a file given to it is refused
// with a reason, no scene is chosen and a bitmap drawn into keeps every byte.
TEST(TsidTest, RefusesFilesWithoutTheLibrary) {
    test::TestHome home;
    const std::string file = home.writeFile("sheet.sid", std::string("msid\x01\x02", 6));
    Tsid reader(home.path());
    EXPECT_FALSE(reader.valid());
    reader.setname(file);
    EXPECT_FALSE(reader.valid());
    EXPECT_TRUE(reader.fname.empty());
    EXPECT_NE(reader.lastError.find("MrSID images are not supported"), std::string::npos);
    EXPECT_NE(reader.lastError.find("sheet.sid"), std::string::npos);
    EXPECT_EQ(reader.width(), 0u);
    EXPECT_EQ(reader.height(), 0u);

    TRect box{0, 0, 40, 30};
    int32_t columns = -1;
    int32_t rows = -1;
    EXPECT_FALSE(reader.getScene(box, columns, rows, 1, 15, 20));
    EXPECT_EQ(box.right, 40);
    EXPECT_EQ(box.bottom, 30);

    plat::gfx::Bitmap bitmap(40, 30, plat::gfx::PixelFormat::Bgr24);
    std::memset(bitmap.bits(), 0x5A, bitmap.sizeBytes());
    EXPECT_FALSE(reader.DrawToBMP(bitmap, 1, 15, 20));
    const std::vector<uint8_t> expected(bitmap.sizeBytes(), 0x5A);
    EXPECT_EQ(std::memcmp(bitmap.bits(), expected.data(), expected.size()), 0);
    EXPECT_EQ(reader.bm, nullptr);
}

} // namespace
} // namespace qv
