#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/Thread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
}
namespace qv::plat::ui {
class WindowPainter;
}

namespace qv {

class TcanvasBitmap;

// What the painter draws: the main thread changes it under the painter's lock, the painter copies
// it under the same lock at the start of every frame.
struct TwaitShow {
    std::string caption;
    std::string caption2;
    double percent = -1.0;
    bool withPercent = false;
    // The panel's client rectangle and where it lies in the window the painter presents to.
    int32_t width = 0;
    int32_t height = 0;
    TPoint origin;
};

// The wait window's painter: draws every frame into its own bitmap and presents it through the
// backend's painter, so the panel animates while the main thread is busy. It is paused only at a
// frame boundary: pause() returns once the painter waits there (or has not started a frame), and
// the wait between frames is a timed wait that pause, resume and termination cut short.
class TwaitThread : public plat::ui::TThread {
public:
    QV_CLASS_NAMES(TwaitThread, "r_wait2")

    // `painter` may be null (the backend has none): frames are then drawn but not shown.
    TwaitThread(std::unique_ptr<plat::ui::WindowPainter> painter, plat::ui::HWND win,
                std::string fontname);
    ~TwaitThread() override;

    // Up to five frames of one size; taken before the painter starts.
    std::array<std::unique_ptr<plat::gfx::Bitmap>, 5> rat;
    // Milliseconds between frames; painters take the default when they are made.
    static inline std::atomic<int32_t> defaultFrameMs{200};
    std::atomic<int32_t> frameMs{defaultFrameMs.load()};

    // Returns once the painter waits at a frame boundary; nothing when it is paused already.
    void pause();
    void resume();
    [[nodiscard]] bool paused() const;
    // Gives a painter that has none (its window had no native window yet) one; returns once the
    // painter waits at a frame boundary, where it is changed.
    void setPainter(std::unique_ptr<plat::ui::WindowPainter> painter);
    [[nodiscard]] bool hasPainter() const;
    // Changes what is shown; the painter should be paused (the lock guards it anyway).
    void setShow(const TwaitShow& show);
    [[nodiscard]] TwaitShow show() const;
    // Frames drawn so far.
    [[nodiscard]] int32_t frames() const;
    // Set by the panel when it goes: no more copies to the window.
    void setFinish();
    // Draws one frame of `show` at counter `cnt` into picture(); the painter's loop does this,
    // and so can a test on a painter that has not started.
    void drawFrame(const TwaitShow& show, int32_t cnt);
    [[nodiscard]] const plat::gfx::Bitmap& picture() const;

protected:
    void execute() override;
    void terminatedSet() override;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool pauseWanted_ = true;
    bool parked_ = false;
    bool finish_ = false;
    bool running_ = false;
    int32_t cnt_ = 0;
    TwaitShow show_;
    std::unique_ptr<plat::ui::WindowPainter> painter_;
    std::unique_ptr<TcanvasBitmap> rb_;
    std::unique_ptr<TcanvasBitmap> window_;
    plat::ui::HWND win_ = 0;
    std::string fontname_;
};

// The program's one wait window: a small dark panel on the main form with a caption, an optional
// sub-caption and an optional bar with a percentage, animated by its painter thread.
class TwaitWin : public TQVcontrol {
public:
    QV_CLASS_NAMES(TwaitWin, "r_wait2")

    // Made on the application's main form; the painter starts paused.
    explicit TwaitWin(plat::ui::TComponent* aowner);
    // Stops the painter and waits for it (it ends within one frame's drawing).
    ~TwaitWin() override;

    std::unique_ptr<TwaitThread> wt;
    std::string fcaption;
    double fpercent = -1.0;
    bool fshowPercent = false;
    bool frunning = false;

    void setShowPercent(bool value);
    void setcaption(const std::string& value);
    void setpercent(double value);
    void setCaption2(const std::string& value);
    [[nodiscard]] const std::string& caption2() const { return caption2_; }
    void start();
    void stop();
    void doPercent(plat::TObject* sender);
    // How often start() has run (display restarts).
    [[nodiscard]] int32_t starts() const { return starts_; }

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override {}

private:
    // Pauses a running painter; answers whether it ran.
    bool hold();
    // The form's native window, none while the form has not been made on the screen.
    [[nodiscard]] plat::ui::NativeWindow formWindow() const;
    // A panel first made before its form had a native window (a large start-up project opens
    // before the main window shows) has no painter: it gets one once the window is there.
    void ensurePainter();
    void publish();

    std::string caption2_;
    int32_t starts_ = 0;
};

namespace r_wait2 {
// The one panel (none until the first wait, none again after waitFree).
extern TwaitWin* ww;
extern bool forceShowPercent;
// True while the application has no main form.
[[nodiscard]] bool supressWait();
void waitCaption(const std::string& caption, const std::string& subCaption);
void waitPercent(double percent);
void waitCaptionPercent(const std::string& caption, double percent);
void waitCaptionPercent(const std::string& caption, const std::string& subCaption, double percent);
void waitHideWindow();
void waitFreeWindow();
// Installs the panel as the wait-window service of the layers below (and takes it out again).
void initialization();
void finalization();
} // namespace r_wait2

} // namespace qv
