#include "view/TgobMem.h"

#include "foundation/TQVini.h"
#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

static_assert(std::endian::native == std::endian::little,
              "the snapshot block is little-endian and written by copying values");

namespace {

constexpr std::size_t kHead = TgobMem::fheadsize;
constexpr std::size_t kRecord = TgobMem::recordSize;

// ---- writing

template <class T> void put(uint8_t* p, std::size_t at, T v) {
    std::memcpy(p + at, &v, sizeof v);
}

// A 32-bit byte count split over a 16-bit field and its high half elsewhere.
void putSplit(uint8_t* p, std::size_t low, std::size_t high, uint32_t v) {
    put<uint16_t>(p, low, static_cast<uint16_t>(v & 0xFFFFu));
    put<uint16_t>(p, high, static_cast<uint16_t>(v >> 16));
}

// ---- what the record's fixed fields leave out
//
// An object's identity (uid, data id) sits in two of the record's spare fields, flagged in
// another, and everything else it holds that the record has no field for follows its
// coordinates as tagged items; the collection's own settings follow the last object the same
// way. Each item is a tag byte, the payload's size (uint32) and the payload, so a reader steps
// over a tag it does not know; an item is written only when its value is not the default, so
// a plain object or collection has none. A block without them (written before they existed)
// reads as before: new data ids, defaults for the rest.

constexpr std::size_t kFlagsAt = 6;   // uint16: bit 0, uid and data id are kept
constexpr std::size_t kUidAt = 44;    // uint32
constexpr std::size_t kDataIdAt = 84; // uint32
constexpr uint16_t kIdentityKept = 1;

namespace objectTag {
constexpr uint8_t parentuid = 1;   // uint32
constexpr uint8_t z = 2;           // double
constexpr uint8_t justify = 3;     // int32 horizontal, int32 vertical, as stored
constexpr uint8_t stylePairs = 4;  // int32 count, count x (int32 code, int32 value)
constexpr uint8_t notes = 5;       // UTF-8 text
constexpr uint8_t category = 6;    // UTF-8 text
constexpr uint8_t symbol = 7;      // the symbol definition text, UTF-8
constexpr uint8_t attachments = 8; // int32 count, count x (text file, text name, int64 size)
} // namespace objectTag

namespace collectionTag {
constexpr uint8_t highestDataId = 1; // uint32
constexpr uint8_t version = 2;       // double
constexpr uint8_t decimals = 3;      // int32 hectares, int32 area, int32 length
constexpr uint8_t projection = 4;    // UTF-8 text
constexpr uint8_t settings = 5;      // the settings file's lines, UTF-8
constexpr uint8_t files = 6;         // as objectTag::attachments
} // namespace collectionTag

// Appends tagged items; texts inside a payload are a uint32 byte count and the UTF-8 bytes.
class TailWriter {
public:
    explicit TailWriter(std::vector<uint8_t>& out) : out_(out) {}
    void begin(uint8_t tag) {
        out_.push_back(tag);
        sizeAt_ = out_.size();
        out_.resize(out_.size() + 4);
    }
    void end() {
        const std::size_t n = out_.size() - sizeAt_ - 4;
        if (n > std::numeric_limits<uint32_t>::max())
            throw std::length_error("TgobMem: an item of more than 4 GiB");
        const auto v = static_cast<uint32_t>(n);
        std::memcpy(out_.data() + sizeAt_, &v, 4);
    }
    template <class T> void value(T v) {
        const std::size_t at = out_.size();
        out_.resize(at + sizeof v);
        std::memcpy(out_.data() + at, &v, sizeof v);
    }
    void text(const std::string& s) {
        if (s.size() > std::numeric_limits<uint32_t>::max())
            throw std::length_error("TgobMem: a text of more than 4 GiB");
        value<uint32_t>(static_cast<uint32_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    template <class T> void item(uint8_t tag, T v) {
        begin(tag);
        value(v);
        end();
    }
    void textItem(uint8_t tag, const std::string& s) {
        begin(tag);
        out_.insert(out_.end(), s.begin(), s.end());
        end();
    }
    // A list of attached files: their content files, stored names and sizes.
    void files(uint8_t tag, const plat::TStringList& list) {
        begin(tag);
        value<int32_t>(list.count());
        for (int i = 0; i < list.count(); ++i) {
            const auto* image = dynamic_cast<const TfileImage*>(list.objects(i));
            text(list[i]);
            text(image ? image->name : list[i]);
            value<int64_t>(image ? image->size : 0);
        }
        end();
    }

private:
    std::vector<uint8_t>& out_;
    std::size_t sizeAt_ = 0;
};

void objectTail(const Tgob& gob, std::vector<uint8_t>& out) {
    out.clear();
    TailWriter w(out);
    if (gob.parentuid != 0)
        w.item<uint32_t>(objectTag::parentuid, gob.parentuid);
    if (gob.z != 0)
        w.item<double>(objectTag::z, gob.z);
    if (gob.fHjustify != 6 || gob.fVjustify != 6) {
        w.begin(objectTag::justify);
        w.value<int32_t>(gob.fHjustify);
        w.value<int32_t>(gob.fVjustify);
        w.end();
    }
    if (!gob.microstyle.empty()) {
        w.begin(objectTag::stylePairs);
        w.value<int32_t>(static_cast<int32_t>(gob.microstyle.size()));
        for (const TPoint& pair : gob.microstyle) {
            w.value<int32_t>(pair.x);
            w.value<int32_t>(pair.y);
        }
        w.end();
    }
    if (!gob.notes.empty())
        w.textItem(objectTag::notes, gob.notes);
    if (!gob.category.empty())
        w.textItem(objectTag::category, gob.category);
    if (gob.symbolElements && gob.symbolElements->getcount() > 0)
        w.textItem(objectTag::symbol, gob.symbolElements->getdef());
    if (gob.attachments && gob.attachments->count() > 0)
        w.files(objectTag::attachments, *gob.attachments);
}

void collectionTail(const TgobArray& g, std::vector<uint8_t>& out) {
    out.clear();
    TailWriter w(out);
    if (g.highestDataId != 0)
        w.item<uint32_t>(collectionTag::highestDataId, g.highestDataId);
    if (g.version != 3.0)
        w.item<double>(collectionTag::version, g.version);
    if (g.HaDecPlaces != 2 || g.areaDecPlaces != 2 || g.linearDecPlaces != 2) {
        w.begin(collectionTag::decimals);
        w.value<int32_t>(g.HaDecPlaces);
        w.value<int32_t>(g.areaDecPlaces);
        w.value<int32_t>(g.linearDecPlaces);
        w.end();
    }
    if (!g.projectionDef.empty())
        w.textItem(collectionTag::projection, g.projectionDef);
    if (g.fini && g.fini->sectionCount() > 0)
        w.textItem(collectionTag::settings, g.fini->asText());
    if (g.fileList && g.fileList->count() > 0)
        w.files(collectionTag::files, *g.fileList);
}

bool isLinear(int32_t t) {
    return t == obLine || t == obMultipoint || t == obText;
}

int64_t coordinateBytes(const Tgob& gob) {
    const int32_t t = gob.fobtype;
    if (isLinear(t))
        return 4 + (gob.xy.empty() ? 0 : 16 * static_cast<int64_t>(gob.xy[0].size()));
    if (t == obPolygon || t == obMultiline) {
        int64_t n = 4;
        for (const Txyvalues& part : gob.xy)
            n += 4 + 16 * static_cast<int64_t>(part.size());
        return n;
    }
    if (t == obMultipolygon) {
        int64_t n = 4;
        for (const TpolyXyValues& polygon : gob.polyxy) {
            n += 4;
            for (const Txyvalues& ring : polygon)
                n += 4 + 16 * static_cast<int64_t>(ring.size());
        }
        return n;
    }
    return 0;
}

std::size_t putCount(uint8_t* p, std::size_t at, std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("TgobMem: more vertices or parts than a 32-bit count holds");
    put<int32_t>(p, at, static_cast<int32_t>(n));
    return at + 4;
}

std::size_t putVertices(uint8_t* p, std::size_t at, const Txyvalues& v) {
    at = putCount(p, at, v.size());
    for (const xyrec& r : v) {
        put<double>(p, at, r.x);
        put<double>(p, at + 8, r.y);
        at += 16;
    }
    return at;
}

// UTF-16 code units of a UTF-8 text, counted without converting it.
std::size_t utf16Units(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size();)
        n += plat::decodeAt(s, pos) >= 0x10000 ? 2u : 1u;
    return n;
}

// Writes the text as UTF-16LE code units; returns the offset after them.
std::size_t putUtf16(uint8_t* p, std::size_t at, const std::string& s) {
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = plat::decodeAt(s, pos);
        if (c >= 0x10000) {
            put<uint16_t>(p, at, static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            put<uint16_t>(p, at + 2, static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            at += 4;
        } else {
            put<uint16_t>(p, at, static_cast<uint16_t>(c));
            at += 2;
        }
    }
    return at;
}

std::string linesText(const plat::TStringList& list) {
    std::string text;
    for (int i = 0; i < list.count(); ++i) {
        text += list[i];
        text += "\r\n";
    }
    return plat::encode8bit(text);
}

// Attribute values are kept one to a line, so the line breaks inside a value are written as
// escapes (and the escape character itself too): a value that spans lines would otherwise shift
// every value after it into the wrong column.
constexpr char kEscape = '\x01';

std::string escapedValue(std::string_view v) {
    if (v.find_first_of("\r\n\x01") == std::string_view::npos)
        return std::string(v);
    std::string out;
    out.reserve(v.size() + 4);
    for (const char c : v) {
        if (c == '\r' || c == '\n' || c == kEscape) {
            out += kEscape;
            out += c == '\r' ? 'r' : c == '\n' ? 'n' : 'e';
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescapedValue(std::string_view v) {
    if (v.find(kEscape) == std::string_view::npos)
        return std::string(v);
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != kEscape || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char k = v[++i];
        out += k == 'r' ? '\r' : k == 'n' ? '\n' : k == 'e' ? kEscape : k;
    }
    return out;
}

std::string valuesText(const TgobValues& values) {
    plat::TStringList lines;
    for (int i = 0; i < values.count(); ++i)
        lines.add(escapedValue(values[i]));
    return linesText(lines);
}

// ---- reading

// A bounded cursor: every read checks the bytes that are left.
class Reader {
public:
    Reader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    [[nodiscard]] std::size_t left() const { return n_ - at_; }
    [[nodiscard]] std::size_t pos() const { return at_; }
    template <class T> bool get(T& v) {
        if (left() < sizeof v)
            return false;
        std::memcpy(&v, p_ + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool bytes(std::size_t n, const uint8_t*& out) {
        if (left() < n)
            return false;
        out = p_ + at_;
        at_ += n;
        return true;
    }
    // A count of items of `itemBytes` each that the bytes left can hold.
    bool count(std::size_t itemBytes, std::size_t& n) {
        int32_t c = 0;
        if (!get(c) || c < 0 || static_cast<std::size_t>(c) > left() / itemBytes)
            return false;
        n = static_cast<std::size_t>(c);
        return true;
    }
    // A run of vertices into `v`, which keeps its capacity.
    bool vertices(Txyvalues& v) {
        std::size_t n = 0;
        if (!count(16, n))
            return false;
        if (v.capacity() > 4 * n + 64)
            v = Txyvalues(); // memory a reused list brought along, far beyond this run
        v.resize(n);
        if (n > 0)
            std::memcpy(v.data(), p_ + at_, 16 * n);
        at_ += 16 * n;
        return true;
    }

private:
    const uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

// Walks tagged items to the reader's end, handing each tag and a reader of its payload to
// `take`; false when an item passes the end or `take` refuses its payload.
template <class Take> bool readItems(Reader& r, Take take) {
    while (r.left() > 0) {
        uint8_t tag = 0;
        uint32_t n = 0;
        const uint8_t* payload = nullptr;
        if (!r.get(tag) || !r.get(n) || !r.bytes(n, payload))
            return false;
        Reader item(payload, n);
        if (!take(tag, item))
            return false;
    }
    return true;
}

bool readText(Reader& r, std::string& out) {
    uint32_t n = 0;
    const uint8_t* p = nullptr;
    if (!r.get(n) || !r.bytes(n, p))
        return false;
    out.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

std::string restText(Reader& r) {
    const uint8_t* p = nullptr;
    const std::size_t n = r.left();
    (void)r.bytes(n, p);
    return std::string(reinterpret_cast<const char*>(p), n);
}

// A list of attached files into `list` (when given). Entries whose content file is gone (a
// snapshot read after the temporary folder was emptied) are left out: a drawing cannot carry
// them, and the writer would refuse the whole drawing for want of them. `List` is an owning
// pointer to a string list, or an object's attachments.
template <class List> bool readFiles(Reader& r, List* list) {
    std::size_t n = 0;
    if (!r.count(16, n))
        return false;
    for (std::size_t k = 0; k < n; ++k) {
        std::string file;
        std::string name;
        int64_t size = 0;
        if (!readText(r, file) || !readText(r, name) || !r.get(size))
            return false;
        if (!list)
            continue;
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            continue;
        if (!*list)
            *list = std::make_unique<plat::TStringList>();
        (*list)->addObject(file, new TfileImage(name, size));
    }
    return r.left() == 0;
}

// Reads one value into `to` (when given); false when the payload is too short.
template <class T> bool take(Reader& r, T* to) {
    T v{};
    if (!r.get(v))
        return false;
    if (to)
        *to = v;
    return true;
}

// Likewise into a field kept in one of the object's records.
template <class Tag> bool take(Reader& r, TgobRareField<Tag>* to) {
    typename Tag::type v{};
    if (!r.get(v))
        return false;
    if (to)
        *to = v;
    return true;
}

// An object's items into the object, or with none only checked.
bool readObjectItems(Reader& r, Tgob* gob) {
    return readItems(r, [gob](uint8_t tag, Reader& item) {
        switch (tag) {
        case objectTag::parentuid:
            return take(item, gob ? &gob->parentuid : nullptr) && item.left() == 0;
        case objectTag::z:
            return take(item, gob ? &gob->z : nullptr) && item.left() == 0;
        case objectTag::justify:
            return take(item, gob ? &gob->fHjustify : nullptr) &&
                   take(item, gob ? &gob->fVjustify : nullptr) && item.left() == 0;
        case objectTag::stylePairs: {
            std::size_t n = 0;
            if (!item.count(8, n))
                return false;
            if (gob)
                gob->microstyle.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                TPoint pair{};
                (void)take(item, &pair.x);
                (void)take(item, &pair.y);
                if (gob)
                    gob->microstyle[k] = pair;
            }
            return item.left() == 0;
        }
        case objectTag::notes:
            if (gob)
                gob->notes = restText(item);
            return true;
        case objectTag::category:
            if (gob)
                gob->category = restText(item);
            return true;
        case objectTag::symbol:
            if (gob) {
                auto se = std::make_shared<TsymbolElements>();
                se->setdef(restText(item));
                gob->symbolElements = std::move(se);
            }
            return true;
        case objectTag::attachments:
            return readFiles(item, gob ? &gob->attachments : nullptr);
        default:
            return true; // a later kind of item
        }
    });
}

// The collection's items into the collection, or with none only checked. What the items do not
// name takes its default.
bool readCollectionItems(Reader& r, TgobArray* g) {
    if (g) {
        g->HaDecPlaces = g->areaDecPlaces = g->linearDecPlaces = 2;
        g->version = 3.0;
        g->projectionDef.clear();
    }
    return readItems(r, [g](uint8_t tag, Reader& item) {
        switch (tag) {
        case collectionTag::highestDataId: {
            uint32_t v = 0;
            if (!take(item, &v) || item.left() != 0)
                return false;
            if (g)
                g->highestDataId = std::max(g->highestDataId, v);
            return true;
        }
        case collectionTag::version:
            return take(item, g ? &g->version : nullptr) && item.left() == 0;
        case collectionTag::decimals:
            return take(item, g ? &g->HaDecPlaces : nullptr) &&
                   take(item, g ? &g->areaDecPlaces : nullptr) &&
                   take(item, g ? &g->linearDecPlaces : nullptr) && item.left() == 0;
        case collectionTag::projection:
            if (g)
                g->projectionDef = restText(item);
            return true;
        case collectionTag::settings:
            if (g) {
                plat::TStringList lines;
                lines.setText(restText(item));
                g->fini = std::make_unique<TQVini>(lines);
            }
            return true;
        case collectionTag::files:
            return readFiles(item, g ? &g->fileList : nullptr);
        default:
            return true;
        }
    });
}

static_assert(sizeof(xyrec) == 16 && std::is_trivially_copyable_v<xyrec>,
              "vertices are copied from the block as they lie");

template <class T> T at(const uint8_t* p, std::size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

uint32_t split(const uint8_t* p, std::size_t low, std::size_t high) {
    return static_cast<uint32_t>(at<uint16_t>(p, low)) |
           (static_cast<uint32_t>(at<uint16_t>(p, high)) << 16);
}

std::string utf16Text(const uint8_t* p, std::size_t bytes) {
    if (bytes == 0)
        return {};
    // The units may sit at any byte offset, so they are copied out first, into a buffer that
    // is reused rather than made for every text.
    thread_local std::u16string units;
    units.resize(bytes / 2);
    std::memcpy(units.data(), p, bytes);
    return plat::fromUtf16(units);
}

bool boxesMeet(double ax1, double ay1, double ax2, double ay2, const TgobMemBox& b) {
    const double bx1 = std::min(b.left, b.right), bx2 = std::max(b.left, b.right);
    const double by1 = std::min(b.top, b.bottom), by2 = std::max(b.top, b.bottom);
    return ax1 <= bx2 && ax2 >= bx1 && ay1 <= by2 && ay2 >= by1;
}

// Makes a used object exactly what a new one is, keeping only the memory of its vertex lists:
// the object is ended and made again in place, so every field comes back as the constructor
// sets it, with no list of fields to keep up, and whoever watches for freed objects hears of
// this one as of a freed one. The lists' old vertices are all overwritten by the decoding.
std::unique_ptr<Tgob> renewed(std::unique_ptr<Tgob> used) {
    TpolyXyValues xy = std::move(used->xy);
    TpolyPolyXYvalues polyxy = used->polyxy.take();
    Tgob* gob = used.release();
    gob->~Tgob();
    try {
        ::new (static_cast<void*>(gob)) Tgob();
    } catch (...) {
        Tgob::operator delete(gob, sizeof(Tgob)); // the storage of an object ended above
        throw;
    }
    std::unique_ptr<Tgob> fresh(gob);
    fresh->xy = std::move(xy);
    fresh->polyxy = std::move(polyxy);
    return fresh;
}

// Decodes one object block (record first) into `gob`, or with no object only checks that the
// block holds together; `owner` (may be null) gives the object its collection before its type
// is set, so points, lines and polygons take a data id from it.
bool decodeObject(const uint8_t* p, std::size_t size, Tgob* target, TgobArray* owner,
                  uint32_t slot) {
    if (size < kRecord || at<int32_t>(p, 0) != static_cast<int64_t>(size))
        return false;
    const uint32_t attrSize = at<uint32_t>(p, 132);
    const uint32_t captionSize = split(p, 136, 140);
    const uint32_t idSize = split(p, 138, 142);
    if ((captionSize | idSize) & 1u)
        return false;
    Reader r(p + kRecord, size - kRecord);
    const uint8_t* attr = nullptr;
    const uint8_t* caption = nullptr;
    const uint8_t* id = nullptr;
    if (!r.bytes(attrSize, attr) || !r.bytes(captionSize, caption) || !r.bytes(idSize, id))
        return false;

    const int32_t type = at<uint16_t>(p, 4);
    if (type == obPoint && !target)
        return readObjectItems(r, nullptr);
    // The geometry goes straight into the object's own lists, whose memory a reused object
    // brings along; when only checking, the vertices are stepped over.
    Txyvalues scratch;
    TpolyXyValues noParts;
    TpolyPolyXYvalues noPolygons;
    TpolyXyValues& parts = target ? target->xy : noParts;
    if (target && type != obMultipolygon)
        target->polyxy.clear();
    TpolyPolyXYvalues& polygons =
        target && type == obMultipolygon ? target->polyxy.list() : noPolygons;
    const auto vertices = [&r, target](Txyvalues& v) {
        if (target)
            return r.vertices(v);
        std::size_t n = 0;
        const uint8_t* skipped = nullptr;
        return r.count(16, n) && r.bytes(16 * n, skipped);
    };
    if (type == obPoint) {
        parts.resize(1);
        parts[0].resize(1); // the vertex is the record's box, set below
    } else if (isLinear(type)) {
        if (target)
            parts.resize(1);
        if (!vertices(target ? parts[0] : scratch))
            return false;
        if (target && parts[0].empty())
            parts.clear();
    } else if (type == obPolygon || type == obMultiline) {
        std::size_t n = 0;
        if (!r.count(4, n))
            return false;
        if (target)
            parts.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            if (!vertices(target ? parts[k] : scratch))
                return false;
    } else {
        parts.clear();
        if (type == obMultipolygon) {
            std::size_t n = 0;
            if (!r.count(4, n))
                return false;
            if (target)
                polygons.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                std::size_t rings = 0;
                if (!r.count(4, rings))
                    return false;
                if (target)
                    polygons[k].resize(rings);
                for (std::size_t j = 0; j < rings; ++j)
                    if (!vertices(target ? polygons[k][j] : scratch))
                        return false;
            }
        }
    }
    if (!target)
        return readObjectItems(r, nullptr);

    Tgob& gob = *target;
    gob.g = owner;
    gob.index = slot;
    if ((at<uint16_t>(p, kFlagsAt) & kIdentityKept) != 0) {
        gob.uid = at<uint32_t>(p, kUidAt);
        gob.dataid = at<uint32_t>(p, kDataIdAt);
        gob.fobtype = type;
    } else {
        gob.setType(type);
    }
    gob.x1 = at<double>(p, 8);
    gob.y2 = at<double>(p, 16);
    gob.x2 = at<double>(p, 24);
    gob.y1 = at<double>(p, 32);
    gob.styleNumber = at<int32_t>(p, 40);
    gob.textheight = at<double>(p, 48);
    gob.textrotation = at<double>(p, 56);
    gob.labelRotation = at<double>(p, 64);
    gob.labelFactor = at<double>(p, 72);
    gob.labelJustify = static_cast<int32_t>(at<uint32_t>(p, 80));
    gob.labelx = at<double>(p, 88);
    gob.labely = at<double>(p, 96);
    gob.tipx = at<double>(p, 104);
    gob.tipy = at<double>(p, 112);
    gob.tipType = at<int32_t>(p, 120);
    gob.justifyFlags = static_cast<int32_t>(at<uint32_t>(p, 124));
    gob.symbolMultiply = at<int32_t>(p, 128);
    if (attrSize > 0) {
        TgobValues& values = gob.getDataList();
        values.setText(
            plat::decode8bit(std::string_view(reinterpret_cast<const char*>(attr), attrSize)));
        for (int i = 0; i < values.count(); ++i)
            if (values[i].find(kEscape) != std::string::npos)
                values.setString(i, unescapedValue(values[i]));
    } else if (gob.fdataList)
        gob.fdataList->clear();
    gob.fcaption = utf16Text(caption, captionSize);
    gob.fid = utf16Text(id, idSize);
    if (type == obPoint)
        gob.xy[0][0] = xyrec{gob.x1, gob.y1};
    // The items were checked by the first pass.
    return readObjectItems(r, &gob);
}

} // namespace

TgobMem::TgobMem() : fgob(std::make_unique<Tgob>()) {}

TgobMem::~TgobMem() = default;

void TgobMem::saveToMem(TgobArray& g, std::vector<uint8_t>& mem) {
    const int32_t n = g.getcount();
    std::string columnText;
    if (g.hasColumns()) {
        plat::TStringList lines;
        g.getColumns().savetoList(lines);
        columnText = linesText(lines);
    }
    const auto tooBig = [] {
        throw std::length_error("TgobMem: the collection's block would pass 2 GiB");
    };
    constexpr std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    if (columnText.size() > limit - kHead)
        tooBig();
    fcolumnsSize = static_cast<int32_t>(columnText.size());
    fstart = static_cast<int32_t>(kHead) + fcolumnsSize;

    // One pass over the objects: each block is composed in a small buffer that stays in the
    // cache and appended, so the large block is written once and never cleared first, and each
    // object is visited once.
    mem.clear();
    const std::size_t guess =
        kHead + columnText.size() + static_cast<std::size_t>(n) * (kRecord + 96);
    if (mem.capacity() < guess)
        mem.reserve(std::min(guess, limit));
    mem.resize(kHead + columnText.size(), 0);
    if (!columnText.empty())
        std::memcpy(mem.data() + kHead, columnText.data(), columnText.size());
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Tgob* gob = g.slot(i);
        if (!gob)
            continue;
        composeObject(*gob);
        if (fblock.size() > limit - mem.size())
            tooBig();
        mem.insert(mem.end(), fblock.begin(), fblock.end());
        ++written;
    }
    collectionTail(g, ftail);
    if (ftail.size() > limit - mem.size())
        tooBig();
    mem.insert(mem.end(), ftail.begin(), ftail.end());

    uint8_t* p = mem.data();
    put<int32_t>(p, 0, static_cast<int32_t>(mem.size()));
    put<uint16_t>(p, 4, 1);
    put<double>(p, 8, g.x1);
    put<double>(p, 16, g.y2);
    put<double>(p, 24, g.x2);
    put<double>(p, 32, g.y1);
    put<int32_t>(p, 40, written);
    putSplit(p, 44, 46, static_cast<uint32_t>(columnText.size()));
}

void TgobMem::composeObject(const Tgob& gob) {
    fattr.clear();
    if (gob.fdataList && !gob.fdataList->empty())
        fattr = valuesText(*gob.fdataList);
    const std::size_t captionUnits = utf16Units(gob.fcaption);
    const std::size_t idUnits = utf16Units(gob.fid);
    objectTail(gob, ftail);
    const int64_t size = static_cast<int64_t>(kRecord + fattr.size() + ftail.size()) +
                         2 * static_cast<int64_t>(captionUnits + idUnits) + coordinateBytes(gob);
    if (size > std::numeric_limits<int32_t>::max())
        throw std::length_error("TgobMem: the collection's block would pass 2 GiB");
    fblock.assign(static_cast<std::size_t>(size), 0);
    uint8_t* o = fblock.data();
    double bx1 = gob.x1, by1 = gob.y1, bx2 = gob.x2, by2 = gob.y2;
    if (gob.fobtype == obPoint && !gob.xy.empty() && !gob.xy[0].empty()) {
        // The reader takes a point's vertex from its box.
        bx1 = bx2 = gob.xy[0][0].x;
        by1 = by2 = gob.xy[0][0].y;
    }
    put<int32_t>(o, 0, static_cast<int32_t>(size));
    put<uint16_t>(o, 4, static_cast<uint16_t>(gob.fobtype));
    put<uint16_t>(o, kFlagsAt, kIdentityKept);
    put<uint32_t>(o, kUidAt, gob.uid);
    put<uint32_t>(o, kDataIdAt, gob.dataid);
    put<double>(o, 8, bx1);
    put<double>(o, 16, by2);
    put<double>(o, 24, bx2);
    put<double>(o, 32, by1);
    put<int32_t>(o, 40, gob.styleNumber);
    put<double>(o, 48, gob.textheight);
    put<double>(o, 56, gob.textrotation);
    put<double>(o, 64, gob.labelRotation);
    put<double>(o, 72, gob.labelFactor);
    put<uint32_t>(o, 80, static_cast<uint32_t>(gob.labelJustify));
    put<double>(o, 88, gob.labelx);
    put<double>(o, 96, gob.labely);
    put<double>(o, 104, gob.tipx);
    put<double>(o, 112, gob.tipy);
    put<int32_t>(o, 120, gob.tipType);
    put<uint32_t>(o, 124, static_cast<uint32_t>(gob.justifyFlags));
    put<int32_t>(o, 128, gob.symbolMultiply);
    put<uint32_t>(o, 132, static_cast<uint32_t>(fattr.size()));
    putSplit(o, 136, 140, static_cast<uint32_t>(2 * captionUnits));
    putSplit(o, 138, 142, static_cast<uint32_t>(2 * idUnits));
    std::size_t k = kRecord;
    if (!fattr.empty())
        std::memcpy(o + k, fattr.data(), fattr.size());
    k += fattr.size();
    k = putUtf16(o, k, gob.fcaption);
    k = putUtf16(o, k, gob.fid);
    const int32_t t = gob.fobtype;
    if (isLinear(t)) {
        k = gob.xy.empty() ? putCount(o, k, 0) : putVertices(o, k, gob.xy[0]);
    } else if (t == obPolygon || t == obMultiline) {
        k = putCount(o, k, gob.xy.size());
        for (const Txyvalues& part : gob.xy)
            k = putVertices(o, k, part);
    } else if (t == obMultipolygon) {
        k = putCount(o, k, gob.polyxy.size());
        for (const TpolyXyValues& polygon : gob.polyxy) {
            k = putCount(o, k, polygon.size());
            for (const Txyvalues& ring : polygon)
                k = putVertices(o, k, ring);
        }
    }
    if (!ftail.empty())
        std::memcpy(o + k, ftail.data(), ftail.size());
}

bool TgobMem::loadFromMem(TgobArray& g, const std::vector<uint8_t>& mem) {
    return loadFromMem(g, mem.data(), mem.size(), nullptr, nullptr);
}

bool TgobMem::loadFromMem(TgobArray& g, const std::bitset<256>& types,
                          const std::vector<uint8_t>& mem) {
    return loadFromMem(g, mem.data(), mem.size(), types.any() ? &types : nullptr, nullptr);
}

bool TgobMem::loadFromMem(TgobArray& g, const std::vector<uint8_t>& mem, const TgobMemBox& box) {
    return loadFromMem(g, mem.data(), mem.size(), nullptr, box.left == box.right ? nullptr : &box);
}

bool TgobMem::loadFromMem(TgobArray& g, const uint8_t* data, std::size_t size,
                          const std::bitset<256>* types, const TgobMemBox* box) {
    lastError.clear();
    const auto fail = [this](const std::string& why) {
        lastError = why;
        return false;
    };
    if (!data || size < kHead)
        return fail("the block is shorter than its header");
    const int32_t total = at<int32_t>(data, 0);
    if (total < static_cast<int32_t>(kHead) || static_cast<std::size_t>(total) > size)
        return fail("the block's size does not match its bytes");
    const double left = at<double>(data, 8), top = at<double>(data, 16);
    const double right = at<double>(data, 24), bottom = at<double>(data, 32);
    const int32_t count = at<int32_t>(data, 40);
    const uint32_t columnSize = split(data, 44, 46);
    Reader r(data + kHead, static_cast<std::size_t>(total) - kHead);
    const uint8_t* columnText = nullptr;
    if (!r.bytes(columnSize, columnText))
        return fail("the column block passes the block's end");
    if (count < 0 || static_cast<std::size_t>(count) > r.left() / kRecord)
        return fail("the object count passes the block's end");
    if (box && !boxesMeet(left, bottom, right, top, *box)) {
        g.clear();
        return false;
    }

    // The first pass checks every object block and builds nothing, so a damaged block leaves
    // the target as it was; the second decodes straight into the target, whose old objects are
    // freed first so that their memory serves the new ones.
    const Reader objectsStart = r;
    const auto nextObject = [&](int32_t i, const uint8_t*& rec, std::size_t& objectSize) {
        int32_t stated = 0;
        if (r.left() >= kRecord)
            stated = at<int32_t>(data + kHead, r.pos());
        objectSize = static_cast<std::size_t>(std::max(stated, 0));
        if (stated < static_cast<int32_t>(kRecord) || !r.bytes(objectSize, rec)) {
            lastError = "object " + std::to_string(i) + " passes the block's end";
            return false;
        }
        return true;
    };
    const auto wanted = [&](const uint8_t* rec) {
        const int32_t type = at<uint16_t>(rec, 4);
        if (types && (type > 255 || !types->test(static_cast<std::size_t>(type))))
            return false;
        return !box || boxesMeet(at<double>(rec, 8), at<double>(rec, 32), at<double>(rec, 24),
                                 at<double>(rec, 16), *box);
    };
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rec = nullptr;
        std::size_t objectSize = 0;
        if (!nextObject(i, rec, objectSize))
            return false;
        if (!wanted(rec))
            continue;
        if (!decodeObject(rec, objectSize, nullptr, nullptr, 0))
            return fail("object " + std::to_string(i) + " does not hold together");
        ++kept;
    }

    // The collection's own items follow the last object.
    const Reader collectionItems = r;
    {
        Reader check = collectionItems;
        if (!readCollectionItems(check, nullptr))
            return fail("the collection's settings pass the block's end");
    }

    TgobArray fresh;
    if (columnSize > 0)
        getColumns(columnText, columnSize, fresh.getColumns());

    // The whole block holds together: replace the content. An owning collection's objects are
    // taken out first and serve the new content in slot order: reusing them and the memory of
    // their vertex lists spares a free and an allocation per object, and walks memory in the
    // order the objects were made rather than through the allocator's lists of freed blocks.
    std::vector<std::unique_ptr<Tgob>> spare;
    if (g.owned) {
        spare.reserve(static_cast<std::size_t>(g.getcount()));
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (Tgob* old = g.slot(i)) {
                g.putSlot(i, nullptr);
                spare.emplace_back(old);
            }
    }
    const uint32_t highestDataId = g.highestDataId;
    g.clear();
    g.highestDataId = highestDataId;
    g.fcolumns = std::move(fresh.fcolumns);
    {
        Reader items = collectionItems;
        readCollectionItems(items, &g);
    }
    g.setlengthOfArray(kept);
    r = objectsStart;
    int32_t slot = 0;
    std::size_t reused = 0;
    for (int32_t i = 0; i < count && slot < kept; ++i) {
        const uint8_t* rec = nullptr;
        std::size_t objectSize = 0;
        nextObject(i, rec, objectSize);
        if (!wanted(rec))
            continue;
        std::unique_ptr<Tgob> gob;
        if (reused < spare.size()) {
            gob = renewed(std::move(spare[reused++]));
        } else {
            gob = std::make_unique<Tgob>();
        }
        decodeObject(rec, objectSize, gob.get(), &g, static_cast<uint32_t>(slot));
        // Data ids handed out later stay above every kept one.
        g.highestDataId = std::max(g.highestDataId, gob->dataid);
        g.putSlot(slot++, gob.release());
    }
    if (static_cast<int32_t>(g.getcount()) < count) {
        g.updateBounds();
    } else {
        g.x1 = left;
        g.y2 = top;
        g.x2 = right;
        g.y1 = bottom;
    }
    return g.getcount() > 0;
}

bool TgobMem::getColumns(Tcolumns& columns, const std::vector<uint8_t>& mem) {
    if (mem.size() < kHead)
        return false;
    const uint32_t columnSize = split(mem.data(), 44, 46);
    if (columnSize == 0 || columnSize > mem.size() - kHead)
        return false;
    return getColumns(mem.data() + kHead, columnSize, columns);
}

bool TgobMem::getColumns(const void* data, std::size_t size, Tcolumns& columns) {
    if (size == 0 || !data)
        return false;
    plat::TStringList lines;
    lines.setText(plat::decode8bit(std::string_view(static_cast<const char*>(data), size)));
    columns.LoadFromList(&lines);
    return true;
}

const std::vector<uint8_t>& TgobMem::objectBlock(const Tgob& gob) {
    composeObject(gob);
    return fblock;
}

bool TgobMem::objectHoldsTogether(const uint8_t* data, std::size_t size) {
    return data && decodeObject(data, size, nullptr, nullptr, 0);
}

std::unique_ptr<Tgob> TgobMem::newObject(const uint8_t* data, std::size_t size, TgobArray& owner,
                                         int32_t slot) {
    auto gob = std::make_unique<Tgob>();
    if (!data || !decodeObject(data, size, gob.get(), &owner, static_cast<uint32_t>(slot)))
        return nullptr;
    owner.highestDataId = std::max(owner.highestDataId, gob->dataid);
    return gob;
}

void TgobMem::collectionPart(TgobArray& g, std::vector<uint8_t>& out) {
    std::string columnText;
    if (g.hasColumns()) {
        plat::TStringList lines;
        g.getColumns().savetoList(lines);
        columnText = linesText(lines);
    }
    if (columnText.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("TgobMem: a column text of more than 4 GiB");
    collectionTail(g, ftail);
    out.resize(4 + columnText.size() + ftail.size());
    put<uint32_t>(out.data(), 0, static_cast<uint32_t>(columnText.size()));
    if (!columnText.empty())
        std::memcpy(out.data() + 4, columnText.data(), columnText.size());
    if (!ftail.empty())
        std::memcpy(out.data() + 4 + columnText.size(), ftail.data(), ftail.size());
}

namespace {

// A collection part split into its column text and its items; false when it does not hold
// together.
bool splitPart(const uint8_t* data, std::size_t size, const uint8_t*& columns,
               std::size_t& columnSize, Reader& items) {
    Reader r(data, size);
    uint32_t n = 0;
    if (!data || !r.get(n) || !r.bytes(n, columns))
        return false;
    columnSize = n;
    items = Reader(data + 4 + n, size - 4 - n);
    Reader check = items;
    return readCollectionItems(check, nullptr);
}

} // namespace

bool TgobMem::collectionPartHoldsTogether(const uint8_t* data, std::size_t size) {
    const uint8_t* columns = nullptr;
    std::size_t columnSize = 0;
    Reader items(nullptr, 0);
    return splitPart(data, size, columns, columnSize, items);
}

namespace {

// A part's items other than the highest data id, each as its tag and payload, and that id (0
// when the part names none); false when the part does not hold together.
bool itemsBesideCounter(const uint8_t* data, std::size_t size, const uint8_t*& columns,
                        std::size_t& columnSize,
                        std::vector<std::pair<uint8_t, std::string_view>>& items,
                        uint32_t& counter) {
    Reader r(nullptr, 0);
    if (!splitPart(data, size, columns, columnSize, r))
        return false;
    items.clear();
    counter = 0;
    return readItems(r, [&](uint8_t tag, Reader& item) {
        const std::size_t n = item.left();
        const uint8_t* p = nullptr;
        if (!item.bytes(n, p))
            return false;
        if (tag == collectionTag::highestDataId && n == sizeof counter)
            std::memcpy(&counter, p, sizeof counter);
        else
            items.emplace_back(tag, std::string_view(reinterpret_cast<const char*>(p), n));
        return true;
    });
}

} // namespace

bool TgobMem::partsDifferInCounterOnly(const uint8_t* a, std::size_t aSize, const uint8_t* b,
                                       std::size_t bSize, uint32_t& counter) {
    const uint8_t* aColumns = nullptr;
    const uint8_t* bColumns = nullptr;
    std::size_t aColumnSize = 0;
    std::size_t bColumnSize = 0;
    std::vector<std::pair<uint8_t, std::string_view>> aItems;
    std::vector<std::pair<uint8_t, std::string_view>> bItems;
    uint32_t aCounter = 0;
    return itemsBesideCounter(a, aSize, aColumns, aColumnSize, aItems, aCounter) &&
           itemsBesideCounter(b, bSize, bColumns, bColumnSize, bItems, counter) &&
           aColumnSize == bColumnSize &&
           (aColumnSize == 0 || std::memcmp(aColumns, bColumns, aColumnSize) == 0) &&
           aItems == bItems;
}

void TgobMem::setCollectionPart(TgobArray& g, const uint8_t* data, std::size_t size) {
    const uint8_t* columns = nullptr;
    std::size_t columnSize = 0;
    Reader items(nullptr, 0);
    if (!splitPart(data, size, columns, columnSize, items))
        return;
    if (columnSize > 0) {
        auto fresh = std::make_unique<Tcolumns>();
        TgobMem().getColumns(columns, columnSize, *fresh);
        g.fcolumns = std::move(fresh);
    } else {
        g.fcolumns.reset();
    }
    // The items name only what differs from the defaults: settings and attached files they do
    // not name are none.
    g.fini.reset();
    if (g.fileList) {
        for (int i = 0; i < g.fileList->count(); ++i) {
            delete g.fileList->objects(i);
            g.fileList->setObject(i, nullptr);
        }
        g.fileList->clear();
    }
    readCollectionItems(items, &g);
}

Tgob* TgobMem::getGob(const void* data, std::size_t size) {
    auto gob = std::make_unique<Tgob>();
    if (!data || !decodeObject(static_cast<const uint8_t*>(data), size, gob.get(), nullptr, 0))
        return nullptr;
    fgob = std::move(gob);
    return fgob.get();
}

} // namespace qv
