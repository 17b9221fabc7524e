/*
 * Shows a tree of menu nodes as a platform pop-up menu whose entries are drawn here. PopUp lets
 * the node's populate handler run, copies the tree into the platform menu with each entry's node
 * address as item data, and blocks while the menu is tracked. Meanwhile measure and draw requests
 * arrive in wndProc and turn that address back into a node, so the nodes must stay in place until
 * tracking ends. The returned command id is looked up in the same tree, and when nothing was
 * chosen the click that closed the menu can be taken out of the queue.
 */
#include "controls/TpopUpMenu3.h"

#include "controls/TmenuItem3.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"

namespace qv {

namespace {

namespace ui = plat::ui;

constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
int32_t stdSize() {
    return os ? os->fontsize() : 8;
}
TmenuItem3* nodeOf(uintptr_t itemData) {
    return reinterpret_cast<TmenuItem3*>(itemData);
}

// Depth-first in list order, each node before its sub-nodes.
TmenuItem3* findId(TmenuItem3& n, int32_t id) {
    for (const auto& c : n.items) {
        if (c->id == id)
            return c.get();
        if (TmenuItem3* f = findId(*c, id))
            return f;
    }
    return nullptr;
}

bool isInput(uint32_t m) {
    return (m >= ui::WM_KEYFIRST && m <= ui::WM_KEYLAST) ||
           (m >= ui::WM_MOUSEFIRST && m <= ui::WM_MOUSELAST);
}

} // namespace

TpopUpMenu3::TpopUpMenu3(ui::TComponent* aowner) : TCustomControl(aowner) {
    setBounds(-500, 500, 100, 100);
    defaultBackColour = ui::colorToRGB(ui::clMenu);
    root = std::make_unique<TmenuItem3>();
    cv = std::make_unique<plat::gfx::Canvas>();
    menu = ui::createPopupMenu();
    font().setName(uiFont());
    font().setSize(stdSize());
    measureBm_ = std::make_unique<plat::gfx::Bitmap>(1, 1, plat::gfx::PixelFormat::Bgr24);
    measureDc_ = std::make_unique<plat::gfx::DC>(measureBm_.get());
    measureCv_ = std::make_unique<plat::gfx::Canvas>(measureDc_.get());
}

TpopUpMenu3::~TpopUpMenu3() {
    try {
        root.reset();
        ui::destroyMenu(menu);
        cv.reset();
    } catch (...) {
    }
}

// Node pointers handed out by add are dead after this, while root itself stays the same object.
// The platform menu has to go too, because its item data holds the addresses of the freed nodes.
void TpopUpMenu3::clear() {
    root->clear();
    ui::destroyMenu(menu);
    menu = ui::createPopupMenu();
}

TmenuItem3* TpopUpMenu3::add(const std::string& acaption, int32_t aid) {
    TmenuItem3* n = root->add(acaption, aid);
    n->backcolour = defaultBackColour;
    return n;
}

bool TpopUpMenu3::PopUp(int32_t x, int32_t y) {
    return PopUp(x, y, *root);
}

bool TpopUpMenu3::PopUpRight(const ui::TControl& button) {
    const TPoint p = button.clientToScreen({button.width(), 0});
    return PopUp(p.x, p.y);
}

void TpopUpMenu3::fill(ui::HMENU target, TmenuItem3& n) {
    for (const auto& c : n.items) {
        const uint32_t grey = c->enabled ? 0 : ui::MF_GRAYED;
        const auto data = reinterpret_cast<uintptr_t>(c.get());
        if (c->getcount() > 0) {
            // A node with sub-nodes loses its id for good, so the lookup of a non-zero command
            // cannot stop at it.
            c->id = 0;
            const ui::HMENU sub = ui::createPopupMenu();
            fill(sub, *c);
            // Once attached, the sub-menu is freed with its parent menu; if appending failed,
            // nothing else would free it.
            if (!ui::appendMenuOwnerDrawn(target, ui::MF_POPUP | grey, sub, data))
                ui::destroyMenu(sub);
        } else {
            // Going through uint32_t keeps a negative id from being sign-extended to 64 bits: -1
            // is passed as 4294967295.
            ui::appendMenuOwnerDrawn(target, grey,
                                     static_cast<uintptr_t>(static_cast<uint32_t>(c->id)), data);
        }
    }
}

bool TpopUpMenu3::PopUp(int32_t x, int32_t y, TmenuItem3& n) {
    fsel = nullptr;
    // Runs before the count is taken, so a node that starts empty can be filled here. Only this
    // node's handler is raised, not those of its sub-nodes.
    n.onPopulate.raise(&n);
    if (n.getcount() == 0) {
        result = 0;
        return false;
    }
    fill(menu, n);
    const uint32_t flags = ui::TPM_RETURNCMD | (rightAlign ? ui::TPM_RIGHTALIGN : 0);
    // The handle and the answer are kept in locals because this object may be gone when tracking
    // returns; members may be written only after the check below.
    const ui::HWND self = handle();
    const int32_t chosen = ui::trackPopupMenu(menu, flags, x, y, self);
    // A handler run during the menu loop may have freed the menu (the loop then ends).
    if (ui::hasApplication() && ui::application().findControl(self) != this)
        return false;
    result = chosen;
    // Zero stands for no choice, so a leaf entry with id 0 ends like a dismissed menu. With
    // duplicate ids the first node in depth-first order is taken.
    if (result != 0) {
        fsel = findId(n, result);
        return true;
    }
    if (absorbAfterClick)
        absorbClosingClick();
    return false;
}

void TpopUpMenu3::absorbClosingClick() {
    if (!ui::hasApplication())
        return;
    ui::Application& app = ui::application();
    // A press outside the menu closes it and stays in the queue, ahead of any input that came
    // after it. Only a left press that is the first input waiting, on a control of ours, is the
    // one that closed the menu; a menu closed otherwise leaves every message where it is.
    ui::TMsg first;
    // Looks without removing, over keyboard and mouse messages alike, so an input that turns out
    // to be something else keeps its place.
    if (!app.peekMessage(
            first, [](const ui::TMsg& q) { return isInput(q.message); }, false))
        return;
    if (first.message != ui::WM_LBUTTONDOWN || !app.findControl(first.hwnd))
        return;
    const ui::HWND win = first.hwnd;
    ui::TMsg press;
    if (!app.peekMessage(
            press,
            [win](const ui::TMsg& q) { return q.hwnd == win && q.message == ui::WM_LBUTTONDOWN; },
            true))
        return;
    // Its release, queued already or still to come, is dropped when the loop takes it; nothing
    // waits for it, and a release over another window, or another press first, is left alone.
    app.discardButtonUp(win);
}

std::string TpopUpMenu3::shownCaption(const std::string& caption) {
    if (!os || os->documents.empty())
        return caption;
    // With documents at /home/u/docs, /home/u/docs/a/b.txt is shown as Documents/a/b.txt. The
    // added slash keeps /home/u/docs2/x from matching.
    std::string docs = os->documents;
    if (docs.back() != '/')
        docs += '/';
    if (caption.size() < docs.size() || caption.compare(0, docs.size(), docs) != 0)
        return caption;
    return "Documents/" + caption.substr(docs.size());
}

void TpopUpMenu3::measureItem(ui::TMeasureItemStruct& mis) {
    TmenuItem3* n = nodeOf(mis.itemData);
    if (!n)
        return;
    plat::gfx::Canvas& c = *measureCv_;
    c.font().assign(font());
    c.font().setStyle(n->bold ? plat::gfx::fsBold : 0);
    int32_t w = 0;
    int32_t h = 0;
    if (n->caption == "-") {
        w = c.textWidth("-") + gp(12);
        h = gp(6);
    } else {
        w = c.textWidth(shownCaption(n->caption)) + gp(12);
        h = plat::round32(c.textHeight("Ay") * 1.2);
        // Unscaled, a caption of 50 and a prompt of 30 need 50 + 12 + 8 + 30 = 100; drawItem
        // starts the prompt at 62, so it ends at 92.
        if (!n->prompt.empty())
            w += gp(8) + c.textWidth(n->prompt);
    }
    if (onMeasureItem) {
        // The hook finds the computed sizes here and may leave or replace them.
        pendingwidth = w;
        pendingheight = h;
        pendingItem = n;
        onMeasureItem.raise(this);
        w = pendingwidth;
        h = pendingheight;
    }
    // A negative size from the hook would turn into a huge unsigned number.
    mis.itemWidth = static_cast<uint32_t>(std::max(0, w));
    mis.itemHeight = static_cast<uint32_t>(std::max(0, h));
}

void TpopUpMenu3::drawItem(const ui::TDrawItemStruct& dis) {
    TmenuItem3* n = nodeOf(dis.itemData);
    if (!n || !dis.hDC)
        return;
    plat::gfx::Canvas& c = *cv;
    c.setHandle(dis.hDC);
    // The device context belongs to this one request; the canvas lets go of it on each way out,
    // including the early return for separators and an exception from a hook.
    struct Unbind {
        plat::gfx::Canvas& c;
        ~Unbind() { c.setHandle(nullptr); }
    } unbind{c};
    c.font().setName(uiFont());
    c.font().setSize(font().size());
    c.font().setStyle(n->bold ? plat::gfx::fsBold : 0);
    const bool separator = n->caption == "-";
    // The pointer highlights an entry with a non-negative id that is no separator; selected or
    // highlit on the node gives a highlighted look without the pointer.
    const bool selectedLook =
        ((dis.itemState & ui::ODS_SELECTED) != 0 && !separator && n->id >= 0) || n->selected ||
        n->highlit;
    TColor back = 0;
    TColor text = 0;
    if (selectedLook) {
        const TColor sel = os ? os->selColour : 0x80503C;
        back = n->highlit ? r_colour::FadeColour(sel, kWhite, 50) : sel;
        text = kWhite;
    } else if (n->enabled || separator) {
        back = n->backcolour;
        text = n->fontcolour;
    } else if (n->id < 0) {
        back = rgb(128, 0, 0);
        text = kWhite;
    } else {
        back = n->specialColour != 0 ? n->specialColour
                                     : r_colour::FadeColour(defaultBackColour, 0, 1);
        text = rgb(170, 170, 170);
    }
    const TRect& r = dis.rcItem;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect(r);
    if (separator) {
        c.pen().setColor(rgb(128, 128, 128));
        const int32_t mid = (r.top + r.bottom) / 2;
        c.moveTo(r.left, mid);
        c.lineTo(r.right, mid);
        return;
    }
    pendingCaption = n->caption;
    if (onDrawItem) {
        pendingItem = n;
        pendingBox = r;
        c.font().setName(uiFont());
        c.font().setSize(stdSize());
        c.font().setStyle(0);
        pendingCanvas = &c;
        onDrawItem.raise(this);
        pendingCanvas = nullptr;
    }
    const std::string shown = shownCaption(pendingCaption);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(text);
    if (!shown.empty() && fontman)
        fontman->VCentredText(c, r.left + gp(6), r.top, r.bottom, shown);
    if (!n->prompt.empty() && fontman) {
        if (n->enabled)
            c.font().setColor(selectedLook ? rgb(192, 192, 192) : rgb(0, 0, 255));
        fontman->VCentredText(c, r.left + gp(12) + c.textWidth(shown), r.top, r.bottom, n->prompt);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

// The menu's owner window gets these messages. Result 1 tells the platform that the request was
// handled; requests for other control types go on to the base class.
void TpopUpMenu3::wndProc(ui::TMessage& message) {
    if (message.msg == ui::WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<ui::TMeasureItemStruct*>(message.lParam);
        if (mis && mis->CtlType == ui::ODT_MENU) {
            measureItem(*mis);
            message.result = 1;
            return;
        }
    } else if (message.msg == ui::WM_DRAWITEM) {
        auto* dis = reinterpret_cast<ui::TDrawItemStruct*>(message.lParam);
        if (dis && dis->CtlType == ui::ODT_MENU) {
            drawItem(*dis);
            message.result = 1;
            return;
        }
    }
    TCustomControl::wndProc(message);
}

} // namespace qv
