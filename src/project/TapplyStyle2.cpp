/*
 * Runs a dialog that collects one style pick per object type and then writes the picks into a set
 * of objects. setSc brings in the style set and builds the list page through setms; setG sorts the
 * objects by type and makes the tabs when they are needed. Both belong before doPreShow, which
 * lays out what they created. While the dialog is open, fobType holds the type on show, and
 * doClick files each pick under it. The objects stay unchanged until apply walks them again and
 * passes each one with a pick to applyOne.
 */
#include "project/TapplyStyle2.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "editors/TpredefinedPage.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Form.h"
#include "project/TstyleChoice.h"
#include "project/r_styleField.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <charconv>
#include <string>

namespace qv {

using namespace plat::ui;

namespace {

// Without os the value is only rounded, so the layout can still be worked out.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// The whole text read as a decimal integer; false for anything else.
bool readsAsInteger(const std::string& s, int32_t& value) {
    if (s.empty())
        return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over: "+12"
    // gives 12.
    if (*first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Overflow shows up in ec, and stopping short of the end refuses trailing text. "12a" fails
    // although 12 is already in value, so callers must test the result first.
    return ec == std::errc{} && end == last && first != last;
}

} // namespace

TapplyStyle2::TapplyStyle2(TComponent* aowner) : TmodalControl(aowner) {
    cancelBut->setVisible(false);
    okbut->setCaption(word("general", "Apply"));
    okbut->setEnabled(false);
    onPreShow = {this, &TapplyStyle2::doPreShow};
    onMouseMove = {this, &TapplyStyle2::doMouseMove};
    onMouseUp = {this, &TapplyStyle2::doMouseUp};
    filterBox = new TcheckBox(this);
    filterBox->setParent(this);
    filterBox->setCaption(word("styles", "Filter"));
    setBounds(left(), top(), gp(350), gp(600));
}

TapplyStyle2::~TapplyStyle2() = default;

void TapplyStyle2::setSc(TstyleChoice* sc) {
    fsc = sc;
    setms(sc ? sc->getms() : nullptr);
}

void TapplyStyle2::setms(TmicroLibrary* set) {
    ms = set;
    // The page gets its drawer when it is constructed, so another set means another page.
    delete pp;
    pp = nullptr;
    // The rows are drawn by the set's own style, else by the system style.
    TmicroStyle* drawer = set && set->ms ? set->ms : r_microStyle::sysMs;
    pp = new TpredefinedPage(this, drawer);
    pp->set = set;
    pp->setParent(this);
    pp->onchange = {this, &TapplyStyle2::doClick};
    // The filter box outlives the page. Its handler has to move to the new page, or it would still
    // point at the deleted one.
    filterBox->onClick = {pp, &TpredefinedPage::doClick};
}

// Fills the four lists with indexes into g, not with pointers. Null slots are skipped, and an
// object of any other type enters no list.
void TapplyStyle2::setG(TgobArray* g) {
    fg = g;
    polys.clear();
    lines.clear();
    points.clear();
    texts.clear();
    fobType = 0;
    if (!g)
        return;
    for (int32_t i = 0; i < g->getcount(); ++i) {
        const Tgob* gob = g->getItem(i);
        if (!gob)
            continue;
        // The first object's type is what doPreShow opens with when there are no tabs.
        if (i == 0)
            fobType = gob->obType();
        switch (gob->obType()) {
        case obPoint:
            points.push_back(i);
            break;
        case obLine:
            lines.push_back(i);
            break;
        case obPolygon:
            polys.push_back(i);
            break;
        case obText:
            texts.push_back(i);
            break;
        default:
            break;
        }
    }
    // Counts the types present, not the objects: three polygons and one text give 1 + 0 + 0 + 1 =
    // 2, which is enough for tabs.
    const int types =
        int{!polys.empty()} + int{!lines.empty()} + int{!points.empty()} + int{!texts.empty()};
    if (types > 1 && !tabs) {
        tabs = new Ttabs(this);
        tabs->setParent(this);
        tabs->onTab = {this, &TapplyStyle2::doClick};
    }
}

TmicroLibraryItem** TapplyStyle2::chosenEntry(int32_t obtype) {
    switch (obtype) {
    case obPoint:
        return &pointMli;
    case obLine:
        return &lineMli;
    case obPolygon:
        return &polyMli;
    case obText:
        return &textMli;
    default:
        return nullptr;
    }
}

int32_t* TapplyStyle2::chosenRow(int32_t obtype) {
    switch (obtype) {
    case obPoint:
        return &pointIndex;
    case obLine:
        return &lineIndex;
    case obPolygon:
        return &polyIndex;
    case obText:
        return &textIndex;
    default:
        return nullptr;
    }
}

void TapplyStyle2::SetType(int32_t obtype) {
    fobType = obtype;
    if (!pp)
        return;
    pp->setType(obtype);
    // Brings back the row picked earlier for this type. If the list now has fewer rows, say 8 with
    // row 12 remembered, the selection is cleared with -1.
    if (const int32_t* row = chosenRow(obtype))
        pp->listBox->setItemIndex(*row < pp->listBox->count() ? *row : -1);
    filterBox->setchecked(pp->getwith(obtype));
}

void TapplyStyle2::doPreShow(plat::TObject*) {
    closeBox = TRect{width() - gp(18), gp(2), width() - gp(4), gp(16)};
    int32_t first = fobType;
    if (tabs) {
        tabs->clear();
        const struct {
            const TiList& objects;
            const char* caption;
            int32_t id;
        } order[] = {{polys, "polygons", obPolygon},
                     {lines, "lines", obLine},
                     {points, "points", obPoint},
                     {texts, "text", obText}};
        // With tabs, the opening type is the first one present in the table's order, whatever the
        // first object is: lines and texts open on lines.
        first = 0;
        for (const auto& t : order) {
            if (t.objects.empty())
                continue;
            tabs->add(word("general", t.caption), t.id);
            if (first == 0)
                first = t.id;
        }
        const int32_t tabTop = gp(18);
        tabs->setBounds(1, tabTop, width() - 2, tabs->gettabheight());
        filterBox->setBounds(tabs->fextent + gp(4), tabTop + gp(2), filterBox->getNwidth(), gp(16));
        filterBox->bringToFront();
        // The page starts under the tabs and stops gp(28) above the bottom edge. Its height
        // subtracts both, so a taller tab row shortens the page and leaves the bottom strip free.
        const int32_t pageTop = tabTop + tabs->height();
        if (pp)
            pp->setBounds(1, pageTop, width() - 2, height() - gp(28) - pageTop);
    } else {
        filterBox->setBounds(gp(4), gp(20), filterBox->getNwidth(), gp(16));
        if (pp)
            pp->setBounds(1, gp(36), width() - 2, height() - gp(28) - gp(36));
    }
    SetType(first);
    if (tabs)
        tabs->setid(first);
}

// Serves several senders: a tab switches the type, the page reports a pick, and the dialog itself
// stands for a click on its own surface.
void TapplyStyle2::doClick(plat::TObject* sender) {
    if (const auto* tab = dynamic_cast<Ttab*>(sender)) {
        SetType(tab->id);
    } else if (pp && sender == pp) {
        TmicroLibraryItem** entry = chosenEntry(fobType);
        int32_t* row = chosenRow(fobType);
        // A type outside the four has no place to keep a pick, so Apply is not enabled for it.
        if (!entry || !row)
            return;
        *entry = pp->fcurrent;
        *row = pp->listBox->itemIndex();
        okbut->setEnabled(true);
    } else if (sender == this && hit == 1) {
        setModalResult(mrCancel);
    }
}

// Leaves its result in hit, which doClick reads on mouse up; the mouse-up position itself is not
// looked at.
void TapplyStyle2::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    hit = TosDraw::PtInRect(closeBox, x, y) ? 1 : 0;
    setCursor(hit == 1 ? crHandPoint : crDefault);
}

void TapplyStyle2::doMouseUp(plat::TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    doClick(this);
}

void TapplyStyle2::applyOne(Tgob& gob, const TmicroLibraryItem& e) {
    const int32_t option = fsc ? fsc->option : 4;
    const int32_t field = fsc ? fsc->fieldid : TstyleChoice::kFieldStyleNumber;
    // Only the last four decimal digits count: 30012 becomes 12.
    const int32_t number = e.UserStyleNum % 10000;
    if (option == 4) {
        gob.styleNumber = number;
        return;
    }
    // Options other than 2, 3 and 4 write nothing.
    if (option != 2 && option != 3)
        return;
    const std::string text = option == 2 ? std::to_string(number) : e.name;
    if (field != TstyleChoice::kFieldStyleNumber) {
        (void)r_styleField::writeField(gob, field, text, dataLink);
    } else if (option == 2) {
        gob.styleNumber = number;
    } else if (int32_t n = 0; readsAsInteger(e.name, n)) {
        gob.styleNumber = n;
    }
}

void TapplyStyle2::apply() {
    if (!fg)
        return;
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        Tgob* gob = fg->getItem(i);
        if (!gob)
            continue;
        TmicroLibraryItem** entry = chosenEntry(gob->obType());
        // Objects whose type has no pick keep their style, so the user may choose for some of the
        // tabs only.
        if (entry && *entry)
            applyOne(*gob, **entry);
    }
}

void TapplyStyle2::paint() {
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    const TColor band = os ? os->selColour : 0x800000;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(band);
    c.pen().setColor(band);
    c.fillRect(TRect{1, gp(1), width() - 1, gp(18)});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setStyle(0);
    c.font().setColor(0xFFFFFF);
    const std::string caption = word("style", "Apply style");
    // Centres the caption in the band: with gp(1) = 1, gp(17) = 17 and a text height of 13, y is 1
    // + (17 - 13) / 2 = 3.
    const int32_t y = gp(1) + (gp(17) - c.textHeight(caption)) / 2;
    c.textOut(gp(4), y, caption);
    c.pen().setColor(0xFFFFFF);
    // hitBox only satisfies the call; doMouseMove tests against closeBox.
    TRect hitBox;
    TosDraw::drawCloseCross(c, closeBox, hitBox);
}

} // namespace qv
