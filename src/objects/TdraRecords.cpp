/*
 * Reads drawing files made of consecutive binary records and turns their object records into Tgob
 * objects. index() walks the file once and notes each kept record's place, length and type, with
 * the box of an object or the style and data id of an attribute record; getgob() later loads one
 * record by its number and decodes it. Records belong together by order alone: an object, then
 * perhaps its attribute record, then its attached files. Decoding depends on draVersion, which
 * index() finds, so index() has to run first. Loads share the one buffer buf, so a record must be
 * decoded before the next is loaded.
 */
#include "objects/TdraRecords.h"

#include "foundation/Streams.h"
#include "foundation/TQVini.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/r_Dra.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace qv {

namespace dra {

// Several record codes share one object type, so the code cannot be recovered from the type. Codes
// of records that are not objects come back unchanged, which lets index() compare an entry's type
// with code::attributes and its like; an unknown code gives 0.
int32_t typeOfCode(uint8_t recordCode) {
    switch (recordCode) {
    case code::line:
    case code::otherLine21:
    case code::otherLine24:
        return obLine;
    case code::polygon:
        return obPolygon;
    case code::point:
    case code::otherPoint:
        return obPoint;
    case code::text:
        return obText;
    case code::older5:
        return 21;
    case code::multiline:
        return obMultiline;
    case code::older12:
        return 22;
    case code::attributes:
    case code::older63:
    case code::settings:
    case code::drawingFile:
    case code::objectFile:
    case code::settingsPointer:
    case code::version:
        return recordCode;
    default:
        return 0;
    }
}

// The way back from typeOfCode for the five object types, giving one code for each: a record read
// as code::otherLine21 has type obLine and maps to code::line here. Any other type gives 0.
uint8_t codeOfType(int32_t obtype) {
    switch (obtype) {
    case obPoint:
        return code::point;
    case obLine:
        return code::line;
    case obPolygon:
        return code::polygon;
    case obMultiline:
        return code::multiline;
    case obText:
        return code::text;
    default:
        return 0;
    }
}

bool isObjectType(int32_t type) {
    return type == obPoint || type == obLine || type == obPolygon || type == obMultiline ||
           type == obText;
}

// Byte 0 takes the exponent plus 129, bytes 1 to 5 a 39-bit fraction with its lowest byte first,
// and the top bit of byte 5 the sign. For -2.5, frexp gives m = 0.625 and e = 2, so the fraction
// is 0.25 * 2^39 = 2^37 and the exponent 130; byte 5 is 0x20, or 0xA0 with the sign. The output is
// zeroed first, so it holds 0 even when an exception leaves the function.
void putReal48(uint8_t* out, double value) {
    std::memset(out, 0, 6);
    if (!std::isfinite(value))
        throw std::range_error("6-byte real: not a finite value");
    if (value == 0)
        return;
    const bool negative = value < 0;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e); // |value| = m * 2^e, m in [0.5, 1)
    // |value| = (1 + f) * 2^(e - 1) with f in [0, 1); f * 2^39 is exact in a double, so rounding
    // it once gives the nearest 39-bit fraction.
    double fraction = std::nearbyint((2 * m - 1) * 549755813888.0);
    int exponent = e - 1 + 129;
    // Rounding can carry a value just below a power of two up to 2^39, which does not fit in 39
    // bits. The fraction then becomes 0 and the exponent one higher: a value a hair under 2 is
    // stored as exactly 2.
    if (fraction >= 549755813888.0) {
        fraction = 0;
        ++exponent;
    }
    if (exponent < 1)
        return; // below the smallest normal
    if (exponent > 255)
        throw std::range_error("6-byte real: value too large");
    auto f = static_cast<uint64_t>(fraction);
    out[0] = static_cast<uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i) {
        out[i] = static_cast<uint8_t>(f & 0xFF);
        f >>= 8;
    }
    // The fraction stays below 2^39, so its top byte uses seven bits and bit 7 is free for the
    // sign.
    if (negative)
        out[5] = static_cast<uint8_t>(out[5] | 0x80);
}

// Reverses putReal48. An exponent byte of 0 means zero whatever the other bytes hold, which is
// also how values too small for the format read back. Bytes 0xA0 at the end and 130 at the start
// give -(1 + 0.25) * 2^1 = -2.5.
double getReal48(const uint8_t* in) {
    if (in[0] == 0)
        return 0;
    uint64_t f = static_cast<uint64_t>(in[5] & 0x7F);
    for (int i = 4; i >= 1; --i)
        f = f << 8 | in[i];
    const double v = std::ldexp(1.0 + static_cast<double>(f) / 549755813888.0, in[0] - 129);
    return (in[5] & 0x80) != 0 ? -v : v;
}

// The count is in 16-bit units, low byte first, not in bytes, and the caller must have checked
// that twice that many bytes are there. A count of zero or less gives an empty string.
std::string utf16ToUtf8(const uint8_t* units, int32_t count) {
    // Most texts are plain ASCII: each unit is then its own byte.
    std::string ascii(static_cast<std::size_t>(std::max(count, 0)), '\0');
    bool plain = true;
    for (int32_t i = 0; i < count && plain; ++i) {
        const uint8_t lo = units[2 * i];
        plain = lo < 0x80 && units[2 * i + 1] == 0;
        ascii[static_cast<std::size_t>(i)] = static_cast<char>(lo);
    }
    // One unit outside ASCII drops the attempt, and the whole text is converted again from its
    // first unit, so surrogate pairs reach the converter unbroken.
    if (plain)
        return ascii;
    std::u16string s;
    s.resize(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        s[static_cast<std::size_t>(i)] =
            static_cast<char16_t>(units[2 * i] | units[2 * i + 1] << 8);
    return plat::fromUtf16(s);
}

// Gives two bytes for each UTF-16 unit, low byte first, the order utf16ToUtf8 reads. There is
// neither a length in front nor a terminator behind, so whoever stores the result has to write the
// unit count itself.
std::vector<uint8_t> utf8ToUtf16(const std::string& text) {
    const std::u16string s = plat::toUtf16(text);
    std::vector<uint8_t> out(s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
    }
    return out;
}

// Each value ends with CR LF, the last one too. A break inside a value would look like the end of
// that value to splitValues, so it is replaced by "|": the values "a\r\nb" and "c" become
// "a|b\r\nc\r\n", still two lines.
std::string joinValues(const Tgob& gob) {
    std::string text;
    if (!gob.fdataList)
        return text;
    const TgobValues& list = *gob.fdataList;
    for (int i = 0; i < list.count(); ++i) {
        const std::string_view v = list[i];
        for (std::size_t k = 0; k < v.size(); ++k) {
            if (v[k] == '\r') {
                text += '|';
                if (k + 1 < v.size() && v[k + 1] == '\n')
                    ++k;
            } else if (v[k] == '\n') {
                text += '|';
            } else {
                text += v[k];
            }
        }
        text += "\r\n";
    }
    return text;
}

void splitValues(const std::string& text, Tgob& gob) {
    // One value ends at each line break (CR LF counting once), the last perhaps at the end.
    gob.getDataList().setText(text);
}

// Creates the library at the first request and hands it to r_Dra, which owns it; the reference
// therefore holds only as long as r_Dra keeps that library.
TcustomSymbols& symbolLibrary() {
    if (!r_Dra::customSymbols())
        r_Dra::setCustomSymbols(std::make_unique<TcustomSymbols>());
    return *r_Dra::customSymbols();
}

// Lends the "symbols" lines of a drawing's settings file that the shared custom symbol library
// does not know yet to it, so that lookups find them at once; the user's own file never takes
// them in.
void mergeSymbols(const TQVini& ini) {
    const plat::TStringList* lines = ini.getSection("symbols");
    // Leaving here keeps a drawing without symbols from creating the shared library.
    if (!lines || lines->count() == 0)
        return;
    TcustomSymbols& library = symbolLibrary();
    for (int k = 0; k < lines->count(); ++k)
        (void)library.borrow((*lines)[k]);
}

} // namespace dra

namespace {

using namespace dra;

// A reader of one record's bytes that refuses any access outside them.
struct Tbytes {
    const uint8_t* p;
    int64_t n;

    // Compares the count with what is left after `at` instead of adding the two, so a huge count
    // from a damaged record cannot overflow the test. With n = 30, at = 28 and count = 4, the 4
    // exceeds the 2 bytes left and the access throws.
    void need(int64_t at, int64_t count) const {
        if (at < 0 || count < 0 || at > n || count > n - at)
            throw std::out_of_range("drawing record: field outside the record");
    }
    [[nodiscard]] uint8_t u8(int64_t at) const {
        need(at, 1);
        return p[at];
    }
    [[nodiscard]] int32_t i32(int64_t at) const {
        need(at, 4);
        return getI32(p + at);
    }
    [[nodiscard]] int16_t i16(int64_t at) const {
        need(at, 2);
        return static_cast<int16_t>(getU16(p + at));
    }
    [[nodiscard]] uint16_t u16(int64_t at) const {
        need(at, 2);
        return getU16(p + at);
    }
    [[nodiscard]] double f64(int64_t at) const {
        need(at, 8);
        double d = 0;
        std::memcpy(&d, p + at, 8);
        return d;
    }
    [[nodiscard]] double real48(int64_t at) const {
        need(at, 6);
        return getReal48(p + at);
    }
    [[nodiscard]] std::string bytes(int64_t at, int64_t count) const {
        need(at, count);
        return std::string(reinterpret_cast<const char*>(p + at), static_cast<std::size_t>(count));
    }
    // A UTF-16 string at `at`: its text, and `at` moved past it.
    [[nodiscard]] std::string utf16(int64_t& at) const {
        // The text is stored as a count of 16-bit units followed by the units. A count of 3 at
        // offset 40 puts the text at 44 and moves `at` to 50; when a check throws, `at` has not
        // moved.
        const int32_t count = i32(at);
        if (count < 0)
            throw std::out_of_range("drawing record: negative text length");
        need(at + 4, 2 * static_cast<int64_t>(count));
        std::string s = utf16ToUtf8(p + at + 4, count);
        at += 4 + 2 * static_cast<int64_t>(count);
        return s;
    }
};

// Captions keep every character; a line break (CR LF, CR or LF) becomes "|".
std::string captionLine(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] == '\r') {
            r += '|';
            if (k + 1 < s.size() && s[k + 1] == '\n')
                ++k;
        } else if (s[k] == '\n') {
            r += '|';
        } else {
            r += s[k];
        }
    }
    return r;
}

// 8-bit text of older files: empty when any byte is below 13.
bool inOlderRange(const std::string& bytes) {
    // CR (13) passes while LF (10) does not, so a caption with CR breaks survives and one with CR
    // LF is refused. Callers clear the text when this answers false; an empty string passes.
    for (char c : bytes)
        if (static_cast<uint8_t>(c) < 13)
            return false;
    return true;
}

// While one object is decoded on this thread: the justification its label slot gives, held back
// until its attribute record is read, and whether that record gave one of its own.
thread_local std::optional<int32_t> draSlotHjustify;
// Both variables are reset by getgob before it decodes, and read by it once the attribute record
// is done.
thread_local bool draHjustifyTagSeen = false;

// Translates the justification code of a record into the numbers the chosen flavour uses: code 3
// becomes 32 for the indexed flavour and 1000 otherwise, and an unlisted code such as 4 becomes 6
// or 0.
int32_t hFromLabel(int32_t labelJustify, TdraFlavour flavour) {
    const bool indexed = flavour == TdraFlavour::indexed;
    switch (labelJustify) {
    case 0:
        return 0;
    case 1:
        return 6;
    case 2:
        return 2;
    case 3:
    case 5:
    case 6:
        return indexed ? 32 : 1000;
    default:
        return indexed ? 6 : 0;
    }
}

// Makes the last vertex of each ring the same as its first. With trig at hand, ends that it counts
// as equal are made identical by overwriting the last vertex; without it only exact equality
// counts as closed. An open ring gains a copy of its first vertex, and an empty one is left alone.
void closeRings(TpolyXyValues& parts) {
    for (Txyvalues& ring : parts) {
        if (ring.empty())
            continue;
        if (trig && trig->equal(ring.front(), ring.back()))
            ring.back() = ring.front();
        else if (!trig && ring.front() == ring.back())
            continue;
        else {
            // One more vertex, without doubling a ring stored at its exact size.
            ring.reserve(ring.size() + 1);
            ring.push_back(ring.front());
        }
    }
}

void boxFromParts(Tgob& gob) {
    bool first = true;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    for (const Txyvalues& part : gob.xy)
        for (const xyrec& v : part) {
            if (first) {
                bx1 = bx2 = v.x;
                by1 = by2 = v.y;
                first = false;
            } else {
                bx1 = std::min(bx1, v.x);
                bx2 = std::max(bx2, v.x);
                by1 = std::min(by1, v.y);
                by2 = std::max(by2, v.y);
            }
        }
    // With no vertex at all the object keeps the box it already has, which getgob took from the
    // record's header.
    if (first)
        return;
    gob.x1 = bx1;
    gob.y1 = by1;
    gob.x2 = bx2;
    gob.y2 = by2;
}

} // namespace

// A slot holds x in bytes 0 to 5, y in bytes 6 to 11 and flags in byte 12. Flag 128 ends a part:
// five slots with that flag on the second give parts of two and three vertices. The count is cut
// to the whole slots that fit in the record, so a wrong count cannot read past its end. Earlier
// contents of parts are dropped even when nothing is decoded.
void decodeSlots(const uint8_t* rec, int64_t len, int64_t first, int64_t count,
                 TpolyXyValues& parts) {
    parts.clear();
    if (first < 0 || count <= 0)
        return;
    const int64_t room = (len - first) / slotSize;
    if (room <= 0)
        return;
    count = std::min(count, room);
    // Vertices gather in one scratch ring sized for the record; each part is then stored at its
    // exact size, so that a drawing held whole carries no spare capacity per object.
    Txyvalues part;
    part.reserve(static_cast<std::size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        const uint8_t* s = rec + first + k * slotSize;
        const uint8_t flag = s[12];
        // A slot with flag 64 holds no vertex; decodeObject reads label data from such a slot at
        // the end of a record.
        if ((flag & 64) != 0)
            continue;
        part.push_back({getReal48(s), getReal48(s + 6)});
        // On the last slot the flag is ignored, because the code after the loop stores whatever
        // has gathered.
        if ((flag & 128) != 0 && k + 1 < count) {
            parts.emplace_back(part.begin(), part.end());
            part.clear();
        }
    }
    if (!part.empty())
        parts.emplace_back(part.begin(), part.end());
}

TdraRecords::TdraRecords() = default;
TdraRecords::~TdraRecords() = default;

// Resets what index() collects. keepDrawingFiles is a choice of the caller and stays as it was
// set.
void TdraRecords::clearIndex() {
    a.clear();
    firstKept = 0;
    obList.clear();
    draVersion = 0;
    damaged = false;
    polyCnt = lineCnt = pointCnt = textCnt = 0;
    highestDataId = 0;
    x1 = y1 = x2 = y2 = 0;
    ini.reset();
    drawingFiles.clear();
}

// Throws when even the file header is missing; later damage only sets damaged and ends the walk or
// skips a body, leaving the earlier entries usable. With clip, objects whose boxes miss the view
// are left out together with their followers, so the type counts and highestDataId then cover the
// kept records only.
void TdraRecords::index(Treadstream& f, bool clip, double vx1, double vy1, double vx2, double vy2) {
    clearIndex();
    const int64_t size = f.size();
    uint8_t h[headerSize];
    f.setPos(0);
    if (f.read(h, headerSize) != headerSize)
        throw EReadError("drawing file: no file header");
    // The bounds are whole hundredths in the file: 12345 stands for 123.45.
    x1 = getI32(h + 6) / 100.0;
    y1 = getI32(h + 10) / 100.0;
    x2 = getI32(h + 14) / 100.0;
    y2 = getI32(h + 18) / 100.0;
    bool skipFollowers = false; // the records after an object left out of the index
    // The walk reads its blocks a quarter of the usual size: a block then stays in the processor's
    // cache from its copy until the walk has read its headers. The reader's own block size comes
    // back after the walk.
    struct BlockForWalk {
        Treadstream& f;
        uint32_t readerBlock;
        // Being a destructor, this puts the block size back also when the stream throws during the
        // walk.
        ~BlockForWalk() { f.setBufSize(readerBlock); }
    } const blockForWalk{f, f.bufsize()};
    constexpr uint32_t walkBlock = 262144;
    if (blockForWalk.readerBlock > walkBlock && size > walkBlock)
        f.setBufSize(walkBlock);
    // The view in stored hundredths, two beyond the widened view on each side: a box wholly
    // outside these bounds misses the view whatever the rounding of the test below, which is
    // then made only for the boxes near the view.
    const bool quickMiss =
        clip && std::max({std::abs(vx1), std::abs(vy1), std::abs(vx2), std::abs(vy2)}) < 1e9;
    // With vx2 = 10 the bound is 1002, so a box whose left side is stored as 1003 is dismissed by
    // comparing integers with it, without the margin test. The limit of 1e9 above keeps the scaled
    // values in a range where a double still resolves far less than one hundredth.
    const double h1Past = std::ceil(vx2 * 100) + 2, v1Past = std::ceil(vy2 * 100) + 2;
    const double h2Short = std::floor(vx1 * 100) - 2, v2Short = std::floor(vy1 * 100) - 2;
    int64_t pos = headerSize;
    while (pos < size) {
        if (size - pos < headerSize) {
            damaged = true;
            break;
        }
        // The header where it stands in the stream's block; one that crosses the end of a block
        // is read into `h`.
        const uint8_t* hp = f.peek(pos, headerSize);
        if (!hp) {
            f.setPos(pos);
            if (f.read(h, headerSize) != headerSize) {
                damaged = true;
                break;
            }
            hp = h;
        }
        const int32_t len = getI32(hp + 2);
        // A length below the header's would stop the walk from advancing properly, at 0 for ever,
        // and one beyond the end of the file would make later loads fail. The next record can only
        // be found through this length, so the walk ends here.
        if (len < headerSize || len > size - pos) {
            damaged = true;
            break;
        }
        TdraEntry e;
        e.pos = pos;
        e.len = len;
        e.type = typeOfCode(hp[1]);
        if (isObjectType(e.type)) {
            e.box = {getI32(hp + 6), getI32(hp + 10), getI32(hp + 14), getI32(hp + 18)};
            const bool keep =
                !clip || (!(quickMiss && (e.box.h2 < h2Short || e.box.h1 > h1Past ||
                                          e.box.v2 < v2Short || e.box.v1 > v1Past)) &&
                          !(e.box.x2() + boxMargin < vx1 || e.box.x1() - boxMargin > vx2 ||
                            e.box.y2() + boxMargin < vy1 || e.box.y1() - boxMargin > vy2));
            // The records behind a dropped object must go too. getgob takes whatever attribute
            // record stands directly after an object, so if A is kept and B is dropped, B's
            // attributes would otherwise land behind A and be decoded into it.
            skipFollowers = !keep;
            if (keep) {
                switch (e.type) {
                case obPolygon:
                    ++polyCnt;
                    break;
                case obLine:
                case obMultiline:
                    ++lineCnt;
                    break;
                case obPoint:
                    ++pointCnt;
                    break;
                default:
                    ++textCnt;
                    break;
                }
                obList.push_back(static_cast<int32_t>(recordCount()));
                a.push_back(e);
            }
        } else if (skipFollowers && (e.type == code::attributes || e.type == code::objectFile)) {
            // belongs to an object left out
        } else {
            // Any record other than an attribute record or an attached file ends the group of the
            // dropped object.
            skipFollowers = false;
            if (e.type == code::attributes) {
                e.attr = {0, 0};
                uint8_t copy[16];
                const uint8_t* body =
                    len >= headerSize + 16 ? f.peek(pos + headerSize, 16) : nullptr;
                if (!body && len >= headerSize + 16) {
                    f.setPos(pos + headerSize);
                    if (f.read(copy, 16) == 16)
                        body = copy;
                }
                if (body) {
                    // These two values are taken from fixed places, without walking the tags: the
                    // data id from the first tag's value and the style number from the second's. A
                    // record therefore has to begin with these two four-byte values for the entry
                    // to be right; if the body is shorter than 16 bytes, both stay 0.
                    e.attr.styleNumber = getI32(body + 12);
                    e.attr.dataid = getI32(body + 4);
                    // Tag 10 comes first: its value is the object's data id.
                    if (getI32(body) == tag::dataid)
                        highestDataId =
                            std::max(highestDataId, static_cast<uint32_t>(e.attr.dataid));
                }
            } else if (e.type == code::version) {
                draVersion = hp[10];
            } else if ((e.type == code::settings ||
                        (e.type == code::drawingFile && keepDrawingFiles)) &&
                       len >= headerSize + 4) {
                // Loading moves the stream's position and refills buf, but the walk goes by its
                // own pos and is not disturbed.
                if (loadEntry(f, e)) {
                    Tbytes b{buf.data(), static_cast<int64_t>(buf.size())};
                    try {
                        if (e.type == code::settings) {
                            ini = std::make_unique<TQVini>(
                                std::vector<uint8_t>(buf.begin() + 28, buf.end()));
                        } else {
                            int64_t at = headerSize;
                            Tattached file;
                            file.name = b.utf16(at);
                            file.content.assign(buf.begin() + at, buf.end());
                            drawingFiles.push_back(std::move(file));
                        }
                    } catch (const std::exception&) {
                        // The record is still entered in the index below; only its content is
                        // missing.
                        damaged = true;
                    }
                }
            }
            a.push_back(e);
        }
        pos += len;
    }
    // A file of this format written completely ends with the settings pointer.
    if (draVersion >= formatVersion && (a.empty() || a.back().type != code::settingsPointer))
        damaged = true;
}

// Fills buf with record r, replacing the record held before. Answers false when there is no such
// record or the file gives fewer bytes than the entry's length.
bool TdraRecords::load(Treadstream& f, int32_t r) {
    const TdraEntry* e = entry(r);
    return e != nullptr && loadEntry(f, *e);
}

bool TdraRecords::loadEntry(Treadstream& f, const TdraEntry& e) {
    buf.resize(static_cast<std::size_t>(e.len));
    f.setPos(e.pos);
    return f.read(buf.data(), e.len) == e.len;
}

bool TdraRecords::getgob(Treadstream& f, Tgob& gob, int32_t r, TdraFlavour flavour) {
    // Tgob::clear keeps what belongs to an object's place in its collection; a decoded object
    // takes all of it from the file, so that nothing of a previous object stays behind.
    gob.clear();
    gob.notes.clear();
    gob.category.clear();
    gob.symbolElements.reset();
    gob.xy.clear();
    gob.dataid = 0;
    gob.uid = 0;
    gob.parentuid = 0;
    gob.labelx = 0;
    gob.labely = 0;
    // The list is emptied of its objects by hand before it is released, since they are deleted
    // here one by one.
    if (gob.attachments) {
        for (int k = 0; k < gob.attachments->count(); ++k)
            delete gob.attachments->objects(k);
        gob.attachments.reset();
    }
    const TdraEntry* found = entry(r);
    // The object has already been emptied at this point, so a caller that gets false is left with
    // a cleared object and not with its former content.
    if (found == nullptr)
        return false;
    const TdraEntry& e = *found;
    if (!isObjectType(e.type))
        return false;
    const int32_t type = e.type;
    const double bx1 = e.box.x1(), by1 = e.box.y1(), bx2 = e.box.x2(), by2 = e.box.y2();
    // The sum is made in 64 bits, so the highest possible r cannot overflow.
    const TdraEntry* next = entry(static_cast<int64_t>(r) + 1);
    const bool hasAttributes = next != nullptr && next->type == code::attributes;
    draSlotHjustify.reset();
    draHjustifyTagSeen = false;
    try {
        if (!load(f, r))
            throw EReadError("drawing record cut short");
        // Box and type are set before decoding, so an object whose body is damaged still has a
        // place and a type. decodeAttributes also relies on fobtype to tell texts from other
        // objects.
        gob.x1 = bx1;
        gob.y1 = by1;
        gob.x2 = bx2;
        gob.y2 = by2;
        gob.fobtype = type;
        decodeObject(gob, type, flavour, hasAttributes);
        if (hasAttributes)
            getAttribute(f, gob, r + 1, flavour);
    } catch (const std::exception&) {
        // A damaged record leaves the object with what was decoded before the damage.
    }
    // Standing after the try block, this also serves an object whose attribute record broke off
    // before giving a justification.
    if (draSlotHjustify && !draHjustifyTagSeen)
        gob.fHjustify = *draSlotHjustify;
    // True says that record r is an object, not that all of it could be decoded.
    return true;
}

// Decodes the object record in buf: style and data id first, then vertices, then the label or text
// settings. Caption and id are taken from here only when no attribute record follows. Reads past
// the record's end throw, and getgob keeps what was set by then.
void TdraRecords::decodeObject(Tgob& gob, int32_t type, TdraFlavour flavour, bool hasAttributes) {
    const Tbytes b{buf.data(), static_cast<int64_t>(buf.size())};
    const int64_t len = b.n;
    const bool text = type == obText;
    const uint8_t styleByte = b.u8(24);
    // A style byte of 254 says that the number is stored in full as 32 bits at offset 26; any
    // other byte is the number itself.
    gob.styleNumber = styleByte == 254 ? b.i32(26) : styleByte;
    if (!text)
        gob.dataid = static_cast<uint32_t>(b.i32(30));
    const int64_t offset = b.u16(22);
    const int64_t first = headerSize + offset;
    int64_t slots = first <= len ? (len - first) / slotSize : 0;
    // Except in texts, the last slot is set aside for the label: room for five slots leaves four
    // for vertices. When no slot fits, the count becomes -1, which decodeSlots answers with no
    // parts.
    if (!text)
        --slots;
    decodeSlots(b.p, len, first, slots, gob.xy);
    if (type == obPolygon)
        closeRings(gob.xy);
    boxFromParts(gob);

    if (!text) {
        if (len >= headerSize + slotSize && (b.u8(len - 1) & 64) != 0) {
            const int64_t l = len - slotSize;
            // The label slot reuses the bytes of a vertex slot differently: its position is two
            // 32-bit hundredths, not 6-byte reals. The rotation is in tenths of a degree with the
            // sign turned, so 450 gives -45, and a factor byte of 150 gives 1.5.
            gob.labelx = b.i32(l) / 100.0;
            gob.labely = b.i32(l + 4) / 100.0;
            gob.labelRotation = -b.i16(l + 8) / 10.0;
            gob.labelJustify = b.u8(l + 10);
            gob.labelFactor = b.u8(l + 11) / 100.0;
            // An attribute record that follows may give the justification itself; the slot's
            // then waits for it (getgob), so that an object whose justification ends at its
            // default holds no record for a value it had only in between.
            if (hasAttributes)
                draSlotHjustify = hFromLabel(gob.labelJustify, flavour);
            else
                gob.fHjustify = hFromLabel(gob.labelJustify, flavour);
        }
        if (flavour == TdraFlavour::indexed)
            gob.fVjustify = 6;
    } else {
        gob.labelJustify = b.u8(26);
        // A stored height of 10 becomes 13, or 6.5 in files of a version below 5. The rotation
        // below is in tenths too, but keeps its sign, unlike that of a label.
        gob.textheight = b.real48(27) * 1.3;
        if (draVersion < 5)
            gob.textheight /= 2;
        gob.textrotation = b.i16(33) / 10.0;
        gob.fHjustify = hFromLabel(gob.labelJustify, flavour);
        if (flavour == TdraFlavour::indexed) {
            gob.labelRotation = gob.textrotation;
            gob.fVjustify = draVersion < 5 ? 24 : 6;
        } else {
            gob.fVjustify = 100;
        }
    }

    if (hasAttributes)
        return;
    // Older layout: the object record alone carries caption and id.
    int64_t s = 0;
    // s is the caption's length byte, or 254 as the mark of another layout, and p is the offset
    // where the caption part begins. Both depend on flavour, object type and style byte.
    int64_t p = 0;
    const bool point = type == obPoint;
    if (flavour == TdraFlavour::indexed) {
        if (text) {
            s = b.u8(35);
            p = 36;
        } else if (styleByte == 254) {
            s = 254;
            p = point ? 34 : 33;
        } else {
            s = b.u8(point ? 35 : 34);
            p = point ? 36 : 35;
        }
    } else if (point || text) {
        s = point && styleByte == 254 ? 254 : b.u8(35);
        p = 36;
    } else {
        s = b.u8(34);
        p = 35;
    }
    std::string caption;
    // The length of the caption part, needed to find the id behind it; -1 means that it is
    // unknown, and then no id is read.
    int64_t block = -1;
    if (s <= 250) {
        // A 254 in place of the first character announces a long caption, with a 32-bit length at
        // p + 5 and its text at p + 9. Otherwise s bytes of text begin at p.
        if (b.u8(p) == 254) {
            const int32_t n = b.i32(p + 5);
            caption = b.bytes(p + 9, n);
        } else {
            caption = b.bytes(p, s);
        }
        block = s;
    } else if (s == 254) {
        if (draVersion > 0 || flavour == TdraFlavour::fast) {
            // Here the caption stays empty and only its extent is worked out, so that the id can
            // be found: a stored 300 makes a part of 302 bytes, the two length bytes included.
            block = static_cast<int64_t>(b.u16(p)) + 2;
        } else if (b.u8(p + 2) == 254) {
            const int32_t n = b.i32(p + 7);
            caption = b.bytes(p + 11, n);
            block = b.u8(p + 1);
        } else {
            caption = b.bytes(p + 2, b.u8(p + 1));
            block = b.u8(p + 1);
        }
    }
    if (flavour == TdraFlavour::indexed) {
        if (!inOlderRange(caption))
            caption.clear();
        else if (caption.find('\r') != std::string::npos)
            caption = captionLine(caption);
    }
    gob.fcaption = plat::toUtf8(caption, plat::CodePage::Cp1252);
    if (text || block < 0)
        return;
    // The id follows the caption part as a length byte and its text. For a line with a caption of
    // 10 bytes at offsets 35 to 44, the length is at 45 and the id starts at 46.
    const int64_t at = block + (point ? 36 : 35);
    const uint8_t n = b.u8(at);
    std::string id = b.bytes(at + 1, n);
    if (flavour == TdraFlavour::indexed && !inOlderRange(id))
        id.clear();
    gob.fid = plat::toUtf8(id, plat::CodePage::Cp1252);
}

// Loads the attribute record over the object record in buf, so getgob calls it only after
// decodeObject has finished. False means that r is no attribute record or could not be read in
// full; damage inside the record still gives true.
bool TdraRecords::getAttribute(Treadstream& f, Tgob& gob, int32_t r, TdraFlavour flavour) {
    const TdraEntry* e = entry(r);
    if (e == nullptr || e->type != code::attributes)
        return false;
    try {
        if (!load(f, r))
            return false;
        decodeAttributes(gob, flavour);
    } catch (const std::exception&) {
        // What was decoded before the damage stays.
    }
    return true;
}

// Walks a list of 32-bit tags, each followed by its value. Nothing marks where the next tag
// begins, so each case has to move `at` by the exact size of its value, even when the flavour
// ignores the value. Values found here replace those decodeObject set.
void TdraRecords::decodeAttributes(Tgob& gob, TdraFlavour flavour) {
    const Tbytes b{buf.data(), static_cast<int64_t>(buf.size())};
    const bool indexed = flavour == TdraFlavour::indexed;
    const bool older = draVersion < 5;
    const bool text = gob.fobtype == obText;
    int64_t at = headerSize;
    while (at + 4 <= b.n) {
        const int32_t t = b.i32(at);
        at += 4;
        switch (t) {
        case tag::styleNumber:
            gob.styleNumber = b.i32(at);
            at += 4;
            break;
        case tag::hJustify: {
            const int32_t v = b.i32(at);
            at += 4;
            draHjustifyTagSeen = true;
            // Older files hold other numbers, which the indexed flavour translates: 1 becomes 0, 2
            // stays 2, 1000 becomes 32 and the rest 6. A text changes only for 1000 and otherwise
            // keeps the justification from its own record.
            if (!indexed || !older)
                gob.fHjustify = v;
            else if (text) {
                if (v == 1000)
                    gob.fHjustify = 32;
            } else {
                gob.fHjustify = v == 1 ? 0 : v == 2 ? 2 : v == 1000 ? 32 : 6;
            }
            break;
        }
        case tag::vJustify: {
            const int32_t v = b.i32(at);
            at += 4;
            if (!indexed || !older)
                gob.fVjustify = v;
            else if (!text)
                gob.fVjustify = v == 0 ? 6 : v == 100 ? 24 : v == 500 ? 0 : v;
            break;
        }
        case tag::tipType:
            gob.tipType = b.i32(at);
            at += 4;
            break;
        case tag::symbolMultiply:
            if (indexed)
                gob.symbolMultiply = b.i32(at);
            at += 4;
            break;
        case tag::dataid:
            gob.dataid = static_cast<uint32_t>(b.i32(at));
            at += 4;
            break;
        case tag::uid:
            if (indexed)
                gob.uid = static_cast<uint32_t>(b.i32(at));
            at += 4;
            break;
        case tag::parentuid:
            if (indexed)
                gob.parentuid = static_cast<uint32_t>(b.i32(at));
            at += 4;
            break;
        case tag::justifyFlags:
            gob.justifyFlags = b.i32(at);
            at += 4;
            break;
        case tag::textrotation:
            gob.textrotation = b.f64(at);
            at += 8;
            break;
        case tag::tipx:
            gob.tipx = b.f64(at);
            at += 8;
            break;
        case tag::tipy:
            gob.tipy = b.f64(at);
            at += 8;
            break;
        case tag::z:
            gob.z = b.f64(at);
            at += 8;
            break;
        case tag::older34: {
            const int32_t n = b.i32(at);
            if (n < 0)
                throw std::out_of_range("drawing record: negative count");
            // The entries, 16 bytes each, are passed over unread; the product is made in 64 bits
            // so that a large count cannot wrap.
            b.need(at + 4, 16 * static_cast<int64_t>(n));
            at += 4 + 16 * static_cast<int64_t>(n);
            break;
        }
        case tag::caption: {
            // utf16 moves `at` past the text itself, so this case and the other text cases add
            // nothing to it.
            const std::string s = b.utf16(at);
            gob.fcaption = indexed ? captionLine(s) : s;
            break;
        }
        case tag::id:
            gob.fid = b.utf16(at);
            break;
        case tag::values:
            splitValues(b.utf16(at), gob);
            break;
        case tag::stylePairs: {
            const int32_t n = b.i32(at);
            if (n < 0)
                throw std::out_of_range("drawing record: negative count");
            // Checked before reserve, so that a damaged count throws here instead of asking for a
            // huge amount of memory. Three pairs take 4 + 24 bytes.
            b.need(at + 4, 8 * static_cast<int64_t>(n));
            at += 4;
            gob.microstyle.clear();
            gob.microstyle.reserve(static_cast<std::size_t>(n));
            for (int32_t k = 0; k < n; ++k, at += 8)
                gob.microstyle.push_back({b.i32(at), b.i32(at + 4)});
            break;
        }
        case tag::symbol: {
            const std::string def = b.utf16(at);
            // The definition is set on a new object, and gob receives it only afterwards, so a
            // failure in setdef leaves gob.symbolElements as it was.
            auto se = std::make_shared<TsymbolElements>();
            se->setdef(def);
            gob.symbolElements = std::move(se);
            break;
        }
        case tag::notes:
            gob.notes = b.utf16(at);
            break;
        case tag::category:
            gob.category = b.utf16(at);
            break;
        default:
            // For flavours other than indexed, an unknown tag is taken to carry a byte count and
            // that many bytes, which are skipped. The indexed flavour passes only the tag itself
            // and tries the next four bytes as a tag.
            if (!indexed) {
                const int32_t n = b.i32(at);
                if (n < 0)
                    throw std::out_of_range("drawing record: negative count");
                b.need(at + 4, n);
                at += 4 + n;
            }
            break;
        }
    }
}

// Collects the attached files of object r, which stand directly after it or after its attribute
// record, up to the first record of another type. A record that cannot be read or decoded ends the
// list, and the files before it are still returned. The loads replace the contents of buf.
std::vector<TdraRecords::Tattached> TdraRecords::attachments(Treadstream& f, int32_t r) {
    std::vector<Tattached> files;
    int64_t k = static_cast<int64_t>(r) + 1;
    if (const TdraEntry* e = entry(k); e != nullptr && e->type == code::attributes)
        ++k;
    for (; entry(k) != nullptr && entry(k)->type == code::objectFile; ++k) {
        if (!load(f, static_cast<int32_t>(k)))
            break;
        try {
            const Tbytes b{buf.data(), static_cast<int64_t>(buf.size())};
            int64_t at = headerSize;
            Tattached file;
            file.name = b.utf16(at);
            // The content is whatever remains of the record after the name and has no length of
            // its own; utf16 has already checked that `at` lies within the record.
            file.content.assign(buf.begin() + at, buf.end());
            files.push_back(std::move(file));
        } catch (const std::exception&) {
            break;
        }
    }
    return files;
}

} // namespace qv
