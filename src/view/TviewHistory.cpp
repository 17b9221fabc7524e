/*
 * Keeps visited views as a stack, newest last; stepping back drops the newest entry and reports
 * the one then on top.
 */
#include "view/TviewHistory.h"

namespace qv {

void TviewHistory::add(double x, double y, double scale) {
    if (!xyz.empty() && xyz.back().x == x && xyz.back().y == y && xyz.back().z == scale)
        return;
    xyz.push_back(xyzrec{x, y, scale});
}

bool TviewHistory::getPrevious(double& x, double& y, double& scale) {
    if (xyz.size() < 2)
        return false;
    xyz.pop_back();
    x = xyz.back().x;
    y = xyz.back().y;
    scale = xyz.back().z;
    return true;
}

} // namespace qv
