#include "X11ControlsSession.h"
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/r_edit.h"
#include "controls/r_edit2.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv::test::x11_question_test {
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
    ControlsSession session(plat::Bounds(0, 0, 800, 600));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto& form = session.form;
    {
        auto* anchor = new Tbutton(form.get());
        anchor->setBounds(40, 40, 120, 24);
        anchor->setCaption("Delete layer");
        form->show();
        session.pump(300);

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
    }
}

} // namespace
} // namespace qv::test::x11_question_test
