/*
 * Holds two mouse tools for a map view and the drawing helpers of the second. The first copies
 * styles and attributes between objects: a press remembers the object under it, and the release
 * copies the chosen columns to another object, or stamps a colour, style codes, values or a
 * palette entry. What was applied last can be remembered, so that a plain click repeats it on a
 * further object; changes mark the layer as changed, request an undo save and ask for a redraw.
 * The second tool moves and resizes a rectangle kept in map coordinates, using the zone found
 * while hovering to decide what a drag changes.
 */
#include "view/TpickerOps.h"
#include "view/TtoolOptions.h"

#include "bitmap/TosDraw.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/Control.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinControl.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "view/TbackUpLive.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"
#include "view/TviewPanel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace qv {

namespace {

using plat::gfx::TBrushStyle;
using plat::gfx::TPenStyle;

// The picker's pointer over an object it can pick.
constexpr plat::ui::TCursor kDropperCursor = 19;
// Style codes the colour stamp sets.
constexpr int32_t kSymbolColour = 8105;
constexpr int32_t kLineColour = 10007;
constexpr int32_t kFillColour = 603;
constexpr int32_t kFillType = 601;
constexpr int32_t kHatchColour = 2007;
constexpr int32_t kTextColour = 7206;
// The hatch is the fill colour this much darker, percent.
constexpr double kHatchDarker = 40;
constexpr int32_t kMiniBeep = 5;

// doDrop narrows the accepted types for one drop and comes back to this set afterwards.
std::bitset<256> defaultTypes() {
    return typeSet({obPoint, obLine, obPolygon, obText});
}

// Strips spaces and tabs from both ends; a blank string comes back empty.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The whole text must be a number: "7" and "+7" pass, while "", "+", "7a" and a value too large
// for int32_t fail. After a failure out may still have been written, as "7a" stores 7, so callers
// use it just when the answer is true.
bool asInteger(const std::string& s, int32_t& out) {
    const char* first = s.data();
    const char* last = first + s.size();
    if (first != last && *first == '+')
        ++first;
    const auto r = std::from_chars(first, last, out);
    return r.ec == std::errc() && r.ptr == last && first != last;
}

} // namespace

// ---- the picker

TpickerOps::TpickerOps(TbackUpLive* undo) : bul(undo), validTypes(defaultTypes()) {
    // Until setOptions replaces the list, a copy carries the style number alone.
    colsToCopy.push_back(gobcol::styleNumber);
    onMouseEnter = {this, &TpickerOps::doEnter};
    onMouseLeave = {this, &TpickerOps::doLeave};
}

TpickerOps::~TpickerOps() = default;

void TpickerOps::doEnter(TObject*) {
    if (pickerPreview)
        pickerPreview->show();
}

void TpickerOps::doLeave(TObject*) {
    if (pickerPreview)
        pickerPreview->hide();
}

// Colour, source object and style codes exclude one another, so each of these setters clears the
// others along with the values. The fill style goes back to 1 here, so setFill has to come after
// setColour to take effect.
void TpickerOps::setColour(TColor value) {
    fcolour = value;
    ffillstyle = 1;
    sourceG = nullptr;
    fstyleCodes.clear();
    values.clear();
}

void TpickerOps::setFill(int32_t value) {
    ffillstyle = value;
}

// A colour of -1 means none; doMouseUp2 stamps colours from 0 up.
void TpickerOps::setSource(Tgob* source) {
    fcolour = -1;
    sourceG = source;
    fstyleCodes.clear();
    values.clear();
}

void TpickerOps::setCodes(const Tpoints& pairs) {
    fcolour = -1;
    sourceG = nullptr;
    fstyleCodes = pairs;
    values.clear();
}

// With the tool itself as sender, doMouseUp2 finds no palette item and looks for the target at the
// cursor's map position.
void TpickerOps::Drop() {
    doMouseUp2(this);
}

// Feeds in a pointer move given as a position and key flags. The flags are turned into shiftState
// because doMouseMove2 also reads the left button from there, for drags where leftDown is not set.
void TpickerOps::MouseMoving(int32_t x, int32_t y, uint32_t keys) {
    if (!fview)
        return;
    Tview& v = *fview;
    v.cursorx = x;
    v.cursory = y;
    v.worldXY(v.worldx, v.worldy, x, y);
    plat::ui::TShiftState shift = 0;
    if ((keys & plat::ui::MK_SHIFT) != 0)
        shift |= plat::ui::ssShift;
    if ((keys & plat::ui::MK_CONTROL) != 0)
        shift |= plat::ui::ssCtrl;
    if ((keys & plat::ui::MK_LBUTTON) != 0)
        shift |= plat::ui::ssLeft;
    if ((keys & plat::ui::MK_RBUTTON) != 0)
        shift |= plat::ui::ssRight;
    v.shiftState = shift;
    doMouseMove2(this);
}

std::string TpickerOps::helpStr() {
    static const char* const text =
        "The picker tool enables you to drag attributes from one object in the live layer to "
        "another.";
    return word("help", text);
}

void TpickerOps::setOptions(const TQVini& ini) {
    // The list is rebuilt from nothing, so an empty setting leaves no column to copy.
    colsToCopy.clear();
    std::stringstream items(toolText(ini, "picker"));
    std::string item;
    while (std::getline(items, item, ',')) {
        item = trim(item);
        if (item.empty())
            continue;
        int32_t n = 0;
        // A plain number is taken as a column identifier without a look-up; one that copy does not
        // know is skipped there.
        if (asInteger(item, n)) {
            colsToCopy.push_back(n);
            continue;
        }
        // The layer's own columns come before those of the linked table, so a name found in both
        // means the layer's.
        const int32_t column = g && g->hasColumns() ? g->columns().indexOf(item) : -1;
        if (column >= 0) {
            colsToCopy.push_back(column);
            continue;
        }
        const Tcolumns* linked =
            dataLink && dataLink->data ? dataLink->data->getcolumns() : nullptr;
        const int32_t field = linked ? linked->indexOf(std::string_view(item)) : -1;
        // Linked fields are stored from 1000 up, so field 3 becomes 1003 and copy takes the 1000
        // off again. The limit of 999 keeps them within the 1000 to 1999 that copy accepts.
        if (field >= 0 && field <= 999) {
            colsToCopy.push_back(1000 + field);
            continue;
        }
        log("picker: no column \"" + item + "\"");
    }
}

Tgob* TpickerOps::firstHit() const {
    if (!g || g->hits().count() == 0)
        return nullptr;
    return g->getItem(g->hits().item(0).index);
}

Tgob* TpickerOps::hitTest() {
    if (!fview)
        return nullptr;
    return hitAt(fview->worldx, fview->worldy);
}

Tgob* TpickerOps::hitAt(double x, double y) {
    if (!g || !fview)
        return nullptr;
    // A polygon around the point wins; the search with the snap tolerance runs only when there is
    // none. The result is then read from the layer's hit list, which later steps such as doKeyUp
    // use as well.
    if (g->hitPoly(x, y) < 0)
        g->hit(x, y, fview->snap());
    return firstHit();
}

bool TpickerOps::valid(const Tgob* gob) const {
    // A null object becomes type -1 and fails the range test, which must come before test because
    // bitset throws for an index out of range.
    const int32_t t = gob ? gob->obType() : -1;
    return t >= 0 && t < 256 && validTypes.test(static_cast<size_t>(t));
}

// Looks at the window really under the pointer, so a panel lying over the map, or another window,
// gives false.
bool TpickerOps::pointerOverView() const {
    if (!plat::ui::hasApplication())
        return false;
    const TPoint p = plat::ui::getCursorPos();
    plat::ui::TWinControl* c = plat::ui::findControl(plat::ui::windowFromPoint(p));
    return dynamic_cast<TviewPanel*>(c) != nullptr;
}

void TpickerOps::hover(Tgob* gob) {
    // Listeners hear of a change of object just once. The press and the release raise onHover
    // directly instead, because there the object's state changes while the object may stay the
    // same.
    if (gob == hoverGob)
        return;
    hoverGob = gob;
    onHover.raise(gob);
}

void TpickerOps::doMouseMove2(TObject*) {
    Tgob* gob = hitTest();
    // The left button may be known from the tool's own press or, for moves that came through
    // MouseMoving, from the shift state.
    const bool leftButton = leftDown || (fview && (fview->shiftState & plat::ui::ssLeft) != 0);
    plat::ui::TScreen* screen =
        plat::ui::hasApplication() ? &plat::ui::application().screen() : nullptr;
    if (!gob) {
        if (leftButton) {
            // The refusing cursor is set while the pointer is over a map view; elsewhere the
            // cursor is left as it is.
            if (screen && pointerOverView())
                screen->setCursor(plat::ui::crNo);
        } else {
            if (win)
                win->setCursor(plat::ui::crDefault);
            hover(nullptr);
        }
        return;
    }
    if (leftButton) {
        // Refusal is the default, and covers an object of an unwanted type and the source itself.
        // An accepted target shows the multiple cursor from two columns up.
        plat::ui::TCursor cursor = plat::ui::crNo;
        if (valid(gob) && gob != pendingSource)
            cursor = colsToCopy.size() < 2 ? plat::ui::crDrag : plat::ui::crMultiDrag;
        if (screen)
            screen->setCursor(cursor);
        return;
    }
    if (win)
        win->setCursor(kDropperCursor);
    hover(gob);
}

void TpickerOps::doMouseDown2(TObject*) {
    if (!fview)
        return;
    if (fview->button == plat::ui::TMouseButton::mbRight) {
        // The right button starts no copy: the drag ends here and the snapper's handler takes
        // over.
        setDragging(false);
        if (snapper)
            snapper->onRightClick.raise(snapper);
        return;
    }
    // The object where the button went down, not under the cursor a redraw may have moved on.
    const xyrec at = pressWorld();
    Tgob* gob = hitAt(at.x, at.y);
    if (!gob || !valid(gob))
        return;
    // The source is remembered by pointer until the release, and its state of 4 is set back to 0
    // there.
    pendingSource = gob;
    gob->state = 4;
    onHover.raise(gob);
}

void TpickerOps::refresh() {
    // The flag is set before either redraw event is raised, so that their handlers already find
    // it.
    if (snapper)
        snapper->fullredrawNeeded = true;
    if (isNotLiveLayer)
        onNeedRedraw.raise(this);
    else
        onNeedRedrawLiveLayer.raise(this);
    onNeedRefresh.raise(this);
}

// Called after the target was altered, so that the save holds the new values.
void TpickerOps::changed() {
    if (g)
        g->setChanged(true);
    // Undo takes the copy back, and a crash restore keeps it.
    if (bul)
        bul->DelayedMinorSave("edit");
}

void TpickerOps::copy(Tgob& source, Tgob& target) {
    // Columns are copied in list order. The style number, style codes, caption and id are fields
    // of the object, other numbers up to lastAttribute go through getcol and setcol, and 1000 to
    // 1999 go to the linked table: 1003 is its field 3.
    for (int32_t col : colsToCopy) {
        if (col == gobcol::styleNumber) {
            target.styleNumber = source.styleNumber;
        } else if (col == gobcol::styleCodes) {
            target.microstyle = source.microstyle;
        } else if (col == gobcol::caption) {
            target.fcaption = source.fcaption;
        } else if (col == gobcol::id) {
            target.fid = source.fid;
        } else if (col >= 0 && col <= gobcol::lastAttribute) {
            target.setcol(col, source.getcol(col));
        } else if (col >= 1000 && col <= 1999 && dataLink && dataLink->hasTable()) {
            (void)dataLink->setValue(target, col - 1000, dataLink->getValue(source, col - 1000));
        }
        // Other identifiers are skipped.
    }
}

void TpickerOps::stampColour(Tgob& target, TColor colour) {
    switch (target.obType()) {
    case obPoint:
        target.updateStyle(kSymbolColour, colour);
        break;
    case obLine:
        target.updateStyle(kLineColour, colour);
        break;
    case obPolygon:
        // A polygon takes three settings: the fill colour, the fill type from ffillstyle, and a
        // hatch colour derived from the fill colour. ffillstyle must therefore be set before this
        // call.
        target.updateStyle(kFillColour, colour);
        target.updateStyle(kFillType, ffillstyle);
        target.updateStyle(kHatchColour, r_colour::FadeColour(colour, 0, kHatchDarker));
        break;
    case obText:
        target.updateStyle(kTextColour, colour);
        break;
    default:
        // Other types are left unaltered, so neither an undo save nor a redraw is asked for.
        return;
    }
    changed();
    refresh();
    // The colour replaces a remembered object or library entry, so doMouseUp2 does not apply
    // either of them on top of it.
    priorG = nullptr;
    priorMli = nullptr;
}

void TpickerOps::stampCodesAndValues(Tgob& target) {
    // Values pair with colsToCopy by position, so a list of another length is ignored as a whole:
    // three values for two columns set nothing.
    const bool withValues = !values.empty() && values.size() == colsToCopy.size();
    if (!fstyleCodes.empty()) {
        for (const TPoint& p : fstyleCodes)
            target.updateStyle(p.x, p.y);
        changed();
        // When values follow, the redraw waits for them, so that both show in one.
        if (!withValues)
            refresh();
        // Cleared so that the repeat steps after this call in doMouseUp2 do not write over the
        // codes just set.
        priorG = nullptr;
        priorMli = nullptr;
        priorQr = nullptr;
    }
    if (!withValues)
        return;
    for (size_t i = 0; i < values.size(); ++i) {
        const int32_t col = colsToCopy[i];
        const std::string& text = values[i];
        if (col == gobcol::caption) {
            target.fcaption = text;
        } else if (col == gobcol::styleNumber) {
            int32_t n = 0;
            // Text that is not a whole number leaves the style number as it was.
            if (asInteger(trim(text), n))
                target.styleNumber = n;
        } else if (col >= 0 && col <= gobcol::lastAttribute) {
            target.setcol(col, text);
        } else if (col >= 1000 && col <= 1999 && dataLink && dataLink->hasTable()) {
            (void)dataLink->setValue(target, col - 1000, text);
        }
    }
    changed();
    refresh();
    priorG = nullptr;
    priorMli = nullptr;
    priorQr = nullptr;
}

void TpickerOps::doMouseUp2(TObject* Sender) {
    // Swallows a single release and clears itself, so the next one works normally.
    if (absorbMouseUp) {
        absorbMouseUp = false;
        return;
    }
    if (!pointerOverView())
        return;
    if (!g || g->count() == 0) {
        // The message does not end the call; it runs on to the clean-up at the bottom, which
        // forgets the pending source.
        r_base::yo((os ? os->wd("tools", "The picker tool works with the live layer. The live "
                                         "layer is currently empty")
                       : std::string("The picker tool works with the live layer. The live layer "
                                     "is currently empty")) +
                   ".");
    }
    // The sender's type tells the cases apart: a library entry, a quick colour, or neither for an
    // ordinary release of the mouse.
    auto* entry = dynamic_cast<TmicroLibraryItem*>(Sender);
    auto* quick = dynamic_cast<TquickRec*>(Sender);
    // A drop from the palette keeps the hit list the drop left; a release looks afresh.
    Tgob* target = entry || quick ? firstHit() : hitTest();
    if (target && valid(target)) {
        // Press and release on the same object is a click. Its mark is taken off, and with an
        // ordinary release the last branch below then stamps it.
        if (pendingSource == target) {
            target->state = 0;
            onHover.raise(target);
        }
        if (pendingSource && pendingSource != target) {
            // Makes the pressed object the current source, which also drops any colour, codes and
            // values waiting to be stamped.
            setSource(pendingSource);
            copy(*sourceG, *target);
            changed();
            refresh();
            // Remembers the source, so that later clicks repeat this copy on further objects. The
            // other two memories are cleared, as one kind is repeated at a time.
            priorG = sourceG;
            sourceG = nullptr;
            priorMli = nullptr;
            priorQr = nullptr;
            fcolour = -1;
            fstyleCodes.clear();
            values.clear();
        } else if (entry) {
            // doDrop put the entry's codes on the object.
            changed();
            refresh();
            priorMli = entry;
            priorQr = nullptr;
            priorG = nullptr;
        } else if (quick) {
            refresh();
            // stampColour reads the fill type, so it is set first. priorQr is set after the call,
            // making this colour the one that later clicks repeat.
            ffillstyle = quick->fillType;
            stampColour(*target, quick->colour);
            priorQr = quick;
        } else {
            // An ordinary click applies what is set at present before the remembered item. The
            // stamps clear memories as they go, which is why priorG, priorMli and priorQr are
            // tested after them.
            stampCodesAndValues(*target);
            if (fcolour >= 0)
                stampColour(*target, fcolour);
            // An object is not copied onto itself, so clicking the remembered source does nothing
            // here.
            if (priorG && priorG != target) {
                copy(*priorG, *target);
                changed();
                refresh();
            }
            if (priorMli && applyEntry(*priorMli, *target)) {
                changed();
                refresh();
            }
            if (priorQr) {
                ffillstyle = priorQr->fillType;
                stampColour(*target, priorQr->colour);
            }
        }
    }
    // Takes the mark off the source and forgets it, and drops the hits, so that the next release
    // or drop does not act on old finds.
    if (pendingSource)
        pendingSource->state = 0;
    pendingSource = nullptr;
    sourceG = nullptr;
    if (g)
        g->hits().clear();
}

// Replaces all the object's style codes instead of merging them. An entry made for another object
// type changes nothing, and the false tells callers to skip the save and the redraw.
bool TpickerOps::applyEntry(const TmicroLibraryItem& entry, Tgob& target) {
    if (target.obType() != entry.obtype)
        return false;
    target.microstyle = entry.codes;
    return true;
}

void TpickerOps::doDrop(TObject* Sender) {
    // A tag in range limits this drop to one object type. The bounds matter because bitset::set
    // throws for a larger index.
    if (auto* c = dynamic_cast<plat::ui::TComponent*>(Sender); c && c->tag >= 0 && c->tag < 256) {
        validTypes.reset();
        validTypes.set(static_cast<size_t>(c->tag));
    }
    if (auto* entry = dynamic_cast<TmicroLibraryItem*>(Sender)) {
        Tgob* target = firstHit();
        // The codes go on here, before doMouseUp2 saves and redraws. If they cannot, the emptied
        // hit list leaves doMouseUp2 without a target, so nothing is recorded as changed.
        if (!target || !applyEntry(*entry, *target)) {
            if (g)
                g->hits().clear();
        }
        doMouseUp2(entry);
        validTypes = defaultTypes();
    } else if (auto* quick = dynamic_cast<TquickRec*>(Sender)) {
        doMouseUp2(quick);
        validTypes = defaultTypes();
    }
}

void TpickerOps::doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    if (isNavigationKey(Key)) {
        if (navOps)
            navOps->doKeyUp(Sender, Key, Shift);
        return;
    }
    // This key works in the middle of a drag. pendingSource is kept, so one drag can copy to
    // several objects on its way before the button is let go.
    if (Key != 45 || !pendingSource || !(leftDown && dragging()))
        return;
    // Uses the hits that the last pointer move left in the layer.
    Tgob* target = firstHit();
    if (!target || target == pendingSource)
        return;
    copy(*pendingSource, *target);
    changed();
    onNeedRedrawLiveLayer.raise(this);
    onNeedRefresh.raise(this);
    if (os)
        os->sound(kMiniBeep);
}

void TpickerOps::doPaint2(TObject*) {
    if (!topbm)
        return;
    plat::gfx::Canvas* top = topCanvas.over(topbm);
    // The live bitmap is laid over the whole top bitmap first, which removes whatever was drawn
    // there before.
    if (top && livebm)
        top->draw(0, 0, *livebm);
    if (fcanvas)
        fcanvas->draw(0, 0, *topbm);
}

// ---- the box

int32_t boxZoneAt(const TRect& box, int32_t x, int32_t y, bool wantInside) {
    // Each side has a band reaching 3 pixels to both sides of its line: for a left edge at 100 it
    // holds x from 97 to 102. Points further out belong to no zone and give 0.
    constexpr int32_t band = 3;
    if (x < box.left - band || x >= box.right + band || y < box.top - band ||
        y >= box.bottom + band)
        return 0;
    // Sides add up as bits, 2 for left, 4 for top, 8 for right and 16 for bottom, so a corner is
    // the sum of two: the top left gives 6. The inside counts as 1, and just when the caller asks
    // for it.
    int32_t zone = 0;
    if (x < box.left + band)
        zone += 2;
    if (y < box.top + band)
        zone += 4;
    if (x >= box.right - band)
        zone += 8;
    if (y >= box.bottom - band)
        zone += 16;
    if (zone == 0 && wantInside)
        zone = 1;
    return zone;
}

// The zone 12 is top right and 18 bottom left, on one diagonal; 6 is top left and 24 bottom right,
// on the other. Sums without a cursor of their own get the default.
plat::ui::TCursor boxZoneCursor(int32_t zone) {
    switch (zone) {
    case 1:
        return plat::ui::crSizeAll;
    case 2:
    case 8:
        return plat::ui::crSizeWE;
    case 4:
    case 16:
        return plat::ui::crSizeNS;
    case 12:
    case 18:
        return plat::ui::crSizeNESW;
    case 6:
    case 24:
        return plat::ui::crSizeNWSE;
    default:
        return plat::ui::crDefault;
    }
}

// Grid lines lie at whole multiples of the spacing over the extent rounded out to the grid. Only
// the multiples inside the view are visited, so the work follows the view's size, not the
// extent's; and lines closer than 2 pixels would only grey the box, so none are drawn then.
void boxGridSegments(const Tview& v, const boxrec& extent, double grid, Tpoints& ends) {
    constexpr double minGridPixels = 2;
    ends.clear();
    const double g = grid;
    const double mp = v.mp();
    // Written as negated comparisons so that a NaN is turned away too. A grid of 10 metres at 6
    // metres a pixel has lines under 2 pixels apart and draws nothing.
    if (!(g > 0) || !std::isfinite(g) || !(mp > 0) || g / mp < minGridPixels)
        return;
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    v.bounds(vx1, vy1, vx2, vy2);
    // Rounds up to a whole multiple: 2.3 gives 3, 2 stays 2 and -2.3 gives -2.
    auto upper = [g](double value) {
        const double q = value / g;
        return std::trunc(q) + (q - std::trunc(q) > 0 ? 1 : 0);
    };
    // The extent's grid range, as multiples of g.
    const double kx1 = std::trunc(extent.left / g);
    const double kx2 = upper(extent.right);
    const double ky1 = std::trunc(extent.bottom / g);
    const double ky2 = upper(extent.top);
    // The part of it inside the view.
    const double ax1 = std::max(kx1, std::ceil(vx1 / g));
    const double ax2 = std::min(kx2, std::floor(vx2 / g));
    // With a spacing of 10, an extent from 12 to 37 covers multiples 1 to 4; a view from 15 to 33
    // narrows them to 2 and 3, so the lines lie at 20 and 30.
    const double ay1 = std::max(ky1, std::ceil(vy1 / g));
    const double ay2 = std::min(ky2, std::floor(vy2 / g));
    // Segments run over the extent's grid range, cut to the view.
    const double sy1 = std::max(ky1 * g, vy1);
    const double sy2 = std::min(ky2 * g, vy2);
    const double sx1 = std::max(kx1 * g, vx1);
    const double sx2 = std::min(kx2 * g, vx2);
    TPoint a, b;
    // An extent wholly above or below the view leaves the range reversed, and no line is made.
    // Positions come from k times the spacing, so rounding errors do not add up from line to line.
    if (sy1 <= sy2)
        for (double k = ax1; k <= ax2; ++k) {
            v.screenXY(k * g, sy1, a.x, a.y);
            v.screenXY(k * g, sy2, b.x, b.y);
            ends.push_back(a);
            ends.push_back(b);
        }
    // The same for the lines across, whose ends are cut to the view's left and right. Both loops
    // add points in pairs, start and end, which paintBox relies on.
    if (sx1 <= sx2)
        for (double k = ay1; k <= ay2; ++k) {
            v.screenXY(sx1, k * g, a.x, a.y);
            v.screenXY(sx2, k * g, b.x, b.y);
            ends.push_back(a);
            ends.push_back(b);
        }
}

void paintBox(plat::gfx::Canvas& c, const Tview& v, const TRect& box, const boxrec& extent,
              double grid, const plat::gfx::Bitmap* image, TColor colour) {
    // The picture goes down first, so that the grid and the frame lie over it.
    if (image && !image->empty()) {
        plat::gfx::DC* dc = c.handle();
        // Halftone averages pixels when the picture shrinks. The earlier mode is put back
        // afterwards, unless there was no device context or the call answered 0.
        const int old = dc ? dc->setStretchBltMode(plat::gfx::HALFTONE) : 0;
        c.stretchDraw(box, *image);
        if (dc && old)
            dc->setStretchBltMode(old);
    }
    Tpoints ends;
    boxGridSegments(v, extent, grid, ends);
    if (!ends.empty()) {
        c.pen().setHandle(TosDraw::dottedpen(colour));
        // Takes the points two at a time, one segment for each pair.
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
            c.moveTo(ends[i].x, ends[i].y);
            c.lineTo(ends[i + 1].x, ends[i + 1].y);
        }
    }
    c.pen().setStyle(TPenStyle::psSolid);
    c.pen().setColor(colour);
    c.pen().setWidth(2);
    // Without a clear brush the frame would fill over the picture and the grid.
    c.brush().setStyle(TBrushStyle::bsClear);
    c.rectangle(box);
    // Leaves a thin solid black pen and a solid brush for whatever draws on the canvas next.
    c.pen().setWidth(1);
    c.pen().setColor(0x000000);
    c.pen().setStyle(TPenStyle::psSolid);
    c.brush().setStyle(TBrushStyle::bsSolid);
}

TboxOps::TboxOps() = default;
TboxOps::~TboxOps() = default;

void TboxOps::refresh() {
    onNeedRefresh.raise(this);
}

// The extent in map coordinates is the real box and boxi its place on the screen, so boxi is
// worked out again before each hit test and each paint, as the view may have moved in between.
void TboxOps::placeBox() {
    if (!fview)
        return;
    fview->screenXY(extent.left, extent.top, boxi.left, boxi.top);
    fview->screenXY(extent.right, extent.bottom, boxi.right, boxi.bottom);
}

void TboxOps::doMouseDown2(TObject*) {
    // Every press starts a drag; a press off the box moves nothing.
    boxDragging = fhit > 0;
    // The moves in doMouseMove2 are measured from the pixel of the press.
    if (fview)
        last = pressPixel();
}

void TboxOps::doMouseUp2(TObject*) {
    setDragging(false);
    boxDragging = false;
    onChanged.raise(this);
    refresh();
}

void TboxOps::doMouseMove2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    // The zone is looked for while no drag is on and then stays fixed, so a quick pointer that
    // leaves the edge goes on dragging the same side.
    if (!dragging()) {
        placeBox();
        fhit = boxZoneAt(boxi, v.cursorx, v.cursory, wantInside);
        if (win && fhit > 0)
            win->setCursor(boxZoneCursor(fhit));
        else if (win)
            win->setCursor(plat::ui::crDefault);
        return;
    }
    if (!boxDragging)
        return;
    // The picture belonged to the extent before this change, so it is no longer drawn.
    boxBm = nullptr;
    if (fhit == 1) {
        // From (100, 100) to (110, 95) at 2 metres a pixel, dx is 20 and dy is -10; taking dy away
        // moves the box 10 metres up the map. All four sides shift alike, so the size holds.
        const double mp = v.mp();
        const double dx = (v.cursorx - last.x) * mp;
        const double dy = (v.cursory - last.y) * mp;
        extent.left += dx;
        extent.right += dx;
        extent.top -= dy;
        extent.bottom -= dy;
        // Moved on with the pointer, as each step adds just the distance since the one before.
        last = TPoint{v.cursorx, v.cursory};
    } else {
        // A side goes straight to the pointer's map position. A corner has two bits set and moves
        // two sides: zone 6 sets the left and the top.
        if ((fhit & 2) != 0)
            extent.left = v.worldx;
        if ((fhit & 8) != 0)
            extent.right = v.worldx;
        if ((fhit & 4) != 0)
            extent.top = v.worldy;
        if ((fhit & 16) != 0)
            extent.bottom = v.worldy;
    }
    refresh();
    onChanged.raise(this);
}

void TboxOps::doPaint2(TObject*) {
    if (!fview || !topbm)
        return;
    placeBox();
    plat::gfx::Canvas* top = topCanvas.over(topbm);
    if (!top)
        return;
    // Covers the box of the previous paint, which was drawn into this same bitmap.
    if (livebm)
        top->draw(0, 0, *livebm);
    paintBox(*top, *fview, boxi, extent, grid, boxBm, 0x0000FF);
    if (fcanvas)
        fcanvas->draw(0, 0, *topbm);
}

void TboxOps::doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    // Keys outside the shared navigation keys do nothing in this tool.
    if (navOps && isNavigationKey(Key))
        navOps->doKeyUp(Sender, Key, Shift);
}

} // namespace qv
