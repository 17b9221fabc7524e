/*
 * Paints one row of the layers panel and turns pointer movement over it into a zone number, a
 * hover menu or a drag. Painting places the arrow's rectangle, and each move stores the pointer
 * position and zone that the hover logic, the timer and the owner's click handling read
 * afterwards. Resting on the arrow starts a timer, which opens the menu once the pointer has kept
 * still between two ticks. Menu choices, drags and drops leave through callbacks, so the owner has
 * to set these before the row is of use. The hover timer and the open menu are raw pointers that
 * the row deletes itself.
 */
#include "project/TlayerItem.h"

#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/SymbolIcons.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace qv {

using sidepanel::gp;

namespace {

// Red goes in the lowest byte and blue in the third, so rgb(160, 0, 0) is 160 and rgb(0, 0, 255)
// is 255 << 16 = 16711680.
constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kBlack = 0;
constexpr TColor kGreen = rgb(0, 128, 0);
constexpr TColor kGrey = rgb(128, 128, 128);
constexpr TColor kLightGrey = rgb(220, 220, 220);
constexpr TColor kRed = rgb(255, 0, 0);
constexpr TColor kLightRed = rgb(255, 128, 128);
constexpr TColor kDarkRed = rgb(128, 0, 0);
constexpr TColor kMenuRed = rgb(160, 0, 0);
constexpr TColor kBlue = rgb(0, 0, 255);
// Ticks after markHidden during which hoverStep does nothing, so a row whose editor was just
// closed does not react to the pointer still lying on it.
constexpr uint32_t kHoverPause = 1000;

// Without the global `os` the term itself is shown, so the menu can be built before that object
// exists.
std::string word(const std::string& term) {
    return os ? os->wd(term) : term;
}

// The vector types whose one file the snapper can use.
bool snappableType(int32_t type) {
    return type == 1 || type == 6 || type == 146 || type == 211;
}

// Chooses between "replace" plus "append" and the single "copy" entry in buildMenu. A layer
// without a list, a list without a live layer and a live layer without a collection all count as
// holding nothing.
bool liveHoldsObjects(const Tlayer& layer) {
    const Tlayer* live = layer.layers ? layer.layers->livelayer : nullptr;
    return live && live->fg && live->fg->getcount() > 0;
}

} // namespace

TlayerItem::TlayerItem(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    colour = kWhite;
    root = std::make_unique<TmenuItem3>();
    root->topid = this;
    onMouseLeave = {this, &TlayerItem::doMouseLeave};
    onMouseEnter = {this, &TlayerItem::doMouseEnter};
    onMouseMove = {this, &TlayerItem::doMouseMove};
    onMouseUp = {this, &TlayerItem::doMouseUp};
    onMouseDown = {this, &TlayerItem::doMouseDown};
}

TlayerItem::~TlayerItem() {
    // Set before anything is freed, so that a doLeaveMenu call during the teardown does not ask a
    // dying row to repaint.
    markDestroying();
    onMouseLeave = {};
    onMouseEnter = {};
    onMouseMove = {};
    freeTimer();
    // The menu was given a raw pointer to `root`, so it has to go here, before the members are
    // destroyed and `root` with them.
    freeMenu();
}

void TlayerItem::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    // The menu can also be destroyed by something other than freeMenu. Forgetting it here keeps
    // freeMenu from deleting it a second time.
    if (operation == plat::ui::TOperation::opRemove && component == qm)
        qm = nullptr;
}

void TlayerItem::setLayer(Tlayer* value) {
    flayer = value;
    invalidate();
}

void TlayerItem::setsel(bool value) {
    if (fselected == value)
        return;
    fselected = value;
    invalidate();
}

void TlayerItem::markHidden() {
    lastHidden = plat::tickCount();
    // A separate flag is needed because 0 is a possible tick count and cannot stand for "not yet
    // hidden".
    everHidden = true;
}

void TlayerItem::freeTimer() {
    delete timer;
    timer = nullptr;
}

void TlayerItem::freeMenu() {
    if (qm) {
        // The pointer is cleared before the delete, so handlers that run while the menu goes down
        // already see no menu.
        TquickMenu* m = qm;
        qm = nullptr;
        delete m;
    }
}

bool TlayerItem::editorOnThisLayer() const {
    // The row's own layer is tested first: an empty row and a closed editor are both null and
    // would otherwise match.
    return flayer && editorLayer && editorLayer() == flayer;
}

bool TlayerItem::isTopRow() const {
    // Rows are shown from the highest index down: of three layers, the one with index 2 is at the
    // top.
    return flayer && flayer->layers && index == flayer->layers->getcount() - 1;
}

// Runs again before each opening, because the entries depend on the layer's state and place in the
// list at that moment. The numbers are the command ids that reach the onMenu handler. A row
// without a layer is left with an empty menu.
void TlayerItem::buildMenu() {
    root->clear();
    if (!flayer)
        return;
    const Tlayer& l = *flayer;
    const int32_t count = l.layers ? l.layers->getcount() : 0;
    const bool predefined = l.predefined > 0;
    const bool vectorFile = !predefined && l.fileClass == 1;
    const bool gpkg = l.ftype == 211;

    TmenuItem3* last = root->add(word("layer properties"), 10);
    // `last` follows the entry that really ends the first group, so the separator stays in place
    // whether or not the style entry exists.
    if (l.styleChoice && l.styleChoice->externalStyles) {
        const std::string file = std::filesystem::path(l.styleChoice->fstylefile).filename();
        last = root->add(word("edit style file") + "|" + file, 14);
    }
    last->endOfGroup = true;
    root->add(word("remove this layer"), 1);
    root->add(word(l.fhidden ? "show this layer" : "hide this layer"), 2);
    // Remembers the latest entry that may close the middle group. It can stay null, as the entries
    // that set it are all conditional.
    TmenuItem3* groupEnd = nullptr;
    if (snappableType(l.ftype) && l.getcount() == 1 && !l.fIsLive) {
        groupEnd = root->add(
            word(l.snapAble ? "layer can be snapped to" : "layer can not be snapped to"), 15);
        // The entry points straight at the layer's own flag, so the layer must live as long as
        // this menu tree is in use.
        groupEnd->boolValue = &flayer->snapAble;
    }
    // "Up" means a higher index. Of three layers, index 2 gets only "down", index 0 only "up", and
    // index 1 gets both.
    if (index < count - 1)
        root->add(word("move layer up"), 4);
    if (index > 0)
        root->add(word("move layer down"), 5);
    if (!predefined)
        groupEnd = root->add(word("zoom to extent of this layer"), 9);
    // Command 6 stands for both "replace" and "copy": the handler receives the same id, and only
    // the caption differs with the content of the live layer.
    if (vectorFile && !gpkg) {
        if (liveHoldsObjects(l)) {
            root->add(word("replace the live layer with this layer"), 6);
            groupEnd = root->add(word("append this layer to the live layer"), 7);
        } else {
            groupEnd = root->add(word("copy this layer to the live layer"), 6);
        }
    }
    // Types 1, 6 and 146 get a submenu with commands 8 and 81. Image types other than 215, and
    // type 211, get command 8 alone.
    if (vectorFile && !gpkg && (l.ftype == 1 || l.ftype == 6 || l.ftype == 146)) {
        groupEnd = root->add(word("make extract for current view"), 8);
        groupEnd->add(word("save to file"), 8);
        groupEnd->add(word("copy to live layer"), 81);
    } else if ((Tlayer::isImageType(l.ftype) && l.ftype != 215) || l.ftype == 211) {
        groupEnd = root->add(word("make extract for current view"), 8);
    }
    if (groupEnd)
        groupEnd->endOfGroup = true;
    root->add(word("Export the settings for this layer"), 13);
}

// Besides drawing, this sets `box` and the hint, so the arrow's hot area follows the row's width
// only after a repaint.
void TlayerItem::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t h = height();
    const bool valid = flayer && flayer->valid;
    const bool hidden = flayer && flayer->fhidden;
    TColor back = colour;
    TColor text = kBlack;
    if (fselected) {
        back = kGreen;
        text = kWhite;
    } else {
        if (hidden)
            back = kLightGrey;
        // The row keeps its tint while its menu is open, although the pointer may by then be over
        // the menu and `hit` back at -1.
        if (hit != -1 || qm)
            back = r_colour::FadeColour(kRed, back, 95);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect({0, 0, w, h});
    // The line is drawn on the upper edge and separates the row from the one above it, which the
    // top row does not have.
    if (!isTopRow())
        sidepanel::dottedLine(c, 0, w, 0, kGrey);
    c.pen().setColor(kBlack);
    c.moveTo(0, 0);
    c.lineTo(0, h);

    // The visibility box.
    const int32_t bx = gp(2);
    const TRect boxArea{bx, gp(3), bx + gp(14), h - gp(3)};
    if (!valid) {
        c.brush().setColor(kLightRed);
        c.fillRect(boxArea);
    } else {
        // A valid layer that is not hidden but that the view does not draw gets a grey glyph on
        // light red, which sets it apart from one the user has hidden. On a selected row the glyph
        // is white in every case, to show on the green.
        char32_t glyph = 254;
        TColor glyphColour = kGreen;
        if (hidden) {
            glyph = 253;
            glyphColour = kDarkRed;
        } else if (view && flayer->visible(*view) <= 0) {
            glyphColour = kGrey;
            c.brush().setColor(kLightRed);
            c.fillRect(boxArea);
        }
        if (fselected)
            glyphColour = kWhite;
        sidepanel::setFont(c, sidepanel::namedFont("Wingdings"), sidepanel::sizeOf(12), 0,
                           glyphColour);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        symbolTextOut(c, bx, (h - c.textHeight(sidepanel::glyph(glyph))) / 2, glyph);
    }

    // The kind icon.
    if (valid) {
        const int32_t cx = gp(24);
        const int32_t cy = h / 2;
        const int32_t r = gp(6);
        const bool predefined = flayer->predefined > 0;
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(kWhite);
        c.pen().setColor(predefined ? kBlue : (fselected ? kLightGrey : kGrey));
        c.rectangle(cx - r, cy - r, cx + r + 1, cy + r + 1);
        if (predefined) {
            const std::string t = flayer->predefined == 30   ? "i"
                                  : flayer->predefined == 31 ? "O"
                                                             : "uk";
            sidepanel::setFont(c, sidepanel::uiFont(), sidepanel::sizeOf(7), 0, kBlue);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            c.textOut(cx - c.textWidth(t) / 2, cy - c.textHeight(t) / 2, t);
        } else if (flayer->fileClass == 1) {
            c.pen().setColor(kBlack);
            c.moveTo(cx - r + 2, cy + r - 3);
            c.lineTo(cx - 1, cy - r + 3);
            c.lineTo(cx + 1, cy + r - 3);
            c.lineTo(cx + r - 2, cy - r + 3);
        } else if (flayer->fileClass == 2) {
            if (flayer->ftype == 166) {
                sidepanel::setFont(c, sidepanel::uiFont(), sidepanel::sizeOf(7), 0, kBlue);
                c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
                c.textOut(cx - c.textWidth("w") / 2, cy - c.textHeight("w") / 2, "w");
            } else {
                // A mosaic whose colours blend across the square.
                const int32_t cell = std::max(1, (2 * r - 2) / 3);
                // i + j runs from 0 in the top left cell to 4 in the bottom right one, so the
                // blend goes from 0 to 100 in steps of 25 and the cells of one diagonal share a
                // colour.
                for (int32_t i = 0; i < 3; ++i)
                    for (int32_t j = 0; j < 3; ++j) {
                        c.brush().setColor(r_colour::FadeColour(
                            rgb(60, 140, 60), rgb(120, 170, 230), (i + j) * 25.0));
                        const int32_t x0 = cx - r + 2 + i * cell;
                        const int32_t y0 = cy - r + 2 + j * cell;
                        c.fillRect({x0, y0, x0 + cell, y0 + cell});
                    }
            }
        }
    }

    // The arrow: pointing left while the layer editor shows this row's layer.
    box = {w - gp(16), 0, w, h};
    {
        const int32_t ax = w - gp(16) + gp(3);
        const int32_t half = gp(5);
        const int32_t cy = h / 2;
        const int32_t len = gp(8);
        std::array<TPoint, 3> tri{};
        if (editorOnThisLayer())
            tri = {TPoint{ax + len, cy - half}, TPoint{ax + len, cy + half}, TPoint{ax, cy}};
        else
            tri = {TPoint{ax, cy - half}, TPoint{ax, cy + half}, TPoint{ax + len, cy}};
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(qm ? kMenuRed : kWhite);
        c.pen().setColor(qm ? kMenuRed : kBlue);
        c.polygon(tri);
    }

    // The name.
    if (flayer) {
        // An invalid layer's name is red even when the row is selected or hidden, as that test
        // comes last.
        TColor nameColour = fselected ? kWhite : (hidden ? kGrey : text);
        if (!valid)
            nameColour = kRed;
        sidepanel::setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, nameColour);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const TRect clip{gp(18), 0, w - gp(34), h};
        c.textRect(clip, gp(32), (h - c.textHeight(flayer->name)) / 2, flayer->name);
        if (c.textWidth(flayer->name) > w - gp(52)) {
            setHint(flayer->name);
            setShowHint(true);
        } else {
            setHint("");
        }
    }
}

// Zone 2 covers everything right of the visibility box, the arrow included, so a click handler
// must also ask onArrow. The box of an invalid layer gives 0, and so does the margin of gp(4) at
// the top, bottom and left.
void TlayerItem::doMouseMove(plat::TObject*, plat::ui::TShiftState shift, int32_t ax, int32_t ay) {
    hit = 0;
    // Stored before hoverStep runs, since that step and the timer compare these fields and not the
    // event's arguments.
    x = ax;
    y = ay;
    const bool valid = flayer && flayer->valid;
    if (ay > gp(4) && ay < height() - gp(4) && ax > gp(4)) {
        if (ax < gp(18))
            hit = valid ? 1 : 0;
        else
            hit = 2;
        hoverStep();
    } else {
        freeTimer();
    }
    auto& screen = plat::ui::application().screen();
    if (!((shift & plat::ui::ssLeft) && dragging)) {
        screen.setCursor(hit > 0 ? plat::ui::crHandPoint : plat::ui::crDefault);
        overItem = nullptr;
        return;
    }
    auto* target = dynamic_cast<TlayerItem*>(sidepanel::underPointer());
    if (target && target->flayer) {
        overItem = target;
        // The pointer is converted through the screen into the target's coordinates, then compared
        // with half this row's height, which assumes rows of equal height. In a row 18 high, y = 5
        // is the upper half and y = 9 is not. The result is kept on the target, where the drop
        // handler looks for it.
        const int32_t ty = target->screenToClient(clientToScreen({ax, ay})).y;
        target->overTopHalf = !target->isTopRow() && ty < height() / 2;
    } else {
        overItem = nullptr;
    }
    screen.setCursor(target && target != this ? plat::ui::crDrag : plat::ui::crNo);
}

// The order of the tests matters: the pause after closing the editor comes first, then the editor
// on this row's layer, and both leave the timer and the menu untouched.
void TlayerItem::hoverStep() {
    if (everHidden && plat::ticksSince(lastHidden) < kHoverPause)
        return;
    if (editorOnThisLayer())
        return;
    // An editor on this row's layer has already returned above, so one that is open here belongs
    // to another layer.
    if (editorLayer && editorLayer() && onHideEditor)
        onHideEditor(this);
    if (box.contains({x, y})) {
        setCursor(plat::ui::crHandPoint);
        // Further moves over the arrow do not restart a running timer, and an open menu needs
        // none. The timer is created without an owner, so freeTimer has to delete it.
        if (!timer && !qm) {
            buildMenu();
            ticks_ = 0;
            timer = new plat::ui::TTimer(nullptr);
            timer->setInterval(20);
            timer->setOnTimer({this, &TlayerItem::doTimer});
        }
    } else {
        freeTimer();
        setCursor(plat::ui::crDefault);
        if (qm) {
            freeMenu();
            invalidate();
        }
    }
}

bool TlayerItem::onArrow() const {
    return box.contains({x, y});
}

void TlayerItem::showMenu() {
    freeTimer();
    if (editorOnThisLayer())
        return;
    if (!qm) {
        buildMenu();
        // A menu that fails to open is removed, so `qm` does not stay set and block the next
        // attempt.
        try {
            qm = new TquickMenu(this, root.get());
            qm->tag = reinterpret_cast<intptr_t>(this);
            qm->onMenuClick = onMenu;
            qm->onMouseleave2 = {this, &TlayerItem::doLeaveMenu};
            const TPoint p = clientToScreen({width(), 0});
            qm->show(p.x, p.y);
        } catch (const std::exception&) {
            freeMenu();
        }
    }
    // Also updated when the menu was already open, so that pickers started later use the row's
    // present position on the screen.
    menuPoint = clientToScreen({width() - 2, height() - gp(18)});
    if (onMenuPoint)
        onMenuPoint(menuPoint);
    invalidate();
}

void TlayerItem::doTimer(plat::TObject*) {
    try {
        // The first tick only records the position. With ticks at 20 and 40 ms and no move between
        // them, the menu opens at 40 ms; a move puts it off to a later tick.
        if (ticks_ == 0) {
            ticks_ = 1;
        } else if (x == lastx && y == lasty) {
            showMenu();
        }
        lastx = x;
        lasty = y;
    } catch (const std::exception&) {
        freeTimer();
    }
}

// Serves both the menu's leave event and the row's own. The pointer passing from the arrow onto
// the menu also leaves the row, so the menu is kept while a quick menu or one of its items lies
// under the pointer.
void TlayerItem::doLeaveMenu(plat::TObject*) {
    plat::ui::TControl* under = sidepanel::underPointer();
    if (dynamic_cast<Tquickmenuitem*>(under) || dynamic_cast<TquickMenu*>(under))
        return;
    freeMenu();
    if (!destroying())
        invalidate();
}

void TlayerItem::doMouseLeave(plat::TObject*) {
    hit = -1;
    freeTimer();
    doLeaveMenu(this);
    invalidate();
}

void TlayerItem::doMouseEnter(plat::TObject*) {
    hit = 0;
    invalidate();
}

void TlayerItem::doMouseDown(plat::TObject*, plat::ui::TMouseButton button, plat::ui::TShiftState,
                             int32_t ax, int32_t) {
    // Presses on the visibility box and on the arrow do not begin a drag, nor does any press while
    // no drag handler is set.
    if (button == plat::ui::TMouseButton::mbLeft && ax > gp(18) && ax < width() - gp(18) &&
        onStartDrop) {
        onStartDrop(this);
        dragging = true;
    }
}

void TlayerItem::doMouseUp(plat::TObject*, plat::ui::TMouseButton button, plat::ui::TShiftState,
                           int32_t, int32_t) {
    if (button == plat::ui::TMouseButton::mbLeft && dragging) {
        // Cleared before the callback, so the row is out of the drag whatever the handler does. A
        // plain click on the name comes through here too, with `overItem` null or the row itself.
        dragging = false;
        if (onDrop)
            onDrop(overItem);
    }
}

} // namespace qv
