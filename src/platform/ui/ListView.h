#pragma once

#include "platform/ui/WinControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui {

class TImageList;
class TListView;
class TListEdit;
class TEdit;

struct TListColumn {
    std::string caption;
    int32_t width = 50;
};

// One row of a list view: the caption (first column), the texts of the further columns, an
// image, an indent (in image widths) and a data pointer the program owns.
struct TListItem {
    std::string caption;
    std::vector<std::string> subItems;
    int32_t imageIndex = -1;
    int32_t indent = 0;
    void* data = nullptr;
    bool selected = false;
};

using TLVItemEvent = Delegate<void(TObject* sender, TListItem& item)>;
// Raised for every item added; setting `accept` false leaves it out.
using TLVFilterEvent = Delegate<void(TObject* sender, const TListItem& item, bool& accept)>;
// `text` holds the typed caption; the handler may change it, or set it back to the row's caption
// to refuse the new name.
using TLVEditedEvent = Delegate<void(TObject* sender, int32_t index, std::string& text)>;
using TLVColumnClickEvent = Delegate<void(TObject* sender, int32_t column)>;
// Negative, zero or positive as `a` goes before, with or after `b`.
using TLVCompareEvent =
    Delegate<void(TObject* sender, const TListItem& a, const TListItem& b, int32_t& result)>;

// The class library's list view in report style, drawn by our own code: a header of columns
// over rows of texts, one or many selected, with the window's own vertical scroll bar.
//
// A click on a column's header sorts the rows by that column (a second click on the same column
// reverses the order); rows compare through onCompare when it is set, else by the column's text
// ignoring the letter case of A-Z, equal rows keeping their order. Selection follows the list
// box: a click selects one row, Ctrl+click toggles one and Shift+click selects a range in a
// multi-selection list; the arrow, page, Home and End keys move the current row.
class TListView : public TCustomControl {
public:
    QV_CLASS_NAMES(TListView, "ComCtrls")

    explicit TListView(TComponent* owner);
    ~TListView() override;

    [[nodiscard]] std::vector<TListColumn>& columns() { return columns_; }
    void addColumn(const std::string& caption, int32_t width);

    // Adds a row after asking onFilter; the index it went to, -1 when the filter refused it.
    int32_t addItem(TListItem item);
    void deleteItem(int32_t index);
    void clear();
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(items_.size()); }
    // Indices outside the list read as an empty row.
    [[nodiscard]] const TListItem& item(int32_t index) const;
    [[nodiscard]] TListItem* itemPtr(int32_t index);
    // Holds painting and scrolling until the matching endUpdate.
    void beginUpdate() { ++updating_; }
    void endUpdate();

    [[nodiscard]] bool multiSelect() const { return multiSelect_; }
    void setMultiSelect(bool on);
    // The current row (focused); -1 for none. Setting it selects that row alone.
    [[nodiscard]] int32_t itemIndex() const { return caret_; }
    void setItemIndex(int32_t index);
    [[nodiscard]] bool selected(int32_t index) const;
    void setSelected(int32_t index, bool on);
    [[nodiscard]] int32_t selCount() const;
    [[nodiscard]] std::vector<int32_t> selection() const;
    void clearSelection();

    // Sorts by a column (0 is the caption); the sort is kept for rows added later by
    // alphaSort only.
    void sortBy(int32_t column, bool descending);
    [[nodiscard]] int32_t sortColumn() const { return sortColumn_; }
    [[nodiscard]] bool sortDescending() const { return descending_; }

    [[nodiscard]] int32_t rowHeight() const { return rowHeight_; }
    [[nodiscard]] int32_t headerHeight() const { return headerHeight_; }
    [[nodiscard]] int32_t topIndex() const { return top_; }
    void setTopIndex(int32_t index);
    void makeVisible(int32_t index);
    // The row at the client point (under the header), -1 off the rows.
    [[nodiscard]] int32_t itemAt(int32_t x, int32_t y) const;
    // The row's rectangle in client coordinates; empty when it is not shown.
    [[nodiscard]] TRect itemRect(int32_t index) const;
    // The column whose header holds the client point, -1 elsewhere.
    [[nodiscard]] int32_t columnAt(int32_t x, int32_t y) const;

    [[nodiscard]] TImageList* images() const { return images_; }
    void setImages(TImageList* images);
    bool hotTrack = false;
    bool gridLines = false;
    [[nodiscard]] int32_t hotIndex() const { return hot_; }

    // In-place renaming of a row's caption (F2 on the current row starts it): Enter or the edit
    // losing the focus keeps the new text (through onEdited), Esc drops it. False when the row
    // does not exist or the list is read-only.
    bool editCaption(int32_t index);
    [[nodiscard]] bool isEditing() const { return editing_ >= 0; }
    [[nodiscard]] int32_t editingIndex() const { return editing_; }
    void endEdit(bool cancel);
    // The box of a running rename (null before the first).
    [[nodiscard]] TEdit* editBox() const;
    bool readOnly = false;
    TLVEditedEvent onEdited;

    TLVFilterEvent onFilter;
    TLVColumnClickEvent onColumnClick;
    TLVCompareEvent onCompare;
    // The user changed the selection.
    TNotifyEvent onSelectItem;

    void wndProc(TMessage& message) override;

protected:
    void createParams(TCreateParams& params) const override;
    void paint() override;
    virtual void drawItem(int32_t index, const TRect& rect);
    void mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void mouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void keyDown(uint16_t& key, TShiftState shift) override;
    bool doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) override;
    void resize() override;
    // A rename was typed; raises onEdited, which may change or refuse the text.
    virtual void edited(int32_t index, std::string& text);

private:
    [[nodiscard]] bool valid(int32_t i) const { return i >= 0 && i < count(); }
    [[nodiscard]] int32_t pageRows() const;
    [[nodiscard]] int32_t maxTop() const;
    void changed();
    void selectFor(int32_t row, TShiftState shift, bool byKey);
    void userSelected();

    std::vector<TListColumn> columns_;
    std::vector<TListItem> items_;
    TImageList* images_ = nullptr;
    bool multiSelect_ = false;
    int32_t caret_ = -1;
    int32_t anchor_ = -1;
    int32_t top_ = 0;
    int32_t hot_ = -1;
    int32_t rowHeight_ = 18;
    int32_t headerHeight_ = 20;
    int32_t sortColumn_ = -1;
    bool descending_ = false;
    int updating_ = 0;
    int32_t editing_ = -1;
    TListEdit* edit_ = nullptr;
};

} // namespace qv::plat::ui
