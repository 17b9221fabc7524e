#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

using plat::TNotifyEvent;
using plat::TObject;

// One display monitor as the monitor list keeps it.
struct TmyMonitor {
    uint64_t handle = 0;
    // The monitor's rectangle on the virtual screen.
    TRect box;
    // The physical pixel density the monitor reports (r_Monitors::getdPI).
    int32_t dpi = 96;
    // Pixel size of the monitor's display mode.
    int32_t rawwidth = 0;
    int32_t rawheight = 0;
    // rawwidth / box width: 1 when the desktop shows the monitor unscaled.
    double scalefactor = 1;
    bool primary = false;
    // The monitor's description (as a rule its model name); empty when the display says none.
    std::string name;
};

// Facts of the current monitor.
class TscreenInfo : public TObject {
public:
    QV_CLASS_NAMES(TscreenInfo, "r_Monitors")

    int32_t fdpi = 0;
    double fppmm = 0;
    double fmmw = 0;
    double fmmh = 0;
    // Starts at 1 so that scaling works before any monitor was taken.
    double fmagnify = 1;
    int32_t wid = 0;
    int32_t hei = 0;

    [[nodiscard]] double ppmm() const { return fppmm; }
    [[nodiscard]] double mmwidth() const { return fmmw; }
    [[nodiscard]] double mmheight() const { return fmmh; }
    [[nodiscard]] double fontMagnifier() const { return fmagnify; }
    [[nodiscard]] int32_t pixelWidth() const { return wid; }
    [[nodiscard]] int32_t pixelHeight() const { return hei; }

    // Takes the monitor's physical size (millimetres as the display reports them), its pixel
    // size, ppmm = width in pixels / width in millimetres (the monitor's DPI / 25.4 when it
    // reports no size) and a font magnifier of 1.
    void update(const TmyMonitor& monitor);
    // Round(mms x ppmm).
    [[nodiscard]] int32_t px(double mms) const;
};

// The display monitors in the order the platform reports them, with a current monitor whose
// facts screenInfo keeps. Without an application the list is empty.
class TmyMonitors : public TObject {
public:
    QV_CLASS_NAMES(TmyMonitors, "r_Monitors")

    // Enumerates the monitors and makes monitor 0 current.
    TmyMonitors();
    ~TmyMonitors() override;
    TmyMonitors(const TmyMonitors&) = delete;
    TmyMonitors& operator=(const TmyMonitors&) = delete;

    // Raised whenever the current index is set.
    TNotifyEvent onChange;

    void clear();
    // Enumerates the monitors again; the current index is kept as a number, and set to 0 when
    // it no longer lies in the list.
    void refresh();

    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(a.size()); }
    // The entry itself; throws std::out_of_range for an index outside the list.
    [[nodiscard]] const TmyMonitor& item(int32_t index) const;
    // The monitor's box (monitor 0 for an index outside the list; 0, 0, 1920, 960 for an empty
    // list), made at least 500 x 400 from its top-left corner.
    [[nodiscard]] TRect box(int32_t index) const;
    // Description, and full name: number, description, size ("1 Model  (1920 x 1080)"). An index
    // outside the list selects monitor 0; empty for an empty list.
    [[nodiscard]] std::string name(int32_t index) const;
    [[nodiscard]] std::string fullname(int32_t index) const;
    // Width of the current monitor's box (monitor 0 when the index is outside); 1920 for an empty
    // list.
    [[nodiscard]] int32_t widthPx() const;
    [[nodiscard]] int32_t currentIndex() const { return findex; }
    // Makes the monitor current (its facts go to screenInfo when it exists), then raises onChange.
    void setIndex(int32_t index);
    // The monitor with this full name, else the first whose full name holds the name less its
    // leading number, else 0.
    [[nodiscard]] int32_t findFromFullName(const std::string& fullName) const;
    [[nodiscard]] TscreenInfo& screenInfo() const { return *si; }

private:
    std::vector<TmyMonitor> a;
    std::unique_ptr<TscreenInfo> si;
    int32_t findex = 0;
};

} // namespace qv
