#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Folders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/ShellControls.h"
#include "support/TestHome.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::plat::ui::x11_shell_test {
namespace {

using namespace qv::test::x11;

// The folder tree and the file list side by side on the display, driven with xdotool.
TEST(X11Shell, FolderTreeAndFileListOnTheDisplay) {
    test::TestHome home;
    home.writeFile("Documents/maps/é space.dra", std::string(2048, 'x'));
    home.writeFile("Documents/maps/roads.shp", "s");
    home.writeFile("Documents/maps/photo.png", "p");
    home.writeFile("Documents/maps/sub/inner.txt", "i");
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    Application app(*b);
    auto* form = new TForm(&app);
    form->setBorderStyle(TFormBorderStyle::bsNone);
    form->setBounds(60, 60, 640, 300);
    auto* tree = new TShellTreeView(form);
    tree->setParent(form);
    tree->setBounds(8, 8, 220, 284);
    auto* list = new TShellListView(form);
    list->setParent(form);
    list->setBounds(236, 8, 396, 284);
    ASSERT_TRUE(tree->setPath(folders().documents + "maps"));
    ASSERT_TRUE(list->setPath(tree->path()));
    form->show();
    const auto pump = [&](const std::function<bool()>& done, int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            app.processMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            b->waitEvents(10);
        }
    };
    pump([] { return false; }, 300);
    // A click on the third row: the folder "sub" comes first, then photo.png, roads.shp and
    // "é space.dra" (names ordered by their bytes, letter case aside).
    const TPoint row = list->clientToScreen({60, list->headerHeight() + 2 * 18 + 9});
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(row.x), std::to_string(row.y), "click", "1"}));
    ASSERT_TRUE(pump([&] { return list->itemIndex() == 2; }, 5000));
    pump([] { return false; }, 200);
    const gfx::Bitmap shot = screenshot(server.display(), "x11_shell.png");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(list->item(2).caption, "roads.shp");
    // The chosen row is drawn in the highlight colour right of its text, the others white.
    const TPoint sel = list->clientToScreen({list->clientWidth() - 6, list->headerHeight() + 45});
    EXPECT_EQ(shot.pixel(sel.x, sel.y), colorToRGB(clHighlight));
    EXPECT_EQ(shot.pixel(sel.x, sel.y + 18), 0xFFFFFF);
    // The tree's selected node "maps" is highlighted too (the list has the focus: button face).
    const TRect r = tree->displayRect(tree->selected(), true);
    const TPoint t = tree->clientToScreen({r.right - 2, r.top + 3});
    EXPECT_EQ(shot.pixel(t.x, t.y), colorToRGB(clBtnFace));
}

} // namespace
} // namespace qv::plat::ui::x11_shell_test
