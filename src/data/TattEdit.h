#pragma once

#include "controls/TmodalControl.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

class TcomboBox;
class Tcolumns;
class Tdata;
class Tedit;
class Tgob;
class TgobArray;
class TmicroStyle;

// The pop-up that sets one column of every row shown in one step. The new value is built from
// terms (a serial number, a constant, another column, the object's caption, id, style number or
// style name, or its area): a text column joins up to six terms, a number column combines two
// with an arithmetic operator.
//
// Numbers taken from the table are read with ".", as the table keeps them; constants are read in
// the user's number format, as they are typed. Reals are stored with ".".
class TattEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TattEdit, "r_QVgrid")

    // Term sources besides the table's columns (0 and up).
    static constexpr int32_t termNone = -99;
    static constexpr int32_t termSerial = -98;
    static constexpr int32_t termConstant = -97;
    // Operators.
    static constexpr int32_t opAdd = 1;
    static constexpr int32_t opSubtract = 2;
    static constexpr int32_t opMultiply = 3;
    static constexpr int32_t opDivide = 4;

    TattEdit(TgobArray* ag, TmicroStyle* ams, int32_t aindex, Tcolumns* acolumns);

    TgobArray* g = nullptr;
    Tcolumns* columns = nullptr;
    TmicroStyle* ms = nullptr;
    int32_t index = 0;
    std::string name;
    int32_t ftType = 1;
    int32_t decplaces = 0;
    std::array<TcomboBox*, 6> combos{};
    std::array<Tedit*, 6> edit{};

    // How many choosers the target's type shows: 6 for text, 3 (term, operator, term) for
    // numbers, 1 for any other type.
    [[nodiscard]] int32_t shown() const;
    [[nodiscard]] bool isNumberTarget() const { return ftType == 3 || ftType == 6; }
    // Every object of the collection, its position as its row number.
    void apply(TgobArray& objects);
    // One object with its row number.
    void apply(Tgob& ob, int32_t row);
    // One record of a table without objects.
    void apply(Tdata& table, int32_t row, int32_t record);
    // The value computed for an object (what apply stores).
    [[nodiscard]] std::string valueFor(Tgob& ob, int32_t row);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    // The term choosers: 0 to 5 for text; 0 and 2 (with the operator at 1) for numbers.
    [[nodiscard]] bool isTermChooser(int32_t i) const;
    [[nodiscard]] int32_t sourceOf(int32_t i) const;
    [[nodiscard]] std::string termFor(Tgob& ob, int32_t i, int32_t row);
    [[nodiscard]] bool readTerm(int32_t i, const std::string& text, double& value) const;
    void layoutTerm(int32_t i);
};

} // namespace qv
