/*
 * Lets one symbol of a library be edited. The two child editors are built by the first resize, not
 * by the constructor, so what the host sets before then is copied into them at that moment. A
 * symbol chosen later goes through setElements, and a finished edit comes back through doFinish,
 * which updates the library and the host's list row.
 */
#include "editors/TsymEdit.h"

#include "controls/TlistBox.h"
#include "editors/TeditCtrl2.h"
#include "editors/TsymbolEditor.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>

namespace qv {

TsymEdit::TsymEdit(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    onResize = {this, &TsymEdit::doResize};
}

TsymEdit::~TsymEdit() {
    onResize = {};
    if (editCtrl != nullptr)
        editCtrl->onFinish = {};
    if (editor != nullptr)
        editor->onChange = {};
}

void TsymEdit::setIndex(int32_t index) {
    findex = index;
    setElements(symbols != nullptr && index >= 0 ? symbols->getItem(index) : nullptr);
}

void TsymEdit::setElements(TsymbolElements* value) {
    felements = value;
    if (editor != nullptr)
        editor->setelements(value);
}

void TsymEdit::doResize(plat::TObject*) {
    if (editor == nullptr) {
        editCtrl = new TeditCtrl2(this);
        editCtrl->setParent(this);
        editor = new TsymbolEditor(this);
        editor->setParent(this);
        editCtrl->view = editor->view.get();
        editor->ms = ms;
        editor->editCtrl = editCtrl;
        editCtrl->onFinish = {this, &TsymEdit::doFinish};
        editCtrl->editT = editT;
        editor->onChange = onChanged;
        // A symbol chosen before the editors existed was kept in felements and reaches the canvas
        // here.
        if (felements != nullptr)
            editor->setelements(felements);
    }
    const int32_t W = width();
    const int32_t H = height();
    // The canvas is a square as high as the page: at 500 by 300 it starts at x 200 and the element
    // editor gets the 200 left over.
    editCtrl->setBounds(0, 0, std::max(W - H, 1), std::max(H, 1));
    editor->setBounds(std::max(W - H, 0), 0, std::max(H, 1), std::max(H, 1));
}

void TsymEdit::doFinish(plat::TObject*) {
    if (felements == nullptr || editor == nullptr)
        return;
    if (symbols != nullptr) {
        symbols->update(felements);
        symbols->changed = true;
    }
    editor->dropHover();
    editor->redraw();
    if (listBox != nullptr) {
        const int32_t row = listBox->itemIndex();
        // The row may be -1 or out of date, so it is checked before renaming.
        if (row >= 0 && row < listBox->count()) {
            listBox->items().setString(row, felements->name);
            listBox->invalidate();
        }
    }
}

void TsymEdit::paint() {
    canvas().brush().setColor(dlgColour);
    canvas().fillRect(clientRect());
}

} // namespace qv
