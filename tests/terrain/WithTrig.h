#pragma once

// The global trigonometry helper for the life of a test, made when the test finds none: the line
// toolbox, the triangulation and the smooth curves measure with it.

#include "geometry/Ttrig.h"

namespace qv::test {

struct WithTrig {
    bool own = trig == nullptr;
    WithTrig() {
        if (own)
            trig = new Ttrig();
    }
    ~WithTrig() {
        if (own) {
            delete trig;
            trig = nullptr;
        }
    }
    WithTrig(const WithTrig&) = delete;
    WithTrig& operator=(const WithTrig&) = delete;
};

} // namespace qv::test
