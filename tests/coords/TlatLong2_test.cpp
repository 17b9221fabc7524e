#include "coords/TlatLong2.h"

#include "ProjPeer.h"
#include "coords/Tepsg2.h"
#include "coords/TlatLong.h"
#include "coords/Tostn15.h"
#include "coords/TprojMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::TlatLong2_test {
namespace {

using test::TpeerPoint;

// The services object with the program folder where the build puts the EPSG table: beside the
// test program.
class TlatLong2Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (qv::os == nullptr) {
            own_ = std::make_unique<Tos>();
            qv::os = own_.get();
        }
        savedBase_ = qv::os->fbasedir;
        qv::os->fbasedir =
            std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
        ASSERT_TRUE(std::filesystem::exists(qv::os->fbasedir + "epsg.db"))
            << "the build makes epsg.db beside the program";
        freeProjMan();
    }
    void TearDown() override {
        qv::os->fbasedir = savedBase_;
        freeProjMan();
        if (own_)
            qv::os = nullptr;
    }

    // The EPSG table's towgs84 values of a code, as its row holds them; empty when none.
    static std::string rowTowgs84(int32_t code) {
        Tepsg2 table;
        TepsgRow row;
        if (!table.row(code, row))
            return "missing row";
        std::istringstream lines(row.params);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("towgs84=", 0) == 0)
                return line.substr(8);
        return {};
    }

    // The peer's definition of an EPSG system with the table row's datum shift in place of its
    // own.
    static std::vector<std::string> peerSystem(test::TprojPeer& peer, int32_t code) {
        (void)peer;
        test::TestHome scratch;
        const std::string out = scratch.path() + "proj.txt";
        const int status =
            test::runProgramSplit({"projinfo", "-o", "PROJ", "-q", "EPSG:" + std::to_string(code)},
                                  out, scratch.path() + "err.txt");
        EXPECT_EQ(status, 0) << test::slurp(scratch.path() + "err.txt");
        std::vector<std::string> words;
        for (const std::string& w : test::projWords(test::slurp(out)))
            if (w.rfind("+towgs84=", 0) != 0 && w.rfind("+nadgrids=", 0) != 0 && w != "+type=crs")
                words.push_back(w);
        const std::string towgs84 = rowTowgs84(code);
        if (!towgs84.empty())
            words.push_back("+towgs84=" + towgs84);
        return words;
    }

    // Longitude and latitude on WGS84 to the system and back, against the peer with the row's
    // shift: both ways within `tolerance` metres.
    static void expectAsPeer(TlatLong2& ll, test::TprojPeer& peer, int32_t code,
                             const std::vector<TpeerPoint>& places, double tolerance) {
        std::vector<std::string> systems{"+proj=longlat", "+datum=WGS84", "+to"};
        for (const std::string& w : peerSystem(peer, code))
            systems.push_back(w);
        const std::vector<TpeerPoint> want = peer.cs2cs(systems, places);
        ASSERT_EQ(want.size(), places.size()) << peer.error();
        const bool geographic = TlatLong::ProbablyLL(want[0].a, want[0].b, want[0].a, want[0].b);
        const double scale = geographic ? 111000.0 : 1.0; // metres per degree, roughly
        for (std::size_t i = 0; i < places.size(); ++i) {
            double x = 0, y = 0;
            ASSERT_TRUE(ll.getXY(places[i].a, places[i].b, x, y)) << code;
            EXPECT_NEAR(x * scale, want[i].a * scale, tolerance)
                << code << " at " << places[i].a << " " << places[i].b;
            EXPECT_NEAR(y * scale, want[i].b * scale, tolerance)
                << code << " at " << places[i].a << " " << places[i].b;
            double lon = 0, lat = 0;
            ASSERT_TRUE(ll.getLL(lon, lat, want[i].a, want[i].b)) << code;
            EXPECT_LT(test::groundMetres(lon, lat, places[i].a, places[i].b), tolerance)
                << code << " at " << places[i].a << " " << places[i].b;
        }
    }

    // A lattice of places around a centre, `reach` degrees each way.
    static std::vector<TpeerPoint> around(double lon, double lat, double reach) {
        std::vector<TpeerPoint> out;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                out.push_back({lon + reach * i / 2, lat + reach * j / 2, 0});
        return out;
    }

private:
    std::unique_ptr<Tos> own_;
    std::string savedBase_;
};

TEST_F(TlatLong2Test, CodesFollowTheSystemsSet) {
    TlatLong2 ll;
    EXPECT_EQ(ll.projType(), 0);
    EXPECT_EQ(ll.epsgcode(), 27700);
    struct Step {
        bool byEpsg;
        int32_t given;
        int32_t projType;
        int32_t epsg;
    };
    const std::vector<Step> steps{
        {true, 2154, 500, 2154},  {true, 3945, 545, 3945},     {true, 3857, 69, 3857},
        {true, 29902, 66, 29902}, {true, 2157, 67, 2157},      {true, 28992, 70, 28992},
        {true, 4326, 100, 4326},  {true, 32630, 10000, 32630}, {true, 0, 10000, 0},
        {false, 101, 101, 4326},  {false, 10000, 10000, 0},    {false, 30, 30, 0},
        {false, 99, 99, 0},       {false, 0, 0, 27700},
    };
    for (const Step& s : steps) {
        if (s.byEpsg)
            ll.setEpsg(s.given);
        else
            ll.setProj(s.given);
        EXPECT_EQ(ll.projType(), s.projType) << s.given;
        EXPECT_EQ(ll.epsgcode(), s.epsg) << s.given;
    }
    // Latitude and longitude by EPSG code convert as themselves.
    ll.setEpsg(4326);
    double x = 0, y = 0;
    ASSERT_TRUE(ll.getXY(-1.5, 52.25, x, y));
    EXPECT_DOUBLE_EQ(x, -1.5);
    EXPECT_DOUBLE_EQ(y, 52.25);
}

// Systems of each method the table supports, against the peer with the row's datum shift.
TEST_F(TlatLong2Test, EpsgSystemsOfEveryMethodConvertAsThePeer) {
    test::TestHome home;
    test::TprojPeer peer(home.path());
    struct Case {
        int32_t code;
        double lon, lat, reach; // where the system is used
    };
    const std::vector<Case> cases{
        {32630, -3, 52, 4},    // Transverse Mercator on WGS84
        {29903, -8, 53.5, 3},  // Transverse Mercator with a seven-parameter shift
        {2193, 173, -41, 5},   // Transverse Mercator on GRS 80
        {27572, 2.3, 46.8, 4}, // Lambert 1SP: grads, the Paris meridian, scale in the datum
        {31370, 4.4, 50.8, 2}, // Lambert 2SP with a seven-parameter shift
        {3844, 25, 46, 4},     // oblique stereographic, 200 km and more from the origin
        {4277, -2, 54, 6},     // geographic: latitude and longitude on Airy with its shift
        {3857, 0, 50, 20},     // mapped codes
        {2154, 2.5, 46.5, 6},  {3945, 3, 45, 1.5},
    };
    for (const Case& c : cases) {
        TlatLong2 ll;
        ll.setEpsg(c.code);
        EXPECT_TRUE(ll.usable()) << c.code << " " << ll.getEpsg().unsupportedName;
        expectAsPeer(ll, peer, c.code, around(c.lon, c.lat, c.reach), 0.01);
    }
}

// Two converters in two systems of the table, used in turn, each keep their own datum shift.
TEST_F(TlatLong2Test, TwoLiveConvertersKeepTheirOwnShifts) {
    test::TestHome home;
    test::TprojPeer peer(home.path());
    TlatLong2 belgian;
    belgian.setEpsg(31370);
    TlatLong2 irish;
    irish.setEpsg(29903);
    TlatLong2 mercator;
    mercator.setEpsg(3857);
    for (int round = 0; round < 2; ++round) {
        expectAsPeer(belgian, peer, 31370, around(4.4, 50.8, 2), 0.01);
        expectAsPeer(irish, peer, 29903, around(-8, 53.5, 3), 0.01);
        expectAsPeer(mercator, peer, 3857, around(0, 50, 20), 0.01);
    }
}

TEST_F(TlatLong2Test, CodesThatCannotConvertAnswerFalse) {
    for (int32_t code : {3035, 999999}) {
        TlatLong2 ll;
        ll.setEpsg(code);
        EXPECT_FALSE(ll.usable()) << code;
        double x = 7, y = 8;
        EXPECT_FALSE(ll.getXY(10, 52, x, y)) << code;
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
        double lon = 7, lat = 8;
        EXPECT_FALSE(ll.getLL(lon, lat, 4321000, 3210000)) << code;
        EXPECT_EQ(lon, 7);
        EXPECT_EQ(lat, 8);
    }
    TlatLong2 laea;
    laea.setEpsg(3035);
    EXPECT_NE(laea.getEpsg().unsupportedName.find("Lambert_Azimuthal_Equal_Area"),
              std::string::npos)
        << laea.getEpsg().unsupportedName;
}

// Without the OSTN15 tables the British grid converts through the table's 27700 row, and
// grid-to-degrees reports false unless the caller accepts it.
TEST_F(TlatLong2Test, BritishGridFallsBackWithoutOstn15) {
    test::TestHome home;
    Tostn15 missing(home.path());
    ASSERT_FALSE(missing.valid());
    struct Swap {
        Tostn15* saved = ostn;
        explicit Swap(Tostn15* other) { ostn = other; }
        ~Swap() { ostn = saved; }
    } swap(&missing);
    TlatLong2 ll;
    double lon = 7, lat = 8;
    EXPECT_FALSE(ll.getLL(lon, lat, 400000, 300000));
    ll.acceptNonOSTN = true;
    test::TprojPeer peer(home.path());
    expectAsPeer(ll, peer, 27700, around(-2, 54, 6), 0.01);
}

// Off the OSTN15 grid, grid-to-degrees answers false and leaves the outputs as they were unless
// the caller accepts the table's definition, which then answers within metres of the Perl
// module's own off-grid conversion.
TEST_F(TlatLong2Test, OffTheGridTheOutputsStayUnlessTheCallerAccepts) {
    TlatLong2 ll;
    double lon = 7, lat = 8;
    EXPECT_FALSE(ll.getLL(lon, lat, -150000, 400000));
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);
    ll.acceptNonOSTN = true;
    ASSERT_TRUE(ll.getLL(lon, lat, -150000, 400000));
    // Back through the Perl module (which falls back the same way off its grid).
    test::TestHome home;
    const std::string out = home.path() + "perl.txt";
    ASSERT_EQ(test::runProgramSplit({"perl", "-MGeo::Coordinates::OSGB=ll_to_grid", "-e",
                                     "printf qq{%.3f %.3f}, ll_to_grid(" + std::to_string(lat) +
                                         ", " + std::to_string(lon) + ");"},
                                    out, home.path() + "perl.err"),
              0);
    double e = 0, n = 0;
    ASSERT_EQ(std::sscanf(test::slurp(out).c_str(), "%lf %lf", &e, &n), 2) << test::slurp(out);
    EXPECT_NEAR(e, -150000, 10);
    EXPECT_NEAR(n, 400000, 10);
}

} // namespace
} // namespace qv::TlatLong2_test
