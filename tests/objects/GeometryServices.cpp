#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The program makes the geometry engine's shared objects when its services object starts; the
// objects' tests share one set for the whole run.
class GeometryServices : public ::testing::Environment {
public:
    void SetUp() override {
        if (!trig)
            trig = new Ttrig();
    }
    void TearDown() override {
        r_Geom::finalization();
        delete trig;
        trig = nullptr;
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new GeometryServices);

} // namespace
} // namespace qv
