/*
 * Shows the live layer's display options in check boxes, edits and a spacing list, and writes
 * changes straight into that layer. setlayer keeps the layer and calls doResize, which both places
 * the controls and fills them from it. The controls share one handler, doClick, which tells them
 * apart by address, stores the value and raises onChanged. Without a layer the page is still laid
 * out but clicks do nothing.
 */
#include "project/ToptionsPage.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/TstyleChoice.h"
#include "project/r_layerPages.h"

#include <cmath>
#include <string>
#include <utility>

namespace qv {

using namespace plat::ui;

namespace {

int32_t gp(double v) {
    return r_layers::pagePixels(v);
}
std::string word(const std::string& term) {
    // The qv:: is needed because the one-argument word here hides the other from an unqualified
    // call.
    return qv::word("live", term);
}

// The grid spacings offered, in metres; 0 lets the map choose.
const std::pair<const char*, int32_t> kSpacings[] = {
    {"10 km", 10000}, {"5 km", 5000}, {"2.5 km", 2500}, {"1 km", 1000},
    {"500 m", 500},   {"250 m", 250}, {"100 m", 100},   {"50 m", 50},
    {"25 m", 25},     {"10 m", 10},   {"5 m", 5},       {"1 m", 1}};

} // namespace

ToptionsPage::ToptionsPage(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    auto box = [this](const char* caption) {
        return r_layers::pageBox(*this, word(caption), {this, &ToptionsPage::doClick});
    };
    gridBox = box("Show grid");
    gridNumBox = box("Show grid numbers");
    centreBox = box("Show centre location");
    vBox = box("Show vertices");
    overlapBox = box("Highlight polygon overlaps in red");
    autoBox = box("Generate automatic sequential ID");
    auto edit = [this]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &ToptionsPage::doClick};
        // The ID edits start disabled; enableAuto opens them when automatic IDs are ticked.
        e->setEnabled(false);
        return e;
    };
    prefixEdit = edit();
    serialEdit = edit();
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("Grid colour"));
    colourBut->onSelect = {this, &ToptionsPage::doClick};
    stepBox = new TcomboBox(this);
    stepBox->setParent(this);
    stepBox->onClick = {this, &ToptionsPage::doClick};
    onResize = {this, &ToptionsPage::doResize};
}

ToptionsPage::~ToptionsPage() = default;

// A null layer is allowed: the controls are placed and keep what they last showed.
void ToptionsPage::setlayer(Tlayer* layer) {
    livelayer = layer;
    doResize(this);
}

// Refreshes the next number alone, from the layer; the other controls keep what they show.
void ToptionsPage::reenter() {
    if (livelayer)
        serialEdit->settext(std::to_string(livelayer->autoIDnext));
}

// Spacing, colour and numbers matter only with a grid, so they follow its box. The box must have
// its state before this is called.
void ToptionsPage::enableGrid() {
    const bool on = gridBox->checked();
    stepBox->setEnabled(on);
    colourBut->setEnabled(on);
    gridNumBox->setEnabled(on);
}

void ToptionsPage::enableAuto() {
    prefixEdit->setEnabled(autoBox->checked());
    serialEdit->setEnabled(autoBox->checked());
}

// Filling the controls again on a resize keeps stored changes, since doClick has already put them
// in the layer. Text in the number field that was not accepted as a number is replaced by the
// layer's number.
void ToptionsPage::doResize(plat::TObject*) {
    const int32_t x = gp(8);
    int32_t y = gp(8);
    gridBox->setBounds(x, y, gp(300), gp(20));
    // The list is filled once; a layout keeps what it holds and only moves the selection.
    if (stepBox->items().count() == 0) {
        // An item's id is the spacing itself, with 0 for automatic, so doClick can store the
        // selected id as the step.
        stepBox->add(word("automatic spacing"), 0);
        for (const auto& [text, id] : kSpacings)
            stepBox->add(text, id);
    }
    y += gp(20);
    stepBox->setBounds(x + gp(100), y, gp(180), gp(22));
    colourBut->setBounds(x + gp(288), y, gp(100), gp(22));
    y += gp(24);
    gridNumBox->setBounds(x + gp(100), y, gp(300), gp(20));
    y += gp(20);
    // If gp left measures unchanged, y would be 72 here, the four boxes would sit at 92, 112, 132
    // and 152, and the edits at 172.
    for (TcheckBox* b : {centreBox, vBox, overlapBox, autoBox}) {
        y += gp(20);
        b->setBounds(x, y, gp(400), gp(20));
    }
    y += gp(20);
    prefixEdit->setBounds(gp(100), y, gp(200), gp(20));
    serialEdit->setBounds(gp(390), y, gp(50), gp(20));
    if (!livelayer)
        return;
    gridBox->setchecked(livelayer->showGrid);
    const double step = livelayer->showgridstep;
    // The range test keeps the rounded step within 32 bits. A step of 2500.4 selects id 2500, "2.5
    // km".
    if (std::isfinite(step) && std::fabs(step) < 2e9)
        stepBox->setselid(static_cast<int32_t>(std::lround(step)));
    if (livelayer->layers)
        colourBut->setcoli(static_cast<TColor>(livelayer->layers->gridcolour));
    gridNumBox->setchecked(livelayer->showGridNum);
    centreBox->setchecked(livelayer->showCentre);
    vBox->setchecked(livelayer->styleChoice && livelayer->styleChoice->showVertices);
    overlapBox->setchecked(livelayer->showOverlaps);
    autoBox->setchecked(livelayer->autoId);
    prefixEdit->settext(livelayer->autoIDprefix);
    serialEdit->settext(std::to_string(livelayer->autoIDnext));
    // These two read the check boxes, so they come after the boxes have been set.
    enableGrid();
    enableAuto();
}

void ToptionsPage::doClick(plat::TObject* sender) {
    if (!livelayer)
        return;
    // Listeners are told the page itself for most changes and stepBox for those of the grid,
    // whichever grid control was used.
    plat::TObject* reported = this;
    if (sender == gridBox) {
        livelayer->showGrid = gridBox->checked();
        enableGrid();
        invalidate();
        reported = stepBox;
    } else if (sender == colourBut) {
        // A negative colour is not stored, as the unsigned field would turn it into a huge value.
        if (livelayer->layers && colourBut->getcolI() >= 0)
            livelayer->layers->gridcolour = static_cast<uint32_t>(colourBut->getcolI());
        reported = stepBox;
    } else if (sender == stepBox) {
        // With a negative id the layer keeps its last step.
        if (stepBox->getselId() >= 0)
            livelayer->showgridstep = stepBox->getselId();
        reported = stepBox;
    } else if (sender == gridNumBox) {
        livelayer->showGridNum = gridNumBox->checked();
        reported = stepBox;
    } else if (sender == centreBox) {
        livelayer->showCentre = centreBox->checked();
    } else if (sender == vBox) {
        if (livelayer->styleChoice)
            livelayer->styleChoice->showVertices = vBox->checked();
    } else if (sender == overlapBox) {
        livelayer->showOverlaps = overlapBox->checked();
    } else if (sender == autoBox) {
        livelayer->autoId = autoBox->checked();
        enableAuto();
        invalidate();
    } else if (sender == prefixEdit) {
        livelayer->autoIDprefix = prefixEdit->gettext();
    } else if (sender == serialEdit) {
        int32_t next = 0;
        // Text that does not convert leaves the layer's number as it was, though onChanged is
        // still raised.
        if (Tos::StrToInt(serialEdit->gettext(), next))
            livelayer->autoIDnext = next;
    } else {
        // An unknown sender changes nothing, so nothing is reported.
        return;
    }
    onChanged.raise(reported);
}

void ToptionsPage::paint() {
    // The base paints first, so that the captions drawn beside the controls end up on top.
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    r_layers::captionFont(c);
    r_layers::captionBeside(c, *stepBox, word("grid spacing"), true);
    r_layers::captionBeside(c, *prefixEdit, word("prefix"), true);
    r_layers::captionBeside(c, *serialEdit, word("next number"), true);
}

} // namespace qv
