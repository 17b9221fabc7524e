#pragma once

// Tiles of the national vector products for the tile folder and renderer tests: drawing files of
// objects with feature codes, GeoPackage tiles of the VectorMap Local layout and shapefiles made
// by Python, and a services object on a temporary home.

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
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
