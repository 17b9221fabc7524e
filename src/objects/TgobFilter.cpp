/*
 * Picks out the objects of a collection that meet every criterion of a list. Criteria come from
 * add or, parsed from text lines, from setFilter; search first prepares them and then tests each
 * object with TfilterItem::passes, which reads the object's value through valueOf and compares it
 * by the criterion's type. The matches replace the earlier contents of selG and selected, two
 * parallel lists that SelectSelection turns into object states. Numbers typed by the user are read
 * with the user's separator, stored ones with the fixed UK form, so the two sides must not share a
 * parser.
 */
#include "objects/TgobFilter.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qv {

namespace {

constexpr int32_t ftText = 1;
constexpr int32_t ftInteger = 3;
constexpr int32_t ftYesNo = 5;
constexpr int32_t ftReal = 6;

// Letter case is ignored; any other word, and an empty value, counts as no.
bool yesWord(std::string_view text) {
    std::string w;
    for (char ch : text)
        w += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return w == "yes" || w == "true" || w == "1" || w == "y" || w == "t";
}

// For numbers out of a criterion. Without an os object the UK form is used.
double localNumber(const std::string& text) {
    return os ? os->StrToDouble(text) : Tos::StrToDoubleUK(text);
}

// An operator outside the six, such as LIKE on a number, passes every value and so does not narrow
// the result.
template <class T> bool compareOrdered(int32_t op, T value, T wanted) {
    switch (op) {
    case filterop::equal:
        return value == wanted;
    case filterop::notEqual:
        return value != wanted;
    case filterop::greater:
        return value > wanted;
    case filterop::greaterOrEqual:
        return value >= wanted;
    case filterop::less:
        return value < wanted;
    case filterop::lessOrEqual:
        return value <= wanted;
    default:
        return true;
    }
}

// Keeps empty parts and blanks: "a,,b" gives "a", "" and "b", and an empty text gives one empty
// part.
std::vector<std::string> splitAt(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(delimiter, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// The value of an object for a criterion, in the three forms a criterion may compare. `text`
// views either the object's stored attribute value or `own`; the value is read where it lies,
// never copied, for an attribute column whose shown text is its stored text, so that a search
// over a large collection costs no allocation per object.
struct Tvalue {
    // Because text may point into this string, a filled Tvalue must not be copied or moved: the
    // view would still point at the old one.
    std::string own;
    std::string_view text;
    double real = 0;
    int32_t integer = 0;
};

// Attribute value i as stored, one pair of surrounding quotes removed (what Tgob::rawValue
// copies), viewed where it lies; empty beyond the list.
std::string_view storedValue(const Tgob& gob, int32_t i) {
    if (!gob.fdataList || i < 0 || i >= gob.fdataList->count())
        return {};
    const std::string_view s = (*gob.fdataList)[i];
    // The length test keeps a lone quote, which is both first and last character, from being taken
    // for a pair.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// Whether the object's collection shows the attribute column differently from how it stores
// it: a real column is shown with its decimals and the user's separator.
bool shownFormatted(const Tgob& gob, int32_t column) {
    if (!gob.g || !gob.g->hasColumns())
        return false;
    const Tcolumn* col = gob.g->fcolumns->getitem(column);
    return col && col->fttype == ftReal;
}

// Fills only the forms that the criterion's type will read; the others keep their empty or zero
// start. The views last only while the object's strings and v stay unchanged.
void valueOf(Tgob& gob, int32_t column, int32_t type, Tvalue& v) {
    const auto owned = [&v](std::string text) {
        v.own = std::move(text);
        v.text = v.own;
    };
    switch (column) {
    case gobcol::serial:
        v.integer = static_cast<int32_t>(gob.index);
        v.real = v.integer;
        owned(std::to_string(gob.index));
        return;
    case gobcol::caption:
        v.text = gob.fcaption;
        return;
    case gobcol::id:
        v.text = gob.fid;
        return;
    case gobcol::hectares:
        // 25000 square units become 2.5.
        v.real = gob.getarea() / 10000.0;
        return;
    case gobcol::length:
        v.real = gob.getlength();
        return;
    case gobcol::area:
        v.real = gob.getarea();
        return;
    case gobcol::altitude:
        v.real = gob.z;
        return;
    case gobcol::objectType:
        v.integer = gob.obType();
        v.real = v.integer;
        owned(std::to_string(v.integer));
        return;
    case gobcol::styleNumber:
        v.integer = gob.styleNumber;
        v.real = v.integer;
        owned(std::to_string(v.integer));
        return;
    default:
        break;
    }
    // A real column's shown value carries the user's separator: compare the stored number.
    if (type == ftReal && column >= 0) {
        v.real = Tos::StrToDoubleUK(storedValue(gob, column));
        return;
    }
    // The criterion's type comes from the filtered collection, but shownFormatted asks the
    // object's own collection, so a column compared as text here can still be a real one there and
    // then needs getcol.
    if (column >= 0 && column <= gobcol::lastAttribute && !shownFormatted(gob, column))
        v.text = storedValue(gob, column);
    else
        owned(gob.getcol(column));
    if (type == ftInteger)
        v.integer = Tos::StrToInt(v.text);
    if (type == ftReal)
        v.real = Tos::StrToDoubleUK(v.text);
}

// The search is bound by memory: an object's attribute values sit behind the object in the
// block of its value list. The loads for objects a little ahead are started one step at a time,
// so that they overlap instead of following one another; a longer block's second line too when a
// criterion reads an attribute column.
void prefetchValues(const TgobArray& g, int32_t i, const std::vector<int32_t>& columns) {
    // The distances form a chain: at i = 0 the list pointer of object 16 is requested, at i = 8
    // that pointer is read to request its block, and at i = 16 the object is tested with both
    // loads under way. The list distance must stay the smaller one, or the pointer would be read
    // before its own load was started.
    constexpr int32_t objectAhead = 16;
    constexpr int32_t listAhead = 8;
    const int32_t n = g.getcount();
    if (i + objectAhead < n)
        if (const Tgob* gob = g.slot(i + objectAhead))
            __builtin_prefetch(&gob->fdataList);
    if (i + listAhead < n)
        if (const Tgob* gob = g.slot(i + listAhead); gob && gob->fdataList) {
            const auto* block = static_cast<const char*>(gob->fdataList->data());
            __builtin_prefetch(block);
            if (!columns.empty() && gob->fdataList->blockBytes() > 64)
                __builtin_prefetch(block + 64);
        }
}

} // namespace

int32_t getOp(const std::string& word) {
    if (word == "LIKE")
        return filterop::like;
    if (word == "<>")
        return filterop::notEqual;
    if (word == ">")
        return filterop::greater;
    if (word == ">=")
        return filterop::greaterOrEqual;
    if (word == "<")
        return filterop::less;
    if (word == "<=")
        return filterop::lessOrEqual;
    return filterop::equal;
}

TfilterItem::TfilterItem(TgobArray& collection, int32_t column)
    : c(&collection.getColumns()), colIndex(column) {
    switch (column) {
    case gobcol::serial:
    case gobcol::objectType:
    case gobcol::styleNumber:
        ftType = ftInteger;
        break;
    case gobcol::caption:
    case gobcol::id:
        ftType = ftText;
        break;
    case gobcol::hectares:
    case gobcol::length:
    case gobcol::area:
    case gobcol::altitude:
        ftType = ftReal;
        break;
    default: {
        // An identifier that leads to no column is compared as text.
        const Tcolumn* col = column >= 0 ? c->getitem(column) : nullptr;
        ftType = col ? static_cast<int32_t>(col->fttype) : ftText;
        break;
    }
    }
    // With a decimal comma, "1,5;2,5" must give the two numbers 1.5 and 2.5, not four integers.
    if (ftType == ftReal && os && os->decimalseparator == ",")
        delimiter = ';';
}

// Const because it changes only the mutable lists derived from strValue, op and ftType. The lists
// are emptied first, so repeated calls do not pile up elements.
void TfilterItem::prepare() const {
    listText_.clear();
    listInt_.clear();
    listReal_.clear();
    // Only equals and not equals know lists: "3,5" with ">" stays a single value, compared through
    // iValue or dValue. A text value holding the delimiter is split as well, and blanks around its
    // elements count in the comparison.
    isList_ = strValue.find(delimiter) != std::string::npos && ftType != ftYesNo &&
              (op == filterop::equal || op == filterop::notEqual);
    if (isList_)
        for (std::string& element : splitAt(strValue, delimiter)) {
            if (ftType == ftInteger)
                listInt_.push_back(Tos::StrToInt(element));
            else if (ftType == ftReal)
                listReal_.push_back(localNumber(element));
            else
                listText_.push_back(std::move(element));
        }
    prepared_ = true;
}

bool TfilterItem::passes(Tgob& gob) const {
    Tvalue v;
    valueOf(gob, colIndex, ftType, v);
    if (!prepared_)
        prepare();
    // Equals passes when one element matches, not equals when none does: for "3,5" and not equals,
    // 4 passes and 5 fails. Reals must match an element exactly.
    if (isList_) {
        bool any = false;
        if (ftType == ftInteger)
            any = std::find(listInt_.begin(), listInt_.end(), v.integer) != listInt_.end();
        else if (ftType == ftReal)
            any = std::find(listReal_.begin(), listReal_.end(), v.real) != listReal_.end();
        else
            any = std::find(listText_.begin(), listText_.end(), v.text) != listText_.end();
        return op == filterop::equal ? any : !any;
    }
    switch (ftType) {
    case ftInteger:
        return compareOrdered(op, v.integer, iValue);
    case ftReal:
        return compareOrdered(op, v.real, dValue);
    case ftYesNo:
        if (op == filterop::equal)
            return yesWord(v.text) == bValue;
        if (op == filterop::notEqual)
            return yesWord(v.text) != bValue;
        return true;
    default:
        // LIKE is a plain substring search that respects letter case. The empty pattern is refused
        // explicitly, since find would report it in every text.
        if (op == filterop::like)
            return !strValue.empty() && v.text.find(strValue) != std::string::npos;
        if (op == filterop::equal)
            return v.text == strValue;
        if (op == filterop::notEqual)
            return v.text != strValue;
        return true;
    }
}

TgobFilter::TgobFilter(TgobArray* collection)
    : fg(collection), selG(std::make_unique<TgobArray>()) {
    // Must come before clear, which already puts the collection's objects into selG; they belong
    // to fg.
    selG->owned = false;
    clear();
}

// Defined here, where TgobArray is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TgobFilter::~TgobFilter() = default;

void TgobFilter::setG(TgobArray* collection) {
    fg = collection;
    // The criteria go too, since their column identifiers and types were taken from the previous
    // collection.
    clear();
}

// Leaves selectionOnly and invert as they are; only the criteria and the result are reset.
void TgobFilter::clear() {
    a.clear();
    if (!fg)
        return;
    selected.clear();
    // Room for the whole collection first: a large one is then not copied from one growing block
    // to the next, each fresh from the system.
    const int32_t n = fg->getcount();
    selected.reserve(static_cast<std::size_t>(n));
    selG->setlengthOfArray(n);
    selG->setlengthOfArray(0);
    // Empty slots are passed over, so selected holds slots, not a plain count: with slot 1 of
    // three empty it becomes 0, 2.
    for (int32_t i = 0; i < n; ++i)
        if (Tgob* gob = fg->getItem(i)) {
            selG->addKeeping(gob);
            selected.push_back(i);
        }
}

// Needs a collection, as fg is dereferenced. The reference stays valid while more criteria are
// added, because the vector holds pointers, and ends with clear.
TfilterItem& TgobFilter::add(int32_t column) {
    a.push_back(std::make_unique<TfilterItem>(*fg, column));
    return *a.back();
}

// The fixed names are compared exactly and come first, so they hide attribute columns of the same
// spelling. Among columns whose names match, the lowest index wins.
int32_t TgobFilter::colIndex(const std::string& name) const {
    if (name == "object type")
        return gobcol::objectType;
    if (name == "style number")
        return gobcol::styleNumber;
    if (name == "caption")
        return gobcol::caption;
    if (name == "z")
        return gobcol::altitude;
    if (name == "qv_id")
        return gobcol::id;
    if (fg && fg->hasColumns()) {
        const Tcolumns& cols = fg->columns();
        for (int32_t i = 0; i < cols.getcount(); ++i)
            if (Tos::StrEqual(cols.getitem(i)->name, name))
                return i;
    }
    return gobcol::none;
}

// Replaces all earlier criteria. The line "width=>= 5" splits at its first "=" into the name
// "width" and the rest ">= 5", which gives the operator ">=" and the value "5".
void TgobFilter::setFilter(const plat::TStringList& lines) {
    clear();
    if (!fg)
        return;
    for (int k = 0; k < lines.count(); ++k) {
        std::string rest = lines[k];
        const int32_t column = colIndex(Tos::GetnextEx(rest, '='));
        if (column == gobcol::none)
            continue;
        // Without a blank the whole rest is the operator word and the value is empty.
        const std::size_t blank = rest.find(' ');
        const std::string word = rest.substr(0, blank);
        const std::string value =
            blank == std::string::npos ? std::string() : Tos::Trim(rest.substr(blank + 1));
        TfilterItem& item = add(column);
        item.op = getOp(word);
        item.strValue = value;
        switch (item.ftType) {
        case ftText:
            // Quotes come off after trimming, so blanks inside them survive and can be searched
            // for.
            if (!value.empty() && value.front() == '\'')
                item.strValue = value.size() >= 2 ? value.substr(1, value.size() - 2) : "";
            break;
        case ftInteger:
            // strValue keeps the full text, from which prepare later splits a list; iValue serves
            // only a single value.
            item.iValue = Tos::StrToInt(value);
            break;
        case ftYesNo:
            item.bValue = yesWord(value);
            break;
        case ftReal:
            item.dValue = localNumber(value);
            break;
        default:
            break;
        }
    }
}

// The old result is emptied before the check for a collection, so without one the filter ends with
// no matches.
bool TgobFilter::search() {
    selected.clear();
    selG->setlengthOfArray(0);
    selG->setChanged(true);
    if (!fg)
        return false;
    // Values or operators may have changed since the last run, so every criterion is prepared
    // anew.
    for (const std::unique_ptr<TfilterItem>& item : a)
        item->prepare();
    std::vector<int32_t> columns;
    // Only attribute columns, identifiers from 0 up, live in the value lists; with none of them
    // the prefetching is skipped.
    for (const std::unique_ptr<TfilterItem>& item : a)
        if (item->colIndex >= 0 &&
            std::find(columns.begin(), columns.end(), item->colIndex) == columns.end())
            columns.push_back(item->colIndex);
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        if (!columns.empty())
            prefetchValues(*fg, i, columns);
        Tgob* gob = fg->getItem(i);
        if (!gob)
            continue;
        // An object failing the state test is not compared with any criterion.
        bool outcome = !selectionOnly || gob->state == 4;
        // Stops at the first criterion that fails. An empty list passes every object.
        if (outcome)
            outcome = std::all_of(a.begin(), a.end(), [&](const std::unique_ptr<TfilterItem>& c) {
                return c->passes(*gob);
            });
        // Inversion covers the state test too: with selectionOnly and invert both set, an
        // unselected object has outcome false and is kept.
        if (outcome == invert)
            continue;
        selG->addKeeping(gob);
        selected.push_back(i);
    }
    if (selG->getcount() > 0)
        selG->updateBounds();
    return selG->getcount() > 0;
}

// Clears the state of every object before marking the matches, so no earlier state survives. The
// slots in selected must still be those of the last search, so call it before the collection is
// rearranged.
void TgobFilter::SelectSelection() {
    if (!fg)
        return;
    for (int32_t i = 0; i < fg->getcount(); ++i)
        if (Tgob* gob = fg->getItem(i))
            gob->state = 0;
    for (int32_t i : selected)
        if (Tgob* gob = fg->getItem(i))
            gob->state = 4;
}

} // namespace qv
