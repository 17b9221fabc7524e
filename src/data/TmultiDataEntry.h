#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class Tbutton;
class TdataEntry;
class TdataLinkLite;
class Tgob;
class TgobArray;
class ThitList;
class TmenuItem3;
class TquickMenu;
class TsliderLite;

// The data panel of a set of objects: a strip of record controls over the data entry panel.
// The user steps through the objects with numbered buttons (up to nine) or a slider (ten or
// more), or shows them all at once with "All", when differing values read "Various" and a value
// typed is written to every object. The shown object has the state 4 and the others of the set
// 3, so that the map draws it apart. A small menu on the strip hands actions on the shown object
// to the host through onAction.
class TmultiDataEntry : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmultiDataEntry, "r_dataEntry")

    static constexpr int32_t actDeselect = 1;
    static constexpr int32_t actGoto = 2;
    static constexpr int32_t actUp = 10;
    static constexpr int32_t actDown = 11;
    static constexpr int32_t actDelete = 12;

    explicit TmultiDataEntry(plat::ui::TComponent* aowner);
    ~TmultiDataEntry() override;

    ThitList* fhits = nullptr;
    Tgob* fgob = nullptr;
    TgobArray* fg = nullptr;
    std::string fname;
    int32_t frecords = 0;
    // The object shown; -1 while all are shown.
    int32_t frecord = -1;
    int16_t butWid = 0;
    TRect menuBox{};
    Tbutton* allBut = nullptr;
    Tbutton* optBut = nullptr;
    std::array<Tbutton*, 9> recordButtons{};
    TsliderLite* slider = nullptr;
    TquickMenu* qm = nullptr;
    TdataEntry* de = nullptr;
    TColor activeColour = 0;
    plat::TNotifyEvent onChanged;
    plat::TNotifyEvent onExtChanged;
    plat::TNotifyEvent onSizeChanged;
    plat::TNotifyEvent onRecord;
    plat::TNotifyEvent onAction;
    bool withOptions = false;
    bool isLive = false;
    int32_t action = 0;
    TdataLinkLite* dataLink = nullptr;

    void setFname(const std::string& afname);
    void setG(TgobArray* objects);
    void setRecords(int32_t n);
    void setRecord(int32_t i);
    [[nodiscard]] int32_t getNheight() const;
    void setSize(int32_t aleft, int32_t atop, int32_t aheight, int32_t awidth);
    // The entry panel's natural height for a collection, from its flags and the columns shown.
    [[nodiscard]] int32_t getDataHeight(TgobArray* c) const;
    // The record menu of the shown object: each entry's action and caption.
    [[nodiscard]] std::vector<std::pair<int32_t, std::string>> menuEntries() const;
    // A record-menu choice: `action` is set and onAction raised (an action not offered is
    // ignored).
    void choose(int32_t code);
    // The strip's state in words: "n of m", or "All m" while all are shown.
    [[nodiscard]] std::string recordText() const;

    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMenuClick(plat::TObject* sender);
    void doLeaveMenu(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    std::unique_ptr<TmenuItem3> root;
    bool firstLayout = true;
    [[nodiscard]] Tgob* objectAt(int32_t i) const;
    void loadRecord(int32_t i);
    void setAllCaption(bool showOne);
    // The shown object 4, the others of the collection 3.
    void markStates();
    void recordColours();
    void closeMenu();
};

} // namespace qv
