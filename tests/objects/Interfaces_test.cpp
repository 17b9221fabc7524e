/*
 * Checks that calls to services the program can swap out, the wait window, the coordinate
 * converter and the three-word addresses, reach whatever is installed and come to nothing when
 * nothing is. Fakes stand in for the real ones, and a virtual clock replaces waiting. What is
 * installed is shared by the whole process, so each test takes its fakes out again before it ends.
 */
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "objects/r_wait2.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::Interfaces_test {
namespace {

// Writes each call down as text, with "|" between caption and second argument. One comparison of
// the list then checks which overload was called, with what, and in which order.
struct FakeWaiter : r_wait2::Twaiter {
    std::vector<std::string> calls;
    void wait(const std::string& caption, const std::string& sub) override {
        calls.push_back(caption + "|" + sub);
    }
    void wait(int32_t percent) override { calls.push_back(std::to_string(percent)); }
    void wait(const std::string& caption, int32_t percent) override {
        calls.push_back(caption + "|" + std::to_string(percent));
    }
    void waitHide() override { calls.push_back("hide"); }
    void waitFree() override { calls.push_back("free"); }
};

TEST(r_wait2, CallsReachTheInstalledWindowAndNothingWithoutOne) {
    // Something left installed by an earlier test would make the calls below mean nothing, so the
    // test stops here in that case.
    ASSERT_EQ(r_wait2::installed(), nullptr);
    r_wait2::wait("nobody"); // nothing installed: nothing happens
    r_wait2::waitHide();
    FakeWaiter w;
    r_wait2::install(&w);
    r_wait2::wait("Reading");
    r_wait2::wait("Reading", "rows");
    r_wait2::wait(40);
    r_wait2::wait("Saving", 75);
    r_wait2::waitHide();
    r_wait2::waitFree();
    // The waiter is a local object known by its address, so it is taken out before it goes. The
    // call after this must leave no trace in its list.
    r_wait2::install(nullptr);
    r_wait2::wait("after");
    EXPECT_EQ(w.calls, (std::vector<std::string>{"Reading|", "Reading|rows", "40", "Saving|75",
                                                 "hide", "free"}));
}

TEST(r_wait2, ALongStepShowsTheWaitWindowOnceItHasRunForASecond) {
    // Time moves only by advance(), so the one-second limit is met exactly and without sleeping.
    plat::VirtualClock clock(5000);
    plat::setClock(&clock);
    FakeWaiter w;
    r_wait2::install(&w);
    struct Case {
        const char* name;
        uint32_t ranFor; // milliseconds between the start and the last tick
        bool escStops;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a short step shows nothing", 900, true, {}},
        {"a second shows the caption, Esc to stop, hidden at the end",
         1000,
         true,
         {"Drawing|Press Esc to stop", "hide"}},
        {"a step Esc does not stop says nothing of it", 4000, false, {"Drawing|", "hide"}},
    };
    for (const Case& c : cases) {
        w.calls.clear();
        {
            // The step lasts as long as this object: the block's end finishes it and, if the
            // window was shown, hides it.
            const r_wait2::TlongStep step("Drawing", c.escStops);
            // Time advances before each tick. With 900 the ninth and last tick comes at 900 ms,
            // too early; with 1000 the tenth comes right at the limit; with 4000 thirty more ticks
            // follow and must not show the window again.
            for (uint32_t t = 100; t <= c.ranFor; t += 100) {
                clock.advance(100);
                r_wait2::TlongStep::tick();
                // A step inside the first changes nothing, and the window shows only once.
                const r_wait2::TlongStep inner("Inner");
                r_wait2::TlongStep::tick();
            }
            EXPECT_EQ(r_wait2::TlongStep::shown(), !c.calls.empty()) << c.name;
        }
        // Read after the block, when the step has ended; the check before it was made while the
        // step was still running.
        EXPECT_FALSE(r_wait2::TlongStep::shown()) << c.name;
        EXPECT_EQ(w.calls, c.calls) << c.name;
    }
    // Ticks outside any step do nothing.
    w.calls.clear();
    // Five seconds would be long enough to show the window if a finished step were still being
    // timed.
    clock.advance(5000);
    r_wait2::TlongStep::tick();
    EXPECT_TRUE(w.calls.empty());
    r_wait2::install(nullptr);
    plat::setClock(nullptr);
}

// Divides by 1000 one way and multiplies the other, so the two calls undo each other: x = 2000
// gives lon = 2.
struct FakeConverter : TlatLongConverter {
    int32_t proj = 0;
    void setProj(int32_t p) override { proj = p; }
    void setEpsg(int32_t) override {}
    bool getLL(double& lon, double& lat, double x, double y) override {
        lon = x / 1000;
        lat = y / 1000;
        return true;
    }
    bool getXY(double lon, double lat, double& x, double& y) override {
        x = lon * 1000;
        y = lat * 1000;
        return true;
    }
};

struct FakeWords : Twhat3words {
    bool getCoords(const std::string& words, double& lon, double& lat) override {
        // The coordinates are set even when the words are refused; the return value alone tells
        // whether they count.
        lon = lat = 1;
        return words == "a.b.c";
    }
    std::string getThreeWords(double, double) override { return "a.b.c"; }
};

TEST(HigherServices, NoneUntilInstalled) {
    EXPECT_EQ(TlatLongConverter::create(), nullptr);
    EXPECT_EQ(Twhat3words::create(), nullptr);
    // What is installed is a factory, not an object, and create() hands out what it makes.
    TlatLongConverter::install([] { return std::make_unique<FakeConverter>(); });
    Twhat3words::install([] { return std::make_unique<FakeWords>(); });
    auto converter = TlatLongConverter::create();
    auto words = Twhat3words::create();
    ASSERT_NE(converter, nullptr);
    ASSERT_NE(words, nullptr);
    double lon = 0, lat = 0;
    EXPECT_TRUE(converter->getLL(lon, lat, 2000, 3000));
    EXPECT_EQ(lon, 2.0);
    EXPECT_EQ(words->getThreeWords(lon, lat), "a.b.c");
    // Installing null takes the factory out, and create() gives null again, as it did at the
    // start.
    TlatLongConverter::install(nullptr);
    Twhat3words::install(nullptr);
    EXPECT_EQ(TlatLongConverter::create(), nullptr);
    EXPECT_EQ(Twhat3words::create(), nullptr);
}

} // namespace
} // namespace qv::Interfaces_test
