/*
 * Keeps the list of raw row numbers of one table that meet a set of conditions, in the order they
 * are to be used. Conditions are added and given their operator and value, then a search tests the
 * rows one by one and rebuilds the list in raw order. A sort only rearranges that list, so it has
 * to be repeated after a search. Inserted and deleted table rows are passed on so that the stored
 * numbers stay in step. Extracts copy the listed rows, in list order, to another array or file.
 */
#include "data/TdataFilter.h"

#include "data/Tdata.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/base/Utf8.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <sstream>

namespace qv {

namespace {

// These have to match the numbers of Tcolumn::datatype(), which columnType casts straight to
// int32_t. A type without a constant here ends up in the text branch of passes.
constexpr int32_t kText = 1;
constexpr int32_t kInteger = 3;
constexpr int32_t kYesNo = 5;
constexpr int32_t kDouble = 6;
constexpr int32_t kDate = 9;
constexpr int32_t kDateTime = 11;

// The data type a condition or a sort on a pseudo-column uses; 0 for a schema column. The
// style name is compared as the text the window shows.
int32_t pseudoType(int32_t col, bool forSort) {
    switch (col) {
    case Tdata::colCaption:
    case Tdata::colId:
    case Tdata::colStyleName:
        return kText;
    case Tdata::colObjectType:
        // A condition compares the type word, a sort orders by the type code.
        return forSort ? kInteger : kText;
    case Tdata::colHectares:
    case Tdata::colZ:
    case Tdata::colLength:
    case Tdata::colArea:
        return kDouble;
    case Tdata::colStyleNumber:
        return kInteger;
    default:
        return 0;
    }
}

// A schema column that can't be found, or has no table to look in, counts as text. Negative ids
// are pseudo-columns and need no table.
int32_t columnType(Tdata* table, int32_t col, bool forSort) {
    if (col < 0)
        return pseudoType(col, forSort);
    const Tcolumn* c = table ? table->getcol(col) : nullptr;
    return c ? static_cast<int32_t>(c->datatype()) : kText;
}

// A pseudo-column's value of the object at a raw row, as text for the text pseudo-columns and
// as a number for the others.
struct TpseudoValue {
    std::string text;
    double number = 0;
};

// Text and number are both filled for the object type, because a condition uses the word and a
// sort the code. A raw row without an object keeps the empty text and 0, and is compared as such.
TpseudoValue pseudoValue(Tdata& table, int32_t col, int32_t rawrow) {
    TpseudoValue v;
    TgobArray* g = table.getg();
    Tgob* gob = g ? g->getItem(rawrow) : nullptr;
    // The style name comes from the table and not the object, so it is read before the test for a
    // missing object.
    if (col == Tdata::colStyleName) {
        v.text = table.getRawItem(col, rawrow);
        return v;
    }
    if (!gob)
        return v;
    switch (col) {
    case Tdata::colCaption:
        v.text = gob->fcaption;
        break;
    case Tdata::colHectares:
        // Square metres to hectares: 25000 becomes 2.5.
        v.number = gob->getarea() / 10000.0;
        break;
    case Tdata::colZ:
        v.number = gob->z;
        break;
    case Tdata::colLength:
        v.number = gob->getlength();
        break;
    case Tdata::colArea:
        v.number = gob->getarea();
        break;
    case Tdata::colId:
        v.text = gob->fid;
        break;
    case Tdata::colObjectType:
        v.number = gob->fobtype;
        if (const char* word = Tdata::objectTypeWord(gob->fobtype))
            v.text = word;
        break;
    case Tdata::colStyleNumber:
        v.number = gob->styleNumber;
        break;
    default:
        break;
    }
    return v;
}

// Doubles are compared exactly, without tolerance. An operator not listed here, such as opContains
// on a number column, gives false, so no row meets it.
template <class T> bool compare(int32_t op, T cell, T value) {
    switch (op) {
    case TdataFilterItem::opEquals:
        return cell == value;
    case TdataFilterItem::opNotEqual:
        return cell != value;
    case TdataFilterItem::opGreater:
        return cell > value;
    case TdataFilterItem::opGreaterOrEqual:
        return cell >= value;
    case TdataFilterItem::opLess:
        return cell < value;
    case TdataFilterItem::opLessOrEqual:
        return cell <= value;
    default:
        return false;
    }
}

// Empty and unreadable cells count as 0, so an empty cell meets "less than 1".
double pointNumberOrZero(const std::string& text) {
    double d = 0;
    return r_dataFilter::readPointNumber(text, d) ? d : 0;
}

} // namespace

namespace r_dataFilter {

// The whole text apart from outer spaces has to be one number with "." as decimal sign: " +12.5 "
// gives 12.5, while "12,5" is refused. On failure value is left untouched.
bool readPointNumber(const std::string& text, double& value) {
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (*first == '+')
        ++first;
    // Only plain decimal forms: from_chars alone would also take "inf" and "nan".
    for (const char* p = first; p < last; ++p)
        if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == 'e' ||
              *p == 'E' || *p == '+'))
            return false;
    double d = 0;
    const auto [end, ec] = std::from_chars(first, last, d);
    // Stopping short of the end is a failure too: "1.2.3" gets through the character test, but
    // parsing ends after "1.2".
    if (ec != std::errc() || end != last)
        return false;
    value = d;
    return true;
}

// Tries a plain number first, then a text with "-" or a space after a four-character year.
// "2024-03-15" is no number, since parsing stops at the first "-", so it goes on to SQLdate. The
// result 0 means no readable date, which passes relies on.
double readDateCell(const std::string& text) {
    double d = 0;
    if (readPointNumber(text, d))
        return d;
    // The length test also makes text[4] valid below.
    if (text.size() < 6 || !dateman)
        return 0;
    try {
        if (text[4] == '-') {
            double dt = 0;
            dateman->SQLdate(text, dt);
            return dt;
        }
        if (text[4] == ' ') {
            std::istringstream in(text);
            std::string year;
            std::string month;
            std::string day;
            in >> year >> month >> day;
            int32_t y = 0;
            int32_t dd = 0;
            const int32_t m = dateman->StrToMonthNumber(month);
            // The month is tested before DaysInMonth is called, so that call never gets a month
            // below 1. Anything after the third word, such as a time, is ignored and the date is
            // taken at midnight.
            if (!Tos::StrToInt(year, y) || !Tos::StrToInt(day, dd) || m < 1 || dd < 1 ||
                dd > dateman->DaysInMonth(y, m))
                return 0;
            return dateman->EncodeDateTime(y, m, dd, 0, 0, 0);
        }
    } catch (const std::exception&) {
        return 0;
    }
    return 0;
}

} // namespace r_dataFilter

// The comparison type is fixed here from the column as it is now; changing colIndex afterwards, as
// TdataFilter::add does, leaves it alone.
TdataFilterItem::TdataFilterItem(Tdata* table, int32_t column)
    : c(table ? table->getcolumns() : nullptr), data(table), colIndex(column),
      ftType(columnType(table, column, false)) {}

bool TdataFilterItem::passes(int32_t rawrow) const {
    return data && passes(rawrow, *data);
}

// The cell comes from valueOf when that is set, else from the object for a pseudo-column, else
// from the table's raw text. Only pseudo-columns deliver a ready number; the other sources are
// parsed from text according to ftType.
bool TdataFilterItem::passes(int32_t rawrow, Tdata& table) const {
    double number = 0;
    std::string text;
    if (valueOf) {
        text = valueOf(rawrow);
    } else if (colIndex < 0) {
        const TpseudoValue v = pseudoValue(table, colIndex, rawrow);
        number = v.number;
        text = v.text;
    } else {
        text = table.getRawItem(colIndex, rawrow);
    }
    const bool pseudo = colIndex < 0 && !valueOf;
    switch (ftType) {
    case kInteger: {
        const int32_t cell = pseudo ? static_cast<int32_t>(number) : Tos::StrToInt(text);
        return compare(op, cell, iValue);
    }
    case kDouble:
        return compare(op, pseudo ? number : pointNumberOrZero(text), dValue);
    case kYesNo:
        // Only equality makes sense for yes/no. Any other operator lets the row through, where
        // compare would have refused it.
        if (op == opEquals || op == opNotEqual)
            return compare(op, Tos::StrAsBool(text), bValue);
        return true;
    case kDate:
    case kDateTime: {
        // An empty or unreadable date is no date at all: it meets no condition.
        const double cell = r_dataFilter::readDateCell(text);
        return cell > 0 && compare(op, cell, dValue);
    }
    default:
        switch (op) {
        // An empty search text would be found in every cell, so it is made to match none. The
        // search is case-sensitive, unlike the text order in SortSelection.
        case opContains:
            return !strValue.empty() && text.find(strValue) != std::string::npos;
        case opEquals:
            return text == strValue;
        case opNotEqual:
            return text != strValue;
        // Ordering operators on text compare as numbers: "9" is less than "10", and a cell "abc"
        // counts as 0.
        default:
            // Cells carry numbers with "."; the value is typed in the user's number format.
            return compare(op, pointNumberOrZero(text), os ? os->StrToDouble(strValue) : 0.0);
        }
    }
}

TdataFilter::TdataFilter() = default;

TdataFilter::~TdataFilter() {
    Destroy();
}

// Clears without raising onChange. The table is only let go of, not deleted.
void TdataFilter::Destroy() {
    data = nullptr;
    items.clear();
    selected.clear();
}

// Conditions hold the column index and pointer of the table they were made for, so they are
// dropped along with the old row list.
void TdataFilter::setData(Tdata* table) {
    data = table;
    clearFilterAndSelectAll();
}

// The filter owns the item; the pointer holds until that condition is removed or cleared.
TdataFilterItem* TdataFilter::item(int32_t index) const {
    return index >= 0 && index < count() ? items[static_cast<std::size_t>(index)].get() : nullptr;
}

// Ids from linkedFrom upward mean the linked table: with linkedFrom 1000, id 1003 is its column 3.
// The item is built on that table and column so that it gets the right type. Nothing is searched
// yet; the caller fills in the operator and value and then calls search.
TdataFilterItem* TdataFilter::add(int32_t colIndex) {
    if (linked && linkedValue && colIndex >= linkedFrom) {
        const int32_t col = colIndex - linkedFrom;
        auto item = std::make_unique<TdataFilterItem>(linked, col);
        // Known by its id in this filter, so that clearing a column's conditions finds it.
        item->colIndex = colIndex;
        // The item holds its own copy of the function, so a later setLinkedColumns does not alter
        // conditions already added. The row passed is the main table's raw row.
        item->valueOf = [value = linkedValue, col](int32_t rawrow) { return value(rawrow, col); };
        items.push_back(std::move(item));
    } else {
        items.push_back(std::make_unique<TdataFilterItem>(data, colIndex));
    }
    return items.back().get();
}

// Has to be called before add is given a linked id. A null table turns linked columns off for
// conditions added from then on.
void TdataFilter::setLinkedColumns(
    int32_t firstId, Tdata* table,
    std::function<std::string(int32_t rawrow, int32_t col)> valueOf) {
    linkedFrom = firstId;
    linked = table;
    linkedValue = table ? std::move(valueOf) : nullptr;
}

// Neither Delete searches again, so the row list still reflects the removed condition until the
// next search.
void TdataFilter::Delete(int32_t index) {
    if (index >= 0 && index < count())
        items.erase(items.begin() + index);
}

// Compares addresses without reading through f, so an unknown or null pointer is simply ignored.
// After a hit f is dangling.
void TdataFilter::Delete(const TdataFilterItem* f) {
    const auto it =
        std::find_if(items.begin(), items.end(),
                     [f](const std::unique_ptr<TdataFilterItem>& i) { return i.get() == f; });
    if (it != items.end())
        items.erase(it);
}

// Removes every condition on the column and, unlike Delete, searches at once with those that
// remain.
void TdataFilter::clearFilterOnCol(int32_t index) {
    std::erase_if(
        items, [index](const std::unique_ptr<TdataFilterItem>& i) { return i->colIndex == index; });
    search();
}

// Selects each row without asking onPreFilter, which search would do, and raises onChange even if
// nothing was filtered before.
void TdataFilter::clearFilterAndSelectAll() {
    items.clear();
    selected.clear();
    const int32_t n = data ? data->records() : 0;
    // A negative count cast to size_t would ask for a huge reserve, hence the lower bound of 0.
    selected.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int32_t r = 0; r < n; ++r)
        selected.push_back(r);
    filtered = false;
    onChange.raise(this);
}

// Leaves the row list and the filtered flag as they are until the next search.
void TdataFilter::clearFilterOnly() {
    items.clear();
}

// Inserting row 2 into {0, 2, 5} first shifts the list to {0, 3, 6}, then puts 2 before the first
// larger number: {0, 2, 3, 6}. The new row is listed without being tested against the conditions.
void TdataFilter::insertRow(int32_t actualRow) {
    for (int32_t& r : selected)
        if (r >= actualRow)
            ++r;
    const auto at = std::find_if(selected.begin(), selected.end(),
                                 [actualRow](int32_t r) { return r > actualRow; });
    selected.insert(at, actualRow);
}

// Deleting row 2 from {0, 2, 3, 6} gives {0, 2, 5}. The erase has to come before the shift, or the
// old row 3, by then numbered 2, would be erased as well.
void TdataFilter::deleteRow(int32_t actualRow) {
    std::erase(selected, actualRow);
    for (int32_t& r : selected)
        if (r > actualRow)
            --r;
}

bool TdataFilter::search() {
    if (!data) {
        selected.clear();
        return false;
    }
    return search(*data);
}

// Returns whether any row is left; filtered tells whether any was refused. onChange is raised only
// when filtered flips, so going from 3 of 10 rows to 5 of 10 raises nothing.
bool TdataFilter::search(Tdata& table) {
    const bool was = filtered;
    filtered = false;
    selected.clear();
    const int32_t n = table.records();
    for (int32_t r = 0; r < n; ++r) {
        bool ok = true;
        // The event carries only the sender, so the handler reads pendingRow and answers by
        // setting pendingOK to false. A refused row skips the conditions.
        if (onPreFilter) {
            pendingRow = r;
            pendingOK = true;
            onPreFilter.raise(this);
            ok = pendingOK;
        }
        // A row has to meet all conditions; testing stops at the first it fails.
        for (std::size_t i = 0; ok && i < items.size(); ++i)
            ok = items[i]->passes(r, table);
        if (ok)
            selected.push_back(r);
        else
            filtered = true;
    }
    if (filtered != was)
        onChange.raise(this);
    return !selected.empty();
}

void TdataFilter::SortSelection(int32_t colIndex, bool ascending, bool asNumeric) {
    if (data)
        SortSelection(*data, colIndex, ascending, asNumeric);
}

void TdataFilter::SortSelection(Tdata& table, int32_t colIndex, bool ascending, bool asNumeric) {
    const int32_t type = columnType(&table, colIndex, true);
    // Date types are left out, so dates sort as text unless a numeric sort is asked for and every
    // non-empty cell reads as a number.
    const bool numberType = type == kInteger || type == kYesNo || type == kDouble;
    const std::size_t n = selected.size();
    std::vector<std::string> texts(n);
    std::vector<double> numbers(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t row = selected[i];
        if (colIndex < 0) {
            const TpseudoValue v = pseudoValue(table, colIndex, row);
            texts[i] = v.text;
            numbers[i] = v.number;
            continue;
        }
        texts[i] = table.getRawItem(colIndex, row);
        if (type == kInteger)
            numbers[i] = Tos::StrToInt(texts[i]);
        else if (type == kYesNo)
            numbers[i] = Tos::StrAsBool(texts[i]) ? 1 : 0;
        else if (type == kDouble)
            numbers[i] = pointNumberOrZero(texts[i]);
    }
    bool numeric = asNumeric;
    if (numeric && !numberType) {
        // A text column sorts by number only when every non-empty text is one; an empty text
        // sorts below every number.
        for (std::size_t i = 0; i < n && numeric; ++i) {
            int32_t whole = 0;
            if (texts[i].empty())
                numbers[i] = -std::numeric_limits<double>::infinity();
            else if (Tos::StrToInt(texts[i], whole))
                numbers[i] = whole;
            else if (!r_dataFilter::readPointNumber(texts[i], numbers[i]))
                numeric = false;
        }
    }
    // Keys are held by position in selected, so positions are sorted and the rows picked
    // afterwards: rows {4, 7, 9} with keys {3, 1, 2} give order {1, 2, 0} and the list {7, 9, 4}.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    if (numeric) {
        // Equal keys keep their selection order in both directions.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return ascending ? numbers[a] < numbers[b] : numbers[a] > numbers[b];
        });
    } else {
        // Number and yes/no cells get one uniform spelling before being compared as text. Integers
        // then sort by character, so 10 comes before 9.
        if (colIndex >= 0 || type != kText)
            for (std::size_t i = 0; i < n; ++i) {
                if (type == kInteger)
                    texts[i] = std::to_string(static_cast<int32_t>(numbers[i]));
                else if (type == kYesNo)
                    texts[i] = numbers[i] != 0 ? "yes" : "no";
                else if (type == kDouble)
                    texts[i] = Tos::DoubleToStringUK(10, numbers[i]);
            }
        // Lowercase keys are made once per row and not in each comparison; the sort ignores case
        // through them.
        std::vector<std::string> keys(n);
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = plat::asciiLower(texts[i]);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        // Reversing the whole order also reverses rows with equal keys, unlike the numeric sort
        // above.
        if (!ascending)
            std::reverse(order.begin(), order.end());
    }
    std::vector<int32_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = selected[order[i]];
    selected = std::move(sorted);
    // Set even when no row was left out, since the list may no longer be in raw order. The next
    // search works the flag out afresh.
    filtered = true;
    onChange.raise(this);
}

// Copies settings and columns first, then each listed object in list order, passing over rows
// without one. With no array or an empty list the target is left untouched.
bool TdataFilter::makeExtract(TgobArray& target) {
    TgobArray* g = data ? data->getg() : nullptr;
    if (!g || selected.empty())
        return false;
    target.copySettings(*g);
    target.inheritColumns(*g);
    for (int32_t r : selected)
        if (const Tgob* source = g->getItem(r))
            target.add()->assignWhole(*source);
    return true;
}

// A drawing is gathered in a temporary array and saved only if that succeeded. dBase and CSV
// tables write the listed rows themselves; other file types give false.
bool TdataFilter::makeExtract(const std::string& target, const std::string& /*table*/) {
    if (!data || selected.empty())
        return false;
    if (data->filetype == Tdata::typeDrawing) {
        TgobArray part;
        return makeExtract(part) && r_Dra::SaveDraFile(part, target);
    }
    if (data->filetype == Tdata::typeDbase || data->filetype == Tdata::typeCsv)
        return data->extractRows(target, selected);
    return false;
}

} // namespace qv
