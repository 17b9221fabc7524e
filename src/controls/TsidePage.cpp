/*
 * Joins a side bar to the pages of its sections and keeps a floating frame beside it. The bar
 * reports an opened section to doOpen, which asks onNeedPanel and onNeedPage for what the section
 * lacks, positions both controls and then fires onOpen and onCaption. doResize sends the selected
 * section down the same path, while doClose hides the frame and passes the closing on. The frame
 * borrows one control at a time through setwin and gives it back to its owner when it is replaced
 * or the frame is destroyed.
 */
#include "controls/TsidePage.h"

#include "bitmap/TosDraw.h"
#include "controls/TsideBar.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

namespace qv {

using namespace sidepanel;

// ==== TsidePage ====

TsidePage::TsidePage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    fbar = new TsideBar(this);
    fbar->setParent(this);
    fbar->onOpen = {this, &TsidePage::doOpen};
    fbar->onClose = {this, &TsidePage::doClose};
    fout = new TsidePopOut(this);
    fout->setParent(this);
    fout->setVisible(false);
    onResize = {this, &TsidePage::doResize};
}

TsidePage::~TsidePage() {
    // The bar is unhooked first, so that a section opening or closing during teardown cannot call
    // back into this page.
    markDestroying();
    onResize = {};
    if (fbar) {
        fbar->onOpen = {};
        fbar->onClose = {};
    }
}

void TsidePage::doResize(plat::TObject* /*sender*/) {
    // Handlers assigned to the page after construction reach the bar and its sections here, so
    // they take effect at the next resize.
    fbar->onNeedPanel = onNeedPanel;
    for (TsideItem* s : fbar->a)
        s->onNeedPanel = onNeedPanel;
    fbar->setBounds(0, 0, fbar->width(), height());
    fout->setLeft(fbar->width() - 1);
    fbar->onStatus = onCaption;
    // Lays out the open section again; with none selected, doOpen receives null and returns. A
    // resize therefore fires onOpen and onCaption as well.
    doOpen(fbar->getSel());
    if (onResize2)
        onResize2(this);
}

void TsidePage::doOpen(plat::TObject* sectionObj) {
    log("doOpen a");
    auto* s = dynamic_cast<TsideItem*>(sectionObj);
    // A section that is not the selected one is ignored, so its page cannot cover the current one.
    if (!s || s != fbar->getSel())
        return;
    s->log("doOpen b");
    if (!s->fpanel && s->onNeedPanel) {
        WaitCursor wait;
        s->onNeedPanel(s);
    }
    if (!s->fpage) {
        // The handler is expected to fill s->fpage and may leave it null. A page that was set
        // beforehand keeps the parent it already has.
        if (onNeedPage)
            onNeedPage(s);
        if (s->fpage)
            s->fpage->setParent(this);
    }
    if (plat::ui::TControl* page = s->fpage) {
        page->setBounds(fbar->width(), 0, width() - fbar->width(), height());
        page->setVisible(!s->hidepage);
    }
    if (plat::ui::TControl* panel = s->fpanel) {
        panel->setBounds(0, s->capHt, fbar->width(), panel->height());
        panel->setVisible(true);
    }
    s->log("doOpen f");
    if (onOpen)
        onOpen(s);
    if (onCaption)
        onCaption(s);
    s->log("doOpen g");
}

void TsidePage::doClose(plat::TObject* sender) {
    fout->setVisible(false);
    // When the sender is the pop-out, just the frame was closed, so the page's onClose is not
    // fired.
    if (sender != fout && onClose)
        onClose(this);
}

void TsidePage::paint() {
    TQVcontrol::paint();
    const TColor c = fbar ? fbar->colour : 128;
    TosDraw::NullFill(canvas(), clientRect(), fade(c, 0xFFFFFF, 93), fade(c, 0xFFFFFF, 97));
}

// ==== TsidePopOut ====

TsidePopOut::TsidePopOut(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    capH = gp(18);
    onMouseMove = {this, &TsidePopOut::doMouseMove};
    onClick = {this, &TsidePopOut::doclick};
}

TsidePopOut::~TsidePopOut() {
    markDestroying();
    onMouseMove = {};
    onClick = {};
    // The hosted control belongs to its owner.
    if (fwin && fwin->parent() == this) {
        // If the owner is this frame or is not a window control, the hosted control ends up with
        // no parent.
        auto* o = dynamic_cast<plat::ui::TWinControl*>(fwin->owner());
        fwin->setParent(o != this ? o : nullptr);
    }
}

void TsidePopOut::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == fwin)
        fwin = nullptr;
}

// Replaces the hosted control; null empties the frame. The frame is hidden first and stays so
// until show is called.
void TsidePopOut::setwin(plat::ui::TControl* control) {
    setVisible(false);
    if (fwin && fwin != control) {
        try {
            fwin->removeFreeNotification(this);
            auto* o = dynamic_cast<plat::ui::TWinControl*>(fwin->owner());
            fwin->setParent(o != this ? o : nullptr);
            fwin->setVisible(false);
        } catch (...) {
            // The previous control stays where it is.
        }
    }
    fwin = control;
    if (!control)
        return;
    control->freeNotification(this);
    control->setParent(this);
    // Leaves a one-pixel border around the control: with capH 18, a 200 by 100 control gives a 202
    // by 120 frame and sits at (1, 19).
    setBounds(left(), 0, control->width() + 2, capH + control->height() + 2);
    control->setBounds(1, capH + 1, control->width(), control->height());
    control->setVisible(true);
    bringToFront();
}

void TsidePopOut::show(int32_t screenX, int32_t screenY) {
    TPoint p{screenX, screenY};
    if (parent())
        p = parent()->screenToClient(p);
    int32_t y = p.y;
    // Moves the frame up when it would pass the parent's bottom edge: height 120 at y 550 in a
    // parent 600 high goes to 480.
    if (parent() && y + height() > parent()->clientHeight())
        y = parent()->clientHeight() - height();
    setBounds(p.x, y, width(), height());
    setVisible(true);
}

void TsidePopOut::refreshSize() {
    if (!fwin)
        return;
    // Follows a changed size of the hosted control, keeping the frame's position where setwin
    // would reset the top to 0.
    setBounds(left(), top(), fwin->width() + 2, capH + fwin->height() + 2);
    fwin->setBounds(1, capH + 1, fwin->width(), fwin->height());
}

void TsidePopOut::doRefreshSize(plat::TObject* /*sender*/) {
    refreshSize();
}

void TsidePopOut::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/, int32_t x,
                              int32_t y) {
    const int32_t s = gp(16);
    // The square matches the one where paint draws the close cross. doclick gets no coordinates
    // and relies on this result from the last mouse move.
    hit = onClose && x >= width() - s && y < s ? 1 : -1;
    setCursor(hit == 1 ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TsidePopOut::doclick(plat::TObject* /*sender*/) {
    if (hit == 1 && onClose)
        onClose(this);
}

void TsidePopOut::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(uiFont());
    c.font().setSize(uiSize());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(os ? os->selColour : 0x800000);
    c.pen().setColor(os ? os->selColour : 0x800000);
    c.rectangle({0, 0, width(), capH});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0xFFFFFF);
    c.textOut(gp(4), (capH - c.textHeight("Xg")) / 2, caption);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(0x808080);
    c.rectangle({0, capH - 1, width(), height()});
    if (onClose) {
        TRect hitBox;
        c.font().setColor(0xFFFFFF);
        TosDraw::drawCloseCross(c, {width() - gp(16), 0, width(), gp(16)}, hitBox);
    }
    c.pen().setColor(0);
    c.font().setColor(0);
}

} // namespace qv
