#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/Tpickdate2.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::Tpickdate2_test {
namespace {

using namespace plat::ui;

class Pickdate2Test : public ControlsFixture {
protected:
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // The fill of a day's cell in the calendar bitmap.
    static TColor cellFill(Tpickdate2& p, int32_t day) {
        const TRect& r = p.days.at(static_cast<std::size_t>(day - 1));
        return p.bm->bitmap().pixel(r.left + 2, r.bottom - 3);
    }
};

// 31 January then one month on: the last day of February is marked and returned at noon; the
// year follows a month step over the year's end.
TEST_F(Pickdate2Test, MonthStepsKeepTheDayWithinTheMonth) {
    const struct {
        const char* name;
        int32_t year;
        int32_t lastOfFebruary;
    } cases[] = {{"leap year", 2024, 29}, {"common year", 2023, 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tpickdate2 p;
        p.setDate(dateman->EncodeDateTime(c.year, 1, 31, 8, 15, 0));
        TColor marked = 0;
        std::string monthShown;
        hb->script([&] {
            clickOn(*p.monPlus);
            marked = cellFill(p, c.lastOfFebruary);
            monthShown = p.monBox->gettext();
            clickOn(*p.okbut);
        });
        EXPECT_EQ(p.execute(100, 80), mrOk);
        EXPECT_EQ(marked, 0xDCDCFF);
        EXPECT_EQ(monthShown, "February");
        EXPECT_EQ(p.day, 31);
        EXPECT_EQ(dateman->SQLtimestampDT(p.getDate()),
                  std::to_string(c.year) + "-02-" + std::to_string(c.lastOfFebruary) + " 12:00:00");
    }
    // From January 2024 back to December 2023, and the year edit says so.
    Tpickdate2 p;
    p.setDate(dateman->EncodeDateTime(2024, 1, 10, 0, 0, 0));
    hb->script([&] {
        clickOn(*p.monMinus);
        clickOn(*p.okbut);
    });
    EXPECT_EQ(p.execute(100, 80), mrOk);
    EXPECT_EQ(p.yrBox->gettext(), "2023");
    EXPECT_EQ(dateman->SQLdatestampDT(p.getDate()), "2023-12-10");
}

// A press on a cell picks its day even when the pointer did not move there first; the hour and
// minute edits ignore values out of range; year texts that are no date-time year are ignored.
TEST_F(Pickdate2Test, DayClickTimeAndYearTexts) {
    Tpickdate2 p;
    p.withTime = true;
    p.setDate(dateman->EncodeDateTime(2024, 6, 1, 9, 5, 0));
    EXPECT_EQ(p.width(), 8 + p.bm->width() + os->gp(120) + 2);
    hb->script([&] {
        const TRect& r = p.days[19];
        const TPoint at = p.clientToScreen({r.left + Tpickdate2::kBmLeft + 4, r.top + 6});
        hb->mouseMove(at.x, at.y);
        app->processMessages();
        p.over = -1; // as if no move had been seen
        hb->click();
        app->processMessages();
        for (const char* h : {"24", "7", "99"}) {
            p.hrBox->setText(h);
            app->processMessages();
        }
        for (const char* m : {"60", "45", "-1"}) {
            p.minBox->setText(m);
            app->processMessages();
        }
        for (const char* y : {"0", "12000", "x", "2030"}) {
            p.yrBox->setText(y);
            app->processMessages();
        }
        clickOn(*p.okbut);
    });
    EXPECT_EQ(p.execute(100, 80), mrOk);
    EXPECT_EQ(dateman->SQLtimestampDT(p.getDate()), "2030-06-20 07:45:00");
}

TEST_F(Pickdate2Test, ValuePicker) {
    // Confirmed without typing: 10000.
    TpickValue v;
    TRect seen;
    hb->script([&] {
        seen = v.boundsRect();
        clickOn(*v.okbut);
    });
    EXPECT_EQ(v.execute(50, 60), mrOk);
    EXPECT_EQ(v.fvalue, 10000);
    EXPECT_EQ(v.edit->gettext(), "10000");
    EXPECT_EQ(seen.width(), os->gp(250));
    EXPECT_EQ(seen.height(), os->gp(84));

    // Two decimals in the locale's form; a text that is no number keeps the last value.
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    TpickValue w;
    w.decplaces = 2;
    w.setValue(1.5);
    EXPECT_EQ(w.edit->gettext(), "1,50");
    hb->script([&] {
        w.edit->setText("2,25");
        app->processMessages();
        w.edit->setText("2,2x");
        app->processMessages();
        clickOn(*w.okbut);
    });
    EXPECT_EQ(w.execute(50, 60), mrOk);
    EXPECT_EQ(w.fvalue, 2.25);
}

} // namespace
} // namespace qv::test::Tpickdate2_test
