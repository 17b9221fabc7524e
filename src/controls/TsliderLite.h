#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcanvasBitmap;

// The light slider of the property pages: a bar with a thumb, drawn into a bitmap of its own and
// copied to the screen. The position may run on a logarithmic scale: then the stored value p
// stands for min + (exp(p) - 1) / 99 x (max - min), so that the first part of the bar gives
// fine steps near the minimum.
class TsliderLite : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsliderLite, "r_edit")

    explicit TsliderLite(plat::ui::TComponent* aowner);
    ~TsliderLite() override;

    double min = 0;
    double max = 100;
    int32_t thumbW = 8;
    double step = 1;
    TColor backColour = 0;
    // Positions above `max` are kept (the bar then shows full).
    bool allowHigher = false;
    // The position is stored on the logarithmic scale.
    bool logarithmic = false;
    TColor barColour = 0;
    plat::TNotifyEvent onChange;

    // The stored position (on the logarithmic scale when that is on).
    [[nodiscard]] double storedPos() const { return fpos; }
    // The value the position stands for.
    [[nodiscard]] double position() const;
    // Clamps the value to the range (above max only with allowHigher), rounds it to the step,
    // stores it (as ln((value - min) / (max - min) x 99 + 1) on the logarithmic scale) and
    // draws the bitmap again.
    void setPos(double value);

    [[nodiscard]] int32_t decplaces() const { return fdec; }
    // For n > 0 the step becomes 10 to the power of -n; otherwise the step stays.
    void setDec(int32_t n);
    [[nodiscard]] bool enabledFlag() const { return fenabled; }
    // Nothing when unchanged; else enables or disables the control and sets the position again.
    void setEnable(bool flag);
    [[nodiscard]] bool withHint() const { return fwithHint; }
    void setWithHint(bool flag) { fwithHint = flag; }

    [[nodiscard]] const TcanvasBitmap& bitmap() const { return *bm; }

protected:
    void paint() override;
    void resize() override;

private:
    double fpos = 0;
    int32_t fdec = 0;
    bool fenabled = true;
    bool fwithHint = true;
    std::unique_ptr<TcanvasBitmap> bm;

    // The share of the bar the position fills, 0 to 1.
    [[nodiscard]] double fraction() const;
    void redraw();
};

} // namespace qv
