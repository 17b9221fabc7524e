/*
 * Runs the user interface without a display: windows, pointer, clipboard and time are state in
 * memory, driven by scripted input and read back through captures. Calls that play the user or the
 * window manager, such as mouseDown or changeState, update that state and then tell the attached
 * client; calls such as showWindow or setWindowState only update it. waitEvents runs scripted
 * steps and moves a virtual clock instead of sleeping. The shown windows are kept in order_ from
 * bottom to top, which decides both pointer hits and screen captures. Only the wake flag and the
 * painter logs are guarded by mutexes.
 */
#include "platform/backend/headless/HeadlessBackend.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qv::plat::backend {

using ui::NativeWindow;

namespace {

// Copies the rectangle of `src` into `dst` (same size and format), row by row.
void copyRect(const gfx::Bitmap& src, gfx::Bitmap& dst, const TRect& r) {
    const int bpp = src.bpp();
    // Below 8 bits several pixels share a byte, so a rectangle may start in the middle of one and
    // cannot be copied as whole bytes.
    if (bpp < 8) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                dst.setRawPixel(x, y, src.rawPixel(x, y));
        return;
    }
    const auto bytes = static_cast<std::size_t>(bpp / 8);
    // The same offset is used in both bitmaps, so r must lie inside both; present clips it before
    // calling.
    const auto offset = static_cast<std::size_t>(r.left) * bytes;
    const auto length = static_cast<std::size_t>(r.width()) * bytes;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(dst.scanLine(y) + offset, src.scanLine(y) + offset, length);
}

// A virtual key for a typed character: letters and digits by their codes, the keys that type
// blanks, and the key an input method reports for composed characters otherwise.
uint16_t vkForChar(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<uint16_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return static_cast<uint16_t>(c);
    switch (c) {
    case ' ':
        return ui::VK_SPACE;
    case '\r':
    case '\n':
        return ui::VK_RETURN;
    case '\t':
        return ui::VK_TAB;
    default:
        return 0xE5; // VK_PROCESSKEY
    }
}

} // namespace

std::vector<ui::MonitorInfo> HeadlessBackend::defaultMonitors() {
    ui::MonitorInfo m;
    m.id = 1;
    m.bounds = {0, 0, 1920, 1080};
    m.workArea = {0, 0, 1920, 1040};
    m.rawDpi = 96;
    // The size in millimetres agrees with 96 dpi: 1920 / 96 * 25.4 = 508 and 1080 / 96 * 25.4 =
    // 285.75.
    m.mmWidth = 508.0;
    m.mmHeight = 285.75;
    m.primary = true;
    m.name = "Virtual Monitor";
    return {m};
}

HeadlessBackend::HeadlessBackend(std::vector<ui::MonitorInfo> monitors)
    : monitors_(std::move(monitors)) {
    if (monitors_.empty())
        monitors_ = defaultMonitors();
    // The clock handed over is a member of this object, so the destructor passes nullptr to leave
    // no pointer to it behind.
    setClock(&clock_);
}

HeadlessBackend::~HeadlessBackend() {
    setClock(nullptr);
}

// Simulated input goes through here and throws when no application is attached; setMonitors,
// confinePointer and warpPointer test client_ themselves and stay silent instead.
ui::BackendClient& HeadlessBackend::client() const {
    if (!client_)
        throw std::logic_error("The headless backend has no application attached");
    return *client_;
}

void HeadlessBackend::setMonitors(std::vector<ui::MonitorInfo> monitors) {
    monitors_ = std::move(monitors);
    // An empty list falls back to the default monitor, so there is always at least one.
    if (monitors_.empty())
        monitors_ = defaultMonitors();
    if (client_)
        client_->displayChanged();
}

// ---- time

void HeadlessBackend::advance(uint32_t ms) {
    auto& app = ui::application();
    uint32_t left = ms;
    // Messages already waiting are handled first, since they may start timers that count towards
    // this advance.
    app.processMessages();
    for (;;) {
        const auto due = app.nextTimerDue();
        // Time moves from timer to timer, so each one is handled at its own due time. With a 40 ms
        // repeating timer, advance(100) stops at 40 and 80, then lets the last 20 ms pass.
        if (!due || *due > left) {
            clock_.advance(left);
            app.processMessages();
            return;
        }
        clock_.advance(*due);
        left -= *due;
        app.processMessages();
    }
}

// ---- windows

NativeWindow HeadlessBackend::createWindow(const ui::NativeWindowParams& params) {
    // The window does not enter order_ until showWindow, so until then it cannot be hit by the
    // pointer or appear in a screen capture.
    const NativeWindow w = nextWindow_++;
    WindowState& s = windows_[w];
    s.params = params;
    s.rect = params.rect;
    s.surface = gfx::Bitmap(std::max(params.rect.width(), 0), std::max(params.rect.height(), 0),
                            gfx::PixelFormat::Bgrx32);
    return w;
}

// The handle has to leave order_ together with windows_, because windowAt and captureScreen look
// up each entry with at(), which throws for an unknown one. Active and grab handles are cleared
// too, but the painter log stays readable.
void HeadlessBackend::destroyWindow(NativeWindow window) {
    windows_.erase(window);
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
    if (active_ == window)
        active_ = 0;
    if (grab_ == window)
        grab_ = 0;
    if (implicitGrab_ == window)
        implicitGrab_ = 0;
}

void HeadlessBackend::showWindow(NativeWindow window, bool show, bool activate) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    it->second.visible = show;
    // Removing the handle first avoids a duplicate entry, so showing a window that is already
    // shown just brings it to the top of its group.
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
    if (show) {
        order_.push_back(window);
        restack();
        if (activate)
            active_ = window;
    } else if (active_ == window) {
        active_ = 0;
    }
}

void HeadlessBackend::setWindowRect(NativeWindow window, const TRect& rect) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    WindowState& s = it->second;
    // A plain move keeps the surface and its pixels; only a change of size touches it.
    if (rect.width() != s.rect.width() || rect.height() != s.rect.height())
        s.surface.resize(std::max(rect.width(), 0), std::max(rect.height(), 0),
                         gfx::PixelFormat::Bgrx32);
    s.rect = rect;
}

void HeadlessBackend::setWindowTitle(NativeWindow window, std::string_view title) {
    if (auto it = windows_.find(window); it != windows_.end())
        it->second.params.title = std::string(title);
}

void HeadlessBackend::raiseWindow(NativeWindow window) {
    auto it = std::find(order_.begin(), order_.end(), window);
    // A hidden window is not in order_, so raising it does nothing.
    if (it == order_.end())
        return;
    order_.erase(it);
    order_.push_back(window);
    restack();
}

void HeadlessBackend::setTopmost(NativeWindow window, bool topmost) {
    if (auto it = windows_.find(window); it != windows_.end()) {
        it->second.params.topmost = topmost;
        restack();
    }
}

void HeadlessBackend::setWindowOpacity(NativeWindow window, uint8_t opacity) {
    if (auto it = windows_.find(window); it != windows_.end())
        it->second.params.opacity = opacity;
}

void HeadlessBackend::setWindowState(NativeWindow window, ui::WindowState state) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    it->second.minimized = state == ui::WindowState::Minimized;
    // Minimizing leaves the maximized flag as it was, so both can be set at once; any other state
    // sets it afresh.
    if (state != ui::WindowState::Minimized)
        it->second.maximized = state == ui::WindowState::Maximized;
    if (it->second.minimized && active_ == window)
        active_ = 0;
}

void HeadlessBackend::setSizeLimits(NativeWindow window, int32_t minWidth, int32_t minHeight,
                                    int32_t maxWidth, int32_t maxHeight) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    ui::NativeWindowParams& p = it->second.params;
    p.minWidth = minWidth;
    p.minHeight = minHeight;
    p.maxWidth = maxWidth;
    p.maxHeight = maxHeight;
}

void HeadlessBackend::setWindowIcon(NativeWindow window, const gfx::Bitmap& image) {
    if (auto it = windows_.find(window); it != windows_.end())
        it->second.icon = image;
}

void HeadlessBackend::changeState(NativeWindow window, ui::WindowState state) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    inputHappened();
    // The state is stored before the client is told, so its handler already sees the new one.
    setWindowState(window, state);
    client().windowStateChanged(window, state);
}

void HeadlessBackend::loseWindow(NativeWindow window) {
    if (windows_.find(window) == windows_.end())
        return;
    inputHappened();
    // The window is gone before the client hears of it, so a handler can no longer reach it
    // through this backend.
    destroyWindow(window);
    client().windowLost(window);
}

// Moves topmost windows to the end of order_, which is the top, and keeps the order within both
// groups: with T topmost, A T B becomes A B T. It must run after each change to order_ or to a
// topmost flag that could break this.
void HeadlessBackend::restack() {
    std::stable_partition(order_.begin(), order_.end(), [&](NativeWindow w) {
        auto it = windows_.find(w);
        return it == windows_.end() || !it->second.params.topmost;
    });
}

void HeadlessBackend::present(NativeWindow window, const gfx::Bitmap& store,
                              const std::vector<TRect>& rects) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    gfx::Bitmap& surface = it->second.surface;
    // copyRect needs equal size and format, so a surface that differs is replaced. The new one
    // receives just the listed rectangles, not the whole store.
    if (surface.width() != store.width() || surface.height() != store.height() ||
        surface.format() != store.format())
        surface = gfx::Bitmap(store.width(), store.height(), store.format());
    const TRect whole{0, 0, store.width(), store.height()};
    for (const TRect& r : rects) {
        const TRect c = TRect::intersect(r, whole);
        if (!c.isEmpty())
            copyRect(store, surface, c);
    }
    // Counts calls, even those whose rectangles were all empty or outside the store.
    ++presents_;
}

const HeadlessBackend::WindowState* HeadlessBackend::window(NativeWindow window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<NativeWindow> HeadlessBackend::stack() const {
    return order_;
}

NativeWindow HeadlessBackend::windowAt(TPoint p) const {
    // Walks from the top of the stack down, so the first match is the window the user would see at
    // that point.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const WindowState& s = windows_.at(*it);
        if (s.visible && !s.minimized && s.rect.contains(p))
            return *it;
    }
    return 0;
}

// An explicit grab comes before the implicit one of a held button, and both come before the window
// under the pointer.
NativeWindow HeadlessBackend::pointerTarget() const {
    if (grab_)
        return grab_;
    if (implicitGrab_)
        return implicitGrab_;
    return windowAt(pointer_);
}

// ---- pointer

TPoint HeadlessBackend::confined(TPoint p) const {
    if (!confine_ || confine_->isEmpty())
        return p;
    // Right and bottom are exclusive, hence the -1: a rectangle 0, 0, 100, 50 holds the point 150,
    // 50 at 99, 49. The test for an empty one above matters because std::clamp needs its low bound
    // not above its high bound.
    const TRect& r = *confine_;
    return {std::clamp(p.x, r.left, r.right - 1), std::clamp(p.y, r.top, r.bottom - 1)};
}

void HeadlessBackend::mouseMove(int32_t x, int32_t y) {
    inputHappened();
    pointer_ = confined({x, y});
    client().pointerMoved(pointerTarget(), pointer_);
}

void HeadlessBackend::mouseDown(ui::PointerButton button) {
    inputHappened();
    // The first button pressed ties the pointer to the window beneath it until all buttons are up,
    // so a drag that leaves the window still reports to it. Further buttons do not change the
    // target.
    if (buttonsDown_ == 0 && !grab_)
        implicitGrab_ = windowAt(pointer_);
    buttonsDown_ |= 1 << static_cast<int>(button);
    client().pointerButton(pointerTarget(), pointer_, button, true);
}

void HeadlessBackend::mouseUp(ui::PointerButton button) {
    inputHappened();
    // The target is taken before the implicit grab is dropped, so the release reaches the window
    // that got the press even when the pointer has left it.
    const NativeWindow target = pointerTarget();
    buttonsDown_ &= ~(1 << static_cast<int>(button));
    if (buttonsDown_ == 0)
        implicitGrab_ = 0;
    client().pointerButton(target, pointer_, button, false);
}

void HeadlessBackend::click(int32_t x, int32_t y, ui::PointerButton button) {
    mouseMove(x, y);
    click(button);
}

void HeadlessBackend::click(ui::PointerButton button) {
    mouseDown(button);
    mouseUp(button);
}

void HeadlessBackend::wheel(int32_t notches) {
    inputHappened();
    client().pointerWheel(pointerTarget(), pointer_, notches * ui::WHEEL_DELTA);
}

void HeadlessBackend::grabPointer(NativeWindow window) {
    grab_ = window;
}

void HeadlessBackend::confinePointer(const std::optional<TRect>& rect) {
    confine_ = rect;
    const TPoint p = confined(pointer_);
    // The client hears of a move only when the new limits actually push the pointer; warpPointer
    // reports even an unchanged position.
    if (p != pointer_ && client_) {
        pointer_ = p;
        client_->pointerMoved(pointerTarget(), pointer_);
    }
}

void HeadlessBackend::warpPointer(TPoint screen) {
    pointer_ = confined(screen);
    if (client_)
        client_->pointerMoved(pointerTarget(), pointer_);
}

ui::HCURSOR HeadlessBackend::standardCursor(ui::StdCursor shape) {
    // Shifted by one so that 0 stays free to mean no cursor; standardShape undoes the shift.
    return static_cast<ui::HCURSOR>(shape) + 1;
}

ui::HCURSOR HeadlessBackend::createCursor(const gfx::Bitmap& image, TPoint hotSpot) {
    if (image.empty())
        return 0;
    // Handles from 1 up to Drag + 1 count as standard shapes in standardShape, so image cursors
    // have to be numbered above them.
    const ui::HCURSOR h = nextCursor_++;
    cursors_[h] = CursorImage{image, hotSpot};
    return h;
}

void HeadlessBackend::destroyCursor(ui::HCURSOR cursor) {
    cursors_.erase(cursor);
}

void HeadlessBackend::setCursor(NativeWindow window, ui::HCURSOR cursor) {
    if (auto it = windows_.find(window); it != windows_.end())
        it->second.cursor = cursor;
}

ui::HCURSOR HeadlessBackend::cursorAtPointer() const {
    // With no window under the pointer the target is 0, which finds no window state and gives
    // cursor 0.
    const WindowState* s = window(pointerTarget());
    return s ? s->cursor : 0;
}

std::optional<ui::StdCursor> HeadlessBackend::standardShape(ui::HCURSOR cursor) const {
    if (cursor >= 1 && cursor <= static_cast<ui::HCURSOR>(ui::StdCursor::Drag) + 1)
        return static_cast<ui::StdCursor>(cursor - 1);
    return std::nullopt;
}

// ---- keys and the window manager

void HeadlessBackend::keyDown(uint16_t vk, std::string_view text) {
    inputHappened();
    client().keyChanged(vk, true, text);
}

void HeadlessBackend::keyUp(uint16_t vk) {
    inputHappened();
    client().keyChanged(vk, false, {});
}

void HeadlessBackend::pressKey(uint16_t vk, std::string_view text) {
    keyDown(vk, text);
    keyUp(vk);
}

void HeadlessBackend::typeText(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        const char32_t c = decodeAt(utf8, pos);
        // decodeAt has moved pos past the character, so the slice holds exactly its bytes. An e
        // with an acute accent, two bytes in UTF-8, is one key press with code 0xE5 and both bytes
        // as text.
        pressKey(vkForChar(c), utf8.substr(start, pos - start));
    }
}

void HeadlessBackend::requestClose(NativeWindow window) {
    inputHappened();
    client().closeRequested(window);
}

void HeadlessBackend::activate(NativeWindow window) {
    inputHappened();
    const NativeWindow previous = active_;
    // Stored before either call, so both handlers see the new active window. The old window hears
    // first; activating the same window again sends just the second call, and 0 only deactivates.
    active_ = window;
    if (previous && previous != window)
        client().activationChanged(previous, false);
    if (window)
        client().activationChanged(window, true);
}

void HeadlessBackend::moveWindow(NativeWindow window, const TRect& rect) {
    setWindowRect(window, rect);
    client().windowMoved(window, rect);
}

// ---- clipboard

void HeadlessBackend::clearClipboard() {
    clipText_.reset();
    clipRtf_.reset();
    clipImage_.reset();
}

void HeadlessBackend::setClipboardText(const std::string& text) {
    // Other formats already held stay beside the text; clearClipboard has to come first when they
    // should go.
    clipText_ = text;
}

void HeadlessBackend::setClipboardImage(const gfx::Bitmap& image) {
    clipImage_ = image;
}

bool HeadlessBackend::clipboardImage(gfx::Bitmap& out) {
    if (!clipImage_)
        return false;
    out = *clipImage_;
    return true;
}

bool HeadlessBackend::clipboardHas(ui::ClipboardFormat format) {
    switch (format) {
    case ui::ClipboardFormat::Text:
        return clipText_.has_value();
    case ui::ClipboardFormat::Rtf:
        return clipRtf_.has_value();
    case ui::ClipboardFormat::Image:
        return clipImage_.has_value();
    }
    return false;
}

// ---- events

void HeadlessBackend::pollEvents() {
    if (onPoll) {
        // A copy: the hook may replace itself.
        const auto hook = onPoll;
        hook();
    }
}

void HeadlessBackend::wake() {
    {
        std::lock_guard lock(wakeMu_);
        // A flag, not a count: several wakes before the next wait merge into one, and a wake that
        // comes before the wait is not lost.
        woken_ = true;
    }
    wakeCv_.notify_all();
}

// Tries, in order, a pending wake, the next scripted step, a timer's timeout and finally another
// thread. A negative timeout means that no timer is running. Just the last case waits in real
// time; the others return at once after moving the virtual clock.
void HeadlessBackend::waitEvents(int32_t timeoutMs) {
    {
        std::lock_guard lock(wakeMu_);
        if (woken_) {
            woken_ = false;
            return;
        }
    }
    if (!steps_.empty()) {
        Step& head = steps_.front();
        // The delay of a step with no due time yet starts at the first wait that reaches it, not
        // when it was scripted.
        if (!head.due)
            head.due = clock_.tickCount() + head.delay;
        // The signed cast makes an overdue step negative, so it runs at once without moving the
        // clock.
        const auto wait = static_cast<int32_t>(*head.due - clock_.tickCount());
        // With a step due in 50 ms and a timeout of 20, the clock moves 20 and the step stays
        // queued with 30 left.
        if (timeoutMs >= 0 && timeoutMs < wait) {
            // A timer falls due before the step.
            clock_.advance(static_cast<uint32_t>(timeoutMs));
            return;
        }
        if (wait > 0)
            clock_.advance(static_cast<uint32_t>(wait));
        // The step is taken off the queue before it runs, because it may script further steps or
        // enter a nested loop that calls waitEvents again.
        const std::function<void()> run = std::move(head.run);
        steps_.pop_front();
        // The next step's delay counts from the start of this one, set before it runs so that time
        // spent inside a nested loop counts too.
        if (!steps_.empty())
            steps_.front().due = clock_.tickCount() + steps_.front().delay;
        inputHappened();
        run();
        return;
    }
    if (timeoutMs >= 0) {
        // Virtual time costs no real time, so a loop kept alive by timers alone would spin
        // forever; the sum of these timeouts ends it once it exceeds watchdogMs_.
        idleMs_ += static_cast<uint32_t>(timeoutMs);
        if (idleMs_ > watchdogMs_)
            throw ui::EAbortRun("headless watchdog: a loop ran " + std::to_string(idleMs_) +
                                " ms of timers with nothing scripted");
        clock_.advance(static_cast<uint32_t>(timeoutMs));
        return;
    }
    // Nothing scripted and no timer: only another thread's post can end the wait.
    std::unique_lock lock(wakeMu_);
    // The predicate ignores spurious wake-ups and catches a wake that came after the check at the
    // top.
    if (wakeCv_.wait_for(lock, std::chrono::milliseconds(graceMs_), [&] { return woken_; })) {
        woken_ = false;
        return;
    }
    throw ui::EAbortRun("headless watchdog: a loop waits for input with nothing scripted and no "
                        "timer due");
}

void HeadlessBackend::script(std::function<void()> step, uint32_t delayMs) {
    // The due time stays empty until the step reaches the head of the queue.
    steps_.push_back(Step{std::move(step), delayMs, std::nullopt});
}

// ---- captures

bool HeadlessBackend::capture(NativeWindow window, gfx::Bitmap& out) const {
    const WindowState* s = this->window(window);
    if (!s)
        return false;
    // This is the window's own surface, so it comes out whole even when the window is hidden,
    // minimized or covered.
    out = s->surface;
    return true;
}

bool HeadlessBackend::capture(const ui::TWinControl& topLevel, gfx::Bitmap& out) const {
    return capture(topLevel.nativeWindow(), out);
}

gfx::Bitmap HeadlessBackend::captureScreen() const {
    TRect desk;
    for (const ui::MonitorInfo& m : monitors_)
        desk = TRect::unite(desk, m.bounds);
    gfx::Bitmap out(desk.width(), desk.height(), gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < out.height(); ++y)
        for (int32_t x = 0; x < out.width(); ++x)
            out.setPixel(x, y, kDesktopColour);
    // Painted from bottom to top, so upper windows overwrite or blend over lower ones.
    for (NativeWindow w : order_) {
        const WindowState& s = windows_.at(w);
        if (!s.visible || s.minimized)
            continue;
        for (int32_t y = 0; y < s.surface.height(); ++y) {
            const int32_t sy = s.rect.top + y - desk.top;
            if (sy < 0 || sy >= out.height())
                continue;
            for (int32_t x = 0; x < s.surface.width(); ++x) {
                // Screen coordinates are shifted to the corner of the desktop: with a monitor
                // starting at -1920, screen x 0 lands in column 1920.
                const int32_t sx = s.rect.left + x - desk.left;
                if (sx < 0 || sx >= out.width())
                    continue;
                const uint32_t a = s.params.opacity;
                if (a == 255) {
                    out.setPixel(sx, sy, s.surface.pixel(x, y));
                    continue;
                }
                // A translucent window blends over what lies below it, channel by channel.
                const auto over = static_cast<uint32_t>(s.surface.pixel(x, y));
                const auto under = static_cast<uint32_t>(out.pixel(sx, sy));
                uint32_t mixed = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t o = (over >> shift) & 0xFF;
                    const uint32_t u = (under >> shift) & 0xFF;
                    // Adding 127 rounds to nearest: 200 over 100 at opacity 128 gives (25600 +
                    // 12700 + 127) / 255 = 150.
                    mixed |= ((o * a + u * (255 - a) + 127) / 255) << shift;
                }
                out.setPixel(sx, sy, static_cast<int32_t>(mixed));
            }
        }
    }
    return out;
}

namespace {

// Records what would have been painted. The log is shared with the backend, so it outlives the
// painter, and its mutex lets one thread present while another reads.
class HeadlessPainter final : public ui::WindowPainter {
public:
    explicit HeadlessPainter(std::shared_ptr<HeadlessBackend::PainterLog> log)
        : log_(std::move(log)) {}
    void present(const gfx::Bitmap& image, const std::vector<TRect>& rects) override {
        TRect box;
        // One box around all rectangles is kept, including the pixels between them: 0, 0, 10, 10
        // and 90, 40, 100, 50 give a single 100 x 50 copy.
        for (const TRect& r : rects)
            box = box.isEmpty() ? r : TRect::unite(box, r);
        box = TRect::intersect(box, TRect{0, 0, image.width(), image.height()});
        gfx::Bitmap copy(std::max(box.width(), 0), std::max(box.height(), 0),
                         gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < copy.height(); ++y)
            for (int32_t x = 0; x < copy.width(); ++x) {
                const int32_t c = image.pixel(box.left + x, box.top + y);
                uint8_t* p = copy.scanLine(y) + 3 * x;
                // Colours carry red in the low byte while the row stores blue first, so pure red,
                // 0x0000FF, becomes the bytes 0, 0, 255.
                p[0] = static_cast<uint8_t>((c >> 16) & 0xFF);
                p[1] = static_cast<uint8_t>((c >> 8) & 0xFF);
                p[2] = static_cast<uint8_t>(c & 0xFF);
            }
        // Locked only after the copy is finished, so readers are not held up by the pixel loop.
        const std::lock_guard l(log_->mu);
        ++log_->presents;
        log_->last = std::move(copy);
        log_->where = box;
    }

private:
    std::shared_ptr<HeadlessBackend::PainterLog> log_;
};

} // namespace

std::unique_ptr<ui::WindowPainter> HeadlessBackend::createPainter(NativeWindow window) {
    const std::lock_guard l(paintersMu_);
    // There is one log per window handle, so a later painter for the same window continues the
    // count of the earlier one.
    auto& log = painters_[window];
    if (!log)
        log = std::make_shared<PainterLog>();
    return std::make_unique<HeadlessPainter>(log);
}

uint64_t HeadlessBackend::painterPresents(NativeWindow window) const {
    const std::lock_guard l(paintersMu_);
    const auto it = painters_.find(window);
    if (it == painters_.end())
        return 0;
    // The map's mutex is taken before the log's, here and in lastPainted. Painters take just the
    // log's, so the two cannot deadlock.
    const std::lock_guard l2(it->second->mu);
    return it->second->presents;
}

bool HeadlessBackend::lastPainted(NativeWindow window, gfx::Bitmap& out, TRect& where) const {
    const std::lock_guard l(paintersMu_);
    const auto it = painters_.find(window);
    if (it == painters_.end())
        return false;
    const std::lock_guard l2(it->second->mu);
    // A painter may exist that has not presented yet; out and where are then left untouched.
    if (it->second->presents == 0)
        return false;
    out = it->second->last;
    where = it->second->where;
    return true;
}

bool HeadlessBackend::readScreen(const TRect& rect, gfx::Bitmap& out) {
    if (rect.isEmpty())
        return false;
    const gfx::Bitmap screen = captureScreen();
    // captureScreen starts its image at the desktop's corner, so the same union is needed here to
    // turn screen coordinates into pixels of that image.
    TRect desk;
    for (const ui::MonitorInfo& m : monitors_)
        desk = TRect::unite(desk, m.bounds);
    out = gfx::Bitmap(rect.width(), rect.height(), gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < out.height(); ++y) {
        const int32_t sy = rect.top + y - desk.top;
        for (int32_t x = 0; x < out.width(); ++x) {
            const int32_t sx = rect.left + x - desk.left;
            const bool on = sx >= 0 && sy >= 0 && sx < screen.width() && sy < screen.height();
            // Parts of the rectangle outside the desktop image come out as 0, black, so the result
            // always has the size asked for.
            out.setPixel(x, y, on ? screen.pixel(sx, sy) : 0);
        }
    }
    return true;
}

bool HeadlessBackend::savePng(const gfx::Bitmap& image, const std::string& path,
                              std::string* error) {
    return gfx::saveImage(path, image, gfx::ImageFormat::Png, error);
}

} // namespace qv::plat::backend
