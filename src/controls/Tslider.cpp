/*
 * Turns pointer moves, arrow clicks and typed numbers into one clamped position and paints it as a
 * bar. Pointer x values pass through valueAt() and typed text through parse(); both end in
 * setpos(), which stores, shows and repaints but raises no event, so the user paths report
 * separately through change(). With a delay set, drags and typing only store `pending` and restart
 * one shared timer, whose tick applies the value. The box also previews the value under the
 * pointer, so several paths write the real position back into it.
 */
#include "controls/Tslider.h"

#include "bitmap/Tgradient.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qv {

using plat::gfx::Canvas;
using plat::ui::TMouseButton;
using plat::ui::TShiftState;

namespace {

// Red sits in the lowest byte and blue in the third, so rgb(172, 200, 234) is 0xEAC8AC.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kBlack = 0;
constexpr TColor kGrey = rgb(192, 192, 192);
// The message on which wndProc() fetches the interface font again and lays out the box.
constexpr int32_t kRescale = 32769;
// The arrow zones take the last pixels of the control.
constexpr int32_t kArrowZone = 8;

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
int32_t uiSize8() {
    return os ? os->fontsize(8.0) : 8;
}
std::string fixed(int32_t decimals, double v) {
    return os ? os->DoubleToStr(decimals, v) : Tos::DoubleToStrUK(decimals, v);
}
std::string shortest(int32_t decimals, double v) {
    return os ? os->DoubleToString(decimals, v) : Tos::DoubleToStringUK(decimals, v);
}
bool parseNumber(const std::string& text, double& v) {
    return os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
}
// Whole decimal digits only ("07" is 7); false for an empty or longer text.
bool parseDigits(std::string_view s, int32_t& out) {
    // Four digits at most also keep the sum below within 9999, far from any overflow.
    if (s.empty() || s.size() > 4)
        return false;
    // A failed parse can leave the digits read so far in `out`, so callers must go by the result
    // and not by the value.
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

} // namespace

Tslider::Tslider(plat::ui::TComponent* aowner) : TCustomControl(aowner) {
    fthumbWidth = gp(50);
    setHeight(14);
    setCursor(plat::ui::crHandPoint);
    edit = new Tedit(this);
    edit->font().setName(uiFont());
    edit->font().setSize(uiSize8());
    // The text agrees with the default fposition of 50 in format 0 without decimals, so box and
    // bar match before the first setpos().
    edit->settext("50");
    edit->onChange = {this, &Tslider::doEdit};
    // The parent's colour may be a system colour; the slider keeps its present value.
    fcolour = parent() ? plat::ui::colorToRGB(parent()->color()) : dlgColour;
    setColor(fcolour);
    edit->colour = fcolour;
    edit->setColor(fcolour);
    barcolour = rgb(172, 200, 234);
    layout();
}

// A slider destroyed while the button is down must not leave the pointer shut in its rectangle.
// The box and the timer are not deleted here; both were constructed with the slider as their
// owner.
Tslider::~Tslider() {
    freePointer();
}

// Rounds the stored position, not the stepped value in the box, so the two may differ: 7.4 with a
// step of 5 gives 7 here while the box shows 5.
int32_t Tslider::getposi() const {
    return plat::round32(fposition);
}

void Tslider::setcolour(TColor value) {
    fcolour = value;
    setColor(value);
    edit->colour = value;
    edit->setColor(value);
    invalidate();
}

double Tslider::roundToStep(double x) const {
    if (fstep > 0)
        return std::nearbyint(x / fstep) * fstep;
    return x;
}

// Cuts the hours off, then truncates what is left to minutes: 9.1 leaves a shade under 6 minutes,
// which the allowance lifts to 6, giving "9:06".
std::string Tslider::Timestr(double hours) {
    const double whole = std::trunc(hours);
    // The small allowance keeps 7.75 from showing 7:44 after a round trip through minutes.
    const auto minutes = static_cast<int32_t>(std::trunc((hours - whole) * 60 + 1e-9));
    std::string m = std::to_string(minutes);
    if (minutes < 10)
        m = "0" + m;
    return std::to_string(static_cast<int64_t>(whole)) + ":" + m;
}

std::string Tslider::boxText(double x) const {
    switch (format) {
    case 0:
        return fixed(decplaces, x);
    case 1:
        return Timestr(x);
    case 2:
        return shortest(decplaces, x) + "%";
    // These formats drop the sign, so -5 shows as 5, and parse() refuses them: text typed into the
    // box never moves the slider.
    default:
        return shortest(decplaces, std::fabs(x));
    }
}

std::string Tslider::valuestr(double value) const {
    if (format == 1)
        return Timestr(value);
    const double range = max - min;
    // Decimals follow the width of the range and not decplaces: 0..4 gets two, 0..10 one and
    // 0..100 none. The hint may therefore be coarser or finer than the box.
    const int32_t dec = range < 5 ? 2 : (range < 20 ? 1 : 0);
    std::string s = shortest(dec, value);
    if (!units.empty())
        s += " " + units;
    else if (format == 2)
        s += "%";
    return s;
}

// Only the form of the text is judged here; a number outside min..max is returned as it is and
// clamped later by setpos() or doTimer().
std::optional<double> Tslider::parse(const std::string& text) const {
    double v = 0;
    switch (format) {
    case 0:
        if (parseNumber(text, v))
            return v;
        return std::nullopt;
    case 1: {
        const auto colon = text.find(':');
        // A missing hour is refused here, and parseDigits() refuses missing minutes, so ":30" and
        // "7:" both fail. "7:45" gives 7 + 45 / 60 = 7.75, while "24:00" fails the hour limit.
        if (colon == std::string::npos || colon == 0)
            return std::nullopt;
        int32_t h = 0;
        int32_t m = 0;
        if (!parseDigits(std::string_view(text).substr(0, colon), h) ||
            !parseDigits(std::string_view(text).substr(colon + 1), m))
            return std::nullopt;
        if (h > 23 || m > 59)
            return std::nullopt;
        return h + m / 60.0;
    }
    case 2: {
        std::string t = text;
        if (!t.empty() && t.back() == '%')
            t.pop_back();
        if (parseNumber(t, v))
            return v;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void Tslider::showInBox(const std::string& text) {
    // Text set from here never reaches the change handler.
    if (edit->text() != text)
        edit->settext(text);
}

// Stores the clamped but unstepped value and raises no onChange, so a host can set the position
// from its own code without hearing an echo.
void Tslider::setpos(double x) {
    // NaN fails every comparison and is taken as the minimum.
    if (!(x >= min))
        x = min;
    if (x > max)
        x = max;
    fposition = x;
    try {
        // The box keeps its text (and the caret) while it already shows the value, so that
        // typing on is not disturbed.
        showInBox(boxText(roundToStep(x)));
        // invalidate() only marks the slider for painting; update() paints it now, so the bar
        // keeps up while a drag sends many moves.
        invalidate();
        update();
        edit->repaint();
    } catch (const std::exception&) {
        // A failing box or paint leaves the position stored.
    }
}

double Tslider::valueAt(int32_t x) const {
    const int32_t br = getBarRight();
    // A bar of no width has no scale: every point of it stands for the minimum.
    if (br <= 0)
        return min;
    // An x outside the bar gives a value outside the range, which setpos() or doTimer() clamps.
    // With a bar of 200 pixels over 0..100, x = 50 gives 25 and x = -10 gives -5.
    return min + static_cast<double>(x) / br * (max - min);
}

bool Tslider::timerRunning() const {
    return timer && timer->enabled();
}

void Tslider::startTimer(uint32_t interval) {
    if (!timer) {
        // Made once, with the interval of whichever path needs it first.
        timer = new plat::ui::TTimer(this);
        timer->setEnabled(false);
        timer->setInterval(interval);
        timer->setOnTimer({this, &Tslider::doTimer});
    }
    // Switching off and on begins the wait afresh, so a run of calls keeps putting the tick off
    // until the user pauses.
    timer->setEnabled(false);
    timer->setEnabled(true);
}

void Tslider::change() {
    if (onChange)
        onChange(this);
}

// Stopping the timer first makes it fire once per pause. The position is stored before change(),
// so the handler reads the new value.
void Tslider::doTimer(plat::TObject* /*sender*/) {
    timer->setEnabled(false);
    // std::clamp needs its upper bound to be no lower than the lower one; fmax keeps that true
    // while a host has min above max.
    pending = std::clamp(pending, min, std::fmax(min, max));
    setpos(pending);
    change();
}

void Tslider::doEdit(plat::TObject* /*sender*/) {
    // Every edit cancels the change still waiting, even when the new text does not parse. Typing
    // "12:30" as a time passes through "12:", which is refused, and "12:3", which means 12.05
    // hours, before it reaches 12.5.
    if (timer)
        timer->setEnabled(false);
    const auto v = parse(edit->text());
    if (!v)
        return;
    pending = *v;
    // Without the keyboard in the box, the parsed value is kept in `pending` but neither moves the
    // slider nor raises onChange.
    if (edit->focused()) {
        if (delayPeriod > 0) {
            // editDelayPeriod counts only when delayPeriod is above 0; otherwise each parsed edit
            // is applied at once. It sets the wait only if this call creates the timer, since a
            // later call keeps the first interval.
            startTimer(static_cast<uint32_t>(editDelayPeriod > 0 ? editDelayPeriod : 800));
        } else {
            setpos(pending);
            change();
        }
    }
    invalidate();
}

void Tslider::hideHint() {
    if (plat::ui::hasApplication())
        plat::ui::application().cancelHint();
}

// Does nothing unless this slider holds a confinement, so the destructor, a release and a lost
// focus can all call it in any order.
void Tslider::freePointer() {
    if (!fconfined)
        return;
    fconfined = false;
    // The program frees a confinement by itself when it loses the keyboard; another control
    // may have confined the pointer since, and keeps its own.
    if (plat::ui::hasApplication() && plat::ui::application().cursorClip() == fconfinedTo)
        plat::ui::application().clipCursor(std::nullopt);
}

// Picks the zone by height and leaves its target in farrow, which mouseDown() applies. In a
// control 14 pixels high, y 0 to 2 is Max, 3 to 6 Up, 7 to 11 Down, and 12 and 13 Min.
void Tslider::arrowZone(int32_t y) {
    const double h = height();
    // Up and Down move by one unit of the last shown decimal: 1 with decplaces 0, 0.1 with
    // decplaces 1.
    const double unit = std::pow(10.0, -decplaces);
    std::string zone;
    if (y < 0.2 * h) {
        zone = "Max";
        farrow = max;
    } else if (y < 0.5 * h) {
        zone = "Up";
        farrow = fposition + unit;
    } else if (y <= 0.8 * h) {
        zone = "Down";
        farrow = fposition - unit;
    } else {
        zone = "Min";
        farrow = min;
    }
    farrow = roundToStep(farrow);
    setHint(word("general", zone) + ": " + valuestr(farrow));
    setShowHint(true);
}

void Tslider::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::mouseMove(shift, x, y);
    const int32_t br = getBarRight();
    // While the box has the keyboard, moves over the bar are ignored, so that the preview does not
    // overwrite what is being typed.
    if (x < br && !edit->focused()) {
        const double value = roundToStep(valueAt(x));
        fdragging = (shift & plat::ui::ssLeft) != 0;
        // A plain move only previews the value under the pointer and leaves fposition alone. While
        // a change waits on the timer the preview stays off, except in a drag, whose own value
        // must show.
        if (!timerRunning() || fdragging)
            showInBox(boxText(value));
        if (fdragging) {
            // Every move restarts the delay, so that one change follows the last move.
            hideHint();
            pending = value;
            if (delayPeriod > 0) {
                startTimer(static_cast<uint32_t>(delayPeriod));
            } else {
                setpos(pending);
                change();
            }
        }
    } else if (x > width() - kArrowZone) {
        // A preview from the bar may still stand in the box, so the real position is put back
        // before the arrows offer to change it.
        showInBox(boxText(roundToStep(fposition)));
        arrowZone(y);
    } else {
        hideHint();
    }
}

void Tslider::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::mouseDown(button, shift, x, y);
    hideHint();
    if (button != TMouseButton::mbLeft)
        return;
    const int32_t br = getBarRight();
    if (x < br) {
        // The slider takes the keyboard so that losing it frees the pointer too.
        if (canFocus() && !focused())
            setFocus();
        // The press moves the bar without raising onChange; mouseUp() reports the final value.
        setpos(valueAt(x));
        const TPoint o = clientOrigin();
        if (plat::ui::hasApplication()) {
            // The rectangle is in screen coordinates, with the same 3 pixel inset at top and
            // bottom as the painted bar. It is kept because freePointer() compares it with the
            // current confinement.
            fconfinedTo = TRect{o.x, o.y + 3, o.x + br, o.y + height() - 3};
            plat::ui::application().clipCursor(fconfinedTo);
            fconfined = true;
        }
    } else if (x > width() - kArrowZone) {
        // The target is worked out again from the present position, so repeated clicks without a
        // move between them step on each time.
        arrowZone(y);
        setpos(farrow);
        change();
    }
}

void Tslider::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::mouseUp(button, shift, x, y);
    // A delayed change still waiting from the drag is dropped, or it would raise a second onChange
    // after the one below.
    if (timer)
        timer->setEnabled(false);
    hideHint();
    // Any release frees the pointer, wherever it happens and whichever button it is.
    freePointer();
    fdragging = false;
    // An arrow click ends here, since mouseDown() has already reported it.
    if (button != TMouseButton::mbLeft || x >= getBarRight() || x < 0)
        return;
    // Handlers may run inside this call, so the value is worked out only afterwards, from the min
    // and max that then hold.
    if (plat::ui::hasApplication())
        plat::ui::application().processMessages();
    double v = valueAt(x);
    // A release close to an end snaps to it, which makes the exact limits easy to hit. With 0..100
    // and a tolerance of 3, 97 and above become 100, and 3 and below become 0.
    if (tolerance > 0) {
        if (v >= min + (max - min) * (100 - tolerance) / 100)
            v = max;
        if (v <= min + (max - min) * tolerance / 100)
            v = min;
    }
    setpos(v);
    change();
}

void Tslider::wndProc(plat::ui::TMessage& message) {
    switch (message.msg) {
    case plat::ui::WM_KILLFOCUS:
    case plat::ui::WM_CAPTURECHANGED:
    case plat::ui::WM_CANCELMODE:
        freePointer();
        fdragging = false;
        break;
    // Once the pointer is gone the preview has no meaning, so the box returns to the actual
    // position.
    case plat::ui::CM_MOUSELEAVE:
        hideHint();
        if (edit)
            showInBox(boxText(roundToStep(fposition)));
        break;
    case kRescale:
        if (!edit)
            break;
        edit->font().setName(uiFont());
        edit->font().setSize(uiSize8());
        layout();
        break;
    default:
        break;
    }
    TCustomControl::wndProc(message);
}

void Tslider::resize() {
    TCustomControl::resize();
    layout();
}

void Tslider::layout() {
    // Sizing messages arrive before the box is made.
    if (!edit)
        return;
    try {
        const int32_t h = edit->height();
        // At a scale of 1 with a 50 pixel end, the box runs from 4 to 42 and leaves the last 8
        // pixels to the arrows.
        edit->setBounds(width() - fthumbWidth + gp(4 * magnify), (height() - h) / 2,
                        fthumbWidth - gp(12 * magnify), h);
    } catch (const std::exception&) {
        // Laying out again on the next resize is enough.
    }
}

void Tslider::paint() {
    try {
        Canvas& c = canvas();
        const int32_t br = getBarRight();
        const int32_t h = height();
        c.brush().setColor(fcolour);
        c.fillRect(clientRect());
        const bool on = enabled();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setName("Arial");
        c.font().setSize(os ? os->ArialFontSize(6 * magnify) : 6);
        const TColor ink = on ? kBlack : kGrey;
        c.font().setColor(ink);
        // The box takes its ink from here, so its text greys with the slider at the next paint.
        if (edit)
            edit->font().setColor(ink);
        const int32_t ax = width() - gp(3);
        const std::string up = "\u25B2";
        const std::string down = "\u25BC";
        // An arrow greys once the position has reached its end of the range; a disabled slider has
        // both grey.
        c.font().setColor(on && fposition >= max ? kGrey : ink);
        c.textOut(ax - c.textWidth(up) / 2, 0, up);
        c.font().setColor(on && fposition <= min ? kGrey : ink);
        c.textOut(ax - c.textWidth(down) / 2, h - gp(8 * magnify), down);

        // The filled part; a range or a bar of no width fills nothing.
        int32_t s = 0;
        // The fill is measured inside the 1 pixel frame, hence br - 2: a bar of 202 pixels at 25
        // in 0..100 gives s = 50.
        if (max > min && br > 2) {
            const double p = std::clamp(fposition, min, max);
            s = plat::round32((p - min) / (max - min) * (br - 2));
        }
        c.pen().setColor(kBlack);
        c.brush().setColor(on ? kWhite : rgb(245, 245, 245));
        c.rectangle(0, 3, br, h - 3);
        // Equal gradient colours, as by default, mean a plain fill up to s. Different ones colour
        // the whole bar, and a white line between two black ones marks the position instead.
        if (bargrad1 == bargrad2) {
            c.brush().setColor(on ? barcolour : kGrey);
            if (s > 0)
                c.fillRect(TRect{1, 4, s + 1, h - 4});
        } else {
            Tgradient grad;
            grad.gradBoxH(c, TRect{1, 4, br - 1, h - 4}, bargrad1, bargrad2);
            // Below full intensity the lower half is painted again in colours mixed with white.
            if (barIntensity < 100)
                grad.gradBoxH(c, TRect{1, (h - 8) / 2 + 4, br - 1, h - 4},
                              r_colour::FadeColour(kWhite, bargrad1, barIntensity),
                              r_colour::FadeColour(kWhite, bargrad2, barIntensity));
            c.pen().setColor(kWhite);
            c.moveTo(s, 4);
            c.lineTo(s, h - 4);
            c.pen().setColor(kBlack);
            c.moveTo(s - 1, 4);
            c.lineTo(s - 1, h - 4);
            c.moveTo(s + 1, 4);
            c.lineTo(s + 1, h - 4);
        }
    } catch (const std::exception&) {
        // A failed paint leaves what was there.
    }
}

} // namespace qv
