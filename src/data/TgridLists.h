#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat::gfx {
class Canvas;
}
class TcanvasBitmap;
class TgridCol;
class TmenuItem3;
class TpopUpMenu3;
class TQVgrid;
class TQVstrTable;
class TquickMenu;

// The strip left of a data grid: numbers the visible rows, marks the selected one and offers the
// row commands (move, delete, insert) in a pop-up menu.
class TrowList : public TQVcontrol {
public:
    QV_CLASS_NAMES(TrowList, "r_QVgrid")
    explicit TrowList(plat::ui::TComponent* aowner);
    ~TrowList() override;

    TQVgrid* g = nullptr;
    int32_t frowover = -1;
    TpopUpMenu3* menu = nullptr;
    // Told with the menu, whose result is the chosen command code.
    TNotifyEvent onmenu;
    TNotifyEvent onRowSelect;
    bool withEditing = false;
    int32_t index = -1;

    void redraw();
    // The row commands offered for a row: caption and code, in menu order.
    [[nodiscard]] std::vector<std::pair<std::string, int32_t>> menuFor(int32_t row) const;
    // The pointer at a point of the list, and a release there.
    void pointerAt(int32_t x, int32_t y);
    void release(int32_t x, int32_t y);
    [[nodiscard]] const TcanvasBitmap& picture() const { return *bm; }

protected:
    void paint() override;
    void resize() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

private:
    std::unique_ptr<TcanvasBitmap> bm;
};

// The strip above a data grid: the column headers, their boundaries that the user drags to
// resize columns, each column's header menu, and in the left corner the record count, the
// filtered mark and the arrow of the table's own menu.
class TcolList : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcolList, "r_QVgrid")
    using HeaderDraw =
        std::function<void(plat::gfx::Canvas& canvas, int32_t col, const TRect& box, int32_t row)>;

    explicit TcolList(plat::ui::TComponent* aowner);
    ~TcolList() override;

    TQVgrid* g = nullptr;
    TRect menuRect{};
    std::unique_ptr<TmenuItem3> root;
    TQVstrTable* st = nullptr;
    int32_t leftMargin = 50;
    int32_t overLine = -1;
    int32_t overcol = -1;
    int32_t menux = 0;
    int32_t hit = -1;
    // The right edge and column of every visible column whose edge lies inside the strip.
    std::vector<std::pair<int32_t, int32_t>> pt;
    TquickMenu* qm = nullptr;
    HeaderDraw onDrawCell;
    HeaderDraw onPostDrawHeader;
    // Fills the corner's table menu (sender: the root) and takes its choice (sender: the item).
    TNotifyEvent onMenu;
    // The boundary being dragged (-1 for none) and the pointer's last x.
    int32_t dragLine = -1;
    int32_t dragX = 0;

    void redraw();
    // Fills `menu` with a column's header entries as they are offered now.
    void fillHeaderMenu(const TgridCol& column, TmenuItem3& menu) const;
    // The pointer at a point of the strip (with the left button held or not), and a release.
    void pointerAt(int32_t x, int32_t y, bool leftDown);
    void release(int32_t x, int32_t y);
    void closeMenu();
    void doMenuClick(plat::TObject* sender);
    void doCornerClick(plat::TObject* sender);
    void doMenuLeave(plat::TObject* sender);
    [[nodiscard]] const TcanvasBitmap& picture() const { return *bm; }

protected:
    void paint() override;
    void resize() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

private:
    void openQuickMenu(int32_t x, int32_t y, const TRect& box);
    std::unique_ptr<TcanvasBitmap> bm;
    TgridCol* menuColumn = nullptr;
    TquickMenu* spentMenu = nullptr;
};

} // namespace qv
