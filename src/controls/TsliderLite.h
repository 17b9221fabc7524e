#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;
class Tedit;

// The numeric slider of the property pages: a track with a thumb, a decrease box at its left end,
// an increase box at its right end and the value written after it. Drawn into a bitmap of its
// own and copied to the screen.
//
// The scale is linear or logarithmic. On the logarithmic scale the drawn position p stands for
// min + (e^p - 1) / 99 x (max - min), so that the first part of the track gives fine steps near
// the minimum. A right-click, or a click on the value, opens a value editor.
//
// Hosts set min, max, logarithmic, allowHigher, units, rightMargin, edit, fontColour and
// backColour directly, then set the value with setPos. Every change of value, look, enabled state
// or size goes through setPos, which draws the whole control again.
class TsliderLite : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsliderLite, "r_edit")

    // Range 0 to 100, step 1, a thumb 8 pixels wide, enabled, the dialog colour as background
    // and the value hint on.
    explicit TsliderLite(plat::ui::TComponent* aowner);
    ~TsliderLite() override;

    std::unique_ptr<TcanvasBitmap> bm;
    // The drawn position: the value (at most max); on the logarithmic scale
    // ln(1 + 99 x (value - min) / (max - min)).
    double fpos = 0;
    double fstep = 1;
    // The value, rounded to the step.
    double raw = 0;
    // Thumb width in plain pixels.
    int32_t thumbW = 8;
    int32_t fdecplaces = 0;
    TRect box;
    TRect thumb;
    TRect upBox;
    TRect downBox;
    // Where the value text is drawn; empty while `edit` shows the value.
    TRect editBox;
    bool dragging = false;
    bool fenable = true;
    bool fwithHint = true;
    bool fVarious = false;
    // The user changed the value (a finished change).
    plat::TNotifyEvent onChange;
    // The value changes during a drag.
    plat::TNotifyEvent onTrack;
    // An edit box of the host that shows the value instead of the drawn text (not owned).
    Tedit* edit = nullptr;
    double min = 0;
    double max = 100;
    TColor backColour = 0;
    TColor fontColour = 0;
    // Pixels kept at the right for the value text; 0: as wide as the range's texts need.
    int32_t rightMargin = 0;
    bool logarithmic = false;
    std::string units;
    // Values above max are kept (the thumb stops at the end).
    bool allowHigher = false;

    // Sets the value and draws the control; raises no event.
    void setPos(double value);
    // The value: on the logarithmic scale below max it comes from the drawn position.
    [[nodiscard]] double getPos() const;
    [[nodiscard]] double position() const { return getPos(); }
    [[nodiscard]] int32_t getPosi() const;
    // Stores the decimal places; for a count above 0 the step becomes 10 to the power -n.
    void setDec(int32_t n);
    // Nothing when unchanged; else sets the look and the platform's state and draws again.
    void setEnable(bool flag);
    void setWithHint(bool flag) { fwithHint = flag; }
    [[nodiscard]] bool withHint() const { return fwithHint; }
    // The mixed-values look; the value is kept.
    void setVarious(bool on);

    // The track x of a value (clamped into the range) and the value at a track x. A range of no
    // width, or a track no wider than the thumb, gives the track's start and the minimum.
    [[nodiscard]] int32_t getX(double value) const;
    [[nodiscard]] double getV(int32_t x) const;

    [[nodiscard]] const TcanvasBitmap& bitmap() const { return *bm; }

    void doResize(plat::TObject* sender);

protected:
    void paint() override;
    void resize() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

private:
    bool confined_ = false;
    TRect confinedTo_;

    void draw(double g);
    void openEditor();
    void freePointer();
    [[nodiscard]] std::string valueText(double v) const;
};

} // namespace qv
