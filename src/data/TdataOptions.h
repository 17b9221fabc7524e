#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class Tcolumns;
class TdataEntry;
class TlistBox;

// The pop-up choosing which pseudo-fields and attribute columns of map objects are shown. Every
// check box takes effect at once: it sets the entry panel's flag, when there is a panel, and
// stores the option for its group ("data options" for the live layer, else a layer's file
// name), so that the data table and every entry panel of the group read it. The "data fields"
// list hides or shows the schema's columns in memory; the host applies that when it reloads.
class TdataOptions : public TmodalControl {
public:
    QV_CLASS_NAMES(TdataOptions, "r_dataEntry")

    // Any of the four may be none; with a panel its field options are used.
    TdataOptions(TdataEntry* ade, Tcolumns* acolumns, const std::string& agroup,
                 std::vector<std::string>* afieldOptions);
    ~TdataOptions() override;

    std::string fgroup;
    TdataEntry* de = nullptr;
    std::vector<std::string>* fieldOptions = nullptr;
    Tcolumns* fcolumns = nullptr;
    TlistBox* listBox = nullptr;
    TcheckBox* typeBox = nullptr;
    TcheckBox* idBox = nullptr;
    TcheckBox* styleBox = nullptr;
    TcheckBox* stylenameBox = nullptr;
    TcheckBox* capBox = nullptr;
    TcheckBox* multiBox = nullptr;
    TcheckBox* areaBox = nullptr;
    TcheckBox* haBox = nullptr;
    TcheckBox* lenBox = nullptr;
    TcheckBox* beforeBox = nullptr;

    // One option box with its stored key (defined in the source).
    struct Toption;

    // Whether an option of the group is on.
    [[nodiscard]] bool getDef(const std::string& key, bool def) const;
    void doPreShow(plat::TObject* sender);
    void doclick(plat::TObject* sender);
    // The "data fields" list's check marks, as the list box sees them.
    void doListClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] const Toption* optionOf(const TcheckBox* box) const;
    [[nodiscard]] std::vector<TcheckBox*> boxesInOrder() const;
};

} // namespace qv
