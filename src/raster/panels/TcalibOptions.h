#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class Tedit;

// Calibrates an image from its known extent: the left and right x and the bottom y. The world
// file beside the image and the calibration trailer in it are written on Finish.
class TcalibOptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcalibOptions, "r_utilityBm")

    explicit TcalibOptions(plat::ui::TComponent* aowner);

    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    Tedit* x1edit = nullptr;
    Tedit* x2edit = nullptr;
    Tedit* y1edit = nullptr;
    Tbutton* cancelBut = nullptr;
    Tbutton* finishBut = nullptr;
    plat::TNotifyEvent onFinish;
    std::string filename;
    // Shows that the calibration was written (the "DONE" badge by default).
    std::function<void()> onDone;

    // An edit or none: reads the values and enables Finish when they make an extent; the buttons
    // finish or cancel.
    void doClick(plat::TObject* sender);
    // Writes the world file and the trailer; false, with the reason shown, when not written.
    bool finish();

protected:
    void paint() override;
    void resize() override;

private:
    bool readValues();
};

} // namespace qv
