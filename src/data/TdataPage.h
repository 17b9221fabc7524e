#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>

namespace qv {

class TdataTable;

// The page that hosts one data table window without its "Menu" strip: the table fills the page.
// Its owner sends it commands by number (21 clears the table's filters and sorts).
class TdataPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataPage, "r_dataEntry")

    static constexpr int32_t cmdClearFilters = 21;

    explicit TdataPage(plat::ui::TComponent* aowner);
    // Frees the table first, so that its unsaved edits are written while the page still stands.
    ~TdataPage() override;
    TdataPage(const TdataPage&) = delete;
    TdataPage& operator=(const TdataPage&) = delete;

    TdataTable* table = nullptr;

    void doResize(plat::TObject* sender);
    // Carries out a command; the table's onUpdateButtons is raised afterwards whatever it was.
    void doCommand(int32_t number);

protected:
    void paint() override;
};

} // namespace qv
