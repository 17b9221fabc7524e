#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/TObject.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Cursors.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
struct DeviceCaps;
class Canvas;
class TFont;
} // namespace qv::plat::gfx

namespace qv::plat::ui {

class Application;
class TControl;
class TCustomForm;
class TWinControl;

// One display monitor as the screen lists it.
class TMonitor {
public:
    TMonitor(const MonitorInfo& info, int monitorNum) : info_(info), num_(monitorNum) {}

    [[nodiscard]] uint64_t handle() const { return info_.id; }
    [[nodiscard]] int monitorNum() const { return num_; }
    [[nodiscard]] bool primary() const { return info_.primary; }
    [[nodiscard]] const TRect& boundsRect() const { return info_.bounds; }
    [[nodiscard]] const TRect& workareaRect() const { return info_.workArea; }
    [[nodiscard]] int32_t left() const { return info_.bounds.left; }
    [[nodiscard]] int32_t top() const { return info_.bounds.top; }
    [[nodiscard]] int32_t width() const { return info_.bounds.width(); }
    [[nodiscard]] int32_t height() const { return info_.bounds.height(); }
    // The physical pixel density the monitor reports.
    [[nodiscard]] int32_t rawDpi() const { return info_.rawDpi; }
    // Physical size in millimetres as reported (0 when the monitor does not say).
    [[nodiscard]] double mmWidth() const { return info_.mmWidth; }
    [[nodiscard]] double mmHeight() const { return info_.mmHeight; }
    [[nodiscard]] const std::string& name() const { return info_.name; }
    // Pixel size of the display mode.
    [[nodiscard]] int32_t modeWidth() const {
        return info_.modeWidth > 0 ? info_.modeWidth : info_.bounds.width();
    }
    [[nodiscard]] int32_t modeHeight() const {
        return info_.modeHeight > 0 ? info_.modeHeight : info_.bounds.height();
    }
    [[nodiscard]] const MonitorInfo& info() const { return info_; }

private:
    MonitorInfo info_;
    int num_;
};

// The class library's screen: monitors, the desktop, the cursor table and the global cursor,
// the forms and the active form and control, the installed font families.
class TScreen : public TObject {
public:
    QV_CLASS_NAMES(TScreen, "Forms")

    explicit TScreen(Application& app);
    ~TScreen() override;
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    // ---- monitors (refreshed when the display changes)
    [[nodiscard]] int monitorCount() const { return static_cast<int>(monitors_.size()); }
    // Throws std::out_of_range for an index outside the list.
    [[nodiscard]] const TMonitor& monitors(int index) const;
    [[nodiscard]] const TMonitor& primaryMonitor() const;
    // The monitor that holds the point, else the nearest one.
    [[nodiscard]] const TMonitor& monitorFromPoint(TPoint p) const;
    // The monitor that shares most of the rectangle, else the nearest one.
    [[nodiscard]] const TMonitor& monitorFromRect(const TRect& r) const;
    [[nodiscard]] const TMonitor* monitorFromHandle(uint64_t handle) const;
    void refreshMonitors();

    // The primary monitor's size, the whole desktop, the primary monitor's work area.
    [[nodiscard]] int32_t width() const { return primaryMonitor().width(); }
    [[nodiscard]] int32_t height() const { return primaryMonitor().height(); }
    [[nodiscard]] TRect desktopRect() const;
    [[nodiscard]] TRect workAreaRect() const { return primaryMonitor().workareaRect(); }
    // The logical DPI text and layout use.
    [[nodiscard]] int32_t pixelsPerInch() const;
    // What a DC on the screen answers for its device caps: the primary monitor's resolution
    // and physical size (0 millimetres when the monitor reports none), the logical DPI.
    [[nodiscard]] gfx::DeviceCaps deviceCaps() const;

    // ---- cursors
    // The cursor at an index; the default cursor for indexes without one.
    [[nodiscard]] HCURSOR cursors(TCursor index) const;
    // Enters a cursor (made by the backend) at an index; 0 removes it (index 0: back to the
    // arrow). The table owns the cursors entered here.
    void setCursors(TCursor index, HCURSOR cursor);
    // The global cursor: crDefault lets each control's cursor show; anything else shows over
    // all windows (crHourGlass during long work).
    [[nodiscard]] TCursor cursor() const { return cursor_; }
    void setCursor(TCursor cursor);

    // ---- forms
    [[nodiscard]] int formCount() const { return static_cast<int>(forms_.size()); }
    [[nodiscard]] TCustomForm* forms(int index) const;
    [[nodiscard]] TCustomForm* activeForm() const;
    // The control with the keyboard focus (null when none of ours has it).
    [[nodiscard]] TWinControl* activeControl() const;

    // ---- fonts
    // The installed font families, sorted.
    [[nodiscard]] const std::vector<std::string>& fonts() const;
    // The face of the desktop's menu font.
    [[nodiscard]] std::string menuFontName() const;
    // The font hints are drawn in.
    [[nodiscard]] gfx::TFont& hintFont();

private:
    friend class Application;
    friend class TCustomForm;

    Application& app_;
    std::vector<TMonitor> monitors_;
    std::map<TCursor, HCURSOR> cursors_;
    std::map<TCursor, HCURSOR> owned_;
    TCursor cursor_ = crDefault;
    std::vector<TCustomForm*> forms_;
    mutable std::vector<std::string> fonts_;
    mutable bool fontsRead_ = false;
    std::unique_ptr<gfx::Canvas> hintFontHolder_;
};

} // namespace qv::plat::ui
