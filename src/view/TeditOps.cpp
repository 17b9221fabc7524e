#include "view/TeditOps.h"

#include "foundation/ThitList.h"
#include "geometry/Tsinuous.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/Tsnapper.h"

namespace qv {

TeditOps::TeditOps(TbackUpLive* undo)
    : bul(undo), hits(std::make_unique<ThitList>()), eg(std::make_unique<TgobArray>()) {
    eg->owned = false;
    onMouseLeave = {this, &TeditOps::doMouseLeave};
    onViewChanged = {this, &TeditOps::doViewChanged};
    onDisconnect = {this, &TeditOps::doDisconnect};
}

TeditOps::~TeditOps() = default;

void TeditOps::tempEdit(Tgob& gob, int32_t previousTool) {
    pendingTool = previousTool;
    eg->clear();
    eg->addKeeping(&gob);
    editIndex = static_cast<int32_t>(gob.index);
    gob.state = 1;
    if (snapper) {
        snapper->inEditMode = true;
        snapper->inEditModePlus = false;
    }
    onEditMode.raise(eg.get());
}

// The rest of the edit tool's mouse work, painting and keys is being written: until then the
// handlers below do nothing.
void TeditOps::setOptions(const TQVini&) {}
std::string TeditOps::helpStr(int32_t) {
    return {};
}
void TeditOps::intoEditMode(Tgob&) {}
void TeditOps::doQuitEdit(TObject*) {}
void TeditOps::doDeleteEdit(TObject*) {}
void TeditOps::doViewChanged(TObject*) {}
void TeditOps::doDisconnect(TObject*) {}
void TeditOps::doMouseLeave(TObject*) {}
void TeditOps::refresh() {
    onNeedRefresh.raise(this);
}
void TeditOps::doMouseDown2(TObject*) {}
void TeditOps::doMouseUp2(TObject*) {}
void TeditOps::doMouseMove2(TObject*) {}
void TeditOps::doPaint2(TObject*) {}
void TeditOps::Draw(plat::gfx::Canvas&, Tgob&) {}
void TeditOps::startEdgeDrag() {}

} // namespace qv
