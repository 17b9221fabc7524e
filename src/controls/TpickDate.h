#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class TcomboBox;
class Tedit;
class TlongTime;
class TQVbutton;

// A month calendar in a base dialog below a control: the user steps through years and months,
// clicks a day and, unless only a date is asked for, sets the hours, minutes and seconds. The
// value is a long time, so it can also be "always", "forever" or undefined. Made without an
// owner, run once and freed by its caller; its child controls exist only while it runs.
//
// The year edit takes years from -9998 to 9998 but not 0 (there is no year zero): the years
// -9999 and 9999 stand for always and forever in a date stamp, so they are refused like any
// text that is not a whole number. The year buttons stop at those ends too.
class TpickDate : public TCustomControl {
public:
    QV_CLASS_NAMES(TpickDate, "r_edit")

    // Holds the current UTC date and time.
    TpickDate();
    ~TpickDate() override;

    std::vector<TRect> days;
    std::unique_ptr<TlongTime> ftime;
    TcheckBox* withTimeBox = nullptr;
    TcheckBox* alwaysBox = nullptr;
    std::unique_ptr<TcanvasBitmap> bm;
    TcomboBox* hrcombo = nullptr;
    TcomboBox* mincombo = nullptr;
    TcomboBox* seccombo = nullptr;
    Tedit* yrBox = nullptr;
    TQVbutton* yrplus = nullptr;
    TQVbutton* yrminus = nullptr;
    TQVbutton* monPlus = nullptr;
    TQVbutton* monMinus = nullptr;
    bool asDate = false;
    bool withAlways = false;
    bool alwaysForward = false;
    bool wantTime = false;
    bool alwaysWantTime = false;

    static constexpr int32_t kMinYear = -9998;
    static constexpr int32_t kMaxYear = 9998;

    // True on OK.
    bool execute(const TRect& screenRect);
    bool execute(const plat::ui::TControl& control);
    // Without an anchor: centred across the screen, a third of the way down.
    bool execute();

    // Setting a date-time makes the value a date.
    [[nodiscard]] double getDT() const;
    void setDT(double dt);
    [[nodiscard]] std::string getstamp() const;
    void setstamp(const std::string& stamp);
    [[nodiscard]] double getJD() const;
    void setJD(double julian);
    // Without wantTime or alwaysWantTime the time of day is cleared first.
    [[nodiscard]] TlongTime& getLong();
    // Always and forever become today at 00:00 (local time) unless withAlways; a time of day
    // above zero sets wantTime.
    void setLong(const TlongTime& value);

    void doShow(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void redraw();
    void UpdateButtons();

protected:
    void paint() override;

private:
    [[nodiscard]] bool timeShown() const { return !asDate; }
    [[nodiscard]] bool timeInUse() const { return wantTime || alwaysWantTime; }
    [[nodiscard]] bool run(const TRect* below);
    void makeDate();
    void cutDay();
};

// A small field that shows a date (or a date and time) and opens the date picker below itself
// when clicked. `dt` is a date-time number; 0 means no date.
class TdateBox : public TCustomControl {
public:
    QV_CLASS_NAMES(TdateBox, "r_edit")

    explicit TdateBox(plat::ui::TComponent* aowner);

    double dt = 0;
    bool fenabled = true;
    plat::TNotifyEvent onChange;
    bool wantTime = false;
    bool asDate = false;

    void setEnabled(bool value) override;
    // The text the box shows.
    [[nodiscard]] std::string shownText() const;
    void doClick(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
