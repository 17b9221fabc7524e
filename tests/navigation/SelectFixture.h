#pragma once

#include "controls/ControlsFixture.h"

#include "geometry/Ttrig.h"

namespace qv::test {

// The headless screen of the controls' tests with the geometry services that areas and lengths
// of objects need.
class SelectFixture : public ControlsFixture {
protected:
    void SetUp() override {
        registerGeometryServices();
        ControlsFixture::SetUp();
    }
};

} // namespace qv::test
