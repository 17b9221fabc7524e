#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TQVini;
class Tcolumns;

// The link from a layer's objects to the rows of an outside table. Outside tables are not built
// yet: the link holds no table and answers no values, but it keeps every key of its own that it
// read from a layer's section ("external data" and the other keys beginning "external") and
// writes them back unchanged, so that a project saved again loses nothing.
class TdataLinkLite {
public:
    // Reads the link's keys of the section; a section without them leaves the link empty.
    void loadfromIni(const std::string& section, const TQVini& ini, const Tcolumns* columns);
    // Writes the keys read, in their order and unchanged.
    void saveToIni(const std::string& section, TQVini& ini, const Tcolumns* columns) const;
    // Takes the link from its one-line text form ("file=...,table=...,ext field=...,field=...")
    // as a layer's section keeps it; an empty text leaves the link as it was, "close" leaves
    // no link.
    void loadFromStr(const std::string& text);
    // Copies the keys of another link.
    void assign(const TdataLinkLite& source);
    // Whether a table is linked; never, while outside tables are not built.
    [[nodiscard]] bool hasTable() const { return false; }
    // Writes a value into the linked table's field (1000 to 9999) for an object; false while no
    // table can be linked.
    bool setValue(const void* object, int32_t fieldId, const std::string& text) const;
    // The field options of the linked table, offered by the object editor: none while no table
    // can be linked.
    [[nodiscard]] std::vector<std::string> fieldOptions() const { return {}; }
    // Whether a key of the layer's section belongs to the link.
    [[nodiscard]] static bool isLinkKey(const std::string& key);

    int32_t projectVersion = 5;
    std::vector<std::pair<std::string, std::string>> keys; // the link's keys as read
};

} // namespace qv
