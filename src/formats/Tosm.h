#pragma once

#include "formats/exchangeXml_p.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class TlatLongConverter;

// Imports an OSM XML file into an object collection in longitude (x) and latitude (y): tagged
// nodes become points, ways lines (a closed way too), and relations with outer and inner members
// polygons (the member ways stay as lines). Every tag key met becomes a string column, except
// "name" (the caption), "created_by", "type", "source" and keys holding "name:".
//
// Ids are 64-bit signed (node ids pass 2^32; editors write negative ids); nodes, ways and keys
// are found through hashes, so a file reads in time linear in its size. An id that does not
// parse as one is no id: nothing refers to that element. A way none of whose nodes is in the
// file makes no object.
class Tosm : public TqvObject {
public:
    QV_CLASS_NAMES(Tosm, "r_osm")

    // Empties the collection and reads the file. False when the file cannot be opened; a file
    // that breaks off keeps the objects made so far.
    bool doImport(TgobArray& collection, const std::string& name);

    // The tag keys that became columns, in the order first met.
    std::vector<std::string> features;
    std::string error;
};

// Writes an object collection as an OSM 0.6 file, numbering nodes, ways and relations from 1 in
// the order they are made (a way's nodes just before it), and written sorted: nodes, then ways,
// then relations. Points are nodes, lines one way per part, polygons a way (one ring) or
// untagged ways and a multipolygon relation. The tags are the objects' non-empty attribute values
// under their column names. With a converter the vertices are converted to degrees on copies; an
// object that cannot be converted is left out. The document is kept in memory and written by save
// (or, failing that, when the writer is freed).
class TosmWrite : public TqvObject, public exchange::TexchangeFile {
public:
    QV_CLASS_NAMES(TosmWrite, "r_osm")

    explicit TosmWrite(const std::string& file);
    ~TosmWrite() override;

    void write(TgobArray& collection);

    int64_t nodes = 1;
    int64_t ways = 1;
    int64_t relations = 1;
    int32_t skipped = 0;
    double minLat = 2147483647;
    double minLon = 2147483647;
    double maxLat = -2147483647;
    double maxLon = -2147483647;
    TlatLongConverter* LL = nullptr;

protected:
    std::string document() override;

private:
    using Ttags = std::vector<std::pair<std::string, std::string>>;
    int64_t writeNode(const xyrec& p, const Ttags& tags);
    int64_t writeLine(const Txyvalues& part, const Ttags& tags);
    void writePolygon(const TpolyXyValues& rings, const Ttags& tags);
    static void tagLines(std::string& list, const Ttags& tags, const char* indent);

    // Nodes, ways and relations each in their own run, in that order, as OSM readers expect;
    // the numbering is that of writing.
    std::string nodeList;
    std::string wayList;
    std::string relationList;
};

} // namespace qv
