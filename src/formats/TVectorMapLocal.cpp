/*
 * Turns a GML stream into drawing objects, one feature at a time. setName reads the file element
 * by element and parks what it finds in members: a geometry element clears the previous feature
 * through startFeature and sets kind and a first group, coordinate elements fill rings, and the
 * other elements fill the values. The closing featureMember tag calls endMember, which makes the
 * object from those members and clears them again. A geometry element therefore has to come before
 * its coordinates, its texts and the elements that refine its group, or what they set is lost.
 */
#include "formats/TVectorMapLocal.h"

#include "formats/r_osGml.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/TxmlLite.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace qv {

namespace {

// The item types of xmlType() that setName acts on; items of other types are passed over, and text
// is fetched from within the opening tag that precedes it.
constexpr int32_t kOpening = 1;
constexpr int32_t kClosing = 3;

// Column numbers for setRawValue. They must stay in the same order as kColumns in makeCollection:
// cHeight is 8 because "height" is the ninth entry there. Inserting a column in one list alone
// shifts each later value into the wrong column.
enum Column : int32_t {
    cFeatureCode,
    cGroup,
    cRoadName,
    cRoadNumber,
    cDrawLevel,
    cInTunnel,
    cOrientation,
    cFont,
    cHeight,
    cAnchorPosition,
    cTextString,
};

struct NamedCode {
    int32_t code;
    std::string_view name;
};

// Searched from the top by nameFromCode, so the order is free, but a code entered twice would
// answer with its first name.
constexpr NamedCode kNames[] = {
    {15010, "Building outline"},
    {15011, "Important building outline"},
    {15012, "Overhead building line"},
    {15013, "Glasshouse outline"},
    {15014, "Building polygon"},
    {15016, "Glasshouse polygon"},
    {15031, "Urban general line detail"},
    {15032, "Rural general line detail"},
    {15033, "Urban general pecked detail"},
    {15044, "Rural general pecked detail"},
    {15100, "Tunnel alignments"},
    {15101, "Overhead Peck Detail"},
    {15102, "Electricity transmission line"},
    {15104, "Pylon"},
    {15110, "Point feature1"},
    {15111, "Point feature2"},
    {15120, "Antiquity site"},
    {15200, "Parish or Community Boundary"},
    {15201, "District or LB Boundary"},
    {15202, "County, Region or Island Boundary"},
    {15203, "Parliament Boundary"},
    {15300, "Multi track railway"},
    {15301, "Single track railway or siding"},
    {15302, "Narrow gauge railway"},
    {15400, "Standard contour line"},
    {15401, "Index contour line"},
    {15405, "Spot height position"},
    {15406, "Air height position"},
    {15408, "Triangulation station"},
    {15410, "Ridge or rock line"},
    {15442, "Refuse or Slag Heap"},
    {15450, "Sand Pit"},
    {15451, "Gravel Pit"},
    {15500, "Coniferous woodland"},
    {15501, "Coniferous woodland and Shrub"},
    {15502, "Mixed woodland"},
    {15503, "Mixed woodland and Shrub"},
    {15504, "Broad-leafed woodland"},
    {15505, "Broad-leafed woodland and Shrub"},
    {15506, "Orchard"},
    {15507, "Shrub"},
    {15508, "Shrub and Heathland"},
    {15509, "Shrub and Unimproved Grass"},
    {15510, "Shrub and Unimproved Grass and Boulders"},
    {15511, "Shrub and Marsh"},
    {15512, "Shrub and Marsh and Heath"},
    {15513, "Shrub and Marsh and Unimproved Grass"},
    {15514, "Shrub and Heathland and Unimproved Grass"},
    {15515, "Shrub and Heathland and Boulders"},
    {15516, "Shrub and Boulders"},
    {15517, "Heathland"},
    {15518, "Heathland and Unimproved Grass"},
    {15519, "Heathland and Unimproved Grass and Boulders"},
    {15520, "Heathland and Boulders"},
    {15521, "Heathland and Marsh"},
    {15522, "Unimproved Grass"},
    {15523, "Unimproved Grass and Boulders"},
    {15524, "Unimproved Grass and Shingle"},
    {15525, "Unimproved Grass and Sand"},
    {15526, "Marsh"},
    {15527, "Marsh and Unimproved Grass"},
    {15528, "Reeds"},
    {15529, "Inland Rock"},
    {15530, "Boulders"},
    {15531, "Boulders and Shingle"},
    {15532, "Boulders and Sand"},
    {15533, "Boulders and Mud"},
    {15534, "Shingle"},
    {15535, "Shingle and Sand"},
    {15536, "Shingle and Mud"},
    {15537, "Sand"},
    {15538, "Mud"},
    {15540, "Vegetation or Landform Limit"},
    {15550, "Custom landform polygon"},
    {15551, "Custom landform line"},
    {15560, "Top of standard slopes"},
    {15561, "Top of large slopes"},
    {15562, "Top of Cliff"},
    {15600, "Water Feature"},
    {15604, "Mean High Water"},
    {15605, "Mean Low Water"},
    {15606, "Point feature water1"},
    {15607, "Point feature water2"},
    {15608, "Sea polygon"},
    {15609, "Inland water polygon"},
    {15610, "Standard flow arrow"},
    {15611, "Large flow arrow"},
    {15700, "General road casing"},
    {15710, "Motorway, alignment"},
    {15720, "A Road, trunk, alignment"},
    {15723, "A Road, primary, alignment"},
    {15726, "A Road, primary and trunk, alignment"},
    {15729, "A Road, alignment"},
    {15740, "B Road, primary, alignment"},
    {15743, "B Road, alignment"},
    {15750, "Minor Road, alignment"},
    {15760, "Local Street, alignment"},
    {15770, "Alleyway, alignment"},
    {15780, "Private Road, Public Access, alignment"},
    {15782, "Private Road, Restricted, alignment"},
    {15790, "Pedestrianised Street, alignment"},
    {15792, "Road Tunnel"},
};

// The stored values are whole numbers: tenths of a degree, text heights as the product gives them.
std::string rounded(double v) {
    // Rounding to nearest instead of truncating absorbs the error of dividing by 10 and
    // multiplying again: a file value of 453 is held as 45.3 degrees and comes back as "453". In
    // the default rounding mode a half goes to the even neighbour, so 12.5 gives "12".
    return std::to_string(static_cast<int64_t>(std::nearbyint(v)));
}

} // namespace

TVectorMapLocal::TVectorMapLocal() : ffeatures(std::make_unique<plat::TStringList>()) {
    makeCollection();
}

TVectorMapLocal::~TVectorMapLocal() = default;

std::string TVectorMapLocal::nameFromCode(int32_t code) {
    // 15011 gives "Important building outline"; a code without an entry, such as 99999, gives
    // "99999", so the result is never empty.
    for (const NamedCode& n : kNames)
        if (n.code == code)
            return std::string(n.name);
    return std::to_string(code);
}

void TVectorMapLocal::makeCollection() {
    fg = std::make_unique<TgobArray>();
    // endMember writes whole numbers as text to the columns with 3 and free text to those with 1.
    // The in-tunnel flag belongs to the first sort because it is stored as "1" or "0".
    static constexpr std::pair<const char*, uint32_t> kColumns[] = {
        {"featureCode", 3}, {"group", 1},          {"roadName", 1},    {"roadNumber", 1},
        {"drawLevel", 3},   {"inTunnel", 3},       {"orientation", 3}, {"font", 3},
        {"height", 3},      {"anchorPosition", 3}, {"textString", 1}};
    for (const auto& [name, type] : kColumns)
        fg->addColumn(name, "", type);
}

void TVectorMapLocal::setName(const std::string& name) {
    fname = name;
    // Opened before anything is emptied: when this raises an error, the objects and the list of
    // the previous file are still there, though fname already holds the new name.
    xml = r_osGml::openReader(name);
    if (!fg)
        makeCollection();
    fg->clearObjects();
    r_osGml::emptyList(ffeatures);
    // A previous file may have ended inside a feature, so its half-read geometry and texts are
    // dropped here, and the prefix goes back to its default for a file whose root element is not
    // one of those recognised below.
    startFeature();
    prefix = "osgb";
    std::string item;
    while (xml->readNext(item)) {
        const int32_t type = xml->xmlType();
        const std::string& tag = xml->tag();
        if (type == kClosing) {
            // A substring test, so the member's end is recognised under whatever namespace prefix
            // the file uses.
            if (tag.find("featureMember") != std::string::npos)
                endMember();
            continue;
        }
        if (type != kOpening)
            continue;
        if (tag == "osgb:FeatureCollection") {
            prefix = "osgb";
            continue;
        }
        // The root element decides which prefix the feature elements must carry: under either of
        // these two it is "local", under the other root "osgb". Elements with another prefix are
        // ignored further down.
        if (tag == "os:FeatureCollection" || tag == "os:Transaction") {
            prefix = "local";
            continue;
        }
        // Coordinates count only as the bare tag: one with attributes is not the product's.
        if (item == "<gml:coordinates>" || item == "<gml:pos>" || item == "<gml:posList>") {
            // No geometry element has been met since the last member ended, so these coordinates
            // belong to no feature, as with a bounding box ahead of the first one.
            if (kind == 0)
                continue;
            const std::string text = r_osGml::followingText(*xml);
            if (item == "<gml:coordinates>") {
                // Each coordinates element is one ring: the first fills slot 0, the second slot 1,
                // and so on. The slot is cleared because positions and position lists add rings
                // without moving the counter, so it can already hold vertices.
                if (rings.size() <= ringCounter)
                    rings.resize(ringCounter + 1);
                rings[ringCounter].clear();
                r_osGml::readTuples(text, rings[ringCounter]);
                ++ringCounter;
            } else if (item == "<gml:pos>") {
                // All positions of a feature gather in one ring: the first creates it, and a later
                // one keeps it and appends a vertex. A position that cannot be read adds nothing.
                rings.resize(1);
                xyrec v;
                if (r_osGml::readPos(text, v))
                    rings.front().push_back(v);
            } else {
                r_osGml::readNumbers(text, rings.emplace_back());
            }
            continue;
        }
        // With the prefix "osgb", "osgb:roadName" splits at the colon into a match and the local
        // name "roadName". Elements in the gml namespace and those without a prefix end here.
        const std::size_t colon = tag.find(':');
        if (colon == std::string::npos || std::string_view(tag).substr(0, colon) != prefix)
            continue;
        // This is a view into the tag, which may be the reader's own string, so each branch
        // finishes comparing it before it moves the reader on.
        const std::string_view local = std::string_view(tag).substr(colon + 1);
        if (local == "point" || local == "polyline" || local == "polygon" ||
            local == "anchorPoint") {
            // Has to run before kind and group are set, since it zeroes kind. It also discards
            // texts read earlier in the same member.
            startFeature();
            if (local == "point") {
                kind = obPoint;
                group = "VectorMapPoint";
            } else if (local == "polyline") {
                kind = obLine;
                group = "Line";
            } else if (local == "polygon") {
                kind = obPolygon;
                group = "Area";
            } else {
                kind = obText;
                group = "Text";
            }
        } else if (local == "orientation") {
            double tenths = 0;
            // The file gives tenths of a degree: 453 becomes 45.3. When the number cannot be read,
            // the earlier orientation stays.
            if (r_osGml::readReal(*xml, tenths))
                orientation = tenths / 10;
        } else if (local == "anchorPosition") {
            xml->readInteger(anchorPosition);
        } else if (local == "font") {
            xml->readInteger(font);
        } else if (local == "featureCode") {
            xml->readInteger(featureCode);
        } else if (local == "height") {
            r_osGml::readReal(*xml, height);
        } else if (local == "textString") {
            textString = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (local == "drawLevel") {
            xml->readInteger(drawLevel);
            // A draw level marks the line as a road, whatever group it had so far.
            group = "RoadCLine";
        } else if (local == "inTunnel") {
            inTunnel = r_osGml::textValue(r_osGml::followingText(*xml));
            // Only a plain line becomes a rail centreline, so a road that also has this flag stays
            // a road in either order: with the draw level first the group is no longer "Line", and
            // with the flag first the draw level overwrites "RailCLine".
            if (group == "Line")
                group = "RailCLine";
        } else if (local == "roadNumber") {
            roadNumber = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (local == "roadName") {
            roadName = r_osGml::textValue(r_osGml::followingText(*xml));
        }
    }
    fg->updateBounds();
}

bool TVectorMapLocal::saveAs(const std::string& name) {
    return r_osGml::saveDrawing(fg.get(), name);
}

void TVectorMapLocal::startFeature() {
    // With kind at 0, coordinates are ignored until the next geometry element. The three texts are
    // cleared because a feature may have none: an unnamed road must not show the name of the road
    // before it.
    kind = 0;
    rings.clear();
    ringCounter = 0;
    textString.clear();
    roadNumber.clear();
    roadName.clear();
}

void TVectorMapLocal::endMember() {
    // Points, lines and texts take their first ring; an area all of them. A geometry without a
    // vertex makes no object.
    TpolyXyValues parts;
    if (kind == obPolygon) {
        if (r_osGml::dropEmptyRings(rings))
            parts = std::move(rings);
    } else if (kind != 0 && !rings.empty() && !rings.front().empty()) {
        // A line takes over the whole ring, while a point or text keeps just its first vertex,
        // however many were read.
        if (kind == obLine)
            parts.push_back(std::move(rings.front()));
        else
            parts.push_back({rings.front().front()});
    }
    if (!parts.empty()) {
        Tgob* gob = fg->add();
        gob->setType(kind);
        gob->xy = std::move(parts);
        gob->updateBounds();
        gob->styleNumber = 0;
        if (kind == obPoint) {
            // The symbol turns the opposite way to a text with the same orientation, but the
            // column keeps the file's sign: 453 gives a rotation of -45.3 and the value "453".
            gob->textrotation = -orientation;
            gob->setRawValue(cOrientation, rounded(orientation * 10));
        } else if (kind == obText) {
            // The drawn height is scaled and the column is not: a height of 10 draws at 4.4 and is
            // stored as "10".
            gob->textheight = height * 0.44;
            gob->textrotation = orientation;
            gob->fcaption = textString;
            gob->setRawValue(cOrientation, rounded(orientation * 10));
            gob->setRawValue(cFont, std::to_string(font));
            gob->setRawValue(cHeight, rounded(height));
            gob->setRawValue(cAnchorPosition, std::to_string(anchorPosition));
            gob->setRawValue(cTextString, textString);
            r_osGml::setAnchor(*gob, anchorPosition);
        }
        // Decided by group, not kind: a line that never became a road or rail centreline leaves
        // these four columns unset.
        if (group == "RoadCLine" || group == "RailCLine") {
            gob->setRawValue(cRoadName, roadName);
            gob->setRawValue(cRoadNumber, roadNumber);
            gob->setRawValue(cDrawLevel, std::to_string(drawLevel));
            // Only the exact text "true" gives "1"; anything else, an empty text included, gives
            // "0".
            gob->setRawValue(cInTunnel, inTunnel == "true" ? "1" : "0");
        }
        gob->setRawValue(cFeatureCode, std::to_string(featureCode));
        gob->setRawValue(cGroup, group);
        gob->dataid = static_cast<uint32_t>(featureCode);
    }
    // Runs even when the member made no object, so the list covers each code met. The search comes
    // first so that a code shared by many features is listed once.
    if (Tos::ListIndexOfID(*ffeatures, featureCode) < 0)
        Tos::addListID(*ffeatures, nameFromCode(featureCode), featureCode);
    // Also brings rings back to a known empty state after its contents were moved into the object.
    startFeature();
}

} // namespace qv
