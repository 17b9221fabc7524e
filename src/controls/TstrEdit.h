#pragma once

#include "controls/TmodalControl.h"

#include <string>

namespace qv {

class TeditPlus;
class Tedit;
class TMemoPlus;

// A pop-up for one line of text at a screen point (or beside a control), with an optional bold
// heading (the form's caption) above the edit. The caller's text changes only on OK.
class TstrEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TstrEdit, "r_edit2")

    TstrEdit();
    ~TstrEdit() override;

    TeditPlus* edit = nullptr;
    Tedit* simpleEdit = nullptr;
    // The plain edit in place of the one with the character-pick button.
    bool simple = false;
    // The point given to execute is the pop-up's top right corner.
    bool rightaligned = false;

    bool execute(std::string& text, int32_t x, int32_t y);
    // At the control's top right corner, or its bottom right one when right-aligned.
    bool execute(std::string& text, const plat::ui::TControl& control);

    void doLayout(plat::TObject* sender);

protected:
    void paint() override;
};

// A pop-up for several lines that travel as one text joined by "|", with an optional heading
// (the form's caption) above the memo and an optional third button that closes it with
// onAbort. The caller's text changes only on OK.
class TmemoEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TmemoEdit, "r_edit2")

    TmemoEdit();
    ~TmemoEdit() override;

    TMemoPlus* memo = nullptr;
    plat::TNotifyEvent onAbort;
    // Shown only when captioned and onAbort is set; modal result 3.
    Tbutton* abortBut = nullptr;

    bool execute(std::string& text, int32_t x, int32_t y);
    // At the button's top right corner.
    bool execute(std::string& text, const plat::ui::TControl& button);
    [[nodiscard]] std::string getBarText() const;

    void doPreShow(plat::TObject* sender);
    void doLayout(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
