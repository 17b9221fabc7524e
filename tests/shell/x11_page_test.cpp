// The Page tab of the built program under Xvfb, as a new user meets it: a new page with the
// default map collar, a scale bar and a north point added from the side menu, the scale bar
// dragged 20 mm with the mouse, the design saved as a template that python3's configparser and
// our own reader both read, the page saved as a PDF that qpdf and pdfinfo accept, and printed
// on a queue of the test's own print server.

#include "LayerEditorX11.h"

#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "support/PrivateCups.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    startNew("form tab 2");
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

    // Print: one job on the queue, a sound PDF.
    ASSERT_TRUE(clickKey("page side 4"));
    ASSERT_TRUE(clickKey("page print"));
    const std::vector<std::string> jobs = cups.waitJobs("qa4", 1);
    ASSERT_EQ(jobs.size(), 1u) << stderrText();
    EXPECT_EQ(runProgram({"qpdf", "--check", jobs[0]}, out), 0)
        << plat::readWholeFile(out).value_or("");
    cups.waitIdle();
}

} // namespace
} // namespace qv::test::x11_page_test
