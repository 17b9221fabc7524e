#include "platform/backend/x11/X11Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/WinControl.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui::x11_drag_test {
namespace {

using namespace qv::test::x11;

// What the drag's events said, in order.
struct Events {
    std::vector<std::string> lines;
    TObject* endTarget = nullptr;
    bool accepting = false;
    int ups = 0;
    void over(TObject*, TObject*, int32_t, int32_t, TDragState state, bool& accept) {
        accepting = state != TDragState::dsDragLeave;
        accept = true;
    }
    void drop(TObject*, TObject*, int32_t x, int32_t y) {
        lines.push_back("drop " + std::to_string(x) + "," + std::to_string(y));
    }
    void end(TObject*, TObject* target, int32_t x, int32_t y) {
        endTarget = target;
        lines.push_back("end " + std::to_string(x) + "," + std::to_string(y));
    }
    void up(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++ups; }
};

// A control dragged with xdotool from one borderless form onto a control of another: the drag
// crosses top-level windows under the pointer grab.
TEST(X11Drag, PressMovePastTheThresholdAndReleaseOverATargetInAnotherForm) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    std::unique_ptr<backend::X11Backend> b = openBackend();
    ASSERT_TRUE(b);
    Application app(*b);
    Events ev;
    auto* left = new TForm(&app);
    auto* right = new TForm(&app);
    for (TForm* f : {left, right}) {
        f->setBorderStyle(TFormBorderStyle::bsNone);
        f->setBounds(f == left ? 100 : 500, 100, 300, 200);
    }
    auto* source = new TCustomControl(left);
    source->setParent(left);
    source->setBounds(20, 20, 100, 100);
    source->dragMode = TDragMode::dmAutomatic;
    source->onEndDrag = {&ev, &Events::end};
    source->onMouseUp = {&ev, &Events::up};
    auto* target = new TCustomControl(right);
    target->setParent(right);
    target->setBounds(40, 30, 150, 120);
    target->onDragOver = {&ev, &Events::over};
    target->onDragDrop = {&ev, &Events::drop};
    left->show();
    right->show();
    runMessages(app, *b, 300);

    // Pressed on the source and moved less than the threshold: still an ordinary press.
    ASSERT_TRUE(xdotool({"mousemove", "170", "170", "mousedown", "1", "mousemove", "172", "171"}));
    runMessages(app, *b, 200);
    EXPECT_FALSE(source->dragging());
    ASSERT_TRUE(xdotool({"mousemove", "190", "170"}));
    ASSERT_TRUE(runMessages(app, *b, 3000, [&] { return source->dragging(); }));

    // Over the other form's target, which takes the drop.
    ASSERT_TRUE(xdotool({"mousemove", "600", "180", "mousemove", "610", "190"}));
    ASSERT_TRUE(runMessages(app, *b, 3000, [&] { return ev.accepting; }));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(
        runMessages(app, *b, 3000, [&] { return !source->dragging() && !ev.lines.empty(); }));
    runMessages(app, *b, 100);
    // (610, 190) on the screen is (70, 60) in the target.
    EXPECT_EQ(ev.lines, (std::vector<std::string>{"drop 70,60", "end 70,60"}));
    EXPECT_EQ(ev.endTarget, target);
    EXPECT_FALSE(ev.accepting) << "the target heard the drag leave";
    EXPECT_EQ(ev.ups, 0) << "a drag's release is no mouse-up";
    EXPECT_EQ(app.getCapture(), 0u);

    // The pointer grab went with the drag: the source has its presses and releases again.
    ASSERT_TRUE(xdotool({"mousemove", "170", "170", "click", "1"}));
    EXPECT_TRUE(runMessages(app, *b, 3000, [&] { return ev.ups == 1; }));
    EXPECT_FALSE(source->dragging());
}

} // namespace
} // namespace qv::plat::ui::x11_drag_test
