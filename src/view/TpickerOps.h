#pragma once

#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Cursors.h"
#include "view/TselectOps.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TdataLinkLite;
class TmicroLibraryItem;
class TquickRec;
class Tgob;
class TgobArray;
class TnavOps;
class TQVini;
class Tsnapper;
class Tview;
namespace plat::ui {
class TControl;
} // namespace plat::ui

// Set while a colour dialog of the quick-colour strip is open, so that the release that closes
// it is not taken as a drop by the picker; the picker clears it on that release.
inline bool absorbMouseUp = false;

// The picker (tool 19): press on an object of the live layer, drag to another and release, and
// the configured attributes (colsToCopy: -2 style number, -4 id, -10 caption, -13 own style
// codes, 0 to 999 attribute columns, 1000 to 1999 linked table fields) are copied from the first
// to the second. A later click copies from the same source again; Insert during a drag copies onto
// the object under the pointer without ending the drag; a colour from the quick-colour strip
// (setColour, setFill, Drop) is stamped onto the object under the pointer and each one clicked
// after it. Each change stores a minor "edit" snapshot.
class TpickerOps : public TviewOps {
public:
    QV_CLASS_NAMES(TpickerOps, "r_toolOps")

    explicit TpickerOps(TbackUpLive* undo = nullptr);
    ~TpickerOps() override;
    TpickerOps(const TpickerOps&) = delete;
    TpickerOps& operator=(const TpickerOps&) = delete;

    TbackUpLive* bul = nullptr;
    // The object whose attributes are being copied, set only while a drop is carried out.
    Tgob* sourceG = nullptr;
    // The object pressed on, shown selected (state 4) until the release.
    Tgob* pendingSource = nullptr;
    // The source of the last completed copy.
    Tgob* priorG = nullptr;
    // The object under the pointer while no button is down.
    Tgob* hoverGob = nullptr;
    // The style-set entry and the quick colour of the last drop of such a thing from the
    // palette, applied again by a later click (not owned).
    const TmicroLibraryItem* priorMli = nullptr;
    const TquickRec* priorQr = nullptr;
    // Style code and value pairs and texts (one per colsToCopy entry) stamped on a clicked object.
    Tpoints fstyleCodes;
    std::vector<std::string> values;
    TnavOps* navOps = nullptr;
    // The picker reports no selection; the tool manager binds this all the same.
    TtoolSelectEvent onSelect;
    // Told the object under the pointer (sender) or none.
    TNotifyEvent onHover;
    TNotifyEvent onDropped;
    TgobArray* g = nullptr;
    // A change asks for a full redraw instead of a live-layer one.
    bool isNotLiveLayer = false;
    std::bitset<256> validTypes;
    TiList colsToCopy;
    // Shown while the pointer is over the view (none here).
    plat::ui::TControl* pickerPreview = nullptr;
    Tsnapper* snapper = nullptr;
    // The live layer's link to an outside table (not owned; may be none).
    TdataLinkLite* dataLink = nullptr;

    [[nodiscard]] TColor colour() const { return fcolour; }
    [[nodiscard]] int32_t fillStyle() const { return ffillstyle; }
    [[nodiscard]] const Tpoints& styleCodes() const { return fstyleCodes; }
    void setColour(TColor value);
    void setFill(int32_t value);
    void setSource(Tgob* source);
    void setCodes(const Tpoints& pairs);
    // A release at the pointer's position, as if the mouse button went up over it.
    void Drop();
    // The pointer at screen (x, y) of the view with the key state (MK_ flags) while the view
    // control does not get the mouse messages: it becomes the view's cursor and world position,
    // then the move is handled as the view's own.
    void MouseMoving(int32_t x, int32_t y, uint32_t keys);
    [[nodiscard]] static std::string helpStr();
    // [options] "picker": integers as they are, else live-layer column names, else linked-table
    // field names (plus 1000); unknown names are dropped.
    void setOptions(const TQVini& ini);
    // A drop from the palette over the object under the pointer: a control as sender narrows the
    // types that can take it to the control's tag; a style-set entry puts its style codes on an
    // object of its own type; a quick colour is stamped. Either is remembered for later clicks.
    // Nothing of the palette delivers drops yet.
    void doDrop(TObject* Sender);
    // Copies the attributes of colsToCopy from source to target.
    void copy(Tgob& source, Tgob& target);

    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}

private:
    TColor fcolour = -1;
    int32_t ffillstyle = 0;
    TtopCanvas topCanvas;

    // Fills g's hit list for the view's world position: a polygon holding it first, else what
    // lies within the snap distance. The object of the first hit, or none.
    Tgob* hitTest();
    // The same for a world point.
    Tgob* hitAt(double x, double y);
    [[nodiscard]] Tgob* firstHit() const;
    [[nodiscard]] bool valid(const Tgob* gob) const;
    [[nodiscard]] bool pointerOverView() const;
    void stampColour(Tgob& target, TColor colour);
    // The entry's style codes on an object of its type; false for another type.
    static bool applyEntry(const TmicroLibraryItem& entry, Tgob& target);
    void stampCodesAndValues(Tgob& target);
    void refresh();
    void changed();
    void hover(Tgob* gob);
    void doEnter(TObject* Sender);
    void doLeave(TObject* Sender);
};

// The zone of a box on screen under pixel (x, y): 0 off it (more than 3 pixels outside), 1 inside
// (only when `wantInside`), else the sum of 2 (left edge), 4 (top), 8 (right) and 16 (bottom),
// each edge grabbed within 3 pixels either side.
[[nodiscard]] int32_t boxZoneAt(const TRect& box, int32_t x, int32_t y, bool wantInside);
// The pointer that shows a zone (the default one off the box).
[[nodiscard]] plat::ui::TCursor boxZoneCursor(int32_t zone);
// End points of the grid lines at whole multiples of `grid` over the extent, as far as the view
// shows them; none when the lines would be closer than 2 pixels.
void boxGridSegments(const Tview& v, const boxrec& extent, double grid, Tpoints& ends);
// Paints a box over the canvas: the image stretched into it (halftone), the grid dotted and the
// outline 2 pixels wide, all in the colour; leaves a 1-pixel black pen and a solid brush.
void paintBox(plat::gfx::Canvas& c, const Tview& v, const TRect& box, const boxrec& extent,
              double grid, const plat::gfx::Bitmap* image, TColor colour);

// The box tool (tool 5): a box in world coordinates (left, top, right, bottom; top above bottom)
// drawn over the view, moved by dragging inside it (when wantInside) and resized by dragging its
// edges or corners. Every change is told through onChanged.
class TboxOps : public TviewOps {
public:
    QV_CLASS_NAMES(TboxOps, "r_toolOps")

    TboxOps();
    ~TboxOps() override;
    TboxOps(const TboxOps&) = delete;
    TboxOps& operator=(const TboxOps&) = delete;

    // The zone grabbed or under the pointer (boxZoneAt).
    int32_t fhit = 0;
    // The box on screen, recomputed at each paint and each move without a button.
    TRect boxi{};
    TnavOps* navOps = nullptr;
    boxrec extent{};
    // Grid spacing in world units drawn inside the box, 0 none.
    double grid = 0;
    // Drawn stretched into the box until the box changes (not owned).
    const plat::gfx::Bitmap* boxBm = nullptr;
    TNotifyEvent onChanged;
    bool wantInside = false;

    void refresh();
    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}

private:
    bool boxDragging = false;
    // The pointer's last position during a move of the whole box.
    TPoint last{};
    TtopCanvas topCanvas;
    void placeBox();
};

} // namespace qv
