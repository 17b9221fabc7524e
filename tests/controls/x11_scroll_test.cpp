#include "X11ControlsSession.h"
#include "controls/TQVbutton.h"
#include "controls/TVscrollBar2.h"
#include "controls/TVscrollControl2.h"
#include "controls/TtreeList.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qv::test::x11_scroll_test {
namespace {

using namespace qv::test::x11;

struct Seen : plat::TObject {
    int changes = 0;
    int tracks = 0;
    void change(plat::TObject*) { ++changes; }
    void track(plat::TObject*) { ++tracks; }
};

// The container follows the form's size.
struct Follow : plat::TObject {
    plat::ui::TForm* form = nullptr;
    TVscrollControl2* box = nullptr;
    void resized(plat::TObject*) {
        box->setBounds(300, 60, form->clientWidth() - 320, form->clientHeight() - 200);
    }
};

// Pixels of a screen rectangle, row by row.
std::vector<int32_t> area(const plat::gfx::Bitmap& shot, const TRect& r) {
    std::vector<int32_t> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            out.push_back(shot.pixel(x, y));
    return out;
}

// A form with a tree list, both owner-drawn bars and a scrolling container of buttons on a
// real X server: xdotool opens a group with a double click, drags the vertical bar's thumb,
// clicks the horizontal bar's arrow with a click that brings its own move and with one that
// does not move at all, and another client resizes the window after the container scrolled.
TEST(ScrollOnX11, TreeBarsAndContainer) {
    ControlsSession session(plat::Bounds(40, 40, 620, 460));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto& form = session.form;
    auto pump = [&](const std::function<bool()>& done, int ms = 3000) {
        return session.pump(ms, done);
    };
    auto idle = [&](int ms) { session.pump(ms); };
    auto at = [](TPoint p) {
        return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)};
    };
    auto move = [&](TPoint p) {
        std::vector<std::string> a{"mousemove"};
        for (auto& s : at(p))
            a.push_back(s);
        return xdotool(a);
    };

    auto* tree = new TtreeList(form.get());
    tree->setBounds(10, 10, 200, 300);
    for (int i = 0; i < 6; ++i) {
        auto* sub = new plat::TStringList();
        for (int j = 1; j <= 3; ++j)
            sub->add("version " + std::to_string(j) + " of drawing " + std::to_string(i));
        tree->add("drawing " + std::to_string(i) + ".dra", sub);
    }
    tree->refresh();

    Seen seenV, seenH;
    auto* vbar = new TVscrollBar2(form.get());
    vbar->setBounds(230, 10, vbar->sliderwidth, 260);
    vbar->reversed = true;
    vbar->setRange(20, 100, 0);
    vbar->setPos(0);
    vbar->onChange = {&seenV, &Seen::change};
    vbar->onTrack = {&seenV, &Seen::track};
    auto* hbar = new THscrollBar2(form.get());
    hbar->setBounds(300, 10, 280, hbar->sliderwidth);
    hbar->setMax(100);
    hbar->setPos(0);
    hbar->onChange = {&seenH, &Seen::change};

    auto* box = new TVscrollControl2(form.get());
    box->setBounds(300, 60, 300, 260);
    std::vector<Tbutton*> buttons;
    for (int i = 0; i < 10; ++i) {
        auto* b = new Tbutton(box->fpanel);
        b->setBounds(10, 10 + i * 50, 200, 30);
        b->setCaption("Button " + std::to_string(i));
        buttons.push_back(b);
    }
    box->updateSize(10);
    Follow follow;
    follow.form = form.get();
    follow.box = box;
    form->onResize = {&follow, &Follow::resized};
    form->show();
    idle(500);

    // The first rows of the container as they look before any scroll.
    const TPoint b0 = buttons[0]->clientToScreen({0, 0});
    const TRect firstButton{b0.x, b0.y, b0.x + 200, b0.y + 30};
    const plat::gfx::Bitmap start = screenshot(server.display(), "controls_x11_scroll_start.png");
    const std::vector<int32_t> firstLook = area(start, firstButton);

    // A double click on the third group opens it and leaves it open.
    const TRect row2 = tree->itemRect(2);
    ASSERT_TRUE(move(tree->clientToScreen({60, (row2.top + row2.bottom) / 2})));
    idle(100);
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    EXPECT_TRUE(pump([&] { return tree->fopen && tree->findex == 2 && tree->count() == 9; }));
    idle(400);
    EXPECT_EQ(tree->selected(), "drawing 2.dra");
    EXPECT_EQ(tree->count(), 9);

    // A drag of the vertical bar's thumb down by 60 pixels: a reversed bar's position grows.
    const TRect th = vbar->box[2];
    const TPoint grip = vbar->clientToScreen({8, (th.top + th.bottom) / 2});
    ASSERT_TRUE(move(grip));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(move({grip.x, grip.y + 10 * step}));
        idle(50);
    }
    (void)screenshot(server.display(), "controls_x11_scroll_drag.png");
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(pump([&] { return seenV.changes == 1; }));
    EXPECT_GE(seenV.tracks, 3);
    EXPECT_NEAR(vbar->getPos(), 60 * vbar->fpp, 1.0);

    // The horizontal bar's right arrow: one call that moves and clicks, then a click with the
    // pointer still.
    const TRect ra = hbar->box[4];
    const TPoint arrow = hbar->clientToScreen({(ra.left + ra.right) / 2, 8});
    std::vector<std::string> moveClick{"mousemove"};
    for (auto& s : at(arrow))
        moveClick.push_back(s);
    moveClick.insert(moveClick.end(), {"click", "1"});
    ASSERT_TRUE(xdotool(moveClick));
    EXPECT_TRUE(pump([&] { return seenH.changes == 1; }));
    EXPECT_EQ(hbar->fpos, 1);
    idle(600);
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(pump([&] { return seenH.changes == 2; }));
    EXPECT_EQ(hbar->fpos, 2);

    // The container scrolls with clicks on its bar's lower track, then the window is made
    // smaller by another client: the content is back at its top and drawn afresh.
    const TRect lower = box->fscroll->box[3];
    const TPoint track = box->fscroll->clientToScreen({8, lower.bottom - 10});
    ASSERT_TRUE(move(track));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(xdotool({"click", "1"}));
        idle(600);
    }
    EXPECT_GT(box->getPos(), 0);
    EXPECT_EQ(box->fpanel->top(), -box->getPos());
    (void)screenshot(server.display(), "controls_x11_scroll_scrolled.png");
    ASSERT_TRUE(xdotool({"windowsize", std::to_string(form->nativeWindow()), "560", "400"}));
    EXPECT_TRUE(pump([&] { return form->clientHeight() == 400; }));
    idle(600);
    EXPECT_EQ(box->height(), 200);
    EXPECT_EQ(box->getPos(), 0);
    const plat::gfx::Bitmap after = screenshot(server.display(), "controls_x11_scroll_resized.png");
    EXPECT_EQ(area(after, firstButton), firstLook)
        << "the first button is not drawn as it was before the scroll";
    // Every button in view is drawn: no black face.
    for (Tbutton* b : buttons) {
        const TPoint p = b->clientToScreen({100, 4});
        if (p.y >= b0.y && p.y < b0.y + box->height() - 4) {
            EXPECT_NE(after.pixel(p.x, p.y), 0) << b->caption();
            EXPECT_EQ(after.pixel(p.x, p.y), start.pixel(p.x, p.y)) << b->caption();
        }
    }
}

} // namespace
} // namespace qv::test::x11_scroll_test
