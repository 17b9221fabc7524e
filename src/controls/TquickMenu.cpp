/*
 * Builds hover-driven menus out of ordinary controls, and the button, arrow and drop-down list
 * that go with them. A menu creates one entry control per child node when shown, and an entry with
 * sub-nodes opens a further menu when the pointer enters it. A choice travels from the entry up
 * through the parent menus' click handlers, deferred at each level, to whoever opened the first
 * menu. Leave events climb the same chain, and the opener can then free the cascade. Menus own
 * their entries and entries their sub-menus, but not the nodes, so a menu must be freed before its
 * nodes.
 */
#include "controls/TquickMenu.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVscrollBar.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TquickmenuMonitor.h"
#include "controls/Tsidemenu.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/SymbolIcons.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Timer.h"
#include "platform/ui/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

using namespace sidepanel;

namespace {
constexpr TColor kDefaultBack = 245 | (245 << 8) | (245 << 16);
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kSilver = 0xC0C0C0;
constexpr int32_t kTitleId = -10;

TColor ownColour(TColor menucolour) {
    return fade(menucolour, kRed, 5);
}

bool isCheckNode(const TmenuItem3* mi) {
    return mi && mi->boolValue;
}

bool isQuickControl(const plat::ui::TControl* c) {
    return dynamic_cast<const Tquickmenuitem*>(c) || dynamic_cast<const TquickMenu*>(c);
}

// The client point of `from` in the client coordinates of `to`.
TPoint mapPoint(const plat::ui::TControl* from, TPoint p, const plat::ui::TControl* to) {
    const TPoint s = from ? from->clientToScreen(p) : p;
    return to ? to->screenToClient(s) : s;
}

std::unique_ptr<plat::ui::TTimer> noTimer;

} // namespace

bool isTrue(const bool* value) {
    if (!value)
        return false;
    // Reads the flag as a raw byte: only 1 is true, so a byte of 255 gives false, where loading it
    // as a bool would be undefined.
    unsigned char b = 0;
    std::memcpy(&b, value, 1);
    return b == 1;
}

// ==== TquickMenu ====

TquickMenu::TquickMenu(plat::ui::TComponent* aowner, TmenuItem3* aroot) : TQVcontrol(aowner) {
    r_sidePanel::quickMenuMonitor().add(this);
    setVisible(false);
    if (plat::ui::TWinControl* mw = mainWindow())
        setParent(mw);
    root = aroot;
    menucolour = qv::menucolour;
    colour = ownColour(menucolour);
    onMouseLeave = {this, &TquickMenu::domouseleave};
}

TquickMenu::~TquickMenu() {
    setproc("destroy");
    markDestroying();
    onMouseLeave = {};
    // The entries own the sub-menus: freeing them frees the whole chain below.
    std::vector<Tquickmenuitem*> entries;
    // Taking the list away first keeps notification from erasing from it while the entries are
    // being deleted.
    entries.swap(a);
    for (Tquickmenuitem* e : entries)
        delete e;
    if (QuickMenuMonitor)
        QuickMenuMonitor->remove(this);
    // The parent may already point at a newer sub-menu, which must stay.
    if (parentQm && parentQm->subqm == this)
        parentQm->subqm = nullptr;
    setproc("");
}

void TquickMenu::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == subqm)
        subqm = nullptr;
    auto it = std::find(a.begin(), a.end(), component);
    if (it != a.end())
        a.erase(it);
}

void TquickMenu::setSub(TquickMenu* sub) {
    // The sub-menu is owned by an entry, not by this menu, so its removal has to be asked for
    // explicitly; otherwise subqm would dangle.
    subqm = sub;
    if (sub)
        sub->freeNotification(this);
}

void TquickMenu::show() {
    doShow(false, 0);
}

void TquickMenu::show(int32_t screenX, int32_t screenY) {
    // Must pick the same host as doShow, because the stored point is in that host's client
    // coordinates. The point is not reset after this showing.
    plat::ui::TWinControl* target = ownerControl ? ownerControl : mainWindow();
    const TPoint p = target ? target->screenToClient({screenX, screenY}) : TPoint{screenX, screenY};
    forceX = p.x;
    forceY = p.y;
    doShow(false, 0);
}

void TquickMenu::show(int32_t offset) {
    // The offset counts entries: 3 raises the menu by three entry heights. It has an effect only
    // when no point was forced.
    doShow(false, offset);
}

void TquickMenu::showAbove() {
    doShow(true, 0);
}

int32_t TquickMenu::naturalHeight() const {
    int32_t h = 0;
    for (const Tquickmenuitem* e : a)
        h += e->height();
    return h;
}

void TquickMenu::doShow(bool above, int32_t offset) {
    plat::ui::TWinControl* host = ownerControl ? ownerControl : mainWindow();
    if (host && parent() != host)
        setParent(host);
    // Comes before the entries are built, so the handler can fill or change the nodes.
    if (root && root->onPopulate)
        root->onPopulate(root);
    for (Tquickmenuitem* e : a)
        delete e;
    a.clear();
    int32_t widest = 0;
    plat::gfx::Canvas& c = canvas();
    if (root)
        for (int32_t i = 0; i < root->getcount(); ++i) {
            TmenuItem3* mi = root->getMi(i);
            auto* e = new Tquickmenuitem(this);
            e->mi = mi;
            // The default background on a node means no colour of its own, so the entry follows
            // the menu.
            e->menuColour = mi->backcolour == kDefaultBack ? menucolour : mi->backcolour;
            e->onMenuOver = onMenuOver;
            e->endOfGroup = mi->endOfGroup;
            if (mi->enabled)
                e->onChoose = {this, &TquickMenu::domenuclick};
            e->onMouseleave2 = {this, &TquickMenu::domouseleave};
            e->isOver = mi->id == highlitID;
            const int32_t h = gp(mi->id == kTitleId ? 14 : 18);
            // Bold text is wider, so the font is set for each entry before measuring. Unscaled, a
            // caption of 60 with a sub-menu and a check mark needs 60 + 12 + 16 + 14 = 102.
            setFont(c, uiFont(), uiSize(), mi->bold ? plat::gfx::fsBold : 0, 0);
            int32_t w = c.textWidth(mi->caption.empty() ? "empty" : mi->caption);
            if (mi->caption.find("<-") != std::string::npos ||
                mi->caption.find("->") != std::string::npos)
                w += gp(20);
            w += gp(12);
            if (mi->getcount() > 0)
                w += gp(16);
            if (isCheckNode(mi))
                w += gp(14);
            e->minwidth = w;
            e->setHeight(h);
            widest = std::max(widest, w);
            a.push_back(e);
        }
    int32_t voff = 0;
    const int32_t firstH = a.empty() ? 0 : a.front()->height();
    // An offset of at least 1 wins over above. With five entries of height 18, above raises the
    // menu by 4 * 18 = 72, which puts the last entry level with the opener. The first entry's
    // height stands for all of them.
    if (offset >= 1)
        voff = offset * firstH;
    else if (above)
        voff = (static_cast<int32_t>(a.size()) - 1) * firstH;
    int32_t x = forceX;
    int32_t y = forceY;
    // Without a forced point the menu starts on the opener's last pixel column, leaving no gap for
    // the pointer to fall into, and at first no higher than 24 in the host.
    if (forceX == -1) {
        const auto* opener = dynamic_cast<plat::ui::TControl*>(owner());
        const int32_t ow = opener ? opener->width() : 0;
        const TPoint p = mapPoint(opener, {ow - 1, -voff}, host);
        x = p.x;
        y = std::max(p.y, 24);
    }
    int32_t ey = 1;
    for (Tquickmenuitem* e : a) {
        e->setBounds(1, ey, widest, e->height());
        ey += e->height();
    }
    const int32_t h = naturalHeight() + 2;
    const int32_t w = widest + 2;
    if (plat::ui::TWinControl* mw = host) {
        const int32_t cb = mw->clientHeight();
        const int32_t cr = mw->clientWidth();
        // In a host 600 high, a menu of height 182 at y 500 would end at 682, so it moves up to
        // 418.
        if (y + h >= cb)
            y = cb - h;
        if (x + w > cr)
            x = cr - w;
    }
    setBounds(x, y, w, h);
    setVisible(true);
    bringToFront();
    shown_ = true;
    invalidate();
}

bool TquickMenu::MouseInMenu() const {
    const plat::ui::TControl* c = underPointer();
    if (!c)
        return false;
    if (c == this)
        return true;
    for (const Tquickmenuitem* e : a) {
        if (c == e)
            return true;
        // Asks down the cascade, so the pointer in a deep sub-menu counts as inside each menu
        // above it.
        if (e->qm && e->qm->MouseInMenu())
            return true;
    }
    return false;
}

void TquickMenu::domouseleave(plat::TObject* /*sender*/) {
    setproc("doMouseleave");
    const plat::ui::TControl* c = underPointer();
    // The pointer on an entry or menu of this kind, even in another cascade, is no leave.
    // Otherwise one receiver is told, and a parent menu repeats this test for itself.
    if (c && (isQuickControl(c) || (noCloseControl && isWithin(c, noCloseControl)))) {
        setproc("");
        return;
    }
    setproc("");
    // The opener frees the menu: nothing of it is touched after the report.
    if (smi)
        smi->doMouseLeave(this);
    else if (parentQm)
        parentQm->domouseleave(this);
    else if (onMouseleave2)
        onMouseleave2(this);
}

void TquickMenu::domenuclick(plat::TObject* sender) {
    // Ignored while a deferred event waits. The services object's flag alone would stay set
    // for good after a deferred event whose target was freed, so the waiting events are
    // counted as well.
    if (delayActive && TDelayedEvent::pendingCount() > 0)
        return;
    setproc("domenuClick");
    log(sender ? sender->ClassName() : std::string("NIL"));
    if (auto* e = dynamic_cast<Tquickmenuitem*>(sender)) {
        if (e->mi)
            log("domenuClick " + e->caption() + " " + std::to_string(e->mi->id) + " " +
                e->mi->caption);
        else
            log("domenuClick " + e->caption() + " no menu");
        // Deferred because the receiver may free the menu, and the entry is still in the middle of
        // its own mouse handling here.
        if (os && onMenuClick) {
            if (forceQmi || (e->mi && isTrue(e->mi->boolValue)))
                os->delay(50, onMenuClick, e);
            else if (e->mi)
                os->delay(50, onMenuClick, e->mi);
        }
    } else if (auto* mi = dynamic_cast<TmenuItem3*>(sender)) {
        // A node as sender is what a sub-menu passes up, since its onMenuClick leads here. It goes
        // on unchanged, one level per call, until it reaches the opener.
        if (os && onMenuClick)
            os->delay(50, onMenuClick, mi);
    }
    setproc("");
}

void TquickMenu::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(ownColour(menucolour));
    c.pen().setColor(0x404040);
    c.rectangle(clientRect());
}

// ==== Tquickmenuitem ====

Tquickmenuitem::Tquickmenuitem(TquickMenu* aowner) : TQVcontrol(aowner) {
    // A quick second press is another click, not a double click.
    setControlStyle(controlStyle() & ~plat::ui::csDoubleClicks);
    ownerqm = aowner;
    parentqm = aowner;
    onMouseEnter = {this, &Tquickmenuitem::doMouseEnter};
    onMouseLeave = {this, &Tquickmenuitem::doMouseLeave};
}

Tquickmenuitem::~Tquickmenuitem() {
    markDestroying();
    onMouseEnter = {};
    onMouseLeave = {};
}

void Tquickmenuitem::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == qm) {
        // The sub-menu was freed from elsewhere; the entry can be chosen again, as after closeSub.
        qm = nullptr;
        if (mi && mi->enabled && ownerqm && !destroying())
            onChoose = {ownerqm, &TquickMenu::domenuclick};
    }
}

void Tquickmenuitem::closeSub() {
    if (!qm)
        return;
    TquickMenu* sub = qm;
    // Cleared before the delete, so that notification finds no match and the handler is bound
    // once, below.
    qm = nullptr;
    delete sub;
    if (mi && mi->enabled && ownerqm)
        onChoose = {ownerqm, &TquickMenu::domenuclick};
    invalidate();
}

void Tquickmenuitem::doMouseEnter(plat::TObject* /*sender*/) {
    isOver = true;
    // A menu keeps at most one sub-menu open. The sibling closes its own, which also gives it back
    // its click handler.
    if (ownerqm && ownerqm->subqm && ownerqm->subqm->ownerqmi != this) {
        if (Tquickmenuitem* other = ownerqm->subqm->ownerqmi)
            other->closeSub();
        else {
            delete ownerqm->subqm;
        }
    }
    // The count is taken before the sub-menu's populate handler runs, so a node filled by that
    // handler needs at least one sub-node beforehand. Coming back from an open sub-menu leaves it
    // as it is.
    if (mi && mi->enabled && mi->getcount() > 0 && !qm) {
        if (onMenuOver)
            onMenuOver(mi);
        auto* sub = new TquickMenu(this, mi);
        // The links must be in place before show, which needs ownerControl to find its host. While
        // the sub-menu is open the entry has no click handler.
        sub->ownerqmi = this;
        sub->onMenuOver = onMenuOver;
        sub->parentQm = ownerqm;
        sub->ownerControl = ownerqm ? ownerqm->ownerControl : nullptr;
        qm = sub;
        if (ownerqm)
            ownerqm->setSub(sub);
        sub->onMenuClick = {ownerqm, &TquickMenu::domenuclick};
        onChoose = {};
        sub->show();
    } else if (mi && mi->enabled && onMenuOver)
        onMenuOver(mi);
    invalidate();
}

void Tquickmenuitem::doMouseLeave(plat::TObject* /*sender*/) {
    setproc("doMouseLeave");
    isOver = false;
    if (onMenuOver)
        onMenuOver(nullptr);
    if (qm) {
        const plat::ui::TControl* c = underPointer();
        // The sub-menu stays when the pointer went into it, or onto an entry without sub-nodes; a
        // sibling of that sort closes it in its own doMouseEnter. With the pointer elsewhere it is
        // closed now.
        bool keep = isWithin(c, qm);
        if (!keep)
            if (const auto* other = dynamic_cast<const Tquickmenuitem*>(c))
                keep = !other->mi || other->mi->getcount() == 0;
        if (!keep)
            closeSub();
    }
    invalidate();
    setproc("");
    // Last, because the receiver may free this entry with its menu.
    if (onMouseleave2)
        onMouseleave2(this);
}

void Tquickmenuitem::doClick(plat::TObject* /*sender*/) {
    if (onChoose)
        onChoose(this);
}

void Tquickmenuitem::mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                             int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    if (button != plat::ui::TMouseButton::mbLeft)
        return;
    // A release over another entry counts as a click on that entry.
    auto* target =
        dynamic_cast<Tquickmenuitem*>(plat::ui::findControl(plat::ui::windowFromPoint(pointer())));
    if (target)
        target->doClick(target);
}

void Tquickmenuitem::paint() {
    TQVcontrol::paint();
    setproc("paint");
    seterr("a");
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t h = height();
    const bool title = mi && mi->id == kTitleId;
    const bool enabled = mi && mi->enabled;
    TColor back = menuColour;
    TColor text = mi ? mi->fontcolour : 0;
    std::string face = uiFont();
    int32_t size = uiSize();
    if (mi && mi->selected) {
        back = os ? os->selColour : 0x800000;
        text = 0xFFFFFF;
    } else if (title) {
        back = fade(0xEAC8AC, menuColour, 50);
        text = kBlue;
        face = namedFont("Times New Roman");
        size = static_cast<int32_t>(std::lround(size * 1.1));
    } else if (!enabled) {
        back = fade(menuColour, 0, 5);
        text = 0x808080;
    }
    seterr("b " + (mi ? mi->caption : std::string()));
    plat::gfx::TFontStyles st = 0;
    if (mi && mi->bold)
        st = plat::gfx::fsBold;
    else if (title)
        st = plat::gfx::fsItalic;
    // Taken from the background before the hover tint is added, so this colour does not change
    // with the pointer.
    TColor pen = endOfGroup ? kSilver : fade(back, 0, 3);
    if (enabled && (isOver || qm))
        back = fade(back, kRed, 5);
    seterr("c");
    if (title) {
        hgradient(c, {0, 0, w, h}, back, menuColour);
        pen = menuColour;
        c.pen().setColor(pen);
        c.moveTo(0, h - 1);
        c.lineTo(w, h - 1);
    } else
        fillRow(c, w, h, back, pen);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string cap = mi ? (mi->caption.empty() ? "empty" : mi->caption) : "empty";
    setFont(c, face, size, st, text);
    const int32_t th = c.textHeight("Xg");
    const int32_t ty = (h - (title ? 2 : 0) - th) / 2;
    // Only the first mark becomes an arrow, and the right one is looked for before the left one.
    // For A->B the texts are A and B, with the glyph centred in a slot of gp(20) between them.
    std::size_t arrow = cap.find("->");
    char32_t arrowGlyph = 0xE0;
    if (arrow == std::string::npos) {
        arrow = cap.find("<-");
        arrowGlyph = 0xDF;
    }
    if (arrow != std::string::npos) {
        seterr("c0");
        const std::string before = cap.substr(0, arrow);
        const std::string after = cap.substr(arrow + 2);
        const int32_t x0 = gp(6);
        c.textOut(x0, ty, before);
        const int32_t ax = x0 + c.textWidth(before);
        setFont(c, namedFont("Wingdings"), sizeOf(8), 0, text);
        const int32_t ah = c.textHeight(glyph(arrowGlyph));
        c.textOut(ax + (gp(20) - c.textWidth(glyph(arrowGlyph))) / 2, (h * 9 / 10 - ah) / 2,
                  glyph(arrowGlyph));
        setFont(c, face, size, st, text);
        c.textOut(ax + gp(20), ty, after);
    } else {
        int32_t x0 = gp(6);
        if (isCheckNode(mi)) {
            seterr("c1");
            const bool on = isTrue(mi->boolValue);
            TColor gc = on ? 0x008000 : 0x000080;
            if (mi->selected)
                gc = 0xFFFFFF;
            try {
                setFont(c, namedFont("Wingdings"), sizeOf(12), 0, gc);
                // In Wingdings 0xFC is a tick and 0xFB a cross.
                const char32_t code = on ? 0xFC : 0xFB;
                symbolTextOut(c, gp(2), (h - c.textHeight(glyph(code))) / 2, code);
            } catch (...) {
                r_base::beep();
            }
            setFont(c, face, size, st, text);
            x0 = gp(20);
        }
        seterr("c2");
        // Browse|*.txt is drawn as Browse [*.txt], the part after the bar in blue between silver
        // brackets. The width of the first part is measured before the font loses its bold style.
        const std::size_t bar = cap.find('|');
        if (bar == std::string::npos)
            c.textOut(x0, ty, cap);
        else {
            const std::string first = cap.substr(0, bar);
            const std::string inner = cap.substr(bar + 1);
            c.textOut(x0, ty, first);
            int32_t x = x0 + c.textWidth(first + " ");
            setFont(c, face, size, 0, kSilver);
            c.textOut(x, ty, "[");
            x += c.textWidth("[");
            c.font().setColor(kBlue);
            c.textOut(x, ty, inner);
            x += c.textWidth(inner);
            c.font().setColor(kSilver);
            c.textOut(x, ty, "]");
        }
    }
    seterr("d");
    if (mi && mi->getcount() > 0) {
        setFont(c, namedFont("Arial"), sizeOf(7), 0, text);
        const std::string g = glyph(0x25BA);
        c.textOut(w - gp(13), (h - c.textHeight(g)) / 2, g);
    }
    setproc("");
}

// ==== TquickButton ====

TquickButton::TquickButton(plat::ui::TComponent* aowner) : Tbutton(aowner) {
    hasrightarrow = true;
    isStateBut = true;
    isQuickBut = true;
    selectedColour = 0xFFFFFF;
    root = new TmenuItem3();
    onMouseEvent = {this, &TquickButton::doMouseEvent};
}

TquickButton::~TquickButton() {
    markDestroying();
    onMouseEvent = {};
    freeTimer();
    // The menu goes before root, because its entries point to root's nodes.
    if (qm) {
        TquickMenu* m = qm;
        qm = nullptr;
        delete m;
    }
    delete root;
}

void TquickButton::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tbutton::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == qm)
        qm = nullptr;
}

void TquickButton::startTimer() {
    freeTimer();
    timer = new plat::ui::TTimer(nullptr);
    timer->setInterval(100);
    timer->setOnTimer({this, &TquickButton::doTimer});
}

void TquickButton::freeTimer() {
    delete timer;
    timer = nullptr;
}

void TquickButton::doMouseEvent(plat::TObject* /*sender*/) {
    // Event 7 starts the wait on an enabled button, event 1 restarts a wait in progress, so that
    // the menu appears after a full interval without one, and event 6 counts as leaving.
    if (mouseEvent == 7 && enabled() && !qm)
        startTimer();
    else if (mouseEvent == 1 && timer && !qm)
        startTimer();
    else if (mouseEvent == 6)
        doMouseLeave(this);
}

void TquickButton::doTimer(plat::TObject* /*sender*/) {
    freeTimer();
    // With a populate handler the nodes are made afresh for each opening; without one they stay,
    // and the id of the first node tells whether the browse entry is there already.
    if (onPopulate) {
        root->clear();
        onPopulate(this);
    }
    setstate(kPressed);
    if (filter.any() && (root->getcount() == 0 || root->getMi(0)->id != 99999)) {
        TmenuItem3* b =
            root->insert(0, (word("general", "browse")) + "|" + r_pick::extStr(filter), 99999);
        b->id = 99999;
        b->bold = true;
        b->endOfGroup = true;
    }
    qm = new TquickMenu(this, root);
    // The pointer going back onto the button must not count as leaving the menu.
    qm->noCloseControl = this;
    qm->ownerControl = ownerControl ? ownerControl : mainWindow();
    qm->onMenuClick = {this, &TquickButton::doClick};
    qm->onMouseleave2 = {this, &TquickButton::doMouseLeave};
    // The bottom left corner for a menu below the button, else the top right corner, each taken
    // one pixel inside so that the pointer meets no gap.
    const TPoint p =
        hasDownArrow ? clientToScreen({0, height() - 1}) : clientToScreen({width() - 1, 0});
    qm->show(p.x, p.y);
    qm->bringToFront();
}

void TquickButton::closeMenu() {
    if (qm) {
        TquickMenu* m = qm;
        qm = nullptr;
        delete m;
    }
    if (enabled())
        setstate(kReleased);
}

void TquickButton::doMouseLeave(plat::TObject* sender) {
    freeTimer();
    // The menu as sender has already found the pointer outside, so it is closed without asking. A
    // leave from the button itself may lead into the menu, which then stays.
    if (qm && sender != qm && qm->MouseInMenu())
        return;
    closeMenu();
}

void TquickButton::doClick(plat::TObject* sender) {
    auto* node = dynamic_cast<TmenuItem3*>(sender);
    // -1 means nothing chosen. An entry control as sender ends here, since only nodes are taken.
    resultId = -1;
    if (!node)
        return;
    if (node->id == 99999 && filter.any()) {
        closeMenu();
        Tpick picker;
        if (picker.Open("button", filter)) {
            resultCaption = picker.getFname();
            resultId = 0;
        }
        if (enabled())
            setstate(kReleased);
        // A chosen file is reported once, below.
    } else {
        resultId = node->id;
        resultCaption = node->caption;
        resultHint = node->hint;
        closeMenu();
    }
    // For the browse node 0 means that a file was picked, with its name in resultCaption. A
    // cancelled dialog leaves -1, and id 99999 without a filter gives 99999; neither is reported.
    if (node->id == 99999 && resultId != 0)
        return;
    if (onresult)
        onresult(this);
}

// ==== TquickMenuArrow ====

TquickMenuArrow::TquickMenuArrow(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    if (auto* p = dynamic_cast<TQVcontrol*>(aowner))
        setColour(p->colour);
    else
        setColour(dlgColour);
    setBounds(left(), top(), gp(16), gp(16));
    setCursor(plat::ui::crHandPoint);
    froot = new TmenuItem3();
    onMouseEnter = {this, &TquickMenuArrow::doMouseEnter};
    onMouseLeave = {this, &TquickMenuArrow::doMouseleave};
}

TquickMenuArrow::~TquickMenuArrow() {
    markDestroying();
    onMouseEnter = {};
    onMouseLeave = {};
    delete timer;
    timer = nullptr;
    // Must come before froot is deleted, because the menu's entries point to its nodes. The
    // destroying mark keeps hidemenu from asking for a repaint.
    hidemenu();
    delete froot;
}

void TquickMenuArrow::notification(plat::ui::TComponent* component,
                                   plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == qm)
        qm = nullptr;
}

void TquickMenuArrow::setColour(TColor value) {
    fcolour = value;
    fhighColour = 0x000080;
    invalidate();
}

void TquickMenuArrow::hidemenu() {
    if (qm) {
        TquickMenu* m = qm;
        qm = nullptr;
        delete m;
    }
    if (!destroying())
        invalidate();
}

void TquickMenuArrow::doLeavemenu(plat::TObject* /*sender*/) {
    // The arrow counts as part of the menu: while the pointer is on it the menu stays.
    if (underPointer() != this)
        hidemenu();
}

void TquickMenuArrow::domenu(plat::TObject* sender) {
    auto* node = dynamic_cast<TmenuItem3*>(sender);
    if (!node)
        return;
    // The node's values are copied so that the onmenu handler can read them from the arrow. The
    // menu is closed before that call unless the pointer is on the arrow.
    fid = node->id;
    fvalue = node->caption;
    fhint = node->hint;
    doLeavemenu(this);
    if (onmenu)
        onmenu(this);
}

void TquickMenuArrow::doMouseEnter(plat::TObject* /*sender*/) {
    if (qm)
        return;
    isOver = true;
    // Called each time the pointer enters while no menu is up. The nodes are not cleared here, so
    // a handler that just adds would pile them up; without nodes no menu opens.
    if (onPopulate)
        onPopulate(this);
    invalidate();
    if (froot->getcount() > 0) {
        delete timer;
        timer = new plat::ui::TTimer(nullptr);
        timer->setInterval(100);
        timer->setOnTimer({this, &TquickMenuArrow::doTimer});
    }
}

void TquickMenuArrow::doTimer(plat::TObject* /*sender*/) {
    delete timer;
    timer = nullptr;
    qm = new TquickMenu(this, froot);
    qm->onMenuClick = {this, &TquickMenuArrow::domenu};
    qm->onMouseleave2 = {this, &TquickMenuArrow::doLeavemenu};
    const TPoint p = clientToScreen({width() - 2, -Yoffset});
    qm->show(p.x, p.y);
}

void TquickMenuArrow::doMouseleave(plat::TObject* /*sender*/) {
    isOver = false;
    delete timer;
    timer = nullptr;
    if (!(qm && qm->MouseInMenu()))
        hidemenu();
    else
        invalidate();
}

void TquickMenuArrow::autoLocate() {
    // In a client area of 300 by 200 a 16 by 16 arrow goes to 284, 184.
    if (parent())
        setBounds(parent()->clientWidth() - width(), parent()->clientHeight() - height(), width(),
                  height());
}

void TquickMenuArrow::autoLocate(int32_t bottomY) {
    if (parent())
        setBounds(parent()->clientWidth() - width(), bottomY - height(), width(), height());
}

namespace {
bool enableFirst(TmenuItem3* node, int32_t id, bool value) {
    if (!node)
        return false;
    // The node itself is tested before its sub-nodes, the root included, and the search ends at
    // the first match, so later nodes with the same id stay as they are.
    if (node->id == id) {
        node->enabled = value;
        return true;
    }
    for (const auto& c : node->items)
        if (enableFirst(c.get(), id, value))
            return true;
    return false;
}
} // namespace

void TquickMenuArrow::setenable(int32_t id, bool value) {
    (void)enableFirst(froot, id, value);
}

void TquickMenuArrow::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(fcolour);
    c.fillRect(clientRect());
    c.font().setColor(isOver ? fhighColour : fontcolour);
    TRect hitBox;
    TosDraw::drawRightArrow(c, clientRect(), false, hitBox);
}

// ==== Tquicklist ====

Tquicklist::Tquicklist(plat::ui::TComponent* aowner, plat::ui::TControl* aparentControl,
                       plat::TStringList* alist)
    : TQVcontrol(aowner) {
    parentControl = aparentControl;
    list = alist;
    itemheight = gp(18);
    minwidth = gp(60);
    onResize = {this, &Tquicklist::doResize};
    onMouseLeave = {this, &Tquicklist::doMouseleave};
    onMouseEnter = {this, &Tquicklist::doMouseEnter};
    onMouseMove = {this, &Tquicklist::doMouseMove};
    onClick = {this, &Tquicklist::doClick};
    setmax(fmax);
}

Tquicklist::~Tquicklist() {
    markDestroying();
    onResize = {};
    onMouseLeave = {};
    delete timer;
    timer = nullptr;
}

// Works out the natural size and the scroll bar for at most n visible rows. The list's contents
// are read here, so it has to be called again after they change; it also goes back to the top and
// drops the highlight. Unscaled, a widest text of 80 with scroll bar and checks gives 80 + 16 + 16
// + 18 + 2 = 132, and 10 rows of 18 give a height of 182.
void Tquicklist::setmax(int32_t n) {
    fmax = std::max(n, 1);
    plat::gfx::Canvas& c = canvas();
    c.font().setName(uiFont());
    c.font().setSize(uiSize());
    int32_t w = minwidth;
    const int32_t count = list ? list->count() : 0;
    for (int32_t i = 0; i < count; ++i)
        w = std::max(w, c.textWidth(list->strings(i)));
    w += gp(16);
    if (count > fmax) {
        if (!scroll) {
            scroll = new TQVscrollBar(this);
            scroll->onScroll = {this, &Tquicklist::doScroll};
            scroll->onTrack = {this, &Tquicklist::doScroll};
            scroll->onMouseLeave = {this, &Tquicklist::doMouseleave};
        }
        scroll->setRange(0, count - 1, fmax);
        w += gp(16);
        visCnt = fmax;
    } else {
        visCnt = count;
        delete scroll;
        scroll = nullptr;
    }
    naturalHeight = itemheight * visCnt + 2;
    if (fasCheck)
        w += gp(18);
    naturalwidth = w + 2;
    topIndex = 0;
    hit = -1;
}

void Tquicklist::setCheck(bool value) {
    fasCheck = value;
    setmax(fmax);
}

void Tquicklist::startTimer() {
    delete timer;
    timer = new plat::ui::TTimer(nullptr);
    timer->setInterval(static_cast<uint32_t>(timeout));
    // When the time is up the same handler runs as for a plain click, with result still holding
    // what the last pointer move put there.
    timer->setOnTimer(onSelect);
}

void Tquicklist::pauseTimer(bool paused) {
    if (timer)
        timer->setEnabled(!paused);
}

void Tquicklist::doResize(plat::TObject* /*sender*/) {
    if (scroll)
        scroll->setBounds(width() - gp(12) - 2, 2, gp(12), height() - 4);
    if (timeout > 0 && !timer)
        startTimer();
}

void Tquicklist::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/,
                             int32_t /*x*/, int32_t y) {
    pauseTimer(true);
    // With rows of 18, y 40 gives row 2; scrolled by 5, that is item 7.
    const int32_t row = itemheight > 0 ? y / itemheight : 0;
    if (row != hit) {
        const int32_t i = topIndex + row;
        if (list && row >= 0 && i < list->count()) {
            hit = row;
            result = list->strings(i);
            resultOb = list->objects(i);
        } else {
            hit = -1;
            result.clear();
            resultOb = nullptr;
        }
        invalidate();
    }
    pauseTimer(false);
}

void Tquicklist::doScroll(plat::TObject* /*sender*/) {
    pauseTimer(true);
    if (scroll)
        topIndex = scroll->position();
    // Another item is now under the pointer, so the next move must look it up even in the same
    // row.
    hit = -1;
    invalidate();
    if (!(scroll && scroll->ftracking))
        pauseTimer(false);
}

void Tquicklist::doMouseleave(plat::TObject* /*sender*/) {
    const plat::ui::TControl* c = underPointer();
    if (c == this || (scroll && c == scroll))
        return;
    // Over the control it belongs to, the list stays open without a highlight.
    if (parentControl && c == parentControl) {
        hit = -1;
        invalidate();
        return;
    }
    if (onMouseLeave2)
        onMouseLeave2(this);
    else if (hideOnLeave)
        hide();
}

void Tquicklist::doMouseEnter(plat::TObject* /*sender*/) {}

void Tquicklist::doClick(plat::TObject* /*sender*/) {
    if (fasCheck && hit >= 0 && list) {
        // The timer is removed so that it cannot select while the check handler runs, and is
        // started afresh afterwards. A check click does not call onSelect.
        delete timer;
        timer = nullptr;
        const int32_t i = topIndex + hit;
        if (i < list->count()) {
            // The check state is kept in the item's object pointer: 1 is checked, anything else
            // unchecked, so 1 becomes 0 and 0 becomes 1.
            const auto state = reinterpret_cast<intptr_t>(list->objects(i));
            Tos::AmendListID(*list, i, state == 1 ? 0 : 1);
        }
        invalidate();
        if (onCheckSelect)
            onCheckSelect(this);
        if (timeout > 0)
            startTimer();
        return;
    }
    if (onSelect)
        onSelect(this);
}

void Tquicklist::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(qv::menucolour);
    c.pen().setColor(0x808080);
    c.rectangle(clientRect());
    if (hit >= 0) {
        c.brush().setColor(fade(qv::menucolour, kRed, 6));
        // Row 2 of height 18 is filled from y 40 to 54, inside its band of 37 to 55.
        c.fillRect({3, hit * itemheight + 4, width() - 4, (hit + 1) * itemheight});
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const int32_t count = list ? list->count() : 0;
    // Tested against the current count too, since the list may have become shorter after setmax.
    for (int32_t r = 0; r < visCnt && topIndex + r < count; ++r) {
        const int32_t i = topIndex + r;
        const int32_t y0 = r * itemheight + 1;
        setFont(c, uiFont(), uiSize(), 0, 0);
        const int32_t ty = y0 + (itemheight - c.textHeight("Xg")) / 2;
        c.textOut(fasCheck ? gp(26) : gp(8), ty, list->strings(i));
        if (fasCheck) {
            const bool on = reinterpret_cast<intptr_t>(list->objects(i)) == 1;
            setFont(c, namedFont("Wingdings"), sizeOf(12), 0, on ? 0x008000 : 0x000080);
            const char32_t code = on ? 0xFC : 0xFB;
            symbolTextOut(c, 4, y0 + (itemheight - c.textHeight(glyph(code))) / 2, code);
        }
    }
}

} // namespace qv
