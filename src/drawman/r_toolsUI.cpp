/*
 * Two panels bring back earlier states of the live layer: one browses the project's undo store,
 * the other a database of saved versions. In both, a click in the list loads a drawing into g,
 * which is previewed and can be saved to a file or taken back to the live layer. Each panel sends
 * its controls' events and its own clicks to one doClick, which tells them apart by sender. The
 * close cross is only painted, so mouse moves record in hit whether the pointer is over it.
 */
#include "drawman/r_toolsUI.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TpickButtons.h"
#include "controls/TtreeList.h"
#include "controls/r_edit.h"
#include "drawman/TdrawMan.h"
#include "formats/TwriteSHP.h"
#include "formats/r_vectors.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "project/Tproject.h"
#include "render/TvecDraw.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <bitset>
#include <cctype>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;
using plat::gfx::TBrushStyle;

namespace {

// Null without a project, and also when the project has no store, so callers test the result
// before use.
TbackUpLive* undoStore() {
    return project ? project->bul : nullptr;
}

// A whole number above 0 written in digits only; 0 otherwise.
int32_t dayCount(const std::string& text) {
    const std::string t = Tos::Trim(text);
    // Six digits at most keep std::stoi within range. " 90 " gives 90, while "-5", "1.5" and
    // "1000000" give 0.
    if (t.empty() || t.size() > 6 ||
        !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::stoi(t);
}

void drawCross(Canvas& c, const TRect& box) {
    c.pen().setColor(0x404040);
    c.pen().setWidth(2);
    c.moveTo(box.left + 4, box.top + 4);
    c.lineTo(box.right - 4, box.bottom - 4);
    c.moveTo(box.right - 4, box.top + 4);
    c.lineTo(box.left + 4, box.bottom - 4);
    // The width goes back to 1 because the paint methods carry on with the same pen.
    c.pen().setWidth(1);
}

} // namespace

// ---- the live layer history

TliveBackUpPanel::TliveBackUpPanel() : g(std::make_unique<TgobArray>()) {
    colour = 16119285;
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->onClick = {this, &TliveBackUpPanel::doClick};
    std::bitset<256> drawing;
    drawing.set(1);
    saveBut = new r_pick::TsaveFileButton(this, drawing, 1, "live");
    saveBut->setParent(this);
    saveBut->setCaption(word("general", "Save as"));
    saveBut->onResult = {this, &TliveBackUpPanel::doClick};
    liveBut = new Tbutton(this);
    liveBut->setParent(this);
    liveBut->setCaption(word("general", "Copy to live layer"));
    liveBut->onClick = {this, &TliveBackUpPanel::doClick};
    // Done before doResize at the end of the constructor, which fills the list from this store.
    if (TbackUpLive* bul = undoStore())
        bul->applyPending();
    onClick = {this, &TliveBackUpPanel::doClick};
    onMouseMove = {this, &TliveBackUpPanel::doMouseMove};
    onResize = {this, &TliveBackUpPanel::doResize};
    setBounds(left(), top(), 650, 400);
    doResize(this);
}

TliveBackUpPanel::~TliveBackUpPanel() = default;

// Lays out the panel and, as long as the list is empty, also fills it. Later resizes find items
// and leave the list and its selection alone.
void TliveBackUpPanel::doResize(plat::TObject*) {
    // The panel has its own buttons and close cross in place of these two.
    okbut->hide();
    cancelBut->hide();
    const int32_t w = 4 + liveBut->width() + saveBut->width();
    // 20 pixels stay free above for the title and 30 below for the buttons: a height of 400 gives
    // a list of 350.
    listBox->setBounds(4, 20, w, std::max(height() - 20 - 30, 0));
    const int32_t below = listBox->top() + listBox->height() + 4;
    liveBut->setBounds(0, below, liveBut->width(), 20);
    saveBut->setBounds(liveBut->width() + 4, below, saveBut->width(), 20);
    closebox = TRect{width() - 16, 0, width(), 16};
    if (listBox->count() > 0)
        return;
    TbackUpLive* bul = undoStore();
    if (!bul)
        return;
    plat::TStringList& list = bul->getList();
    // The last entry of the store comes first in the list. Ids are positions plus 1, so three
    // entries get 3, 2 and 1, and doClick can take 0 or less as nothing selected.
    for (int32_t i = list.count() - 1; i >= 0; --i)
        listBox->add(list[i], i + 1);
    if (listBox->count() > 0) {
        // Selecting an item in code is followed by an explicit doClick, which loads its drawing
        // for the preview.
        listBox->setItemIndex(0);
        doClick(listBox);
    }
}

// Serves the list, both buttons and the panel itself. The item id is the 1-based serial that
// setPos and retrieve are given. Copying to the live layer and the close cross both end the dialog
// with result 1, so the result doesn't tell them apart.
void TliveBackUpPanel::doClick(plat::TObject* sender) {
    TbackUpLive* bul = undoStore();
    const int32_t serial = listBox->getItemId();
    if (sender == liveBut) {
        if (bul && serial > 0)
            bul->setPos(serial);
        setModalResult(1);
    } else if (sender == listBox) {
        // Fills g, which paint previews and the save button writes.
        if (bul && serial > 0)
            bul->retrieve(*g, serial);
        invalidate();
    } else if (sender == saveBut) {
        if (saveBut->fname.empty())
            return;
        TwriteDra w;
        if (w.write(*g, saveBut->fname)) {
            lastSaved = saveBut->fname;
            r_edit::done();
        } else {
            r_base::errmsg(w.err.empty() ? "the drawing could not be written" : w.err);
        }
    } else if (sender == this && hit == 1) {
        setModalResult(1);
    }
}

// Must keep hit current, since doClick receives no position and relies on the last move.
void TliveBackUpPanel::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    hit = closebox.contains(TPoint{x, y}) ? 1 : 0;
    setCursor(hit ? crHandPoint : crDefault);
}

void TliveBackUpPanel::paint() {
    TmodalControl::paint();
    Canvas& c = canvas();
    c.brush().setStyle(TBrushStyle::bsClear);
    c.textOut(8, 6, word("live", "Live layer history"));
    drawCross(c, closebox);
    // The preview takes the space to the right of the list, and is left out while the drawing has
    // no objects.
    if (g->count() > 0) {
        const int32_t l = listBox->left() + listBox->width();
        TRect area{l + 4, 20 + 4, width() - 4, height() - 4};
        c.brush().setStyle(TBrushStyle::bsSolid);
        c.brush().setColor(15794160);
        c.pen().setColor(0x404040);
        r_vecDraw::Preview(c, area, *g);
    }
}

// ---- saved versions

TbackupPanel::TbackupPanel(TComponent* aowner)
    : TQVcontrol(aowner),
      backUp(std::make_unique<TbackUpDB>(r_backUp::configFolder() + "backup.db")),
      bm(std::make_unique<TcanvasBitmap>()) {
    setBounds(left(), top(), 800, height());
    auto button = [this](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &TbackupPanel::doClick};
        return b;
    };
    loadBut = button(word("live", "Copy to live layer"));
    saveBut = button(word("live", "Save version as"));
    dayEdit = new Tedit(this);
    dayEdit->setParent(this);
    // The text is set before onChange is attached: the handler would treat it as an edit and
    // enable discardBut, which is only made below.
    dayEdit->settext(r_base::settings().readString("live", "days to save", "90"));
    dayEdit->onChange = {this, &TbackupPanel::doClick};
    discardBut = button(word("live", "Discard"));
    discardBut->setEnabled(false);
    loadBut->setEnabled(false);
    saveBut->setEnabled(false);
    treeBox = new TtreeList(this);
    treeBox->setParent(this);
    treeBox->backwardSubList = true;
    treeBox->onClick = {this, &TbackupPanel::doClick};
    // Attached after the controls exist, because doResize moves every one of them.
    onResize = {this, &TbackupPanel::doResize};
    onClick = {this, &TbackupPanel::doClick};
    onMouseMove = {this, &TbackupPanel::doMouseMove};
    reenter();
    setBounds(left(), top(), 800, 600);
}

TbackupPanel::~TbackupPanel() {
    // The tree list only borrows the store's tree.
    if (treeBox)
        treeBox->setTree(nullptr);
}

void TbackupPanel::reenter() {
    treeBox->setTree(&backUp->st);
}

// Renders the preview into the bitmap, which paint merely copies. Call it after g or the bitmap's
// size changes, or the old picture stays.
void TbackupPanel::redraw() {
    Canvas& c = bm->canvas();
    c.brush().setStyle(TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(TRect{0, 0, bm->width(), bm->height()});
    if (g && g->count() > 0) {
        c.brush().setColor(14474460);
        c.pen().setColor(0x404040);
        r_vecDraw::Preview(c, TRect{0, 0, bm->width(), bm->height()}, *g);
    }
}

void TbackupPanel::doResize(plat::TObject*) {
    const int32_t w = width();
    const int32_t h = height();
    // The tree takes about a third of the height and the preview the rest: at a height of 600 the
    // tree is 200 - 24 - 28 = 148 high, and the preview runs from 172 to 572.
    treeBox->setBounds(4, 20, std::max(w - 8, 1), std::max(h / 3 - 24 - 28, 1));
    loadBut->setBounds(0, h - 26, loadBut->width(), 20);
    saveBut->setBounds(loadBut->width() + 2, h - 26, saveBut->width(), 20);
    previewBox = TRect{4, treeBox->top() + treeBox->height() + 4, w - 4, h - 28};
    // A panel too small for a preview still gets a bitmap of at least 1 by 1.
    bm->setSize(std::max(previewBox.width(), 1), std::max(previewBox.height(), 1));
    redraw();
    closeBox = TRect{w - 16, 0, w, 16};
    dayEdit->setBounds(w - 110 - discardBut->width() - 50, h - 26, 50, 20);
    discardBut->setBounds(w - 4 - discardBut->width(), h - 26, discardBut->width(), 20);
}

void TbackupPanel::doClick(plat::TObject* sender) {
    if (sender == treeBox) {
        // Both an entry and one of its versions must be selected. Otherwise the buttons are
        // switched off, and the preview stays as it was.
        if (treeBox->findex < 0 || treeBox->fsubIndex < 0) {
            loadBut->setEnabled(false);
            saveBut->setEnabled(false);
            return;
        }
        // g only points at a drawing that the store keeps, so it must be dropped when the store is
        // purged.
        g = &backUp->get(treeBox->selected(), treeBox->subSelected());
        redraw();
        invalidate();
        loadBut->setEnabled(true);
        saveBut->setEnabled(true);
    } else if (sender == dayEdit) {
        // Only a valid number is stored and enables the discard button. An empty text or "0"
        // changes neither.
        if (const int32_t days = dayCount(dayEdit->gettext()); days > 0) {
            r_base::settings().writeInteger("live", "days to save", days);
            discardBut->setEnabled(true);
        }
    } else if (sender == discardBut) {
        // The age limit comes from the setting, not from the box: after "9" and then "9x" it is
        // still 9. The button then stays off until the next valid edit.
        backUp->purge(r_base::settings().readInteger("live", "days to save", 90));
        discardBut->setEnabled(false);
        // The store rebuilt its tree: the list takes it before it is drawn again.
        g = nullptr;
        reenter();
        loadBut->setEnabled(false);
        saveBut->setEnabled(false);
        redraw();
        invalidate();
    } else if (sender == this && hit == 1) {
        hide();
    } else if (sender == loadBut) {
        onRecover.raise(this);
    } else if (sender == saveBut) {
        if (!g)
            return;
        const std::string offered = os ? os->ExtractFileName(treeBox->selected()) : "";
        const std::vector<int32_t> types{1, 6};
        std::string target;
        // A handler for onPickFile replaces the built-in file dialog, which otherwise opens at the
        // save button's screen position. An empty answer from either ends the save.
        if (onPickFile) {
            target = onPickFile(types, offered);
        } else {
            const TPoint at = saveBut->clientToScreen(TPoint{0, 0});
            target = TdrawMan::pickFile(true, types, "live", at.x, at.y, offered);
        }
        if (target.empty())
            return;
        if (r_formats::SaveVectorFile(*g, target))
            r_edit::done();
        else
            r_base::errmsg(r_formats::lasterror);
    }
}

void TbackupPanel::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    hit = closeBox.contains(TPoint{x, y}) ? 1 : 0;
    setCursor(hit ? crHandPoint : crDefault);
}

void TbackupPanel::closeCross(Canvas& c, const TRect& box) const {
    drawCross(c, box);
}

void TbackupPanel::paint() {
    TQVcontrol::paint();
    Canvas& c = canvas();
    c.brush().setStyle(TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(0x808080);
    c.rectangle(0, 0, width(), height());
    closeCross(c, closeBox);
    c.draw(previewBox.left, previewBox.top, bm->bitmap());
    c.brush().setStyle(TBrushStyle::bsClear);
    const std::string title = word("live", "Back up versions of saved live layers");
    // Centres the title on y = 10: a text 14 high starts at 3.
    c.textOut(4, 10 - c.textHeight(title) / 2, title);
    const std::string before = word("live", "discard back-up versions older than");
    // The words on both sides of the day box share one height, centred on the box.
    const int32_t ty = dayEdit->top() + (dayEdit->height() - c.textHeight(before)) / 2;
    c.textOut(dayEdit->left() - 4 - c.textWidth(before), ty, before);
    c.textOut(dayEdit->left() + dayEdit->width() + 4, ty, word("general", "days"));
    c.pen().setColor(12632256);
    c.moveTo(0, height() - 28);
    c.lineTo(width(), height() - 28);
}

} // namespace qv
