// The Page tab of the built program under Xvfb, as a new user meets it on a project with one
// drawing layer: a new page with the default map collar, a scale bar and a north point added from
// the side menu, the scale bar dragged 20 mm with the mouse, a 5 mm snap chosen, the design saved
// as a template that python3's configparser and our own reader both read, the page saved as a PDF
// that qpdf, pdfinfo, poppler and GDAL read (the map inside its box, the georeferencing true to
// the map's scale), printed on a queue of the test's own print server, and the project saved and
// opened again with its page.

#include "LayerEditorX11.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "page/OutputPeers.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "support/Golden.h"
#include "support/PrivateCups.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_page_test {
namespace {

class PageX11 : public LayerEditorX11 {
protected:
    bool move(TPoint p) {
        return x11::xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
    }
};

TEST_F(PageX11, ANewPageIsDesignedSavedAsATemplateAndAPdfAndPrinted) {
    // A print server of the test's own with a capturing default queue, before the program.
    PrivateCups cups(home->path());
    ASSERT_TRUE(cups.running()) << cups.error();
    ASSERT_TRUE(cups.addQueue("qa4", capturePpd(300, false, 12, 18), true)) << cups.error();
    // A project with one drawing layer: a square of lines 400 m across at 1:5000.
    const std::string maps = home->path() + "maps/";
    std::filesystem::create_directories(maps);
    {
        TgobArray g;
        for (int32_t i = 0; i <= 4; ++i) {
            g.add(2, Txyvalues{{500100, 200000 + 100.0 * i}, {500500, 200000 + 100.0 * i}})
                ->updateBounds();
            g.add(2, Txyvalues{{500100 + 100.0 * i, 200000}, {500100 + 100.0 * i, 200400}})
                ->updateBounds();
        }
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

    // New page design, Page with default map collar; a scale bar and a north point.
    ASSERT_TRUE(menu("menu page.11", "quick 20"));
    ASSERT_TRUE(await("page box 1 type 3"));
    ASSERT_TRUE(menu("menu page.4", "quick 6"));
    ASSERT_TRUE(await("page box 2 type 6"));
    ASSERT_TRUE(menu("menu page.4", "quick 5"));
    ASSERT_TRUE(await("page box 3 type 5"));

    // The scale bar dragged 20 mm to the right: press, move in steps, release.
    Tlayout l;
    ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, l));
    const TRect sheet = l.boxes.at("page box 0 type 0");
    const TRect bar = l.boxes.at("page box 2 type 6");
    const double pxPerMM = sheet.width() / 297.0;
    const int32_t dx = static_cast<int32_t>(std::lround(20 * pxPerMM));
    // Pressed on its left end: the north point, added last, lies over its middle.
    const TPoint from{bar.left + bar.width() / 8, (bar.top + bar.bottom) / 2};
    ASSERT_TRUE(move(from));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x11::xdotool({"mousedown", "1"}));
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(move({from.x + dx * i / 10, from.y}));
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(x11::xdotool({"mouseup", "1"}));
    ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, l));
    const TRect moved = l.boxes.at("page box 2 type 6");
    EXPECT_NEAR(moved.left - bar.left, dx, 2) << "20 mm on the page";

    // A 5 mm snap chosen from its list: every box's offsets and sizes move onto it.
    // The snap list shows while the page itself is selected: a click on its margin.
    ASSERT_TRUE(clickAt(
        {(sheet.left + l.boxes.at("page box 1 type 3").left) / 2, (sheet.top + sheet.bottom) / 2}));
    ASSERT_TRUE(clickKey("page snap"));
    ASSERT_TRUE(clickKey("page snap list 500"));
    ASSERT_TRUE(awaitText("page snapgrid", "5"));
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_page_design.png");

    // Save as template: a name typed in the picker.
    ASSERT_TRUE(clickKey("menu page.3"));
    ASSERT_TRUE(clickKey("pick name"));
    ASSERT_TRUE(typeAndReturn("t"));
    std::string file;
    ASSERT_TRUE(waitFor([&] { return !(file = findFile("t.template")).empty(); }, x11::kWaitLimit))
        << stderrText();
    ASSERT_TRUE(programCaughtUp(runHome->run));
    const std::string out = home->path() + "py.txt";
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import configparser,sys\n"
                          "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                          "c.read_string(open(sys.argv[1],encoding='cp1252').read())\n"
                          "print(len([s for s in c.sections() if s.startswith('furniture-')]))\n",
                          file},
                         out),
              0)
        << plat::readWholeFile(out).value_or("");
    EXPECT_EQ(plat::readWholeFile(out).value_or(""), "3\n");
    Tfurniture f;
    ASSERT_TRUE(f.LoadFromFile(file));
    const std::vector<Tpageitem*> boxes = f.root->subtree();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1]->ftype, piMap);
    EXPECT_EQ(boxes[2]->ftype, piScaleBar);
    EXPECT_EQ(boxes[3]->ftype, piNorth);
    for (std::size_t i = 1; i < boxes.size(); ++i)
        for (const double v : {boxes[i]->leftmm, boxes[i]->topmm}) {
            EXPECT_NEAR(std::remainder(v, 5.0), 0, 1e-6) << "box " << i << " at " << v;
        }

    // Save as an image, a PDF: a sound file the size of the page.
    const std::string pdf = savePagePdf("p");
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(runProgram({"qpdf", "--check", pdf}, out), 0)
        << plat::readWholeFile(out).value_or("");
    ASSERT_EQ(runProgram({"pdfinfo", pdf}, out), 0);
    const std::string info = plat::readWholeFile(out).value_or("");
    const auto at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    double wpt = 0, hpt = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &wpt, &hpt), 2) << info;
    EXPECT_NEAR(wpt / 72 * 25.4, f.root->fwidth, 0.1);
    EXPECT_NEAR(hpt / 72 * 25.4, f.root->fheight, 0.1);
    std::filesystem::copy_file(pdf, outputFolder() + "/quorvane_page.pdf",
                               std::filesystem::copy_options::overwrite_existing);

    // Drawn by poppler at 100 dots an inch: the map's lines inside the map box (its inner part,
    // clear of the collar and of the two small boxes).
    {
        const plat::gfx::Bitmap bm = renderPdf(pdf, 100, home->path());
        ASSERT_GT(bm.width(), 0);
        const double dpmm = 100 / 25.4;
        Tpageitem& map = *boxes[1];
        auto dark = [&](int32_t x, int32_t y) {
            const auto c = static_cast<uint32_t>(bm.pixel(x, y));
            return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 160;
        };
        // Box offsets run from the page's top left; gety() gives the top edge above the bottom.
        auto inside = [&](Tpageitem& b, int32_t x, int32_t y, double shrink) {
            const double top = f.root->fheight - b.gety();
            return x >= (b.getx() + shrink) * dpmm && x < (b.getx() + b.fwidth - shrink) * dpmm &&
                   y >= (top + shrink) * dpmm && y < (top + b.fheight - shrink) * dpmm;
        };
        int64_t inMap = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (dark(x, y) && inside(map, x, y, 15) && !inside(*boxes[2], x, y, -2) &&
                    !inside(*boxes[3], x, y, -2))
                    ++inMap;
        EXPECT_GT(inMap, 100) << "the map's lines are not drawn inside the map box";
    }

    // GDAL finds the page's georeferencing; two points 100 mm apart across the page and 50 mm
    // up it lie as far apart on the ground as the map's scale says, within 0.1 %.
    {
        const std::string gi = peer({"gdalinfo", pdf}, home->path());
        std::vector<std::array<double, 4>> gcps;
        const std::regex re(
            R"(GCP\[\s*\d+\]: Id=[^,]*, Info=[^\n]*\n\s*\(([-\d.e+]+),([-\d.e+]+)\) -> \(([-\d.e+]+),([-\d.e+]+),)");
        for (auto it = std::sregex_iterator(gi.begin(), gi.end(), re); it != std::sregex_iterator();
             ++it)
            gcps.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                            std::stod((*it)[4])});
        ASSERT_EQ(gcps.size(), 2u) << gi;
        const double mx = (gcps[1][2] - gcps[0][2]) / (gcps[1][0] - gcps[0][0]);
        const double my = (gcps[1][3] - gcps[0][3]) / (gcps[1][1] - gcps[0][1]);
        int32_t pw = 0, ph = 0;
        ASSERT_EQ(std::sscanf(gi.c_str() + gi.find("Size is"), "Size is %d, %d", &pw, &ph), 2);
        const double pxPerMm = pw / f.root->fwidth;
        // The map box follows the project's view: 1:5000.
        const double scale = 5000;
        EXPECT_NEAR(std::fabs(100 * pxPerMm * mx) / (100 * scale / 1000), 1.0, 0.001) << gi;
        EXPECT_NEAR(std::fabs(50 * pxPerMm * my) / (50 * scale / 1000), 1.0, 0.001) << gi;
    }

    // Print: one job on the queue, a sound PDF.
    ASSERT_TRUE(clickKey("page side 4"));
    ASSERT_TRUE(clickKey("page print"));
    const std::vector<std::string> jobs = cups.waitJobs("qa4", 1, program->pid());
    ASSERT_EQ(jobs.size(), 1u) << stderrText();
    EXPECT_EQ(runProgram({"qpdf", "--check", jobs[0]}, out), 0)
        << plat::readWholeFile(out).value_or("");
    {
        const std::string printed = peer({"pdfinfo", jobs[0]}, home->path());
        const auto size = printed.find("Page size:");
        ASSERT_NE(size, std::string::npos) << printed;
        double pw = 0, ph = 0;
        ASSERT_EQ(std::sscanf(printed.c_str() + size, "Page size: %lf x %lf", &pw, &ph), 2);
        // The queue's paper, turned to the page's orientation.
        EXPECT_NEAR(std::max(pw, ph) / 72 * 25.4, 297, 0.5) << printed;
        EXPECT_NEAR(std::min(pw, ph) / 72 * 25.4, 210, 0.5) << printed;
        EXPECT_EQ(pw > ph, f.root->fwidth > f.root->fheight) << printed;
    }
    cups.waitIdle();

    // Save project; the program closed and started again on it shows the same page.
    ASSERT_TRUE(clickKey("page side 1"));
    const auto before = std::filesystem::last_write_time(maps + "p.geo");
    ASSERT_TRUE(clickKey("menu page.2"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::last_write_time(maps + "p.geo") != before; },
                        x11::kWaitLimit))
        << stderrText();
    ASSERT_TRUE(programCaughtUp(runHome->run));
    Tlayout designed;
    ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, designed));
    closeProgram(program, runHome);
    startOn(maps + "p.geo", [](const Tlayout&, const plat::gfx::Bitmap&) { return true; });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(clickKey("form tab 2"));
    ASSERT_TRUE(await("page box 3 type 5")) << stderrText();
    Tlayout again;
    ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, again));
    for (const char* key :
         {"page box 0 type 0", "page box 1 type 3", "page box 2 type 6", "page box 3 type 5"}) {
        ASSERT_TRUE(again.boxes.count(key)) << key;
        const TRect a = designed.boxes.at(key), b = again.boxes.at(key);
        // The same boxes, placed alike on the page (the view may zoom differently).
        EXPECT_NEAR(static_cast<double>(a.width()) / designed.boxes.at("page box 0 type 0").width(),
                    static_cast<double>(b.width()) / again.boxes.at("page box 0 type 0").width(),
                    0.01)
            << key;
    }
    EXPECT_FALSE(again.boxes.count("page box 4 type 5"));
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_page_reopened.png");
}

} // namespace
} // namespace qv::test::x11_page_test
