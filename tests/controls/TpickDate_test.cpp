/*
 * Drives the date picker and the date box through the test harness and compares what they draw,
 * show and return with known dates. Two tests lay a bare picker out and read its day cells and
 * bitmap; the others open it in its dialog. There the order matters: a script is queued first,
 * then execute or a click opens the dialog, the script acts inside it and closes it, and the
 * results are compared after that. What can be seen only while the dialog is open is copied into
 * locals of the test.
 */
#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TpickDate.h"
#include "foundation/TdateMan.h"
#include "foundation/TlongTime.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace qv::test::TpickDate_test {
namespace {

using namespace plat::ui;

class PickDateTest : public ControlsFixture {
protected:
    // Lays the picker out as its dialog would (with the time part) and draws one month.
    void layOut(TpickDate& p, int32_t year, int32_t month, int32_t day) {
        p.setBounds(0, 0, os->gp(170), os->gp(252));
        // The date is written straight into the fields of ftime, so the redraw at the end is what
        // brings the cells in days and the bitmap in line with it.
        p.ftime->year = year;
        p.ftime->month = month;
        p.ftime->day = day;
        p.redraw();
    }
    static TPoint centreOf(const TControl& c) {
        return c.clientToScreen({c.width() / 2, c.height() / 2});
    }
    void clickOn(const TControl& c) {
        const TPoint p = centreOf(c);
        hb->click(p.x, p.y);
        app->processMessages();
    }
};

// Row and column of every day of 2024 and 2026, as python3's calendar lays out Monday-first
// months, against the cells the picker drew.
TEST_F(PickDateTest, CalendarCellsMatchPythonsCalendar) {
    const std::string log = home->path() + "/cal.txt";
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import calendar\n"
                          "for y in (2024, 2026):\n"
                          "  for m in range(1, 13):\n"
                          "    for r, w in enumerate(calendar.monthcalendar(y, m)):\n"
                          "      for c, d in enumerate(w):\n"
                          "        if d: print(y, m, d, r, c)\n"},
                         log),
              0);
    std::map<std::tuple<int, int, int>, std::pair<int, int>> expected;
    std::istringstream in(slurp(log));
    int y = 0, m = 0, d = 0, r = 0, c = 0;
    while (in >> y >> m >> d >> r >> c)
        expected[{y, m, d}] = {r, c};
    // One entry for each day, 366 for the leap year 2024 and 365 for 2026. Output cut short or a
    // line that does not parse shows here, not as a missing key in the loop.
    ASSERT_EQ(expected.size(), 366u + 365u);

    TpickDate p;
    // Column pitch, grid top and row pitch are worked out apart from the picker. Where gp leaves a
    // number as it is, that gives 170 / 7 = 24 across and (252 - 48 - 58) / 6 = 24 down, with the
    // remainders dropped.
    const int32_t cw = os->gp(170) / 7;
    const int32_t gridTop = os->gp(48);
    const int32_t rh = (os->gp(252) - gridTop - os->gp(58)) / 6;
    for (int year : {2024, 2026})
        for (int month = 1; month <= 12; ++month) {
            layOut(p, year, month, 1);
            const int32_t n = dateman->DaysInMonth(year, month);
            ASSERT_EQ(static_cast<int32_t>(p.days.size()), n);
            for (int day = 1; day <= n; ++day) {
                const TRect& cell = p.days[static_cast<std::size_t>(day - 1)];
                const auto want = expected.at({year, month, day});
                SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month) + "-" +
                             std::to_string(day));
                // Whole division turns an edge into a column: with cw 24, a left edge of 48 gives
                // column 2. The script counts weeks and weekdays from 0, so no offset is needed.
                EXPECT_EQ(cell.left / cw, want.second);
                EXPECT_EQ((cell.top - gridTop) / rh, want.first);
                EXPECT_EQ(cell.width(), cw + 1);
                EXPECT_EQ(cell.height(), rh + 1);
            }
        }
}

// March 2026 has 31 days and begins on a Sunday: six rows, day 1 alone in the first, 30 and 31
// in the sixth; the grey initials show only in the empty cells.
TEST_F(PickDateTest, SixRowMonthShowsInitialsOnlyInEmptyCells) {
    TpickDate p;
    layOut(p, 2026, 3, 15);
    const plat::gfx::Bitmap& bm = p.bm->bitmap();
    const TRect& first = p.days[0];
    const TRect& last = p.days[30];
    const int32_t cw = first.width() - 1;
    const int32_t rh = first.height() - 1;
    EXPECT_EQ(first.left / cw, 6);
    EXPECT_EQ((last.top - first.top) / rh, 5);
    EXPECT_EQ(p.days[29].left, 0);
    // An empty cell holds only the grey initial (its antialiased edge lighter still); a day
    // cell holds its black number.
    auto darkest = [&](int32_t x0, int32_t y0) {
        // Starts at white and keeps the lowest value of one colour byte, which is enough because
        // the initials are grey and the numbers black. The loops begin one pixel in and stop
        // before the next cell's edge, so the border lines are not counted.
        int32_t v = 255;
        for (int32_t y = y0 + 1; y < y0 + rh; ++y)
            for (int32_t x = x0 + 1; x < x0 + cw; ++x)
                v = std::min(v, bm.pixel(x, y) & 0xFF);
        return v;
    };
    (void)plat::gfx::saveImage(outputFolder() + "/pickdate_march2026.png", bm,
                               plat::gfx::ImageFormat::Png);
    const int32_t row6 = first.top + 5 * rh;
    for (int32_t col = 0; col < 7; ++col) {
        SCOPED_TRACE(col);
        const int32_t top1 = darkest(col * cw, first.top);
        const int32_t top6 = darkest(col * cw, row6);
        // An empty cell needs both limits: at least 0x9A rules out a black number, and below 0xD0
        // rules out a cell left blank. Day cells must fall under 0x60, well clear of that band.
        if (col < 6) {
            EXPECT_GE(top1, 0x9A) << "empty first-row cell";
            EXPECT_LT(top1, 0xD0) << "no initial";
        } else {
            EXPECT_LT(top1, 0x60) << "day 1";
        }
        if (col >= 2) {
            EXPECT_GE(top6, 0x9A) << "empty sixth-row cell";
            EXPECT_LT(top6, 0xD0) << "no initial";
        } else {
            EXPECT_LT(top6, 0x60) << "day 30 or 31";
        }
    }
    // The chosen day is light red, Saturday grey, a weekday cream.
    auto fill = [&](int day) {
        const TRect& r = p.days[static_cast<std::size_t>(day - 1)];
        return bm.pixel(r.left + 2, r.bottom - 3);
    };
    // Red sits in the low byte, so 0xDCDCFF is red 255 with green and blue 220. The 15th is a
    // Sunday, the 14th a Saturday and the 16th a Monday.
    EXPECT_EQ(fill(15), 0xDCDCFF);
    EXPECT_EQ(fill(14), 0xDCDCDC);
    EXPECT_EQ(fill(16), 0xF0FBFF);
}

// Month and year steps through the real buttons, and the day cut to the month's length.
TEST_F(PickDateTest, StepsCutTheDayAndWrapTheYear) {
    struct Case {
        const char* name;
        int32_t y, m, d;
        // A pointer to member and not to a button: each case builds its own picker, and
        // p.*c.button finds the button of that one.
        TQVbutton* TpickDate::*button;
        int32_t wy, wm, wd;
    };
    // Start date, button, wanted date. 31 March 2024 less a month would be 31 February, so the day
    // is cut to 29; year 1 steps to -1 because there is no year 0; a step on from December 9998
    // would reach 9999, the stamp of forever, and so changes nothing.
    const Case cases[] = {
        {"month minus from January", 2024, 1, 15, &TpickDate::monMinus, 2023, 12, 15},
        {"31 March minus a month, leap year", 2024, 3, 31, &TpickDate::monMinus, 2024, 2, 29},
        {"31 March minus a month", 2023, 3, 31, &TpickDate::monMinus, 2023, 2, 28},
        {"month plus from December", 2023, 12, 31, &TpickDate::monPlus, 2024, 1, 31},
        {"29 February 2024 plus a year", 2024, 2, 29, &TpickDate::yrplus, 2025, 2, 28},
        {"year minus over year zero", 1, 6, 1, &TpickDate::yrminus, -1, 6, 1},
        {"no year that reads as forever", 9998, 12, 1, &TpickDate::monPlus, 9998, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpickDate p;
        p.asDate = true;
        p.ftime->year = c.y;
        p.ftime->month = c.m;
        p.ftime->day = c.d;
        std::string yearText;
        hb->script([&] {
            clickOn(*(p.*c.button));
            yearText = p.yrBox->gettext();
            // The dialog that execute puts around the picker is its parent, which is how the
            // script reaches the OK button.
            clickOn(*static_cast<TQVdlg*>(p.parent())->okbut);
        });
        EXPECT_TRUE(p.execute(TRect{10, 10, 60, 30}));
        EXPECT_EQ(p.ftime->year, c.wy);
        EXPECT_EQ(p.ftime->month, c.wm);
        EXPECT_EQ(p.ftime->day, c.wd);
        EXPECT_EQ(yearText, std::to_string(c.wy));
    }
}

// The year edit takes whole numbers in range; the stamps of always and forever are not years.
TEST_F(PickDateTest, YearEditRefusesWhatIsNoYear) {
    // The year is what must stand after OK, so refused text leaves the starting 2024. -44 passes
    // because years before year 1 are negative; 99999999999 does not fit the 32 bits of a year.
    const struct {
        const char* text;
        int32_t year;
    } cases[] = {{"1066", 1066}, {"20x4", 2024}, {"9999", 2024}, {"-9999", 2024},
                 {"0", 2024},    {"-44", -44},   {"", 2024},     {"99999999999", 2024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TpickDate p;
        p.asDate = true;
        p.setstamp("2024-05-31");
        hb->script([&] {
            // As a paste: one change of the whole text.
            p.yrBox->setText(c.text);
            app->processMessages();
            static_cast<TQVdlg*>(p.parent())->setModalResult(mrOk);
        });
        EXPECT_TRUE(p.execute(TRect{10, 10, 60, 30}));
        EXPECT_EQ(p.ftime->year, c.year);
        EXPECT_EQ(p.ftime->day, 31);
    }
}

// A click on a cell picks its day; the time combos and "Want time" follow wantTime.
TEST_F(PickDateTest, DayClickAndTimeOfDay) {
    TpickDate p;
    p.setstamp("2024-02-10 13:45:30");
    p.wantTime = true;
    bool combosOn = false;
    std::string hourShown;
    hb->script([&] {
        const TRect& cell = p.days[20];
        const TPoint at = p.clientToScreen({cell.left + 5, cell.top + 5});
        hb->click(at.x, at.y);
        app->processMessages();
        // Read before the box is cleared, as the combos are off again by the end.
        combosOn = p.hrcombo->enabled();
        hourShown = p.hrcombo->gettext();
        // "Want time" off: the time part is no longer in use.
        p.withTimeBox->setchecked(false);
        p.doClick(p.withTimeBox);
        clickOn(*static_cast<TQVdlg*>(p.parent())->okbut);
    });
    EXPECT_TRUE(p.execute(TRect{10, 10, 60, 30}));
    EXPECT_TRUE(combosOn);
    EXPECT_EQ(hourShown, "13");
    EXPECT_FALSE(p.wantTime);
    EXPECT_EQ(p.getLong().getstamp(), "2024-02-21 00:00:00");
    EXPECT_FALSE(p.hrcombo->enabled());
}

TEST_F(PickDateTest, AlwaysOrUndefinedBox) {
    for (bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forever" : "always");
        TpickDate p;
        p.withAlways = true;
        p.alwaysForward = forward;
        p.setstamp("2024-02-10");
        // Both start as true, so a script that never ran would fail the test.
        bool yearOn = true;
        bool buttonsOn = true;
        hb->script([&] {
            // A real click; the box reports 25 ms later.
            clickOn(*p.alwaysBox);
            // The second script is queued from within the first with a delay of 40, past the 25 ms
            // of the box, so its reads come after the report.
            hb->script(
                [&] {
                    yearOn = p.yrBox->enabled();
                    buttonsOn = p.yrplus->enabled() || p.yrminus->enabled() ||
                                p.monPlus->enabled() || p.monMinus->enabled();
                    clickOn(*static_cast<TQVdlg*>(p.parent())->okbut);
                },
                40);
        });
        EXPECT_TRUE(p.execute(TRect{10, 10, 60, 30}));
        EXPECT_FALSE(yearOn);
        EXPECT_FALSE(buttonsOn);
        // mode is 0 for always, 1 for an ordinary date and 2 for forever.
        EXPECT_EQ(p.ftime->mode, forward ? 2 : 0);
        EXPECT_EQ(p.getstamp().rfind(forward ? "9999" : "-9999", 0), 0u) << p.getstamp();
    }
    // Without withAlways, a long value of always becomes today at midnight.
    TpickDate q;
    TlongTime always;
    always.setAlways(true);
    q.setLong(always);
    EXPECT_EQ(q.ftime->mode, 1);
    EXPECT_EQ(q.ftime->timeInHours(), 0);
    EXPECT_FALSE(q.wantTime);
    TlongTime noon;
    // setLong sets wantTime from the value: the midnight above turned it off, noon turns it on.
    noon.setstamp("2020-01-01 12:00:00");
    q.setLong(noon);
    EXPECT_TRUE(q.wantTime);
}

TEST_F(PickDateTest, GoldenWithTimePart) {
    TpickDate p;
    p.setstamp("2026-03-15 09:41:07");
    p.wantTime = true;
    hb->script([&] {
        auto* dlg = static_cast<TQVdlg*>(p.parent());
        plat::gfx::Bitmap shot;
        EXPECT_TRUE(hb->capture(*dlg, shot));
        expectMatchesGolden(shot, "controls_pick_date_golden.png", 40, 10);
        clickOn(*dlg->cancelBut);
    });
    EXPECT_FALSE(p.execute(TRect{10, 10, 60, 30}));
}

TEST_F(PickDateTest, DateBoxTextAndPicker) {
    TdateBox box(form.get());
    box.setBounds(20, 40, 120, 20);
    // With asDate off the time is shown only when it is not midnight; with asDate on it is left
    // out even at 09:30.
    box.asDate = false;
    EXPECT_EQ(box.shownText(), "no date");
    box.dt = dateman->EncodeDateTime(2024, 7, 5, 0, 0, 0);
    EXPECT_EQ(box.shownText(), "2024-07-05");
    box.dt = dateman->EncodeDateTime(2024, 7, 5, 9, 30, 0);
    EXPECT_EQ(box.shownText(), "2024-07-05 09:30:00");
    box.asDate = true;
    EXPECT_EQ(box.shownText(), "2024-07-05");

    // dt 0 opens on 30 December 1899, below the box; a picked day comes back with onChange.
    box.dt = 0;
    int changes = 0;
    struct Counter : plat::TObject {
        int* n = nullptr;
        void hit(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &changes;
    box.onChange = {&counter, &Counter::hit};
    std::string opened;
    TPoint dlgAt;
    hb->script([&] {
        // The box builds the picker itself, so the script has to find it through the active form
        // and the dialog's fwin.
        auto* dlg = dynamic_cast<TQVdlg*>(app->activeForm());
        ASSERT_NE(dlg, nullptr);
        auto* p = dynamic_cast<TpickDate*>(dlg->fwin);
        ASSERT_NE(p, nullptr);
        opened = p->getstamp();
        dlgAt = {dlg->left(), dlg->top()};
        const TRect& cell = p->days[0];
        const TPoint at = p->clientToScreen({cell.left + 4, cell.top + 4});
        hb->click(at.x, at.y);
        app->processMessages();
        clickOn(*dlg->okbut);
    });
    hb->click(30, 50);
    app->processMessages();
    EXPECT_EQ(opened, "1899-12-30 00:00:00");
    // The left edge of the box, and its top plus its height, 40 + 20. The extra parentheses keep
    // the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(dlgAt, (TPoint{20, 60}));
    EXPECT_EQ(changes, 1);
    // The first cell of December 1899 is the 1st, a date before the zero of dt.
    EXPECT_EQ(dateman->SQLdatestampDT(box.dt), "1899-12-01");
}

} // namespace
} // namespace qv::test::TpickDate_test
