/*
 * Edits the scale bar settings held in the bound box's scaledata. setP binds a box, fills the
 * lists on first use and shows the stored values. A choice in any control then arrives at doClick,
 * which tells the controls apart by sender, writes the value straight into scaledata and calls
 * changed(). The maximum list depends on the step, so a new step rebuilds it and writes a new
 * maximum along with it. The rows of the type list are painted by doDrawItem with the shared
 * scaleBar, which has to be set before samples appear.
 */
#include "page/panels/TscalePage.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TlistBox.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tpageitem.h"
#include "page/TscaleBar.h"
#include "page/panels/TfinishingPages.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Colors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

using plat::gfx::Canvas;
using print_panels::gp;

namespace {

// The steps offered, in metres, with their labels.
struct Tstep {
    // Doubles as the entry's id in the step list, so it must stay above 0: doClick takes an id of
    // 0 or less as nothing chosen.
    int32_t metres;
    const char* label;
};
constexpr Tstep kSteps[] = {{1, "1m"}, {10, "10m"}, {100, "100m"}, {1000, "1km"}, {10000, "10km"}};

// The bar types in the order the type list shows them.
constexpr int32_t kTypes[] = {4, 0, 1, 2, 3};

// The multiples of the step that the maximum list offers.
constexpr int32_t kMultiples[] = {2, 3, 4, 5, 10, 20, 30, 40, 50};

// The entry of the maximum list selected when the list had no position before.
constexpr int32_t kDefaultMaxIndex = 3;

// A length of whole metres within the list's id range, or -1.
int32_t listId(double metres) {
    // The finite test comes first because NaN passes the range comparisons. The 2e9 limit stays
    // below the int32_t maximum of 2147483647, which keeps the cast defined. A value of 100.0
    // gives 100; 0.3048 gives -1.
    if (!std::isfinite(metres) || metres < 0 || metres > 2e9 || metres != std::floor(metres))
        return -1;
    return static_cast<int32_t>(metres);
}

} // namespace

TscalePage::TscalePage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(360));
    scaleBox = new TlistBox(this);
    scaleBox->setParent(this);
    scaleBox->setItemHeight(gp(40));
    scaleBox->onDrawItem = {this, &TscalePage::doDrawItem};
    scaleBox->onClick = {this, &TscalePage::doClick};
    auto list = [this]() {
        auto* b = new TcomboBox(this);
        b->setParent(this);
        b->onClick = {this, &TscalePage::doClick};
        return b;
    };
    stepBox = list();
    maxBox = list();
    justifyBox = list();
    fontPanel = new TfontPanel(this);
    fontPanel->setParent(this);
    fontPanel->onchange = {this, &TscalePage::doClick};
    numericalBox = new TcheckBox(this);
    numericalBox->setParent(this);
    numericalBox->setCaption(word("print", "Show numerical scale"));
    numericalBox->setchecked(true);
    numericalBox->onClick = {this, &TscalePage::doClick};
    onResize = {this, &TscalePage::doResize};
}

void TscalePage::fill() {
    // Both setP and doResize come here, in either order; without the flag the second call would
    // add the entries again.
    if (filled_)
        return;
    filled_ = true;
    // The id carries the bar type. The number given as text is not painted, since doDrawItem draws
    // a sample in its place.
    for (const int32_t t : kTypes)
        scaleBox->add(std::to_string(t), t);
    for (const Tstep& s : kSteps)
        stepBox->add(s.label, s.metres);
    stepBox->setselid(100);
    // With step 100 the default position 3 picks the multiple 5, so the list starts at 500m.
    fillMax(100);
    maxBox->setIndex(kDefaultMaxIndex);
    // The ids 0, 2 and 6 are written to the box's justification unchanged, and showItem selects by
    // the same numbers.
    justifyBox->add(word("general", "left"), 0);
    justifyBox->add(word("general", "right"), 2);
    justifyBox->add(word("general", "centre"), 6);
}

// Step 100 gives 200m up to 5000m and step 1000 gives 2km up to 50km: the unit follows the step,
// not the entry. A step that listId rejects, or 0, leaves the list empty. The largest step
// offered, 10000, reaches 500000, well within int32_t.
void TscalePage::fillMax(double step) {
    maxBox->clear();
    const int32_t s = listId(step);
    if (s <= 0)
        return;
    const bool km = s >= 1000;
    for (const int32_t m : kMultiples) {
        const int32_t metres = m * s;
        const std::string label =
            km ? std::to_string(metres / 1000) + "km" : std::to_string(metres) + "m";
        maxBox->add(label, metres);
    }
}

void TscalePage::updateMax() {
    // Read before fillMax clears the list. What is kept is the position, not the length: with 400m
    // chosen at step 100, changing to step 1000 selects 4km.
    const int32_t at = maxBox->getIndex();
    fillMax(stepBox->getselId());
    maxBox->setIndex(at >= 0 ? at : kDefaultMaxIndex);
    if (fp && fp->scaledata && maxBox->getselId() > 0)
        fp->scaledata->max = maxBox->getselId();
}

void TscalePage::showItem() {
    if (!fp || !fp->scaledata)
        return;
    const TscaleData& d = *fp->scaledata;
    scaleBox->setItemID(d.option);
    // A step in other units, such as 0.3048, becomes -1 here and so matches none of the offered
    // steps.
    const int32_t step = listId(d.step);
    const bool known = std::any_of(std::begin(kSteps), std::end(kSteps),
                                   [step](const Tstep& s) { return s.metres == step; });
    if (known) {
        stepBox->setselid(step);
        fillMax(step);
        // The stored maximum when the list has it; otherwise nothing is selected and the
        // stored value stays.
        maxBox->setIndex(-1);
        maxBox->setselid(listId(d.max));
    } else {
        stepBox->setIndex(-1);
        fillMax(0);
    }
    justifyBox->setselid(d.justify);
}

void TscalePage::setP(Tpageitem* item) {
    fp = item;
    if (!fp || !fp->scaledata)
        return;
    // The entries must exist before showItem can select among them by id.
    fill();
    showItem();
    const TscaleData& d = *fp->scaledata;
    fontPanel->fontname = d.fontname;
    fontPanel->colour = d.colour;
    fontPanel->size = d.fontsizeMM;
    fontPanel->bold = d.bold;
    fontPanel->italic = d.italic;
    fontPanel->doResize();
    numericalBox->setchecked(d.showNumericScale);
    // The samples are drawn in the box's own colour, so a newly bound box needs them painted
    // again.
    scaleBox->invalidate();
    invalidate();
}

void TscalePage::doClick(plat::TObject* sender) {
    if (!fp || !fp->scaledata)
        return;
    TscaleData& d = *fp->scaledata;
    if (sender == scaleBox) {
        // A list with nothing selected returns here, as in the branches below, before changed()
        // can report an edit that did not happen.
        if (scaleBox->getItemId() < 0)
            return;
        d.option = scaleBox->getItemId();
    } else if (sender == stepBox) {
        if (stepBox->getselId() <= 0)
            return;
        d.step = stepBox->getselId();
        // Writes the maximum that goes with the new step, so the single changed() below covers
        // both values.
        updateMax();
    } else if (sender == maxBox) {
        if (maxBox->getselId() <= 0)
            return;
        d.max = maxBox->getselId();
    } else if (sender == justifyBox) {
        if (justifyBox->getselId() < 0)
            return;
        d.justify = justifyBox->getselId();
    } else if (sender == fontPanel) {
        d.colour = fontPanel->colour;
        d.fontname = fontPanel->fontname;
        // A size of 0.1 or less keeps the stored one, while the other font settings are still
        // taken over.
        if (fontPanel->size > 0.1)
            d.fontsizeMM = fontPanel->size;
        d.bold = fontPanel->bold;
        d.italic = fontPanel->italic;
        scaleBox->invalidate();
    } else if (sender == numericalBox) {
        d.showNumericScale = numericalBox->checked();
        scaleBox->invalidate();
    } else {
        return;
    }
    changed();
}

// Lays the controls out from top to bottom. Each position is worked out from the control placed
// before it, so the order of the calls matters.
void TscalePage::doResize(plat::TObject* /*sender*/) {
    const int32_t w = clientWidth();
    scaleBox->setBounds(gp(4), gp(20), std::max(w - gp(8), 1),
                        static_cast<int32_t>(std::size(kTypes)) * gp(40) + 4);
    const int32_t listLeft = w - gp(4) - gp(80);
    stepBox->setBounds(listLeft, scaleBox->top() + scaleBox->height() + gp(14), gp(80), gp(20));
    maxBox->setBounds(listLeft, stepBox->top() + gp(24), gp(80), gp(20));
    justifyBox->setBounds(listLeft, maxBox->top() + gp(24), gp(80), gp(20));
    fontPanel->setBounds(gp(4), justifyBox->top() + gp(40), std::max(w - gp(8), 1),
                         fontPanel->getheight());
    numericalBox->setBounds(gp(4), fontPanel->top() + fontPanel->height(),
                            numericalBox->getNwidth(), gp(16));
    // Gives the lists their entries even when no box has been bound yet.
    fill();
    if (fp)
        showItem();
    invalidate();
}

void TscalePage::doDrawItem(plat::ui::TWinControl* /*control*/, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    Canvas& c = scaleBox->canvas();
    const bool selected = (state & plat::ui::odSelected) != 0;
    const TColor ink = fp && fp->scaledata ? fp->scaledata->colour : 0;
    // The background is painted before the checks below, so a row is still cleared when there is
    // no drawer or no box.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(selected ? plat::ui::getSysColor(13) : 0xFFFFFF);
    c.pen().setColor(selected ? 0xFFFFFF : ink);
    c.fillRect(rect);
    if (!scaleBar || !fp || !fp->scaledata || index < 0 || index >= scaleBox->count())
        return;
    TscaleBar& bar = *scaleBar;
    // The step and maximum changed below belong to the drawer, so the box keeps its own. The
    // drawer is shared, which is why it is loaded afresh for each row.
    bar.assign(*fp->scaledata);
    // A bar 40 mm long at the sample scale of the step.
    double scale = 50000;
    // The length follows from maximum over scale: 2 m at 1:50, 20 m at 1:500, 200 m at 1:5000 and
    // 2000 m at 1:50000 all come to 0.04 m.
    if (bar.step == 1) {
        bar.max = 2;
        scale = 50;
    } else if (bar.step == 10) {
        bar.max = 20;
        scale = 500;
    } else if (bar.step == 100) {
        bar.max = 200;
        scale = 5000;
    } else {
        // Any other step, such as 10 km or one in miles, is shown by the 1 km sample.
        bar.step = 1000;
        bar.max = 2000;
    }
    const double P = os ? os->getppmm() : 96 / 25.4;
    // The type is the row's id, not its index: row 0 draws type 4.
    bar.Draw(c, scaleBox->getID(index), rect.left + gp(8), (rect.top + rect.bottom) / 2 - gp(12), 0,
             P, scale);
}

void TscalePage::paint() {
    TQVcontrol::paint();
    paintPageFace(*this);
    Canvas& c = canvas();
    const auto above = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        captionAbove(c, ctl, text);
    };
    above(*scaleBox, word("print", "scale bar type"));
    print_panels::captionLeftOf(c, *stepBox, word("print", "default step"));
    print_panels::captionLeftOf(c, *maxBox, word("print", "maximum"));
    print_panels::captionLeftOf(c, *justifyBox, word("print", "justification"));
    above(*fontPanel, word("print", "font"));
}

} // namespace qv
