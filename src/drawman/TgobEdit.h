#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TattributeEdit;
class TbackUpLive;
class Tbutton;
class TCaptionEdit;
class TdataEntry;
class TdataLinkLite;
class Tgob;
class TgobArray;
class TgobStyleEditor2;
class TmenuItem3;
class TmicroStyle;
class TnoStylePanel;
class TpointEdit;
class TquickMenu;
class TsideBar;
class TsideItem;
class TstyleChoice;
class TtoolMan;
class Tview;

// The object editor laid over the map page's side panel while an object of the live layer is
// drawn or edited: a header with the title, a close cross and the order menu's arrow, the finish
// button, and a side bar of sections (caption, default style or style, attributes, geometry)
// whose panels are made the first time each opens.
//
// A change counts only from 500 ms after the editor was set to an object, so that what the
// panels report while they load is not taken for an edit. The editor never touches an object
// that has left its collection (deleted or cleared by a macro or an undo): it drops it, and
// finishing, reverting or repainting then touch nothing. A new object given the freed one's
// memory is not taken for it.
class TgobEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgobEdit, "r_gobEdit")

    // The finish button's colours (Windows colour values) for a new or changed object and for an
    // unchanged existing one.
    static constexpr TColor newColour = 14474495;
    static constexpr TColor newHoverColour = 15790335;
    static constexpr TColor oldColour = 14483420;
    static constexpr TColor oldHoverColour = 0xF0FFF0;
    // The header's and panels' light green, RGB (246, 255, 230).
    static constexpr TColor editColour = 0x00E6FFF6;

    TgobEdit(plat::ui::TComponent* aowner, TmicroStyle* ms);
    ~TgobEdit() override;

    Tgob* fgob = nullptr;
    // The copy "Revert to original" restores.
    std::unique_ptr<Tgob> original;
    TCaptionEdit* ce = nullptr;
    TgobStyleEditor2* gse2 = nullptr;
    TnoStylePanel* ns = nullptr;
    TattributeEdit* ae = nullptr;
    TpointEdit* pe = nullptr;
    // The attribute panel's data entry, once that panel is made.
    TdataEntry* fDataEntry = nullptr;
    TmicroStyle* fms = nullptr;
    TsideBar* side = nullptr;
    std::unique_ptr<TmenuItem3> root;
    TquickMenu* qm = nullptr;
    TtoolMan* fToolMan = nullptr;
    Tview* view = nullptr;
    TbackUpLive* backUp = nullptr;
    int32_t backUpIndex = 0;
    uint32_t startCnt = 0;
    // The live layer's style choice (not owned; none: each object its own style).
    TstyleChoice* styleChoice = nullptr;
    bool isNew = false;
    bool changed = false;
    bool indexChanged = false;
    // The header part under the pointer at the last move: 0 none, 1 the close cross, 2 the menu
    // arrow.
    int32_t hit = 0;
    TRect closeBox{};
    TRect menuBox{};
    Tbutton* delBut = nullptr;
    Tbutton* finishBut = nullptr;
    Tbutton* revBut = nullptr;
    int32_t fieldID = -99;
    std::vector<std::string> fieldOptions;
    // The live layer's link to an outside table (not owned), or none.
    TdataLinkLite* dataLink = nullptr;
    TNotifyEvent onQuitEdit;
    TNotifyEvent onDelete;
    TNotifyEvent onNeedRedrawlive;
    TNotifyEvent onNeedStyleName;
    TNotifyEvent onChange;
    TNotifyEvent onStyleChange;

    void setToolMan(TtoolMan* value);
    void setms(TmicroStyle* value);
    void setGob(Tgob* value);
    // Ends the edit as the header indicates: the close cross abandons it, the menu arrow keeps it.
    void finish();
    void doModifyGob(plat::TObject* sender);
    // The object being edited while it is still in its collection; otherwise none (and forgotten).
    Tgob* liveGob();
    // The live layer's style choice option: 1 to 4 (0 and 5 read as 4).
    [[nodiscard]] int32_t styleOption() const;

    void doChange(plat::TObject* sender);
    void doCaptionChange(plat::TObject* sender);
    void doStyleChange(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doNeedPanel(plat::TObject* sender);
    void doOpenPanel(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doLeaveMenu(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    TgobArray* fcoll = nullptr;
    // The collection's count of departures when the object was last found in it.
    uint64_t heldDepartures = 0;
    void setHidden();
    void markChanged();
    // Hands the layer's field options, style field, link and style-name event to the data entry.
    void loadDataEntry();
    void closeMenu();
    void showMenu();
    void doFinish();
    void doDelete();
    void doRevert();
    [[nodiscard]] int32_t indexOf(const Tgob* g) const;
};

} // namespace qv
