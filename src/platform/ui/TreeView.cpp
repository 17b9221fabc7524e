/*
 * Keeps a tree of nodes and shows its open part as a scrolling list of equally high rows, which
 * the mouse and the keyboard select, open, close and rename. Nodes are owned downward from a
 * hidden root, while the view holds plain pointers to the selected, hot and edited nodes, so these
 * must be cleared or moved before a node is destroyed. A change of shape goes through
 * structureChanged, which marks the cached row list stale; rows() rebuilds it at the next use.
 * Scrolling, hit testing and painting all work with row numbers from that list.
 */
#include "platform/ui/TreeView.h"

#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/InPlaceEdit_p.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/WinApi.h"

#include <algorithm>

namespace qv::plat::ui {

// The edit box of an in-place rename: it keeps Enter and Esc for itself and ends the rename
// with them or when it loses the focus.
class TTreeEdit : public TInPlaceEdit<TTreeView> {
public:
    using TInPlaceEdit<TTreeView>::TInPlaceEdit;
};

namespace {
// Rows scrolled for one notch of the wheel.
constexpr int32_t kWheelRows = 3;
// Odd, so that the plus sign has a true middle pixel: 9 / 2 = 4 leaves four pixels on either side.
constexpr int32_t kButtonSize = 9;
} // namespace

// ---- TTreeNode

TTreeNode::~TTreeNode() = default;

// Hides the root from callers: a top-level node reports null, although its parent_ is set. Code
// that needs the real owner of the node uses parent_ directly.
TTreeNode* TTreeNode::parent() const {
    return parent_ == tree_.root_.get() ? nullptr : parent_;
}

void TTreeNode::setText(const std::string& text) {
    text_ = text;
    tree_.invalidate();
}

void TTreeNode::setImageIndex(int32_t index) {
    image_ = index;
    tree_.invalidate();
}

void TTreeNode::setSelectedIndex(int32_t index) {
    selectedImage_ = index;
    tree_.invalidate();
}

// Any index is allowed, and one out of range gives null. deleteNode relies on this when it asks
// for the neighbours at i + 1 and i - 1.
TTreeNode* TTreeNode::item(int32_t index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return children_[static_cast<std::size_t>(index)].get();
}

// Searches the siblings, so the cost grows with their number. It goes through parent_, which gives
// top-level nodes a place too; only the root itself has none and gives -1.
int32_t TTreeNode::index() const {
    if (!parent_)
        return -1;
    const auto& sib = parent_->children_;
    for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this)
            return static_cast<int32_t>(i);
    return -1;
}

// Counts the steps up through parent(), which stops below the hidden root: a top-level node gives
// 0 and its child 1.
int32_t TTreeNode::level() const {
    int32_t n = 0;
    for (const TTreeNode* p = parent(); p; p = p->parent())
        ++n;
    return n;
}

void TTreeNode::setHasChildren(bool on) {
    hasChildren_ = on;
    tree_.invalidate();
}

// The walk starts at the node itself, so a node counts as its own ancestor; callers that mean
// strictly below must exclude it. It climbs by parent_ and therefore also works for the root. Null
// gives false.
bool TTreeNode::isAncestorOf(const TTreeNode* node) const {
    for (; node; node = node->parent_)
        if (node == this)
            return true;
    return false;
}

bool TTreeNode::expand() {
    if (expanded_)
        return true;
    // Asked before children_ is looked at, because the onExpanding handler may add the children
    // during this call.
    if (!tree_.canExpand(this))
        return false;
    expanded_ = true;
    // A node that turned out to have nothing below it loses its button.
    if (children_.empty())
        hasChildren_ = false;
    tree_.structureChanged();
    if (tree_.onExpanded)
        tree_.onExpanded.raise(&tree_, this);
    return true;
}

bool TTreeNode::collapse() {
    if (!expanded_)
        return true;
    bool allow = true;
    if (tree_.onCollapsing)
        tree_.onCollapsing.raise(&tree_, this, allow);
    if (!allow)
        return false;
    expanded_ = false;
    // The selection leaves the branch before its rows vanish. setSelected opens only the ancestors
    // of this node, so the node itself stays closed. Its row number is right even if the row list
    // still holds the old rows, since the nodes below it come after it.
    if (tree_.selected_ && tree_.selected_ != this && isAncestorOf(tree_.selected_))
        tree_.setSelected(this);
    tree_.structureChanged();
    if (tree_.onCollapsed)
        tree_.onCollapsed.raise(&tree_, this);
    return true;
}

void TTreeNode::deleteChildren() {
    if (children_.empty())
        return;
    // With false, a rename of this node itself goes on; only one below it is dropped.
    tree_.forget(this, false);
    // Must come before the clear, or selected_ would point at a destroyed node.
    if (tree_.selected_ && tree_.selected_ != this && isAncestorOf(tree_.selected_))
        tree_.setSelected(this);
    children_.clear();
    tree_.structureChanged();
}

// ---- TTreeView

TTreeView::TTreeView(TComponent* owner) : TCustomControl(owner) {
    // The root has to exist before updateScroll below, which counts the rows by walking the root's
    // children.
    root_.reset(new TTreeNode(*this, nullptr));
    root_->expanded_ = true;
    setControlStyle((controlStyle() | csOpaque) & ~csAcceptsControls);
    setColor(clWindow);
    tabStop = true;
    setBounds(0, 0, 121, 97);
    updateScroll();
}

TTreeView::~TTreeView() {
    // The nodes go before the edit box and the control they point at.
    editing_ = nullptr;
    selected_ = nullptr;
    hot_ = nullptr;
    root_->children_.clear();
}

void TTreeView::createParams(TCreateParams& p) const {
    TCustomControl::createParams(p);
    p.style |= WS_VSCROLL;
    p.exStyle |= WS_EX_CLIENTEDGE;
}

// The returned pointer stays good while more siblings are added, because the vector holds owning
// pointers and growing it doesn't move the nodes. Outside beginUpdate and endUpdate each call
// makes structureChanged recount the rows.
TTreeNode* TTreeView::addChild(TTreeNode* parent, const std::string& text) {
    TTreeNode* p = parent ? parent : root_.get();
    p->children_.push_back(std::unique_ptr<TTreeNode>(new TTreeNode(*this, p)));
    TTreeNode* n = p->children_.back().get();
    n->text_ = text;
    structureChanged();
    return n;
}

void TTreeView::forget(const TTreeNode* node, bool withNode) {
    // isAncestorOf is true for the node itself, so withNode decides whether that one case counts.
    const auto gone = [&](const TTreeNode* n) {
        return n && node->isAncestorOf(n) && (withNode || n != node);
    };
    if (gone(hot_))
        hot_ = nullptr;
    // Cancelled rather than kept, as the new text would go to a node that is about to be
    // destroyed.
    if (gone(editing_))
        endEdit(true);
}

void TTreeView::deleteNode(TTreeNode* node) {
    if (!node || node == root_.get())
        return;
    forget(node, true);
    // The selection moves while the node is still in the tree, so its siblings and its parent can
    // still be found from it. With three siblings and i = 2, item(3) is null and item(1) is taken;
    // with a single one both are null and the parent is next, or nothing at the top level.
    if (selected_ && node->isAncestorOf(selected_)) {
        // The next sibling, else the one before, else the parent.
        TTreeNode* p = node->parent_;
        const int32_t i = node->index();
        TTreeNode* next = p->item(i + 1) ? p->item(i + 1) : p->item(i - 1);
        if (!next && p != root_.get())
            next = p;
        setSelected(next);
    }
    auto& sib = node->parent_->children_;
    const auto it =
        std::find_if(sib.begin(), sib.end(),
                     [node](const std::unique_ptr<TTreeNode>& c) { return c.get() == node; });
    if (it != sib.end()) {
        // Takes ownership first, so that the branch is destroyed at the end of this block, after
        // the sibling list has closed the gap.
        std::unique_ptr<TTreeNode> gone = std::move(*it);
        sib.erase(it);
    }
    structureChanged();
}

void TTreeView::clear() {
    if (editing_)
        endEdit(true);
    hot_ = nullptr;
    // Remembered so that onChange is raised only if there was a selection to lose, and only once
    // the tree is empty.
    const bool had = selected_ != nullptr;
    selected_ = nullptr;
    root_->children_.clear();
    // Set here because structureChanged doesn't clamp top_ while an update is held.
    top_ = 0;
    structureChanged();
    if (had && onChange)
        onChange.raise(this, nullptr);
}

// Walks with its own stack, pushing siblings in reverse so that the first is popped first. For A
// with children a1 and a2, followed by B, the stack starts as B, A; popping A pushes a2 and a1,
// and the result is A, a1, a2, B.
std::vector<TTreeNode*> TTreeView::allNodes() const {
    std::vector<TTreeNode*> out;
    std::vector<TTreeNode*> stack;
    for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

void TTreeView::endUpdate() {
    // Updates nest, and only the outermost end refreshes the view. An extra endUpdate at zero
    // changes nothing, so the count can't go negative.
    if (updating_ > 0 && --updating_ == 0)
        structureChanged();
}

void TTreeView::structureChanged() {
    // Marked even while an update is held: rows_ has plain pointers to nodes that may be gone, so
    // a call to rows() in the middle of the update must rebuild it.
    rowsDirty_ = true;
    if (updating_ > 0)
        return;
    // The clamp comes first because updateScroll sends top_ as the position, and fewer rows may
    // have made it too large.
    top_ = std::clamp(top_, 0, maxTop());
    updateScroll();
    invalidate();
}

// The same walk as allNodes, but it goes below a node only if that is open. The result is cached
// until structureChanged, and the reference returned changes its contents at the next rebuild.
const std::vector<TTreeNode*>& TTreeView::rows() const {
    if (!rowsDirty_)
        return rows_;
    rows_.clear();
    std::vector<TTreeNode*> stack;
    for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        rows_.push_back(n);
        if (n->expanded_)
            for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
                stack.push_back(it->get());
    }
    rowsDirty_ = false;
    return rows_;
}

int32_t TTreeView::visibleCount() const {
    return static_cast<int32_t>(rows().size());
}

// A linear search; -1 means that some ancestor is closed or that the node isn't in the tree.
int32_t TTreeView::rowOf(const TTreeNode* node) const {
    const auto& r = rows();
    const auto it = std::find(r.begin(), r.end(), node);
    return it == r.end() ? -1 : static_cast<int32_t>(it - r.begin());
}

// Whole rows only: a client height of 95 with rows of 18 gives 5. At least 1, so that a very low
// view still has a page to scroll by.
int32_t TTreeView::pageRows() const {
    return std::max(1, clientHeight() / rowHeight_);
}

// With 12 rows and a page of 5 the largest top row is 7, which shows rows 7 to 11. It is 0 when
// everything fits.
int32_t TTreeView::maxTop() const {
    return std::max(0, visibleCount() - pageRows());
}

void TTreeView::setTopRow(int32_t row) {
    const int32_t t = std::clamp(row, 0, maxTop());
    if (t == top_)
        return;
    top_ = t;
    setScrollPos(handle(), SB_VERT, top_);
    invalidate();
}

void TTreeView::updateScroll() {
    TScrollInfo si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive, so it ends at the last row's number. A scroll bar stops at nMax -
    // nPage + 1: for 12 rows and a page of 5 that is 11 - 5 + 1 = 7, the same as maxTop.
    si.nMax = std::max(0, visibleCount() - 1);
    si.nPage = static_cast<uint32_t>(pageRows());
    si.nPos = top_;
    setScrollInfo(handle(), SB_VERT, si, false);
}

void TTreeView::resize() {
    TCustomControl::resize();
    // A taller view lowers maxTop: with 12 rows, going from a page of 5 to one of 8 pulls a top
    // row of 7 back to 4.
    top_ = std::clamp(top_, 0, maxTop());
    updateScroll();
}

void TTreeView::setSelected(TTreeNode* node) {
    if (node == selected_)
        return;
    selected_ = node;
    if (node) {
        // Every ancestor opens so that the selection shows.
        for (TTreeNode* p = node->parent(); p; p = p->parent())
            if (!p->expanded_) {
                // Set directly instead of through expand(), so neither onExpanding nor onExpanded
                // is raised and no handler can refuse.
                p->expanded_ = true;
                structureChanged();
            }
        makeVisible(node);
    }
    invalidate();
    if (onChange)
        onChange.raise(this, node);
}

// Scrolls no further than needed. With top row 2 and a page of 5, row 9 lies below the view and
// the top becomes 9 - 5 + 1 = 5, which puts it on the last whole row.
void TTreeView::makeVisible(TTreeNode* node) {
    const int32_t r = rowOf(node);
    if (r < 0)
        return;
    if (r < top_)
        setTopRow(r);
    else if (r >= top_ + pageRows())
        setTopRow(r - pageRows() + 1);
}

TTreeNode* TTreeView::getNodeAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= clientWidth() || y >= clientHeight())
        return nullptr;
    // With rows of 18 and top row 3, y = 40 falls in the view's third row, 3 + 40 / 18 = 5.
    const int32_t r = top_ + y / rowHeight_;
    const auto& rs = rows();
    return r < static_cast<int32_t>(rs.size()) ? rs[static_cast<std::size_t>(r)] : nullptr;
}

// Must match the x that drawNode reaches for the text, since displayRect places the rename box by
// it.
int32_t TTreeView::textLeft(const TTreeNode* node) const {
    int32_t x = node->level() * indent + indent;
    if (images_)
        x += images_->width() + 3;
    return x;
}

TRect TTreeView::displayRect(const TTreeNode* node, bool textOnly) const {
    const int32_t r = rowOf(node);
    if (r < 0)
        return {};
    const int32_t y = (r - top_) * rowHeight_;
    if (!textOnly)
        return {0, y, clientWidth(), y + rowHeight_};
    gfx::Canvas& c = const_cast<TTreeView*>(this)->canvas();
    // The width is measured on the canvas, so the tree's font has to be set before textWidth.
    c.font().assign(font());
    const int32_t x = textLeft(node);
    return {x, y, x + c.textWidth(node->text_) + 4, y + rowHeight_};
}

void TTreeView::setImages(TImageList* images) {
    images_ = images;
    // Two pixels more than the image, but at least 18: images 16 high keep 18, images 32 high give
    // 34. The list stays the caller's and is used at each paint.
    rowHeight_ = std::max(18, images ? images->height() + 2 : 0);
    structureChanged();
}

// ---- painting

void TTreeView::paint() {
    gfx::Canvas& c = canvas();
    const TRect cl = clientRect();
    const auto rs = rows(); // a copy: drawing may not change it, but handlers might
    int32_t y = 0;
    // Goes on while a row starts inside the view, so a last row that is cut off is drawn too,
    // though pageRows doesn't count it.
    for (std::size_t i = static_cast<std::size_t>(top_); i < rs.size() && y < cl.bottom; ++i) {
        drawNode(rs[i], {0, y, cl.right, y + rowHeight_});
        y += rowHeight_;
    }
    if (y < cl.bottom) {
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colorToRGB(color()));
        c.fillRect({0, y, cl.right, cl.bottom});
    }
}

void TTreeView::drawNode(TTreeNode* node, const TRect& rect) {
    gfx::Canvas& c = canvas();
    c.font().assign(font());
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colorToRGB(color()));
    c.fillRect(rect);
    const int32_t lx = node->level() * indent;
    const int32_t cy = rect.top + rowHeight_ / 2;
    if (node->hasChildren()) {
        // Centres the button in its level's column: an indent of 19 leaves (19 - 9) / 2 = 5 pixels
        // before it.
        const int32_t bx = lx + (indent - kButtonSize) / 2;
        const int32_t by = cy - kButtonSize / 2;
        c.pen().setColor(colorToRGB(clBtnShadow));
        c.brush().setColor(colorToRGB(clWindow));
        c.rectangle(bx, by, bx + kButtonSize, by + kButtonSize);
        c.pen().setColor(colorToRGB(clWindowText));
        c.moveTo(bx + 2, cy);
        c.lineTo(bx + kButtonSize - 2, cy);
        if (!node->expanded_) {
            c.moveTo(bx + kButtonSize / 2, by + 2);
            c.lineTo(bx + kButtonSize / 2, by + kButtonSize - 2);
        }
    }
    int32_t x = lx + indent;
    if (images_) {
        // A node without a selected image of its own (-1) keeps its normal one when selected.
        const int32_t im =
            node == selected_ && node->selectedImage_ >= 0 ? node->selectedImage_ : node->image_;
        images_->draw(c, x, rect.top + (rowHeight_ - images_->height()) / 2, im);
        x += images_->width() + 3;
    }
    // Four pixels wider than the text, which is drawn two pixels in.
    const int32_t tw = c.textWidth(node->text_) + 4;
    const TRect tr{x, rect.top + 1, x + tw, rect.bottom - 1};
    if (node == selected_) {
        c.brush().setColor(colorToRGB(focused() ? clHighlight : clBtnFace));
        c.fillRect(tr);
        c.font().setColor(colorToRGB(focused() ? clHighlightText : clWindowText));
    } else {
        c.font().setColor(colorToRGB(node == hot_ ? clHotLight : clWindowText));
    }
    if (hotTrack && node == hot_)
        c.font().setStyle(c.font().style() | gfx::fsUnderline);
    // Clear, so that the text leaves the fill behind it as it is.
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    const int32_t th = c.textHeight(node->text_.empty() ? std::string_view("Wg") : node->text_);
    c.textOut(x + 2, rect.top + (rowHeight_ - th) / 2, node->text_);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    if (node == selected_ && focused())
        drawFocusRect(*c.handle(), tr);
}

// ---- input

void TTreeView::selectByUser(TTreeNode* node) {
    if (node)
        setSelected(node);
}

void TTreeView::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // Kept in a local because a handler may destroy this control. Looking the handle up again
    // tells whether the object still exists before any member is touched.
    const HWND h = handle();
    if (button == TMouseButton::mbLeft) {
        if (!focused() && canFocus())
            setFocus();
        if (application().findControl(h) != this)
            return;
        TTreeNode* n = getNodeAt(x, y);
        if (n) {
            const int32_t lx = n->level() * indent;
            // The whole indent column counts as the button, not just the box drawn: at level 1
            // with an indent of 19 that is x from 19 to 37.
            if (x >= lx && x < lx + indent && n->hasChildren()) {
                // The expand button.
                if (n->expanded_)
                    n->collapse();
                else
                    n->expand();
            } else {
                selectByUser(n);
                if (shift & ssDouble) {
                    if (n->expanded_)
                        n->collapse();
                    else if (n->hasChildren())
                        n->expand();
                }
            }
        }
    }
    if (application().findControl(h) != this)
        return;
    TCustomControl::mouseDown(button, shift, x, y);
    if (application().findControl(h) == this && button == TMouseButton::mbLeft &&
        (shift & ssDouble))
        dblClick();
}

void TTreeView::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    TTreeNode* n = getNodeAt(x, y);
    // hot_ follows the mouse even without hotTrack, so hotNode stays current; only the repaint
    // depends on it.
    if (n != hot_) {
        hot_ = n;
        if (hotTrack)
            invalidate();
    }
    TCustomControl::mouseMove(shift, x, y);
}

void TTreeView::mouseLeft() {
    if (hot_) {
        hot_ = nullptr;
        if (hotTrack)
            invalidate();
    }
}

void TTreeView::keyDown(uint16_t& key, TShiftState shift) {
    const HWND h = handle();
    TCustomControl::keyDown(key, shift);
    if (application().findControl(h) != this)
        return;
    const auto& rs = rows();
    if (rs.empty())
        return;
    const int32_t n = static_cast<int32_t>(rs.size());
    const int32_t cur = selected_ ? rowOf(selected_) : -1;
    // Clamps to the first and last row, so the keys below needn't check the ends.
    auto at = [&](int32_t r) { return rs[static_cast<std::size_t>(std::clamp(r, 0, n - 1))]; };
    switch (key) {
    case VK_UP:
        // Without a selection cur is -1, and Up takes the first row, as Down does through cur + 1.
        selectByUser(at(cur < 0 ? 0 : cur - 1));
        break;
    case VK_DOWN:
        selectByUser(at(cur + 1));
        break;
    case VK_HOME:
        selectByUser(at(0));
        break;
    case VK_END:
        selectByUser(at(n - 1));
        break;
    case VK_PRIOR:
        // A page step keeps one row in common: with a page of 5, row 10 goes to 6, and Page Down
        // goes to 14.
        selectByUser(at(cur - pageRows() + 1));
        break;
    case VK_NEXT:
        selectByUser(at(cur + pageRows() - 1));
        break;
    case VK_RIGHT:
        if (selected_) {
            if (!selected_->expanded_ && selected_->hasChildren())
                selected_->expand();
            else if (selected_->expanded_ && selected_->getFirstChild())
                selectByUser(selected_->getFirstChild());
        }
        break;
    case VK_LEFT:
        if (selected_) {
            // A node without children can still be marked open, since expand() sets expanded_ even
            // when nothing was added. The hasChildren test lets Left go on to the parent then.
            if (selected_->expanded_ && selected_->hasChildren())
                selected_->collapse();
            else if (selected_->parent())
                selectByUser(selected_->parent());
        }
        break;
    case VK_ADD:
        if (selected_)
            selected_->expand();
        break;
    case VK_SUBTRACT:
        if (selected_)
            selected_->collapse();
        break;
    case VK_F2:
        if (selected_)
            editText(selected_);
        break;
    default:
        return;
    }
    // Marks the key as used; keys not handled above return earlier and keep their value.
    key = 0;
}

void TTreeView::keyPress(char32_t& key) {
    TCustomControl::keyPress(key);
    // Zero means that the inherited call or its handler has used the key up.
    if (!selected_ || key == 0)
        return;
    if (key == U'+' || key == U'-') {
        if (key == U'+')
            selected_->expand();
        else
            selected_->collapse();
        key = 0;
    }
}

bool TTreeView::doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    if (TCustomControl::doMouseWheel(shift, wheelDelta, mousePos))
        return true;
    // A notch away from the user is 120, so top row 10 becomes 10 - 1 * 3 = 7. setTopRow keeps the
    // result in range.
    setTopRow(top_ - wheelDelta / WHEEL_DELTA * kWheelRows);
    return true;
}

void TTreeView::wndProc(TMessage& m) {
    switch (m.msg) {
    case WM_VSCROLL:
        // Zero stands for the window's own scroll bar; a scroll bar control would send its handle
        // here.
        if (m.lParam == 0) {
            if (const std::optional<int32_t> top =
                    rowScrollTarget(handle(), loWord(m.wParam), top_, pageRows(), maxTop()))
                setTopRow(*top);
            return;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The selection's colours and the focus rectangle depend on focused(), so a focus change
        // needs a repaint.
        invalidate();
        break;
    case CM_MOUSELEAVE:
        mouseLeft();
        break;
    default:
        break;
    }
    TCustomControl::wndProc(m);
}

// ---- renaming

bool TTreeView::isEditing() const {
    return editing_ != nullptr;
}

bool TTreeView::editText(TTreeNode* node) {
    if (!node || readOnly)
        return false;
    // A rename still open on another node is kept, not dropped, before the box is used again.
    if (editing_)
        endEdit(false);
    bool allow = true;
    if (onEditing)
        onEditing.raise(this, node, allow);
    if (!allow)
        return false;
    makeVisible(node);
    if (!edit_) {
        edit_ = new TTreeEdit(*this);
        edit_->setParent(this);
    }
    // Read after makeVisible, as scrolling changes the row's place.
    const TRect r = displayRect(node, true);
    editing_ = node;
    // Leaves room to type: a text area 30 wide gets the minimum of 80, one 64 wide gets 104.
    edit_->setBounds(r.left, r.top, std::max(r.width() + 40, 80), r.height());
    edit_->setText(node->text_);
    edit_->setVisible(true);
    edit_->selectAll();
    edit_->setFocus();
    return true;
}

void TTreeView::endEdit(bool cancel) {
    // Hiding the box or moving the focus can call this again through the box's loss of focus; the
    // second call finds editing_ null and stops here.
    if (!editing_)
        return;
    TTreeNode* node = editing_;
    editing_ = nullptr; // before anything that moves the focus
    std::string text = edit_->text();
    edit_->setVisible(false);
    if (canFocus())
        setFocus();
    if (cancel)
        return;
    // The handler works on the local copy, and whatever it leaves there becomes the node's text.
    edited(node, text);
    node->setText(text);
}

bool TTreeView::canExpand(TTreeNode* node) {
    bool allow = true;
    if (onExpanding)
        onExpanding.raise(this, node, allow);
    return allow;
}

void TTreeView::edited(TTreeNode* node, std::string& text) {
    if (onEdited)
        onEdited.raise(this, node, text);
}

} // namespace qv::plat::ui
