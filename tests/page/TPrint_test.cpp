#include "page/TPrint.h"

#include "foundation/TQVini.h"
#include "foundation/UiFixture.h"
#include "foundation/r_base.h"
#include "page/OutputPeers.h"
#include "page/PrintPattern.h"
#include "page/TPDF.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "raster/draw/TbitMan.h"
#include "support/PrivateCups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// Printer tests: every one names its own print server, so that none reaches a system daemon.
class TPrintTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // No server at all unless a test starts its own.
        ::setenv("CUPS_SERVER", (home->path() + "no-server.sock").c_str(), 1);
        r_base::settings().EraseValue("settings", "current printer");
        r_base::settings().EraseValue("settings", "max printer bitmap size");
        r_base::settings().EraseValue("settings", "max printer dpi");
    }
    void TearDown() override {
        ::unsetenv("CUPS_SERVER");
        UiFixture::TearDown();
    }
};

TEST_F(TPrintTest, PaperTableRowsCaptionsAndLookUp) {
    TPrint p;
    Tpapers& papers = p.papers();
    ASSERT_EQ(papers.count(), 25);
    EXPECT_EQ(papers.names[5], "A4 portrait  (210 x 297mm)");
    EXPECT_EQ(papers.names[10], "A2 landscape  (595 x 420mm)");
    EXPECT_EQ(papers.names[3], "A5 portrait  (149 x 210mm)");
    EXPECT_EQ(papers.names[24], "ANS1 E landscape  (1118 x 864mm)");
    EXPECT_DOUBLE_EQ(papers.row(13).width, 0.841);
    EXPECT_DOUBLE_EQ(papers.row(13).Height, 1.189);
    EXPECT_NEAR(papers.customwidth, 210.224, 0.001);
    EXPECT_NEAR(papers.customHeight, 297.302, 0.001);
    EXPECT_EQ(papers.getPaper(1).width, 0.21);
    EXPECT_EQ(papers.names[1], "Current printer paper - portrait  (210 x 297mm)");
    EXPECT_EQ(papers.names[2], "Current printer paper - landscape  (297 x 210mm)");

    struct Case {
        const char* name;
        double w, h;
        bool exclude;
        int32_t row;
    };
    const Case cases[] = {
        {.name = "A4 is the printer's paper", .w = 210, .h = 297, .exclude = false, .row = 1},
        {.name = "A4 without the printer's rows", .w = 210, .h = 297, .exclude = true, .row = 5},
        {.name = "the last row", .w = 1117.6, .h = 863.6, .exclude = false, .row = 24},
        {.name = "A5 within 2 mm", .w = 148, .h = 210, .exclude = false, .row = 3},
        {.name = "A4 turned is the printer's", .w = 297, .h = 210, .exclude = false, .row = 2},
        {.name = "no such size", .w = 300, .h = 300, .exclude = false, .row = 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(papers.indexfromsize(c.w, c.h, c.exclude), c.row) << c.name;
    EXPECT_DOUBLE_EQ(papers.row(0).width, 0.3);
    EXPECT_DOUBLE_EQ(papers.row(0).Height, 0.3);

    // With an A3 printer, A4 is found in the table itself.
    p.fpaperwidth = 297;
    p.fpaperheight = 420;
    EXPECT_EQ(papers.indexfromsize(210, 297), 5);
    EXPECT_EQ(papers.indexfromsize(297, 420), 1);
}

TEST_F(TPrintTest, LandscapeExchangesPaperAndOffsets) {
    TPrint p;
    p.xmargin = 50;
    p.ymargin = 75;
    p.flandscape = false;
    EXPECT_DOUBLE_EQ(p.paperWidth(), 210);
    EXPECT_NEAR(p.leftmargin(), 50 / p.fdotsPerMM, 1e-12);
    EXPECT_NEAR(p.topmargin(), 75 / p.fdotsPerMM, 1e-12);
    p.flandscape = true;
    EXPECT_DOUBLE_EQ(p.paperWidth(), 297);
    EXPECT_DOUBLE_EQ(p.paperHeight(), 210);
    EXPECT_NEAR(p.leftmargin(), 75 / p.fdotsPerMM, 1e-12);
    EXPECT_NEAR(p.topmargin(), 50 / p.fdotsPerMM, 1e-12);
    EXPECT_EQ(p.papername(), " (landscape)");
}

TEST_F(TPrintTest, BitmapSizeAndDpiSettings) {
    struct Case {
        const char* name;
        const char* size;
        const char* dpi;
        uint64_t bytes;
        int32_t maxdpi;
    };
    const Case cases[] = {
        {.name = "defaults", .size = nullptr, .dpi = nullptr, .bytes = 200ull << 20, .maxdpi = 600},
        // Above 4095 MiB the size no longer fits 32 bits.
        {.name = "large", .size = "5000", .dpi = "1200", .bytes = 5000ull << 20, .maxdpi = 1200},
        {.name = "zero", .size = "0", .dpi = "0", .bytes = 200ull << 20, .maxdpi = 600},
        {.name = "negative", .size = "-3", .dpi = "-600", .bytes = 200ull << 20, .maxdpi = 600},
    };
    for (const Case& c : cases) {
        TQVini& ini = r_base::settings();
        ini.EraseValue("settings", "max printer bitmap size");
        ini.EraseValue("settings", "max printer dpi");
        if (c.size)
            ini.writestring("settings", "max printer bitmap size", c.size);
        if (c.dpi)
            ini.writestring("settings", "max printer dpi", c.dpi);
        TPrint p;
        EXPECT_EQ(p.MaximumBitmapSize(), c.bytes) << c.name;
        EXPECT_EQ(p.MaxDPI(), c.maxdpi) << c.name;
    }
    // The raster renderer splits by the program's own settings' limit, which no other settings
    // object takes over.
    TPrint& program = r_print::ensurePrint();
    { TPrint other; }
    EXPECT_EQ(r_raster::printMaxBMsize, &program.maxBMsize);
}

TEST_F(TPrintTest, WithoutServerTheNoPrinterMetricsKeepPagesWorking) {
    TPrint p;
    EXPECT_EQ(p.fname, "no printer");
    EXPECT_FALSE(p.present);
    EXPECT_EQ(p.dpi(), 300);
    EXPECT_EQ(p.pixelwidth, 2480);
    EXPECT_EQ(p.pixelheight, 3508);
    EXPECT_DOUBLE_EQ(p.paperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.paperHeight(), 297);
    EXPECT_EQ(p.PaperSizeCode(), 9);
    EXPECT_EQ(p.start(), nullptr);
    EXPECT_FALSE(p.lasterror.empty());
    EXPECT_FALSE(p.finish());

    // The page is still drawn and exported.
    Tfurniture f;
    Bitmap bm;
    ASSERT_TRUE(f.saveToBitmap(bm, 297));
    EXPECT_EQ(bm.height(), 210);
    TPDF pdf;
    const std::string file = home->path() + "page.pdf";
    pdf.BMtoPDF(bm, f.root->fwidth, file);
    (void)peer({"qpdf", "--check", file}, home->path());
}

class TPrintCupsTest : public TPrintTest {
protected:
    void SetUp() override {
        TPrintTest::SetUp();
        cups = std::make_unique<PrivateCups>(home->path());
        ASSERT_TRUE(cups->running()) << cups->error();
        // A4 at 300 dpi, 12 pt in from the sides and 18 pt from top and bottom; A3 at 600 dpi,
        // 6 pt and 9 pt.
        ASSERT_TRUE(cups->addQueue("qa4", capturePpd(300, false, 12, 18), true)) << cups->error();
        ASSERT_TRUE(cups->addQueue("qa3", capturePpd(600, true, 6, 9), false)) << cups->error();
    }
    void TearDown() override {
        cups.reset();
        TPrintTest::TearDown();
    }
    std::unique_ptr<PrivateCups> cups;
};

TEST_F(TPrintCupsTest, QueuesDefaultSelectionAndMetrics) {
    TPrint p;
    const std::vector<std::string> list = p.printerList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(p.GetDefaultPrinter(), "qa4");
    // Made with nothing stored, it takes the default printer and stores it.
    EXPECT_EQ(p.getPrinterName(), "qa4");
    EXPECT_EQ(r_base::settings().readString("settings", "current printer", ""), "qa4");
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.fname, "qa4");
    EXPECT_EQ(p.dpi(), 300);
    EXPECT_DOUBLE_EQ(p.rawPaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.rawPaperHeight(), 297);
    EXPECT_EQ(p.pixelwidth, 2480);
    EXPECT_EQ(p.pixelheight, 3508);
    EXPECT_EQ(p.xmargin, 50); // 12 pt at 300 dpi
    EXPECT_EQ(p.ymargin, 75); // 18 pt
    EXPECT_EQ(p.PaperSizeCode(), 0);

    p.setPrinterName("qa3");
    EXPECT_EQ(r_base::settings().readString("settings", "current printer", ""), "qa3");
    EXPECT_EQ(p.dpi(), 600);
    EXPECT_DOUBLE_EQ(p.rawPaperWidth(), 297);
    EXPECT_DOUBLE_EQ(p.rawPaperHeight(), 420);
    EXPECT_EQ(p.xmargin, 50); // 6 pt at 600 dpi
    EXPECT_EQ(p.ymargin, 75);
    p.setlandscape(true);
    EXPECT_DOUBLE_EQ(p.paperWidth(), 420);
    EXPECT_DOUBLE_EQ(p.dpi(), 600);

    // An unknown name keeps the selection.
    p.setPrinterName("nowhere");
    EXPECT_EQ(p.getPrinterName(), "qa3");
    EXPECT_EQ(r_base::settings().readString("settings", "current printer", ""), "qa3");

    // The next start takes the stored printer.
    TPrint again;
    EXPECT_EQ(again.getPrinterName(), "qa3");
    EXPECT_EQ(again.dpi(), 600);
}

TEST_F(TPrintCupsTest, PageBitmapJobIsThePaperWithThePageAtItsCorner) {
    TPrint p;
    ASSERT_EQ(p.getPrinterName(), "qa4");
    // 100 x 60 mm at the printer's 300 dpi: 1181 x 709 dots.
    const Bitmap page = printPattern(1181, 709);
    ASSERT_NE(p.start(), nullptr) << p.lasterror;
    p.PrintPageBitmap(page, 100, 60);
    ASSERT_TRUE(p.finish()) << p.lasterror;
    const std::vector<std::string> jobs = cups->waitJobs("qa4", 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string dir = home->path();
    (void)peer({"qpdf", "--check", jobs[0]}, dir);
    const std::string info = peer({"pdfinfo", jobs[0]}, dir);
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Quorvane", info.find("Title:")), std::string::npos) << info;

    const Bitmap paper = renderPdf(jobs[0], 300, dir);
    ASSERT_GE(paper.width(), 1182);
    ASSERT_GE(paper.height(), 710);
    int32_t differ = 0;
    for (int32_t y = 0; y < 709; ++y)
        for (int32_t x = 0; x < 1181; ++x)
            differ += paper.pixel(x, y) != page.pixel(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(paper.pixel(1181, 100), 0xFFFFFF);
    EXPECT_EQ(paper.pixel(100, 709), 0xFFFFFF);
    // The job's file is gone from the program's temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(os->getTempDir()));
}

TEST_F(TPrintCupsTest, RefusedJobIsReportedAndNothingIsPrinted) {
    TPrint p;
    ASSERT_TRUE(cups->reject("qa4"));
    ASSERT_NE(p.start(), nullptr);
    p.PrintPageBitmap(printPattern(20, 20), 2, 2);
    EXPECT_FALSE(p.finish());
    EXPECT_FALSE(p.lasterror.empty());
    cups->waitIdle();
    EXPECT_TRUE(cups->jobs("qa4").empty());
}

TEST_F(TPrintCupsTest, PaperChosenForTheQueueIsTheJobsPaper) {
    TPrint p;
    ASSERT_EQ(p.getPrinterName(), "qa4");
    EXPECT_TRUE(p.media().empty());
    const auto list = p.mediaList();
    auto named = [&](const std::string& prefix) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const auto& m) { return m.name.rfind(prefix, 0) == 0; });
        return it == list.end() ? std::string() : it->name;
    };
    const std::string a3 = named("iso_a3");
    ASSERT_FALSE(a3.empty());
    ASSERT_FALSE(named("iso_a4").empty());

    // The queue's A3 with its printable area: 12 pt and 18 pt in at 300 dpi.
    p.setMedia(a3);
    EXPECT_EQ(p.media(), a3);
    EXPECT_DOUBLE_EQ(p.rawPaperWidth(), 297);
    EXPECT_DOUBLE_EQ(p.rawPaperHeight(), 420);
    EXPECT_EQ(p.pixelwidth, 3508);
    EXPECT_EQ(p.pixelheight, 4961);
    EXPECT_EQ(p.xmargin, 50);
    EXPECT_EQ(p.ymargin, 75);

    // The job is the A3 paper and asks the queue for A3.
    ASSERT_NE(p.start(), nullptr) << p.lasterror;
    p.PrintPageBitmap(printPattern(40, 40), 4, 4);
    ASSERT_TRUE(p.finish()) << p.lasterror;
    const std::vector<std::string> jobs = cups->waitJobs("qa4", 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string info = peer({"pdfinfo", jobs[0]}, home->path());
    EXPECT_NE(info.find("842 x 1191 pts (A3)"), std::string::npos) << info;
    const std::string options = cups->jobOptions(jobs[0]);
    EXPECT_NE(options.find("media=" + a3), std::string::npos) << options;

    // Another queue starts from its own default paper; a paper it does not offer leaves it.
    p.setPrinterName("qa3");
    EXPECT_TRUE(p.media().empty());
    p.setMedia("na_index-4x6_4x6in");
    EXPECT_DOUBLE_EQ(p.rawPaperWidth(), 297);
    EXPECT_DOUBLE_EQ(p.rawPaperHeight(), 420);
    EXPECT_EQ(p.media(), a3);
}

// A queue that takes a job and then fails it in its backend: the job was not printed, and the
// caller hears why.
TEST_F(TPrintCupsTest, JobFailingInItsBackendIsReported) {
    struct Case {
        const char* policy;
        const char* says;
    };
    const Case cases[] = {
        {.policy = "abort-job", .says = "could not print"},
        {.policy = "stop-printer", .says = "is stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        const std::string queue = std::string("fail-") + c.policy;
        ASSERT_TRUE(cups->addFailingQueue(queue, capturePpd(300, false, 0, 0), c.policy))
            << cups->error();
        TPrint p;
        p.setPrinterName(queue);
        ASSERT_EQ(p.getPrinterName(), queue);
        ASSERT_NE(p.start(), nullptr) << p.lasterror;
        p.PrintPageBitmap(printPattern(20, 20), 2, 2);
        EXPECT_FALSE(p.finish());
        EXPECT_NE(p.lasterror.find(c.says), std::string::npos) << p.lasterror;
        // The backend's own words.
        EXPECT_NE(p.lasterror.find("jammed"), std::string::npos) << p.lasterror;
    }
}

// A test run as root starts the server as an unprivileged user, as every other user would run
// it; jobs still go through.
TEST_F(TPrintTest, PrintServerOfAnUnprivilegedUserTakesJobs) {
    PrivateCups cups(home->path(), "nobody");
    ASSERT_TRUE(cups.running()) << cups.error();
    std::ifstream status("/proc/" + std::to_string(cups.pid()) + "/status");
    std::string line;
    std::string uid;
    while (std::getline(status, line))
        if (line.rfind("Uid:", 0) == 0)
            uid = line;
    ASSERT_FALSE(uid.empty());
    EXPECT_EQ(uid.find("\t0\t"), std::string::npos) << uid;

    ASSERT_TRUE(cups.addQueue("qa4", capturePpd(300, false, 12, 18), true)) << cups.error();
    TPrint p;
    ASSERT_EQ(p.getPrinterName(), "qa4");
    EXPECT_EQ(p.xmargin, 50);
    ASSERT_NE(p.start(), nullptr) << p.lasterror;
    p.PrintPageBitmap(printPattern(20, 20), 2, 2);
    ASSERT_TRUE(p.finish()) << p.lasterror;
    const std::vector<std::string> jobs = cups.waitJobs("qa4", 1);
    ASSERT_EQ(jobs.size(), 1u);
    (void)peer({"qpdf", "--check", jobs[0]}, home->path());
}

} // namespace
} // namespace qv::test
