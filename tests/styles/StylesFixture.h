#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/r_Dra.h"
#include "platform/sys/Report.h"
#include "support/TestHome.h"
#include "symbols/TcustomSymbols.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// A services object on a temporary home, with the reports of the code under test recorded.
class StylesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        // The services object makes the geometry engine's `trig` through this hook, as the
        // program does.
        registerGeometryServices();
        os = new Tos();
        // The shared custom symbol library and the colour library live in the configuration
        // folder.
        std::filesystem::create_directories(home->path() + "config");
        os->setconfig(home->path() + "config/");
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& t) { reports.push_back(t); });
    }
    void TearDown() override {
        plat::setReportSink(nullptr);
        // The shared custom symbol library goes while its configuration folder is still there.
        r_Dra::setCustomSymbols(nullptr);
        delete lineman;
        lineman = nullptr;
        r_colour::finalization();
        r_base::finalization();
        home.reset();
    }

    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::unique_ptr<TestHome> home;
    std::vector<std::string> reports;
};

} // namespace qv::test
