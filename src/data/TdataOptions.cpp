/*
 * Builds the check boxes of an options pop-up from one table and, when there are columns, a check
 * list under them. The constructor makes the boxes that apply and sets their first state;
 * doPreShow gives them their places and fills the list just before the pop-up appears. A click on
 * a box finds its table row again, which tells what to store and which panel flag to set. A click
 * in the list changes the hidden flags of the columns directly and stores nothing.
 */
#include "data/TdataOptions.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "data/TdataEntry.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "storage/Tcolumns.h"

#include <array>

namespace qv {

namespace {

// Without os there is no scale, so sizes are just rounded: gp(200) is then 200.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

} // namespace

// An option box with its caption, key, default for the live layer, the width and type stored
// with it and the entry panel's flag (none for "show user-defined fields first").
struct TdataOptions::Toption {
    // A pointer to member, so that one constant table serves any instance; a box that was not made
    // is null there.
    TcheckBox* TdataOptions::*box;
    const char* caption;
    const char* key;
    bool def;
    int32_t width;
    int32_t type;
    bool TdataEntry::*flag;
};

namespace {
constexpr std::array<TdataOptions::Toption, 10> kOptions = {{
    {&TdataOptions::typeBox, "Show object type", "QV:obtype", true, 80, -3, &TdataEntry::withType},
    {&TdataOptions::idBox, "Show object id", "QV:id", true, 80, -4, &TdataEntry::withId},
    {&TdataOptions::styleBox, "Show style number", "QV:style", true, 80, 3, &TdataEntry::withStyle},
    {&TdataOptions::stylenameBox, "Show style name", "QV:stylename", false, 200, 1,
     &TdataEntry::withStylename},
    {&TdataOptions::capBox, "Show caption", "QV:caption", true, 200, 1, &TdataEntry::withCaption},
    {&TdataOptions::multiBox, "multi-line caption", "QV:multicaption", true, 200, 1,
     &TdataEntry::multiLineCaption},
    {&TdataOptions::beforeBox, "show user-defined fields first", "QV:datafirst", true, 200, 1,
     nullptr},
    {&TdataOptions::areaBox, "Show polygon area", "QV:area", true, 80, 6, &TdataEntry::withArea},
    {&TdataOptions::haBox, "as hectares", "QV:hectares", true, 80, 6, &TdataEntry::withHectares},
    {&TdataOptions::lenBox, "Show line length", "QV:length", true, 80, 6, &TdataEntry::withLength},
}};
} // namespace

TdataOptions::TdataOptions(TdataEntry* ade, Tcolumns* acolumns, const std::string& agroup,
                           std::vector<std::string>* afieldOptions)
    : TmodalControl(nullptr) {
    // An empty group stands for the live layer, so the comparison with liveGroup below holds for
    // both spellings.
    fgroup = agroup.empty() ? std::string(r_dataOptions::liveGroup) : agroup;
    de = ade;
    fieldOptions = de ? de->fieldOptions : afieldOptions;
    fcolumns = acolumns;
    colour = r_colour::FadeColour(dlgColour, plat::gfx::RGB(255, 255, 255), 50);
    setWidth(gp(200));
    // The panel's flags give the first state only for a group other than the live one. For the
    // live layer the boxes start from the stored options, even when there is a panel.
    const bool fromPanel = de && fgroup != r_dataOptions::liveGroup;
    for (const Toption& o : kOptions) {
        // With a panel nine boxes are made, without one eight: the two sub-options need the panel,
        // "user-defined fields first" needs its absence. The pointers of the others stay null, so
        // they are tested before use.
        const bool panelOnly = o.box == &TdataOptions::multiBox || o.box == &TdataOptions::haBox;
        if ((panelOnly && !de) || (o.box == &TdataOptions::beforeBox && de))
            continue;
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setCaption(word("data", o.caption));
        b->setchecked(fromPanel && o.flag ? de->*o.flag : getDef(o.key, o.def));
        b->onClick = {this, &TdataOptions::doclick};
        this->*o.box = b;
    }
    // The sub-options follow their parent box. The caption and area boxes are made in both cases
    // and need no test.
    if (multiBox)
        multiBox->setEnabled(capBox->checked());
    if (haBox)
        haBox->setEnabled(areaBox->checked());
    if (fcolumns && fcolumns->count() > 0) {
        listBox = new TlistBox(this);
        listBox->setParent(this);
        listBox->setcheckList(true);
        listBox->onClick = {this, &TdataOptions::doListClick};
        setHeight(gp(300));
    } else {
        setHeight(gp(180));
    }
    onPreShow = {this, &TdataOptions::doPreShow};
}

TdataOptions::~TdataOptions() = default;

bool TdataOptions::getDef(const std::string& key, bool def) const {
    return r_dataOptions::get(fgroup, fieldOptions, key, def);
}

const TdataOptions::Toption* TdataOptions::optionOf(const TcheckBox* box) const {
    // The test for null matters: a failed cast in doclick gives null, which would otherwise match
    // the first box that was not made.
    for (const Toption& o : kOptions)
        if (box && this->*o.box == box)
            return &o;
    return nullptr;
}

std::vector<TcheckBox*> TdataOptions::boxesInOrder() const {
    std::vector<TcheckBox*> out;
    // This is the order on screen. It differs from the table, where the "fields first" box stands
    // in the middle.
    for (TcheckBox* b : {typeBox, idBox, styleBox, stylenameBox, capBox, multiBox, areaBox, haBox,
                         lenBox, beforeBox})
        if (b)
            out.push_back(b);
    return out;
}

void TdataOptions::doPreShow(plat::TObject*) {
    // Boxes stand 18 apart. Unscaled, with the eight boxes of a pop-up without a panel, the tops
    // run from 4 to 130; the list then starts at 130 + 34 = 164, which leaves room for its
    // heading.
    int32_t y = gp(4);
    int32_t last = y;
    for (TcheckBox* b : boxesInOrder()) {
        b->setColour(colour);
        const bool indented = b == multiBox || b == haBox;
        const int32_t x = gp(8) + (indented ? gp(20) : 0);
        b->setBounds(x, y, width() - x, gp(16));
        last = y;
        y += gp(18);
    }
    if (multiBox)
        multiBox->setEnabled(getDef("QV:caption", true));
    if (haBox)
        haBox->setEnabled(getDef("QV:area", true));
    if (listBox) {
        const int32_t top = last + gp(34);
        listBox->setBounds(gp(2), top, width() - gp(4), std::max(height() - gp(28) - top, 1));
        listBox->items().clear();
        for (int32_t i = 0; i < fcolumns->count(); ++i) {
            const Tcolumn* c = fcolumns->getitem(i);
            // A missing column still gets a row, with no name and no check, so that positions
            // match; its index is kept as the row's id for doListClick.
            listBox->add(c ? c->name : std::string(), i);
            listBox->setSelected(i, c && !c->hidden);
        }
        listBox->setTopIndex(0);
    }
    if (cancelBut)
        cancelBut->setVisible(false);
}

void TdataOptions::doclick(plat::TObject* sender) {
    auto* box = dynamic_cast<TcheckBox*>(sender);
    const Toption* o = optionOf(box);
    if (!o)
        return;
    const bool on = box->checked();
    // The flag changes before the option is stored. "Fields first" has no flag and is only stored.
    if (de && o->flag)
        de->*o->flag = on;
    (void)r_dataOptions::set(fgroup, fieldOptions, o->key, on, o->width,
                             static_cast<uint32_t>(o->type));
    if (box == capBox && multiBox)
        multiBox->setEnabled(on);
    if (box == areaBox && haBox)
        haBox->setEnabled(on);
}

void TdataOptions::doListClick(plat::TObject*) {
    if (!listBox || !fcolumns)
        return;
    // The clicked row is the one whose check changed; the others already agree.
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (Tcolumn* c = fcolumns->getitem(listBox->getID(i)))
            c->hidden = !listBox->selected(i);
}

void TdataOptions::paint() {
    TmodalControl::paint();
    if (!listBox)
        return;
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(plat::gfx::RGB(0, 0, 0));
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    // The heading goes into the gap left by doPreShow, measured upwards from the list so that it
    // fits the font's height.
    c.textOut(gp(4), listBox->top() - c.textHeight("Ag") - gp(2), word("data", "data fields"));
}

} // namespace qv
