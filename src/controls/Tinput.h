#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}
namespace plat::ui {
class TTimer;
}
class TQVdlg;
class TpickDate;
class Tedit;
class Tmemo;
class Tslider;
class TlistBox;

// The small modal question for one value: a line of text, a whole or real number, a yes/no
// value, several lines, a date or a date and time, with optional preset texts below the edit,
// a list of refused texts and an optional second number or percentage. It runs in a base
// dialog below its anchor (a control or a screen rectangle), or centred without one.
//
// Created without an owner, run once with one of the get functions and freed by its creator.
// Invalid input keeps OK disabled; Enter, or leaving the edit after typing, confirms only what
// OK would confirm. Refused texts are compared without regard to case, trimmed.
class Tinput : public TCustomControl {
public:
    QV_CLASS_NAMES(Tinput, "r_edit")

    // Centred on the screen.
    Tinput();
    // Below a rectangle in screen coordinates.
    explicit Tinput(const TRect& anchor);
    // Below the control's client rectangle.
    explicit Tinput(const plat::ui::TControl* anchor);
    ~Tinput() override;

    // Exists between showing and the first tick.
    plat::ui::TTimer* timer = nullptr;
    TQVdlg* dlg = nullptr;
    std::unique_ptr<TpickDate> pickDate;
    Tedit* ed = nullptr;
    Tmemo* memo = nullptr;
    Tedit* ded = nullptr;
    Tslider* percentSlider = nullptr;
    double valueD = 0;
    int32_t valuei = 0;
    // The dialog's caption is the platform caption of the panel (caption()).
    std::string prompt;
    std::string value;
    std::string prompt2;
    std::string foptCaption;
    TRect t;
    const TRect* box = nullptr;
    TlistBox* preBox = nullptr;
    plat::TNotifyEvent fOnThird;
    double fmagnify = 1.0;
    // Borrowed lists.
    const plat::TStringList* prohibited = nullptr;
    const plat::TStringList* predefined = nullptr;
    bool emptyAllowed = false;
    bool multiline = false;
    // 1 text, 3 integer, 5 yes/no, 6 real, 9 date, 10 time, 11 date and time.
    int32_t ftType = 1;
    std::string unitStr;

    void setmag(double factor);
    // True on OK; the text is then the entered value.
    bool getstr(const std::string& acaption, const std::string& aprompt, std::string& text);
    bool getStrAndDouble(const std::string& acaption, const std::string& aprompt,
                         const std::string& aprompt2, std::string& text, double& number);
    bool getStrAndPercent(const std::string& acaption, const std::string& aprompt,
                          const std::string& aprompt2, std::string& text, int32_t& percent,
                          int32_t min, int32_t max);
    // Recorded only; the panel shows no third button.
    void setOptionButton(const std::string& acaption, plat::TNotifyEvent handler);

    // Whether the text may be confirmed for this kind.
    [[nodiscard]] bool isValid(const std::string& text) const;

    void doShow(plat::TObject* sender);
    void doChange(plat::TObject* sender);
    void doFinish(plat::TObject* sender);

protected:
    void paint() override;

private:
    void build();
    [[nodiscard]] int32_t sz(double n) const;
    [[nodiscard]] int32_t promptWidth();
    void setUiFont();
    bool run(const std::string& acaption, const std::string& aprompt, std::string& text,
             bool second);
};

// Asks for one line of text below the owner control; true when the user confirmed, the text
// then holding the entered line.
bool Input(const plat::ui::TControl* owner, const std::string& caption, const std::string& prompt,
           std::string& text);

} // namespace qv
