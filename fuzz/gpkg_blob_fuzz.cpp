// libFuzzer target: any bytes as a GeoPackage geometry blob, the first byte choosing the object
// type the decoders are asked for. Nothing may crash or allocate past what the blob holds; a
// geometry that decodes has at least one ring (polygon rings of more than 3 points unless all
// are kept), every coordinate finite, and no more points than the blob has bytes for.

#include "formats/r_gpkg.h"
#include "objects/Tgob.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

size_t check(const qv::TpolyXyValues& rings, size_t fewest) {
    size_t points = 0;
    for (const qv::Txyvalues& ring : rings) {
        if (ring.size() < fewest)
            std::abort();
        for (const qv::xyrec& p : ring)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                std::abort();
        points += ring.size();
    }
    return points;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static constexpr int32_t kKinds[] = {qv::obPoint,
                                         qv::obLine,
                                         qv::obPolygon,
                                         qv::obText,
                                         200,
                                         201,
                                         qv::obMultipoint,
                                         qv::obMultiline,
                                         qv::obMultipolygon,
                                         qv::r_gpkg::obAnyGeometry};
    const int32_t kind = kKinds[data[0] % std::size(kKinds)];
    const std::span<const uint8_t> blob(data + 1, size - 1);
    // Every point takes at least 16 bytes of the blob.
    const size_t most = blob.size() / 16;
    for (bool all : {false, true}) {
        qv::TpolyXyValues rings;
        if (qv::r_gpkg::decodeGeom(kind, rings, blob, all)) {
            if (rings.empty())
                std::abort();
            if (check(rings, kind == qv::obPolygon && !all ? 4 : 1) > most)
                std::abort();
        }
    }
    qv::TpolyPolyXYvalues parts;
    if (qv::r_gpkg::decodeMultiGeom(kind, parts, blob)) {
        if (parts.empty())
            std::abort();
        size_t points = 0;
        for (const qv::TpolyXyValues& part : parts)
            points += check(part, 1);
        if (points > most)
            std::abort();
    }
    // A feature row's objects: points, lines and polygons (of 4 points a ring or more), only
    // when the geometry gave some.
    std::vector<qv::r_gpkg::TgpkgMember> members;
    const qv::r_gpkg::TrowGeometry row = qv::r_gpkg::decodeMembers(kind, blob, members);
    if ((row == qv::r_gpkg::TrowGeometry::members) == members.empty())
        std::abort();
    size_t points = 0;
    for (const qv::r_gpkg::TgpkgMember& m : members) {
        if (m.obtype != qv::obPoint && m.obtype != qv::obLine && m.obtype != qv::obPolygon)
            std::abort();
        points += check(m.xy, m.obtype == qv::obPolygon ? 4 : 1);
    }
    if (points > most)
        std::abort();
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    (void)qv::r_gpkg::blobEnvelope(blob, x1, x2, y1, y2);
    return 0;
}
