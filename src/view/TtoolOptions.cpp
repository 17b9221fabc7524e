/*
 * Maps the keys of the tool options file to typed values through one table, so that a key's
 * section, kind and defaults are stated in a single place. A read finds the key by name, fetches
 * its text with the default of the reader concerned and converts it; a write finds the key the
 * same way and stores into its section. TtoolOptions::read fills its fields through these readers,
 * and applyUnits and applyToSnapper hand the fields on, so read has to come first if stored values
 * are to count.
 */
#include "view/TtoolOptions.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "view/Tsnapper.h"

#include <cmath>
#include <stdexcept>

namespace qv {

namespace {

using K = TtoolKeyKind;

// Every key of the tool options file with the palette's default and, where the tool operations
// differ, theirs.
constexpr TtoolKey kKeys[] = {
    {"units", "linear", K::integer, "2", ""},
    {"units", "area", K::integer, "103", "102"},
    {"units", "decplaces", K::integer, "2", ""},
    {"units", "area decplaces", K::integer, "2", ""},
    // drawing, measuring, snapping, edit and flood tools
    {"options", "show polygon area", K::yesNo, "no", ""},
    {"options", "show area", K::yesNo, "no", ""},
    {"options", "show guides", K::yesNo, "no", ""},
    {"options", "show distance", K::yesNo, "no", ""},
    {"options", "show segments", K::yesNo, "no", ""},
    {"options", "snap to existing", K::yesNo, "no", ""},
    {"options", "cutter snap to existing", K::yesNo, "no", ""},
    {"options", "infill vertices", K::yesNo, "no", ""},
    {"options", "cutter infill vertices", K::yesNo, "no", ""},
    {"options", "automatic digitizing", K::yesNo, "no", ""},
    {"options", "cutter automatic digitizing", K::yesNo, "no", ""},
    {"options", "snap to grid", K::yesNo, "no", ""},
    {"options", "grid", K::real, "5", ""},
    {"options", "with cursor circle", K::yesNo, "no", ""},
    {"options", "cursor circle", K::real, "10", ""},
    {"options", "drag influence range", K::integer, "0", ""},
    {"options", "close line gaps", K::yesNo, "no", ""},
    {"options", "flood to edge", K::yesNo, "no", ""},
    // cutter and brushes
    {"options", "cutter width", K::real, "0", ""},
    {"options", "cutter mode", K::integer, "2", ""},
    {"options", "retain cutter islands", K::yesNo, "yes", "no"},
    {"options", "add brush diameter", K::real, "40", ""},
    {"options", "modify brush diameter", K::real, "40", ""},
    {"options", "erase brush diameter", K::real, "40", ""},
    {"options", "add brush in metres", K::yesNo, "no", ""},
    {"options", "modify brush in metres", K::yesNo, "no", ""},
    {"options", "erase brush in metres", K::yesNo, "no", ""},
    {"options", "add brush shape", K::integer, "0", ""},
    {"options", "modify brush shape", K::integer, "0", ""},
    {"options", "erase brush shape", K::integer, "0", ""},
    {"options", "add brush clip", K::yesNo, "no", ""},
    {"options", "erase brush clip", K::yesNo, "no", ""},
    {"options", "add brush allow overlaps", K::yesNo, "no", ""},
    {"options", "add brush clip to live", K::yesNo, "no", ""},
    {"options", "modify brush clip to live", K::yesNo, "no", ""},
    {"options", "add brush clip to existing", K::yesNo, "no", ""},
    {"options", "modify brush clip to existing", K::yesNo, "no", ""},
    {"options", "allow new islands", K::yesNo, "no", ""},
    {"options", "allow modified islands", K::yesNo, "no", ""},
    // select, picker and styles
    {"options", "select buffer range", K::real, "25", ""},
    {"options", "query layers", K::text, "live layer", ""},
    {"options", "query object type", K::text, "all", ""},
    {"options", "picker", K::text, "", ""},
    {"options", "picker colour", K::text, "", ""},
    {"options", "quick colours", K::text, "", ""},
    {"options", "polygon uid", K::cardinal, "0", ""},
    {"options", "line uid", K::cardinal, "0", "1000000000"},
    {"options", "point uid", K::cardinal, "0", "2000000000"},
    {"options", "text uid", K::cardinal, "0", "3000000000"},
    {"options", "text autosize", K::yesNo, "yes", ""},
    {"options", "text height", K::real, "5", ""},
    // the last answers of the cut, buffer, merge and sliver dialogs
    {"options", "temp cutter width", K::real, "0", ""},
    {"options", "temp cutter option", K::integer, "0", ""},
    {"options", "buffer width", K::real, "10", ""},
    {"options", "buffer option", K::integer, "0", ""},
    {"options", "retain original polygons", K::yesNo, "yes", ""},
    {"options", "merge", K::text, "all", ""},
    {"options", "sliver size", K::real, "50", ""},
    {"options", "absorb slivers", K::yesNo, "yes", ""},
};

// The table holds string views while TQVini takes std::string, so each lookup makes its copies
// here.
std::string str(std::string_view v) {
    return std::string(v);
}

// The default goes in as text and passes through the same conversion as a stored value. For "area"
// it is "103" for the palette and "102" for the operations.
std::string stored(const TQVini& ini, const TtoolKey& k, TtoolReader reader) {
    return ini.readString(str(k.section), str(k.name), str(k.defaultFor(reader)));
}

} // namespace

// The span views the constant table itself, so it stays valid for the life of the program.
std::span<const TtoolKey> toolKeys() {
    return kKeys;
}

// Compares names only, not sections, and returns the first match, so a name must be unique across
// [units] and [options].
const TtoolKey& toolKey(std::string_view name) {
    for (const TtoolKey& k : kKeys)
        if (k.name == name)
            return k;
    // Reached for a misspelt or unlisted name: a new option needs its row in kKeys before these
    // functions can read or write it.
    throw std::logic_error("no tool option \"" + str(name) + "\"");
}

// The comparison is exact, so "Yes" or "1" reads as off, even for a key such as "text autosize"
// whose default is on.
bool toolYes(const TQVini& ini, std::string_view name, TtoolReader reader) {
    return stored(ini, toolKey(name), reader) == "yes";
}

int32_t toolInt(const TQVini& ini, std::string_view name, TtoolReader reader) {
    return Tos::StrToInt(stored(ini, toolKey(name), reader));
}

// Unsigned because the style ids outgrow a signed 32-bit integer: the operations' "text uid"
// default of 3000000000 is above 2147483647.
uint32_t toolCardinal(const TQVini& ini, std::string_view name, TtoolReader reader) {
    uint32_t v = 0;
    // The success flag decides, so whatever a failed conversion leaves in v is not used.
    return Tos::StrToCardinal(stored(ini, toolKey(name), reader), v) ? v : 0;
}

double toolReal(const TQVini& ini, std::string_view name, TtoolReader reader) {
    double v = 0;
    // Unreadable text, an infinity or a NaN gives 0 and not the table's default: "grid" stored as
    // "abc" reads 0 instead of 5, and with "snap to grid" on, snapGrid turns that into -1.
    if (!Tos::StrToDoubleUK(stored(ini, toolKey(name), reader), v) || !std::isfinite(v))
        return 0;
    return v;
}

std::string toolText(const TQVini& ini, std::string_view name, TtoolReader reader) {
    return stored(ini, toolKey(name), reader);
}

void writeToolYes(TQVini& ini, std::string_view name, bool value) {
    const TtoolKey& k = toolKey(name);
    // The text for true has to be exactly "yes", because toolYes accepts nothing else.
    ini.writestring(str(k.section), str(k.name), Tos::BoolAsStr(value));
}

// The writers do not check the kind in the table, so the caller must pick the one that matches the
// key's reader.
void writeToolInt(TQVini& ini, std::string_view name, int32_t value) {
    const TtoolKey& k = toolKey(name);
    ini.writeInteger(str(k.section), str(k.name), value);
}

void writeToolCardinal(TQVini& ini, std::string_view name, uint32_t value) {
    const TtoolKey& k = toolKey(name);
    ini.writeCardinal(str(k.section), str(k.name), value);
}

// The key is looked up before the value is tested, so an unknown name throws even when the value
// would be refused.
bool writeToolReal(TQVini& ini, std::string_view name, double value) {
    const TtoolKey& k = toolKey(name);
    // Leaving here keeps the file's earlier value in force.
    if (!std::isfinite(value))
        return false;
    ini.writeFloatUK(str(k.section), str(k.name), value);
    return true;
}

void writeToolText(TQVini& ini, std::string_view name, const std::string& value) {
    const TtoolKey& k = toolKey(name);
    ini.writestring(str(k.section), str(k.name), value);
}

namespace {

// Drops every double quote, not only an enclosing pair: "a","b" becomes a,b.
std::string unquoted(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != '"')
            out += c;
    return out;
}

} // namespace

// Does its own checking because toolReal turns bad text into 0, which is a valid range here, while
// this has to fall back to 25.
double selectLineRange(const TQVini* ini) {
    const TtoolKey& k = toolKey("select buffer range");
    double v = 0;
    // ini is tested first, so a null pointer is not dereferenced. A stored 0 is accepted; -3 or a
    // word goes on to the default.
    if (ini && Tos::StrToDoubleUK(stored(*ini, k, TtoolReader::operations), v) &&
        std::isfinite(v) && v >= 0)
        return v;
    (void)Tos::StrToDoubleUK(str(k.def), v);
    // v has just been parsed again from the table's text, which replaces a refused value such as
    // -3 with 25.
    return v;
}

// Works without the table: the caller supplies section, key and default, so a name absent from
// kKeys raises no error here.
bool readYesNo(const TQVini& ini, const std::string& section, const std::string& key, bool def) {
    return ini.readString(section, key, def ? "yes" : "no") == "yes";
}

// The member initialisers in the header repeat the operations' defaults, such as area 102 and
// retainCutterIslands false. A default changed in kKeys has to be changed there too, or an object
// that was never read would differ from one read from an empty file.
void TtoolOptions::read(const TQVini& ini) {
    // With the palette's column instead, area would default to 103 and the point, line and text
    // ids to 0.
    constexpr TtoolReader ops = TtoolReader::operations;
    const auto yn = [&](std::string_view key) { return toolYes(ini, key, ops); };
    const auto integer = [&](std::string_view key) { return toolInt(ini, key, ops); };
    const auto real = [&](std::string_view key) { return toolReal(ini, key, ops); };
    const auto text = [&](std::string_view key) { return toolText(ini, key, ops); };
    linear = integer("linear");
    area = integer("area");
    decplaces = integer("decplaces");
    areaDecplaces = integer("area decplaces");

    snapToExisting = yn("snap to existing");
    cutterSnapToExisting = yn("cutter snap to existing");
    infillVertices = yn("infill vertices");
    cutterInfillVertices = yn("cutter infill vertices");
    automaticDigitizing = yn("automatic digitizing");
    cutterAutomaticDigitizing = yn("cutter automatic digitizing");
    cursorCircle = real("cursor circle");
    withCursorCircle = yn("with cursor circle");
    snapToGrid = yn("snap to grid");
    grid = real("grid");
    showPolygonArea = yn("show polygon area");
    showArea = yn("show area");
    showGuides = yn("show guides");
    showDistance = yn("show distance");
    showSegments = yn("show segments");
    textAutosize = yn("text autosize");
    textHeight = real("text height");
    // With nothing stored these become 2000000000, 1000000000, 0 and 3000000000; "polygon uid" has
    // no separate default for the operations, so the palette's 0 applies.
    pointUid = toolCardinal(ini, "point uid", ops);
    lineUid = toolCardinal(ini, "line uid", ops);
    polygonUid = toolCardinal(ini, "polygon uid", ops);
    textUid = toolCardinal(ini, "text uid", ops);

    dragInfluenceRange = integer("drag influence range");
    selectBufferRange = real("select buffer range");
    queryLayers = text("query layers");
    queryObjectType = text("query object type");
    picker = unquoted(text("picker"));
    pickerColour = text("picker colour");
    quickColours = text("quick colours");
    cutterWidth = real("cutter width");
    cutterMode = integer("cutter mode");
    retainCutterIslands = yn("retain cutter islands");
    addBrushDiameter = real("add brush diameter");
    eraseBrushDiameter = real("erase brush diameter");
    modifyBrushDiameter = real("modify brush diameter");
    addBrushShape = integer("add brush shape");
    eraseBrushShape = integer("erase brush shape");
    modifyBrushShape = integer("modify brush shape");
    addBrushInMetres = yn("add brush in metres");
    eraseBrushInMetres = yn("erase brush in metres");
    modifyBrushInMetres = yn("modify brush in metres");
    addBrushClip = yn("add brush clip");
    eraseBrushClip = yn("erase brush clip");
    addBrushClipToLive = yn("add brush clip to live");
    modifyBrushClipToLive = yn("modify brush clip to live");
    addBrushClipToExisting = yn("add brush clip to existing");
    modifyBrushClipToExisting = yn("modify brush clip to existing");
    addBrushAllowOverlaps = yn("add brush allow overlaps");
    allowNewIslands = yn("allow new islands");
    allowModifiedIslands = yn("allow modified islands");
    closeLineGaps = yn("close line gaps");
    floodToEdge = yn("flood to edge");
    tempCutterWidth = real("temp cutter width");
    tempCutterOption = integer("temp cutter option");
    bufferWidth = real("buffer width");
    bufferOption = integer("buffer option");
    retainOriginalPolygons = yn("retain original polygons");
    merge = text("merge");
    sliverSize = real("sliver size");
    absorbSlivers = yn("absorb slivers");
}

// Copies the values without a range check, so a negative areaDecplaces reaches the units service
// unchanged.
void TtoolOptions::applyUnits(Tunits& u) const {
    u.LinearUnits = linear;
    u.AreaUnits = area;
    u.LinearDecPlaces = decplaces;
    u.areaDecPlaces = areaDecplaces;
}

double TtoolOptions::snapGrid() const {
    if (!snapToGrid)
        return 0;
    // Zero already means no grid, so a step of 0 or less is passed as -1: 5 gives 5, while 0 and
    // -2 both give -1.
    return grid > 0 ? grid : -1;
}

// The cutter's own variants of snapping, infilling and automatic digitizing are not passed on
// here.
void TtoolOptions::applyToSnapper(Tsnapper& snapper, bool haveSnapLayers) const {
    // With the option on but no snap layers this writes false, which also clears a switch left on
    // by an earlier call.
    snapper.snapToExisting = snapToExisting && haveSnapLayers;
    snapper.infillBetweenClicks = infillVertices;
    snapper.snapAuto = automaticDigitizing;
    snapper.cursorCircle = cursorCircle;
    snapper.withCursorCircle = withCursorCircle;
    snapper.withGuides = showGuides;
    snapper.withDistance = showDistance;
    // The raw grid field keeps its step while snapToGrid is off, so the step has to come from
    // snapGrid, which gives 0 then.
    snapper.setGrid(snapGrid());
}

} // namespace qv
