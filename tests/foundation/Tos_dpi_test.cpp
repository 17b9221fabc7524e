/*
 * Checks how the services object turns monitor facts into scaling factors, and how those factors
 * act on pixels, font sizes and millimetres. The fixtures differ in when a monitor arrives:
 * present from the start, swapped in later, lacking a physical size, or absent until an
 * application is attached. Tests write the factors straight into the object's fields, so a
 * measurement has to be renewed before the fields are set. The monitor list passes its changes on
 * through an event, which the services object needs to keep its own screen information current.
 */
#include "FoundationFixture.h"
#include "UiFixture.h"

#include "foundation/TQVhintWindow.h"
#include "foundation/TfontMan.h"
#include "foundation/TmyMonitors.h"
#include "foundation/r_Font.h"
#include "foundation/r_Monitors.h"
#include "platform/base/DelphiMath.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace qv::test::Tos_dpi_test {
namespace {

using namespace plat::ui;

// The size in millimetres stays that of 96 pixels per inch whatever rawDpi says: 508 mm is 20
// inches, and 1920 / 20 is 96. A result of 144 can therefore come from the raw DPI alone.
MonitorInfo plainMonitor(int32_t rawDpi) {
    return monitorOf({0, 0, 1920, 1080}, rawDpi, 508, 285.75, "Plain");
}

class Scaling : public UiFixture {
protected:
    // Measures the DPI again on a primary monitor of this raw DPI.
    void useDpi(int32_t rawDpi) {
        hb->setMonitors({plainMonitor(rawDpi)});
        // Clearing ffdpi makes the screenDPI call below take the new monitor's value; a DPI that
        // is already known would be kept.
        os->ffdpi = 0;
        os->fffontMagnification = 1;
        (void)os->screenDPI();
    }
    // The last row of the gp table leaves uiMagnify at 1.25, so it is put back before the base
    // fixture is taken down.
    void TearDown() override {
        uiMagnify = 1.0;
        UiFixture::TearDown();
    }
};

TEST_F(Scaling, GpConvertsDesignPixelsWithHalvesToEven) {
    struct Row {
        const char* name;
        int32_t dpi;
        double F; // userFontMagnification
        // Both signs scale by the size of the number: -1.25 takes 10 to 12.5, and 1.5 takes 10 to
        // 15.
        double A; // fauto
        // This one divides: 0.5 takes 10 to 20.
        double C; // screen correction
        double U; // uiMagnify
        std::vector<std::pair<double, int32_t>> gp;
        std::vector<std::pair<int32_t, int32_t>> shrink;
    };
    // Ties go to the even neighbour: at 144 DPI the factor is 1.5, so 3 gives 4.5 and then 4,
    // while 5 gives 7.5 and then 8. shrinkPixels undoes the DPI, the screen correction and
    // uiMagnify, but not the user's factor or fauto: 15 stays 15 under a user magnification of
    // 1.5.
    const Row rows[] = {
        {"96 DPI", 96, 1, 0, 1, 1, {{10, 10}, {7.5, 8}, {6.5, 6}, {0, 0}}, {{10, 10}}},
        {"144 DPI", 144, 1, 0, 1, 1, {{10, 15}, {3, 4}, {5, 8}, {1, 2}}, {{15, 10}, {3, 2}}},
        {"DPI below 96 counts as 96", 72, 1, 0, 1, 1, {{10, 10}}, {{10, 10}}},
        {"user magnification", 96, 1.5, 0, 1, 1, {{10, 15}, {3, 4}}, {{15, 15}}},
        {"Windows font scaling", 96, 1, -1.25, 1, 1, {{10, 12}, {2, 2}}, {{12, 12}}},
        {"design width", 96, 1, 1.5, 1, 1, {{10, 15}}, {{15, 15}}},
        {"screen correction", 96, 1, 0, 0.5, 1, {{10, 20}}, {{20, 10}}},
        {"unit magnification", 144, 1, 0, 1, 1.25, {{10, 19}, {2, 4}}, {{19, 10}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The correction of the previous row has to go before measuring, because screenDPI divides
        // by it.
        os->setcorrect(1);
        useDpi(r.dpi);
        os->userFontMagnification = r.F;
        os->fauto = r.A;
        os->setcorrect(r.C);
        uiMagnify = r.U;
        for (const auto& [in, out] : r.gp)
            EXPECT_EQ(os->gp(in), out) << "gp(" << in << ")";
        for (const auto& [in, out] : r.shrink)
            EXPECT_EQ(os->shrinkPixels(in), out) << "shrinkPixels(" << in << ")";
        EXPECT_EQ(os->growPixels(10), os->gp(10.0));
    }
}

TEST_F(Scaling, DpiIsMeasuredOnceUnlessForced) {
    // The font magnification follows from the measurement: 144 / 96 is 1.5.
    useDpi(144);
    EXPECT_DOUBLE_EQ(os->screenDPI(), 144);
    EXPECT_DOUBLE_EQ(os->fffontMagnification, 1.5);
    os->setMagnify(1.25);
    hb->setMonitors({plainMonitor(192)});
    EXPECT_DOUBLE_EQ(os->screenDPI(), 144); // not measured again
    EXPECT_DOUBLE_EQ(os->fontMagnification(), 1.25);
    // The correction divides the stored values on reading: 144 / 2 gives 72 dots per inch, and 6 /
    // 2 gives 3 pixels per millimetre.
    os->setcorrect(2);
    EXPECT_DOUBLE_EQ(os->screenDPI(), 72);
    os->fppmm = 6;
    EXPECT_DOUBLE_EQ(os->screenPPMM(), 3);
    // Forcing overrides everything set so far: the DPI reads 96 although 144 was measured and the
    // monitor now reports 192, and the correction of 2 reads as 1.
    os->forceDpi = 1;
    EXPECT_DOUBLE_EQ(os->screenDPI(), 96);
    EXPECT_DOUBLE_EQ(os->fffontMagnification, 1);
    EXPECT_DOUBLE_EQ(os->screenCorrection(), 1);
}

// The monitor is there from the start, so the test sees what construction measured, without a call
// to useDpi.
class At144 : public UiFixture {
protected:
    [[nodiscard]] std::vector<MonitorInfo> monitorList() const override {
        return {plainMonitor(144)};
    }
};

TEST_F(At144, ConstructionMeasuresTheDpi) {
    EXPECT_DOUBLE_EQ(os->RawScreenPpmm(), 144 / 25.4);
    // The raw DPI decides here, not the physical size, which would give 1920 / 508, about 3.78,
    // instead of 5.67.
    EXPECT_DOUBLE_EQ(os->fppmm, 144 / 25.4);
    EXPECT_DOUBLE_EQ(os->fontMagnification(), 1.5);
    EXPECT_EQ(os->gp(10), 15);
    EXPECT_EQ(os->gp(3), 4);
}

TEST_F(Scaling, FontSizesAreCutTowardZero) {
    struct Row {
        const char* name;
        std::string font;
        double factor;
        int32_t dpi;
        double height;
        int32_t expected;
    };
    // Sizes are cut, not rounded: 8 * 1.1 is 8.8 and gives 8, and at 144 DPI 8 * 1.1 * 1.5 is 13.2
    // and gives 13. The Tahoma and Lato rows keep a factor of 1, so their 5 % hangs on the font's
    // name.
    const Row rows[] = {
        {"factor 1.1", "Arial", 1.1, 96, 8, 8},
        {"factor 1.1 at 144 DPI", "Arial", 1.1, 144, 8, 13},
        {"just below a whole size", "Arial", 0.99, 96, 10, 9},
        {"Tahoma 5 % larger", "Tahoma", 1.0, 96, 20, 21},
        {"Lato 5 % larger", "Lato", 1.0, 96, 20, 21},
        {"another font", "Open Sans", 1.0, 96, 20, 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        useDpi(r.dpi);
        // The fields are assigned directly because setfontname replaces an unknown name with the
        // default font, which would tie the rows to the fonts at hand.
        os->ffontname = r.font;
        os->fontTypeFactor = r.factor;
        EXPECT_EQ(os->fontsize(r.height), r.expected);
    }
    useDpi(96);
    os->ffontname = "Arial";
    os->fontTypeFactor = 1;
    EXPECT_EQ(os->fontsize(), 8);
    os->userFontMagnification = 0.3;
    // The lower limit of 5 belongs to the call without a height; a given height is cut as it
    // comes, so 8 * 0.3 is 2.4 and gives 2.
    EXPECT_EQ(os->fontsize(8.0), 2);
    EXPECT_EQ(os->fontsize(), 5); // never below 5
    os->userFontMagnification = 1;
    // The automatic factor scales Arial sizes but not interface font sizes.
    os->fauto = -1.25;
    // 8 * 1.25 is 10, while the interface size on the next line stays 8 under the same fauto.
    EXPECT_EQ(os->ArialFontSize(8), 10);
    EXPECT_EQ(os->fontsize(1.0, 8), 8);
    os->fontTypeFactor = 2;
    EXPECT_EQ(os->ArialFontSize(9), 11); // 11.25 without the font's factor
}

TEST_F(Scaling, InterfaceFontAndStatus) {
    ASSERT_NE(fontman, nullptr);
    EXPECT_EQ(os->fontname(), fontman->getFontName(os->defFontName()));
    double topgap = 0;
    // fontfactor returns the factor and fills topgap through its reference; both have to match
    // what the services object stored for its current font.
    EXPECT_DOUBLE_EQ(os->fontTypeFactor, fontman->fontfactor(os->fontname(), topgap));
    EXPECT_DOUBLE_EQ(os->fontTypeTopFactor, topgap);

    const std::string def = os->fontname();
    os->setfontname("No Such Font At All");
    EXPECT_EQ(os->fontname(), def);
    // Needs at least one font in the list.
    const std::string other = fontman->fonts()[0];
    os->setfontname(other);
    EXPECT_EQ(os->fontname(), other);
    // A size for another font leaves the interface font as it was.
    const double factor = os->fontTypeFactor;
    (void)os->fontsize(def, 9);
    EXPECT_EQ(os->fontname(), other);
    EXPECT_DOUBLE_EQ(os->fontTypeFactor, factor);

    struct Status {
        std::vector<TObject*> senders;
        void on(TObject* s) { senders.push_back(s); }
    } status;
    os->onStatus = {&status, &Status::on};
    os->setstatus("Drawing");
    EXPECT_EQ(os->status(), "Drawing");
    ASSERT_EQ(status.senders.size(), 1u);
    EXPECT_EQ(status.senders[0], os);
}

TEST_F(Scaling, PixelsFromMillimetres) {
    os->setcorrect(1);
    os->fppmm = 3.78;
    // A length above zero gives at least one pixel, although 0.01 * 3.78 is far below a half; zero
    // itself stays zero.
    EXPECT_EQ(os->pixels(0.01), 1);
    EXPECT_EQ(os->pixels(0), 0);
    EXPECT_EQ(os->pixels(10), 38);
    // Halving the correction doubles the density, so 10 mm is 75.6 pixels and rounds to 76.
    os->setcorrect(0.5);
    EXPECT_DOUBLE_EQ(os->screenPPMM(), 7.56);
    EXPECT_EQ(os->pixels(10), 76);
}

// Beta's DPI and its size disagree on purpose: 120 DPI would be 4.72 pixels per millimetre, while
// 1280 / 338.7 is 3.78. This shows which of the two a result was built from.
class TwoMonitors : public UiFixture {
protected:
    [[nodiscard]] std::vector<MonitorInfo> monitorList() const override {
        return {monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Alpha"),
                monitorOf({1920, 0, 3200, 1024}, 120, 338.7, 270.9, "Beta", false, 2)};
    }
};

TEST_F(TwoMonitors, ListedByFullNameAndFoundAgainAfterRenumbering) {
    TmyMonitors& m = *os->monitors;
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.name(1), "Beta");
    EXPECT_EQ(m.fullname(0), "1 Alpha  (1920 x 1080)");
    EXPECT_EQ(m.fullname(1), "2 Beta  (1280 x 1024)");
    // An index off either end reads the first monitor, here 5 and, on the next line, -1.
    EXPECT_EQ(m.fullname(5), m.fullname(0));
    EXPECT_EQ(m.name(-1), "Alpha");
    EXPECT_TRUE(m.item(0).primary);
    EXPECT_FALSE(m.item(1).primary);
    EXPECT_EQ(m.item(1).dpi, 120);
    EXPECT_EQ(r_Monitors::getdPI(m.item(1).handle), 120);
    // A handle that belongs to no monitor gives the default of 96.
    EXPECT_EQ(r_Monitors::getdPI(99), 96);
    // Each monitor shown unscaled has the factor 1, whatever its size.
    EXPECT_DOUBLE_EQ(m.item(1).scalefactor, 1);
    EXPECT_EQ(m.item(1).rawwidth, 1280);

    struct Row {
        const char* name;
        std::string fullName;
        int32_t expected;
    };
    // The leading number is left out of the comparison, since monitors can be renumbered between
    // runs. A name that matches nothing gives 0, which a caller cannot tell from a real match on
    // the first monitor.
    const Row rows[] = {
        {"exact", "2 Beta  (1280 x 1024)", 1},
        {"renumbered", "1 Beta  (1280 x 1024)", 1},
        {"renumbered first", "3 Alpha  (1920 x 1080)", 0},
        {"unknown", "2 Gamma  (800 x 600)", 0},
        {"no number", "Beta  (1280 x 1024)", 1},
        {"empty", "", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(m.findFromFullName(r.fullName), r.expected) << r.name;
}

TEST_F(TwoMonitors, CurrentMonitorFeedsTheScreenInformation) {
    TmyMonitors& m = *os->monitors;
    struct Changes {
        int n = 0;
        void on(TObject*) { ++n; }
    } changes;
    // While the counter takes the place of this handler, the services object hears of no change;
    // the handler goes back in at the end.
    const TNotifyEvent wired = m.onChange;
    m.onChange = {&changes, &Changes::on};
    EXPECT_EQ(m.widthPx(), 1920);
    m.setIndex(1);
    EXPECT_EQ(changes.n, 1);
    EXPECT_EQ(m.widthPx(), 1280);
    EXPECT_EQ(m.screenInfo().pixelWidth(), 1280);
    EXPECT_EQ(m.screenInfo().pixelHeight(), 1024);
    EXPECT_DOUBLE_EQ(m.screenInfo().mmwidth(), 338.7);
    EXPECT_DOUBLE_EQ(m.screenInfo().ppmm(), 1280 / 338.7);
    EXPECT_DOUBLE_EQ(m.screenInfo().fontMagnifier(), 1);
    EXPECT_EQ(m.screenInfo().px(10), plat::round32(10 * 1280 / 338.7));
    // An index beyond the list raises the event and keeps the facts.
    m.setIndex(7);
    EXPECT_EQ(changes.n, 2);
    EXPECT_EQ(m.screenInfo().pixelWidth(), 1280);
    // widthPx looks up index 7 and falls back to the first monitor, while screenInfo still
    // describes Beta, so the two can disagree after such a call.
    EXPECT_EQ(m.widthPx(), 1920);

    // A refresh that loses the current monitor falls back to the first.
    m.setIndex(1);
    hb->setMonitors({monitorOf({0, 0, 2560, 1440}, 96, 597, 336, "Wide")});
    m.refresh();
    EXPECT_EQ(m.currentIndex(), 0);
    // Selecting Beta again raised the third event and the refresh the fourth.
    EXPECT_EQ(changes.n, 4);
    EXPECT_EQ(m.screenInfo().pixelWidth(), 2560);

    // The services object's screen information follows the change event.
    m.onChange = wired;
    // Index 0 is already current, yet setting it raises the event again, and that is what brings
    // the services object up to date.
    m.setIndex(0);
    EXPECT_EQ(os->fscreenInfo->pixwidth, 2560);
    EXPECT_DOUBLE_EQ(os->fscreenInfo->ppmm, 2560 / 597.0);
}

TEST_F(TwoMonitors, BoxesAreAtLeast500By400) {
    hb->setMonitors({monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Alpha"),
                     monitorOf({1920, 100, 2220, 300}, 96, 80, 50, "Tiny", false, 2)});
    os->monitors->refresh();
    // Tiny is 300 by 200 pixels. Its top left corner stays and the box grows right and down: 1920
    // + 500 is 2420, and 100 + 400 is 500.
    EXPECT_EQ(os->monitors->box(1), (TRect{1920, 100, 2420, 500}));
    EXPECT_EQ(os->monitors->box(0), (TRect{0, 0, 1920, 1080}));
    EXPECT_EQ(os->monitors->box(9), os->monitors->box(0));
    EXPECT_EQ(r_Monitors::getMonitorRect(1), (TRect{1920, 100, 2420, 500}));
}

// With a size of zero millimetres, pixels divided by size would be infinite, so the density has to
// come from the DPI: 120 / 25.4 is about 4.72, and 10 mm is 47 pixels.
class NoPhysicalSize : public UiFixture {
protected:
    [[nodiscard]] std::vector<MonitorInfo> monitorList() const override {
        return {monitorOf({0, 0, 1920, 1080}, 120, 0, 0, "Projector")};
    }
};

TEST_F(NoPhysicalSize, MonitorWithoutMillimetresUsesItsDpi) {
    const double ppmm = 120 / 25.4;
    EXPECT_DOUBLE_EQ(os->monitors->screenInfo().ppmm(), ppmm);
    EXPECT_TRUE(std::isfinite(os->fscreenInfo->ppmm));
    EXPECT_NEAR(os->fscreenInfo->ppmm, ppmm, 1e-9);
    EXPECT_DOUBLE_EQ(os->RawScreenPpmm(), ppmm);
    EXPECT_EQ(os->fscreenInfo->px(10), plat::round32(10 * ppmm));
}

using WithoutApplication = FoundationFixture;

TEST_F(WithoutApplication, EmptyMonitorListAndDefaults) {
    TmyMonitors& m = *os->monitors;
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.widthPx(), 1920);
    // Without monitors there is no first one to fall back on, so a fixed box answers for every
    // index asked here.
    EXPECT_EQ(m.box(0), (TRect{0, 0, 1920, 960}));
    EXPECT_EQ(m.box(4), (TRect{0, 0, 1920, 960}));
    EXPECT_EQ(m.fullname(0), "");
    EXPECT_EQ(m.findFromFullName("1 Anything  (1 x 1)"), 0);
    EXPECT_EQ(r_Monitors::getMonitorRect(0), (TRect{0, 0, 1920, 960}));
    // Scaling works before any monitor was taken.
    EXPECT_DOUBLE_EQ(os->fontMagnification(), 1);
    EXPECT_EQ(os->gp(10), 10);
    EXPECT_DOUBLE_EQ(os->screenDPI(), 96);
    EXPECT_FALSE(os->attachedApplication());
    // Queries without an application answer quietly.
    EXPECT_FALSE(os->getabort());
    EXPECT_FALSE(os->isShiftKeyDown());
    EXPECT_FALSE(os->isEditActive());
    // There is no result to compare; the call just has to return without an application.
    os->ClearNull();
}

TEST_F(WithoutApplication, JoinsAnApplicationMadeLater) {
    // The backend is declared before both applications, so it outlives them.
    plat::backend::HeadlessBackend hb({plainMonitor(144)});
    auto app = std::make_unique<Application>(hb);
    EXPECT_FALSE(app->onMessage.assigned());
    os->attachApplication();
    EXPECT_TRUE(os->attachedApplication());
    EXPECT_TRUE(app->onMessage == TMessageEvent(os, &Tos::MsgHandler));
    EXPECT_TRUE(app->hintWindowClass() == hintWindowClassOf<TQVhintWindow>());
    // Attaching also sets up the cursors: number 12 must no longer be one of the standard shapes.
    EXPECT_FALSE(hb.standardShape(app->screen().cursors(12)).has_value());
    EXPECT_DOUBLE_EQ(os->screenDPI(), 144);
    EXPECT_EQ(os->gp(10), 15);
    EXPECT_DOUBLE_EQ(os->RawScreenPpmm(), 144 / 25.4);
    EXPECT_EQ(os->monitors->count(), 1);
    EXPECT_EQ(os->monitors->fullname(0), "1 Plain  (1920 x 1080)");
    os->attachApplication(); // a second call changes nothing
    EXPECT_TRUE(app->onMessage == TMessageEvent(os, &Tos::MsgHandler));
    // The application may go first; the services object then leaves it alone, and joins the
    // next one whole.
    app.reset();
    auto next = std::make_unique<Application>(hb);
    // Having been attached once must not stop this call: the handlers have to be set on the new
    // application as well.
    os->attachApplication();
    EXPECT_TRUE(next->onMessage == TMessageEvent(os, &Tos::MsgHandler));
    EXPECT_TRUE(next->hintWindowClass() == hintWindowClassOf<TQVhintWindow>());
    EXPECT_TRUE(next->onShowHint == TShowHintEvent(os, &Tos::doShowHint));
    // The application goes before the fixture is taken down, so the services object ends without
    // one, as it began.
    next.reset();
}

} // namespace
} // namespace qv::test::Tos_dpi_test
