#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Report.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// A services object on a temporary home folder, with the log and message boxes recorded.
class FoundationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        plat::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& t) { reports.push_back(t); });
        os = new Tos();
        // The configuration folder of the case's own home, as the program's start sets it: the
        // one a services object starts with lies beside the test program, which every test
        // program running beside this one shares.
        if (ownConfig)
            os->setconfig(plat::folders().config);
    }
    void TearDown() override {
        r_base::finalization();
        plat::setLogSink(nullptr);
        plat::setReportSink(nullptr);
        home.reset();
    }
    [[nodiscard]] bool logged(const std::string& part) const {
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Off for cases about the services object as it starts, before the program sets its folders.
    bool ownConfig = true;
    std::unique_ptr<TestHome> home;
    std::vector<std::string> logLines;
    std::vector<std::string> reports;
};

} // namespace qv::test
