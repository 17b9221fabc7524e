#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcanvasBitmap;
class TcomboBox;
class Tedit;
class TQVbutton;

// A pop-up month calendar with a month list, optional year row and optional hour and minute
// edits. The caller sets a date, runs execute and reads getDate after OK. The chosen day is kept
// when the user moves to another month and is shown and returned as at most that month's last
// day. Years outside the date-time range (1 to 9999) are refused like texts that are no year.
class Tpickdate2 : public TmodalControl {
public:
    QV_CLASS_NAMES(Tpickdate2, "r_edit2")

    // With the year row.
    Tpickdate2();
    explicit Tpickdate2(bool withYear);
    ~Tpickdate2() override;

    double fdate = 0;
    // Cells in the calendar bitmap's coordinates.
    std::vector<TRect> days;
    std::unique_ptr<TcanvasBitmap> bm;
    Tedit* yrBox = nullptr;
    Tedit* hrBox = nullptr;
    Tedit* minBox = nullptr;
    int32_t year = 1899;
    int32_t month = 12;
    int32_t day = 30;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t over = -1;
    TcomboBox* monBox = nullptr;
    TQVbutton* yrplus = nullptr;
    TQVbutton* yrminus = nullptr;
    TQVbutton* monPlus = nullptr;
    TQVbutton* monMinus = nullptr;
    bool withTime = false;
    bool withYear = true;

    // Where the calendar bitmap sits on the form.
    static constexpr int32_t kBmLeft = 5;
    static constexpr int32_t kBmTop = 1;

    void setDate(double dt);
    // The chosen date at hour:minute with the time row, else at 12:00.
    [[nodiscard]] double getDate() const;

    void doPreShow(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void redraw();

protected:
    void paint() override;

private:
    [[nodiscard]] int32_t bmWidth() const;
    [[nodiscard]] int32_t dayAt(int32_t x, int32_t y) const;
};

// A pop-up that asks for one number, with the form's caption left of the edit, a unit right of
// it and, for a map scale, a small scale bar. A text that is no number leaves the value as it
// was, so OK returns the last number read.
class TpickValue : public TmodalControl {
public:
    QV_CLASS_NAMES(TpickValue, "r_edit2")

    TpickValue();
    ~TpickValue() override;

    double fvalue = 0;
    Tedit* edit = nullptr;
    int32_t decplaces = 0;
    double scale = 0;
    std::string units;

    void setValue(double x);
    void doClick(plat::TObject* sender);
    void doPreShow(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
