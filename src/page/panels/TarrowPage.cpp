/*
 * Edits the callout arrow of the bound box. setP copies the box's values into the controls, and
 * doClick, the shared handler of all of them, writes the sender's value back and reports it
 * through changed(). applyEnabled derives which controls can be used from the box and the chosen
 * head type, so it runs after either changes. The head type list is filled at the first layout
 * rather than in the constructor, and its selection is then made again.
 */
#include "page/panels/TarrowPage.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "foundation/TfontMan.h"
#include "page/Tpageitem.h"
#include "page/panels/r_mapPages_p.h"
#include "page/panels/r_printPanels_p.h"

#include <cmath>

namespace qv {

using map_pages::readNumber;
using map_pages::upTo;
using print_panels::gp;

namespace {

// The head type for which applyEnabled switches the size edit off.
constexpr int32_t kSimple = 1;

} // namespace

TarrowPage::TarrowPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(270));
    useBox = new TcheckBox(this);
    useBox->setParent(this);
    useBox->fauto = false;
    useBox->setCaption(word("print", "Show an arrow"));
    useBox->onClick = {this, &TarrowPage::doClick};
    typeBox = new TcomboBox(this);
    typeBox->setParent(this);
    typeBox->onClick = {this, &TarrowPage::doClick};
    // Both number edits and position edits come from here; the position edits alone use the filter
    // called with true and a delay, so their change can arrive after the page has been bound to
    // another box or to none.
    auto edit = [this](int32_t filter, int32_t delay) {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->numeric = filter;
        e->delay = delay;
        e->onChange = {this, &TarrowPage::doClick};
        return e;
    };
    sizeEdit = edit(map_pages::decimalFilter(false), 0);
    lineEdit = edit(map_pages::decimalFilter(false), 0);
    xEdit = edit(map_pages::decimalFilter(true), 400);
    yEdit = edit(map_pages::decimalFilter(true), 400);
    curveBox = new TsliderLite(this);
    curveBox->setParent(this);
    curveBox->min = -50;
    curveBox->max = 50;
    curveBox->setDec(0);
    curveBox->units = "%";
    curveBox->backColour = dlgColour;
    curveBox->onChange = {this, &TarrowPage::doClick};
    onResize = {this, &TarrowPage::doResize};
}

// The type is selected before applyEnabled runs, because the size edit's state is read from the
// selection and not from the box. With no box the controls keep their old values but are disabled,
// apart from the check box and the head edits.
void TarrowPage::setP(Tpageitem* item) {
    fp = item;
    if (fp) {
        useBox->setchecked(fp->arrowUsed);
        curveBox->setPos(fp->arrowCurve);
        typeBox->setselid(fp->arrowType);
        sizeEdit->settext(upTo(2, fp->arrowSizemm));
        lineEdit->settext(upTo(2, fp->arrowLineMM));
        showHead();
    }
    applyEnabled();
    invalidate();
}

void TarrowPage::showHead() {
    if (!fp)
        return;
    xEdit->settext(upTo(2, fp->arrowx));
    yEdit->settext(upTo(2, fp->arrowy));
}

// With no box bound the head edits stay visible; they are hidden for a map box alone.
void TarrowPage::applyEnabled() {
    const bool used = fp && fp->arrowUsed;
    typeBox->setEnabled(used);
    sizeEdit->setEnabled(used && typeBox->getselId() != kSimple);
    lineEdit->setEnabled(used);
    curveBox->setEnable(used);
    const bool head = !fp || fp->ftype != piMap;
    xEdit->setVisible(head);
    yEdit->setVisible(head);
}

// Input that is refused returns before changed(), so the box keeps its former value and no
// listener is told. The text in the edit is left as typed, which lets a half-typed number stand
// until it becomes valid.
void TarrowPage::doClick(plat::TObject* sender) {
    // A delayed change that arrives after its box was let go of has nothing to change.
    if (!fp)
        return;
    double v = 0;
    if (sender == useBox) {
        fp->arrowUsed = useBox->checked();
        // Reloading the whole page brings the enabled states in line with the new setting; control
        // then goes on to changed() below.
        setP(fp);
    } else if (sender == curveBox) {
        fp->arrowCurve = curveBox->getPosi();
    } else if (sender == typeBox) {
        if (typeBox->getselId() < 0)
            return;
        fp->arrowType = typeBox->getselId();
        applyEnabled();
        invalidate();
    } else if (sender == sizeEdit || sender == lineEdit) {
        // Sizes must be above zero, so 0 is refused, while the limit itself is still accepted. The
        // cast holds because sender has just been matched against two Tedit members.
        if (!readNumber(static_cast<Tedit*>(sender)->gettext(), v) || v <= 0 ||
            v > Tpageitem::kArrowSizeLimit)
            return;
        (sender == sizeEdit ? fp->arrowSizemm : fp->arrowLineMM) = v;
    } else if (sender == xEdit || sender == yEdit) {
        // Head coordinates may be zero or negative, so the limit is tested on the absolute value.
        if (!readNumber(static_cast<Tedit*>(sender)->gettext(), v) ||
            std::fabs(v) > Tpageitem::kArrowHeadLimit)
            return;
        (sender == xEdit ? fp->arrowx : fp->arrowy) = v;
    } else {
        return;
    }
    changed();
}

void TarrowPage::doResize(plat::TObject*) {
    useBox->setBounds(gp(8), gp(20), gp(250), gp(18));
    typeBox->setBounds(gp(28), gp(60), gp(150), gp(20));
    sizeEdit->setBounds(gp(128), gp(86), gp(50), gp(20));
    lineEdit->setBounds(gp(128), gp(114), gp(50), gp(20));
    curveBox->setBounds(gp(28), gp(154), gp(150), gp(16));
    xEdit->setBounds(gp(108), gp(206), gp(70), gp(20));
    yEdit->setBounds(gp(108), gp(230), gp(70), gp(20));
    // Runs at the first layout only, since a filled list is left alone. The ids are the values
    // stored in arrowType, and they skip 2, so a position in the list cannot stand in for an id. A
    // box may have been bound while the list was still empty, hence the second selection and the
    // new call of applyEnabled.
    if (typeBox->count() == 0) {
        typeBox->add(word("print", "simple"), kSimple);
        typeBox->add(word("print", "arrow"), 3);
        typeBox->add(word("print", "sharp arrow"), 4);
        typeBox->add(word("print", "blob"), 5);
        typeBox->add(word("print", "ring"), 6);
        if (fp)
            typeBox->setselid(fp->arrowType);
        applyEnabled();
    }
}

void TarrowPage::paint() {
    TboxPage::paint();
    plat::gfx::Canvas& c = canvas();
    map_pages::captionFont(c);
    if (!fontman)
        return;
    fontman->CaptionT(c, typeBox, word("print", "Arrow head type"));
    // The size caption follows the enabled state of its edit; black is set again afterwards so
    // that the later captions do not come out grey.
    const TColor grey = sizeEdit->enabled() ? 0 : 0x808080;
    c.font().setColor(grey);
    fontman->CaptionL(c, sizeEdit, word("print", "Arrow head size"));
    fontman->CaptionR(c, sizeEdit, "mm");
    c.font().setColor(0);
    fontman->CaptionL(c, lineEdit, word("print", "Arrow line width"));
    fontman->CaptionR(c, lineEdit, "mm");
    fontman->CaptionT(c, curveBox, word("print", "Curve of arrow stem"));
    // Captions are painted on the page and not by the edits, so hiding the edits does not remove
    // them.
    if (xEdit->visible()) {
        fontman->CaptionL(c, xEdit, word("print", "Arrow head x"));
        fontman->CaptionR(c, xEdit, "m");
        fontman->CaptionL(c, yEdit, word("print", "Arrow head y"));
        fontman->CaptionR(c, yEdit, "m");
    }
}

} // namespace qv
