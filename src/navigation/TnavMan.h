#pragma once

#include "foundation/TqvObject.h"
#include "objects/TgobArray.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tlayers;
class Tmarkers;
class TshortMan;
class Tview;
class TviewHistory;
class TgazDlg;
struct TsearchRec;
namespace plat {
class TStringList;
}
namespace plat::ui {
class TControl;
}

// The navigation manager: turns the numbered go-to commands of the scale strip's menu and the
// layer rows into a new view. It asks what it needs in the go-to dialog or a pick list, fills its
// pending fields and raises onNavigate; the map page's handler moves the view, places markers,
// selects what was found and redraws. It also adds the current view to a gazetteer and names the
// gazetteer location the view shows.
//
// Command codes: 1 a typed coordinate, 2 a typed scale, 4, 6 and 7 search the live layer, all
// layers or the markers, 5 and 15 add the view to the project's or the default system gazetteer,
// 8 the project's initial view, 9 the previous view, 11 and 12 pick a layer to search or zoom to,
// 14 a three-word address, 20 to 98 the x, y and scale of the value text, 99 and 100 to 199 a
// location of the project's or a system gazetteer, 200 to 299 search layer n - 200, 300 to 398
// zoom to layer n - 300, 399 zoom to the live layer. Other codes do nothing.
class TnavMan : public TqvObject {
public:
    QV_CLASS_NAMES(TnavMan, "r_navigate")

    TnavMan();
    ~TnavMan() override;
    TnavMan(const TnavMan&) = delete;
    TnavMan& operator=(const TnavMan&) = delete;

    // Raised to carry out a navigation, with the manager, a layer or the live layer's objects as
    // sender.
    plat::TNotifyEvent onNavigate;
    // The screen point where the last menu opened (the scale strip, a layer row, the object
    // editor store it); dialogs and pick lists started from a menu open there.
    int32_t screenx = 0;
    int32_t screeny = 0;
    // The map view (not owned) and the map page that made the manager.
    Tview* view = nullptr;
    plat::ui::TControl* mapPage = nullptr;
    // Empty for an ordinary go-to, "default" for the project's initial view, "previous" for the
    // project before.
    std::string pendingProject;
    // The location gone to (a gazetteer entry or a three-word address); empty otherwise. The
    // tool manager drops it once the view has left (pendingx, pendingy).
    std::string pendingGazLoc;
    double pendingx = 0;
    double pendingy = 0;
    double pendingscale = 0;
    // The view's centre and scale at the last full redraw.
    double currentx = 0;
    double currenty = 0;
    double currentscale = 0;
    // The manager's own copy of the chosen search row when its objects are to be selected or
    // marked; none otherwise.
    std::unique_ptr<TsearchRec> pendingObjects;
    bool selOnGoTo = false;
    bool asMarkers = false;
    // The objects of the last search choice; the collection does not own them.
    TgobArray results;
    // What the commands work on, set by the caller before each command (none: the command finds
    // nothing there): the project's gazetteer, layers, live objects and view history, and the
    // markers.
    plat::TStringList* projectGaz = nullptr;
    Tlayers* layers = nullptr;
    TgobArray* liveG = nullptr;
    TviewHistory* viewHistory = nullptr;
    Tmarkers* markers = nullptr;
    // Where the last search ran: -1 live layer, -2 markers, -3 all layers, else a layer index.
    int32_t layerIndex = -1;
    int32_t lastCommand = -1;
    // The shortcut manager the map page shares with the shortcut bar (not owned).
    TshortMan* shortMan = nullptr;

    // Runs one command; `value` is the menu entry's value text (codes 20 to 98).
    void doCommand(int32_t code, const std::string& value);
    // The name of the gazetteer location at exactly that view; empty when none.
    [[nodiscard]] std::string NamedLocation(double x, double y, double scale);
    // Writes the name of the gazetteer location at the current view into the sender's `key`
    // (empty when none), and hands it to the token manager.
    void doNamedLocation(plat::TObject* sender);

    // The line a view is added to a gazetteer with: x and y with 6 decimals when they read as
    // degrees (x from -180 to 180, y from -90 to 90), else with up to 2; the scale whole.
    [[nodiscard]] static std::string viewLine(const std::string& name, double x, double y,
                                              double scale);

    // A pick list of layers at the last menu point: the live layer (-1) and then either every
    // layer or only the searchable ones. The chosen layer index, -1 for the live layer, -2 when
    // dismissed.
    [[nodiscard]] int32_t pickObjectLayer();
    [[nodiscard]] int32_t pickLayer();

private:
    [[nodiscard]] std::unique_ptr<TgazDlg> dialog(int32_t option, bool above);
    [[nodiscard]] int32_t pickFrom(const std::string& caption, bool searchableOnly);
    void raise(plat::TObject* sender);
    [[nodiscard]] double currentScaleOfView() const;
    void search(int32_t option, TgobArray* source, bool allLayers, bool readOptions);
    void gotoList(const std::vector<std::string>& lines);
    void threeWords();
    [[nodiscard]] TgobArray* layerObjects(int32_t index) const;
};

// The one navigation manager; nullptr while there is none.
extern TnavMan* navman;

} // namespace qv
