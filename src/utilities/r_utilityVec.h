#pragma once

// The vector operations engine: the caption of every operation code, and the operations that
// rewrite a whole collection, chosen by code and parameterised through the engine's fields.
// Created with an owner, the engine brings its parameter panel, which a higher layer makes through
// the installed panel factory (this layer knows only the little it asks of the panel).

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;

namespace r_utilityVec {
// The caption of an operation or group code (word group "utility"); a code without a caption of
// its own reads "transform".
std::string VecCodetoStr(int32_t code);
// The buffer width offered for a selection with the box: the first of 1, 2.5, 5, 10, 25, 50,
// 100, 250, ... that reaches a twentieth of the box's larger side.
double proposedBufferWidth(double x1, double y1, double x2, double y2);
// Every vertex and box of g's objects moved by (dx, dy); each seed point is marked for
// recomputing, so labels follow their objects.
void shiftCoordinates(TgobArray& g, double dx, double dy);
// Every vertex of g's objects scaled by f and turned clockwise by r radians about (cx, cy); bounds
// recomputed and seed points marked for recomputing. Nothing with f equal to 0.
void stretchCoordinates(TgobArray& g, double cx, double cy, double f, double r);
// A polygon's label put inside it: its seed point recomputed, no label offset, the label
// justified to the seed and centred both ways.
void labelInside(Tgob& polygon);
} // namespace r_utilityVec

class TlinksLite;
class TlinkLite;
class TutilityVec;
namespace plat::ui {
class TComponent;
}

// What the engine asks of its parameter panel: the group and operation that step 1 prepared, and
// the step reached, at which the panel builds (1) or enables (2) its controls. The panel of the
// overlay (group 7) keeps the engine's pieceChoice in step with its six radio boxes.
class TvecPanelLink {
public:
    virtual ~TvecPanelLink() = default;
    int32_t topid = 0;
    int32_t id = 0;
    virtual void setStep(int32_t step) = 0;
};

// Makes the parameter panel of an engine created with an owner.
using TvecPanelFactory = std::unique_ptr<TvecPanelLink> (*)(plat::ui::TComponent* owner,
                                                            TutilityVec& engine);
namespace r_utilityVec {
// The factory that makes the engine's panel; none installed: engines have no panel.
void installPanelFactory(TvecPanelFactory factory);
} // namespace r_utilityVec
class TtwoFiles;
class Ttrans;
class Tview;
namespace plat::gfx {
class Bitmap;
}

// The vector operations engine. On the vector page it runs an operation in up to three steps:
// step1 reads a drawing and prepares the operation, step2 takes the second drawing where the
// operation needs one (read into fg2 by the caller), step3 finishes the operations that run only
// when the result is saved; getG is what the preview shows and the save writes. The selection
// page and the layer extract set the parameter fields and call Transform or doBuffer directly.
// The engine does no geometry of its own: it chains the topology classes.
class TutilityVec : public TqvObject {
public:
    QV_CLASS_NAMES(TutilityVec, "r_utilityVec")

    TutilityVec();
    // With its parameter panel on the owner (when a panel factory is installed). The engine must
    // be freed before the owner.
    explicit TutilityVec(plat::ui::TComponent* owner);
    ~TutilityVec() override;
    TutilityVec(const TutilityVec&) = delete;
    TutilityVec& operator=(const TutilityVec&) = delete;

    // First working collection: the polygons of the source (group 5), a copy of the source
    // (groups 7, 8, 11, 16), the clip result (601, 602) or a scratch copy inside Transform.
    std::unique_ptr<TgobArray> fg1;
    // Second collection: the second drawing (602, 7, 8, 13) or the result of 501 and 505.
    std::unique_ptr<TgobArray> fg2;
    // The source as step 1 read it (groups 10 and 14), from which repeated runs start again.
    std::unique_ptr<TgobArray> fOriginal;
    int32_t fstep = 0;
    // The level parts of the two polygons of a link (hierarchy), and one object's caption lines.
    std::vector<std::string> leftList, rightList;
    // Asks the page to redraw its preview; raised only when set.
    TNotifyEvent onNeedRedraw;
    // The source collection step 1 read into the caller's variable; not owned.
    TgobArray* fg = nullptr;
    // The network of the hierarchy (502).
    std::unique_ptr<TlinksLite> lil;
    // The overlay of groups 7 and 8, made on first use and kept.
    std::unique_ptr<TtwoFiles> twoFiles;
    // The canvas turns of the label preview, made on first use.
    std::unique_ptr<Ttrans> trans;
    std::string strValue;
    int32_t topid = 0;
    int32_t id = 0;
    // Operation parameters: column identifiers, justification codes, counts.
    int32_t iValue = 0;
    int32_t iValue2 = 0;
    // Keep the target's own attributes (group 8); set by the caller before 1007 when the lines
    // come from spaghetti, 1007 clears it.
    bool merge = false;
    // The clip to a box (601) also adds the box outline.
    bool includeCropBox = false;
    // Shift, stretch centre, label offset, or (dx) a spacing, in metres.
    double dx = 0;
    double dy = 0;
    // Stretch factor.
    double df = 1;
    // Rotation in radians (clockwise), or the fixed value of a text operation.
    double dr = 0;
    // Buffer width in metres.
    double dw = 0;
    // The box of the clip to a box (601): left, bottom, right, top.
    double clipx1 = 0;
    double clipy1 = 0;
    double clipx2 = 0;
    double clipy2 = 0;
    // Sliver limits (square metres), narrowness and snap distance of 501.
    double minsize = 0;
    double maxsize = 0;
    double narrowness = 0;
    double snap = 0;
    // The chosen column identifiers.
    TiList colList;
    std::string filename;
    std::string ftitle;
    int32_t projType = 0;
    int32_t epsgCode = 0;

    [[nodiscard]] int32_t step() const { return fstep; }
    [[nodiscard]] TgobArray* original() const { return fOriginal.get(); }
    [[nodiscard]] const std::string& title() const { return ftitle; }
    [[nodiscard]] TvecPanelLink* paramPanel() const { return fparam.get(); }
    // The parameter panel; only for an engine created with an owner.
    std::unique_ptr<TvecPanelLink> fparam;

    // Reads the drawing file into a new collection in g (what g held before is freed) and
    // prepares the operation (group topid, operation id). Every object's own style codes are
    // dropped, style numbers kept. False when the file holds nothing to work on.
    bool step1(int32_t atopid, int32_t aid, std::unique_ptr<TgobArray>& g, const std::string& name);
    // Group 7: the overlay of fg1 with the second drawing in fg2; group 8: the step only.
    void step2();
    // Group 8: the attributes carried from fg2 onto fg1. Always true.
    bool step3();
    // What the preview shows and the save writes. allBox and the rest are the choice of the
    // overlay piece set of group 7 (all, in both, in A, in B, not in A, not in B), checked in
    // that order.
    TgobArray* getG();
    // The overlay piece set of group 7 in the order all, both, A, B, not A, not B.
    std::array<bool, 6> pieceChoice{};

    // Rewrites g by the operation code. False, with g unchanged and the reason in ferr, when a
    // spacing would make more than ten million points.
    bool Transform(TgobArray& g, int32_t code);
    // Group 13: b's objects added to a; in mode 2 (keep first) or 3 (keep last) only one object
    // per key (the column's value, letter case ignored, the caption for -10, the id for -4).
    void mergeFiles(TgobArray& a, TgobArray& b, int32_t mode, int32_t column);
    // Group 12 on getG: objects whose key repeats an earlier (iValue non-zero) or a later one
    // removed. Needs exactly one column in colList; true when any went.
    bool doDuplicates();
    // Replaces g by buffer zones: 901 around its lines and points, 902 inside its polygons
    // (keepResidue keeps the core left inside each), 903 outside its polygons; the width per
    // object from the attribute column widthField, or width when it is -99. Each zone keeps the
    // properties of its result. False, with g unchanged, for another code or when no zone came.
    bool doBuffer(TgobArray& g, int32_t code, bool keepResidue, double width, int32_t widthField);
    // The caption lines of an object for the preview.
    void getCaption(std::vector<std::string>& list, Tgob& gob);
    // The level parts of an object's values in the chosen columns: runs of upper-case letters,
    // lower-case letters and digits; other characters end nothing and are dropped.
    void getLevelCaption(std::vector<std::string>& list, Tgob& gob);
    // The level of a link of the hierarchy: 0 on the outside, else one more than the number of
    // leading level parts its two polygons share.
    void doNeedLevel(TlinkLite& link);
    // The engine's marks on the preview: the overlap tint (501), the hierarchy's links with a pen
    // by level and each polygon's level parts (502), the clipping polygons in red (602), the
    // second collection (groups 9 and 13) and the untouched source (1021) in red, and the labels
    // of group 11 as they will be.
    void Draw(Tview& view);
    // The screen point of an object's label: for 1108 on a line the point at iValue2 percent of
    // its first part (its direction kept in g's lastDx and lastDy), moved left of the direction
    // of travel by iValue percent of the interface font size; else the seed point plus the label
    // offset. False when the object has no such point.
    bool getLabelXY(Tview& view, TgobArray& g, Tgob& gob, int32_t& x, int32_t& y);
    // Tints the view 50 percent towards red wherever two or more polygons of g (those whose
    // bounds meet the view) cover the same pixel.
    void findOverlap(Tview& view, TgobArray& g);
    // The 1-bit mask of the overlaps, made by the first findOverlap.
    std::unique_ptr<plat::gfx::Bitmap> overlapBm;
    // Polygons from crossing lines: the lines split into a network, then its faces.
    void polygonsFromSpaghetti(TgobArray& g);
    // Overlapping polygons cut into pieces that do not overlap: g becomes the faces of its
    // polygons' line work that lie inside at least one of them, vertices only.
    void polygonsFromOverlaps(TgobArray& g);

private:
    // The collection a label operation changes: fg1 as a fresh copy of fg, or g itself when
    // there is no source (the engine was not given one by step 1) or g is fg1.
    TgobArray& labelTarget(TgobArray& g);
    bool resample(TgobArray& g, int32_t code);
    void labels(TgobArray& g, int32_t code);
    void texts(TgobArray& g, int32_t code);
    void clipToPolygons(TgobArray& g);
    void slivers();
    void drawInRed(Tview& view, TgobArray& g);
    void drawLabels(Tview& view, TgobArray& g);
};

} // namespace qv
