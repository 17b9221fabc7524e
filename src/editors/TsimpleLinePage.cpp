/*
 * Builds and runs the property page for one line of a style, where the property group passed to
 * the constructor decides which controls exist. When an entry is bound, showBinding() sets ranges
 * and layout, updatevalues() copies the stored properties into the controls, and updateButtons()
 * disables what the chosen line type or effect does not use. In the other direction doClick()
 * receives the controls' events, writes the property and reports the change. Controls that a group
 * lacks stay null, so shared code has to test the pointer or the group first. doResize() also
 * records the separator positions that paint() draws.
 */
#include "editors/TsimpleLinePage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "controls/r_edit.h"
#include "editors/r_styleEdit2_p.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

namespace qv {

using r_styleEdit2::gp;
using r_styleEdit2::styles;

namespace {

constexpr int32_t kNoLine = 19;

// Items are appended, so two calls on one combo box build a joint list, as happens for the
// effects. The id is what doClick() stores as the property value, so it must not be renumbered.
void fill(TcomboBox& c, std::initializer_list<std::pair<int32_t, const char*>> items) {
    for (const auto& [id, text] : items)
        c.add(styles(text), id);
}

} // namespace

// The result also answers isEdge(), where 0 means a group without an effect. The effect's other
// properties lie at fixed distances: +1 size, +2 spacing, +3 randomness, +5 opacity, +6 colour.
// For group 12000 the opacity is thus 15901 + 5 = 15906.
int32_t TsimpleLinePage::effectCode() const {
    switch (group) {
    case 12000:
        return 15901;
    case 13000:
        return 16901;
    case 14000:
        return 17901;
    default:
        return 0;
    }
}

TsimpleLinePage::TsimpleLinePage(plat::ui::TComponent* aowner, int32_t agroup)
    : TstylePropertyPage(aowner), group(agroup) {
    const plat::TNotifyEvent click{this, &TsimpleLinePage::doClick};
    const char* title = group == 2000    ? "Hatch line style"
                        : group == 3000  ? "Second hatch line style"
                        : group == 14000 ? "Centre line style"
                        : group == 12000 ? "Right line style"
                        : group == 13000 ? "Left line style"
                                         : "Line style";
    lineType = makeCombo(click);
    fill(*lineType, {{19, "no line"},
                     {20, "solid line"},
                     {21, "dashed line"},
                     {23, "dot dash line"},
                     {24, "dot dot dash line"}});
    addCaption(lineType, styles(title), Side::above);
    lineColour = makeColourButton(click, styles("Colour"));
    // The ranges in millimetres are repeated in doUnits(), which restores them when ground units
    // are switched off, so both places must agree.
    width = makeSlider(click, 0.1, 5, 2, 0.05, "mm", false, styles("Width"));
    dash = makeSlider(click, 0.5, 10, 1, 0.1, "mm", false, styles("Dash"));
    dot = makeSlider(click, 0.5, 5, 1, 0.1, "mm", false, styles("Dot"));
    gap = makeSlider(click, 0.5, 10, 1, 0.1, "mm", false, styles("Gap"));
    if (isHatch()) {
        spacing = makeSlider(click, 1, 10, 1, 0.1, "mm", false, styles("Spacing"));
    }
    if (isHatch() || group == 10000) {
        opacity = makeSlider(click, 0, 100, 0, 1, "%", false, styles("Opacity"));
    }
    if (group == 10000) {
        backBox = makeBox(click, styles("With background line"));
        extraWidth = makeSlider(click, 0, 5, 1, 0.1, "mm", false, styles("Extra width"));
        backColour = makeColourButton(click, styles("Background colour"));
        // Both ends offer the same shapes. The item "none" must stay first, since updateButtons()
        // takes an index above 0 to mean that the end has a size to set.
        const std::initializer_list<std::pair<int32_t, const char*>> ends = {
            {0, "none"},        {1, "blob"},         {2, "ring"},      {3, "arrow"},
            {4, "squat arrow"}, {5, "medium arrow"}, {6, "fine arrow"}};
        startEnd = makeCombo(click);
        fill(*startEnd, ends);
        addCaption(startEnd, styles("Line start end"), Side::above);
        startSize = makeSlider(click, 1, 15, 1, 0.2, "mm", false, styles("Size"));
        finishEnd = makeCombo(click);
        fill(*finishEnd, ends);
        addCaption(finishEnd, styles("Line finish end"), Side::above);
        finishSize = makeSlider(click, 1, 15, 1, 0.2, "mm", false, styles("Size"));
        symbolsBox = makeBox(click, styles("With symbols"));
        copyButton = new Tbutton(this);
        copyButton->setParent(this);
        copyButton->onClick = click;
    }
    if (isEdge()) {
        effect = makeCombo(click);
        fill(*effect,
             {{0, "none"}, {24, "lines"}, {26, "sloping line"}, {1, "zig-zag"}, {7, "hedge"}});
        if (group == 14000)
            fill(*effect, {{2, "diamonds"}, {28, "footsteps"}});
        else
            fill(*effect, {{22, "embankment"},
                           {29, "variable embankment"},
                           {20, "coloured band"},
                           {21, "feathered coloured band"}});
        effect->setIndex(0);
        addCaption(effect,
                   styles(group == 12000   ? "Right line effect"
                          : group == 13000 ? "Left line effect"
                                           : "Centre line effect"),
                   Side::above);
        effectColour = makeColourButton(click, styles("Colour"));
        effectSize = makeSlider(click, 0.6, 10, 1, 0.2, "mm", true, styles("Size"));
        effectSpacing = makeSlider(click, 0.6, 20, 1, 0.2, "mm", true, styles("Spacing"));
        randomness = makeSlider(click, 0, 100, 0, 1, "%", false, styles("Random"));
        effectOpacity = makeSlider(click, 0, 100, 0, 1, "%", false, styles("Opacity"));
    }
    for (TsliderLite* s : sliders())
        s->rightMargin = gp(44);
    // The handler is attached only now because doResize() uses the group's controls without
    // testing them for null.
    onResize = {this, &TsimpleLinePage::doResize};
    setBounds(0, 0, gp(340), gp(420));
}

TsimpleLinePage::~TsimpleLinePage() = default;

// Leaves out the sliders this group does not have, so callers need no null tests. A new slider
// must be added to this list as well.
std::vector<TsliderLite*> TsimpleLinePage::sliders() const {
    std::vector<TsliderLite*> out;
    for (TsliderLite* s : {width, dash, dot, gap, spacing, opacity, extraWidth, startSize,
                           finishSize, effectSize, effectSpacing, randomness, effectOpacity})
        if (s)
            out.push_back(s);
    return out;
}

// Ground units raise the upper limits, for example width from 5 mm to 100 m and dash from 10 mm to
// 200 m. showBinding() loads the values after the ranges are set.
void TsimpleLinePage::doUnits(bool on) {
    struct Range {
        TsliderLite* s;
        double min, paper, ground;
        int32_t decimals;
        double step;
    };
    // Opacity and randomness are missing here because a percentage is the same in both units.
    // Sliders the group lacks are null and are skipped below.
    const Range ranges[] = {
        {width, 0.1, 5, 100, 2, 0.05},   {dash, 0.5, 10, 200, 1, 0.1},
        {dot, 0.5, 5, 50, 1, 0.1},       {gap, 0.5, 10, 100, 1, 0.1},
        {spacing, 1, 10, 100, 1, 0.1},   {extraWidth, 0, 5, 50, 1, 0.1},
        {startSize, 1, 15, 150, 1, 0.2}, {finishSize, 1, 15, 150, 1, 0.2},
    };
    if (!on)
        for (TsliderLite* s : sliders())
            s->allowHigher = false;
    for (const Range& r : ranges)
        if (r.s)
            setRange(*r.s, r.min, on ? r.ground : r.paper, r.decimals, r.step, on ? "m" : "mm", on,
                     on);
    // Both effect sliders are created together, so one test covers them. Their minimum and step
    // change too: 0.6 and 0.2 on paper become 1 and 0.5 on the ground.
    if (effectSize) {
        setRange(*effectSize, on ? 1 : 0.6, on ? 500 : 10, 1, on ? 0.5 : 0.2, on ? "m" : "mm", true,
                 false);
        setRange(*effectSpacing, on ? 1 : 0.6, on ? 500 : 20, 1, on ? 0.5 : 0.2, on ? "m" : "mm",
                 true, false);
    }
}

void TsimpleLinePage::showBinding(bool entryBinding) {
    // Only an entry of its own sets the slider ranges; the others switch unit captions.
    if (entryBinding)
        doUnits(onGround());
    doResize(this);
    updatevalues();
}

// A scale of 100 marks lengths stored in hundredths, so a stored 150 shows as 1.5, while a scale
// of 1 marks whole percentages. Codes taken through code() move with the group; the literal ones
// belong to the line group alone.
void TsimpleLinePage::updatevalues() {
    loadCombo(*lineType, code(0));
    loadColour(*lineColour, code(7));
    const std::string units = onGround() ? "m" : "mm";
    for (TsliderLite* s : {width, dash, dot, gap, extraWidth})
        if (s)
            s->units = units;
    loadSlider(*width, code(1), 100);
    loadSlider(*dash, code(2), 100);
    loadSlider(*dot, code(4), 100);
    loadSlider(*gap, code(3), 100);
    if (spacing)
        loadSlider(*spacing, code(5), 100);
    if (opacity)
        loadSlider(*opacity, code(10), 1);
    if (group == 10000) {
        loadBox(*backBox, 10011);
        loadSlider(*extraWidth, 10006, 100);
        loadBox(*symbolsBox, 10012);
        // Mixed values give no single answer, so the tab then keeps the state it has.
        if (!isVarious(10012))
            symbolTabFollows(symbolsBox->checked());
        loadColour(*backColour, 10008);
        loadCombo(*startEnd, 11701);
        loadCombo(*finishEnd, 12201);
        loadSlider(*startSize, 11702, 100);
        loadSlider(*finishSize, 12202, 100);
    }
    if (isEdge()) {
        const int32_t e = effectCode();
        loadCombo(*effect, e);
        loadSlider(*effectSize, e + 1, 100);
        loadSlider(*effectSpacing, e + 2, 100);
        loadSlider(*randomness, e + 3, 1);
        loadSlider(*effectOpacity, e + 5, 1);
        loadColour(*effectColour, e + 6);
    }
    // This must come last, because updateButtons() reads the check boxes and combo boxes filled
    // above.
    updateButtons();
}

void TsimpleLinePage::updateButtons() {
    const int32_t t = isVarious(code(0)) ? kNoLine : getValue(code(0));
    const bool drawn = t != kNoLine;
    // These three ids are the broken line types, which use dash and gap. Only 23 and 24 contain
    // dots, so a plain dashed line (21) leaves the dot slider disabled.
    const bool dashed = t == 21 || t == 23 || t == 24;
    enable(width, drawn);
    enable(lineColour, drawn);
    if (opacity)
        enable(opacity, drawn);
    enable(dash, dashed);
    enable(gap, dashed);
    enable(dot, t == 23 || t == 24);
    if (group == 10000) {
        // The states form a chain, so the order matters: without a line the width is disabled,
        // which disables the box, which disables the background settings even if the box is
        // ticked.
        enable(backBox, width->enabled());
        const bool back = backBox->enabled() && backBox->checked();
        enable(extraWidth, back);
        enable(backColour, back);
        enable(startSize, startEnd->getIndex() > 0);
        enable(finishSize, finishEnd->getIndex() > 0);
    }
    if (isEdge()) {
        const int32_t f = effect->getselId();
        // Effect 0 is "none" and disables all the settings. The coloured band (20) keeps size,
        // opacity and colour but not spacing and randomness.
        const bool on = f != 0;
        enable(effectSize, on);
        enable(effectOpacity, on);
        enable(effectColour, on);
        enable(effectSpacing, on && f != 20);
        enable(randomness, on && f != 20);
    }
    invalidate();
}

void TsimpleLinePage::symbolTabFollows(bool on) {
    if (!symbolTab)
        return;
    symbolTab->enabled = on;
    if (Ttabs* strip = symbolTab->tabs())
        strip->redrawtabs();
}

// Each branch that writes a property goes on to changed() at the end. A length that is not
// accepted, a copy without a library to write to and an unknown sender return earlier, so no
// change is reported for them.
void TsimpleLinePage::doClick(plat::TObject* sender) {
    const int32_t e = effectCode();
    struct Hundredths {
        TsliderLite* s;
        int32_t code;
    };
    const Hundredths real[] = {
        {width, code(1)},    {dash, code(2)},        {dot, code(4)},     {gap, code(3)},
        {spacing, code(5)},  {extraWidth, 10006},    {startSize, 11702}, {finishSize, 12202},
        {effectSize, e + 1}, {effectSpacing, e + 2},
    };
    // The test of h.s matters because sender becomes null after a match and would then equal the
    // null sliders further down the table.
    for (const Hundredths& h : real)
        if (h.s && sender == h.s) {
            // If the length is not accepted, the slider returns to the stored value, converted
            // from hundredths: 250 becomes 2.5.
            if (!setHundredths(h.code, h.s->getPos())) {
                h.s->setPos(getValue(h.code) / 100.0);
                return;
            }
            if (h.s == width)
                enable(lineColour, width->getPos() > 0);
            // Null marks the event as handled, so the chain below is skipped but changed() is
            // still reached.
            sender = nullptr;
        }
    if (sender == nullptr) {
        // written above
    } else if (sender == lineType) {
        setValue(code(0), lineType->getselId());
        updateButtons();
    } else if (sender == lineColour) {
        setValue(code(7), static_cast<int32_t>(lineColour->getcolI()));
    } else if (opacity && sender == opacity) {
        setValue(code(10), opacity->getPosi());
    } else if (backBox && sender == backBox) {
        setValue(10011, backBox->checked() ? 1 : 0);
        updateButtons();
    } else if (backColour && sender == backColour) {
        setValue(10008, static_cast<int32_t>(backColour->getcolI()));
    } else if (startEnd && sender == startEnd) {
        setValue(11701, startEnd->getselId());
        updateButtons();
    } else if (finishEnd && sender == finishEnd) {
        setValue(12201, finishEnd->getselId());
        updateButtons();
    } else if (symbolsBox && sender == symbolsBox) {
        setValue(10012, symbolsBox->checked() ? 1 : 0);
        symbolTabFollows(symbolsBox->checked());
    } else if (copyButton && sender == copyButton) {
        if (!mli)
            return;
        // A library reached through mli is preferred, and the page's own ms is asked only when
        // that gives none.
        TmicroLibrary* set = mli->ms && mli->ms->microLibrary ? mli->ms->microLibrary.get()
                             : ms                             ? ms->microLibrary.get()
                                                              : nullptr;
        if (!set)
            return;
        if (isBorder())
            set->setAllBorders(*mli);
        else
            set->setAllLines(*mli);
        r_edit::done();
    } else if (effect && sender == effect) {
        setValue(e, effect->getselId());
        updateButtons();
    } else if (randomness && sender == randomness) {
        setValue(e + 3, randomness->getPosi());
    } else if (effectOpacity && sender == effectOpacity) {
        setValue(e + 5, effectOpacity->getPosi());
    } else if (effectColour && sender == effectColour) {
        setValue(e + 6, static_cast<int32_t>(effectColour->getcolI()));
    } else {
        return;
    }
    changed();
    if (group == 10000 || isEdge() || bm)
        invalidate();
}

void TsimpleLinePage::doResize(plat::TObject* /*sender*/) {
    const int32_t m = gp(8);
    const int32_t W = clientWidth();
    const int32_t H = clientHeight();
    const int32_t half = W / 2;
    const int32_t rowH = gp(24);
    const int32_t capH = gp(16);
    const int32_t label = gp(44);
    separators_.clear();
    int32_t y = m + capH;
    const int32_t colourW = gp(110);
    lineType->setBounds(m, y, W - 3 * m - colourW, gp(22));
    lineColour->setBounds(W - m - colourW, y, colourW, gp(22));
    y += gp(22) + m;
    // Places two sliders in one row with room for a label before each, and moves y down even if
    // one is null. With W = 340 and gp() leaving sizes unchanged, they span 52 to 162 and 214 to
    // 332.
    const auto pair = [&](TsliderLite* l, TsliderLite* r) {
        if (l)
            l->setBounds(m + label, y, half - 2 * m - label, rowH);
        if (r)
            r->setBounds(half + label, y, half - m - label, rowH);
        y += rowH + gp(4);
    };
    pair(width, dash);
    pair(dot, gap);
    if (isHatch())
        pair(opacity, spacing);
    separators_.push_back(y + gp(2));
    y += m;
    if (group == 10000) {
        const bool border = isBorder();
        opacity->setBounds(m + label, y, half - 2 * m - label, rowH);
        y += rowH + gp(4);
        backBox->setBounds(m, y, backBox->width(), backBox->height());
        y += backBox->height() + gp(4);
        extraWidth->setBounds(m + gp(70), y, half - 2 * m - gp(70), rowH);
        backColour->setBounds(half, y, half - m, rowH);
        y += rowH + m;
        // Visibility is set in both directions, because the same page may show a border now and a
        // line later.
        for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
                 startEnd, startSize, finishEnd, finishSize, symbolsBox})
            c->setVisible(!border);
        if (!border) {
            separators_.push_back(y - gp(4));
            y += capH;
            startEnd->setBounds(m, y, half - 2 * m, gp(22));
            finishEnd->setBounds(half, y, half - m, gp(22));
            y += gp(22) + gp(4);
            startSize->setBounds(m + label, y, half - 2 * m - label, rowH);
            finishSize->setBounds(half + label, y, half - m - label, rowH);
            y += rowH + m;
            separators_.push_back(y - gp(4));
            // y stays where it is, because the copy button shares this row.
            symbolsBox->setBounds(m, y, symbolsBox->width(), symbolsBox->height());
        }
        copyButton->setCaption(
            styleWord("style", border ? "Use these settings for all borders in the style set"
                                      : "Use these settings for all lines in the style set"));
        // Beside a line's symbols box the button leaves 120 free: with W = 340 it is 204 wide and
        // starts at 128. A border has no such box, so the button fills the row.
        const int32_t bw = border ? W - 2 * m : W - 2 * m - gp(120);
        copyButton->setBounds(border ? m : W - m - bw, y, bw, gp(22));
        copyButton->setVisible(asStyleset);
        y += gp(22) + m;
    }
    if (isEdge()) {
        y += capH;
        effect->setBounds(m, y, W - 3 * m - colourW, gp(22));
        effectColour->setBounds(W - m - colourW, y, colourW, gp(22));
        y += gp(22) + m;
        pair(effectSize, effectSpacing);
        pair(randomness, effectOpacity);
    }
    const int32_t edge = group == 10000 ? gp(8) : gp(12);
    // The preview takes the remaining height, so it alone follows the height of the page.
    placePreview(TRect{edge, y, W - edge, H - edge});
}

void TsimpleLinePage::paint() {
    TstylePropertyPage::paint();
    for (int32_t y : separators_)
        paintSeparator(y);
    if (group == 10000 || isEdge() || bm)
        paintPreview();
}

} // namespace qv
