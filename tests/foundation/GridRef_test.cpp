#include "foundation/Tunits.h"

#include "FoundationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qv::GridRef_test {
namespace {

using test::FoundationFixture;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class GridRefTest : public FoundationFixture {
protected:
    Tunits& u() { return *units; }
};

// ---- grid references ----

TEST_F(GridRefTest, AllEightFormsAndBack) {
    struct Row {
        int32_t format;
        const char* ref;
        double x, y; // read back: the south-west corner of the square that holds the point
    } rows[] = {
        {80, "TG5113", 651000, 313000},
        {81, "TG512135", 651200, 313500},
        {82, "TG51231356", 651230, 313560},
        {83, "TG5123413567", 651234, 313567},
        {84, "2356", 0, 0},
        {85, "TG 512 135", 651200, 313500},
        {86, "TG 5123 1356", 651230, 313560},
        {87, "TG 51234 13567", 651234, 313567},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(Tunits::OrdnanceSurveyStr(651234, 313567, r.format), r.ref);
        if (r.format == 84)
            continue; // a land parcel number has no letters to read
        double x = -1, y = -1;
        ASSERT_TRUE(Tunits::OrdnanceSurveyToXY(r.ref, x, y));
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, r.y);
    }
}

// A reference names the square that holds the point: what lies beyond the form's resolution is
// cut off, so a point just short of an edge stays in its square, letters and digits alike.
TEST_F(GridRefTest, WritingCutsThePositionDownToTheSquareThatHoldsIt) {
    struct Row {
        const char* name;
        double x, y;
        int32_t format;
        const char* ref;
    } rows[] = {
        {"155 299.8 m east is 552 at 100 m", 155299.8, 709000, 85, "NM 552 090"},
        {"just short of a 100 km edge", 99999.6, 5, 83, "SV9999900005"},
        {"just short of a 500 km edge east", 499999.7, 999999.4, 83, "NE9999999999"},
        {"and north as well", 499999.7, 999999.7, 83, "NE9999999999"},
        {"at 1 km, 649.6 km is still in its square", 649600, 99600, 80, "TW4999"},
        {"half a kilometre is cut, not rounded", 651500, 312500, 80, "TG5112"},
        {"from an odd kilometre too", 652500, 313500, 80, "TG5213"},
        {"negative coordinates keep their sign", -1234, 5678, 83, "SV-0123405678"},
        {"and are cut towards zero", -1234.9, 5678.9, 81, "SV-012056"},
        {"first letter O", 600000, 600000, 83, "OR0000000000"},
        {"first letter J", 550000, 1100000, 85, "JQ 500 000"},
        {"first letter H", 123456, 1234567, 82, "HM23453456"},
        {"first letter N", 212345, 987654, 81, "NC123876"},
        {"outside the grid, letters by the same rules", 1234567, 2345678, 80, "JH3445"},
        {"not a number", nan, 5, 83, ""},
        {"infinite", 5, inf, 83, ""},
        {"not a grid form", 651234, 313567, 88, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Tunits::OrdnanceSurveyStr(r.x, r.y, r.format), r.ref);
    }
}

TEST_F(GridRefTest, Reading) {
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        double x, y;
    } rows[] = {
        {"lower case and blanks", "tg 512 136", true, 651200, 313600},
        {"four digits", "SU 1234 5678", true, 412340, 156780},
        {"two digits", "NN1606", true, 216000, 706000},
        {"first letter O", "OV 00000 00000", true, 500000, 500000},
        {"first letter J", "jq5000000000", true, 550000, 1100000},
        {"first letter H", "HU 396 753", true, 439600, 1175300},
        {"an odd last character is ignored", "SU12345", true, 412000, 134000},
        {"one digit each", "SU12", false, 0, 0},
        {"six digits each", "SU123456123456", false, 0, 0},
        {"letters only", "SU", false, 0, 0},
        {"empty", "", false, 0, 0},
        {"blanks only", "   ", false, 0, 0},
        {"first letter not a grid square", "XU1234", false, 0, 0},
        {"second letter I is no grid letter", "SI1234", false, 0, 0},
        {"second character a digit", "S51234", false, 0, 0},
        {"digits that are not a number", "SU12A4", false, 0, 0},
        {"a sign inside the digits", "SU-1234567", false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        double x = -7, y = -7;
        EXPECT_EQ(Tunits::OrdnanceSurveyToXY(r.text, x, y), r.ok);
        EXPECT_EQ(x, r.ok ? r.x : -7);
        EXPECT_EQ(y, r.ok ? r.y : -7);
    }
}

// The lettered forms: the digits of a reference (both coordinates) and the layout that Perl's
// Geo::Coordinates::OSGB::Grid writes them in.
struct TletterForm {
    int32_t format;
    int digits;
    const char* perlForm;
};
constexpr TletterForm kLetterForms[] = {{80, 4, "SSEENN"},         {81, 6, "SSEEENNN"},
                                        {82, 8, "SSEEEENNNN"},     {83, 10, "SSEEEEENNNNN"},
                                        {85, 6, "SS EEE NNN"},     {86, 8, "SS EEEE NNNN"},
                                        {87, 10, "SS EEEEE NNNNN"}};

// ---- peer: the geodesy package's OS grid reference module ----

// The source tree, from the test data folder the build passes in.
std::string sourceRoot() {
    const char* data = std::getenv("QV_TEST_DATA");
    if (!data)
        return "";
    std::string s = data;
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    for (int i = 0; i < 2; ++i) {
        const std::size_t slash = s.rfind('/');
        if (slash == std::string::npos)
            return "";
        s.resize(slash);
    }
    return s + "/";
}

std::string run(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    status = ::pclose(p);
    return out;
}

// Reads lines "easting northing digits reference" and answers each with two lines: the peer's
// reference for the position at that many digits (blanks as the peer writes them), and the
// easting and northing it reads from our reference ("-" for the first letters O and J, which the
// peer writes but does not read).
const char* const kPeerScript = R"(
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
const { default: OsGridRef } = await import(pathToFileURL(process.argv[2]).href);
const out = [];
for (const line of readFileSync(0, 'utf8').split('\n')) {
    if (!line.trim()) continue;
    const [e, n, digits, ...ref] = line.split(' ');
    out.push(new OsGridRef(Number(e), Number(n)).toString(Number(digits)));
    const r = ref.join(' ');
    if ('OJ'.includes(r[0])) { out.push('-'); continue; }
    const p = OsGridRef.parse(r);
    out.push(`${p.easting} ${p.northing}`);
}
console.log(out.join('\n'));
)";

TEST_F(GridRefTest, LettersAndDigitsAgreeWithGeodesy) {
    const std::string root = sourceRoot();
    ASSERT_FALSE(root.empty()) << "QV_TEST_DATA is not set";
    const std::string module = root + "tools/peers/node_modules/geodesy/osgridref.js";
    ASSERT_TRUE(os->FileExists(module)) << module << " is missing: run scripts/install-deps";

    // Points across Great Britain (eastings 0 to 700 km, northings 0 to 1300 km, the peer's
    // range), in every 500 km square that lies there (S, N, H, T, O, J), with fractions of a metre;
    // and points just short of square edges, which stay in their square.
    std::vector<std::pair<double, double>> points;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < 300; ++i)
        points.emplace_back(next() * 698000 + 0.3217, next() * 1298000 + 0.4131);
    for (double edge : {99999.6, 199999.7, 499999.8, 599990.4, 999999.6, 1099950.1})
        for (double other : {51234.3, 420000.9, 1199999.6})
            if (edge < 698000)
                points.emplace_back(edge, other);
            else
                points.emplace_back(other < 698000 ? other : 650000.2, edge);

    // The peer cuts the position down to its resolution, as we do.
    std::string input;
    std::vector<std::string> ours;
    std::vector<const TletterForm*> formOf;
    for (const auto& [x, y] : points)
        for (const TletterForm& f : kLetterForms) {
            const std::string ref = Tunits::OrdnanceSurveyStr(x, y, f.format);
            ours.push_back(ref);
            formOf.push_back(&f);
            std::ostringstream line;
            line.precision(17);
            line << x << ' ' << y << ' ' << f.digits << ' ' << ref << '\n';
            input += line.str();
        }
    const std::string scriptFile = home->path() + "peer.mjs";
    const std::string inputFile = home->path() + "peer.in";
    std::ofstream(scriptFile, std::ios::binary) << kPeerScript;
    std::ofstream(inputFile, std::ios::binary) << input;
    int status = 0;
    const std::string out =
        run("node '" + scriptFile + "' '" + module + "' < '" + inputFile + "' 2>&1", status);
    ASSERT_EQ(status, 0) << out;

    std::istringstream lines(out);
    int compared = 0;
    int inOJ = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(ours[i]);
        std::string peerRef, peerXY;
        ASSERT_TRUE(std::getline(lines, peerRef));
        ASSERT_TRUE(std::getline(lines, peerXY));
        const TletterForm& f = *formOf[i];
        std::string want = peerRef;
        if (f.format < 85) // our compact forms have no blanks
            std::erase(want, ' ');
        EXPECT_EQ(ours[i], want);
        double x = 0, y = 0;
        ASSERT_TRUE(Tunits::OrdnanceSurveyToXY(ours[i], x, y));
        if (peerXY == "-") {
            // What we read from an O or J reference writes the same reference again.
            EXPECT_EQ(Tunits::OrdnanceSurveyStr(x, y, f.format), ours[i]);
            ++inOJ;
        } else {
            double px = 0, py = 0;
            std::istringstream(peerXY) >> px >> py;
            EXPECT_EQ(x, px);
            EXPECT_EQ(y, py);
        }
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(points.size() * std::size(kLetterForms)));
    EXPECT_GT(inOJ, 0); // the points reach the O and J squares
}

// ---- peer: Perl's Geo::Coordinates::OSGB::Grid ----

// Points on the edges of 500 km, 100 km, 10 km, 1 km, 100 m and 10 m squares and just below them,
// in every lettered form, as format_grid of the OSGB Perl module writes them; the rows that name
// a reference spell it out as well.
TEST_F(GridRefTest, SquareEdgesAndJustBelowThemAsFormatGridWritesThem) {
    struct Row {
        const char* name;
        double x, y;
        int32_t format; // 0: checked against the peer only
        const char* ref;
    } rows[] = {
        {"the false origin", 0, 0, 85, "SV 000 000"},
        {"on a 100 km corner", 100000, 100000, 85, "SR 000 000"},
        {"a millimetre short of it", 99999.999, 99999.999, 83, "SV9999999999"},
        {"on the 500 km corner", 500000, 500000, 80, "OV0000"},
        {"a tenth short of it", 499999.9, 499999.9, 85, "SE 999 999"},
        {"on the 1000 km line", 999999.5, 1000000, 81, "JZ999000"},
        {"just short of 1000 km north", 999999.5, 999999.5, 87, "OE 99999 99999"},
        {"on a 10 km corner", 650000, 310000, 80, "TG5010"},
        {"a centimetre short of it", 649999.99, 309999.99, 80, "TG4909"},
        {"on a 1 km corner", 651000, 313000, 85, "TG 510 130"},
        {"a centimetre short of it", 650999.99, 312999.99, 85, "TG 509 129"},
        {"on a 100 m corner", 651200, 313500, 86, "TG 5120 1350"},
        {"just short of it", 651199.999, 313499.999, 86, "TG 5119 1349"},
        {"just short of a 10 m corner", 212349.99, 987659.99, 82, "NC12348765"},
        {"the highest northing of the H squares", 399999.5, 1299999.5, 0, ""},
        {"a fraction past a 100 m line", 155299.8, 709000.2, 0, ""},
        {"Shetland", 446432.3, 1153178.8, 0, ""},
        {"the Scilly Isles", 90899.9, 10299.9, 0, ""},
    };
    for (const auto& r : rows) {
        if (r.format == 0)
            continue;
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Tunits::OrdnanceSurveyStr(r.x, r.y, r.format), r.ref);
    }

    // The module writes one reference a line for each "easting northing form" line it reads.
    std::string input;
    std::vector<std::string> ours;
    std::vector<std::string> names;
    for (const auto& r : rows)
        for (const TletterForm& f : kLetterForms) {
            std::ostringstream line;
            line.precision(17);
            line << r.x << ' ' << r.y << ' ' << f.perlForm << '\n';
            input += line.str();
            ours.push_back(Tunits::OrdnanceSurveyStr(r.x, r.y, f.format));
            names.push_back(std::string(r.name) + ", format " + std::to_string(f.format));
        }
    const std::string inputFile = home->path() + "perl.in";
    std::ofstream(inputFile, std::ios::binary) << input;
    int status = 0;
    const std::string out = run("perl -MGeo::Coordinates::OSGB::Grid=format_grid -ne "
                                "'chomp; my ($e, $n, $f) = split / /, $_, 3; "
                                "print scalar(format_grid($e, $n, {form => $f})), qq{\\n}' < '" +
                                    inputFile + "' 2>&1",
                                status);
    ASSERT_EQ(status, 0) << out << "\nthe OSGB Perl module is missing: run scripts/install-deps";
    std::istringstream lines(out);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(names[i]);
        std::string peer;
        ASSERT_TRUE(std::getline(lines, peer));
        EXPECT_EQ(ours[i], peer);
    }
}

// ---- neat scales and numbers ----

TEST_F(GridRefTest, NeatScales) {
    EXPECT_EQ(Tunits::NeatScale(11000), 12500);
    EXPECT_EQ(Tunits::NeatScale(11000, -1), 10000);
    EXPECT_EQ(Tunits::NeatScale(11000, 1), 15000);
    EXPECT_EQ(Tunits::NeatScale(10000), 10000);
    EXPECT_EQ(Tunits::NeatScale(101), 125);
    EXPECT_EQ(Tunits::NeatScale(100), 100);
    EXPECT_EQ(Tunits::NeatScale(0.0005, -1), 0);
    EXPECT_EQ(Tunits::NeatScale(0.0005), 0.001);
    EXPECT_EQ(Tunits::NeatScale(-5), 0.001);
    // From 100 on every member is whole.
    const double whole[] = {100,  125, 150,   200,   250, 300,    350,  400,  500,
                            600,  700, 750,   800,   900, 1000,   1250, 2500, 7500,
                            9000, 2e4, 3.5e4, 7.5e5, 1e6, 1.25e7, 9e8,  1e9};
    for (double s : whole) {
        EXPECT_EQ(Tunits::NeatScale(s), s) << s;
        EXPECT_EQ(Tunits::NeatScale(s * 0.9999), s) << s;
    }
    // Below 100 the members keep the error of their products: close to the decimal, not on it,
    // and a member leads to itself.
    for (double s : {0.002, 0.0125, 0.35, 1.0, 7.5, 12.5, 90.0}) {
        const double m = Tunits::NeatScale(s);
        EXPECT_NEAR(m, s, s * 1e-13) << s;
        EXPECT_GE(m, s) << s;
        EXPECT_EQ(Tunits::NeatScale(m), m) << s;
    }
    EXPECT_NE(Tunits::NeatScale(12.5), 12.5);
    // A walk that needs a number ends on anything.
    EXPECT_TRUE(std::isnan(Tunits::NeatScale(nan)));
    EXPECT_EQ(Tunits::NeatScale(inf), inf);
    EXPECT_LT(Tunits::NeatScale(1e300, -1), 1e300);
}

TEST_F(GridRefTest, NextNeatScale) {
    struct Row {
        double from;
        bool up;
        double want;
    } rows[] = {
        {1000, true, 1250},   {1000, false, 900},    {10000, true, 12500}, {10000, false, 9000},
        {12500, true, 15000}, {12500, false, 10000}, {7500, true, 8000},   {7500, false, 7000},
        {11000, true, 15000}, {11000, false, 10000}, {0.9, true, 1},       {2.5e6, true, 3e6},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(Tunits::NextNeatScale(r.from, r.up), r.want) << r.from << " " << r.up;
    // Fourteen steps make a power of ten, and back.
    double s = 100;
    for (int i = 0; i < 14; ++i)
        s = Tunits::NextNeatScale(s, true);
    EXPECT_DOUBLE_EQ(s, 1000);
    for (int i = 0; i < 28; ++i)
        s = Tunits::NextNeatScale(s, false);
    EXPECT_DOUBLE_EQ(s, 10);
    // Only positive finite scales have a neighbour.
    EXPECT_EQ(Tunits::NextNeatScale(0, true), 0);
    EXPECT_EQ(Tunits::NextNeatScale(-100, false), -100);
    EXPECT_TRUE(std::isnan(Tunits::NextNeatScale(nan, true)));
    EXPECT_EQ(Tunits::NextNeatScale(inf, true), inf);
}

TEST_F(GridRefTest, NeatNumbers) {
    struct Row {
        const char* name;
        double number;
        int32_t option;
        double want;
    } rows[] = {
        {"0: the neat scales", 11000, 0, 12500},
        {"1: 3 gives 3.5", 3, 1, 3.5},
        {"1: 3.6 gives 5", 3.6, 1, 5},
        {"1: 8 gives 10", 8, 1, 10},
        {"1: whole from 100", 101, 1, 125},
        {"2: a member finds itself", 1e-4, 2, 1e-4},
        {"2: 3e-6 gives 5e-6", 3e-6, 2, 5e-6},
        {"2: 1.2 gives 1.25", 1.2, 2, 1.25},
        {"2: 1.25e-6 rounds to even at 7 decimals", 1.1e-6, 2, 1.2e-6},
        {"2: below the start", 1e-9, 2, 1e-6},
        {"2: large", 3e9, 2, 5e9},
        {"3: last below 3", 3, 3, 2.5},
        {"3: strictly below", 2.5, 3, 1.25},
        {"3: nothing below 0.001", 0.001, 3, 0},
        {"3: just above the start", 0.0011, 3, 0.001},
        {"4: last below 6", 6, 4, 5},
        {"4: strictly below", 2.5, 4, 1},
        {"4: 100", 100, 4, 50},
        {"4: nothing below", -3, 4, 0},
        {"other options", 42, 7, 0.001},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(Tunits::NeatNumber(r.number, r.option), r.want, r.want * 1e-14);
    }
    for (int32_t option : {0, 1, 2, 3, 4})
        EXPECT_TRUE(std::isnan(Tunits::NeatNumber(nan, option))) << option;
    EXPECT_EQ(Tunits::NeatNumber(inf, 2), inf);
    EXPECT_GT(Tunits::NeatNumber(inf, 4), 1e300);
}

// ---- grid spacing, decimals, units ----

TEST_F(GridRefTest, GridSpacing) {
    int32_t subdivs = 0;
    EXPECT_EQ(Tunits::appropriateGrid(25000, 50, subdivs), 1000);
    EXPECT_EQ(subdivs, 10);
    EXPECT_EQ(Tunits::appropriateGrid(25000, 50), 1000);
    // At 1:1000 a metre is a millimetre on paper: each spacing fits from its own size down.
    struct Row {
        double maxmm, spacing;
        int32_t subdivs;
    } rows[] = {
        {1e9, 500000, 5},     {500000, 500000, 5}, {499999, 250000, 5}, {249999, 200000, 4},
        {199999, 100000, 10}, {99999, 50000, 5},   {49999, 25000, 5},   {24999, 20000, 4},
        {19999, 10000, 10},   {2000, 2000, 4},     {1999, 1000, 10},    {999, 500, 5},
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(Tunits::appropriateGrid(1000, r.maxmm, subdivs), r.spacing) << r.maxmm;
        EXPECT_EQ(subdivs, r.subdivs) << r.maxmm;
    }
    // Arguments that cannot be measured give the widest spacing instead of a walk without end.
    for (auto [scale, maxmm] : {std::pair{0.0, 50.0},
                                {-5.0, 50.0},
                                {nan, 50.0},
                                {25000.0, nan},
                                {25000.0, 0.0},
                                {25000.0, -1.0}}) {
        EXPECT_EQ(Tunits::appropriateGrid(scale, maxmm, subdivs), 500000);
        EXPECT_EQ(subdivs, 5);
    }
    EXPECT_EQ(Tunits::appropriateGrid(inf, 50), 500000);
}

TEST_F(GridRefTest, SubDivs) {
    struct Row {
        double step;
        int32_t want;
    } rows[] = {{2000, 4}, {250, 5},  {7, 1},   {0.125, 5}, {1.5, 3}, {100, 10}, {12, 4},
                {5e6, 5},  {3000, 3}, {400, 4}, {0, 1},     {-50, 1}, {nan, 1},  {inf, 1}};
    for (const auto& r : rows)
        EXPECT_EQ(Tunits::appropriateSubDivs(r.step), r.want) << r.step;
}

TEST_F(GridRefTest, DecPlaces) {
    struct Row {
        int32_t units;
        double scale;
        bool fine;
        int32_t want;
    } rows[] = {
        {2, 2500, false, 0},  {2, 2500, true, 1}, {1, 2500, false, 3}, {1, 2500, true, 4},
        {2, 999, false, 1},   {2, 99, false, 2},  {2, 9, false, 3},    {2, 0.5, false, 4},
        {2, 24, true, 3},     {2, 2, true, 4},    {0, 0.5, false, 3},  {3, 5, false, 1},
        {4, 5, false, 0},     {4, 0.5, false, 1}, {50, 1e6, false, 2}, {53, 50, false, 1},
        {53, 5000, false, 0}, {62, 50, false, 2}, {1, nan, false, 7},
    };
    for (const auto& r : rows) {
        u().LinearUnits = r.units;
        EXPECT_EQ(u().appropriateDecPlaces(r.scale, r.fine), r.want)
            << r.units << " " << r.scale << " " << r.fine;
    }
    u().LinearUnits = 2;
    EXPECT_EQ(u().appropriateDecPlaces(2500), 0);
}

TEST_F(GridRefTest, LengthUnits) {
    struct Row {
        double metres;
        int32_t unit, decplaces;
    } rows[] = {
        {75, 2, 1},  {20000, 1, 2}, {0.07, 4, 1},   {1, 2, 3},     {9.9, 2, 3},
        {49, 2, 2},  {1000, 2, 0},  {1000.5, 1, 3}, {60000, 1, 1}, {150000, 1, 0},
        {0.1, 4, 0}, {0.01, 4, 2},  {0, 4, 2},      {-5, 4, 2},    {nan, 4, 2},
    };
    for (const auto& r : rows) {
        int32_t dec = -1;
        EXPECT_EQ(Tunits::appropriateLengthUnits(r.metres, dec), r.unit) << r.metres;
        EXPECT_EQ(dec, r.decplaces) << r.metres;
    }
}

} // namespace
} // namespace qv::GridRef_test
