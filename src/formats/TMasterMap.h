#pragma once

#include "foundation/r_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class TgobArray;
class TxmlLite;
namespace plat {
class TStringList;
}

// Reads one MasterMap Topography GML file (features in the "osgb:" namespace, geometry as
// "gml:coordinates") into a collection of areas, lines, points and texts. Each object carries the
// feature's identifier and theme, its description and code, and as its data id the feature number
// of its descriptive group, term, physical presence and make (the base maps are styled by it).
// The descriptions met are listed, each with its feature code.
//
// The file is streamed; only the feature being read is held besides the objects made.
class TMasterMap {
public:
    // The 114 keys of the feature numbers 1 to 114: group, term, presence and make joined by ",".
    static const std::array<std::string_view, 114> lookupKeys;

    TMasterMap();
    ~TMasterMap();
    TMasterMap(const TMasterMap&) = delete;
    TMasterMap& operator=(const TMasterMap&) = delete;

    std::string fname;
    std::unique_ptr<TxmlLite> xml;
    // Made for each file; an owner may take it (and the list).
    std::unique_ptr<TgobArray> fg;
    std::unique_ptr<plat::TStringList> ffeatures;

    // The feature number of a key, letter case ignored; the first equal row wins; 0 for none.
    [[nodiscard]] static uint32_t featureNumber(std::string_view key);

    // Reads the whole file into a new collection, freeing the last one and emptying the list
    // first. A file that does not exist leaves no collection and an empty list.
    void setName(const std::string& name);
    // Writes the collection as a drawing file when it holds an object; false otherwise or when
    // the file could not be written.
    bool saveAs(const std::string& name);

private:
    void startFeature(int32_t kind);
    void endObject();
    void resetFeature();

    int32_t kind = 0;
    TpolyXyValues rings;
    int32_t featureCode = 0;
    std::string toid;
    std::string theme;
    std::string group;
    std::string term;
    std::string presence;
    std::string make;
    std::string textString;
    int32_t anchorPosition = 0;
    double height = 0;
    double orientation = 0;
};

} // namespace qv
