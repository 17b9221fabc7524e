// The built program under Xvfb with a print server of the test's own: the map's quick print from
// the project menu lands as one job on the default queue, the map within 10 mm of the paper's
// edges.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "page/OutputPeers.h"
#include "support/Golden.h"
#include "support/PrivateCups.h"
#include "support/Programs.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_print_test {
namespace {

class PrintX11 : public MainWindowFixture {};

TEST_F(PrintX11, QuickPrintOfTheMapLandsAsOneJob) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    PrivateCups cups(home->path());
    ASSERT_TRUE(cups.running()) << cups.error();
    ASSERT_TRUE(cups.addQueue("qa4", capturePpd(300, false, 12, 18), true)) << cups.error();

    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        // A passive layer of lines across the view: the print draws the project's layers.
        TgobArray g;
        for (int32_t i = 0; i < 5; ++i)
            g.add(2, Txyvalues{{500000, 200000 + 100.0 * i}, {500600, 200400 - 100.0 * i}})
                ->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(g, dir + "lines.dra"));
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(dir + "lines.dra"), 0);
        ASSERT_TRUE(saveInView(p, dir + "p.geo", 500300, 200200, 5000));
    }
    TrunHome runHome(home->path());
    const std::string lf = runHome.layoutFile;
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(awaitShown(lf, {}, 500300, 200200).has_value())
        << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    auto clickKey = [&](const std::string& key) {
        const std::optional<TRect> r = awaitBox(lf, key);
        if (!r) {
            (void)x11::screenshot(xvfb.display(), "quorvane_print_missing.png");
            ADD_FAILURE() << "not shown: " << key << "\n" << plat::readWholeFile(lf).value_or("");
            return false;
        }
        return clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    };
    // Project, its "Save" entry, "Quick print"; the image size page's OK.
    ASSERT_TRUE(openSideSection(lf, 1, clickKey));
    {
        const std::optional<TRect> r = awaitBox(lf, "menu 1.3");
        ASSERT_TRUE(r.has_value()) << plat::readWholeFile(lf).value_or("");
        ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string((r->left + r->right) / 2),
                                  std::to_string((r->top + r->bottom) / 2)}));
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(x11::xdotool({"click", "1"}));
    }
    ASSERT_TRUE(clickKey("quick 1000"));
    ASSERT_TRUE(awaitBox(lf, "dlg ok").has_value()) << plat::readWholeFile(lf).value_or("");
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_quick_print_size.png");
    ASSERT_TRUE(clickKey("dlg ok"));

    const std::vector<std::string> jobs = cups.waitJobs("qa4", 1);
    ASSERT_EQ(jobs.size(), 1u) << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    const std::string work = home->path();
    (void)peer({"qpdf", "--check", jobs[0]}, work);
    const plat::gfx::Bitmap paper = renderPdf(jobs[0], 300, work);
    ASSERT_GE(paper.width(), 2479);
    ASSERT_GE(paper.height(), 3508);
    EXPECT_TRUE(plat::gfx::saveImage((testOutputFolder() / "quorvane_quick_print_job.png").string(),
                                     paper, plat::gfx::ImageFormat::Png));
    int32_t inMargin = 0;
    int32_t inked = 0;
    for (int32_t y = 0; y < 3508; y += 2)
        for (int32_t x = 0; x < 2479; x += 2) {
            const bool ink = paper.pixel(x, y) != 0xFFFFFF;
            inMargin += ink && (x < 118 || y < 118 || x >= 2480 - 118 || y >= 3508 - 118);
            inked += ink;
        }
    EXPECT_EQ(inMargin, 0);
    EXPECT_GT(inked, 0);
    cups.waitIdle();
    EXPECT_EQ(cups.jobs("qa4").size(), 1u);
    ASSERT_TRUE(clickKey("close"));
    (void)program.waitExit(10s);
}

} // namespace
} // namespace qv::test::x11_print_test
