#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TQVini;

// The system gazetteers: named lists of locations, each line a name, "=" and x, y and scale
// joined by ",". Kept and written back as lists; going to them, the gazetteer manager and the
// import and export of gazetteers belong to the navigation subsystem, which is not built yet.
class Tgaz : public TqvObject {
public:
    QV_CLASS_NAMES(Tgaz, "r_gaz")

    // Set when a gazetteer or a location was added; the owner saves only then.
    bool fchanged = false;

    void clear();
    void setchanged(bool value) { fchanged = value; }
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(gaz_.size()); }
    [[nodiscard]] std::string getname(int32_t index) const;
    // The lines of a gazetteer; edits go straight into it. Throws std::out_of_range.
    [[nodiscard]] std::vector<std::string>& getgaz(int32_t index);
    // Adds a gazetteer unless one of that name (any case) exists; answers the index of the new
    // or the existing one.
    int32_t addGazetteer(const std::string& name, const std::vector<std::string>& lines = {});
    // Clears, then loads every section "gazetteer:<name>" that holds lines, when `section`'s key
    // "gazetteers" is a number above 0; a name met again (any case) is dropped.
    void loadfromIni(const std::string& section, const TQVini& ini);
    // Appends the lines of the gazetteer file; false, appending nothing, without gazetteers.
    bool savetoList(std::vector<std::string>& list) const;

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> gaz_;
};

// The system gazetteers, made by the system resources at start.
extern Tgaz* sysGaz;

} // namespace qv
