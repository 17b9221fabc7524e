#include "ControlsFixture.h"

#include "controls/TPopList2.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcolourPick.h"
#include "controls/TlistBox.h"
#include "controls/TsliderLite.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::ControlLooks_test {
namespace {

// The pictures below hold antialiased text: a pixel differs when a channel is off by more than
// 40, and at most 1 % of the pixels may differ.
void expectGolden(const plat::gfx::Bitmap& shot, const std::string& name) {
    const int64_t differing = goldenDifference(shot, name, 40);
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, static_cast<int64_t>(shot.width()) * shot.height() / 100);
}

class GoldenLooksTest : public ControlsFixture {};

// Light sliders: linear at 30 %, with one decimal and units, logarithmic with its ticks, mixed,
// disabled, and above its maximum.
TEST_F(GoldenLooksTest, LightSliders) {
    form->setBounds(0, 0, 260, 170);
    auto make = [&](int32_t row) {
        auto* s = new TsliderLite(form.get());
        s->setBounds(10, 8 + row * 26, 240, 18);
        return s;
    };
    make(0)->setPos(30);
    TsliderLite* dec = make(1);
    dec->max = 5;
    dec->units = " mm";
    dec->setPos(2);
    TsliderLite* log = make(2);
    log->logarithmic = true;
    log->min = 1;
    log->max = 1000;
    log->setPos(10);
    TsliderLite* mixed = make(3);
    mixed->setPos(70);
    mixed->setVarious(true);
    TsliderLite* off = make(4);
    off->setPos(45);
    off->setEnable(false);
    TsliderLite* high = make(5);
    high->allowHigher = true;
    high->setPos(250);
    app->processMessages();
    expectGolden(shot(), "controls_light_slider_golden.png");
}

TEST_F(GoldenLooksTest, ColourPickerWithUserColours) {
    // The library lives in the configuration folder, here the test's own home.
    os->setconfig(home->path());
    colourLibrary = new TcolourLibrary();
    colourLibrary->add("brick", 0x2040B0, 100);
    colourLibrary->add("pale sky", 0xFFC080, 40);
    auto p = std::make_unique<TcolourPick>(nullptr);
    p->setintensity(70);
    p->setcolour(p->determineColour(12, 3));
    p->oldColour = 0x00A000;
    p->oldIntensity = 100;
    plat::gfx::Bitmap picture;
    hb->script(
        [&] {
            auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
            ASSERT_NE(d, nullptr);
            app->processMessages();
            EXPECT_TRUE(hb->capture(*d, picture));
            d->setModalResult(plat::ui::mrCancel);
        },
        100);
    EXPECT_FALSE(p->execute(TRect{20, 20, 120, 40}));
    expectGolden(picture, "controls_colour_picker_golden.png");
    p.reset();
    r_colour::finalization();
}

TEST_F(GoldenLooksTest, PopUpList) {
    TPopList2 p(30, 40);
    p.caption = "Layers";
    for (const char* s : {"Roads", "Rivers", "Woodland", "Buildings", "Contours"})
        p.lb->add(s, 0);
    plat::gfx::Bitmap picture;
    hb->script([&] {
        app->processMessages();
        EXPECT_TRUE(hb->capture(p, picture));
        p.setModalResult(plat::ui::mrCancel);
    });
    EXPECT_FALSE(p.execute());
    expectGolden(picture, "controls_popup_list_golden.png");
}

} // namespace
} // namespace qv::test::ControlLooks_test
