/*
 * Exercises the link control and the wait manager through a headless backend: clicks are fed in at
 * screen points and the result is read from properties or from the pixels of a screen shot. The
 * fixture swaps the shell runner for one that records each command line in opened, so a click can
 * be judged without starting a program. The wait manager tests share the global fwaitman, which
 * waitMan() fills on first use, so the order of show, hide and shutdown calls in them matters.
 */
#include "ControlsFixture.h"

#include "controls/ThyperLink.h"
#include "controls/TwaitMan.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::test::ThyperLink_test {
namespace {

using namespace plat::ui;
using Argv = std::vector<std::string>;

class LinkAndWaitTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The runner captures this and writes into opened, so it must not outlive the fixture;
        // TearDown replaces it with an empty one before the base class is taken down.
        Tos::setShellRunner([this](const Argv& argv) {
            opened.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        Tos::setShellRunner({});
        ControlsFixture::TearDown();
    }
    std::vector<Argv> opened;
};

// Target for the link's onLink method pointer; it counts the calls and keeps the last sender.
struct Links : plat::TObject {
    int n = 0;
    plat::TObject* sender = nullptr;
    void link(plat::TObject* s) {
        ++n;
        sender = s;
    }
};

TEST_F(LinkAndWaitTest, AddressTextAndSize) {
    auto* bare = new ThyperLink(form.get());
    bare->setBounds(10, 10, 5, 5);
    bare->setAddress("https://example.org/maps");
    EXPECT_EQ(bare->caption(), "https://example.org/maps");
    EXPECT_EQ(bare->height(), os->gp(20));
    const int32_t addressWidth = bare->width();

    auto* named = new ThyperLink(form.get());
    named->setBounds(10, 40, 5, 5);
    named->setCaption("Maps");
    // The caption is already set here, so the address must leave it alone; bare had none and took
    // the address as its text. Both controls are resized to their text, whatever width setBounds
    // gave.
    named->setAddress("https://example.org/maps");
    EXPECT_EQ(named->caption(), "Maps");
    EXPECT_EQ(named->faddress, "https://example.org/maps");
    EXPECT_GT(named->width(), 10);
    EXPECT_LT(named->width(), addressWidth);
    EXPECT_EQ(named->font().color(), 0xFF0000);
    EXPECT_EQ(named->cursor(), crHandPoint);

    // The text is drawn blue on the dialog colour.
    app->processMessages();
    const plat::gfx::Bitmap s = shot();
    int blue = 0;
    int back = 0;
    for (int32_t y = 40; y < 40 + named->height(); ++y)
        for (int32_t x = 10; x < 10 + named->width(); ++x) {
            const int32_t c = s.pixel(x, y);
            // Colours keep blue in the high byte and red in the low one. The font colour 0xFF0000
            // has blue 255 and red 0 and counts; white has red 255 and does not.
            blue += ((c >> 16) & 0xFF) > 0xC0 && (c & 0xFF) < 0x60;
            back += c == (dlgColour & 0xFFFFFF);
        }
    EXPECT_GT(blue, 10);
    EXPECT_GT(back, named->width() * named->height() / 2);

    // Disabled by its owner it is drawn grey, and blue again once enabled.
    auto countInk = [&](bool wantBlue) {
        const plat::gfx::Bitmap b = shot();
        int n = 0;
        for (int32_t y = 40; y < 40 + named->height(); ++y)
            for (int32_t x = 10; x < 10 + named->width(); ++x) {
                const int32_t c = b.pixel(x, y);
                const int r = c & 0xFF, g = (c >> 8) & 0xFF, bl = (c >> 16) & 0xFF;
                // Grey means three channels within 16 of each other and not too light: 0x808080
                // counts, while white fails the limit of 0xB0. Smoothed edge pixels that miss both
                // tests are ignored.
                n += wantBlue ? (bl > 0xC0 && r < 0x60)
                              : (std::abs(r - g) < 16 && std::abs(g - bl) < 16 && r < 0xB0);
            }
        return n;
    };
    named->setEnabled(false);
    app->processMessages();
    EXPECT_EQ(countInk(true), 0);
    EXPECT_GT(countInk(false), 10);
    named->setEnabled(true);
    app->processMessages();
    EXPECT_GT(countInk(true), 10);
}

TEST_F(LinkAndWaitTest, ClickOpensTheAddressUnlessThePageTakesIt) {
    auto* link = new ThyperLink(form.get());
    link->setBounds(10, 10, 5, 5);
    link->setAddress("https://example.org/help");
    // The bounds set above end before 15, so this click hits the link only because setAddress
    // enlarged it.
    hb->click(15, 15);
    app->processMessages();
    EXPECT_EQ(opened, (std::vector<Argv>{{"xdg-open", "https://example.org/help"}}));

    Links links;
    link->onLink = {&links, &Links::link};
    // Lets time pass so that the next click at the same point is a single click of its own and not
    // the second half of a double click.
    hb->advance(1000);
    hb->click(15, 15);
    app->processMessages();
    EXPECT_EQ(links.n, 1);
    EXPECT_EQ(links.sender, link);
    // Still the one entry from the first click: an assigned onLink replaces the opening of the
    // address.
    EXPECT_EQ(opened.size(), 1u);

    // Only web addresses and documents are opened.
    link->onLink = nullptr;
    link->setAddress("javascript:alert(1)");
    hb->advance(1000);
    hb->click(15, 15);
    app->processMessages();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LinkAndWaitTest, WaitManagerPercentAbortAndClear) {
    // The test needs to start without a wait manager, otherwise the next line would not show that
    // waitMan() creates one.
    ASSERT_EQ(fwaitman, nullptr);
    TwaitMan& w = waitMan();
    EXPECT_EQ(&waitMan(), &w);
    w.setpercent(42.6);
    EXPECT_DOUBLE_EQ(w.getPercent(), 42.6);
    // getPercent() keeps the fraction, percent() rounds it (42.6 gives 43), and os->percent()
    // reports the same rounded value.
    EXPECT_EQ(w.percent(), 43);
    EXPECT_EQ(os->percent(), 43);
    w.abort();
    EXPECT_TRUE(w.faborted);
    w.clear();
    EXPECT_EQ(w.getPercent(), 0);
    EXPECT_FALSE(w.faborted);
    w.abort();
    w.quit();
    EXPECT_FALSE(w.faborted);
    // The library's shutdown frees it (the leak check would find it otherwise).
    r_edit::finalization();
    EXPECT_EQ(fwaitman, nullptr);
    // Sets the library up again after the shutdown above, for the tests that follow. The reference
    // w is dead from the shutdown on and must not be used here.
    r_edit::initialization();
}

TEST_F(LinkAndWaitTest, MessageWindowCentredAndSizedToItsText) {
    app->setMainForm(form.get());
    TqvObject job;
    job.key = "Reading the survey file";
    TwaitMan& w = waitMan();
    w.doShow(&job);
    ASSERT_NE(w.ww, nullptr);
    TwaitWnd& win = *w.ww;
    EXPECT_EQ(win.caption(), job.key);
    EXPECT_TRUE(win.visible());
    EXPECT_EQ(win.formStyle(), TFormStyle::fsStayOnTop);
    // The canvas must carry the window's own font before measuring, or textWidth could answer for
    // another font and the sum with the 60 pixel margin would not match.
    win.canvas().font().assign(win.font());
    EXPECT_EQ(win.width(), win.canvas().textWidth(job.key) + 60);
    EXPECT_EQ(win.height(), 50);
    const TRect wa = app->screen().workAreaRect();
    // Halving odd sizes drops a half, so the two centres may differ by one pixel: a width of 241
    // gives 120.
    EXPECT_LE(std::abs(win.left() + win.width() / 2 - (wa.left + wa.right) / 2), 1);
    EXPECT_LE(std::abs(win.top() + win.height() / 2 - (wa.top + wa.bottom) / 2), 1);
    w.doHide();
    EXPECT_EQ(w.ww, nullptr);
    // Undone before the fixture releases the form, so that the application keeps no pointer to it.
    app->setMainForm(nullptr);
}

} // namespace
} // namespace qv::test::ThyperLink_test
