#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TQVini;

// The options of a predefined basemap layer, kept in the layer's own section. The basemap
// renderer that reads most of them is not built yet, so every option line is kept as it was
// read and written back unchanged: a project saved now loses none of a basemap layer's keys.
// The tile service of library code 33 has its options as fields.
class TpredefinedOptions {
public:
    explicit TpredefinedOptions(int32_t code) : predefined(code) {}

    int32_t predefined = 0;
    // Code 33: the tile service's name, its zoom level and its URL template.
    std::string dataset;
    int32_t zoomLevel = 0;
    std::string url;
    // The option lines as read, "key=value", in order.
    std::vector<std::string> lines;

    // Reads the options from the section: every line except those whose key (letter case
    // ignored) is one of `otherKeys`, which belong to the section's other readers.
    void LoadFromIni(const std::string& group, const TQVini& ini,
                     const std::vector<std::string>& otherKeys = {});
    void SaveToIni(const std::string& group, TQVini& ini) const;
};

} // namespace qv
