#pragma once

#include "controls/Tsidemenu.h"
#include "web/panels/TwmsTileCtrl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::ui {
class TTimer;
}

class TrestCtrl;
class TsideItem;
class Twms2;
class TwmsEdit;
class TwmtsImageCtrl;

// The "Web Map Services" group of the Utilities tab: a side menu whose entries open, on the
// page beside the menu, the WMS server file editor (new or existing file), the WMS image export
// (one image or a tile set), the tile service list and the web tile image export.
//
// Opening a tool of a kind that is already open closes the older one first.
class TwmsPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TwmsPanel, "r_utility")

    static constexpr int32_t cmdNew = 1;
    static constexpr int32_t cmdEdit = 2;
    static constexpr int32_t cmdExport = 3;
    static constexpr int32_t cmdServices = 4;
    static constexpr int32_t cmdTileImage = 5;
    // Sub-entries of "edit": browse, and a recent file.
    static constexpr int32_t subBrowse = 2;
    static constexpr int32_t subRecent = 5;

    explicit TwmsPanel(plat::ui::TComponent* aowner);
    ~TwmsPanel() override;
    TwmsPanel(const TwmsPanel&) = delete;
    TwmsPanel& operator=(const TwmsPanel&) = delete;

    TsideItem* si = nullptr;
    std::string fname;
    std::unique_ptr<Twms2> wms;
    TwmsEdit* edit = nullptr;
    TwmsTileCtrl* tileCtrl = nullptr;
    TrestCtrl* rc = nullptr;
    TwmtsImageCtrl* wmtsCtrl = nullptr;
    int32_t priorTopId = 0;
    // Asked in place of the file picker (tests, scripts).
    TpickFileHook onPickFile;

    // Fills the submenus that change: the recent server files of "edit" and the tile services.
    void refreshMenus();
    void doPopulate(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doClose(plat::TObject* sender);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    [[nodiscard]] plat::ui::TWinControl* page() const;
    // The clicked item's place in the page's client coordinates.
    [[nodiscard]] TPoint place() const;
    void freeEditor();
    template <class T> void dropTool(T*& tool);
    void freeDropped(plat::TObject* sender);
    [[nodiscard]] std::string pickFile(bool save, const TpickTypes& types,
                                       const std::string& group);
    bool openedNew_ = false;
    // Closed tools waiting to be freed, and the timer that frees them.
    std::vector<plat::ui::TControl*> dropped_;
    plat::ui::TTimer* freeTimer_ = nullptr;
};

} // namespace qv
