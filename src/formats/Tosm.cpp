#include "formats/Tosm.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "storage/TxmlLite.h"
#include "storage/xmlText.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <unordered_map>

namespace qv {

namespace {

constexpr int32_t kOpening = 1;
constexpr int32_t kClosing = 3;
constexpr int32_t kEmpty = 4;

bool isColumnKey(const std::string& key) {
    return !key.empty() && key != "name" && key != "created_by" && key != "type" &&
           key != "source" && key.find("name:") == std::string::npos;
}

// An OSM id; false when the text is not a whole 64-bit signed number.
bool readId(const std::string& text, int64_t& id) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

} // namespace

bool Tosm::doImport(TgobArray& collection, const std::string& name) {
    features.clear();
    error.clear();
    collection.clear();
    std::unordered_map<int64_t, xyrec> nodeTable;
    std::unordered_map<std::string, int32_t> columnOf;
    std::string item;
    // First pass: the node positions and the keys that become columns.
    try {
        TxmlLite xml;
        xml.setname(name);
        while (xml.readNext(item)) {
            const int32_t t = xml.xmlType();
            if (t != kOpening && t != kEmpty)
                continue;
            const std::string tag = xml.getname();
            if (tag == "node") {
                int64_t nodeId = 0;
                double lon = 0;
                double lat = 0;
                // A node without a usable position is no vertex: ways skip it.
                if (readId(exchange::attribute(xml, "id"), nodeId) &&
                    exchange::readNumber(exchange::attribute(xml, "lon"), lon) &&
                    exchange::readNumber(exchange::attribute(xml, "lat"), lat))
                    nodeTable.emplace(nodeId, xyrec{lon, lat});
            } else if (tag == "tag") {
                const std::string k = exchange::attribute(xml, "k");
                if (isColumnKey(k) && !columnOf.contains(k)) {
                    columnOf.emplace(k, static_cast<int32_t>(features.size()));
                    features.push_back(k);
                }
            }
        }
    } catch (const EXmlError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = e.what();
        log("doImport " + name + ": " + error);
        return false;
    }
    for (const std::string& f : features)
        collection.addColumn(f, "", 1);

    // Second pass: the objects.
    std::unordered_map<int64_t, int32_t> wayTable;
    int32_t kind = 0;
    int64_t wayId = 0;
    bool hasWayId = false;
    xyrec pending{};
    TpolyXyValues parts;
    std::string caption;
    std::vector<std::pair<int32_t, std::string>> tagLines;
    const auto finish = [&] {
        Tgob* gob = nullptr;
        if (kind == obPoint && (!caption.empty() || !tagLines.empty()))
            gob = collection.addPoint(pending.x, pending.y);
        else if (kind == obLine && !parts.empty() && !parts.front().empty()) {
            gob = collection.add(obLine, TpolyXyValues{parts.front()});
            if (hasWayId)
                wayTable[wayId] = collection.getcount() - 1;
        } else if (kind == obPolygon && !parts.empty() && !parts.front().empty())
            gob = collection.add(obPolygon, parts);
        if (gob) {
            gob->setcol(gobcol::caption, caption);
            for (const auto& [column, value] : tagLines)
                gob->setcol(column, value);
        }
        kind = 0;
        parts.clear();
        caption.clear();
        tagLines.clear();
    };
    try {
        TxmlLite xml;
        xml.setname(name);
        while (xml.readNext(item)) {
            const int32_t t = xml.xmlType();
            if (t == kClosing) {
                const std::string tag = xml.getname();
                if (tag == "node" || tag == "way" || tag == "relation")
                    finish();
                continue;
            }
            if (t != kOpening && t != kEmpty)
                continue;
            const std::string tag = xml.getname();
            if (tag == "node") {
                // A node written as an empty element only serves as a vertex.
                if (t == kEmpty)
                    continue;
                finish();
                kind = obPoint;
                pending = {};
                double v = 0;
                if (exchange::readNumber(exchange::attribute(xml, "lon"), v))
                    pending.x = v;
                if (exchange::readNumber(exchange::attribute(xml, "lat"), v))
                    pending.y = v;
            } else if (tag == "way") {
                if (t == kEmpty)
                    continue;
                finish();
                kind = obLine;
                hasWayId = readId(exchange::attribute(xml, "id"), wayId);
                parts.assign(1, {});
            } else if (tag == "relation") {
                if (t == kEmpty)
                    continue;
                finish();
                kind = obPolygon;
                parts.clear();
            } else if (tag == "nd" && kind == obLine) {
                int64_t ref = 0;
                if (readId(exchange::attribute(xml, "ref"), ref))
                    if (const auto it = nodeTable.find(ref); it != nodeTable.end())
                        parts.front().push_back(it->second);
            } else if (tag == "member" && kind == obPolygon) {
                const std::string type = exchange::attribute(xml, "type");
                int64_t ref = 0;
                if ((!type.empty() && type != "way") ||
                    !readId(exchange::attribute(xml, "ref"), ref))
                    continue;
                const auto it = wayTable.find(ref);
                if (it == wayTable.end())
                    continue;
                const Tgob* way = collection.getItem(it->second);
                if (!way || way->xy.empty())
                    continue;
                const std::string role = exchange::attribute(xml, "role");
                if (role == "outer") {
                    // Several outer members: the last one is kept.
                    if (parts.empty())
                        parts.push_back(way->xy.front());
                    else
                        parts.front() = way->xy.front();
                } else if (role == "inner") {
                    if (parts.empty())
                        parts.emplace_back();
                    parts.push_back(way->xy.front());
                }
            } else if (tag == "tag" && kind != 0) {
                const std::string k = exchange::attribute(xml, "k");
                if (k == "name")
                    caption = exchange::attribute(xml, "v");
                else if (const auto it = columnOf.find(k); it != columnOf.end())
                    tagLines.emplace_back(it->second, exchange::attribute(xml, "v"));
            }
        }
    } catch (const std::exception& e) {
        // A file that breaks off keeps the objects made so far.
        error = e.what();
        log("doImport " + name + ": " + error);
    }
    collection.updateBounds();
    return true;
}

TosmWrite::TosmWrite(const std::string& file) : exchange::TexchangeFile(file) {}

TosmWrite::~TosmWrite() {
    saveOnFree("TosmWrite");
}

void TosmWrite::tagLines(std::string& list, const Ttags& tags, const char* indent) {
    for (const auto& [k, v] : tags)
        list += std::string(indent) + "<tag k=\"" + r_xml::escape(k, true) + "\" v=\"" +
                r_xml::escape(v, true) + "\" />\n";
}

int64_t TosmWrite::writeNode(const xyrec& p, const Ttags& tags) {
    minLon = std::min(minLon, p.x);
    maxLon = std::max(maxLon, p.x);
    minLat = std::min(minLat, p.y);
    maxLat = std::max(maxLat, p.y);
    const int64_t nodeId = nodes++;
    std::string& list = nodeList;
    list += "<node id=\"" + std::to_string(nodeId) + "\"  visible=\"true\" version=\"1\" lon=\"" +
            Tos::DoubleToStrUK(6, p.x) + "\" lat=\"" + Tos::DoubleToStrUK(7, p.y) + "\"";
    if (tags.empty()) {
        list += " />\n";
        return nodeId;
    }
    list += ">\n";
    tagLines(list, tags, "  ");
    list += "</node>\n";
    return nodeId;
}

int64_t TosmWrite::writeLine(const Txyvalues& part, const Ttags& tags) {
    std::vector<int64_t> refs;
    refs.reserve(part.size());
    // A closed part ends on its first node: OSM tells a closed way by its node ids, and a
    // closing vertex of its own would leave rings that no reader can close.
    const bool closed =
        part.size() >= 3 && part.back().x == part.front().x && part.back().y == part.front().y;
    for (std::size_t i = 0; i < part.size(); ++i)
        refs.push_back(closed && i + 1 == part.size() ? refs.front() : writeNode(part[i], {}));
    const int64_t wayNumber = ways++;
    std::string& list = wayList;
    list += "<way id=\"" + std::to_string(wayNumber) + "\" visible=\"true\" version=\"1\">\n";
    for (const int64_t ref : refs)
        list += " <nd ref=\"" + std::to_string(ref) + "\" />\n";
    tagLines(list, tags, " ");
    list += "</way>\n";
    return wayNumber;
}

void TosmWrite::writePolygon(const TpolyXyValues& rings, const Ttags& tags) {
    if (rings.size() == 1) {
        (void)writeLine(rings.front(), tags);
        return;
    }
    std::vector<int64_t> members;
    for (const Txyvalues& ring : rings)
        members.push_back(writeLine(ring, {}));
    std::string& list = relationList;
    list +=
        "<relation id=\"" + std::to_string(relations++) + "\" visible=\"true\" version=\"1\">\n";
    list += "  <tag k=\"type\" v=\"multipolygon\" />\n";
    for (std::size_t i = 0; i < members.size(); ++i)
        list += "   <member type=\"way\" ref=\"" + std::to_string(members[i]) +
                (i == 0 ? "\" role=\"outer\"/>\n" : "\" role=\"inner\" />\n");
    tagLines(list, tags, "  ");
    list += "</relation>\n";
}

void TosmWrite::write(TgobArray& collection) {
    Tcolumns& columns = collection.getColumns();
    for (int32_t i = 0; i < collection.getcount(); ++i) {
        TpolyXyValues parts;
        if (!exchange::writableParts(collection, i, {obPoint, obLine, obPolygon}, LL, "TosmWrite",
                                     parts, skipped))
            continue;
        Tgob* gob = collection.getItem(i);
        const int32_t type = gob->obType();
        Ttags tags;
        for (int32_t c = 0; c < columns.count(); ++c) {
            std::string v = gob->getcol(c);
            if (!v.empty())
                tags.emplace_back(columns.getitem(c)->name, std::move(v));
        }
        if (type == obPoint)
            (void)writeNode(parts[0][0], tags);
        else if (type == obLine) {
            // Every part is a way of its own, so no part is lost.
            for (const Txyvalues& part : parts)
                if (!part.empty())
                    (void)writeLine(part, tags);
        } else
            writePolygon(parts, tags);
    }
}

std::string TosmWrite::document() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
           "<bounds minlat=\"" +
           Tos::DoubleToStrUK(7, minLat) + "\" minlon=\"" + Tos::DoubleToStrUK(7, minLon) +
           "\" maxlat=\"" + Tos::DoubleToStrUK(7, maxLat) + "\" maxlon=\"" +
           Tos::DoubleToStrUK(7, maxLon) + "\"/>\n" + nodeList + wayList + relationList +
           "</osm>\n";
}

} // namespace qv
