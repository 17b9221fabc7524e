#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/r_edit.h"
#include "controls/r_edit2.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/TestHome.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv::test {
namespace {

using namespace qv::test::x11;

struct Step : plat::TObject {
    std::function<void()> step;
    void run(plat::TObject*) {
        if (step)
            step();
    }
};

// The yes/no question on a real display: the pointer is put on "Yes", so a click of a mouse that
// did not move answers yes; a move to "No" and a click answers no.
TEST(ControlsOnX11, AQuestionAnsweredWithTheMouse) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    TestHome home;
    registerBitmapServices();
    plat::ui::Application app(*backend);
    os = new Tos();
    r_edit::initialization();
    {
        auto form = std::make_unique<plat::ui::TForm>(nullptr);
        form->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        form->setBounds(0, 0, 800, 600);
        app.setMainForm(form.get());
        auto* anchor = new Tbutton(form.get());
        anchor->setBounds(40, 40, 120, 24);
        anchor->setCaption("Delete layer");
        form->show();
        pumpFor(*backend, 300);

        Step yes;
        yes.step = [&] {
            (void)screenshot(server.display(), "controls_x11_question.png");
            (void)xdotool({"click", "1"});
        };
        (void)os->delay(500, {&yes, &Step::run});
        EXPECT_TRUE(AreYouSure(anchor, "Delete the layer Roads?"));

        TpopMessage2 pop;
        Step no;
        no.step = [&] {
            const TPoint p = pop.cancelBut->clientToScreen(
                {pop.cancelBut->width() / 2, pop.cancelBut->height() / 2});
            (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
            (void)xdotool({"mousemove", std::to_string(p.x + 1), std::to_string(p.y)});
            (void)xdotool({"click", "1"});
        };
        (void)os->delay(500, {&no, &Step::run});
        EXPECT_FALSE(pop.areYouSure(anchor, "Delete the layer Roads?"));
        app.setMainForm(nullptr);
        form.reset();
    }
    r_edit::finalization();
    r_base::finalization();
}

} // namespace
} // namespace qv::test
