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

// Reads one Open Map Local GML file (feature members in the "omap" or "os" namespace, properties
// under "oml", geometry as "gml:pos" and "gml:posList") into a collection. Each object keeps its
// feature code (as a value and as its data id), its road number and classification, and its
// name as its caption; named places become texts. The feature code texts met are listed, each
// with its code.
//
// Tags are matched on their whole text: some exactly (they must carry no attributes), some by
// their start. The file is streamed; only the feature being read is held besides the objects.
class TOpenMap {
public:
    // Text heights of the font height names "Small", "Medium" and "Large".
    double small = 5;
    double medium = 10;
    double large = 20;

    TOpenMap();
    ~TOpenMap();
    TOpenMap(const TOpenMap&) = delete;
    TOpenMap& operator=(const TOpenMap&) = delete;

    std::string fname;
    std::unique_ptr<TxmlLite> xml;
    // Kept with its columns from file to file; an owner may take it (and the list), after which
    // the next file gets a new one.
    std::unique_ptr<TgobArray> fg;
    std::unique_ptr<plat::TStringList> ffeatures;

    // Reads the whole file, emptying the collection and the list first. A file that cannot be
    // opened raises the reader's error.
    void setName(const std::string& name);
    // Writes the collection as a drawing file when it holds an object; false otherwise or when
    // the file could not be written.
    bool saveAs(const std::string& name);

private:
    void makeCollection();
    void endMember();

    int32_t kind = 0;
    TpolyXyValues rings;
    int32_t featureCode = 0;
    std::string name;
    std::string roadNumber;
    std::string classification;
    double textOrientation = 0;
    double textHeight = 0;
};

} // namespace qv
