/*
 * Shows a month calendar in a modal dialog, with optional time boxes and an "always" check box,
 * and draws a small date box that opens it. A run sizes the panel; the dialog's pre-show handler
 * then creates and places the controls and draws the month into an off-screen bitmap, which
 * painting only copies. Clicks and typing change ftime first, and the drawing and controls are
 * refreshed from it. Set the value and options before execute, because the layout depends on them,
 * and read the value back when it returns true.
 */
#include "controls/TpickDate.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmonthGrid.h"
#include "controls/r_edit_p.h"
#include "foundation/TdateMan.h"
#include "foundation/TfontMan.h"
#include "foundation/TlongTime.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

using namespace r_edit_detail;

namespace {

// There is no year 0: the calendar goes from -1 straight to 1. The argument has 64 bits so that a
// year plus or minus one can be tested without overflowing.
bool yearInRange(int64_t y) {
    return y >= TpickDate::kMinYear && y <= TpickDate::kMaxYear && y != 0;
}

} // namespace

// The bitmap starts at 1 by 1, which paint takes to mean that nothing has been drawn yet.
TpickDate::TpickDate()
    : TCustomControl(nullptr), ftime(std::make_unique<TlongTime>()),
      bm(std::make_unique<TcanvasBitmap>(1, 1)) {
    setBounds(0, 0, gp(170), gp(184));
}

TpickDate::~TpickDate() = default;

bool TpickDate::execute(const TRect& screenRect) {
    return run(&screenRect);
}

bool TpickDate::execute() {
    return run(nullptr);
}

// The height must be set before the dialog is shown, since doShow places the time controls from
// the bottom edge and redraw divides what is left into rows. A date-only panel with the "always"
// row is 184 + 16 = 200 units high before scaling. Clicks edit ftime directly, so its value counts
// as chosen only when this returns true.
bool TpickDate::run(const TRect* below) {
    int32_t h = asDate ? gp(184) : gp(252);
    if (withAlways)
        h += gp(16);
    setBounds(0, 0, gp(170), h);
    TQVdlg dlg(nullptr);
    dlg.setCaption(word("general", "Pick date"));
    dlg.onPreShow = {this, &TpickDate::doShow};
    const int32_t result = below ? dlg.showModal(*below, this) : dlg.showModal(this);
    return result == mrOk;
}

bool TpickDate::execute(const TControl& control) {
    return execute(screenRectOf(control));
}

double TpickDate::getDT() const {
    return ftime->getdt();
}

void TpickDate::setDT(double dt) {
    ftime->setdt(dt);
}

std::string TpickDate::getstamp() const {
    return ftime->getstamp();
}

void TpickDate::setstamp(const std::string& stamp) {
    ftime->setstamp(stamp);
    // A stamp read from a table may hold anything: keep the fields a calendar can show.
    TlongTime& t = *ftime;
    // The order matters: the day's limit comes from the year and month, so those are put right
    // first. Year 2023, month 2, day 31 ends as day 28. An impossible year becomes the current one
    // rather than the nearest limit.
    if (!yearInRange(t.year))
        t.year = dateman->getLocal().year;
    t.month = std::clamp(t.month, 1, 12);
    t.day = std::clamp(t.day, 1, dateman->DaysInMonth(t.year, t.month));
    t.hour = std::clamp(t.hour, 0, 23);
    t.minute = std::clamp(t.minute, 0, 59);
    t.second = std::clamp(t.second, 0, 59);
}

double TpickDate::getJD() const {
    return ftime->getj();
}

void TpickDate::setJD(double julian) {
    ftime->setj(julian);
}

// Clears the time in ftime itself, not in a copy. The reference is to the picker's own object, so
// it is valid only while the picker lives.
TlongTime& TpickDate::getLong() {
    if (!timeInUse()) {
        ftime->hour = 0;
        ftime->minute = 0;
        ftime->second = 0;
        ftime->millisecond = 0;
    }
    return *ftime;
}

void TpickDate::setLong(const TlongTime& value) {
    // Without the "always" check box such a value could not be shown or switched off, so today at
    // midnight takes its place.
    if ((value.getalways() || value.getforever()) && !withAlways) {
        ftime->assign(&dateman->getLocal());
        ftime->hour = 0;
        ftime->minute = 0;
        ftime->second = 0;
        ftime->millisecond = 0;
    } else {
        ftime->assign(&value);
    }
    // A value with a time of day switches the time on; a value at midnight leaves wantTime as the
    // caller set it.
    if (ftime->timeInHours() > 0)
        wantTime = true;
}

// Runs before a day click or control event changes any field, so that an edit starts from a
// defined date. The "always" branch of doClick sets its own state afterwards.
void TpickDate::makeDate() {
    ftime->mode = 1;
    ftime->fundefined = false;
}

// Needed after a change of year: 29 February 2024 moved to 2023 becomes 28 February.
void TpickDate::cutDay() {
    ftime->day = std::min(ftime->day, dateman->DaysInMonth(ftime->year, ftime->month));
}

void TpickDate::doShow(plat::TObject*) {
    setColor(dlgColour);
    const int32_t g = withAlways ? gp(16) : 0;
    // The controls are created on the first showing only. Later runs skip this block but still set
    // positions and check marks, so options that decide which controls exist must be set before
    // the first run.
    if (!yrBox) {
        if (withAlways) {
            alwaysBox = new TcheckBox(this);
            alwaysBox->fauto = true;
            alwaysBox->setCaption(word("data", "Always or undefined"));
            alwaysBox->onClick = {this, &TpickDate::doClick};
        }
        yrBox = new Tedit(this);
        yrBox->setParent(this);
        yrBox->onChange = {this, &TpickDate::doClick};
        auto arrow = [this](uint32_t option, const std::string& hint) {
            return arrowButton(this, option, hint, {this, &TpickDate::doClick});
        };
        yrminus = arrow(3, "One year earlier");
        yrplus = arrow(4, "One year later");
        monMinus = arrow(3, "One month earlier");
        monPlus = arrow(4, "One month later");
        if (timeShown()) {
            withTimeBox = new TcheckBox(this);
            withTimeBox->fauto = true;
            withTimeBox->setCaption(word("data", "Want time"));
            withTimeBox->onClick = {this, &TpickDate::doClick};
            auto combo = [this](int32_t count) {
                auto* cb = new TcomboBox(this);
                // Values are added in order from 0, so an item's index is the hour, minute or
                // second itself. doClick and UpdateButtons rely on this.
                for (int32_t i = 0; i < count; ++i)
                    (void)cb->add(two(i), i);
                cb->onClick = {this, &TpickDate::doClick};
                return cb;
            };
            hrcombo = combo(24);
            mincombo = combo(60);
            seccombo = combo(60);
        }
    }
    if (alwaysBox) {
        alwaysBox->setBounds(gp(4), gp(2), alwaysBox->width(), gp(14));
        alwaysBox->setchecked(ftime->getalways() || ftime->getforever());
    }
    const int32_t h = yrBox->fitHeight();
    const int32_t yt = gp(4) + g;
    yrBox->setBounds(gp(61), yt, gp(48), h);
    yrminus->setBoundsL(yrBox->left() - h, yt, h, h);
    yrplus->setBoundsL(yrBox->left() + yrBox->width(), yt, h, h);
    const int32_t mt = yt + gp(18);
    monMinus->setBoundsL(gp(2), mt, h, h);
    monPlus->setBoundsL(width() - gp(2) - h, mt, h, h);
    if (withTimeBox) {
        // Measured from the bottom edge: in a 252 unit panel the check box is at 200 and the combo
        // boxes at 232, which leaves 216 for the captions that redraw writes.
        withTimeBox->setBounds(gp(4), height() - gp(52), withTimeBox->width(), gp(14));
        withTimeBox->setchecked(wantTime);
        withTimeBox->setVisible(!alwaysWantTime);
        const int32_t ct = height() - gp(20);
        hrcombo->setBounds(gp(4), ct, gp(50), hrcombo->height());
        mincombo->setBounds(gp(58), ct, gp(50), mincombo->height());
        seccombo->setBounds(gp(112), ct, gp(50), seccombo->height());
    }
    onMouseDown = {this, &TpickDate::doMouseDown};
    onMouseMove = {this, &TpickDate::doMouseMove};
    redraw();
    UpdateButtons();
}

// Rebuilds the whole picture from ftime, and with it the day areas in days that the mouse handlers
// test. Call it after any change to the year, month or day, or clicks would be matched against the
// old month.
void TpickDate::redraw() {
    bm->setSize(width(), height());
    Canvas& c = bm->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.fillRect(TRect{0, 0, width(), height()});
    uiFont(c);
    const int32_t g = withAlways ? gp(16) : 0;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (timeShown() && hrcombo) {
        c.font().setColor(timeInUse() ? 0 : 0x808080);
        const int32_t ty = hrcombo->top() - gp(16);
        const std::pair<TcomboBox*, const char*> caps[] = {
            {hrcombo, "Hours"}, {mincombo, "Minutes"}, {seccombo, "Seconds"}};
        for (const auto& [cb, cap] : caps) {
            if (fontman)
                fontman->TopTextOut(c, cb->left(), ty, word("data", cap));
            else
                c.textOut(cb->left(), ty, word("data", cap));
        }
    }
    const int32_t gridTop = gp(48) + g;
    // MonthName counts months from 0, ftime from 1.
    const std::string monthName = dateman->MonthName(ftime->month - 1);
    const int32_t nx = width() / 2 - c.textWidth(monthName) / 2;
    if (fontman)
        fontman->TopTextOut(c, nx, gp(24) + g, monthName);
    else
        c.textOut(nx, gp(24) + g, monthName);
    const int32_t cw = width() / 7;
    const int32_t m = timeShown() ? gp(58) : gp(4);
    // Six rows are needed because a 31-day month starting in the last column fills 6 + 31 = 37
    // cells, more than five weeks. Before scaling, a date-only panel gives (184 - 48 - 4) / 6 = 22
    // per row and one with time (252 - 48 - 58) / 6 = 24. The "always" row adds 16 to both height
    // and gridTop, so it does not change this.
    const int32_t rh = (height() - gridTop - m) / 6;
    TmonthGrid::draw(c, ftime->year, ftime->month, ftime->day, 0, gridTop, cw, rh, days);
    invalidate();
}

void TpickDate::paint() {
    if (bm->width() > 1)
        canvas().draw(0, 0, bm->bitmap());
}

void TpickDate::doMouseDown(plat::TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
    // The hit is a day index from 0, negative outside the days. A miss returns before makeDate, so
    // it leaves an undefined value undefined.
    const int32_t i = TmonthGrid::hit(days, x, y);
    if (i < 0)
        return;
    makeDate();
    ftime->day = i + 1;
    redraw();
}

void TpickDate::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    setCursor(TmonthGrid::hit(days, x, y) >= 0 ? crHandPoint : crDefault);
}

// One handler serves all the controls and tells them apart by sender. Rejected input returns early
// and leaves the date fields as they were.
void TpickDate::doClick(plat::TObject* sender) {
    makeDate();
    TlongTime& t = *ftime;
    if (sender == hrcombo || sender == mincombo || sender == seccombo) {
        auto* cb = static_cast<TcomboBox*>(sender);
        const int32_t i = cb->getIndex();
        if (i < 0)
            return;
        (sender == hrcombo ? t.hour : sender == mincombo ? t.minute : t.second) = i;
    } else if (sender == yrBox) {
        int32_t y = 0;
        // A half-typed or impossible year is ignored, and the field is not rewritten, so the user
        // can clear it and go on typing.
        if (!wholeNumber(yrBox->gettext(), y) || !yearInRange(y))
            return;
        t.year = y;
        cutDay();
        redraw();
    } else if (sender == yrminus || sender == yrplus) {
        int64_t y = static_cast<int64_t>(t.year) + (sender == yrplus ? 1 : -1);
        // Steps over year 0: one year before 1 is -1, and one year after -1 is 1.
        if (y == 0)
            y += sender == yrplus ? 1 : -1;
        if (!yearInRange(y))
            return;
        t.year = static_cast<int32_t>(y);
        cutDay();
        yrBox->settext(std::to_string(t.year));
        redraw();
    } else if (sender == monMinus || sender == monPlus) {
        const bool plus = sender == monPlus;
        const bool wraps = plus ? t.month == 12 : t.month == 1;
        // Only a step from December forward or January back changes the year. The neighbouring
        // year is worked out here just to test it, so that December of kMaxYear stays put;
        // addMonth makes the actual step.
        if (wraps) {
            int64_t y = static_cast<int64_t>(t.year) + (plus ? 1 : -1);
            if (y == 0)
                y += plus ? 1 : -1;
            if (!yearInRange(y))
                return;
        }
        t.addMonth(plus ? 1 : -1);
        if (wraps)
            yrBox->settext(std::to_string(t.year));
        redraw();
    } else if (sender == alwaysBox && alwaysBox) {
        // Clearing the box starts again from the current local time, as an "always" value has no
        // day to go back to.
        if (!alwaysBox->checked())
            t.assign(&dateman->getLocal());
        else if (alwaysForward)
            t.setforever(true);
        else
            t.setAlways(true);
        redraw();
        UpdateButtons();
    } else if (sender == withTimeBox && withTimeBox) {
        // Store the choice before the two calls that refresh the combo boxes and the caption
        // colour.
        wantTime = withTimeBox->checked();
        UpdateButtons();
        redraw();
    }
}

// Copies ftime into the controls. It does nothing until doShow has created them, and while
// "always" is checked the year field and arrows are disabled.
void TpickDate::UpdateButtons() {
    if (!yrBox)
        return;
    if (withAlways && alwaysBox) {
        const bool on = !alwaysBox->checked();
        yrBox->setEnabled(on);
        for (TQVbutton* b : {yrplus, yrminus, monPlus, monMinus})
            b->setEnabled(on);
    }
    yrBox->settext(std::to_string(ftime->year));
    if (timeShown() && hrcombo) {
        hrcombo->setIndex(ftime->hour);
        mincombo->setIndex(ftime->minute);
        seccombo->setIndex(ftime->second);
        for (TcomboBox* cb : {hrcombo, mincombo, seccombo})
            cb->setEnabled(timeInUse());
    }
}

// ---- TdateBox

TdateBox::TdateBox(TComponent* aowner) : TCustomControl(aowner) {
    setColor(dlgColour);
    setCursor(crHandPoint);
    onClick = {this, &TdateBox::doClick};
}

// Keeps its own flag because doClick and paint read it; the repaint switches the text between
// black and grey.
void TdateBox::setEnabled(bool value) {
    fenabled = value;
    TCustomControl::setEnabled(value);
    invalidate();
}

std::string TdateBox::shownText() const {
    if (dt == 0)
        return word("general", "no date");
    std::string s = asDate ? dateman->SQLdatestampDT(dt) : dateman->SQLtimestampDT(dt);
    // A time of exactly midnight is taken as no time: "2024-05-01 00:00:00" is shown as
    // "2024-05-01".
    const std::size_t midnight = s.find("00:00:00");
    if (midnight != std::string::npos) {
        s.erase(midnight);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
    }
    return s;
}

void TdateBox::doClick(plat::TObject*) {
    if (!fenabled)
        return;
    TpickDate picker;
    picker.setDT(dt);
    picker.wantTime = wantTime;
    // A box that wants a time hides the picker's "Want time" check box, so the user cannot switch
    // the time off.
    if (wantTime)
        picker.alwaysWantTime = true;
    picker.asDate = asDate;
    // The date changes only on OK, and it is stored before onChange so that the handler reads the
    // new value.
    if (picker.execute(*this)) {
        dt = picker.getDT();
        invalidate();
        if (onChange)
            onChange(this);
    }
}

void TdateBox::paint() {
    Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(color());
    c.fillRect(r);
    c.pen().setHandle(TosDraw::dottedpen(0x808080));
    // A clear brush makes the rectangle draw just its dotted outline and keep the fill beneath.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(r);
    uiFont(c);
    c.font().setColor(fenabled ? 0 : 0x808080);
    if (fontman)
        fontman->VCentredText(c, gp(8), 0, r.height(), shownText());
    else
        c.textOut(gp(8), 2, shownText());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
