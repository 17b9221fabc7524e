/*
 * Builds the editor's buttons and caption section, passes the caption section its context along
 * with each new object, and turns button clicks into the editor's own events.
 */
#include "view/TgobEdit.h"

#include "controls/TQVbutton.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "view/TCaptionEdit.h"
#include "view/TtoolPick_p.h"

#include <algorithm>

namespace qv {

using plat::ui::TComponent;
using toolpick::word;

TgobEdit::TgobEdit(TComponent* aowner, TmicroStyle* ams) : TQVcontrol(aowner), ms(ams) {
    auto button = [this](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &TgobEdit::doButton};
        return b;
    };
    finishBut = button(word("edit", "Finish"));
    delBut = button(word("edit", "Delete"));
    revBut = button(word("edit", "Revert to original"));
    ce = new TCaptionEdit(this);
    ce->setParent(this);
    ce->setVisible(false);
    onResize = {this, &TgobEdit::doResize};
    withBackground = true;
    colour = dlgColour;
    setVisible(false);
}

TgobEdit::~TgobEdit() = default;

void TgobEdit::doResize(plat::TObject*) {
    // The 12 pixels are two margins and a gap of 4 each: at width 200 both buttons are 94 wide,
    // spanning 4 to 98 and 102 to 196.
    const int32_t half = std::max((width() - 12) / 2, 1);
    finishBut->setBounds(4, 4, half, 22);
    delBut->setBounds(8 + half, 4, half, 22);
    revBut->setBounds(4, 30, std::max(width() - 8, 1), 22);
}

void TgobEdit::setGob(Tgob* value) {
    fgob = value;
    changed = false;
    // These fields are copied before init, so set them on the editor before calling setGob.
    ce->toolman = toolMan;
    ce->view = view;
    ce->ms = ms;
    ce->isNew = isNew;
    ce->init(value);
}

void TgobEdit::finish() {
    ++finishCalls;
    ce->discardTimer();
}

void TgobEdit::doModifyGob(plat::TObject* sender) {
    ++modifyCalls;
    changed = true;
    // A sender that is null or no Tgob still counts as a change, but leaves the caption section
    // alone.
    if (auto* g = dynamic_cast<Tgob*>(sender))
        ce->UpdateGob(g);
}

void TgobEdit::doButton(plat::TObject* sender) {
    if (sender == finishBut) {
        // Comes before the event, so handlers run with the caption timer already discarded.
        ce->discardTimer();
        onQuitEdit.raise(sender);
    } else if (sender == delBut) {
        onDelete.raise(sender);
    }
}

} // namespace qv
