/*
 * Streams a MasterMap GML file once and turns each feature element that has vertices into one
 * object of a collection. The loop in setName drives everything: an opening feature tag sets the
 * current kind, the child elements that follow fill the member fields, and the closing tag makes
 * endObject build the object from them and reset the state for the next feature. The fields are
 * thus shared between the loop and the helpers and hold one feature at a time. Descriptive values
 * also form a key, whose position in a fixed table becomes the object's data id.
 */
#include "formats/TMasterMap.h"

#include "formats/r_osGml.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/TxmlLite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unordered_map>

namespace qv {

namespace {

// Values of xmlType() that the loop in setName acts on; an event of another type is skipped.
constexpr int32_t kOpening = 1;
constexpr int32_t kClosing = 3;
constexpr int32_t kEmpty = 4;

// Attribute columns, in the collection's order.
enum Column : int32_t { cToid, cTheme, cFeature, cFeatureNum };

// The object kind a feature element starts; 0 for any other name.
int32_t featureKind(std::string_view name) {
    // Names are compared whole, with prefix and letter case, so the same element under another
    // prefix starts nothing.
    if (name == "osgb:CartographicText")
        return obText;
    if (name == "osgb:CartographicPoint" || name == "osgb:TopographicPoint")
        return obPoint;
    if (name == "osgb:TopographicLine" || name == "osgb:BoundaryLine")
        return obLine;
    if (name == "osgb:TopographicArea")
        return obPolygon;
    // Zero doubles as the state "not inside a feature" in the member kind, so no object kind
    // handled here may be zero.
    return 0;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined
    // for negative values, which a plain char can hold for bytes above 127.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// A key's position is its number, counted from 1, so inserting, removing or moving a row renumbers
// those after it and changes the data ids of the objects. Each key has exactly three commas, with
// nothing between them where a part is missing. Some keys occur twice: "General
// Surface,Step,,Manmade" is row 8 and row 57, and looking it up gives 8. The repeated rows still
// have to stay, since they hold the numbers of the rows below them.
const std::array<std::string_view, 114> TMasterMap::lookupKeys = {
    "Building,,,Manmade",
    "Building,Archway,,Manmade",
    "General Surface,,,Manmade",
    "General Surface,,,Multiple",
    "General Surface,,,Natural",
    "General Surface,,,Unknown",
    "General Surface,Multi Surface,,Multiple",
    "General Surface,Step,,Manmade",
    "Glasshouse,,,Manmade",
    "Inland Water,,,Natural",
    "Landform,,,Manmade",
    "Landform,,,Natural",
    "Landform,Cliff,,Natural",
    "Landform,Slope,,Manmade",
    "Natural Environment,Boulders,,Natural",
    "Natural Environment,Boulders (Scattered),,Natural",
    "Natural Environment,Coniferous Trees,,Natural",
    "Natural Environment,Coniferous Trees (Scattered),,Natural",
    "Natural Environment,Coppice Or Osiers,,Natural",
    "Natural Environment,Heath,,Natural",
    "Natural Environment,Marsh Reeds Or Saltmarsh,,Natural",
    "Natural Environment,Nonconiferous Trees,,Natural",
    "Natural Environment,Nonconiferous Trees (Scattered),,Natural",
    "Natural Environment,Orchard,,Natural",
    "Natural Environment,Rock,,Natural",
    "Natural Environment,Rock (Scattered),,Natural",
    "Natural Environment,Rough Grassland,,Natural",
    "Natural Environment,Scree,,Natural",
    "Natural Environment,Scrub,,Natural",
    "Path,,,Manmade",
    "Path,Step,,Manmade",
    "Rail,,,Manmade",
    "Rail,,,Unknown",
    "Rail,,,Natural",
    "Road Or Track,,,Manmade",
    "Road Or Track,Traffic Calming,,Manmade",
    "Roadside,,,Manmade",
    "Roadside,,,Unknown",
    "Roadside,,,Natural",
    "Structure,,,",
    "Structure,,,Manmade",
    "Structure,Overhead Construction,,Manmade",
    "Structure,Pylon,,Manmade",
    "Structure,Upper Level Of Communication,,Manmade",
    "Tidal Water,,,Natural",
    "Tidal Water,Foreshore,,Natural",
    "Building,Outline,Obstructing,Manmade",
    "Building,Outline,Overhead,Manmade",
    "Building,Division,Obstructing,Manmade",
    "General Feature,,Obstructing,",
    "General Feature,Overhead Construction,,",
    "General Feature,,Edge / Limit,",
    "General Feature,,Minor,Detail",
    "General Feature,Tunnel Edge,Edge / Limit,",
    "General Surface,,Edge / Limit,Natural",
    "General Surface,Step,Edge / Limit,Manmade",
    "General Surface,Step,,Manmade",
    "Historic Interest,Course Of Heritage,,",
    "Historic Interest,,Minor,Detail",
    "Inland Water,Tunnel Edge,Edge / Limit,",
    "Inland Water,,Minor Detail,Manmade",
    "Inland Water,Culvert,,Manmade",
    "Inland Water,,Edge / Limit,",
    "Landform,Top Of Slope,Edge / Limit,Manmade",
    "Landform,,Edge / Limit,Natural",
    "Landform,,Edge / Limit,Manmade",
    "Landform,Bottom Of Cliff,Edge / Limit,Natural",
    "Landform,Ridge Or Rock Line,,Natural",
    "Landform,Top Of Cliff,Edge / Limit,Natural",
    "Landform,Bottom Of Slope,Edge / Limit,Manmade",
    "Network Or Polygon Closing Geometry,Inferred Property Closing Link,Closing,",
    "Network Or Polygon Closing Geometry,Polygon Closing Link,Closing,",
    "Path,Tunnel Edge,Edge / Limit,Manmade",
    "Political Or Administrative,District,Boundary,",
    "Political Or Administrative,Electoral,Boundary,",
    "Political Or Administrative,Parliamentary,Boundary,",
    "Political Or Administrative,County,Boundary,",
    "Political Or Administrative,Parish,Boundary,",
    "Rail,Narrow Gauge,Network,",
    "Rail,Standard Gauge Track,,",
    "Rail,Buffer,,Manmade",
    "Rail,,Minor,Detail",
    "Rail,Tunnel Edge,Edge / Limit,",
    "Road Or Track,Tunnel Edge,Edge / Limit,Manmade",
    "Road Or Track,Public,Edge / Limit,Manmade",
    "Road Or Track,Traffic Calming,Edge / Limit,Manmade",
    "Roadside,,Minor,Detail",
    "Structure,,Minor Detail,Manmade",
    "Structure,Pylon,Edge / Limit,Manmade",
    "Tidal Water,Mean High Water (Springs),Edge / Limit,Natural",
    "Tidal Water,Mean Low Water (Springs),Edge / Limit,Natural",
    "General Feature,Positioned Nonconiferous Tree,,Natural",
    "General Feature,Positioned Coniferous Tree,,Natural",
    "General Feature,Positioned Boulder,,Natural",
    "Historic Interest,Site Of Heritage,,",
    "Historic Interest,Structure,,",
    "Inland Water,,,Manmade",
    "Landform,,,Manmade",
    "Landform,Disused Feature,,Natural",
    "Landform,,,Natural",
    "Political Or Administrative,Boundary Post Or Stone,,",
    "Rail,Structure,,",
    "Roadside,,,",
    "Structure,,,Manmade",
    "Structure,Structure,,Manmade",
    "Structure,Triangulation Point Or Pillar,,Manmade",
    "Terrain And Height,Spot Height,,",
    "Tidal Water,,,",
    "Height Control,Bench Mark,,",
    "Inland Water,Culvert,,",
    "Inland Water,Direction Of Flow,,",
    "Political Or Administrative,Boundary Half Mereing,,",
    "Road Or Track,Road Related Flow,,",
    "Rail,Switch,,",
};

// Looks the key up in a map that is built from lookupKeys on the first call and kept for the life
// of the program. Both sides are lowercased, so "building,,,MANMADE" gives 1, but spaces and
// commas must match exactly.
uint32_t TMasterMap::featureNumber(std::string_view key) {
    // Keys compare without regard to case; a key that repeats an earlier row keeps that row.
    static const std::unordered_map<std::string, uint32_t> rows = [] {
        std::unordered_map<std::string, uint32_t> m;
        // emplace does not overwrite an existing key, which is what makes the first of two equal
        // rows win.
        for (std::size_t i = 0; i < lookupKeys.size(); ++i)
            m.emplace(lower(lookupKeys[i]), static_cast<uint32_t>(i + 1));
        return m;
    }();
    const auto it = rows.find(lower(key));
    return it == rows.end() ? 0 : it->second;
}

TMasterMap::TMasterMap() : ffeatures(std::make_unique<plat::TStringList>()) {}

// Defined here, where the held types are complete; the header only declares them, and unique_ptr
// needs the full type to delete its object.
TMasterMap::~TMasterMap() = default;

// Drops the results of the last file before looking at the new one, so a missing file cannot leave
// old objects behind. The name is stored even then.
void TMasterMap::setName(const std::string& name) {
    fname = name;
    fg.reset();
    xml.reset();
    r_osGml::emptyList(ffeatures);
    kind = 0;
    // A file that ended in the middle of a feature would otherwise pass its rings and texts on to
    // the first feature of this one.
    resetFeature();
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        return;
    fg = std::make_unique<TgobArray>();
    // The order must match the Column enumeration, whose values endObject uses as column indexes.
    for (const char* column : {"toid", "theme", "feature", "featurenum"})
        fg->addColumn(column, "", 1);
    xml = r_osGml::openReader(name);
    std::string item;
    while (xml->readNext(item)) {
        const int32_t type = xml->xmlType();
        if (type == kClosing) {
            // Only the closing tag of a feature completes an object; closing tags of its child
            // elements are passed over.
            if (featureKind(xml->tag()) != 0)
                endObject();
            continue;
        }
        if (type != kOpening && type != kEmpty)
            continue;
        const std::string& tag = xml->tag();
        if (const int32_t k = featureKind(tag)) {
            startFeature(k);
            continue;
        }
        // An empty element has no text of its own to read, so it leaves its field as it was.
        if (type != kOpening)
            continue;
        if (tag == "gml:coordinates") {
            // Coordinates outside a feature are ignored. Were they stored, they would stay in
            // rings and become part of the next feature, as startFeature does not clear them.
            if (kind == 0)
                continue;
            // Each coordinates element adds a ring of its own, so an area with one hole arrives as
            // two. A ring that gets no vertex is dropped in endObject.
            Txyvalues& ring = rings.emplace_back();
            r_osGml::readTuples(r_osGml::followingText(*xml), ring);
            if (kind == obLine || kind == obPolygon)
                std::reverse(ring.begin(), ring.end());
        } else if (tag == "osgb:featureCode") {
            xml->readInteger(featureCode);
        } else if (tag == "osgb:theme") {
            theme = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag == "osgb:descriptiveGroup") {
            // A repeated element replaces the earlier value, so a feature with several groups is
            // keyed and described by the last one. The same holds for the term and the other texts
            // assigned here.
            group = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag == "osgb:descriptiveTerm") {
            term = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag == "osgb:physicalPresence") {
            presence = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag == "osgb:make") {
            make = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag == "osgb:textString") {
            textString = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag == "osgb:anchorPosition") {
            xml->readInteger(anchorPosition);
        } else if (tag == "osgb:height") {
            r_osGml::readReal(*xml, height);
        } else if (tag == "osgb:orientation") {
            // The file gives tenths of a degree: 900 becomes 90. If the number cannot be read, the
            // orientation keeps its value, which is 0 at the start of a feature.
            double tenths = 0;
            if (r_osGml::readReal(*xml, tenths))
                orientation = tenths / 10;
        }
    }
    fg->updateBounds();
    ffeatures->sort();
}

bool TMasterMap::saveAs(const std::string& name) {
    // The pointer is null before a file is read, after a name that is no file, and once an owner
    // has taken the collection.
    return r_osGml::saveDrawing(fg.get(), name);
}

void TMasterMap::startFeature(int32_t k) {
    kind = k;
    // Stays "0" when the element has no "fid" attribute, so an identifier never carries over from
    // the feature before.
    toid = "0";
    const plat::TStringList& att = xml->getatt();
    if (const int at = att.indexOfName("fid"); at >= 0)
        toid = att.valueFromIndex(at);
}

void TMasterMap::endObject() {
    // A feature without a vertex makes no object.
    if (kind == 0 || !r_osGml::dropEmptyRings(rings)) {
        resetFeature();
        return;
    }
    if (kind == obText) {
        // A text is its baseline: from the anchor, twice its height along its orientation.
        const double theta = orientation * std::numbers::pi / 180;
        // The check above guarantees a first ring with a first vertex. For an anchor at (100,
        // 200), height 2.5 and orientation 90, the end lies 5 units up, at (100, 205) but for
        // rounding.
        const xyrec a = rings.front().front();
        const xyrec b{a.x + 2 * height * std::cos(theta), a.y + 2 * height * std::sin(theta)};
        // A height so large that the end overflows leaves the text at its anchor alone.
        if (std::isfinite(b.x) && std::isfinite(b.y))
            rings.front().push_back(b);
    }
    Tgob* gob = fg->add();
    gob->setType(kind);
    // The rings are moved out, not copied, so anything that needs the vertices must come before
    // this line or use gob->xy. The bounds are computed from the moved rings and so have to
    // follow.
    gob->xy = std::move(rings);
    gob->updateBounds();
    // Missing parts stay empty between the commas: group "Building" and make "Manmade" alone give
    // "Building,,,Manmade", number 1. A combination that is not in the table gives 0.
    gob->dataid = featureNumber(group + "," + term + "," + presence + "," + make);
    gob->styleNumber = 0;
    gob->setRawValue(cToid, toid);
    gob->setRawValue(cTheme, theme);
    // A point has a single position to draw at, so its direction is kept as a rotation; a text
    // already has it in the baseline built above.
    if (kind == obPoint)
        gob->textrotation = orientation;
    if (kind == obText) {
        gob->fcaption = textString;
        gob->textheight = height;
        r_osGml::setAnchor(*gob, anchorPosition);
    } else {
        gob->fcaption.clear();
    }
    // Code 123 with theme "A", group "B" and no term is described as "123 (A - B - )"; the
    // separators stay when a part is empty.
    const std::string code = std::to_string(featureCode);
    const std::string feature = code + " (" + theme + " - " + group + " - " + term + ")";
    gob->setRawValue(cFeature, feature);
    gob->setRawValue(cFeatureNum, code);
    // Each description is listed once, however many objects share it.
    if (ffeatures->indexOf(feature) < 0)
        Tos::addListID(*ffeatures, feature, featureCode);
    resetFeature();
}

// Runs after every feature, kept or not, so that values given by one feature, such as its make or
// text, do not describe the next one that lacks them. The identifier needs no clearing, as
// startFeature sets it each time.
void TMasterMap::resetFeature() {
    kind = 0;
    rings.clear();
    featureCode = 0;
    orientation = 0;
    theme.clear();
    group.clear();
    term.clear();
    presence.clear();
    make.clear();
    textString.clear();
}

} // namespace qv
