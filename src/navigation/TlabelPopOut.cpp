/*
 * Shows a modal pop-up whose input fields depend on fOption, and applies the entered values to the
 * objects in fg. The first showing runs build(), which creates the controls for that option and
 * records each in rows_; doLayout() and paint() then work from that list. apply() switches on the
 * same option numbers and reads the controls build() made, so a new option needs a case in both.
 * fOption has to be set before the first showing. Until then apply() does nothing.
 */
#include "navigation/TlabelPopOut.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "controls/TsliderLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"
#include "styles/r_fancyStyle.h"
#include "utilities/r_utilityVec.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

using namespace plat::ui;
using r_navigate_detail::gp;

namespace {

// The id of a list row meaning "the style's own" (justification, callout type).
constexpr int32_t styleOwn = 99;
// The radius rows of points to circles.
constexpr int32_t fixedRadius = -99;
// Both special ids are negative, so they cannot clash with the column indexes from 0 up that share
// the list.
constexpr int32_t captionRadius = -10;
// The style property enumeration of callout arrow types.
constexpr int32_t arrowEnumeration = 97;

// Objects take -1 for "the style's own", so 99 becomes -1 while an id such as 6 passes unchanged.
int32_t ownOrStyle(int32_t id) {
    return id == styleOwn ? -1 : id;
}

} // namespace

// No rows are created here, because they depend on fOption; doPreShow() has them built.
TlabelPopOut::TlabelPopOut() {
    onPreShow = {this, &TlabelPopOut::doPreShow};
    onPostResize = {this, &TlabelPopOut::doLayout};
    setBounds(left(), top(), gp(300), gp(250));
}

TlabelPopOut::~TlabelPopOut() = default;

// The row keeps the translated caption, while the unit is stored as given. An empty unit makes
// doLayout() stretch the edit to the right margin.
Tedit* TlabelPopOut::addEdit(const std::string& group, const std::string& caption,
                             const std::string& text, const std::string& unit) {
    auto* e = new Tedit(this);
    e->setParent(this);
    e->settext(text);
    rows_.push_back({word(group, caption), e, unit, gp(20)});
    return e;
}

TlistBox* TlabelPopOut::addList(const std::string& caption) {
    auto* l = new TlistBox(this);
    l->setParent(this);
    rows_.push_back({caption, l, "", 0});
    return l;
}

TsliderLite* TlabelPopOut::addSlider(const std::string& caption, double min, double max,
                                     double pos) {
    auto* s = new TsliderLite(this);
    s->setParent(this);
    s->min = min;
    s->max = max;
    s->units = "%";
    s->setPos(pos);
    rows_.push_back({word("utility", caption), s, "", gp(18)});
    return s;
}

void TlabelPopOut::build() {
    const std::string metres = word("units", "m");
    const std::string degrees = word("units", "degrees");
    // Height before scaling. A case that sets its own bounds leaves -1, and an unknown option
    // leaves 0; both skip the resize at the end.
    int32_t h = 0;
    switch (fOption) {
    case 1011:
        edit = addEdit("utility", "shift east by", "0", metres);
        yedit = addEdit("utility", "shift north by", "0", metres);
        h = 100;
        break;
    case 1012: {
        // The suggested centre is the middle of the objects' bounds: x1 = 100 and x2 = 300 give
        // 200. With no objects it stays at 0, 0.
        double cx = 0, cy = 0;
        if (fg && fg->getcount() > 0) {
            fg->updateBounds();
            cx = (fg->x1 + fg->x2) / 2;
            cy = (fg->y1 + fg->y2) / 2;
        }
        // Uses the same choice between os and the UK format as readNumber(), so a suggested value
        // the user leaves alone can be read back.
        const auto fixed2 = [](double v) {
            return os ? os->DoubleToStr(2, v) : Tos::DoubleToStrUK(2, v);
        };
        edit = addEdit("utility", "centre X", fixed2(cx), "");
        yedit = addEdit("utility", "centre Y", fixed2(cy), "");
        redit = addEdit("utility", "rotation", "0", degrees);
        fedit = addEdit("utility", "multiplier", fixed2(1), "");
        h = 150;
        break;
    }
    case 1018: {
        edit = addEdit("utility", "fixed radius", "0", metres);
        fieldbox = addList(word("utility", "data field"));
        fieldbox->add(word("utility", "enter fixed radius"), fixedRadius);
        fieldbox->add(word("utility", "default caption"), captionRadius);
        // Each column's index is its row id, which toCircles() hands to getcol().
        if (fg && fg->hasColumns()) {
            Tcolumns& cols = fg->getColumns();
            for (int32_t i = 0; i < cols.getcount(); ++i)
                fieldbox->add(cols.getitem(i)->name, i);
        }
        fieldbox->setItemIndex(0);
        fieldbox->onClick = {this, &TlabelPopOut::doClick};
        // Limits the list to gp(300), so that many columns do not make the pop-up ever taller.
        const int32_t list = std::min(fieldbox->getNheight(), gp(300));
        rows_.back().height = list;
        h = -1;
        setBounds(left(), top(), width(), list + gp(60));
        break;
    }
    case 1101:
        edit = addEdit("general", "label rotation", "0", degrees);
        h = 60;
        break;
    case 1102:
        edit = addEdit("utility", "X shift", "0", metres);
        yedit = addEdit("utility", "Y shift", "0", metres);
        h = 84;
        break;
    case 1103: {
        // The ids of a justification list, after "style's justification" (99).
        const auto justification = [&](const std::string& caption,
                                       const std::vector<std::pair<const char*, int32_t>>& ids) {
            TlistBox* l = addList(word("utility", caption));
            l->add(word("utility", "style's justification"), styleOwn);
            for (const auto& [text, id] : ids)
                l->add(word("utility", text), id);
            // Id 6 is the centre entry in both lists, so one call preselects it for either.
            l->setItemID(6);
            rows_.back().height = l->getNheight();
            return l;
        };
        fieldbox =
            justification("horizontal justification",
                          {{"left justify", 0}, {"centre justify", 6}, {"right justify", 2}});
        fieldbox2 =
            justification("vertical justification",
                          {{"top justify", 0}, {"centre justify", 6}, {"bottom justify", 8}});
        h = -1;
        // Relies on the two lists being the only rows, in the order created above. Their heights
        // are already in pixels and must not go through gp() again.
        setBounds(left(), top(), width(), gp(70) + rows_[0].height + rows_[1].height);
        break;
    }
    case 1104: {
        fieldbox = addList(word("utility", "keep 1 caption in"));
        // The id is the number itself, which apply() uses directly as the divisor.
        for (int32_t n = 2; n <= 10; ++n)
            fieldbox->add(std::to_string(n), n);
        fieldbox->setItemID(2);
        rows_.back().height = fieldbox->getNheight();
        h = -1;
        setBounds(left(), top(), width(), gp(56) + rows_.back().height);
        break;
    }
    case 1105:
        memo = new Tmemo(this);
        memo->setParent(this);
        rows_.push_back({word("general", "new default caption"), memo, "", gp(44)});
        h = 100;
        break;
    case 1108:
        lineSlider = addSlider("label position above or below line", -500, 500, 0);
        percentSlider = addSlider("label position along line", 0, 100, 50);
        h = 100;
        break;
    case 1111: {
        fieldbox = addList(word("utility", "arrow type"));
        fieldbox->add(word("style", "Use style definition"), styleOwn);
        // The ids, not the positions in the list, are what apply() stores in tipType, so the order
        // here can change freely.
        for (const int32_t t : {8, 1, 3, 4, 5, 6})
            fieldbox->add(r_fancyStyle::codeToEnumerationStr(arrowEnumeration, t), t);
        fieldbox->add(word("style", "grocer's label"), 7);
        fieldbox->setItemIndex(0);
        rows_.back().height = fieldbox->getNheight();
        h = -1;
        setBounds(left(), top(), width(), gp(54) + rows_.back().height);
        break;
    }
    default:
        break;
    }
    if (h > 0)
        setBounds(left(), top(), width(), gp(h));
}

void TlabelPopOut::doPreShow(plat::TObject*) {
    // Later showings keep the rows and whatever was entered; changing fOption after the first one
    // does not rebuild them.
    if (!initialized) {
        build();
        initialized = true;
    }
    doLayout(this);
}

void TlabelPopOut::doLayout(plat::TObject*) {
    // Resizing can bring control here before or during build(), when rows_ is empty or incomplete.
    if (!initialized)
        return;
    // Edits sit right of their captions; lists, the memo and sliders go below theirs.
    const int32_t l = gp(110);
    int32_t y = gp(6);
    for (const Trow& r : rows_) {
        if (captionAbove(r)) {
            // Room for the caption, which paint() draws the same gp(14) above the control.
            y += gp(14);
            // Never under the OK and Cancel row.
            const int32_t h = std::max(std::min(r.height, height() - gp(28) - y), gp(16));
            r.control->setBounds(gp(6), y, width() - gp(12), h);
            y += h + gp(2);
        } else {
            // An edit with a unit has a fixed width, so that paint() can put the unit to its
            // right. Unscaled, in a pop-up 300 wide, an edit without one gets 300 - 110 - 6 = 184.
            const int32_t w = r.unit.empty() ? width() - l - gp(6) : gp(100);
            r.control->setBounds(l, y, w, r.height);
            y += r.height + gp(4);
        }
    }
}

// doLayout() and paint() both ask this, so captions and controls agree. An edit not held in one of
// these four pointers would be laid out like a list.
bool TlabelPopOut::captionAbove(const Trow& r) const {
    return r.control != edit && r.control != yedit && r.control != redit && r.control != fedit;
}

void TlabelPopOut::doClick(plat::TObject* sender) {
    // The typed radius counts only while the fixed radius row is chosen; with any other row
    // toCircles() ignores it.
    if (sender == fieldbox && fOption == 1018 && edit)
        edit->setEnabled(fieldbox->getItemId() == fixedRadius);
}

void TlabelPopOut::paint() {
    // The base class paints first, so that the captions drawn below stay on top.
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    for (const Trow& r : rows_) {
        if (!r.control)
            continue;
        // Captions follow the control's actual bounds, so a new layout needs no stored text
        // positions.
        const TRect b = r.control->boundsRect();
        if (captionAbove(r))
            c.textOut(b.left, b.top - gp(14), r.caption);
        else
            c.textOut(gp(6), b.top + gp(3), r.caption);
        if (!r.unit.empty())
            c.textOut(b.right + gp(4), b.top + gp(3), r.unit);
    }
}

// False means there is no such edit or its text is not a number. An infinite or NaN result is left
// for the caller to reject.
bool TlabelPopOut::readNumber(const Tedit* e, double& v) {
    if (!e)
        return false;
    const std::string text = e->gettext();
    return os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
}

// Falls back to 0 for a missing, unreadable or non-finite entry. The label cases in apply() call
// readNumber() themselves, so that a bad entry there changes nothing instead of setting 0.
double TlabelPopOut::numberOr0(const Tedit* e) {
    double v = 0;
    return readNumber(e, v) && std::isfinite(v) ? v : 0;
}

// Replaces each point that has a usable radius with a polygon around it. The radius is the typed
// one, or is read for each object from its caption or a column.
void TlabelPopOut::toCircles() {
    const int32_t field = fieldbox ? fieldbox->getItemId() : fixedRadius;
    const double fixed = numberOr0(edit);
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        Tgob* gob = fg->getItem(i);
        if (!gob || gob->obType() != obPoint || gob->xy.empty() || gob->xy[0].empty())
            continue;
        double radius = fixed;
        if (field != fixedRadius) {
            const std::string text = field == captionRadius ? gob->caption() : gob->getcol(field);
            double v = 0;
            const bool reads = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
            // Text that is not a finite number gives 0, which the next test skips.
            radius = reads && std::isfinite(v) ? v : 0;
        }
        // Zero and negative radii leave the object a point.
        if (!(radius > 0))
            continue;
        // Copied because the object's coordinates are overwritten below while the centre is still
        // needed to build the ring.
        const xyrec p = gob->xy[0][0];
        Txyvalues ring;
        ring.reserve(91);
        // 90 steps of 4 degrees, clockwise from north: k = 0 lies straight above the centre, k =
        // 45 (180 degrees) straight below.
        for (int32_t k = 0; k < 90; ++k) {
            const double b = k * 4 * std::numbers::pi / 180;
            ring.push_back({p.x + radius * std::sin(b), p.y + radius * std::cos(b)});
        }
        // The 91st point repeats the first and closes the ring.
        ring.push_back(ring.front());
        gob->xy = {ring};
        gob->setType(obPolygon);
        gob->setHjustify(6);
        gob->setVjustify(6);
        // The coordinates were replaced directly, so the stored bounds still describe the point
        // until this call.
        gob->updateBounds();
    }
}

// Only line objects with coordinates are changed. The sliders are rounded to whole numbers, and
// without them the values are those the sliders start with, 0 and 50.
void TlabelPopOut::lineLabels() {
    const int32_t across = lineSlider ? static_cast<int32_t>(std::lround(lineSlider->getPos())) : 0;
    const int32_t along =
        percentSlider ? static_cast<int32_t>(std::lround(percentSlider->getPos())) : 50;
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        Tgob* gob = fg->getItem(i);
        if (!gob || gob->obType() != obLine || gob->xy.empty())
            continue;
        double x = 0, y = 0;
        // If no seed point can be found, the object keeps the one it has, and the other label
        // settings are still made.
        if (lineman && lineman->seedPoint(x, y, gob->xy[0])) {
            gob->seedx = x;
            gob->seedy = y;
        }
        gob->labelx = 0;
        gob->labely = 0;
        // Carries the position along the line as a percentage from 0 to 100.
        gob->tipx = along;
        gob->tipy = 0;
        // The offset across the line is coded around 10000: -500 gives 9500 and 25 gives 10025. An
        // offset of 0 uses the separate value 3.
        gob->symbolMultiply = across != 0 ? 10000 + across : 3;
        gob->labelJustify = 1;
        gob->setHjustify(6);
        gob->setVjustify(6);
    }
}

void TlabelPopOut::apply() {
    // Several cases below use fieldbox, fieldbox2 or memo without a null test, which relies on
    // build() having run for this option.
    if (!fg || !initialized)
        return;
    switch (fOption) {
    case 1011:
        r_utilityVec::shiftCoordinates(*fg, numberOr0(edit), numberOr0(yedit));
        break;
    case 1012:
        // The rotation is typed in degrees and passed in radians, so 90 becomes about 1.571.
        r_utilityVec::stretchCoordinates(*fg, numberOr0(edit), numberOr0(yedit), numberOr0(fedit),
                                         numberOr0(redit) * std::numbers::pi / 180);
        break;
    case 1018:
        toCircles();
        break;
    case 1101: {
        double r = 0;
        if (readNumber(edit, r) && std::isfinite(r))
            for (int32_t i = 0; i < fg->getcount(); ++i)
                if (Tgob* gob = fg->getItem(i))
                    gob->labelRotation = r;
        break;
    }
    case 1102: {
        double x = 0, y = 0;
        // Both shifts must be readable before any label moves; one bad field leaves all objects as
        // they were.
        if (readNumber(edit, x) && readNumber(yedit, y) && std::isfinite(x) && std::isfinite(y))
            for (int32_t i = 0; i < fg->getcount(); ++i)
                if (Tgob* gob = fg->getItem(i)) {
                    gob->labelx = x;
                    gob->labely = y;
                }
        break;
    }
    case 1103: {
        const int32_t hj = ownOrStyle(fieldbox->getItemId());
        const int32_t vj = ownOrStyle(fieldbox2->getItemId());
        for (int32_t i = 0; i < fg->getcount(); ++i)
            if (Tgob* gob = fg->getItem(i)) {
                gob->setHjustify(hj);
                gob->setVjustify(vj);
            }
        break;
    }
    case 1104: {
        // At least 1, so the remainder below never divides by zero. With n = 3 the objects at
        // positions 0, 3, 6 and so on keep their captions and those between lose theirs.
        const int32_t n = std::max(fieldbox->getItemId(), 1);
        for (int32_t i = 0; i < fg->getcount(); ++i)
            if (Tgob* gob = fg->getItem(i); gob && i % n != 0)
                gob->fcaption.clear();
        break;
    }
    case 1105: {
        const std::string caption = memo->getBar();
        // Every object gets the same text, and an empty text blanks their captions.
        for (int32_t i = 0; i < fg->getcount(); ++i)
            if (Tgob* gob = fg->getItem(i))
                gob->fcaption = caption;
        break;
    }
    case 1108:
        lineLabels();
        break;
    case 1111: {
        // The "Use style definition" row arrives as 99 and is stored as -1.
        const int32_t t = ownOrStyle(fieldbox->getItemId());
        for (int32_t i = 0; i < fg->getcount(); ++i)
            if (Tgob* gob = fg->getItem(i))
                gob->tipType = t;
        break;
    }
    default:
        break;
    }
}

} // namespace qv
