/*
 * Checks how pop-up windows open, close and share input with the form beneath them. popup() takes
 * screen coordinates, and the close handler receives the reason, which the fixture collects for
 * the tests to compare. The focused field records the key and mouse messages it gets, which shows
 * whether a pop-up swallowed an input or let it through. Input and activation are injected into
 * the backend and take effect once processMessages() has run, so the checks come after that call.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Popup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_popup_test {
namespace {

// A windowed control that notes the messages it gets.
struct Recorder : TCustomControl {
    std::vector<uint32_t> seen;
    explicit Recorder(TComponent* owner) : TCustomControl(owner) { tabStop = true; }
    void wndProc(TMessage& m) override {
        // Records the message first and then passes it on, so the control still behaves as usual.
        // Other messages are left out to keep the counts exact.
        if (m.msg == WM_KEYDOWN || m.msg == WM_CHAR || m.msg == WM_LBUTTONDOWN ||
            m.msg == WM_LBUTTONUP)
            seen.push_back(m.msg);
        TCustomControl::wndProc(m);
    }
    [[nodiscard]] int count(uint32_t msg) const {
        return static_cast<int>(std::count(seen.begin(), seen.end(), msg));
    }
};

struct Closes {
    // In the order of closing, for all pop-ups made by open() in a test; a test that closes
    // several in turn clears it in between.
    std::vector<TPopupCloseReason> reasons;
    void closed(TObject*, TPopupCloseReason r) { reasons.push_back(r); }
};

struct UiPopup : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    Recorder* field = nullptr;
    Closes closes;

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(100, 100, 400, 300);
        field = new Recorder(&form);
        field->setParent(&form);
        // On the screen the field covers 110 to 310 across and 110 to 134 down, which explains the
        // click positions in the tests and the pop-ups placed at 134.
        field->setBounds(10, 10, 200, 24);
        form.show();
        field->setFocus();
        app.processMessages();
    }

    // A pop-up owned by the field, below it.
    TPopupWindow* open(TControl* owner, const TRect& rect) {
        // The form is the component's owner and the control is merely linked to it. Freeing the
        // control therefore closes the pop-up but leaves the object there to be examined.
        auto* p = new TPopupWindow(&form);
        p->setOwnerControl(owner);
        p->onCloseUp = {&closes, &Closes::closed};
        p->popup(rect);
        app.processMessages();
        return p;
    }
};

TEST_F(UiPopup, ShowsOnTopWithoutTakingTheActivationOrTheFocus) {
    TPopupWindow* p = open(field, Bounds(110, 134, 200, 120));
    ASSERT_TRUE(p->isOpen());
    const auto* w = hb.window(p->nativeWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->params.popup);
    EXPECT_TRUE(w->params.noActivate);
    EXPECT_TRUE(w->params.topmost);
    EXPECT_EQ(w->rect, Bounds(110, 134, 200, 120));
    // The back of the stack is the topmost window.
    EXPECT_EQ(hb.stack().back(), p->nativeWindow());
    EXPECT_EQ(hb.activeWindow(), form.nativeWindow());
    EXPECT_EQ(app.getFocus(), field->handle());
    EXPECT_TRUE(form.active());

    // Placed partly off the monitor, it is moved onto it whole.
    p->popup(Bounds(1900, 1060, 200, 120));
    // On a monitor of 1920 by 1080, a right edge at 2100 and a bottom edge at 1180 are pulled
    // back, so the corner moves from 1900, 1060 to 1720, 960 and the size stays the same.
    EXPECT_EQ(p->boundsRect(), Bounds(1920 - 200, 1080 - 120, 200, 120));
}

TEST_F(UiPopup, EscClosesItAndReachesNoOneWhileOtherKeysGoToTheFocus) {
    TPopupWindow* p = open(field, Bounds(110, 134, 200, 120));
    hb.pressKey('A', "a");
    app.processMessages();
    EXPECT_TRUE(p->isOpen());
    // The letter arrives as a key press and as a character, one of each, although a pop-up is
    // open.
    EXPECT_EQ(field->count(WM_KEYDOWN), 1);
    EXPECT_EQ(field->count(WM_CHAR), 1);

    hb.pressKey(VK_ESCAPE);
    app.processMessages();
    EXPECT_FALSE(p->isOpen());
    EXPECT_FALSE(hb.window(p->nativeWindow())->visible);
    EXPECT_EQ(closes.reasons, std::vector{TPopupCloseReason::Escape});
    EXPECT_EQ(field->count(WM_KEYDOWN), 1) << "the Esc that closed it went on";

    // Closed, it takes nothing: the next Esc is the field's.
    hb.pressKey(VK_ESCAPE);
    app.processMessages();
    EXPECT_EQ(field->count(WM_KEYDOWN), 2);
    EXPECT_EQ(closes.reasons.size(), 1u);
}

TEST_F(UiPopup, AClickOutsideClosesItAndGoesOnOnlyWhenAsked) {
    struct Row {
        const char* name;
        bool pass;
        int pressesSeen;
    };
    const Row rows[] = {{"swallowed", false, 0}, {"passed on", true, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The field and the list of reasons outlive a row, so both start empty for the next one.
        field->seen.clear();
        closes.reasons.clear();
        TPopupWindow* p = open(field, Bounds(300, 200, 100, 80));
        // Set while the pop-up is already open: the flag matters when the click arrives.
        p->passOutsideClick = row.pass;
        // A click inside keeps it open.
        hb.click(350, 240);
        app.processMessages();
        EXPECT_TRUE(p->isOpen());
        // A click on the field, outside the pop-up, closes it.
        hb.click(150, 120);
        app.processMessages();
        EXPECT_FALSE(p->isOpen());
        EXPECT_EQ(closes.reasons, std::vector{TPopupCloseReason::OutsideClick});
        EXPECT_EQ(field->count(WM_LBUTTONDOWN), row.pressesSeen);
        delete p;
    }
}

TEST_F(UiPopup, OneOpenedAboveAnotherClosesFirst) {
    TPopupWindow* lower = open(field, Bounds(300, 200, 100, 80));
    TPopupWindow* upper = open(field, Bounds(400, 220, 100, 80));
    EXPECT_EQ(TPopupWindow::topmost(), upper);
    // A click on the lower one closes the upper one only; Esc then closes the lower one.
    hb.click(320, 210);
    app.processMessages();
    EXPECT_FALSE(upper->isOpen());
    EXPECT_TRUE(lower->isOpen());
    hb.pressKey(VK_ESCAPE);
    app.processMessages();
    EXPECT_FALSE(lower->isOpen());
    // Closing the lower one closes the upper one too, upper first.
    lower->popup(Bounds(300, 200, 100, 80));
    upper->popup(Bounds(400, 220, 100, 80));
    closes.reasons.clear();
    std::vector<TObject*> order;
    struct Order {
        std::vector<TObject*>* order;
        void closed(TObject* s, TPopupCloseReason) { order->push_back(s); }
    } note{&order};
    // Replaces the handlers set by open(), since the reasons alone would not tell which pop-up
    // closed first.
    lower->onCloseUp = {&note, &Order::closed};
    upper->onCloseUp = {&note, &Order::closed};
    lower->closeUp();
    EXPECT_EQ(order, (std::vector<TObject*>{upper, lower}));
    EXPECT_EQ(TPopupWindow::topmost(), nullptr);
}

TEST_F(UiPopup, FreeingTheOwnerClosesItAtOnceAndTellsNoOne) {
    // The handler belongs to the owner: it must never run once the owner is going.
    struct Owner : Recorder {
        int closed = 0;
        using Recorder::Recorder;
        void onClose(TObject*, TPopupCloseReason) { ++closed; }
    };
    auto* owner = new Owner(&form);
    owner->setParent(&form);
    owner->setBounds(10, 50, 100, 24);
    // Both pop-ups have the same owner control, so freeing it has to close the two of them.
    TPopupWindow* p = open(owner, Bounds(110, 174, 200, 120));
    TPopupWindow* sub = open(owner, Bounds(310, 174, 200, 120));
    p->onCloseUp = {owner, &Owner::onClose};
    sub->onCloseUp = {owner, &Owner::onClose};
    delete owner;
    // No messages are handled between the delete and these checks, so the closing must happen
    // during the delete itself.
    EXPECT_FALSE(p->isOpen());
    EXPECT_FALSE(sub->isOpen());
    EXPECT_EQ(p->ownerControl(), nullptr);
    EXPECT_FALSE(hb.window(p->nativeWindow())->visible);
    EXPECT_EQ(TPopupWindow::topmost(), nullptr);
    // Input afterwards goes where it would without the pop-up (ASan reports any use of the
    // freed owner).
    hb.pressKey(VK_ESCAPE);
    hb.click(150, 120);
    app.processMessages();
    // The focus stayed on the field throughout, so with the pop-ups gone it gets both the Esc and
    // the click.
    EXPECT_EQ(field->count(WM_KEYDOWN), 1);
    EXPECT_EQ(field->count(WM_LBUTTONDOWN), 1);
}

TEST_F(UiPopup, TheFormLosingTheKeyboardClosesEveryPopup) {
    TForm other(nullptr);
    other.setBounds(600, 500, 200, 100);
    other.show();
    // The other form was shown last, so the first one is activated again. The pop-ups must open
    // over an active form for the later loss to mean anything.
    hb.activate(form.nativeWindow());
    app.processMessages();
    ASSERT_TRUE(form.active());
    TPopupWindow* lower = open(field, Bounds(300, 200, 100, 80));
    TPopupWindow* upper = open(field, Bounds(400, 220, 100, 80));
    // The window manager gives the keyboard to another window.
    hb.activate(other.nativeWindow());
    app.processMessages();
    EXPECT_FALSE(lower->isOpen());
    EXPECT_FALSE(upper->isOpen());
    // One entry for each pop-up, both with the same reason, so neither was closed as a mere side
    // effect under another one.
    EXPECT_EQ(closes.reasons,
              (std::vector{TPopupCloseReason::Deactivate, TPopupCloseReason::Deactivate}));
}

} // namespace
} // namespace qv::plat::ui::ui_popup_test
