#pragma once

// A map view test's program under X11: the backend on the test's display, a scratch home, the
// application, the services object and the geometry and units globals; taken down in reverse
// order when the session ends.

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "platform/ui/Application.h"
#include "support/TestHome.h"

#include "platform/x11_test_support.h"

#include <functional>
#include <memory>

namespace qv::test::x11 {

class ViewSession {
public:
    ViewSession() : backend(openBackend()) {
        if (!backend)
            return;
        registerBitmapServices();
        app = std::make_unique<plat::ui::Application>(*backend);
        os = new Tos();
        if (!trig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
        ownUnits = !units;
        if (ownUnits)
            units = new Tunits();
    }
    ~ViewSession() {
        if (!app)
            return;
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
    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;

    // Whether the program is up; tests stop at once when not.
    [[nodiscard]] bool ready() const { return app != nullptr; }
    // Runs the program's messages until `done` answers true or `ms` milliseconds pass.
    bool pump(
        int ms, const std::function<bool()>& done = [] { return false; }) {
        return runMessages(*app, *backend, ms, done);
    }

    TestHome home;
    std::unique_ptr<plat::backend::X11Backend> backend;
    std::unique_ptr<plat::ui::Application> app;

private:
    bool ownUnits = false;
};

} // namespace qv::test::x11
