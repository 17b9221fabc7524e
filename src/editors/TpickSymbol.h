#pragma once

#include "controls/TPopList2.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcustomSymbols;
class TmicroSymbols;
class TsymbolElements;

// A pop-up list of the symbols of a symbol set at a screen point, opening to the right.
class TpickSymbol : public TPopList2 {
public:
    QV_CLASS_NAMES(TpickSymbol, "r_symbolEdit")

    TpickSymbol(int32_t x, int32_t y, TmicroSymbols* set);
    ~TpickSymbol() override;

    int32_t fresultid = 0;
    TsymbolElements* sy = nullptr;
    TmicroSymbols* symbols = nullptr;

    [[nodiscard]] int32_t resultID() const { return fresultid; }
    [[nodiscard]] TsymbolElements* result() const { return sy; }
    // True when a row was picked; otherwise the results stay as they were.
    bool execute();
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
};

// A pop-up list of the standard symbols ("symbols.ini" of the program folder), or of a given
// library's symbols, beside a button. The picked symbol belongs to the picker.
class TpickSymbol2 : public TPopList2 {
public:
    QV_CLASS_NAMES(TpickSymbol2, "r_symbolEdit")

    explicit TpickSymbol2(TcustomSymbols* library);
    ~TpickSymbol2() override;

    int32_t fresultid = 0;
    TsymbolElements* sy = nullptr;
    std::unique_ptr<TmicroSymbols> symb;
    TcustomSymbols* symbols = nullptr;

    [[nodiscard]] int32_t resultID() const { return fresultid; }
    [[nodiscard]] TsymbolElements* result() const { return sy; }
    bool execute(const plat::ui::TControl& button);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
};

} // namespace qv
