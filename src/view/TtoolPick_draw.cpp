// The drawing, measuring, edit and flood panels of the tool palette.

#include "view/TtoolPick.h"

#include "platform/gfx/Canvas.h"

namespace qv {

void TtoolPick::buildDrawOptions(int32_t /*tool*/) {}
void TtoolPick::buildSnapBlock(int32_t /*tool*/) {}
void TtoolPick::buildGridBlock() {}
void TtoolPick::buildCircleBlock() {}
void TtoolPick::buildTapeOptions() {}
void TtoolPick::buildEditOptions() {}
void TtoolPick::buildFloodOptions() {}
void TtoolPick::applyGridRule() {}

bool TtoolPick::clickDrawing(plat::TObject* /*sender*/) {
    return false;
}

void TtoolPick::paintDrawCaptions(plat::gfx::Canvas& /*c*/) {}

} // namespace qv
