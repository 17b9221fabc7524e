#include "view/TeditOps.h"

namespace qv {

// The edit tool's keys are being written: until then they do nothing.
void TeditOps::doKeyUp(TObject*, uint16_t&, plat::ui::TShiftState) {}
void TeditOps::delVertex(Thitrec&) {}
void TeditOps::deleteVertex(Tgob&, int32_t, int32_t) {}
void TeditOps::doDelete(Tgob&) {}
void TeditOps::Movevertex(Tgob&, int32_t) {}
void TeditOps::CutLine() {}
void TeditOps::JoinLines() {}

} // namespace qv
