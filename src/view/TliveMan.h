#pragma once

#include "foundation/TqvObject.h"
#include "foundation/TscreenMap.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "view/TdotStamp.h"
#include "view/TslotChange.h"
#include "view/r_panMove.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qv {

class Tbm24;
class TbufLine;
class Tgob;
class TgobArray;
class TgroupLabels;
class Tmarkers;
class TmetaClip;
class TpolyAdd;
class Tview;
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

// One caption's record: the drawing handler fills the anchor, mode, font height, box, circle,
// active and empty; updateCaptionBox derives the turned corners and their bounds.
struct captionBoxRec {
    int32_t inx = 0;
    int32_t iny = 0;
    int32_t linelabelmode = 0;
    double fontHt = 0;
    TRect box{};
    TRect bounds{};
    Tgob* gob = nullptr;
    std::array<TPoint, 5> pt{};
    bool circle = false;
    bool active = false;
    bool empty = false;
};

// Shows the live layer over the cached picture of every other layer: a redraw copies the base
// bitmap into the live bitmap and draws only the live objects over it, painting each object's
// index into the id bitmap so that a tool finds the object under the pointer with one pixel read.
// It keeps the visible objects, in drawing order, with their caption records.
class TliveMan : public TqvObject {
public:
    QV_CLASS_NAMES(TliveMan, "r_LiveMan")

    // The id of "no object".
    static constexpr int32_t noId = 0xFFFFFF;

    TliveMan();
    ~TliveMan() override;
    TliveMan(const TliveMan&) = delete;
    TliveMan& operator=(const TliveMan&) = delete;

    // Bytes of the id bitmap: its last scan line (rows are stored bottom-up) and its row length.
    uint8_t* ptid = nullptr;
    int32_t rowL = 0;
    TRect priorRect{};
    bool used = false;
    bool useLivebm = false;
    Tgob* pendingGob = nullptr;
    captionBoxRec pendingBox;
    // The world extent an onGobExtent handler widens for pendingGob.
    double pendingx1 = 0;
    double pendingy1 = 0;
    double pendingx2 = 0;
    double pendingy2 = 0;
    // The style code list the edit tools draw the object being edited with (not owned).
    const Tpoints* editStyle = nullptr;
    TRect lastViewBox{};
    bool withBlueDots = false;
    bool withCaptions = true;
    bool withGrouplabels = false;

    // Not owned: assigned by the owner before every redraw.
    TmetaClip* metaclip = nullptr;
    Tview* view = nullptr;
    Tbm24* basebm = nullptr;
    Tbm24* livebm = nullptr;
    TgobArray* liveG = nullptr;
    Tgob* excludeGob = nullptr;

    // Called with no sender to prepare, with an object to store its drawing order in its
    // transitoryIndex, and with the view to draw pendingGob (and its id).
    plat::TNotifyEvent onDrawLiveGob;
    // Draws the objects of a whole-view redraw in their order, as onDrawLiveGob would draw them
    // one after another (each object's place in the collection is in its index), and gives for
    // each how far its drawing reaches past its box (-1 where that is not known); false, with
    // nothing drawn, where it cannot, and each object is then drawn through onDrawLiveGob. The
    // work given is done for each object (by its place in gobs) just before it is drawn, on
    // whichever thread draws it. Not asked for a pan's windows.
    plat::Delegate<bool(std::span<Tgob* const> gobs, std::vector<int32_t>& reach,
                        const std::function<void(std::size_t)>& alongside)>
        onDrawLiveObjects;
    // Sender the view: draws the caption of pendingGob and fills pendingBox.
    plat::TNotifyEvent onDrawLiveCaption;
    // Sender the view: refills the base bitmap (RedrawBaseMap).
    plat::TNotifyEvent onDrawBasemap;
    // Sender the view: widens pendingx1..pendingy2 to pendingGob's drawn extent. A box repaint
    // asks it for each object that changed.
    plat::TNotifyEvent onGobExtent;
    // Sender the view: how far, in pixels, pendingGob's drawing in its style reaches past its box,
    // into pendingReach (-1 where that is not known). The drawing handler sets pendingReach too,
    // for the object it drew.
    plat::TNotifyEvent onGobReach;
    int32_t pendingReach = -1;

    // The id bitmap the objects drawn next paint their ids into: the view's own, or while a pan
    // draws its windows a bitmap of the windows alone.
    [[nodiscard]] Tbm24& idbm() { return *fidTarget; }
    [[nodiscard]] Tbm24& tempbm() { return *ftempbm; }
    [[nodiscard]] TbufLine& bufLine() { return *fbufLine; }
    [[nodiscard]] TgroupLabels& groupLabels() { return *fgroupLabels; }
    [[nodiscard]] TpolyAdd& polyAdd() { return *fpolyAdd; }
    [[nodiscard]] Tmarkers& markers() { return *fmarkers; }
    [[nodiscard]] std::vector<Tgob*>& edgeG() { return fedgeG; }

    // Gives the work and id bitmaps the base bitmap's size.
    void checksize();

    // The visible objects of the last full redraw and their caption records share indices.
    [[nodiscard]] int32_t VisibleCount() const { return static_cast<int32_t>(vis.size()); }
    [[nodiscard]] Tgob* visItem(int32_t i) const { return vis[static_cast<size_t>(i)]; }
    [[nodiscard]] const captionBoxRec& captionBox(int32_t i) const {
        return captionBoxes[static_cast<size_t>(i)];
    }
    [[nodiscard]] int32_t captionCount() const { return static_cast<int32_t>(captionBoxes.size()); }
    [[nodiscard]] std::vector<Tgob*>& visible() { return vis; }
    [[nodiscard]] size_t visCapacity() const { return vis.capacity(); }
    [[nodiscard]] size_t captionCapacity() const { return captionBoxes.capacity(); }
    // The visible objects of the last redraw whose boxes, as drawn, meet the world box (the
    // objects of a box repaint's region, without a walk of the whole layer); false when the
    // visible list does not describe the last redraw.
    bool visibleMeeting(double x1, double y1, double x2, double y2, std::vector<Tgob*>& out) const;
    void clearVis();
    int32_t addToVis(Tgob* gob);
    int32_t findOrAddToVis(Tgob* gob);
    void removeFromVis(Tgob* gob);
    // The visible list and its caption records hold the objects by address, and a freed
    // object's memory goes to the next object made: they name the live collection's objects only
    // while no object has left it since the redraw that made them (or in another collection).
    [[nodiscard]] bool visibleHeld() const;
    // The caption records that may be read, in step with the visible objects: none while the
    // visible list does not hold.
    [[nodiscard]] int32_t heldCaptions() const;
    // The object's caption record of the last redraw; false, as captionFor answers none, while
    // the visible list does not hold.
    bool findCaption(Tgob* gob, captionBoxRec& rec) const;
    // The caption box of the object as last drawn, for a change made in place (valid until the
    // next redraw), or none.
    [[nodiscard]] captionBoxRec* captionFor(const Tgob* gob);

    // The whole-view redraw leaving out excludeGob.
    void RedrawLive();
    // The whole-view redraw leaving out the given objects. Right after a pan of the base bitmap
    // (basePanned) the picture of the redraw before, when it was drawn over the base as the pan
    // found it, is moved with the map and only the live objects that reach the windows of the
    // pan are drawn again; the picture, the ids, the visible objects and their caption records
    // come out as the whole-view redraw makes them. Labels, group labels, objects left out
    // and drawings placed by the window are drawn by the whole-view redraw.
    void RedrawLive(const std::vector<Tgob*>& exclude);
    // The base bitmap was drawn afresh: the next redraw draws the whole view.
    void baseRedrawn();
    // The base bitmap was moved by (dx, dy) pixels and the windows drawn again in it.
    void basePanned(int32_t dx, int32_t dy, const std::vector<TRect>& windows);
    // Redraws that moved the picture drawn before and drew only the windows of a pan.
    int32_t stripRedraws = 0;

    // The region forms: a change confined to a few objects. The objects that changed since the
    // last redraw are found by comparing each object with what was drawn, and only the box
    // where they were and are drawn (their drawn extents, with what their styles and captions
    // reach) is drawn again, clipped to it, with every object and caption that reaches it in
    // drawing order; the ids, the visible objects and their caption records are kept as the
    // whole-view redraw makes them. When that cannot hold (many objects changed, the view, the
    // base or what is left out changed, group labels or blue dots shown, a caption or a drawing
    // placed by the window reaching past the box) the whole view is drawn. The box given is
    // the least the caller knows changed; the redraw widens it to what changed.
    void RedrawLive(const TRect& box);
    void RedrawLive(double x1, double y1, double x2, double y2);
    void RedrawLive(const TRect& box, Tgob* exclude);
    void RedrawLiveWithout(Tgob* gob);
    void RedrawLiveWithout(const std::vector<Tgob*>& gobs);
    // The next RedrawLive may repaint only where objects changed (as the region forms): the live
    // layer's objects changed and nothing else that their drawing follows. Which objects changed
    // is found by reading every object.
    void objectsChanged() {
        partialAsked = true;
        reports.complete = false;
    }
    // The same for a change of the undo store, which says which places it changed: only the
    // objects there are read.
    void slotsChanged(const TslotChange& change);
    // A repaint of the objects callers named trusts that nothing else changed. The other objects
    // are then read again, a slice at a time (checkSome, from the owner's idle time), against
    // what was drawn: one that differs, changed by a tool that named another, makes the next
    // redraw read every object (objectsChanged), and the owner asks for that redraw.
    enum class Check { done, more, stale };
    [[nodiscard]] bool checkPending() const { return checkAt >= 0; }
    // Reads objects for about `millis` milliseconds; more while some remain to be read.
    Check checkSome(double millis);
    // Redraws that drew only the box of a change, and the box the last one drew (screen pixels;
    // empty when the change lay outside the view).
    int32_t boxRedraws = 0;
    // Of those, the ones of a change whose objects were named, read alone.
    int32_t namedRedraws = 0;
    // Redraws that read every object of the layer (contentPrint) at once.
    int32_t wholeReads = 0;
    TRect lastBox{};
    // Refills the base bitmap through onDrawBasemap, then redraws the live layer over it. The
    // box is the part the caller needs; the base bitmap is refilled whole.
    void RedrawBaseMap(const TRect& box);

    // Tools report what they changed: the next RedrawLive may repaint only the box of the
    // objects that changed (objectsChanged). A tool that names the object it changed (or added
    // at the end of the collection) spares the reading of the others.
    void addToRedrawrect(Tgob* gob);
    void addToRedrawrect(double, double) { objectsChanged(); }
    void addToRedrawrect(TRect) { objectsChanged(); }
    void clearRedrawRect();
    void repaintFinished();

    // Shows the live bitmap at (0, 0) when the live layer has objects or there are markers (or
    // useLivebm is set), else the base bitmap; falls back to the base bitmap when that fails.
    void DrawToCanvas(plat::gfx::Canvas& canvas);
    // The live bitmap when the live layer has objects, else the base bitmap.
    void DrawAllToCanvas(plat::gfx::Canvas& canvas);

    // The index in liveG of the object drawn at pixel (x, y), or noId.
    [[nodiscard]] int32_t getId(int32_t x, int32_t y) const;

    // Derives the record's turned corner points and their bounds from its box and anchor.
    static void updateCaptionBox(captionBoxRec& rec);

    // Selection state set by HighlightBox.
    double selXc = 0;
    double selYc = 0;
    double startAngle = 0;
    int32_t selXci = 0;
    int32_t selYci = 0;
    TRect dragBox{};
    TRect selBox{};
    TRect rotateBox{};
    TgobArray* selG = nullptr;

    // The object's halo at 60 % (outer 18, inner 8 scaled pixels) into the view's bitmap.
    void HighlightObject(Tview& v, Tgob& gob, TColor colour, bool withFill);
    // The objects' halos together (outer 16, inner 6), caching each one's type (0 for state 128)
    // and screen parts for showDragged and showRotated.
    void HighlightObjects(Tview& v, TgobArray& g, TColor colour);
    // A ring around a line's first vertex.
    void HighlightStart(plat::gfx::Canvas& canvas, Tview& v, Tgob& gob);
    // The selection box with its drag and rotate handles.
    void HighlightBox(Tview& v, TgobArray& g);

    // A pan of the base: the picture kept at version `from` moved by (dx, dy), and the windows
    // drawn afresh.
    struct BasePan {
        bool set = false;
        uint64_t from = 0;
        int32_t dx = 0;
        int32_t dy = 0;
        std::vector<TRect> windows;
    };
    // What the last RedrawLive drew: the pan it drew by moving its kept picture and drawing only
    // the windows (not set when it drew the whole view), and the version of the picture it kept
    // for the next pan (0: none).
    struct LastDraw {
        BasePan pan;
        uint64_t kept = 0;
        // The redraw's number and, when it drew only the box of a change, that box (screen
        // pixels) and the number of the redraw whose picture it changed.
        uint64_t serial = 0;
        TRect box{};
        uint64_t boxOver = 0;
    };
    [[nodiscard]] const LastDraw& lastDraw() const { return lastDraw_; }
    void forgetLastDraw() { lastDraw_ = {}; }
    // The cached objects moved by (dx, dy) pixels.
    void showDragged(plat::gfx::Canvas& canvas, int32_t dx, int32_t dy);
    // The selection turned towards the pointer's world position (x, y).
    void showRotated(Tview& v, double x, double y);
    // Turns every vertex of the selection's objects in place towards (x, y).
    void applyRotation(Tview& v, double x, double y);
    // The angle, in radians, the selection turns for the pointer at world (x, y).
    [[nodiscard]] double rotationAngle(double x, double y) const;
    [[nodiscard]] size_t highlightCacheCount() const { return obTypes.size(); }

private:
    std::unique_ptr<Tbm24> ftempbm;
    std::unique_ptr<Tbm24> fidbm;
    std::unique_ptr<TbufLine> fbufLine;
    std::unique_ptr<TgroupLabels> fgroupLabels;
    std::unique_ptr<TpolyAdd> fpolyAdd;
    std::unique_ptr<Tmarkers> fmarkers;
    std::vector<Tgob*> fedgeG;
    std::vector<Tgob*> vis;
    std::vector<captionBoxRec> captionBoxes;
    std::vector<int32_t> obTypes;
    std::vector<Tpoints> a;
    std::vector<TiList> polys;
    int32_t idWidth = 0;
    int32_t idHeight = 0;
    Tbm24* fidTarget = nullptr;

    // The live picture of the last redraw (the base with the live objects, before anything the
    // owner draws over it), the base it was drawn over and the view it was drawn at; and the
    // bitmaps a pan draws its windows in.
    std::unique_ptr<Tbm24> fkeptbm;
    std::unique_ptr<Tbm24> fworkbm;
    std::unique_ptr<Tbm24> fworkIdbm;
    // The blue dot's pixels for the size and colours it was last drawn with.
    TdotStamp dotStamp;
    std::unique_ptr<plat::gfx::Canvas> fworkCanvas;
    uint64_t baseVersion = 1;
    // 0: no picture kept.
    uint64_t keptVersion = 0;
    r_panMove::ViewState keptView;
    bool keptLabelled = false;
    // What the live objects were when the kept picture was drawn, and are at this redraw
    // (contentPrint): a change that asked for no redraw makes the next pan draw in full.
    uint64_t keptPrint = 0;
    uint64_t currentPrint = 0;
    // Per object of the live collection, by index: its digest now (contentPrint) and, with the
    // objects, when last drawn.
    std::vector<uint64_t> prints;
    std::vector<uint64_t> keptPrints;
    std::vector<const Tgob*> keptGobs;
    // What the last redraw left out and showed.
    std::vector<Tgob*> keptExclude;
    bool keptCaptions = false;
    bool keptGroupLabels = false;
    // vis, captionBoxes and visInfo describe the last redraw of the objects keptGobs holds.
    bool drawnValid = false;
    // The collection the last redraw drew and its count of departures then (visibleHeld).
    const TgobArray* visG = nullptr;
    uint64_t visDepartures = 0;
    bool partialAsked = false;
    // The next object checkSome reads; -1 when every object drawn was read for the drawing.
    int32_t checkAt = -1;
    // Per visible object, in step with vis: its box, drawing order, index and type when drawn.
    struct VisInfo {
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
        int32_t order = 0;
        int32_t index = 0;
        int32_t type = 0;
        // How far its drawing reaches past its box, in pixels; -1 when not known.
        int32_t reach = -1;
    };
    // What callers said changed since the last redraw: objects by place (with the object, to
    // see that it is still there), or one change of the undo store. Not complete when a caller
    // did not say which objects.
    struct Reports {
        bool any = false;
        bool complete = true;
        std::vector<std::pair<int32_t, const Tgob*>> at;
        bool step = false;
        TslotChange change;
    };
    Reports reports;
    // The change the reports describe, checked against the collection: every object not
    // named must be where the last redraw found it. False when it cannot be told so. Places
    // where the change put back an object equal to the one drawn there are left out of it and
    // listed in putBack.
    bool reportedChange(const Reports& rep, TslotChange& change,
                        std::vector<int32_t>& putBack) const;
    // Brings the objects and digests kept from the last redraw up to the change, reading only
    // the objects it put in, and the digest of the whole with them; the objects at the putBack
    // places are taken as they are now, their digests unchanged.
    void keepChange(const TslotChange& change, const std::vector<int32_t>& putBack);
    // The digest of the whole from the objects and their digests (contentPrint's).
    // One place's term of that digest.
    [[nodiscard]] static uint64_t printTerm(size_t i, const Tgob* gob, uint64_t digest);
    // With no objects given, the part of n alone.
    [[nodiscard]] static uint64_t combinePrints(size_t n, const Tgob* const* gobs,
                                                const uint64_t* digests);
    // Gives the objects after a place where objects were inserted or removed their new ids in
    // the id bitmap.
    void renumberIds(const TslotChange& change);
    std::vector<VisInfo> visInfo;
    LastDraw lastDraw_;
    uint64_t redrawSerial = 0;
    BasePan basePan;

    // Draws the live objects; with a pan, only its windows, and false when the whole view must
    // be drawn after all (nothing is left half done that the whole-view redraw would not undo).
    bool drawLive(const std::vector<Tgob*>& exclude, const BasePan* pan);
    // The steps of drawLive.
    struct DrawItem {
        int32_t order;
        int32_t index;
    };
    bool prepareTargets(const BasePan* pan);
    bool prepareWork();
    void addVisible(const DrawItem& it, Tgob* g);
    [[nodiscard]] std::vector<DrawItem> itemsInView(double vx1, double vy1, double vx2, double vy2);
    bool drawItems(const std::vector<DrawItem>& items, const BasePan* pan);
    // The whole view's objects handed to onDrawLiveObjects at once, or drawn one at a time
    // where it cannot draw them; false, with nothing done, when it is not to be asked.
    bool drawAllAtOnce(const std::vector<DrawItem>& items, bool printing);
    std::vector<int32_t> drawnReach;
    // Asks the processor to fetch what drawing an object soon will touch: the object itself and,
    // for a small object whose box is known, the rows of the view and id bitmaps under it.
    void prefetchGob(int32_t index) const;
    void prefetchPixels(int32_t index) const;
    // What fetching ahead needs, taken once for a redraw: the view's mapping, and where the rows
    // of the view and id bitmaps lie (row y at row0 + y x step).
    struct PrefetchRows {
        uint8_t* row0 = nullptr;
        std::ptrdiff_t step = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    std::optional<TscreenMap> prefetchMap;
    std::array<PrefetchRows, 2> prefetchRows{};
    void preparePrefetch();
    bool drawCaptions(const BasePan* pan, bool& labelled);
    void drawBlueDotsOver(const BasePan* pan);
    [[nodiscard]] bool canMove(const BasePan& pan, const std::vector<Tgob*>& exclude) const;
    void keepPicture(bool labelled);
    // A digest of everything of the live objects that their drawing follows: which objects, in
    // which order, their types, states, styles, own style codes, vertices and values.
    // Also fills prints.
    [[nodiscard]] uint64_t contentPrint();
    [[nodiscard]] static uint64_t gobPrint(const Tgob& g);
    // The digest of the whole from the collection's objects and prints.
    [[nodiscard]] uint64_t printOfPrints();
    // A full redraw that needs no digest before it draws takes each object's digest in the one
    // pass that picks the objects in view (itemsInView), or for an object in view just before
    // drawItems draws it, not in a pass of its own over the whole layer: set while those passes
    // are to take them. The objects left out of the drawing
    // have their own state hidden then: their digests are taken first.
    bool printWhilePicking = false;
    // Set by that pass for drawItems: the objects it draws take their digests as they are drawn.
    bool printWhileDrawing = false;
    std::vector<std::pair<const Tgob*, uint64_t>> excludedPrints;
    void rememberDrawn(const std::vector<Tgob*>& exclude);
    // What rememberDrawn keeps besides the objects and their digests.
    void rememberSettings(const std::vector<Tgob*>& exclude);
    // The box repaint of the region forms for the change; false when the whole view must be
    // drawn.
    // With putBack, the change was checked against the collection (reportedChange): every
    // place besides those it names and putBack holds the object drawn there.
    bool boxRepaint(const std::vector<Tgob*>& exclude, const TslotChange& change,
                    const std::vector<int32_t>* putBack = nullptr);
    // The screen box of a world box grown by how far a line's width, casing or end may reach.
    [[nodiscard]] TRect reachOf(double x1, double y1, double x2, double y2, int32_t margin) const;
    void copyBase();
    // Blue dots at the label anchors and callout tips of the visible objects (those that may
    // reach the rectangle, when one is given).
    void drawBlueDots(plat::gfx::Canvas& c, const TRect* within);
    // The object's label point on screen: a text's first vertex, else its seed point moved by
    // its label offset.
    [[nodiscard]] TPoint labelPoint(Tgob& gob);
    void rotatePoint(double angle, double& x, double& y) const;
    // The type showRotated draws the selection's object i as: the cached one while the
    // selection matches the cache, else the object's own.
    [[nodiscard]] int32_t typeFor(int32_t i, Tgob& gob) const;
};

} // namespace qv
