#include "view/TactionMan.h"

#include "foundation/ThitList.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/Tmarkers.h"

namespace qv {

TactionMan::TactionMan() : hits(std::make_unique<ThitList>()) {}

TactionMan::~TactionMan() = default;

void TactionMan::clear() {
    static_cast<TpendingFields&>(*this) = TpendingFields{};
    hits->clear();
}

bool TactionMan::markerCommand(int32_t command, bool& acted) {
    if (!markers)
        return false;
    switch (command) {
    case 140: {
        const int32_t i = markers->add(pendingCaption, pendingX, pendingY);
        if (Tgob* m = markers->getitem(i)) {
            if (pendingValue > 0)
                m->setRawValue(0, std::to_string(pendingValue));
            m->setRawValue(1, std::to_string(pendingColour));
        }
        acted = true;
        return true;
    }
    case 141:
        acted = markers->count() > 0;
        markers->clear();
        return true;
    case 143:
        acted = pendingIndex >= 0 && pendingIndex < markers->count();
        if (acted)
            markers->Delete(pendingIndex);
        return true;
    case 145:
    case 146:
        markers->visible = command == 146;
        acted = true;
        return true;
    case 150: {
        Tgob* m = pendingIndex >= 0 ? markers->getitem(pendingIndex) : nullptr;
        acted = m != nullptr;
        if (m) {
            m->xy.assign(1, Txyvalues{{pendingX, pendingY}});
            m->updateBounds();
            if (!pendingCaption.empty())
                m->fcaption = pendingCaption;
            if (pendingValue > 0)
                m->setRawValue(0, std::to_string(pendingValue));
            m->setRawValue(1, std::to_string(pendingColour));
        }
        return true;
    }
    default:
        return false;
    }
}

bool TactionMan::execute(int32_t command) {
    Trecord r;
    static_cast<TpendingFields&>(r) = *this;
    r.command = command;
    r.hitCount = hits->count();
    executed.push_back(r);
    bool acted = result;
    if (!markerCommand(command, acted) && command == 161 && selG) {
        for (int32_t i = 0; i < selG->count(); ++i)
            if (Tgob* ob = selG->getItem(i))
                ob->state = 0;
        selG->clear();
        acted = true;
    }
    clear();
    return acted;
}

} // namespace qv
