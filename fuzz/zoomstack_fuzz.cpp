// libFuzzer target: a Zoomstack GeoPackage whose bytes come from the input (mutations of a small
// file of the product's layers: missing tables, wrong geometry types, cut blobs, odd ids, broken
// indexes), read for an extract of everything and drawn into a small view twice. Whatever the
// file holds, only drawable objects are kept, and nothing is shown to the user.

#include "FuzzFiles.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "ukdata/TzoomStack.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    // A notice while reading would stop the program: none may be raised.
    plat::setReportSink([](plat::ReportKind, const std::string&) { fuzz::check(false); });
    const std::string file = fuzz::writeInput("input.gpkg", data, size);
    r_osDraw::TzoomStack z(file);
    TgobArray g;
    z.MakeExtract(nullptr, g, -1e7, -1e7, 1e7, 1e7);
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob& gob = *g.getItem(i);
        fuzz::check(gob.fobtype == 1 || gob.fobtype == 2 || gob.fobtype == 6 || gob.fobtype == 20);
        fuzz::check(!gob.xy.empty());
        for (const Txyvalues& part : gob.xy)
            for (const xyrec& p : part)
                fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
    }
    Tbm24 bm;
    bm.setsize(64, 64);
    auto canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
    Tview view;
    view.box = {0, 0, 64, 64};
    view.setppmm(4);
    view.setmp(40);
    view.centrex = 10000;
    view.centrey = 10000;
    view.canvas = canvas.get();
    view.fbm24 = &bm;
    view.fbm = bm.getBitmap();
    z.Draw(view);
    z.Draw(view);
    view.canvas = nullptr;
    plat::setReportSink(nullptr);
    return 0;
}
