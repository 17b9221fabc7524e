#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TactionPage;
class TbackUpDB;
class Tgob;
class TgobArray;
class TgobSelectPage2;
class Tlayer;
class Tlayers;
class TQVini;
class TselDataPage;
class TselectOps;
class TsideBar;
class TsideItem;
class Tview;

// The selection panel: the current selection of objects of one query layer (the live layer or a
// layer of the project) and what the user does with it. Objects come in by hand through the
// select tool and by attribute criteria; the panel shows a title strip over a side bar of three
// sections: the selected objects (one record at a time, editable), the criteria and the actions.
// While nothing is selected and the pointer moves over the map, the cursor-over panel takes the
// side bar's place and shows the object under the pointer.
//
// None of the sections owns an object: the selection refers to objects of the query layer.
class TselPage2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TselPage2, "r_select")

    // Section codes.
    static constexpr int32_t secData = 1;
    static constexpr int32_t secCriteria = 2;
    static constexpr int32_t secActions = 3;
    // Record menu codes of the selected objects section.
    static constexpr int32_t actDeselect = 1;
    static constexpr int32_t actGoto = 2;
    static constexpr int32_t actUp = 10;
    static constexpr int32_t actDown = 11;
    static constexpr int32_t actDelete = 12;

    // Made hidden on its owner; `toolsIni` is "tool options.ini" (not owned).
    explicit TselPage2(plat::ui::TComponent* aowner, TQVini* toolsIni = nullptr);
    ~TselPage2() override;

    // False until the first query layer is set, and while a layer's click action runs.
    bool validObjects = false;
    TsideBar* sidebar = nullptr;
    // The cursor-over panel (made by the owner, which also fills the two hooks below).
    TQVcontrol* overpanel = nullptr;
    // Gives the cursor-over panel the query layer's objects (layer none: the live layer).
    std::function<void(TgobArray* objects, Tlayer* layer)> onHoverLayer;
    // Shows an object (or none) in the cursor-over panel.
    std::function<void(Tgob* gob)> onHoverObject;
    TRect closebox;
    // -1 nothing, 1 the close box under the pointer, 2 a request to clear the selection.
    int32_t hit = -1;
    std::string flayername;
    plat::ui::TControl* fMapPage = nullptr;
    TgobSelectPage2* gsp = nullptr;
    // The Actions section's page: commands on the selection.
    TactionPage* ap = nullptr;
    TselDataPage* dp = nullptr;
    // The query layer's index in the project's layers; -1 for the live layer.
    int32_t layerId = -1;
    // The collection last handed in as the manual selection (the select tool's; not owned).
    TgobArray* fselG = nullptr;
    // The live layer's objects, set by the owner each time the panel is shown.
    TgobArray* fLive = nullptr;
    // The project's layers (not owned), or none.
    Tlayers* layers = nullptr;
    TselectOps* fselectOps = nullptr;
    int32_t fstatus = 0;
    TbackUpDB* backUp = nullptr;
    Tview* view = nullptr;
    // The box of the object "go to object" asked for, for the owner's zoom.
    double gotoX1 = 0;
    double gotoY1 = 0;
    double gotoX2 = 0;
    double gotoY2 = 0;
    plat::TNotifyEvent onRefreshMap;
    plat::TNotifyEvent onHide;
    plat::TNotifyEvent onRedrawLive;
    plat::TNotifyEvent onRedrawMap;
    plat::TNotifyEvent onEditAttributes;
    // "go to object": the owner zooms to the goto box and redraws.
    plat::TNotifyEvent onGotoObject;

    void setOps(TselectOps* ops);
    // Sets the query layer by name; empty or "live" is the live layer. The same name changes
    // nothing.
    void setlayer(const std::string& value);
    // Forgets the query layer, the criteria, the manual selection and the selection (a change
    // of project: nothing may refer to the old project's objects).
    void clearLayer();
    // The query layer's click option; -1 without a layer or click choice.
    [[nodiscard]] int32_t getOption() const;
    [[nodiscard]] Tlayer* queryLayer() const;
    [[nodiscard]] TgobArray* getsel() const;
    // The objects picked by hand (none: no manual part; empty: the pick hit nothing).
    void setmanual(TgobArray* objects);
    void selectDataPage();
    void selectActionPage();
    void clearSelection();
    void hide();
    // 0: the pointer moves over the map; else it left the map.
    void setStatus(int32_t status);
    // The record menu's effect (the code and record from the record editor).
    void recordAction(int32_t code, int32_t record);
    // The title as painted after "SELECTION:".
    [[nodiscard]] std::string title() const { return flayername; }
    // Whether the side bar (not the cursor-over panel) shows.
    [[nodiscard]] bool showsSidebar() const;
    // The attribute table of the selection closed: writes the layer's file back when the table
    // changed data and the query layer is a layer of the project. True when it was written.
    bool tableClosed(bool changed);

    void doSetLayer();
    void doOpen(plat::TObject* sender);
    void doNeedSize(plat::TObject* sender);
    void doAction(plat::TObject* sender);
    void doSelChange(plat::TObject* sender);
    void doSizeChange(plat::TObject* sender);
    void doChangeLayer(plat::TObject* sender);
    void doPageRefresh(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doResize(plat::TObject* sender);
    // The actions page changed the selection (deleted, copied, cleared).
    void doActionSelChange(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] int32_t titleHeight() const;
    void copyEvents();
    // Hands the actions page the query layer, the live layer and the stores.
    void feedActions();
    void clearRequest();
    void resetStates(TgobArray* g);
    void sizeSection(int32_t code);
    void layoutBody();
};

} // namespace qv
