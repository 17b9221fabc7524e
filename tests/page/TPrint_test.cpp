#include "page/TPrint.h"

#include "foundation/TQVini.h"
#include "foundation/UiFixture.h"
#include "foundation/r_base.h"
#include "page/OutputPeers.h"
#include "page/PrintPattern.h"
#include "page/TPDF.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/draw/TbitMan.h"
#include "support/PrivateCups.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A driver that gives its papers in whole points (A4 as 595 x 842 points, 209.9 x 297 mm): the
// named paper keeps its standard size, and so do new pages and the papers listed.
TEST_F(TPrintCupsTest, ANamedPaperGivenInWholePointsIsItsStandardSize) {
    std::string ppd = capturePpd(300, false, 0, 0);
    for (std::size_t at = ppd.find("595.28 841.89"); at != std::string::npos;
         at = ppd.find("595.28 841.89", at))
        ppd.replace(at, 13, "595 842");
    ASSERT_TRUE(cups->addQueue("points", ppd, false)) << cups->error();
    TPrint p;
    p.setPrinterName("points");
    ASSERT_EQ(p.getPrinterName(), "points");
    EXPECT_DOUBLE_EQ(p.rawPaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.rawPaperHeight(), 297);
    EXPECT_EQ(p.pixelwidth, 2480);
    EXPECT_EQ(p.pixelheight, 3508);
    const auto list = p.mediaList();
    const auto a4 = std::find_if(list.begin(), list.end(),
                                 [](const auto& m) { return m.name.rfind("iso_a4", 0) == 0; });
    ASSERT_NE(a4, list.end());
    EXPECT_DOUBLE_EQ(a4->widthMM, 210);
    EXPECT_DOUBLE_EQ(a4->heightMM, 297);
}

// A paper drawn in bands is the paper drawn whole: the same dots, with no band held larger than
// the limit.
TEST_F(TPrintCupsTest, APaperDrawnInBandsIsThePaperDrawnWhole) {
    TPrint p;
    ASSERT_EQ(p.getPrinterName(), "qa4");
    // 100 x 60 mm at 300 dpi, and a frame of lines across it.
    const Bitmap page = printPattern(1181, 709);
    auto draw = [&](plat::gfx::Canvas& c) {
        p.PrintPageBitmap(page, 100, 60);
        c.pen().setColor(0x0000FF);
        c.moveTo(100, 20);
        c.lineTo(2300, 3400);
        c.moveTo(20, 3000);
        c.lineTo(2400, 3000);
    };
    ASSERT_TRUE(p.printSheet(draw)) << p.lasterror;
    // A limit of 1 MB: bands of 140 rows of the 2480-dot paper.
    p.maxBMsize = 1048576;
    int bands = 0;
    ASSERT_TRUE(p.printSheet([&](plat::gfx::Canvas& c) {
        ++bands;
        const Bitmap* band = c.handle()->bitmap();
        ASSERT_NE(band, nullptr);
        EXPECT_LE(band->sizeBytes(), p.maxBMsize);
        draw(c);
    })) << p.lasterror;
    EXPECT_EQ(bands, (3508 + 139) / 140);
    // The whole paper cannot be had at once under that limit: refused, and said why.
    EXPECT_EQ(p.start(), nullptr);
    EXPECT_NE(p.lasterror.find("2480 x 3508 dots"), std::string::npos) << p.lasterror;
    EXPECT_FALSE(p.isPrinting());

    const std::vector<std::string> jobs = cups->waitJobs("qa4", 2);
    ASSERT_EQ(jobs.size(), 2u);
    const std::string dir = home->path();
    const Bitmap whole = renderPdf(jobs[0], 300, dir);
    const Bitmap banded = renderPdf(jobs[1], 300, dir);
    ASSERT_EQ(whole.width(), banded.width());
    ASSERT_EQ(whole.height(), banded.height());
    int32_t differ = 0;
    for (int32_t y = 0; y < whole.height(); ++y)
        for (int32_t x = 0; x < whole.width(); ++x)
            differ += whole.pixel(x, y) != banded.pixel(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(banded.pixel(1200, 3000), 0x0000FF) << "the line across the bands";
}

// A0 at 600 dpi is 19866 x 28087 dots, 1.6 GB as one bitmap: the whole sheet is refused before
// anything is allocated, and the sheet is printed in bands that the print limit allows.
TEST_F(TPrintCupsTest, AnA0PaperAt600DpiPrintsInBands) {
    std::string ppd = capturePpd(600, false, 0, 0);
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"595.28 841.89", "2383.94 3370.39"}, {"A4", "A0"}})
        for (std::size_t at = ppd.find(from); at != std::string::npos; at = ppd.find(from, at))
            ppd.replace(at, from.size(), to);
    ASSERT_TRUE(cups->addQueue("qa0", ppd, false)) << cups->error();
    TPrint p;
    p.setPrinterName("qa0");
    ASSERT_EQ(p.getPrinterName(), "qa0");
    ASSERT_EQ(p.dpi(), 600);
    ASSERT_EQ(p.pixelwidth, 19866);
    ASSERT_EQ(p.pixelheight, 28087);
    EXPECT_EQ(p.start(), nullptr);
    EXPECT_NE(p.lasterror.find("19866 x 28087 dots"), std::string::npos) << p.lasterror;

    // A 20 x 20 mm picture at the paper's corner.
    const Bitmap page = printPattern(472, 472);
    int bands = 0;
    ASSERT_TRUE(p.printSheet([&](plat::gfx::Canvas& c) {
        ++bands;
        EXPECT_LE(c.handle()->bitmap()->sizeBytes(), p.maxBMsize);
        p.PrintPageBitmap(page, 20, 20);
    })) << p.lasterror;
    // Bands of at most 200 MB: 3518 rows of 59600 bytes.
    EXPECT_GE(bands, 8);
    const std::vector<std::string> jobs = cups->waitJobs("qa0", 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string dir = home->path();
    EXPECT_NE(peer({"pdfinfo", jobs[0]}, dir).find("2384 x 3370 pts (A0)"), std::string::npos);
    // The bands are the page's pictures, top to bottom, the paper's width and its whole height.
    std::istringstream list(peer({"pdfimages", "-list", jobs[0]}, dir));
    std::string line;
    int32_t rows = 0;
    int images = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string pageNo, num, type;
        int32_t width = 0, height = 0;
        if (fields >> pageNo >> num >> type >> width >> height && type == "image") {
            ++images;
            EXPECT_EQ(width, 19866);
            rows += height;
        }
    }
    EXPECT_EQ(images, bands);
    EXPECT_EQ(rows, 28087);
}

// The cups-pdf driver (a PostScript printer whose PPD names A4 as 595 x 842 points) prints the page
// through CUPS' own filters and Ghostscript: the new page is A4 and the printed PDF shows the
// page at its true size.
TEST_F(TPrintCupsTest, ThePagePrintedThroughTheCupsPdfDriverIsAtTrueScale) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the cups-pdf driver prints only for a print server run as root";
    ASSERT_TRUE(cups->addPdfQueue("pdf")) << cups->error();
    TPrint& p = r_print::ensurePrint();
    p.setPrinterName("pdf");
    ASSERT_EQ(p.getPrinterName(), "pdf");
    EXPECT_DOUBLE_EQ(p.rawPaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.rawPaperHeight(), 297);
    const auto media = p.mediaList();
    const auto a4 = std::find_if(media.begin(), media.end(),
                                 [](const auto& m) { return m.name.rfind("iso_a4", 0) == 0; });
    ASSERT_NE(a4, media.end());
    EXPECT_DOUBLE_EQ(a4->widthMM, 210);
    // A new page is the paper turned to landscape.
    Tfurniture f;
    EXPECT_DOUBLE_EQ(f.root->fwidth, 297);
    EXPECT_DOUBLE_EQ(f.root->fheight, 210);

    // A portrait page with a black frame 100 mm wide and 150 mm high, 20 mm in from its corner.
    f.root->fwidth = 180;
    f.root->fheight = 250;
    Tpageitem& frame = *f.root->getItem(f.root->add(piPanel));
    frame.leftmm = 20;
    frame.topmm = 20;
    frame.fwidth = 100;
    frame.fheight = 150;
    frame.linecolour = 0;
    frame.linewidth = 0.3;
    TpageMacro print;
    print.command = 101;
    print.target = "pdf";
    ASSERT_TRUE(f.doMacro(print)) << f.lasterror;
    // The driver writes its file as it goes: read it once the server has nothing left to do.
    cups->waitIdle();
    const std::vector<std::string> jobs = cups->waitJobs("pdf", 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string dir = home->path();
    EXPECT_NE(peer({"pdfinfo", jobs[0]}, dir).find("595 x 842 pts (A4)"), std::string::npos);

    // The frame's edges on the printed paper, at 600 dpi: the centres of the dark runs along a
    // row and a column through the frame.
    const Bitmap paper = renderPdf(jobs[0], 600, dir);
    const double dots = 600 / 25.4;
    auto edges = [&](bool across, double atMM) {
        std::vector<double> centres;
        double sum = 0;
        double weighted = 0;
        const auto fixed = static_cast<int32_t>(std::lround(atMM * dots));
        const int32_t n = across ? paper.width() : paper.height();
        for (int32_t i = 0; i <= n; ++i) {
            int ink = 0;
            if (i < n) {
                const int32_t c = across ? paper.pixel(i, fixed) : paper.pixel(fixed, i);
                ink = 255 - std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
            }
            if (ink >= 96) {
                sum += ink;
                weighted += ink * static_cast<double>(i);
            } else if (sum > 0) {
                centres.push_back(weighted / sum / dots);
                sum = weighted = 0;
            }
        }
        return centres;
    };
    const std::vector<double> columns = edges(true, 95);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_NEAR(columns[1] - columns[0], 100, 0.1 + 0.1);
    const std::vector<double> rows = edges(false, 70);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1] - rows[0], 150, 0.15 + 0.1);
    // From the paper's corner, as the page was laid out.
    EXPECT_NEAR(columns[0], 20, 0.3);
    EXPECT_NEAR(rows[0], 20, 0.3);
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
