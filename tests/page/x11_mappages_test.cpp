#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/X11ControlsSession.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/panels/TedgePage.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace qv::test::x11_mappages_test {
namespace {

using namespace qv::test::x11;

// On a real X server: text typed with xdotool into the edge text page's "bottom right text"
// reaches the map box after the pause, and a token chosen then lands at the caret by way of the
// X clipboard, where another program (xclip) reads it.
TEST(MapPagesOnX11, EdgeTextTokenThroughTheClipboard) {
    ControlsSession session(plat::Bounds(0, 0, 320, 480));
    ASSERT_TRUE(session.ready());
    auto tokens = std::make_unique<TtokenMan>(session.home.path() + "system.tokens", false);
    TtokenMan* kept = tokenman;
    tokenman = tokens.get();
    Tpageitem box;
    box.setType(piMap);
    auto* page = new TedgePage(session.form.get());
    page->setParent(session.form.get());
    page->setBounds(0, 0, 300, 460);
    page->setP(&box);
    session.form->show();
    session.pump(500);

    int32_t scaleToken = -1;
    for (int32_t i = 0; i < page->tokenBox->count(); ++i)
        if (page->tokenBox->items()[i] == "<scale>")
            scaleToken = i;
    ASSERT_GT(scaleToken, 0);

    Tedit& edit = *page->edit[5];
    ASSERT_TRUE(clickAt(edit.clientToScreen({10, 6})));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return edit.focused(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "1:"}));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return box.mapData->brtext == "1:"; }));
    EXPECT_EQ(page->lastEdit, &edit);
    ASSERT_TRUE(xdotool({"key", "Home"}));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return edit.selStart() == 0; }));

    page->tokenBox->setIndex(scaleToken);
    page->doClick(page->tokenBox);
    EXPECT_EQ(edit.gettext(), "<scale>1:") << "at the caret";
    auto peer = std::async(std::launch::async, [] {
        return run({"xclip", "-o", "-selection", "clipboard"}, 5000);
    });
    session.pump(6000, [&] {
        return peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    });
    const RunResult copied = peer.get();
    EXPECT_EQ(copied.status, 0) << "xclip is a required peer";
    EXPECT_EQ(copied.out, "<scale>");
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return box.mapData->brtext == "<scale>1:"; }));
    (void)screenshot(session.server.display(), "page_x11_edge_text.png");

    delete page;
    tokenman = kept;
}

} // namespace
} // namespace qv::test::x11_mappages_test
