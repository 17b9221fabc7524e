#pragma once

// Tiles of the national vector products for the tile folder and renderer tests: drawing files of
// objects with feature codes, GeoPackage tiles of the VectorMap Local layout and shapefiles made
// by Python, and a services object on a temporary home.

#include "bitmap/Tbm24.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// One object of a tile: type 1, 2, 6 or 20, the feature code and its vertices (one part).
struct TileObject {
    int32_t type = 2;
    uint32_t code = 0;
    Txyvalues xy;
    std::string caption;
};

inline TileObject obj(int32_t type, uint32_t code, Txyvalues xy, std::string caption = {}) {
    TileObject o;
    o.type = type;
    o.code = code;
    o.xy = std::move(xy);
    o.caption = std::move(caption);
    return o;
}

inline Txyvalues squareRing(double x, double y, double size) {
    return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}};
}

// Writes the objects as a drawing file, making its folder.
inline void writeDraTile(const std::string& name, const std::vector<TileObject>& objects) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    TgobArray g;
    for (const TileObject& o : objects) {
        Tgob* gob = o.type == 6 ? g.add(6, TpolyXyValues{o.xy}) : g.add(o.type, o.xy);
        gob->dataid = o.code;
        gob->fcaption = o.caption;
        if (o.type == 20)
            gob->textheight = 10;
        gob->updateBounds();
    }
    TwriteDra w;
    ASSERT_TRUE(w.write(g, name)) << w.err;
}

// A white w x h bitmap under a view of `mp` metres a pixel and `ppmm` pixels a millimetre,
// centred on (cx, cy), with a canvas over it.
struct UkView {
    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    UkView(int32_t w, int32_t h, double mp, double cx, double cy, double ppmm = 4) {
        bm.setsize(w, h);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, w, h};
        view.setppmm(ppmm);
        view.setmp(mp);
        view.centrex = cx;
        view.centrey = cy;
        view.canvas = canvas.get();
        view.fbm24 = &bm;
        view.fbm = bm.getBitmap();
    }
    ~UkView() { view.canvas = nullptr; }
    UkView(const UkView&) = delete;
    UkView& operator=(const UkView&) = delete;
    [[nodiscard]] const plat::gfx::Bitmap& bitmap() { return *bm.getBitmap(); }
    [[nodiscard]] int32_t at(int32_t x, int32_t y) { return bm.getBitmap()->pixel(x, y); }
};

// A services object on a temporary home, the log recorded.
class UkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        registerGeometryServices();
        plat::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        plat::setReportSink([](plat::ReportKind, const std::string&) {});
        os = new Tos();
        os->documents = home->path() + "docs/";
        std::filesystem::create_directories(home->path() + "config");
        os->setconfig(home->path() + "config/");
    }
    void TearDown() override {
        r_base::finalization();
        plat::setLogSink(nullptr);
        plat::setReportSink(nullptr);
        home.reset();
    }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }
    [[nodiscard]] bool logged(const std::string& part) const {
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Python with the GeoPackage builder of the test data, run in the test's folder; its output.
    std::string python(const std::string& code) const {
        const char* data = std::getenv("QV_TEST_DATA");
        const std::string script = path("script.py");
        std::ofstream(script) << "import os, sys, sqlite3, struct\n"
                              << "sys.path.insert(0, '" << (data ? data : "tests/data")
                              << "/gpkg')\nfrom gpkg_build import *\nos.chdir('" << home->path()
                              << "')\n"
                              << code;
        return runPeer({"/usr/bin/python3", script});
    }
    std::string runPeer(const std::vector<std::string>& args) const {
        const std::string log = path("program.log");
        std::filesystem::remove(log);
        const int rc = runProgram(args, log);
        std::string out = slurp(log);
        EXPECT_EQ(rc, 0) << out;
        return out;
    }

    std::unique_ptr<TestHome> home;
    std::vector<std::string> logLines;
};

} // namespace qv::test
