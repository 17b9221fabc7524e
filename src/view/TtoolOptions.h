#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TQVini;
class Tsnapper;
class Tunits;

// The options of the mouse tools kept in "tool options.ini" ([units] and [options]), as the
// tools read them each time they are selected or their options change. A missing file or key
// takes the default; yes/no values are on only when the text is exactly "yes"; a real that is
// not a finite number takes its default.
struct TtoolOptions {
    // [units]
    int32_t linear = 2;
    // The area unit that the units service takes; the tape tool and the palette default to 103.
    int32_t area = 102;
    int32_t decplaces = 2;
    // Negative: chosen by scale.
    int32_t areaDecplaces = 2;

    // [options]: drawing and snapping
    bool snapToExisting = false;
    bool cutterSnapToExisting = false;
    bool infillVertices = false;
    bool cutterInfillVertices = false;
    bool automaticDigitizing = false;
    bool cutterAutomaticDigitizing = false;
    double cursorCircle = 10;
    bool withCursorCircle = false;
    bool snapToGrid = false;
    // 0 or less: chosen by scale.
    double grid = 5;
    bool showPolygonArea = false;
    bool showArea = false;
    bool showGuides = false;
    bool showDistance = false;
    bool showSegments = false;
    bool textAutosize = true;
    double textHeight = 5;
    uint32_t pointUid = 2000000000u;
    uint32_t lineUid = 1000000000u;
    uint32_t polygonUid = 0;
    uint32_t textUid = 3000000000u;

    // [options]: other tools
    int32_t dragInfluenceRange = 0;
    double selectBufferRange = 25;
    std::string queryLayers = "live layer";
    std::string queryObjectType = "all";
    std::string picker;
    std::string pickerColour;
    std::string quickColours;
    double cutterWidth = 0;
    int32_t cutterMode = 2;
    bool retainCutterIslands = false;
    double addBrushDiameter = 40;
    double eraseBrushDiameter = 40;
    double modifyBrushDiameter = 40;
    int32_t addBrushShape = 0;
    int32_t eraseBrushShape = 0;
    int32_t modifyBrushShape = 0;
    bool addBrushInMetres = false;
    bool eraseBrushInMetres = false;
    bool modifyBrushInMetres = false;
    bool addBrushClip = false;
    bool eraseBrushClip = false;
    bool addBrushClipToLive = false;
    bool modifyBrushClipToLive = false;
    bool addBrushClipToExisting = false;
    bool modifyBrushClipToExisting = false;
    bool addBrushAllowOverlaps = false;
    bool allowNewIslands = false;
    bool allowModifiedIslands = false;
    bool closeLineGaps = false;
    bool floodToEdge = false;
    double tempCutterWidth = 0;
    int32_t tempCutterOption = 0;
    double bufferWidth = 10;
    int32_t bufferOption = 0;
    bool retainOriginalPolygons = true;
    std::string merge = "all";
    double sliverSize = 50;
    bool absorbSlivers = true;

    // Reads every key; missing ones keep the defaults above.
    void read(const TQVini& ini);
    // The units service's linear and area units and decimal places from [units].
    void applyUnits(Tunits& units) const;
    // The drawing tool's snapper switches and grid. Snapping to other layers is on only when
    // snap layers exist; "snap to grid" chooses the step from the scale for a grid of 0 or less.
    void applyToSnapper(Tsnapper& snapper, bool haveSnapLayers) const;
    // The grid step the drawing tool gives the snapper: 0 none, negative chosen by scale.
    [[nodiscard]] double snapGrid() const;
};

// A yes/no option: on only when the stored text is exactly "yes".
[[nodiscard]] bool readYesNo(const TQVini& ini, const std::string& section, const std::string& key,
                             bool def);

} // namespace qv
