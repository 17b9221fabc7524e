#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv {

class TdataPage;
class TdataTable;
class TlistBox;
class TopenFileButton;
class TQVbutton;
class Tbutton;
class TsideItem;

// The side panel of a data page: "Choose database" opens a drawing, dBase, CSV or workbook table
// in the page (a workbook asks for its sheet first) and "Clear filters" clears the table's
// filters and sorts. The host sets `table`, `dataPage` and `sideItem` after making it.
class TdataControl : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataControl, "r_dataEntry")

    explicit TdataControl(plat::ui::TComponent* aowner);
    ~TdataControl() override;
    TdataControl(const TdataControl&) = delete;
    TdataControl& operator=(const TdataControl&) = delete;

    std::string fname;
    TopenFileButton* dataBut = nullptr;
    Tbutton* clearBut = nullptr;
    TsideItem* sideItem = nullptr;
    TdataTable* table = nullptr;
    TdataPage* dataPage = nullptr;

    // Shows its tables in the page: `dataPage` and `table` become the page's, and the control
    // lets go of both when the page is freed first (as its side page frees its children).
    void bindPage(TdataPage* page);
    void doResize(plat::TObject* sender);
    void doUpdateButtons(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    // Opens a chosen file name, which may carry "|" and a table (a workbook's sheet). A workbook
    // without a sheet asks for one; a cancelled choice changes nothing. False when nothing
    // opened.
    bool chooseDatabase(const std::string& choice);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
};

// The modal list that asks which sheet of a workbook to open.
class TChooseTable : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TChooseTable, "r_dataEntry")

    TChooseTable(plat::ui::TComponent* aowner, const std::string& workbook);
    ~TChooseTable() override;
    TChooseTable(const TChooseTable&) = delete;
    TChooseTable& operator=(const TChooseTable&) = delete;

    std::string ftable;
    std::string fname;
    TlistBox* listBox = nullptr;
    TQVbutton* cancelBut = nullptr;

    [[nodiscard]] const std::string& tablename() const { return ftable; }
    void doClick(plat::TObject* sender);
    // Shows the list modally; true when a sheet was chosen.
    bool execute();

protected:
    void paint() override;
    void createParams(plat::ui::TCreateParams& params) const override;
};

} // namespace qv
