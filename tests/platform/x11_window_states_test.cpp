#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace qv::plat::ui::x11_window_states_test {
namespace {

using namespace qv::test::x11;

// openbox on the display in DISPLAY, for the life of the object.
class WindowManager {
public:
    WindowManager() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char name[] = "openbox";
        char* argv[] = {name, nullptr};
        if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WindowManager() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it runs and has said so on the root window.
    [[nodiscard]] bool ready() const {
        if (pid_ <= 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
                std::string::npos)
                return true;
            ::usleep(50000);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

// Whether the window manager takes windows on (it sets WM_STATE on each it manages). One that has
// only just started may drop a map request made in its first moments: the probe window is mapped
// again until it is managed.
bool managesWindows(backend::X11Backend& b) {
    NativeWindowParams p;
    p.rect = Bounds(10, 10, 60, 40);
    p.title = "probe";
    const NativeWindow probe = b.createWindow(p);
    if (!probe)
        return false;
    bool managed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!managed && std::chrono::steady_clock::now() < until) {
        b.showWindow(probe, true, false);
        managed = pumpUntil(
            b,
            [&] {
                return windowProperty(probe, "WM_STATE").find("window state") != std::string::npos;
            },
            2000);
        if (!managed)
            b.showWindow(probe, false, false);
    }
    b.destroyWindow(probe);
    return managed;
}

// Asks the window manager to maximise (1) or restore (0) a window, as a pager or the frame's
// button does (python3 with ctypes over the system's libX11).
const char* const kMaximise = R"(
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
e = Event()
e.xclient.type = 33
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"_NET_WM_STATE", 0)
e.xclient.format = 32
e.xclient.l[0] = int(sys.argv[2])
e.xclient.l[1] = x.XInternAtom(d, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
e.xclient.l[2] = x.XInternAtom(d, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
e.xclient.l[3] = 2
x.XSendEvent(d, x.XDefaultRootWindow(d), 0, (1 << 19) | (1 << 20), ctypes.byref(e))
x.XSync(d, 0)
)";

// Runs the loop as the program does until `done` holds or the time is up.
bool pump(Application& app, Backend& b, const std::function<bool()>& done, int ms = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        app.processMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        b.waitEvents(10);
    }
}

TEST(X11WindowStates, MinimiseMaximiseAndRestoreWithAndWithoutAWindowManager) {
    for (const bool withManager : {false, true}) {
        SCOPED_TRACE(withManager ? "openbox" : "no window manager");
        // A screen of its own: the window manager must not meet other tests' windows.
        Xvfb server;
        ASSERT_TRUE(server.running());
        std::optional<WindowManager> manager;
        if (withManager) {
            manager.emplace();
            ASSERT_TRUE(manager->ready()) << "openbox is a required peer";
        }
        const std::unique_ptr<backend::X11Backend> b = openBackend();
        ASSERT_TRUE(b);
        // It announces itself before it has settled, and may drop a map request made in its
        // first moments: the form's window would never appear.
        if (withManager) {
            ASSERT_TRUE(managesWindows(*b)) << "openbox took no window on";
        }
        Application app(*b);
        TForm form(nullptr);
        form.setBounds(100, 100, 400, 300);
        constexpr int32_t kFill = 0x3C9628;
        auto* client = new TPanel(&form);
        client->setParent(&form);
        client->setBevelOuter(TBevelCut::bvNone);
        client->setColor(kFill);
        client->setAlign(TAlign::alClient);
        struct Sizes {
            std::vector<int32_t> widths;
            TForm* form;
            void resized(TObject*) { widths.push_back(form->clientWidth()); }
        } sizes{{}, &form};
        form.onResize = {&sizes, &Sizes::resized};
        form.show();
        const NativeWindow w = form.nativeWindow();
        const std::string id = std::to_string(w);
        auto mapState = [&] { return windowInfo(w, "Map State"); };
        // A window manager that has only just started may take a while over its first window.
        ASSERT_TRUE(pump(
            app, *b, [&] { return mapState() == "IsViewable"; }, 15000))
            << mapState();
        // A manager honours a request to iconify only once it has the window in its normal
        // state; on a loaded machine that can come a little after the window shows.
        if (withManager) {
            ASSERT_TRUE(pump(app, *b, [&] {
                return windowProperty(w, "WM_STATE").find("Normal") != std::string::npos;
            })) << windowProperty(w, "WM_STATE");
        }
        const int32_t normalWidth = form.clientWidth();

        // Minimised and brought back by the program.
        form.setWindowState(TWindowState::wsMinimized);
        EXPECT_TRUE(pump(app, *b, [&] { return mapState() == "IsUnMapped"; })) << mapState();
        if (withManager) {
            EXPECT_NE(windowProperty(w, "WM_STATE").find("Iconic"), std::string::npos);
        }
        EXPECT_EQ(form.windowState(), TWindowState::wsMinimized);
        form.setWindowState(TWindowState::wsNormal);
        EXPECT_TRUE(pump(app, *b, [&] { return mapState() == "IsViewable"; })) << mapState();
        EXPECT_EQ(form.windowState(), TWindowState::wsNormal);

        // Brought back by another client (a task bar with a manager; without one, a client
        // that maps the window again), and with a manager minimised by it as well.
        form.setWindowState(TWindowState::wsMinimized);
        ASSERT_TRUE(pump(app, *b, [&] { return mapState() == "IsUnMapped"; }));
        ASSERT_TRUE(xdotool({withManager ? "windowactivate" : "windowmap", id}));
        EXPECT_TRUE(pump(app, *b, [&] { return form.windowState() == TWindowState::wsNormal; }));
        if (withManager) {
            ASSERT_TRUE(xdotool({"windowminimize", id}));
            EXPECT_TRUE(
                pump(app, *b, [&] { return form.windowState() == TWindowState::wsMinimized; }));
            ASSERT_TRUE(xdotool({"windowactivate", id}));
            EXPECT_TRUE(
                pump(app, *b, [&] { return form.windowState() == TWindowState::wsNormal; }));
        }

        // Maximised: the form fills the work area (a window manager has the last word on the
        // size), lays its child out at the new size, reports it, and the screen shows the child
        // painted into the larger store.
        sizes.widths.clear();
        form.setWindowState(TWindowState::wsMaximized);
        EXPECT_EQ(form.windowState(), TWindowState::wsMaximized);
        if (!withManager) {
            EXPECT_EQ(form.boundsRect(), form.monitor().workareaRect());
        }
        auto nativeWidthIsClientWidth = [&] {
            return windowInfo(w, "Width") == std::to_string(form.clientWidth());
        };
        EXPECT_TRUE(pump(app, *b, [&] {
            return nativeWidthIsClientWidth() && form.clientWidth() > normalWidth;
        })) << windowInfo(w, "Width");
        if (withManager) {
            // The window manager shows it maximised too.
            EXPECT_NE(windowProperty(w, "_NET_WM_STATE").find("MAXIMIZED_HORZ"), std::string::npos);
        }
        pump(
            app, *b, [] { return false; }, 300);
        const int32_t wide = form.clientWidth();
        EXPECT_TRUE(nativeWidthIsClientWidth()) << windowInfo(w, "Width");
        EXPECT_GE(wide, form.monitor().workareaRect().width() - 16);
        EXPECT_EQ(client->width(), wide);
        const gfx::Bitmap shot = screenshot(
            server.display(), withManager ? "x11_maximised_openbox.png" : "x11_maximised.png");
        ASSERT_FALSE(shot.empty());
        const TPoint farCorner =
            client->clientToScreen({client->width() - 3, client->height() - 3});
        EXPECT_EQ(shot.pixel(farCorner.x, farCorner.y), kFill);
        ASSERT_FALSE(sizes.widths.empty());
        EXPECT_EQ(sizes.widths.back(), wide);

        form.setWindowState(TWindowState::wsNormal);
        // The server may show the new width before the form has been told of it.
        EXPECT_TRUE(pump(app, *b, [&] {
            return windowInfo(w, "Width") == std::to_string(normalWidth) &&
                   form.clientWidth() == normalWidth;
        })) << windowInfo(w, "Width");
        EXPECT_EQ(form.clientWidth(), normalWidth);
        EXPECT_EQ(sizes.widths.back(), normalWidth);
        if (!withManager)
            continue;
        // A form with a largest size: the window manager keeps a maximised window within it.
        form.setConstraints({.minWidth = 300, .maxWidth = 600});
        EXPECT_NE(windowProperty(w, "WM_NORMAL_HINTS")
                      .find("maximum size: " +
                            std::to_string(600 - form.ncFrame().left - form.ncFrame().right)),
                  std::string::npos)
            << windowProperty(w, "WM_NORMAL_HINTS");
        EXPECT_TRUE(pump(app, *b, [&] {
            return windowProperty(w, "_NET_WM_STATE").find("MAXIMIZED") == std::string::npos;
        })) << windowProperty(w, "_NET_WM_STATE");

        // Maximised and restored through the window manager: the form follows, and lays its
        // child out at each size.
        ASSERT_EQ(run({"python3", "-c", kMaximise, id, "1"}).status, 0);
        EXPECT_TRUE(pump(app, *b, [&] { return form.windowState() == TWindowState::wsMaximized; }));
        EXPECT_TRUE(pump(app, *b, [&] { return form.clientWidth() > normalWidth; }));
        pump(
            app, *b, [] { return false; }, 300);
        EXPECT_LE(form.width(), 600);
        EXPECT_LE(std::stoi("0" + windowInfo(w, "Width")),
                  600 - form.ncFrame().left - form.ncFrame().right);
        EXPECT_EQ(client->width(), form.clientWidth());
        ASSERT_EQ(run({"python3", "-c", kMaximise, id, "0"}).status, 0);
        EXPECT_TRUE(pump(app, *b, [&] { return form.windowState() == TWindowState::wsNormal; }));
        EXPECT_TRUE(pump(app, *b, [&] { return form.clientWidth() == normalWidth; }))
            << form.clientWidth();
        EXPECT_EQ(client->width(), normalWidth);
        // Maximised by the window manager and restored by the program, it gets the window
        // manager's box back.
        ASSERT_EQ(run({"python3", "-c", kMaximise, id, "1"}).status, 0);
        EXPECT_TRUE(pump(app, *b, [&] { return form.clientWidth() > normalWidth; }));
        form.setWindowState(TWindowState::wsNormal);
        EXPECT_TRUE(pump(app, *b, [&] { return form.clientWidth() == normalWidth; }))
            << form.clientWidth();
    }
}

// A control that takes the focus and notes the characters it is given.
struct Field : TCustomControl {
    std::string typed;
    Field(TWinControl* parent, TRect bounds) : TCustomControl(parent) {
        setParent(parent);
        setBoundsRect(bounds);
        tabStop = true;
    }
    void keyPress(char32_t& key) override {
        typed.push_back(static_cast<char>(key));
        TCustomControl::keyPress(key);
    }
};

TEST(X11WindowStates, TabShiftTabAndEnterFromTheKeyboard) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    const std::unique_ptr<backend::X11Backend> b = openBackend();
    ASSERT_TRUE(b);
    Application app(*b);
    TForm form(nullptr);
    form.setBorderStyle(TFormBorderStyle::bsNone);
    form.setBounds(200, 150, 300, 120);
    auto* first = new Field(&form, {10, 10, 140, 40});
    auto* second = new Field(&form, {150, 10, 290, 40});
    auto* ok = new TButton(&form);
    ok->setParent(&form);
    ok->setBounds(110, 80, 75, 25);
    ok->setCaption("OK");
    ok->setDefault(true);
    ok->tabStop = false;
    ok->modalResult = mrOk;
    form.show();
    ASSERT_TRUE(pump(app, *b,
                     [&] { return windowInfo(form.nativeWindow(), "Map State") == "IsViewable"; }));
    // A click on the form gives it the keyboard; the first field has the focus.
    ASSERT_TRUE(xdotool({"mousemove", "260", "250", "click", "1"}));
    ASSERT_TRUE(pump(app, *b, [&] { return first->focused(); }));

    ASSERT_TRUE(xdotool({"key", "Tab"}));
    EXPECT_TRUE(pump(app, *b, [&] { return second->focused(); }));
    ASSERT_TRUE(xdotool({"key", "shift+Tab"}));
    EXPECT_TRUE(pump(app, *b, [&] { return first->focused(); }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(pump(app, *b, [&] { return form.modalResult() == mrOk; }));
    // The keys typed nothing into the fields.
    ASSERT_TRUE(xdotool({"type", "a"}));
    EXPECT_TRUE(pump(app, *b, [&] { return !first->typed.empty(); }));
    EXPECT_EQ(first->typed, "a");
    EXPECT_EQ(second->typed, "");
}

} // namespace
} // namespace qv::plat::ui::x11_window_states_test
