#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
namespace plat::gfx {
class Canvas;
}
namespace plat::ui {
class TTimer;
}
class TcanvasBitmap;
class Tcolumns;
class Tedit;
class THscrollBar2;
class Tmemo;
class TQVgrid;
class Tquicklist;
class TVscrollBar2;

// The exchange record between the data grid and its owner's handlers: each event is raised after
// these members are filled, and some handlers answer in them.
class TQVdataDisplay : public TQVcontrol {
public:
    QV_CLASS_NAMES(TQVdataDisplay, "r_QVgrid")
    explicit TQVdataDisplay(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {}

    class TgridCol* pendingGridCol = nullptr;
    int32_t pendingcol = -1;
    int32_t pendingrow = -1;
    bool pendingValid = true;
    std::string pendingValue;
    std::vector<std::string> pendingList;
    int32_t pendingCommand = 0;
    int32_t pendingCommandCol = -1;
    TRect pendingBox{};
};

// One column of the grid: how its cells look and edit, and its header menu.
class TgridCol : public TqvObject {
public:
    QV_CLASS_NAMES(TgridCol, "r_QVgrid")
    explicit TgridCol(TQVgrid* grid) : g(grid) {}

    using DrawHandler =
        std::function<void(plat::gfx::Canvas& canvas, int32_t col, const TRect& box, int32_t row)>;

    TQVgrid* g = nullptr;
    DrawHandler onDraw;
    // Header menu entries: caption and command code; "-" with code 0 ends a group.
    std::vector<std::pair<std::string, int32_t>> menuItems;
    int32_t index = 0;
    int32_t menuCode = 0;
    TRect box{};
    TRect menuBox{};
    // What a click on a cell does; not set for a read-only column.
    TNotifyEvent onClick;
    // The column's pick list by its name in the pick list manager; the list itself is looked up
    // at each use, so that a list deleted meanwhile is never touched.
    std::string pickListName;
    TColor colour = 0xFFFFFF;
    bool multiline = false;
    bool readonly = false;
    // -1 object properties, 0 the table's own columns, 1 the linked table's columns.
    int32_t setIndex = 0;
    Tcolumns* columns = nullptr;
    int32_t colIndex = 0;
    int32_t ftType = 1;
    int32_t decplaces = 0;
    bool filtered = false;

    void addMenu(const std::string& caption, int32_t code) {
        menuItems.emplace_back(caption, code);
    }
    // The pick list's items when the manager still holds a list of that name; nullptr otherwise.
    [[nodiscard]] plat::TStringList* pickList() const;
    // Whether a click edits the cell: a click handler, or the yes/no and date-time types, which
    // edit from a click even without one.
    [[nodiscard]] bool clickable() const { return static_cast<bool>(onClick); }
};

// The multi-line cell editor: a memo on a pale green ground with a close cross in the top of a
// strip at its right; its text travels as lines joined by "|".
class TmultiLine : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmultiLine, "r_QVgrid")
    explicit TmultiLine(plat::ui::TComponent* aowner);

    Tmemo* memo = nullptr;
    TNotifyEvent onCloseEdit;
    // The close cross, in the editor's coordinates.
    TRect crossBox{};

    [[nodiscard]] std::string barText() const;
    void setBarText(const std::string& value);
    // What a click at a point of the editor does: the cross closes it.
    void clickAt(int32_t x, int32_t y);

protected:
    void paint() override;
    void resize() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;
};

// The virtual data grid of the attribute tables. It holds only the texts of the cells on screen,
// which it asks its owner for through onNeedRow and onNeedValue; it draws into an off-screen
// bitmap, scrolls by whole columns and rows, and edits cells in place. Redraw requests are
// merged on a 50 ms timer.
class TQVgrid : public TQVdataDisplay {
public:
    QV_CLASS_NAMES(TQVgrid, "r_QVgrid")

    struct Tvalue {
        std::string text;
        bool valid = true;
    };

    explicit TQVgrid(plat::ui::TComponent* aowner);
    ~TQVgrid() override;
    TQVgrid(const TQVgrid&) = delete;
    TQVgrid& operator=(const TQVgrid&) = delete;

    std::vector<Tvalue> values;
    int32_t currentValue = -1;
    bool redrawing = false;
    bool abort = false;
    bool scrolling = false;
    bool supressRedraw = false;
    bool wantDelay = true;
    bool filtered = false;
    int32_t maxx = 0;
    int32_t maxy = 0;
    int32_t maxcol = -1;
    int32_t maxrow = -1;
    int32_t colOver = -1;
    int32_t rowOver = -1;
    TRect overBox{};
    TRect arrowBox{};
    int32_t editCol = -1;
    int32_t editRow = -1;
    TRect editBox{};
    bool colDragging = false;
    bool withNewRow = false;
    bool withMoveRow = false;
    bool withDeleteRow = false;
    bool withFilter = false;
    bool editing = false;
    std::vector<std::unique_ptr<TgridCol>> cols;
    std::vector<int32_t> widths;
    int32_t toprow = 0;
    int32_t leftcol = 0;
    int32_t rows = 0;
    int32_t rowHt = 20;
    // How many redraws ran to the end (a merged request counts once).
    int32_t redrawCount = 0;

    TNotifyEvent onNeedValue;
    TNotifyEvent onEdited;
    TNotifyEvent onRedraw;
    TNotifyEvent onNeedRow;
    TNotifyEvent onNewRow;
    TNotifyEvent onFilename;
    TNotifyEvent onRequestNewRow;
    // A header command; the sender is the column.
    TNotifyEvent onMenu;

    [[nodiscard]] int32_t colCount() const { return static_cast<int32_t>(cols.size()); }
    [[nodiscard]] TgridCol* col(int32_t index) const;
    int32_t addCol(int32_t width, TColor cellColour, TNotifyEvent clickHandler,
                   TgridCol::DrawHandler drawHandler = {});
    void clearColumns();
    // Draws now; doRedraw asks for a redraw in 50 ms, merged with the requests that follow.
    void redraw();
    void doRedraw();
    void refreshValues();
    void reenter();
    [[nodiscard]] bool cellFromXY(int32_t x, int32_t y, int32_t& row, int32_t& column) const;
    [[nodiscard]] bool inView(int32_t column, int32_t row) const;
    [[nodiscard]] bool getCellRect(TRect& box, int32_t column, int32_t row) const;
    bool scrollIntoView(int32_t column, int32_t row);
    void scrollToTop();
    void savePosition();
    void restorePosition();
    // Starts editing the cell under the mouse: the click handler of editable columns.
    void doStringClick(plat::TObject* sender);
    void closeEdit();
    void doCloseEdit(plat::TObject* sender);
    void leave();
    // Forgets the hover column and passes a header command (the column) on to onMenu.
    void doMenu(TgridCol* column);
    // Draws one cell with a text on the bitmap (the owner's refresh of a single cell).
    void drawValue(int32_t column, int32_t row, const std::string& text);

    // The off-screen picture and the editors (for the owner and for tests).
    [[nodiscard]] const TcanvasBitmap& picture() const { return *bm; }
    [[nodiscard]] Tedit& editBoxControl() const { return *edit; }
    [[nodiscard]] TmultiLine& multiLineEditor() const { return *multi; }
    [[nodiscard]] TVscrollBar2& vBar() const { return *vscroll; }
    [[nodiscard]] THscrollBar2& hBar() const { return *hscroll; }
    [[nodiscard]] Tquicklist* dropDown() const { return drop; }
    [[nodiscard]] int32_t bitmapWidth() const;
    [[nodiscard]] int32_t bitmapHeight() const;
    [[nodiscard]] bool timerPending() const { return timer != nullptr; }

    // Input as the pointer gives it (client coordinates of the grid).
    void mouseOver(int32_t x, int32_t y);
    void clickAt(int32_t x, int32_t y);
    // A wheel turn; towards the user moves one row down.
    void wheel(bool towardsUser);
    // The drop-down's choice (as its onSelect raises it).
    void doPick(plat::TObject* sender);

protected:
    void paint() override;
    void resize() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

private:
    void doTimer(plat::TObject* sender);
    void doScroll(plat::TObject* sender);
    void doWheel(plat::TObject* sender);
    void doMouseEvent(plat::TObject* sender);
    void doEditReturn(plat::TObject* sender);
    void doDropLeave(plat::TObject* sender);
    void closeDrop();
    void drawcell(plat::gfx::Canvas& canvas, int32_t column, bool valid, const std::string& text,
                  const TRect& box, int32_t row);
    void initScroll();
    void startEdit();
    void storeEdited(const std::string& text);
    [[nodiscard]] int32_t valueIndex(int32_t column, int32_t row) const;
    [[nodiscard]] int32_t newLine() const { return withNewRow ? 1 : 0; }
    [[nodiscard]] int32_t dataHeight() const;

    std::unique_ptr<TcanvasBitmap> bm;
    plat::ui::TTimer* timer = nullptr;
    TVscrollBar2* vscroll = nullptr;
    THscrollBar2* hscroll = nullptr;
    Tedit* edit = nullptr;
    TmultiLine* multi = nullptr;
    Tquicklist* drop = nullptr;
    Tquicklist* spentDrop = nullptr;
    int32_t dropCol = -1;
    int32_t dropRow = -1;
    std::unique_ptr<plat::TStringList> dropItems;
    int32_t savedLeft = 0;
    int32_t savedTop = 0;
    double savedH = 0;
    double savedV = 0;
};

} // namespace qv
