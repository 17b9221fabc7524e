#pragma once

#include "platform/ui/WinControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui {

class TImageList;
class TTreeView;
class TTreeEdit;

// One node of a tree view: a text, the images drawn beside it (normal and selected), a data
// pointer the program owns, and children. A node that has no children yet but says it has
// (hasChildren) shows an expand button; its children are usually added by the tree's
// onExpanding handler when the user opens it.
class TTreeNode {
public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;
    ~TTreeNode();

    [[nodiscard]] TTreeView& treeView() const { return tree_; }
    [[nodiscard]] TTreeNode* parent() const;
    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(const std::string& text);
    [[nodiscard]] int32_t imageIndex() const { return image_; }
    void setImageIndex(int32_t index);
    [[nodiscard]] int32_t selectedIndex() const { return selectedImage_; }
    void setSelectedIndex(int32_t index);
    void* data = nullptr;

    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(children_.size()); }
    // Null outside 0..count-1.
    [[nodiscard]] TTreeNode* item(int32_t index) const;
    [[nodiscard]] TTreeNode* getFirstChild() const { return item(0); }
    // The place among its parent's children.
    [[nodiscard]] int32_t index() const;
    // 0 for a top-level node.
    [[nodiscard]] int32_t level() const;
    [[nodiscard]] bool hasChildren() const { return hasChildren_ || !children_.empty(); }
    void setHasChildren(bool on);
    [[nodiscard]] bool expanded() const { return expanded_; }
    // Opening asks onExpanding first; false when it refused (the node stays closed).
    bool expand();
    // Closing asks onCollapsing; a selection inside moves to this node.
    bool collapse();
    void deleteChildren();
    // Whether `node` is this node or lies below it.
    [[nodiscard]] bool isAncestorOf(const TTreeNode* node) const;

private:
    friend class TTreeView;
    TTreeNode(TTreeView& tree, TTreeNode* parent) : tree_(tree), parent_(parent) {}

    TTreeView& tree_;
    TTreeNode* parent_; // the tree's hidden root for top-level nodes
    std::string text_;
    int32_t image_ = -1;
    int32_t selectedImage_ = -1;
    bool hasChildren_ = false;
    bool expanded_ = false;
    std::vector<std::unique_ptr<TTreeNode>> children_;
};

using TTVChangedEvent = Delegate<void(TObject* sender, TTreeNode* node)>;
using TTVExpandingEvent = Delegate<void(TObject* sender, TTreeNode* node, bool& allow)>;
using TTVEditingEvent = Delegate<void(TObject* sender, TTreeNode* node, bool& allowEdit)>;
// `text` holds the typed text; the handler may change it, or set it back to the node's text to
// refuse the new name.
using TTVEditedEvent = Delegate<void(TObject* sender, TTreeNode* node, std::string& text)>;

// The class library's tree view, drawn by our own code: rows of nodes indented by level, each
// with an expand button while it has children, its image and its text, one of them selected.
//
// The user opens and closes a node with a click on its button, a double click on it, the Right
// and Left keys (which step to the first child and to the parent once there is nothing to open
// or close), and "+" and "-"; Up, Down, Home, End and the page keys move the selection. F2 starts
// renaming the selected node in place; Enter (or the edit losing the focus) ends it and Esc
// drops it. With hotTrack the node under the mouse is underlined.
class TTreeView : public TCustomControl {
public:
    QV_CLASS_NAMES(TTreeView, "ComCtrls")

    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;

    // A new last child of `parent`, or a new last top-level node for null.
    TTreeNode* addChild(TTreeNode* parent, const std::string& text);
    // Removes the node and everything below it (the selection moves to a neighbour first).
    void deleteNode(TTreeNode* node);
    void clear();
    // Holds the layout, scrolling and painting until the matching endUpdate, so that adding many
    // nodes costs no more than their number.
    void beginUpdate() { ++updating_; }
    void endUpdate();
    [[nodiscard]] int32_t topCount() const { return root_->count(); }
    [[nodiscard]] TTreeNode* topItem(int32_t index) const { return root_->item(index); }
    // Every node in display order, closed branches included.
    [[nodiscard]] std::vector<TTreeNode*> allNodes() const;

    [[nodiscard]] TTreeNode* selected() const { return selected_; }
    // Raises onChange when the selection changes (also when the program changes it).
    void setSelected(TTreeNode* node);

    // Rows shown, in order (nodes whose ancestors are all open).
    [[nodiscard]] int32_t visibleCount() const;
    [[nodiscard]] int32_t rowHeight() const { return rowHeight_; }
    // The first row shown; kept between 0 and the last row that still fills the view.
    [[nodiscard]] int32_t topRow() const { return top_; }
    void setTopRow(int32_t row);
    // The node on the row at the client point, null off the rows.
    [[nodiscard]] TTreeNode* getNodeAt(int32_t x, int32_t y) const;
    // The node's row in client coordinates; empty when it is not shown.
    [[nodiscard]] TRect displayRect(const TTreeNode* node, bool textOnly) const;
    void makeVisible(TTreeNode* node);

    [[nodiscard]] TImageList* images() const { return images_; }
    void setImages(TImageList* images);
    bool hotTrack = false;
    [[nodiscard]] TTreeNode* hotNode() const { return hot_; }
    bool readOnly = false;
    // Pixels per level.
    int32_t indent = 19;

    // In-place renaming of a node; false when onEditing refused or the tree is read-only.
    bool editText(TTreeNode* node);
    [[nodiscard]] bool isEditing() const;
    // Ends the renaming: keeps the new text (through onEdited) unless `cancel`.
    void endEdit(bool cancel);

    TTVChangedEvent onChange;
    TTVExpandingEvent onExpanding;
    TTVChangedEvent onExpanded;
    TTVExpandingEvent onCollapsing;
    TTVChangedEvent onCollapsed;
    TTVEditingEvent onEditing;
    TTVEditedEvent onEdited;

    void wndProc(TMessage& message) override;

protected:
    void createParams(TCreateParams& params) const override;
    void paint() override;
    // Draws one row; the canvas has the tree's font.
    virtual void drawNode(TTreeNode* node, const TRect& rect);
    void mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void mouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void keyDown(uint16_t& key, TShiftState shift) override;
    void keyPress(char32_t& key) override;
    bool doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) override;
    void resize() override;
    void mouseLeft();
    // Asked before a node opens; raises onExpanding. A derived tree reads the children here.
    virtual bool canExpand(TTreeNode* node);
    // A rename was typed; raises onEdited, which may change or refuse the text.
    virtual void edited(TTreeNode* node, std::string& text);

private:
    friend class TTreeNode;
    void structureChanged();
    const std::vector<TTreeNode*>& rows() const;
    [[nodiscard]] int32_t rowOf(const TTreeNode* node) const;
    [[nodiscard]] int32_t maxTop() const;
    [[nodiscard]] int32_t pageRows() const;
    void updateScroll();
    void selectByUser(TTreeNode* node);
    [[nodiscard]] int32_t textLeft(const TTreeNode* node) const;
    // Drops the hot and edited nodes when they are (with `withNode`) or lie below `node`.
    void forget(const TTreeNode* node, bool withNode);

    std::unique_ptr<TTreeNode> root_;
    TTreeNode* selected_ = nullptr;
    TTreeNode* hot_ = nullptr;
    TTreeNode* editing_ = nullptr;
    TTreeEdit* edit_ = nullptr;
    TImageList* images_ = nullptr;
    int32_t rowHeight_ = 18;
    int32_t top_ = 0;
    mutable std::vector<TTreeNode*> rows_;
    mutable bool rowsDirty_ = true;
    int updating_ = 0;
};

} // namespace qv::plat::ui
