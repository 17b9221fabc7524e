#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;

// The round badge that flashes "DONE" (or "FAILED") with a tick (or a cross) in the middle of the
// work area after a command has finished. It reads the 140 x 140 pixels of the screen whose
// top-left corner is the work area's centre, draws the badge over a copy of them, and fades it
// out in 20 frames, leaving the screen as it was. r_edit::doDone runs it.
class TdoneBadge {
public:
    static constexpr int32_t kSize = 140;
    static constexpr int32_t kFrames = 20;

    TdoneBadge(bool success, TColor colour);
    ~TdoneBadge();
    TdoneBadge(const TdoneBadge&) = delete;
    TdoneBadge& operator=(const TdoneBadge&) = delete;

    // The badge's square on the screen.
    TRect rect;
    // The caption's size: the design size that makes it as wide as the English word at 15,
    // through the interface scaling.
    int32_t textSize = 0;
    std::string caption;
    std::unique_ptr<TcanvasBitmap> background;
    std::unique_ptr<TcanvasBitmap> badge;
    std::unique_ptr<TcanvasBitmap> work;

    // Reads the screen under the badge and draws the badge; false when the screen cannot be read.
    bool prepare();
    // Frame i (1 to 20) into `work`: the badge at 100 - 5 i percent over the background.
    void frame(int32_t i);
    // The wait after frame i: 500 ms after the first, 50 ms after every other.
    [[nodiscard]] static uint32_t waitAfter(int32_t i) { return i == 1 ? 500U : 50U; }

private:
    bool success_;
    TColor colour_;
    void draw();
};

namespace r_edit {
// How many "DONE" badges (success) this process has shown; the test layout reports it.
[[nodiscard]] int32_t doneCount();
} // namespace r_edit

} // namespace qv
