/*
 * Tiles a rectangle with hexagons, triangles or rectangles and keeps the cells as closed polygons
 * in g, which both the preview and the save button read. The edits, shape boxes and save button
 * share one handler, doClick, which tries a new value, checks it and then has doGenerate rebuild
 * the whole grid. layoutOf holds the arithmetic for steps and counts, so the checks made
 * beforehand and the generation itself agree on the size of the grid. A change to a shape's
 * geometry therefore has to be made in both layoutOf and doGenerate.
 */
#include "utilities/pages/TgeneratePanel.h"

#include "utilities/pages/pages_p.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace qv {

namespace {

using pages::gp;
using pages::typedNumber;
using pages::uword;

constexpr int32_t kDrawing = 1;
const double kRoot3 = std::numbers::sqrt3;

// A count of columns or rows: truncated toward zero, none below 0.
int64_t countOf(double v) {
    if (!std::isfinite(v) || v <= 0)
        return 0;
    // The cap keeps the conversion defined, since a double beyond the range of int64_t must not be
    // cast to it.
    return static_cast<int64_t>(std::min(std::trunc(v), 1e15));
}

// The column and row steps and counts of each shape.
struct Layout {
    // c and r are the distances from one column or row to the next, gap included; n and m are the
    // numbers of columns and rows. The counts stay 0 when either step is not positive.
    double c = 0;
    double r = 0;
    int64_t n = 0;
    int64_t m = 0;
};

Layout layoutOf(int32_t option, double e, double h, double p, double W, double H) {
    Layout l;
    if (option == 0) {
        // A hexagon standing on a corner is e * sqrt(3) wide. Neighbours in the next row lie at 60
        // degrees, so the row step is the column step times sqrt(3) / 2, which gives the two terms
        // below.
        l.c = e * kRoot3 + p;
        l.r = kRoot3 * p / 2 + 1.5 * e;
        if (l.c > 0 && l.r > 0) {
            // With edge 100, no gap and an area of 1000 by 1000 the steps are 173.2 and 150, so
            // 1000 / 173.2 gives 5 columns and 950 / 150 gives 6 rows. The e / 2 taken off is the
            // height by which the last row sticks out beyond its step.
            l.n = countOf((W + p) / l.c);
            l.m = countOf((H - e / 2) / l.r);
        }
    } else if (option == 1) {
        l.c = kRoot3 * p / 2 + e / 2;
        l.r = e * kRoot3 / 2 + 1.5 * p;
        if (l.c > 0 && l.r > 0) {
            l.n = countOf((W + p / kRoot3) / l.c);
            l.m = countOf((H + p) / l.r);
        }
    } else {
        l.c = e + p;
        l.r = h + p;
        if (l.c > 0 && l.r > 0) {
            // The last cell needs no gap after it, hence the added p: edge 100 and gap 10 in a
            // width of 1000 give 1010 / 110, so 9 columns, which take up 980.
            l.n = countOf((W + p) / l.c);
            l.m = countOf((H + p) / l.r);
        }
    }
    return l;
}

} // namespace

TgeneratePanel::TgeneratePanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    g = std::make_unique<TgobArray>();
    auto box = [this](const char* caption, int32_t tagValue, bool checked) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->asRadio = true;
        b->setCaption(uword(caption));
        b->setchecked(checked);
        b->tag = tagValue;
        b->onClick = {this, &TgeneratePanel::doClick};
        return b;
    };
    hexBox = box("hexagonal cells", 0, true);
    triBox = box("triangular cells", 1, false);
    rectBox = box("rectangular cells", 2, false);
    auto edit = [this](const char* text) {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->delay = 250;
        // The text is set before the handler, so filling the edits cannot start doClick while
        // later controls are still null. The texts must match the initial values of the fields,
        // which are not read from here.
        e->settext(text);
        e->onChange = {this, &TgeneratePanel::doClick};
        return e;
    };
    xedit = edit("10000");
    yedit = edit("10000");
    widEdit = edit("1000");
    heiEdit = edit("1000");
    edgeEdit = edit("100");
    cellHeightEdit = edit("100");
    cellHeightEdit->setEnabled(false);
    gapedit = edit("0");
    std::bitset<256> types;
    types.set(kDrawing);
    saveBut = new TsaveFileButton(this, types, kDrawing, "generate");
    saveBut->setParent(this);
    saveBut->setCaption(uword("Save as"));
    saveBut->onResult = {this, &TgeneratePanel::doClick};
    // Must follow the creation of saveBut, which doGenerate enables.
    doGenerate(nullptr);
    setBounds(0, 0, gp(900), gp(600));
    doResize();
}

TgeneratePanel::~TgeneratePanel() {
    markDestroying();
}

void TgeneratePanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

bool TgeneratePanel::stepsPositive() const {
    // All three shapes are tested, not just the chosen one, so a later change of shape needs no
    // check of its own. With edge and cell height 100 a gap of -57 passes, but -58 is refused
    // because the triangle's column step would fall to about -0.23.
    for (int32_t shape = 0; shape < 3; ++shape) {
        const Layout l = layoutOf(shape, edge, cellheight, gap, wid, hei);
        if (!(l.c > 0) || !(l.r > 0))
            return false;
    }
    return true;
}

int64_t TgeneratePanel::cellCount() const {
    const Layout l = layoutOf(option, edge, cellheight, gap, wid, hei);
    // A count above kMaxCells is replaced by kMaxCells + 1, so the result is for comparing with
    // the limit, not for display: 3 columns and 5000000 rows give 3000003. For hexagons it is an
    // upper bound, as odd rows may hold one cell fewer.
    if (l.n > 0 && l.m > kMaxCells)
        return l.n * (kMaxCells + 1);
    if (l.m > 0 && l.n > kMaxCells)
        return l.m * (kMaxCells + 1);
    return l.n * l.m;
}

void TgeneratePanel::takeEdit(Tedit* ed) {
    double v = 0;
    if (!typedNumber(ed->gettext(), v))
        return;
    double* field = ed == xedit            ? &xc
                    : ed == yedit          ? &yc
                    : ed == widEdit        ? &wid
                    : ed == heiEdit        ? &hei
                    : ed == edgeEdit       ? &edge
                    : ed == cellHeightEdit ? &cellheight
                                           : &gap;
    if (field != &xc && field != &yc && field != &gap && v <= 0)
        return;
    const double before = *field;
    *field = v;
    // The value is already in its field, because both checks work on the fields, and is taken back
    // on refusal. The steps come first: a step of 0 or less gives a count of 0, which would pass
    // the second check.
    if (!stepsPositive()) {
        *field = before;
        return;
    }
    if (cellCount() > kMaxCells) {
        *field = before;
        message(uword("too many cells: at most") + " " + std::to_string(kMaxCells));
    }
}

void TgeneratePanel::doClick(plat::TObject* sender) {
    try {
        if (sender == saveBut) {
            if (saveBut->fname.empty())
                return;
            TwriteDra writer;
            if (!writer.write(*g, saveBut->fname)) {
                message(word("general", "The file could not be written") + ": " + saveBut->fname +
                        (writer.err.empty() ? "" : " (" + writer.err + ")"));
                return;
            }
            if (onDone)
                onDone();
            else
                r_edit::done();
            return;
        }
        if (auto* b = dynamic_cast<TcheckBox*>(sender)) {
            const int32_t before = option;
            option = static_cast<int32_t>(b->tag);
            if (cellCount() > kMaxCells) {
                option = before;
                message(uword("too many cells: at most") + " " + std::to_string(kMaxCells));
            }
            // All boxes are set again from option, so a refused shape loses its mark and the
            // previous one regains it.
            for (TcheckBox* other : {hexBox, triBox, rectBox})
                other->setchecked(other->tag == option);
            cellHeightEdit->setEnabled(option == 2);
            doGenerate(this);
            return;
        }
        if (auto* ed = dynamic_cast<Tedit*>(sender)) {
            takeEdit(ed);
            doGenerate(this);
        }
    } catch (const std::exception& e) {
        log(std::string("generate failed: ") + e.what());
        message(e.what());
    }
}

void TgeneratePanel::doGenerate(plat::TObject* sender) {
    g->clear();
    const double e = edge, p = gap, W = wid, H = hei, h = cellheight, s = kRoot3;
    const Layout l = layoutOf(option, e, h, p, W, H);
    if (l.c > 0 && l.r > 0 && l.n > 0 && l.m > 0 && l.n * l.m <= kMaxCells) {
        const auto n = static_cast<double>(l.n);
        const auto m = static_cast<double>(l.m);
        auto cell = [this](std::initializer_list<xyrec> ring) {
            Txyvalues xy(ring);
            // The first point is repeated to close the ring, so a hexagon is stored with 7 points.
            xy.push_back(xy.front());
            g->add(obPolygon, TpolyXyValues{std::move(xy)});
        };
        if (option == 0) {
            // n * c - p is the width of a row without the gap after its last cell. Five columns of
            // 173.2 take 866, so around a centre of 10000 the first cell starts at about 9567.
            const double x0 = xc - (n * l.c - p) / 2;
            double y = yc - (m * l.r + e / 2) / 2;
            for (int64_t i = 0; i < l.m; ++i) {
                const bool odd = i % 2 == 1;
                double x = x0 + (odd ? l.c / 2 : 0);
                int64_t cols = l.n;
                // Odd rows are shifted by half a step and lose their last cell when the width left
                // over is smaller than that shift. For a shift of 86.6, an area 1000 wide leaves
                // 134 and keeps 5 cells; one 900 wide leaves 34 and gets 4.
                if (odd && l.c / 2 > W - (n * l.c - p))
                    --cols;
                for (int64_t j = 0; j < cols; ++j) {
                    cell({{x, y + e / 2},
                          {x, y + 1.5 * e},
                          {x + e * s / 2, y + 2 * e},
                          {x + e * s, y + 1.5 * e},
                          {x + e * s, y + e / 2},
                          {x + e * s / 2, y}});
                    x += l.c;
                }
                y += l.r;
            }
        } else if (option == 1) {
            const double x0 = xc - (n * l.c - p / s) / 2;
            double y = yc - (m * l.r - p) / 2;
            for (int64_t i = 0; i < l.m; ++i) {
                for (int64_t j = 0; j < l.n; ++j) {
                    const double x = x0 + static_cast<double>(j) * l.c;
                    // Triangles alternate in direction along rows and columns. The inverted ones
                    // are moved by p / 2 in y, which together with the p * sqrt(3) / 2 in the
                    // column step makes the gap between slanted sides exactly p: for 10, offsets
                    // of 8.66 and 5.
                    if ((i + j) % 2 == 1)
                        cell({{x, y + e * s / 2 + p / 2},
                              {x + e, y + e * s / 2 + p / 2},
                              {x + e / 2, y + p / 2}});
                    else
                        cell({{x, y}, {x + e / 2, y + e * s / 2}, {x + e, y}});
                }
                y += l.r;
            }
        } else {
            const double x0 = xc - (n * e + (n - 1) * p) / 2;
            double y = yc - (m * h + (m - 1) * p) / 2;
            for (int64_t i = 0; i < l.m; ++i) {
                double x = x0;
                for (int64_t j = 0; j < l.n; ++j) {
                    cell({{x, y}, {x, y + h}, {x + e, y + h}, {x + e, y}});
                    x += e + p;
                }
                y += h + p;
            }
        }
    }
    g->updateBounds();
    saveBut->setEnabled(true);
    if (sender)
        invalidate();
}

void TgeneratePanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TgeneratePanel::doResize() {
    if (!saveBut)
        return;
    int32_t y = gp(8);
    for (TcheckBox* b : {hexBox, triBox, rectBox}) {
        b->setBounds(gp(8), y, b->width(), gp(16));
        y += gp(20);
    }
    for (Tedit* e : {xedit, yedit, widEdit, heiEdit, edgeEdit, cellHeightEdit, gapedit}) {
        e->setBounds(gp(120), y, gp(60), gp(20));
        y += gp(24);
    }
    saveBut->setBounds(gp(8), y, gp(100), gp(20));
}

void TgeneratePanel::paint() {
    TQVcontrol::paint();
    try {
        plat::gfx::Canvas& c = canvas();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        // labels and edits run in parallel, so a new edit needs its entry at the same place in
        // both.
        const char* labels[] = {"X ordinate of centre", "Y ordinate of centre", "width of area",
                                "height of area",       "length of cell edge",  "cell height",
                                "gap between cells"};
        const Tedit* edits[] = {xedit, yedit, widEdit, heiEdit, edgeEdit, cellHeightEdit, gapedit};
        for (size_t i = 0; i < 7; ++i) {
            const Tedit* e = edits[i];
            const std::string label = uword(labels[i]);
            const int32_t ty = e->top() + (e->height() - c.textHeight("Xg")) / 2;
            c.font().setColor(e->enabled() ? 0 : 0xC0C0C0);
            c.textOut(e->left() - gp(4) - c.textWidth(label), ty, label);
            c.textOut(e->left() + e->width() + gp(4), ty, "m");
        }
        c.font().setColor(0);
        const TRect area{gp(200), gp(8), width() - gp(8), height() - gp(8)};
        if (area.width() <= 0 || area.height() <= 0 || g->getcount() == 0)
            return;
        Tview view;
        view.box = area;
        view.centrex = xc;
        view.centrey = yc;
        const double gw = g->x2 - g->x1, gh = g->y2 - g->y1;
        // The larger ratio makes the whole grid fit, and 1.1 leaves a margin: a grid of 1000 by
        // 950 in an area of 500 by 500 pixels gives 1.1 * 2 = 2.2 units per pixel.
        view.setmp(1.1 * std::max(gw / area.width(), gh / area.height()));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xFFFFFF);
        for (int32_t i = 0; i < g->getcount(); ++i) {
            Tgob* gob = g->getItem(i);
            if (!gob || gob->xy.empty())
                continue;
            Tpoints pts;
            if (view.screenXY(gob->xy[0], pts) && pts.size() >= 3)
                c.polygon(pts);
        }
    } catch (const std::exception& e) {
        log(std::string("error ") + e.what());
    }
}

} // namespace qv
