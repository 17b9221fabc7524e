#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>

namespace qv {

namespace plat::ui {
class TTimer;
}

class TLLpanel;
class TPickLatLong;
class TQVbutton;
class Tedit;
class TlatLong2;
class TprojPanelLite;

// The coordinate converter: a latitude and longitude, or an easting and northing in a chosen
// system, typed in one pair fills the other. Each change waits 500 ms for the next before it
// converts, so only the last of a run of keystrokes converts; a projected pair outside the
// system's range is marked invalid and cannot be copied.
class TcoordPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcoordPanel, "r_LatLong")

    // The conversion directions a pending timer's tag holds.
    static constexpr int32_t kFromLatLong = 1;
    static constexpr int32_t kFromXY = 2;

    explicit TcoordPanel(plat::ui::TComponent* aowner);
    ~TcoordPanel() override;

    // The pending conversion, or none.
    plat::ui::TTimer* timer = nullptr;
    bool working = false;
    double x = 0, y = 0;
    double lon = 0, lat = 0;
    std::unique_ptr<TlatLong2> LL;
    TLLpanel* llPanel = nullptr;
    TprojPanelLite* projPanel = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yEdit = nullptr;
    TPickLatLong* latEdit = nullptr;
    TPickLatLong* longEdit = nullptr;
    TQVbutton* copyLLBut = nullptr;
    TQVbutton* copyXYbut = nullptr;
    plat::TNotifyEvent onChangeHeight;

    void doChangeHeight();
    [[nodiscard]] bool LLvalid();
    [[nodiscard]] bool XYvalid();
    // The handler of every control and of the timer; with no sender a conversion from latitude
    // and longitude runs at once.
    void doClick(plat::TObject* sender);
    void doResize();

protected:
    void paint() override;
    void resize() override;

private:
    void startTimer(int32_t direction);
    void convert(int32_t direction);
    void doValid(bool valid);
};

} // namespace qv
