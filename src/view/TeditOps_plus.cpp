#include "view/TeditOps.h"

namespace qv {

// Edit mode plus (the handles) is being written: until then its handlers do nothing.
void TeditOps::doMouseDownEditModePlus() {}
void TeditOps::doMouseMoveEditModePlus() {}
void TeditOps::doMouseUpEditModePlus() {}
void TeditOps::doKeyUpEditModePlus(TObject*, uint16_t&, plat::ui::TShiftState) {}
void TeditOps::drawPlus(plat::gfx::Canvas&, Tgob&) {}

} // namespace qv
