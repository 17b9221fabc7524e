#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class TQVini;
class Tcolumns;
class Tdata;
class Tgob;

// The link from a layer's objects to the rows of an outside table (a dBase, CSV or workbook
// table). An object and a row pair up by serial order (the object at position n with row n) or
// by key: the object's internal field (its caption "col_caption", its id "col_id", its style
// number "col_stylenum" or one of its attribute columns by name) equal, without regard to the
// letter case, to the row's value of the external field. A linked column is addressed by its
// index in the outside table (callers hold it as the column identifier 1000 + index).
//
// Stored as one line of text, the link text: "file=" path, then ",table=" name when a sheet is
// chosen, then ",ext field=" and ",field=" unless the link pairs by serial order; in a layer's
// settings group it is the value of "external data".
class TdataLinkLite : public TqvObject {
public:
    QV_CLASS_NAMES(TdataLinkLite, "r_dataBase")

    TdataLinkLite();
    ~TdataLinkLite() override;
    TdataLinkLite(const TdataLinkLite&) = delete;
    TdataLinkLite& operator=(const TdataLinkLite&) = delete;

    // The outside file (without a table name).
    std::string fname;
    bool fserial = true;
    std::string finternalField;
    std::string fexternalField;
    // The internal field as a column identifier: -10 caption, -4 id, -2 style number, 0 and up
    // an attribute column, -99 not resolved yet.
    int32_t internalCol = -99;
    // The external field's index in the table; -1 when it has none.
    int32_t externalCol = -1;
    // Whether the last lookup found a row.
    bool found = false;
    // The display options of the layer's fields ("QV:" keys with their values).
    std::vector<std::string> ffieldOptions;
    int32_t projectVersion = 5;
    // The open table; null while nothing is linked.
    std::unique_ptr<Tdata> data;

    // Frees the open table and opens the file named, optionally followed by "[table]". A
    // missing or unreadable file leaves no table, serial order and both key fields empty.
    void setfname(const std::string& name);
    void setSerial(bool on);
    void setInternal(const std::string& name);
    // An empty name, while a table is open, names the table's first column. Switches serial
    // order off.
    void setExternal(const std::string& name);
    // Reads a link text (no settings file: paths as they stand). An empty text changes nothing;
    // "close" leaves the link without a table.
    void loadFromStr(const std::string& text);
    // The link text; empty without a table. With a settings file, paths are written with its
    // folder tokens.
    [[nodiscard]] std::string saveToStr(const TQVini* ini) const;

    // The link's keys in a layer's settings group. A link whose file could not be opened keeps
    // the text it read and writes it back, so that a project saved while a linked file is away
    // still names it; other keys beginning "external" are kept and written back unchanged.
    void loadfromIni(const std::string& section, const TQVini& ini, const Tcolumns* columns);
    void saveToIni(const std::string& section, TQVini& ini, const Tcolumns* columns) const;
    // Copies another link (its text, field options and kept keys); the other link's table stays
    // with it.
    void assign(const TdataLinkLite& source);

    // Whether a table is open.
    [[nodiscard]] bool hasTable() const { return data != nullptr; }
    // Rows may be appended: exactly when the open table is a dBase or CSV table.
    [[nodiscard]] bool allownewRow() const;
    // Appends a row for a new key and answers its row number; -1, with nothing appended, when
    // rows may not be appended, the key is empty or already known (letter case ignored), or the
    // table has no external field.
    int32_t newRow(const std::string& keyValue);
    // Before a layer using the link is drawn: a workbook changed on disk since it was read is
    // read again (a workbook that no longer reads keeps what was read before).
    void StartRedraw();
    // The linked table's columns that are not hidden, by name with their index.
    [[nodiscard]] std::vector<std::pair<std::string, int32_t>> visibleColumns() const;

    // The text of column `col` of row `serial`; empty (found false) outside the table, rows or
    // columns alike.
    [[nodiscard]] std::string getValue(int32_t serial, int32_t col);
    // The row whose external field equals the key (the first of equal ones).
    [[nodiscard]] std::string getValue(const std::string& keyValue, int32_t col);
    // The linked row's value of column `col` for an object.
    [[nodiscard]] std::string getValue(const Tgob& gob, int32_t col);
    bool setValue(int32_t serial, int32_t col, const std::string& value);
    bool setValue(const std::string& keyValue, int32_t col, const std::string& value);
    // Writes into the object's linked row; a key no row holds writes nothing.
    bool setValue(const Tgob& gob, int32_t col, const std::string& value);

    [[nodiscard]] const std::vector<std::string>& fieldOptions() const { return ffieldOptions; }
    // Whether a key of a layer's settings group belongs to the link.
    [[nodiscard]] static bool isLinkKey(std::string_view key);

private:
    void closeTable();
    void makeIndex();
    void doLoadFromStr(const std::string& text, const TQVini* ini);
    void applyColumnLayout();
    [[nodiscard]] int32_t rowOfKey(const std::string& keyValue) const;
    [[nodiscard]] std::string keyOf(const Tgob& gob, bool recheck);

    // The key index: the external field's text of every row, in row order.
    std::vector<std::string> idList;
    void addKey(const std::string& keyValue, int32_t row);

    // Each key with A-Z folded to its first row.
    std::unordered_map<std::string, int32_t> index_;
    // The link text read while its table could not be opened, written back as read.
    std::string unopenedText;
    // Other "external..." keys of the group, kept as read.
    std::vector<std::pair<std::string, std::string>> otherKeys;
};

namespace r_dataLink {

// Applies the column layout the program remembers for a table (hidden columns, widths, pick
// lists) to its schema; installed by the recent-files side, which keeps the layouts.
using TcolumnLayout = void (*)(const std::string& filename, Tcolumns& columns);
void setColumnLayout(TcolumnLayout layout);

} // namespace r_dataLink

} // namespace qv
