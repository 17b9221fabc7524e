#include "data/TdataPage.h"

#include "data/TdataTable.h"

#include <algorithm>

namespace qv {

TdataPage::TdataPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    table = new TdataTable(this);
    table->setParent(this);
    onResize = {this, &TdataPage::doResize};
}

void TdataPage::doResize(plat::TObject*) {
    table->setBounds(0, headerHeight, std::max(width(), 1), std::max(height() - headerHeight, 1));
}

} // namespace qv
