#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// One node of a menu tree: a caption, an id reported when the node is chosen, and optional
// sub-nodes, owned in display order. An id of 0 cannot be chosen; a negative id marks a heading;
// a caption of "-" makes a separator. Pop-up menus, the side bar and the quick menus read the
// same trees.
class TmenuItem3 : public plat::TObject {
public:
    QV_CLASS_NAMES(TmenuItem3, "r_PopUpList")

    TmenuItem3();
    ~TmenuItem3() override;
    TmenuItem3(const TmenuItem3&) = delete;
    TmenuItem3& operator=(const TmenuItem3&) = delete;

    // The node it was added to; none for a root.
    TmenuItem3* parent = nullptr;
    // Runs just before the node's sub-items are shown, so that the owner can fill them late.
    plat::TNotifyEvent onPopulate;
    int32_t id = 0;
    // An owner reference copied from the parent to every node added under it.
    plat::TObject* topid = nullptr;
    // An owner reference to a flag the owner toggles.
    bool* boolValue = nullptr;
    std::string caption;
    std::string hint;
    // Drawn after the caption in a second colour.
    std::string prompt;
    bool bold = false;
    TColor fontcolour = 0;
    TColor backcolour = 245 | (245 << 8) | (245 << 16);
    // Background of a disabled node that is no heading; 0: derived from the menu colour.
    TColor specialColour = 0;
    bool enabled = true;
    bool endOfGroup = false;
    bool selected = false;
    bool highlit = false;
    // The sub-nodes in display order (empty until the first is added).
    std::vector<std::unique_ptr<TmenuItem3>> items;

    // Clears boolValue and frees every sub-node.
    void clear();
    // Appends a sub-node. A node without onPopulate can no longer be chosen itself (its id
    // becomes 0). The new node is disabled for "-" and for a negative id.
    TmenuItem3* add(const std::string& acaption, int32_t aid);
    // Puts a sub-node at the index (clamped to the list); the node's own id always becomes 0.
    TmenuItem3* insert(int32_t index, const std::string& acaption, int32_t aid);
    // The sub-node at the index, or none.
    [[nodiscard]] TmenuItem3* getMi(int32_t index) const;
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(items.size()); }

private:
    [[nodiscard]] std::unique_ptr<TmenuItem3> child(const std::string& acaption, int32_t aid);
};

} // namespace qv
