/*
 * Runs the wait panel: a control on the main form whose picture a second thread draws and
 * presents, so it keeps moving while the main thread works. The r_wait2 functions create the panel
 * on demand and set its texts and percent; start() then sizes it, publishes a TwaitShow and
 * resumes the painter, and stop() parks the painter and hides the panel. The two threads share the
 * show, the painter pointer and the state flags. The show is copied under the mutex, while the
 * painter pointer is replaced only after pause() has parked the thread.
 */
#include "controls/TwaitWin.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tos.h"
#include "foundation/TqvObject.h"
#include "foundation/r_base.h"
#include "objects/r_wait2.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/FontConst.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/Folders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinApi.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace qv {

using namespace plat::ui;
using plat::gfx::Bitmap;
using plat::gfx::Canvas;

namespace {

// Red sits in the lowest byte and blue in the third, so rgb(60, 80, 120) gives 0x78503C.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kBack = rgb(60, 80, 120);
constexpr TColor kBar = rgb(172, 200, 234);
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kCaption2 = rgb(220, 220, 220);

void useFont(Canvas& c, const std::string& name, int32_t pixels) {
    c.font().setName(name);
    // By the GDI convention a negative height asks for the character height without the internal
    // leading, not the whole cell.
    c.font().setHeight(-pixels);
    c.font().setStyle(0);
    c.font().setQuality(plat::gfx::ANTIALIASED_QUALITY);
}

std::string interfaceFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

} // namespace

// ---- the painter

TwaitThread::TwaitThread(std::unique_ptr<WindowPainter> painter, HWND win, std::string fontname)
    : painter_(std::move(painter)), win_(win), fontname_(std::move(fontname)) {
    // Both bitmaps start as one pixel: drawFrame() sizes rb_ to the panel and execute() grows
    // window_ as needed.
    rb_ = std::make_unique<TcanvasBitmap>(1, 1);
    window_ = std::make_unique<TcanvasBitmap>(1, 1, plat::gfx::PixelFormat::Bgrx32);
}

TwaitThread::~TwaitThread() {
    // The thread uses the mutex and bitmaps of this object, so it must have ended before the
    // members are destroyed.
    terminate();
    (void)waitFor();
}

// Asks for a pause, wakes the painter from its timed wait and blocks until it parks. A thread that
// has not entered execute() or has left it counts as paused, so the wait ends there too;
// pauseWanted_ stays set and a late starter parks before its first frame.
void TwaitThread::pause() {
    std::unique_lock l(mu_);
    pauseWanted_ = true;
    cv_.notify_all();
    cv_.wait(l, [this] { return parked_ || !running_; });
}

void TwaitThread::resume() {
    const std::lock_guard l(mu_);
    pauseWanted_ = false;
    cv_.notify_all();
}

void TwaitThread::setPainter(std::unique_ptr<WindowPainter> painter) {
    // execute() uses painter_ without the lock, so the thread must be parked before the pointer
    // changes. It is left paused; the caller has to call resume().
    pause();
    const std::lock_guard l(mu_);
    painter_ = std::move(painter);
}

bool TwaitThread::hasPainter() const {
    const std::lock_guard l(mu_);
    return painter_ != nullptr;
}

bool TwaitThread::paused() const {
    const std::lock_guard l(mu_);
    return pauseWanted_;
}

void TwaitThread::setShow(const TwaitShow& show) {
    const std::lock_guard l(mu_);
    show_ = show;
}

TwaitShow TwaitThread::show() const {
    const std::lock_guard l(mu_);
    return show_;
}

int32_t TwaitThread::frames() const {
    const std::lock_guard l(mu_);
    return cnt_;
}

void TwaitThread::setFinish() {
    const std::lock_guard l(mu_);
    finish_ = true;
}

void TwaitThread::terminatedSet() {
    // Holding the lock keeps this wake-up from falling between the painter's test of its condition
    // and the start of its wait.
    const std::lock_guard l(mu_);
    cv_.notify_all();
}

const Bitmap& TwaitThread::picture() const {
    return rb_->bitmap();
}

void TwaitThread::drawFrame(const TwaitShow& s, int32_t cnt) {
    const int32_t w = std::max(s.width, 1);
    const int32_t h = std::max(s.height, 1);
    // Resized only on a change, so the bitmap is reused from frame to frame.
    if (rb_->width() != w || rb_->height() != h)
        rb_->setSize(w, h);
    Canvas& c = rb_->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kBack);
    c.fillRect(TRect{0, 0, w, h});
    rb_->dc().setBkMode(plat::gfx::TRANSPARENT);
    rb_->dc().setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
    useFont(c, fontname_, 13);
    c.font().setColor(kWhite);

    // A negative percent means that no progress is known yet, and the bar is left out even when
    // percent display is on.
    if (s.withPercent && s.percent >= 0) {
        // The bar keeps 10 pixels free at each side and is at most 400 wide. A panel of 400 gives
        // 10 to 390; one of 600 would give 10 to 590 and is cut to 100 to 500.
        TRect bar{10, 50, w - 10, 64};
        if (bar.width() > 400) {
            bar.right = w / 2 + 200;
            bar.left = bar.right - 400;
        }
        c.brush().setColor(0);
        c.fillRect(bar);
        const double p = std::min(s.percent, 100.0);
        // The counter walks through the five pictures in turn; an empty slot leads to the flat
        // fill below.
        const Bitmap* frame = rat[static_cast<std::size_t>(cnt % 5)].get();
        if (p > 0 && frame) {
            const int32_t fw = frame->width();
            // The travel is the bar's width plus the picture's, so the picture slides in from
            // beyond the left end. With a bar of 380 from x 10, a picture 100 wide and 50 percent,
            // pos is 240 and left is 150.
            const int32_t pos = plat::round32((bar.width() + fw) * p / 100);
            const int32_t left = bar.left + pos - fw;
            Bitmap& out = rb_->bitmap();
            // Clipped to the bar's columns and to the picture's rows: a frame may be taller
            // than the panel.
            const int32_t rows = std::min(frame->height(), h - 50);
            // The picture starts at row 50, so a panel 90 high takes at most 40 rows; at a height
            // of 50 or less the loop does not run.
            for (int32_t y = 0; y < rows; ++y)
                for (int32_t x = 0; x < fw; ++x) {
                    const int32_t tx = left + x;
                    if (tx < bar.left || tx > bar.right || tx >= w)
                        continue;
                    const int32_t col = frame->pixel(x, y);
                    // A pixel of this bitmap takes three bytes, blue first, while the colour value
                    // has red lowest, hence the reversed order of the shifts.
                    uint8_t* px = out.scanLine(50 + y) + 3 * tx;
                    px[0] = static_cast<uint8_t>((col >> 16) & 0xFF);
                    px[1] = static_cast<uint8_t>((col >> 8) & 0xFF);
                    px[2] = static_cast<uint8_t>(col & 0xFF);
                }
        } else if (p > 0) {
            // Without pictures the fill grows from the left: 50 percent of a bar 380 wide is 190
            // pixels, from x 10 to 200.
            c.brush().setColor(kBar);
            c.fillRect(TRect{bar.left, 50, bar.left + plat::round32(bar.width() * p / 100), 64});
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.textOut(w / 2, 66, std::to_string(plat::round32(p)) + "%");
    }
    if (!s.caption.empty()) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.textOut(w / 2, 6, s.caption);
        // The caption is centred, so half its width past the middle is its right end. It has to be
        // measured before the smaller sub-caption font is chosen. Up to nine dots follow, 4 pixels
        // apart: counter 13 gives three, at 4, 8 and 12 pixels.
        const int32_t dotsFrom = w / 2 + c.textWidth(s.caption) / 2;
        for (int32_t i = 1; i <= cnt % 10; ++i)
            c.setPixels(dotsFrom + 4 * i, 18, kWhite);
        if (!s.caption2.empty()) {
            useFont(c, fontname_, 11);
            c.font().setColor(kCaption2);
            c.textOut(w / 2, 24, s.caption2);
            useFont(c, fontname_, 13);
            c.font().setColor(kWhite);
        }
    }
}

// The thread's loop: park if asked, copy the show, draw, wait out the frame time, present, count.
// The lock is held for the shared state and given up for drawing and presenting, so that the main
// thread can set a new show meanwhile.
void TwaitThread::execute() {
    std::unique_lock l(mu_);
    running_ = true;
    while (!terminated()) {
        // The frame boundary: the main thread changes what is shown only while we wait here.
        while (pauseWanted_ && !terminated()) {
            parked_ = true;
            cv_.notify_all();
            cv_.wait(l);
        }
        parked_ = false;
        if (terminated())
            break;
        // Drawing works on copies, so a setShow() during the frame takes effect with the next one.
        const TwaitShow s = show_;
        const int32_t cnt = cnt_;
        l.unlock();
        drawFrame(s, cnt);
        l.lock();
        // A pause or termination ends this wait early, which keeps pause() from blocking for the
        // rest of the frame time.
        cv_.wait_for(l, std::chrono::milliseconds(frameMs.load()),
                     [this] { return pauseWanted_ || terminated(); });
        // Read while the lock is still held; once the panel is going, the drawn frame is dropped.
        const bool finish = finish_ || terminated();
        l.unlock();
        if (!finish && painter_) {
            // The window bitmap uses the coordinates of the presented window and must reach the
            // panel's far corner. An origin of (300, 200) and a panel of 400 by 90 need 700 by
            // 290, of which only the panel's rectangle is presented.
            const int32_t ww = s.origin.x + rb_->width();
            const int32_t wh = s.origin.y + rb_->height();
            if (window_->width() < ww || window_->height() < wh)
                window_->grow(ww, wh);
            window_->canvas().draw(s.origin.x, s.origin.y, rb_->bitmap());
            painter_->present(window_->bitmap(), {TRect{s.origin.x, s.origin.y, ww, wh}});
        }
        l.lock();
        ++cnt_;
        // Every tenth frame, about every two seconds at the default 200 ms, a message goes to the
        // panel, where wndProc() answers it on the thread that handles the panel's messages.
        if (cnt_ % 10 == 0 && !finish_)
            (void)plat::ui::postMessage(win_, WM_USER, 0, 0);
    }
    // Clearing running_ and notifying frees a pause() that is still waiting when the loop ends.
    running_ = false;
    parked_ = false;
    cv_.notify_all();
}

// ---- the panel

TwaitWin::TwaitWin(TComponent* aowner) : TQVcontrol(aowner) {
    // waitCaptionPercent() may set the force flag before the panel exists; it is taken over here
    // and cleared by start().
    fshowPercent = r_wait2::forceShowPercent;
    const TScreen& scr = application().screen();
    setBounds((scr.width() - 500) / 2, (scr.height() - 100) / 3, 500, 100);
    fpercent = -1.0;
    show();
    const NativeWindow native = formWindow();
    wt = std::make_unique<TwaitThread>(native ? application().backend().createPainter(native)
                                              : nullptr,
                                       handle(), interfaceFont());
    // Frames from the program folder when the first is there; else the bar is a flat fill.
    const std::string dir = plat::folders().programDir;
    if (std::filesystem::exists(std::filesystem::path(dir) / "mini1.bmp")) {
        for (std::size_t i = 0; i < 5; ++i) {
            auto bm = std::make_unique<Bitmap>();
            const auto path =
                (std::filesystem::path(dir) / ("mini" + std::to_string(i + 1) + ".bmp")).string();
            if (plat::gfx::loadBmp(path, *bm))
                wt->rat[i] = std::move(bm);
        }
        // Frames of one size or none.
        for (const auto& f : wt->rat)
            if (!f || f->width() != wt->rat[0]->width() || f->height() != wt->rat[0]->height()) {
                // One missing or odd-sized picture discards the whole set, since the position on
                // the bar depends on the picture's width. The check begins with rat[0], so a
                // missing first picture is found before its size is needed for the others.
                for (auto& g : wt->rat)
                    g.reset();
                break;
            }
    }
    TwaitShow s;
    s.withPercent = fshowPercent;
    s.percent = fpercent;
    wt->setShow(s);
    // Started last because the painter reads rat without a lock. It parks at once, as pauseWanted_
    // is true from the beginning.
    wt->start();
    if (os)
        os->keepAliveWin = handle();
    bringToFront();
}

TwaitWin::~TwaitWin() {
    // Cleared only if it still names this panel, so another window's registration stays.
    if (os && os->keepAliveWin == handle())
        os->keepAliveWin = 0;
    if (wt) {
        // The finish flag goes first, so that a frame cut short by terminate() is not presented;
        // the wait then covers one already on its way.
        wt->setFinish();
        wt->terminate();
        (void)wt->waitFor();
    }
}

NativeWindow TwaitWin::formWindow() const {
    const auto* f = dynamic_cast<const TWinControl*>(owner());
    return f ? f->nativeWindow() : 0;
}

void TwaitWin::ensurePainter() {
    if (wt->hasPainter())
        return;
    if (const NativeWindow native = formWindow())
        wt->setPainter(application().backend().createPainter(native));
}

bool TwaitWin::hold() {
    // The answer tells the caller whether to resume: a stopped panel must stay parked after a
    // setter has run.
    if (frunning)
        wt->pause();
    return frunning;
}

void TwaitWin::publish() {
    TwaitShow s = wt->show();
    s.caption = fcaption;
    s.caption2 = caption2_;
    s.percent = fpercent;
    s.withPercent = fshowPercent;
    s.width = width();
    s.height = height();
    const TWinControl* f = parent();
    const TPoint screenPos = clientToScreen({0, 0});
    const TPoint formPos = f ? f->clientToScreen({0, 0}) : TPoint{0, 0};
    // The painter presents to the form's window, so the origin is relative to the parent's client
    // area: a panel at screen (760, 330) on a form at (100, 50) gets (660, 280).
    s.origin = {screenPos.x - formPos.x, screenPos.y - formPos.y};
    wt->setShow(s);
}

void TwaitWin::setShowPercent(bool value) {
    const bool was = hold();
    fshowPercent = value;
    // Only this field of the show changes here; the panel gets its new size at the next start().
    TwaitShow s = wt->show();
    s.withPercent = value;
    wt->setShow(s);
    if (was)
        wt->resume();
}

void TwaitWin::setCaption2(const std::string& value) {
    const bool was = hold();
    caption2_ = value;
    TwaitShow s = wt->show();
    s.caption2 = value;
    wt->setShow(s);
    if (was)
        wt->resume();
}

void TwaitWin::setcaption(const std::string& value) {
    // An unchanged caption does not restart the display. stop() clears fcaption, so the same text
    // can be shown again later.
    if (value == fcaption)
        return;
    fcaption = value;
    (void)hold();
    start();
}

void TwaitWin::setpercent(double value) {
    if (os)
        os->ClearNull();
    // Only a change of the whole percent restarts the display: 41.2 to 41.9 is ignored, 41.9 to
    // 42.0 is not.
    if (std::trunc(fpercent) == std::trunc(value))
        return;
    fpercent = value;
    if (value < 0)
        return;
    (void)hold();
    // The panel needs some text, as a percent may arrive with no caption set.
    if (fcaption.empty())
        fcaption = "Processing";
    start();
}

void TwaitWin::start() {
    r_wait2::forceShowPercent = false;
    ++starts_;
    Canvas& c = canvas();
    useFont(c, interfaceFont(), 13);
    int32_t tw = c.textWidth(fcaption);
    if (!caption2_.empty()) {
        useFont(c, interfaceFont(), 12);
        tw = std::max(tw, c.textWidth(caption2_));
    }
    // Text 150 pixels wide gives a panel of 230, shorter text at least 200, and percent display at
    // least 400. The height of 90 leaves room for the bar at 50 to 64 and the number below it.
    int32_t w = std::max(tw + 80, 200);
    if (fshowPercent)
        w = std::max(w, 400);
    const int32_t h = fshowPercent ? 90 : (!caption2_.empty() ? 48 : 40);
    const TScreen& scr = application().screen();
    TPoint p{(scr.width() - w) / 2, (scr.height() - h) / 3};
    if (parent())
        p = parent()->screenToClient(p);
    // The place is worked out on the screen, but bounds are relative to the parent, hence the
    // conversion before this call.
    setBounds(p.x, p.y, w, h);
    if (os)
        os->ClearNull();
    ensurePainter();
    frunning = true;
    show();
    bringToFront();
    // publish() reads the size and position set above, and the painter must find the new show when
    // it resumes.
    publish();
    wt->resume();
}

void TwaitWin::stop() {
    (void)hold();
    fcaption.clear();
    fpercent = -1.0;
    frunning = false;
    hide();
}

void TwaitWin::doPercent(plat::TObject* sender) {
    if (!fshowPercent)
        setShowPercent(true);
    // The static type picks the field: for a TwaitMan this is the TqvObject member, not the double
    // that TwaitMan declares under the same name.
    if (auto* o = dynamic_cast<TqvObject*>(sender))
        setpercent(o->fpercent);
    else if (auto* c = dynamic_cast<TQVcontrol*>(sender))
        setpercent(c->fpercent);
}

void TwaitWin::wndProc(TMessage& message) {
    if (message.msg == WM_USER) {
        if (os)
            os->ClearNull();
        return;
    }
    TQVcontrol::wndProc(message);
}

// ---- the unit's procedures

namespace r_wait2 {

TwaitWin* ww = nullptr;
bool forceShowPercent = false;

// The guard for the functions below that may use the panel, since panel() needs a main form as
// owner.
bool supressWait() {
    return !hasApplication() || application().mainForm() == nullptr;
}

namespace {

TwaitWin& panel() {
    if (!ww)
        ww = new TwaitWin(application().mainForm());
    return *ww;
}

class TwaitService final : public qv::r_wait2::Twaiter {
public:
    void wait(const std::string& caption, const std::string& subCaption) override {
        waitCaption(caption, subCaption);
    }
    void wait(int32_t percent) override { waitPercent(percent); }
    void wait(const std::string& caption, int32_t percent) override {
        waitCaptionPercent(caption, percent);
    }
    void waitHide() override { waitHideWindow(); }
    void waitFree() override { waitFreeWindow(); }
};

TwaitService service;

} // namespace

void waitCaption(const std::string& caption, const std::string& subCaption) {
    if (supressWait())
        return;
    try {
        TwaitWin& w = panel();
        if (caption.empty()) {
            if (w.frunning)
                w.stop();
            w.fcaption.clear();
            w.setCaption2("");
            return;
        }
        // The sub-caption goes first, because setcaption() calls start(), which measures both
        // texts.
        w.setCaption2(subCaption);
        w.setcaption(caption);
    } catch (...) {
        // A failure to show the panel is logged and kept from the caller's own work.
        r_base::log("wait failed");
    }
}

void waitPercent(double percent) {
    if (supressWait())
        return;
    TwaitWin& w = panel();
    // Percent display must be on before setpercent(), whose start() chooses the panel's size by
    // it.
    w.setShowPercent(true);
    w.setpercent(percent);
}

void waitCaptionPercent(const std::string& caption, double percent) {
    if (supressWait())
        return;
    forceShowPercent = true;
    waitCaptionPercent(caption, std::string(), percent);
}

void waitCaptionPercent(const std::string& caption, const std::string& subCaption, double percent) {
    if (supressWait())
        return;
    if (!ww)
        r_base::log("wait created");
    TwaitWin& w = panel();
    if (caption.empty()) {
        if (w.frunning)
            w.stop();
        w.fcaption.clear();
        w.setCaption2("");
        // Switched off again so that a later wait with a caption alone shows no bar.
        w.setShowPercent(false);
        return;
    }
    w.setShowPercent(true);
    // Assigned directly, as setcaption() would call start() itself; the start() made by
    // setpercent() then serves caption and percent together.
    w.fcaption = caption;
    w.setCaption2(subCaption);
    w.setpercent(percent);
}

void waitHideWindow() {
    if (supressWait())
        return;
    if (ww) {
        try {
            // The panel object and its parked thread are kept for the next wait.
            ww->stop();
            ww->fcaption.clear();
            ww->setCaption2("");
        } catch (...) {
        }
    }
    forceShowPercent = false;
}

void waitFreeWindow() {
    if (supressWait())
        return;
    if (ww) {
        ww->stop();
        if (os)
            (void)os->unassign(ww);
        else {
            delete ww;
            ww = nullptr;
        }
    }
    forceShowPercent = false;
}

void initialization() {
    // Nothing waits yet: no panel, no forced percent display.
    finalization();
    qv::r_wait2::install(&service);
}

void finalization() {
    // Another service installed in the meantime is left in place.
    if (qv::r_wait2::installed() == &service)
        qv::r_wait2::install(nullptr);
    try {
        if (ww) {
            ww->stop();
            delete ww;
            ww = nullptr;
        }
    } catch (...) {
    }
    forceShowPercent = false;
}

} // namespace r_wait2
} // namespace qv
