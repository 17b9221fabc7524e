#pragma once

#include "controls/ControlsFixture.h"

#include "foundation/Tview.h"
#include "navigation/TshortMan.h"
#include "platform/sys/TStringList.h"

#include <cstdint>

namespace qv::test {

// A shortcut manager over a list of the test's own, with a view, on the headless screen (the
// fixture's form is the main form); `raised` counts the manager's shortcut events.
class ShortcutFixture : public ControlsFixture {
public:
    void shortcut(plat::TObject*) { ++raised; }

protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        app->setMainForm(form.get());
        sm.shortCuts = &list;
        sm.view = &view;
        sm.onShortcut = {this, &ShortcutFixture::shortcut};
    }
    void TearDown() override {
        app->setMainForm(nullptr);
        ControlsFixture::TearDown();
    }

    plat::TStringList list;
    Tview view;
    TshortMan sm;
    int32_t raised = 0;
};

} // namespace qv::test
