#pragma once

#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

class TbackUpLive;
class Tgob;
class TgobArray;
class ThitList;
class TliveMan;
class Thitrec;
class TmicroStyle;
class TnavOps;
class TQVini;
class Tsinuous;
class Tsnapper;

// The edit tool (tool 12): changes the live layer's objects in place. A press on a vertex drags
// it, on a segment inserts a vertex there and drags it, on a text body or a point moves it; the
// drag influence range drags nearby vertices along with a smooth fall-off. A click without a drag
// puts an object into edit mode; a second click on the line, or inside the polygon, in edit mode
// starts edit mode plus with its move, stretch and rotate handles. Captions, callout tips and
// markers are dragged, rotated and opened for editing; keys delete, duplicate, cut and join.
//
// Every drag and key command ends with an undo snapshot of the live layer: "edit" (minor, after
// a drag), "vertex" (Delete), "delete vertex", "move vertex", "cut with line", "join lines".
//
// TeditOps.cpp: presses, drags and releases on vertices, segments, texts and points, painting.
// TeditOps_keys.cpp: the keys. TeditOps_labels.cpp: captions and markers.
// TeditOps_plus.cpp: edit mode plus (handles).
class TeditOps : public TviewOps {
public:
    QV_CLASS_NAMES(TeditOps, "r_toolOps")

    // Hit event types written by the press.
    static constexpr int32_t evTextMove = 30;
    static constexpr int32_t evVertexMove = 31;
    static constexpr int32_t evVertexInsert = 32;

    // A vertex dragged along under the influence range.
    struct edgerec {
        double oldx = 0, oldy = 0;
        double newx = 0, newy = 0;
        double f = 0;
        int32_t index = 0;
        int32_t loop = 0;
        int32_t vertex = 0;
    };

    explicit TeditOps(TbackUpLive* undo = nullptr);
    ~TeditOps() override;
    TeditOps(const TeditOps&) = delete;
    TeditOps& operator=(const TeditOps&) = delete;

    // The live layer's undo store (not owned).
    TbackUpLive* bul = nullptr;
    // Made on first use.
    std::unique_ptr<Tsinuous> sinuous;
    // An empty vertex list: the snapper's pxy while this tool is active, so no guides apply.
    Txyvalues xy;
    bool alreadyMoved = false;
    std::vector<edgerec> edgerecs;
    TiList edgeIndices;
    bool draggingMarker = false;
    // The hits being dragged, taken from the snapper at the press.
    std::unique_ptr<ThitList> hits;
    // The object in edit mode (none or one), not owned.
    std::unique_ptr<TgobArray> eg;
    // Hover state of edit mode plus.
    int32_t editHit = 0;
    int32_t editLoop = 0;
    int32_t editVertex = 0;
    double editU = 0;
    double editX = 0;
    double editY = 0;
    bool editIsHit = false;
    double ex0 = 0;
    double ey0 = 0;
    double ea0 = 0;
    // The dragged vertex before its first move; -999: not yet moved.
    double oldx = -999;
    double oldy = -999;
    TRect editBox{};
    TRect BRbox{};
    TRect BLbox{};
    TRect TLbox{};
    TRect TRbox{};
    bool edgeEditing = false;
    TnavOps* navOps = nullptr;
    TgobArray* g = nullptr;
    Tsnapper* snapper = nullptr;
    TmicroStyle* ms = nullptr;
    TRect extractBox{};
    bool withBlueDots = false;
    bool withCaptionBoxes = false;
    int32_t editIndex = -1;
    // Pixels; 0 off.
    int32_t edgeRange = 0;
    // The tool a temporary edit returns to, 0 none.
    int32_t pendingTool = 0;
    TNotifyEvent onTextBounds;
    TNotifyEvent onModifyGob;
    TNotifyEvent onMoveVertex;
    TNotifyEvent onEditMode;
    TNotifyEvent onEditLabel;
    TNotifyEvent onLabelMove;
    TNotifyEvent onEditMarker;

    // Reads "drag influence range" from the tool options file; repaints.
    void setOptions(const TQVini& ini);
    [[nodiscard]] static std::string helpStr(int32_t aTool);
    void tempEdit(Tgob& gob, int32_t previousTool);
    void intoEditMode(Tgob& gob);
    void doQuitEdit(TObject* Sender = nullptr);
    void doDeleteEdit(TObject* Sender = nullptr);
    void doViewChanged(TObject* Sender);
    void doDisconnect(TObject* Sender);
    // The live layer was replaced whole (an undo, a redo): the objects of edit mode may be
    // freed, so the tool lets go of them without touching them and leaves edit mode.
    void dropEdited();
    void doMouseLeave(TObject* Sender);
    void refresh();

    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}

    // Draws the object in edit mode (outside edit mode plus) or its handles (in it).
    void Draw(plat::gfx::Canvas& canvas, Tgob& gob);

    // Captions and markers (TeditOps_labels.cpp). The press steps for a right click on a callout
    // tip (true when taken) and for kinds 10, 11 and 12; the move and the release answer true
    // when they handled the event; the arrow keys over a caption answer true when taken.
    bool labelRightPress();
    void labelPress(int32_t kind);
    bool doMouseMoveLabels();
    bool doMouseUpLabels();
    bool justifyKey(uint16_t key);

    // Edit mode plus (TeditOps_plus.cpp).
    void doMouseDownEditModePlus();
    void doMouseMoveEditModePlus();
    void doMouseUpEditModePlus();
    void doKeyUpEditModePlus(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift);
    // The outline, vertices, box and handles of the object in edit mode plus, and the hover mark.
    void drawPlus(plat::gfx::Canvas& canvas, Tgob& gob);

    // Keys (TeditOps_keys.cpp).
    void delVertex(Thitrec& hit);
    void deleteVertex(Tgob& gob, int32_t loop, int32_t vertex);
    void doDelete(Tgob& gob);
    void Movevertex(Tgob& gob, int32_t loop);
    void CutLine();
    void JoinLines();

private:
    void startEdgeDrag();
    // Objects left in edit mode by an earlier object go back to plain before `next` is edited.
    void leaveEdited(const Tgob& next);

    // Captions and handles.
    // The object of the caption pressed on, when it belongs to the live layer.
    [[nodiscard]] Tgob* captionGob() const;
    // The world position of the view's screen cursor.
    void worldCursor(double& x, double& y) const;
    // After a caption or marker release: the live display forgets what was being edited.
    void endLabelEdit();
    // A caption on its line follows the pointer along the line.
    void slideLineCaption(Tgob& gob);
    // Edit mode plus: what lies under the pointer, and one step of a handle or vertex drag.
    void hoverPlus(Tgob& gob);
    void dragVertexPlus(Tgob& gob);
    void dragHandlePlus(Tgob& gob);
    // A text of two vertices not laid along them keeps its base line tied to its height.
    void tieTextBaseLine(Tgob& gob);
    // Both edit modes end; the object, when it is still there, is drawn by the live display again.
    void quitEditModePlus();

    // Core and keys.
    [[nodiscard]] TliveMan* liveMan() const;
    [[nodiscard]] Tgob* liveItem(int32_t index) const;
    // The pointer lies more than the snap distance from the press, in x or in y.
    [[nodiscard]] bool pastSnapDistance() const;
    void confinePointer(bool on);
    void pointerShape(int32_t cursor, const std::string& hint = {});
    void busyPointer(bool busy);
    void redrawLive();
    // Sets a vertex; a ring's closing vertex follows its vertex 0.
    static void setVertex(Tgob& gob, int32_t loop, int32_t vertex, double x, double y);
    // A hit on a ring's closing vertex names vertex 0.
    static int32_t ringVertex(const Tgob& gob, int32_t loop, int32_t vertex);
    // Vertices moved by snapping during a press that never became a drag go back.
    void restoreSnapped();
    // Removes the vertices the press inserted, from the highest down.
    void removeInserted();
    void startEditMode(Tgob& gob, int32_t index);
    void endEditMode();
    // Appends a copy of the object to the live layer, with an identity of its own, in state 0.
    Tgob* appendCopy(const Tgob& gob);
    // Removes the object from the live layer; false when it was not there.
    bool removeFromLive(Tgob& gob);
    // The hit lists emptied, kind 0, no proximity marks, no drag.
    void forgetHits();
    bool deleteHits();
    bool closeLine(Thitrec& hit);
    bool join(const Thitrec& a, const Thitrec& b);
    // Where the pointer is, as the view control gave it at the press or the last move: a pull
    // of the cursor onto a nearby vertex is no movement of the hand.
    TPoint hand{};
    // The world position of the press.
    double pressX = 0;
    double pressY = 0;
    // The live layer is being redrawn by the caller: onNeedRedrawLiveLayer is held back.
    bool holdRedraw = false;
    // Something was deleted by the current key.
    bool anyChange = false;
    // The object the last deletion removed from the live layer, or none.
    const Tgob* removedGob = nullptr;
};

} // namespace qv
