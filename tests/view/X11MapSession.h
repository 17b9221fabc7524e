#pragma once

// A map view test's program on the program's shared X server: the X11 backend, a scratch
// home, the services object, the geometry toolboxes and the units service, and a borderless form
// at (100, 80) of 400 x 300 pixels; all taken down in reverse order when the session ends.

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "platform/sys/Folders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/TestHome.h"
#include "view/TviewPanel.h"

#include "platform/x11_test_support.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::x11 {

class MapSession {
public:
    MapSession() : server(sharedServer()), backend(server.running() ? openBackend() : nullptr) {
        if (!backend)
            return;
        registerBitmapServices();
        app = std::make_unique<plat::ui::Application>(*backend);
        os = new Tos();
        os->setconfig(plat::folders().config); // the case's own, not the one beside the program
        if (!trig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
        ownUnits = !units;
        if (ownUnits)
            units = new Tunits();
        form = std::make_unique<plat::ui::TForm>(nullptr);
        form->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        form->setBounds(100, 80, 400, 300);
    }
    ~MapSession() {
        if (!app)
            return;
        form.reset();
        if (ownUnits) {
            delete units;
            units = nullptr;
        }
        r_base::finalization();
        r_Geom::finalization();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
    }
    MapSession(const MapSession&) = delete;
    MapSession& operator=(const MapSession&) = delete;

    // Whether the server and the program are up; tests stop at once when not.
    [[nodiscard]] bool ready() const { return app != nullptr; }

    // Runs the program's messages until `done` answers true or `ms` milliseconds pass; the last
    // answer of `done`.
    bool pump(int ms, const std::function<bool()>& done) {
        return runMessages(*app, *backend, ms, done);
    }
    void pump(int ms) {
        pump(ms, [] { return false; });
    }
    // A map view filling the form at 1 m a pixel centred on (1000, 2000): client (x, y) shows
    // world (800 + x, 2150 - y). The form owns it.
    TviewPanel* addMapView() {
        auto* panel = new TviewPanel(form.get());
        panel->setBounds(0, 0, 400, 300);
        Tview& v = *panel->view;
        v.centrex = 1000;
        v.centrey = 2000;
        v.setmp(1);
        return panel;
    }
    // xdotool's arguments that move the pointer to the form's client point (x, y).
    [[nodiscard]] static std::vector<std::string> moveTo(int32_t x, int32_t y) {
        return {"mousemove", std::to_string(100 + x), std::to_string(80 + y)};
    }

    Xvfb& server;
    TestHome home;
    std::unique_ptr<plat::backend::X11Backend> backend;
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<plat::ui::TForm> form;

private:
    bool ownUnits = false;
};

} // namespace qv::test::x11
