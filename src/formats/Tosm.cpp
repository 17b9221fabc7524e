#include "formats/Tosm.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/TxmlLite.h"
#include "storage/xmlText.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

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

// Node positions by id. Extracts list their nodes by ascending id, so the positions are kept in
// one array in file order and searched; a file in another order is sorted once, stably,
// so that of repeated ids the first in the file is the one found. For a million nodes the array
// takes a third of the memory a hash map's nodes would, and is filled without an allocation per
// node.
class TnodeTable {
public:
    void add(int64_t id, const xyrec& at) {
        if (!nodes.empty() && id < nodes.back().id)
            ordered = false;
        nodes.push_back({id, at});
    }
    // Makes the table ready for find after the last add.
    void seal() {
        if (!ordered)
            std::stable_sort(nodes.begin(), nodes.end(),
                             [](const Tnode& a, const Tnode& b) { return a.id < b.id; });
        ordered = true;
    }
    // True while every id added came at or above the one before.
    [[nodiscard]] bool inOrder() const { return ordered; }
    // The position of the node, or nullptr. Extracts number their nodes closely, so the search
    // starts where the id would lie were the ids spread evenly, and widens from there by doubling
    // steps before halving: a look-up then touches a few entries near its node instead of some
    // twenty spread over the whole table.
    [[nodiscard]] const xyrec* find(int64_t id) const {
        if (nodes.empty() || id < nodes.front().id || id > nodes.back().id)
            return nullptr;
        const std::size_t n = nodes.size();
        const uint64_t span =
            static_cast<uint64_t>(nodes.back().id) - static_cast<uint64_t>(nodes.front().id);
        const uint64_t offset = static_cast<uint64_t>(id) - static_cast<uint64_t>(nodes.front().id);
        std::size_t guess = 0;
        if (span > 0)
            guess = std::min(n - 1, static_cast<std::size_t>(static_cast<long double>(offset) /
                                                             static_cast<long double>(span) *
                                                             static_cast<long double>(n - 1)));
        // The first entry not below the id lies in [low, high].
        std::size_t low = 0;
        std::size_t high = n;
        std::size_t step = 1;
        if (nodes[guess].id < id) {
            low = guess + 1;
            while (low + step - 1 < n && nodes[low + step - 1].id < id) {
                low += step;
                step *= 2;
            }
            high = std::min(n, low + step - 1);
        } else {
            high = guess;
            while (high >= step && nodes[high - step].id >= id) {
                high -= step;
                step *= 2;
            }
            low = high >= step ? high - step + 1 : 0;
        }
        const auto first = nodes.begin() + static_cast<std::ptrdiff_t>(low);
        const auto last = nodes.begin() + static_cast<std::ptrdiff_t>(high);
        const auto it = std::lower_bound(
            first, last, id, [](const Tnode& node, int64_t key) { return node.id < key; });
        return it != nodes.end() && it->id == id ? &it->at : nullptr;
    }

private:
    struct Tnode {
        int64_t id;
        xyrec at;
    };
    std::vector<Tnode> nodes;
    bool ordered = true;
};

// One import: the node positions, the keys that become columns and the objects, read from the
// file in one pass or two.
class TosmImport {
public:
    enum class Tresult {
        complete, // read to the end, or to a break in the file that keeps what came before
        failed,   // the file could not be read: nothing is kept
        twoPasses // a node came after a way or relation, or below the id before it
    };

    TosmImport(TgobArray& target, std::vector<std::string>& keys)
        : collection(target), features(keys) {}

    // Reads the file: the node positions and column keys (positions), the objects (objects), or
    // both at once; both at once gives up with twoPasses as soon as a node is out of order, as a
    // way could then need a node that comes later. `why` gets the reason the reading stopped.
    Tresult read(const std::string& name, bool positions, bool objects, std::string& why);
    // The key columns, once the objects are read: they already hold their values by column, and
    // their lists are made as long as the schema.
    void addColumns();

private:
    void finish();

    TgobArray& collection;
    std::vector<std::string>& features;
    TnodeTable nodeTable;
    std::unordered_map<std::string, int32_t> columnOf;
    std::unordered_map<int64_t, int32_t> wayTable;
    // The element being read.
    int32_t kind = 0;
    int64_t wayId = 0;
    bool hasWayId = false;
    xyrec pending{};
    TpolyXyValues parts;
    std::string caption;
    std::vector<std::pair<int32_t, std::string>> tagLines;
};

void TosmImport::finish() {
    Tgob* gob = nullptr;
    if (kind == obPoint && (!caption.empty() || !tagLines.empty()))
        gob = collection.addPoint(pending.x, pending.y);
    else if (kind == obLine && !parts.empty() && !parts.front().empty()) {
        parts.resize(1);
        gob = collection.add(obLine, parts);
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
}

TosmImport::Tresult TosmImport::read(const std::string& name, bool positions, bool objects,
                                     std::string& why) {
    const bool once = positions && objects;
    bool afterWays = false;
    std::string item;
    try {
        TxmlLite xml;
        xml.setname(name);
        while (xml.readNext(item)) {
            const int32_t t = xml.xmlType();
            if (t == kClosing) {
                if (objects) {
                    const std::string tag = xml.getname();
                    if (tag == "node" || tag == "way" || tag == "relation")
                        finish();
                }
                continue;
            }
            if (t != kOpening && t != kEmpty)
                continue;
            const std::string tag = xml.getname();
            if (tag == "node") {
                if (!positions && t == kEmpty)
                    continue;
                double lon = 0;
                double lat = 0;
                const bool hasLon = exchange::readNumber(exchange::attribute(xml, "lon"), lon);
                const bool hasLat = exchange::readNumber(exchange::attribute(xml, "lat"), lat);
                int64_t nodeId = 0;
                // A node without a usable position is no vertex: ways skip it.
                if (positions && hasLon && hasLat &&
                    readId(exchange::attribute(xml, "id"), nodeId)) {
                    nodeTable.add(nodeId, xyrec{lon, lat});
                    if (once && (afterWays || !nodeTable.inOrder()))
                        return Tresult::twoPasses;
                }
                // A node written as an empty element only serves as a vertex.
                if (!objects || t == kEmpty)
                    continue;
                finish();
                kind = obPoint;
                pending = {hasLon ? lon : 0, hasLat ? lat : 0};
            } else if (tag == "tag") {
                const std::string k = exchange::attribute(xml, "k");
                if (positions && isColumnKey(k) && !columnOf.contains(k)) {
                    columnOf.emplace(k, static_cast<int32_t>(features.size()));
                    features.push_back(k);
                }
                if (!objects || kind == 0)
                    continue;
                if (k == "name")
                    caption = exchange::attribute(xml, "v");
                else if (const auto it = columnOf.find(k); it != columnOf.end())
                    tagLines.emplace_back(it->second, exchange::attribute(xml, "v"));
            } else if (!objects) {
                continue;
            } else if (tag == "way") {
                afterWays = true;
                if (t == kEmpty)
                    continue;
                finish();
                kind = obLine;
                hasWayId = readId(exchange::attribute(xml, "id"), wayId);
                parts.assign(1, {});
            } else if (tag == "relation") {
                afterWays = true;
                if (t == kEmpty)
                    continue;
                finish();
                kind = obPolygon;
                parts.clear();
            } else if (tag == "nd" && kind == obLine) {
                int64_t ref = 0;
                if (readId(exchange::attribute(xml, "ref"), ref))
                    if (const xyrec* at = nodeTable.find(ref))
                        parts.front().push_back(*at);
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
            }
        }
    } catch (const EXmlError& e) {
        // A file that breaks off keeps the positions, keys and objects read before the break.
        why = e.what();
    } catch (const std::exception& e) {
        why = e.what();
        // Only the positions' reading fails the import: objects made so far are kept.
        if (positions)
            return Tresult::failed;
    }
    nodeTable.seal();
    return Tresult::complete;
}

void TosmImport::addColumns() {
    // Added to the schema alone, then each object's list made as long as the schema in one go:
    // adding them to the collection one by one would walk every object once per key.
    Tcolumns& schema = collection.columns();
    for (const std::string& f : features)
        schema.Add(1, f)->decplaces = 2;
    const int32_t count = schema.getcount();
    if (count == 0)
        return;
    // Empty defaults cost an object nothing; the others are stored.
    std::vector<int32_t> withDefault;
    for (int32_t c = 0; c < count; ++c)
        if (!schema.getitem(c)->default_.empty())
            withDefault.push_back(c);
    for (int32_t i = 0; i < collection.getcount(); ++i)
        if (Tgob* gob = collection.slot(i)) {
            TgobValues& list = gob->getDataList();
            const int32_t had = list.count();
            list.resize(count);
            for (const int32_t c : withDefault)
                if (c >= had)
                    list.setString(c, schema.getitem(c)->default_);
        }
    collection.setChanged(true);
}

} // namespace

bool Tosm::doImport(TgobArray& collection, const std::string& name) {
    features.clear();
    error.clear();
    collection.clear();
    // Extracts list every node before the ways and relations, by ascending id: one reading then
    // finds every way's nodes already read. A file in another order is read twice, the first
    // time for the node positions and the keys alone.
    std::string why;
    TosmImport::Tresult result = TosmImport::Tresult::twoPasses;
    {
        TosmImport once(collection, features);
        result = once.read(name, true, true, why);
        if (result == TosmImport::Tresult::complete)
            once.addColumns();
    }
    if (result == TosmImport::Tresult::twoPasses) {
        collection.clear();
        features.clear();
        why.clear();
        TosmImport twice(collection, features);
        result = twice.read(name, true, false, why);
        if (result == TosmImport::Tresult::complete) {
            why.clear();
            result = twice.read(name, false, true, why);
            twice.addColumns();
        }
    }
    error = why;
    if (!why.empty())
        log("doImport " + name + ": " + why);
    if (result == TosmImport::Tresult::failed) {
        collection.clear();
        return false;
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
