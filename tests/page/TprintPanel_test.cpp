#include "page/panels/TprintPanel.h"

#include "controls/ControlsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/OutputPeers.h"
#include "page/PrintPattern.h"
#include "page/TPrint.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/TposterPanel.h"
#include "page/panels/TprinterDialog.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Golden.h"
#include "support/PrivateCups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

constexpr int32_t grey = 0xA0A0A0;
constexpr int32_t white = 0xFFFFFF;

// The print panel on a page of its own, against a private print server with three queues: A4 at
// 300 dpi with printable-area margins (the default), A4 at 254 dpi (10 dots per mm) with none,
// and A3 at 600 dpi.
class TprintPanelTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        os->decimalseparator = ".";
        r_base::settings().EraseValue("preferences", "dpi");
        r_base::settings().EraseValue("settings", "current printer");
        cups = std::make_unique<PrivateCups>(home->path());
        ASSERT_TRUE(cups->running()) << cups->error();
        ASSERT_TRUE(cups->addQueue("qa4", capturePpd(300, false, 12, 18), true)) << cups->error();
        ASSERT_TRUE(cups->addQueue("q254", capturePpd(254, false, 0, 0), false)) << cups->error();
        ASSERT_TRUE(cups->addQueue("qa3", capturePpd(600, true, 6, 9), false)) << cups->error();
        // The printer outlives a test: start each from the queue and settings it names.
        TPrint& p = r_print::ensurePrint();
        p.flandscape = false;
        p.papers().trimMM = 5;
        p.papers().overlapMM = 10;
        p.setPrinterName("qa4");
        ASSERT_EQ(p.dpi(), 300);
    }
    void TearDown() override {
        panel.reset();
        furniture.reset();
        cups.reset();
        print->refresh();
        ControlsFixture::TearDown();
    }

    void makePanel(double w, double h) {
        furniture = std::make_unique<Tfurniture>();
        furniture->root->fwidth = w;
        furniture->root->fheight = h;
        panel = std::make_unique<TprintPanel>(nullptr);
        panel->setParent(form.get());
        panel->setBounds(0, 0, 300, panel->height());
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->root = furniture->root.get();
        panel->furniture = furniture.get();
        panel->sideItem = form.get();
        panel->refreshDpi();
    }
    std::vector<int32_t> dpiIds() const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < panel->dpiBox->count(); ++i)
            ids.push_back(panel->dpiBox->getID(i));
        return ids;
    }

    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<Tfurniture> furniture;
    std::unique_ptr<TprintPanel> panel;
    std::vector<std::string> messages;
};

TEST_F(TprintPanelTest, ResolutionsUpToThePrintersAndAStoredDpiOutsideThemTakes150) {
    r_base::settings().writeInteger("preferences", "dpi", 600);
    makePanel(210, 297);
    EXPECT_EQ(dpiIds(), (std::vector<int32_t>{150, 200, 300}));
    EXPECT_EQ(panel->dpi, 150);
    EXPECT_EQ(panel->dpiBox->getselId(), 150);
    print->setPrinterName("qa3");
    panel->refreshDpi();
    EXPECT_EQ(dpiIds(), (std::vector<int32_t>{150, 200, 300, 450, 600}));
}

TEST_F(TprintPanelTest, PosterModeOnlyForAPageMoreThanHalfAMillimetreLarger) {
    makePanel(210.4, 297.4);
    EXPECT_FALSE(panel->fposterMode);
    EXPECT_EQ(panel->posterPanel, nullptr);
    // Turned to landscape, the A4 page no longer fits.
    panel->landBox->setchecked(true);
    panel->doClick(panel->landBox);
    EXPECT_TRUE(print->landscape());
    EXPECT_TRUE(panel->fposterMode);
    ASSERT_NE(panel->posterPanel, nullptr);
    EXPECT_EQ(panel->posterPanel->pd.fcount, 2);
    EXPECT_TRUE(panel->trimEdit->visible());
    EXPECT_EQ(panel->trimEdit->gettext(), "5.00");
    EXPECT_EQ(panel->overLapEdit->gettext(), "10.00");
    // Back upright the page prints whole again; the poster panel stays while its sheets are
    // more than one (210.4 mm still needs two sheets of 210 mm), and goes on re-entering once
    // the page fits a single sheet.
    panel->landBox->setchecked(false);
    panel->doClick(panel->landBox);
    EXPECT_FALSE(panel->fposterMode);
    EXPECT_FALSE(panel->trimEdit->visible());
    panel->reenter();
    EXPECT_NE(panel->posterPanel, nullptr);
    furniture->root->fwidth = 200;
    furniture->root->fheight = 280;
    panel->reenter();
    EXPECT_EQ(panel->posterPanel, nullptr);
}

TEST_F(TprintPanelTest, TrimAndOverlapTakeOnlyNumbersOfZeroOrMore) {
    makePanel(420, 297);
    ASSERT_TRUE(panel->fposterMode);
    struct Case {
        const char* text;
        double overlap;
    };
    const Case cases[] = {{"12", 12}, {"abc", 12}, {"-3", 12}, {"", 12}, {"0", 0}, {"7.5", 7.5}};
    for (const Case& c : cases) {
        panel->overLapEdit->settext(c.text);
        panel->doClick(panel->overLapEdit);
        EXPECT_DOUBLE_EQ(print->papers().overlapMM, c.overlap) << c.text;
    }
    panel->trimEdit->settext("nan");
    panel->doClick(panel->trimEdit);
    EXPECT_DOUBLE_EQ(print->papers().trimMM, 5);
}

// An A3 landscape page on A4 paper with a 5 mm trim and 10 mm overlap: three sheets in one row,
// 5 to 205, 195 to 395 and 385 to 420 mm across. The 300 x 200 panel shows the page 280 x 198
// pixels from (10, 1) at 2/3 pixel per mm.
TEST_F(TprintPanelTest, PosterSheetsLaidOutLeftToRightAndAllSelected) {
    ASSERT_EQ(os->gp(20), 20);
    makePanel(420, 297);
    TposterPanel& pp = *panel->posterPanel;
    pp.setBounds(0, 0, 300, 200);
    ASSERT_TRUE(pp.updatePoster());
    ASSERT_EQ(pp.pd.fcount, 3);
    EXPECT_EQ(pp.box, (TRect{10, 1, 291, 200}));
    const TRect expected[] = {{13, 1, 148, 200}, {140, 1, 274, 200}, {267, 1, 291, 200}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pp.boxes[static_cast<std::size_t>(i)], expected[i]) << "sheet " << i + 1;
        EXPECT_EQ(pp.pd.getItem(i).colnum, i);
        EXPECT_TRUE(pp.pd.getSel(i));
    }
    EXPECT_FALSE(panel->allBut->enabled());
    EXPECT_TRUE(panel->noneBut->enabled());
    EXPECT_EQ(panel->printBut->caption(), "Print all 3 sheets");

    // Clicking the middle sheet (page x 300 mm) deselects it; clicking it again selects all.
    moveTo(10 + 200, 100);
    EXPECT_EQ(pp.hit, 1);
    down();
    up();
    EXPECT_FALSE(pp.pd.getSel(1));
    EXPECT_TRUE(panel->allBut->enabled());
    EXPECT_EQ(panel->printBut->caption(), "Print selected sheets");
    // A deselected sheet shows very light grey, a selected one white.
    app->processMessages();
    Bitmap s = shot();
    EXPECT_EQ(s.pixel(200, 30), 245 | (245 << 8) | (245 << 16));
    EXPECT_EQ(s.pixel(60, 30), white);
    // The whole panel in its own layout, for people to look at.
    form->setBounds(0, 0, 300, panel->height());
    panel->doResize(panel.get());
    (void)pp.updatePoster();
    app->processMessages();
    form->invalidate();
    app->processMessages();
    s = shot();
    EXPECT_TRUE(plat::gfx::saveImage((testOutputFolder() / "print_panel_poster.png").string(), s,
                                     plat::gfx::ImageFormat::Png));
    pp.setBounds(0, 0, 300, 200);
    ASSERT_TRUE(pp.updatePoster());
    moveTo(10 + 200, 100);
    down();
    up();
    moveTo(10 + 201, 100);
    down();
    up();
    EXPECT_TRUE(pp.pd.AllSelected());
    EXPECT_EQ(panel->printBut->caption(), "Print all 3 sheets");
    panel->doClick(panel->noneBut);
    EXPECT_FALSE(panel->printBut->enabled());
    EXPECT_EQ(pp.pd.getSelCount(), 0);
}

// A 380 x 500 mm poster on A4 at 10 dots per mm with no printable-area margins: two columns
// (5 to 205 and 195 to 380 mm) and two rows (495 to 208 and 218 to 0 mm up). The first sheet's
// 200 x 287 mm part lies from (50, 50) to (2050, 2920) dots; the last sheet's 185 x 218 mm part
// from (125, 395) to (1975, 2575), its visible cell from (175, 445). Trim marks run 20 to 100
// dots outside the part, only on the sides that meet a neighbour.
TEST_F(TprintPanelTest, SheetJobsCentreTheirPartWithTrimMarksTowardsNeighbours) {
    print->setPrinterName("q254");
    ASSERT_EQ(print->dpi(), 254);
    makePanel(380, 500);
    ASSERT_TRUE(panel->fposterMode);
    TposterPanel& pp = *panel->posterPanel;
    ASSERT_EQ(pp.pd.fcount, 4);
    pp.pd.setSel(1, false);
    pp.pd.setSel(2, false);
    Bitmap page = printPattern(3800, 5000);
    ASSERT_TRUE(pp.PrintBitmap(page, 10)) << pp.lasterror;
    const std::vector<std::string> jobs = cups->waitJobs("q254", 2);
    ASSERT_EQ(jobs.size(), 2u);
    const std::string dir = home->path();

    const Bitmap first = renderPdf(jobs[0], 254, dir);
    ASSERT_GE(first.width(), 2098);
    ASSERT_GE(first.height(), 2970);
    int32_t differ = 0;
    for (int32_t y = 50; y < 2920; y += 7)
        for (int32_t x = 50; x < 2050; x += 3)
            differ += first.pixel(x, y) != page.pixel(x, y);
    EXPECT_EQ(differ, 0) << "the first sheet's part";
    struct Probe {
        const char* name;
        int32_t x, y, colour;
    };
    const Probe firstProbes[] = {
        {"bottom mark left of the part", 0, 2920, grey},
        {"bottom mark ends 20 dots before the part", 29, 2920, grey},
        {"no mark within 20 dots", 30, 2920, white},
        {"trim-line mark left", 10, 2870, grey},
        {"bottom mark right of the part", 2070, 2920, grey},
        {"right mark above the part", 2050, 0, grey},
        {"right trim-line mark above", 2000, 29, grey},
        {"right mark below the part", 2050, 2945, grey},
        {"no top mark in the first row", 10, 50, white},
        {"no left mark in the first column", 50, 10, white},
    };
    for (const Probe& p : firstProbes)
        EXPECT_EQ(first.pixel(p.x, p.y), p.colour) << p.name;

    const Bitmap last = renderPdf(jobs[1], 254, dir);
    differ = 0;
    for (int32_t y = 395; y < 2575; y += 5)
        for (int32_t x = 125; x < 1975; x += 3)
            differ += last.pixel(x, y) != page.pixel(x - 125 + 1950, y - 395 + 2820);
    EXPECT_EQ(differ, 0) << "the last sheet's part";
    const Probe lastProbes[] = {
        {"top mark left", 25, 395, grey},
        {"top mark left end", 104, 395, grey},
        {"top mark gap", 105, 395, white},
        {"top trim-line mark", 30, 445, grey},
        {"top mark right", 2074, 395, grey},
        {"left mark above", 125, 295, grey},
        {"left trim-line mark below", 175, 2674, grey},
        {"left mark gap above", 125, 375, white},
        {"no bottom mark in the last row", 50, 2575, white},
        {"no right mark in the last column", 1975, 300, white},
    };
    for (const Probe& p : lastProbes)
        EXPECT_EQ(last.pixel(p.x, p.y), p.colour) << p.name;
}

TEST_F(TprintPanelTest, CopiesRepeatJobsAndEachSheetIsAJob) {
    makePanel(380, 500);
    ASSERT_TRUE(panel->fposterMode);
    ASSERT_EQ(panel->posterPanel->pd.fcount, 4);
    panel->posterPanel->pd.setSel(0, false);
    panel->posterPanel->pd.setSel(3, false);
    panel->copiesBox->setselid(3);
    panel->doClick(panel->copiesBox);
    ASSERT_EQ(panel->copies, 3);
    panel->dpi = 150;
    ASSERT_TRUE(panel->printPage()) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(cups->waitJobs("qa4", 6).size(), 6u);
    cups->waitIdle();
    EXPECT_EQ(cups->jobs("qa4").size(), 6u);
    EXPECT_EQ(r_base::settings().readInteger("preferences", "dpi", 0), 150);
}

// A page 0.4 mm larger than the paper prints whole, one job per copy, at the page's size from
// the paper's corner.
TEST_F(TprintPanelTest, NearlyFittingPagePrintsWholeOncePerCopy) {
    makePanel(210.4, 297.4);
    ASSERT_FALSE(panel->fposterMode);
    panel->copiesBox->setselid(2);
    panel->doClick(panel->copiesBox);
    panel->dpi = 300;
    ASSERT_TRUE(panel->printPage()) << (messages.empty() ? "" : messages.back());
    const std::vector<std::string> jobs = cups->waitJobs("qa4", 2);
    ASSERT_EQ(jobs.size(), 2u);
    (void)peer({"qpdf", "--check", jobs[1]}, home->path());
    const std::string info = peer({"pdfinfo", jobs[1]}, home->path());
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
}

TEST_F(TprintPanelTest, RefusedJobIsReportedToTheUser) {
    makePanel(200, 280);
    ASSERT_TRUE(cups->reject("qa4"));
    panel->dpi = 150;
    EXPECT_FALSE(panel->printPage());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Printing failed"), std::string::npos) << messages[0];
    cups->waitIdle();
    EXPECT_TRUE(cups->jobs("qa4").empty());
}

TEST_F(TprintPanelTest, PrinterSetUpChoosesQueuePaperAndOrientationForTheJobs) {
    makePanel(200, 150);
    TPrint& p = *print;
    TprinterDialog dlg(p);
    const std::vector<std::string> queues = p.printerList();
    const auto qa3 = std::find(queues.begin(), queues.end(), "qa3");
    ASSERT_NE(qa3, queues.end());
    std::vector<std::string> offered;
    std::string shown;
    hb->script([&] {
        // The dialog opens on the printer's queue; choosing another lists that queue's papers
        // with its default (A3) selected.
        shown = dlg.paperBox->gettext();
        dlg.printerBox->setselid(static_cast<int32_t>(qa3 - queues.begin()));
        dlg.doPrinterClick(dlg.printerBox);
        for (const auto& m : dlg.papers())
            offered.push_back(m.name.substr(0, 6));
        offered.push_back(dlg.paperBox->gettext());
        for (std::size_t i = 0; i < dlg.papers().size(); ++i)
            if (dlg.papers()[i].name.rfind("iso_a4", 0) == 0)
                dlg.paperBox->setselid(static_cast<int32_t>(i));
        dlg.landBox->setchecked(true);
        dlg.setModalResult(plat::ui::mrOk);
    });
    ASSERT_TRUE(dlg.run(10, 10));
    EXPECT_EQ(shown, "A4  (210 x 297mm)");
    EXPECT_EQ(offered, (std::vector<std::string>{"iso_a4", "iso_a3", "A3  (297 x 420mm)"}));

    // The queue's A4 at its 600 dpi, turned.
    EXPECT_EQ(p.getPrinterName(), "qa3");
    EXPECT_EQ(r_base::settings().readString("settings", "current printer", ""), "qa3");
    EXPECT_EQ(p.dpi(), 600);
    EXPECT_TRUE(p.landscape());
    EXPECT_DOUBLE_EQ(p.paperWidth(), 297);
    EXPECT_DOUBLE_EQ(p.paperHeight(), 210);

    panel->refreshDpi();
    panel->dpi = 150;
    ASSERT_TRUE(panel->printPage()) << (messages.empty() ? "" : messages.back());
    const std::vector<std::string> jobs = cups->waitJobs("qa3", 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string info = peer({"pdfinfo", jobs[0]}, home->path());
    EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(cups->jobOptions(jobs[0]).find("media=iso_a4"), std::string::npos)
        << cups->jobOptions(jobs[0]);
}

TEST_F(TprintPanelTest, JobFailingAfterTheQueueTookItIsReportedToTheUser) {
    ASSERT_TRUE(cups->addFailingQueue("jam", capturePpd(300, false, 0, 0), "abort-job"))
        << cups->error();
    print->setPrinterName("jam");
    makePanel(200, 280);
    panel->dpi = 150;
    EXPECT_FALSE(panel->printPage());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Printing failed"), std::string::npos) << messages[0];
}

} // namespace
} // namespace qv::test
