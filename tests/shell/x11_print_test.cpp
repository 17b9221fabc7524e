// The built program under Xvfb with a print server of the test's own: the map's quick print from
// the project menu lands as one job on the default queue, the map within 10 mm of the paper's
// edges. The Page tab's print panel, driven as a person drives it: another queue chosen in the
// printer set-up (the cups-pdf driver's), landscape, 200 dpi and two copies give two jobs on that
// queue, each a landscape A4 page; the page made A3 turns the panel to a poster of four sheets,
// each a job of its own; the resolution chosen is kept in the settings.

#include "LayerEditorX11.h"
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

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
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

    const std::vector<std::string> jobs = cups.waitJobs("qa4", 1, program.pid());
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
    (void)program.awaitExit(10s);
}

class PrintPanelX11 : public LayerEditorX11 {
protected:
    // Opens a drop-down and clicks the row of the id in its open list.
    bool choose(const std::string& box, const std::string& list, int32_t id) {
        return clickKey(box) && clickKey(list + " " + std::to_string(id));
    }
    // Page size (mm, wide x high) of a captured job, by pdfinfo.
    std::pair<double, double> pageSize(const std::string& job) {
        const std::string info = peer({"pdfinfo", job}, home->path());
        const auto at = info.find("Page size:");
        double w = 0, h = 0;
        EXPECT_NE(at, std::string::npos) << info;
        if (at != std::string::npos) {
            EXPECT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2) << info;
        }
        return {w / 72 * 25.4, h / 72 * 25.4};
    }
    // The width and height in pixels of the first picture of a job, by pdfimages.
    std::pair<int, int> pictureSize(const std::string& job) {
        const std::string list = peer({"pdfimages", "-list", job}, home->path());
        // page num type width height ...
        std::smatch m;
        const std::regex row(R"(\n\s*1\s+0\s+image\s+(\d+)\s+(\d+))");
        EXPECT_TRUE(std::regex_search(list, m, row)) << list;
        return m.empty() ? std::pair<int, int>{0, 0}
                         : std::pair<int, int>{std::stoi(m[1]), std::stoi(m[2])};
    }
};

TEST_F(PrintPanelX11, QueueOrientationResolutionCopiesAndAPosterOfFourSheets) {
    PrivateCups cups(home->path());
    ASSERT_TRUE(cups.running()) << cups.error();
    ASSERT_TRUE(cups.addQueue("qa", capturePpd(300, false, 12, 18), true)) << cups.error();
    // The queue chosen is a real driver's, cups-pdf, where the print server runs as root (the
    // driver prints only then); a capturing queue otherwise.
    if (::geteuid() == 0) {
        ASSERT_TRUE(cups.addPdfQueue("qb")) << cups.error();
    } else {
        ASSERT_TRUE(cups.addQueue("qb", capturePpd(300, false, 12, 18), false)) << cups.error();
    }
    const std::string maps = home->path() + "maps/";
    std::filesystem::create_directories(maps);
    {
        TgobArray g;
        for (int32_t i = 0; i <= 4; ++i)
            g.add(2, Txyvalues{{500100, 200000 + 100.0 * i}, {500500, 200000 + 100.0 * i}})
                ->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(g, maps + "lines.dra"));
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(maps + "lines.dra"), 0);
        ASSERT_TRUE(saveInView(p, maps + "p.geo", 500300, 200200, 5000));
    }
    xvfb = &x11::sharedServer();
    ASSERT_TRUE(xvfb->running());
    startOn(maps + "p.geo", [](const Tlayout&, const plat::gfx::Bitmap&) { return true; });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(clickKey("form tab 2"));
    ASSERT_TRUE(await("page box 0 type 0")) << stderrText();
    ASSERT_TRUE(menu("menu page.11", "quick 20"));
    ASSERT_TRUE(await("page box 1 type 3"));

    // The print item: the printer set-up, queue "qb" of the two.
    ASSERT_TRUE(clickKey("page side 4"));
    ASSERT_TRUE(clickKey("print printer"));
    ASSERT_TRUE(choose("printer queue", "printer queue list", 1));
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_print_setup.png");
    ASSERT_TRUE(clickKey("dialog ok"));
    // Landscape, 200 dpi, two copies.
    ASSERT_TRUE(await("print land"));
    if (readTexts(layoutFile)["print land checked"] != "1") {
        ASSERT_TRUE(clickKey("print land"));
    }
    ASSERT_TRUE(awaitText("print land checked", "1"));
    ASSERT_TRUE(choose("print dpi", "print dpi list", 200));
    ASSERT_TRUE(awaitText("print dpi chosen", "200"));
    ASSERT_TRUE(choose("print copies", "print copies list", 2));
    ASSERT_TRUE(awaitText("print copies chosen", "2"));
    ASSERT_TRUE(awaitText("print poster", "0"));
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_print_panel.png");
    ASSERT_TRUE(clickKey("page print"));
    const std::vector<std::string> copies = cups.waitJobs("qb", 2, program->pid());
    ASSERT_EQ(copies.size(), 2u) << stderrText();
    // The driver writes its files as it goes: read them once the server has nothing left to do.
    cups.waitIdle();
    for (const std::string& job : copies) {
        (void)peer({"qpdf", "--check", job}, home->path());
        // A landscape A4 sheet (the driver may turn it to portrait as it prints).
        const auto [w, h] = pageSize(job);
        EXPECT_NEAR(std::max(w, h), 297, 1);
        EXPECT_NEAR(std::min(w, h), 210, 1);
        // The page's picture (turned with the sheet, if at all, by the PDF's own placement): the
        // landscape page's 297 mm across, rendered at 200 dpi and sent at the printer's own 300
        // dots an inch.
        const auto [pw, ph] = pictureSize(job);
        EXPECT_NEAR(pw, 297 / 25.4 * 300, 3) << pw << " x " << ph;
        EXPECT_LE(ph, pw);
    }
    cups.waitIdle();
    EXPECT_TRUE(cups.jobs("qa").empty()) << "a job went to the queue not chosen";

    // The page made A3 portrait (a click on its margin shows the paper list) and the paper
    // turned back to portrait: a poster of four A4 sheets, one copy each.
    ASSERT_TRUE(clickKey("page side 1"));
    Tlayout l;
    ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, l));
    const TRect sheet = l.boxes.at("page box 0 type 0");
    const TRect map = l.boxes.at("page box 1 type 3");
    ASSERT_TRUE(clickAt({(sheet.left + map.left) / 2, (sheet.top + sheet.bottom) / 2}));
    ASSERT_TRUE(choose("page paper", "page paper list", 7));
    ASSERT_TRUE(clickKey("page side 4"));
    ASSERT_TRUE(clickKey("print land"));
    ASSERT_TRUE(awaitText("print land checked", "0"));
    ASSERT_TRUE(awaitText("print poster", "1"));
    ASSERT_TRUE(awaitText("print sheets", "4"));
    ASSERT_TRUE(awaitText("print selected", "4"));
    ASSERT_TRUE(choose("print copies", "print copies list", 1));
    ASSERT_TRUE(awaitText("print copies chosen", "1"));
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_print_poster.png");
    ASSERT_TRUE(clickKey("page print"));
    const std::vector<std::string> all = cups.waitJobs("qb", 6, program->pid());
    ASSERT_EQ(all.size(), 6u) << stderrText();
    cups.waitIdle();
    for (std::size_t i = 2; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]);
        (void)peer({"qpdf", "--check", all[i]}, home->path());
        const auto [w, h] = pageSize(all[i]);
        EXPECT_NEAR(std::max(w, h), 297, 1);
        EXPECT_NEAR(std::min(w, h), 210, 1);
    }
    cups.waitIdle();
    EXPECT_EQ(cups.jobs("qb").size(), 6u);
    // The resolution chosen is the one the program keeps for its next prints.
    closeProgram(program, runHome);
    const std::string settings =
        plat::readWholeFile(home->path() + "run/.config/quorvane/settings.ini").value_or("");
    const auto preferences = settings.find("[preferences]");
    ASSERT_NE(preferences, std::string::npos) << settings;
    EXPECT_NE(settings.find("dpi=200", preferences), std::string::npos) << settings;
}

} // namespace
} // namespace qv::test::x11_print_test
