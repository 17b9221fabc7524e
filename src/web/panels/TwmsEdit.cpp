/*
 * Edits one WMS server through a pointer it does not own. setWms fills the address, the layer list
 * and the description; after that the child controls report to doClick, which tells them apart by
 * sender. Row i of the list stands for layer i of fwms, and flay follows the chosen row. Code that
 * fills the controls sets filling_ meanwhile, so that events they raise are not taken for the
 * person's own.
 */
#include "web/panels/TwmsEdit.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "web/Twms2.h"
#include "web/TwmsLayer2.h"
#include "web/panels/webPanels_p.h"

#include <algorithm>
#include <exception>

namespace qv {

namespace {

using webPanels::gp;

} // namespace

TwmsEdit::TwmsEdit(plat::ui::TComponent* aowner) : TwebToolPanel(aowner) {
    urlEdit = new Tedit(this);
    urlEdit->setParent(this);
    urlEdit->onReturn = {this, &TwmsEdit::doClick};
    auto button = [this](const char* caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(word("layers", caption));
        b->onClick = {this, &TwmsEdit::doClick};
        return b;
    };
    refreshBut = button("Refresh layers");
    saveBut = button("Save");
    saveAsBut = button("Save as");
    layerBox = new TlistBox(this);
    layerBox->setParent(this);
    layerBox->onClick = {this, &TwmsEdit::doClick};
    memo = new Tmemo(this);
    memo->setParent(this);
    memo->setReadOnly(true);
    memo->setVert(true);
    memo->setColor(webPanels::panelColour());
    setBounds(left(), top(), gp(712), gp(450));
    doResize();
}

TwmsEdit::~TwmsEdit() {
    markDestroying();
}

std::string TwmsEdit::chosenTitle() const {
    return flay ? flay->title : std::string();
}

void TwmsEdit::fillLayers() {
    filling_ = true;
    layerBox->clear();
    // Rows are added in layer order because chooseLayer passes the row number straight to getItem;
    // sorting or skipping rows here would select the wrong layer.
    for (int32_t i = 0; fwms && i < fwms->layerCount(); ++i)
        layerBox->add(fwms->layerName(i) + " - " + fwms->getItem(i)->title, i);
    filling_ = false;
}

// Empties the old state before showing the new server, so a null server or one without layers
// leaves a blank list and no chosen layer. When layerName is found, onChange is raised twice, once
// by chooseLayer and once at the end, so a handler must cope with repeats.
void TwmsEdit::setWms(Twms2* server, const std::string& layerName) {
    fwms = server;
    flay = nullptr;
    filling_ = true;
    urlEdit->settext(server ? server->serverURL() : std::string());
    layerBox->clear();
    memo->setText("");
    filling_ = false;
    if (server && !urlEdit->gettext().empty() && server->layerCount() > 0) {
        fillLayers();
        const int32_t i = layerName.empty() ? -1 : server->indexOfName(layerName);
        filling_ = true;
        layerBox->setItemIndex(i);
        filling_ = false;
        if (i >= 0)
            chooseLayer();
    }
    onChange.raise(this);
}

void TwmsEdit::chooseLayer() {
    const int32_t i = layerBox->itemIndex();
    // No selection gives row -1, which ends as a null flay and an empty description.
    flay = fwms && i >= 0 && i < fwms->layerCount() ? fwms->getItem(i) : nullptr;
    memo->setText(flay ? flay->description : std::string());
    onChange.raise(this);
}

void TwmsEdit::saveAs() {
    TpickTypes types;
    types.set(kWmsFile);
    std::string file;
    if (onPickFile) {
        file = onPickFile(true, types, "wms");
    } else {
        Tpick picker;
        if (picker.Save(saveAsBut, "wms", types))
            file = picker.getFname();
    }
    // An empty name means the pick was cancelled, which is not reported as an error.
    if (file.empty() || !fwms)
        return;
    if (!fwms->savetofile(file, chosenTitle()))
        r_base::yo(word("layers", "The file could not be written") + ": " + file);
}

void TwmsEdit::doClick(plat::TObject* sender) {
    if (filling_)
        return;
    try {
        if (sender == saveBut) {
            // A server made with "new" has no file yet: "Save" asks where, as "Save as" does,
            // rather than dropping what was typed.
            if (fwms && fwms->filename().empty()) {
                saveAs();
                return;
            }
            if (fwms && !fwms->savetofile(fwms->filename(), chosenTitle())) {
                r_base::yo(word("layers", "The file could not be written") + ": " +
                           fwms->filename());
                return;
            }
            // Raised as the last step because TwmsPanel answers by dropping this editor, and with
            // no application running it deletes it at once. Nothing after this may touch the
            // members.
            onClose.raise(saveBut);
        } else if (sender == saveAsBut) {
            saveAs();
        } else if (sender == urlEdit) {
            if (!fwms)
                return;
            fwms->setUrl(urlEdit->gettext());
            // Passing the same server again rereads its address and layers; the empty name leaves
            // no layer chosen, unlike a refresh, which tries to keep the choice.
            setWms(fwms, "");
        } else if (sender == layerBox) {
            chooseLayer();
        } else if (sender == refreshBut) {
            if (!fwms)
                return;
            filling_ = true;
            layerBox->clear();
            filling_ = false;
            // Copied before flay is cleared, since chosenTitle reads flay. The layer is then
            // looked up again by title, so the choice survives a refresh that moves it to another
            // row.
            const std::string title = chosenTitle();
            flay = nullptr;
            fwms->setUrl(urlEdit->gettext());
            if (fwms->layerCount() > 0) {
                fillLayers();
                const int32_t i = title.empty() ? -1 : fwms->LayerFromTitle(title);
                filling_ = true;
                layerBox->setItemIndex(i);
                filling_ = false;
                if (i >= 0)
                    chooseLayer();
            }
            // flay is still null when the former layer is gone or none was chosen, and its old
            // description must not stay behind.
            if (!flay)
                memo->setText("");
            onChange.raise(this);
        }
    } catch (const std::exception& e) {
        log(std::string("WMS editor: ") + e.what());
        r_base::yo(e.what());
    }
}

void TwmsEdit::resize() {
    TwebToolPanel::resize();
    doResize();
}

void TwmsEdit::doResize() {
    // memo is the last child the constructor makes, so while it is null a resize may arrive before
    // the other controls exist.
    if (!memo)
        return;
    const int32_t w = width();
    const int32_t h = height();
    urlEdit->setBounds(gp(4), gp(18), std::max(w - gp(8), 0), gp(20));
    refreshBut->setBounds(gp(4), urlEdit->top() + gp(24), refreshBut->width(), gp(20));
    // Before scaling by gp, the address is at 18, the refresh button at 18 + 24 = 42 and the lists
    // at 42 + 68 = 110. At the initial height of 450 the lists get 450 - 28 - 110 = 312, which
    // leaves the bottom strip to the save buttons.
    const int32_t listTop = refreshBut->top() + gp(68);
    const int32_t listHeight = std::max(h - gp(28) - listTop, 0);
    layerBox->setBounds(gp(4), listTop, gp(350), listHeight);
    memo->setBounds(layerBox->left() + layerBox->width() + gp(4), listTop, gp(350), listHeight);
    saveAsBut->setBounds(w - gp(4) - saveAsBut->width(), h - gp(24), saveAsBut->width(), gp(20));
    // Placed from the left edge of saveAsBut, which therefore has to be positioned first.
    saveBut->setBounds(saveAsBut->left() - gp(2) - saveBut->width(), h - gp(24), saveBut->width(),
                       gp(20));
    closeBox = {w - gp(16), gp(2), w - gp(2), gp(16)};
}

void TwmsEdit::paint() {
    TwebToolPanel::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.textOut(urlEdit->left(), urlEdit->top() - gp(16), word("layers", "web server address"));
    c.textOut(layerBox->left(), layerBox->top() - gp(16), word("layers", "available layers"));
    c.textOut(memo->left(), memo->top() - gp(16), word("layers", "description of layer"));
    webPanels::closeCross(c, closeBox);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
