#pragma once

#include "controls/ControlsFixture.h"
#include "support/Programs.h"
#include "web/WebServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qv::test {

// The controls on the headless backend beside a loopback web server that runs MapServer over the
// WMS fixture (a 2 x 1 km GeoTIFF in the British grid, left half red, right half blue, and a
// parcel layer) and serves XYZ tiles; the program's folders lie in the test's home.
class WebPanelsFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        work = home->path() + "work";
        std::filesystem::create_directories(work);
        os->fconfig = home->path() + "config/";
        std::filesystem::create_directories(os->fconfig);
        os->fbasedir = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
        os->commonDataDir = home->path() + "common data/";
        const std::string made = makeWmsFixture(work);
        ASSERT_TRUE(made.empty()) << made;
        server = std::make_unique<WebServer>(work);
        ASSERT_TRUE(server->running());
        address = server->base() + "/wms?map=" + work + "/fixture.map";
    }
    void TearDown() override {
        server.reset();
        ControlsFixture::TearDown();
    }
    // A server file naming the fixture's address and a layer title.
    [[nodiscard]] std::string wmsFile(const std::string& title) const {
        const std::string file = work + "/fixture.wms";
        std::ofstream(file) << "[wms]\nurl=" << address << "\nlayer=" << title << "\n";
        return file;
    }
    // A drawing file whose header gives the box (metres); its objects do not matter here.
    [[nodiscard]] std::string drawingWithBox(double x1, double y1, double x2, double y2) const {
        const std::string file = work + "/box.dra";
        std::string bytes(22, '\0');
        const double v[4] = {x1, y1, x2, y2};
        for (int i = 0; i < 4; ++i) {
            const auto n = static_cast<uint32_t>(static_cast<int32_t>(v[i] * 100));
            for (int b = 0; b < 4; ++b)
                bytes[static_cast<std::size_t>(6 + i * 4 + b)] = static_cast<char>(n >> (8 * b));
        }
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // Runs python3 on a script; its standard output, or the failure.
    [[nodiscard]] std::string python(const std::string& script) const {
        const std::string py = work + "/check.py";
        std::ofstream(py) << script;
        const int status =
            runProgramSplit({"/usr/bin/python3", py}, work + "/check.out", work + "/check.err");
        EXPECT_EQ(status, 0) << slurp(work + "/check.err");
        return slurp(work + "/check.out");
    }

    std::string work;
    std::string address;
    std::unique_ptr<WebServer> server;
};

} // namespace qv::test
