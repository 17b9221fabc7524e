// The MasterMap reader streams its file: the time grows with the file, and the memory it holds
// besides the objects it makes does not.
#include "formats/TMasterMap.h"
#include "objects/TgobArray.h"
#include "objects/r_wait2.h"
#include "storage/TxmlLite.h"
#include "support/TestHome.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace qv::test {
namespace {

// The bytes the program holds on its heap now (blocks the address sanitizer keeps in quarantine
// do not count).
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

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

// A MasterMap-like file of about `bytes` bytes: areas, lines, points and texts in turn.
void writeTile(const std::string& name, std::size_t bytes) {
    std::ofstream out(name, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osgb:FeatureCollection "
           "xmlns:osgb=\"http://example.org/osgb\" xmlns:gml=\"http://www.opengis.net/gml\" "
           "fid=\"synthetic\">\n";
    for (std::size_t n = 0; static_cast<std::size_t>(out.tellp()) < bytes; ++n) {
        const double x = 500000 + static_cast<double>(n % 1000) * 7.5;
        const double y = 200000 + static_cast<double>(n / 1000) * 7.5;
        const std::string fid = "osgb" + std::to_string(1000000000000 + n);
        auto at = [&](double dx, double dy) {
            return std::to_string(x + dx) + "," + std::to_string(y + dy);
        };
        switch (n % 4) {
        case 0:
            out << "<osgb:topographicMember><osgb:TopographicArea fid=\"" << fid
                << "\"><osgb:featureCode>10021</osgb:featureCode><osgb:version>2</osgb:version>"
                   "<osgb:theme>Buildings</osgb:theme><osgb:descriptiveGroup>Building</osgb:"
                   "descriptiveGroup><osgb:make>Manmade</osgb:make><osgb:polygon><gml:Polygon "
                   "srsName=\"osgb:BNG\"><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>"
                << at(0, 0) << " " << at(5, 0) << "\n"
                << at(5, 5) << " " << at(0, 5) << " " << at(0, 0)
                << "</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon>"
                   "</osgb:polygon></osgb:TopographicArea></osgb:topographicMember>\n";
            break;
        case 1:
            out << "<osgb:topographicMember><osgb:TopographicLine fid=\"" << fid
                << "\"><osgb:featureCode>10019</osgb:featureCode><osgb:theme>Buildings</osgb:"
                   "theme><osgb:descriptiveGroup>Building</osgb:descriptiveGroup><osgb:"
                   "descriptiveTerm>Outline</osgb:descriptiveTerm><osgb:make>Manmade</osgb:make>"
                   "<osgb:physicalPresence>Obstructing</osgb:physicalPresence><osgb:polyline>"
                   "<gml:LineString srsName=\"osgb:BNG\"><gml:coordinates>"
                << at(0, 0) << " " << at(5, 0) << " " << at(5, 5)
                << "</gml:coordinates></gml:LineString></osgb:polyline></osgb:TopographicLine>"
                   "</osgb:topographicMember>\n";
            break;
        case 2:
            out << "<osgb:topographicMember><osgb:TopographicPoint fid=\"" << fid
                << "\"><osgb:featureCode>10179</osgb:featureCode><osgb:theme>Structures</osgb:"
                   "theme><osgb:descriptiveGroup>Structure</osgb:descriptiveGroup><osgb:make>"
                   "Manmade</osgb:make><osgb:orientation>450</osgb:orientation><osgb:point>"
                   "<gml:Point srsName=\"osgb:BNG\"><gml:coordinates>"
                << at(2, 2)
                << "</gml:coordinates></gml:Point></osgb:point></osgb:TopographicPoint>"
                   "</osgb:topographicMember>\n";
            break;
        default:
            out << "<osgb:cartographicMember><osgb:CartographicText fid=\"" << fid
                << "\"><osgb:featureCode>10026</osgb:featureCode><osgb:theme>Buildings</osgb:"
                   "theme><osgb:anchorPosition>4</osgb:anchorPosition><osgb:height>2</osgb:"
                   "height><osgb:orientation>900</osgb:orientation><osgb:textString>House "
                << n % 200
                << "</osgb:textString><osgb:point><gml:Point srsName=\"osgb:BNG\">"
                   "<gml:coordinates>"
                << at(1, 1)
                << "</gml:coordinates></gml:Point></osgb:point></osgb:CartographicText>"
                   "</osgb:cartographicMember>\n";
            break;
        }
    }
    out << "</osgb:FeatureCollection>\n";
}

TEST(GmlStreaming, TimeGrowsWithTheFileAndMemoryBesidesTheObjectsDoesNot) {
    TestHome home;
    const std::string small = home.path() + "small.gml";
    const std::string large = home.path() + "large.gml";
    writeTile(small, std::size_t{100} << 20);
    writeTile(large, std::size_t{200} << 20);
    ASSERT_GE(std::filesystem::file_size(large), std::size_t{200} << 20);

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
                                          2.5, 1, "import time");
    r_wait2::install(nullptr);

    EXPECT_GT(smallObjects, 100000);
    EXPECT_GT(largeObjects, 2 * smallObjects - 10);
    // The reader's own buffer is there in both; a file held whole would add its size.
    EXPECT_GT(smallExtra, 0u);
    EXPECT_LT(static_cast<double>(largeExtra), 1.5 * static_cast<double>(smallExtra))
        << smallExtra << " bytes besides the objects against " << largeExtra;
    std::cout << "time ratio " << ratio << ", bytes besides the objects " << smallExtra << " and "
              << largeExtra << "\n";
}

} // namespace
} // namespace qv::test
