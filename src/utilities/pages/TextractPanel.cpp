/*
 * Saves part of a drawing through one of two pages that share the object list given to setG and a
 * single save button. The task code decides which page is visible and what a chosen file name
 * leads to: the first page's selection is written here by TwriteDra, while the second page writes
 * its own files. Selection changes, whether from a view gesture or from the first page itself, are
 * passed on through onUpdate.
 */
#include "utilities/pages/TextractPanel.h"

#include "utilities/pages/pages_p.h"

#include "controls/TfileButton.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TfieldSelectPage.h"
#include "navigation/TgobSelectPage.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "view/r_viewEx.h"

#include <cmath>
#include <exception>
#include <filesystem>

namespace qv {

namespace {

using pages::gp;

constexpr int32_t kDrawing = 1;

} // namespace

TextractPanel::TextractPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    setBounds(0, 0, gp(300), gp(500));
    selectPage = new TgobSelectPage(this);
    selectPage->setParent(this);
    selectPage->onChange = {this, &TextractPanel::doChanged};
    selectPage2 = new TfieldSelectPage(this);
    selectPage2->setParent(this);
    std::bitset<256> types;
    types.set(kDrawing);
    saveBut = new TsaveFileButton(this, types, kDrawing, "dra extract");
    saveBut->setParent(this);
    saveBut->setCaption(word("general", "Save as"));
    saveBut->onResult = {this, &TextractPanel::doClick};
    doResize();
}

TextractPanel::~TextractPanel() {
    markDestroying();
}

void TextractPanel::setcode(int32_t code) {
    fcode = code;
    doResize();
}

void TextractPanel::setG(TgobArray* objects) {
    fg = objects;
    selectPage->setg(objects);
    selectPage2->setg(objects);
}

void TextractPanel::doSelect(plat::TObject* sender) {
    auto* view = dynamic_cast<TviewPanelSelect*>(sender);
    if (!view || !fg)
        return;
    // mp is the number of drawing units per pixel, so 3 * mp stands for three pixels at whatever
    // zoom the view has: at 2.5 units per pixel it is 7.5 units. Without a view the factor 1 makes
    // it 3 units.
    const double mp = view->view ? view->view->mp() : 1.0;
    selectPage->manualSelect(view->selectType, view->xy, !view->appendSelection, 3 * mp,
                             view->radius);
    onUpdate.raise(this);
}

void TextractPanel::doChanged(plat::TObject* sender) {
    if (sender == selectPage)
        onUpdate.raise(this);
}

void TextractPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TextractPanel::done() {
    if (onDone)
        onDone();
    else
        r_edit::done();
}

void TextractPanel::doClick(plat::TObject* sender) {
    if (sender != saveBut || !fg || saveBut->fname.empty())
        return;
    try {
        const std::string file = saveBut->fname;
        if (fcode == 301) {
            TwriteDra writer;
            if (!writer.writeState(*fg, file, 4)) {
                message(word("general", "The file could not be written") + ": " + file +
                        (writer.err.empty() ? "" : " (" + writer.err + ")"));
                return;
            }
            done();
            return;
        }
        // Only the folder and the name without its extension are passed on, because the page names
        // one file per field value: /maps/roads.dra gives /maps and roads.
        const std::filesystem::path p(file);
        // The page reports the files that failed itself.
        if (selectPage2->save(p.parent_path().string(), p.stem().string()))
            done();
    } catch (const std::exception& e) {
        log(std::string("extract failed: ") + e.what());
        message(e.what());
    }
}

void TextractPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TextractPanel::doResize() {
    // The constructor sets the bounds before any child exists, so a resize may come too early.
    // saveBut is created after both pages, so once it is set they can be used too.
    if (!saveBut)
        return;
    saveBut->setBounds(width() - gp(4) - gp(120), gp(4), gp(120), gp(20));
    const int32_t top = gp(28);
    selectPage->setVisible(fcode == 301);
    selectPage2->setVisible(fcode == 302);
    for (TQVcontrol* page :
         {static_cast<TQVcontrol*>(selectPage), static_cast<TQVcontrol*>(selectPage2)})
        page->setBounds(0, top, width(), std::max(0, height() - top));
}

} // namespace qv
