/*
 * Two property pages that edit numbered style properties through sliders, combo boxes, colour
 * buttons and check boxes, one for the fill and its edge band and one for dots. When a page is
 * bound, showBinding calls updatevalues, which loads the controls from the properties. An edit
 * arrives at doClick, which picks the property by sender, stores the value and then calls changed.
 * Lengths are stored as whole hundredths, in metres when onGround is true and in millimetres
 * otherwise.
 */
#include "editors/TpolyPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TsliderLite.h"
#include "editors/r_styleEdit2_p.h"
#include "styles/TmicroArray.h"

namespace qv {

using r_styleEdit2::gp;
using r_styleEdit2::styles;

namespace {

// Fill types whose symbols may be trimmed at the boundary: symbols and the pictorial fills.
bool trimmable(int32_t fillType) {
    // Of the ids offered in fillLists, 9, 20, 21 and 23 to 26 pass, while the plain fills 0 and 1,
    // the hatches 2 to 7 and the dots 10 do not.
    return fillType == 9 || (fillType >= 20 && fillType <= 27);
}

} // namespace

TpolyPage::TpolyPage(plat::ui::TComponent* aowner) : TstylePropertyPage(aowner) {
    const plat::TNotifyEvent click{this, &TpolyPage::doClick};
    fillType = makeCombo(click, 16);
    addCaption(fillType, styles("Fill style"), Side::above);
    opacity = makeSlider(click, 0, 100, 0, 1, "%", false, styles("Opacity"), Side::above);
    fillColour = makeColourButton(click, styles("Fill colour"));
    edgeWidth =
        makeSlider(click, 0, 20, 1, 0.5, "mm", false, styles("Edge band width"), Side::above);
    edgeOpacity =
        makeSlider(click, 0, 100, 0, 1, "%", false, styles("Edge band opacity"), Side::above);
    edgeColour = makeColourButton(click, styles("Edge band colour"));
    gradedBox = makeBox(click, styles("Edge band graded"));
    outsideBox = makeBox(click, styles("Edge band outside"));
    trim = makeCombo(click);
    addCaption(trim, styles("symbol trimming at boundaries"), Side::left);
    for (TsliderLite* s : {opacity, edgeWidth, edgeOpacity})
        s->rightMargin = gp(40);
    // Set once the controls exist, because doResize uses them without a null check.
    onResize = {this, &TpolyPage::doResize};
    setBounds(0, 0, gp(320), gp(380));
}

TpolyPage::~TpolyPage() = default;

// Both updatevalues and doResize call this, and whichever comes first fills the lists. The flag
// keeps later calls from adding the entries again.
void TpolyPage::fillLists() {
    if (filled_)
        return;
    filled_ = true;
    // The ids are the values kept in property 601, so entries may change places here, but a
    // changed id would alter what a stored style means.
    static constexpr std::pair<int32_t, const char*> kFills[] = {
        {0, "empty fill"},
        {1, "solid fill"},
        {2, "left sloping hatch"},
        {3, "right sloping hatch"},
        {4, "diagonal cross hatch"},
        {5, "vertical hatch"},
        {6, "horizontal hatch"},
        {7, "cross hatch"},
        {10, "dots"},
        {20, "deciduous woodland"},
        {21, "coniferous woodland"},
        {23, "mixed woodland"},
        {24, "pasture"},
        {25, "rocks"},
        {26, "marsh"},
        {9, "symbols"},
    };
    for (const auto& [id, text] : kFills)
        fillType->add(styles(text), id);
    static constexpr std::pair<int32_t, const char*> kTrims[] = {
        {0, "trim symbols to boundary"},
        {1, "let symbols spill over boundary"},
        {2, "wholly contained symbols only"},
    };
    for (const auto& [id, text] : kTrims)
        trim->add(styles(text), id);
}

void TpolyPage::edgeUnits() {
    const bool ground = onGround();
    // The range changes before the position is set, so that a ground width such as 150 m is not
    // measured against the paper limit of 20.
    setRange(*edgeWidth, 0, ground ? 1000 : 20, 1, 0.5, ground ? "m" : "mm", ground, false);
    // Dividing by 100.0 keeps the fraction: a stored 250 gives 2.5, where integer division would
    // give 2.
    edgeWidth->setPos(getValue(610) / 100.0);
}

void TpolyPage::showBinding(bool /*entryBinding*/) {
    updatevalues();
}

void TpolyPage::emptyArray(TmicroArray* entries) {
    // Remembered, so that a later resize binds it once it holds entries.
    microArray = entries;
}

void TpolyPage::updatevalues() {
    // The combo boxes need their entries before an id can be selected in them, and the width
    // slider needs its range and unit before its value is loaded.
    fillLists();
    edgeUnits();
    loadCombo(*fillType, 601);
    trim->setselid(getValue(621));
    // The last argument is the divisor: opacity is stored in whole percent, whereas the edge width
    // below is stored in hundredths.
    loadSlider(*opacity, 602, 1);
    loadColour(*fillColour, 603);
    loadSlider(*edgeWidth, 610, 100);
    loadSlider(*edgeOpacity, 613, 1);
    loadColour(*edgeColour, 611);
    loadBox(*gradedBox, 614);
    loadBox(*outsideBox, 615);
    updateButtons();
}

void TpolyPage::updateButtons() {
    const bool various = isVarious(601);
    const int32_t type = getValue(601);
    // With mixed fill types there is no single type to judge by, so these two controls keep the
    // state they had. The trimming list below is disabled instead.
    if (!various) {
        enable(opacity, type != 0);
        enable(fillColour, type != 0);
    }
    // The slider's unit text tells which mode it was last set up for, so a switch between paper
    // and ground is noticed here and the range is set again.
    if ((edgeWidth->units == "m") != onGround())
        edgeUnits();
    // Zero width counts as having no edge band, so the band's other settings are disabled.
    const bool edge = getValue(610) > 0;
    for (plat::ui::TControl* c :
         std::initializer_list<plat::ui::TControl*>{edgeOpacity, edgeColour, gradedBox, outsideBox})
        enable(c, edge);
    enable(trim, !various && trimmable(type));
    invalidate();
}

void TpolyPage::doClick(plat::TObject* sender) {
    if (sender == fillType) {
        setValue(601, fillType->getselId());
        updateButtons();
        // Property 601 already holds the new type here, so a handler can read it; changed is
        // called afterwards.
        onFillChange.raise(this);
    } else if (sender == edgeWidth) {
        // When the width is not taken, the slider goes back to the stored value and the early
        // return skips changed.
        if (!setHundredths(610, edgeWidth->getPos())) {
            edgeWidth->setPos(getValue(610) / 100.0);
            return;
        }
        updateButtons();
    } else if (sender == opacity) {
        setValue(602, opacity->getPosi());
    } else if (sender == fillColour) {
        setValue(603, static_cast<int32_t>(fillColour->getcolI()));
    } else if (sender == edgeOpacity) {
        setValue(613, edgeOpacity->getPosi());
    } else if (sender == edgeColour) {
        setValue(611, static_cast<int32_t>(edgeColour->getcolI()));
    } else if (sender == gradedBox) {
        setValue(614, gradedBox->checked() ? 1 : 0);
    } else if (sender == outsideBox) {
        setValue(615, outsideBox->checked() ? 1 : 0);
    } else if (sender == trim) {
        setValue(621, trim->getselId());
    } else {
        // An unknown sender has stored nothing, so no change is reported.
        return;
    }
    changed();
    // Senders such as opacity do not pass through updateButtons, so the preview needs its repaint
    // from here. A preview box without width has nothing to show.
    if (previewBox.width() > 0)
        invalidate();
}

// Lays the rows out from the top, with y as the top of the next row and capH left free above it
// where captions sit over the controls. Taking gp(n) as n, fillType starts at 24, the fill colour
// row at 70 and the edge width row at 130.
void TpolyPage::doResize(plat::TObject* /*sender*/) {
    fillLists();
    const int32_t m = gp(8);
    const int32_t W = clientWidth();
    const int32_t H = clientHeight();
    const int32_t half = W / 2;
    const int32_t rowH = gp(24);
    const int32_t capH = gp(16);
    int32_t y = m + capH;
    fillType->setBounds(m, y, W - 2 * m, gp(22));
    y += gp(22) + m + capH;
    fillColour->setBounds(m, y, half - 2 * m, rowH);
    opacity->setBounds(half, y, half - m, rowH);
    y += rowH + gp(20) + capH;
    // By now y has moved past the gap and the caption of the next row. Taking both off again gives
    // the bottom of the fill colour row: 130 - 16 - 20 = 94.
    separator1_ = y - capH - gp(20);
    edgeWidth->setBounds(m, y, half - 2 * m, rowH);
    edgeOpacity->setBounds(half, y, half - m, rowH);
    y += rowH + m;
    edgeColour->setBounds(m, y, half - 2 * m, rowH);
    gradedBox->setBounds(half, y, gradedBox->width(), gradedBox->height());
    outsideBox->setBounds(half, y + gradedBox->height() + gp(2), outsideBox->width(),
                          outsideBox->height());
    separator2_ = edgeColour->top() + rowH + gp(6);
    y = outsideBox->top() + outsideBox->height() + gp(12);
    trim->setBounds(half, y, half - m, gp(22));
    placePreview(TRect{gp(12), trim->top() + gp(30), W - gp(12), H - gp(12)});
    if (microArray && microArray->getcount() > 0)
        setMicroArray(microArray);
}

void TpolyPage::paint() {
    // The base page paints first, so that the separators and the preview land on top of it.
    TstylePropertyPage::paint();
    paintSeparator(separator1_);
    paintSeparator(separator2_);
    paintPreview();
}

// ---- dots

TdotPage::TdotPage(plat::ui::TComponent* aowner) : TstylePropertyPage(aowner) {
    const plat::TNotifyEvent click{this, &TdotPage::doClick};
    const auto general = [](const char* term) { return styleWord("general", term); };
    dotColour = makeColourButton(click, general("Colour"));
    size = makeSlider(click, 0.1, 25, 2, 0.05, "mm", true, general("size"));
    spacing = makeSlider(click, 0.5, 100, 1, 0.1, "mm", true, general("spacing"));
    spaceRandom = makeSlider(click, 0, 100, 0, 1, "%", false, general("spacing randomness"));
    sizeRandom = makeSlider(click, 0, 100, 0, 1, "%", false, general("size randomness"));
    squareBox = makeBox(click, styles("Square spacing"));
    polygonalBox = makeBox(click, styles("Polygonal dots"));
    solidBox = makeBox(click, styles("...with solid fill"));
    for (TsliderLite* s : {size, spacing, spaceRandom, sizeRandom})
        s->rightMargin = gp(40);
    onResize = {this, &TdotPage::doResize};
    setBounds(0, 0, gp(320), gp(260));
}

TdotPage::~TdotPage() = default;

void TdotPage::showBinding(bool /*entryBinding*/) {
    updatevalues();
}

void TdotPage::updatevalues() {
    // The unit text follows the binding while the stored number stays in hundredths, so 150 reads
    // as 1.5 m or 1.5 mm.
    const std::string units = onGround() ? "m" : "mm";
    size->units = units;
    spacing->units = units;
    loadColour(*dotColour, 605);
    loadSlider(*size, 606, 100);
    loadSlider(*spacing, 609, 100);
    // The two randomness percentages are also kept in hundredths, unlike the opacities of the fill
    // page, so 50 % is stored as 5000.
    loadSlider(*spaceRandom, 608, 100);
    loadSlider(*sizeRandom, 607, 100);
    loadBox(*squareBox, 620);
    // One property drives two boxes: 0 clears both, 1 ticks polygonalBox and 2 ticks both. Mixed
    // values mark both as various and leave solidBox enabled or disabled as it was.
    const bool various = isVarious(622);
    polygonalBox->setVarious(various);
    solidBox->setVarious(various);
    if (!various) {
        const int32_t p = getValue(622);
        polygonalBox->setchecked(p > 0);
        solidBox->setchecked(p == 2);
        enable(solidBox, p > 0);
    }
}

void TdotPage::doClick(plat::TObject* sender) {
    if (sender == dotColour) {
        setValue(605, static_cast<int32_t>(dotColour->getcolI()));
    } else if (sender == size || sender == spacing || sender == spaceRandom ||
               sender == sizeRandom) {
        auto* s = static_cast<TsliderLite*>(sender);
        // These pairs must match the ones loaded in updatevalues, or a slider would overwrite
        // another slider's property.
        const int32_t code = s == size ? 606 : s == spacing ? 609 : s == spaceRandom ? 608 : 607;
        if (!setHundredths(code, s->getPos())) {
            s->setPos(getValue(code) / 100.0);
            return;
        }
    } else if (sender == squareBox) {
        setValue(620, squareBox->checked() ? 1 : 0);
    } else if (sender == polygonalBox || sender == solidBox) {
        const bool polygonal = polygonalBox->checked();
        // A tick left in solidBox does not count while polygonalBox is off, so the value is then 0
        // and not 2.
        setValue(622, !polygonal ? 0 : solidBox->checked() ? 2 : 1);
        enable(solidBox, polygonal);
    } else {
        return;
    }
    changed();
}

void TdotPage::doResize(plat::TObject* /*sender*/) {
    const int32_t m = gp(8);
    const int32_t W = clientWidth();
    const int32_t rowH = gp(24);
    const int32_t left = gp(120);
    int32_t y = m;
    dotColour->setBounds(m, y, gp(150), rowH);
    y += rowH + m;
    for (TsliderLite* s : {size, spacing, spaceRandom, sizeRandom}) {
        // Taking gp(n) as n, a page 320 wide gives sliders of 320 - 120 - 8 = 192. On a narrow
        // page the width stops at 60 instead of going negative.
        s->setBounds(left, y, std::max(gp(60), W - left - m), rowH);
        y += rowH + gp(4);
    }
    y += gp(4);
    squareBox->setBounds(m, y, squareBox->width(), squareBox->height());
    y += squareBox->height() + gp(4);
    polygonalBox->setBounds(m, y, polygonalBox->width(), polygonalBox->height());
    y += polygonalBox->height() + gp(2);
    // The indent marks this box as dependent on polygonalBox above it.
    solidBox->setBounds(m + gp(20), y, solidBox->width(), solidBox->height());
}

} // namespace qv
