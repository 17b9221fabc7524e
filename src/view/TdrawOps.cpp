#include "view/TdrawOps.h"

#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TmetaClip.h"
#include "view/TpolyAdd.h"
#include "view/Tsnapper.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qv {

namespace {
constexpr int32_t kPolygon = 6, kLine = 7, kPoint = 8, kText = 11, kTape = 15;

double lengthOf(const Txyvalues& xy) {
    return lineman ? lineman->linelength(xy) : 0;
}
} // namespace

TdrawOps::TdrawOps(TbackUpLive* undo) : bul(undo) {}

int32_t TdrawOps::tool() const {
    return fview ? fview->tool : 0;
}

bool TdrawOps::distinctAtLeast(std::size_t n) const {
    std::vector<xyrec> seen;
    for (const xyrec& p : xy)
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const xyrec& q) { return q.x == p.x && q.y == p.y; }))
            seen.push_back(p);
    return seen.size() >= n;
}

void TdrawOps::repaint() {
    onNeedRefresh.raise(this);
}

void TdrawOps::clear() {
    xy.clear();
    polyMode = 0;
    if (snapper) {
        snapper->tapeLength = 0;
        snapper->lastTapeLength.clear();
    }
}

void TdrawOps::abandon() {
    clear();
    if (snapper)
        snapper->snapType = 0;
    repaint();
}

void TdrawOps::doMouseDown2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    const int32_t t = tool();
    const int32_t kind = snapper ? snapper->snapType : 0;
    if (v.button == plat::ui::TMouseButton::mbRight) {
        if (xy.empty()) {
            setDragging(false);
            if (snapper) {
                if (snapper->onFinishEdit)
                    snapper->onFinishEdit.raise(snapper);
                else
                    snapper->onRightClick.raise(snapper);
                snapper->snapType = 0;
            }
            if (g)
                g->hits().clear();
            return;
        }
        if (t == kPolygon) {
            if (xy.size() < 3) {
                abandon();
                return;
            }
            xy.push_back(xy.front());
            finish();
        } else if (t == kLine) {
            if (xy.size() < 2)
                abandon();
            else
                finish();
        } else {
            abandon();
        }
        return;
    }
    const xyrec at{v.worldx, v.worldy};
    switch (t) {
    case kPolygon:
    case kLine:
        if (kind == 2) {
            // A line ends at its own crossing; a polygon would cross itself, so the click is
            // ignored.
            if (t == kLine && lineman && !xy.empty()) {
                xy.push_back(xyrec{lineman->xc(), lineman->yc()});
                finish();
            }
            return;
        }
        xy.push_back(at);
        if (xy.size() == 1) {
            polyMode = 0;
            if (t == kPolygon) {
                if (v.shiftState & plat::ui::ssCtrl)
                    polyMode = 9;
                else if (v.shiftState & plat::ui::ssAlt)
                    polyMode = 5;
            }
            onStartLine.raise(this);
        }
        if (xy.size() > 2 && xy.back().x == xy.front().x && xy.back().y == xy.front().y) {
            // A polygon closes on its first vertex only once it has an area to enclose.
            if (t == kLine || distinctAtLeast(3)) {
                finish();
                return;
            }
            xy.pop_back();
        }
        if (xy.size() == 2 && polyMode != 0) {
            finish();
            return;
        }
        break;
    case kPoint:
        xy.push_back(at);
        finish();
        return;
    case kText:
        xy.push_back(at);
        xy.push_back(xyrec{at.x + 3 * Tunits::NeatScale(10 * v.fmp), at.y});
        finish();
        return;
    case kTape:
        if (kind == 2)
            return;
        xy.push_back(at);
        if (snapper && xy.size() > 1)
            snapper->tapeLength = lengthOf(xy);
        if (xy.size() > 2 && xy.back().x == xy.front().x && xy.back().y == xy.front().y) {
            abandon();
            return;
        }
        break;
    default:
        return;
    }
    if (!xy.empty())
        repaint();
}

void TdrawOps::doMouseUp2(TObject*) {}

void TdrawOps::doMouseMove2(TObject*) {
    if (snapper)
        snapper->snap();
    if (!xy.empty())
        repaint();
}

void TdrawOps::doPaint2(TObject*) {
    if (newIndex >= 0 && (!g || newIndex >= g->count()))
        newIndex = -1;
}

void TdrawOps::doKeyUp(TObject*, uint16_t& Key, plat::ui::TShiftState) {
    if (xy.empty())
        return;
    if (Key == plat::ui::VK_BACK || Key == plat::ui::VK_DELETE) {
        if (xy.size() <= 1) {
            clear();
        } else {
            xy.pop_back();
            if (snapper)
                snapper->tapeLength = lengthOf(xy);
        }
    } else if (Key == plat::ui::VK_ESCAPE) {
        clear();
    } else {
        return;
    }
    repaint();
}

TgobArray* TdrawOps::activeMask() const {
    if (!liveMan || !liveMan->metaclip || !liveMan->metaclip->isActive())
        return nullptr;
    return liveMan->metaclip->fclipG.get();
}

void TdrawOps::finish() {
    if (xy.empty() || !fview)
        return;
    if (bul)
        bul->applyPending();
    if (snapper)
        snapper->snapType = 0;
    const int32_t t = tool();
    TtoolOptions opts;
    if (toolsIni)
        opts.read(*toolsIni);
    const double textHeight =
        opts.textAutosize ? Tunits::NeatScale(10 * fview->fmp) : opts.textHeight;
    Txyvalues shape = xy;
    bool empty = false;
    if (t == kPolygon && polyMode == 5 && shape.size() >= 2) {
        const xyrec a = shape[0], b = shape[1];
        shape = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
        empty = a.x == b.x || a.y == b.y;
    } else if (t == kPolygon && polyMode == 9 && shape.size() >= 2) {
        const xyrec c = shape[0];
        const double r = std::hypot(shape[1].x - c.x, shape[1].y - c.y);
        shape.clear();
        for (int32_t i = 0; i < 90; ++i) {
            const double a = 4.0 * i * std::numbers::pi / 180.0;
            shape.push_back(xyrec{c.x + r * std::sin(a), c.y + r * std::cos(a)});
        }
        shape.push_back(shape.front());
        empty = r == 0;
    }
    polyMode = 0;
    std::vector<Tgob*> added;
    if (g && !empty && t != kTape) {
        const int32_t type = t == kPolygon ? 6 : t == kLine ? 2 : t == kPoint ? 1 : 20;
        if (t == kPoint)
            shape.resize(1);
        TgobArray* mask = activeMask();
        if (mask && t == kPolygon) {
            // Each piece keeps its holes: a hole never becomes a filled polygon of its own.
            TpolyAdd clip;
            TpolyPolyXYvalues pieces;
            clip.clipToOutline(*mask, shape, pieces);
            for (const TpolyXyValues& piece : pieces)
                if (Tgob* gob = g->add(type, piece))
                    added.push_back(gob);
        } else if (mask && t == kLine) {
            TpolyAdd clip;
            TpolyXyValues pieces;
            clip.clipLineToOutline(*mask, shape, pieces);
            for (const Txyvalues& piece : pieces)
                if (Tgob* gob = g->add(type, piece))
                    added.push_back(gob);
        } else if (!mask || t != kPoint || mask->hitPoly(shape[0].x, shape[0].y) >= 0) {
            Tgob* gob = g->add(type, shape);
            if (gob) {
                if (type == 20) {
                    gob->fcaption = os ? os->wd("general", "New") : std::string("New");
                    gob->textheight = textHeight;
                    onTextBounds.raise(gob);
                }
                added.push_back(gob);
            }
        }
    }
    clear();
    for (Tgob* gob : added) {
        newIndex = g->IndexOf(gob);
        if (liveMan)
            liveMan->visible().push_back(gob);
    }
    if (!added.empty())
        onNewObject.raise(added.front());
    if (snapper)
        snapper->snapType = 0;
    repaint();
    if (!added.empty()) {
        onPostNewObject.raise(added.front());
        if (bul)
            bul->save("new object");
    }
}

} // namespace qv
