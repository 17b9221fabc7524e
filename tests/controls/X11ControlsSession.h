#pragma once

// A control test's program on the shared X server: the X11 backend, a scratch home, the services
// object with the control library started, and a borderless main form; all taken down in reverse
// order when the session ends.

#include "bitmap/TosDraw.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Folders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/TestHome.h"

#include "platform/x11_test_support.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::x11 {

class ControlsSession {
public:
    explicit ControlsSession(const plat::TRect& formBounds)
        : server(sharedServer()), backend(server.running() ? openBackend() : nullptr) {
        if (!backend)
            return;
        registerBitmapServices();
        app = std::make_unique<plat::ui::Application>(*backend);
        os = new Tos();
        os->setconfig(plat::folders().config); // the case's own, not the one beside the program
        r_edit::initialization();
        form = std::make_unique<plat::ui::TForm>(nullptr);
        form->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        form->setBoundsRect(formBounds);
        app->setMainForm(form.get());
    }
    ~ControlsSession() {
        if (!app)
            return;
        app->setMainForm(nullptr);
        form.reset();
        r_edit::finalization();
        r_base::finalization();
    }
    ControlsSession(const ControlsSession&) = delete;
    ControlsSession& operator=(const ControlsSession&) = delete;

    // Whether the server and the program are up; tests stop at once when not.
    [[nodiscard]] bool ready() const { return app != nullptr; }

    // Runs the program's messages until `done` answers true or `ms` milliseconds pass; the last
    // answer of `done`.
    bool pump(int ms, const std::function<bool()>& done) {
        return x11::runMessages(*app, *backend, ms, done);
    }
    void pump(int ms) {
        pump(ms, [] { return false; });
    }

    Xvfb& server;
    TestHome home;
    std::unique_ptr<plat::backend::X11Backend> backend;
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<plat::ui::TForm> form;
};

// Steps run one after another from a modal loop, each 700 ms after the last; the first is
// started with os->delay(ms, {&steps, &Steps::run}).
struct Steps : plat::TObject {
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    void run(plat::TObject*) {
        if (next >= steps.size())
            return;
        steps[next++]();
        if (next < steps.size())
            (void)os->delay(700, {this, &Steps::run});
    }
};

// One xdotool call that moves and clicks: no motion reaches the program before the press.
inline bool clickAt(TPoint p, int times = 1) {
    return xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "--repeat",
                    std::to_string(times), "--delay", "80", "1"});
}

} // namespace qv::test::x11
