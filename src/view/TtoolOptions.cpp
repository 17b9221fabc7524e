#include "view/TtoolOptions.h"

#include "foundation/TQVini.h"
#include "foundation/Tunits.h"
#include "view/Tsnapper.h"

#include <cmath>

namespace qv {

namespace {

const std::string unitsSection = "units";
const std::string options = "options";

double readReal(const TQVini& ini, const std::string& key, double def) {
    const double v = ini.readFloatUK(options, key, def);
    return std::isfinite(v) ? v : def;
}

std::string unquoted(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != '"')
            out += c;
    return out;
}

} // namespace

bool readYesNo(const TQVini& ini, const std::string& section, const std::string& key, bool def) {
    return ini.readString(section, key, def ? "yes" : "no") == "yes";
}

void TtoolOptions::read(const TQVini& ini) {
    *this = TtoolOptions{};
    linear = ini.readInteger(unitsSection, "linear", linear);
    area = ini.readInteger(unitsSection, "area", area);
    decplaces = ini.readInteger(unitsSection, "decplaces", decplaces);
    areaDecplaces = ini.readInteger(unitsSection, "area decplaces", areaDecplaces);

    const auto yn = [&](const char* key, bool def) { return readYesNo(ini, options, key, def); };
    snapToExisting = yn("snap to existing", false);
    cutterSnapToExisting = yn("cutter snap to existing", false);
    infillVertices = yn("infill vertices", false);
    cutterInfillVertices = yn("cutter infill vertices", false);
    automaticDigitizing = yn("automatic digitizing", false);
    cutterAutomaticDigitizing = yn("cutter automatic digitizing", false);
    cursorCircle = readReal(ini, "cursor circle", 10);
    withCursorCircle = yn("with cursor circle", false);
    snapToGrid = yn("snap to grid", false);
    grid = readReal(ini, "grid", 5);
    showPolygonArea = yn("show polygon area", false);
    showArea = yn("show area", false);
    showGuides = yn("show guides", false);
    showDistance = yn("show distance", false);
    showSegments = yn("show segments", false);
    textAutosize = yn("text autosize", true);
    textHeight = readReal(ini, "text height", 5);
    pointUid = ini.readCardinal(options, "point uid", pointUid);
    lineUid = ini.readCardinal(options, "line uid", lineUid);
    polygonUid = ini.readCardinal(options, "polygon uid", polygonUid);
    textUid = ini.readCardinal(options, "text uid", textUid);

    dragInfluenceRange = ini.readInteger(options, "drag influence range", 0);
    selectBufferRange = readReal(ini, "select buffer range", 25);
    queryLayers = ini.readString(options, "query layers", "live layer");
    queryObjectType = ini.readString(options, "query object type", "all");
    picker = unquoted(ini.readString(options, "picker", ""));
    pickerColour = ini.readString(options, "picker colour", "");
    quickColours = ini.readString(options, "quick colours", "");
    cutterWidth = readReal(ini, "cutter width", 0);
    cutterMode = ini.readInteger(options, "cutter mode", 2);
    retainCutterIslands = yn("retain cutter islands", false);
    addBrushDiameter = readReal(ini, "add brush diameter", 40);
    eraseBrushDiameter = readReal(ini, "erase brush diameter", 40);
    modifyBrushDiameter = readReal(ini, "modify brush diameter", 40);
    addBrushShape = ini.readInteger(options, "add brush shape", 0);
    eraseBrushShape = ini.readInteger(options, "erase brush shape", 0);
    modifyBrushShape = ini.readInteger(options, "modify brush shape", 0);
    addBrushInMetres = yn("add brush in metres", false);
    eraseBrushInMetres = yn("erase brush in metres", false);
    modifyBrushInMetres = yn("modify brush in metres", false);
    addBrushClip = yn("add brush clip", false);
    eraseBrushClip = yn("erase brush clip", false);
    addBrushClipToLive = yn("add brush clip to live", false);
    modifyBrushClipToLive = yn("modify brush clip to live", false);
    addBrushClipToExisting = yn("add brush clip to existing", false);
    modifyBrushClipToExisting = yn("modify brush clip to existing", false);
    addBrushAllowOverlaps = yn("add brush allow overlaps", false);
    allowNewIslands = yn("allow new islands", false);
    allowModifiedIslands = yn("allow modified islands", false);
    closeLineGaps = yn("close line gaps", false);
    floodToEdge = yn("flood to edge", false);
    tempCutterWidth = readReal(ini, "temp cutter width", 0);
    tempCutterOption = ini.readInteger(options, "temp cutter option", 0);
    bufferWidth = readReal(ini, "buffer width", 10);
    bufferOption = ini.readInteger(options, "buffer option", 0);
    retainOriginalPolygons = yn("retain original polygons", true);
    merge = ini.readString(options, "merge", "all");
    sliverSize = readReal(ini, "sliver size", 50);
    absorbSlivers = yn("absorb slivers", true);
}

void TtoolOptions::applyUnits(Tunits& u) const {
    u.LinearUnits = linear;
    u.AreaUnits = area;
    u.LinearDecPlaces = decplaces;
    u.areaDecPlaces = areaDecplaces;
}

double TtoolOptions::snapGrid() const {
    if (!snapToGrid)
        return 0;
    return grid > 0 ? grid : -1;
}

void TtoolOptions::applyToSnapper(Tsnapper& snapper, bool haveSnapLayers) const {
    snapper.snapToExisting = snapToExisting && haveSnapLayers;
    snapper.infillBetweenClicks = infillVertices;
    snapper.snapAuto = automaticDigitizing;
    snapper.cursorCircle = cursorCircle;
    snapper.withCursorCircle = withCursorCircle;
    snapper.withGuides = showGuides;
    snapper.withDistance = showDistance;
    snapper.setGrid(snapGrid());
}

} // namespace qv
