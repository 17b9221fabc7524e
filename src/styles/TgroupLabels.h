#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class Tview;
class Ttrans;
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

// One member of a group label: its label point (seed plus label offset), area, seed and index
// in the collection.
struct TgroupMember {
    double labelx = 0;
    double labely = 0;
    double area = 0;
    double seedx = 0;
    double seedy = 0;
    int32_t index = 0;
};

// The polygons that share one label text.
struct TgroupLabel {
    std::vector<TgroupMember> a;
    // Total area of the members in square metres.
    double area = 0;
    // Position in `a` of the member with the greatest area (the earlier one on a tie).
    int32_t largestIndex = 0;
};

// Computed labels of a layer's polygons: the label text is built from chosen items (caption,
// measures, coordinates, grid references, attribute columns, linked data), polygons with the
// same text are grouped under one label drawn at the label point of the largest, with arrows to
// the other members, as circles or split circles (with the group's hectares) blended into the
// view's bitmap.
class TgroupLabels : public TqvObject {
public:
    QV_CLASS_NAMES(TgroupLabels, "r_groupLabels")

    TgroupLabels();
    ~TgroupLabels() override;
    TgroupLabels(const TgroupLabels&) = delete;
    TgroupLabels& operator=(const TgroupLabels&) = delete;

    TgobArray* fg = nullptr;
    bool found = false;
    std::unique_ptr<Ttrans> trans;
    // One entry per label, in the order the labels were made, with its group in `labels`.
    std::vector<std::string> captions;
    std::vector<std::unique_ptr<TgroupLabel>> labels;
    // The text lines of the object last looked at.
    std::vector<std::string> list;
    // Asked for a value of a linked table: reads pendingGob and pendingCol, sets pendingString.
    plat::TNotifyEvent onData;
    int32_t pendingCol = 0;
    Tgob* pendingGob = nullptr;
    std::string pendingString;
    // Above 1250 lengths, areas and coordinates have no decimals.
    double scale = 0;
    // The chosen item ids in label order (the caller's).
    std::vector<int32_t> labelOptions;
    std::string fontname;
    double fontMM = 2.5;
    bool asMetres = false;
    bool allowDuplicates = false;
    TColor fontcolour = 0;
    // 2 circle, 3 split circle.
    int32_t labelType = 2;
    // 0 none, 1 line, 3 arrow, 4 sharp arrow, 5 blob, 6 ring; others the line alone.
    int32_t arrowType = 5;

    void clear();
    // Builds the labels of the collection's polygons. Texts are found through an index, so
    // the work grows with the number of polygons, not with its square.
    void setg(TgobArray* value);
    // The text lines of one object, in `list`.
    void getCaption(Tgob& gob);
    void Draw(Tview& view, TColor colour, int32_t opacity);
    void Draw(Tview& view, TColor colour, int32_t type, int32_t opacity, double fontHeight);
    void DrawArrow(plat::gfx::Canvas& canvas, int32_t size, TPoint from, TPoint to);

private:
    std::string askData(Tgob& gob, int32_t column);
    void doArrow(plat::gfx::Canvas& canvas, TPoint p, TPoint s);
    void doLabel(Tview& view, TPoint p, const std::string& text, const TgroupLabel& label,
                 TColor colour, int32_t type, int32_t opacity);

    // Sizes of the drawing under way.
    int32_t h_ = 0;
    int32_t pw_ = 1;
    double ab_ = 1;
    bool small_ = false;
};

} // namespace qv
