#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// The kinds of value of the tool options file: "yes"/"no", decimal integers, unsigned 32-bit
// integers, reals written with a point whatever the locale, and texts stored unchanged.
enum class TtoolKeyKind { yesNo, integer, cardinal, real, text };

// Who reads a key: the palette and its option panels, or the tool operations, which keep their
// own default for a few keys ("area", "retain cutter islands", the style ids).
enum class TtoolReader { palette, operations };

// One key of "tool options.ini": its section, name, kind, the palette's default and, when the
// tool operations read it with another default, theirs.
struct TtoolKey {
    std::string_view section;
    std::string_view name;
    TtoolKeyKind kind;
    std::string_view def;
    std::string_view opsDef;
    [[nodiscard]] std::string_view defaultFor(TtoolReader reader) const {
        return reader == TtoolReader::operations && !opsDef.empty() ? opsDef : def;
    }
};

// Every key of the tool options file, in the file's order of sections: [units], then [options].
[[nodiscard]] std::span<const TtoolKey> toolKeys();
// The key of that name; an unknown name is a programming error (std::logic_error).
[[nodiscard]] const TtoolKey& toolKey(std::string_view name);

// Reading a key by the table: a missing key takes the reader's default; a stored number that
// cannot be read (or is not finite) reads 0; a yes/no key is on only for exactly "yes".
[[nodiscard]] bool toolYes(const TQVini& ini, std::string_view name,
                           TtoolReader reader = TtoolReader::palette);
[[nodiscard]] int32_t toolInt(const TQVini& ini, std::string_view name,
                              TtoolReader reader = TtoolReader::palette);
[[nodiscard]] uint32_t toolCardinal(const TQVini& ini, std::string_view name,
                                    TtoolReader reader = TtoolReader::palette);
[[nodiscard]] double toolReal(const TQVini& ini, std::string_view name,
                              TtoolReader reader = TtoolReader::palette);
[[nodiscard]] std::string toolText(const TQVini& ini, std::string_view name,
                                   TtoolReader reader = TtoolReader::palette);
// Writing a key in its section.
void writeToolYes(TQVini& ini, std::string_view name, bool value);
void writeToolInt(TQVini& ini, std::string_view name, int32_t value);
void writeToolCardinal(TQVini& ini, std::string_view name, uint32_t value);
// A real with a point; a value that is not finite is not written (false).
bool writeToolReal(TQVini& ini, std::string_view name, double value);
void writeToolText(TQVini& ini, std::string_view name, const std::string& value);

// The select tool's line query range in metres ("select buffer range"): the one reading that the
// tool, its palette panel and the selection's criteria page share. No file, a missing key and a
// text that is not a number of at least 0 read as the table's default.
[[nodiscard]] double selectLineRange(const TQVini* ini);

// A yes/no option: on only when the stored text is exactly "yes".
[[nodiscard]] bool readYesNo(const TQVini& ini, const std::string& section, const std::string& key,
                             bool def);

} // namespace qv
