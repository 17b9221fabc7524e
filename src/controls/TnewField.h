#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}
class TcheckBox;
class TcomboBox;
class TdateBox;
class Tedit;
class TgobArray;
class Tcolumns;

// The pop-up that defines a new attribute column: its name, data type and default value. With a
// column schema (or an object collection's schema) or a list of taken names, OK stays disabled
// while the name is empty or taken, compared without regard to case; a name given beforehand is
// checked the same way when the pop-up shows. On OK the column goes into the collection or the
// schema; with a list of names the caller reads the results.
class TnewField : public TmodalControl {
public:
    QV_CLASS_NAMES(TnewField, "r_edit2")

    explicit TnewField(Tcolumns* acolumns);
    explicit TnewField(TgobArray* g);
    explicit TnewField(const plat::TStringList* names);
    ~TnewField() override;

    // A column data type code: 1 text, 3 integer, 5 yes/no, 6 real, 9 date.
    int32_t ftype = 1;
    TgobArray* fg = nullptr;
    std::string fname;
    std::string fdefault;
    bool fvis = true;
    const plat::TStringList* fList = nullptr;
    Tcolumns* columns = nullptr;
    Tedit* nameedit = nullptr;
    Tedit* defEdit = nullptr;
    TcomboBox* typeBox = nullptr;
    TcheckBox* boolBox = nullptr;
    TdateBox* dateBox = nullptr;
    TcheckBox* visBox = nullptr;
    bool withVisible = false;
    // When set, a further test of the name: a name it refuses keeps OK disabled.
    std::function<bool(const std::string&)> nameAllowed;

    bool execute(int32_t x, int32_t y);
    // At the button's top right corner.
    bool execute(const plat::ui::TControl& button);
    // Whether a name may be the new column's.
    [[nodiscard]] bool acceptable(const std::string& aname) const;

    void doClick(plat::TObject* sender);
    void doLayout(plat::TObject* sender);

protected:
    void paint() override;

private:
    void build();
    void showDefaultFor(int32_t type);
    void checkName();
};

} // namespace qv
