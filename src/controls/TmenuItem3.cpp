/*
 * Grows and empties a menu tree in which each node owns its sub-nodes, with add and insert both
 * building the new node through child before storing it.
 */
#include "controls/TmenuItem3.h"

#include <algorithm>

namespace qv {

TmenuItem3::TmenuItem3() = default;

TmenuItem3::~TmenuItem3() {
    clear();
}

void TmenuItem3::clear() {
    boolValue = nullptr;
    items.clear();
}

std::unique_ptr<TmenuItem3> TmenuItem3::child(const std::string& acaption, int32_t aid) {
    auto n = std::make_unique<TmenuItem3>();
    n->caption = acaption;
    n->id = aid;
    n->parent = this;
    // topid is copied at this moment, so setting it on the parent later does not reach nodes
    // already added.
    n->topid = topid;
    n->enabled = acaption != "-" && aid >= 0;
    return n;
}

TmenuItem3* TmenuItem3::add(const std::string& acaption, int32_t aid) {
    if (!onPopulate)
        id = 0;
    items.push_back(child(acaption, aid));
    return items.back().get();
}

TmenuItem3* TmenuItem3::insert(int32_t index, const std::string& acaption, int32_t aid) {
    id = 0;
    // With three sub-nodes, index 9 becomes 3 and appends, while -2 becomes 0.
    const auto at = static_cast<std::size_t>(std::clamp(index, 0, getcount()));
    const auto it =
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), child(acaption, aid));
    return it->get();
}

TmenuItem3* TmenuItem3::getMi(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return items[static_cast<std::size_t>(index)].get();
}

} // namespace qv
