#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcustomSymbols;
class Tgob;
class TgobArray;
class TQVini;
class Treadstream;

// The drawing file: a flat sequence of records, each opening with the same 24-byte header (0xF0,
// the record code, the record's length, its box times 100 and a 16-bit field that object records
// use for the offset of their first vertex slot). Object records keep a compact older layout
// (8-bit caption and id, 6-byte reals); everything else about an object travels in the attribute
// record (code 54) that follows it, as tagged values.
namespace dra {

inline constexpr uint8_t mark = 0xF0;
inline constexpr int32_t headerSize = 24;
inline constexpr int32_t slotSize = 13;
inline constexpr int32_t formatVersion = 5;
// Files above this size may be indexed only where they touch a view.
inline constexpr int64_t largeFileSize = 10000000;
// Readers widen every indexed box by this much on each side before testing it against a view:
// the stored boxes are truncated toward zero, which would otherwise drop objects on the west and
// south edges.
inline constexpr double boxMargin = 0.01;
// Coordinates and label positions are stored as int32 hundredths.
inline constexpr double coordinateLimit = 21474836.0;

// Record codes.
namespace code {
inline constexpr uint8_t line = 1;
inline constexpr uint8_t polygon = 2;
inline constexpr uint8_t point = 3;
inline constexpr uint8_t text = 4;
inline constexpr uint8_t older5 = 5;
inline constexpr uint8_t fileHeader = 8;
inline constexpr uint8_t multiline = 11;
inline constexpr uint8_t older12 = 12;
inline constexpr uint8_t otherPoint = 20;
inline constexpr uint8_t otherLine21 = 21;
inline constexpr uint8_t otherLine24 = 24;
inline constexpr uint8_t attributes = 54;
inline constexpr uint8_t older63 = 63;
inline constexpr uint8_t settings = 65;
inline constexpr uint8_t drawingFile = 66;
inline constexpr uint8_t objectFile = 67;
inline constexpr uint8_t settingsPointer = 68;
inline constexpr uint8_t version = 69;
} // namespace code

// Tags of the attribute record.
namespace tag {
inline constexpr int32_t styleNumber = 2;
inline constexpr int32_t hJustify = 4;
inline constexpr int32_t vJustify = 5;
inline constexpr int32_t tipType = 8;
inline constexpr int32_t symbolMultiply = 9;
inline constexpr int32_t dataid = 10;
inline constexpr int32_t uid = 11;
inline constexpr int32_t parentuid = 15;
inline constexpr int32_t justifyFlags = 16;
inline constexpr int32_t textrotation = 22;
inline constexpr int32_t tipx = 27;
inline constexpr int32_t tipy = 28;
inline constexpr int32_t z = 33;
inline constexpr int32_t older34 = 34;
inline constexpr int32_t caption = 50;
inline constexpr int32_t id = 51;
inline constexpr int32_t values = 54;
inline constexpr int32_t stylePairs = 58;
inline constexpr int32_t symbol = 59;
inline constexpr int32_t notes = 62;
inline constexpr int32_t category = 63;
} // namespace tag

// The entry type of a record code: the object type of object records (21 and 22 for the older
// object kinds), the code itself for records 54, 63 and 65 to 69, else 0.
[[nodiscard]] int32_t typeOfCode(uint8_t recordCode);
// The record code of an object type; 0 for types that have none.
[[nodiscard]] uint8_t codeOfType(int32_t obtype);
// Whether an entry type is an object the readers decode (1, 2, 6, 11, 20).
[[nodiscard]] bool isObjectType(int32_t type);

// The 6-byte real: byte 0 the exponent biased by 129 (0 means the value 0), bytes 1 to 5 a 39-bit
// fraction, least significant byte first, the top bit of byte 5 the sign. Encoding rounds to the
// nearest fraction, halves to even; magnitudes below the smallest normal (2^-128) are stored as
// zero; non-finite values and magnitudes of 2^127 or more throw std::range_error.
void putReal48(uint8_t* out, double value);
[[nodiscard]] double getReal48(const uint8_t* in);

// Little-endian access to bytes the caller has checked.
[[nodiscard]] inline int32_t getI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}
[[nodiscard]] inline uint16_t getU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void putI32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
inline void putU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Text of a UTF-16 string of the format, and back (code units, little-endian).
[[nodiscard]] std::string utf16ToUtf8(const uint8_t* units, int32_t count);
[[nodiscard]] std::vector<uint8_t> utf8ToUtf16(const std::string& text);

// Attribute values as one text, each value followed by CR LF; a line break inside a value is
// written as "|" so that the values never shift columns on reading. splitValues reads it back.
[[nodiscard]] std::string joinValues(const Tgob& gob);
void splitValues(const std::string& text, Tgob& gob);

// The shared custom symbol library (r_Dra::customSymbols), made on first use from the
// configuration folder.
TcustomSymbols& symbolLibrary();
// Lends the shared library the "symbols" lines of a drawing's settings file whose codes it lacks.
void mergeSymbols(const TQVini& ini);

} // namespace dra

// One entry of a reader's record table. For attribute records the box holds instead the style
// number and data id read from the record.
// A box as stored, in hundredths; the accessors give units.
struct TdraBox {
    int32_t h1, v1, h2, v2;
    [[nodiscard]] double x1() const { return h1 / 100.0; }
    [[nodiscard]] double y1() const { return v1 / 100.0; }
    [[nodiscard]] double x2() const { return h2 / 100.0; }
    [[nodiscard]] double y2() const { return v2 / 100.0; }
};
struct TdraAttr {
    int32_t styleNumber, dataid;
};
struct TdraEntry {
    int64_t pos = 0;
    int32_t len = 0;
    int32_t type = 0;
    union {
        TdraBox box;
        TdraAttr attr;
    };
    TdraEntry() : box{0, 0, 0, 0} {}
};

// How a reader decodes: the readers share the record walk and the decoder but differ on purpose
// in a few rules (justification maps, unknown tags, captions of older files, validity test).
enum class TdraFlavour { indexed, fast };

// The record walk and the object decoder that every drawing reader shares.
//
// The walk reads the 24-byte headers from position 24 on; a record whose length is below 24 or
// runs past the end of the file ends it, and the file is marked damaged (what was indexed stays
// readable, but a damaged file is never written back). Every count and offset read from a record
// is checked against the record before it is used.
class TdraRecords {
public:
    TdraRecords();
    ~TdraRecords();
    TdraRecords(const TdraRecords&) = delete;
    TdraRecords& operator=(const TdraRecords&) = delete;

    // The record table: a deque, which grows without copying or a doubled peak of memory. A
    // reader that decodes every object in order drops the records behind it (dropBefore), so
    // a[0] is record firstKept.
    std::deque<TdraEntry> a;
    std::size_t firstKept = 0;
    std::vector<int32_t> obList; // object index to record index
    // Record r, or none when it is out of the table or dropped.
    [[nodiscard]] const TdraEntry* entry(int64_t r) const {
        if (r < static_cast<int64_t>(firstKept) ||
            static_cast<std::size_t>(r) - firstKept >= a.size())
            return nullptr;
        return &a[static_cast<std::size_t>(r) - firstKept];
    }
    // The number of records indexed, dropped ones included.
    [[nodiscard]] std::size_t recordCount() const { return firstKept + a.size(); }
    // Frees the records before r, which nothing will read again.
    void dropBefore(std::size_t r) {
        while (firstKept < r && !a.empty()) {
            a.pop_front();
            ++firstKept;
        }
    }
    int32_t draVersion = 0;
    bool damaged = false;
    uint32_t polyCnt = 0, lineCnt = 0, pointCnt = 0, textCnt = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // the file's box from its header
    // The largest data id of the attribute records indexed.
    uint32_t highestDataId = 0;
    // The embedded settings file, when the walk met one (the last one wins).
    std::unique_ptr<TQVini> ini;
    // Drawing-level attached files (records 66): stored name and content, when kept.
    struct Tattached {
        std::string name;
        std::vector<uint8_t> content;
    };
    std::vector<Tattached> drawingFiles;
    bool keepDrawingFiles = false;

    // Reads the file header and walks the file. With a view (x2 > x1 and y2 > y1) objects whose
    // widened box misses it are not indexed, together with their attribute and attachment
    // records. Throws only when the file header cannot be read.
    void index(Treadstream& f, bool clip, double vx1, double vy1, double vx2, double vy2);
    void clearIndex();

    // Reads record r whole into the buffer; false when it cannot be read in full.
    bool load(Treadstream& f, int32_t r);
    [[nodiscard]] const std::vector<uint8_t>& buffer() const { return buf; }

    // Decodes object record r (and the attribute record after it) into the object, which is
    // cleared first. False when r is no object record or cannot be read. Failures inside the
    // record leave the object with what was decoded before them.
    bool getgob(Treadstream& f, Tgob& gob, int32_t r, TdraFlavour flavour);
    bool getAttribute(Treadstream& f, Tgob& gob, int32_t r, TdraFlavour flavour);
    // The attachment records (67) right after object record r and its attribute record: their
    // stored names and contents.
    std::vector<Tattached> attachments(Treadstream& f, int32_t r);

private:
    bool loadEntry(Treadstream& f, const TdraEntry& e);
    void decodeObject(Tgob& gob, int32_t type, TdraFlavour flavour, bool hasAttributes);
    void decodeAttributes(Tgob& gob, TdraFlavour flavour);

    std::vector<uint8_t> buf;
};

// Decodes the vertex slots of an object record's bytes: `count` slots from `first`, skipping
// slots flagged 64 and starting a new part after one flagged 128. Slots past the end are not
// read.
void decodeSlots(const uint8_t* rec, int64_t len, int64_t first, int64_t count,
                 TpolyXyValues& parts);

} // namespace qv
