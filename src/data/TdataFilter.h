#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tcolumns;
class Tdata;
class TgobArray;

// One condition on one column of an attribute table: a schema column, or a pseudo-column of a
// drawing source. Its data type is fixed when it is made and decides which value member the
// comparison uses: strValue for text, iValue for integers, dValue for doubles and dates (as
// date-time values), bValue for yes/no.
class TdataFilterItem : public TqvObject {
public:
    QV_CLASS_NAMES(TdataFilterItem, "r_dataFilter")

    // Operator codes.
    static constexpr int32_t opContains = 1;
    static constexpr int32_t opEquals = 4;
    static constexpr int32_t opNotEqual = 5;
    static constexpr int32_t opGreater = 11;
    static constexpr int32_t opGreaterOrEqual = 12;
    static constexpr int32_t opLess = 13;
    static constexpr int32_t opLessOrEqual = 14;

    // An item on the column with operator "equals".
    TdataFilterItem(Tdata* table, int32_t column);

    Tcolumns* c = nullptr; // the table's schema when the item was made; not owned
    Tdata* data = nullptr; // not owned
    int32_t colIndex = 0;
    int32_t ftType = 1;
    std::string strValue;
    double dValue = 0;
    bool bValue = false;
    int32_t iValue = 0;
    int32_t op = opEquals;
    // When set, a row's text comes from here instead of the table: the value of another table
    // that the row shows (a linked column), asked with the row's raw number.
    std::function<std::string(int32_t rawrow)> valueOf;

    // Whether raw row `rawrow` of `table` meets the condition.
    [[nodiscard]] bool passes(int32_t rawrow, Tdata& table) const;
    [[nodiscard]] bool passes(int32_t rawrow) const;
};

// The row selection of one attribute table: the raw row numbers shown, in display order. A
// search rebuilds it from the items (every item must pass, after the optional onPreFilter
// test); a sort reorders it; insertRow keeps it in step with rows inserted into the table.
class TdataFilter : public TqvObject {
public:
    QV_CLASS_NAMES(TdataFilter, "r_dataFilter")

    TdataFilter();
    ~TdataFilter() override;
    TdataFilter(const TdataFilter&) = delete;
    TdataFilter& operator=(const TdataFilter&) = delete;

    std::vector<int32_t> selected;
    // The selection differs from every row in raw order (a search rejected a row, or a sort).
    bool filtered = false;
    // Asked for each row before the items, with pendingRow set and pendingOK true; clearing
    // pendingOK rejects the row.
    TNotifyEvent onPreFilter;
    // Told when `filtered` changes through a search, and after every sort or clear.
    TNotifyEvent onChange;
    int32_t pendingRow = 0;
    bool pendingOK = true;

    [[nodiscard]] Tdata* getData() const { return data; }
    // Attaches the table and selects every row.
    void setData(Tdata* table);
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(items.size()); }
    [[nodiscard]] TdataFilterItem* item(int32_t index) const;
    // A condition on a column of the table, or on a linked column (see setLinkedColumns).
    TdataFilterItem* add(int32_t colIndex);
    // Columns from `firstId` up are those of another table (`linked`, column id - firstId) as
    // each row of this table shows them: `valueOf` answers a raw row's text of a linked column.
    // Their conditions are met by the rows of this table, so a search still selects its rows.
    // A null table takes the linked columns away.
    void setLinkedColumns(int32_t firstId, Tdata* linked,
                          std::function<std::string(int32_t rawrow, int32_t col)> valueOf);
    void Delete(int32_t index);
    void Delete(const TdataFilterItem* f);
    // Removes the items on the column, then searches with the rest.
    void clearFilterOnCol(int32_t index);
    void clearFilterAndSelectAll();
    void clearFilterOnly();
    // Keeps the selection in step after a row was inserted into (or appended to) the table at
    // raw row `actualRow`; the new row is shown.
    void insertRow(int32_t actualRow);
    // Keeps the selection in step after raw row `actualRow` was deleted from the table: the row
    // leaves the selection and every later raw row moves up by one.
    void deleteRow(int32_t actualRow);
    // Rebuilds the selection; whether any row was selected.
    bool search();
    bool search(Tdata& table);
    void SortSelection(int32_t colIndex, bool ascending, bool asNumeric);
    void SortSelection(Tdata& table, int32_t colIndex, bool ascending, bool asNumeric);
    // Writes the selected rows of a drawing, dBase or CSV source to `target`; false with an
    // empty selection or another source.
    bool makeExtract(const std::string& target, const std::string& table);
    // Copies of the selected objects of a drawing source; false when there are none.
    bool makeExtract(TgobArray& target);
    void Destroy();

private:
    Tdata* data = nullptr;
    std::vector<std::unique_ptr<TdataFilterItem>> items;
    int32_t linkedFrom = 0;
    Tdata* linked = nullptr;
    std::function<std::string(int32_t rawrow, int32_t col)> linkedValue;
};

namespace r_dataFilter {

// A cell text read as a number with "." as the decimal point (blanks around it allowed);
// false for any other text.
[[nodiscard]] bool readPointNumber(const std::string& text, double& value);
// A date cell as a date-time value: a number, an SQL date ("yyyy-mm-dd" with or without a time)
// or a year, a month name and a day separated by blanks; 0 for any other text.
[[nodiscard]] double readDateCell(const std::string& text);

} // namespace r_dataFilter

} // namespace qv
