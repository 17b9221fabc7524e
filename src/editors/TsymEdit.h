#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>

namespace qv {

class TcustomSymbols;
class TeditCtrl2;
class TlistBox;
class TmicroStyle;
class TsymbolEditor;
class TsymbolElements;
class Ttab;

// The "Edit symbol" tab page: an element editor and a drawing canvas side by side on one
// symbol of a library; every finished change is written back into the library as the symbol's
// definition text.
class TsymEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsymEdit, "r_symbolEdit")

    explicit TsymEdit(plat::ui::TComponent* aowner);
    ~TsymEdit() override;
    TsymEdit(const TsymEdit&) = delete;
    TsymEdit& operator=(const TsymEdit&) = delete;

    int32_t findex = -1;
    TmicroStyle* ms = nullptr;
    Ttab* editT = nullptr;
    TeditCtrl2* editCtrl = nullptr;
    TsymbolEditor* editor = nullptr;
    TsymbolElements* felements = nullptr;
    plat::TNotifyEvent onChanged;
    TcustomSymbols* symbols = nullptr;
    TlistBox* listBox = nullptr;

    [[nodiscard]] int32_t itemindex() const { return findex; }
    void setIndex(int32_t index);
    [[nodiscard]] TsymbolElements* elements() const { return felements; }
    void setElements(TsymbolElements* value);
    void doResize(plat::TObject* sender);
    void doFinish(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
