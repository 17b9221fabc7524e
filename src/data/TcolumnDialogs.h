#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <string>

namespace qv {

class TcomboBox;
class Tcolumns;
class Tedit;

// The pop-up that asks for a column name: OK only for a name that is not empty, not "?" and not
// the name of a column of the schema (letter case ignored).
class TnameCol : public TmodalControl {
public:
    QV_CLASS_NAMES(TnameCol, "r_QVgrid")
    explicit TnameCol(Tcolumns* acolumns);

    Tcolumns* columns = nullptr;
    std::string newname;
    Tedit* nameEdit = nullptr;

    // Below the box (screen coordinates); true on OK.
    bool execute(const TRect& box);
    // Whether a name may be given to a column of the schema.
    [[nodiscard]] static bool acceptable(const Tcolumns* columns, const std::string& name);
    void doChange(plat::TObject* sender);

protected:
    void paint() override;
};

// The pop-up that chooses a column's decimal places, 0 to 8.
class TplacesCol : public TmodalControl {
public:
    QV_CLASS_NAMES(TplacesCol, "r_QVgrid")
    TplacesCol();

    TcomboBox* placesBox = nullptr;

    // `decplaces` in and, on OK, out.
    bool execute(const TRect& box, int32_t& decplaces);

protected:
    void paint() override;
};

// The pop-up that defines a column to add or insert: name, data type, decimal places (for
// decimal numbers only) and the default value, which follows the type.
class TnewCol : public TmodalControl {
public:
    QV_CLASS_NAMES(TnewCol, "r_QVgrid")
    TnewCol(plat::ui::TComponent* aowner, Tcolumns* acolumns);

    Tcolumns* columns = nullptr;
    std::string newname;
    int32_t fttype = 1;
    int32_t decplaces = 2;
    std::string default_;
    Tedit* nameEdit = nullptr;
    TcomboBox* typeBox = nullptr;
    TcomboBox* placesBox = nullptr;
    Tedit* defaultEdit = nullptr;

    bool execute(const TRect& box);
    // Fills the lists as they start (done before showing).
    void doPreShow(plat::TObject* sender);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
