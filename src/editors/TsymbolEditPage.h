#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcustomSymbols;
class TlistBox;
class TmicroStyle;
class TsymEdit;
class TsymManage;
class Ttab;
class Ttabs;

// The symbol page of the style-set editor: the symbols of one library in a list, with the tabs
// "Manage symbols" and "Edit symbol" beside it. The source option chooses the library: 0 the one
// the style set uses, 1 the shared custom symbols, 2 the style set's own.
class TsymbolEditPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsymbolEditPage, "r_symbolEdit")

    TsymbolEditPage(plat::ui::TComponent* aowner, TmicroStyle* style, int32_t anOption);
    ~TsymbolEditPage() override;
    TsymbolEditPage(const TsymbolEditPage&) = delete;
    TsymbolEditPage& operator=(const TsymbolEditPage&) = delete;

    TsymManage* sm = nullptr;
    TsymEdit* se = nullptr;
    TmicroStyle* ms = nullptr;
    TcustomSymbols* symbols = nullptr;
    TlistBox* listBox = nullptr;
    TlistBox* listBox3 = nullptr;
    Ttabs* tabs = nullptr;
    Ttab* manageT = nullptr;
    Ttab* editT = nullptr;
    plat::TNotifyEvent onChanged;
    int32_t option = 0;

    // Takes the style, resolves the library of the source option and shows it; an existing
    // "Edit symbol" page takes the new library too.
    void setMs(TmicroStyle* style);
    void doclick(plat::TObject* sender);
    void doresize(plat::TObject* sender);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    void showEditPage();
};

} // namespace qv
