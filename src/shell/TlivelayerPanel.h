#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TdrawMan;
class Tlivelayer;
class TmacroRec;
class TmapPage2;
class ToverPanel;
class TreportPanel;
class TsideItem;
class TsidePanel;
class Tsidemenu;
class Tsidemenuitem;

// The Live layer item's panel: a menu of what the user does with the live layer as a whole
// (clear it, load or append a file, save it as a drawing, shapefile or GeoPackage, extract the
// current view, select all, its history and saved versions, the temporary markers, a CSV
// report), with the live layer's report panel below the menu. While the section is open and the
// pointer is over the map, the cursor-over panel takes the report panel's place and shows the
// live-layer object under the pointer.
class TlivelayerPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlivelayerPanel, "r_livePanel")

    // The panel of the side panel's Live layer item on the map page, over the page's drawing
    // manager and the project's live layer.
    TlivelayerPanel(TsidePanel* owner, TmapPage2* page);
    ~TlivelayerPanel() override;
    TlivelayerPanel(const TlivelayerPanel&) = delete;
    TlivelayerPanel& operator=(const TlivelayerPanel&) = delete;

    TsidePanel* sidebar = nullptr;
    TreportPanel* reportPanel = nullptr;
    // The cursor-over panel over the report panel, hidden while the pointer is off the map.
    ToverPanel* overPanel = nullptr;
    // The side item that holds the panel.
    TsideItem* si = nullptr;
    Tsidemenuitem* smi = nullptr;
    Tsidemenu* sidemenu = nullptr;
    TdrawMan* drawman = nullptr;
    std::unique_ptr<TmacroRec> mr;
    bool empty = true;
    // The live layer holds objects of one type (point, line or polygon): it can be saved as a
    // shapefile or a GeoPackage.
    bool wantshape = false;
    Tlivelayer* live = nullptr;
    TmapPage2* mapPage = nullptr;
    // Asked in place of the file picker: save or open, the file types; empty for cancelled.
    std::function<std::string(bool save, const std::vector<int32_t>& types)> onPickFile;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;

    // Fills an entry's sub-menu just before it opens.
    void doPopulate(plat::TObject* entry);
    // The menu's click handler, also the back-up panel's recover handler.
    void doClick(plat::TObject* sender);
    // The item opens again: the layer editor on the live layer shows again, the report runs.
    void reenter();
    void doReenter(plat::TObject* sender);
    void doclose(plat::TObject* sender);
    // After each live-layer repaint: the cursor-over panel lets go of an object that left the
    // live layer.
    void doLiveRedrawn(plat::TObject* sender);
    // The pointer moved over the map: while the live-layer section is open (and not while a
    // button is down with the picker), the cursor-over panel shows and follows the live-layer
    // object drawn under the pointer.
    void doMapHover(plat::TObject* sender);
    // The pointer left the map: the cursor-over panel hides and shows no object.
    void doMapLeave(plat::TObject* sender);
    // The tool changed: the cursor-over panel follows it and hears the picker's hovering.
    void setTool(int32_t tool);
    // The picker's object under the pointer, for the cursor-over panel.
    void doPickerHover(plat::TObject* sender);
    void doHideDlg(plat::TObject* sender);
    // Opens the style-set editor on the live layer's own set; the styles panel keeps it, and is
    // made for it when its item has not opened yet.
    void doEdit(plat::TObject* sender);
    void updateButtons();
    void doResize(plat::TObject* sender);
    // Saves the live layer under the name; false when the name is not valid. `saved` tells
    // whether the file was written.
    bool livesave(const std::string& filename);
    bool saved = false;
    // The drawing manager is about to go: every event bound to this panel is let go.
    void releaseDrawMan();
    // The map page is going: the panel lets go of it and of its drawing manager.
    void detach();

    // The instance folder's copies: the previous content of a replaced drawing, and the live
    // layer of the last session.
    [[nodiscard]] static std::string priorFile();
    [[nodiscard]] static std::string priorLiveFile();

protected:
    void paint() override;

private:
    void message(const std::string& text);
    [[nodiscard]] std::string pick(bool save, const std::vector<int32_t>& types);
    void loadLive(const std::string& file, bool append);
    void purgeSaved();
    void hideLayerEdit();
    void bindReport();
    void populateSave(Tsidemenuitem& entry);
    void populateLoad(Tsidemenuitem& entry);
    void populateMarkers(Tsidemenuitem& entry);
    void doLoadSub(int32_t id, const std::string& value);
    // The cursor-over panel takes the live layer's style choice and data link as they are now
    // (clearing the live layer, as opening a project does, makes them anew).
    void linkOverPanel();
};

} // namespace qv
