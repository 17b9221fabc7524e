#pragma once

#include "platform/ui/Form.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TQVbutton;
class TukData;

// The progress window of a dataset download: a small stay-on-top window over the main window
// with the caption "downloading", a bar and the percentage received, the hint that Esc stops the
// download and a "Stop" button. While a download runs the other windows take no input; the
// window's own messages are handled at each read of the body, so that the button, Esc and the
// window's painting are heard while the main thread downloads. A download stopped either way
// ends at its next read and leaves nothing behind (r_UKpage::downloadAndInstall).
class TdownloadWindow : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TdownloadWindow, "r_UKpage")

    explicit TdownloadWindow(plat::ui::TComponent* owner = nullptr);
    ~TdownloadWindow() override;
    TdownloadWindow(const TdownloadWindow&) = delete;
    TdownloadWindow& operator=(const TdownloadWindow&) = delete;

    TQVbutton* stopBut = nullptr;
    int32_t percent = 0;
    // Set by the button or Esc; the download under way stops at its next read.
    bool stopped = false;
    // Told each new percentage shown.
    std::function<void(int32_t)> onPercent;

    // Downloads `url` and installs it into the UK data folder (r_UKpage::downloadAndInstall)
    // with the window up, centred on the main window; false with `error` set when it failed or
    // was stopped.
    bool run(TukData& uk, const std::string& url, const std::string& archiveName,
             std::string& error);
    // The HTTP client's progress before each read: shows its percentage, handles the window's
    // messages, and stops the client once the button or Esc was pressed.
    void doProgress(plat::TObject* sender);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;
    void keyDown(uint16_t& key, plat::ui::TShiftState shift) override;

private:
    void place();
};

} // namespace qv
