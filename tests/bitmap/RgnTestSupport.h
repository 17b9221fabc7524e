#pragma once

#include "foundation/FoundationFixture.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "platform/gfx/Region.h"

#include <cstdint>

namespace qv::test {

// A services object with the geometry engine's globals: `trig` made for the test when nobody
// else made it, and the toolbox that the tracer creates freed again at the end.
class RgnFixture : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        if (!trig) {
            trig = new Ttrig();
            ownTrig_ = true;
        }
    }
    void TearDown() override {
        r_Geom::finalization();
        if (ownTrig_) {
            delete trig;
            trig = nullptr;
        }
        FoundationFixture::TearDown();
    }

private:
    bool ownTrig_ = false;
};

// Pixels of a region, from its rectangles.
inline int64_t regionPixels(const plat::gfx::Region& rgn) {
    int64_t n = 0;
    for (const TRect& r : rgn.rects())
        n += static_cast<int64_t>(r.width()) * r.height();
    return n;
}

} // namespace qv::test
