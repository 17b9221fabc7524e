#pragma once

#include "foundation/r_types.h"
#include "platform/ui/WinControl.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat::ui {
class TCustomForm;
}
class TwaitMan;

// The control library's plain owner-drawn control: a platform custom control made on its owner
// and parented to it (a failure to parent is swallowed; the control then has no parent).
class TCustomControl : public plat::ui::TCustomControl {
public:
    QV_CLASS_NAMES(TCustomControl, "r_edit")
    explicit TCustomControl(plat::ui::TComponent* aowner);
};

// The library-wide values, set once when the program starts (r_edit::initialization).
extern TColor varColour;
extern bool UseWindowsFilePicker;
extern int32_t modalControlCount;
extern TColor menucolour;
extern TColor defaultTabColour;
extern int32_t briefMessageTime;
// The program's own file dialog lists the user's documents folder.
extern bool showDocumentsFolder;
// The tab strips show diagnostic boxes while they repair their sizes.
extern bool editdebug;
// The yes/no question the controls ask before they delete something the user typed: the text
// and the screen point to ask at; true for "Yes". It is the program's question pop-up
// (askYesNoQuestion); tests may put their own answer here.
using TaskYesNo = bool (*)(const std::string& text, int32_t left, int32_t top);
extern TaskYesNo askYesNo;
// The question pop-up ("Are you sure?" over the text) at the screen point.
bool askYesNoQuestion(const std::string& text, int32_t left, int32_t top);
// The progress object, made by the wait manager on first use (none at start-up).
extern TwaitMan* fwaitman;
// The live base dialogs, one entry each: the dialog and a zero.
extern std::vector<std::pair<plat::ui::TCustomForm*, int32_t>> dlgs;

namespace r_edit {
// Sets the start-up values and makes the caption painter `cm`; dlgColour (of the foundation)
// becomes the dialog colour.
void initialization();
// Clears the dialog list and frees `cm`.
void finalization();
// Flashes the green "DONE" badge in the middle of the work area (about 1.45 s, blocking).
void done();
// The badge in the colour: "DONE" with a tick, or "FAILED" with a cross when success is false.
void doDone(bool success, TColor colour);
} // namespace r_edit

} // namespace qv
