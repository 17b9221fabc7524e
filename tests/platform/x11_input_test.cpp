/*
 * Sends keys, pointer moves and clicks to one window through the X server and checks what the X11
 * backend reports for them. A Recorder attached to the backend collects the reports; each test
 * clears it, sends input with xdotool, pumps the backend and compares what was collected. The
 * keyboard tests share `press`, which turns a run of reports into the keys that went down. Others
 * cover grabs, confinement, cursors and polling for keys without running the message loop. The
 * display is shared, so a change to the layout or Num Lock outlasts the step that made it.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Report.h"
#include "platform/ui/Backend.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv::plat::backend::x11_input_test {
namespace {

using namespace qv::test::x11;
using ui::NativeWindow;

// One focused window on a display of our own; X protocol errors logged during a test fail it.
struct X11Input : ::testing::Test {
    Xvfb& server = sharedServer();
    std::unique_ptr<X11Backend> b;
    Recorder rec;
    NativeWindow w = 0;
    // Covers x from 100 to 499 and y from 100 to 399 on the screen; the tests choose their points
    // inside or outside by these limits.
    const TRect rect = Bounds(100, 100, 400, 300);
    // How many log lines there were before this test, so that TearDown judges only those added
    // since.
    std::size_t logBefore = 0;

    void SetUp() override {
        ASSERT_TRUE(server.running());
        logBefore = recentLogLines().size();
        b = openBackend();
        ASSERT_TRUE(b);
        // Attached before the window is made, so the activation waited for below is recorded.
        b->attach(&rec);
        ui::NativeWindowParams p;
        p.rect = rect;
        w = b->createWindow(p);
        b->showWindow(w, true, true);
        // Keys go to the focused window, so no test may start before activation; the reports of
        // the start-up are then dropped.
        ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Activation); }));
        rec.reports.clear();
    }

    void TearDown() override {
        const std::vector<std::string> lines = recentLogLines();
        for (std::size_t i = logBefore; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find("X11: error"), std::string::npos) << lines[i];
    }

    // The key-downs reported for the xdotool key names, as (virtual key, text); every key that
    // went down must have come up again with the same virtual key.
    std::vector<std::pair<uint16_t, std::string>> press(const std::vector<std::string>& keys) {
        // Leaves only the reports of this call, as the result is built from all the key reports
        // recorded.
        rec.reports.clear();
        std::vector<std::string> args{"key", "--delay", "5"};
        args.insert(args.end(), keys.begin(), keys.end());
        EXPECT_TRUE(xdotool(args));
        std::vector<std::pair<uint16_t, std::string>> downs;
        // Done when every key that went down is up again: shift+a counts 1, 2, 1, 0. The count can
        // also touch zero between two keys, as after the first of "2", "shift+2", so the pump that
        // follows collects what is still to come.
        pumpUntil(*b, [&] {
            int balance = 0;
            for (const Report& r : rec.of(Report::Key))
                balance += r.down ? 1 : -1;
            return !rec.of(Report::Key).empty() && balance == 0 &&
                   rec.of(Report::Key).back().down == false;
        });
        pumpFor(*b, 30);
        // A multiset, so that a key reported down twice needs two releases.
        std::multiset<uint16_t> open;
        for (const Report& r : rec.of(Report::Key)) {
            const auto vk = static_cast<uint16_t>(r.value);
            if (r.down) {
                downs.emplace_back(vk, r.text);
                open.insert(vk);
            } else {
                // Text belongs to the press alone; a release that carried some would type it
                // twice.
                EXPECT_TRUE(r.text.empty());
                auto it = open.find(vk);
                EXPECT_NE(it, open.end()) << "a key came up that never went down: " << vk;
                // The expectation above does not stop the test, and erasing the end iterator is
                // undefined.
                if (it != open.end())
                    open.erase(it);
            }
        }
        EXPECT_TRUE(open.empty()) << "keys still down";
        return downs;
    }
};

using Downs = std::vector<std::pair<uint16_t, std::string>>;

// Each row gives xdotool key names and the exact list of presses expected, modifiers included. In
// a chord the modifier comes first with no text, so shift+2 gives VK_SHIFT and then '2' with "@":
// the virtual key stays that of the key, and only the text follows Shift.
TEST_F(X11Input, KeysArriveAsVirtualKeysWithTheTextTheyType) {
    struct Row {
        const char* name;
        std::vector<std::string> keys;
        Downs downs;
    };
    // Ctrl+C types the control character 3, C being the third letter. The last row presses Num
    // Lock a second time to switch it off again, since it would otherwise stay on for the rest of
    // the display's use.
    const Row rows[] = {
        {.name = "letter", .keys = {"a"}, .downs = {{'A', "a"}}},
        {.name = "shifted letter", .keys = {"shift+a"}, .downs = {{ui::VK_SHIFT, ""}, {'A', "A"}}},
        {.name = "digit and its shifted sign",
         .keys = {"2", "shift+2"},
         .downs = {{'2', "2"}, {ui::VK_SHIFT, ""}, {'2', "@"}}},
        {.name = "punctuation by its key",
         .keys = {"minus", "bracketleft", "apostrophe", "slash", "semicolon"},
         .downs = {{ui::VK_OEM_MINUS, "-"},
                   {ui::VK_OEM_4, "["},
                   {ui::VK_OEM_7, "'"},
                   {ui::VK_OEM_2, "/"},
                   {ui::VK_OEM_1, ";"}}},
        {.name = "control character",
         .keys = {"ctrl+c"},
         .downs = {{ui::VK_CONTROL, ""}, {'C', "\x03"}}},
        {.name = "alt and a letter", .keys = {"alt+f"}, .downs = {{ui::VK_MENU, ""}, {'F', "f"}}},
        {.name = "editing keys",
         .keys = {"Return", "BackSpace", "Tab", "Escape", "Delete", "space"},
         .downs = {{ui::VK_RETURN, "\r"},
                   {ui::VK_BACK, "\b"},
                   {ui::VK_TAB, "\t"},
                   {ui::VK_ESCAPE, "\x1b"},
                   {ui::VK_DELETE, ""},
                   {ui::VK_SPACE, " "}}},
        {.name = "navigation and function keys",
         .keys = {"Left", "Home", "Prior", "Insert", "F5", "F12"},
         .downs = {{ui::VK_LEFT, ""},
                   {ui::VK_HOME, ""},
                   {ui::VK_PRIOR, ""},
                   {ui::VK_INSERT, ""},
                   {ui::VK_F5, ""},
                   {ui::VK_F12, ""}}},
        {.name = "keypad without Num Lock",
         .keys = {"KP_Home", "KP_Multiply", "KP_Enter"},
         .downs = {{ui::VK_HOME, ""}, {ui::VK_MULTIPLY, "*"}, {ui::VK_RETURN, "\r"}}},
        {.name = "keypad with Num Lock",
         .keys = {"Num_Lock", "KP_Home", "KP_Up", "KP_Delete", "Num_Lock"},
         .downs = {{ui::VK_NUMLOCK, ""},
                   {ui::VK_NUMPAD0 + 7, "7"},
                   {ui::VK_NUMPAD0 + 8, "8"},
                   {ui::VK_DECIMAL, "."},
                   {ui::VK_NUMLOCK, ""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(press(row.keys), row.downs);
    }
}

// Changes the layout of the running display and checks that the virtual keys change with it. A row
// here depends on its layout being set first, and the last one returns the shared server to US, so
// it has to stay last.
TEST_F(X11Input, VirtualKeysFollowTheLayout) {
    struct Row {
        const char* name;
        const char* layout;
        std::vector<std::string> keys;
        Downs downs;
    };
    // xdotool looks up which key types a name under the current layout: "at" on the German one
    // becomes AltGr and Q, hence two presses. The dead key has no press of its own in the expected
    // list, only the E with the composed text.
    const Row rows[] = {
        // German: Y and Z change places; AltGr types without making a system key.
        {.name = "German letters by what they type",
         .layout = "de",
         .keys = {"y", "z", "adiaeresis"},
         .downs = {{'Y', "y"}, {'Z', "z"}, {ui::VK_OEM_7, "ä"}}},
        {.name = "German AltGr",
         .layout = "de",
         .keys = {"at"},
         .downs = {{ui::VK_RMENU, ""}, {'Q', "@"}}},
        // The input method composes: the dead key types nothing, the letter after it types
        // the accented letter.
        {.name = "German dead key",
         .layout = "de",
         .keys = {"dead_acute", "e"},
         .downs = {{'E', "é"}}},
        // Russian: no Latin letters, so keys go by their place.
        {.name = "Russian by place",
         .layout = "ru",
         .keys = {"Cyrillic_ef", "Cyrillic_be"},
         .downs = {{'A', "ф"}, {ui::VK_OEM_COMMA, "б"}}},
        {.name = "back to US", .layout = "us", .keys = {"z"}, .downs = {{'Z', "z"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(run({"setxkbmap", "-display", server.display(), row.layout}).status, 0)
            << "setxkbmap is a required peer";
        // The backend learns of the new keyboard from the server.
        pumpFor(*b, 100);
        EXPECT_EQ(press(row.keys), row.downs);
    }
}

TEST_F(X11Input, PointerMovesButtonsWheelAndLeaving) {
    ASSERT_TRUE(xdotool({"mousemove", "150", "160"}));
    // Earlier moves may be reported as well, so only the latest is compared. Its point is in
    // screen coordinates: (150, 160), and not (50, 60) as seen from the window's corner.
    ASSERT_TRUE(pumpUntil(*b, [&] {
        const auto m = rec.of(Report::Move);
        return !m.empty() && m.back().point == TPoint{150, 160};
    }));
    EXPECT_EQ(rec.of(Report::Move).back().window, w);

    struct Row {
        const char* button;
        ui::PointerButton expected;
    };
    // X numbers the buttons 1 left, 2 middle and 3 right.
    for (const Row& row : {Row{"1", ui::PointerButton::Left}, Row{"2", ui::PointerButton::Middle},
                           Row{"3", ui::PointerButton::Right}}) {
        SCOPED_TRACE(row.button);
        rec.reports.clear();
        ASSERT_TRUE(xdotool({"click", row.button}));
        // Waits for two or more, then asks for exactly two, so a doubled report fails as a wrong
        // count.
        ASSERT_TRUE(pumpUntil(*b, [&] { return rec.of(Report::Button).size() >= 2; }));
        const auto buttons = rec.of(Report::Button);
        ASSERT_EQ(buttons.size(), 2u);
        for (const Report& r : buttons) {
            EXPECT_EQ(r.window, w);
            EXPECT_EQ(r.point, (TPoint{150, 160}));
            EXPECT_EQ(r.value, static_cast<int32_t>(row.expected));
        }
        EXPECT_TRUE(buttons[0].down);
        EXPECT_FALSE(buttons[1].down);
    }

    rec.reports.clear();
    // X has no wheel events in its core protocol: a turn comes as a click of button 4 (up) or 5
    // (down). Each click must become one wheel report of 120 or -120, so 4, 4, 5 gives 120, 120,
    // -120.
    ASSERT_TRUE(xdotool({"click", "4", "click", "4", "click", "5"}));
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.of(Report::Wheel).size() >= 3; }));
    const auto wheel = rec.of(Report::Wheel);
    ASSERT_EQ(wheel.size(), 3u);
    EXPECT_EQ(wheel[0].value, 120);
    EXPECT_EQ(wheel[1].value, 120);
    EXPECT_EQ(wheel[2].value, -120);
    EXPECT_EQ(wheel[2].window, w);
    EXPECT_FALSE(rec.has(Report::Button)) << "wheel turns are no button presses";

    rec.reports.clear();
    // Well outside the window, which must be told that the pointer left; coming back must then
    // bring moves again.
    ASSERT_TRUE(xdotool({"mousemove", "900", "700"}));
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Left); }));
    ASSERT_TRUE(xdotool({"mousemove", "110", "120"}));
    ASSERT_TRUE(pumpUntil(*b, [&] {
        const auto m = rec.of(Report::Move);
        return !m.empty() && m.back().point == TPoint{110, 120};
    }));
}

// While the grab holds, the window gets moves and clicks from anywhere on the screen, still in
// screen coordinates.
TEST_F(X11Input, AGrabTakesThePointerEverywhere) {
    b->grabPointer(w);
    ASSERT_TRUE(xdotool({"mousemove", "900", "700", "click", "1"}));
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.of(Report::Button).size() >= 2; }));
    for (const Report& r : rec.of(Report::Button)) {
        EXPECT_EQ(r.window, w);
        EXPECT_EQ(r.point, (TPoint{900, 700}));
    }
    EXPECT_EQ(rec.of(Report::Move).back().window, w);

    // Released, a press outside our windows reaches nobody.
    b->grabPointer(0);
    rec.reports.clear();
    ASSERT_TRUE(xdotool({"mousemove", "950", "710", "click", "1"}));
    // A report that must not come cannot be waited for, so the test pumps for a fixed time and
    // then looks.
    pumpFor(*b, 200);
    EXPECT_FALSE(rec.has(Report::Button));
}

TEST_F(X11Input, ConfinementAndWarpingKeepThePointerInside) {
    // The same area as the window, so each confined point is also one the window gets reports for.
    const TRect cage = Bounds(100, 100, 400, 300);
    b->confinePointer(cage);
    struct Row {
        const char* name;
        TPoint to;
        TPoint expected;
    };
    // The far edges are exclusive: 100 + 400 puts the last column at 499, and 100 + 300 the last
    // row at 399. Points outside are moved to the nearest one inside, each axis on its own.
    const Row rows[] = {
        {.name = "inside", .to = {300, 200}, .expected = {300, 200}},
        {.name = "beyond the bottom right", .to = {900, 700}, .expected = {499, 399}},
        {.name = "beyond the top left", .to = {5, 6}, .expected = {100, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(row.to.x), std::to_string(row.to.y)}));
        pumpFor(*b, 50);
        EXPECT_EQ(b->pointerPosition(), row.expected);
        // The program's own warp stays inside too, and is reported at once.
        rec.reports.clear();
        // No pump comes between this call and the check, so warpPointer has to deliver the move
        // itself before it returns, and with the confined point, not the one asked for.
        b->warpPointer(row.to);
        ASSERT_TRUE(rec.has(Report::Move));
        EXPECT_EQ(rec.of(Report::Move).front().point, row.expected);
        EXPECT_EQ(b->pointerPosition(), row.expected);
    }
    // No rectangle lifts the confinement, after which (900, 700) can be reached again.
    b->confinePointer(std::nullopt);
    ASSERT_TRUE(xdotool({"mousemove", "900", "700"}));
    pumpFor(*b, 50);
    EXPECT_EQ(b->pointerPosition(), (TPoint{900, 700}));
    b->warpPointer({222, 233});
    EXPECT_EQ(b->pointerPosition(), (TPoint{222, 233}));
    EXPECT_EQ(rec.of(Report::Move).back().window, w);
}

TEST_F(X11Input, CursorsAreMadeOnceAndFreedOnlyWhenMadeFromImages) {
    using ui::StdCursor;
    std::set<ui::HCURSOR> seen;
    // Walks the enumeration by number, which relies on Drag being its last value and on there
    // being no gaps.
    for (int s = static_cast<int>(StdCursor::Arrow); s <= static_cast<int>(StdCursor::Drag); ++s) {
        const auto shape = static_cast<StdCursor>(s);
        const ui::HCURSOR c = b->standardCursor(shape);
        EXPECT_NE(c, 0u) << s;
        // Asking again must give the same handle, so callers need not keep or free standard
        // cursors.
        EXPECT_EQ(b->standardCursor(shape), c) << "made again";
        seen.insert(c);
        b->setCursor(w, c);
    }
    // Counting from 0, Drag + 1 is the number of shapes; a smaller set would mean two shapes share
    // a handle.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(StdCursor::Drag) + 1);

    gfx::Bitmap image(24, 24, gfx::PixelFormat::Bgra32);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x)
            image.setRawPixel(x, y, (x + y) % 2 ? 0x80FF0000u : 0xFF000000u);
    // The hot spot (30, 30) lies outside the 24 by 24 image, and a cursor must come of it all the
    // same.
    const ui::HCURSOR made = b->createCursor(image, {30, 30});
    EXPECT_NE(made, 0u);
    b->setCursor(w, made);
    // An image that cannot become a cursor gives 0: here one with no pixels, and next one 1000
    // pixels wide.
    EXPECT_EQ(b->createCursor(gfx::Bitmap(), {0, 0}), 0u);
    EXPECT_EQ(b->createCursor(gfx::Bitmap(1000, 4, gfx::PixelFormat::Bgra32), {0, 0}), 0u);
    // Destroyed while the window still shows it, which must not bring a protocol error either.
    b->destroyCursor(made);
    // A standard cursor outlives a request to destroy it: it is still good to show.
    const ui::HCURSOR arrow = b->standardCursor(StdCursor::Arrow);
    b->destroyCursor(arrow);
    b->setCursor(w, arrow);
    // 0 is accepted in place of a cursor handle.
    b->setCursor(w, 0);
    pumpFor(*b, 50); // protocol errors, if any, come back now
}

// A key-state query in the middle of drawing takes the queued keys only: a move of the window
// that came before them waits for the message loop.
TEST_F(X11Input, KeyPollLeavesOtherEventsQueued) {
    // The order is the point of the test: the move is sent before the key, so the poll must pass
    // over an older event to reach the key.
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(w), "150", "120"}));
    ASSERT_TRUE(xdotool({"key", "--window", std::to_string(w), "a"}));
    // Both are on the client side once a later request has made the round trip.
    (void)run({"xdotool", "getmouselocation"});
    rec.reports.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only pollKeyEvents runs in this loop. A pump would take the move as well and leave nothing
    // to tell the two apart.
    while (!rec.has(Report::Key) && std::chrono::steady_clock::now() < until) {
        b->pollKeyEvents();
        if (!rec.has(Report::Key))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(rec.has(Report::Key));
    EXPECT_FALSE(rec.has(Report::Moved));
    // The move was put off and not lost: the ordinary loop still reports it.
    EXPECT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Moved); }));
}

TEST_F(X11Input, KeyPollReadsTheConnectionOnlyOnceEachInterval) {
    // A drawing loop asks for Esc once for every object, with other events waiting for the
    // message loop (here a move): the connection is read once each interval at most, however
    // often it asks.
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(w), "150", "120"}));
    // Makes sure the move has been dealt with by the server before the reads are counted.
    b->sync();
    rec.reports.clear();
    const uint64_t before = b->keyReads();
    const auto start = std::chrono::steady_clock::now();
    // Runs for three intervals and polls in batches of a thousand, so there are far more calls
    // than reads allowed.
    while (std::chrono::steady_clock::now() - start < 3 * X11Backend::keyReadInterval)
        for (int i = 0; i < 1000; ++i)
            b->pollKeyEvents();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const uint64_t reads = b->keyReads() - before;
    EXPECT_GE(reads, 1u);
    // One read at the start and one for each whole interval since: after 3.4 intervals that is 4
    // at most. The time is the measured one, as the last batch can run past the third interval.
    EXPECT_LE(reads, 1 + static_cast<uint64_t>(elapsed / X11Backend::keyReadInterval));
    EXPECT_FALSE(rec.has(Report::Moved));
    // A key pressed meanwhile still reaches the poll.
    ASSERT_TRUE(xdotool({"key", "--window", std::to_string(w), "Escape"}));
    // Polls without a pause: a call that comes too early for a read must not keep a later one from
    // finding the key.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!rec.has(Report::Key) && std::chrono::steady_clock::now() < deadline)
        b->pollKeyEvents();
    ASSERT_TRUE(rec.has(Report::Key));
    EXPECT_EQ(rec.of(Report::Key).front().value, ui::VK_ESCAPE);
}

} // namespace
} // namespace qv::plat::backend::x11_input_test
