#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TdataEntry;
class TdataLinkLite;
class TgobArray;
class TmenuItem3;
class TquickMenu;

// The record editor of several objects: a record strip (previous, "record n of m", next, all,
// and the record menu) over the data-entry panel of the current record. The current record's
// object is marked with state 4 and the other objects shown with state 3, so that the map can
// draw them apart.
//
// Record menu codes (the choice is left in `action` and raised as onAction): 1 de-select the
// object, 2 go to it, and for the live layer only 10 move it up (one step later in drawing
// order; not for the last record), 11 move it down (not for the first) and 12 delete it.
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

    TdataEntry* de = nullptr;
    // The current record; -1 when all records are shown at once.
    int32_t frecord = -1;
    int32_t frecords = 0;
    // The record-menu code last chosen.
    int32_t action = 0;
    bool isLive = false;
    TdataLinkLite* dataLink = nullptr;
    // The objects shown (not owned).
    TgobArray* fg = nullptr;
    // The colour of the current record's strip.
    TColor activeColour = 0;
    TNotifyEvent onChanged;    // a value of the current object changed (sender: this)
    TNotifyEvent onExtChanged; // a linked value changed
    TNotifyEvent onRecord;     // the current record changed
    TNotifyEvent onSizeChanged;
    TNotifyEvent onAction; // a record-menu choice (code in `action`)

    // Shows a collection with its first record current (none for an empty one).
    void setG(TgobArray* value);
    void setRecords(int32_t count);
    // Makes a record current (clamped to the records; -1 shows all) and raises onRecord.
    void setRecord(int32_t value);
    // Sizes the editor to its natural height within the height given.
    void setSize(int32_t maxHeight);
    // The file name that selects the options group; empty for the live layer.
    void setFname(const std::string& value);
    [[nodiscard]] int32_t getNheight() const;
    // The record menu of the current record: code and caption of each entry.
    [[nodiscard]] std::vector<std::pair<int32_t, std::string>> menuEntries() const;
    // Takes a record-menu choice as the menu does.
    void choose(int32_t code);
    // The record strip's text.
    [[nodiscard]] std::string recordText() const;

    void doFieldChanged(plat::TObject* sender);
    void doMenu(plat::TObject* sender);
    void doLeaveMenu(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    [[nodiscard]] int32_t stripHeight() const;
    // Boxes of the strip: 0 previous, 1 next, 2 all, 3 menu.
    [[nodiscard]] TRect stripBox(int32_t i) const;
    void markStates();
    void closeMenu();

    std::string fname_;
    std::unique_ptr<TmenuItem3> menu_;
    TquickMenu* qm_ = nullptr;
};

} // namespace qv
