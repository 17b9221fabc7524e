/*
 * Keeps one data table at the full size of the page and passes it the command that clears its
 * filters.
 */
#include "data/TdataPage.h"

#include "data/TQVgrid.h"
#include "data/TQVstrTable.h"
#include "data/TdataFilter.h"
#include "data/TdataTable.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>

namespace qv {

TdataPage::TdataPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    table = new TdataTable(this);
    table->withMenu = false;
    table->setParent(this);
    onResize = {this, &TdataPage::doResize};
}

TdataPage::~TdataPage() {
    markDestroying();
    // The handler goes first, because doResize uses the table without a test.
    onResize = {};
    log("TdataPage destroying A");
    delete table;
    table = nullptr;
    log("TdataPage destroying B");
}

void TdataPage::doResize(plat::TObject*) {
    // At least one pixel each way, even while the page has no size.
    table->setBounds(0, 0, std::max(width(), 1), std::max(height(), 1));
}

void TdataPage::doCommand(int32_t number) {
    if (number == cmdClearFilters && table->ffilter && table->tb) {
        // The selection is refilled first, since its size then becomes the row count; the column
        // marks are separate state and are reset one by one.
        table->ffilter->clearFilterAndSelectAll();
        TQVgrid& g = table->grid();
        for (auto& col : g.cols)
            col->filtered = false;
        table->tb->setRows(static_cast<int32_t>(table->ffilter->selected.size()));
        g.filtered = false;
        g.redraw();
    }
    if (table->onUpdateButtons)
        table->onUpdateButtons(table);
}

void TdataPage::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect({0, 0, width(), height()});
}

} // namespace qv
