#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <string>

namespace qv {

using plat::TStringList;

// The anchor corners of a page item: the corners of its parent that it keeps its distance to.
enum TanchorCorner : uint8_t {
    anTopLeft = 1,
    anTopRight = 2,
    anBottomRight = 4,
    anBottomLeft = 8,
};
using TanchorSet = uint8_t;

// The border sides of a page item.
enum TedgeSide : uint8_t {
    edLeft = 2,
    edTop = 4,
    edRight = 8,
    edBottom = 16,
    edAll = 30,
};

// The page's panel settings share their class name with the panel of the fancy text styles, so
// they live in the unit's namespace.
namespace r_furniture {

// The box, fill, border, margin, anchor and arrow settings of any page item, and their panel keys.
// Sizes and offsets are millimetres on paper; every number read from the keys is finite, and
// widths, heights and margins are never negative.
class TpanelData : public TqvObject {
public:
    QV_CLASS_NAMES(TpanelData, "r_furniture")

    TpanelData();

    plat::TNotifyEvent onDetoken;
    TanchorSet fanchor = anTopLeft;
    int32_t version = 0;
    int32_t colour = 16777215;
    int32_t linecolour = -1;
    int32_t opacity = 100;
    int32_t uid = 0;
    int32_t arrowCurve = 0;
    int32_t arrowXi = 0;
    int32_t arrowYi = 0;
    int32_t arrowType = 3;
    double linewidth = 0.2;
    double fwidth = 100;
    double fheight = 100;
    uint8_t edges = edAll;
    bool realsize = false;
    bool arrowUsed = false;
    bool fixedwidth = false;
    bool centreV = false;
    bool centreH = false;
    double leftMargin4 = 0;
    double topMargin4 = 0;
    double rightMargin4 = 0;
    double bottomMargin4 = 0;
    double leftmm = 10;
    double topmm = 10;
    double aspect = 0;
    double marginmm = 0;
    double arrowx = 0;
    double arrowy = 0;
    double arrowxmm = 0;
    double arrowymm = 0;
    double arrowSizemm = 4;
    double arrowLineMM = 0.6;
    std::string filename;

    // The defaults; the side margins, aspect, version, centring, arrowUsed, fixedwidth, the arrow
    // curve and the arrow positions keep their values.
    virtual void clear();
    // clear, then the panel keys of the lines (key=value; unknown keys ignored, the last of a
    // repeated key wins). An older name of a key ("opacity", "border width", "border colour")
    // counts only in a list without the key itself.
    void loadFromList(const TStringList& list);
    // Appends the panel keys.
    void saveToList(TStringList& list) const;

    // The anchor words of a set, "top left" first, joined by ",".
    [[nodiscard]] static std::string anchorText(TanchorSet set);
    // The set of a comma-separated list of anchor words; other words are ignored and an empty
    // result is top left.
    [[nodiscard]] static TanchorSet anchorFromText(std::string_view text);
};

} // namespace r_furniture

} // namespace qv
