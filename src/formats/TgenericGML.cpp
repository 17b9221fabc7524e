/*
 * Collects geometries from a GML stream without needing to know the file's schema. setname walks
 * the elements: an opening geometry element sets kind, the coordinate elements inside it add
 * rings, and its closing tag calls endGeometry, which turns the rings into one object. Alongside
 * this it keeps a stack of the srsName attributes in force, and latitudeFirst decides from the
 * innermost one whether x and y are exchanged as each ring is read. The answers and the EPSG table
 * are kept from file to file, while the stack and the geometry state start afresh.
 */
#include "formats/TgenericGML.h"

#include "coords/Tepsg2.h"
#include "formats/r_osGml.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/TxmlLite.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

namespace qv {

namespace {

// Latitude 51.5, longitude -0.1 is read as x 51.5, y -0.1 and becomes x -0.1, y 51.5.
void swapAxes(Txyvalues& ring) {
    for (xyrec& p : ring)
        std::swap(p.x, p.y);
}

constexpr int32_t kOpening = 1;
constexpr int32_t kClosing = 3;
constexpr int32_t kEmpty = 4;

// Serves opening and closing tags alike; 0 means the element is not a geometry. The match includes
// the "gml:" prefix, so the same names under another prefix are not recognised.
int32_t geometryKind(std::string_view name) {
    if (name == "gml:Polygon")
        return obPolygon;
    if (name == "gml:LineString")
        return obLine;
    if (name == "gml:Point")
        return obPoint;
    return 0;
}

// The dimension an element's "srsDimension" gives, or `otherwise`.
int32_t dimensionOf(TxmlLite& xml, int32_t otherwise) {
    // Any value but 2 or 3, or a missing attribute, falls back on the caller's: a position list
    // falls back on its geometry, and a geometry on 2.
    const std::string v = xml.getAttValue("srsDimension");
    if (v == "2")
        return 2;
    if (v == "3")
        return 3;
    return otherwise;
}

} // namespace

TgenericGML::TgenericGML() : xml(std::make_unique<TxmlLite>()) {}

TgenericGML::~TgenericGML() = default;

void TgenericGML::doPercent(plat::TObject* /*sender*/) {
    setpercent(xml->percent());
}

void TgenericGML::setname(const std::string& name) {
    fname = name;
    fg.reset();
    kind = 0;
    rings.clear();
    posRingOpen = false;
    lastAdded = -1;
    std::error_code ec;
    // The form with an error code does not throw when the path cannot be examined. A directory is
    // turned away here as well.
    if (!std::filesystem::is_regular_file(name, ec))
        return;
    fg = std::make_unique<TgobArray>();
    // Each file gets a fresh reader, so the raw text setting and the progress callback have to be
    // set again each time.
    xml = std::make_unique<TxmlLite>();
    xml->keepRawText = true;
    xml->onPercent = {this, &TgenericGML::doPercent};
    xml->setname(name);
    std::string item;
    // Elements open around the one read, and the axis order each srsName met among them gives
    // to what it holds.
    int32_t depth = 0;
    srsScopes.clear();
    while (xml->readNext(item)) {
        const int32_t type = xml->xmlType();
        const std::string& tag = xml->tag();
        if (type == kOpening) {
            // Empty elements are not counted, since no closing tag would take them off again.
            ++depth;
            if (const std::string srs = xml->getAttValue("srsName"); !srs.empty())
                srsScopes.push_back({depth, latitudeFirst(srs)});
        } else if (type == kClosing) {
            // Compared before depth is lowered, because an element closes at the depth it opened
            // with: one opened at depth 3 is stored with 3, its closing tag arrives while depth is
            // still 3, and only then does depth fall to 2.
            if (!srsScopes.empty() && srsScopes.back().depth == depth)
                srsScopes.pop_back();
            depth = std::max(0, depth - 1);
        }
        if (type == kClosing) {
            if (geometryKind(tag) != 0)
                endGeometry();
            else if (tag != "gml:pos")
                posRingOpen = false;
            continue;
        }
        if (type != kOpening && type != kEmpty)
            continue;
        if (const int32_t k = geometryKind(tag)) {
            kind = k;
            dimension = dimensionOf(*xml, 2);
            posRingOpen = false;
            continue;
        }
        if (type != kOpening)
            continue;
        // Tested before kind, because a label follows its geometry, when kind is already back at
        // 0. Before the first object lastAdded is -1 and the label is read but not used.
        if (tag == "LR:LABEL") {
            const std::string label = r_osGml::textValue(r_osGml::followingText(*xml));
            if (lastAdded >= 0)
                if (Tgob* gob = fg->getItem(lastAdded))
                    gob->fcaption = label;
            continue;
        }
        // Coordinates outside the three geometries, such as those of an envelope, are passed over.
        if (kind == 0)
            continue;
        // The innermost srsName wins. One on the coordinate element itself counts too, as it was
        // pushed further up in this same pass.
        const bool swap = !srsScopes.empty() && srsScopes.back().latitudeFirst;
        if (tag == "gml:posList") {
            const int32_t dim = dimensionOf(*xml, dimension);
            r_osGml::readNumbers(r_osGml::followingText(*xml), rings.emplace_back(), dim);
            if (swap)
                swapAxes(rings.back());
            posRingOpen = false;
        } else if (tag == "gml:coordinates") {
            r_osGml::readTuples(r_osGml::followingText(*xml), rings.emplace_back());
            if (swap)
                swapAxes(rings.back());
            posRingOpen = false;
        } else if (tag == "gml:pos") {
            // A point's one position, or the next vertex of the line or ring being read.
            xyrec v;
            const bool got = r_osGml::readPos(r_osGml::followingText(*xml), v);
            // Three positions in a row give one ring of three vertices, since the flag stays set
            // between them. An unreadable position still opens a ring, and if that stays empty
            // endGeometry drops it.
            if (!posRingOpen)
                rings.emplace_back();
            posRingOpen = true;
            if (got)
                rings.back().push_back(swap ? xyrec{v.y, v.x} : v);
        } else {
            posRingOpen = false;
        }
    }
    fg->updateBounds();
}

bool TgenericGML::latitudeFirst(const std::string& srsName) {
    // Keyed by the whole name, as files tend to repeat the same srsName on many elements.
    const auto known = axisOrders.find(srsName);
    if (known != axisOrders.end())
        return known->second;
    // Only the forms that declare the authority's axis order give latitude first: the URN and
    // the http URI of an EPSG geographic system. "EPSG:4326" and the older forms are x, y.
    int32_t code = 0;
    for (const std::string_view prefix :
         {"urn:ogc:def:crs:EPSG:", "urn:x-ogc:def:crs:EPSG:",
          "http://www.opengis.net/def/crs/EPSG/", "https://www.opengis.net/def/crs/EPSG/"})
        if (srsName.starts_with(prefix)) {
            // Taking what follows the last separator skips the version between authority and code:
            // "EPSG::4326" and "EPSG/0/4326" both give "4326".
            const std::size_t last = srsName.find_last_of(prefix.back() == '/' ? '/' : ':');
            const std::string digits = srsName.substr(last + 1);
            // At most eight digits, so stoi cannot overflow. Anything else leaves code at 0, which
            // counts as x, y.
            if (!digits.empty() && digits.size() < 9 &&
                digits.find_first_not_of("0123456789") == std::string::npos)
                code = std::stoi(digits);
        }
    bool geographic = false;
    if (code > 0) {
        // The table is created only once a name yields a code, then kept for later ones.
        if (!epsg)
            epsg = std::make_unique<Tepsg2>();
        TepsgRow row;
        // A system without a projection is geographic. A code the table does not hold counts as x,
        // y.
        geographic = epsg->row(code, row) && row.projection.empty();
    }
    // A file names a handful of systems; a file that names many is not remembered whole.
    if (axisOrders.size() < 64)
        axisOrders.emplace(srsName, geographic);
    return geographic;
}

bool TgenericGML::saveAs(const std::string& name) {
    return r_osGml::saveDrawing(fg.get(), name);
}

void TgenericGML::endGeometry() {
    // A closing tag with no geometry being read, or with nothing but empty rings, makes no object.
    if (kind != 0 && r_osGml::dropEmptyRings(rings)) {
        Tgob* gob = fg->add();
        gob->setType(kind);
        gob->xy = std::move(rings);
        gob->updateBounds();
        // Remembers the new object's place in the collection for a label that may follow.
        lastAdded = static_cast<int32_t>(fg->getcount()) - 1;
    }
    kind = 0;
    rings.clear();
    posRingOpen = false;
}

} // namespace qv
