/*
 * Edits one live object by its vertices and by four handles around its bounds. Moving without a
 * drag finds the vertex, segment or handle under the pointer and keeps it in editIsHit, editLoop,
 * editVertex, editU and editHit, which the press, drag, key and drawing code then read. A press
 * starts a drag, moves change the geometry, and the release saves one undo step. drawPlus also
 * lays out the handle rectangles, so the object must have been drawn before a handle can be hit.
 * Mouse and key handlers look the object up afresh from editIndex, which becomes -1 when the mode
 * ends.
 */
#include "view/TeditOps.h"

#include "controls/TcoordEdit.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Tsinuous.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/WinApi.h"
#include "styles/TmicroStyle.h"
#include "styles/TtextMan.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace qv {

namespace {
// Colours as 0x00BBGGRR.
constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kYellow = 0x00FFFF, kBlack = 0;
constexpr int32_t kEditCursor = 12;
// Horizontal justification of a text laid along its vertices.
constexpr int32_t kAlongVertices = 32;
// Style property tying a two-vertex text's height to its base line (1: the height follows).
constexpr int32_t kTiedHeight = 7217;

// Bearing of (dx, dy) from grid north, clockwise.
double bearing(double dx, double dy) {
    // The arguments stand the other way round from the usual atan2(y, x), so north gives 0 and
    // east gives pi/2. Turning a bearing back into a position therefore takes the sine for x and
    // the cosine for y.
    return std::atan2(dx, dy);
}

void solidPen(plat::gfx::Canvas& c, TColor colour, int32_t width) {
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setWidth(width);
    c.pen().setColor(colour);
}

void fill(plat::gfx::Canvas& c, TColor colour) {
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
}

void circle(plat::gfx::Canvas& c, const TPoint& p, int32_t r) {
    // The right and bottom edges of an ellipse's rectangle are exclusive; the extra 1 keeps the
    // circle centred. With p.x = 10 and r = 3 it covers columns 7 to 13.
    c.ellipse(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
}
} // namespace

// A right press on a vertex opens the coordinate editor; a left press starts a drag. A left press
// on nothing starts no drag, and the release then finds none and ends the mode.
void TeditOps::doMouseDownEditModePlus() {
    setproc("doMouseDownEditModePlus");
    Tgob* gob = liveItem(editIndex);
    if (!fview || !gob) {
        fdragging = false;
        return;
    }
    Tview& v = *fview;
    if (v.button == plat::ui::TMouseButton::mbRight) {
        // Lifts any confinement of the cursor, so that it can reach the coordinate editor.
        plat::ui::clipCursor(nullptr);
        fdragging = false;
        // editU is 0 when the hit is on a vertex itself; between two vertices there are no stored
        // coordinates to edit.
        if (editIsHit && editU == 0 && editLoop >= 0 &&
            static_cast<std::size_t>(editLoop) < gob->xy.size() && plat::ui::hasApplication()) {
            double x = editX, y = editY;
            const TPoint at = plat::ui::getCursorPos();
            TcoordEdit editor(nullptr);
            if (editor.execute(x, y, at.x, at.y)) {
                setVertex(*gob, editLoop, std::max(editVertex, 0), x, y);
                editX = x;
                editY = y;
                // The bounds must follow the vertex before the redraw, because drawPlus builds the
                // frame and the handles from them.
                gob->updateBounds();
                redrawLive();
                refresh();
            }
        }
        return;
    }
    if (!editIsHit && editHit == 0) {
        fdragging = false;
        return;
    }
    fdragging = true;
    // Starts each drag as a possible click; dragVertexPlus moves nothing until the pointer has
    // passed the snap distance.
    alreadyMoved = false;
    // A press between two vertices inserts a new one there, which then becomes the vertex being
    // dragged. A hit in the segment after vertex 2 inserts at index 3, and the old vertex 3
    // becomes 4.
    if (editHit == 0 && editU > 0 && editLoop >= 0 &&
        static_cast<std::size_t>(editLoop) < gob->xy.size()) {
        Txyvalues& part = gob->xy[static_cast<std::size_t>(editLoop)];
        const auto at = static_cast<std::size_t>(
            std::clamp<int32_t>(editVertex + 1, 0, static_cast<int32_t>(part.size())));
        part.insert(part.begin() + static_cast<std::ptrdiff_t>(at), xyrec{editX, editY});
        editVertex = static_cast<int32_t>(at);
        // The hit is on a vertex from now on.
        editU = 0;
    }
    // The centre of the bounds, in map units, and the pointer's bearing from it are the reference
    // for a rotation.
    ex0 = (gob->x1 + gob->x2) / 2;
    ey0 = (gob->y1 + gob->y2) / 2;
    double x = 0, y = 0;
    worldCursor(x, y);
    ea0 = bearing(x - ex0, y - ey0);
}

// Either looks for something to edit or carries on the drag in progress.
void TeditOps::doMouseMoveEditModePlus() {
    Tgob* gob = liveItem(editIndex);
    if (!fview || !snapper || !gob)
        return;
    // Holding the right button cancels the drag.
    if ((fview->shiftState & plat::ui::ssRight) != 0)
        fdragging = false;
    // Handle drags work from the raw cursor position, so they do without snapping. Otherwise
    // snap() runs first, before the code below reads worldx and worldy.
    const bool handleDrag = fdragging && editHit > 0;
    if (handleDrag) {
        snapper->prox.clear();
    } else {
        snapper->exclude = nullptr;
        // Keeps the edited object out of the snap, so that it is not drawn to itself.
        snapper->excludeIndex = editIndex;
        snapper->snap();
    }
    if (!fdragging) {
        hoverPlus(*gob);
        return;
    }
    if (handleDrag)
        dragHandlePlus(*gob);
    else
        dragVertexPlus(*gob);
    refresh();
}

// Works out the hit state anew, then sets the cursor and the hint to match. The object's own
// geometry goes first: handles are tested only if no vertex or segment was hit.
void TeditOps::hoverPlus(Tgob& gob) {
    Tview& v = *fview;
    const double wx = v.worldx, wy = v.worldy;
    editIsHit = false;
    if (gob.obType() == obPoint) {
        if (!gob.xy.empty() && !gob.xy[0].empty()) {
            const xyrec& p = gob.xy[0][0];
            // A point is caught within the whole snap distance; the other kinds use half of it.
            if (std::hypot(p.x - wx, p.y - wy) <= v.fsnap) {
                editIsHit = true;
                editLoop = 0;
                editVertex = 0;
                editU = 0;
                editX = p.x;
                editY = p.y;
            }
        }
    } else if (lineman) {
        int32_t loop = 0, vertex = 0;
        double u = 0;
        bool hit = false;
        const Txyvalues* part = nullptr;
        if (gob.obType() == obText && !gob.xy.empty() && gob.xy[0].size() == 1) {
            // A text of one vertex is hit on that vertex only.
            part = &gob.xy[0];
            hit = std::hypot((*part)[0].x - wx, (*part)[0].y - wy) <= v.fsnap / 2;
        } else {
            hit = lineman->PointOnLine(wx, wy, v.fsnap / 2, gob.xy, loop, vertex, u);
            if (hit)
                part = &gob.xy[static_cast<std::size_t>(loop)];
        }
        // Such a text takes no extra vertices, and a press between two of them would insert one,
        // so this hit is dropped.
        if (hit && gob.obType() == obText && gob.fHjustify != kAlongVertices && u != 0)
            hit = false;
        if (hit && part && vertex >= 0 && static_cast<std::size_t>(vertex) < part->size()) {
            editIsHit = true;
            editLoop = loop;
            editVertex = vertex;
            editU = u;
            if (u == 0) {
                editX = (*part)[static_cast<std::size_t>(vertex)].x;
                editY = (*part)[static_cast<std::size_t>(vertex)].y;
            } else {
                // Between vertices the place is the one lineman found on the line, not the
                // pointer's own.
                editX = lineman->xc();
                editY = lineman->yc();
            }
        }
    }
    refresh();
    editHit = 0;
    const TPoint at{v.cursorx, v.cursory};
    if (!editIsHit) {
        // The order fixes editHit: 1 for BRbox, 2 for BLbox, 3 for TRbox and 4 for TLbox.
        // dragHandlePlus and the hints below rely on these numbers, so a new order here would
        // change what each handle does.
        const std::array<const TRect*, 4> handles{&BRbox, &BLbox, &TRbox, &TLbox};
        for (std::size_t i = 0; i < handles.size() && editHit == 0; ++i)
            if (handles[i]->contains(at))
                editHit = static_cast<int32_t>(i) + 1;
    }
    plat::ui::TControl* control = win;
    const auto editWord = [](const char* term) { return qv::word("edit", term); };
    if (editHit > 0) {
        if (control) {
            control->setCursor(plat::ui::crHandPoint);
            control->setHint(editHit == 1   ? editWord("move")
                             : editHit == 4 ? editWord("rotate")
                                            : editWord("stretch"));
        }
        if (editHit == 4) {
            Tgob& e = eg && eg->getcount() > 0 && eg->slot(0) ? *eg->slot(0) : gob;
            ex0 = (e.x1 + e.x2) / 2;
            ey0 = (e.y1 + e.y2) / 2;
            double x = 0, y = 0;
            worldCursor(x, y);
            ea0 = bearing(x - ex0, y - ey0);
        }
    } else if (control) {
        control->setCursor(editIsHit ? kEditCursor : plat::ui::crDefault);
        control->setHint("");
    }
}

// Moves the hit vertex to the pointer. Stale indexes are refused, and nothing changes until the
// pointer has passed the snap distance once.
void TeditOps::dragVertexPlus(Tgob& gob) {
    Tview& v = *fview;
    if (pastSnapDistance())
        alreadyMoved = true;
    if (!alreadyMoved || editLoop < 0 || static_cast<std::size_t>(editLoop) >= gob.xy.size())
        return;
    Txyvalues& part = gob.xy[static_cast<std::size_t>(editLoop)];
    if (editVertex < 0 || static_cast<std::size_t>(editVertex) >= part.size())
        return;
    const double cx = v.worldx, cy = v.worldy;
    const bool text = gob.obType() == obText;
    if (text && editLoop == 0 && editVertex == 0) {
        // A text dragged by its first vertex moves whole.
        const double dx = cx - part[0].x, dy = cy - part[0].y;
        // dx and dy were taken before the loop, whose first step overwrites part[0].
        for (xyrec& p : part) {
            p.x += dx;
            p.y += dy;
        }
    } else {
        setVertex(gob, editLoop, editVertex, cx, cy);
    }
    editX = cx;
    editY = cy;
    if (text) {
        if (editVertex != 0)
            onMoveVertex.raise(this);
        // The base line and the height are matched before the events are raised, so that the
        // handlers see the final text.
        if (onTextBounds) {
            tieTextBaseLine(gob);
            onTextBounds.raise(&gob);
            onModifyGob.raise(&gob);
        }
    }
    // Comes last, since tying the base line may have moved the second vertex.
    gob.updateBounds();
}

// Keeps the base line of a two-vertex text three times as long as the text is high. The style
// property decides which of the two gives way.
void TeditOps::tieTextBaseLine(Tgob& gob) {
    if (gob.xy.empty() || gob.xy[0].size() != 2 || gob.fHjustify == kAlongVertices)
        return;
    Txyvalues& part = gob.xy[0];
    const double dx = part[1].x - part[0].x, dy = part[1].y - part[0].y;
    const double length = std::hypot(dx, dy);
    if (gob.styleValue(kTiedHeight, 1) == 1) {
        // The height follows the line: a length of 30 gives a height of 10.
        gob.textheight = length / 3;
    } else if (length > 0) {
        // The line follows the height: with a height of 5 and a length of 30, k is 0.5 and the
        // second vertex is drawn in to 15, in the same direction. A line without length has no
        // direction and is left alone.
        const double k = 3 * gob.textheight / length;
        part[1] = xyrec{part[0].x + dx * k, part[0].y + dy * k};
    }
}

// Applies the step since the last move to the whole object. downx and downy are renewed at the
// end, so steps add up without being applied twice.
void TeditOps::dragHandlePlus(Tgob& gob) {
    Tview& v = *fview;
    const double dx = v.mp() * (v.cursorx - v.downx);
    // The operands are swapped because screen y grows downwards.
    const double dy = v.mp() * (v.downy - v.cursory);
    const double w = gob.x2 - gob.x1, h = gob.y2 - gob.y1;
    const double fs = v.fsnap;
    const auto each = [&](auto f) {
        for (Txyvalues& part : gob.xy)
            for (xyrec& p : part)
                f(p);
    };
    switch (editHit) {
    case 1:
        each([&](xyrec& p) {
            p.x += dx;
            p.y += dy;
        });
        // A plain shift moves the bounds by the same amount, so they need not be computed again.
        gob.x1 = gob.x1 + dx;
        gob.x2 = gob.x2 + dx;
        gob.y1 = gob.y1 + dy;
        gob.y2 = gob.y2 + dy;
        // The stored seed belongs to the place the object has just left.
        gob.seedx = seedNotComputed;
        break;
    case 2:
    case 3: {
        // Stretching from one corner keeps the opposite one. An axis along which the box has
        // no extent is not scaled; a step that would leave the box no larger than the snap
        // distance along an axis is refused.
        const double sx = editHit == 2 ? -dx : dx, sy = editHit == 2 ? -dy : dy;
        // With w = 20 and a snap distance of 5, a step of -16 would leave 4 and is refused, while
        // -10 leaves 10 and passes. Failing on one axis refuses both. The negated comparison also
        // turns away a result that is not a number.
        if ((w > 0 && !(w + sx > fs)) || (h > 0 && !(h + sy > fs)))
            break;
        const double fx = w > 0 ? (w + sx) / w : 1, fy = h > 0 ? (h + sy) / h : 1;
        // Handle 2, at the lower left, holds the corner (x2, y2), and handle 3 holds (x1, y1).
        // With x2 = 100, w = 50 and sx = 25, fx is 1.5 and a vertex at x = 50 goes to 25.
        const double ax = editHit == 2 ? gob.x2 : gob.x1, ay = editHit == 2 ? gob.y2 : gob.y1;
        each([&](xyrec& p) {
            p.x = ax + fx * (p.x - ax);
            p.y = ay + fy * (p.y - ay);
        });
        gob.updateBounds();
        break;
    }
    case 4: {
        double x = 0, y = 0;
        worldCursor(x, y);
        const double a = bearing(x - ex0, y - ey0);
        const double turn = a - ea0;
        // Each vertex keeps its distance from the centre and gets the turn added to its bearing:
        // one lying 10 north, turned by pi/2, ends 10 east. The centre stays as set at the press,
        // although updateBounds may move the middle of the box during the drag.
        each([&](xyrec& p) {
            const double d = std::hypot(p.x - ex0, p.y - ey0);
            const double b = bearing(p.x - ex0, p.y - ey0) + turn;
            p = xyrec{ex0 + d * std::sin(b), ey0 + d * std::cos(b)};
        });
        gob.updateBounds();
        // The next move adds only the turn made after this one.
        ea0 = a;
        break;
    }
    default:
        break;
    }
    if (gob.obType() == obText)
        onTextBounds.raise(&gob);
    v.downx = v.cursorx;
    v.downy = v.cursory;
}

// A release after a drag saves the change and stays in the mode; a release without a drag leaves
// it.
void TeditOps::doMouseUpEditModePlus() {
    Tgob* gob = liveItem(editIndex);
    if (fdragging && gob) {
        fdragging = false;
        // Falls back on the undo of navOps; with neither, the edit stands but no undo step is
        // saved.
        TbackUpLive* undo = bul ? bul : navOps ? navOps->bul : nullptr;
        if (undo)
            undo->applyPending();
        gob->updateBounds();
        // The stretched, moved or turned object has new bounds, so the centre is taken from them
        // again.
        if (editHit > 0) {
            ex0 = (gob->x1 + gob->x2) / 2;
            ey0 = (gob->y1 + gob->y2) / 2;
        }
        if (undo)
            undo->save("edit");
        return;
    }
    quitEditModePlus();
}

// Resets the snapper, the object, the live manager and the hit state. The release of the mouse and
// the Escape key both end here.
void TeditOps::quitEditModePlus() {
    if (snapper) {
        snapper->inEditModePlus = false;
        snapper->inEditMode = false;
        snapper->excludeIndex = -1;
    }
    // Must come before editIndex is reset below, or the object could no longer be found.
    if (Tgob* gob = liveItem(editIndex)) {
        gob->state = 0;
        gob->updateBounds();
    }
    if (TliveMan* lm = snapper ? snapper->liveman() : nullptr) {
        lm->excludeGob = nullptr;
        lm->clearRedrawRect();
    }
    editIndex = -1;
    editIsHit = false;
    editHit = 0;
    fdragging = false;
    // Raised before the clear() that follows, so that the handler sees the contents as they were.
    onEditMode.raise(eg.get());
    eg->clear();
    redrawLive();
    refresh();
}

// Acts on Insert, Escape and Delete, and ignores the other keys. Nothing happens if the edited
// object no longer exists.
void TeditOps::doKeyUpEditModePlus(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    Tgob* gob = liveItem(editIndex);
    if (!gob || !g)
        return;
    if (Key == plat::ui::VK_INSERT) {
        appendCopy(*gob);
        redrawLive();
        refresh();
        return;
    }
    if (Key == plat::ui::VK_ESCAPE) {
        // Esc ends both edit modes, as it ends edit mode.
        fdragging = false;
        quitEditModePlus();
        return;
    }
    if (Key != plat::ui::VK_DELETE)
        return;
    if (editIsHit && editU == 0) {
        // A text keeps the two vertices of its base line, and a text not laid along its
        // vertices keeps them all.
        if (gob->obType() == obText &&
            (gob->fHjustify != kAlongVertices || gob->xy.empty() || gob->xy[0].size() < 3))
            return;
        // Objects of other kinds do not lose single vertices.
        if (gob->obType() != obText && gob->obType() != obLine && gob->obType() != obPolygon)
            return;
        // Cleared first, so that a match afterwards can come only from this deletion. The two
        // pointers are merely compared, because the object may be gone by then.
        removedGob = nullptr;
        deleteVertex(*gob, editLoop, editVertex);
        // editVertex now names another vertex or none, so the hit is dropped until the next move
        // finds one.
        editIsHit = false;
        if (removedGob == gob)
            // The object went with its last part, and both edit modes with it.
            forgetHits();
        redrawLive();
        refresh();
        return;
    }
    // Away from a vertex, Delete leaves edit mode plus and acts as in edit mode.
    if (snapper)
        snapper->inEditModePlus = false;
    if (TliveMan* lm = snapper ? snapper->liveman() : nullptr)
        lm->excludeGob = nullptr;
    doKeyUp(Sender, Key, Shift);
}

// Draws the edit decoration from the object's vertices and bounds, which must be up to date. It
// also stores editBox and the handle rectangles that hoverPlus tests.
void TeditOps::drawPlus(plat::gfx::Canvas& canvas, Tgob& gob) {
    if (!fview)
        return;
    Tview& v = *fview;
    const auto screen = [&](const xyrec& p) {
        TPoint q;
        v.screenXY(p.x, p.y, q.x, q.y);
        return q;
    };
    const int32_t type = gob.obType();
    if (type == obLine || type == obPolygon) {
        solidPen(canvas, kBlue, 1);
        for (const Txyvalues& part : gob.xy) {
            Tpoints pts;
            pts.reserve(part.size());
            for (const xyrec& p : part)
                pts.push_back(screen(p));
            if (pts.size() >= 2)
                canvas.polyline(pts);
        }
        fill(canvas, kRed);
        for (const Txyvalues& part : gob.xy)
            for (std::size_t k = 0; k < part.size(); ++k) {
                const TPoint q = screen(part[k]);
                // The first vertex of each part of a line gets a larger square, which shows where
                // the part starts.
                const int32_t r = type == obLine && k == 0 ? 3 : 2;
                canvas.fillRect(TRect{q.x - r, q.y - r, q.x + r, q.y + r});
            }
        if (TliveMan* lm = snapper ? snapper->liveman() : nullptr)
            lm->HighlightStart(canvas, v, gob);
    }
    // The screen box of the object's bounds, dashed red, and its four handles.
    TRect box{};
    {
        // All four corners are converted and the extremes taken, so the frame encloses the bounds
        // however the view maps map axes to the screen.
        const std::array<TPoint, 4> corners{
            screen(xyrec{gob.x1, gob.y1}), screen(xyrec{gob.x2, gob.y1}),
            screen(xyrec{gob.x2, gob.y2}), screen(xyrec{gob.x1, gob.y2})};
        box = TRect{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const TPoint& c : corners) {
            box.left = std::min(box.left, c.x);
            box.top = std::min(box.top, c.y);
            box.right = std::max(box.right, c.x);
            box.bottom = std::max(box.bottom, c.y);
        }
    }
    editBox = box;
    // A clear brush leaves the dashes' gaps as they were.
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    canvas.pen().setHandle(plat::gfx::Pen::extCreate(
        plat::gfx::PS_COSMETIC | plat::gfx::PS_USERSTYLE, 1, kRed, {2, 2}));
    // A polyline does not close itself, so the first corner is repeated.
    const std::array<TPoint, 5> frame{TPoint{box.left, box.top}, TPoint{box.right, box.top},
                                      TPoint{box.right, box.bottom}, TPoint{box.left, box.bottom},
                                      TPoint{box.left, box.top}};
    canvas.polyline(frame);
    // Squares of 8 pixels, 4 pixels clear of the frame: with box.right = 100 this one runs from
    // 104 to 112. They are drawn in canvas coordinates and shifted to the control's only
    // afterwards.
    BRbox = TRect{box.right + 4, box.bottom + 4, box.right + 12, box.bottom + 12};
    TRbox = TRect{box.right + 4, box.top - 12, box.right + 12, box.top - 4};
    BLbox = TRect{box.left - 12, box.bottom + 4, box.left - 4, box.bottom + 12};
    TLbox = TRect{box.left - 12, box.top - 12, box.left - 4, box.top - 4};
    solidPen(canvas, kBlack, 1);
    fill(canvas, kRed);
    // The shapes tell the handles apart: the circle rotates, the two squares stretch and the
    // diamond moves.
    canvas.ellipse(TLbox);
    canvas.rectangle(TRbox);
    canvas.rectangle(BLbox);
    const int32_t cx = (BRbox.left + BRbox.right) / 2, cy = (BRbox.top + BRbox.bottom) / 2;
    const std::array<TPoint, 4> diamond{TPoint{cx, BRbox.top}, TPoint{BRbox.right, cy},
                                        TPoint{cx, BRbox.bottom}, TPoint{BRbox.left, cy}};
    canvas.polygon(diamond);
    // The handles are tested against the pointer in the view control's coordinates.
    for (TRect* r : {&BRbox, &BLbox, &TRbox, &TLbox})
        r->offset(extractBox.left, extractBox.top);

    if (type == obText && !gob.xy.empty()) {
        if (gob.xy[0].size() < 2 && ms && ms->textMan)
            ms->textMan->checkTextJustify(gob.fHjustify, gob);
        // Taken after the justification check, so the drawing uses the vertices as the check left
        // them.
        const Txyvalues& part = gob.xy[0];
        if (part.size() >= 2) {
            Tpoints pts;
            for (const xyrec& p : part)
                pts.push_back(screen(p));
            solidPen(canvas, kBlue, 1);
            canvas.polyline(pts);
            // The yellow circle is the first vertex, by which the whole text is dragged; the blue
            // one moves the end of the base line.
            if (part.size() == 2) {
                solidPen(canvas, kBlack, 1);
                fill(canvas, kYellow);
                circle(canvas, pts[0], 4);
                fill(canvas, kBlue);
                circle(canvas, pts[1], 3);
            } else {
                fill(canvas, kRed);
                for (const TPoint& q : pts)
                    canvas.fillRect(TRect{q.x - 2, q.y - 2, q.x + 2, q.y + 2});
                if (!sinuous)
                    sinuous = std::make_unique<Tsinuous>();
                sinuous->setXY(part);
                Tpoints curve;
                curve.reserve(101);
                // 101 samples from 0 to 1 in steps of 0.01, both ends included.
                for (int32_t i = 0; i <= 100; ++i) {
                    xyrec p{};
                    sinuous->getXY(p.x, p.y, i / 100.0);
                    curve.push_back(screen(p));
                }
                solidPen(canvas, kRed, 1);
                canvas.polyline(curve);
            }
        }
    }
    if (editIsHit) {
        const TPoint q = screen(xyrec{editX, editY});
        solidPen(canvas, kBlue, 1);
        fill(canvas, kYellow);
        circle(canvas, q, 3);
        // The red square marks a hit on a vertex. Without it, a press would insert a new vertex at
        // the yellow circle.
        if (editU == 0) {
            solidPen(canvas, kRed, 2);
            canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            canvas.rectangle(q.x - 8, q.y - 8, q.x + 8, q.y + 8);
        }
    }
}

} // namespace qv
