/*
 * Drives a list box and a combo box with real mouse clicks on an X display and checks the state
 * they end in. The fixture builds the form at a fixed place, so screen positions can be worked out
 * from the bounds given there. A click goes out through xdotool and comes back as an X event, so
 * the tests pump messages until the expected state shows or the time runs out.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ScrollBar.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::plat::ui::x11_list_test {
namespace {

using namespace qv::test::x11;

// A list box and a combo box on a borderless form on the display, clicked with xdotool.
struct X11Lists : ::testing::Test {
    Xvfb& server = sharedServer();
    std::unique_ptr<backend::X11Backend> b = server.running() ? openBackend() : nullptr;
    std::unique_ptr<Application> app = b ? std::make_unique<Application>(*b) : nullptr;
    TForm* form = nullptr;
    TListBox* list = nullptr;
    TComboBox* combo = nullptr;

    void SetUp() override {
        ASSERT_TRUE(app);
        form = new TForm(app.get());
        form->setBorderStyle(TFormBorderStyle::bsNone);
        form->setBounds(100, 80, 400, 300);
        list = new TListBox(form);
        list->setParent(form);
        list->setBounds(20, 20, 150, 100);
        // Thirty rows of 16 pixels need 480, far more than the 100 pixel box, so there is
        // something to scroll.
        for (int i = 0; i < 30; ++i)
            list->items().add("entry " + std::to_string(i));
        combo = new TComboBox(form);
        combo->setParent(form);
        combo->setStyle(TComboBoxStyle::csDropDownList);
        combo->setBounds(200, 20, 150, 22);
        for (const char* s : {"metres", "feet", "yards", "miles"})
            combo->items().add(s);
        form->show();
        // The condition is never true, so this just handles events for 300 ms.
        pump([] { return false; }, 300);
    }

    // Messages are handled before the condition is tested, and the condition before the deadline,
    // so even a late pass can still succeed.
    bool pump(const std::function<bool()>& done, int ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            app->processMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            b->waitEvents(10);
        }
    }
    bool clickAt(int32_t x, int32_t y) {
        return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
};

TEST_F(X11Lists, ScrollChooseAndDropDownOnTheDisplay) {
    // The list's bar: a click on its down arrow scrolls a row.
    const int32_t barX = 100 + 20 + 2 + list->clientWidth() + 8;
    ASSERT_TRUE(clickAt(barX, 80 + 20 + 100 - 8));
    EXPECT_TRUE(pump([&] { return list->topIndex() == 1; }));
    // Here y is 142, in the third visible row. With the top index at 1 that row is item 3; an
    // unscrolled list would give 2.
    ASSERT_TRUE(clickAt(100 + 40, 80 + 22 + 16 * 2 + 8));
    EXPECT_TRUE(pump([&] { return list->itemIndex() == 3; }));

    // The combo's list drops down as an override-redirect pop-up and takes a click.
    ASSERT_TRUE(clickAt(100 + 240, 80 + 30));
    ASSERT_TRUE(pump([&] { return combo->droppedDown(); }));
    // The dropped-down state can be set before the rows are painted, so the screenshot waits a
    // little.
    pump([] { return false; }, 200);
    const gfx::Bitmap shot = screenshot(server.display(), "x11_lists.png");
    ASSERT_FALSE(shot.empty());
    // The open list below the combo: white rows, not the form's face.
    EXPECT_EQ(shot.pixel(100 + 300, 80 + 42 + 1 + 16 * 3 + 8), 0xFFFFFF);
    // The list starts below the combo's bottom edge at 42 plus 1; two rows of 16 further down is
    // index 2, "yards".
    ASSERT_TRUE(clickAt(100 + 240, 80 + 42 + 1 + 16 * 2 + 8));
    EXPECT_TRUE(pump([&] { return !combo->droppedDown() && combo->itemIndex() == 2; }));
    EXPECT_EQ(combo->text(), "yards");
}

} // namespace
} // namespace qv::plat::ui::x11_list_test
