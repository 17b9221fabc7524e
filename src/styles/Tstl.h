#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// A version-3 style file (".stl"): fixed-size binary records, one per style, each holding the
// fill, outline, symbol, caption and text of one style. Converts every record into the lines of
// a version-4 style file: a polygon, a line, a point and a text style per record.
//
// Layout: bytes 0 and 1 are the signature 0xED 0x3C, bytes 2 to 5 the record size R (signed,
// little-endian). Record i starts at R x i, so record 0's first six bytes are the signature and
// R. A record holds 180 bytes of fields; with R of 181 or more the name follows them as a length
// byte and characters, cut to what lies within the record. A record size below 180 (0 and
// negative sizes included) gives no records, since the fields would lie past the record.
class Tstl {
public:
    // The fields of one record, with the reading corrections applied.
    struct Record {
        std::string name;
        uint8_t orientation = 0;
        uint8_t rightEdge = 0;
        uint8_t leftEdge = 0;
        uint16_t hatchWidth = 0; // hundredths; also the dot length of hatch patterns
        uint16_t gap = 0;        // hundredths; also the spacing of symbols along lines
        uint16_t dot = 0;        // hundredths; also the dot size of dot fills
        uint16_t dash = 0;       // hundredths
        int32_t lineColour = 0;
        double lineWidth = 0;
        uint8_t lineType = 0;
        uint8_t lineCaption = 0;
        int32_t symbolColour = 0; // also the second hatch's colour
        uint8_t symbolType = 0;
        double symbolSize = 0;
        uint8_t pointCaption = 0;
        int32_t textColour = 0;
        double captionHeight = 0;
        std::string font;
        uint16_t spacing = 0; // hundredths
        uint16_t hatch = 0;   // direction x 100 + line pattern
        bool bold = false;
        bool italic = false;
        int32_t fillColour = 0;
        uint8_t fillType = 0;
        uint8_t polygonCaption = 0;
        uint8_t panelType = 0;
        int32_t panelColour = 0;
        uint8_t spill = 0;
        uint8_t tint = 0;
        uint8_t fillFlags = 0;
        int32_t tintColour = 0;
    };

    Tstl();
    ~Tstl();
    Tstl(const Tstl&) = delete;
    Tstl& operator=(const Tstl&) = delete;

    // Reads a file whole; a missing file, one without the signature or with an unusable record
    // size gives no records.
    void setSource(const std::string& filename);
    [[nodiscard]] const std::string& getSource() const { return fsource; }
    [[nodiscard]] int32_t getcount() const { return count; }
    [[nodiscard]] int32_t getsize() const { return size; }
    // The name of a record; empty outside 0 to count - 1.
    [[nodiscard]] std::string getname(int32_t index) const;
    // Reads record `index` with the corrections; false (and nothing read) outside the records.
    bool getStyle(int32_t index);
    [[nodiscard]] const Record& record() const { return rec; }
    // The lines of record `index` as a style of object type obType (1 point, 2 line, 6 polygon,
    // 20 text), each prefixed with its style number and a point, then an empty line.
    void apply(std::string& text, int32_t obType, int32_t index);
    // Writes the conversion file of all records; false, writing nothing, when there are none or
    // the file cannot be written.
    [[nodiscard]] bool save(const std::string& filename, std::string* error = nullptr);

    // Converts a version-3 file into a version-4 file; false when the source gives no records.
    [[nodiscard]] static bool convert(const std::string& source, const std::string& target);

    // The font factor of a font name (Arial's capital height / the font's); the font registry's
    // when not set.
    std::function<double(const std::string&)> fontFactor;

    std::string stylename;

private:
    [[nodiscard]] double factorOf(const std::string& font) const;

    std::vector<std::string> list;
    std::vector<std::string> fnames;
    std::string fsource;
    int32_t count = 0;
    int32_t size = 0;
    std::string mem;
    Record rec;
};

} // namespace qv
