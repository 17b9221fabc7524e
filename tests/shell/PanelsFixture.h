/*
 * Builds the settings, main form, view and project that panel tests share, and releases them in
 * TearDown before the base fixture's own teardown runs.
 */
#pragma once

#include "ShellFixture.h"

#include "bitmap/TosDraw.h"
#include "controls/TquickmenuMonitor.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/ui/Form.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "ukdata/TprojectionBase.h"

#include <memory>

namespace qv::test {

// The shell fixture with the control library, a shown 600 x 400 form, a view and an empty
// project that opens no start project.
class PanelsFixture : public ShellFixture {
protected:
    void SetUp() override {
        registerGeometryServices();
        registerBitmapServices();
        ShellFixture::SetUp();
        r_edit::initialization();
        r_File::initialization();
        // Has to follow ShellFixture::SetUp, which opens the settings through initSettings, and is
        // written before the project below is constructed.
        r_base::settings().writestring("preferences", "start project", "none");
        form = shownForm(600, 400);
        app->setMainForm(form.get());
        view.setscale(25000);
        proj = std::make_unique<Tproject>(nullptr, nullptr);
    }
    void TearDown() override {
        proj.reset();
        // Deleting null does nothing, so this also works when no projection was made; nulling the
        // pointer afterwards keeps a later delete off freed memory.
        delete projection;
        projection = nullptr;
        // Detached before the reset below, so the application is not left pointing at a destroyed
        // form.
        app->setMainForm(nullptr);
        form.reset();
        r_sidePanel::finalization();
        r_File::finalization();
        delete lineman;
        lineman = nullptr;
        r_edit::finalization();
        ShellFixture::TearDown();
    }

    std::unique_ptr<plat::ui::TForm> form;
    Tview view;
    std::unique_ptr<Tproject> proj;
};

} // namespace qv::test
