/*
 * Reads KML placemarks into a collection and writes a collection as KML text. doImport runs one
 * loop over the reader's items: opening tags choose the object kind and where text goes, closing
 * tags turn coordinates into rings and finish the object. TkmlWrite's constructor opens the outer
 * elements in list, write adds styles and placemarks, and document closes those elements again.
 * The write helpers share list through line, so their order of calls is the order in the file;
 * head opens a Placemark that its caller has to close.
 */
#include "formats/Tkml.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/TxmlLite.h"
#include "storage/xmlText.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>

namespace qv {

namespace {

constexpr int32_t kOpening = 1;
constexpr int32_t kText = 2;
constexpr int32_t kClosing = 3;

constexpr const char* kCredit = "Created with <a href=\"https://quorvane.example\">Quorvane</a>";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The tuples of a coordinates text, split at any run of blanks, tabs or line breaks: longitude,
// latitude and an optional altitude (dropped) joined by commas. A tuple that does not parse is
// skipped rather than read as 0, 0.
Txyvalues parseTuples(const std::string& text) {
    // "-1.5,52.25,0 -1.4,52.3" gives (-1.5, 52.25) and (-1.4, 52.3).
    Txyvalues ring;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        if (end == i)
            break;
        const std::string_view tuple(text.data() + i, end - i);
        i = end;
        const std::size_t c1 = tuple.find(',');
        if (c1 == std::string_view::npos)
            continue;
        const std::size_t c2 = tuple.find(',', c1 + 1);
        const std::string_view lat = tuple.substr(
            c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
        double x = 0;
        double y = 0;
        if (exchange::readNumber(tuple.substr(0, c1), x) && exchange::readNumber(lat, y))
            ring.push_back({x, y});
    }
    return ring;
}

} // namespace

bool Tkml::doImport(TgobArray& collection, const std::string& name) {
    features.clear();
    error.clear();
    collection.clear();
    collection.addColumn("feature", "", 1);
    exchange::TaddressLookup addresses(true);
    if (addresses.active())
        collection.addColumn("what3words", "", 1);
    auto xml = std::make_unique<TxmlLite>();
    // Coordinates are read from the text as written: the reader's items drop tabs and line
    // feeds, which would join two tuples split by a line break alone.
    xml->keepRawText = true;
    bool opened = false;
    std::string curName;
    std::string curStyle;
    std::string coords;
    int32_t kind = 0;
    TpolyXyValues geometry;
    std::string* text = nullptr;
    bool inCoordinates = false;
    // Makes an object from the rings gathered since the last call, unless the first ring has no
    // vertex. Name and style are used up by the object, so a following one does not inherit them;
    // the rings are dropped in either case, or they would run into the next geometry.
    const auto finish = [&] {
        const bool any = !geometry.empty() && !geometry.front().empty();
        if (any && kind != 0) {
            if (kind == obPoint)
                geometry = TpolyXyValues{Txyvalues{geometry.front().front()}};
            Tgob* gob = collection.add(kind, geometry);
            gob->setcol(gobcol::caption, curName);
            gob->setdata("feature", curStyle);
            if (addresses.active())
                gob->setdata("what3words", addresses.lookup(collection, *gob));
            if (std::find(features.begin(), features.end(), curStyle) == features.end())
                features.push_back(curStyle);
            curName.clear();
            curStyle.clear();
        }
        geometry.clear();
    };
    try {
        xml->setname(name);
        // From here on a fault no longer means that the file could not be opened: the objects made
        // so far stay and error holds the reason.
        opened = true;
        std::string item;
        while (xml->readNext(item)) {
            const int32_t t = xml->xmlType();
            if (t == kText) {
                // Text in CDATA is taken as it is, other text has its entities decoded. A
                // coordinates text may come in several items, so they are joined until the closing
                // tag.
                if (inCoordinates)
                    coords += xml->cdata() ? xml->rawText() : r_xml::decodeEntities(xml->rawText());
                else if (text)
                    exchange::appendText(*xml, item, *text);
                continue;
            }
            if (t == 0)
                continue;
            // A tag ends a name or style, but coordinates end only with their own closing tag.
            text = nullptr;
            const std::string tag = xml->getname();
            if (t == kClosing) {
                if (tag == "coordinates" && inCoordinates) {
                    // A polygon gathers one ring per coordinates element, in file order, until its
                    // own closing tag calls finish; the first is the ring that finish tests.
                    geometry.push_back(parseTuples(coords));
                    inCoordinates = false;
                } else if (tag == "Polygon" || tag == "Point" || tag == "LineString") {
                    finish();
                }
                continue;
            }
            if (t != kOpening)
                continue;
            if (tag == "name") {
                // A folder or document has a name too; clearing here lets the placemark's name,
                // which comes later, replace it.
                curName.clear();
                text = &curName;
            } else if (tag == "styleUrl") {
                curStyle.clear();
                text = &curStyle;
            } else if (tag == "Polygon") {
                kind = obPolygon;
            } else if (tag == "Point") {
                kind = obPoint;
            } else if (tag == "LineString") {
                kind = obLine;
            } else if (tag == "coordinates") {
                coords.clear();
                inCoordinates = true;
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        log("doImport " + name + ": " + error);
    }
    collection.updateBounds();
    return opened;
}

TkmlWrite::TkmlWrite(const std::string& file, const std::string& description,
                     const std::string& title)
    : exchange::TexchangeFile(file) {
    // Without a title the file name without folder and extension serves: "out/trees.kml" gives
    // "trees".
    const std::string t = title.empty() ? std::filesystem::path(file).stem().string() : title;
    const std::string d = description.empty() ? std::string(kCredit) : description;
    line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    line("<kml xmlns=\"http://earth.google.com/kml/2.1\">");
    line("<Document>");
    line("  <name>" + r_xml::escape(t) + "</name>");
    line("    <description>" + r_xml::cdata(d) + "</description>");
    line("    <Style id=\"default\">");
    line("      <LineStyle>");
    line("         <color>ff000000</color>");
    line("      </LineStyle>");
    line("      <PolyStyle>");
    line("         <color>7fffffff</color>");
    line("         <outline>1</outline>");
    line("      </PolyStyle>");
    line("    </Style>");
    line("<Folder>");
    line("<name>" + r_xml::escape(t) + "</name>");
    line("<open>1</open>");
    line("<Document>");
}

TkmlWrite::TkmlWrite(const std::string& file) : TkmlWrite(file, "", "") {}

TkmlWrite::~TkmlWrite() {
    // Runs here while document() and list still exist; the base destructor could no longer reach
    // them.
    saveOnFree("TkmlWrite");
}

void TkmlWrite::line(const std::string& text) {
    list += text;
    list += "\r\n";
}

// KML colours run alpha, blue, green, red, so the lowest byte of the number is red: "255" gives
// "cf0000ff" and "16711680" gives "cfff0000". Bits above the lowest 24 are dropped.
std::string TkmlWrite::fillColour(const std::string& feature) {
    int64_t c = 0;
    const auto [end, ec] = std::from_chars(feature.data(), feature.data() + feature.size(), c);
    // The whole text must be a number: "12a", "Oak" or a value too large for 64 bits gets the
    // white fill.
    if (feature.empty() || ec != std::errc() || end != feature.data() + feature.size())
        return "afffffff";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = "cf";
    for (const int shift : {16, 8, 0}) {
        const auto byte = static_cast<uint32_t>((c >> shift) & 255);
        s += kHex[byte >> 4];
        s += kHex[byte & 15];
    }
    return s;
}

void TkmlWrite::head(const std::string& name, const std::string& feature) {
    line("<Placemark>");
    line("<name>" + r_xml::escape(name) + "</name>");
    // The text after # must equal a style id that write or the constructor has put out.
    line("<styleUrl>#" + r_xml::escape(feature) + "</styleUrl>");
}

void TkmlWrite::coordinates(const Txyvalues& points, double altitude) {
    const std::string alt = Tos::DoubleToStringUK(decplace, altitude);
    // Each tuple stands on a line of its own without blanks inside, since white space parts the
    // tuples.
    for (const xyrec& p : points)
        line(Tos::DoubleToStrUK(decplace, p.x) + "," + Tos::DoubleToStrUK(decplace, p.y) + "," +
             alt);
}

void TkmlWrite::rings(const TpolyXyValues& polyRings, double altitude) {
    // The first ring must be the outer one; those after it are written as holes.
    for (std::size_t i = 0; i < polyRings.size(); ++i) {
        const char* boundary = i == 0 ? "outerBoundaryIs" : "innerBoundaryIs";
        line(std::string("<") + boundary + ">");
        line("<LinearRing>");
        line("<coordinates>");
        coordinates(polyRings[i], altitude);
        line("</coordinates>");
        line("</LinearRing>");
        line(std::string("</") + boundary + ">");
    }
}

void TkmlWrite::writePoint(const std::string& name, const std::string& desc,
                           const std::string& feature, const xyrec& p) {
    head(name, feature);
    if (!desc.empty())
        line("<description>" + r_xml::cdata(desc) + "</description>");
    line("<Point>");
    line("<coordinates>" + Tos::DoubleToStrUK(decplace, p.x) + "," +
         Tos::DoubleToStrUK(decplace, p.y) + ",0</coordinates>");
    line("</Point>");
    line("</Placemark>");
}

void TkmlWrite::writeLine(const std::string& name, const std::string& desc,
                          const std::string& feature, const TpolyXyValues& parts) {
    head(name, feature);
    if (!desc.empty())
        line("<description>" + r_xml::cdata(desc) + "</description>");
    const bool multi = parts.size() > 1;
    if (multi)
        line("<MultiGeometry>");
    for (const Txyvalues& part : parts) {
        line("<LineString>");
        line("<tessellate>1</tessellate>");
        line("<altitudeMode>clampToGround</altitudeMode>");
        line("<coordinates>");
        coordinates(part, 0);
        line("</coordinates>");
        line("</LineString>");
    }
    if (multi)
        line("</MultiGeometry>");
    line("</Placemark>");
}

void TkmlWrite::writePoly(const std::string& name, const std::string& desc,
                          const std::string& feature, const TpolyXyValues& polyRings) {
    head(name, feature);
    if (!desc.empty())
        line("<description>" + r_xml::cdata(desc) + "</description>");
    line("<Polygon>");
    line("<altitudeMode>clampToGround</altitudeMode>");
    rings(polyRings, 0);
    line("</Polygon>");
    line("</Placemark>");
}

// Draws each ring as a line at height, with extrude dropping a wall to the ground, then the same
// rings as a flat polygon at ground level. With height 12 the lines carry altitude 12 and the
// polygon 0.
void TkmlWrite::writeDrapePoly(const std::string& name, const std::string& feature,
                               const TpolyXyValues& polyRings, double height) {
    head(name, feature);
    line("<MultiGeometry>");
    for (const Txyvalues& ring : polyRings) {
        line("<LineString>");
        line("<extrude>1</extrude>");
        line("<altitudeMode>relativeToGround</altitudeMode>");
        line("<coordinates>");
        coordinates(ring, height);
        line("</coordinates>");
        line("</LineString>");
    }
    line("<Polygon>");
    line("<tessellate>1</tessellate>");
    line("<altitudeMode>clampToGround</altitudeMode>");
    rings(polyRings, 0);
    line("</Polygon>");
    line("</MultiGeometry>");
    line("</Placemark>");
}

void TkmlWrite::write(TgobArray& collection, int32_t featureCol, int32_t heightCol,
                      int32_t descCol) {
    // The styles come in a first pass, one for each distinct feature, so that a placemark finds
    // its styleUrl target ahead of it. An empty feature gets none and falls back on the default
    // style.
    std::vector<std::string> seen;
    for (int32_t i = 0; i < collection.getcount(); ++i) {
        Tgob* gob = collection.getItem(i);
        if (!gob)
            continue;
        const std::string feature = exchange::columnText(*gob, featureCol);
        if (feature.empty() || std::find(seen.begin(), seen.end(), feature) != seen.end())
            continue;
        seen.push_back(feature);
        line("    <Style id=\"" + r_xml::escape(feature, true) + "\">");
        line("      <LineStyle>");
        line("         <color>ff000000</color>");
        line("      </LineStyle>");
        line("      <PolyStyle>");
        line("         <color>" + fillColour(feature) + "</color>");
        line("         <outline>0</outline>");
        line("      </PolyStyle>");
        line("    </Style>");
    }
    for (int32_t i = 0; i < collection.getcount(); ++i) {
        TpolyXyValues parts;
        if (!exchange::writableParts(collection, i, {obPoint, obLine, obPolygon}, LL, "TkmlWrite",
                                     parts, skipped))
            continue;
        Tgob* gob = collection.getItem(i);
        const int32_t type = gob->obType();
        const double height = exchange::columnNumber(*gob, heightCol);
        std::string feature = exchange::columnText(*gob, featureCol);
        std::string desc = exchange::columnText(*gob, descCol);
        // Feature "Oak" with description "old" gives "Oak - old"; with an empty description it
        // gives "Oak". When both are empty the writers leave the element out.
        if (desc.empty())
            desc = feature;
        else if (!feature.empty())
            desc = feature + " - " + desc;
        // Done after desc is built, or the word default would show up in the description.
        if (feature.empty())
            feature = "default";
        // Height counts for polygons alone; zero or less gives the flat form, and the raised form
        // takes no description.
        if (type == obPoint)
            writePoint(gob->getcaption(), desc, feature, parts[0][0]);
        else if (type == obLine)
            writeLine(gob->getcaption(), desc, feature, parts);
        else if (height > 0)
            writeDrapePoly(gob->getcaption(), feature, parts, height);
        else
            writePoly(gob->getcaption(), desc, feature, parts);
    }
}

std::string TkmlWrite::document() {
    // Builds a new string and leaves list as it is, so it can be called again and write can go on
    // afterwards.
    return list + "</Document>\r\n</Folder>\r\n</Document>\r\n</kml>\r\n";
}

} // namespace qv
