#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/TfontMan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui {
class TTimer;
}

namespace qv {

class TmenuItem3;
class Tproject;
class TquickMenu;
class Tview;

// What the go-to menu offers depends on: gathered from the project and its owner each time the
// menu is built.
struct TgotoFacts {
    struct Layer {
        std::string name;
        bool searchable = false;
    };
    // A system gazetteer: its name and its locations as lines "name=x,y,scale".
    struct Gazetteer {
        std::string name;
        std::vector<std::string> locations;
    };
    std::vector<Layer> layers{};
    int32_t liveCount = 0;
    int32_t historyCount = 0;
    bool hasMarkers = false;
    bool w3wKey = false;
    // The project gazetteer's lines "name=x,y,scale".
    std::vector<std::string> projectGaz{};
    std::vector<Gazetteer> systemGaz{};
    bool latLong = false;
    double scale = 10000;
};

// The strip at the bottom of the map page's side column: a coordinate row (the pointer's map
// position while it is over the map, else the map centre) above a scale row that shows the scale
// with a small scale bar, works as a logarithmic scale slider, and opens at its right end the
// go-to menu of navigation commands and neat scales around the current one.
//
// Go-to entries carry their command code + goToBase as id, scale entries the scale itself.
class TscalePanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TscalePanel, "r_scalePanel")

    static constexpr int32_t goToBase = 1000000000;

    // `view` is the map's transform; `aproject` may be null (then the menu only has what needs
    // no project).
    TscalePanel(plat::ui::TComponent* aowner, Tview* view, Tproject* aproject);
    ~TscalePanel() override;
    TscalePanel(const TscalePanel&) = delete;
    TscalePanel& operator=(const TscalePanel&) = delete;

    plat::ui::TTimer* timer = nullptr;
    TRect box;
    TRect slideBox;
    TRect slideHitBox;
    double slidescale = 0;
    // The coordinate row's text; empty: the map centre.
    std::string fcoord;
    // Its per-character colours and styles, taken from the font registry when set for it.
    std::vector<attRec> coordAtt;
    int32_t topy = -1;
    int32_t defaultTop = 0;
    int32_t lastx = 0;
    int32_t lasty = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t hit = 0;
    int32_t operation = 0;
    std::string key;
    std::unique_ptr<TmenuItem3> root;
    TquickMenu* qm = nullptr;
    bool fasLL = false;
    // Where the navigation's dialogs open (screen point), set when the menu opens.
    TPoint navScreen;

    // Runs a chosen go-to command with its hint; the navigation manager's doCommand is the
    // handler the map page sets.
    std::function<void(int32_t code, const std::string& key)> onGoto;
    // Facts the project does not hold: markers on the map and the system gazetteers.
    std::function<void(TgotoFacts&)> onFacts;
    // Told after the scale changed from the slider or the menu (the side panel repaints).
    plat::TNotifyEvent onUpdateScale;

    [[nodiscard]] bool asLatLong() const { return fasLL; }
    void setAsLL(bool value);
    // Draws the coordinate row: the text, or the map centre when it is empty. Per-character
    // colours the caller set in the font registry for a text of exactly this length are kept
    // for it.
    void setCoord(const std::string& text);

    // The facts of the project (layers, live objects, gazetteer, history), the settings and
    // onFacts.
    [[nodiscard]] TgotoFacts facts() const;
    // Clears `aroot` and builds the go-to entries and then the scale list.
    void InitMenu(TmenuItem3& aroot);
    // The go-to entries for the facts.
    static void doGoto(TmenuItem3& aroot, const TgotoFacts& f);
    // Appends the neat scales from a fifth to five times `scale` (projected maps); the index in
    // `aroot` of the first at or above `scale`, -1 when none is listed.
    static int32_t doScales(TmenuItem3& aroot, double scale);
    // The scale the slider points at, s from 0 (left) to 1 (right): a 25th to 25 times `scale`
    // on a logarithmic axis, made neat.
    [[nodiscard]] static double sliderScale(double scale, double s);

    void doMenu(plat::TObject* sender);
    void doLeaveMenu(plat::TObject* sender);
    void doTimer(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doLeave(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation op) override;

private:
    Tview* fview = nullptr;
    Tproject* fproject = nullptr;
    void refreshLL();
    void closeMenu();
    void stopTimer();
    void startTimer();
    void setScale(double scale);
    [[nodiscard]] int32_t coordHeight() const;
};

} // namespace qv
