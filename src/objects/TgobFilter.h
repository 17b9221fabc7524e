#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tcolumns;
class Tgob;
class TgobArray;
namespace plat {
class TStringList;
}

// Operator codes of a filter criterion.
namespace filterop {
inline constexpr int32_t like = 1;
inline constexpr int32_t equal = 4;
inline constexpr int32_t notEqual = 5;
inline constexpr int32_t greater = 11;
inline constexpr int32_t greaterOrEqual = 12;
inline constexpr int32_t less = 13;
inline constexpr int32_t lessOrEqual = 14;
} // namespace filterop

// The operator code of an operator word ("LIKE", "<>", ">", ">=", "<", "<="; exact); any other
// word means equals.
[[nodiscard]] int32_t getOp(const std::string& word);

// One criterion of an attribute filter: a value of the object (column identifier) compared as
// text (1), integer (3), yes/no (5) or real (6) with a value or, for equals and not equals, a
// list of values separated by `delimiter`.
class TfilterItem : public TqvObject {
public:
    QV_CLASS_NAMES(TfilterItem, "r_Dra")

    // The type follows the identifier: integers for the serial, object type and style number,
    // text for caption and id, reals for the areas, the length and the altitude, and the
    // column's own type for attribute columns. Real criteria separate list values by ";" when
    // the user writes decimals with ",".
    TfilterItem(TgobArray& collection, int32_t column);

    int32_t ftType = 1;
    Tcolumns* c = nullptr;
    int32_t colIndex = 0;
    char delimiter = ',';
    std::string strValue;
    double dValue = 0;
    bool bValue = false;
    int32_t iValue = 0;
    int32_t op = filterop::equal;

    // Reads the list of values out of strValue for every object tested after it: search calls
    // it before its walk, passes on its first test; after a change of the criterion's value or
    // operator call it again.
    void prepare() const;
    [[nodiscard]] bool passes(Tgob& gob) const;

private:
    mutable bool prepared_ = false;
    mutable bool isList_ = false;
    mutable std::vector<std::string> listText_;
    mutable std::vector<int32_t> listInt_;
    mutable std::vector<double> listReal_;
};

// Selects the objects of a collection that meet every criterion, optionally only among the
// selected ones (state 4) and optionally inverted. The matches are held, not owned, in `selG` in
// slot order, with their slots in `selected`; they keep their own index and uid.
class TgobFilter : public TqvObject {
public:
    QV_CLASS_NAMES(TgobFilter, "r_Dra")

    explicit TgobFilter(TgobArray* collection);
    ~TgobFilter() override;

    TgobArray* fg = nullptr;
    std::vector<std::unique_ptr<TfilterItem>> a;
    TiList selected;
    std::unique_ptr<TgobArray> selG;
    bool selectionOnly = false;
    bool invert = false;

    [[nodiscard]] TgobArray* g() const { return fg; }
    void setG(TgobArray* collection);
    // Drops the criteria; with a collection set, every object is selected again.
    void clear();
    // A new criterion on the column identifier for the caller to fill in.
    TfilterItem& add(int32_t column);
    // The identifier of a criterion name: "object type", "style number", "caption", "z" and
    // "qv_id", else the attribute column of that name (letter case ignored), else -99.
    [[nodiscard]] int32_t colIndex(const std::string& name) const;
    // Criteria from text lines of the form name=operator value (see getOp); the operator word
    // runs to the first blank. Lines naming no known value are skipped.
    void setFilter(const plat::TStringList& lines);
    // Runs the criteria; true when an object matches.
    bool search();
    // Selects (state 4) exactly the matching objects of the filtered collection.
    void SelectSelection();
};

} // namespace qv
