/*
 * Shows how a page splits into printer sheets, lets the user pick sheets and prints the picked
 * ones from one large bitmap. updatePoster takes the page and paper sizes, has pd work out the
 * split and turns it into screen rectangles; boxes and pd.boxes run in parallel, so index i is the
 * same sheet in both. mouseMove finds the sheet under the pointer and mouseDown toggles it.
 * PrintBitmap later reads the selection from pd and places each sheet on the paper with
 * sheetRects.
 */
#include "page/panels/TposterPanel.h"

#include "controls/TQVbutton.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/TPrint.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Cursors.h"

#include <cmath>

namespace qv {

using print_panels::gp;
using print_panels::rnd;

namespace {

constexpr TColor red = 0x0000FF;
constexpr TColor markGrey = 160 | (160 << 8) | (160 << 16);

} // namespace

TposterPanel::TposterPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, 300, gp(200));
    withBackground = true;
    colour = dlgColour;
}

TposterPanel::~TposterPanel() = default;

bool TposterPanel::updatePoster() {
    lasterror.clear();
    boxes.clear();
    if (!root)
        return false;
    TPrint& p = r_print::ensurePrint();
    pd.posterwidth = root->widthmm();
    pd.posterHeight = root->heightmm();
    pd.maxpagewidthmm = p.paperWidth();
    pd.maxpageHeightmm = p.paperHeight();
    if (!pd.getDefaults()) {
        lasterror = pd.lasterror;
        // The old split has to go together with the screen rectangles, since paint looks up
        // pd.boxes by their index. The message kept in lasterror also stops paint from trying
        // again at each repaint.
        pd.boxes.clear();
        pd.fcount = 0;
        updateButtons();
        invalidate();
        return false;
    }
    // The page fitted into the panel in its proportions.
    const double a = pd.posterwidth / pd.posterHeight;
    const double room = width() - gp(20);
    int32_t pw = 0;
    int32_t ph = 0;
    // The tighter direction sets the scale. If gp changes nothing, a 300 by 200 panel has room
    // 280: a 210 by 297 page is limited by height and becomes 139 by 196 pixels, while a 1000 by
    // 500 page is limited by width and becomes 280 by 140.
    if (room >= height() * a) {
        ph = height() - gp(4);
        pw = rnd(ph * a);
    } else {
        pw = rnd(room);
        ph = rnd(room / a);
    }
    ppmm = pw / pd.posterwidth;
    const int32_t left = (width() - pw) / 2;
    const int32_t top = (height() - ph) / 2;
    // The extra pixel makes up for the right and bottom edges being exclusive. Sheet heights are
    // counted from the page's bottom and so are turned over below: at 0.28 pixels per mm on a page
    // 500 high, a top at 250 lands 70 pixels under box.top.
    box = TRect{left, top, left + pw + 1, top + ph + 1};
    for (const paneRec& b : pd.boxes)
        boxes.push_back(TRect{rnd(box.left + b.left2 * ppmm),
                              rnd(box.top + (pd.posterHeight - b.top2) * ppmm),
                              rnd(box.left + b.right2 * ppmm) + 1,
                              rnd(box.top + (pd.posterHeight - b.bottom2) * ppmm) + 1});
    // A successful recalculation drops the user's choice of sheets and selects them all again.
    selectAll();
    return true;
}

void TposterPanel::captionAll() {
    if (!printBut)
        return;
    printBut->setCaption(word("page", "Print all") + " " + std::to_string(pd.fcount) + " " +
                         word("page", "sheets"));
    if (printBut->parent())
        printBut->setBoundsR(printBut->parent()->width() - gp(4), printBut->top());
}

void TposterPanel::updateButtons() {
    const bool all = pd.AllSelected();
    if (allBut)
        allBut->setEnabled(!all);
    if (noneBut)
        noneBut->setEnabled(pd.fcount > 0);
    // The caption follows the selection: the sheet count is named only when all are selected. The
    // button is placed again after each new caption to keep its right edge gp(4) from the
    // parent's.
    if (printBut) {
        if (!all) {
            printBut->setCaption(word("page", "Print selected sheets"));
            if (printBut->parent())
                printBut->setBoundsR(printBut->parent()->width() - gp(4), printBut->top());
        } else {
            captionAll();
        }
        printBut->setEnabled(pd.getSelCount() > 0);
    }
}

void TposterPanel::selectAll() {
    for (int32_t i = 0; i < pd.fcount; ++i)
        pd.setSel(i, true);
    updateButtons();
    invalidate();
}

void TposterPanel::deselectAll() {
    for (int32_t i = 0; i < pd.fcount; ++i)
        pd.setSel(i, false);
    if (allBut)
        allBut->setEnabled(pd.fcount > 0);
    if (noneBut)
        noneBut->setEnabled(false);
    if (printBut) {
        printBut->setCaption(word("page", "Print selected sheets"));
        printBut->setEnabled(false);
    }
    invalidate();
}

void TposterPanel::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    if (box.contains(TPoint{x, y}) && ppmm > 0) {
        setCursor(plat::ui::crHandPoint);
        // Pixels go back to millimetres, with y measured up from the bottom as pd expects. With
        // box.left 10, box.bottom 150 and ppmm 0.28, the point (150, 80) is 500 mm across and 250
        // mm up. The ppmm test above prevents a division by zero before the first layout.
        hit = pd.inPane((x - box.left) / ppmm, (box.bottom - y) / ppmm);
    } else {
        setCursor(plat::ui::crDefault);
        hit = -1;
    }
    if (hit >= 0 && hit != lastHit) {
        lastHit = hit;
        const std::string text =
            pd.getSel(hit) ? "click to de-select sheet " : "click to select sheet ";
        setHint(word("page", text + std::to_string(hit + 1)));
    } else if (hit < 0) {
        setHint("");
    }
}

void TposterPanel::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                             int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    // The click acts on the sheet found by the last mouse move. The upper bound guards against a
    // split that has shrunk since then.
    if (hit < 0 || hit >= pd.fcount)
        return;
    pd.setSel(hit, !pd.getSel(hit));
    updateButtons();
    // The hint was worded for the old state; forgetting the sheet makes the next move over it word
    // the hint anew.
    lastHit = -1;
    invalidate();
}

void TposterPanel::paint() {
    // The first paint with a page calculates the split, unless an attempt has already failed.
    if (root && boxes.empty() && pd.fcount == 0 && lasterror.empty())
        updatePoster();
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.pen().setWidth(1);
    c.pen().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.fillRect(box);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        c.brush().setColor(pd.boxes[i].selected ? 0xFFFFFF : (245 | (245 << 8) | (245 << 16)));
        c.fillRect(boxes[i]);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(box);
    if (root) {
        // Every box of the page but the sheet itself, as outlines: maps in blue.
        std::vector<Tpageitem*> items;
        auto walk = [&](auto&& self, Tpageitem& it) -> void {
            for (auto& ch : it.a) {
                items.push_back(ch.get());
                self(self, *ch);
            }
        };
        walk(walk, *root);
        for (Tpageitem* it : items) {
            c.pen().setColor(it->ftype == 3 ? 0xFF0000 : (220 | (220 << 8) | (220 << 16)));
            const int32_t l = rnd(box.left + it->getx() * ppmm);
            const int32_t t = rnd(box.top + it->gety() * ppmm);
            c.rectangle(l, t, rnd(l + it->widthmm() * ppmm), rnd(t + it->heightmm() * ppmm));
        }
    }
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(red);
    c.pen().setColor(red);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const TRect& r = boxes[i];
        c.pen().setWidth(pd.boxes[i].selected ? 2 : 1);
        c.rectangle(r);
        const std::string n = std::to_string(i + 1);
        c.textOut((r.left + r.right - c.textWidth(n)) / 2, (r.top + r.bottom - c.textHeight(n)) / 2,
                  n);
    }
    c.pen().setWidth(1);
    c.pen().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.font().setColor(0);
}

// Centres the sheet on the paper, in printer dots counted from the inside of the printer's
// margins. For paper 210 wide, a sheet 190 wide, a left margin of 5 and 10 dots per mm,
// target.left is (10 - 5) * 10 = 50. trim is the inner rectangle without the overlap: an overlap
// of 5 mm puts trim.left at 100. print must not be null here.
void TposterPanel::sheetRects(const paneRec& p, TRect& target, TRect& trim) const {
    const TPrint& pr = *print;
    const double dpm = pr.dotsPermm();
    const double w2 = p.right2 - p.left2;
    const double h2 = p.top2 - p.bottom2;
    target.left = rnd(((pr.paperWidth() - w2) / 2 - pr.leftmargin()) * dpm);
    target.top = rnd(((pr.paperHeight() - h2) / 2 - pr.topmargin()) * dpm);
    target.right = target.left + rnd(w2 * dpm);
    target.bottom = target.top + rnd(h2 * dpm);
    trim.left = target.left + rnd((p.left - p.left2) * dpm);
    trim.top = target.top + rnd((p.top2 - p.top) * dpm);
    trim.right = target.right - rnd((p.right2 - p.right) * dpm);
    trim.bottom = target.bottom - rnd((p.bottom - p.bottom2) * dpm);
}

// r is the bitmap's pixels per millimetre. With nothing selected the result is true and nothing is
// printed.
bool TposterPanel::PrintBitmap(plat::gfx::Bitmap& bm, double r) {
    lasterror.clear();
    TPrint& pr = r_print::ensurePrint();
    const int32_t d2 = rnd(2 * r);
    const int32_t d10 = rnd(10 * r);
    plat::gfx::DC source(&bm);
    const int32_t H = bm.height();
    for (int32_t i = 0; i < pd.fcount; ++i) {
        const paneRec p = pd.getItem(i);
        if (!p.selected)
            continue;
        // The sheet is drawn band by band: the same drawing for each, cut to its band.
        const auto drawSheet = [&](plat::gfx::Canvas& canvas) {
            plat::gfx::Canvas* c = &canvas;
            TRect target;
            TRect trim;
            sheetRects(p, target, trim);
            // The page's rows are counted from its top here, so the printed part's top edge is H
            // less its height above the page's bottom.
            const int32_t xs = rnd(p.left2 * r);
            // For a bitmap 5000 high at 10 pixels per mm, a sheet from 500 down to 250 mm takes
            // rows 0 to 2500.
            const int32_t ys = rnd(H - p.top2 * r);
            const int32_t xe = rnd(p.right2 * r);
            const int32_t ye = rnd(H - p.bottom2 * r);
            c->handle()->stretchBlt(target.left, target.top, target.width(), target.height(),
                                    &source, xs, ys, xe - xs, ye - ys, plat::gfx::SRCCOPY);
            c->pen().setColor(markGrey);
            c->pen().setWidth(1);
            c->pen().setStyle(plat::gfx::TPenStyle::psSolid);
            auto across = [&](int32_t y) {
                c->moveTo(target.left - d10, y);
                c->lineTo(target.left - d2, y);
                c->moveTo(target.right + d2, y);
                c->lineTo(target.right + d10, y);
            };
            auto down = [&](int32_t x) {
                c->moveTo(x, target.top - d10);
                c->lineTo(x, target.top - d2);
                c->moveTo(x, target.bottom + d2);
                c->lineTo(x, target.bottom + d10);
            };
            // Marks go only on edges that meet another sheet, one for the sheet's edge and one for
            // the trim edge. The first sheet of a two by two split gets them at the bottom and
            // right, and a single sheet gets none.
            if (p.rownum > 0) {
                across(target.top);
                across(trim.top);
            }
            if (!p.lastRow) {
                across(target.bottom);
                across(trim.bottom);
            }
            if (p.colnum > 0) {
                down(target.left);
                down(trim.left);
            }
            if (!p.lastCol) {
                down(target.right);
                down(trim.right);
            }
        };
        // The first failure ends the run; sheets sent before it are not taken back.
        if (!pr.printSheet(drawSheet)) {
            lasterror = pr.lasterror;
            return false;
        }
    }
    return true;
}

} // namespace qv
