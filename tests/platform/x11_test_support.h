#pragma once

// What the X11 backend's tests share: an Xvfb server of their own, peers run as programs
// (xdotool, xprop, xwininfo, xdpyinfo, setxkbmap), the screen read from the server, a client that
// records what the backend reports, and a loop that pumps the backend until something happened.
// Nothing here includes an X11 header: the tests see the display through the backend, the peers
// and the test support's own reading of the screen (support/ScreenGrab.h).

#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::test::x11 {

namespace gfx = plat::gfx;
using Ms = std::chrono::milliseconds;
using plat::TPoint;
using plat::TRect;

// The bound on a wait for something a test drives the program to do. It is generous because a
// machine loaded with other builds and tests, running the sanitized program, can be many times
// slower than an idle one; a wait still ends as soon as what it waits for comes.
inline constexpr std::chrono::seconds kWaitLimit{120};
// The same bound for the loops that count it in milliseconds.
inline constexpr int kWaitLimitMs = static_cast<int>(Ms(kWaitLimit).count());

// A program that ran: its exit status (-1 when it could not start or was stopped) and output.
struct RunResult {
    int status = -1;
    std::string out;
};

namespace detail {

inline bool spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions,
                  pid_t& pid) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) == 0;
}

// Waits for the child; after `timeoutMs` it is killed.
inline int reap(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + Ms(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(2000);
    }
}

} // namespace detail

// Runs a program (looked up on PATH, no shell) and collects what it writes to stdout. The time
// limit only ends a program that hangs: a peer's script that compares a few hundred thousand pixels
// takes tens of seconds on a loaded machine.
inline RunResult run(const std::vector<std::string>& argv, int timeoutMs = 300000) {
    RunResult result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = detail::spawn(argv, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!started) {
        ::close(out[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + Ms(timeoutMs);
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{out[0], POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    result.status = detail::reap(pid, 2000);
    return result;
}

// An Xvfb server for the life of the object, on a display number the server picks itself (so
// that tests running side by side never meet); DISPLAY names it meanwhile.
class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1280x800x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        // -noreset: the server would otherwise start over (and turn clients away meanwhile)
        // each time its last client leaves, which the peers and the tests do all the time.
        const std::vector<std::string> argv{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                            screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server goes with the test, even when the test dies without cleaning up.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            // It writes its display number to descriptor 3 when it is ready for clients.
            if (fds[1] == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(fds[1], 3);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp("Xvfb", args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            ADD_FAILURE() << "fork failed";
            return;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + Ms(15000);
        while (number.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
            pollfd fd{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0)
                break;
            number.append(c, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
            number.pop_back();
        if (number.empty()) {
            ADD_FAILURE() << "Xvfb did not start or did not say which display it serves (it is a "
                             "required peer: install xvfb)";
            stop();
            return;
        }
        display_ = ":" + number;
        if (const char* d = std::getenv("DISPLAY")) {
            previous_ = d;
            hadPrevious_ = true;
        }
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

    ~Xvfb() {
        stop();
        if (hadPrevious_)
            ::setenv("DISPLAY", previous_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    [[nodiscard]] const std::string& display() const { return display_; }
    [[nodiscard]] bool running() const { return pid_ > 0; }

    // Ends the server now.
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (detail::reap(pid_, 5000) < 0)
            ::kill(pid_, SIGKILL);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// xdotool with its arguments; true when it succeeded.
inline bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run(args).status == 0;
}

// One X server for every test of a program that needs no screen of its own (1280 x 800, no
// window manager): starting a server costs more than most of these tests. The tests of one
// program run one after another, and each closes its connection at its end, which takes its
// windows, grabs and selections with it. DISPLAY names the server again on each call, as a
// server of a test's own that came and went in between leaves the one before it in DISPLAY.
inline Xvfb& sharedServer() {
    static Xvfb server;
    if (server.running())
        ::setenv("DISPLAY", server.display().c_str(), 1);
    return server;
}

// The folder that keeps what tests leave to look at (screenshots): "test-output" of the build
// folder that ./test.sh names in QV_BUILD_DIR, or beside the test program when run otherwise (as
// ctest does); made when missing.
inline std::filesystem::path testOutputDir() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir = build ? std::filesystem::path(build)
                                      : std::filesystem::path(plat::executablePath()).parent_path();
    dir /= "test-output";
    std::filesystem::create_directories(dir);
    return dir;
}

// The screen as the server holds it (Bgr24), read over a connection of the test's own; empty on
// failure. Kept under the test output as `keepAs` (a PNG) when named.
inline gfx::Bitmap screenshot(const std::string& display, const std::string& keepAs = {}) {
    gfx::Bitmap image;
    std::string error;
    if (!grabScreen(display, image, error)) {
        ADD_FAILURE() << "the screen could not be read: " << error;
        return gfx::Bitmap();
    }
    if (!keepAs.empty())
        (void)gfx::saveImage((testOutputDir() / keepAs).string(), image, gfx::ImageFormat::Png);
    return image;
}

// The screen once two looks in a row agree, inside `box` when one is given: a paint under way is
// over. Kept under the test output as `keepAs` when named. The last look when the screen did not
// settle within the wait.
inline gfx::Bitmap steadyScreenshot(const std::string& display, const std::string& keepAs = {},
                                    const TRect* box = nullptr) {
    auto same = [&](const gfx::Bitmap& a, const gfx::Bitmap& b) {
        if (a.empty() || b.empty() || a.width() != b.width() || a.height() != b.height())
            return false;
        const TRect all{0, 0, a.width(), a.height()};
        const TRect r = box ? TRect::intersect(*box, all) : all;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    };
    gfx::Bitmap last = screenshot(display);
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        gfx::Bitmap next = screenshot(display);
        const bool settled = same(last, next);
        last = std::move(next);
        if (settled)
            break;
    }
    if (!keepAs.empty() && !last.empty())
        (void)gfx::saveImage((testOutputDir() / keepAs).string(), last, gfx::ImageFormat::Png);
    return last;
}

// Opens the backend on the test's display; fails the test when it cannot.
inline std::unique_ptr<plat::backend::X11Backend> openBackend(bool sharedMemory = true) {
    std::string error;
    plat::backend::X11Backend::Options options;
    options.sharedMemory = sharedMemory;
    auto b = plat::backend::X11Backend::open(options, error);
    if (!b)
        ADD_FAILURE() << error;
    return b;
}

// What the backend reported, in order.
struct Report {
    enum Kind { Move, Button, Wheel, Left, Key, Close, Activation, Moved, Exposed, Display };
    Kind kind = Move;
    plat::ui::NativeWindow window = 0;
    TPoint point;
    int32_t value = 0;
    bool down = false;
    std::string text;
    TRect rect;
};

struct Recorder final : plat::ui::BackendClient {
    std::vector<Report> reports;

    void add(Report::Kind kind, plat::ui::NativeWindow w = 0, TPoint p = {}, int32_t value = 0,
             bool down = false, std::string text = {}, TRect rect = {}) {
        Report r;
        r.kind = kind;
        r.window = w;
        r.point = p;
        r.value = value;
        r.down = down;
        r.text = std::move(text);
        r.rect = rect;
        reports.push_back(std::move(r));
    }
    void pointerMoved(plat::ui::NativeWindow w, TPoint p) override { add(Report::Move, w, p); }
    void pointerButton(plat::ui::NativeWindow w, TPoint p, plat::ui::PointerButton b,
                       bool down) override {
        add(Report::Button, w, p, static_cast<int32_t>(b), down);
    }
    void pointerWheel(plat::ui::NativeWindow w, TPoint p, int32_t delta) override {
        add(Report::Wheel, w, p, delta);
    }
    void pointerLeft() override { add(Report::Left); }
    void keyChanged(uint16_t vk, bool down, std::string_view text) override {
        add(Report::Key, 0, {}, vk, down, std::string(text));
    }
    void closeRequested(plat::ui::NativeWindow w) override { add(Report::Close, w); }
    void activationChanged(plat::ui::NativeWindow w, bool active) override {
        add(Report::Activation, w, {}, 0, active);
    }
    void windowMoved(plat::ui::NativeWindow w, const TRect& r) override {
        add(Report::Moved, w, {}, 0, false, {}, r);
    }
    void windowExposed(plat::ui::NativeWindow w, const TRect& r) override {
        add(Report::Exposed, w, {}, 0, false, {}, r);
    }
    void displayChanged() override { add(Report::Display); }

    [[nodiscard]] std::vector<Report> of(Report::Kind kind) const {
        std::vector<Report> out;
        for (const Report& r : reports)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    [[nodiscard]] bool has(Report::Kind kind) const { return !of(kind).empty(); }
};

// Lets the backend report what arrives until `done` holds or the time is up; answers `done`.
inline bool pumpUntil(plat::ui::Backend& b, const std::function<bool()>& done,
                      int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + Ms(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        b.waitEvents(20);
    }
    return true;
}

// Lets the backend take in what arrives for a while (for checks that nothing more comes).
inline void pumpFor(plat::ui::Backend& b, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + Ms(ms);
    while (std::chrono::steady_clock::now() < deadline)
        b.waitEvents(10);
}

// Runs the program's messages until `done` answers true or `ms` milliseconds pass; the last
// answer of `done`.
inline bool runMessages(
    plat::ui::Application& app, plat::ui::Backend& b, int ms,
    const std::function<bool()>& done = [] { return false; }) {
    const auto until = std::chrono::steady_clock::now() + Ms(ms);
    while (std::chrono::steady_clock::now() < until) {
        app.processMessages();
        if (done())
            return true;
        b.waitEvents(10);
    }
    return done();
}

// A bitmap of one colour (0x00BBGGRR).
inline gfx::Bitmap filled(int32_t w, int32_t h, int32_t colour,
                          gfx::PixelFormat format = gfx::PixelFormat::Bgrx32) {
    gfx::Bitmap bm(w, h, format);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, colour);
    return bm;
}

// A field of `xwininfo -id` ("Absolute upper-left X", "Width", "Map State", ...).
inline std::string windowInfo(plat::ui::NativeWindow w, const std::string& field) {
    const RunResult r = run({"xwininfo", "-id", std::to_string(w)});
    const std::string key = field + ":";
    const auto at = r.out.find(key);
    if (at == std::string::npos)
        return {};
    auto start = r.out.find_first_not_of(' ', at + key.size());
    auto end = r.out.find('\n', start);
    return r.out.substr(start, end - start);
}

// `xprop -id` for one property, as xprop prints it.
inline std::string windowProperty(plat::ui::NativeWindow w, const std::string& property) {
    return run({"xprop", "-id", std::to_string(w), property}).out;
}

} // namespace qv::test::x11
