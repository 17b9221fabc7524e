// The MasterMap reader streams its file: the time grows with the file, and the memory it holds
// besides the objects it makes does not.
#include "formats/TMasterMap.h"
#include "objects/TgobArray.h"
#include "objects/r_wait2.h"
#include "storage/TxmlLite.h"
#include "support/HeapInUse.h"
#include "support/MasterMapTile.h"
#include "support/TestHome.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::test {
namespace {

// Stands in for the wait window: the reader reports its percent at every load of its buffer, and
// each report samples the heap.
class TheapSampler : public r_wait2::Twaiter {
public:
    std::size_t peak = 0;
    void wait(const std::string&, const std::string&) override {}
    void wait(int32_t) override { peak = std::max(peak, heapInUse()); }
    void wait(const std::string&, int32_t) override {}
    void waitHide() override {}
    void waitFree() override {}
};

TEST(GmlStreaming, TimeGrowsWithTheFileAndMemoryBesidesTheObjectsDoesNot) {
    TestHome home;
    const std::string small = home.path() + "small.gml";
    const std::string large = home.path() + "large.gml";
    // Eight and thirty-two times the reader's buffer: a file held whole shows at once, and four
    // times the objects make a step that grows with the objects read so far stand well clear of
    // the linear four.
    writeMasterMapTile(small, std::size_t{8} << 20);
    writeMasterMapTile(large, std::size_t{32} << 20);
    ASSERT_GE(std::filesystem::file_size(large), std::size_t{32} << 20);

    TheapSampler sampler;
    r_wait2::install(&sampler);
    // Reads a file; answers the processor seconds and, through `extra`, the largest heap seen
    // while reading less the heap the objects keep once the reader is gone.
    auto import = [&](const std::string& file, std::size_t& extra, int32_t& objects) {
        TMasterMap mm;
        sampler.peak = 0;
        const double seconds = cpuSeconds([&] { mm.setName(file); });
        mm.xml.reset();
        const std::size_t kept = heapInUse();
        extra = sampler.peak > kept ? sampler.peak - kept : 0;
        objects = mm.fg ? mm.fg->getcount() : 0;
        return seconds;
    };
    std::size_t smallExtra = 0;
    std::size_t largeExtra = 0;
    int32_t smallObjects = 0;
    int32_t largeObjects = 0;
    const double ratio = expectRatioBelow([&] { return import(small, smallExtra, smallObjects); },
                                          [&] { return import(large, largeExtra, largeObjects); },
                                          6.0, 1, "import time");
    r_wait2::install(nullptr);

    EXPECT_GT(smallObjects, 8000);
    EXPECT_GT(largeObjects, 4 * smallObjects - 10);
    // The reader's own buffer is there in both; a file held whole would add its size.
    EXPECT_GT(smallExtra, 0u);
    EXPECT_LT(static_cast<double>(largeExtra), 1.5 * static_cast<double>(smallExtra))
        << smallExtra << " bytes besides the objects against " << largeExtra;
    std::cout << "time ratio " << ratio << ", bytes besides the objects " << smallExtra << " and "
              << largeExtra << "\n";
}

} // namespace
} // namespace qv::test
