/*
 * Writes a collection of drawing objects to a binary file of marked records, and on a repeated
 * save copies the bytes of unchanged objects from the old file instead of composing them again. A
 * save runs start, then copyUnchanged or writeGob per object, then writeColumns, then finish,
 * which goes back to fill in the file header. The running box, the object count, the byte count
 * and the shared buffer carry over from record to record, so the order of calls matters. A stream
 * failure gives up the whole file; an object that fails draWritable is merely left out.
 */
#include "objects/TwriteDra.h"

#include "foundation/Streams.h"
#include "foundation/TQVini.h"
#include "objects/TdraRecords.h"
#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "platform/base/CodePage.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace qv {

namespace {

using namespace dra;

// The 8-bit caption copy in the object record is cut so that the caption block size and the
// first-vertex offset stay inside their 16 bits; readers take the caption from the attribute
// record.
constexpr std::size_t captionCopyLimit = 65000;
// The length of the id copy goes into a single byte, so 255 is the longest it can state.
constexpr std::size_t idCopyLimit = 255;

bool fits(double v) {
    return std::isfinite(v) && std::fabs(v) <= coordinateLimit;
}

// Truncates toward zero: 12.349 gives 1234 and -12.349 gives -1234. The product has to fit an
// int32, because converting a larger double is undefined.
int32_t hundredths(double v) {
    return static_cast<int32_t>(std::trunc(v * 100));
}

// The low 16 bits of round(v).
uint16_t low16(double v) {
    // fmod brings the value under 65536 in magnitude first, so the conversion to int32 cannot
    // overflow. Negative values wrap: -450 is stored as 65086. The rotations passed in are finite
    // because draWritable tests them.
    const double r = std::nearbyint(std::fmod(v, 65536.0));
    return static_cast<uint16_t>(static_cast<int32_t>(r) & 0xFFFF);
}

// Copies the bytes in the machine's own order; memcpy is used because p may fall on an unaligned
// offset.
void putF64(uint8_t* p, double v) {
    std::memcpy(p, &v, 8);
}

// Collects the body of an attribute record: a 32-bit tag, then its value, with no padding between
// entries.
class Tbuilder {
public:
    std::vector<uint8_t> b;
    void i32(int32_t v) {
        const std::size_t at = b.size();
        // Growing the vector can move its storage, so the place is kept as an offset and the
        // address is taken afterwards.
        b.resize(at + 4);
        putI32(b.data() + at, v);
    }
    void f64(double v) {
        const std::size_t at = b.size();
        b.resize(at + 8);
        putF64(b.data() + at, v);
    }
    void tag4(int32_t t, int32_t v) {
        i32(t);
        i32(v);
    }
    void tag8(int32_t t, double v) {
        i32(t);
        f64(v);
    }
    // The count is in 16-bit units, not bytes: "Ab" becomes four bytes with a count of 2. An empty
    // string still writes its tag and a count of 0.
    void str(int32_t t, const std::string& s) {
        i32(t);
        const std::vector<uint8_t> u = utf8ToUtf16(s);
        i32(static_cast<int32_t>(u.size() / 2));
        b.insert(b.end(), u.begin(), u.end());
    }
};

std::string sixDecimals(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.6f", v);
    return s;
}

// A running 64-bit sum: each word is mixed in, the end is the splitmix finish.
class Tsum {
public:
    uint64_t h = 0x243F6A8885A308D3ull;
    void word(uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    // Compares by bit pattern, so 0.0 and -0.0 count as different; that costs one needless
    // rewrite, not a missed change.
    void real(double v) { word(std::bit_cast<uint64_t>(v)); }
    // The length goes in first, so "ab" followed by "c" differs from "a" followed by "bc". Ten
    // bytes give the words 10, the first eight bytes, and the last two filled up with zeros.
    void text(std::string_view t) {
        word(t.size());
        std::size_t k = 0;
        for (; k + 8 <= t.size(); k += 8) {
            uint64_t v = 0;
            std::memcpy(&v, t.data() + k, 8);
            word(v);
        }
        uint64_t v = 0;
        if (k < t.size())
            std::memcpy(&v, t.data() + k, t.size() - k);
        word(v);
    }
    [[nodiscard]] uint64_t done() const {
        uint64_t z = h + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // 0 is reserved for "do not copy" in copyUnchanged, so a sum that happens to be 0 becomes
        // 1.
        return z == 0 ? 1 : z;
    }
};

} // namespace

// The fingerprint by which copyUnchanged decides that an object's old records still hold. A field
// that goes into the records must go in here too, or a change to it would be lost in the next
// save. The bounds are included, so updateBounds has to run first.
uint64_t draObjectSum(const Tgob& gob) {
    // Attached files are read from disk while saving, and their content is not part of the sum; 0
    // makes such an object be written anew.
    if (gob.attachments && gob.attachments->count() > 0)
        return 0;
    Tsum s;
    s.word(static_cast<uint32_t>(gob.fobtype) | static_cast<uint64_t>(gob.xy.size()) << 32);
    for (const Txyvalues& part : gob.xy) {
        // The size of each part is mixed in, so moving a vertex from one part to the next changes
        // the sum even though the coordinates keep their order.
        s.word(part.size());
        for (const xyrec& v : part) {
            s.real(v.x);
            s.real(v.y);
        }
    }
    s.real(gob.x1);
    s.real(gob.y1);
    s.real(gob.x2);
    s.real(gob.y2);
    s.word(static_cast<uint32_t>(gob.styleNumber) | static_cast<uint64_t>(gob.dataid) << 32);
    s.word(gob.uid | static_cast<uint64_t>(gob.parentuid) << 32);
    s.word(static_cast<uint32_t>(gob.symbolMultiply) |
           static_cast<uint64_t>(static_cast<uint32_t>(gob.tipType)) << 32);
    s.word(static_cast<uint32_t>(gob.fHjustify) |
           static_cast<uint64_t>(static_cast<uint32_t>(gob.fVjustify)) << 32);
    s.word(static_cast<uint32_t>(gob.justifyFlags) |
           static_cast<uint64_t>(static_cast<uint32_t>(gob.labelJustify)) << 32);
    s.real(gob.textheight);
    s.real(gob.textrotation);
    s.real(gob.labelRotation);
    s.real(gob.labelFactor);
    s.real(gob.labelx);
    s.real(gob.labely);
    s.real(gob.tipx);
    s.real(gob.tipy);
    s.real(gob.z);
    s.text(gob.fid.view());
    s.text(gob.fcaption.view());
    if (gob.fdataList) {
        const TgobValues& list = *gob.fdataList;
        s.word(static_cast<uint64_t>(list.count()));
        for (int i = 0; i < list.count(); ++i)
            s.text(list[i]);
    } else {
        // Tells a missing list from an empty one, which mixes in a count of 0.
        s.word(~0ull);
    }
    s.word(gob.microstyle.size());
    for (const TPoint& pair : gob.microstyle) {
        s.word(static_cast<uint32_t>(pair.x) | static_cast<uint64_t>(static_cast<uint32_t>(pair.y))
                                                   << 32);
    }
    // Missing elements and an empty set give the same sum, since writeAttributes leaves out the
    // symbol entry in both cases.
    if (gob.symbolElements && gob.symbolElements->getcount() > 0)
        s.text(gob.symbolElements->getdef());
    else
        s.word(0);
    s.text(gob.notes.str());
    s.text(gob.category.str());
    return s.done();
}

// Tests what the number formats of the records can hold, before a byte is written. A false here
// costs one object, whereas a failure in the middle of its records costs the file.
bool draWritable(const Tgob& gob) {
    if (!r_Dra::gobShapeOK(gob))
        return false;
    const TpolyXyValues& parts = gob.xy;
    for (const Txyvalues& part : parts)
        for (const xyrec& v : part)
            if (!fits(v.x) || !fits(v.y))
                return false;
    // The label position is stored for points, lines and polygons but not for texts, so a text is
    // not refused for it.
    if (gob.fobtype != obText && (!fits(gob.labelx) || !fits(gob.labely)))
        return false;
    // The text height is stored as a Real48, whose range ends near 1.7e38; the limit keeps it
    // inside.
    return std::isfinite(gob.labelRotation) && std::isfinite(gob.textrotation) &&
           std::isfinite(gob.labelFactor) && std::isfinite(gob.textheight) &&
           std::fabs(gob.textheight) < 1e38;
}

TwriteDra::TwriteDra() = default;

// finish and failAll both release the stream, so one still held here belongs to a drawing that did
// not reach its end.
TwriteDra::~TwriteDra() {
    if (mem)
        mem->abandon("the drawing was not finished");
}

bool TwriteDra::streamOk() const {
    return mem && !mem->failed();
}

// Ends the save for good: with abort set and the stream gone, writeGob, writeColumns and finish
// return false at once. err names the step that was under way. The stream gets the reason before
// it is released.
void TwriteDra::failAll(const std::string& why) {
    abort = true;
    log("TwriteDra error " + err + (why.empty() ? "" : ": " + why));
    if (mem) {
        mem->abandon(why.empty() ? "writing the drawing failed" : why);
        mem.reset();
    }
}

// Sets the mark, the code, the length and the box in hundredths. The length covers the header
// alone, so a caller that adds a body must overwrite bytes 2 to 5.
void TwriteDra::header(uint8_t recordCode, double bx1, double by1, double bx2, double by2,
                       bool plusOne) {
    // Bytes 22 and 23 keep what the record written before left there, unless the caller sets them.
    buf.resize(headerSize);
    buf[0] = mark;
    buf[1] = recordCode;
    putI32(buf.data() + 2, headerSize);
    // Truncation would pull a positive upper edge inside the object: 12.349 becomes 1234, and the
    // extra one makes it 1235.
    const int32_t extra = plusOne ? 1 : 0;
    putI32(buf.data() + 6, hundredths(bx1));
    putI32(buf.data() + 10, hundredths(by1));
    putI32(buf.data() + 14, hundredths(bx2) + extra);
    putI32(buf.data() + 18, hundredths(by2) + extra);
}

// A waiting run of copies belongs before these bytes, so it goes out first. Write errors are not
// reported here; callers ask streamOk afterwards.
void TwriteDra::put(const std::vector<uint8_t>& bytes) {
    flushCopies();
    if (mem)
        mem->write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Counts the bytes of waiting copies as well, so it gives the place in the finished file even
    // while the stream's own position lags behind.
    written += static_cast<int64_t>(bytes.size());
}

// Sends the collected run of old bytes to the stream in one copy. It must run before anything that
// writes directly, moves the stream or asks for its position.
void TwriteDra::flushCopies() {
    if (runSize > 0 && mem)
        mem->copyFrom(prevFd, runFrom, runSize);
    runSize = 0;
}

// Takes an object's records from the old file when its sum has not changed. The false returns come
// before anything is written or counted, so writeGob can then write the object in full.
bool TwriteDra::copyUnchanged(Tgob& gob, uint64_t sum) {
    if (!previous || prevFd < 0 || sum == 0 || abort || !mem)
        return false;
    const std::vector<TdraLayout::Tplace>& old = previous->places;
    const TdraLayout::Tplace* p = nullptr;
    // Objects mostly keep their order: look a few places on first, then everywhere.
    for (std::size_t k = prevNext; k < old.size() && k < prevNext + 4 && !p; ++k)
        if (old[k].gob == &gob) {
            p = &old[k];
            prevNext = k + 1;
        }
    // The map from object address to place is built once per save, at the first object not found
    // nearby.
    if (!p) {
        if (prevWhere.empty()) {
            prevWhere.reserve(old.size());
            for (std::size_t k = 0; k < old.size(); ++k)
                prevWhere.emplace(old[k].gob, k);
        }
        const auto it = prevWhere.find(&gob);
        if (it == prevWhere.end())
            return false;
        p = &old[it->second];
        prevNext = it->second + 1;
    }
    // The address alone proves nothing about the content; the sum does. The other tests make sure
    // that the attribute header to be patched lies inside the copied bytes.
    if (p->sum != sum || p->size < headerSize || p->attributesAt + headerSize > p->size)
        return false;
    // The running box its attribute record carries, as writeAttributes sets it.
    const double bx1 = obcnt == 0 ? gob.x1.value() : std::min(x1, gob.x1.value());
    const double by1 = obcnt == 0 ? gob.y1.value() : std::min(y1, gob.y1.value());
    const double bx2 = obcnt == 0 ? gob.x2.value() : std::max(x2, gob.x2.value());
    const double by2 = obcnt == 0 ? gob.y2.value() : std::max(y2, gob.y2.value());
    // The extra hundredth must match what header adds with plusOne, or the comparison with the
    // stored box below would fail.
    const int32_t box[4] = {hundredths(bx1), hundredths(by1), hundredths(bx2) + 1,
                            hundredths(by2) + 1};
    TdraLayout::Tplace now = *p;
    now.at = written;
    std::copy(box, box + 4, now.box);
    // The running box depends on the objects written before this one; if it is unchanged too, the
    // old bytes hold as they are. A run from 1000 with size 300 is extended by a place at 1300,
    // and another start begins a new run.
    if (std::equal(box, box + 4, p->box)) {
        if (runSize > 0 && runFrom + runSize == p->at) {
            runSize += p->size;
        } else {
            flushCopies();
            runFrom = p->at;
            runSize = p->size;
        }
        written += p->size;
    } else {
        // The same records with the running box they now take.
        std::vector<uint8_t> bytes(p->size);
        std::size_t got = 0;
        while (got < bytes.size()) {
            // pread may deliver less than asked, so the loop goes on from what it has. An
            // interrupted call is repeated; an error or an early end of the file leads back to
            // writeGob.
            const ssize_t n = ::pread(prevFd, bytes.data() + got, bytes.size() - got,
                                      static_cast<off_t>(p->at + static_cast<int64_t>(got)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        uint8_t* h = bytes.data() + p->attributesAt;
        // Confirms that an attribute record really starts here before its bytes 6 to 21 are
        // overwritten with the new box.
        if (h[0] != mark || h[1] != code::attributes)
            return false;
        for (int k = 0; k < 4; ++k)
            putI32(h + 6 + 4 * k, box[k]);
        put(bytes);
    }
    // The zeros set by start are no real box, so the first object replaces them instead of being
    // merged with them.
    if (obcnt == 0) {
        x1 = gob.x1.value();
        y1 = gob.y1.value();
        x2 = gob.x2.value();
        y2 = gob.y2.value();
    } else {
        x1 = std::min(x1, gob.x1.value());
        y1 = std::min(y1, gob.y1.value());
        x2 = std::max(x2, gob.x2.value());
        y2 = std::max(y2, gob.y2.value());
    }
    // A record written next takes bytes 22 and 23 from the last one, as after writeGob.
    if (buf.size() < static_cast<std::size_t>(headerSize))
        buf.resize(static_cast<std::size_t>(headerSize), 0);
    buf[22] = p->last22[0];
    buf[23] = p->last22[1];
    ++obcnt;
    ++copied;
    if (layout)
        newPlaces.push_back(now);
    return true;
}

// Resets the state of a save and writes the two opening records. runSize is cleared before the
// first put, so that a run left from an earlier save is not copied into the new file.
bool TwriteDra::start(const std::string& name) {
    fname = name;
    abort = false;
    obcnt = 0;
    written = 0;
    runSize = 0;
    newPlaces.clear();
    x1 = y1 = x2 = y2 = 0;
    mem = std::make_unique<TwriteStream>(name);
    // The file header goes out with an empty box and no count; finish fills in bytes 6 to 23 once
    // they are known.
    buf.assign(headerSize, 0);
    buf[0] = mark;
    buf[1] = code::fileHeader;
    putI32(buf.data() + 2, headerSize);
    put(buf);
    // The version record.
    buf.assign(headerSize, 0);
    buf[0] = mark;
    buf[1] = code::version;
    putI32(buf.data() + 2, headerSize);
    putI32(buf.data() + 6, headerSize);
    buf[10] = formatVersion;
    put(buf);
    if (!streamOk()) {
        err = "start";
        failAll(mem ? mem->error() : std::string());
        return false;
    }
    return true;
}

// Writes one object as an object record, an attribute record and its attachments. False has two
// meanings: with abort unset the object was refused and the file is intact, with abort set the
// file is lost.
bool TwriteDra::writeGob(Tgob& gob) {
    if (abort || !mem)
        return false;
    if (!draWritable(gob))
        return false;
    setproc("writeGob");
    try {
        err = "a";
        flushCopies();
        const int64_t startedAt = written;
        gob.updateBounds(false);
        err = "a1";
        const double bx1 = gob.x1, by1 = gob.y1, bx2 = gob.x2, by2 = gob.y2;
        err = "b";
        // This copy is cut to the 8-bit code page with one byte per character, so shortening it
        // cannot split a character. The full text goes into the attribute record.
        std::string caption = plat::fromUtf8Lossy(gob.fcaption, plat::CodePage::Cp1252);
        if (caption.size() > captionCopyLimit)
            caption.resize(captionCopyLimit);
        // An object without an id gets its uid as text here, while the attribute record keeps the
        // id empty.
        std::string id8 = gob.fid.empty() ? std::to_string(gob.uid)
                                          : plat::fromUtf8Lossy(gob.fid, plat::CodePage::Cp1252);
        if (id8.size() > idCopyLimit)
            id8.resize(idCopyLimit);
        const int32_t m = static_cast<int32_t>(caption.size());
        const int32_t C = m + 18;
        const int32_t I = static_cast<int32_t>(id8.size());
        // Just the last four digits fit this field: 23456 is stored as 3456. The attribute record
        // carries the full number.
        const int32_t style = gob.styleNumber % 10000;
        int32_t n = 0;
        for (const Txyvalues& part : gob.xy)
            n += static_cast<int32_t>(part.size());
        const bool point = gob.fobtype == obPoint;
        const bool text = gob.fobtype == obText;

        // The three layouts differ in their fixed parts. A line with a 5-byte caption, a 2-byte id
        // and 3 vertices has C = 23 and I = 2: its vertices start at 62, take 39 bytes up to 101,
        // and 13 bytes of label data end the record at 114.
        int32_t length = 0;
        int32_t sizeAt = 0;  // the byte that carries C
        int32_t firstAt = 0; // the first vertex slot
        if (point) {
            length = C + I + 64;
            sizeAt = 35;
            firstAt = C + I + 38;
        } else if (text) {
            length = C + 13 * n + 36;
            sizeAt = 35;
            firstAt = C + 36;
        } else {
            length = C + I + 13 * n + 50;
            sizeAt = 34;
            firstAt = C + I + 37;
        }
        header(codeOfType(gob.fobtype), bx1, by1, bx2, by2, true);
        // header has cut the buffer back to the header, so the body grows from zero and the gaps
        // between fields do not show bytes of the previous object.
        buf.resize(static_cast<std::size_t>(length), 0);
        std::fill(buf.begin() + headerSize, buf.end(), 0);
        // Valid until the buffer is resized again, which first happens in writeAttributes.
        uint8_t* r = buf.data();
        if (text) {
            err = "text";
            // A text has one byte for the style; a number outside 0 to 255 is stored as 0 here,
            // and the attribute record has the real one.
            r[24] = static_cast<uint8_t>(style >= 0 && style <= 255 ? style : 0);
            r[26] = static_cast<uint8_t>(gob.labelJustify & 0xFF);
            putReal48(r + 27, gob.textheight / 1.3);
            putU16(r + 33, low16(gob.textrotation * 10));
        } else {
            err = point ? "point" : "d";
            r[24] = 254;
            putI32(r + 26, style);
            putI32(r + 30, static_cast<int32_t>(gob.dataid));
            if (point)
                r[34] = 1;
        }
        // The caption block.
        const int32_t P = sizeAt + 1;
        // The short form has its size in one byte, which runs from 18 to 253, so captions of up to
        // 235 bytes use it. The long form puts a marker there, 254 or 0, and the size in the next
        // two bytes. It is one byte longer for the same caption.
        if (C < 254) {
            r[sizeAt] = static_cast<uint8_t>(C);
            r[P] = 254;
            putI32(r + P + 1, 1);
            putI32(r + P + 5, m);
            std::memcpy(r + P + 9, caption.data(), caption.size());
            putI32(r + P + m + 9, 2);
            putI32(r + P + m + 13, 0);
        } else {
            r[sizeAt] = static_cast<uint8_t>(point || text ? 254 : 0);
            putU16(r + P, static_cast<uint32_t>(C));
            putI32(r + P + 2, 1);
            putI32(r + P + 6, m);
            std::memcpy(r + P + 10, caption.data(), caption.size());
            putI32(r + P + m + 10, 2);
            putI32(r + P + m + 14, 0);
        }
        if (!text) {
            err = point ? "point" : "d1";
            // The long caption block ends right before this place, and the short one leaves one
            // zero byte in between, so the id position does not depend on the form.
            const int32_t at = sizeAt + C + 1;
            r[at] = static_cast<uint8_t>(I & 0xFF);
            std::memcpy(r + at + 1, id8.data(), id8.size());
        }
        err = point ? "point" : "d2";
        int32_t at = firstAt;
        // Flag 16 marks the first and last vertex of a part, and 128 is added on the last one when
        // another part follows. Parts of 3 and 4 vertices give 16, 0, 144, 16, 0, 0, 16.
        for (std::size_t p = 0; p < gob.xy.size(); ++p) {
            const Txyvalues& part = gob.xy[p];
            for (std::size_t k = 0; k < part.size(); ++k, at += slotSize) {
                putReal48(r + at, part[k].x);
                putReal48(r + at + 6, part[k].y);
                uint8_t flag = 0;
                if (k == 0 || k + 1 == part.size())
                    flag = 16;
                if (k + 1 == part.size() && p + 1 < gob.xy.size())
                    flag = static_cast<uint8_t>(flag | 128);
                r[at + 12] = flag;
            }
        }
        if (!text) {
            err = point ? "point" : "d3";
            // The label data follows the last vertex slot, where the loop left at. The position is
            // rounded to hundredths, unlike the box, which is truncated.
            putI32(r + at, static_cast<int32_t>(std::nearbyint(gob.labelx * 100)));
            putI32(r + at + 4, static_cast<int32_t>(std::nearbyint(gob.labely * 100)));
            // The sign is turned and the value kept in tenths: a rotation of 30 becomes -300,
            // stored as 65236.
            putU16(r + at + 8, low16(-gob.labelRotation * 10));
            r[at + 10] = static_cast<uint8_t>(gob.labelJustify & 0xFF);
            const double factor = std::nearbyint(gob.labelFactor * 100);
            // The factor is a percentage in one byte: 1.5 gives 150, and 3 gives 255 instead of
            // wrapping to 44.
            r[at + 11] = static_cast<uint8_t>(factor <= 0 ? 0 : factor >= 255 ? 255 : factor);
            r[at + 12] = 64;
        }
        err = "e1";
        putI32(r + 2, length);
        err = "e2";
        // The vertex offset counts from the end of the header. It stays in the buffer, and the
        // attribute and attachment records repeat it.
        putU16(r + 22, static_cast<uint32_t>(firstAt - headerSize));
        put(buf);
        err = "e4";
        const int64_t attributesAt = written;
        writeAttributes(gob);
        err = "e5";
        writeAttachments(gob);
        // The writes above do not report failure themselves, so one test of the stream covers the
        // records of this object.
        if (!streamOk())
            throw std::runtime_error(mem ? mem->error() : "no file");
        // Remembers where the records lie, so that the next save can copy them. Offsets inside the
        // place are relative to its start and stay valid when the object moves in the file.
        if (layout) {
            TdraLayout::Tplace& place = newPlaces.emplace_back();
            place.gob = &gob;
            place.sum = pendingSum;
            place.at = startedAt;
            place.size = static_cast<uint32_t>(written - startedAt);
            place.attributesAt = static_cast<uint32_t>(attributesAt - startedAt);
            std::copy(lastBox, lastBox + 4, place.box);
            place.last22[0] = buf[22];
            place.last22[1] = buf[23];
        }
        // A sum belongs to one object. A writeGob called without a new sum records 0, and that
        // object is then written anew next time.
        pendingSum = 0;
        // Counted only now that its records are written.
        if (obcnt == 0) {
            x1 = bx1;
            y1 = by1;
            x2 = bx2;
            y2 = by2;
        } else {
            x1 = std::min(x1, bx1);
            y1 = std::min(y1, by1);
            x2 = std::max(x2, bx2);
            y2 = std::max(y2, by2);
        }
        ++obcnt;
    } catch (const std::exception& e) {
        // Part of the object may already be in the stream and cannot be taken back, so the whole
        // drawing is given up.
        failAll(e.what());
        return false;
    }
    return true;
}

// Stores what the object record cuts or rounds: full style number, unshortened UTF-16 texts and
// doubles. It must run before writeGob counts the object, because obcnt decides how the running
// box starts.
void TwriteDra::writeAttributes(Tgob& gob) {
    // Still writeGob's procedure (its err codes say where): a procedure name of its own per
    // object would be composed anew twice an object.
    // The running box includes this object, which is counted only once all its records are in.
    const double bx1 = obcnt == 0 ? gob.x1.value() : std::min(x1, gob.x1.value());
    const double by1 = obcnt == 0 ? gob.y1.value() : std::min(y1, gob.y1.value());
    const double bx2 = obcnt == 0 ? gob.x2.value() : std::max(x2, gob.x2.value());
    const double by2 = obcnt == 0 ? gob.y2.value() : std::max(y2, gob.y2.value());
    const uint8_t keep22 = buf[22], keep23 = buf[23];
    Tbuilder t;
    err = "f1";
    t.tag4(tag::dataid, static_cast<int32_t>(gob.dataid));
    t.tag4(tag::styleNumber, gob.styleNumber);
    t.tag4(tag::hJustify, gob.fHjustify);
    t.tag4(tag::vJustify, gob.fVjustify);
    err = "f2";
    t.tag8(tag::textrotation, gob.textrotation);
    t.tag8(tag::tipx, gob.tipx);
    t.tag8(tag::tipy, gob.tipy);
    t.tag4(tag::tipType, gob.tipType);
    t.tag4(tag::symbolMultiply, gob.symbolMultiply);
    t.tag8(tag::z, gob.z);
    err = "f3";
    t.tag4(tag::uid, static_cast<int32_t>(gob.uid));
    t.tag4(tag::parentuid, static_cast<int32_t>(gob.parentuid));
    t.tag4(tag::justifyFlags, gob.justifyFlags);
    err = "f4";
    t.str(tag::id, gob.fid);
    t.str(tag::caption, gob.fcaption);
    err = "f5";
    t.str(tag::values, joinValues(gob));
    // Style pairs, symbol, notes and category are left out together with their tags when empty.
    if (!gob.microstyle.empty()) {
        err = "f6";
        t.i32(tag::stylePairs);
        t.i32(static_cast<int32_t>(gob.microstyle.size()));
        for (const TPoint& pair : gob.microstyle) {
            t.i32(pair.x);
            t.i32(pair.y);
        }
    }
    if (gob.symbolElements && gob.symbolElements->getcount() > 0) {
        err = "f7";
        t.str(tag::symbol, gob.symbolElements->getdef());
    }
    if (!gob.notes.empty()) {
        err = "f8";
        t.str(tag::notes, gob.notes);
    }
    if (!gob.category.empty()) {
        err = "f9";
        t.str(tag::category, gob.category);
    }
    header(code::attributes, bx1, by1, bx2, by2, true);
    // Read back from the buffer as stored, so that copyUnchanged later compares the same truncated
    // numbers.
    for (int k = 0; k < 4; ++k)
        lastBox[k] = getI32(buf.data() + 6 + 4 * k);
    buf[22] = keep22;
    buf[23] = keep23;
    putI32(buf.data() + 2, headerSize + static_cast<int32_t>(t.b.size()));
    buf.insert(buf.end(), t.b.begin(), t.b.end());
    put(buf);
}

// The list text is the path to read. The stored name comes from the TfileImage if the entry has
// one, otherwise it is the path itself. The exception ends in writeGob's handler and gives up the
// drawing.
void TwriteDra::writeAttachments(Tgob& gob) {
    if (!gob.attachments)
        return;
    const plat::TStringList& list = *gob.attachments;
    for (int i = 0; i < list.count(); ++i) {
        const auto* image = dynamic_cast<const TfileImage*>(list.objects(i));
        const std::string stored = image ? image->name : list[i];
        if (!writeFile(code::objectFile, list[i], nullptr, stored))
            throw std::runtime_error("cannot attach " + list[i]);
    }
}

// Writes one record with a name and a content, taken from memory if content is given and otherwise
// read from contentFile. A missing, unreadable or oversized file is refused before anything
// reaches the stream.
bool TwriteDra::writeFile(uint8_t recordCode, const std::string& contentFile,
                          const std::vector<uint8_t>* content, const std::string& storedName) {
    if (!mem)
        return false;
    std::vector<uint8_t> fromDisk;
    if (!content) {
        std::FILE* in = std::fopen(contentFile.c_str(), "rb");
        if (!in)
            return false;
        uint8_t chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            fromDisk.insert(fromDisk.end(), chunk, chunk + n);
        // fread returns 0 both at the end and on an error; ferror tells them apart, so a half-read
        // file is not stored as if complete.
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed)
            return false;
        content = &fromDisk;
    }
    const std::vector<uint8_t> name = utf8ToUtf16(storedName);
    const int64_t length =
        headerSize + 4 + static_cast<int64_t>(name.size()) + static_cast<int64_t>(content->size());
    // The record length is a signed 32-bit field, so the sum is made in 64 bits and tested before
    // it is narrowed.
    if (length > INT32_MAX)
        return false;
    const uint8_t keep22 = buf.size() >= headerSize ? buf[22] : 0;
    const uint8_t keep23 = buf.size() >= headerSize ? buf[23] : 0;
    header(recordCode, x1, y1, x2, y2, true);
    buf[22] = keep22;
    buf[23] = keep23;
    putI32(buf.data() + 2, static_cast<int32_t>(length));
    const std::size_t at = buf.size();
    buf.resize(at + 4);
    // The name length counts 16-bit units: "a.jpg" gives 5 and takes 10 bytes, so with 1000 bytes
    // of content the record has 1014 bytes after its header.
    putI32(buf.data() + at, static_cast<int32_t>(name.size() / 2));
    buf.insert(buf.end(), name.begin(), name.end());
    put(buf);
    // Goes straight to the stream without a second copy in the buffer. The put before it has
    // already sent any waiting run, so the order holds; written must be raised by hand.
    mem->write(content->data(), static_cast<int64_t>(content->size()));
    written += static_cast<int64_t>(content->size());
    return streamOk();
}

bool TwriteDra::writeIni(TQVini& ini) {
    if (!mem)
        return false;
    // The start of the settings record, which the closing record points to. It is right only if no
    // copies are waiting, which writeColumns sees to.
    const int64_t where = mem->position();
    const std::string text = plat::encode8bit(ini.asText());
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    if (!writeFile(code::settings, std::string(), &bytes, std::string()))
        return false;
    buf.assign(headerSize, 0);
    buf[0] = mark;
    buf[1] = code::settingsPointer;
    putI32(buf.data() + 2, headerSize);
    putI32(buf.data() + 6, static_cast<int32_t>(where));
    buf[20] = mark;
    buf[21] = code::settingsPointer;
    buf[22] = mark;
    buf[23] = code::settingsPointer;
    put(buf);
    return streamOk();
}

// Brings the collection's settings up to date, then writes the attached files and, last, the
// settings with their pointer. A failure in either goes through failAll, so finish then returns
// false.
bool TwriteDra::writeColumns(TgobArray& collection) {
    if (abort || !mem)
        return false;
    setproc("writeColumns");
    err = "columns";
    // The settings record's place is read from the stream: the objects' copies go first.
    flushCopies();
    TQVini& ini = collection.getIni();
    if (collection.hasColumns() && collection.fcolumns->getcount() > 0)
        collection.fcolumns->saveToIni(ini);
    else
        ini.EraseSection("columns");
    setpercent(85);
    ini.writestring("settings", "version",
                    collection.version > 0 ? sixDecimals(collection.version) : "3");
    ini.writestring("settings", "highest id", std::to_string(collection.highestDataId));
    if (!collection.projectionDef.empty())
        ini.writestring("context", "projection", collection.projectionDef);
    // A value of 2 is expressed by the missing key; erasing it keeps an earlier setting from
    // surviving.
    const auto places = [&](const char* name, int32_t v) {
        if (v != 2)
            ini.writestring("settings", name, std::to_string(v));
        else
            ini.EraseValue("settings", name);
    };
    places("hectare dec places", collection.HaDecPlaces);
    places("area dec places", collection.areaDecPlaces);
    places("linear dec places", collection.linearDecPlaces);
    setpercent(90);
    if (collection.fileList) {
        const plat::TStringList& list = *collection.fileList;
        for (int k = 0; k < list.count(); ++k) {
            setpercent(static_cast<int32_t>(std::nearbyint(k * 100.0 / list.count())));
            const auto* image = dynamic_cast<const TfileImage*>(list.objects(k));
            if (!writeFile(code::drawingFile, list[k], nullptr, image ? image->name : list[k])) {
                failAll("cannot attach " + list[k]);
                return false;
            }
        }
    }
    err = "ini";
    if (!writeIni(ini)) {
        failAll(mem ? mem->error() : std::string());
        return false;
    }
    return true;
}

// Fills in the file header, closes the stream and hands over the layout for the next save. Calling
// it after a failure is allowed and returns false.
bool TwriteDra::finish() {
    if (abort || !mem) {
        if (mem)
            failAll("the drawing was not finished");
        return false;
    }
    err = "finish";
    flushCopies();
    // These 18 bytes cover positions 6 to 23: four box edges without the extra hundredth, then the
    // low 16 bits of the count, so 70000 objects are stored as 4464.
    uint8_t h[18];
    putI32(h, hundredths(x1));
    putI32(h + 4, hundredths(y1));
    putI32(h + 8, hundredths(x2));
    putI32(h + 12, hundredths(y2));
    putU16(h + 16, static_cast<uint32_t>(obcnt) & 0xFFFF);
    mem->setPos(6);
    mem->write(h, sizeof h);
    const bool ok = mem->close();
    if (!ok)
        log("TwriteDra error finish: " + mem->error());
    mem.reset();
    abort = !ok;
    // The new places reach layout just here, after the copying that reads previous has ended. They
    // count only for a file that was closed without error and whose identity can be read;
    // otherwise layout stays empty and the next save writes in full.
    if (layout) {
        layout->clear();
        if (ok) {
            layout->file = fname;
            layout->places.swap(newPlaces);
            const std::optional<plat::FileIdentity> onDisk = plat::fileIdentity(fname);
            if (onDisk)
                layout->identity = *onDisk;
            else
                layout->clear();
        }
        newPlaces.clear();
    }
    return ok;
}

// anystate switches off the state test in writeState, so the 0 passed as state has no effect.
bool TwriteDra::write(TgobArray& collection, const std::string& name) {
    anystate = true;
    const bool ok = writeState(collection, name, nullptr, 0);
    anystate = false;
    return ok;
}

bool TwriteDra::writeState(TgobArray& collection, const std::string& name, int32_t state) {
    return writeState(collection, name, nullptr, state);
}

// Saves the objects in the given state, from the index list or, without one, from the whole
// collection. Refused objects are deleted from the collection once the file is complete, so
// indexes held by a caller may change.
bool TwriteDra::writeState(TgobArray& collection, const std::string& name, const TiList* list,
                           int32_t state) {
    log("writedra: d1 " + name);
    setpercent(1);
    if (collection.projectionDef.empty() && !r_Dra::defaultProjectionDef.empty())
        collection.projectionDef = r_Dra::defaultProjectionDef;
    abort = false;
    rejected = 0;
    log("writedra: d2");
    plat::TStringList used;
    copied = 0;
    prevWhere.clear();
    prevNext = 0;
    if (prevFd >= 0)
        ::close(prevFd);
    prevFd = -1;
    // The old file is read through a descriptor of its own, opened before anything is written:
    // it must be the very file the previous save wrote, and stays readable once it is replaced.
    if (previous && previous->file == name && !previous->places.empty()) {
        prevFd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        // The identity is taken from the open descriptor, not from the path, so it describes the
        // very file the copies will be read from.
        if (prevFd >= 0 && plat::fileIdentityOf(prevFd) != previous->identity) {
            ::close(prevFd);
            prevFd = -1;
        }
    }
    // Closes the old file on the early return as well as at the end, when finish has already
    // flushed the last copies. It holds a reference, so prevFd is reset to -1 too.
    struct TcloseOld {
        int& fd;
        ~TcloseOld() {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    } closeOld{prevFd};
    if (!start(name))
        return false;
    log("writedra: d2a");
    bool anyRejected = false;
    const int32_t total = list ? static_cast<int32_t>(list->size()) : collection.getcount();
    for (int32_t k = 0; k < total && !abort; ++k) {
        setpercent(static_cast<int32_t>(std::nearbyint(k * 80.0 / total + 1)));
        const int32_t i = list ? (*list)[static_cast<std::size_t>(k)] : k;
        Tgob* gob = collection.getItem(i);
        if (!gob)
            continue;
        if ((!anystate && gob->state != state) || gob->xy.empty())
            continue;
        uint64_t sum = 0;
        // The sum is worked out when there is a layout to record or an old file to copy from. The
        // bounds are refreshed first because they are part of it.
        if ((layout || prevFd >= 0) && draWritable(*gob)) {
            gob->updateBounds(false);
            sum = draObjectSum(*gob);
        }
        pendingSum = sum;
        if (copyUnchanged(*gob, sum)) {
            // copied as it stands
        } else if (!writeGob(*gob)) {
            if (abort)
                break;
            // 64 marks the object for removal below; the save goes on with the next one.
            gob->state = 64;
            anyRejected = true;
            continue;
        }
        if (gob->microstyle.empty())
            continue;
        for (const TPoint& pair : gob->microstyle) {
            const bool symbolCode =
                (gob->fobtype == obPoint && pair.x == 8113) ||
                (gob->fobtype == obLine && (pair.x == 18113 || pair.x == 19113)) ||
                (gob->fobtype == obPolygon && (pair.x == 4113 || pair.x == 5113));
            // Only numbers from 1000000 up are looked up in the symbol library, so that the
            // drawing carries the definitions it uses.
            if (!symbolCode || pair.y < 1000000)
                continue;
            const std::string number = std::to_string(pair.y);
            // The tag holds the number, so a symbol used by many objects is stored once.
            bool known = false;
            for (int u = 0; u < used.count() && !known; ++u)
                known = used.tag(u) == pair.y;
            if (known)
                continue;
            TcustomSymbols& library = symbolLibrary();
            const int at = library.names.indexOf(number);
            // A number the library does not have is passed over. names and list are read with the
            // same index, hence the second bound.
            if (at >= 0 && at < library.list.count()) {
                const int added = used.add(library.list[at]);
                used.setTag(added, pair.y);
            }
        }
    }
    log(std::string("writedra: d3 ") + (abort ? "yes" : "no"));
    bool ok = false;
    if (!abort) {
        log(std::string("writedra: columns ") + (collection.hasColumns() ? "yes" : "no") + " ini " +
            (collection.fini ? "yes" : "no"));
        if (used.count() > 0 || collection.fini) {
            // Replaced where it stands, so that a drawing saved again keeps its settings in
            // the order they were.
            TQVini& ini = collection.getIni();
            if (used.count() > 0)
                ini.WriteSection("symbols", &used);
            else
                ini.EraseSection("symbols");
        }
        ok = writeColumns(collection);
        log("writedra: d4b");
        // finish stands first so that it runs whatever writeColumns returned.
        ok = finish() && ok;
        log("writedra: d4c");
        setpercent(93);
        log("writedra: d5");
    } else if (mem) {
        failAll("aborted");
    }
    log("writedra: d6");
    // Refused objects are removed only after a successful save; if the file failed, they stay in
    // the collection.
    if (ok && anyRejected) {
        // Runs from the end down, so that a removal does not shift the entries still to be
        // visited.
        for (int32_t i = collection.getcount() - 1; i >= 0; --i) {
            const Tgob* gob = collection.slot(i);
            if (gob && gob->state == 64) {
                collection.Delete(i);
                ++rejected;
            }
        }
    }
    setpercent(0);
    log("writedra: d7");
    log("writedra: d8");
    log("writedra: d9");
    return ok;
}

} // namespace qv
