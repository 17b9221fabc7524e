/*
 * Runs popup menus through a headless backend and checks choosing, keyboard and pointer movement,
 * owner drawing, placement, refusal of bad handles and early endings. Tracking a menu does not
 * return until the menu closes, so a test first queues its input and checks as script steps, which
 * run while the menu is open, and then calls the tracking function. The fixture builds a form, a
 * control that the menu is tracked for and a two-level menu. Form and control record messages they
 * get, and tests compare these records with the tracking result.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Timer.h"

#include "support/BitmapInk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::plat::ui::ui_menu_test {
namespace {

using gfx::RGB;

// Commands of the test menu.
enum : uintptr_t {
    // These ids are what tracking returns and what WM_COMMAND carries. The rectangle helpers take
    // zero-based positions instead, so Save is id 102 but position 2.
    idOpen = 101,
    idSave = 102,
    idQuit = 103,
    idNew = 201,
    idRecent = 202,
    idClose = 203,
    idEdit = 301
};

// A form and a control on it that note the menu messages they get; the control draws
// owner-drawn items in the colour that their item data names.
struct RecForm : TForm {
    std::vector<uint32_t> seen;
    using TForm::TForm;
    void wndProc(TMessage& m) override {
        if (m.msg == WM_ENTERMENULOOP || m.msg == WM_EXITMENULOOP || m.msg == WM_KEYDOWN ||
            m.msg == WM_MOUSEWHEEL)
            seen.push_back(m.msg);
        TForm::wndProc(m);
    }
};

struct Draw {
    uint32_t itemID;
    uint32_t action;
    uint32_t state;
    TRect rect;
};

struct Owner : TCustomControl {
    std::vector<uint32_t> seen;
    std::vector<WPARAM> commands;
    std::vector<Draw> draws;
    int clicks = 0;
    using TCustomControl::TCustomControl;
    void wndProc(TMessage& m) override {
        switch (m.msg) {
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
            seen.push_back(m.msg);
            // A wParam of 1 marks a loop started for a popup menu rather than for a menu bar.
            EXPECT_EQ(m.wParam, 1u);
            return;
        case WM_COMMAND:
            commands.push_back(m.wParam);
            return;
        case WM_LBUTTONDOWN:
            // Counted and then passed on to the base class, unlike the cases that return here. A
            // count above zero while a menu is open would mean that a click went through it.
            ++clicks;
            break;
        case WM_MEASUREITEM: {
            seen.push_back(m.msg);
            auto* mis = reinterpret_cast<TMeasureItemStruct*>(m.lParam);
            EXPECT_EQ(mis->CtlType, ODT_MENU);
            // Item data: the width in the low 16 bits, the height above.
            mis->itemWidth = static_cast<uint32_t>(mis->itemData & 0xFFFF);
            // For example, (20 << 16) | 100 asks for an item 100 wide and 20 high.
            mis->itemHeight = static_cast<uint32_t>(mis->itemData >> 16);
            return;
        }
        case WM_DRAWITEM: {
            seen.push_back(m.msg);
            auto* dis = reinterpret_cast<TDrawItemStruct*>(m.lParam);
            draws.push_back({dis->itemID, dis->itemAction, dis->itemState, dis->rcItem});
            gfx::Canvas c(dis->hDC);
            // The colour depends on the selected state alone: blue when selected, green otherwise.
            // The pixel checks on the captured screen rely on these two values.
            c.brush().setColor((dis->itemState & ODS_SELECTED) ? RGB(0, 0, 200) : RGB(0, 160, 0));
            c.fillRect(dis->rcItem);
            return;
        }
        default:
            break;
        }
        TCustomControl::wndProc(m);
    }
};

struct UiMenu : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    RecForm form{nullptr};
    Owner* owner = nullptr;
    HMENU root = 0;
    HMENU file = 0;

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(100, 100, 500, 400);
        owner = new Owner(&form);
        owner->setParent(&form);
        // The control covers the whole form, so a click inside the form that misses the menu lands
        // on the control.
        owner->setBounds(0, 0, 500, 400);
        form.show();
        app.processMessages();
        // &File > (&New, -, &Recent (greyed), &Close); &Open; &Save; -; &Quit (greyed); &Edit
        file = createPopupMenu();
        appendMenu(file, MF_STRING, idNew, "&New\tCtrl+N");
        appendMenu(file, MF_SEPARATOR, 0);
        appendMenu(file, MF_GRAYED, idRecent, "&Recent");
        appendMenu(file, MF_STRING, idClose, "&Close");
        root = createPopupMenu();
        appendMenu(root, MF_POPUP, file, "&File");
        appendMenu(root, MF_STRING, idOpen, "&Open");
        appendMenu(root, MF_CHECKED, idSave, "&Save");
        appendMenu(root, MF_SEPARATOR, 0);
        appendMenu(root, MF_GRAYED, idQuit, "&Quit");
        appendMenu(root, MF_STRING, idEdit, "&Edit");
    }
    void TearDown() override { destroyMenu(root); }

    // Blocks until the menu closes, so the steps that close it must be queued before the call. A
    // menu of 0 stands for the root menu.
    int32_t track(uint32_t flags = TPM_RETURNCMD, HMENU menu = 0) {
        return trackPopupMenu(menu ? menu : root, flags, 200, 150, owner->handle());
    }
    // The centre of a shown item on the screen.
    static TPoint centre(HMENU menu, uint32_t item) {
        TRect r;
        // The position counts separators too. This has to run inside a script step, since a menu
        // that is not shown has no item rectangle.
        EXPECT_TRUE(getMenuItemRect(menu, item, r)) << "item " << item << " is not shown";
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void clickAt(HMENU menu, uint32_t item) {
        // Captures by value, because the step runs after this function has returned. The point is
        // worked out in the step itself, when the menu is there to be measured.
        hb.script([=, this] {
            const TPoint p = centre(menu, item);
            hb.click(p.x, p.y);
        });
    }
    void keys(std::initializer_list<uint16_t> vks) {
        for (uint16_t vk : vks)
            hb.script([=, this] {
                // Letter key codes equal the capital ASCII letters, so adding 32 gives the small
                // letter: 'F' is 70 and 102 is 'f'. Other keys are sent without text.
                const bool letter = vk >= 'A' && vk <= 'Z';
                const char text[2] = {static_cast<char>(vk + 32), 0};
                hb.pressKey(vk, letter ? std::string_view(text, 1) : std::string_view());
            });
    }
};

TEST_F(UiMenu, AClickOnAnItemChoosesItAndOnlyEnabledItemsCanBeChosen) {
    struct Row {
        const char* name;
        uint32_t flags;
        int32_t result;
        std::vector<WPARAM> commands;
    };
    // With TPM_RETURNCMD the id comes back as the result and the owner gets no WM_COMMAND. Without
    // it the result is just 1 and the id arrives as a message.
    const Row rows[] = {
        {.name = "command returned", .flags = TPM_RETURNCMD, .result = idSave, .commands = {}},
        {.name = "command posted", .flags = 0, .result = 1, .commands = {idSave}},
    };
    // A list of the program's own hears every loop's start and end, with the owner.
    struct List : TPopupList {
        std::vector<std::pair<uint32_t, HWND>>* heard;
        explicit List(std::vector<std::pair<uint32_t, HWND>>* h) : heard(h) {}
        void wndProc(TMessage& m, HWND owningWindow) override {
            heard->push_back({m.msg, owningWindow});
            TPopupList::wndProc(m, owningWindow);
        }
    };
    std::vector<std::pair<uint32_t, HWND>> heard;
    setPopupList(std::make_unique<List>(&heard));
    // Takes the custom list out on leaving the test, also after a failed assertion. It is declared
    // after heard, so it runs before the vector that the list points to is destroyed.
    struct Restore {
        ~Restore() { setPopupList(nullptr); }
    } restore;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        heard.clear();
        owner->seen.clear();
        owner->commands.clear();
        form.seen.clear();
        // The separator and the greyed item do nothing; Save is chosen.
        clickAt(root, 3);
        clickAt(root, 4);
        hb.script([&] { EXPECT_EQ(trackedMenu(), root) << "still open"; });
        clickAt(root, 2);
        EXPECT_EQ(track(row.flags), row.result);
        EXPECT_EQ(trackedMenu(), 0u);
        EXPECT_EQ(TPopupWindow::topmost(), nullptr);
        // A posted command waits in the queue, so the messages have to be processed before the
        // owner's record is compared.
        app.processMessages();
        EXPECT_EQ(owner->commands, row.commands);
        EXPECT_EQ(owner->seen, (std::vector<uint32_t>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));
        EXPECT_EQ(form.seen, (std::vector<uint32_t>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));
        EXPECT_EQ(owner->clicks, 0) << "no click went through the menu";
        // Nothing is left in the script, so the menu stayed open until the last queued step had
        // run.
        EXPECT_EQ(hb.scriptSteps(), 0u);
        EXPECT_EQ(heard,
                  (std::vector<std::pair<uint32_t, HWND>>{{WM_ENTERMENULOOP, owner->handle()},
                                                          {WM_EXITMENULOOP, owner->handle()}}));
    }
}

TEST_F(UiMenu, ThePointerOpensASubMenuByRestingOnItsItem) {
    hb.script([&] {
        const TPoint p = centre(root, 0);
        hb.mouseMove(p.x, p.y);
    });
    // Before the delay nothing opens; after it the sub-menu lies beside the item.
    hb.script(
        [&] {
            TRect r;
            // A failing rectangle query is how the test sees that the sub-menu is not open yet.
            EXPECT_FALSE(getMenuItemRect(file, 0, r));
        },
        100);
    hb.script(
        [&] {
            TRect item;
            TRect sub;
            ASSERT_TRUE(getMenuItemRect(root, 0, item));
            ASSERT_TRUE(getMenuItemRect(file, 0, sub));
            EXPECT_EQ(sub.top, item.top);
            EXPECT_GE(sub.left, item.right - 2);
            const TPoint p = centre(file, 3);
            hb.click(p.x, p.y);
        },
        400);
    EXPECT_EQ(track(), idClose);
}

TEST_F(UiMenu, KeysMoveOverSeparatorsAndGreyedItemsAndThroughSubMenus) {
    const uint16_t esc = VK_ESCAPE;
    struct Row {
        const char* name;
        std::vector<uint16_t> keys;
        int32_t result;
    };
    // Down stops at positions 0, 1 and 2, then jumps over the separator at 3 and the greyed Quit
    // at 4 to Edit at 5. With nothing selected yet, Up starts from the far end and lands on Edit
    // as well. Opening the sub-menu by key selects New, and the next Down skips positions 1 and 2
    // there and reaches Close.
    const Row rows[] = {
        {"down, right, down, enter", {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, idClose},
        {"up wraps to the last enabled item", {VK_UP, VK_RETURN}, idEdit},
        {"down passes the separator and the greyed item",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         idEdit},
        {"left closes the sub-menu", {VK_DOWN, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}, idOpen},
        {"esc closes the sub-menu first", {VK_DOWN, VK_RETURN, esc, VK_UP, VK_RETURN}, idEdit},
        {"accelerators through the sub-menu", {'F', 'C'}, idClose},
        {"a greyed item's accelerator does nothing", {'Q', 'S'}, idSave},
        {"esc on the top menu cancels", {VK_DOWN, esc}, 0},
        {"esc in a sub-menu then on the top menu", {'F', esc, esc}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row also turns the wheel once, ahead of its keys, so that the counts after the loop
        // cover the wheel too.
        hb.script([&] { hb.wheel(-1); });
        for (uint16_t vk : row.keys)
            keys({vk});
        owner->seen.clear();
        EXPECT_EQ(track(), row.result);
        EXPECT_EQ(hb.scriptSteps(), 0u);
        EXPECT_EQ(TPopupWindow::topmost(), nullptr);
        EXPECT_EQ(owner->seen, (std::vector<uint32_t>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));
    }
    // No key and no turn of the wheel reached the focus (the form) while the menu was open;
    // afterwards they do.
    ASSERT_EQ(app.getFocus(), form.handle());
    // form.seen is not cleared between the rows, so a single key that slipped through in any of
    // them would show here.
    EXPECT_EQ(std::count(form.seen.begin(), form.seen.end(), WM_KEYDOWN), 0);
    EXPECT_EQ(std::count(form.seen.begin(), form.seen.end(), WM_MOUSEWHEEL), 0);
    hb.pressKey(VK_ESCAPE);
    hb.wheel(-1);
    app.processMessages();
    EXPECT_EQ(std::count(form.seen.begin(), form.seen.end(), WM_KEYDOWN), 1);
    EXPECT_EQ(std::count(form.seen.begin(), form.seen.end(), WM_MOUSEWHEEL), 1);
}

TEST_F(UiMenu, AClickOutsideCancelsAndIsLeftForTheWindowUnderThePointer) {
    // The point lies on the form, which spans 100 to 600 across and 100 to 500 down, but left of
    // the menu opened at x = 200.
    hb.script([&] { hb.click(120, 380); });
    EXPECT_EQ(track(), 0);
    // Tracking ends with the click still queued; processing the messages then delivers it to the
    // control as an ordinary press.
    EXPECT_EQ(owner->clicks, 0);
    app.processMessages();
    EXPECT_EQ(owner->clicks, 1);
    EXPECT_EQ(app.getCapture(), 0u);
}

TEST_F(UiMenu, OwnerDrawnItemsAreMeasuredAndDrawnInTheirRectanglesWithTheirStates) {
    const HMENU od = createPopupMenu();
    appendMenuOwnerDrawn(od, 0, 11, (20u << 16) | 100u);
    appendMenuOwnerDrawn(od, MF_CHECKED, 12, (24u << 16) | 140u);
    appendMenuOwnerDrawn(od, MF_GRAYED, 13, (18u << 16) | 80u);
    std::vector<Draw> firstPaint;
    TRect shown;
    // Each step looks at what the step before it caused and then sends the next key. Clearing
    // draws in between keeps the repaints of one key apart from those of another.
    hb.script([&] {
        firstPaint = owner->draws;
        owner->draws.clear();
        ASSERT_TRUE(getMenuItemRect(od, 0, shown));
        hb.pressKey(VK_DOWN);
    });
    std::vector<Draw> afterDown;
    gfx::Bitmap shot;
    hb.script([&] {
        afterDown = owner->draws;
        owner->draws.clear();
        // Taken before the second Down, so the first item is the selected one in the picture.
        shot = hb.captureScreen();
        hb.pressKey(VK_DOWN);
    });
    std::vector<Draw> afterSecondDown;
    hb.script([&] {
        afterSecondDown = owner->draws;
        hb.pressKey(VK_ESCAPE);
    });
    EXPECT_EQ(trackPopupMenu(od, TPM_RETURNCMD, 200, 150, owner->handle()), 0);
    // Measured before anything is drawn; each item as wide as the widest and as high as asked,
    // stacked.
    ASSERT_GE(owner->seen.size(), 4u);
    EXPECT_EQ(owner->seen[0], WM_ENTERMENULOOP);
    EXPECT_EQ(owner->seen[1], WM_MEASUREITEM);
    EXPECT_EQ(owner->seen.back(), WM_EXITMENULOOP);
    // Requested widths of 100, 140 and 80 give a common 140. The edges add up from a margin of 2:
    // 2 + 20 = 22, 22 + 24 = 46, 46 + 18 = 64.
    const TRect rects[] = {{0, 2, 140, 22}, {0, 22, 140, 46}, {0, 46, 140, 64}};
    ASSERT_EQ(firstPaint.size(), 3u);
    const uint32_t states[] = {0, ODS_CHECKED, ODS_GRAYED};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(firstPaint[i].itemID, 11 + i);
        EXPECT_EQ(firstPaint[i].action, ODA_DRAWENTIRE);
        EXPECT_EQ(firstPaint[i].state, states[i]);
        EXPECT_EQ(firstPaint[i].rect, rects[i]);
    }
    // Down selects the first item: only it is drawn again, as a change of selection.
    ASSERT_EQ(afterDown.size(), 1u);
    EXPECT_EQ(afterDown[0].itemID, 11u);
    EXPECT_EQ(afterDown[0].action, ODA_SELECT);
    EXPECT_EQ(afterDown[0].state, ODS_SELECTED);
    // The second Down moves the selection to the checked item.
    ASSERT_EQ(afterSecondDown.size(), 2u);
    // Two items change: 11 loses the selection and goes back to state 0, while 12 gains it and
    // keeps its check mark.
    for (const Draw& d : afterSecondDown) {
        EXPECT_EQ(d.action, ODA_SELECT);
        EXPECT_EQ(d.state, d.itemID == 11 ? 0u : ODS_SELECTED | ODS_CHECKED) << d.itemID;
    }
    // What the owner drew landed in the item's place on the screen.
    EXPECT_EQ(shown.width(), 140);
    EXPECT_EQ(shot.pixel(shown.left + 5, shown.top + 5), RGB(0, 0, 200));
    EXPECT_EQ(shot.pixel(shown.left + 5, shown.bottom + 5), RGB(0, 160, 0));
    EXPECT_NE(shot.pixel(shown.right, shown.top + 5), RGB(0, 0, 200));
    destroyMenu(od);
}

TEST_F(UiMenu, FreeingTheOwnerClosesTheMenuAndAnswersNone) {
    // The handle is taken while the control still exists; the second step deletes the control in
    // the middle of tracking.
    const HWND h = owner->handle();
    hb.script([&] { hb.pressKey(VK_DOWN); });
    hb.script([&] {
        delete owner;
        owner = nullptr;
    });
    EXPECT_EQ(trackPopupMenu(root, TPM_RETURNCMD, 200, 150, h), 0);
    EXPECT_EQ(TPopupWindow::topmost(), nullptr);
    EXPECT_EQ(app.getCapture(), 0u);
    // Input afterwards reaches the form as if there had been no menu.
    hb.click(150, 120);
    hb.pressKey(VK_ESCAPE);
    app.processMessages();
}

TEST_F(UiMenu, AMenuTrackedInsideAModalLoopReturnsBeforeTheLoopEnds) {
    std::vector<std::string> log;
    TForm dialog(nullptr);
    dialog.setBorderStyle(TFormBorderStyle::bsNone);
    dialog.setBounds(150, 150, 300, 200);
    auto* inDialog = new Owner(&dialog);
    inDialog->setParent(&dialog);
    inDialog->setBounds(0, 0, 300, 200);
    struct Timers {
        std::vector<std::string>* log;
        TForm* dialog;
        Owner* target;
        HMENU menu;
        TTimer* open;
        TTimer* end;
        void onOpen(TObject*) {
            // Switched off first, since tracking blocks inside this handler and the timer could
            // otherwise fire again and try to open a second menu.
            open->setEnabled(false);
            // Has to come before the tracking call: no script step is queued to close the menu, so
            // the end timer firing inside the menu loop is what ends it.
            end->setEnabled(true);
            const int32_t r = trackPopupMenu(menu, TPM_RETURNCMD, 200, 200, target->handle());
            log->push_back("menu answered " + std::to_string(r));
        }
        void onEnd(TObject*) {
            end->setEnabled(false);
            log->push_back("modal result set");
            // Ends the modal loop, and with it the menu, which answers 0. The tracking call
            // returns first because it sits deeper in the call stack, and that gives the log its
            // order.
            dialog->setModalResult(mrOk);
        }
    } t{&log, &dialog, inDialog, root, new TTimer(&dialog), new TTimer(&dialog)};
    t.open->setInterval(50);
    t.open->setOnTimer({&t, &Timers::onOpen});
    // Starts switched off, so that its interval of 200 counts from the opening of the menu.
    t.end->setEnabled(false);
    t.end->setInterval(200);
    t.end->setOnTimer({&t, &Timers::onEnd});
    const int32_t result = dialog.showModal();
    log.push_back("modal loop answered " + std::to_string(result));
    EXPECT_EQ(log, (std::vector<std::string>{"modal result set", "menu answered 0",
                                             "modal loop answered " + std::to_string(mrOk)}));
    EXPECT_EQ(trackedMenu(), 0u);
}

TEST_F(UiMenu, AnOpenMenuWithASubMenuLooksAsDrawn) {
    gfx::Bitmap shot;
    TRect rootBox;
    TRect subBox;
    TRect fileItem;
    TRect newItem;
    TRect saveItem;
    TRect separator;
    // F opens the File sub-menu with New selected. Closing takes one Escape per level: the first
    // is sent at the end of the step below, the second is queued after it.
    keys({'F'});
    hb.script([&] {
        ASSERT_TRUE(getMenuItemRect(root, 0, fileItem));
        ASSERT_TRUE(getMenuItemRect(root, 2, saveItem));
        ASSERT_TRUE(getMenuItemRect(file, 0, newItem));
        ASSERT_TRUE(getMenuItemRect(file, 1, separator));
        // Joins the first and last item rectangles into one box around the items of each menu.
        for (HMENU m : {root, file}) {
            TRect first;
            TRect last;
            ASSERT_TRUE(getMenuItemRect(m, 0, first));
            ASSERT_TRUE(getMenuItemRect(m, static_cast<uint32_t>(getMenuItemCount(m) - 1), last));
            (m == root ? rootBox : subBox) = TRect{first.left, first.top, last.right, last.bottom};
        }
        shot = hb.captureScreen();
        hb.pressKey(VK_ESCAPE);
    });
    keys({VK_ESCAPE});
    EXPECT_EQ(track(), 0);
    ASSERT_FALSE(shot.empty());
    // The picture is stored under the build directory, or under the current one if the variable is
    // not set. It is not compared with a stored image here; the checks below read pixels instead.
    const char* build = std::getenv("QV_BUILD_DIR");
    const std::filesystem::path dir = std::filesystem::path(build ? build : ".") / "golden";
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_TRUE(backend::HeadlessBackend::savePng(shot, (dir / "popup_menu.png").string(), &error))
        << error;

    const int32_t highlight = colorToRGB(clHighlight);
    const int32_t menu = colorToRGB(clMenu);
    // The sub-menu opens beside the File item, which stays selected, with its first item
    // selected by the key.
    EXPECT_GE(subBox.left, rootBox.right - 2);
    EXPECT_EQ(subBox.top, fileItem.top);
    EXPECT_EQ(shot.pixel(fileItem.left + 3, fileItem.top + 3), highlight);
    EXPECT_EQ(shot.pixel(newItem.left + 3, newItem.top + 3), highlight);
    EXPECT_EQ(shot.pixel(saveItem.left + 3, saveItem.top + 3), menu);
    // Each caption has ink in its item, light on the selection and dark elsewhere; the check
    // mark of Save lies in the check column; the arrow of File at its right end.
    auto boxOf = [&](const TRect& r, auto keep) {
        // Copies the region into a bitmap of its own, so the box comes back relative to that
        // region: limits such as 20 and 30 below count from the item's left edge.
        gfx::Bitmap part(r.width(), r.height(), gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x)
                part.setPixel(x, y, shot.pixel(r.left + x, r.top + y));
        return test::pixelBox(part, keep);
    };
    const auto dark = [](int32_t c) { return (c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60; };
    const auto light = [](int32_t c) { return c == 0xFFFFFF; };
    // File and New are selected and so searched for white, while Save is not and is searched for
    // dark ink. In File nothing white may start left of 20, as it has no check mark.
    const TRect fileInk = boxOf(fileItem, light);
    EXPECT_FALSE(fileInk.isEmpty());
    EXPECT_GE(fileInk.left, 20);
    EXPECT_GE(fileInk.right, fileItem.width() - 14) << "the arrow";
    const TRect saveInk = boxOf(saveItem, dark);
    EXPECT_LT(saveInk.left, 20) << "the check mark";
    EXPECT_GT(saveInk.right, 30) << "the caption";
    EXPECT_FALSE(boxOf(newItem, light).isEmpty());
    // Looks at the last 80 pixels of the item, where the part of the caption after the tab is
    // drawn.
    const TRect newRight =
        boxOf(TRect{newItem.right - 80, newItem.top, newItem.right, newItem.bottom}, light);
    EXPECT_FALSE(newRight.isEmpty()) << "the shortcut text";
    const TRect line = boxOf(separator, [&](int32_t c) { return c == colorToRGB(clBtnShadow); });
    EXPECT_EQ(line.height(), 1);
    EXPECT_GT(line.width(), separator.width() - 10);
}

TEST_F(UiMenu, TheAlignmentFlagsPlaceTheMenuAgainstThePoint) {
    struct Row {
        const char* name;
        uint32_t flags;
        // Which corner or middle lies on the point: 0 left/top, 1 middle, 2 right/bottom.
        int h;
        int v;
        TPoint at;
    };
    // The last two points lie near the lower edge of a 1920 by 1080 screen. At (1900, 1060) the
    // menu ends up with its right bottom corner on the point; at (30, 1060) there is room to the
    // right, so it flips upwards only.
    const Row rows[] = {
        {"left top", TPM_LEFTALIGN | TPM_TOPALIGN, 0, 0, {600, 500}},
        {"right bottom", TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 2, 2, {600, 500}},
        {"centre middle", TPM_CENTERALIGN | TPM_VCENTERALIGN, 1, 1, {600, 500}},
        {"no room right or below: flipped", TPM_LEFTALIGN | TPM_TOPALIGN, 2, 2, {1900, 1060}},
        {"no room below: flipped up", TPM_LEFTALIGN | TPM_TOPALIGN, 0, 2, {30, 1060}},
    };
    for (const Row& row : rows) {
        const TPoint at = row.at;
        SCOPED_TRACE(row.name);
        TRect box;
        hb.script([&] {
            ASSERT_NE(TPopupWindow::topmost(), nullptr);
            box = TPopupWindow::topmost()->boundsRect();
            hb.pressKey(VK_ESCAPE);
        });
        EXPECT_EQ(trackPopupMenu(root, TPM_RETURNCMD | row.flags, at.x, at.y, owner->handle()), 0);
        ASSERT_FALSE(box.isEmpty());
        const int32_t xs[] = {box.left, box.left + box.width() / 2, box.right};
        const int32_t ys[] = {box.top, box.top + box.height() / 2, box.bottom};
        EXPECT_EQ(xs[row.h], at.x);
        EXPECT_EQ(ys[row.v], at.y);
    }
}

TEST_F(UiMenu, AnOwnerAskingForHugeItemsGetsAMenuNoLargerThanTheScreen) {
    const HMENU od = createPopupMenu();
    // Each item asks for 65535 by 65535, the largest size the owner's item data can carry.
    for (int i = 0; i < 200; ++i)
        appendMenuOwnerDrawn(od, 0, static_cast<uintptr_t>(1000 + i), 0xFFFFFFFFu);
    TRect box;
    hb.script([&] {
        box = TPopupWindow::topmost()->boundsRect();
        // Up wraps to the last item that is shown, not to one below the screen.
        hb.pressKey(VK_UP);
        hb.pressKey(VK_RETURN);
    });
    const int32_t chosen = trackPopupMenu(od, TPM_RETURNCMD, 10, 10, owner->handle());
    EXPECT_LE(box.height(), 1080);
    EXPECT_LE(box.width(), 1920);
    // 1000 is the id of the first item, so the last item shown is also the first: at this height
    // no second one fits.
    EXPECT_EQ(chosen, 1000);
    destroyMenu(od);
}

TEST_F(UiMenu, HandlesAndItemsThatDoNotExistAreRefusedAndTouchNothing) {
    const HMENU gone = createPopupMenu();
    ASSERT_TRUE(destroyMenu(gone));
    const HMENU empty = createPopupMenu();
    const uintptr_t huge = ~uintptr_t{0};
    struct Row {
        const char* name;
        std::function<bool()> refused;
    };
    // The root has positions 0 to 5, so 6 is the first one past the end. File already hangs under
    // the root, so it may not join a second menu, and putting the root into File would make a
    // loop.
    const Row rows[] = {
        {"a destroyed menu", [&] { return !isMenu(gone) && getMenuItemCount(gone) == -1; }},
        {"no menu", [&] { return !isMenu(0) && !destroyMenu(0) && !destroyMenu(gone); }},
        {"appending to a destroyed menu", [&] { return !appendMenu(gone, MF_STRING, 1, "x"); }},
        {"a position past the end",
         [&] { return checkMenuItem(root, 6, MF_BYPOSITION | MF_CHECKED) == -1; }},
        {"the largest position",
         [&] { return enableMenuItem(root, huge, MF_BYPOSITION | MF_GRAYED) == -1; }},
        {"a command no item has", [&] { return checkMenuItem(root, 999, MF_CHECKED) == -1; }},
        {"a sub-menu that is no menu", [&] { return !appendMenu(root, MF_POPUP, gone, "x"); }},
        {"a menu into itself", [&] { return !appendMenu(empty, MF_POPUP, empty, "x"); }},
        {"a sub-menu into a second menu", [&] { return !appendMenu(empty, MF_POPUP, file, "x"); }},
        {"a menu into its own sub-menu", [&] { return !appendMenu(file, MF_POPUP, root, "x"); }},
        {"the item rect of a menu not shown",
         [&] {
             TRect r;
             return !getMenuItemRect(root, 0, r);
         }},
        {"tracking an empty menu", [&] { return track(TPM_RETURNCMD, empty) == 0; }},
        {"tracking for a window that does not exist",
         [&] { return trackPopupMenu(root, TPM_RETURNCMD, 0, 0, 0x7FFFFFF0u) == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.refused());
    }
    EXPECT_EQ(getMenuItemCount(root), 6);
    EXPECT_EQ(getMenuItemCount(file), 4);
    EXPECT_EQ(getMenuItemCount(empty), 0);
    EXPECT_TRUE(owner->seen.empty()) << "no loop began";
    // Items found by command are found in sub-menus too.
    EXPECT_EQ(checkMenuItem(root, idClose, MF_CHECKED), 0);
    // These calls return the state the item had before. The call above got 0 for the unchecked
    // Close; this one reaches the same item by position and finds the check mark just set.
    EXPECT_EQ(checkMenuItem(file, 3, MF_BYPOSITION | MF_UNCHECKED),
              static_cast<int32_t>(MF_CHECKED));
    EXPECT_EQ(enableMenuItem(root, idQuit, MF_ENABLED), static_cast<int32_t>(MF_GRAYED));
    destroyMenu(empty);
}

TEST_F(UiMenu, DestroyingTheMenuWhileItIsTrackedEndsTheTracking) {
    // Opens File, so that two menus are on screen when the root is destroyed.
    hb.script([&] { hb.pressKey('F'); });
    hb.script([&] {
        EXPECT_TRUE(destroyMenu(root));
        EXPECT_FALSE(isMenu(root));
        EXPECT_FALSE(isMenu(file)) << "its sub-menus go with it";
    });
    EXPECT_EQ(track(), 0);
    EXPECT_EQ(TPopupWindow::topmost(), nullptr);
    EXPECT_EQ(getMenuItemCount(root), -1);
    // Keeps TearDown from using the handle of the destroyed menu.
    root = 0;
}

} // namespace
} // namespace qv::plat::ui::ui_menu_test
