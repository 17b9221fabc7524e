#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/X11ControlsSession.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "page/TtokenMan.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/TtokenPage.h"
#include "support/Programs.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test::x11_pagetexts_test {
namespace {

using namespace qv::test::x11;

void click(TPoint p) {
    (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
    (void)xdotool({"click", "1"});
}

// On a real X server: xdotool edits a custom system token on the token page and a font panel's
// letter height and bold box; the token file written when the manager goes is read back.
TEST(PageTextsOnX11, EditATokenAndAFont) {
    ControlsSession session(plat::Bounds(0, 0, 760, 420));
    ASSERT_TRUE(session.ready());
    const std::string file = session.home.writeFile("system.tokens", "road=A1\r\nriver=Ouse\r\n");
    auto tokens = std::make_unique<TtokenMan>(file, false);
    auto& form = session.form;

    auto* page = new TtokenPage(form.get(), false, *tokens);
    page->setParent(form.get());
    page->setBounds(10, 10, 480, 400);
    auto* panel = new TfontPanel(form.get());
    panel->setParent(form.get());
    panel->withJustify = true;
    panel->size = 3.5;
    panel->setBounds(500, 10, 250, panel->getheight());
    form->show();
    session.pump(500);

    // The second row (river) is chosen and its value typed anew.
    const int32_t rowHeight = page->listBox->itemRect(1).height();
    click(page->listBox->clientToScreen({60, rowHeight + rowHeight / 2}));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return page->fkey == "river"; }));
    click(page->valueedit->edit->clientToScreen({10, 8}));
    (void)xdotool({"key", "ctrl+a"});
    (void)xdotool({"type", "--delay", "20", "Swale"});
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return tokens->list[1] == "river=Swale"; }));
    EXPECT_TRUE(tokens->changed);

    // The font panel: a letter height of 4.5 mm and bold.
    click(panel->sizeEdit->clientToScreen({10, 8}));
    (void)xdotool({"key", "ctrl+a"});
    (void)xdotool({"type", "--delay", "20", "4.5"});
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return panel->size == 4.5; }));
    click(panel->boldBox->clientToScreen({6, 8}));
    ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return panel->bold; }));
    session.pump(300);
    (void)screenshot(session.server.display(), "page_x11_token_font.png");

    tokens.reset();
    EXPECT_EQ(slurp(file), "road=A1\r\nriver=Swale\r\n");
}

} // namespace
} // namespace qv::test::x11_pagetexts_test
