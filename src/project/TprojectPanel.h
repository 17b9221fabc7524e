#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TcopyRightPanel;
class TeditPlus;
class TfontSimple;
class Tlayer;
class TMemoPlus;
class TmenuItem3;
class TsideItem;
class Tsidemenu;
class Tsidemenuitem;
class Ttabs;

// The Project item's panel of the side bar: a menu that starts new projects (blank, from files,
// web tiles or a recent layer source), opens and saves projects, zips and exports them, runs the
// project's shortcut commands and sets the map projection, and under it the project's title,
// notes, copyright text and copyright font.
//
// The panel reaches the map page, the main window and the macro hub through the hooks below,
// which the map page sets when it makes the panel.
class TprojectPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TprojectPanel, "r_projectPanel")

    explicit TprojectPanel(plat::ui::TComponent* aowner);
    ~TprojectPanel() override;
    TprojectPanel(const TprojectPanel&) = delete;
    TprojectPanel& operator=(const TprojectPanel&) = delete;

    // A file chosen in the picker: a file name, or a folder, "|" and names joined by "|"; for
    // a GeoPackage the table chosen. Empty `files` for cancelled.
    struct Tchosen {
        std::string files;
        std::string table;
    };

    TsideItem* si = nullptr;
    Tsidemenu* sideMenu = nullptr;
    TeditPlus* nameedit = nullptr;
    TMemoPlus* memo = nullptr;
    TcopyRightPanel* copyMemo = nullptr;
    TfontSimple* fs = nullptr;
    Ttabs* copyTabs = nullptr;
    plat::TNotifyEvent onProjectChanged;

    // What the panel asks of the map page and the main window.
    // The map page follows the project (palette, markers, styles, layout).
    std::function<void()> onPageChanged;
    // The first view on a layer just added.
    std::function<void(Tlayer*)> onFirstNavigate;
    // Opens a project file through the main window.
    std::function<void(const std::string&)> onOpenProject;
    // Asked before a new project or the previous one replaces the open one; false keeps the
    // open project.
    std::function<bool()> onLeaveProject;
    // Saves the map as an image of the kind at the screen point.
    std::function<void(int32_t kind, int32_t x, int32_t y)> onSaveImage;
    // Runs a shortcut command at the screen point.
    std::function<void(int32_t id, int32_t x, int32_t y)> onShortcut;
    // Reopens the previous project of the project stack.
    std::function<void()> onReloadLast;
    // Centres the view at the scale.
    std::function<void(double x, double y, double scale)> onSetView;
    // The status text reaches the main window's caption and tabs.
    std::function<void(const std::string&)> onStatus;
    // The layers section's sub-caption.
    std::function<void(const std::string&)> onLayersCaption;
    // Asks for a file (save or open, a type, a recent group, a preset name at the point); the
    // picker unless a test replaces it.
    std::function<Tchosen(bool save, int32_t type, const std::string& group,
                          const std::string& preset, bool multi)>
        onPickFile;
    // Asks for an EPSG code starting from the code; 0 for cancelled. The EPSG pop-up at the
    // menu's point unless a test replaces it.
    std::function<int32_t(int32_t code)> onPickEpsg;
    // Hides the map page's style-set editor when one is open (its set is saved as it hides);
    // answers whether one was open.
    std::function<bool()> onHideStyleEditor;
    // Shows an information message; the message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;
    // The last status text set.
    std::string status;

    void reenter();
    void doReenter(plat::TObject* sender);
    void RefreshMenu();
    void updateShortcutMenu();
    void doPopulate(plat::TObject* sender);
    // Fills the XYZ entry's sub-menu with the user's tile services as it opens.
    void doPopulateWMTS(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doReloadLast();
    // Points the mouse at "Open an existing project" (true) or "Create a new project".
    void start(bool withRecent);
    void doResize(plat::TObject* sender);

    // The proposed archive name for a project file name: its extension replaced by ".zip".
    [[nodiscard]] static std::string zipName(const std::string& projectFile);
    // The projection code that an EPSG code stands for (10000 for one without a preset).
    [[nodiscard]] static int32_t projCodeOfEpsg(int32_t epsg);

protected:
    void paint() override;

private:
    bool changing_ = false;
    void message(const std::string& text);
    [[nodiscard]] Tchosen pick(bool save, int32_t type, const std::string& group,
                               const std::string& preset, bool multi);
    void setStatus(const std::string& text);
    void projectChanged();
    void pageChanged();
    void startProject();
    void layersCaption();
    void editChanged(plat::TObject* sender);
    bool clickNew(int32_t id, const std::string& hint, const std::string& caption);
    bool clickOpen(int32_t id, const std::string& hint);
    void clickSave(int32_t id);
    void clickProjection(int32_t id);
    void folderAdd(const std::string& source);
    void savedView(const std::string& file);
    void saved();
    void addWebTiles(int32_t id, const std::string& caption);
    void populateOpen(TmenuItem3& root);
    void populateSave(TmenuItem3& root);
    void populateProjection(TmenuItem3& root);
    void projectionText();
};

} // namespace qv
