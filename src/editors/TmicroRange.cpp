/*
 * Edits a whole array of styles through one tabbed panel, using "unchanged" or mixed as the
 * starting state. setma resets the remembered fields, reads what the styles have in common and
 * picks the tab for their object type; showTab then copies the fields into controls that several
 * tabs share. User input comes back through doClick, which stores it in the fields, applies it to
 * the array under a numeric property code and ends in written. The loading_ flag separates the two
 * directions: while it is set, control events are ignored, so filling the controls does not write
 * to the styles.
 */
#include "editors/TmicroRange.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "controls/TwordWrapLite.h"
#include "editors/TstylePropertyPage.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/r_fancyStyle.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cmath>

namespace qv {

using r_styleEdit2::gp;
using r_styleEdit2::styles;

namespace {

// Packs to 0xC8DCC8, a pale green. The slider and the check boxes are given the same colour so
// that they blend into the panel.
constexpr TColor kBack = 200 | (220 << 8) | (200 << 16);
constexpr int32_t kMaxStyleNumber = 99999;

// Covers the six hatch entries of kFills, ids 2 to 7. It decides whether the Hatch tab is enabled
// and whether a spacing belongs to the hatch or to the symbols; -1 (unchanged or mixed) is not a
// hatch.
bool hatchFill(int32_t f) {
    return f >= 2 && f <= 7;
}
// The fills that enable the Symbol tab for polygons. Id 10, dots, is in neither this set nor
// hatchFill, so choosing it leaves both the Hatch and the Symbol tab disabled.
bool symbolFill(int32_t f) {
    return f == 9 || (f >= 20 && f <= 26);
}
// Line types with dashes, for which the dash and gap edits are enabled. An unchanged or mixed type
// is -1 and so keeps them disabled.
bool dashed(int32_t t) {
    return t >= 21 && t <= 24;
}
std::string twoDecimals(double v) {
    // Negative means unchanged, and it is shown as a blank edit instead of "-1.00".
    if (v < 0)
        return {};
    // Without the os object the UK format is used; writeSizes makes the same choice when it
    // parses, so a text is read back by the rules that formatted it.
    return os ? os->DoubleToStr(2, v) : Tos::DoubleToStrUK(2, v);
}

} // namespace

TmicroRange::TmicroRange(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), ww(std::make_unique<TwordWrapLite>()) {
    colour = kBack;
    withBackground = true;
    // One handler serves the tabs and all the input controls. doClick tells them apart by
    // comparing the sender with the member pointers, so a new control needs both this event and a
    // branch there.
    const plat::TNotifyEvent click{this, &TmicroRange::doClick};
    tabs = new Ttabs(this);
    tabs->setParent(this);
    nameT = tabs->add(styles("Name"), 6);
    fillT = tabs->add(styles("Fill"), 1);
    hatchT = tabs->add(styles("Hatch"), 2);
    lineT = tabs->add(styles("Line"), 3);
    symbolT = tabs->add(styles("Symbol"), 4);
    textt = tabs->add(styles("Text object"), 5);
    tabs->onTab = click;
    const auto combo = [this, &click]() {
        auto* c = new TcomboBox(this);
        c->setParent(this);
        c->onChange = click;
        return c;
    };
    fillStyleBox = combo();
    linestylebox = combo();
    symbolStyleBox = combo();
    symbolStyleBox->setItemHeight(gp(24));
    symbolStyleBox->onDrawItem = {this, &TmicroRange::dodrawItem};
    // -1 is the unchanged state of a colour button. writeColours turns any negative selection back
    // into -1, so a button the user has not touched does not supply a colour.
    for (TcolourButton** b : {&fillMinBut, &fillMaxBut}) {
        *b = new TcolourButton(this);
        (*b)->setParent(this);
        (*b)->withNoColour = true;
        (*b)->setcoli(-1);
        (*b)->onSelect = click;
    }
    fillMinBut->fcaption = styles("Start colour") + "  ";
    fillMinBut->setCaption(fillMinBut->fcaption);
    fillMaxBut->fcaption = styles("Finish colour") + "  ";
    fillMaxBut->setCaption(fillMaxBut->fcaption);
    opacityBox = new TsliderLite(this);
    opacityBox->setParent(this);
    opacityBox->units = "%";
    opacityBox->min = 0;
    opacityBox->max = 100;
    opacityBox->backColour = kBack;
    opacityBox->onChange = click;
    for (Tedit** e : {&widthMinEdit, &widthMaxEdit, &spaceMinEdit, &spaceMaxEdit, &dashMinEdit,
                      &dashMaxEdit, &gapMinEdit, &gapMaxEdit, &sizeMinEdit, &sizeMaxEdit, &nameedit,
                      &numMinEdit, &numMaxEdit}) {
        *e = new Tedit(this);
        (*e)->setParent(this);
        (*e)->onChange = click;
    }
    numMinEdit->numeric = 2;
    numMaxEdit->numeric = 2;
    // Hooked up after the controls exist, because doResize uses nearly all of them without a null
    // check.
    onResize = {this, &TmicroRange::doResize};
    setBounds(0, 0, gp(440), gp(560));
    // Comes last because a tab event leads through doClick to showTab, which touches the boxes,
    // edits and buttons made above.
    tabs->setSel(fillT);
}

// Clears the resize and tab events so that neither can call back into doResize or doClick while
// the panel is being torn down.
TmicroRange::~TmicroRange() {
    markDestroying();
    onResize = {};
    if (tabs)
        tabs->onTab = {};
}

// Returns the value all the styles share, or -1 if they differ or there are none. Fill types 2, 2
// and 5 give -1, so the fill box shows "unchanged" and the Hatch tab stays disabled.
int32_t TmicroRange::common(int32_t code) const {
    if (!fma || fma->getcount() == 0)
        return -1;
    const int32_t v = fma->getItem(0)->getvalue(code);
    for (const TmicroLibraryItem* e : fma->a)
        if (e->getvalue(code) != v)
            return -1;
    return v;
}

Ttab* TmicroRange::current() const {
    return tabs->selected();
}

void TmicroRange::choose(TcomboBox& box, int32_t id) {
    if (id < 0)
        box.setIndex(0);
    else
        box.setselid(id);
}

int32_t TmicroRange::chosen(const TcomboBox& box) {
    // Tested by position, not by id, because "unchanged" and "empty fill" both carry id 0. A box
    // with nothing selected has a negative index and also counts as unchanged.
    const int32_t i = box.getIndex();
    return i <= 0 ? -1 : box.getID(i);
}

// Fill 9 is the polygon fill that lets the user pick a symbol. Fills 20 to 26 open the Symbol tab
// as well, for colour, size and spacing, but the symbol box stays hidden.
bool TmicroRange::polygonSymbols() const {
    return obType == 6 && fillType == 9;
}

void TmicroRange::fillFillList() {
    // doResize calls this on every resize, so the flag keeps the entries from being added again.
    if (fillListFilled_)
        return;
    fillListFilled_ = true;
    // The order is the order on screen, and "unchanged" must stay first because choose and chosen
    // treat index 0 as no choice. The ids are the values written under code 601.
    static constexpr std::pair<const char*, int32_t> kFills[] = {
        {"unchanged", 0},
        {"empty fill", 0},
        {"solid fill", 1},
        {"left sloping hatch", 2},
        {"right sloping hatch", 3},
        {"diagonal cross hatch", 4},
        {"vertical hatch", 5},
        {"horizontal hatch", 6},
        {"cross hatch", 7},
        {"dots", 10},
        {"deciduous woodland", 20},
        {"coniferous woodland", 21},
        {"mixed woodland", 23},
        {"pasture", 24},
        {"rocks", 25},
        {"marsh", 26},
        {"symbols", 9},
    };
    for (const auto& [text, id] : kFills)
        fillStyleBox->add(styles(text), id);
    choose(*fillStyleBox, fillType);
}

// The same box serves the Line and the Hatch tab, so the list is filled once, by whichever is
// shown first. The chosen id is written under 10000 for lines and 2000 for hatches.
void TmicroRange::fillLineList() {
    if (lineListFilled_)
        return;
    lineListFilled_ = true;
    static constexpr std::pair<const char*, int32_t> kLines[] = {
        {"unchanged", 0},    {"no line", 19},       {"solid line", 20},
        {"dashed line", 21}, {"dot dash line", 23}, {"dot dot dash line", 24},
    };
    for (const auto& [text, id] : kLines)
        linestylebox->add(styles(text), id);
    linestylebox->setIndex(0);
}

// Built once, when the Symbol tab is first shown, and not rebuilt later. The host therefore has to
// set ms before that, which for point styles means before setma, since setma opens this tab.
void TmicroRange::fillSymbolList() {
    if (symbolListFilled_)
        return;
    symbolListFilled_ = true;
    symbolStyleBox->add(styles("unchanged"), 0);
    if (ms && ms->fsymbols) {
        plat::TStringList names;
        ms->fsymbols->getSymbolNames(names, true, false);
        // The tag becomes the item id, which dodrawItem passes to getSymbol and doClick writes to
        // the styles.
        for (int32_t i = 0; i < names.count(); ++i)
            symbolStyleBox->add(names.strings(i), static_cast<int32_t>(names.tag(i)));
    }
}

// The fields and controls keep their contents. With fma null, doClick ignores everything but tab
// changes, so later input cannot reach the released styles.
void TmicroRange::letGo() {
    fma = nullptr;
}

void TmicroRange::setma(TmicroArray* entries) {
    // Held through the resets and reads below, since settext, setPos and the combo selections may
    // raise change events that doClick would otherwise treat as input.
    loading_ = true;
    fma = entries;
    // The first entry decides the object type for the whole array, so the entries are expected to
    // be of one kind: 1 points, 2 lines, 6 polygons, 20 text.
    const TmicroLibraryItem* first = entries ? entries->getItem(0) : nullptr;
    obType = first ? first->obtype : 0;
    // Must come before the switch, which fills in the types the styles share. Colours and sizes
    // are not looked up, so they start unchanged even where all the styles agree.
    for (int32_t* v :
         {&fillType, &fillmin, &fillMax, &lineMin, &lineMax, &hatchMin, &hatchMax, &symbolMin,
          &symbolMax, &textMin, &textMax, &linetype, &hatchType, &symbolType, &numMin, &numMax})
        *v = -1;
    for (double* v : {&lineMinMM, &lineMaxMM, &hatchMinMM, &hatchMaxMM, &SpaceMinMM, &spaceMaxMM,
                      &dashMinMM, &dashMaxMM, &gapMinMM, &gapMaxMM, &HdashMinMM, &HdashMaxMM,
                      &HgapMinMM, &HgapMaxMM, &symbolMinMM, &symbolMaxMM})
        *v = -1.0;
    fillT->enabled = obType == 6;
    lineT->enabled = obType == 2 || obType == 6;
    textt->enabled = obType == 20;
    hatchT->enabled = false;
    symbolT->enabled = obType == 1;
    opacityBox->setVisible(obType == 6);
    nameedit->settext({});
    numMinEdit->settext({});
    numMaxEdit->settext({});
    Ttab* select = nullptr;
    switch (obType) {
    case 1:
        select = symbolT;
        symbolType = common(8101);
        break;
    case 2:
        select = lineT;
        linetype = common(10000);
        break;
    case 6: {
        select = fillT;
        fillType = common(601);
        fillFillList();
        choose(*fillStyleBox, fillType);
        linetype = common(10000);
        // The hatch line type is looked up when all the polygons share one hatch fill. A mixed
        // fill is -1, which fails the test and leaves the tab disabled.
        if (hatchFill(fillType)) {
            hatchT->enabled = true;
            hatchType = common(2000);
        }
        symbolT->enabled = fillType >= 0 && symbolFill(fillType);
        // The slider has no "unchanged" position, so it shows the rounded mean: 50, 60 and 75 give
        // 185 / 3 = 61.67, shown as 62. loading_ keeps this from being written, so the styles keep
        // their own opacities until the user moves the slider.
        double sum = 0;
        for (const TmicroLibraryItem* e : fma->a)
            sum += e->getvalue(602);
        opacityBox->setPos(std::nearbyint(sum / std::max(1, fma->getcount())));
        break;
    }
    case 20:
        if (!fp) {
            const plat::TNotifyEvent click{this, &TmicroRange::doClick};
            fp = new TfontPick(this);
            fp->setParent(this);
            fp->setname(os && !os->fontname().empty() ? os->fontname() : "Arial");
            fp->onChange = click;
            for (auto [box, caption] :
                 {std::pair{&boldBox, "bold"}, std::pair{&italicBox, "italic"},
                  std::pair{&outlineBox, "outline"}}) {
                *box = new TcheckBox(this);
                (*box)->setParent(this);
                (*box)->setColour(kBack);
                (*box)->setCaption(word("styles", caption));
                (*box)->onClick = click;
            }
            // The font picker and check boxes did not exist at earlier resizes, so they have to be
            // placed now.
            doResize(this);
        }
        select = textt;
        break;
    default:
        break;
    }
    // Released before the tab is selected, because doClick drops tab events while loading_ is set
    // and showTab would not run.
    loading_ = false;
    if (select) {
        // If the wanted tab is already current, showTab is called directly so that the controls
        // pick up the reset fields without a tab change.
        if (current() == select)
            showTab(select);
        else
            tabs->setSel(select);
    }
    tabs->redrawtabs();
    invalidate();
}

// The two colour buttons are shared, while the colours are remembered per tab. This loads the
// current tab's pair; the Name tab has none and gives -1 for both. Call it with loading_ set, as
// showTab does.
void TmicroRange::showColours() {
    const Ttab* t = current();
    int32_t a = -1;
    int32_t b = -1;
    if (t == fillT) {
        a = fillmin;
        b = fillMax;
    } else if (t == symbolT) {
        a = symbolMin;
        b = symbolMax;
    } else if (t == textt) {
        a = textMin;
        b = textMax;
    } else if (t == lineT) {
        a = lineMin;
        b = lineMax;
    } else if (t == hatchT) {
        a = hatchMin;
        b = hatchMax;
    }
    fillMinBut->setcoli(a);
    fillMaxBut->setcoli(b);
}

// Makes the controls match a tab: first which are visible, then their contents from the remembered
// fields. The lists that are filled late must be filled before choose can select in them.
void TmicroRange::showTab(Ttab* t) {
    // Without this, merely opening a tab would fire change events and write the displayed values
    // into every style.
    loading_ = true;
    const bool lineLike = t == lineT || t == hatchT;
    fillStyleBox->setVisible(t == fillT);
    opacityBox->setVisible(t == fillT && obType == 6);
    fillMinBut->setVisible(t != nameT);
    fillMaxBut->setVisible(t != nameT);
    linestylebox->setVisible(lineLike);
    for (Tedit* e : {widthMinEdit, widthMaxEdit, dashMinEdit, dashMaxEdit, gapMinEdit, gapMaxEdit})
        e->setVisible(lineLike);
    // Spacing applies to patterns that repeat over an area, so a point symbol has a size but no
    // spacing.
    const bool spacing = t == hatchT || (t == symbolT && obType == 6);
    spaceMinEdit->setVisible(spacing);
    spaceMaxEdit->setVisible(spacing);
    sizeMinEdit->setVisible(t == symbolT || t == textt);
    sizeMaxEdit->setVisible(t == symbolT || t == textt);
    symbolStyleBox->setVisible(t == symbolT && (obType == 1 || polygonSymbols()));
    for (Tedit* e : {nameedit, numMinEdit, numMaxEdit})
        e->setVisible(t == nameT);
    showColours();
    if (t == symbolT) {
        fillSymbolList();
        choose(*symbolStyleBox, symbolType);
    }
    if (lineLike) {
        fillLineList();
        // Both tabs use the same edits, backed by separate fields, so a width typed for lines does
        // not turn up under hatches.
        const bool line = t == lineT;
        choose(*linestylebox, line ? linetype : hatchType);
        widthMinEdit->settext(twoDecimals(line ? lineMinMM : hatchMinMM));
        widthMaxEdit->settext(twoDecimals(line ? lineMaxMM : hatchMaxMM));
        dashMinEdit->settext(twoDecimals(line ? dashMinMM : HdashMinMM));
        dashMaxEdit->settext(twoDecimals(line ? dashMaxMM : HdashMaxMM));
        gapMinEdit->settext(twoDecimals(line ? gapMinMM : HgapMinMM));
        gapMaxEdit->settext(twoDecimals(line ? gapMaxMM : HgapMaxMM));
        const bool on = dashed(line ? linetype : hatchType);
        for (Tedit* e : {dashMinEdit, dashMaxEdit, gapMinEdit, gapMaxEdit})
            e->setEnabled(on);
    }
    loading_ = false;
    // Brings the tab bar into step when t was not the current tab. The tab event this raises can
    // enter showTab again, but t is current by then, so it goes no deeper.
    if (current() != t)
        tabs->setSel(t);
    invalidate();
}

void TmicroRange::written() {
    // The styles changed: their set must be saved with them.
    if (fma)
        for (TmicroLibraryItem* e : fma->a)
            e->changed = true;
    if (ms && ms->microLibrary)
        ms->microLibrary->changed = true;
    if (onchange)
        onchange(this);
}

// Stores both colours for the current tab, so that showColours can restore them, then applies them
// under that tab's code. The start colour is required: a finish colour alone is remembered but not
// set on the styles. Start alone gives all styles that colour; both together grade it.
void TmicroRange::writeColours() {
    const auto colourOf = [](const TcolourButton& button) {
        return button.selectedColour < 0 ? -1 : static_cast<int32_t>(button.getcolI());
    };
    const int32_t a = colourOf(*fillMinBut);
    const int32_t b = colourOf(*fillMaxBut);
    const Ttab* t = current();
    int32_t code = 0;
    if (t == fillT) {
        fillmin = a;
        fillMax = b;
        code = 603;
    } else if (t == lineT) {
        lineMin = a;
        lineMax = b;
        code = 10007;
    } else if (t == hatchT) {
        hatchMin = a;
        hatchMax = b;
        code = 2007;
    } else if (t == symbolT) {
        symbolMin = a;
        symbolMax = b;
        // Symbols of point styles and symbols that fill polygons are separate properties, so the
        // object type picks the code here, as it does for the symbol id and size.
        code = obType == 1 ? 8105 : 4105;
    } else if (t == textt) {
        textMin = a;
        textMax = b;
        code = 7206;
    }
    if (code != 0 && a >= 0 && fma) {
        if (b < 0)
            fma->setValue(code, a);
        else
            fma->setColourRange(code, a, b);
    }
    written();
}

// The pair is identified by its start edit, so callers pass start and finish in that order
// whichever of the two changed. The pair and the current tab choose the fields and the property
// code; both edits are then read again and written together.
void TmicroRange::writeSizes(Tedit* minEdit, Tedit* maxEdit) {
    const Ttab* t = current();
    const bool line = t == lineT;
    double* lo = nullptr;
    double* hi = nullptr;
    int32_t code = 0;
    if (minEdit == widthMinEdit) {
        lo = line ? &lineMinMM : &hatchMinMM;
        hi = line ? &lineMaxMM : &hatchMaxMM;
        code = line ? 10001 : 2001;
    } else if (minEdit == dashMinEdit) {
        lo = line ? &dashMinMM : &HdashMinMM;
        hi = line ? &dashMaxMM : &HdashMaxMM;
        code = line ? 10002 : 2002;
    } else if (minEdit == gapMinEdit) {
        lo = line ? &gapMinMM : &HgapMinMM;
        hi = line ? &gapMaxMM : &HgapMaxMM;
        code = line ? 10003 : 2003;
    } else if (minEdit == spaceMinEdit) {
        lo = &SpaceMinMM;
        hi = &spaceMaxMM;
        code = hatchFill(fillType) ? 2005 : 4103;
    } else {
        // What remains is the size pair. The same two fields hold symbol sizes in millimetres and
        // text heights in metres, which is workable because setma clears them whenever the styles
        // change.
        lo = &symbolMinMM;
        hi = &symbolMaxMM;
        code = obType == 20 ? 7218 : obType == 1 ? 8102 : 4102;
    }
    // A text that is no number keeps the remembered value; one whose hundredths are not a
    // finite 32-bit number is refused, and nothing is written.
    int32_t h = 0;
    for (auto [edit, value] : {std::pair{minEdit, lo}, std::pair{maxEdit, hi}}) {
        const std::string text = edit->gettext();
        double v = 0;
        const bool number = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
        if (!number)
            continue;
        if (!TstyleSource::hundredthsOfText(text, h))
            return;
        *value = v;
    }
    // A start size is required; with a finish size alone there is nothing to grade from, so no
    // style is touched.
    if (*lo < 0 || !fma)
        return;
    // Both remembered values passed the check above when they were read.
    const auto hundredths = [](double mm) {
        // Rounded, not truncated: 0.29 * 100 comes out as 28.999999999999996 in a double, which a
        // plain cast would turn into 28 instead of 29.
        return static_cast<int32_t>(std::nearbyint(mm * 100.0));
    };
    const int32_t start = hundredths(*lo);
    if (obType == 20 && code == 7218)
        fma->setValue(7217, 0);
    // With 0.20 and 0.50 typed, the range is passed as 20 to 50; with 0.20 alone, all styles get
    // 20.
    if (*hi >= 0) {
        fma->setRange(code, start, hundredths(*hi));
    } else {
        fma->setValue(code, start);
    }
    written();
}

void TmicroRange::writeNumbers() {
    int32_t a = -1;
    int32_t b = -1;
    // A text that is no whole number counts as not given, whatever the failed conversion left in
    // the variable.
    if (!Tos::StrToInt(numMinEdit->gettext(), a))
        a = -1;
    if (!Tos::StrToInt(numMaxEdit->gettext(), b))
        b = -1;
    numMin = a;
    numMax = b;
    // Style numbers run from 0 to 99999: a range that leaves them writes nothing.
    if (a < 0 || a > kMaxStyleNumber || b > kMaxStyleNumber || !fma)
        return;
    // 100 and 104 number the styles over that range, while 100 with no finish gives them all 100.
    // A finish of 100000 has already been turned away above, together with its start.
    if (b >= 0)
        fma->setRange(-11, a, b);
    else
        fma->setValue(-11, a);
    written();
}

void TmicroRange::doClick(plat::TObject* sender) {
    // Tabs are handled before the fma test, so the pages can still be switched when no styles are
    // bound.
    if (auto* tab = dynamic_cast<Ttab*>(sender)) {
        if (!loading_)
            showTab(tab);
        return;
    }
    if (loading_ || !fma)
        return;
    const Ttab* t = current();
    if (sender == linestylebox) {
        const int32_t id = chosen(*linestylebox);
        if (t == lineT)
            linetype = id;
        else
            hatchType = id;
        if (id >= 0) {
            fma->setValue(t == lineT ? 10000 : 2000, id);
            written();
        }
        // Runs for "unchanged" too: the id is then -1, which disables the dash and gap edits.
        for (Tedit* e : {dashMinEdit, dashMaxEdit, gapMinEdit, gapMaxEdit})
            e->setEnabled(dashed(id));
    } else if (sender == fillStyleBox) {
        const int32_t id = chosen(*fillStyleBox);
        fillType = id;
        // Going back to "unchanged" stops further writing but undoes nothing: the styles keep the
        // fill last set, and the tabs stay as that fill left them.
        if (id < 0)
            return;
        fma->setValue(601, id);
        // The fill decides which detail tab applies: id 4 enables Hatch and disables Symbol, id 21
        // does the reverse, and id 1 disables both. The tab bar has to be redrawn to show it.
        hatchT->enabled = hatchFill(id);
        symbolT->enabled = symbolFill(id);
        tabs->redrawtabs();
        written();
    } else if (sender == symbolStyleBox) {
        const int32_t id = chosen(*symbolStyleBox);
        symbolType = id;
        if (id < 0)
            return;
        fma->setValue(obType == 1 ? 8101 : 4101, id);
        written();
    } else if (sender == opacityBox) {
        fma->setValue(602, opacityBox->getPosi());
        written();
    } else if (sender == fillMinBut || sender == fillMaxBut) {
        writeColours();
    } else if (sender == widthMinEdit || sender == widthMaxEdit) {
        writeSizes(widthMinEdit, widthMaxEdit);
    } else if (sender == spaceMinEdit || sender == spaceMaxEdit) {
        writeSizes(spaceMinEdit, spaceMaxEdit);
    } else if (sender == dashMinEdit || sender == dashMaxEdit) {
        writeSizes(dashMinEdit, dashMaxEdit);
    } else if (sender == gapMinEdit || sender == gapMaxEdit) {
        writeSizes(gapMinEdit, gapMaxEdit);
    } else if (sender == sizeMinEdit || sender == sizeMaxEdit) {
        writeSizes(sizeMinEdit, sizeMaxEdit);
    } else if (sender == nameedit) {
        const std::string text = nameedit->gettext();
        // Clearing the edit is not a request for empty names, so the styles keep the names they
        // have.
        if (text.empty())
            return;
        fma->setRange(-9, text);
        written();
    } else if (sender == numMinEdit || sender == numMaxEdit) {
        writeNumbers();
    } else if (fp && sender == fp) {
        fma->setValue(7201, r_fancyStyle::fontIdOfName(fp->fontname()));
        // The font is stored as a numeric id looked up from the name, not as text.
        written();
    } else if (boldBox && (sender == boldBox || sender == italicBox || sender == outlineBox)) {
        // The cast holds because the sender has just been matched against the three check boxes.
        // They are created together, so testing boldBox is enough to know that all of them exist.
        const TcheckBox* b = static_cast<TcheckBox*>(sender);
        fma->setValue(b == boldBox ? 7202 : b == italicBox ? 7203 : 7204, b->checked() ? 1 : 0);
        written();
    }
}

// Draws one row of the symbol list: a strip 36 pixels wide for the symbol, then the text from 44.
// The background is painted before the index is checked, so a box with no valid item still comes
// out blank.
void TmicroRange::dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                             plat::ui::TOwnerDrawState state) {
    auto* combo = dynamic_cast<TcomboBox*>(control);
    if (!combo)
        return;
    plat::gfx::Canvas& c = combo->canvas();
    const bool disabled = !combo->fenabled;
    const bool selected = (state & plat::ui::odSelected) != 0;
    const int32_t midY = (rect.top + rect.bottom) / 2;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(disabled ? 0xDCDCDC : 0xFFFFFF);
    c.fillRect(rect);
    r_styleEdit2::interfaceFont(c);
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(disabled ? 0x808080 : 0);
    if (index < 0 || index >= combo->count())
        return;
    std::string text = combo->items().strings(index);
    // "unchanged" has no symbol to look up, but its text starts at the same offset as the other
    // rows.
    if (index == 0) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.textOut(rect.left + 44, midY - c.textHeight(text) / 2, text);
        return;
    }
    const int32_t id = combo->getID(index);
    TsymbolElements* sym = ms && ms->fsymbols ? ms->fsymbols->getSymbol(id) : nullptr;
    // Symbols with ids from 1000 up get a tinted row and take their text from the symbol itself,
    // when it is found.
    if (!disabled && id > 999) {
        c.brush().setColor(r_colour::FadeColour(0xEAC8AC, 0xFFFFFF, 75));
        c.fillRect(rect);
        if (sym)
            text = sym->name;
    }
    // Painted over any tint. The first 36 pixels stay white so that the symbol remains readable,
    // and the highlight covers the rest behind white text.
    if (!disabled && selected) {
        c.brush().setColor(0xFFFFFF);
        c.fillRect(rect);
        c.brush().setColor(os ? os->selColour : 0xD77800);
        c.fillRect(TRect{rect.left + 36, rect.top, rect.right, rect.bottom});
        c.font().setColor(0xFFFFFF);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(rect.left + 44, midY - c.textHeight(text) / 2, text);
    // 18 is the middle of the 36-pixel strip, so the symbol sits beside the text.
    if (sym && ms && ms->fsymbols)
        ms->fsymbols->DrawSymbol(c, rect.left + 18, midY, 18, gp(0.9), 0, 0, 0.0, sym);
}

void TmicroRange::doResize(plat::TObject*) {
    fillFillList();
    const int32_t W = width();
    tabs->setBounds(0, gp(20), W, gp(24));
    // Clamped so that a panel narrower than the margins gives a width of zero, not a negative one.
    const int32_t listW = std::max(0, W - gp(8));
    // The three lists can share one place because showTab never makes two of them visible
    // together.
    for (plat::ui::TControl* c :
         std::initializer_list<plat::ui::TControl*>{fillStyleBox, linestylebox, symbolStyleBox})
        c->setBounds(gp(4), gp(60), listW, gp(22));
    if (fp)
        fp->setBounds(gp(4), gp(60), listW, gp(22));
    fillMinBut->setBounds(gp(4), gp(94), gp(160), gp(20));
    fillMaxBut->setBounds(gp(4), gp(118), gp(160), gp(20));
    opacityBox->setBounds(gp(4), gp(162), std::max(0, W - gp(8)), gp(12));
    const int32_t left = gp(120);
    const int32_t w = gp(50);
    const int32_t h = gp(20);
    // Eight rows, 24 units apart: widths at 162 and 186, spacings at 210 and 234, dashes at 258
    // and 282, gaps at 306 and 330. The Hatch tab shows them all, so these cannot overlap. The
    // dash rows must be placed before the size edits, which read their tops.
    int32_t y = gp(162);
    for (Tedit* e : {widthMinEdit, widthMaxEdit, spaceMinEdit, spaceMaxEdit, dashMinEdit,
                     dashMaxEdit, gapMinEdit, gapMaxEdit}) {
        e->setBounds(left, y, w, h);
        y += gp(24);
    }
    // The size edits share the rows of the dash length edits.
    sizeMinEdit->setBounds(left, dashMinEdit->top(), w, h);
    sizeMaxEdit->setBounds(left, dashMaxEdit->top(), w, h);
    if (boldBox) {
        int32_t by = gp(94);
        for (TcheckBox* b : {boldBox, italicBox, outlineBox}) {
            b->setBounds(gp(200), by, gp(100), gp(16));
            by += gp(20);
        }
    }
    nameedit->setBounds(gp(60), gp(60), std::max(0, W - gp(60) - gp(4)), gp(20));
    ww->fwidth = std::max(0, W - gp(8));
    plat::gfx::Canvas& c = canvas();
    r_styleEdit2::interfaceFont(c);
    c.font().setSize(8);
    ww->canvas = &c;
    ww->setvalue(styles("The value for the name can include # which will be replaced by a serial "
                        "number. You can also include a constant such as \"#+5\" which will add "
                        "5 to the serial number. For instance you might specify the name as "
                        "\"species #+5 present\"."));
    // Follows the height of the wrapped help text, which paint draws from 84. If gp left sizes
    // unscaled, a height of 60 would put the number edits at 84 + 60 + 8 = 152 and at 176.
    const int32_t below = gp(84) + ww->fheight + gp(8);
    numMinEdit->setBounds(gp(120), below, gp(60), h);
    numMaxEdit->setBounds(gp(120), below + gp(24), gp(60), h);
}

void TmicroRange::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.fillRect({0, 0, width(), gp(40)});
    c.pen().setColor(0x808080);
    c.moveTo(0, gp(40));
    c.lineTo(0, height());
    r_styleEdit2::captionFont(c);
    c.font().setStyle(plat::gfx::fsBold);
    const char* kind = obType == 1   ? "points"
                       : obType == 2 ? "lines"
                       : obType == 6 ? "polygons"
                                     : "text objects";
    const std::string title = styles("apply changes to a range of") + " " + word("general", kind);
    c.textOut(gp(4), (gp(20) - c.textHeight(title)) / 2, title);
    c.font().setStyle(0);
    // Measured after the bold style is cleared, so it matches the plain labels drawn below. The
    // sample has both a tall letter and a descender.
    const int32_t th = c.textHeight("Ag");
    // Labels are painted, not controls, so they follow the visibility set by showTab, which ends
    // by invalidating the panel. The null test matters for the font picker, which does not exist
    // until text styles are bound.
    const auto above = [&](const plat::ui::TControl* k, const std::string& text) {
        if (k && k->visible())
            c.textOut(k->left(), k->top() - th - 1, text);
    };
    const auto around = [&](const plat::ui::TControl* k, const std::string& text,
                            const std::string& units) {
        if (!k || !k->visible())
            return;
        const int32_t y = k->top() + (k->height() - th) / 2;
        // Right-aligned against the control: with the edit at 120, a text 70 wide and a gap of 6,
        // the label starts at 44. The units follow on the right.
        c.textOut(k->left() - c.textWidth(text) - gp(6), y, text);
        if (!units.empty())
            c.textOut(k->left() + k->width() + gp(4), y, units);
    };
    above(fillStyleBox, styles("fill style"));
    above(opacityBox, styles("opacity"));
    above(linestylebox, styles("line style"));
    above(symbolStyleBox, styles("symbol type"));
    above(fp, styles("font name"));
    around(widthMinEdit, styles("start line width"), "mm");
    around(widthMaxEdit, styles("finish line width"), "mm");
    around(dashMinEdit, styles("start dash length"), "mm");
    around(dashMaxEdit, styles("finish dash length"), "mm");
    around(gapMinEdit, styles("start dash gap"), "mm");
    around(gapMaxEdit, styles("finish dash gap"), "mm");
    // Keep this the same as symbolFill, or the spacing label will disagree with the tab that is
    // enabled.
    const bool symbolSpacing = fillType == 9 || (fillType >= 20 && fillType <= 26);
    around(spaceMinEdit, styles(symbolSpacing ? "start symbol spacing" : "start hatch spacing"),
           "mm");
    around(spaceMaxEdit, styles(symbolSpacing ? "finish symbol spacing" : "finish hatch spacing"),
           "mm");
    // Text heights and symbol sizes share these edits, so the object type switches both the
    // wording and the unit.
    const bool text = obType == 20;
    around(sizeMinEdit, styles(text ? "start text height" : "start symbol size"),
           text ? "m" : "mm");
    around(sizeMaxEdit, styles(text ? "finish text height" : "finish symbol size"),
           text ? "m" : "mm");
    around(nameedit, styles("name"), {});
    around(numMinEdit, styles("start style number"), {});
    around(numMaxEdit, styles("finish style number"), {});
    if (nameedit->visible()) {
        ww->canvas = &c;
        ww->updatexy();
        ww->draw(gp(4), gp(84));
    }
}

} // namespace qv
