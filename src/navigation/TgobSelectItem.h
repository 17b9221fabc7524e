#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class TQVini;
class TcomboBox;
class Tedit;
class Tbutton;
class TfilterItem;
class TgobArray;

// The column identifier of a row that stands for the objects picked by hand.
inline constexpr int32_t manualColumn = -20;

// One criterion of a selection by attributes: an attribute of the objects, a comparison and a
// value (text, or a choice for the object type and yes/no columns). The row writes itself into an
// object filter item when the selection is computed, and into one section of a criteria file.
// A manual-selection row (column manualColumn) carries no comparison: it only shows how many
// objects were picked by hand, with its delete button.
//
// Data types: 1 text, 3 integer, 5 yes/no, 6 real. Operator codes as the filter's (filterop).
class TgobSelectItem : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgobSelectItem, "r_select")

    // A criterion row, 52 pixels high until an attribute is chosen.
    explicit TgobSelectItem(plat::ui::TComponent* aowner);
    ~TgobSelectItem() override;

    int32_t manualCnt = 0;
    TgobArray* g = nullptr;
    TcomboBox* attBox = nullptr;
    TcomboBox* optBox = nullptr;
    TcomboBox* operatorBox = nullptr;
    Tedit* valEdit = nullptr;
    Tbutton* delBut = nullptr;
    int32_t colIndex = -2;
    int32_t fttype = 3;
    // Raised after the "Clear" button's click has returned, so that the owner may free the row.
    plat::TNotifyEvent onDelete;
    plat::TNotifyEvent onChangeAtt;
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onSizechange;

    [[nodiscard]] bool isManual() const { return colIndex == manualColumn; }
    // Turns the row into a manual-selection row showing `count` objects.
    void setManual(int32_t count);
    void setManualCount(int32_t count);
    // Offers the attributes of the objects (their columns after the object's own values) and
    // chooses the first, the style number, as a pick would. A manual-selection row only lays
    // itself out.
    void setG(TgobArray* objects);
    // Chooses the attribute with that column identifier as a pick in the list does; false (and
    // nothing changed) when the list does not offer it.
    bool chooseAttribute(int32_t column);
    // The chosen operator's code, -1 for none.
    [[nodiscard]] int32_t operatorCode() const;
    // The chosen option's code, -1 for none.
    [[nodiscard]] int32_t optionCode() const;
    // Fills a filter item made for this row's column.
    void apply(TfilterItem& item) const;
    // The row's keys in a section of a criteria file.
    void savetoIni(TQVini& ini, const std::string& section) const;
    // Reads the row from a section. False when the section names a column the objects do not
    // have: the row is then left as it was, and the caller should not keep it.
    [[nodiscard]] bool loadfromini(const TQVini& ini, const std::string& section);

    void doAttClick(plat::TObject* sender);
    void doValueChange(plat::TObject* sender);
    void doDelete(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void prepareFor(int32_t type);
    void layout();
};

} // namespace qv
