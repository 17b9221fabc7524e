#pragma once

#include "ControlsFixture.h"

#include "controls/TquickmenuMonitor.h"
#include "controls/r_help.h"

namespace qv::test {

// The control fixture with its form as the main window (the side bar's menus and pop-outs are
// placed in it), freeing the quick-menu monitor and the help texts afterwards.
class SidePanelFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        app->setMainForm(form.get());
    }
    void TearDown() override {
        r_sidePanel::finalization();
        r_help::finalization();
        app->setMainForm(nullptr);
        ControlsFixture::TearDown();
    }
    // Moves the pointer a pixel to the right every `step` ms for `ms` ms (it never rests).
    void wiggle(int32_t x, int32_t y, uint32_t ms, uint32_t step = 40) {
        for (uint32_t t = 0; t < ms; t += step) {
            moveTo(x + static_cast<int32_t>(t / step), y);
            hb->advance(step);
        }
    }
};

} // namespace qv::test
