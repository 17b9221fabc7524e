#pragma once

// What the tests that drive the built program under Xvfb share: the layout the program writes for
// tests, waiting, clicking, and a project saved in a known view.

#include "QuorvaneProgram.h"
#include "foundation/Tview.h"
#include "foundation/r_types.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/FileIO.h"
#include "platform/x11_test_support.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "shell/Tautomation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

using namespace std::chrono_literals;

// The boxes and the map position the program writes for tests.
struct Tlayout {
    std::map<std::string, TRect> boxes;
    // Lines of one number ("current tool").
    std::map<std::string, double> values;
    double cx = 0, cy = 0, mp = 0;
    // The caption bar's status text (the project's file name, or "New project").
    std::string status;

    static Tlayout read(const std::string& file) {
        Tlayout l;
        std::istringstream in(plat::readWholeFile(file).value_or(""));
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            if (key == "status") {
                l.status = line.substr(eq + 1);
                continue;
            }
            std::vector<double> v;
            std::istringstream values(line.substr(eq + 1));
            for (std::string part; std::getline(values, part, ',');)
                v.push_back(std::atof(part.c_str()));
            if (key == "map" && v.size() == 3) {
                l.cx = v[0];
                l.cy = v[1];
                l.mp = v[2];
            } else if (v.size() == 4) {
                l.boxes[key] = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                                static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
            } else if (v.size() == 1) {
                l.values[key] = v[0];
            }
        }
        return l;
    }
    [[nodiscard]] TPoint centreOf(const std::string& key) const {
        const TRect& r = boxes.at(key);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The screen pixel of a map point.
    [[nodiscard]] TPoint screen(double x, double y) const {
        const TRect& v = boxes.at("view");
        return {v.left + v.width() / 2 + static_cast<int32_t>(std::lround((x - cx) / mp)),
                v.top + v.height() / 2 - static_cast<int32_t>(std::lround((y - cy) / mp))};
    }
};

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Waits until the program's main thread has handled what it was busy with when this was called:
// an empty message on the window's automation channel is answered from the main thread only, so
// the answer comes after whatever holds that thread (the done badge after a save, a redraw).
// `runHome` is the program's home (QUORVANE_HOME). A program that has only just started may not
// listen yet (or an earlier run's channel may be left behind): the message is sent again until
// the window listens or the time is up.
inline bool programCaughtUp(const std::string& runHome, int32_t window = 1) {
    const auto until = std::chrono::steady_clock::now() + x11::kWaitLimit;
    for (;;) {
        std::string error;
        if (shell::sendMessage(runHome + "tmp/", "window-" + std::to_string(window) + ".sock",
                               shell::TmessageKind::CopyData, "", x11::kWaitLimitMs, &error))
            return true;
        if (error.rfind("cannot reach", 0) != 0 || std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Waits until the layout written to the file shows the key; its rectangle, or none when the time
// is up (the caller says what was missing).
inline std::optional<TRect> awaitBox(const std::string& layoutFile, const std::string& key,
                                     std::chrono::milliseconds timeout = x11::kWaitLimit) {
    std::optional<TRect> found;
    waitFor(
        [&] {
            const Tlayout l = Tlayout::read(layoutFile);
            if (auto it = l.boxes.find(key); it != l.boxes.end())
                found = it->second;
            return found.has_value();
        },
        timeout);
    return found;
}

inline bool clickAt(TPoint p, int button = 1) {
    const bool ok = x11::xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}) &&
                    x11::xdotool({"click", std::to_string(button)});
    std::this_thread::sleep_for(150ms);
    return ok;
}

// The middle of the first run of at least `length` pixels of `colour` in a row of the shot; none
// when no row holds one.
inline std::optional<TPoint> findRun(const plat::gfx::Bitmap& shot, int32_t colour,
                                     int32_t length) {
    for (int32_t y = 0; y < shot.height(); ++y)
        for (int32_t x = 0, run = 0; x < shot.width(); ++x) {
            run = shot.pixel(x, y) == colour ? run + 1 : 0;
            if (run >= length)
                return TPoint{x - run / 2, y};
        }
    return std::nullopt;
}

// Waits until some row of the screen holds a run of at least `length` pixels of `colour`; the
// middle of the first such run, or none when the time is up.
inline std::optional<TPoint> awaitColour(const std::string& display, int32_t colour, int32_t length,
                                         std::chrono::milliseconds timeout) {
    std::optional<TPoint> found;
    waitFor(
        [&] {
            found = findRun(x11::screenshot(display), colour, length);
            return found.has_value();
        },
        timeout);
    return found;
}

// The largest difference of one channel between two colours.
inline int channelDiff(int32_t a, int32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(((a >> shift) & 255) - ((b >> shift) & 255)));
    return d;
}

inline bool isWhite(int32_t c) {
    return (c & 0xFFFFFF) == 0xFFFFFF;
}

// Waits until the program shows the project it opened: the layout has the map, the view and
// every key, and the screen is not white at the map point (x, y). That layout, or none when the
// time is up.
inline std::optional<Tlayout> awaitShown(const std::string& layoutFile,
                                         const std::vector<std::string>& keys, double x, double y,
                                         std::chrono::milliseconds timeout = x11::kWaitLimit) {
    std::optional<Tlayout> shown;
    waitFor(
        [&] {
            const Tlayout layout = Tlayout::read(layoutFile);
            if (layout.mp <= 0 || !layout.boxes.count("view") || layout.status == "New project")
                return false;
            for (const std::string& key : keys)
                if (!layout.boxes.count(key))
                    return false;
            const TPoint at = layout.screen(x, y);
            const plat::gfx::Bitmap shot = x11::screenshot(x11::sharedServer().display());
            if (at.x >= shot.width() || at.y >= shot.height() || isWhite(shot.pixel(at.x, at.y)))
                return false;
            shown = layout;
            return true;
        },
        timeout);
    return shown;
}

// The programs started while it lives get "run/" of the test's home as their home and write their
// layout to "run/layout.txt".
struct TrunHome {
    std::string home, run, layoutFile;
    explicit TrunHome(const std::string& testHome)
        : home(testHome), run(testHome + "run/"), layoutFile(run + "layout.txt") {
        std::filesystem::create_directories(run);
        ::setenv("QUORVANE_HOME", run.c_str(), 1);
        ::setenv("QUORVANE_TEST_LAYOUT", layoutFile.c_str(), 1);
    }
    ~TrunHome() {
        ::setenv("QUORVANE_HOME", home.c_str(), 1);
        ::unsetenv("QUORVANE_TEST_LAYOUT");
    }
    TrunHome(const TrunHome&) = delete;
    TrunHome& operator=(const TrunHome&) = delete;
};

// The layout and the error output of the program run in `runHome`, for a failure message.
inline std::string programOutput(const TrunHome& runHome) {
    return plat::readWholeFile(runHome.layoutFile).value_or("") + "\n" +
           plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
}

// Ends a program that a fixture started, as its teardown does: a click on the window's close box
// and a wait for the program to end while it works on its way out (ten seconds of idling, as in a
// dialog that asks whether to save, end the wait); then the program (killed if it is still
// running) and its home are freed, in that order.
inline void closeProgram(std::unique_ptr<Program>& program, std::unique_ptr<TrunHome>& runHome) {
    if (program && program->started() && runHome) {
        const Tlayout layout = Tlayout::read(runHome->layoutFile);
        if (layout.boxes.count("close"))
            (void)clickAt(layout.centreOf("close"));
        (void)program->awaitExit(10s);
    }
    program.reset();
    runHome.reset();
}

// Waits for the program to end once its close was asked, clicking the first of the layout keys
// `answers` that shows (as "message ok" for a report, then "exit projBut" for the exit dialog)
// as a person would, again only after two seconds in case the click was lost. The wait lasts as
// long as the program works; the exit status, as Program::awaitExit answers it.
inline std::optional<int> awaitClosed(Program& program, const std::string& layoutFile,
                                      const std::vector<std::string>& answers) {
    auto lastClick = std::chrono::steady_clock::now() - 1h;
    return program.awaitExit(x11::kWaitLimit, [&] {
        if (std::chrono::steady_clock::now() - lastClick < 2s)
            return;
        const Tlayout l = Tlayout::read(layoutFile);
        for (const std::string& key : answers)
            if (l.boxes.count(key)) {
                (void)clickAt(l.centreOf(key));
                lastClick = std::chrono::steady_clock::now();
                return;
            }
    });
}

// Waits until the program has settled: its main thread answers and no deferred call is left to
// fire, as the layout written while the empty message is handled says. `layout` is read then.
inline bool awaitSettled(const std::string& runHome, const std::string& layoutFile, Tlayout& layout,
                         std::chrono::milliseconds timeout = x11::kWaitLimit) {
    return waitFor(
        [&] {
            if (!programCaughtUp(runHome))
                return false;
            layout = Tlayout::read(layoutFile);
            const auto pending = layout.values.find("pending delays");
            return pending != layout.values.end() && pending->second == 0;
        },
        timeout);
}

// Opens a side-bar section with a click on its caption (`clickKey` clicks a layout key): true once
// its panel shows. A caption toggles its section and a project that loads opens the layers
// section by itself, so a section already open is left as it is. With the program's home
// `runHome` (QUORVANE_HOME, whose layout file is `layoutFile`) the program settles first: a tab
// clicked just before may not show yet, and its section, open, would be closed by the click.
inline bool openSideSection(const std::string& layoutFile, int32_t code,
                            const std::function<bool(const std::string&)>& clickKey,
                            const std::string& runHome = {}) {
    const std::string panel = "panel " + std::to_string(code);
    auto open = [&] { return Tlayout::read(layoutFile).boxes.count(panel) > 0; };
    Tlayout settled;
    if (!runHome.empty() && !awaitSettled(runHome, layoutFile, settled))
        return false;
    return open() || (clickKey("side " + std::to_string(code)) && waitFor(open, x11::kWaitLimit));
}

// The screen once the program's painting is over: the program has settled (when its home
// `runHome` is given, whose layout file is "layout.txt", as TrunHome makes it) and two looks in a
// row agree, inside `box` when one is given. Kept under the test output as `keepAs` when named.
inline plat::gfx::Bitmap settledScreenshot(const std::string& display,
                                           const std::string& runHome = {},
                                           const std::string& keepAs = {},
                                           std::optional<TRect> box = std::nullopt) {
    if (!runHome.empty()) {
        Tlayout layout;
        (void)awaitSettled(runHome, runHome + "layout.txt", layout);
    }
    return x11::steadyScreenshot(display, keepAs, box ? &*box : nullptr);
}

// Saves the project with the view it starts in: centred on 10000, 12500 at 1:25000.
inline bool saveInView(Tproject& p, const std::string& file, double cx = 10000, double cy = 12500,
                       double scale = 25000) {
    Tview v;
    v.centrex = cx;
    v.centrey = cy;
    v.setscale(scale);
    p.live->view = &v;
    const bool saved = p.saveAs(file);
    p.live->view = nullptr;
    return saved;
}

} // namespace qv::test
