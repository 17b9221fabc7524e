#include "view/TeditOps.h"

namespace qv {

// Caption and marker handling of the edit tool is being written: until then nothing is taken.
bool TeditOps::labelRightPress() {
    return false;
}
void TeditOps::labelPress(int32_t) {}
bool TeditOps::doMouseMoveLabels() {
    return false;
}
bool TeditOps::doMouseUpLabels() {
    return false;
}
bool TeditOps::justifyKey(uint16_t) {
    return false;
}

} // namespace qv
