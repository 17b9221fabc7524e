#pragma once

#include "controls/TsidePage.h"

#include <cstdint>
#include <string>

namespace qv {

class TmicroStyle;
class TviewScroll;
class TsideItem;
class Tvecpanel;
class Tbitmappanel;
class TstylesPanel;
class TLLpanel;
class TmacroPanel;
class TmacroEdit;
class TdataPanel;
class TlegacyPanel;
class TwmsPanel;
class TsystemPanel;
class TsystemPage;

namespace r_utility {
class TterPanel;
}

// The Utilities tab: a side bar of data utility groups, each group's menu made the first time the
// group opens and kept, and the work area right of the side bar (a preview map, the databases'
// table page or the script editor).
class TutilityPage : public TsidePage {
public:
    QV_CLASS_NAMES(TutilityPage, "r_utility")

    TutilityPage(plat::ui::TComponent* aowner, TmicroStyle* styles);
    ~TutilityPage() override;

    TmicroStyle* ms = nullptr;
    Tvecpanel* vecpanel = nullptr;
    Tbitmappanel* bitmappanel = nullptr;
    TstylesPanel* stylesPanel = nullptr;
    TLLpanel* LLpanel = nullptr;
    TmacroPanel* macroPanel = nullptr;
    TmacroEdit* macroEdit = nullptr;
    TdataPanel* dataPanel = nullptr;
    r_utility::TterPanel* terPanel = nullptr;
    TlegacyPanel* legacyPanel = nullptr;
    TwmsPanel* wmsPanel = nullptr;
    TviewScroll* preview = nullptr;
    // Passed on to the script menu.
    plat::TNotifyEvent onMacro;

    // The help topic of a group code ("utility|vector"); empty for codes without one.
    [[nodiscard]] static std::string helpTopic(int32_t code);

    void doNeedPanel(plat::TObject* item);
    void doNeedPage(plat::TObject* item);
    void doOpen(plat::TObject* item);
    void doClose(plat::TObject* sender);
    void doResize2(plat::TObject* sender);
    void reenter() {}
    void doCommand(int32_t) {}

private:
    void clearStatus();
    void fillRight(plat::ui::TControl* control) const;
};

// The Help tab: the system menu in the side bar and the system page right of it.
class ThelpPage2 : public TsidePage {
public:
    QV_CLASS_NAMES(ThelpPage2, "r_utility")

    explicit ThelpPage2(plat::ui::TComponent* aowner);

    TsystemPanel* systempanel = nullptr;
    TsystemPage* systempage = nullptr;

    void doResize2(plat::TObject* sender);
    void reenter();
};

} // namespace qv
