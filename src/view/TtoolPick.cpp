#include "view/TtoolPick.h"

#include "controls/TQVbutton.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {

// The modal result of the marker editor's Delete button.
constexpr int32_t deleteResult = 100;

std::string word(const std::string& group, const std::string& term) {
    return os ? os->wd(group, term) : term;
}

} // namespace

TtoolPick::TtoolPick(TComponent* aowner)
    : TQVcontrol(aowner), qc(std::make_unique<TquickColours>()) {}

TtoolPick::~TtoolPick() = default;

void TtoolPick::updateScale(Tview& v) {
    shownScale = v.scale();
    ++scaleUpdates;
}

void TcaptionPage::doMoveVertex(plat::TObject*) {
    ++vertexMoves;
}

TgobEdit::TgobEdit(TComponent* aowner, TmicroStyle* ams)
    : TQVcontrol(aowner), ms(ams), ce(std::make_unique<TcaptionPage>()) {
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
    onResize = {this, &TgobEdit::doResize};
    withBackground = true;
    colour = dlgColour;
    setVisible(false);
}

TgobEdit::~TgobEdit() = default;

void TgobEdit::doResize(plat::TObject*) {
    const int32_t half = std::max((width() - 12) / 2, 1);
    finishBut->setBounds(4, 4, half, 22);
    delBut->setBounds(8 + half, 4, half, 22);
    revBut->setBounds(4, 30, std::max(width() - 8, 1), 22);
}

void TgobEdit::setGob(Tgob* value) {
    fgob = value;
    changed = false;
}

void TgobEdit::finish() {
    ++finishCalls;
}

void TgobEdit::doModifyGob(plat::TObject*) {
    ++modifyCalls;
    changed = true;
}

void TgobEdit::doButton(plat::TObject* sender) {
    if (sender == finishBut)
        onQuitEdit.raise(sender);
    else if (sender == delBut)
        onDelete.raise(sender);
}

TmarkerEdit::TmarkerEdit() {
    delBut = new Tbutton(this);
    delBut->setParent(this);
    delBut->setCaption(word("general", "Delete"));
    delBut->modalResult = deleteResult;
}

TmarkerEdit::~TmarkerEdit() = default;

int32_t TmarkerEdit::execute(Tgob* amarker, int32_t x, int32_t y) {
    marker = amarker;
    const int32_t r = TmodalControl::execute(x, y);
    if (r == deleteResult)
        return -1;
    return r == mrOk ? 1 : 0;
}

TtoolDlg::TtoolDlg(TQVini* toolsini) : ini(toolsini) {}

bool TtoolDlg::execute(int32_t x, int32_t y) {
    return TmodalControl::execute(x, y) == mrOk;
}

TbufferDlg::TbufferDlg(TQVini* toolsini, TgobArray* collection)
    : TtoolDlg(toolsini), g(collection) {
    if (ini) {
        bufferwidth = ini->readFloat("options", "buffer width", bufferwidth);
        bufferOption = ini->readInteger("options", "buffer option", bufferOption);
        retainOriginals =
            ini->readInteger("options", "retain originals", retainOriginals ? 1 : 0) != 0;
    }
}

TcutDlg::TcutDlg(TQVini* toolsini) : TtoolDlg(toolsini) {
    if (ini) {
        cutterwidth = ini->readFloat("options", "cutter width", cutterwidth);
        cutterOption = ini->readInteger("options", "cutter option", cutterOption);
    }
}

TmergeDlg::TmergeDlg(TQVini* toolsini, TgobArray* liveG) : TtoolDlg(toolsini), g(liveG) {}

ToverlapDlg::ToverlapDlg(TQVini* toolsini) : TtoolDlg(toolsini) {
    if (ini)
        sliverSize = ini->readFloat("options", "sliver size", sliverSize);
}

} // namespace qv
