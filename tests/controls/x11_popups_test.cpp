#include "X11ControlsSession.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/Tinput.h"
#include "controls/TpickDate.h"
#include "controls/TstrEdit.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::x11_popups_test {
namespace {

using namespace qv::test::x11;

// Steps run one after another from inside the modal loops, each a given time after the one
// before.
struct Steps : plat::TObject {
    std::vector<std::pair<int, std::function<void()>>> list;
    std::size_t next = 0;
    void add(int ms, std::function<void()> f) { list.emplace_back(ms, std::move(f)); }
    void start() {
        next = 0;
        schedule();
    }
    void schedule() {
        if (next < list.size())
            (void)os->delay(list[next].first, {this, &Steps::run});
    }
    void run(plat::TObject*) {
        auto& f = list[next++].second;
        f();
        schedule();
    }
};

TPoint centre(const plat::ui::TControl& c) {
    return c.clientToScreen({c.width() / 2, c.height() / 2});
}
bool moveTo(TPoint p) {
    return xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
}

// The date box opens its picker below itself on a real display: a day is clicked with the
// mouse, the year is typed, OK is clicked. Opened again under a pointer that already rests on a
// day's cell, a click without moving picks that day. Then the memo pop-up takes typed lines and
// the text pop-up is confirmed with Enter.
TEST(PopupsOnX11, DatePickerMemoAndInput) {
    ControlsSession session(plat::Bounds(0, 0, 640, 480));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto& form = session.form;
    {
        auto* box = new TdateBox(form.get());
        box->setBounds(40, 40, 150, 22);
        box->asDate = true;
        box->dt = dateman->EncodeDateTime(2026, 3, 15, 0, 0, 0);
        auto* anchor = new Tbutton(form.get());
        anchor->setBounds(300, 40, 100, 24);
        anchor->setCaption("Caption");
        form->show();
        session.pump(300);

        TpickDate* picker = nullptr;
        TQVdlg* dlg = nullptr;
        TPoint day21;
        TPoint dlgAt;
        Steps s;
        s.add(500, [&] {
            dlg = dynamic_cast<TQVdlg*>(session.app->activeForm());
            ASSERT_NE(dlg, nullptr);
            picker = dynamic_cast<TpickDate*>(dlg->fwin);
            ASSERT_NE(picker, nullptr);
            dlgAt = {dlg->left(), dlg->top()};
            const TRect& c = picker->days[20];
            day21 = picker->clientToScreen({(c.left + c.right) / 2, (c.top + c.bottom) / 2});
            ASSERT_TRUE(moveTo(day21));
            ASSERT_TRUE(xdotool({"click", "1"}));
        });
        s.add(300, [&] {
            // The year by keys.
            ASSERT_TRUE(moveTo(centre(*picker->yrBox)));
            ASSERT_TRUE(xdotool({"click", "1"}));
            ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
            ASSERT_TRUE(xdotool({"type", "2031"}));
        });
        s.add(400, [&] {
            // Where the 21st is in March 2031, now shown.
            const TRect& c = picker->days[20];
            day21 = picker->clientToScreen({(c.left + c.right) / 2, (c.top + c.bottom) / 2});
            (void)screenshot(server.display(), "controls_x11_pick_date.png");
            ASSERT_TRUE(moveTo(centre(*dlg->okbut)));
            ASSERT_TRUE(xdotool({"click", "1"}));
        });
        s.start();
        ASSERT_TRUE(moveTo(centre(*box)));
        ASSERT_TRUE(xdotool({"click", "1"}));
        session.pump(5000,
                     [&] { return box->dt != dateman->EncodeDateTime(2026, 3, 15, 0, 0, 0); });
        EXPECT_EQ(dlgAt, (TPoint{40, 62}));
        EXPECT_EQ(dateman->SQLdatestampDT(box->dt), "2031-03-21");

        // Opened under a pointer that rests where March 2031's 21st will be: the first click,
        // without a move, picks it.
        ASSERT_TRUE(moveTo(day21));
        session.pump(200);
        Steps again;
        again.add(500, [&] { ASSERT_TRUE(xdotool({"click", "1"})); });
        again.add(300, [&] {
            auto* d = dynamic_cast<TQVdlg*>(session.app->activeForm());
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(moveTo(centre(*d->okbut)));
            ASSERT_TRUE(xdotool({"click", "1"}));
        });
        box->dt = dateman->EncodeDateTime(2031, 3, 2, 0, 0, 0);
        again.start();
        box->doClick(box);
        EXPECT_EQ(dateman->SQLdatestampDT(box->dt), "2031-03-21");

        // The memo pop-up: two typed lines come back joined by "|".
        TmemoEdit memo;
        std::string text = "North field";
        Steps m;
        m.add(500, [&] {
            ASSERT_TRUE(moveTo(centre(memo)));
            ASSERT_TRUE(xdotool({"click", "1"}));
            // The lines are set each with its line break: the end is the start of a new line.
            ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
            ASSERT_TRUE(xdotool({"type", "gate"}));
        });
        m.add(400, [&] {
            (void)screenshot(server.display(), "controls_x11_memo_edit.png");
            ASSERT_TRUE(moveTo(centre(*memo.okbut)));
            ASSERT_TRUE(xdotool({"click", "1"}));
        });
        m.start();
        EXPECT_TRUE(memo.execute(text, *anchor));
        EXPECT_EQ(text, "North field|gate");

        // The text pop-up below the button, typed and confirmed with Enter.
        std::string name;
        Steps in;
        in.add(500, [&] {
            ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
            ASSERT_TRUE(xdotool({"type", "Moss green"}));
        });
        in.add(300, [&] {
            (void)screenshot(server.display(), "controls_x11_input.png");
            ASSERT_TRUE(xdotool({"key", "Return"}));
        });
        in.start();
        EXPECT_TRUE(Input(anchor, "Save colour as", "name", name));
        EXPECT_EQ(name, "Moss green");
    }
}

} // namespace
} // namespace qv::test::x11_popups_test
