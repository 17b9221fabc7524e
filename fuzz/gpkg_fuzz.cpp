// libFuzzer target: any bytes as a GeoPackage file (mutations of small files: feature tables of
// every kind with and without their R*Tree, odd names, types and extents, a table behind a view,
// and a VectorMap Local tile), read whole, drawn through the direct layer for two boxes, and read
// as a VectorMap Local tile. Nothing may crash, hang or grow without bound, every object read has
// finite coordinates, nothing is shown to the user, and the file is never changed.

#include "FuzzFiles.h"

#include "formats/TGpkgLayerDirect.h"
#include "formats/TreadGpKg.h"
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

void checkObjects(qv::TgobArray& g) {
    for (int32_t i = 0; i < g.getcount(); ++i)
        for (const qv::Txyvalues& part : g.getItem(i)->xy)
            for (const qv::xyrec& p : part)
                qv::fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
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
        TreadGpKg reader;
        if (reader.setname(file)) {
            TgobArray all;
            if (reader.read(all))
                checkObjects(all);
            for (int32_t t = 0; t < reader.fcount() && t < 8; ++t) {
                TGpkgLayerDirect layer;
                if (!layer.open(file, reader.geomTables[static_cast<std::size_t>(t)]->name))
                    continue;
                TgobArray g;
                (void)layer.read(g, -1e6, -1e6, 1e6, 1e6);
                checkObjects(g);
                (void)layer.read(g, 0, 0, 10, 10);
                checkObjects(g);
            }
        }
    }
    {
        Tvml vml;
        if (vml.setname(file)) {
            (void)vml.findObjects();
            (void)vml.findObjects(0, 0, 500, 500);
            Tgob* gob = nullptr;
            vml.returntoStart();
            while (vml.getNext(gob))
                fuzz::check(gob != nullptr);
        }
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    fuzz::check(after == std::vector<uint8_t>(data, data + size));
    plat::setReportSink(nullptr);
    return 0;
}
