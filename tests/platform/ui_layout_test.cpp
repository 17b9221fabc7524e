#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_layout_test {
namespace {

constexpr int32_t kFace = 0xF0F0F0;   // clBtnFace
constexpr int32_t kShadow = 0xA0A0A0; // clBtnShadow

// A form that notes the size type of each WM_SIZE it gets.
struct SizedForm : TForm {
    std::vector<WPARAM> sizeTypes;
    SizedForm() : TForm(nullptr) {}
    void wndProc(TMessage& m) override {
        if (m.msg == WM_SIZE)
            sizeTypes.push_back(m.wParam);
        TForm::wndProc(m);
    }
};

struct UiLayout : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    SizedForm form;

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 400, 300);
    }
};

// A control that takes the focus and notes the characters it is given.
struct Field : TCustomControl {
    std::string name;
    std::string typed;
    LRESULT dialogCode = 0;
    Field(TWinControl* parent, std::string n, TRect bounds)
        : TCustomControl(parent), name(std::move(n)) {
        setParent(parent);
        setBoundsRect(bounds);
        tabStop = true;
    }
    void wndProc(TMessage& m) override {
        if (m.msg == WM_GETDLGCODE) {
            m.result = dialogCode;
            return;
        }
        TCustomControl::wndProc(m);
    }
    void keyPress(char32_t& key) override {
        typed.push_back(static_cast<char>(key));
        TCustomControl::keyPress(key);
    }
};

TEST_F(UiLayout, AlignmentAnchorsAndConstraintsFollowAParentResize) {
    struct Case {
        const char* name;
        TAlign align = TAlign::alNone;
        TAnchors anchors = akLeft | akTop;
        TSizeConstraints limits{};
        TRect before;
        TRect after; // once the form's client area went from 400 x 300 to 600 x 450
    };
    const Case cases[] = {
        {.name = "top",
         .align = TAlign::alTop,
         .before = {10, 10, 60, 40},
         .after = {0, 0, 600, 30}},
        {.name = "bottom",
         .align = TAlign::alBottom,
         .before = {10, 10, 60, 40},
         .after = {0, 420, 600, 450}},
        {.name = "left",
         .align = TAlign::alLeft,
         .before = {10, 10, 60, 40},
         .after = {0, 0, 50, 450}},
        {.name = "right",
         .align = TAlign::alRight,
         .before = {10, 10, 60, 40},
         .after = {550, 0, 600, 450}},
        {.name = "client",
         .align = TAlign::alClient,
         .before = {10, 10, 60, 40},
         .after = {0, 0, 600, 450}},
        {.name = "client within a maximum height",
         .align = TAlign::alClient,
         .limits = {.maxHeight = 200},
         .before = {10, 10, 60, 40},
         .after = {0, 0, 600, 200}},
        {.name = "anchored left and top stays",
         .before = {10, 10, 60, 40},
         .after = {10, 10, 60, 40}},
        {.name = "anchored right keeps its distance",
         .anchors = akTop | akRight,
         .before = {340, 10, 390, 40},
         .after = {540, 10, 590, 40}},
        {.name = "anchored bottom keeps its distance",
         .anchors = akLeft | akBottom,
         .before = {10, 260, 60, 290},
         .after = {10, 410, 60, 440}},
        {.name = "anchored left and right stretches",
         .anchors = akLeft | akTop | akRight,
         .before = {10, 10, 390, 40},
         .after = {10, 10, 590, 40}},
        {.name = "anchored on all sides stretches both ways",
         .anchors = akLeft | akTop | akRight | akBottom,
         .before = {10, 10, 390, 290},
         .after = {10, 10, 590, 440}},
        {.name = "stretching stops at the maximum width",
         .anchors = akLeft | akTop | akRight,
         .limits = {.maxWidth = 450},
         .before = {10, 10, 390, 40},
         .after = {10, 10, 460, 40}},
        {.name = "anchored nowhere keeps its centre's share",
         .anchors = 0,
         .before = {75, 60, 125, 90}, // centre (100, 75): a quarter of each side
         .after = {125, 97, 175, 127}},
    };
    form.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.setBounds(0, 0, 400, 300);
        auto* p = new TPanel(&form);
        p->setConstraints(c.limits);
        p->setBoundsRect(c.before);
        p->setAnchors(c.anchors);
        p->setParent(&form);
        p->setAlign(c.align);
        form.setBounds(0, 0, 600, 450);
        EXPECT_EQ(p->boundsRect(), c.after);
        // Shrunk back, it is where it was (aligned ones at the edge they keep to).
        form.setBounds(0, 0, 400, 300);
        if (c.align == TAlign::alNone) {
            EXPECT_EQ(p->boundsRect(), c.before);
        }
        delete p;
    }
}

TEST_F(UiLayout, AlignedControlsShareTheClientAreaInOrder) {
    struct Spec {
        const char* name;
        TAlign align;
        TRect bounds;
    };
    // Made in an order other than the layout's; those of one alignment are laid out by where
    // they are when they join (nearest to their edge first).
    const Spec specs[] = {
        {"client", TAlign::alClient, {0, 0, 10, 10}},
        {"right", TAlign::alRight, {300, 0, 360, 10}},
        {"left", TAlign::alLeft, {0, 0, 80, 10}},
        {"bottom", TAlign::alBottom, {0, 0, 10, 30}},
        {"top1", TAlign::alTop, {0, 0, 10, 40}},
        {"top2", TAlign::alTop, {0, 50, 10, 70}},
        {"hiddenTop", TAlign::alTop, {0, 5, 10, 105}},
    };
    std::vector<TPanel*> p;
    for (const Spec& s : specs) {
        p.push_back(new TPanel(&form));
        p.back()->setCaption(s.name);
        p.back()->setBoundsRect(s.bounds);
        p.back()->setVisible(std::string(s.name) != "hiddenTop");
        p.back()->setParent(&form);
        p.back()->setAlign(s.align);
    }
    auto bounds = [&](const char* name) {
        for (TPanel* q : p)
            if (q->caption() == name)
                return q->boundsRect();
        return TRect{};
    };
    form.show();
    form.setBounds(0, 0, 500, 400);
    EXPECT_EQ(bounds("top1"), (TRect{0, 0, 500, 40}));
    EXPECT_EQ(bounds("top2"), (TRect{0, 40, 500, 60}));
    EXPECT_EQ(bounds("bottom"), (TRect{0, 370, 500, 400}));
    EXPECT_EQ(bounds("left"), (TRect{0, 60, 80, 370}));
    EXPECT_EQ(bounds("right"), (TRect{440, 60, 500, 370}));
    EXPECT_EQ(bounds("client"), (TRect{80, 60, 440, 370}));

    // Showing the hidden top panel (it lies between the other two) and making the first one
    // taller lays the rest out again at once.
    p[6]->show();
    p[4]->setHeight(50);
    EXPECT_EQ(bounds("top1"), (TRect{0, 0, 500, 50}));
    EXPECT_EQ(bounds("hiddenTop"), (TRect{0, 50, 500, 150}));
    EXPECT_EQ(bounds("top2"), (TRect{0, 150, 500, 170}));
    EXPECT_EQ(bounds("client"), (TRect{80, 170, 440, 370}));

    // A removed control gives its room back; a form too small for its controls leaves the
    // last of them no room rather than a negative size.
    delete p[6];
    p.erase(p.begin() + 6);
    EXPECT_EQ(bounds("top2"), (TRect{0, 50, 500, 70}));
    form.setBounds(0, 0, 100, 60);
    EXPECT_EQ(bounds("client").width(), 0);
    EXPECT_GE(bounds("client").height(), 0);
    EXPECT_EQ(bounds("left").height(), 0);
}

TEST_F(UiLayout, AFormKeepsItsSizeWithinItsConstraints) {
    form.setConstraints({.minWidth = 200, .minHeight = 150, .maxWidth = 800, .maxHeight = 600});
    form.show();
    app.processMessages();
    form.setBounds(10, 10, 50, 50);
    EXPECT_EQ(form.boundsRect(), (TRect{10, 10, 210, 160}));
    // The window manager (or the user dragging the frame) cannot pass them either.
    hb.moveWindow(form.nativeWindow(), {10, 10, 1500, 1000});
    EXPECT_EQ(form.boundsRect(), (TRect{10, 10, 810, 610}));
    EXPECT_EQ(hb.window(form.nativeWindow())->rect, (TRect{10, 10, 810, 610}));
    // The window manager is told them, for the area inside the frame it draws.
    auto limits = [&] {
        const auto& p = hb.window(form.nativeWindow())->params;
        return std::vector<int32_t>{p.minWidth, p.minHeight, p.maxWidth, p.maxHeight};
    };
    EXPECT_EQ(limits(), (std::vector<int32_t>{200, 150, 800, 600}));
    form.setBorderStyle(TFormBorderStyle::bsSizeable);
    const TRect f = form.ncFrame();
    const int32_t across = f.left + f.right;
    const int32_t down = f.top + f.bottom;
    EXPECT_EQ(limits(), (std::vector<int32_t>{200 - across, 150 - down, 800 - across, 600 - down}));
    form.setConstraints({.maxWidth = 500});
    EXPECT_EQ(limits(), (std::vector<int32_t>{0, 0, 500 - across, 0}));
    EXPECT_EQ(form.width(), 500);
}

TEST_F(UiLayout, WindowStatesResizeAndLayOutTheForm) {
    auto* client = new TPanel(&form);
    client->setParent(&form);
    client->setAlign(TAlign::alClient);
    struct Sizes {
        std::vector<int32_t> widths;
        TForm* form;
        void resized(TObject*) { widths.push_back(form->clientWidth()); }
    } sizes{{}, &form};
    form.onResize = {&sizes, &Sizes::resized};
    form.setBounds(100, 100, 400, 300);
    form.show();
    app.processMessages();
    sizes.widths.clear();
    form.sizeTypes.clear();

    form.setWindowState(TWindowState::wsMaximized);
    const int32_t wide = hb.window(form.nativeWindow())->rect.width();
    EXPECT_EQ(wide, 1920);
    EXPECT_TRUE(hb.window(form.nativeWindow())->maximized);
    EXPECT_EQ(client->boundsRect(), form.clientRect());
    EXPECT_EQ(client->width(), wide);
    form.setWindowState(TWindowState::wsMinimized);
    EXPECT_TRUE(hb.window(form.nativeWindow())->minimized);
    form.setWindowState(TWindowState::wsNormal);
    EXPECT_EQ(form.windowState(), TWindowState::wsNormal);
    EXPECT_FALSE(hb.window(form.nativeWindow())->maximized);
    EXPECT_FALSE(hb.window(form.nativeWindow())->minimized);
    EXPECT_EQ(client->boundsRect(), (TRect{0, 0, 400, 300}));
    // Only real changes of size are reported: maximised, then back.
    EXPECT_EQ(sizes.widths, (std::vector<int32_t>{wide, 400}));
    EXPECT_EQ(form.sizeTypes, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_RESTORED}));

    // The window manager maximises and restores the form (moving the window as it goes).
    hb.changeState(form.nativeWindow(), WindowState::Maximized);
    EXPECT_EQ(form.windowState(), TWindowState::wsMaximized);
    hb.moveWindow(form.nativeWindow(), {0, 0, 1920, 1040});
    EXPECT_EQ(client->width(), 1920);
    hb.changeState(form.nativeWindow(), WindowState::Minimized);
    hb.changeState(form.nativeWindow(), WindowState::Normal);
    EXPECT_EQ(form.windowState(), TWindowState::wsMaximized) << "back from minimised";
    hb.changeState(form.nativeWindow(), WindowState::Normal);
    EXPECT_EQ(form.windowState(), TWindowState::wsNormal);
    hb.moveWindow(form.nativeWindow(), {100, 100, 500, 400});
    EXPECT_EQ(client->width(), 400);
    sizes.widths.clear();

    // The form's child shows at the new size in what the screen shows.
    client->setColor(0x3366CC);
    form.setWindowState(TWindowState::wsMaximized);
    app.processMessages();
    const gfx::Bitmap screen = hb.captureScreen();
    EXPECT_EQ(screen.pixel(wide - 5, 500), 0x3366CC);
}

TEST_F(UiLayout, BorderlessAndStayOnTopForms) {
    constexpr int32_t kRed = 0x0000FF;
    constexpr int32_t kBlue = 0xFF0000;
    // A borderless form is all client area, in an undecorated window.
    TForm& onTop = form;
    onTop.setBounds(100, 100, 200, 150);
    onTop.setColor(kRed);
    onTop.setFormStyle(TFormStyle::fsStayOnTop);
    onTop.show();
    EXPECT_EQ(onTop.clientRect(), (TRect{0, 0, 200, 150}));
    EXPECT_EQ(onTop.clientOrigin(), (TPoint{100, 100}));
    const auto* w = hb.window(onTop.nativeWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->params.popup);
    EXPECT_TRUE(w->params.topmost);
    EXPECT_EQ(w->rect, (TRect{100, 100, 300, 250}));

    // A decorated form shown later, and activated, stays below it.
    TForm other(nullptr);
    other.setBounds(150, 150, 300, 200);
    other.setColor(kBlue);
    other.show();
    app.processMessages();
    ASSERT_TRUE(other.active());
    EXPECT_FALSE(hb.window(other.nativeWindow())->params.popup);
    const TPoint overlap{200, 200};
    EXPECT_EQ(hb.captureScreen().pixel(overlap.x, overlap.y), kRed);
    other.bringToFront();
    app.processMessages();
    EXPECT_EQ(hb.captureScreen().pixel(overlap.x, overlap.y), kRed);

    // Made normal it can be covered; made stay-on-top again it comes up at once.
    onTop.setFormStyle(TFormStyle::fsNormal);
    other.bringToFront();
    app.processMessages();
    EXPECT_EQ(hb.captureScreen().pixel(overlap.x, overlap.y), kBlue);
    onTop.setFormStyle(TFormStyle::fsStayOnTop);
    app.processMessages();
    EXPECT_EQ(hb.captureScreen().pixel(overlap.x, overlap.y), kRed);
}

TEST_F(UiLayout, TabAndShiftTabGoRoundTheControlsThatCanTakeTheFocus) {
    auto* a = new Field(&form, "a", {10, 10, 60, 30});
    auto* box = new TPanel(&form);
    box->setParent(&form);
    box->setBounds(10, 40, 300, 100);
    auto* b = new Field(box, "b", {5, 5, 50, 25});
    auto* off = new Field(box, "off", {60, 5, 110, 25});
    off->setEnabled(false);
    auto* hidden = new Field(box, "hidden", {120, 5, 170, 25});
    hidden->hide();
    auto* c = new Field(box, "c", {180, 5, 230, 25});
    auto* noStop = new Field(&form, "noStop", {10, 150, 60, 170});
    noStop->tabStop = false;
    auto* d = new Field(&form, "d", {10, 180, 60, 200});
    // d comes before the panel in the cycle; c before b within the panel.
    d->setTabOrder(1);
    c->setTabOrder(0);
    EXPECT_EQ(a->tabOrder(), 0);
    EXPECT_EQ(box->tabOrder(), 2);
    EXPECT_EQ(form.tabOrder(), -1);

    form.show();
    app.processMessages();
    auto focusedName = [&]() -> std::string {
        auto* f = dynamic_cast<Field*>(app.findControl(app.getFocus()));
        return f ? f->name : "none";
    };
    // The first Tab stop has the focus when the form shows.
    EXPECT_EQ(focusedName(), "a");
    std::vector<std::string> forward;
    for (int i = 0; i < 5; ++i) {
        hb.pressKey(VK_TAB, "\t");
        app.processMessages();
        forward.push_back(focusedName());
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"d", "c", "b", "a", "d"}));
    std::vector<std::string> back;
    hb.keyDown(VK_SHIFT);
    for (int i = 0; i < 4; ++i) {
        hb.pressKey(VK_TAB, "\t");
        app.processMessages();
        back.push_back(focusedName());
    }
    hb.keyUp(VK_SHIFT);
    EXPECT_EQ(back, (std::vector<std::string>{"a", "b", "c", "d"}));
    // The Tab key never typed a tab into a control.
    for (Field* f : {a, b, c, d})
        EXPECT_EQ(f->typed, "") << f->name;

    // A disabled container takes its controls out of the cycle; a control that keeps Tab for
    // itself gets it as a character.
    box->setEnabled(false);
    hb.pressKey(VK_TAB, "\t");
    app.processMessages();
    EXPECT_EQ(focusedName(), "a");
    a->dialogCode = DLGC_WANTTAB;
    hb.pressKey(VK_TAB, "\t");
    app.processMessages();
    EXPECT_EQ(focusedName(), "a");
    EXPECT_EQ(a->typed, "\t");

    // setFocus and canFocus agree on what can take the focus.
    EXPECT_FALSE(b->canFocus());
    EXPECT_THROW(b->setFocus(), std::logic_error);
    EXPECT_FALSE(hidden->canFocus());
    EXPECT_TRUE(noStop->canFocus());
    noStop->setFocus();
    EXPECT_EQ(focusedName(), "noStop");
    EXPECT_EQ(form.activeControl(), noStop);
}

// The first Tab stop gets the focus when a form shows, not each time the form comes back from
// another: a form whose focused control went (a pop-out's box closed) keeps the focus itself once
// a dialog over it closes, so keys meant for the window are not typed into its first text box.
TEST_F(UiLayout, AFormWhoseFocusedControlWentKeepsTheFocusWhenItComesBack) {
    auto* first = new Field(&form, "first", {10, 10, 60, 30});
    auto* popOut = new Field(&form, "popOut", {10, 40, 60, 60});
    TForm dialog(nullptr);
    dialog.setBorderStyle(TFormBorderStyle::bsNone);
    dialog.setBounds(200, 100, 100, 80);
    auto* dialogField = new Field(&dialog, "dialogField", {5, 5, 90, 25});
    form.show();
    app.processMessages();
    ASSERT_EQ(app.getFocus(), first->handle());
    popOut->setFocus();
    popOut->hide();
    ASSERT_EQ(app.getFocus(), form.handle());

    dialog.show();
    app.processMessages();
    EXPECT_EQ(app.getFocus(), dialogField->handle());
    dialog.hide();
    app.processMessages();
    EXPECT_EQ(app.activeForm(), &form);
    EXPECT_EQ(app.getFocus(), form.handle());
    EXPECT_EQ(form.activeControl(), nullptr);
    // Tab still starts the cycle at the first stop.
    hb.pressKey(VK_TAB, "\t");
    app.processMessages();
    EXPECT_EQ(app.getFocus(), first->handle());

    // Shown again, the form starts at its first Tab stop again; and so does the dialog, whose
    // focused control went while it was hidden.
    popOut->show();
    popOut->setFocus();
    popOut->hide();
    form.hide();
    form.show();
    app.processMessages();
    EXPECT_EQ(app.getFocus(), first->handle());
    dialog.show();
    app.processMessages();
    EXPECT_EQ(app.getFocus(), dialogField->handle());
}

// A dialog: a field, OK (default), Cancel (cancel) and Retry.
struct Dialog {
    TForm form{nullptr};
    Field* field;
    TButton* ok;
    TButton* cancel;
    TButton* retry;
    Dialog() {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(300, 200, 300, 120);
        field = new Field(&form, "field", {10, 10, 290, 40});
        auto button = [&](const char* caption, int32_t result, int32_t left) {
            auto* b = new TButton(&form);
            b->setParent(&form);
            b->setCaption(caption);
            b->setBounds(left, 80, 75, 25);
            b->modalResult = result;
            return b;
        };
        retry = button("Retry", mrRetry, 50);
        ok = button("OK", mrOk, 130);
        cancel = button("Cancel", mrCancel, 210);
        ok->setDefault(true);
        cancel->cancel = true;
    }
    // The screen point inside a control.
    [[nodiscard]] TPoint at(const TControl* c) const {
        return c->clientToScreen({c->width() / 2, c->height() / 2});
    }
};

TEST_F(UiLayout, DefaultAndCancelButtonsEndAModalForm) {
    struct Case {
        const char* name;
        // Prepares the dialog before it is shown, then the input scripted inside its loop.
        void (*prepare)(Dialog&);
        void (*input)(backend::HeadlessBackend&, Dialog&);
        int32_t result;
        std::string typed;
    };
    auto none = [](Dialog&) {};
    const Case cases[] = {
        {"Enter presses the default button", none,
         [](backend::HeadlessBackend& input, Dialog&) { input.pressKey(VK_RETURN, "\r"); }, mrOk,
         ""},
        {"Esc presses the cancel button", none,
         [](backend::HeadlessBackend& input, Dialog&) { input.pressKey(VK_ESCAPE, "\x1b"); },
         mrCancel, ""},
        {"Enter presses the focused button rather than the default", none,
         [](backend::HeadlessBackend& input, Dialog& d) {
             d.retry->setFocus();
             input.pressKey(VK_RETURN, "\r");
         },
         mrRetry, ""},
        {"Space presses the focused button", none,
         [](backend::HeadlessBackend& input, Dialog&) {
             input.pressKey(VK_TAB, "\t"); // to Retry
             input.pressKey(VK_TAB, "\t"); // to OK
             input.pressKey(VK_TAB, "\t"); // to Cancel
             input.pressKey(VK_SPACE, " ");
         },
         mrCancel, ""},
        {"a click presses a button", none,
         [](backend::HeadlessBackend& input, Dialog& d) {
             const TPoint p = d.at(d.retry);
             input.click(p.x, p.y);
         },
         mrRetry, ""},
        {"a field that keeps every key gets Enter and Esc",
         [](Dialog& d) { d.field->dialogCode = DLGC_WANTALLKEYS; },
         [](backend::HeadlessBackend& input, Dialog& d) {
             input.pressKey(VK_RETURN, "\r");
             input.pressKey(VK_ESCAPE, "\x1b");
             const TPoint p = d.at(d.cancel);
             input.click(p.x, p.y);
         },
         mrCancel, "\r\x1b"},
        // Nothing takes Enter, so the focused field gets it as a character.
        {"a disabled default button does not take Enter",
         [](Dialog& d) { d.ok->setEnabled(false); },
         [](backend::HeadlessBackend& input, Dialog&) {
             input.pressKey(VK_RETURN, "\r");
             input.pressKey(VK_ESCAPE, "\x1b");
         },
         mrCancel, "\r"},
    };
    form.show();
    app.processMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d;
        c.prepare(d);
        hb.script([&] { c.input(hb, d); });
        EXPECT_EQ(d.form.showModal(), c.result);
        EXPECT_EQ(d.field->typed, c.typed);
        EXPECT_FALSE(d.form.visible());
        EXPECT_EQ(hb.scriptSteps(), 0u);
    }
}

TEST_F(UiLayout, TheButtonEnterPressesFollowsTheFocus) {
    Dialog d;
    d.form.show();
    app.processMessages();
    // The field has the focus: the default button is the one Enter presses.
    ASSERT_EQ(d.form.activeControl(), d.field);
    EXPECT_TRUE(d.ok->active());
    EXPECT_FALSE(d.retry->active());
    d.retry->setFocus();
    EXPECT_FALSE(d.ok->active());
    EXPECT_TRUE(d.retry->active());
    d.field->setFocus();
    EXPECT_TRUE(d.ok->active());
    EXPECT_FALSE(d.retry->active());
    // A focused button that is disabled or freed gives Enter back to the default button.
    d.cancel->setFocus();
    EXPECT_FALSE(d.ok->active());
    d.cancel->setEnabled(false);
    EXPECT_TRUE(d.ok->active());
    d.cancel->setEnabled(true);
    d.cancel->setFocus();
    EXPECT_FALSE(d.ok->active());
    delete d.cancel;
    d.cancel = nullptr;
    EXPECT_TRUE(d.ok->active());
    d.field->setFocus();

    // Held down, a button shows pushed in; let go outside it, it does not click.
    int clicks = 0;
    struct Count {
        int* n;
        void click(TObject*) { ++*n; }
    } count{&clicks};
    d.retry->onClick = {&count, &Count::click};
    const TPoint p = d.at(d.retry);
    hb.mouseMove(p.x, p.y);
    hb.mouseDown();
    app.processMessages();
    EXPECT_TRUE(d.retry->down());
    EXPECT_TRUE(d.retry->focused());
    hb.mouseMove(p.x + 200, p.y);
    app.processMessages();
    EXPECT_FALSE(d.retry->down());
    hb.mouseUp();
    app.processMessages();
    EXPECT_EQ(clicks, 0);
    d.retry->perform(BM_CLICK);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(d.form.modalResult(), mrRetry);
}

std::string goldenFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir =
        build ? std::filesystem::path(build) : std::filesystem::current_path();
    dir /= "golden";
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST_F(UiLayout, GoldenFormWithAlignedPanelsAndButtons) {
    constexpr int32_t kTop = 0x99CCFF;
    constexpr int32_t kLeft = 0xCC9966;
    constexpr int32_t kClient = 0xFFFFFF;
    auto panel = [&](TWinControl* parent, TAlign align, int32_t colour, const char* caption) {
        auto* p = new TPanel(&form);
        p->setParent(parent);
        p->setBevelOuter(TBevelCut::bvNone);
        p->setColor(colour);
        p->setCaption(caption);
        p->setAlign(align);
        return p;
    };
    form.setColor(kFace);
    form.setBounds(100, 100, 320, 200);
    TPanel* top = panel(&form, TAlign::alTop, kTop, "Title");
    top->setHeight(30);
    TPanel* bottom = panel(&form, TAlign::alBottom, kFace, "");
    bottom->setHeight(40);
    TPanel* left = panel(&form, TAlign::alLeft, kLeft, "");
    left->setWidth(60);
    panel(&form, TAlign::alClient, kClient, "");
    auto button = [&](const char* caption, int32_t x) {
        auto* b = new TButton(&form);
        b->setParent(bottom);
        b->setCaption(caption);
        b->setBounds(x, 8, 75, 25);
        b->setAnchors(akTop | akRight);
        return b;
    };
    TButton* ok = button("OK", 150);
    TButton* cancel = button("Cancel", 235);
    ok->setDefault(true);
    form.show();
    form.setActiveControl(cancel);
    app.processMessages();

    struct Size {
        const char* file;
        int32_t width;
        int32_t height;
    };
    for (const Size& s :
         {Size{"ui_layout_form.png", 320, 200}, Size{"ui_layout_form_wide.png", 480, 260}}) {
        SCOPED_TRACE(s.file);
        form.setBounds(100, 100, s.width, s.height);
        app.processMessages();
        gfx::Bitmap bm;
        ASSERT_TRUE(hb.capture(form, bm));
        ASSERT_TRUE(backend::HeadlessBackend::savePng(bm, goldenFolder() + "/" + s.file));
        ASSERT_EQ(bm.width(), s.width);
        // The panels where their alignment puts them.
        EXPECT_EQ(bm.pixel(s.width - 2, 1), kTop);
        EXPECT_EQ(bm.pixel(2, 35), kLeft);
        EXPECT_EQ(bm.pixel(2, s.height - 42), kLeft);
        EXPECT_EQ(bm.pixel(62, 35), kClient);
        EXPECT_EQ(bm.pixel(s.width - 2, s.height - 42), kClient);
        EXPECT_EQ(bm.pixel(2, s.height - 2), kFace);
        // The buttons keep their distance to the right edge.
        const int32_t cancelLeft = s.width - 320 + 235;
        const int32_t buttonTop = s.height - 40 + 8;
        EXPECT_EQ(cancel->clientOrigin().x - form.clientOrigin().x, cancelLeft);
        const TRect cancelBox = Bounds(cancelLeft, buttonTop, 75, 25);
        const TRect okBox = Bounds(cancelLeft - 85, buttonTop, 75, 25);
        // The focused Cancel button is the one Enter presses: a frame of two dark pixels and
        // the dotted focus rectangle; OK has the plain frame.
        EXPECT_EQ(bm.pixel(cancelBox.left, cancelBox.top), 0x000000);
        EXPECT_EQ(bm.pixel(cancelBox.left + 1, cancelBox.top + 1), 0x000000);
        EXPECT_EQ(bm.pixel(cancelBox.left + 3, cancelBox.top + 3), 0x000000);
        EXPECT_EQ(bm.pixel(cancelBox.left + 4, cancelBox.top + 3), kFace);
        EXPECT_EQ(bm.pixel(okBox.left, okBox.top), kShadow);
        EXPECT_EQ(bm.pixel(okBox.left + 1, okBox.top + 1), kFace);
        // Both captions are drawn inside, centred.
        for (const TRect& box : {okBox, cancelBox}) {
            // Inside the frames and the focus rectangle.
            TRect inside = box;
            inside.inflate(-5, -5);
            TRect ink{inside.right, inside.bottom, inside.left, inside.top};
            for (int32_t y = inside.top; y < inside.bottom; ++y)
                for (int32_t x = inside.left; x < inside.right; ++x)
                    if (bm.pixel(x, y) != kFace) {
                        ink = TRect::unite(ink.isEmpty() ? TRect{x, y, x + 1, y + 1} : ink,
                                           {x, y, x + 1, y + 1});
                    }
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_NEAR(ink.left + ink.right, inside.left + inside.right, 3);
            EXPECT_NEAR(ink.top + ink.bottom, inside.top + inside.bottom, 4);
        }
    }
    (void)ok;
}

} // namespace
} // namespace qv::plat::ui::ui_layout_test
