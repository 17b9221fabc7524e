/*
 * Lets the user untick columns and hands back the indexes of the unticked ones. Clicks on the list
 * and on the toggle button both end in updateColumns, which rebuilds fcols and the button's
 * caption from the ticks, so the caller can read fcols as it stands when the dialog returns. Each
 * row's ID is the column's index in the schema.
 */
#include "data/panels/TcolumnDlg.h"

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "data/r_data_p.h"
#include "foundation/r_base.h"
#include "storage/Tcolumns.h"

namespace qv {

using r_data_detail::gp;

TcolumnDlg::TcolumnDlg(plat::ui::TComponent* aowner, Tcolumns& columns) : TmodalControl(aowner) {
    title = word("data", "Tick columns to keep");
    withClose = true;
    setBounds(0, 0, gp(300), gp(400));
    list = new TlistBox(this);
    list->setParent(this);
    list->setcheckList(true);
    for (int32_t i = 0; i < columns.count(); ++i) {
        list->add(columns.getName(i), i);
        list->setSelected(i, true);
    }
    list->onClick = {this, &TcolumnDlg::doClick};
    list->setBounds(gp(8), gp(30), gp(284), gp(300));
    toggle = new Tbutton(this);
    toggle->setParent(this);
    toggle->onClick = {this, &TcolumnDlg::doClick};
    toggle->setBounds(gp(8), gp(336), gp(100), gp(20));
    if (cancelBut)
        cancelBut->setVisible(false);
    updateColumns();
}

TcolumnDlg::~TcolumnDlg() {
    list->onClick = {};
    toggle->onClick = {};
}

void TcolumnDlg::updateColumns() {
    fcols.clear();
    bool any = false;
    for (int32_t i = 0; i < list->count(); ++i) {
        if (list->selected(i))
            any = true;
        else
            fcols.push_back(list->getID(i));
    }
    toggle->setCaption(word("utility", any ? "De-select all" : "Select all"));
}

// One ticked row is enough for the button to untick all; with none ticked it ticks all. With 2 of
// 5 rows ticked, a click leaves none and fcols becomes 0 to 4.
void TcolumnDlg::doClick(plat::TObject* sender) {
    if (sender == toggle) {
        bool any = false;
        for (int32_t i = 0; i < list->count(); ++i)
            any = any || list->selected(i);
        for (int32_t i = 0; i < list->count(); ++i)
            list->setSelected(i, !any);
    }
    updateColumns();
}

} // namespace qv
