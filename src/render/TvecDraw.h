#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TgroupLabels;
class TmicroStyle;
class TreadDra2;
class TreadShp2;
class Tbm24;
class Tview;
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

// A set of object group numbers 0 to 255; the empty set stands for every group.
using TgroupSet = std::bitset<256>;

// Draws one vector layer into a view: the objects of a collection, of an indexed drawing reader
// or of a shapefile reader. Objects go in groups of equal drawing priority (style code 20013),
// lowest first; inside a group polygons, then line casings and lines, then texts, then points;
// labels come after every group. Styles and label texts come from the owner through the events.
//
// Selected objects (state 4) are held back from their pass and drawn, in collection order, after
// the point pass of their own group and again after the point pass of every later group, so that
// they stay on top of everything drawn after them.
//
// With `idbm` set every object drawn is painted again into it in a colour that encodes its index
// (red the low byte, green the middle, blue the high one); white means no object.
class TvecDraw : public TqvObject {
public:
    QV_CLASS_NAMES(TvecDraw, "r_vecDraw")

    TvecDraw();
    ~TvecDraw() override;
    TvecDraw(const TvecDraw&) = delete;
    TvecDraw& operator=(const TvecDraw&) = delete;

    // The owner sets pendingStyles for pendingGob.
    plat::TNotifyEvent onWantStyle;
    // The owner fills pendingCaptions and the offsets for pendingGob; asked with pendingGob none,
    // it may veto every label by setting pendingScale to 0 or below. Style codes it leaves in
    // pendingStyles label the object in place of its drawing style's.
    plat::TNotifyEvent onWantCaption;
    double pendingScale = 0;
    Tgob* pendingGob = nullptr;
    // The answer of onWantStyle (not owned); none when the object has no overrides.
    const Tpoints* pendingStyles = nullptr;
    plat::TStringList pendingCaptions;
    double pendingOffsetX = 0;
    double pendingOffsetY = 0;
    double circleDia = 10;
    bool onlyShowLabels = false;
    bool wantLabels = false;
    bool wantallLines = true;
    bool supressLabels = false;
    bool isLiveLayer = false;
    // Whether drawing an object lets the long step's wait window show (r_wait2): off for a
    // renderer that draws on a thread other than the one the windows run on.
    bool showsWait = true;
    TmicroStyle* ms = nullptr;
    Tbm24* idbm = nullptr;
    TgobArray* allLines = nullptr;
    TgroupLabels* groupLabels = nullptr;
    int32_t idIndex = 0;
    // Asked before an object of a large drawing file that left the view is freed: answers true
    // while something else (a filter, a hit list, an editor) still refers to the object.
    plat::Delegate<bool(Tgob&)> onIsHeld;

    void Draw(Tview& view, TgobArray& objects);
    void Draw(Tview& view, TgobArray& objects, const TgroupSet& groups);
    void Draw(Tview& view, TreadDra2& reader);
    // Pass 0 draws the reader's objects in view, pass 2 labels them; other passes draw nothing.
    void Draw(Tview& view, TreadShp2& reader, int32_t pass);

    void doDraw(Tview& view, Tgob& gob);
    // Whether a draw with the view's drawWindow set draws the object: lines and polygons that
    // reach the window or the margin their widths and ends may need, other types that meet the
    // view.
    [[nodiscard]] static bool reachesWindow(const Tview& view, const Tgob& gob);
    // How far, in pixels, the object's drawing reaches past its box in its style: of the object
    // doDraw drew last (drawnReach), or of one asked for without drawing it (reachOf); -1 where
    // the style draws something whose reach is not measured (TmicroStyle::reachPixels).
    [[nodiscard]] int32_t drawnReach(const Tview& view, const Tgob& gob) const;
    int32_t reachOf(const Tview& view, Tgob& gob);
    void doDrawRoadBase(Tview& view, Tgob& gob);
    // The area the label took; empty when nothing was drawn.
    TRect doLabel(Tview& view, Tgob& gob);
    [[nodiscard]] int32_t GetPriority(Tgob& gob);
    void doAllLines(Tgob& gob);
    // The object's lines into the line work as its drawing would put them there, for an object
    // in the view that a draw window leaves out.
    void keepLines(Tgob& gob);

    // The colour that encodes an object index in the id bitmap; white (no object) for an index
    // that does not fit below it.
    [[nodiscard]] static TColor idColour(int64_t index);

protected:
    // The style object's drawing of one object with style pairs (none: the object's own style)
    // and a state; false when it failed. Tests put a recording stand-in here.
    virtual bool styleDraw(Tview& view, Tgob& gob, const Tpoints* pairs, int32_t state);
    virtual void styleDrawRoadBase(Tview& view, Tgob& gob, const Tpoints* pairs);

private:
    struct Entry {
        int32_t index = 0;
        int32_t priority = 0;
        int32_t type = 0;
        // The entry's style pairs in `stylePool`; -1 when the owner answered none.
        int32_t styles = -1;
    };
    std::vector<Entry> entries;
    // Copies of the distinct style lists the owner answered during one draw: the owner may
    // answer every object from one reused list, and a layer of many objects shares a few styles,
    // so an object costs a comparison here, not a list of its own.
    std::vector<Tpoints> stylePool;
    std::unordered_map<const Tpoints*, int32_t> poolAt;
    [[nodiscard]] const Tpoints* pairsOf(const Entry& e) const;
    void clearEntries();
    std::vector<int32_t> priorities;
    bool hasPolygons = false, hasLines = false, hasTexts = false, hasPoints = false;
    // Positions in `entries` ordered by priority, then by pass (polygons, lines, texts, points,
    // others), each run in list order: a pass walks only its own entries, so a layer of many
    // priorities or of one kind of object costs one visit per entry, not one per entry and pass.
    std::vector<int32_t> passOrder;
    struct Run {
        const int32_t* first = nullptr;
        const int32_t* last = nullptr;
        [[nodiscard]] const int32_t* begin() const { return first; }
        [[nodiscard]] const int32_t* end() const { return last; }
    };
    // The canvas over the id bitmap's device context, made once for it: making a canvas selects
    // a font, too dear to do for every object drawn.
    std::unique_ptr<plat::gfx::Canvas> idCanvas;
    // A polygon's screen points and ring counts in the id pass, kept from object to object.
    Tpoints idPoints;
    TiList idRings;
    // doDraw's copy of the owner's style pairs, its storage kept from object to object; a draw
    // made while another is under way copies into a list of its own.
    Tpoints drawPairs;
    int32_t drawDepth = 0;
    void orderPasses();
    // The entries of one pass, in list order.
    [[nodiscard]] Run passRun(int32_t priority, int32_t type) const;

    void askStyle(Tgob& gob, Entry& e);
    void preparePriorities(const std::vector<int32_t>& seen);
    [[nodiscard]] bool skipLive(const Tgob& gob) const;
    // Paints the object in the colour of idIndex into idbm; points and texts are drawn again by
    // the style with the same pairs, all in that colour.
    void paintId(Tview& view, Tgob& gob, const Tpoints* pairs);
    void drawEntry(Tview& view, Tgob& gob, const Entry& e);
    void labelEntries(Tview& view, TgobArray& objects, const TgroupSet* groups, bool loadedOnly);
    [[nodiscard]] bool mayFree(TgobArray& objects, int32_t index, Tgob& gob);
};

namespace r_vecDraw {
// Every polygon filled, every line's first part as a polyline and every point as the 3 x 3
// pixels around it, with the canvas's pen and brush, fitted into `rect` with a margin of 5 %.
// Texts are not drawn; an empty collection, or one whose box has no size, draws nothing.
void Preview(plat::gfx::Canvas& canvas, const TRect& rect, TgobArray& objects);
} // namespace r_vecDraw

} // namespace qv
