#pragma once

#include "controls/TmodalControl.h"
#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
namespace plat::ui {
class TControl;
}
class TcheckBox;
class Tcolumn;
class Tcolumns;
class TcomboBox;
class Tdata;
class TdataFilter;
class TdataFilterItem;
class TeditPlus;
class Tmemo;
class TQVbutton;

namespace r_data {

// One condition row of the filter dialog: "Clear filter", the operator and the value control
// that suits the condition's type. (The object filter has a condition class of the same name;
// this one lives in the data tables' own namespace.)
class TfilterItem : public TQVcontrol {
public:
    QV_CLASS_NAMES(TfilterItem, "r_QVgrid")
    TfilterItem(plat::ui::TComponent* aowner, TdataFilterItem* condition);
    ~TfilterItem() override;

    TdataFilterItem* fdfi = nullptr;
    // The value control: a text box, an edit, a check box or a date label; none for other types.
    plat::ui::TControl* control = nullptr;
    TcomboBox* opBox = nullptr;
    TQVbutton* clearBut = nullptr;
    TNotifyEvent onChange;
    TNotifyEvent onClear;

    void doClick(plat::TObject* sender);

protected:
    void paint() override;
    void resize() override;

private:
    bool filled_ = false;
};

} // namespace r_data

// The pop-up that edits the filter conditions of one column: rows are added with "Add filter"
// and removed with each row's "Clear filter"; the conditions live in the table's row filter, and
// the window searches again when the dialog closes with OK.
class TfilterDlg : public TmodalControl {
public:
    QV_CLASS_NAMES(TfilterDlg, "r_QVgrid")
    TfilterDlg(TdataFilter* filter, int32_t column);
    ~TfilterDlg() override;

    TdataFilter* ffilter = nullptr;
    Tdata* data = nullptr;
    Tcolumn* fcolumn = nullptr;
    int32_t colIndex = 0;
    std::vector<r_data::TfilterItem*> rows;
    TQVbutton* addBut = nullptr;

    void setFilter(TdataFilter* filter) { ffilter = filter; }
    void doClick(plat::TObject* sender);
    void doChange(plat::TObject* sender);
    void updateheight();

private:
    r_data::TfilterItem* spent = nullptr;
};

// The pop-up that edits a named pick list, or makes one from the values of a column, with the
// list's flag that adds typed values to it. It only ever adds items to a list.
class TpicklistDlg : public TmodalControl {
public:
    QV_CLASS_NAMES(TpicklistDlg, "r_QVgrid")
    TpicklistDlg(Tdata* table, int32_t column);
    ~TpicklistDlg() override;

    Tcolumns* columns = nullptr;
    int32_t col = 0;
    Tdata* data = nullptr;
    TeditPlus* nameedit = nullptr;
    TcheckBox* asYouGoBox = nullptr;
    Tmemo* memo = nullptr;
    std::string listName;
    // The values that seed a new list; set by the window for a linked column, whose values come
    // from the linked table. Empty: the column's raw values over every record.
    std::vector<std::string> seedValues;
    bool seeded = false;

    void doPreShow(plat::TObject* sender);
    void createFromValues();
    void SaveIt();
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    std::unique_ptr<plat::TStringList> taken;
};

// The texts once each, compared without regard to case (the first spelling stays), empty texts
// dropped, sorted without regard to case. Linear in the number of texts apart from the sort.
[[nodiscard]] std::vector<std::string> uniqueValues(const std::vector<std::string>& texts);

} // namespace qv
