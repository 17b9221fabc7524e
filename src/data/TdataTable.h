#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TdataLinkLite;
class Tedit;
class TgobArray;

// A grid of a collection's objects, one row each, under a header of its columns: the caption
// and id when `withDRAcolumns`, every attribute column that is not hidden, then every column of
// the layer's linked table. A click on a cell that may be edited opens a box over it; each
// change goes into the object (or its linked row) at once and raises onDataChanged (or
// onLinkedDataChanged). The wheel scrolls the rows.
class TdataTable : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataTable, "r_dataEntry")

    explicit TdataTable(plat::ui::TComponent* aowner);
    ~TdataTable() override;

    bool withDRAcolumns = true;
    std::vector<std::string> fieldOptions;
    std::string fname;
    std::string fgroup = "data options";
    // The objects shown (not owned).
    TgobArray* fg = nullptr;
    TNotifyEvent onDataChanged;
    TNotifyEvent onLinkedDataChanged;
    TNotifyEvent onNeedStyleName;

    // Shows a collection (the open edit is taken first).
    void setg(TgobArray* value);
    // The settings group ("live" is read as "data options").
    void setGroup(const std::string& value);
    void setLink(TdataLinkLite* value);
    // Rebuilds the columns and repaints.
    void reenter();

    // The columns shown (their codes: -10 caption, -4 id, 0 and up attribute columns, 1000 plus
    // the index of a linked column) and their titles.
    [[nodiscard]] const std::vector<int32_t>& columnCodes() const { return codes_; }
    [[nodiscard]] const std::vector<std::string>& columnTitles() const { return titles_; }
    [[nodiscard]] int32_t rowCount() const;
    [[nodiscard]] std::string cell(int32_t row, int32_t col);
    // Writes a cell as an edit does; false for a cell that cannot be edited.
    bool setCell(int32_t row, int32_t col, const std::string& value);
    [[nodiscard]] bool editable(int32_t col) const;
    // Opens the edit box over a cell.
    void editCell(int32_t row, int32_t col);
    [[nodiscard]] TRect cellRect(int32_t row, int32_t col) const;
    Tedit* editBox() const { return edit_; }

    void doEditChange(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doWheel(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] int32_t rowHeight() const;
    [[nodiscard]] int32_t colWidth() const;
    void closeEdit();

    TdataLinkLite* link_ = nullptr;
    std::vector<int32_t> codes_;
    std::vector<std::string> titles_;
    int32_t topRow_ = 0;
    Tedit* edit_ = nullptr;
    int32_t editRow_ = -1;
    int32_t editCol_ = -1;
};

} // namespace qv
