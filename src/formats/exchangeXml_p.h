#pragma once

// What the GPX, KML and OSM readers and writers share: reading texts and numbers out of the XML
// pull reader, the three-word address lookups of a read, converting a copy of an object's
// vertices to degrees, and writing the finished document over its file.

#include "foundation/r_types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

class TxmlLite;
class TgobArray;
class Tgob;
class TlatLongConverter;
class Twhat3words;

namespace exchange {

// An element name without its namespace prefix ("gpx:wpt" is "wpt").
[[nodiscard]] std::string localName(const std::string& name);
// The value of an attribute, its references decoded.
[[nodiscard]] std::string attribute(TxmlLite& xml, const std::string& name);
// Appends the reader's current text item to `text`: a CDATA section as it stands, other text
// with its references decoded. An element's text may come as several items (a CDATA section
// split around "]]>"), so callers collect every text item up to the next tag.
void appendText(TxmlLite& xml, const std::string& item, std::string& text);

// A number written with "." as the decimal point, with an optional sign and exponent, the whole
// text (blanks around it aside) and finite; false otherwise and `value` is left alone.
[[nodiscard]] bool readNumber(std::string_view text, double& value);

// The text of an object's column (a column identifier); empty for -99, which names none.
[[nodiscard]] std::string columnText(Tgob& gob, int32_t column);
// The column's value as a number with "." as the decimal point; 0 when it is not one.
[[nodiscard]] double columnNumber(Tgob& gob, int32_t column);

// The parts in degrees of slot `index` of a collection being written, when it holds an object of
// one of `kinds` with vertices. False otherwise; an object whose vertices cannot be converted is
// also counted in `skipped` and logged under the writer's name.
[[nodiscard]] bool writableParts(TgobArray& collection, int32_t index,
                                 std::initializer_list<int32_t> kinds, TlatLongConverter* LL,
                                 const char* writer, TpolyXyValues& parts, int32_t& skipped);

// The vertices of the parts in longitude (x) and latitude (y): a copy, so the caller's objects
// never move. Without a converter the copy is the parts as they are. False when a vertex cannot
// be converted.
[[nodiscard]] bool toDegrees(TlatLongConverter* LL, const TpolyXyValues& parts,
                             TpolyXyValues& degrees);

// The three-word addresses of the objects a read makes. There is a service only when the
// settings hold a key and an address service is installed. One web request per object is slow,
// so the lookups stop for the rest of the read at the first failure (no answer) and when the user
// presses Esc; the objects after that keep an empty address.
class TaddressLookup {
public:
    // No service at all when `wanted` is false.
    explicit TaddressLookup(bool wanted);
    ~TaddressLookup();
    TaddressLookup(const TaddressLookup&) = delete;
    TaddressLookup& operator=(const TaddressLookup&) = delete;

    [[nodiscard]] bool active() const { return service != nullptr; }
    // The address of the object's seed point (longitude x, latitude y); empty once stopped.
    [[nodiscard]] std::string lookup(TgobArray& collection, Tgob& gob);

private:
    std::unique_ptr<Twhat3words> service;
    bool stopped = false;
};

// The document of a writer, kept in memory and written over its file only when complete.
class TexchangeFile {
public:
    explicit TexchangeFile(std::string file);
    virtual ~TexchangeFile() = default;
    TexchangeFile(const TexchangeFile&) = delete;
    TexchangeFile& operator=(const TexchangeFile&) = delete;

    // Completes the document and writes it through a temporary file renamed into place; true
    // when the file was written. The file is written once: a later call answers the first
    // call's result.
    [[nodiscard]] bool save();
    [[nodiscard]] bool saved() const { return fsaved; }

    std::string fname;
    // Why the save failed; empty otherwise.
    std::string error;

protected:
    // The whole document, completed.
    [[nodiscard]] virtual std::string document() = 0;
    // For a writer's destructor: saves when not saved yet, logging a failure (destructors never
    // throw).
    void saveOnFree(const char* writer) noexcept;

private:
    bool fsaved = false;
    bool fresult = false;
};

} // namespace exchange
} // namespace qv
