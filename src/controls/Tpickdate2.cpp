/*
 * Runs a pop-up month calendar, with optional year and time fields, and a small dialog for
 * entering a number. In the calendar, setDate splits a date into year, month, day, hour and
 * minute; clicks and edits change those fields, and getDate puts them together again. redraw
 * renders the month into a bitmap and passes days to the grid for its cells, paint copies the
 * bitmap, and dayAt looks up the pointer in those cells. withTime has to be set before setDate,
 * which makes the time fields.
 */
#include "controls/Tpickdate2.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmonthGrid.h"
#include "controls/r_edit_p.h"
#include "foundation/TdateMan.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_date.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

using namespace r_edit_detail;

namespace {

constexpr int32_t kFirstYear = 1;
constexpr int32_t kLastYear = 9999;

} // namespace

// ---- Tpickdate2

Tpickdate2::Tpickdate2() : Tpickdate2(true) {}

// The year row moves the month row down by 28, and without it yrBox, yrminus and yrplus stay null.
// The arrows are squares of side h: the year edit's fitted height, or 20 without that edit.
Tpickdate2::Tpickdate2(bool withYearRow)
    : bm(std::make_unique<TcanvasBitmap>(1, 1)), withYear(withYearRow) {
    onPreShow = {this, &Tpickdate2::doPreShow};
    const int32_t formH = withYear ? gp(240) : gp(212);
    const int32_t formW = 8 + bmWidth() + 2;
    setBounds(left(), top(), formW, formH);
    bm->setSize(bmWidth(), formH - 2);
    int32_t t = 8;
    int32_t h = 20;
    auto arrow = [this](uint32_t option, const std::string& hint) {
        return arrowButton(this, option, hint, {this, &Tpickdate2::doClick});
    };
    if (withYear) {
        yrBox = new Tedit(this);
        yrBox->setParent(this);
        h = yrBox->fitHeight();
        yrBox->setBounds(61, t, 48, h);
        yrBox->onChange = {this, &Tpickdate2::doClick};
        yrminus = arrow(3, "One year earlier");
        yrminus->setBoundsL(61 - h, t, h, h);
        yrplus = arrow(4, "One year later");
        yrplus->setBoundsL(61 + 48, t, h, h);
        t += 28;
    }
    monMinus = arrow(3, "One month earlier");
    monMinus->setBoundsL(2, t, h, h);
    monPlus = arrow(4, "One month later");
    monPlus->setBoundsL(formW - 2 - h, t, h, h);
    monBox = new TcomboBox(this);
    // With h = 20 and formW = 179 the arrows cover 2 to 22 and 157 to 177, and the month list 28
    // to 151, a gap of 6 on both sides.
    monBox->setBounds(h + 8, t, formW - 2 * h - 16, h);
    monBox->onClick = {this, &Tpickdate2::doClick};
    onMouseDown = {this, &Tpickdate2::doMouseDown};
    onMouseMove = {this, &Tpickdate2::doMouseMove};
}

Tpickdate2::~Tpickdate2() = default;

// Seven day columns and one extra pixel, which redraw takes off again before dividing by 7.
int32_t Tpickdate2::bmWidth() const {
    return 7 * gp(24) + 1;
}

void Tpickdate2::setDate(double dt) {
    if (withTime) {
        setBounds(left(), top(), 8 + bmWidth() + gp(120) + 2, height());
        // Made on the first call with withTime set and reused afterwards, so repeated calls do not
        // stack up edits.
        if (!hrBox) {
            auto timeEdit = [this](int32_t y) {
                auto* e = new Tedit(this);
                e->setParent(this);
                e->numeric = 1;
                e->setBounds(bmWidth() + 60, y, 40, 20);
                e->onChange = {this, &Tpickdate2::doClick};
                return e;
            };
            hrBox = timeEdit(30);
            minBox = timeEdit(54);
        }
    }
    fdate = dt;
    int32_t second = 0;
    dateman->DecodeDateTime(dt, year, month, day, hour, minute, second);
    if (yrBox)
        yrBox->settext(std::to_string(year));
    monBox->setselid(month);
    if (hrBox) {
        hrBox->settext(std::to_string(hour));
        minBox->settext(std::to_string(minute));
    }
    redraw();
}

// day is cut to the month's length here but not changed: 31 January stepped to February gives the
// 28th or 29th, and one step further gives 31 March. Without withTime the result is at 12:00, not
// midnight.
double Tpickdate2::getDate() const {
    const int32_t d = std::min(day, dateman->DaysInMonth(year, month));
    if (withTime)
        return dateman->EncodeDateTime(year, month, d, hour, minute, 0);
    return dateman->EncodeDateTime(year, month, d, 12, 0, 0);
}

// The list is cleared first, so showing the dialog again does not double the months. That drops
// the selection made by setDate, so it is set again. The ids run from 1 to 12 to match month.
void Tpickdate2::doPreShow(plat::TObject*) {
    monBox->clear();
    for (int32_t i = 0; i < 12; ++i)
        (void)monBox->add(dateman->MonthName(i), i + 1);
    monBox->setselid(month);
    redraw();
}

void Tpickdate2::redraw() {
    bm->setSize(bmWidth(), height() - 2);
    Canvas& c = bm->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.fillRect(TRect{0, 0, bm->width(), bm->height()});
    uiFont(c);
    const int32_t y0 = monBox->top() + monBox->height() + 8;
    const int32_t cell = (bmWidth() - 1) / 7;
    TmonthGrid::draw(c, year, month, day, 0, y0, cell, cell, days);
    invalidate();
}

void Tpickdate2::paint() {
    TmodalControl::paint();
    Canvas& c = canvas();
    c.draw(kBmLeft, kBmTop, bm->bitmap());
    if (hrBox && fontman) {
        uiFont(c);
        fontman->CaptionL(c, hrBox, word("data", "hour"));
        fontman->CaptionL(c, minBox, word("data", "minute"));
    }
}

// Gives the day's index from 0, so day is the index plus 1; a negative result means no day.
int32_t Tpickdate2::dayAt(int32_t x, int32_t y) const {
    // The cells are kept in the bitmap's coordinates.
    return TmonthGrid::hit(days, x - kBmLeft, y - kBmTop);
}

void Tpickdate2::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    over = dayAt(x, y);
    setCursor(over >= 0 ? crHandPoint : crDefault);
}

void Tpickdate2::doMouseDown(plat::TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
    // A press without a move before it (the pop-up opened under a still pointer) counts too.
    over = dayAt(x, y);
    if (over < 0)
        return;
    day = over + 1;
    okbut->setEnabled(true);
    redraw();
}

// Serves the edits, the arrows and the month list, told apart by sender. Refused input leaves the
// last accepted value in place, and hour and minute need no redraw because the grid does not show
// them.
void Tpickdate2::doClick(plat::TObject* sender) {
    int32_t v = 0;
    if (yrBox && sender == yrBox) {
        // The text "20" passes and is taken as the year 20, while 0 and 10000 are refused and
        // leave both year and grid as they were.
        if (!wholeNumber(yrBox->gettext(), v) || v < kFirstYear || v > kLastYear)
            return;
        year = v;
        redraw();
    } else if (hrBox && sender == hrBox) {
        if (wholeNumber(hrBox->gettext(), v) && v >= 0 && v <= 23)
            hour = v;
    } else if (minBox && sender == minBox) {
        if (wholeNumber(minBox->gettext(), v) && v >= 0 && v <= 59)
            minute = v;
    } else if (sender == yrminus || sender == yrplus) {
        const int32_t y = year + (sender == yrplus ? 1 : -1);
        if (y < kFirstYear || y > kLastYear)
            return;
        year = y;
        yrBox->settext(std::to_string(year));
        redraw();
    } else if (sender == monMinus || sender == monPlus) {
        int32_t y = year;
        int32_t m = month + (sender == monPlus ? 1 : -1);
        if (m < 1) {
            m = 12;
            --y;
        } else if (m > 12) {
            m = 1;
            ++y;
        }
        // Tested before month is changed, so a refused step changes nothing. From December 2024
        // the next month is 13, which becomes January 2025; from December 9999 the year would be
        // 10000, and the step is dropped.
        if (y < kFirstYear || y > kLastYear)
            return;
        month = m;
        if (y != year) {
            year = y;
            if (yrBox)
                yrBox->settext(std::to_string(year));
        }
        monBox->setselid(month);
        redraw();
    } else if (sender == monBox) {
        const int32_t id = monBox->getselId();
        if (id >= 1 && id <= 12) {
            month = id;
            redraw();
        }
    }
}

// ---- TpickValue

TpickValue::TpickValue() {
    // The edit has to exist before setValue, which writes the number into it.
    edit = new Tedit(this);
    edit->setParent(this);
    edit->onChange = {this, &TpickValue::doClick};
    setCaption(word("general", "value"));
    setValue(10000);
    onPreShow = {this, &TpickValue::doPreShow};
}

TpickValue::~TpickValue() = default;

void TpickValue::setValue(double x) {
    fvalue = x;
    edit->settext(os ? os->DoubleToStr(decplaces, x) : Tos::DoubleToStrUK(decplaces, x));
}

// Text that is not a number leaves fvalue at the last valid one. Parsing follows the same os or UK
// choice as setValue, so the text written there can be read back.
void TpickValue::doClick(plat::TObject*) {
    double v = 0;
    if (os ? os->StrToDouble(edit->gettext(), v) : Tos::StrToDoubleUK(edit->gettext(), v))
        fvalue = v;
}

void TpickValue::doPreShow(plat::TObject*) {
    edit->setBounds(gp(100), gp(24), gp(80), gp(20));
    setBounds(left(), top(), gp(250), gp(24 + 28 + 32));
}

void TpickValue::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    Canvas& c = canvas();
    uiFont(c);
    c.font().setColor(0);
    fontman->CaptionL(c, edit, caption());
    if (!units.empty())
        fontman->CaptionR(c, edit, units);
    if (scale != 0) {
        // The bar starts at 8 and ends 8 pixels before the cancel button: with the button at 150
        // the room is 134, so it can reach 142.
        const int32_t room = cancelBut->left() - 16;
        if (room > 0)
            (void)TosDraw::DrawMiniScaleBar(c, 8, height() - 8, room, scale);
    }
}

} // namespace qv
