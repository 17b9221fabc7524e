#include "formats/TReadShp.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace qv {

namespace {

constexpr int64_t kHeaderSize = 100;

int32_t be32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 |
                                static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}
double le64d(const uint8_t* p) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | p[i];
    double d = 0;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

bool knownType(int32_t t) {
    switch (t) {
    case 0:
    case 1:
    case 3:
    case 5:
    case 8:
    case 11:
    case 13:
    case 15:
    case 18:
    case 21:
    case 23:
    case 25:
    case 28:
    case 31:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TReadShp::setname(const std::string& name) {
    f_.close();
    f_.clear();
    xy.clear();
    obType = 0;
    error.clear();
    f_.open(name, std::ios::binary);
    if (!f_) {
        error = "cannot open " + name;
        return false;
    }
    f_.seekg(0, std::ios::end);
    const int64_t actual = static_cast<int64_t>(f_.tellg());
    f_.seekg(0);
    uint8_t h[kHeaderSize];
    if (actual < kHeaderSize || !f_.read(reinterpret_cast<char*>(h), kHeaderSize)) {
        error = "not a shapefile (too short): " + name;
        f_.close();
        return false;
    }
    const int64_t declared = int64_t{be32(h + 24)} * 2;
    const int32_t type = le32(h + 32);
    const double b[4] = {le64d(h + 36), le64d(h + 44), le64d(h + 52), le64d(h + 60)};
    bool finite = true;
    for (const double v : b)
        finite = finite && std::isfinite(v);
    if (be32(h) != 9994 || le32(h + 28) != 1000 || declared < kHeaderSize || !knownType(type) ||
        !finite) {
        error = "not a shapefile (damaged header): " + name;
        f_.close();
        return false;
    }
    // A file cut short is read as far as it goes.
    fileLength_ = std::min(declared, actual);
    shapeType = type;
    minx = b[0];
    miny = b[1];
    maxx = b[2];
    maxy = b[3];
    pos_ = kHeaderSize;
    return true;
}

bool TReadShp::getnext() {
    xy.clear();
    obType = 0;
    std::vector<uint8_t> rec;
    while (f_.is_open()) {
        if (pos_ + 8 > fileLength_)
            return false;
        uint8_t rh[8];
        f_.seekg(pos_);
        if (!f_.read(reinterpret_cast<char*>(rh), 8))
            return false;
        const int64_t length = int64_t{be32(rh + 4)} * 2;
        if (length < 4 || pos_ + 8 + length > fileLength_) {
            error = "damaged record at byte " + std::to_string(pos_);
            return false;
        }
        rec.resize(static_cast<std::size_t>(length));
        if (!f_.read(reinterpret_cast<char*>(rec.data()), length))
            return false;
        pos_ += 8 + length;
        const uint8_t* p = rec.data();
        const int32_t type = le32(p);
        const int64_t n = length;
        auto bad = [&] {
            error = "damaged record at byte " + std::to_string(pos_ - 8 - length);
            return false;
        };
        if (type == 0 || type == 31)
            continue; // null shapes and multipatches
        switch (type % 10) {
        case 1: { // point
            if (n < 20)
                return bad();
            xy.push_back({{le64d(p + 4), le64d(p + 12)}});
            obType = 1;
            return true;
        }
        case 8: { // multipoint: box, count, points
            if (n < 40)
                return bad();
            const int64_t count = le32(p + 36);
            if (count < 0 || 40 + count * 16 > n)
                return bad();
            for (int64_t i = 0; i < count; ++i) {
                const uint8_t* q = p + 40 + i * 16;
                xy.push_back({{le64d(q), le64d(q + 8)}});
            }
            if (xy.empty())
                continue;
            obType = 1;
            return true;
        }
        case 3:
        case 5: { // polyline, polygon: box, part count, point count, part starts, points
            if (n < 44)
                return bad();
            const int64_t parts = le32(p + 36);
            const int64_t points = le32(p + 40);
            if (parts < 0 || points < 0 || 44 + parts * 4 + points * 16 > n)
                return bad();
            const uint8_t* pts = p + 44 + parts * 4;
            for (int64_t i = 0; i < parts; ++i) {
                const int64_t from = le32(p + 44 + i * 4);
                const int64_t to = i + 1 < parts ? le32(p + 44 + (i + 1) * 4) : points;
                if (from < 0 || to < from || to > points)
                    return bad();
                Txyvalues part;
                part.reserve(static_cast<std::size_t>(to - from));
                for (int64_t k = from; k < to; ++k)
                    part.push_back({le64d(pts + k * 16), le64d(pts + k * 16 + 8)});
                xy.push_back(std::move(part));
            }
            if (xy.empty())
                continue;
            obType = type % 10 == 3 ? 2 : 6;
            return true;
        }
        default:
            return bad();
        }
    }
    return false;
}

} // namespace qv
