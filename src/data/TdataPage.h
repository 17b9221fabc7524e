#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>

namespace qv {

class TdataTable;

// A page that holds one data table under a header strip its owner paints: the table fills the
// page from `headerHeight` down.
class TdataPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataPage, "r_dataEntry")

    explicit TdataPage(plat::ui::TComponent* aowner);

    // Owned through the component tree.
    TdataTable* table = nullptr;
    int32_t headerHeight = 0;

    void doResize(plat::TObject* sender);
};

} // namespace qv
