#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// A services object joined to an application on the headless backend (its monitors from
// monitorList()), on a temporary home folder, with the log and message boxes recorded.
class UiFixture : public ::testing::Test {
protected:
    [[nodiscard]] virtual std::vector<plat::ui::MonitorInfo> monitorList() const {
        return plat::backend::HeadlessBackend::defaultMonitors();
    }
    void SetUp() override {
        home = std::make_unique<TestHome>();
        plat::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& t) { reports.push_back(t); });
        hb = std::make_unique<plat::backend::HeadlessBackend>(monitorList());
        app = std::make_unique<plat::ui::Application>(*hb);
        os = new Tos();
        os->setconfig(plat::folders().config); // the case's own, not the one beside the program
    }
    void TearDown() override {
        r_base::finalization();
        app.reset();
        hb.reset();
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
    // A borderless form at 0, 0, shown and active.
    std::unique_ptr<plat::ui::TForm> shownForm(int32_t width = 400, int32_t height = 300) {
        auto f = std::make_unique<plat::ui::TForm>(nullptr);
        f->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        f->setBounds(0, 0, width, height);
        f->show();
        app->processMessages();
        return f;
    }

    std::unique_ptr<TestHome> home;
    std::vector<std::string> logLines;
    std::vector<std::string> reports;
    std::unique_ptr<plat::backend::HeadlessBackend> hb;
    std::unique_ptr<plat::ui::Application> app;
};

// One monitor of the given place, size, raw DPI and physical size.
inline plat::ui::MonitorInfo monitorOf(const TRect& bounds, int32_t rawDpi, double mmWidth,
                                       double mmHeight, const std::string& name,
                                       bool primary = true, uint64_t id = 1) {
    plat::ui::MonitorInfo m;
    m.id = id;
    m.bounds = bounds;
    m.workArea = {bounds.left, bounds.top, bounds.right, bounds.bottom - 40};
    m.rawDpi = rawDpi;
    m.mmWidth = mmWidth;
    m.mmHeight = mmHeight;
    m.primary = primary;
    m.name = name;
    return m;
}

} // namespace qv::test
