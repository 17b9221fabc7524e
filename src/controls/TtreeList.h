#pragma once

#include "controls/TlistBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}

// A two-level list: a column of group rows, of which at most one is open and shows its
// sub-items indented beneath it. The rows are rebuilt from the groups whenever a group opens or
// closes. Each group's entry in `tree` carries its caption, and as its object a string list of
// the sub-items' captions.
//
// Row ids: the row of group i carries i x 100000, the row of sub-item j (0-based) of group i
// carries i x 100000 + j + 1, worked in 64 bits. Groups and sub-items whose id would pass what a
// row holds, or whose sub-item number would reach the next group's ids, are not listed (the log
// says how many were left out).
class TtreeList : public TlistBox {
public:
    QV_CLASS_NAMES(TtreeList, "r_Tree")

    explicit TtreeList(plat::ui::TComponent* aowner);
    ~TtreeList() override;

    // Sub-items a group can list; the next group's ids begin after them.
    static constexpr int64_t kGroupSpan = 100000;

    bool fopen = false;
    // The tree list frees `tree` and its sub-lists; false after setTree.
    bool fowned = true;
    // The selected group, -1 for none.
    int32_t findex = -1;
    // The selected sub-item within that group, -1 for none.
    int32_t fsubIndex = -1;
    // The row of the selected sub-item, -1 when it is not listed.
    int32_t fitemindex = -1;
    // The row clicked last, -1 after a rebuild.
    int32_t lastItemIndex = -1;
    plat::TStringList* tree = nullptr;
    TColor selcolour = 0xEAC8AC;
    TColor colour = 0xFFFFFF;
    // Raised after every click on a row.
    plat::TNotifyEvent onClick;
    // An open group lists its sub-items last to first.
    bool backwardSubList = false;

    // Uses the host's tree (which must outlive the list or be replaced first) and rebuilds.
    void setTree(plat::TStringList* atree);
    // Appends a group; the list takes the sub-list when it owns the tree.
    void add(const std::string& caption, plat::TStringList* sub);
    // A group's sub-list (none for a group out of range).
    [[nodiscard]] plat::TStringList* getSub(int32_t index) const;
    // Selects the group and sub-item; the group is open exactly when its index is 0 or more.
    void setIndex(int32_t group, int32_t subItem);
    [[nodiscard]] std::string selected() const;
    [[nodiscard]] std::string subSelected() const;
    void refresh();
    // Empties the rows and, when owned, the tree with its sub-lists.
    void clear();
    // The id a row carries, worked in 64 bits.
    [[nodiscard]] int64_t rowId(int32_t row) const;

protected:
    void drawItem(int32_t index, const TRect& rect, plat::ui::TOwnerDrawState state) override;
    void selectionChanged() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;

private:
    void freeTree();
    std::unique_ptr<plat::TStringList> ownTree_;
    // The row's group and sub-item (-1 for a group row).
    struct RowRef {
        int32_t group = -1;
        int32_t sub = -1;
    };
    [[nodiscard]] RowRef rowRef(int32_t row) const;
    void invalidateItem(int32_t row);
    // The group that the press of the last click opened or closed; a double click's second
    // press on it does not undo that.
    int32_t toggledGroup_ = -1;
    bool doublePress_ = false;
};

} // namespace qv
