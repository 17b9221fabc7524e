/*
 * Extends the controls' fixture with a fresh TmicroStyle for each test, plus helpers that add
 * style entries, advance the virtual clock and click on controls. Both input helpers process
 * messages before returning, so a test can check results at once.
 */
#pragma once

#include "controls/ControlsFixture.h"

#include "foundation/TQVini.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/ui/Application.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <memory>
#include <string>

namespace qv::test {

// The controls' fixture with a style whose set holds the four defaults and the entries a test
// adds.
class EditorsFixture : public ControlsFixture {
protected:
    // The geometry services are registered before the base fixture starts, and the style is
    // created after it. TearDown releases the style first and the base last.
    void SetUp() override {
        registerGeometryServices();
        ControlsFixture::SetUp();
        ms = std::make_unique<TmicroStyle>();
        lib = ms->microLibrary.get();
    }
    void TearDown() override {
        ms.reset();
        delete lineman;
        lineman = nullptr;
        r_colour::finalization();
        ControlsFixture::TearDown();
    }
    TmicroLibraryItem& entry(int32_t obtype, const std::string& name, int32_t number,
                             const std::string& category = {}) {
        // The entry belongs to `lib`. StylePageFixture keeps the address of one entry while adding
        // a second, so entries must not move when the library grows.
        TmicroLibraryItem& e = *lib->getItem(lib->add(obtype));
        e.name = name;
        e.UserStyleNum = number;
        e.category = category;
        return e;
    }
    // Runs the message loop for `ms` milliseconds of the virtual clock.
    void wait(uint32_t milliseconds) {
        hb->advance(milliseconds);
        app->processMessages();
    }
    void clickAt(const plat::ui::TControl& c, TPoint p) {
        // `p` is relative to the control, but the backend takes screen coordinates.
        const TPoint s = c.clientToScreen(p);
        hb->click(s.x, s.y);
        app->processMessages();
    }
    static std::string withSearch() {
        return r_base::settings().readString("settings", "with search", "");
    }

    std::unique_ptr<TmicroStyle> ms;
    // Borrowed from `ms`, so it is not valid once TearDown has reset that.
    TmicroLibrary* lib = nullptr;
};

} // namespace qv::test
