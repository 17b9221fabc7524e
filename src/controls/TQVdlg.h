#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv {

class Tbutton;

// The base dialog: a stay-on-top form that hosts one control given by the caller and shows it
// modally below a rectangle or centred on the screen, with OK, Cancel and three optional
// buttons (No, Yes, Retry, shown when captioned) that give the platform's modal results.
//
// Esc presses Cancel and Enter presses OK while the dialog runs, when that button shows and is
// enabled; a control that keeps those keys for itself (an in-place rename, a memo's line break)
// answers them first.
//
// While another application is active the dialog stands one screen width to the right of its
// home position, so that it does not float over the other program; it comes home when the
// program is active again. The dialog remembers whether it is away, so unbalanced activation
// messages can never walk it off the screen.
class TQVdlg : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TQVdlg, "r_edit")

    explicit TQVdlg(plat::ui::TComponent* aowner);
    // Un-parents a still-hosted control (without freeing it) and leaves the dialog list.
    ~TQVdlg() override;

    plat::ui::TControl* fwin = nullptr;
    // 0 idle, 1 before showing, 2 showing modally, 3 after the modal loop.
    uint32_t state = 0;
    plat::TNotifyEvent onPreShow;
    plat::TNotifyEvent onResult;
    plat::TNotifyEvent onFinish;
    plat::TNotifyEvent onPreResult;
    int32_t minwidth = 100;
    Tbutton* okbut = nullptr;
    Tbutton* cancelBut = nullptr;
    Tbutton* noBut = nullptr;
    Tbutton* yesBut = nullptr;
    Tbutton* retryBut = nullptr;
    bool rightalign = false;
    bool releaseWindow = true;
    std::string lowercaption;

    using plat::ui::TForm::showModal;
    // Shows `win` below the box (its left at the box's left, or ending at the box's right with
    // rightalign) and answers the modal result.
    int32_t showModal(const TRect& box, plat::ui::TControl* win);
    // Centred across and a third down the screen.
    int32_t showModal(plat::ui::TControl* win);
    void reSize();
    void doClick(plat::TObject* sender);
    // Esc (Cancel) or Enter (OK) while the dialog runs; true when a button took the key.
    bool dialogKey(uint16_t key);
    // Whether the dialog is moved away while another application is active.
    [[nodiscard]] bool away() const { return away_; }

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override;

private:
    void doShow(plat::TObject* sender);
    void doResize(plat::TObject* sender);

    bool away_ = false;
    int32_t homeLeft_ = 0;
};

} // namespace qv
