#include "controls/X11ControlsSession.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/Tsidemenu.h"
#include "data/TpickListMan.h"
#include "data/TpickListPanel.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::x11_picklist_test {
namespace {

using namespace qv::test::x11;

// The pick-list panel and page hosted in a window on a real X server, driven by xdotool: a list
// is made from the panel's menu, three items are added through "Add item" and typed over, the
// last is moved up, and the list is exported; the text file is read back.
TEST(PickListPageOnX11, AListIsMadeFilledReorderedAndExported) {
    ControlsSession session(plat::Bounds(0, 0, 900, 500));
    ASSERT_TRUE(session.ready());
    auto& form = session.form;
    auto pump = [&](const std::function<bool()>& done) { return session.pump(10000, done); };
    const std::string dir = session.home.path() + "lists/";
    ASSERT_TRUE(os->MakeDirectory(dir));
    pickListMan = new TpickListMan(dir + "pickLists.txt");
    {
        form->setColor(0xFFFFFF);
        auto* panel = new TpickListPanel(form.get());
        panel->setBounds(0, 0, 250, 200);
        auto* page = new TpicklistPage(form.get());
        page->setBounds(260, 0, 620, 480);
        page->panel = panel;
        panel->picklistPage = page;
        form->show();
        auto clickOn = [](const plat::ui::TControl& c, TPoint at) {
            return clickAt(c.clientToScreen(at));
        };
        auto middle = [](const plat::ui::TControl& c) {
            return TPoint{c.clientWidth() / 2, c.clientHeight() / 2};
        };
        auto items = [&] {
            std::vector<std::string> v;
            for (int32_t i = 0; i < page->listBox->count(); ++i)
                v.push_back(page->listBox->items()[i]);
            return v;
        };

        // "Create new pick list".
        const Tsidemenuitem* create = panel->sidemenu->find(TpickListPanel::cmdCreate);
        ASSERT_NE(create, nullptr);
        ASSERT_TRUE(pump([&] { return create->visible() && form->visible(); }));
        ASSERT_TRUE(clickOn(*create, middle(*create)));
        ASSERT_TRUE(pump([&] { return page->visible(); }));
        EXPECT_EQ(page->listEdit->getText(), "new list");

        // Each "Add item" puts "new" in the item box, selected, and the typing replaces it.
        for (const std::string item : {"oak", "ash", "elm"}) {
            ASSERT_TRUE(clickOn(*page->addbut, middle(*page->addbut)));
            ASSERT_TRUE(pump([&] { return page->itemEdit->getText() == "new"; }));
            ASSERT_TRUE(pump([&] { return page->itemEdit->edit->focused(); }));
            ASSERT_TRUE(xdotool({"type", "--delay", "30", item}));
            ASSERT_TRUE(pump([&] { return !items().empty() && items().back() == item; }))
                << page->itemEdit->getText();
        }
        EXPECT_EQ(items(), (std::vector<std::string>{"oak", "ash", "elm"}));

        // "elm" chosen in the list and moved up one place.
        const TRect last = page->listBox->itemRect(2);
        ASSERT_TRUE(clickOn(*page->listBox, {40, (last.top + last.bottom) / 2}));
        ASSERT_TRUE(pump([&] { return page->upBut->enabled() && !page->downBut->enabled(); }));
        ASSERT_TRUE(clickOn(*page->upBut, middle(*page->upBut)));
        ASSERT_TRUE(pump([&] { return items()[1] == "elm"; }));
        EXPECT_EQ(items(), (std::vector<std::string>{"oak", "elm", "ash"}));
        EXPECT_EQ(page->listBox->itemIndex(), 1);
        (void)screenshot(session.server.display(), "data_x11_picklist.png");

        // Exported (the file the picker would give) and read back.
        const std::string out = dir + "trees.txt";
        ASSERT_TRUE(panel->command(TpickListPanel::cmdExport, 0, out));
        EXPECT_EQ(plat::readWholeFile(out).value_or(""), "[new list]\r\noak\r\nelm\r\nash\r\n");
        delete page;
        delete panel;
    }
    delete pickListMan;
    pickListMan = nullptr;
}

} // namespace
} // namespace qv::test::x11_picklist_test
