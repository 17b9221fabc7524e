// libFuzzer target: the first byte picks the web layer file the rest is. 0: the user's XYZ tile
// services ("WMTS.ini"), listed and each looked up by name; 1: a WMS layer file (".QVwms"),
// checked, read for its scale range and opened, its server being a closed port of this machine;
// 2: a web-linked layer file (".QVweb"), its data file's name, type and bounds. Nothing may
// crash or hang; every service listed is found by its name with a level a tile server has, a
// scale range stays in order, and none of the files is changed by being read.

#include "FuzzFiles.h"

#include "platform/sys/Report.h"
#include "project/Twebman.h"
#include "web/Twms2.h"
#include "web/TwmsLayer2.h"
#include "web/r_wmts.h"

#include "foundation/TQVini.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOfFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void services(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string file = r_wmts::servicesFile();
    fuzz::check(!file.empty());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> list;
    r_wmts::getWMTSlist(list);
    for (const std::string& name : list) {
        int32_t level = -1;
        std::string url;
        fuzz::check(r_wmts::getUrl(name, level, url));
        fuzz::check(level >= 0 && level <= 30);
    }
    // A file that is there is never replaced by the defaults.
    fuzz::check(bytesOfFile(file) == std::vector<uint8_t>(data, data + size));
}

void wmsLayer(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string file = fuzz::writeInput("input.QVwms", data, size);
    (void)r_wms::validfile(file);
    TwmsLayer2 layer;
    (void)layer.loadFromLinkFile(file);
    fuzz::check(std::isfinite(layer.dropIn) && std::isfinite(layer.dropOut));
    fuzz::check(layer.dropIn >= 0 && layer.dropIn < layer.dropOut);
    // Opened only when its server is this machine's closed port, which refuses at once: a
    // mutated address must not reach the network.
    const TQVini ini(file, true);
    if (ini.readString("wms", "url", "").rfind("http://127.0.0.1:9/", 0) == 0) {
        Twms2 wms;
        (void)wms.loadfromfile(file);
    }
    fuzz::check(bytesOfFile(file) == std::vector<uint8_t>(data, data + size));
}

void webLink(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string file = fuzz::writeInput("input.QVweb", data, size);
    static Twebman* web = new Twebman();
    (void)web->getformat(file);
    const TQVini ini(file, true);
    const std::string url = ini.readString("settings", "url", "");
    const std::string name = Twebman::cacheName(url);
    fuzz::check(name.find('/') == std::string::npos && name != "." && name != "..");
    (void)Twebman::requestAddress(url);
    // Bounds the link keeps; without them the data file would be fetched.
    if (ini.valueExists("settings", "min x")) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        fuzz::check(web->getbounds(file, x1, y1, x2, y2));
    }
    fuzz::check(bytesOfFile(file) == std::vector<uint8_t>(data, data + size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    if (size == 0)
        return 0;
    fuzz::services();
    plat::setReportSink([](plat::ReportKind, const std::string&) {});
    switch (data[0] % 3) {
    case 0:
        services(data + 1, size - 1);
        break;
    case 1:
        wmsLayer(data + 1, size - 1);
        break;
    default:
        webLink(data + 1, size - 1);
        break;
    }
    plat::setReportSink(nullptr);
    return 0;
}
