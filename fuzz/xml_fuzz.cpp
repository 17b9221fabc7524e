// libFuzzer target: any bytes as an XML file, read item by item with small loads (so that items
// cross load boundaries) and with the default ones: every item, its kind, name, attributes and
// levels. Nothing may crash, hang or read outside the file; both readers see the same items.

#include "FuzzFiles.h"

#include "storage/TxmlLite.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The items of the file with their kinds and levels; empty when the reader refused the file.
std::vector<std::string> items(qv::TxmlLite& xml, const std::string& file) {
    std::vector<std::string> out;
    try {
        xml.maxItemBytes = 4096;
        xml.setname(file);
        std::string s;
        while (xml.readNext(s)) {
            (void)xml.getname();
            (void)xml.getatt();
            (void)xml.dotLevel(0);
            out.push_back(std::to_string(xml.xmlType()) + ":" + std::to_string(xml.currentLevel()) +
                          ":" + s);
        }
    } catch (const std::exception&) {
        out.push_back("refused");
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.xml", data, size);
    TxmlLite small(7);
    TxmlLite large;
    fuzz::check(items(small, file) == items(large, file));
    return 0;
}
