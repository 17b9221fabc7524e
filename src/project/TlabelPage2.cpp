/*
 * Fills a page of controls from a layer's style choice and writes each accepted edit back into it.
 * setLayer loads the controls with filling raised; after that the edits, boxes, buttons and lists
 * report to doClick, which tells them apart by sender, changes the choice or the layer and raises
 * onChange. The vectors available and chosen stand behind the two lists row for row, and changes
 * to chosen reach the layer through updateList. updateBack derives circleMode from the label
 * style, and updateButtons, doResize and paint then show, place and caption what that state calls
 * for.
 */
#include "project/TlabelPage2.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "editors/TlabelPage.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "project/Tlayer.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace plat::ui;

namespace {

// TColor keeps blue in the high byte and red in the low one, so 0xFF0000 is blue and 0x000080 a
// dark red.
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGrey = 0x808080;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kMaroon = 0x000080;
constexpr TColor kWhite = 0xFFFFFF;
// The id stored options of this name are read as.
constexpr int32_t kIdOption = 20;

// Scales a design size through os; without one the size is just rounded, so a layout can still be
// computed.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string realText(double v) {
    return os ? os->DoubleToStr(2, v) : Tos::DoubleToStrUK(2, v);
}
// Infinities and NaN are refused as well as text that does not parse, so no such value can reach
// the layer through numberEdit.
bool readReal(const std::string& text, double& v) {
    const bool ok = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    return ok && std::isfinite(v);
}

// The options every layer offers, then the grid references of projects on the national grid.
struct Offered {
    // The id is what rowLook and OSpresent test; the text is what setLayer matches stored options
    // against. Changing a text here therefore makes options stored under the old one drop out of
    // the list.
    int32_t id;
    const char* text;
    bool ukOnly;
};
constexpr Offered kOffered[] = {{1, "default caption", false},
                                {20, "id", false},
                                {3, "area", false},
                                {26, "area in hectares", false},
                                {4, "line length", false},
                                {9, "style name", false},
                                {8, "style number", false},
                                {10, "coordinate", false},
                                {11, "Ordnance Survey grid ref (10-figure)", true},
                                {12, "Ordnance Survey grid ref (8-figure)", true},
                                {13, "Ordnance Survey grid ref (6-figure)", true},
                                {14, "Ordnance Survey field number", true}};

} // namespace

TlabelPage2::TlabelPage2(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = 0xFFFFFF;
    mli = std::make_unique<TmicroLibraryItem>();
    mli->obtype = 6;
    styleTabs = new TlabelPage(this, 1201);
    styleTabs->setParent(this);
    styleTabs->hideneverBox = true;
    // The buttons share doClick, which compares the sender with the stored pointers, so a new
    // control needs a branch there as well.
    auto button = [this](uint32_t glyph) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->option = glyph;
        b->onClick = {this, &TlabelPage2::doClick};
        return b;
    };
    delbut = button(31);
    upbut = button(5);
    downBut = button(6);
    auto list = [this]() {
        auto* l = new TlistBox(this);
        l->setParent(this);
        l->onDrawItem = {this, &TlabelPage2::dodrawItem};
        l->onClick = {this, &TlabelPage2::doClick};
        return l;
    };
    listBox = list();
    listBox2 = list();
    auto combo = [this]() {
        auto* c = new TcomboBox(this);
        c->setParent(this);
        c->onClick = {this, &TlabelPage2::doClick};
        return c;
    };
    backBox = combo();
    metresBox = combo();
    auto box = [this](const char* caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setColour(colour);
        b->setCaption(word("live", caption));
        b->onClick = {this, &TlabelPage2::doClick};
        return b;
    };
    HideBox = box("Hide labels");
    blueBox = box("Show blue label location dots");
    showBox = box("Show labels even when objects are hidden");
    dupBox = box("Allow duplicate labels");
    OSgapBox = box("Include gap in OS grid reference");
    auto edit = [this]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TlabelPage2::doClick};
        return e;
    };
    dropInEdit = edit();
    dropOutEdit = edit();
    offXedit = edit();
    offYedit = edit();
    diaEdit = edit();
    // Hooked up after the controls exist, because doResize uses them without testing for null.
    onResize = {this, &TlabelPage2::doResize};
    setBounds(0, 0, gp(640), gp(320));
}

// Defined here, where TmicroLibraryItem is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TlabelPage2::~TlabelPage2() = default;

// Null both without a layer and for a layer that has no style choice; callers treat the two alike,
// as nothing to edit.
TstyleChoice* TlabelPage2::choice() const {
    return flayer ? flayer->styleChoice.get() : nullptr;
}

// Loads the page in a fixed order: the style copy, the lists, the edits and boxes, then the state
// derived from them. isUK has to be set before the call, as fillAvailable reads it to decide which
// options to offer.
void TlabelPage2::setLayer(Tlayer* layer) {
    flayer = layer;
    TstyleChoice* sc = choice();
    // Setting the controls may raise the same events as the user's edits. While this is true
    // doClick ignores them, so half-loaded controls are not written back into the layer.
    filling = true;
    available.clear();
    chosen.clear();
    if (!sc) {
        listBox->clear();
        listBox2->clear();
        styleTabs->setmli(nullptr);
        filling = false;
        return;
    }
    // 1. The label style, a copy of the layer's label codes.
    mli->codes = sc->labelCodes;
    // mli borrows the choice's library pointer, while the codes above are a copy that goes back to
    // the layer when doClick hears from styleTabs.
    const TmicroLibrary* set = sc->getms();
    mli->ms = set ? set->ms : nullptr;
    styleTabs->setmli(mli.get());
    styleTabs->onchange = {this, &TlabelPage2::doClick};
    // 2 and 3. The lists; stored options the layer no longer offers are left out.
    fillAvailable();
    // Options are matched by text, and the entry pushed is the one from available, so chosen
    // carries this page's ids and not the stored ones. The name stored for id 20 is first turned
    // into "id", the text under which that option is offered. The stored order is kept.
    for (const TstyleChoice::TlabelOption& o : sc->labelOptions) {
        const std::string text = o.text == TstyleChoice::labelNameOf(kIdOption) ? "id" : o.text;
        const auto it = std::find_if(available.begin(), available.end(),
                                     [&](const auto& a) { return a.text == text; });
        if (it != available.end())
            chosen.push_back(*it);
    }
    showChosen(-1);
    // 4. The edits and boxes.
    dropInEdit->settext(realText(sc->labelDropIn));
    dropOutEdit->settext(realText(sc->labelDropOut));
    offXedit->settext(realText(sc->labelOffsetX));
    offYedit->settext(realText(sc->labelOffsetY));
    diaEdit->settext(realText(sc->labelCircleDia));
    // Fills the two combo boxes on its first run, so it has to come before setselid, which needs
    // the rows to be there.
    doResize(this);
    metresBox->setselid(sc->labelCircleAsMetres ? 1 : 0);
    backBox->setselid(sc->labelBackground);
    OSgapBox->setchecked(sc->labelOSgap);
    dupBox->setchecked(sc->labelDuplicates);
    HideBox->setchecked(!sc->labelVisible);
    showBox->setchecked(flayer->fShowLabelsWhenHidden);
    blueBox->setchecked(sc->withBlueDots);
    // 5.
    updateBack();
    filling = false;
    updateButtons();
}

void TlabelPage2::reenter() {
    setLayer(flayer);
}

// Rebuilds the options on offer together with their rows. It uses flayer without a test, so it may
// run only when choice() has given a style choice, as setLayer makes sure. Column i of the file
// gets id 100 + i and column i of the linked table 1000 + i: the third linked column is 1002.
void TlabelPage2::fillAvailable() {
    available.clear();
    for (const Offered& o : kOffered)
        if (!o.ukOnly || isUK)
            available.push_back({o.text, o.id});
    const TstyleChoice* sc = choice();
    // The choice's own columns come first; the first file's are taken when the choice has none.
    const Tcolumns* cols = sc && sc->columns ? sc->columns : flayer->getcols();
    if (cols)
        for (int32_t i = 0; i < cols->getcount(); ++i)
            available.push_back({word("data", "data") + ": " + cols->getitem(i)->name, 100 + i});
    if (const TdataLinkLite* link = flayer->dataLink.get(); link && link->hasTable())
        if (const Tcolumns* linked = link->data->getcolumns())
            for (int32_t i = 0; i < linked->getcount(); ++i)
                available.push_back(
                    {word("data", "external data") + ": " + linked->getitem(i)->name, 1000 + i});
    listBox->clear();
    for (const auto& o : available)
        listBox->add(o.text, o.id);
    listBox->setItemIndex(-1);
}

// Rows must match chosen one for one, since doClick and dodrawItem use a row number as an index
// into the vector. Whoever changes chosen calls this next; -1 leaves no row selected.
void TlabelPage2::showChosen(int32_t selected) {
    listBox2->clear();
    for (const auto& o : chosen)
        listBox2->add(o.text, o.id);
    listBox2->setItemIndex(selected);
}

// A circle label holds one option: the first is kept, so area, id, style name becomes area, and an
// empty list gets id. The cut is made in the page's list alone; the layer keeps its options until
// updateList stores them.
void TlabelPage2::cutToCircle() {
    if (chosen.empty())
        chosen.push_back({"id", kIdOption});
    chosen.resize(1);
    showChosen(-1);
}

void TlabelPage2::updateBack() {
    const TstyleChoice* sc = choice();
    if (!sc)
        return;
    // A circle can come from the layer's setting or from the polygon label style the choice
    // reports, so circleMode may be true while labelBackground is kOwnStyle.
    const int32_t panel = sc->getPolyLabelStyle();
    circleMode = sc->labelBackground == kCircle || sc->labelBackground == kSplitCircle ||
                 panel == 4 || panel == 5;
    if (circleMode)
        cutToCircle();
    doResize(this);
}

// Ids 11 to 13 are the three grid references, the ones the gap box applies to; the field number,
// 14, does not count.
bool TlabelPage2::OSpresent() const {
    return std::any_of(chosen.begin(), chosen.end(),
                       [](const auto& o) { return o.id >= 11 && o.id <= 13; });
}

// Brings enabling and visibility in line with the choice, the selection and circleMode. In circle
// mode cutToCircle refills the list with no row selected, so sel is -1 below and the delete, up
// and down buttons are disabled.
void TlabelPage2::updateButtons() {
    TstyleChoice* sc = choice();
    if (!sc)
        return;
    if (circleMode)
        cutToCircle();
    doResize(this);
    const bool visible = sc->labelVisible;
    const int32_t sel = listBox2->itemIndex();
    delbut->setEnabled(visible && sel >= 0);
    upbut->setEnabled(visible && sel > 0);
    // Moving down needs a row beneath: of three rows, row 1 can move and row 2 cannot.
    downBut->setEnabled(visible && sel >= 0 && sel < listBox2->count() - 1);
    // An empty list is hidden, and paint draws a frame with a message in its place.
    listBox2->setVisible(listBox2->count() > 0);
    for (TControl* c :
         std::initializer_list<TControl*>{dropInEdit, dropOutEdit, offXedit, offYedit, showBox,
                                          diaEdit, metresBox, listBox, listBox2, backBox})
        c->setEnabled(visible);
    // The two boxes share one position in doResize, so exactly one of them may be visible.
    showBox->setVisible(!flayer->fIsLive);
    blueBox->setVisible(flayer->fIsLive);
    // Looks at the layer's own setting and not at circleMode, as the diameter, its unit and the
    // duplicates box edit values of the layer's circles.
    const bool circles = sc->labelBackground == kCircle || sc->labelBackground == kSplitCircle;
    diaEdit->setVisible(circles);
    dupBox->setVisible(circles);
    metresBox->setVisible(circles);
    // Reads the state the loop above has just given backBox, so it must stay after that loop;
    // hidden labels hide the style editor too.
    styleTabs->setVisible(backBox->enabled() && sc->labelBackground == kOneStyle);
    OSgapBox->setVisible(OSpresent());
    OSgapBox->setchecked(sc->labelOSgap);
    invalidate();
}

// Last step of a change to chosen: the whole list replaces the layer's, then the controls follow,
// and listeners are told when page and layer agree. The choice is not tested here; doClick has
// done that.
void TlabelPage2::updateList() {
    TstyleChoice* sc = choice();
    sc->labelOptions = chosen;
    updateButtons();
    onChange.raise(this);
}

// Refused text stays in the edit while the layer keeps its last value, and onChange is not raised.
// Offsets may be negative: -5 is stored for an offset but ignored for a drop scale. A scale of 0
// is accepted, a diameter of 0 is not.
void TlabelPage2::numberEdit(Tedit* edit) {
    TstyleChoice& sc = *choice();
    double v = 0;
    // Text that is not a finite number is ignored, as are negative scales and a circle that
    // would have no size.
    if (!readReal(edit->gettext(), v))
        return;
    if (edit == offXedit) {
        sc.labelOffsetX = v;
    } else if (edit == offYedit) {
        sc.labelOffsetY = v;
    } else if (edit == diaEdit) {
        if (v <= 0)
            return;
        sc.labelCircleDia = v;
    } else {
        if (v < 0)
            return;
        (edit == dropInEdit ? sc.labelDropIn : sc.labelDropOut) = v;
    }
    onChange.raise(this);
}

// The sender decides which part of the choice is written. Branches that change chosen end in
// updateList, which raises onChange; the others raise it themselves, except a mere selection in
// listBox2, which changes nothing in the layer.
void TlabelPage2::doClick(plat::TObject* sender) {
    TstyleChoice* sc = choice();
    if (filling || !sc)
        return;
    if (sender == styleTabs) {
        sc->labelCodes = mli->codes;
        onChange.raise(this);
    } else if (sender == listBox) {
        const int32_t index = listBox->itemIndex();
        if (index < 0 || index >= static_cast<int32_t>(available.size()))
            return;
        // The new option goes to the top (circle labels keep only it).
        if (circleMode)
            chosen.clear();
        chosen.push_back(available[static_cast<size_t>(index)]);
        // Brings the entry just appended to the front and keeps the order of the rest: area, id
        // with coordinate added becomes coordinate, area, id.
        std::rotate(chosen.begin(), chosen.end() - 1, chosen.end());
        listBox->setItemIndex(-1);
        showChosen(0);
        updateList();
    } else if (sender == listBox2) {
        updateButtons();
    } else if (sender == upbut || sender == downBut) {
        const int32_t index = listBox2->itemIndex();
        // Up from row 0 gives -1 and down from the last row gives the size; both are refused
        // below, so the swap stays within the vector. The selection then moves along with the
        // option.
        const int32_t other = index + (sender == upbut ? -1 : 1);
        if (index < 0 || other < 0 || other >= static_cast<int32_t>(chosen.size()))
            return;
        std::swap(chosen[static_cast<size_t>(index)], chosen[static_cast<size_t>(other)]);
        showChosen(other);
        updateList();
    } else if (sender == delbut) {
        const int32_t index = listBox2->itemIndex();
        if (index < 0 || index >= static_cast<int32_t>(chosen.size()))
            return;
        chosen.erase(chosen.begin() + index);
        // Selects the row that moved into the gap, or the new last one: deleting row 2 of three
        // selects row 1, and deleting the only row gives -1, no selection.
        showChosen(std::min(index, static_cast<int32_t>(chosen.size()) - 1));
        updateList();
    } else if (sender == offXedit || sender == offYedit || sender == diaEdit ||
               sender == dropInEdit || sender == dropOutEdit) {
        // The cast holds because the sender has just been matched with one of the five edits.
        numberEdit(static_cast<Tedit*>(sender));
    } else if (sender == dupBox || sender == OSgapBox || sender == blueBox) {
        // setLayer filled the three boxes from the choice, so writing them together changes only
        // the one that was clicked.
        sc->labelDuplicates = dupBox->checked();
        sc->labelOSgap = OSgapBox->checked();
        sc->withBlueDots = blueBox->checked();
        onChange.raise(this);
    } else if (sender == metresBox) {
        sc->labelCircleAsMetres = metresBox->getselId() == 1;
        onChange.raise(this);
    } else if (sender == HideBox) {
        // The box says hide and the choice says visible, hence the negation here and in setLayer.
        sc->labelVisible = !HideBox->checked();
        updateButtons();
        onChange.raise(this);
    } else if (sender == showBox) {
        flayer->fShowLabelsWhenHidden = showBox->checked();
        onChange.raise(this);
    } else if (sender == backBox) {
        // Style ids start at kOwnStyle, so a lower value is not a style and leaves the layer as it
        // is.
        if (backBox->getselId() < kOwnStyle)
            return;
        // Order matters: updateBack reads the new background to set circleMode and cuts chosen,
        // and updateList then stores the cut list. Going over to a circle thus drops the options
        // after the first from the layer, and going back does not restore them.
        sc->labelBackground = backBox->getselId();
        updateBack();
        updateList();
    }
}

// Selection outranks the disabled look, and that outranks the colours by id. Column options, from
// 100 up, keep their text as it is, because fillAvailable has already translated the prefix and
// the rest is a column's name. Id 1002 unselected gets blue text on a tinted row, id 102 blue text
// on white.
TlabelPage2::RowLook TlabelPage2::rowLook(int32_t id, const std::string& text, bool selected,
                                          bool enabled) {
    RowLook look;
    look.caption = text;
    if (id < 100)
        look.caption = word("styles", text);
    // These two show a longer caption than their stored text, which stays short so that setLayer
    // can still match it.
    if (id == 8)
        look.caption = word("styles", "default style number");
    else if (id == kIdOption)
        look.caption = word("styles", "default id");
    if (selected) {
        // A selColour of 0 counts as not set and gives way to the fixed colour.
        look.background = os && os->selColour != 0 ? os->selColour : 0xD77800;
        look.text = kWhite;
        return look;
    }
    if (!enabled) {
        look.background = 0xFAFAFA;
        look.text = kGrey;
        return look;
    }
    if (id > 999)
        look.background = r_colour::FadeColour(0xEAC7AC, kWhite, 60);
    if (id >= 100)
        look.text = kBlue;
    return look;
}

void TlabelPage2::dodrawItem(TWinControl* control, int32_t index, TRect rect,
                             TOwnerDrawState state) {
    auto* list = static_cast<TlistBox*>(control);
    // One handler draws both lists, so the control decides which vector the row is taken from. The
    // check below covers a draw that comes while the vector and the rows differ in length, as
    // during a refill.
    const auto& rows = list == listBox ? available : chosen;
    if (index < 0 || index >= static_cast<int32_t>(rows.size()))
        return;
    const auto& row = rows[static_cast<size_t>(index)];
    const RowLook look = rowLook(row.id, row.text, (state & odSelected) != 0, list->enabled());
    plat::gfx::Canvas& c = list->canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(static_cast<int32_t>(look.background));
    c.fillRect(rect);
    // With the brush clear, textOut leaves the row's background as filled.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(static_cast<int32_t>(look.text));
    c.textOut(rect.left + gp(4), rect.top + (rect.height() - c.textHeight(look.caption)) / 2,
              look.caption);
}

void TlabelPage2::doResize(plat::TObject* /*sender*/) {
    // Rows are added on the first call only; the flag keeps later resizes from adding them again.
    if (!combosFilled) {
        combosFilled = true;
        backBox->add(word("style", "Use each objects style"), kOwnStyle);
        backBox->add(word("style", "Use a circle for polygons"), kCircle);
        backBox->add(word("style", "Use a split circle for polygons"), kSplitCircle);
        backBox->add(word("style", "Apply one style"), kOneStyle);
        metresBox->add(word("style", "millimetres"), 0);
        metresBox->add(word("style", "metres on the ground"), 1);
    }
    const int32_t w = clientWidth();
    const int32_t h = clientHeight();
    const int32_t left = gp(6);
    // The lists take 30% of the width less the margin. With gp leaving sizes unchanged and a width
    // of 640 that is 192 - 6 = 186, the three buttons start at 126, 148 and 170, and the last one
    // ends at 192, flush with the list.
    const int32_t listW = std::max(gp(60), w * 30 / 100 - left);
    const int32_t top = gp(28);
    // In circle mode the list holds one option, so it shrinks from 60 to 20; the list of available
    // options does not move, and paint uses the room between for a note.
    listBox2->setBounds(left, top, listW, gp(circleMode ? 20 : 60));
    const int32_t bs = gp(22);
    int32_t bx = left + listW - 3 * bs;
    for (Tbutton* b : {upbut, downBut, delbut}) {
        b->setBounds(bx, top - bs - gp(2), bs, bs);
        bx += bs;
    }
    const int32_t availTop = top + gp(80);
    listBox->setBounds(left, availTop, listW, std::max(gp(20), h - availTop - gp(4)));
    const int32_t mid = left + listW + gp(12);
    backBox->setBounds(mid, top, gp(230), backBox->height());
    int32_t y = top + backBox->height() + gp(8);
    if (circleMode) {
        diaEdit->setBounds(mid + gp(110), y, gp(50), diaEdit->height());
        metresBox->setBounds(mid + gp(166), y, gp(120), metresBox->height());
        y += diaEdit->height() + gp(6);
        dupBox->setBounds(mid, y, dupBox->width(), dupBox->height());
        y += dupBox->height() + gp(6);
    }
    const int32_t right = w - gp(84);
    // Measured back from the right-hand column: with the same width of 640, right is 556, mid 204
    // and col 406, so the style editor is 192 wide and ends 10 short of that column.
    const int32_t styleW = std::max(gp(60), right - gp(160) - mid);
    styleTabs->setBounds(mid, y, styleW, std::max(gp(40), h - y - gp(4)));
    const int32_t col = right - gp(150);
    int32_t ry = top;
    HideBox->setBounds(col, ry, HideBox->width(), HideBox->height());
    ry += gp(24);
    TcheckBox* second = flayer && flayer->fIsLive ? blueBox : showBox;
    second->setBounds(col, ry, second->width(), second->height());
    ry += gp(32);
    for (Tedit* e : {dropInEdit, dropOutEdit, offXedit, offYedit}) {
        const int32_t ew = gp(e == dropInEdit || e == dropOutEdit ? 80 : 50);
        e->setBounds(right, ry, ew, e->height());
        ry += gp(24);
    }
    OSgapBox->setBounds(col, ry, OSgapBox->width(), OSgapBox->height());
}

// Captions are placed from the bounds of their controls, so they follow whatever doResize does and
// need no positions of their own.
void TlabelPage2::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const TstyleChoice* sc = choice();
    const bool visible = !sc || sc->labelVisible;
    auto text = [&](int32_t x, int32_t y, const std::string& t, TColor colourOf) {
        c.font().setColor(static_cast<int32_t>(colourOf));
        c.textOut(x, y, t);
    };
    const int32_t th = c.textHeight("Ag");
    text(listBox->left(), listBox->top() - th - gp(2), word("layers", "available options"), 0);
    text(listBox2->left(), listBox2->top() - th - gp(6),
         word("layers", circleMode ? "circle label" : "selected label options"),
         visible ? 0 : kSilver);
    // Sets the caption to end just before its edit, whatever the length of the translated text.
    auto leftOf = [&](const Tedit* e, const std::string& t) {
        text(e->left() - c.textWidth(t) - gp(6), e->top() + (e->height() - th) / 2, t, 0);
    };
    leftOf(dropInEdit, word("layers", "label drop in scale") + " 1:");
    leftOf(dropOutEdit, word("layers", "label drop out scale") + " 1:");
    leftOf(offXedit, word("layers", "label X offset"));
    leftOf(offYedit, word("layers", "label Y offset"));
    for (const Tedit* e : {offXedit, offYedit})
        text(e->left() + e->width() + gp(4), e->top() + (e->height() - th) / 2,
             word("layers", "mms"), 0);
    text(backBox->left(), backBox->top() - th - gp(2), word("style", "label style"), 0);
    text(HideBox->left(), HideBox->top() - th - gp(2), word("style", "label visibility"), 0);
    if (circleMode) {
        text(backBox->left(), diaEdit->top() + (diaEdit->height() - th) / 2,
             word("layers", "label circle diameter"), 0);
        text(listBox2->left(), listBox2->top() + listBox2->height() + gp(4),
             word("styles", "maximum of 5 characters in circle"), kBlue);
    }
    if (!listBox2->visible()) {
        // The hidden list keeps the bounds doResize gave it, so the frame lands where the list
        // would be.
        const TRect r = listBox2->boundsRect();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xF8F8F8);
        c.pen().setColor(kSilver);
        c.rectangle(r);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        text(r.left + gp(4), r.top + (r.height() - th) / 2, word("layers", "no options selected"),
             visible ? kMaroon : kSilver);
    }
    if (styleTabs->visible()) {
        const TRect r = styleTabs->boundsRect();
        c.pen().setColor(kSilver);
        // Draws the left, bottom and right sides one pixel outside the editor, where the child
        // control does not cover them, and leaves the top open.
        c.moveTo(r.left - 1, r.top);
        c.lineTo(r.left - 1, r.bottom);
        c.lineTo(r.right, r.bottom);
        c.lineTo(r.right, r.top - 1);
    }
}

} // namespace qv
