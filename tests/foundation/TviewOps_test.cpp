/*
 * Drives a handler object through press, move and release, and checks which drag and button flags
 * its handlers see. The tests call doMouseDown1 and doMouseUp1, which set and clear the flags
 * around the overridable doMouseDown2 and doMouseUp2, while a recording subclass notes the flags
 * inside each handler. The flags must be set before the press handler runs and cleared only after
 * the release handler, even when that one throws.
 */
#include "foundation/Tview.h"
#include "foundation/TviewOps.h"

#include "FoundationFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qv::TviewOps_test {
namespace {

using test::FoundationFixture;

// Records what the handlers see of the base's state.
class TrecordingOps : public TviewOps {
public:
    std::vector<std::string> seen;
    bool throwOnUp = false;
    void doMouseDown2(TObject*) override { seen.push_back("down " + state()); }
    void doMouseUp2(TObject*) override {
        // Recorded before the throw, so the flags seen by a failing handler are still noted.
        seen.push_back("up " + state());
        if (throwOnUp)
            throw std::runtime_error("tool failed");
    }
    void doMouseMove2(TObject*) override { seen.push_back("move " + state()); }
    void doPaint2(TObject*) override {}
    void doKeyUp(TObject*, uint16_t&, plat::ui::TShiftState) override {}
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}

private:
    // One character each for drag, left and right, with a dash for a flag that is off: "D-R" is a
    // drag with only the right button.
    [[nodiscard]] std::string state() const {
        return std::string(dragging() ? "D" : "-") + (leftDown ? "L" : "-") +
               (rightdown ? "R" : "-");
    }
};

class TviewOpsTest : public FoundationFixture {};

TEST_F(TviewOpsTest, PressSetsTheStateFromTheViewAndReleaseClearsItAfterTheHandler) {
    // The middle button starts a drag too but sets neither button flag, hence "D--".
    struct Row {
        const char* name;
        plat::ui::TShiftState shift;
        const char* down;
    } rows[] = {
        {.name = "both buttons", .shift = plat::ui::ssLeft | plat::ui::ssRight, .down = "DLR"},
        {.name = "left with shift", .shift = plat::ui::ssLeft | plat::ui::ssShift, .down = "DL-"},
        {.name = "right", .shift = plat::ui::ssRight, .down = "D-R"},
        {.name = "middle", .shift = plat::ui::ssMiddle, .down = "D--"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Tview view;
        view.shiftState = r.shift;
        TrecordingOps ops;
        ops.fview = &view;
        ops.doMouseDown1(&view);
        ops.doMouseMove2(&view);
        ops.doMouseUp1(&view);
        const std::string d = r.down;
        EXPECT_EQ(ops.seen, (std::vector<std::string>{"down " + d, "move " + d, "up " + d}));
        EXPECT_FALSE(ops.dragging() || ops.leftDown || ops.rightdown);
    }
}

TEST_F(TviewOpsTest, ReleaseClearsTheStateAlsoWhenTheHandlerFails) {
    Tview view;
    view.shiftState = plat::ui::ssLeft;
    TrecordingOps ops;
    ops.fview = &view;
    ops.throwOnUp = true;
    ops.doMouseDown1(&view);
    EXPECT_THROW(ops.doMouseUp1(&view), std::runtime_error);
    EXPECT_FALSE(ops.dragging() || ops.leftDown || ops.rightdown);
}

} // namespace
} // namespace qv::TviewOps_test
