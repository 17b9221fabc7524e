#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <vector>

namespace qv {

class Tbutton;
class Tcolumns;
class TlistBox;

// The column chooser of "Delete columns": every column of the schema in a check list, all ticked
// at the start, and a button that ticks all or none. `fcols` holds the indexes of the unticked
// columns.
class TcolumnDlg : public TmodalControl {
public:
    QV_CLASS_NAMES(TcolumnDlg, "r_utility")

    TcolumnDlg(plat::ui::TComponent* aowner, Tcolumns& columns);
    ~TcolumnDlg() override;
    TcolumnDlg(const TcolumnDlg&) = delete;
    TcolumnDlg& operator=(const TcolumnDlg&) = delete;

    TlistBox* list = nullptr;
    Tbutton* toggle = nullptr;
    std::vector<int32_t> fcols;

    void doClick(plat::TObject* sender);
    // Recomputes fcols and the toggle's caption from the ticks.
    void updateColumns();
};

} // namespace qv
