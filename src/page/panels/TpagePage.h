#pragma once

#include "controls/TsidePage.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class TmicroStyle;
class TprintPanel;
class Tproject;
class TQVini;
class TsavePanel;
class TsideItem;
class TtemplatePage;
class TtemplatePanel;
class TtokenPage;
class TtokenPanel;

// The main window's Page tab: the side bar with "Page design" (the design side panel), "Project
// tokens", "Save as an image" and "Print", and the page design view with its scroll bars. The
// view draws the project's own page.
//
// Entering the tab (reenter) draws the page without its maps at once and each map box alone,
// and 100 ms later rebinds the view to the project's page, zooms to the whole page and selects
// it; until then the view does not redraw on resize or zoom.
class TpagePage : public TsidePage {
public:
    QV_CLASS_NAMES(TpagePage, "r_Page")

    TpagePage(plat::ui::TComponent* aowner, TmicroStyle* ms, Tproject& aproject);
    ~TpagePage() override;
    TpagePage(const TpagePage&) = delete;
    TpagePage& operator=(const TpagePage&) = delete;

    TmicroStyle* fms = nullptr;
    plat::ui::TControl* tokenpanel = nullptr;
    TtokenPage* tokenPage = nullptr;
    TprintPanel* printPanel = nullptr;
    TsavePanel* savePanel = nullptr;
    bool changed = true;
    TsideItem* si = nullptr;
    plat::TNotifyEvent onGoTolegend;
    TtemplatePanel* templatePanel = nullptr;
    TtemplatePage* templatePage = nullptr;

    // The map view's centre and scale; called each time the tab is selected.
    void reenter(double x, double y, double scale);
    void ProjectChanged();
    void doKeyUp(uint16_t vk, plat::ui::TShiftState shift);
    void doNeedPanel(plat::TObject* sender);
    void doNeedPage(plat::TObject* sender);
    void doOpen(plat::TObject* sender);
    void doClose(plat::TObject* sender);
    void doSelect(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Kept for the settings interface; they store nothing.
    void loadFromIni(TQVini& ini, const std::string& group);
    void saveToIni(TQVini& ini, const std::string& group);

private:
    void doReenter(plat::TObject* sender);
    void doNewProject(plat::TObject* sender);
    Tproject& fproject;
};

} // namespace qv
