// The monitor list, the facts of the current monitor and the DPI queries.
#include "foundation/TmyMonitors.h"

#include "foundation/Tos.h"
#include "foundation/r_Monitors.h"
#include "foundation/r_dpi.h"
#include "platform/base/DelphiMath.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <stdexcept>

namespace qv {

namespace r_dpi {

// A density of 0 or less counts as not reported.
int32_t getdPI(const plat::ui::TMonitor& monitor) {
    return monitor.rawDpi() > 0 ? monitor.rawDpi() : 96;
}

} // namespace r_dpi

namespace r_Monitors {

// The result is 96 without an application, for a handle that matches no monitor, and for a monitor
// that reports no density, so callers need no check for zero.
int32_t getdPI(uint64_t handle) {
    if (!plat::ui::hasApplication())
        return 96;
    const plat::ui::TMonitor* m = plat::ui::screen().monitorFromHandle(handle);
    return m ? r_dpi::getdPI(*m) : 96;
}

TRect getMonitorRect(int32_t index) {
    // A fresh list is built for each call, so the answer follows the present monitors at the cost
    // of enumerating them. The limits and fallbacks of box apply.
    const TmyMonitors list;
    return list.box(index);
}

} // namespace r_Monitors

// ---- TscreenInfo

void TscreenInfo::update(const TmyMonitor& monitor) {
    try {
        // The physical size as the display reports it for this monitor.
        double mmw = 0;
        // The sizes are gathered in locals first, so an exception from these queries leaves the
        // fields untouched.
        double mmh = 0;
        const plat::ui::TMonitor* m = plat::ui::hasApplication()
                                          ? plat::ui::screen().monitorFromHandle(monitor.handle)
                                          : nullptr;
        if (m) {
            mmw = m->mmWidth();
            mmh = m->mmHeight();
        } else {
            const TscreenMetrics sm = screenMetrics();
            mmw = sm.mmwidth;
            mmh = sm.mmheight;
        }
        fmmh = mmh;
        fmmw = mmw;
        hei = monitor.box.height();
        wid = monitor.box.width();
        // A monitor that reports no size (virtual displays, some projectors) is taken at its DPI.
        fppmm = fmmw > 0 ? wid / fmmw : (monitor.dpi > 0 ? monitor.dpi : 96) / 25.4;
        fmagnify = 1;
    } catch (const std::exception&) {
        // The facts stay as they were.
    }
}

// With 1920 pixels across 480 mm, fppmm is 4 and 2.5 mm become 10 pixels. Until update has run,
// fppmm is 0 and so is the result.
int32_t TscreenInfo::px(double mms) const {
    return plat::round32(mms * fppmm);
}

// ---- TmyMonitors

TmyMonitors::TmyMonitors() : si(std::make_unique<TscreenInfo>()) {
    refresh();
    // When monitors were found, refresh keeps index 0 without loading its facts; this call fills
    // screenInfo.
    setIndex(0);
}

TmyMonitors::~TmyMonitors() {
    clear();
}

void TmyMonitors::clear() {
    a.clear();
}

void TmyMonitors::refresh() {
    clear();
    if (plat::ui::hasApplication()) {
        const plat::ui::TScreen& scr = plat::ui::screen();
        for (int i = 0; i < scr.monitorCount(); ++i) {
            const plat::ui::TMonitor& m = scr.monitors(i);
            TmyMonitor e;
            e.handle = m.handle();
            e.box = m.boundsRect();
            e.name = m.name();
            e.primary = m.primary();
            e.dpi = r_Monitors::getdPI(m.handle());
            // Each monitor's own display mode: a monitor shown unscaled gets the factor 1 even
            // beside a monitor of another size.
            e.rawwidth = m.modeWidth();
            e.rawheight = m.modeHeight();
            // A mode 2880 pixels wide shown in a box 1920 wide gives 1.5. The width test avoids a
            // division by zero.
            e.scalefactor = e.box.width() > 0 ? static_cast<double>(e.rawwidth) / e.box.width() : 1;
            a.push_back(std::move(e));
        }
    }
    // An index still inside the list is kept without calling setIndex, so screenInfo is not taken
    // again and onChange is not raised. An empty list does get here with index 0, which raises
    // onChange but leaves the facts alone.
    if (findex >= count())
        setIndex(0);
}

const TmyMonitor& TmyMonitors::item(int32_t index) const {
    if (index < 0 || index >= count())
        throw std::out_of_range("TmyMonitors::item: index out of range");
    return a[static_cast<std::size_t>(index)];
}

TRect TmyMonitors::box(int32_t index) const {
    if (index < 0 || index >= count())
        index = 0;
    // r is a copy, so widening it leaves the stored box as it was. A box from 1920 to 2320 is 400
    // wide and comes back ending at 2420.
    TRect r = a.empty() ? TRect{0, 0, 1920, 960} : a[static_cast<std::size_t>(index)].box;
    if (r.width() < 500)
        r.right = r.left + 500;
    if (r.height() < 400)
        r.bottom = r.top + 400;
    return r;
}

std::string TmyMonitors::name(int32_t index) const {
    if (a.empty())
        return {};
    if (index < 0 || index >= count())
        index = 0;
    return a[static_cast<std::size_t>(index)].name;
}

std::string TmyMonitors::fullname(int32_t index) const {
    if (a.empty())
        return {};
    if (index < 0 || index >= count())
        index = 0;
    const TmyMonitor& m = a[static_cast<std::size_t>(index)];
    // The number is taken after the index was corrected, so an index outside the list yields a
    // name starting with 1.
    return std::to_string(index + 1) + " " + m.name + "  (" + std::to_string(m.box.width()) +
           " x " + std::to_string(m.box.height()) + ")";
}

// This is the stored width, without the minimum of 500 that box applies.
int32_t TmyMonitors::widthPx() const {
    if (a.empty())
        return 1920;
    const int32_t i = findex >= 0 && findex < count() ? findex : 0;
    return a[static_cast<std::size_t>(i)].box.width();
}

void TmyMonitors::setIndex(int32_t index) {
    // The index is stored even when it lies outside the list; widthPx falls back to monitor 0 in
    // that case, and screenInfo keeps its earlier facts.
    findex = index;
    if (index >= 0 && index < count())
        si->update(a[static_cast<std::size_t>(index)]);
    // Raised last, so that handlers see the new index and facts, and also when the index did not
    // change.
    onChange.raise(this);
}

int32_t TmyMonitors::findFromFullName(const std::string& fullName) const {
    // The exact match goes first because two monitors of the same model and size differ only in
    // their number.
    for (int32_t i = 0; i < count(); ++i)
        if (fullname(i) == fullName)
            return i;
    // "2 Model  (1920 x 1080)" is cut to "Model  (1920 x 1080)", which still finds the monitor
    // after its number has changed. A name without a space is searched for whole.
    const auto space = fullName.find(' ');
    const std::string rest = space == std::string::npos ? fullName : fullName.substr(space + 1);
    for (int32_t i = 0; i < count(); ++i)
        if (fullname(i).find(rest) != std::string::npos)
            return i;
    return 0;
}

} // namespace qv
