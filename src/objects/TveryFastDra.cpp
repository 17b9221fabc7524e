/*
 * Steps through a drawing file one object at a time, without an index. The constructor opens the
 * file and takes four box values from its header; each getnext call then passes over records of
 * other kinds, decodes the next object's vertices into xy and works out their box. The calls share
 * the buffers and the position, so xy holds an object only until the next call.
 */
#include "objects/TveryFastDra.h"

#include "foundation/Streams.h"
#include "objects/TdraRecords.h"
#include "objects/Tgob.h"

#include <algorithm>

namespace qv {

TveryFastDra::TveryFastDra(const std::string& name) {
    try {
        f = std::make_unique<Treadstream>(name);
        if (f->read(buf, dra::headerSize) == dra::headerSize) {
            // The header holds whole hundredths: 1250 becomes 12.5.
            x1 = dra::getI32(buf + 6) / 100.0;
            y1 = dra::getI32(buf + 10) / 100.0;
            x2 = dra::getI32(buf + 14) / 100.0;
            y2 = dra::getI32(buf + 18) / 100.0;
        }
    } catch (const std::exception& e) {
        log("cannot open " + name + ": " + e.what());
        f.reset();
    }
}

TveryFastDra::~TveryFastDra() = default;

bool TveryFastDra::getnext() {
    obType = -1;
    xy.clear();
    if (!f)
        return false;
    const int64_t size = f->size();
    while (size - pos > dra::headerSize) {
        f->setPos(pos);
        if (f->read(buf, dra::headerSize) != dra::headerSize)
            return false;
        const int32_t len = dra::getI32(buf + 2);
        // A length below a header or past the end is damage: the walk ends there.
        if (len < dra::headerSize || len > size - pos)
            return false;
        const int64_t start = pos;
        // Moves on before the type is known, so continue skips the record and the next call starts
        // behind it.
        pos += len;
        int32_t type = -1;
        switch (buf[1]) {
        case dra::code::line:
        case dra::code::otherLine21:
        case dra::code::otherLine24:
            type = obLine;
            break;
        case dra::code::polygon:
            type = obPolygon;
            break;
        case dra::code::point:
        case dra::code::otherPoint:
            type = obPoint;
            break;
        case dra::code::multiline:
            type = obMultiline;
            break;
        default:
            break;
        }
        if (type < 0)
            continue;
        // The 16 bits at 22 count the bytes between header and slots. If they reach past the
        // record, rest is negative and the object is returned with xy empty.
        const int64_t first = start + dra::headerSize + dra::getU16(buf + 22);
        const int64_t rest = start + len - first;
        mem.clear();
        if (rest > 0) {
            mem.resize(static_cast<std::size_t>(rest));
            f->setPos(first);
            if (f->read(mem.data(), rest) != rest)
                return false;
            decodeSlots(mem.data(), rest, 0, rest / dra::slotSize - 1, xy);
        }
        obType = type;
        // The first vertex starts the box, whichever part holds it: (2, 5) and (4, 1) give 2, 1,
        // 4, 5.
        bool firstVertex = true;
        for (const Txyvalues& part : xy)
            for (const xyrec& v : part) {
                ox1 = firstVertex ? v.x : std::min(ox1, v.x);
                oy1 = firstVertex ? v.y : std::min(oy1, v.y);
                ox2 = firstVertex ? v.x : std::max(ox2, v.x);
                oy2 = firstVertex ? v.y : std::max(oy2, v.y);
                firstVertex = false;
            }
        return true;
    }
    return false;
}

} // namespace qv
