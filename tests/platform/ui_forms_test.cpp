/*
 * Checks forms, the screen, component ownership and the clipboard against a headless backend that
 * plays the window system: it reports monitors, holds the native windows and can move, minimise or
 * destroy them. Tests act from either side, through the form's own calls or through the backend,
 * and then compare what the form and its native window report. Some effects wait in the message
 * queue, so processMessages() has to run before they are checked. Where the end of the program is
 * tested, a timer triggers it from inside app.run().
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_forms_test {
namespace {

// Two monitors side by side, with rectangles given as left, top, right, bottom. Alpha's work area
// is 40 pixels short at the bottom and Beta's 30 at the top, so mixing up bounds and work area
// changes the results. Alpha's size agrees with its DPI: 508 mm / 25.4 = 20 inches, and 1920 / 20
// = 96. Beta's mode is twice its bounds in both directions.
std::vector<MonitorInfo> twoMonitors() {
    MonitorInfo a;
    a.id = 11;
    a.bounds = {0, 0, 1920, 1080};
    a.workArea = {0, 0, 1920, 1040};
    a.rawDpi = 96;
    a.mmWidth = 508;
    a.mmHeight = 285.75;
    a.primary = true;
    a.name = "Alpha";
    MonitorInfo b;
    b.id = 12;
    b.bounds = {1920, 0, 3200, 1024};
    b.workArea = {1920, 30, 3200, 1024};
    b.rawDpi = 144;
    b.name = "Beta"; // a projector that reports no physical size
    b.modeWidth = 2560;
    b.modeHeight = 2048;
    return {a, b};
}

struct UiForms : ::testing::Test {
    backend::HeadlessBackend hb{twoMonitors()};
    Application app{hb};
};

TEST_F(UiForms, ScreenListsTheMonitorsAsReported) {
    TScreen& s = app.screen();
    ASSERT_EQ(s.monitorCount(), 2);
    const TMonitor& beta = s.monitors(1);
    EXPECT_EQ(beta.name(), "Beta");
    EXPECT_EQ(beta.rawDpi(), 144);
    EXPECT_EQ(beta.mmWidth(), 0.0);
    EXPECT_EQ(beta.modeWidth(), 2560);
    EXPECT_EQ(beta.workareaRect(), (TRect{1920, 30, 3200, 1024}));
    // Alpha sets no mode of its own, so the width of its bounds is reported.
    EXPECT_EQ(s.monitors(0).modeWidth(), 1920);
    EXPECT_EQ(s.primaryMonitor().handle(), 11u);
    EXPECT_EQ(s.width(), 1920);
    // The union of both monitors: Beta's right edge at 3200 and the height of Alpha, the taller
    // one.
    EXPECT_EQ(s.desktopRect(), (TRect{0, 0, 3200, 1080}));
    EXPECT_EQ(s.workAreaRect(), (TRect{0, 0, 1920, 1040}));
    EXPECT_EQ(s.monitorFromPoint({2000, 10}).handle(), 12u);
    EXPECT_EQ(s.monitorFromPoint({9000, 500}).handle(), 12u); // the nearest
    // The rectangle covers 120 columns of Alpha and 180 of Beta, and the larger share decides.
    EXPECT_EQ(s.monitorFromRect({1800, 0, 2100, 100}).handle(), 12u);
    EXPECT_EQ(s.monitorFromHandle(12), &s.monitors(1));
    const gfx::DeviceCaps caps = s.deviceCaps();
    EXPECT_EQ(caps.horzRes, 1920);
    EXPECT_EQ(caps.horzSizeMm, 508);
    // 285.75 is rounded to the nearest whole millimetre.
    EXPECT_EQ(caps.vertSizeMm, 286);
    EXPECT_THROW((void)s.monitors(2), std::out_of_range);
}

TEST_F(UiForms, DisplayChangesReachTheForms) {
    struct Watcher : TForm {
        int changes = 0;
        Watcher() : TForm(nullptr) {}
        // Counts the message and still passes it on, so the form's own handling stays in place.
        void wndProc(TMessage& m) override {
            if (m.msg == WM_DISPLAYCHANGE)
                ++changes;
            TForm::wndProc(m);
        }
    } form;
    form.show();
    auto monitors = twoMonitors();
    monitors.pop_back();
    hb.setMonitors(monitors);
    // No processMessages() is needed here: the form has been told by the time setMonitors()
    // returns.
    EXPECT_EQ(form.changes, 1);
    EXPECT_EQ(app.screen().monitorCount(), 1);
}

TEST_F(UiForms, PositionAndMakeFullyVisible) {
    TForm f(nullptr);
    f.setBorderStyle(TFormBorderStyle::bsNone);
    f.setBounds(3100, 1000, 300, 200);
    f.makeFullyVisible();
    // The form reached to 3400 and 1200. Pulled back to Beta's edges it starts at 3200 - 300 =
    // 2900 and 1024 - 200 = 824, with its size unchanged.
    EXPECT_EQ(f.boundsRect(), (TRect{2900, 824, 3200, 1024}));
    f.setBounds(-500, -40, 300, 200);
    f.makeFullyVisible();
    EXPECT_EQ(f.boundsRect(), (TRect{0, 0, 300, 200}));
    // Given a monitor, the form moves there although it was already fully visible on Alpha. It
    // lands at y = 30 because the work area counts, not the bounds.
    f.makeFullyVisible(&app.screen().monitors(1));
    EXPECT_EQ(f.boundsRect(), (TRect{1920, 30, 2220, 230}));

    f.setPosition(TPosition::poScreenCenter);
    f.show();
    // Centred in the primary monitor's full bounds: (1920 - 300) / 2 = 810 and (1080 - 200) / 2 =
    // 440. The work area would have given 420 for the top.
    EXPECT_EQ(f.boundsRect(), (TRect{810, 440, 1110, 640}));
}

TEST_F(UiForms, FrameAndClientOfADecoratedForm) {
    TForm f(nullptr);
    f.setBounds(100, 100, 400, 300);
    f.show();
    // This rectangle holds the thickness of the frame on each side, not a position.
    const TRect frame = f.ncFrame();
    EXPECT_EQ(f.clientWidth(), 400 - frame.left - frame.right);
    EXPECT_EQ(f.clientOrigin(), (TPoint{100 + frame.left, 100 + frame.top}));
    const auto* w = hb.window(f.nativeWindow());
    ASSERT_NE(w, nullptr);
    // The native window spans the client area alone, so it lies inside the form's bounds by the
    // thickness of the frame.
    EXPECT_EQ(w->rect,
              (TRect{100 + frame.left, 100 + frame.top, 500 - frame.right, 400 - frame.bottom}));
    EXPECT_FALSE(w->params.popup);
    // Setting the client size keeps the frame.
    f.setClientWidth(200);
    EXPECT_EQ(f.width(), 200 + frame.left + frame.right);
    // The window manager moves the window.
    hb.moveWindow(f.nativeWindow(), Bounds(300 + frame.left, 50 + frame.top, 200, 150));
    // The backend was given the place of the client area, which is why the frame was added there;
    // the form reports its outer corner.
    EXPECT_EQ(f.left(), 300);
    EXPECT_EQ(f.top(), 50);
    EXPECT_EQ(f.clientHeight(), 150);
}

TEST_F(UiForms, ActivationFocusEnterAndExit) {
    struct Log {
        std::vector<std::string> lines;
        void activate(TObject* s) { lines.push_back(name(s) + " activate"); }
        void deactivate(TObject* s) { lines.push_back(name(s) + " deactivate"); }
        void enter(TObject* s) { lines.push_back(name(s) + " enter"); }
        void exit(TObject* s) { lines.push_back(name(s) + " exit"); }
        static std::string name(TObject* s) { return static_cast<TComponent*>(s)->name; }
    } log;
    TForm one(nullptr);
    one.name = "one";
    one.setBorderStyle(TFormBorderStyle::bsNone);
    one.setBounds(0, 0, 200, 200);
    TForm two(nullptr);
    two.name = "two";
    two.setBorderStyle(TFormBorderStyle::bsNone);
    two.setBounds(300, 0, 200, 200);
    // The form passed to the constructor owns the control and frees it; setParent() separately
    // decides where it is shown.
    auto* x = new TCustomControl(&one);
    x->name = "x";
    x->setParent(&one);
    x->setBounds(10, 10, 50, 50);
    auto* y = new TCustomControl(&one);
    y->name = "y";
    y->setParent(&one);
    y->setBounds(100, 10, 50, 50);
    for (TForm* f : {&one, &two}) {
        f->onActivate = {&log, &Log::activate};
        f->onDeactivate = {&log, &Log::deactivate};
    }
    for (TWinControl* c : {x, y}) {
        c->onEnter = {&log, &Log::enter};
        c->onExit = {&log, &Log::exit};
    }
    one.show();
    x->setFocus();
    two.show();
    EXPECT_EQ(app.activeForm(), &two);
    // A click on the inactive form activates it; its focused control gets the focus back.
    hb.click(150, 150);
    // The click lies in form one but outside both controls: x ends at 60 and y at 150 across and
    // 60 down. So the focus x gets back comes from the form's memory, not from the click hitting
    // it.
    app.processMessages();
    EXPECT_EQ(app.activeForm(), &one);
    EXPECT_EQ(app.getFocus(), x->handle());
    EXPECT_EQ(app.screen().activeControl(), x);
    y->setFocus();
    // There is no "x exit" when form two takes over and no second "x enter" on the way back: enter
    // and exit follow the change of active control within a form, not focus passing between forms.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"one activate", "x enter", "one deactivate", "two activate",
                                        "two deactivate", "one activate", "x exit", "y enter"}));
    // A hidden control cannot take the focus; hiding the focused one gives it to the form.
    x->hide();
    EXPECT_THROW(x->setFocus(), std::logic_error);
    y->hide();
    EXPECT_EQ(app.getFocus(), one.handle());
    EXPECT_EQ(one.activeControl(), nullptr);
}

TEST_F(UiForms, CloseHidesReleaseFreesAndTheMainFormEndsTheRun) {
    TForm main(nullptr);
    app.setMainForm(&main);
    // Owned by the main form. Once caFree has taken effect this pointer must not be used, so the
    // test then looks only at componentCount().
    auto* tool = new TForm(&main);
    struct OnClose {
        TCloseAction action;
        void close(TObject*, TCloseAction& a) { a = action; }
    } hideIt{TCloseAction::caHide}, freeIt{TCloseAction::caFree};
    tool->onClose = {&hideIt, &OnClose::close};
    main.show();
    tool->show();
    tool->close();
    EXPECT_FALSE(tool->visible());
    tool->onClose = {&freeIt, &OnClose::close};
    tool->show();
    tool->close();
    ASSERT_EQ(main.componentCount(), 1); // freed only once its messages are handled
    app.processMessages();
    EXPECT_EQ(main.componentCount(), 0);
    // Closing the main form from a timer ends run().
    struct Closer {
        TForm* f;
        void tick(TObject*) { f->close(); }
    } closer{&main};
    TTimer t(nullptr);
    // run() blocks until the program ends, so the close has to come from within its loop.
    t.setInterval(100);
    t.setOnTimer({&closer, &Closer::tick});
    app.run();
    EXPECT_TRUE(app.terminated());
}

TEST_F(UiForms, MinimiseMaximiseAndRestore) {
    TForm form(nullptr);
    form.setBounds(100, 100, 400, 300);
    form.show();
    app.processMessages();
    const NativeWindow w = form.nativeWindow();
    ASSERT_TRUE(form.active());

    // The system command of a caption's button.
    form.perform(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_EQ(form.windowState(), TWindowState::wsMinimized);
    EXPECT_TRUE(hb.window(w)->minimized);
    EXPECT_FALSE(form.active());
    // The point (200, 200) lies inside the form's box, so the desktop colour there shows that the
    // form is no longer drawn.
    EXPECT_EQ(hb.captureScreen().pixel(200, 200), backend::HeadlessBackend::kDesktopColour);
    form.perform(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(form.windowState(), TWindowState::wsNormal);
    EXPECT_FALSE(hb.window(w)->minimized);
    EXPECT_EQ(form.boundsRect(), (TRect{100, 100, 500, 400}));

    // Maximised to the work area of its monitor; minimised and restored it comes back maximised,
    // and restored from there it has its box again.
    form.perform(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_EQ(form.boundsRect(), (TRect{0, 0, 1920, 1040}));
    form.perform(WM_SYSCOMMAND, SC_MINIMIZE);
    form.perform(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(form.windowState(), TWindowState::wsMaximized);
    EXPECT_EQ(form.boundsRect(), (TRect{0, 0, 1920, 1040}));
    form.perform(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(form.boundsRect(), (TRect{100, 100, 500, 400}));

    // The task bar minimises and brings back: the form follows.
    hb.changeState(w, WindowState::Minimized);
    EXPECT_EQ(form.windowState(), TWindowState::wsMinimized);
    hb.changeState(w, WindowState::Normal);
    EXPECT_EQ(form.windowState(), TWindowState::wsNormal);
    // Focusing a minimised form brings it back.
    form.setWindowState(TWindowState::wsMinimized);
    form.setFocus();
    EXPECT_EQ(form.windowState(), TWindowState::wsNormal);
    EXPECT_FALSE(hb.window(w)->minimized);
}

TEST_F(UiForms, AltF4ClosesTheWindow) {
    TForm form(nullptr);
    struct Closes {
        int calls = 0;
        // The action is left as it was passed in; for this form, which is not the main one, that
        // means hiding, as the last check shows.
        void close(TObject*, TCloseAction&) { ++calls; }
    } closes;
    form.onClose = {&closes, &Closes::close};
    form.show();
    app.processMessages();
    // F4 alone, Alt and another key: nothing.
    hb.pressKey(VK_F4);
    hb.keyDown(VK_MENU);
    hb.pressKey('X');
    hb.keyUp(VK_MENU);
    app.processMessages();
    EXPECT_EQ(closes.calls, 0);
    // Alt has to be down already when F4 arrives, and is released only afterwards.
    hb.keyDown(VK_MENU);
    hb.pressKey(VK_F4);
    hb.keyUp(VK_MENU);
    app.processMessages();
    EXPECT_EQ(closes.calls, 1);
    EXPECT_FALSE(form.visible());
}

TEST_F(UiForms, TheMainFormsWindowDestroyedByAnotherClientEndsTheRun) {
    TForm main(nullptr);
    TForm other(nullptr);
    app.setMainForm(&main);
    struct Closes {
        int calls = 0;
        void close(TObject*, TCloseAction& a) {
            ++calls;
            a = TCloseAction::caNone; // even a form that refuses to close
        }
    } mainCloses, otherCloses;
    main.onClose = {&mainCloses, &Closes::close};
    other.onClose = {&otherCloses, &Closes::close};
    main.show();
    other.show();
    app.processMessages();
    // Another window lost: that form is hidden and shows again with a new window.
    const NativeWindow first = other.nativeWindow();
    hb.loseWindow(first);
    EXPECT_FALSE(other.visible());
    EXPECT_EQ(other.nativeWindow(), 0u);
    // Losing the window is not a request to close, so a form other than the main one is not asked.
    EXPECT_EQ(otherCloses.calls, 0);
    other.show();
    app.processMessages();
    EXPECT_NE(other.nativeWindow(), 0u);
    EXPECT_TRUE(hb.window(other.nativeWindow())->visible);
    EXPECT_FALSE(app.terminated());

    struct Killer {
        backend::HeadlessBackend* hb;
        TForm* form;
        void tick(TObject*) { hb->loseWindow(form->nativeWindow()); }
    } killer{&hb, &main};
    TTimer t(nullptr);
    t.setInterval(100);
    t.setOnTimer({&killer, &Killer::tick});
    app.run();
    EXPECT_TRUE(app.terminated());
    // The handler is still called once, but its caNone cannot keep the program running, as the
    // window is already gone.
    EXPECT_EQ(mainCloses.calls, 1);
}

TEST_F(UiForms, TheProgramsIconGoesToEveryTopLevelWindow) {
    TForm before(nullptr);
    // This form has its window before the icon is set and the other one gets its window later, so
    // both ways for an icon to reach a window are covered.
    before.show();
    gfx::Bitmap icon(16, 16, gfx::PixelFormat::Bgra32);
    icon.setPixel(3, 4, 0x123456);
    app.setIcon(icon);
    TForm after(nullptr);
    after.show();
    for (const TForm* f : {&before, &after}) {
        const auto* w = hb.window(f->nativeWindow());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->icon.width(), 16);
        EXPECT_EQ(w->icon.pixel(3, 4), icon.pixel(3, 4));
    }
}

TEST_F(UiForms, ComponentsFreeWhatTheyOwnLastFirstAndNotify) {
    // A component hears of another one going after that one's own destructor ran: it may only
    // compare the pointer (here: look up a name kept aside).
    static std::map<const TComponent*, std::string> names;
    struct Logged : TComponent {
        // A local class cannot use the function's automatic variables, so the log is passed in by
        // reference, while the map of names is static and can be reached directly.
        std::vector<std::string>& log;
        std::string id;
        Logged(TComponent* owner, std::vector<std::string>& l, std::string loggedId)
            : TComponent(owner), log(l), id(std::move(loggedId)) {
            names[this] = id;
        }
        ~Logged() override { log.push_back("free " + id); }
        void notification(TComponent* c, TOperation op) override {
            if (op == TOperation::opRemove)
                log.push_back(id + " hears " + names[c]);
            TComponent::notification(c, op);
        }
    };
    std::vector<std::string> log;
    auto* owner = new Logged(nullptr, log, "owner");
    auto* first = new Logged(owner, log, "first");
    new Logged(owner, log, "second");
    auto* third = new Logged(owner, log, "third");
    auto* watcher = new Logged(nullptr, log, "watcher");
    // The watcher neither owns this component nor is owned with it, so it has to register to hear
    // of its end.
    first->freeNotification(watcher);
    // Deleting an owned component by hand takes it off the owner's list, so the owner does not
    // free it a second time.
    delete third;
    EXPECT_EQ(owner->componentCount(), 2);
    log.clear();
    delete owner;
    // The owner's own destructor body logs first, then its base class frees the rest from last to
    // first. By then the owner is no longer a Logged, so its notification() override is not
    // reached and no "owner hears" line appears.
    EXPECT_EQ(log, (std::vector<std::string>{"free owner", "free second", "free first",
                                             "watcher hears first"}));
    delete watcher;
}

TEST_F(UiForms, ClipboardHoldsTextOrAnImage) {
    TClipboard& cb = app.clipboard();
    cb.setAsText("copy to clipboard: é");
    EXPECT_EQ(cb.asText(), "copy to clipboard: é");
    EXPECT_TRUE(cb.hasFormat(CF_TEXT));
    EXPECT_FALSE(cb.hasFormat(CF_BITMAP));
    gfx::Bitmap img(3, 2, gfx::PixelFormat::Bgr24);
    img.setPixel(2, 1, 0x123456);
    cb.assign(img);
    EXPECT_FALSE(cb.hasFormat(CF_TEXT));
    // Asking for text while an image is held gives an empty string, not an error.
    EXPECT_EQ(cb.asText(), "");
    gfx::Bitmap back;
    ASSERT_TRUE(cb.getBitmap(back));
    EXPECT_EQ(back.pixel(2, 1), 0x123456);
    cb.clear();
    EXPECT_FALSE(cb.getBitmap(back));
}

} // namespace
} // namespace qv::plat::ui::ui_forms_test
