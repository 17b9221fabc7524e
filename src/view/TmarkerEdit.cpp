/*
 * Runs a modal editor for one map marker. The constructor builds the controls once; execute then
 * stores the marker in gob, places the window, fills the controls through doPreShow and shows the
 * dialog. An OK answer leads to doClick, which copies the controls back into the marker, while
 * Delete and cancel leave it as it was. doPreShow and doClick read gob and its first point without
 * a test of their own, so they rely on execute having checked both.
 */
#include "view/TmarkerEdit.h"

#include "controls/TQVbutton.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/r_edit_p.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"

#include <charconv>
#include <cmath>

namespace qv {

using namespace plat::ui;
using namespace r_edit_detail;

namespace {

// The modal result of the Delete button.
constexpr int32_t deleteResult = 100;
// Used when a marker's unit text is not a whole number or the unit box has no selection.
constexpr int32_t kMetres = 2;

// Radius units offered: code and name of word group "units".
constexpr std::pair<int32_t, const char*> kUnits[] = {
    {2, "metres"}, {1, "kilometres"}, {53, "feet"}, {52, "yards"}, {51, "miles"}};

// A whole decimal number, else `def`.
int64_t wholeOr(const std::string& text, int64_t def) {
    int64_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars skips no blanks and takes no plus sign, and the end test refuses trailing text:
    // "53" gives 53, while "53 ", "+53", an empty text or a number too large for 64 bits gives
    // `def`.
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e ? v : def;
}

} // namespace

TmarkerEdit::TmarkerEdit(TComponent* aowner) : TmodalControl(aowner) {
    auto box = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        return e;
    };
    xedit = box();
    yedit = box();
    edit = box();
    radiusEdit = box();
    unitBox = new TcomboBox(this);
    unitBox->setParent(this);
    for (const auto& [code, unitName] : kUnits)
        unitBox->add(word("units", unitName), code);
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("styles", "Choose colour"));
    hBox = new TcomboBox(this);
    hBox->setParent(this);
    // The ids are the marker's own justification values, as DrawMarker tests them: 0 and 2 pick
    // the one-sided flags, 6 the centred one.
    hBox->add(word("edit", "left justified"), 0);
    hBox->add(word("edit", "centre justified"), 6);
    hBox->add(word("edit", "right justified"), 2);
    delBut = new Tbutton(this);
    delBut->setParent(this);
    delBut->setCaption(word("general", "Delete"));
    delBut->modalResult = deleteResult;
    onPostResize = {this, &TmarkerEdit::doLayout};
    setBounds(left(), top(), gp(300), gp(180));
    doLayout(this);
}

TmarkerEdit::~TmarkerEdit() = default;

void TmarkerEdit::doLayout(plat::TObject*) {
    const int32_t l = gp(100);
    const int32_t w = width() - l - gp(60);
    xedit->setBounds(l, gp(6), w, gp(20));
    yedit->setBounds(l, gp(30), w, gp(20));
    edit->setBounds(l, gp(54), width() - l - gp(8), gp(20));
    radiusEdit->setBounds(l, gp(78), gp(70), gp(20));
    // Shares the radius row and ends 8 units from the window's edge, in line with the wider boxes.
    unitBox->setBounds(l + gp(74), gp(78), width() - l - gp(82), gp(20));
    colourBut->setBounds(l, gp(102), width() - l - gp(8), gp(20));
    hBox->setBounds(l, gp(126), width() - l - gp(8), gp(20));
    delBut->setBoundsL(gp(4), okbut->top(), delBut->width(), gp(20));
}

int32_t TmarkerEdit::execute(Tgob* marker, int32_t x, int32_t y) {
    gob = marker;
    if (!gob || gob->xy.empty() || gob->xy.front().empty())
        return 0;
    if (const TCustomForm* m = application().mainForm()) {
        const TPoint tl = m->clientToScreen({0, 0});
        // Flips the window to the other side of the point instead of sliding it: 300 wide at x
        // 800, with the client area ending at 1000, it opens at 500.
        if (x + width() > tl.x + m->clientWidth())
            x -= width();
        if (y + height() > tl.y + m->clientHeight())
            y -= height();
    }
    setBounds(x, y, width(), height());
    doPreShow(this);
    const int32_t r = showModal();
    if (r == deleteResult)
        return -1;
    if (r != mrOk)
        return 0;
    doClick(okbut);
    return 1;
}

void TmarkerEdit::doPreShow(plat::TObject*) {
    edit->settext(gob->fcaption);
    const xyrec p = gob->xy[0][0];
    // A position within these ranges is taken for degrees, where two decimals would be far too
    // coarse. The text shown here is also what doClick reads back on OK.
    const bool degrees = p.x >= -180 && p.x <= 180 && p.y >= -90 && p.y <= 90;
    const int32_t decimals = degrees ? 8 : 2;
    xedit->settext(fixedText(decimals, p.x));
    yedit->settext(fixedText(decimals, p.y));
    hBox->setIndex(0);
    hBox->setselid(gob->hJustify());
    radiusEdit->settext(gob->rawValue(0));
    unitBox->setIndex(0);
    unitBox->setselid(static_cast<int32_t>(wholeOr(gob->rawValue(2), kMetres)));
    // Text that is not a number, or a value outside 24 bits, shows as colour 0.
    const int64_t stored = wholeOr(gob->rawValue(1), 0);
    colourBut->setcoli(stored >= 0 && stored <= 0xFFFFFF ? static_cast<TColor>(stored) : 0);
}

void TmarkerEdit::doClick(plat::TObject*) {
    gob->fcaption = edit->gettext();
    if (hBox->getselId() >= 0)
        gob->setHjustify(hBox->getselId());
    gob->setRawValue(0, radiusEdit->gettext());
    gob->setRawValue(1, std::to_string(colourBut->selectedColour));
    const int32_t unit = unitBox->getselId() >= 0 ? unitBox->getselId() : kMetres;
    gob->setRawValue(2, std::to_string(unit));
    // Tmarkers::add reads this setting, so the next new marker starts with the unit chosen here.
    if (units)
        r_base::settings().writestring("preferences", "marker unit", units->LongUnitsName(unit));
    // A box that is not a finite number leaves its coordinate as it was.
    xyrec& p = gob->xy[0][0];
    double v = 0;
    if (readNumber(xedit->gettext(), v)) {
        p.x = v;
        // A marker is a single point, so both sides of its box move with it; Tmarkers::Draw tests
        // that box to decide whether the marker is in view.
        gob->x1 = v;
        gob->x2 = v;
    }
    if (readNumber(yedit->gettext(), v)) {
        p.y = v;
        gob->y1 = v;
        gob->y2 = v;
    }
}

void TmarkerEdit::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    plat::gfx::Canvas& c = canvas();
    uiFont(c);
    c.font().setColor(0);
    fontman->CaptionL(c, xedit, word("style", "X ordinate"));
    fontman->CaptionR(c, xedit, word("units", "metres"));
    fontman->CaptionL(c, yedit, word("style", "Y ordinate"));
    fontman->CaptionR(c, yedit, word("units", "metres"));
    fontman->CaptionL(c, edit, word("style", "caption"));
    fontman->CaptionL(c, radiusEdit, word("style", "radius"));
    fontman->CaptionL(c, hBox, word("style", "justification"));
}

} // namespace qv
