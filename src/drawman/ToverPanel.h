#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcanvasBitmap;
class TdataLinkLite;
class Tgob;
class TgobArray;
class TlistBox;
class TstyleChoice;

// The cursor-over panel: while the pointer moves over the map it shows the caption, id, style,
// measures and attribute values of the object under the pointer, one row a value. Everything is
// drawn into an off-screen bitmap that paint copies to the screen.
//
// The panel never reads an object that has left its collection: before each use it checks that
// no object has left the collection since the object came, and drops it otherwise (a delete, a
// clear or an undo that refilled the collection). Its address alone would not do: the next
// object made takes a freed object's memory.
class ToverPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(ToverPanel, "r_toolsUI")

    // The backgrounds: the picker's light salmon, with an object, without one.
    static constexpr TColor pickerColour = 14149375;
    static constexpr TColor objectColour = 0xFFFAF5;
    static constexpr TColor emptyColour = 16119285;

    // Column ids of the linked table's fields start here.
    static constexpr int32_t linkedBase = 1000;

    // One row as laid out by the last drawing.
    struct Trow {
        int32_t id = 0;
        std::string name;
        // The name as drawn, cut to the name column.
        std::string shownName;
        std::string value;
        int32_t top = 0;
        int32_t height = 0;
        bool emphasised = false;
    };

    explicit ToverPanel(plat::ui::TComponent* aowner);
    ~ToverPanel() override;
    ToverPanel(const ToverPanel&) = delete;
    ToverPanel& operator=(const ToverPanel&) = delete;

    Tgob* fgob = nullptr;
    std::string fstyleName;
    std::unique_ptr<TcanvasBitmap> bm;
    // One row a line shown: name "=" value, each carrying the row's column id.
    plat::TStringList values;
    // The object of the last doHover; owners compare with it to skip repeated calls.
    Tgob* priorGob = nullptr;
    // The collection whose columns are listed: the shown object's own.
    TgobArray* g = nullptr;
    TstyleChoice* styleChoice = nullptr;
    // The palette's picker field list: its item ids are column ids.
    TlistBox* pickBox = nullptr;
    TdataLinkLite* dataLink = nullptr;
    // The current tool; 19 (the picker) switches on picker mode.
    int32_t tool = 0;

    // The rows of the last drawing and the name column's width.
    std::vector<Trow> rows;
    int32_t nameWidth = 0;

    // The object under the pointer, or none.
    void doHover(plat::TObject* sender);
    // Draws the panel into the bitmap and shows it.
    void redraw();
    void doResize(plat::TObject* sender);
    // Drops the object when it is no longer in its collection, and then redraws; true when it
    // was dropped.
    bool recheck();

    [[nodiscard]] bool pickerMode() const { return tool == 19; }
    // The background of the panel as it is drawn now.
    [[nodiscard]] TColor backColour() const;

protected:
    void paint() override;

private:
    // The object when it is still in its collection, else none (and fgob and priorGob cleared).
    Tgob* current();
    void fillRows(Tgob& gob);
    [[nodiscard]] bool chosenInPicker(int32_t id) const;
    [[nodiscard]] bool stillHeld() const;

    // The collection's count of departures when the object came.
    uint64_t heldDepartures = 0;
};

} // namespace qv
