#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

class Tgob;
class TgobArray;
class TlineNet;
class TlinksLite;

// Buffer zones as polygon objects:
// - polygon buffers: the band inside each polygon within the width of its boundary, and
//   optionally the core left inside it, each piece with its polygon's properties;
// - external buffers: the zone outside the polygons within the width of them, merged over all;
// - line buffers: the zone within the width of points and lines, merged over all.
// The width is one value, or per object the number in an attribute column (a value that is not
// a number gives no zone). The offset outlines are cut into faces with the line and node/link
// networks and the faces of the zone kept. Each operation clears `results` first and answers
// whether it holds anything afterwards.
class TbufferPolys : public TqvObject {
public:
    QV_CLASS_NAMES(TbufferPolys, "r_buffers")

    // The width column meaning "no column": every object uses the width given.
    static constexpr int32_t noField = -99;

    TbufferPolys();
    ~TbufferPolys() override;
    TbufferPolys(const TbufferPolys&) = delete;
    TbufferPolys& operator=(const TbufferPolys&) = delete;

    // Every zone outline of the last external or line run.
    std::unique_ptr<TlineNet> lineNet;
    // During an external or line run: the faces of its network (owned by that network).
    TgobArray* allPolys = nullptr;

    // Snaps the rings of each buffered polygon.
    bool PolygonBuffers(TgobArray& g, int32_t field, double width, TgobArray& results,
                        bool keepResidue);
    // Both snap the coordinates of g.
    bool ExternalBuffers(TgobArray& g, int32_t field, double width, TgobArray& results);
    bool LineBuffers(TgobArray& g, int32_t field, double width, TgobArray& results);
    bool doBuffers(const std::bitset<256>& types, TgobArray& g, int32_t field, double width,
                   bool external, TgobArray& results);

private:
    [[nodiscard]] static double widthOf(Tgob& gob, int32_t field, double width);
    void bufferPolygon(Tgob& p, int32_t field, double width, TgobArray& e, TgobArray& results,
                       bool keepResidue);
    void zoneFromOutline(const TpolyXyValues& b, const std::function<bool(double, double)>& keep,
                         TgobArray& z, TgobArray& w);
    void zoneFromLineBuffer(const TpolyXyValues& b, const Txyvalues& v, double width, TgobArray& z,
                            TgobArray& w);
    void zoneFromPolygonBuffer(const TpolyXyValues& b, const TpolyXyValues& r, double width,
                               bool external, TgobArray& z, TgobArray& w);
};

} // namespace qv
