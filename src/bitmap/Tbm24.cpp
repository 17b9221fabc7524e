#include "bitmap/Tbm24.h"

#include "platform/gfx/DC.h"

#include <algorithm>
#include <limits>

namespace qv {

Tbm24::Tbm24() {
    onChangeSize = plat::TNotifyEvent(this, &Tbm24::doChangeSize);
}

Tbm24::~Tbm24() = default;

void Tbm24::doChangeSize(plat::TObject*) {
    // Nothing to move yet: the canvas wrapper over getBMdc() comes with the canvas layer.
}

void Tbm24::fillPolygon(const Tpoints& points, const TiList& ringCounts, double opacity) {
    if (points.empty())
        return;
    if (ringCounts.size() >= 2) {
        // Rings must not claim more points than there are.
        int64_t total = 0;
        for (const int32_t n : ringCounts) {
            if (n < 0)
                return;
            total += n;
        }
        if (total > static_cast<int64_t>(points.size()))
            return;
    }
    int32_t minx = std::numeric_limits<int32_t>::max();
    int32_t miny = minx;
    int32_t maxx = std::numeric_limits<int32_t>::min();
    int32_t maxy = maxx;
    for (const TPoint& p : points) {
        minx = std::min(minx, p.x);
        miny = std::min(miny, p.y);
        maxx = std::max(maxx, p.x);
        maxy = std::max(maxy, p.y);
    }
    const TRect bounds = TRect::intersect(TRect{minx, miny, maxx, maxy}, fboxPlus);
    if (bounds.isEmpty())
        return;
    plat::gfx::DC* dc = getBMdc();
    dc->beginPath();
    if (ringCounts.size() < 2)
        dc->polygon(points);
    else
        dc->polyPolygon(points, ringCounts);
    dc->endPath();
    // Without the polygon as clip region the fill would cover its whole bounding box.
    if (!dc->selectClipPath(plat::gfx::RGN_AND)) {
        dc->abortPath();
        return;
    }
    fillRect(bounds, opacity, r_ColourBase::bgr(dc->brush().colour));
    dc->selectClipRgn(nullptr);
}

} // namespace qv
