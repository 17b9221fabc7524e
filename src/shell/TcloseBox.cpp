/*
 * Asks what to do with unsaved work and does the saving itself before it answers. execute sizes
 * and centres the dialog and waits in showModal; a click runs doClick, which sets a modal result,
 * and so ends the wait, only when the choice is settled. A save that is cancelled or fails sets
 * none, so the question stays open. Discarding and keeping are only codes here, for the caller to
 * act on. The services object `os` must exist first, as sizes, fonts and texts come from it.
 */
#include "shell/TcloseBox.h"

#include "controls/TQVbutton.h"
#include "controls/Tpick.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/r_project.h"

#include <algorithm>
#include <exception>

namespace qv {

namespace {

using plat::gfx::RGB;

TgobArray* liveObjects() {
    return project && project->live ? project->live->fg : nullptr;
}

} // namespace

TcloseBox::TcloseBox() : plat::ui::TForm(nullptr) {
    setVisible(false);
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    setColor(RGB(128, 0, 0));
    const TgobArray* live = liveObjects();
    // Read once: this fixes whether the live-layer button shows and how high the dialog is, while
    // saveProject looks at the layer again.
    livechanged = live && live->getcount() > 0;
    projBut = makeButton("Save project and exit");
    yesbut = makeButton("Save live layer to a DRA file and exit");
    tempBut = makeButton("Preserve changes for next session and exit");
    noBut = makeButton("Discard any changes to the project and exit");
    cancelBut = makeButton("Cancel exit and return to program");
    yesbut->setVisible(livechanged);
    w = 0;
    // Hidden buttons count too, so the width does not depend on which ones are shown.
    for (const TQVbutton* b : {projBut, yesbut, tempBut, noBut, cancelBut})
        w = std::max(w, b->width());
    w += os->gp(40);
    // Wired last: doResize uses all five buttons, which are null until they are made.
    onResize = {this, &TcloseBox::doResize};
}

TcloseBox::~TcloseBox() = default;

TQVbutton* TcloseBox::makeButton(const std::string& caption) {
    auto* b = new TQVbutton(this);
    b->setParent(this);
    b->setfsize(static_cast<uint32_t>(os->fontsize(11)));
    // The width follows the caption.
    b->setCaption(os->wd("layers", caption));
    b->onClick = {this, &TcloseBox::doClick};
    return b;
}

void TcloseBox::layout() {
    // A row takes gp(30), the first starts at gp(40) and gp(10) is left over. At a scale of 1,
    // five buttons need 40 + 5 * 30 + 10 = 200 and four need 170; without the preserve choice it
    // is one row less.
    int32_t h = livechanged ? os->gp(200) : os->gp(170);
    if (!uselastProject)
        h -= os->gp(30);
    setBounds(left(), top(), w + os->gp(40), h);
    doResize(this);
}

void TcloseBox::doResize(plat::TObject*) {
    tempBut->setVisible(uselastProject);
    int32_t y = os->gp(40);
    for (TQVbutton* b : {projBut, yesbut, tempBut, noBut, cancelBut}) {
        // A hidden button takes no row, so the ones after it move up.
        if (!b->visible())
            continue;
        b->setBounds((width() - w) / 2, y, w, os->gp(24));
        y += os->gp(30);
    }
}

bool TcloseBox::execute() {
    layout();
    const plat::ui::TScreen& s = plat::ui::screen();
    // Uses the size that layout has just set. A dialog 200 high on a screen 1080 high gets its top
    // at 880 / 3 = 293.
    setBounds((s.width() - width()) / 2, (s.height() - height()) / 3, width(), height());
    const int32_t result = showModal();
    fresult = result == kDiscard || result == kKeep ? result : kCancel;
    return fresult != kCancel;
}

void TcloseBox::saveFailed(const std::string& why) {
    plat::report(plat::ReportKind::Error, why);
}

bool TcloseBox::saveLive(const TQVbutton& anchor, const std::string& title) {
    TgobArray* live = liveObjects();
    if (!live)
        return false;
    Tpick picker(this);
    if (!title.empty())
        picker.setCaption(title);
    const TPoint at = anchor.clientToScreen({0, anchor.height()});
    if (!picker.Save(at.x, at.y, 1, "live"))
        return false;
    const std::string file = picker.getFname();
    TwriteDra writer;
    if (!writer.write(*live, file)) {
        saveFailed(os->wd("layers", "The live layer could not be saved to") + " " + file +
                   (writer.err.empty() ? std::string() : ": " + writer.err));
        return false;
    }
    return true;
}

bool TcloseBox::saveProject() {
    if (!project)
        return false;
    // A project read from the instance's working copy (or another file of the configuration
    // folder) has no file of the user's own: it is named in the picker. saveAs tells the user
    // itself why a save failed.
    const std::string working = r_project::instanceFolder() + "current.geo";
    const std::string own = project->originalFileName;
    const std::string config = r_project::configFolder();
    // rfind with start 0 can match only at the beginning, so this asks whether the path lies under
    // the configuration folder. With config "/c/", "/c/a.geo" goes on to the picker and "/d/a.geo"
    // is saved in place.
    if (!own.empty() && own != working && own.rfind(config, 0) != 0)
        return project->saveAs(own);
    Tpick picker(this);
    picker.setCaption(os->wd("project", "save the project file"));
    const TPoint at = projBut->clientToScreen({0, projBut->height()});
    if (!picker.Save(at.x, at.y, 17, "project"))
        return false;
    const std::string file = picker.getFname();
    if (!project->saveAs(file))
        return false;
    const TgobArray* live = liveObjects();
    if (!live || live->getcount() == 0)
        return true;
    // The project file is already written at this point; cancelling this second picker still gives
    // false and leaves the dialog open.
    return saveLive(*projBut, os->wd("project", "save the live layer"));
}

void TcloseBox::doClick(plat::TObject* sender) {
    try {
        if (sender == tempBut) {
            setModalResult(kKeep);
        } else if (sender == noBut) {
            setModalResult(kDiscard);
        } else if (sender == cancelBut) {
            setModalResult(kCancel);
        } else if (sender == yesbut) {
            if (saveLive(*yesbut, {}))
                setModalResult(kKeep);
        } else if (sender == projBut) {
            if (saveProject())
                setModalResult(kKeep);
        }
    } catch (const std::exception& e) {
        // The dialog stays: nothing was answered.
        saveFailed(std::string("The save failed: ") + e.what());
    }
}

void TcloseBox::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(RGB(128, 0, 0));
    c.fillRect(clientRect());
    c.font().setName(os->fontname());
    c.font().setSize(os->fontsize(12));
    c.font().setColor(RGB(255, 255, 255));
    // The clear brush keeps the text from painting a box behind itself. The font is set before
    // this because textWidth measures with it for the centring.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string text = os->wd("layers", "The project has not been saved");
    c.textOut((width() - c.textWidth(text)) / 2, os->gp(12), text);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
