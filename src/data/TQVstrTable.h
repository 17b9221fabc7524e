#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>

namespace qv {

namespace plat::gfx {
class Canvas;
}
class Tcolumns;
class TcolList;
class TgridCol;
class TQVgrid;
class TrowList;

// The table view: a data grid framed by its row list and column list. It turns a column schema
// into grid columns with colours, editors and header menus, draws the headers, and hands every
// row or header menu choice to its owner as one numbered command (the grid's pendingCommand).
// It knows nothing of the data: the owner answers the grid's value events.
class TQVstrTable : public TQVcontrol {
public:
    QV_CLASS_NAMES(TQVstrTable, "r_QVgrid")
    explicit TQVstrTable(plat::ui::TComponent* aowner);
    ~TQVstrTable() override;
    TQVstrTable(const TQVstrTable&) = delete;
    TQVstrTable& operator=(const TQVstrTable&) = delete;

    bool withEditing = false;
    bool withRowNew = false;
    bool withRowDelete = false;
    bool withFilter = false;
    bool withColumnEdit = true;
    bool withPickLists = false;
    // The source's own columns and the objects' properties take no edits and no changes of
    // structure (the source keeps none); a linked table's columns still do.
    bool sourceReadOnly = false;
    Tcolumns* columns = nullptr;
    int32_t rows = 0;
    TQVgrid* g = nullptr;
    TrowList* rowList = nullptr;
    TcolList* colList = nullptr;
    int32_t topmargin = 50;
    int32_t leftmargin = 50;
    // Every command, with the grid as sender.
    TNotifyEvent onCommand;
    TNotifyEvent onDataChanged;
    TNotifyEvent onColsChanged;
    // Takes a click on the "new" line (the grid as sender, its pendingrow the new row).
    TNotifyEvent onNewRow;

    void setCols(Tcolumns* value);
    void setRows(int32_t value);
    void setWithEdit(bool value);
    void setWithRowNew(bool value);
    void setWithRowDelete(bool value);
    void setWithFilter(bool value);
    void refreshCell(int32_t viscol, int32_t visrow, const std::string& value);
    void reenter();
    void doChangeStructure(plat::TObject* sender);
    void doDrawColumns(plat::gfx::Canvas& canvas, int32_t index, const TRect& box);
    // A row menu (sender: the pop-up menu) or a header menu (sender: the grid column).
    void doMenu(plat::TObject* sender);
    void doNewRow(plat::TObject* sender);
    void doEdited(plat::TObject* sender);
    void doGridRedraw(plat::TObject* sender);

protected:
    void paint() override;
    void resize() override;

private:
    void addCol(int32_t index);
    void connectRowList();
    void sendCommand(plat::TObject* sender);
};

} // namespace qv
