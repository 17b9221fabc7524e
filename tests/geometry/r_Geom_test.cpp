// The toolbox's companions and the geometry engine's end: one unit-wide clipper, made by the
// first toolbox and never freed by one, and the end order clipper, then lineman.

#include "geometry/r_Geom.h"

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/Tclipper.h"
#include "geometry/TlineMan.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Tsinuous.h"
#include "geometry/Ttrig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::r_Geom_test {
namespace {

// Each test starts and ends with no unit-wide objects; earlier tests' toolboxes may have made a
// clipper.
class GeometryUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        r_Geom::finalization();
        trig = new Ttrig();
        util = new Tutil();
    }
    void TearDown() override {
        r_Geom::finalization();
        delete util;
        util = nullptr;
        delete trig;
        trig = nullptr;
    }
};

TEST_F(GeometryUnitTest, TheFirstToolboxMakesTheOnlyClipperAndNoToolboxFreesIt) {
    ASSERT_EQ(clipper, nullptr);
    auto first = std::make_unique<TlineMan>();
    Tclipper* made = clipper;
    ASSERT_NE(made, nullptr);
    EXPECT_NE(first->polyIntersect, nullptr);
    EXPECT_NE(first->curve, nullptr);
    auto second = std::make_unique<TlineMan>();
    EXPECT_EQ(clipper, made);
    EXPECT_NE(second->curve.get(), first->curve.get());
    second.reset();
    EXPECT_EQ(clipper, made);
    first.reset();
    EXPECT_EQ(clipper, made);
    EXPECT_EQ(lineman, nullptr);
}

TEST_F(GeometryUnitTest, TheClipperOutlivesTheToolboxThatMadeItAndWorksWithTheGlobalOne) {
    { TlineMan local; }
    ASSERT_NE(clipper, nullptr);
    ASSERT_EQ(lineman, nullptr);
    const Txyvalues across{{-5, 5}, {15, 5}};
    EXPECT_EQ(clipper->clipToBox(0, 0, 10, 10, {across}, 2), Tclipper::clipCut);
    // The global toolbox was made by its first user, the clipper.
    EXPECT_NE(lineman, nullptr);
    ASSERT_EQ(clipper->results.size(), 1u);
    EXPECT_NEAR(clipper->results[0][0].front().x, 0, 1e-9);
    EXPECT_NEAR(clipper->results[0][0].back().x, 10, 1e-9);
}

// A toolbox that notes, as it is freed, whether the clipper is still there.
class TwatchedLineMan : public TlineMan {
public:
    explicit TwatchedLineMan(std::vector<std::string>& events) : events_(events) {}
    ~TwatchedLineMan() override {
        events_.push_back(clipper ? "lineman freed before clipper" : "lineman freed after clipper");
    }

private:
    std::vector<std::string>& events_;
};

TEST_F(GeometryUnitTest, TheEndFreesTheClipperThenTheToolbox) {
    std::vector<std::string> events;
    lineman = new TwatchedLineMan(events);
    ASSERT_NE(clipper, nullptr);
    r_Geom::finalization();
    EXPECT_EQ(events, std::vector<std::string>{"lineman freed after clipper"});
    EXPECT_EQ(clipper, nullptr);
    EXPECT_EQ(lineman, nullptr);
    EXPECT_NE(trig, nullptr); // trig is the services object's to free
    r_Geom::finalization();   // nothing left: nothing happens
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(GeometryUnitTest, TheServicesObjectsFreeHookEndsTheGeometryEngineBeforeTrig) {
    std::vector<std::string> events;
    registerGeometryServices();
    lineman = new TwatchedLineMan(events);
    ASSERT_NE(clipper, nullptr);
    serviceHooks().freeTrig();
    EXPECT_EQ(events, std::vector<std::string>{"lineman freed after clipper"});
    EXPECT_EQ(clipper, nullptr);
    EXPECT_EQ(lineman, nullptr);
    EXPECT_EQ(trig, nullptr);
}

} // namespace
} // namespace qv::r_Geom_test
