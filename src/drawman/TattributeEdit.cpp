/*
 * Builds two panels of the object editor: one shows an object's values under two buttons, the
 * other only paints a message. In the first, setGob is the way in: it passes the object to the
 * data-entry panel, and both dialogs end by calling it again with the same object, so that the
 * panel is refilled after a change. The second keeps just an option number and works its text out
 * from that at each paint.
 */
#include "drawman/TattributeEdit.h"

#include "controls/TQVbutton.h"
#include "controls/TnewField.h"
#include "data/TdataEntry.h"
#include "data/TdataOptions.h"
#include "drawman/TgobEdit.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <memory>

namespace qv {

using plat::ui::TComponent;
using toolpick::gp;

TattributeEdit::TattributeEdit(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = TgobEdit::editColour;
    addBut = new Tbutton(this);
    addBut->setParent(this);
    addBut->setCaption(word("edit", "Add attribute"));
    addBut->onClick = {this, &TattributeEdit::doClick};
    optBut = new Tbutton(this);
    optBut->setParent(this);
    optBut->option = 23;
    optBut->setfsize(8);
    optBut->extraMargin = gp(-5);
    optBut->setHint(word("general", "options"));
    optBut->setShowHint(true);
    optBut->onClick = {this, &TattributeEdit::doClick};
    dataEntry = new TdataEntry(this);
    dataEntry->setParent(this);
    dataEntry->multiLineCaption = false;
    onResize = {this, &TattributeEdit::doResize};
    setBounds(0, 0, gp(300), gp(200));
}

TattributeEdit::~TattributeEdit() = default;

void TattributeEdit::setGob(Tgob* value) {
    fgob = value;
    dataEntry->setGob(value);
    // The handler is copied here, so onChange has to be set before setGob; one assigned later
    // reaches the data entry only at the next call.
    dataEntry->onChanged = onChange;
}

void TattributeEdit::doClick(plat::TObject* sender) {
    if (!fgob)
        return;
    if (sender == addBut) {
        if (!fgob->g)
            return;
        auto dialog = std::make_unique<TnewField>(fgob->g);
        if (dialog->execute(*addBut))
            setGob(fgob);
    } else if (sender == optBut) {
        // The options dialog also opens for an object without a collection and then gets a null
        // column list, whereas adding a column needs the collection.
        Tcolumns* columns = fgob->g ? &fgob->g->columns() : nullptr;
        auto dialog = std::make_unique<TdataOptions>(dataEntry, columns, "data options", nullptr);
        if (dialog->execute(*optBut) == 1)
            setGob(fgob);
    }
}

void TattributeEdit::doResize(plat::TObject*) {
    optBut->setBounds(gp(4), gp(4), gp(20), gp(18));
    addBut->setBoundsR(width() - gp(4), gp(4));
    const int32_t top = gp(26);
    // The floor of 1 keeps the size positive in a small panel: with gp(26) equal to 26, a height
    // of 20 would otherwise give -6.
    dataEntry->setBounds(0, top, std::max(width(), 1), std::max(height() - top, 1));
}

TnoStylePanel::TnoStylePanel(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    setBounds(0, 0, gp(300), gp(40));
}

std::string TnoStylePanel::message(int32_t option) {
    if (option == 1)
        return word("live", "one style applied to live layer (see live layer set-up)");
    if (option == 2 || option == 3)
        return word("live", "style determined by attribute (see live layer set-up)");
    return {};
}

void TnoStylePanel::setchoice(int32_t option) {
    fchoice = option;
    invalidate();
}

void TnoStylePanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    toolpick::setFont(c, 8, false, plat::gfx::RGB(255, 0, 0));
    toolpick::textAt(c, gp(4), gp(18), message(fchoice));
}

} // namespace qv
