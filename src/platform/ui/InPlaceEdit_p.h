#pragma once

#include "platform/base/Messages.h"
#include "platform/ui/CustomEdit.h"

namespace qv::plat::ui {

// The box of an in-place rename in a tree or list: Enter keeps the text, Esc drops it, losing
// the focus keeps it. `Owner` answers isEditing() and ends the rename with endEdit(cancel).
template <class Owner> class TInPlaceEdit : public TEdit {
public:
    explicit TInPlaceEdit(Owner& owner) : TEdit(&owner), owner_(owner) {}
    void wndProc(TMessage& m) override {
        if (m.msg == WM_GETDLGCODE) {
            TEdit::wndProc(m);
            m.result |= DLGC_WANTALLKEYS;
            return;
        }
        if (m.msg == WM_KILLFOCUS && owner_.isEditing()) {
            TEdit::wndProc(m);
            owner_.endEdit(false);
            return;
        }
        TEdit::wndProc(m);
    }

protected:
    void keyDown(uint16_t& key, TShiftState shift) override {
        if (key == VK_RETURN || key == VK_ESCAPE) {
            const bool cancel = key == VK_ESCAPE;
            key = 0;
            owner_.endEdit(cancel);
            return;
        }
        TEdit::keyDown(key, shift);
    }

private:
    Owner& owner_;
};

} // namespace qv::plat::ui
