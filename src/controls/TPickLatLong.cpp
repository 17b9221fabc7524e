/*
 * Shows an angle as a compact field that opens, when clicked, into a dialog with edits for
 * degrees, minutes and seconds and a box for south or west. The value is kept as signed decimal
 * degrees beside its unsigned parts, which setValue derives together. The edits and the box report
 * to doClick, which updates the value, refreshes the other edits and calls onChange. One control
 * serves both states: expand enlarges it, runs the dialog and puts it back, and a non-null dlg
 * tells paint and doClick that it is open.
 */
#include "controls/TPickLatLong.h"

#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/r_edit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstdlib>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

using namespace r_edit_detail;

namespace {

// Thousandths of a second in 64 bits hold every angle below 2^31 degrees.
constexpr double kLargest = 2147483648.0;

} // namespace

TPickLatLong::TPickLatLong(TComponent* aowner) : TCustomControl(aowner) {
    setCursor(crHandPoint);
    auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TPickLatLong::doClick};
        return e;
    };
    degEdit = edit();
    degEdit->delay = 500;
    minedit = edit();
    secEdit = edit();
    minusBox = new TcheckBox(this);
    minusBox->fauto = false;
    minusBox->onClick = {this, &TPickLatLong::doClick};
    minusBox->setColour(fcolour);
    // doResize uses the three edits and the box without a check, so they must exist before it is
    // hooked up.
    onResize = {this, &TPickLatLong::doResize};
    onClick = {this, &TPickLatLong::doClick};
    setBounds(left(), top(), width() > 0 ? width() : gp(200), gp(114));
}

TPickLatLong::~TPickLatLong() = default;

int32_t TPickLatLong::sz(double n) const {
    return plat::round32(gp(n) * magnify);
}

// Answers false and changes nothing when x is not finite or too large, so callers can keep the old
// value and texts.
bool TPickLatLong::setValue(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= kLargest)
        return false;
    if (original == 0)
        original = x;
    fpositive = x >= 0;
    fdecdegrees = x;
    // Rounding once, to whole thousandths of a second, before splitting keeps the parts consistent
    // and fseconds at most 59.999. For -33.5125, a is 120645000: 45 seconds, 30.75 decimal
    // minutes, 30 whole minutes and 33 degrees.
    const int64_t a = std::llround(std::fabs(x) * 3600000.0);
    fseconds = static_cast<double>(a % 60000) / 1000.0;
    fdecMinutes = static_cast<double>(a % 3600000) / 60000.0;
    fminutes = static_cast<int32_t>((a / 60000) % 60);
    fdegrees = static_cast<int32_t>(a / 3600000);
    return true;
}

// The flags let doClick leave out the edit being typed in, whose text would otherwise be replaced
// during typing. The texts carry no sign; minusBox shows it.
void TPickLatLong::writeTexts(bool degrees, bool minutes, bool seconds, int32_t d, int32_t m,
                              int32_t s) {
    if (degrees)
        degEdit->settext(fixedText(d, std::fabs(fdecdegrees)));
    if (minutes)
        minedit->settext(fixedText(m, fdecMinutes));
    if (seconds)
        secEdit->settext(fixedText(s, fseconds));
}

void TPickLatLong::setangle(double x) {
    if (!setValue(x))
        return;
    writeTexts(true, true, true, 6, 5, 3);
    minusBox->setchecked(!fpositive);
    invalidate();
}

void TPickLatLong::setbounds(int32_t aleft, int32_t atop, int32_t awidth, int32_t aheight) {
    fbounds = TRect{aleft, atop, aleft + awidth, atop + aheight};
    setBounds(aleft, atop, awidth, aheight);
}

void TPickLatLong::setcolour(TColor colour) {
    fcolour = colour;
    minusBox->setColour(colour);
    invalidate();
}

// The copy in fenabled is what doClick tests before opening the dialog and what paint chooses the
// ink by.
void TPickLatLong::setEnabled(bool value) {
    fenabled = value;
    TCustomControl::setEnabled(value);
    invalidate();
}

int32_t TPickLatLong::shownDecimals() const {
    if (decplaces != 0)
        return decplaces;
    return fformat == 200 ? 6 : fformat == 201 ? 5 : 3;
}

std::string TPickLatLong::angleText() const {
    if (!units)
        return {};
    return fNS ? units->NorthSouthStr(fdecdegrees, fformat, shownDecimals(), true)
               : units->EastWestStr(fdecdegrees, fformat, shownDecimals(), true);
}

void TPickLatLong::doResize(plat::TObject*) {
    const int32_t y = title.empty() ? sz(20) : sz(36);
    degEdit->setBounds(sz(4), y, sz(60), sz(20));
    minedit->setBounds(sz(29), y + sz(24), sz(60), sz(20));
    secEdit->setBounds(sz(54), y + sz(48), sz(60), sz(20));
    minusBox->setBounds(sz(4), y + sz(72), width() - sz(8), sz(18));
    minusBox->setCaption(word("projection", fNS ? "South" : "West"));
    // The height that expand gives the open control. At a scale of 1 and with a title, y is 36 and
    // fh is 36 + 72 + 20 = 128.
    fh = y + sz(72) + sz(20);
    for (Tedit* e : {degEdit, minedit, secEdit})
        e->setvalid(true);
    // Degrees get one decimal more than the others: a decplaces of 2 gives 3, 2 and 2.
    if (decplaces > 0)
        writeTexts(true, true, true, decplaces + 1, decplaces, decplaces);
    else
        writeTexts(true, true, true, 6, 5, 3);
    secEdit->setVisible(fformat == 202);
}

void TPickLatLong::expand() {
    TWinControl* home = parent();
    const TPoint corner = clientToScreen({0, 0});
    const int32_t homeLeft = left();
    const int32_t homeTop = top();
    const int32_t homeWidth = width();
    // The expanded height follows the magnification set since the last resize.
    setBounds(left(), top(), gp(300), height());
    // The new width must already be set, because the box is sized from it; the call also computes
    // fh for the next line.
    doResize(this);
    setBounds(left(), top(), gp(300), fh);
    auto* d = new TQVdlg(this);
    // Set before the dialog runs, so that paint draws the open form and a click on the control
    // does not open a second dialog.
    dlg = d;
    d->setCaption(word("units", fNS ? "Latitude" : "Longitude"));
    d->onPreShow = {this, &TPickLatLong::doShow};
    int32_t result = mrNone;
    try {
        result = d->showModal(TRect{corner.x, corner.y, corner.x, corner.y}, this);
    } catch (...) {
        dlg = nullptr;
        delete d;
        setParent(home);
        throw;
    }
    if (result == mrCancel) {
        setangle(original);
    } else {
        // OK (a click or Enter) takes what was typed last, even within the degrees edit's pause.
        for (Tedit* e : {degEdit, minedit, secEdit})
            e->flushChange();
    }
    // Cleared before the delete, so that paint and doClick no longer see a dialog that is gone.
    dlg = nullptr;
    delete d;
    setParent(home);
    setBounds(homeLeft, homeTop, homeWidth, gp(std::round(18 * magnify)));
    show();
    // The keyboard comes back to the window that holds the field (Enter there accepts it), not
    // to an edit of the expanded field that no longer shows.
    if (canFocus())
        setFocus();
    // Takes back the dialog colour that doShow gave the box.
    minusBox->setColour(fcolour);
    // Also called after Cancel, with the value back at original; an exception from the dialog
    // skips it.
    if (onResult)
        onResult(this);
}

// Serves the control, its edits and its box, told apart by sender. An entry that is unreadable or
// out of range returns early, so the value stays and onChange is not called.
void TPickLatLong::doClick(plat::TObject* sender) {
    const bool negate = minusBox->checked();
    if (sender == this) {
        if (!dlg && fenabled && withDlg)
            expand();
        return;
    }
    if (sender == degEdit) {
        double v = 0;
        if (!readNumber(degEdit->gettext(), v) || std::fabs(v) > (fNS ? 90 : 180))
            return;
        // A typed minus sign and the ticked box each mean south or west; together they do not
        // cancel out.
        if (!setValue(negate || v < 0 ? -std::fabs(v) : v))
            return;
        // A typed -33 ticks the box, so erasing the minus afterwards still means south or west
        // until the box is cleared.
        minusBox->setchecked(!fpositive);
        writeTexts(false, true, true, 6, 5, 3);
    } else if (sender == minedit) {
        double m = 0;
        if (!readNumber(minedit->gettext(), m) || m < 0 || m >= 60) {
            minedit->setvalid(false);
            return;
        }
        minedit->setvalid(true);
        // fdegrees is whole and unsigned, so the entry replaces minutes and seconds together: 33
        // and 30.75 give 33.5125, and the box supplies the sign.
        const double a = fdegrees + m / 60;
        if (!setValue(negate ? -a : a))
            return;
        writeTexts(true, false, true, 6, 5, 3);
    } else if (sender == secEdit) {
        double s = 0;
        if (!readNumber(secEdit->gettext(), s) || s < 0 || s >= 60)
            return;
        // Whole degrees and minutes stay and the seconds are replaced: 33 + 30 / 60 + 45 / 3600 =
        // 33.5125.
        const double a = fdegrees + fminutes / 60.0 + s / 3600;
        if (!setValue(negate ? -a : a))
            return;
        writeTexts(true, true, false, 6, 5, 3);
    } else if (sender == minusBox) {
        // The parts and the texts are unsigned, so a change of the box touches just these two
        // fields.
        fpositive = !minusBox->checked();
        fdecdegrees = fpositive ? std::fabs(fdecdegrees) : -std::fabs(fdecdegrees);
    } else {
        return;
    }
    invalidate();
    if (onChange)
        onChange(this);
}

void TPickLatLong::doShow(plat::TObject*) {
    minusBox->setColour(dlgColour);
    if (dlg)
        dlg->invalidate();
    invalidate();
}

void TPickLatLong::paint() {
    Canvas& c = canvas();
    const int32_t std = os ? os->fontsize() : 8;
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(plat::round32(std * magnify));
    c.font().setStyle(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlg ? dlgColour : fcolour);
    const TColor ink = fenabled ? 0 : 0xC0C0C0;
    c.font().setColor(ink);
    const TRect r = clientRect();
    if (!dlg) {
        c.pen().setColor(0x808080);
        c.rectangle(r);
    } else {
        c.fillRect(r);
    }
    // Without a font manager the control shows its background but no texts.
    if (!fontman)
        return;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    int32_t y = gp(4);
    if (!title.empty()) {
        c.font().setStyle(plat::gfx::fsBold);
        fontman->TopTextOut(c, 4, y, title);
        c.font().setStyle(0);
        y += gp(16);
    }
    if (dlg) {
        c.font().setStyle(plat::gfx::fsBold);
        c.font().setColor(0x800000);
        fontman->TopTextOut(c, gp(6), gp(5), angleText());
        c.font().setStyle(0);
        c.font().setColor(ink);
    } else {
        fontman->TopTextOut(c, 4, y, angleText());
    }
    fontman->CaptionR(c, degEdit, word("units", "degrees"));
    fontman->CaptionR(c, minedit, word("units", "minutes"));
    fontman->CaptionR(c, secEdit, word("units", "seconds"));
    // The coarser parts stand left of each finer edit: at 33.5125 the minutes edit follows 33° and
    // the seconds edit 33° 30'.
    fontman->CaptionL(c, minedit, std::to_string(fdegrees) + "°");
    fontman->CaptionL(c, secEdit, std::to_string(fdegrees) + "° " + two(fminutes) + "'");
}

} // namespace qv
