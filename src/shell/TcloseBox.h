#pragma once

#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv {

class TQVbutton;

// The dark red question the main window asks on closing with unsaved changes: save the project,
// save the live layer to a drawing file, keep the changes as the instance's working copies for
// the next start, discard them, or stay. The answer is a code: 2 stay, 5 discard, 7 keep (also
// after a save).
//
// A save that is cancelled in the file picker, or that fails, leaves the dialog open; a failure
// is told to the user with its reason and never answers as if saved. Needs the services object.
class TcloseBox : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TcloseBox, "VantorMain")

    static constexpr int32_t kCancel = 2;
    static constexpr int32_t kDiscard = 5;
    static constexpr int32_t kKeep = 7;

    // Reads from the open project whether its live layer holds objects.
    TcloseBox();
    ~TcloseBox() override;
    TcloseBox(const TcloseBox&) = delete;
    TcloseBox& operator=(const TcloseBox&) = delete;

    // The width of every button.
    int32_t w = 0;
    // The live layer holds at least one object.
    bool livechanged = false;
    int32_t fresult = kCancel;
    TQVbutton* projBut = nullptr;
    TQVbutton* yesbut = nullptr;
    TQVbutton* tempBut = nullptr;
    TQVbutton* noBut = nullptr;
    TQVbutton* cancelBut = nullptr;
    // Offer the preserve choice; set by the caller before execute.
    bool uselastProject = false;

    // Lays the dialog out, shows it modally a third down the screen and answers whether the
    // answer is 5 or 7; `fresult` holds it. Closing it without a button means cancel.
    bool execute();

    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    TQVbutton* makeButton(const std::string& caption);
    // The size for the buttons shown; the buttons placed.
    void layout();
    // Saves the project to its own file or to a chosen one, then (with live objects and a chosen
    // project file) the live layer to a chosen drawing file; true when everything was saved.
    bool saveProject();
    // Asks for a drawing file (the picker at the button's bottom-left corner, with the title
    // when given) and writes the live objects to it; true when written.
    bool saveLive(const TQVbutton& anchor, const std::string& title);
    // Tells the user why a save failed; the dialog stays.
    void saveFailed(const std::string& why);
};

} // namespace qv
