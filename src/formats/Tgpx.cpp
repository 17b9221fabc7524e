/*
 * Turns GPX items into collection objects and collection objects into GPX text. On reading, create
 * calls getnext until it returns false; getnext leaves one item in obType, part, obName, obDesc
 * and obFeature, and create uses them before the next call overwrites them. On writing, write
 * appends waypoints and routes to list and widens the bounds as it goes, and document joins head,
 * bounds and list. The bounds stand before the items but are known only after them, which is why
 * the text is held back until the end.
 */
#include "formats/Tgpx.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/TxmlLite.h"
#include "storage/xmlText.h"

#include <algorithm>
#include <ctime>
#include <exception>

namespace qv {

namespace {

constexpr int32_t kOpening = 1;
constexpr int32_t kClosing = 3;
constexpr int32_t kEmpty = 4;

constexpr const char* kCreator = "Quorvane Desktop - https://quorvane.example";

// "yyyy-mm-ddThh:nn:ssZ" of a broken-down time.
std::string stamp(const std::tm& t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
    return text;
}

} // namespace

Tgpx::Tgpx(bool addresses) : withAddresses(addresses) {}

Tgpx::~Tgpx() = default;

// Reads the tag the reader stands on, so it must run before the next readNext. Longitude becomes x
// and latitude y.
void Tgpx::addVertex(Txyvalues& points) {
    double lon = 0;
    double lat = 0;
    if (exchange::readNumber(exchange::attribute(*xml, "lon"), lon) &&
        exchange::readNumber(exchange::attribute(*xml, "lat"), lat))
        points.push_back({lon, lat});
}

// Works in two stages: it skips tags until a wpt, rte or trk starts, then reads children up to the
// closing tag of the same name. False means the file ended before another item started; a file
// that ends inside an item still yields what was gathered.
bool Tgpx::getnext() {
    std::string item;
    std::string kind;
    while (kind.empty()) {
        if (!xml->readNext(item))
            return false;
        const int32_t t = xml->xmlType();
        if (t != kOpening && t != kEmpty)
            continue;
        const std::string name = exchange::localName(xml->getname());
        if (name == "wpt" || name == "rte" || name == "trk")
            kind = name;
    }
    obType = kind == "wpt" ? obPoint : obLine;
    part.clear();
    obName.clear();
    obDesc.clear();
    obFeature.clear();
    if (kind == "wpt")
        addVertex(part);
    // An item written as an empty element has no children. The text items after an opening
    // name, desc or sym element go to the field it names.
    bool open = xml->xmlType() == kOpening;
    std::string* text = nullptr;
    while (open && xml->readNext(item)) {
        const int32_t t = xml->xmlType();
        if (t == 2) {
            if (text)
                exchange::appendText(*xml, item, *text);
            continue;
        }
        if (t != kOpening && t != kEmpty && t != kClosing)
            continue;
        // A tag ends the text of the field before it, so line breaks between elements are not
        // added to a name or description.
        text = nullptr;
        const std::string name = exchange::localName(xml->getname());
        if (t == kClosing) {
            // Closing tags of children, such as trkseg inside trk, leave the loop running, so the
            // segments of a track join into one line.
            open = name != kind;
            continue;
        }
        if (kind == "trk") {
            if (name == "trkpt")
                addVertex(part);
            continue;
        }
        if (kind == "rte" && name == "rtept") {
            addVertex(part);
            continue;
        }
        if (t != kOpening)
            continue;
        // Route names: the last name met inside the route wins, route points' names included.
        if (name == "name")
            text = &obName;
        else if (name == "desc")
            text = &obDesc;
        else if (name == "sym" && kind == "wpt")
            text = &obFeature;
        // A repeated element replaces the earlier value; without this the two texts would run
        // together.
        if (text)
            text->clear();
    }
    if (kind == "trk") {
        // A track's own name and description are not read.
        obName.clear();
        obDesc.clear();
    }
    // obcnt counts the items before this one, also those that make no object: if the third item
    // has neither name nor description, its caption is "3".
    if (obName.empty())
        obName = obDesc.empty() ? std::to_string(obcnt + 1) : obDesc;
    ++obcnt;
    return true;
}

bool Tgpx::create(TgobArray& collection, const std::string& name) {
    g = &collection;
    features.clear();
    obcnt = 0;
    error.clear();
    collection.clear();
    collection.addColumn("feature", "", 1);
    collection.addColumn("description", "", 1);
    exchange::TaddressLookup addresses(withAddresses);
    if (addresses.active())
        collection.addColumn("what3words", "", 1);
    xml = std::make_unique<TxmlLite>();
    bool opened = false;
    try {
        xml->setname(name);
        // Set after setname has returned, so a failure to open gives false while a later fault
        // gives true with error filled.
        opened = true;
        while (getnext()) {
            if (part.empty())
                continue;
            Tgob* gob = collection.add(obType, TpolyXyValues{part});
            gob->setcol(gobcol::caption, obName);
            gob->setdata("feature", obFeature);
            gob->setdata("description", obDesc);
            if (addresses.active())
                gob->setdata("what3words", addresses.lookup(collection, *gob));
            if (std::find(features.begin(), features.end(), obFeature) == features.end())
                features.push_back(obFeature);
        }
    } catch (const std::exception& e) {
        // A file that breaks off keeps what was read before the fault.
        error = e.what();
        log("create " + name + ": " + error);
    }
    xml.reset();
    collection.updateBounds();
    return opened;
}

TgpxWrite::TgpxWrite(const std::string& file) : exchange::TexchangeFile(file) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    head = "<?xml version=\"1.0\"?>\n<gpx\n version=\"1.0\"\n creator=\"" +
           r_xml::escape(kCreator, true) +
           "\"\n xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
           " xmlns=\"http://www.topografix.com/GPX/1/0\"\n"
           " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
           "http://www.topografix.com/GPX/1/0/gpx.xsd\">\n<time>" +
           stamp(t) + "</time>\n";
    // Items carry the day's date at midnight UTC: a writer made at 14:30:05 has that time in head
    // and T00:00:00Z in when.
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    when = stamp(t);
}

TgpxWrite::~TgpxWrite() {
    // Must be called here: document() and the strings it joins belong to this class and are gone
    // once the base destructor runs.
    saveOnFree("TgpxWrite");
}

std::string TgpxWrite::num(double v) const {
    // decplace is read at each call, so it must be set before write; a later change reaches only
    // the bounds.
    return Tos::DoubleToStrUK(decplace, v);
}

// The limits start reversed, minLon at 180 and maxLon at -180, so the first point sets both:
// longitude -1.5 gives -1.5 for each.
void TgpxWrite::widen(double lon, double lat) {
    minLon = std::min(minLon, lon);
    maxLon = std::max(maxLon, lon);
    minLat = std::min(minLat, lat);
    maxLat = std::max(maxLat, lat);
}

void TgpxWrite::writeWaypoint(const xyrec& p, double height, const std::string& name,
                              const std::string& feature, const std::string& desc) {
    widen(p.x, p.y);
    list += "<wpt lat=\"" + num(p.y) + "\" lon=\"" + num(p.x) + "\">\n";
    list += " <ele>" + num(height) + "</ele>\n";
    list += " <time>" + when + "</time>\n";
    if (!name.empty())
        list += " <name>" + r_xml::escape(name) + "</name>\n";
    list += " <desc>" + r_xml::cdata(desc) + "</desc>\n";
    list += " <sym>" + r_xml::escape(feature) + "</sym>\n";
    list += " <type>" + r_xml::cdata(feature) + "</type>\n";
    list += "</wpt>\n";
}

void TgpxWrite::writeRoute(const Txyvalues& points, const std::string& name,
                           const std::string& feature, const std::string& desc) {
    // Counts on across parts, objects and calls of write, so the numbers start at 1 and do not
    // repeat in a file.
    ++routecnt;
    list += "<rte>\n";
    if (!name.empty())
        list += " <name>" + r_xml::escape(name) + "</name>\n";
    if (!desc.empty())
        list += " <desc>" + r_xml::cdata(desc) + "</desc>\n";
    list += " <number>" + std::to_string(routecnt) + "</number>\n";
    for (const xyrec& p : points) {
        widen(p.x, p.y);
        list += "<rtept lat=\"" + num(p.y) + "\" lon=\"" + num(p.x) + "\">\n";
        list += " <ele>" + num(0) + "</ele>\n";
        list += " <time>" + when + "</time>\n";
        // getnext takes the last name inside a route, point names included, so repeating the
        // route's name here lets it be read back.
        if (!name.empty())
            list += " <name>" + r_xml::escape(name) + "</name>\n";
        if (!feature.empty()) {
            list += " <sym>" + r_xml::escape(feature) + "</sym>\n";
            list += " <type>" + r_xml::cdata(feature) + "</type>\n";
        }
        list += "</rtept>\n";
    }
    list += "</rte>\n";
}

void TgpxWrite::write(TgobArray& collection, int32_t featureCol, int32_t heightCol,
                      int32_t descCol) {
    for (int32_t i = 0; i < collection.getcount(); ++i) {
        TpolyXyValues parts;
        if (!exchange::writableParts(collection, i, {obPoint, obLine}, LL, "TgpxWrite", parts,
                                     skipped))
            continue;
        Tgob* gob = collection.getItem(i);
        const double height = exchange::columnNumber(*gob, heightCol);
        const std::string feature = exchange::columnText(*gob, featureCol);
        const std::string desc = exchange::columnText(*gob, descCol);
        if (gob->obType() == obPoint) {
            writeWaypoint(parts[0][0], height, gob->getcaption(), feature, desc);
            continue;
        }
        // Every part of a line is a route of its own, so no part is lost.
        for (const Txyvalues& points : parts)
            if (!points.empty())
                writeRoute(points, gob->getcaption(), feature, desc);
    }
}

std::string TgpxWrite::document() {
    return head + "<bounds minlat=\"" + num(minLat) + "\" minlon=\"" + num(minLon) +
           "\" maxlat=\"" + num(maxLat) + "\" maxlon=\"" + num(maxLon) + "\"/>\n" + list +
           "</gpx>\n";
}

} // namespace qv
