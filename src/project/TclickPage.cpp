/*
 * Lets the user pick what a click on a layer's object does and type the command for it, and writes
 * each accepted choice straight into the layer's TclickChoice. setLayer stores the layer and runs
 * updateButtons, which reloads the controls from the choice. User events arrive in doClick, which
 * changes the option or passes edited text to updateEdit to be checked and stored. `ed` follows
 * the option and has to be set again whenever that changes, since updateEdit, doClick and paint
 * work on it. Without a choice the handlers return at once.
 */
#include "project/TclickPage.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/TtokenMan.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <bitset>

namespace qv {

using namespace plat::ui;

namespace {

constexpr TColor kDialogColour = 0xF0F0F0;

// Falls back to plain rounding while `os` is null, so lengths can be computed without it.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// Codes must lie in 0 to 255: bitset::set throws std::out_of_range for a larger one, and the cast
// turns a negative code into a huge index that throws too.
std::bitset<256> types(std::initializer_list<int32_t> codes) {
    std::bitset<256> b;
    for (int32_t c : codes)
        b.set(static_cast<size_t>(c));
    return b;
}

// The caption painted above each action's edit.
const char* editCaption(uint32_t option) {
    switch (option) {
    case TclickChoice::kDocument:
        return "document path";
    case TclickChoice::kWeb:
        return "URL";
    case TclickChoice::kProgram:
        return "command line";
    case TclickChoice::kProject:
        return "project path";
    default:
        return "";
    }
}

constexpr const char* kLegacyNote = "layer uses version 4 legacy links";

} // namespace

// Boxes, edits, token list and file button share doClick, which tells them apart by the sender.
// The bounds are set last because a resize leads to doResize, which positions these children.
TclickPage::TclickPage(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = 0xFFFFFF;
    auto box = [this](const char* caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->asRadio = true;
        b->setColour(colour);
        b->setCaption(word("data", caption));
        b->onClick = {this, &TclickPage::doClick};
        return b;
    };
    multiBox = box("Allow selecting more than one object");
    multiBox->setVisible(false);
    multiBox->asRadio = false;
    attBox = box("display attribute data");
    docBox = box("display document");
    webBox = box("display web page");
    exeBox = box("execute program");
    projBox = box("open project");
    attBox->setchecked(true);
    auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TclickPage::doClick};
        e->setVisible(false);
        return e;
    };
    docEdit = edit();
    webEdit = edit();
    exeEdit = edit();
    projEdit = edit();
    tokenBox = new TlistBox(this);
    tokenBox->setParent(this);
    tokenBox->hideFocusRect = true;
    tokenBox->setColor(kDialogColour);
    tokenBox->onClick = {this, &TclickPage::doClick};
    tokenBox->setVisible(false);
    openBut = new TopenFileButton(this, types({160}), 160, "click");
    openBut->setParent(this);
    openBut->setCaption(word("general", "Choose file"));
    openBut->withclear = true;
    openBut->onResult = {this, &TclickPage::doClick};
    openBut->setVisible(false);
    onResize = {this, &TclickPage::doResize};
    setBounds(0, 0, gp(400), gp(400));
}

// Null without a layer or when the layer has no choice, so a non-null result also proves that
// `flayer` can be dereferenced.
TclickChoice* TclickPage::choice() const {
    return flayer ? flayer->clickChoice.get() : nullptr;
}

// Null for options 0 and 5, which take no command text; updateButtons loops only over 1 to 4 and
// can use the result unchecked.
Tedit* TclickPage::editOf(uint32_t option) const {
    switch (option) {
    case TclickChoice::kDocument:
        return docEdit;
    case TclickChoice::kWeb:
        return webEdit;
    case TclickChoice::kProgram:
        return exeEdit;
    case TclickChoice::kProject:
        return projEdit;
    default:
        return nullptr;
    }
}

// Null for option 5, which has no box of its own; loops over 0 to 4 need no null check.
TcheckBox* TclickPage::boxOf(uint32_t option) const {
    switch (option) {
    case TclickChoice::kAttributes:
        return attBox;
    case TclickChoice::kDocument:
        return docBox;
    case TclickChoice::kWeb:
        return webBox;
    case TclickChoice::kProgram:
        return exeBox;
    case TclickChoice::kProject:
        return projBox;
    default:
        return nullptr;
    }
}

void TclickPage::setLayer(Tlayer* layer) {
    flayer = layer;
    updateButtons();
}

std::vector<std::string> TclickPage::tokens() const {
    std::vector<std::string> out;
    const TclickChoice* cc = choice();
    if (!cc || cc->option < TclickChoice::kDocument || cc->option > TclickChoice::kProject)
        return out;
    // Only document and program commands are offered the folder tokens; for a project or web
    // command the list starts with "<qv_id>".
    if (cc->option == TclickChoice::kDocument || cc->option == TclickChoice::kProgram) {
        out.emplace_back("<root>");
        out.emplace_back("<root parent>");
    }
    for (const char* t : {"<qv_id>", "<qv_caption>", "<qv_stylenum>"})
        out.emplace_back(t);
    if (const Tcolumns* cols = flayer->getcols())
        for (const Tcolumn* c : cols->a)
            if (c)
                out.push_back("<" + c->name + ">");
    if (flayer->dataLink && flayer->dataLink->data)
        if (const Tcolumns* cols = flayer->dataLink->data->getcolumns())
            for (const Tcolumn* c : cols->a)
                if (c)
                    out.push_back("<data:" + c->name + ">");
    if (tokenman)
        for (int i = 0; i < tokenman->projectList().count(); ++i) {
            // A line without a name part gives an empty string, which would otherwise be offered
            // as "<>".
            const std::string token = tokenman->projectList().names(i);
            if (!token.empty())
                out.push_back("<" + token + ">");
        }
    return out;
}

// Brings the controls in line with the choice after a change of layer or option. With option 5 the
// boxes are disabled and none is checked, as the loop compares only 0 to 4, and `ed` becomes null,
// which hides the edits and the token list.
void TclickPage::updateButtons() {
    TclickChoice* cc = choice();
    if (!cc)
        return;
    const bool legacy = cc->option == TclickChoice::kPerObject;
    for (uint32_t o = TclickChoice::kAttributes; o <= TclickChoice::kProject; ++o) {
        TcheckBox* b = boxOf(o);
        b->setEnabled(!legacy);
        b->setchecked(o == cc->option);
    }
    ed = editOf(cc->option);
    for (uint32_t o = TclickChoice::kDocument; o <= TclickChoice::kProject; ++o)
        editOf(o)->setVisible(editOf(o) == ed);
    // The command text is shared by the actions, so moving from document to program carries the
    // last accepted text into the other edit.
    if (ed)
        ed->settext(cc->commandLine);
    // Runs after the text is loaded, so the stored command is checked under the current option and
    // marked invalid if it no longer fits.
    updateEdit();
    tokenBox->items().clear();
    if (ed) {
        for (const std::string& t : tokens())
            (void)tokenBox->add(t, 0);
        tokenBox->setItemIndex(-1);
    }
    // Visibility has to be settled before doResize, which gives the token list bounds only while
    // it is visible.
    tokenBox->setVisible(ed != nullptr);
    doResize(this);
    invalidate();
}

// Sets up the file button for the action, then checks the text in `ed` and stores it if the choice
// accepts it. The default type is one of the types passed to setF in each case.
void TclickPage::updateEdit() {
    TclickChoice* cc = choice();
    if (!cc)
        return;
    const uint32_t o = cc->option;
    const bool withFile =
        o == TclickChoice::kDocument || o == TclickChoice::kProgram || o == TclickChoice::kProject;
    openBut->setVisible(withFile);
    if (o == TclickChoice::kDocument) {
        openBut->setF(types({5, 32, 33, 160}));
        openBut->defaultext = 160;
    } else if (o == TclickChoice::kProgram) {
        openBut->setF(types({47}));
        openBut->defaultext = 47;
    } else if (o == TclickChoice::kProject) {
        openBut->setF(types({17}));
        openBut->defaultext = 17;
    }
    if (!ed)
        return;
    const std::string text = ed->gettext();
    const bool valid = cc->checkFormat(text);
    ed->setvalid(valid);
    // Comparing first means that reloading an unchanged command does not mark the project changed.
    // A rejected text leaves the last accepted command in place.
    if (valid && cc->commandLine != text) {
        cc->commandLine = text;
        // The click action is part of the project: it is saved with it.
        r_base::setChanged();
    }
}

void TclickPage::doClick(plat::TObject* sender) {
    TclickChoice* cc = choice();
    if (!cc)
        return;
    for (uint32_t o = TclickChoice::kAttributes; o <= TclickChoice::kProject; ++o)
        if (sender == boxOf(o)) {
            if (cc->option != o) {
                cc->option = o;
                r_base::setChanged();
            }
            // Also runs when the chosen box is clicked again, which puts the stored command back
            // in the edit in place of a rejected text.
            updateButtons();
            return;
        }
    if (sender == openBut) {
        // A web address is not a file, so a chosen file name never replaces the text of webEdit.
        if (ed && ed != webEdit) {
            ed->settext(openBut->fname);
            updateEdit();
        }
        return;
    }
    if (sender == docEdit || sender == webEdit || sender == exeEdit || sender == projEdit) {
        updateEdit();
        return;
    }
    if (sender == tokenBox) {
        const int32_t i = tokenBox->itemIndex();
        if (ed && i >= 0 && i < tokenBox->items().count()) {
            // The token goes in at the edit's selection rather than replacing the whole text, so
            // several can be combined in one command.
            ed->setSelText(tokenBox->items()[i]);
            updateEdit();
        }
        // Dropping the selection lets the same token be clicked again for a second insertion.
        tokenBox->setItemIndex(-1);
    }
}

// Stacks the boxes from the top and opens a gap under the chosen one for its controls. With
// lengths unscaled and a document action, attBox is at 4 and docBox at 26, the button at 50, the
// edit at 84, and webBox follows at 26 + 58 + 22 + 14 = 120.
void TclickPage::doResize(plat::TObject*) {
    const TclickChoice* cc = choice();
    if (!cc)
        return;
    const int32_t x = gp(4);
    const int32_t w = std::max(width() - gp(8), 1);
    int32_t y = gp(4);
    // `y` is where the next item goes: each box 22 pixels below the previous item.
    int32_t boxTop = y;
    auto place = [&](TcheckBox* b) {
        boxTop = y;
        b->setBounds(x, y, w, gp(16));
        y += gp(22);
    };
    // Offsets count from the top of the box just placed, so this must directly follow the place
    // call for the box it belongs to.
    auto withFile = [&](Tedit* e) {
        openBut->setBounds(x, boxTop + gp(24), gp(120), gp(22));
        e->setBounds(x, boxTop + gp(58), w, gp(20));
        y = boxTop + gp(58) + gp(22) + gp(14);
    };
    place(attBox);
    place(docBox);
    if (cc->option == TclickChoice::kDocument)
        withFile(docEdit);
    place(webBox);
    if (cc->option == TclickChoice::kWeb) {
        webEdit->setBounds(x, boxTop + gp(34), w, gp(20));
        y = boxTop + gp(34) + gp(22) + gp(14);
    }
    place(projBox);
    if (cc->option == TclickChoice::kProject)
        withFile(projEdit);
    place(exeBox);
    if (cc->option == TclickChoice::kProgram)
        withFile(exeEdit);
    // exeBox is placed last, though its option number is lower than that of projBox, so `boxTop`
    // is its top here.
    lastBoxBottom_ = boxTop + gp(16);
    if (tokenBox->visible()) {
        const int32_t top = y;
        const int32_t row = gp(18);
        // Whole rows only, and at least one: with 210 pixels left and rows of 18 the list gets 11
        // rows and is 11 * 18 + 4 = 202 high.
        const int32_t rows = std::max((height() - top - gp(4)) / row, 1);
        tokenBox->setBounds(width() / 2, top, std::max(width() / 2 - gp(4), 1), rows * row + 4);
    }
}

void TclickPage::paint() {
    TQVcontrol::paint();
    const TclickChoice* cc = choice();
    if (!cc)
        return;
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    if (ed && ed->visible()) {
        c.font().setColor(ed->enabled() ? plat::gfx::RGB(0, 0, 0) : plat::gfx::RGB(128, 128, 128));
        // Measured up from the edit's top, so the caption follows the edit wherever doResize puts
        // it.
        c.textOut(ed->left(), ed->top() - c.textHeight("Ag") - gp(1),
                  word("data", editCaption(cc->option)));
    }
    if (tokenBox->visible()) {
        c.font().setColor(plat::gfx::RGB(0, 0, 0));
        const std::string t = word("data", "available tokens");
        // The caption ends just left of the list, but a long translation is kept from starting
        // beyond the page's left margin.
        c.textOut(std::max(tokenBox->left() - c.textWidth(t) - gp(6), gp(4)), tokenBox->top(), t);
    }
    if (cc->option == TclickChoice::kPerObject) {
        c.font().setColor(plat::gfx::RGB(255, 0, 0));
        c.textOut(gp(4), lastBoxBottom_ + gp(20), word("data", kLegacyNote));
    }
}

} // namespace qv
