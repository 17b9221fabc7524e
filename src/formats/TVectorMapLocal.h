#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;
class TxmlLite;
namespace plat {
class TStringList;
}

// Reads one VectorMap Local GML file into a collection of points, lines, areas and texts. Each
// object carries its feature code (as a value and as its data id, by which the base maps are
// styled) and its group, the product's table name ("VectorMapPoint", "Line", "Area", "Text",
// "RoadCLine", "RailCLine"); texts also carry orientation, font, height, anchor position and
// text string, and road and rail centrelines their road name, road number, draw level and
// in-tunnel flag. The names of the feature codes met are listed, each with its code.
//
// The file is streamed; only the feature being read is held besides the objects made. The
// product gives the code, orientation, anchor, font, height, draw level and group of every
// feature, and a feature that lacks one keeps the value of the one before it.
class TVectorMapLocal {
public:
    TVectorMapLocal();
    ~TVectorMapLocal();
    TVectorMapLocal(const TVectorMapLocal&) = delete;
    TVectorMapLocal& operator=(const TVectorMapLocal&) = delete;

    std::string fname;
    std::unique_ptr<TxmlLite> xml;
    // Kept with its columns from file to file; an owner may take it (and the list), after which
    // the next file gets a new one.
    std::unique_ptr<TgobArray> fg;
    std::unique_ptr<plat::TStringList> ffeatures;

    // The name of a feature code, or the code in decimal when the product defines none.
    [[nodiscard]] static std::string nameFromCode(int32_t code);

    // Reads the whole file, emptying the collection and the list first. A file that cannot be
    // opened raises the reader's error.
    void setName(const std::string& name);
    // Writes the collection as a drawing file when it holds an object; false otherwise or when
    // the file could not be written.
    bool saveAs(const std::string& name);

private:
    void makeCollection();
    void startFeature();
    void endMember();

    std::string prefix = "osgb";
    int32_t kind = 0;
    TpolyXyValues rings;
    std::size_t ringCounter = 0;
    std::string group;
    int32_t featureCode = 0;
    double orientation = 0;
    int32_t anchorPosition = 0;
    int32_t font = 0;
    double height = 0;
    std::string textString;
    int32_t drawLevel = 0;
    std::string inTunnel;
    std::string roadNumber;
    std::string roadName;
};

} // namespace qv
