/*
 * Holds the control library's shared values and puts them in their start-up state. initialization
 * can run again after earlier use, since it frees the wait manager and the caption painter before
 * it sets the rest anew.
 */
#include "controls/r_edit.h"

#include "controls/TcontrolMan.h"
#include "controls/TwaitMan.h"
#include "controls/r_edit2.h"

#include "foundation/r_base.h"
#include "foundation/r_colour.h"

namespace qv {

TColor varColour = 10537215;
bool UseWindowsFilePicker = true;
int32_t modalControlCount = 0;
TColor menucolour = 16578037;
TColor defaultTabColour = 16775925;
int32_t briefMessageTime = 1000;
std::vector<std::pair<plat::ui::TCustomForm*, int32_t>> dlgs;
bool showDocumentsFolder = false;
bool editdebug = false;
TaskYesNo askYesNo = &askYesNoQuestion;

bool askYesNoQuestion(const std::string& text, int32_t left, int32_t top) {
    // The argument order turns round here, and a `left` below 1 makes the pop-up centre itself.
    return AreYouSure(left, top, text);
}
TwaitMan* fwaitman = nullptr;

TCustomControl::TCustomControl(plat::ui::TComponent* aowner) : plat::ui::TCustomControl(aowner) {
    try {
        // The cast gives null for a null owner and for one that is no window control; both leave
        // the control without a parent.
        if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
            setParent(w);
    } catch (...) {
    }
}

namespace r_edit {

void initialization() {
    delete fwaitman;
    fwaitman = nullptr;
    delete cm;
    cm = new TcontrolMan();
    varColour = 10537215;
    UseWindowsFilePicker = true;
    showDocumentsFolder = false;
    askYesNo = &askYesNoQuestion;
    editdebug = false;
    // Red 172, green 200, blue 234 faded 70 % towards white.
    dlgColour = r_colour::FadeColour(172 | (200 << 8) | (234 << 16), 0xFFFFFF, 70);
    modalControlCount = 0;
    // Only the entries go; the dialogs they point to are not freed.
    dlgs.clear();
    menucolour = 16578037;
    defaultTabColour = 16775925;
    briefMessageTime = 1000;
}

void finalization() {
    dlgs.clear();
    delete cm;
    cm = nullptr;
    delete fwaitman;
    fwaitman = nullptr;
}

} // namespace r_edit
} // namespace qv
