#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class Tcolumn;
class Tcolumns;
class Tdata;
class TdataFilter;
class TdataLinkLite;
class Tedit;
class Tgob;
class TgobArray;
class TmicroStyle;
class TQVbutton;
class TQVgrid;
class TQVstrTable;

// The attribute table window: one attribute source (a layer's objects, or a drawing, dBase, CSV,
// SQLite or workbook table) as an editable, filterable table, with the commands of its column and
// row menus. The source is read and written through a Tdata the window owns, rows are selected
// through its TdataFilter, and the cells are drawn by its table view. An object source shows the
// objects' eight properties as columns besides their attributes; a layer with a data link shows
// the linked table's columns after them.
//
// Column codes (columnCodes): a property's identifier (negative), a source column's position in
// its schema, 1000 plus a linked column's position in the linked schema.
class TdataTable : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataTable, "r_dataTable")

    explicit TdataTable(plat::ui::TComponent* aowner);
    // Writes unsaved edits back to the source first.
    ~TdataTable() override;
    TdataTable(const TdataTable&) = delete;
    TdataTable& operator=(const TdataTable&) = delete;

    int32_t ftype = 1;
    std::unique_ptr<Tdata> fdata;
    std::string noDataStr;
    TgobArray* fg = nullptr;
    TdataLinkLite* fLink = nullptr;
    std::unique_ptr<TdataFilter> ffilter;
    std::unique_ptr<Tcolumns> visColumns;
    std::unique_ptr<Tcolumns> allColumns;
    std::string fgroup = "data options";
    TQVstrTable* tb = nullptr;
    bool withMenu = true;
    // Whether an object source shows the style-name property column; a drawing opened as a
    // plain file has no style to name its objects by.
    bool withStylename = true;
    TNotifyEvent onUpdateButtons;
    TNotifyEvent onDataChanged;
    TNotifyEvent onLinkedDataChanged;
    // Asked (with the object as sender) to put the object's current style name into its
    // lastStyleName.
    TNotifyEvent onNeedStyleName;
    std::string fname;
    std::string ftable;
    std::vector<std::string> fieldOptions;
    TmicroStyle* ms = nullptr;
    TQVbutton* menuBut = nullptr;

    void setg(TgobArray* value);
    // A file name, optionally with "|" and a table name.
    void setname(const std::string& value);
    void settable(const std::string& value);
    void setLink(TdataLinkLite* value);
    void setGroup(const std::string& value);
    // Makes the source's own cells and the objects' properties read-only (their file keeps no
    // edits) or editable again; the columns of a linked table stay editable.
    void setSourceReadOnly(bool value);
    [[nodiscard]] bool sourceReadOnly() const;
    void refreshColumns();
    void reenter();
    void clearFilters();
    void RefreshColList();

    // The grid's and the view's handlers.
    void doNeedCol(plat::TObject* sender);
    void doEdited(plat::TObject* sender);
    void doRequestNewRow(plat::TObject* sender);
    void doCommand(plat::TObject* sender);
    // The corner menu: filled when the sender is the menu root, carried out for a chosen item.
    void doClick(plat::TObject* sender);
    void doMenuBut(plat::TObject* sender);

    // The lines of the statistics of a visible column over the displayed rows.
    [[nodiscard]] std::vector<std::string> statistics(int32_t viscol);
    // The column's texts of every displayed row, as its cells show them.
    [[nodiscard]] std::vector<std::string> displayedTexts(int32_t viscol);

    // The columns shown: codes and titles, in display order.
    [[nodiscard]] std::vector<int32_t> columnCodes() const;
    [[nodiscard]] std::vector<std::string> columnTitles() const;
    [[nodiscard]] int32_t rowCount() const;
    // A cell's text as the grid shows it (row: displayed row; col: visible column).
    [[nodiscard]] std::string cell(int32_t row, int32_t col);
    // Writes a cell as an edit in the grid does; false for a column that takes no edits.
    bool setCell(int32_t row, int32_t col, const std::string& value);
    [[nodiscard]] bool editable(int32_t col) const;
    // Starts editing a cell as a click on it does.
    void editCell(int32_t row, int32_t col);
    // A cell's box in the window's coordinates (empty when it is not drawn).
    [[nodiscard]] TRect cellRect(int32_t row, int32_t col) const;
    [[nodiscard]] Tedit* editBox() const;
    [[nodiscard]] TQVgrid& grid() const;

protected:
    void paint() override;
    void resize() override;

private:
    // A visible column: its schema column, its set (-1 properties, 0 the source, 1 linked) and
    // its identifier in the window (the property's identifier, or its schema position).
    struct Tvis {
        Tcolumn* column = nullptr;
        int32_t set = 0;
        int32_t code = 0;
    };
    void addSourceColumns(Tcolumns& source);
    void writeBack();
    [[nodiscard]] const Tvis* vis(int32_t viscol) const;
    [[nodiscard]] Tgob* objectAt(int32_t rawrow) const;
    [[nodiscard]] std::string cellText(int32_t viscol, int32_t row, bool& valid);
    // The text of linked column `col` that raw row `raw` shows; `found` false (and the text
    // empty) when a keyed link finds no row for it.
    [[nodiscard]] std::string linkedText(int32_t raw, int32_t col, bool& found);
    // The column's identifier in the row filter and in columnCodes.
    [[nodiscard]] static int32_t filterId(const Tvis& v);
    void writeCell(int32_t viscol, int32_t row, const std::string& value);
    void showRows(int32_t count);
    void pickListCommand(const Tvis& v, int32_t viscol, int32_t command);
    void pickListDialog(const Tvis& v, int32_t viscol, bool fromValues);
    void sortCommand(const Tvis& v, int32_t viscol, bool ascending);
    void filterCommand(const Tvis& v, int32_t viscol);
    void setAllCommand(const Tvis& v);
    void columnDialogCommand(const Tvis& v, int32_t command);
    void storeLayout(const Tcolumn& column);

    std::vector<Tvis> visible;
    // The property columns when no layout store is installed.
    std::unique_ptr<Tcolumns> ownDefaults;
};

// How the window reaches the column layout store, which belongs to the project layer above:
// installed by the recent-files side (tests install a stand-in or nothing).
namespace r_dataTable {
struct Thooks {
    // The shared property columns ("dra default", set index -1, each column's rawIndex its
    // identifier), made on first use.
    Tcolumns* (*defaultColumns)() = nullptr;
    // Whether an option is on: from the list when given, else from the store.
    bool (*colVisible)(plat::TStringList* list, const std::string& set,
                       const std::string& key) = nullptr;
    // Applies the stored layout (hidden, width, pick list) to a schema.
    void (*getcolumns)(plat::TStringList* list, const std::string& set,
                       Tcolumns& columns) = nullptr;
    // Stores a column's layout.
    void (*updateCol)(const Tcolumn& column) = nullptr;
    // The live layer's display options: the section "live field options" of the store.
    std::string (*liveOption)(const std::string& key, const std::string& def) = nullptr;
    void (*setLiveOption)(const std::string& key, const std::string& value) = nullptr;
    // Stores an option by name, width and type: in the list when given, else in the store.
    void (*updateOption)(plat::TStringList* list, const std::string& set, bool visible,
                         int32_t width, uint32_t type, const std::string& key) = nullptr;
    // Writes the store's file now (replaced only when complete); false when it was not written.
    bool (*saveLayout)() = nullptr;
};
void install(const Thooks& hooks);
[[nodiscard]] const Thooks& hooks();
} // namespace r_dataTable

} // namespace qv
