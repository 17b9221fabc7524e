#pragma once

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "support/BenchSupport.h"

#include <string>

namespace qv::bench {

// The services that drawing needs (geometry, bitmaps, the services object), with the home folder
// in a scratch folder of the benchmark's own; released, and the folder removed, when it goes.
struct DrawServices {
    ScratchFolder home;

    explicit DrawServices(const std::string& stem) : home(stem, ScratchFolder::Use::home) {
        registerGeometryServices();
        registerBitmapServices();
        os = new Tos();
    }
    ~DrawServices() { r_base::finalization(); }
    DrawServices(const DrawServices&) = delete;
    DrawServices& operator=(const DrawServices&) = delete;
};

} // namespace qv::bench
