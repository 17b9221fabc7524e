/*
 * Runs an X11Backend against an Xvfb server and compares what the program is told with what other
 * clients see. A typical test opens a backend, attaches a client that records its callbacks,
 * creates a window and pumps events until the server has answered. The result is then read back
 * through tools such as xprop and xdotool, or from a screenshot. Window changes and reports travel
 * while events are polled or pumped, so a check made earlier may see old state. Tests on the
 * shared server also share its screen and the DISPLAY variable, so the one that stops its server
 * starts its own.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Backend.h"

#include "platform/x11_test_support.h"
#include "support/HeldMaps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qv::plat::backend::x11_window_test {
namespace {

using namespace qv::test::x11;
using gfx::RGB;
using ui::NativeWindow;
using ui::NativeWindowParams;

// A client that keeps each window's picture and shows it again where the server asks, as the
// application does with its backing stores.
struct Repainter final : ui::BackendClient {
    ui::Backend& backend;
    // Every callback is passed on to this recorder, so showAndWait and the checks can use
    // painter.log just as they use a plain Recorder.
    Recorder log;
    // Holds the last picture given to show() for each window. A window without an entry has its
    // exposures recorded but nothing painted.
    std::map<NativeWindow, gfx::Bitmap> stores;

    explicit Repainter(ui::Backend& b) : backend(b) {}
    // Only keeps the picture; it reaches the screen with the next exposure or an explicit present.
    // The store takes the size of rect and ignores its position: Bounds(150, 120, 320, 200) gives
    // a 320 by 200 bitmap.
    void show(NativeWindow w, int32_t colour, const TRect& rect) {
        stores[w] = filled(rect.width(), rect.height(), colour);
    }
    void pointerMoved(NativeWindow w, TPoint p) override { log.pointerMoved(w, p); }
    void pointerButton(NativeWindow w, TPoint p, ui::PointerButton b, bool d) override {
        log.pointerButton(w, p, b, d);
    }
    void pointerWheel(NativeWindow w, TPoint p, int32_t delta) override {
        log.pointerWheel(w, p, delta);
    }
    void pointerLeft() override { log.pointerLeft(); }
    void keyChanged(uint16_t vk, bool down, std::string_view text) override {
        log.keyChanged(vk, down, text);
    }
    void closeRequested(NativeWindow w) override { log.closeRequested(w); }
    void activationChanged(NativeWindow w, bool active) override {
        log.activationChanged(w, active);
    }
    void windowMoved(NativeWindow w, const TRect& r) override { log.windowMoved(w, r); }
    // Records the exposure, then presents just the exposed rectangle from the store, all inside
    // the backend's event handling. The lookup uses find, because stores[w] would add an empty
    // bitmap for a window that was never given a picture.
    void windowExposed(NativeWindow w, const TRect& r) override {
        log.windowExposed(w, r);
        if (auto it = stores.find(w); it != stores.end())
            backend.present(w, it->second, {r});
    }
    void displayChanged() override { log.displayChanged(); }
};

NativeWindowParams params(const TRect& rect, const std::string& title = "x11 test") {
    NativeWindowParams p;
    p.rect = rect;
    p.title = title;
    return p;
}

// Shows the window and waits until the server has it on screen.
void showAndWait(X11Backend& b, Recorder& rec, NativeWindow w, bool activate = false) {
    // Counted before the show, so that exposures already on record do not end the wait by
    // themselves.
    const std::size_t before = rec.of(Report::Exposed).size();
    b.showWindow(w, true, activate);
    // A failed ASSERT_TRUE returns from this helper only: the calling test records the failure and
    // carries on.
    ASSERT_TRUE(pumpUntil(b, [&] {
        for (const Report& r : rec.of(Report::Exposed))
            if (r.window == w)
                return rec.of(Report::Exposed).size() > before;
        return false;
    })) << "the window was never exposed";
}

// Presents one part of a window and compares the screen with the store pixel by pixel, once for
// each way of sending pixels and store format in the table.
TEST(X11Window, MapsAtTheRectAskedAndShowsExactlyWhatIsPresented) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    struct Row {
        const char* name;
        bool sharedMemory;
        gfx::PixelFormat format;
    };
    const Row rows[] = {
        {.name = "shared memory, 32-bit store",
         .sharedMemory = true,
         .format = gfx::PixelFormat::Bgrx32},
        {.name = "plain images, 32-bit store",
         .sharedMemory = false,
         .format = gfx::PixelFormat::Bgrx32},
        {.name = "shared memory, 24-bit store",
         .sharedMemory = true,
         .format = gfx::PixelFormat::Bgr24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto b = openBackend(row.sharedMemory);
        ASSERT_TRUE(b);
        Recorder rec;
        b->attach(&rec);
        const NativeWindow w = b->createWindow(params(Bounds(100, 80, 400, 300)));
        showAndWait(*b, rec, w);
        EXPECT_EQ(windowInfo(w, "Absolute upper-left X"), "100");
        EXPECT_EQ(windowInfo(w, "Absolute upper-left Y"), "80");
        EXPECT_EQ(windowInfo(w, "Width"), "400");
        EXPECT_EQ(windowInfo(w, "Height"), "300");
        EXPECT_EQ(windowInfo(w, "Map State"), "IsViewable");

        // Blue everywhere, a pattern that tells rows, columns and channels apart in the part
        // presented; the rest must stay off the screen.
        gfx::Bitmap store = filled(400, 300, RGB(0, 0, 255), row.format);
        // The right and bottom edges are exclusive: columns 40 to 239 and rows 30 to 179, 200 by
        // 150 pixels.
        const TRect part{40, 30, 240, 180};
        // Red follows the column and green the row, each cut to a byte. At (40, 30), 40 * 7 = 280
        // becomes 24 and 30 * 5 is 150, so the pixel is RGB(24, 150, 99). A picture shifted by one
        // column or row no longer matches.
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x)
                store.setPixel(x, y, RGB((x * 7) & 255, (y * 5) & 255, 99));
        b->present(w, store, {part});
        // Confirms that the row exercised the path it names; otherwise a fallback to plain images
        // could pass as a shared memory test.
        EXPECT_EQ(b->usesSharedMemory(), row.sharedMemory) << "the server took our memory";
        const gfx::Bitmap shot = screenshot(server.display());
        ASSERT_FALSE(shot.empty());
        int wrong = 0;
        // The window stands at (100, 80), so store pixel (40, 30) is looked up at (140, 110) on
        // the screen. Mismatches are counted, which gives one failure instead of up to 30000.
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x)
                if (shot.pixel(100 + x, 80 + y) != store.pixel(x, y))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels that differ from the store";
        // Both points lie outside the part, one above and left of it and one below and right. The
        // store is blue there, so blue on the screen would mean that more than the given rectangle
        // was sent.
        EXPECT_NE(shot.pixel(100 + 10, 80 + 10), RGB(0, 0, 255)) << "a part never presented shows";
        EXPECT_NE(shot.pixel(100 + 300, 80 + 250), RGB(0, 0, 255));
        b->destroyWindow(w);
    }
}

// Creates a window for each combination of parameters and reads its properties back without ever
// showing it.
TEST(X11Window, TellsTheWindowManagerWhatEachWindowIs) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    // Never shown: it serves only as the owner that the dialog row refers to.
    const NativeWindow owner = b->createWindow(params(Bounds(10, 10, 200, 100), "owner"));
    // An empty state means that no state may be set at all, while listed states must be present
    // and others are not ruled out. The last three flags are compared only for rows without
    // overrideRedirect, so the false values in the hint and menu rows assert nothing.
    struct Row {
        const char* name;
        NativeWindowParams p;
        bool overrideRedirect;
        const char* type;
        std::vector<const char*> state;
        bool borderless;
        bool fixedSize;
        bool transient;
    };
    // The flags are positional: popup, topmost, toolWindow, resizable, noActivate. The rectangle
    // is repeated as text in the size hint checks below (50, 60 and 300 by 200), so the two must
    // change together.
    auto p = [](bool popup, bool topmost, bool tool, bool resizable, bool noActivate,
                NativeWindow own) {
        NativeWindowParams q = params(Bounds(50, 60, 300, 200));
        q.popup = popup;
        q.topmost = topmost;
        q.toolWindow = tool;
        q.resizable = resizable;
        q.noActivate = noActivate;
        q.owner = own;
        return q;
    };
    // In these rows popup alone still gives a managed window without a frame. Override redirect is
    // expected once popup is joined by topmost and toolWindow, or by noActivate. The borderless
    // row is not resizable either, yet must carry no maximum size.
    const Row rows[] = {
        {.name = "sizeable window",
         .p = p(false, false, false, true, false, 0),
         .overrideRedirect = false,
         .type = "_NET_WM_WINDOW_TYPE_NORMAL",
         .state = {},
         .borderless = false,
         .fixedSize = false,
         .transient = false},
        {.name = "borderless main window",
         .p = p(true, false, false, false, false, 0),
         .overrideRedirect = false,
         .type = "_NET_WM_WINDOW_TYPE_NORMAL",
         .state = {},
         .borderless = true,
         .fixedSize = false,
         .transient = false},
        {.name = "fixed-size dialog of a window",
         .p = p(false, false, false, false, false, owner),
         .overrideRedirect = false,
         .type = "_NET_WM_WINDOW_TYPE_DIALOG",
         .state = {"_NET_WM_STATE_SKIP_TASKBAR"},
         .borderless = false,
         .fixedSize = true,
         .transient = true},
        {.name = "stay-on-top tool window",
         .p = p(false, true, true, true, false, 0),
         .overrideRedirect = false,
         .type = "_NET_WM_WINDOW_TYPE_UTILITY",
         .state = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"},
         .borderless = false,
         .fixedSize = false,
         .transient = false},
        {.name = "hint (borderless, on top, tool window)",
         .p = p(true, true, true, false, false, 0),
         .overrideRedirect = true,
         .type = "_NET_WM_WINDOW_TYPE_TOOLTIP",
         .state = {},
         .borderless = false,
         .fixedSize = false,
         .transient = false},
        {.name = "menu (borderless, shown without activation)",
         .p = p(true, false, false, false, true, 0),
         .overrideRedirect = true,
         .type = "_NET_WM_WINDOW_TYPE_POPUP_MENU",
         .state = {},
         .borderless = false,
         .fixedSize = false,
         .transient = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NativeWindow w = b->createWindow(row.p);
        // The properties are read by another client over its own connection, so the requests that
        // set them have to be sent first.
        b->pollEvents();
        EXPECT_EQ(windowInfo(w, "Override Redirect State"), row.overrideRedirect ? "yes" : "no");
        EXPECT_NE(windowProperty(w, "_NET_WM_WINDOW_TYPE").find(row.type), std::string::npos);
        const std::string state = windowProperty(w, "_NET_WM_STATE");
        for (const char* s : row.state)
            EXPECT_NE(state.find(s), std::string::npos) << s;
        // The trailing underscore matters: the output names the property _NET_WM_STATE itself, and
        // only the name of a state goes on with another underscore.
        if (row.state.empty()) {
            EXPECT_EQ(state.find("_NET_WM_STATE_"), std::string::npos) << state;
        }
        // A window manager leaves override-redirect windows alone, so the protocols and hints
        // meant for it are not checked on them.
        if (row.overrideRedirect) {
            b->destroyWindow(w);
            continue;
        }
        EXPECT_NE(windowProperty(w, "WM_PROTOCOLS").find("WM_DELETE_WINDOW"), std::string::npos);
        EXPECT_NE(windowProperty(w, "WM_CLASS").find("\"quorvane\", \"Quorvane\""),
                  std::string::npos);
        // Compared as an equality, here and for the two flags below, so that a window which should
        // not have the hint fails when it has it.
        EXPECT_EQ(windowProperty(w, "_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0") != std::string::npos,
                  row.borderless);
        const std::string sizes = windowProperty(w, "WM_NORMAL_HINTS");
        EXPECT_NE(sizes.find("user specified location: 50, 60"), std::string::npos) << sizes;
        EXPECT_EQ(sizes.find("program specified maximum size: 300 by 200") != std::string::npos,
                  row.fixedSize)
            << sizes;
        const std::string transient = windowProperty(w, "WM_TRANSIENT_FOR");
        EXPECT_EQ(transient.find("window id #") != std::string::npos, row.transient) << transient;
        b->destroyWindow(w);
    }
}

// Changes the title, the stay-on-top state and the opacity of a window that is never shown, and
// reads each property after a poll.
TEST(X11Window, TitlesAndStayOnTopChangesReachTheProperties) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    const NativeWindow w = b->createWindow(params(Bounds(0, 0, 100, 100), "first"));
    b->setWindowTitle(w, "Map: Dún Laoghaire");
    b->pollEvents();
    // The ú is the two UTF-8 bytes C3 and BA, which are 303 and 272 in octal; that is the escaped
    // form accepted below.
    const std::string name =
        run({"xprop", "-id", std::to_string(w), "-notype", "-len", "200", "_NET_WM_NAME"}).out;
    // xprop shows UTF-8 it cannot print in the locale as escapes; either way the bytes of
    // "Dún" are there and the old title is gone.
    EXPECT_TRUE(name.find("Dún Laoghaire") != std::string::npos ||
                name.find("D\\303\\272n Laoghaire") != std::string::npos)
        << name;
    EXPECT_EQ(name.find("first"), std::string::npos);
    // Searches for the ASCII part alone, which reads the same however the ú is encoded or printed.
    EXPECT_NE(windowProperty(w, "WM_NAME").find("Laoghaire"), std::string::npos);

    b->setTopmost(w, true);
    b->pollEvents();
    EXPECT_NE(windowProperty(w, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
    b->setTopmost(w, false);
    b->pollEvents();
    EXPECT_EQ(windowProperty(w, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);

    // Opacity goes to the property a compositing manager blends by; opaque removes it.
    b->setWindowOpacity(w, 102);
    b->pollEvents();
    // The opacity byte is scaled to the full 32-bit range: 4294967295 / 255 = 16843009, and
    // 16843009 * 102 = 1717986918.
    EXPECT_NE(windowProperty(w, "_NET_WM_WINDOW_OPACITY").find("= 1717986918"), std::string::npos)
        << windowProperty(w, "_NET_WM_WINDOW_OPACITY");
    b->setWindowOpacity(w, 255);
    b->pollEvents();
    // xprop prints an equals sign only before a value, so its absence shows that the property is
    // gone.
    EXPECT_EQ(windowProperty(w, "_NET_WM_WINDOW_OPACITY").find("= "), std::string::npos);
    NativeWindowParams faint = params(Bounds(0, 0, 50, 50), "faint");
    // Zero is a real opacity, fully transparent, and must be written at creation instead of being
    // taken for a value not set.
    faint.opacity = 0;
    const NativeWindow f = b->createWindow(faint);
    b->pollEvents();
    EXPECT_NE(windowProperty(f, "_NET_WM_WINDOW_OPACITY").find("= 0"), std::string::npos);
}

TEST(X11Window, KeepsStayOnTopWindowsAndPopupsAboveWithoutAWindowManager) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    // The stacking below is the backend's own work only while no window manager runs, so a manager
    // left on the shared server would make this test meaningless.
    ASSERT_FALSE(b->windowManagerRunning());
    Repainter painter(*b);
    b->attach(&painter);
    // The picture is stored before the window is shown, so the first exposure already finds it. A
    // pop-up also gets noActivate, the combination the property test expects to be an
    // override-redirect menu.
    auto make = [&](const TRect& r, int32_t colour, bool topmost, bool popup) {
        NativeWindowParams p = params(r);
        p.topmost = topmost;
        p.popup = popup;
        p.noActivate = popup;
        const NativeWindow w = b->createWindow(p);
        painter.show(w, colour, r);
        return w;
    };
    // The squares overlap so that one point decides each question. (175, 175) lies in a and bw
    // only, since t starts at 200; (250, 250) lies in a, t and bw; (375, 375) lies in all four.
    const TRect ra = Bounds(100, 100, 300, 300);
    const TRect rt = Bounds(200, 200, 300, 300);
    const TRect rb = Bounds(150, 150, 300, 300);
    const TRect rp = Bounds(350, 350, 100, 100);
    const NativeWindow a = make(ra, RGB(255, 0, 0), false, false);
    const NativeWindow t = make(rt, RGB(0, 255, 0), true, false);
    const NativeWindow bw = make(rb, RGB(0, 0, 255), false, false);
    const NativeWindow pop = make(rp, RGB(255, 255, 0), false, true);
    // bw is shown after t, so plain last-shown-on-top order would hide t at (250, 250).
    for (NativeWindow w : {a, t, bw, pop})
        showAndWait(*b, painter.log, w);
    pumpFor(*b, 100);
    // Takes a new screenshot on each call. A failed one gives -1, so the comparison fails without
    // a pixel being read from an empty bitmap.
    auto colourAt = [&](int32_t x, int32_t y) {
        const gfx::Bitmap shot = screenshot(server.display());
        return shot.empty() ? -1 : shot.pixel(x, y);
    };
    EXPECT_EQ(colourAt(250, 250), RGB(0, 255, 0)) << "the stay-on-top window is above";
    EXPECT_EQ(colourAt(175, 175), RGB(0, 0, 255)) << "the window shown last is above the first";
    EXPECT_EQ(colourAt(375, 375), RGB(255, 255, 0)) << "the pop-up is above everything";

    // Raising the first window brings it over the other ordinary one, not over the others; the
    // parts it uncovers are shown again from the stores.
    b->raiseWindow(a);
    // The uncovered parts are repainted by windowExposed during this pump, so the screenshots have
    // to come after it.
    pumpFor(*b, 200);
    EXPECT_EQ(colourAt(175, 175), RGB(255, 0, 0));
    EXPECT_EQ(colourAt(250, 250), RGB(0, 255, 0));
    EXPECT_EQ(colourAt(375, 375), RGB(255, 255, 0));
    b->raiseWindow(bw);
    pumpFor(*b, 200);
    EXPECT_EQ(colourAt(175, 175), RGB(0, 0, 255)) << "exposed again and presented";
}

TEST(X11Window, ReportsMovesByOthersButNotTheProgramsOwn) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Recorder rec;
    b->attach(&rec);
    NativeWindowParams p = params(Bounds(50, 40, 300, 200));
    p.popup = true; // a borderless main window that moves and sizes itself
    const NativeWindow w = b->createWindow(p);
    showAndWait(*b, rec, w);
    // A drag: many steps before the server's answers come back. None of them is news to the
    // program, stale answers included.
    TRect r;
    // Polling on every fifth step lets answers to earlier steps arrive while later ones are under
    // way. The last step, i = 25, is Bounds(300, 165, 400, 250), which is what the server must end
    // up with.
    for (int i = 1; i <= 25; ++i) {
        r = Bounds(50 + i * 10, 40 + i * 5, 300 + i * 4, 200 + i * 2);
        b->setWindowRect(w, r);
        if (i % 5 == 0)
            b->pollEvents();
    }
    // A check that nothing was reported means something only after late answers have had time to
    // arrive.
    pumpFor(*b, 300);
    EXPECT_FALSE(rec.has(Report::Moved));
    EXPECT_EQ(windowInfo(w, "Absolute upper-left X"), std::to_string(r.left));
    EXPECT_EQ(windowInfo(w, "Width"), std::to_string(r.width()));

    // Another client moves and sizes it.
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(w), "400", "300"}));
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Moved); }));
    // A move by another client keeps the size of the last drag step, 400 by 250, and the report
    // carries the whole rectangle.
    EXPECT_EQ(rec.of(Report::Moved).back().rect, Bounds(400, 300, r.width(), r.height()));
    ASSERT_TRUE(xdotool({"windowsize", std::to_string(w), "500", "350"}));
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.of(Report::Moved).size() >= 2; }));
    EXPECT_EQ(rec.of(Report::Moved).back().rect, Bounds(400, 300, 500, 350));
    EXPECT_EQ(rec.of(Report::Moved).back().window, w);

    // An empty window is not shown, and comes back when it has a size again.
    b->setWindowRect(w, Bounds(400, 300, 0, 0));
    // X has no windows of zero width or height, so an empty rectangle can only be honoured by
    // unmapping the window.
    pumpFor(*b, 100);
    EXPECT_EQ(windowInfo(w, "Map State"), "IsUnMapped");
    b->setWindowRect(w, Bounds(400, 300, 120, 80));
    pumpFor(*b, 100);
    EXPECT_EQ(windowInfo(w, "Map State"), "IsViewable");
    // Still the two reports caused by xdotool: hiding and showing again through setWindowRect is
    // the program's own doing and adds none.
    EXPECT_EQ(rec.of(Report::Moved).size(), 2u);
}

TEST(X11Window, ActivationFollowsTheKeyboardFocusAndSparesPopups) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Recorder rec;
    b->attach(&rec);
    const NativeWindow one = b->createWindow(params(Bounds(0, 0, 200, 200)));
    const NativeWindow two = b->createWindow(params(Bounds(300, 0, 200, 200)));
    NativeWindowParams pp = params(Bounds(100, 300, 100, 50));
    pp.popup = true;
    pp.noActivate = true;
    const NativeWindow pop = b->createWindow(pp);

    showAndWait(*b, rec, one, true);
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Activation); }));
    EXPECT_EQ(rec.of(Report::Activation).back().window, one);
    // In activation reports, down is true for a window that becomes active and false for one that
    // stops being active.
    EXPECT_TRUE(rec.of(Report::Activation).back().down);

    rec.reports.clear();
    showAndWait(*b, rec, two, true);
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.of(Report::Activation).size() >= 2; }));
    // The order is part of the contract: the window losing the focus is reported before the one
    // gaining it.
    const auto act = rec.of(Report::Activation);
    EXPECT_EQ(act[0].window, one);
    EXPECT_FALSE(act[0].down);
    EXPECT_EQ(act[1].window, two);
    EXPECT_TRUE(act[1].down);

    rec.reports.clear();
    // Activation is asked for on purpose: the window's noActivate has to win over the argument.
    showAndWait(*b, rec, pop, true);
    pumpFor(*b, 150);
    EXPECT_FALSE(rec.has(Report::Activation)) << "a pop-up took the focus";
    // Asks the server as well, since a focus change that went unreported would pass the check
    // above.
    EXPECT_EQ(run({"xdotool", "getwindowfocus"}).out, std::to_string(two) + "\n");

    // Hidden, the focused window lets go.
    b->showWindow(two, false, false);
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Activation); }));
    EXPECT_EQ(rec.of(Report::Activation).back().window, two);
    EXPECT_FALSE(rec.of(Report::Activation).back().down);
}

// Sends WM_DELETE_WINDOW to a window, as a window manager's close button does (python3 with
// ctypes over the system's libX11).
const char* const kCloseWindow = R"(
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
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XSync(d, 0)
)";

TEST(X11Window, TheCloseButtonAsksTheProgramAndAWakeEndsAWait) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Recorder rec;
    b->attach(&rec);
    const NativeWindow w = b->createWindow(params(Bounds(10, 10, 100, 100)));
    showAndWait(*b, rec, w);
    // The script finds the server through DISPLAY and exits with 2 when it cannot open it, so
    // status 0 means the message was sent.
    ASSERT_EQ(run({"python3", "-c", kCloseWindow, std::to_string(w)}).status, 0)
        << "python3 is a required peer";
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Close); }));
    EXPECT_EQ(rec.of(Report::Close).front().window, w);
    EXPECT_EQ(windowInfo(w, "Map State"), "IsViewable") << "closing is the program's choice";

    // Another thread ends a wait without a time limit.
    const auto start = std::chrono::steady_clock::now();
    // The pause gives the main thread time to enter waitEvents, so that the wake reaches a wait
    // already in progress.
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        b->wake();
    });
    b->waitEvents(-1);
    waker.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST(X11Window, APainterThreadDrawsThroughItsOwnConnection) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Recorder rec;
    b->attach(&rec);
    const NativeWindow w = b->createWindow(params(Bounds(200, 100, 160, 120)));
    showAndWait(*b, rec, w);
    EXPECT_EQ(b->createPainter(w + 12345), nullptr) << "a painter for a window that is not ours";
    auto painter = b->createPainter(w);
    ASSERT_TRUE(painter);

    // The main thread is busy elsewhere (here: waiting) while frames go out.
    std::thread thread([&] {
        // Frames 0 to 38 are shades of red, up to 38 * 6 = 228, and only frame 39 is green, so
        // green on the screen proves that the last frame arrived.
        for (int i = 0; i < 40; ++i) {
            const gfx::Bitmap frame =
                filled(160, 120, i == 39 ? RGB(0, 200, 100) : RGB(i * 6, 0, 0));
            painter->present(frame, {TRect{0, 0, 160, 120}});
        }
    });
    // The main thread handles no events until the painter is done, so the frames must reach the
    // server without its help.
    thread.join();
    const gfx::Bitmap shot = screenshot(server.display());
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.pixel(200, 100), RGB(0, 200, 100));
    // The window's last pixel: 200 + 160 - 1 = 359 and 100 + 120 - 1 = 219.
    EXPECT_EQ(shot.pixel(359, 219), RGB(0, 200, 100));

    // The window goes while the painter still paints: the painter stops quietly and the main
    // connection carries on.
    std::atomic<bool> stop{false};
    std::atomic<int> presented{0};
    std::thread late([&] {
        const gfx::Bitmap frame = filled(160, 120, RGB(9, 9, 9));
        while (!stop) {
            painter->present(frame, {TRect{0, 0, 160, 120}});
            ++presented;
        }
    });
    // The window goes between two of the painter's frames, and it paints a few more after.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until the painter has finished n more frames, counted from the call. Both calls share
    // the one 20 second limit, so a painter that is stuck gives false and not an endless loop.
    auto presentedMore = [&](int n) {
        const int from = presented;
        while (presented < from + n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return presented >= from + n;
    };
    // Checked with EXPECT, not ASSERT: leaving the test while the thread is still joinable would
    // terminate the process.
    EXPECT_TRUE(presentedMore(3));
    b->destroyWindow(w);
    EXPECT_TRUE(presentedMore(3));
    stop = true;
    late.join();
    // Released only after the join, because the thread uses the painter until its last frame.
    painter.reset();
    EXPECT_NO_THROW(pumpFor(*b, 50));
    // A new window shows that the main connection still works after the painter drew to a window
    // that was gone.
    const NativeWindow again = b->createWindow(params(Bounds(0, 0, 50, 50)));
    EXPECT_NE(again, 0u);
}

// A window manager holds the server while it takes a new window on. A picture presented before
// the manager has mapped the window must not wait for it (the program's first view is asked for
// meanwhile), and once mapped the window shows the picture whole, as its Expose asks for it.
TEST(X11Window, APresentBeforeTheManagerMapsTheWindowWaitsForNothingAndShowsAfter) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    // The manager starts after the program, whose loop has not yet read its word on the root
    // window (a program reading a large drawing at its start).
    auto b = openBackend();
    ASSERT_TRUE(b);
    qv::test::HeldMaps manager(server.display());
    ASSERT_TRUE(manager.ready()) << "another window manager runs on the test server";
    Repainter client(*b);
    b->attach(&client);
    const TRect rect = Bounds(150, 120, 320, 200);
    const NativeWindow w = b->createWindow(params(rect));
    client.show(w, RGB(30, 140, 200), rect);
    b->showWindow(w, true, false);
    b->pollEvents(); // the map request goes out
    manager.holdServer();
    // On a thread of its own, so that a present waiting for the held server shows as one.
    auto presented = std::async(std::launch::async, [&] {
        // The main thread leaves the backend alone until this call is over, so the two never use
        // it at once.
        b->present(w, client.stores[w], {TRect{0, 0, rect.width(), rect.height()}});
    });
    const bool returned = presented.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The result is noted first and the server released before the wait below; a present that did
    // block could otherwise never finish, and the test would hang instead of failing.
    manager.releaseServer();
    presented.wait();
    EXPECT_TRUE(returned) << "the present waited for the window manager";
    EXPECT_FALSE(client.log.has(Report::Exposed)) << "the window was mapped before its manager";

    ASSERT_EQ(manager.mapRequested(kWaitLimitMs), 1);
    ASSERT_TRUE(pumpUntil(*b, [&] { return client.log.has(Report::Exposed); }));
    const gfx::Bitmap shot = steadyScreenshot(server.display());
    ASSERT_FALSE(shot.empty());
    // The four corners and the centre of the 320 by 200 picture, so that a picture shown only in
    // part is noticed.
    for (const TPoint p :
         {TPoint{0, 0}, TPoint{319, 0}, TPoint{160, 100}, TPoint{0, 199}, TPoint{319, 199}})
        EXPECT_EQ(shot.pixel(rect.left + p.x, rect.top + p.y), RGB(30, 140, 200))
            << p.x << "," << p.y;
    b->destroyWindow(w);
}

// The window's image is kept while the window shrinks (rectangles are put from the same place in
// it) and made again when it grows or shrinks far: at each size the screen shows exactly what was
// presented.
TEST(X11Window, ShowsExactlyWhatIsPresentedAsTheWindowShrinksAndGrows) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "plain images");
        auto b = openBackend(sharedMemory);
        ASSERT_TRUE(b);
        Recorder rec;
        b->attach(&rec);
        const NativeWindow w = b->createWindow(params(Bounds(60, 50, 400, 300)));
        showAndWait(*b, rec, w);
        // The first size is the one the window already has. 250 by 180 is a moderate shrink, 110
        // by 80 leaves about 7 percent of the first area, and 380 by 260 grows again.
        const TRect sizes[] = {Bounds(60, 50, 400, 300), Bounds(60, 50, 250, 180),
                               Bounds(60, 50, 110, 80), Bounds(60, 50, 380, 260)};
        int32_t step = 0;
        for (const TRect& r : sizes) {
            SCOPED_TRACE(std::to_string(r.width()) + "x" + std::to_string(r.height()));
            // Shifts red by 50 and sets blue to 60, 120, 180 and 240 in turn, so pixels left over
            // from an earlier size cannot pass for new ones: pixel (0, 0) is RGB(100, 0, 120) in
            // the second step.
            ++step;
            b->setWindowRect(w, r);
            // Waits for the server to have the new size; presented earlier, a larger picture could
            // be cut off at the old edges.
            ASSERT_TRUE(pumpUntil(*b, [&] {
                return windowInfo(w, "Width") == std::to_string(r.width()) &&
                       windowInfo(w, "Height") == std::to_string(r.height());
            }));
            gfx::Bitmap store(r.width(), r.height(), gfx::PixelFormat::Bgrx32);
            for (int32_t y = 0; y < r.height(); ++y)
                for (int32_t x = 0; x < r.width(); ++x)
                    store.setPixel(x, y, RGB((x * 7 + step * 50) & 255, (y * 5) & 255, step * 60));
            b->present(w, store, {TRect{0, 0, r.width(), r.height()}});
            const gfx::Bitmap shot = screenshot(server.display());
            ASSERT_FALSE(shot.empty());
            int wrong = 0;
            for (int32_t y = 0; y < r.height(); ++y)
                for (int32_t x = 0; x < r.width(); ++x)
                    if (shot.pixel(r.left + x, r.top + y) != store.pixel(x, y))
                        ++wrong;
            EXPECT_EQ(wrong, 0) << "pixels that differ from the store";
        }
        b->destroyWindow(w);
    }
}

TEST(X11Window, LosingTheDisplayEndsTheRunInsteadOfTheProcess) {
    Xvfb server; // stopped below: never the shared one
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Recorder rec;
    b->attach(&rec);
    const NativeWindow w = b->createWindow(params(Bounds(0, 0, 100, 100)));
    showAndWait(*b, rec, w);
    server.stop();
    // The loss has to surface as an exception from the event loop, which a program can catch to
    // end its run in order.
    EXPECT_THROW(pumpFor(*b, 2000), ui::EAbortRun);
    // What the program does on its way out must not touch the dead connection fatally.
    b->destroyWindow(w);
    b->present(w, filled(100, 100, 0), {TRect{0, 0, 100, 100}});
    // Done by hand so that closing the dead connection is part of the test.
    b.reset();
}

TEST(X11Window, SaysWhyThereIsNoDisplay) {
    std::string error;
    X11Backend::Options options;
    // Assumes that no server runs under this number; the message must name the display that was
    // asked for.
    options.display = ":987";
    EXPECT_EQ(X11Backend::open(options, error), nullptr);
    EXPECT_NE(error.find(":987"), std::string::npos) << error;

    const char* saved = std::getenv("DISPLAY");
    // Copied before the variable is removed, since unsetenv may invalidate the pointer from
    // getenv. After that, saved only tells whether there was a value.
    const std::string previous = saved ? saved : "";
    ::unsetenv("DISPLAY");
    // Cleared so that the next check cannot be met by the first message.
    error.clear();
    EXPECT_EQ(X11Backend::open({}, error), nullptr);
    EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
    // Other tests and the tools they start find their server through this variable. The checks
    // above are EXPECTs, so a failure among them still gets here.
    if (saved)
        ::setenv("DISPLAY", previous.c_str(), 1);
}

} // namespace
} // namespace qv::plat::backend::x11_window_test
