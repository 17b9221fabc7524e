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

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::x11_popups_test {
namespace {

using namespace qv::test::x11;

// Steps run one after another from inside the modal loops, each once what it needs of the
// program's state holds. A step whose state does not come within the wait limit fails the test
// and presses Escape, so that the modal loop ends.
struct Steps : plat::TObject {
    struct Step {
        std::function<bool()> ready;
        std::function<void()> run;
    };
    std::vector<Step> list;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point since;
    void add(std::function<bool()> ready, std::function<void()> f) {
        list.push_back({std::move(ready), std::move(f)});
    }
    void start() {
        next = 0;
        since = std::chrono::steady_clock::now();
        schedule();
    }
    void schedule() {
        if (next < list.size())
            (void)os->delay(20, {this, &Steps::run});
    }
    void run(plat::TObject*) {
        if (!list[next].ready()) {
            if (std::chrono::steady_clock::now() - since > kWaitLimit) {
                ADD_FAILURE() << "step " << next << " never became ready";
                next = list.size();
                (void)xdotool({"key", "Escape"});
                return;
            }
            schedule();
            return;
        }
        auto& f = list[next++].run;
        f();
        since = std::chrono::steady_clock::now();
        schedule();
    }
};

// Whether the form is up on the X server, where clicks and keys reach it.
bool onScreen(const plat::ui::TWinControl* form) {
    return form && form->nativeWindow() != 0 &&
           windowInfo(form->nativeWindow(), "Map State") == "IsViewable";
}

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
        auto pickerIs = [&](const std::string& stamp) {
            return picker && dateman->SQLdatestampDT(picker->getDT()) == stamp;
        };
        s.add(
            [&] {
                dlg = dynamic_cast<TQVdlg*>(session.app->activeForm());
                picker = dlg ? dynamic_cast<TpickDate*>(dlg->fwin) : nullptr;
                return picker && picker->days.size() > 20 && onScreen(dlg);
            },
            [&] {
                dlgAt = {dlg->left(), dlg->top()};
                const TRect& c = picker->days[20];
                day21 = picker->clientToScreen({(c.left + c.right) / 2, (c.top + c.bottom) / 2});
                ASSERT_TRUE(moveTo(day21));
                ASSERT_TRUE(xdotool({"click", "1"}));
            });
        s.add([&] { return pickerIs("2026-03-21"); },
              [&] {
                  // The year by keys.
                  ASSERT_TRUE(moveTo(centre(*picker->yrBox)));
                  ASSERT_TRUE(xdotool({"click", "1"}));
                  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
                  ASSERT_TRUE(xdotool({"type", "2031"}));
              });
        s.add([&] { return pickerIs("2031-03-21"); },
              [&] {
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
        session.pump(kWaitLimitMs,
                     [&] { return box->dt != dateman->EncodeDateTime(2026, 3, 15, 0, 0, 0); });
        EXPECT_EQ(dlgAt, (TPoint{40, 62}));
        EXPECT_EQ(dateman->SQLdatestampDT(box->dt), "2031-03-21");

        // Opened under a pointer that rests where March 2031's 21st will be: the first click,
        // without a move, picks it.
        ASSERT_TRUE(moveTo(day21));
        session.pump(200);
        Steps again;
        TQVdlg* d = nullptr;
        again.add(
            [&] {
                d = dynamic_cast<TQVdlg*>(session.app->activeForm());
                picker = d ? dynamic_cast<TpickDate*>(d->fwin) : nullptr;
                return picker && picker->days.size() > 20 && onScreen(d);
            },
            [&] {
                ASSERT_TRUE(xdotool({"click", "1"}));
            });
        again.add([&] { return pickerIs("2031-03-21"); },
                  [&] {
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
        m.add([&] { return memo.memo && onScreen(&memo); },
              [&] {
                  ASSERT_TRUE(moveTo(centre(memo)));
                  ASSERT_TRUE(xdotool({"click", "1"}));
                  // The lines are set each with its line break: the end is the start of a new line.
                  ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
                  ASSERT_TRUE(xdotool({"type", "gate"}));
              });
        m.add([&] { return memo.getBarText() == "North field|gate"; },
              [&] {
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
        // The pop-up's line, once it has the focus.
        auto typed = [&]() -> plat::ui::TEdit* {
            auto* f = session.app->activeForm();
            return f && f != form.get() && onScreen(f)
                       ? dynamic_cast<plat::ui::TEdit*>(f->activeControl())
                       : nullptr;
        };
        in.add([&] { return typed() != nullptr; },
               [&] {
                   ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
                   ASSERT_TRUE(xdotool({"type", "Moss green"}));
               });
        in.add([&] { return typed() && typed()->text() == "Moss green"; },
               [&] {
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
