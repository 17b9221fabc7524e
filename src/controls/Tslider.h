#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

class Tedit;

namespace plat::ui {
class TTimer;
} // namespace plat::ui

// A horizontal bar with a number box and up and down arrows at its right end. The bar is the
// left part of the control up to barRight(); the right end (thumbWidth() wide) holds the number
// box and, in its last 8 pixels, four arrow zones from top to bottom: Max, Up, Down and Min.
//
// The position is kept unrounded; what the box shows is rounded to `step`. Changes made by the
// user raise onChange once per action: a click on an arrow, a release over the bar, a typed
// number, and (with delayPeriod above 0) once when dragging or typing pauses for that long.
// A left press over the bar confines the pointer to the bar until the button is released, the
// slider loses the focus or the capture, or the program loses the keyboard to another.
class Tslider : public TCustomControl {
public:
    QV_CLASS_NAMES(Tslider, "r_edit")

    explicit Tslider(plat::ui::TComponent* aowner);
    ~Tslider() override;

    // ---- fields
    plat::ui::TTimer* timer = nullptr;
    double fposition = 50;
    double pending = 0;
    double farrow = 0;
    double fstep = 0;
    TColor fcolour = 0;
    bool fdragging = false;
    plat::TNotifyEvent onChange;
    Tedit* edit = nullptr;
    double min = 0;
    double max = 100;
    int32_t tolerance = 3;
    // 0 number with decplaces decimals, 1 time of day "h:mm", 2 percent, other: at most
    // decplaces decimals, no sign.
    int32_t format = 0;
    int32_t decplaces = 0;
    TColor barcolour = 0;
    double magnify = 1;
    TColor bargrad1 = 0;
    TColor bargrad2 = 0;
    int32_t barIntensity = 100;
    std::string units;
    int32_t editDelayPeriod = 0;
    int32_t delayPeriod = 0;

    // ---- properties
    [[nodiscard]] double getpos() const { return fposition; }
    void setpos(double x);
    [[nodiscard]] int32_t getposi() const;
    void setposi(int32_t x) { setpos(x); }
    [[nodiscard]] double step() const { return fstep; }
    void setStep(double value) { fstep = value; }
    [[nodiscard]] TColor colour() const { return fcolour; }
    void setcolour(TColor value);
    [[nodiscard]] int32_t getBarRight() const { return width() - fthumbWidth; }
    [[nodiscard]] int32_t thumbWidth() const { return fthumbWidth; }
    [[nodiscard]] bool dragging() const { return fdragging; }

    // "h:mm" of a time of day in hours (1.5 gives "1:30").
    [[nodiscard]] static std::string Timestr(double hours);
    // The text a hint shows for a value (see the paint rules of the format).
    [[nodiscard]] std::string valuestr(double value) const;
    // The box's text for the format; nullopt when it does not parse.
    [[nodiscard]] std::optional<double> parse(const std::string& text) const;

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override;
    void resize() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;

private:
    int32_t fthumbWidth = 0;
    // The pointer was confined by this slider and is not yet freed.
    bool fconfined = false;
    TRect fconfinedTo;

    void layout();
    void doEdit(plat::TObject* sender);
    void doTimer(plat::TObject* sender);
    void startTimer(uint32_t interval);
    [[nodiscard]] bool timerRunning() const;
    [[nodiscard]] double valueAt(int32_t x) const;
    [[nodiscard]] double roundToStep(double x) const;
    [[nodiscard]] std::string boxText(double x) const;
    void showInBox(const std::string& text);
    void arrowZone(int32_t y);
    void freePointer();
    void hideHint();
    void change();
};

} // namespace qv
