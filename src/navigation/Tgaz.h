#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TQVini;

// The system gazetteers: named lists of locations shared by every project of the user.
//
// A location is one line: its name, "=", then x, y and scale joined by "," (numbers always with
// "." as the decimal point). Lines built here carry x and y with 2 decimals and the scale with
// none; imported lines carry 4 decimals. Readers take the name before the first "=" and the
// numbers from the comma-separated fields after it; anything after the scale stays in the line.
// Gazetteer names are compared without regard to letter case.
//
// The gazetteer file is a settings file: "[gazetteers]", "gazetteers=" and the count, an empty
// line, then per gazetteer "[gazetteer:<name>]", its lines and an empty line. It loads only when
// that count is above 0; every "gazetteer:" section with lines is then a gazetteer (a name met
// again in any case is dropped).
class Tgaz : public TqvObject {
public:
    QV_CLASS_NAMES(Tgaz, "r_gaz")

    // Set when a gazetteer or a location was added or edited; the owner saves only then.
    bool fchanged = false;

    void clear();
    void setchanged(bool value) { fchanged = value; }
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(gaz_.size()); }
    [[nodiscard]] int32_t getCount() const { return count(); }
    [[nodiscard]] std::string getname(int32_t index) const;
    // Renames a gazetteer (the caller makes sure the name is free); an index outside does nothing.
    void setname(int32_t index, const std::string& name);
    // The index of the gazetteer of that name (any case), or -1.
    [[nodiscard]] int32_t indexOf(const std::string& name) const;
    // The names in order.
    [[nodiscard]] std::vector<std::string> names() const;
    // The lines of a gazetteer; edits go straight into it. Throws std::out_of_range.
    [[nodiscard]] std::vector<std::string>& getgaz(int32_t index);
    // Frees and removes a gazetteer; an index outside does nothing.
    void Delete(int32_t index);
    // Adds a gazetteer unless one of that name (any case) exists; answers the index of the new
    // or the existing one.
    int32_t addGazetteer(const std::string& name, const std::vector<std::string>& lines = {});
    // Adds or replaces (in place, name compared in any case) the location in the gazetteer,
    // which is made at the end when missing.
    void add(const std::string& gazName, const std::string& name, double x, double y, double scale);
    void addToDefault(const std::string& name, double x, double y, double scale);

    // Clears, then loads every section "gazetteer:<name>" that holds lines, when `section`'s key
    // "gazetteers" is a number above 0; a name met again (any case) is dropped.
    void loadfromIni(const std::string& section, const TQVini& ini);
    // Appends the lines of the gazetteer file; false, appending nothing, without gazetteers.
    bool savetoList(std::vector<std::string>& list) const;

    // The user's gazetteer file. Loading remembers whether the file holds gazetteer sections of
    // which none loaded (or could not be read at all), so that a save never silently replaces
    // what the user had: such a file is copied aside under a dated name before it is first
    // written over, and the user is told.
    void loadfromFile(const std::string& fileName);
    // Writes the file (empty without gazetteers) in place of the old one; false, with the reason
    // logged, when it could not be written or the old file could not be kept.
    [[nodiscard]] bool savetoFile(const std::string& fileName);
    // The copy made aside by the last save; empty when none was needed.
    std::string keptAside;

    // One gazetteer into a file chosen by its type: drawing, shapefile, CSV or gazetteer file.
    // False, writing nothing, for an index outside, a gazetteer without lines or another type.
    [[nodiscard]] bool exportGaz(int32_t index, const std::string& fileName);
    // Adds the gazetteers of a drawing, shapefile, CSV or gazetteer file. Locations of drawings
    // and shapefiles are named from the column `nameField` (-10 caption, -4 id, 0 and above an
    // attribute column).
    void importGaz(const std::string& fileName, int32_t nameField);

private:
    void importObjects(const std::string& fileName, int32_t nameField, bool shapefile);
    void importCsv(const std::string& fileName);
    void importGazFile(const std::string& fileName);
    [[nodiscard]] std::string uniqueName(const std::string& name) const;

    // Each gazetteer's lines live on their own, so that a list handed out by getgaz stays where
    // it is while gazetteers are added or removed around it.
    using Tlines = std::vector<std::string>;
    std::vector<std::pair<std::string, std::unique_ptr<Tlines>>> gaz_;
    void append(const std::string& name, Tlines lines);
    // The loaded file held gazetteers that did not load; it is kept aside before a save.
    bool keepAside_ = false;
};

namespace r_gaz {

// A location name fit for a line of a gazetteer or a project file: line breaks and "=" become
// blanks and a leading "[" (which would read back as a section header) becomes "(".
[[nodiscard]] std::string locationName(std::string name);
// A gazetteer name fit for a section header: line breaks become blanks.
[[nodiscard]] std::string gazetteerName(std::string name);
// The parts of a line: the name before the first "=" and the numbers of the comma-separated
// fields after it ("." decimal point; unreadable numbers read 0). `rest` gets the text after x
// and y. False for a line without "=".
struct TgazLine {
    std::string name;
    double x = 0, y = 0, scale = 0;
    std::string rest;
};
[[nodiscard]] bool parseLine(const std::string& line, TgazLine& out);
// Lines as 8-bit text with CR LF after each, replacing the file only once the new one is whole;
// false, with the reason in `error` when given, when it could not be written.
[[nodiscard]] bool writeLines(const std::vector<std::string>& lines, const std::string& fileName,
                              std::string* error = nullptr);
// The line written for a location: x and y with `decimals` decimals, the scale with none.
[[nodiscard]] std::string makeLine(const std::string& name, double x, double y, double scale,
                                   int32_t decimals);

} // namespace r_gaz

// The system gazetteers, made by the system resources at start.
extern Tgaz* sysGaz;

} // namespace qv
