/*
 * Lets the mouse move, turn and point captions and move markers, and lets the arrow keys justify a
 * caption. The snapper carries the state from event to event: its snapType selects the branch in
 * each handler, and its snapBox is the caption box that is changed in place. A press stores a
 * reference in ex0, ey0 and, for turning, ea0; moves of a caption or its outline apply the step
 * since that reference and then renew it. The release commits a free caption's offset, or treats a
 * short press as a click. Handlers that touch a caption's object fetch it through captionGob
 * first, since it may have gone between two events.
 */
#include "view/TeditOps.h"

#include "foundation/ThitList.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "styles/TmicroStyle.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qv {

namespace {
constexpr double degreesPerRadian = 57.29577951308232;
// The snapType values acted on here; with any other value the handlers return without editing a
// caption or marker.
constexpr int32_t kCaption = 10, kOutline = 11, kTip = 12, kMarker = 14;

// Index of the object in the collection: its own index when that slot holds it, else a search.
int32_t indexIn(TgobArray& array, const Tgob& gob) {
    const auto i = static_cast<int32_t>(gob.index);
    // The range test comes first, so that an outdated index does not reach slot().
    if (i >= 0 && i < array.getcount() && array.slot(i) == &gob)
        return i;
    return array.IndexOf(&gob);
}

// The pointer's angle around a caption's anchor, screen y turned upwards.
double angleAround(const captionBoxRec& box, int32_t x, int32_t y) {
    // Radians, growing anticlockwise from the rightward direction: a pointer 10 pixels right of
    // the anchor and 10 above it gives pi/4.
    return std::atan2(static_cast<double>(box.iny - y), static_cast<double>(x - box.inx));
}
} // namespace

Tgob* TeditOps::captionGob() const {
    if (!snapper || !g)
        return nullptr;
    // An undo may have freed the object since the snap found it, and a new object may have
    // taken its memory.
    Tgob* gob = snapper->snapBoxGob();
    if (!gob)
        return nullptr;
    // The index remembered by the snap is tried first because it costs no search; if objects have
    // shifted since, IndexOf decides whether the object is still there.
    const int32_t i = snapper->snapIndex;
    if (i >= 0 && i < g->getcount() && g->slot(i) == gob)
        return gob;
    return g->IndexOf(gob) >= 0 ? gob : nullptr;
}

// Needs fview; the callers here test it before they get this far.
void TeditOps::worldCursor(double& x, double& y) const {
    fview->worldXY(x, y, fview->cursorx, fview->cursory);
}

void TeditOps::endLabelEdit() {
    if (TliveMan* lm = snapper ? snapper->liveman() : nullptr) {
        lm->edgeG().clear();
        lm->clearRedrawRect();
    }
}

// Removes a caption's tip. tipx and tipy are offsets from the caption's anchor, so two zeros bring
// the tip back onto it. Returns true only if a tip was snapped and its object still exists.
bool TeditOps::labelRightPress() {
    if (!snapper || snapper->snapType != kTip)
        return false;
    Tgob* gob = captionGob();
    if (!gob)
        return false;
    gob->tipx = 0;
    gob->tipy = 0;
    redrawLive();
    // Ends the gesture, so that a following move or release finds no tip to act on.
    snapper->snapType = 0;
    hits->clear();
    if (g)
        g->hits().clear();
    fdragging = false;
    refresh();
    return true;
}

void TeditOps::labelPress(int32_t kind) {
    if (!fview || !snapper)
        return;
    if (kind != kCaption && kind != kOutline && kind != kTip)
        return;
    // These are screen pixels here, whereas edit mode plus keeps a map position in the same two
    // fields.
    ex0 = fview->cursorx;
    ey0 = fview->cursory;
    if (kind == kOutline)
        ea0 = angleAround(snapper->snapBox, fview->cursorx, fview->cursory);
    hits->clear();
}

// Puts a line's caption at the point of the first part nearest to the pointer and stores that
// place in tipx as a percentage of the part's length. The caller has already shifted the box by
// the pointer's step.
void TeditOps::slideLineCaption(Tgob& gob) {
    Tview& v = *fview;
    captionBoxRec& box = snapper->snapBox;
    if (gob.xy.empty() || gob.xy[0].empty() || !lineman)
        return;
    const Txyvalues& part = gob.xy[0];
    double wx = 0, wy = 0;
    worldCursor(wx, wy);
    // The whole part of u is the segment and its fraction the share of that segment. The starting
    // values serve a part of one vertex, whose foot point is that vertex.
    double u = 0, xc = part[0].x, yc = part[0].y;
    double d = 0;
    if (part.size() >= 2)
        d = lineman->DistanceTo(wx, wy, part, u, xc, yc);
    v.screenXY(xc, yc, snapper->lineXi, snapper->lineYi);
    // Length from the start to the foot point, over the whole first part's length.
    const auto seg = [&](std::size_t k) {
        return std::hypot(part[k + 1].x - part[k].x, part[k + 1].y - part[k].y);
    };
    // With segments of 30, 10 and 20 and u = 1.5, the first counts whole and the second by half:
    // along is 35, total is 60 and tipx becomes 58.33.
    double along = 0, total = 0;
    for (std::size_t k = 0; k + 1 < part.size(); ++k) {
        const double len = seg(k);
        total += len;
        if (static_cast<double>(k + 1) <= u)
            along += len;
        else if (static_cast<double>(k) < u)
            along += len * (u - static_cast<double>(k));
    }
    // A part without length gives 0 instead of a division by zero.
    gob.tipx = total > 0 ? 100 * along / total : 0;
    // In these modes the anchor lies on the line, so the box is pulled back from the pointer by
    // the same shift as its anchor.
    if (box.linelabelmode <= 10) {
        box.box.offset(snapper->lineXi - box.inx, snapper->lineYi - box.iny);
        box.inx = snapper->lineXi;
        box.iny = snapper->lineYi;
    } else {
        // The caption keeps its distance from the line, in hundredths of its font height,
        // negative on the right; 10000 is no offset.
        double offset = 0;
        if (part.size() >= 2 && v.mp() > 0 && box.fontHt > 0) {
            std::size_t k = static_cast<std::size_t>(std::max(0.0, std::floor(u)));
            // At the end of the part u equals the last vertex's index, where no segment begins:
            // with 4 vertices, u = 3 is brought down to segment 2.
            k = std::min(k, part.size() - 2);
            // If d / mp() is 6 and the font height 12, the offset is 50, stored as 10050, or as
            // 9950 to the right of the line.
            offset = d / v.mp() / box.fontHt * 100;
            if (trig &&
                trig->rightOfLine(wx, wy, part[k].x, part[k].y, part[k + 1].x, part[k + 1].y))
                offset = -offset;
        }
        gob.setcol(gobcol::lineLabelMode, std::to_string(std::lround(offset + 10000)));
    }
    if (ms)
        gob.labelRotation = ms->getLineLabelRotation(gob) * degreesPerRadian;
    // Comes last, once the anchor and the rotation have their new values.
    TliveMan::updateCaptionBox(box);
}

// Applies one step of a drag. Returns true if the move was used, and false when no button is held
// or no caption or marker is being dragged.
bool TeditOps::doMouseMoveLabels() {
    if (!fview || !snapper)
        return false;
    Tview& v = *fview;
    const bool held = fdragging;
    // Nothing in this method clears the flag again, so a drag that comes back to its start is
    // still a drag.
    if (held && pastSnapDistance())
        alreadyMoved = true;
    const int32_t kind = snapper->snapType;
    if (!held)
        return false;
    if (kind == kMarker && draggingMarker) {
        Tmarkers* markers = snapper->markers;
        Tgob* marker =
            markers && snapper->snapMarker >= 0 ? markers->getitem(snapper->snapMarker) : nullptr;
        if (alreadyMoved && marker && !marker->xy.empty() && !marker->xy[0].empty()) {
            double x = 0, y = 0;
            worldCursor(x, y);
            // A marker is a single point, so its bounds shrink to that point and must be set along
            // with the vertex.
            marker->xy[0][0] = xyrec{x, y};
            marker->x1 = x;
            marker->x2 = x;
            marker->y1 = y;
            marker->y2 = y;
            snapper->snapXi = v.cursorx;
            snapper->snapYi = v.cursory;
            refresh();
        }
        return true;
    }
    Tgob* gob = captionGob();
    if (!gob)
        return false;
    captionBoxRec& box = snapper->snapBox;
    if (kind == kCaption) {
        // The reference is renewed after each move, so this is one step and not the whole drag: a
        // press at 100 followed by moves to 104 and 110 gives 4 and then 6.
        const int32_t dx = v.cursorx - static_cast<int32_t>(std::lround(ex0));
        const int32_t dy = v.cursory - static_cast<int32_t>(std::lround(ey0));
        if (gob->obType() == obLine && box.linelabelmode > 0) {
            box.inx += dx;
            box.iny += dy;
            box.box.offset(dx, dy);
            ex0 = v.cursorx;
            ey0 = v.cursory;
            slideLineCaption(*gob);
            refresh();
        } else {
            box.inx += dx;
            box.iny += dy;
            // A turned caption is held by its corner points, an upright one by its rectangle.
            if (gob->labelRotation != 0) {
                for (TPoint& p : box.pt) {
                    p.x += dx;
                    p.y += dy;
                }
            } else {
                box.box.offset(dx, dy);
                if (gob->obType() == obText) {
                    for (Txyvalues& part : gob->xy)
                        for (xyrec& p : part) {
                            p.x += dx * v.mp();
                            // Screen y grows downwards and map y upwards, hence the minus: with
                            // mp() = 2, a step of 3 right and 4 down adds 6 to x and takes 8 from
                            // y.
                            p.y -= dy * v.mp();
                        }
                    onTextBounds.raise(gob);
                    redrawLive();
                    refresh();
                }
            }
            ex0 = v.cursorx;
            ey0 = v.cursory;
            refresh();
        }
        onLabelMove.raise(this);
        return true;
    }
    if (kind == kOutline) {
        const double a = angleAround(box, v.cursorx, v.cursory);
        // Turning from 0.5 to 0.6 radians adds about 5.73 degrees. Where atan2 jumps by 2 pi, the
        // value changes by a full turn but the direction stays right.
        gob->labelRotation += (a - ea0) * degreesPerRadian;
        ea0 = a;
        TliveMan::updateCaptionBox(box);
        refresh();
        return true;
    }
    if (kind == kTip) {
        double ax = 0, ay = 0, x = 0, y = 0;
        v.worldXY(ax, ay, box.inx, box.iny);
        worldCursor(x, y);
        gob->tipx = x - ax;
        gob->tipy = y - ay;
        snapper->snapXi = v.cursorx;
        snapper->snapYi = v.cursory;
        refresh();
        return true;
    }
    return false;
}

// Ends the gesture. Returns false if the release belongs to no caption or marker, or if the
// caption's object has gone.
bool TeditOps::doMouseUpLabels() {
    if (!fview || !snapper)
        return false;
    Tview& v = *fview;
    const int32_t kind = snapper->snapType;
    const bool click = !pastSnapDistance();
    if (kind == kMarker) {
        Tmarkers* markers = snapper->markers;
        Tgob* marker =
            markers && snapper->snapMarker >= 0 ? markers->getitem(snapper->snapMarker) : nullptr;
        if (click && marker)
            onEditMarker.raise(marker);
        snapper->snapType = 0;
        redrawLive();
        endLabelEdit();
        return true;
    }
    if (kind != kCaption && kind != kOutline && kind != kTip)
        return false;
    Tgob* gob = captionGob();
    if (!gob)
        return false;
    captionBoxRec& box = snapper->snapBox;
    if (kind == kCaption) {
        // alreadyMoved counts too, so a caption dragged away and back is not taken for a click.
        if (alreadyMoved || !click) {
            // A free caption moves by its offset; the tip keeps its place on the map. A caption
            // on its line took its place while moving.
            if (box.linelabelmode == 0) {
                // Measured from the press and not from the last move, because labelx and labely
                // were left alone during the drag.
                const double dx = v.mp() * (v.cursorx - v.downx);
                const double dy = v.mp() * (v.downy - v.cursory);
                gob->labelx += dx;
                gob->labely += dy;
                gob->tipx -= dx;
                gob->tipy -= dy;
                redrawLive();
            }
        } else {
            snapper->snapXi = box.inx;
            snapper->snapYi = box.iny;
            // Set before the event is raised, so that its handler can already read it.
            editIndex = indexIn(*g, *gob);
            onEditLabel.raise(gob);
            if (gob->obType() == obText)
                snapper->inEditMode = true;
        }
        snapper->snapType = 0;
        refresh();
    } else if (kind == kOutline) {
        if (click)
            gob->labelRotation = 0;
        TliveMan* lm = snapper->liveman();
        if (lm && lm->withCaptions) {
            const auto& vis = lm->visible();
            if (std::find(vis.begin(), vis.end(), gob) != vis.end())
                TliveMan::updateCaptionBox(box);
        }
        redrawLive();
        refresh();
    } else {
        // A click also drops a tip that lies less than 10 from the anchor, after division by mp(),
        // in both directions. The test for mp() > 0 protects those divisions.
        if (click && v.mp() > 0 && std::abs(gob->tipx) / v.mp() < 10 &&
            std::abs(gob->tipy) / v.mp() < 10) {
            gob->tipx = 0;
            gob->tipy = 0;
        }
        redrawLive();
        refresh();
    }
    endLabelEdit();
    return true;
}

bool TeditOps::justifyKey(uint16_t vk) {
    if (!snapper || snapper->snapType != kCaption)
        return false;
    Tgob* gob = captionGob();
    if (!gob)
        return false;
    // Each key sets its side, and a second press goes back to the centre. The object's own
    // justification is marked as set, so that it wins over its style's.
    switch (vk) {
    case plat::ui::VK_LEFT:
        // The test is for the centre, 6, and not for the side itself, so Left pressed after Right
        // first returns to 6 and reaches 2 on the next press.
        gob->setHjustify(gob->fHjustify == 6 ? 2 : 6);
        break;
    case plat::ui::VK_RIGHT:
        gob->setHjustify(gob->fHjustify == 6 ? 0 : 6);
        break;
    case plat::ui::VK_UP:
        gob->setVjustify(gob->fVjustify == 6 ? 0 : 6);
        break;
    case plat::ui::VK_DOWN:
        gob->setVjustify(gob->fVjustify == 6 ? 8 : 6);
        break;
    default:
        return false;
    }
    refresh();
    return true;
}

} // namespace qv
