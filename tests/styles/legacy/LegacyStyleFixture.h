#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Report.h"
#include "styles/TstyleMan.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// A services object on a temporary home, a style manager made afresh, and the message boxes
// recorded.
class LegacyStyleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        os = new Tos();
        delete styleman; // one left by an earlier test
        man = &TstyleMan::ensure();
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& t) { reports.push_back(t); });
    }
    void TearDown() override {
        plat::setReportSink(nullptr);
        r_base::finalization();
        home.reset();
    }

    std::unique_ptr<TestHome> home;
    TstyleMan* man = nullptr;
    std::vector<std::string> reports;
};

} // namespace qv::test
