// libFuzzer target: any bytes as a VectorMap Local GeoPackage tile (mutations of small tiles of
// the product's six tables, with and without their R*Trees), read whole, for two boxes and into
// another collection. Nothing may crash, hang or grow without bound; every object handed out
// has finite coordinates, the cursor hands out exactly the objects found, a whole
// read copies them all, nothing is shown to the user and the file is never changed.

#include "FuzzFiles.h"

#include "formats/Tvml.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/Report.h"
#include "storage/TsqlGuard.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Walks the cursor from the start: every object sound, and as many as the tile found.
void walk(qv::Tvml& vml) {
    vml.returntoStart();
    int32_t n = 0;
    qv::Tgob* gob = nullptr;
    while (vml.getNext(gob)) {
        qv::fuzz::check(gob != nullptr);
        for (const qv::Txyvalues& part : gob->xy)
            for (const qv::xyrec& p : part)
                qv::fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
        ++n;
    }
    qv::fuzz::check(n == vml.total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    // A query without end is stopped well inside the run's time limit.
    TsqlGuard::setBudgetMs(1000);
    plat::setReportSink([](plat::ReportKind, const std::string&) { fuzz::check(false); });
    const std::string file = fuzz::writeInput("input.gpkg", data, size);
    {
        Tvml vml;
        if (vml.setname(file)) {
            (void)vml.findObjects();
            walk(vml);
            (void)vml.findObjects(0, 0, 500, 500);
            walk(vml);
            (void)vml.findObjects(100, 100, 100.5, 100.5);
            walk(vml);
            TgobArray target;
            if (vml.read(target, file))
                fuzz::check(target.getcount() == vml.total);
        }
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    fuzz::check(after == std::vector<uint8_t>(data, data + size));
    plat::setReportSink(nullptr);
    return 0;
}
