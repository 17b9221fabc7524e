#pragma once

// The menus of the Utilities tab's groups. Each belongs to the subsystem that does the work of its
// group; until that work is built, a group's panel shows its title and names what is missing.
// The fields and calls here are the ones the Utilities tab uses.

#include "controls/TmissingPanel.h"

#include <cstdint>
#include <string>

namespace qv {

class TsideBar;
class TsidePage;
class TviewScroll;

// What every utility menu holds of the tab: its side bar and the shared preview map.
class TutilityMenu : public TmissingPanel {
public:
    QV_CLASS_NAMES(TutilityMenu, "r_utility")
    TutilityMenu(plat::ui::TComponent* aowner, std::string title, std::string missing);

    TsideBar* sidebar = nullptr;
    TviewScroll* preview = nullptr;
    // How often the tab asked the menu to take up its work again.
    int32_t reentered = 0;
    void reenter() { ++reentered; }
};

class TmacroEdit;

// The scripts menu: writing, loading and running scripts is not built yet.
class TmacroPanel : public TutilityMenu {
public:
    QV_CLASS_NAMES(TmacroPanel, "r_macroPanel")
    explicit TmacroPanel(plat::ui::TComponent* aowner);
    plat::TNotifyEvent onMacro;
    TmacroEdit* edit = nullptr;
    void setEdit(TmacroEdit* editor) { edit = editor; }
};

// The script editor: the editing of script text is not built yet.
class TmacroEdit : public TmissingPanel {
public:
    QV_CLASS_NAMES(TmacroEdit, "r_macroEdit")
    explicit TmacroEdit(plat::ui::TComponent* aowner);
};

} // namespace qv
