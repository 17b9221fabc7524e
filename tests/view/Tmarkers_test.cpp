/*
 * Tests Tmarkers against independent references: pixel formulas for the range tint, Python's csv
 * module for saved text, and shapely for lines that follow an object. Each test builds markers,
 * sets their raw values by index (0 radius, 1 colour, 2 units) and compares captions, pixels,
 * files or points. Draw does more than paint here: it also records the view, so hit and toLine
 * give nothing useful until it has run. File tests write below the fixture's home folder and
 * expect a failed load to leave the existing markers alone. The Python comparisons need
 * /usr/bin/python3 with shapely installed.
 */
#include "view/Tmarkers.h"

#include "foundation/Tview.h"
#include "geometry/Ttrig.h"
#include "objects/ObjectsFixture.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test::Tmarkers_test {
namespace {

namespace gfx = plat::gfx;

// Reads in binary mode so that the CR LF line ends reach the comparisons unchanged. A file that
// cannot be opened gives an empty string rather than an error.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the command's standard output only. A command that cannot be started gives a fixed text
// that matches no expected result, and a non-zero exit fails the test while still returning what
// was printed.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return "(could not run)";
    char buf[512];
    // A line longer than the buffer arrives in several pieces, which the appending joins again.
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0) << command;
    return out;
}

// A 200 x 150 view at 10 metres a pixel centred on (1000, 750): world (1000, 750) is pixel
// (100, 75). Its bitmap starts white; it has no canvas, so only the range tint is drawn.
class MarkersTest : public ObjectsFixture {
protected:
    void SetUp() override {
        ObjectsFixture::SetUp();
        view.setppmm(4);
        view.setmp(10);
        view.box = TRect{0, 0, 200, 150};
        view.centrex = 1000;
        view.centrey = 750;
        bm.resize(200, 150, gfx::PixelFormat::Bgr24);
        std::memset(bm.bits(), 255, bm.sizeBytes());
        // The view only points at the fixture's bitmap, so a test that repaints or resizes bm
        // needs no second assignment.
        view.fbm = &bm;
        // trig is a global. It is created only when nobody has set it, and ownTrig remembers that,
        // so TearDown deletes just what this fixture made and leaves a shared instance in place.
        if (!trig) {
            trig = new Ttrig();
            ownTrig = true;
        }
    }
    void TearDown() override {
        // Members are destroyed in reverse order, bm before view, so the pointer is cleared while
        // the bitmap still exists.
        view.fbm = nullptr;
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
        ObjectsFixture::TearDown();
    }
    bool ownTrig = false;
    // The bytes come back in memory order, blue first: {255, 204, 204} is a light blue, not a
    // light red.
    std::array<uint8_t, 3> bgr(int32_t x, int32_t y) const {
        const uint8_t* p = bm.scanLine(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
    Tview view;
    gfx::Bitmap bm;
};

TEST_F(MarkersTest, CaptionsNumberThemselvesAndAPendingNameIsUsedOnce) {
    Tmarkers m;
    EXPECT_EQ(m.add(1, 2), 0);
    EXPECT_EQ(m.add(3, 4), 1);
    // The pending name replaces the number of one marker but does not shift the numbering: the
    // marker after "Well" is the fourth and is called "4", not "3".
    m.pendingName = "Well";
    EXPECT_EQ(m.add(5, 6), 2);
    EXPECT_EQ(m.add(7, 8), 3);
    EXPECT_EQ(m.getitem(0)->caption(), "1");
    EXPECT_EQ(m.getitem(1)->caption(), "2");
    EXPECT_EQ(m.getitem(2)->caption(), "Well");
    EXPECT_EQ(m.getitem(3)->caption(), "4");
    EXPECT_TRUE(m.pendingName.empty());
    EXPECT_EQ(m.getitem(0)->rawValue(0), "0");
    EXPECT_EQ(m.getitem(0)->rawValue(2), "2") << "metres by default";
    EXPECT_EQ(m.hit(1, 2), -1) << "no view recorded before the first Draw";
    m.Draw(view);
    EXPECT_EQ(m.hit(1, 2), 0);
}

TEST_F(MarkersTest, RangeCircleOfOneKilometreAtTenMetresAPixelIsHundredPixels) {
    // One kilometre is 1000 m, and 1000 / 10 gives 100 pixels. With unit 51 a single mile of
    // 1609.344 m at 1 m a pixel rounds to 1609.
    EXPECT_EQ(Tmarkers::rangePixels("1", 1, 10), 100);
    EXPECT_EQ(Tmarkers::rangePixels("0", 1, 10), 0);
    EXPECT_EQ(Tmarkers::rangePixels("1", 51, 1), 1609);
    // At a millimetre a pixel the small difference in the unit shows: 0.3048 m a unit would give
    // 304800 pixels, one less than expected here.
    EXPECT_EQ(Tmarkers::rangePixels("1000", 62, 0.001), 304801);
    // Far past 32 bits: no wrap round to a small or negative radius.
    EXPECT_GT(Tmarkers::rangePixels("100000", 51, 1e-6), int64_t{1} << 40);

    Tmarkers m;
    m.add("", 1000, 750); // pixel (100, 75): the circle passes every edge of the bitmap
    m.getitem(0)->setRawValue(0, "1");
    m.getitem(0)->setRawValue(2, "1");
    m.Draw(view);
    for (int32_t y = 0; y < 150; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            // The test is on the squared distance with the rim included: (0, 75) has d2 = 10000
            // and is tinted, while corner (0, 0) has 10000 + 5625 = 15625 and stays white. Tinted
            // pixels in the marker's own column or row take the stronger shade.
            const int32_t d2 = (x - 100) * (x - 100) + (y - 75) * (y - 75);
            std::array<uint8_t, 3> expected{255, 255, 255};
            if (d2 <= 100 * 100)
                expected = (x == 100 || y == 75) ? std::array<uint8_t, 3>{255, 204, 204}
                                                 : std::array<uint8_t, 3>{255, 230, 230};
            ASSERT_EQ(bgr(x, y), expected) << x << "," << y;
        }
}

TEST_F(MarkersTest, HugeRadiiAndFineScalesStayInsideTheBitmap) {
    Tmarkers m;
    m.add("", 1000, 750);
    m.getitem(0)->setRawValue(0, "40000");
    m.getitem(0)->setRawValue(2, "51"); // miles
    // 40000 miles are about 6.4e7 m, so at a millimetre a pixel the radius is some 6.4e10 pixels,
    // far beyond 32 bits. The opposite corners must still get the plain tint.
    view.setmp(1e-3);
    m.Draw(view);
    EXPECT_EQ(bgr(0, 0), (std::array<uint8_t, 3>{255, 230, 230}));
    EXPECT_EQ(bgr(199, 149), (std::array<uint8_t, 3>{255, 230, 230}));
}

TEST_F(MarkersTest, ARotatedViewDrawsMarkersInItsCorners) {
    view.rotation = 30;
    double wx = 0;
    double wy = 0;
    // Works back from the wanted pixel (4, 4) to its world position, so the marker is sure to be
    // on screen whatever the rotation does to the edges.
    view.worldXY(wx, wy, 4, 4);
    // Outside the view's unrotated edges, yet on screen near the top-left corner.
    ASSERT_TRUE(wx < view.leftx() || wx > view.rightx() || wy < view.bottomy() || wy > view.topy());
    Tmarkers m;
    m.add("", wx, wy);
    m.getitem(0)->setRawValue(0, "20"); // 2 pixels
    m.Draw(view);
    EXPECT_EQ(bgr(4, 4), (std::array<uint8_t, 3>{255, 204, 204}));
    // One pixel right and one down gives d2 = 2, inside the radius of 2 (d2 up to 4) but off the
    // marker's row and column, hence the lighter shade.
    EXPECT_EQ(bgr(5, 5), (std::array<uint8_t, 3>{255, 230, 230}));
}

TEST_F(MarkersTest, CsvWithCommasAndQuotesReadsBackInPythonAndInLoad) {
    Tmarkers m;
    m.add("North gate, \"old\"", 1000.5, 750.25);
    m.add("Caf\xC3\xA9", -3, 4);
    m.getitem(0)->setRawValue(0, "2.5");
    m.getitem(0)->setRawValue(1, "255");
    m.getitem(0)->setRawValue(2, "1");
    const std::string file = home->path() + "marks.csv";
    ASSERT_TRUE(m.saveAs(file)) << m.ferr;
    const std::string text = fileText(file);
    // The header has 26 characters and CR LF makes 28; the 29th is the opening quote of the first
    // caption, which needs quoting for its comma and inner quotes.
    EXPECT_EQ(text.substr(0, 29), "id,x,y,radius,colour,units\r\n\"");
    EXPECT_NE(text.find("Caf\xE9"), std::string::npos) << "Windows-1252 when every character fits";
    // newline='' hands the line ends to Python's csv reader untouched, so it judges the file by
    // its own rules.
    const std::string rows = run("/usr/bin/python3 -c \"import csv, json, sys\n"
                                 "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
                                 "encoding='cp1252')))))\" '" +
                                 file + "'");
    // The second marker was never given values, so it shows the defaults: radius 0 and unit 2. Its
    // colour is asked from the marker itself, which keeps the test independent of the default
    // colour.
    EXPECT_EQ(rows, "[[\"id\", \"x\", \"y\", \"radius\", \"colour\", \"units\"], "
                    "[\"North gate, \\\"old\\\"\", \"1000.50\", \"750.25\", \"2.5\", \"255\", "
                    "\"1\"], [\"Caf\\u00e9\", \"-3.00\", \"4.00\", \"0\", \"" +
                        m.getitem(1)->rawValue(1) + "\", \"2\"]]\n");

    Tmarkers back;
    // This marker must disappear: a successful load replaces the list, so the count is 2 and not
    // 3.
    back.add("keep", 0, 0);
    ASSERT_TRUE(back.load(file)) << back.ferr;
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getitem(0)->caption(), "North gate, \"old\"");
    EXPECT_EQ(back.getitem(1)->caption(), "Caf\xC3\xA9");
    EXPECT_DOUBLE_EQ(back.getitem(0)->xy[0][0].x, 1000.5);
    EXPECT_DOUBLE_EQ(back.getitem(0)->xy[0][0].y, 750.25);
    EXPECT_EQ(back.getitem(0)->rawValue(0), "2.5");
    EXPECT_EQ(back.getitem(0)->rawValue(1), "255");
    EXPECT_EQ(back.getitem(0)->rawValue(2), "1");

    // A character outside Windows-1252 makes the whole file UTF-8.
    m.add("\xCE\xA9 point", 1, 1);
    ASSERT_TRUE(m.saveAs(file));
    ASSERT_TRUE(back.load(file));
    // The accented caption must survive the change of encoding, which shows that load tells the
    // two encodings apart without being told.
    EXPECT_EQ(back.getitem(1)->caption(), "Caf\xC3\xA9");
    EXPECT_EQ(back.getitem(2)->caption(), "\xCE\xA9 point");
}

TEST_F(MarkersTest, HeaderWordsInAnyCaseLoadCaptionsAndPositions) {
    const std::string file =
        home->writeFile("names.csv", "NAME,x,Y\r\nFirst,10,20\r\n\"Second, too\",30,40\r\n");
    Tmarkers m;
    ASSERT_TRUE(m.load(file)) << m.ferr;
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.getitem(1)->caption(), "Second, too");
    EXPECT_DOUBLE_EQ(m.getitem(1)->xy[0][0].y, 40);
    // The file has no radius or units column, so these fall back to the same defaults a newly
    // added marker has.
    EXPECT_EQ(m.getitem(0)->rawValue(0), "0");
    EXPECT_EQ(m.getitem(0)->rawValue(2), "2");

    struct Case {
        const char* name;
        const char* text;
    };
    const Case bad[] = {
        {.name = "no y column", .text = "name,x,z\r\na,1,2\r\n"},
        {.name = "header only", .text = "name,x,y\r\n"},
        {.name = "empty", .text = ""},
        {.name = "position not a number", .text = "name,x,y\r\na,1,2\r\nb,east,3\r\n"},
    };
    // The last case has a good row before the bad one, so a load that filled the list as it read
    // would change the count. Only a file read to its end may replace the two markers.
    for (const Case& c : bad) {
        const std::string f = home->writeFile("bad.csv", c.text);
        EXPECT_FALSE(m.load(f)) << c.name;
        EXPECT_FALSE(m.ferr.empty()) << c.name;
        EXPECT_EQ(m.count(), 2) << c.name << ": the markers are kept";
    }
}

TEST_F(MarkersTest, DrawingFileRoundTrip) {
    Tmarkers m;
    m.add("A", 100, 200);
    m.add("B, b", 300, 400);
    m.getitem(1)->setRawValue(0, "7.5");
    m.getitem(1)->setRawValue(1, "65280");
    m.getitem(1)->setRawValue(2, "53");
    const std::string file = home->path() + "marks.dra";
    ASSERT_TRUE(m.saveAs(file)) << m.ferr;
    Tmarkers back;
    ASSERT_TRUE(back.load(file)) << back.ferr;
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getitem(1)->caption(), "B, b");
    // Positions are compared to within a centimetre, whereas captions and raw values must come
    // back exactly.
    EXPECT_NEAR(back.getitem(1)->xy[0][0].x, 300, 0.01);
    EXPECT_NEAR(back.getitem(1)->xy[0][0].y, 400, 0.01);
    EXPECT_EQ(back.getitem(1)->rawValue(0), "7.5");
    EXPECT_EQ(back.getitem(1)->rawValue(1), "65280");
    EXPECT_EQ(back.getitem(1)->rawValue(2), "53");

    Tmarkers none;
    // An empty list is refused even under an accepted file name, and a .txt name is refused even
    // with markers to save.
    EXPECT_FALSE(none.saveAs(home->path() + "none.csv"));
    EXPECT_FALSE(m.saveAs(home->path() + "marks.txt"));
}

// The points as "x y" pairs with 6 decimals, one "x y;" after another.
std::string pointsText(const Txyvalues& xy) {
    std::string out;
    char buf[64];
    for (const xyrec& p : xy) {
        // Uses the same "%.6f %.6f;" form as the Python side, so both point lists can be compared
        // as plain text.
        std::snprintf(buf, sizeof buf, "%.6f %.6f;", p.x, p.y);
        out += buf;
    }
    return out;
}

// The same form for a Python expression over shapely's `substring` and the two test shapes L
// (a line) and R (a clockwise square ring starting at its lower-left corner).
std::string shapelyPoints(const std::string& expression) {
    // The expression is pasted into a double-quoted shell argument, so it must not contain double
    // quotes, dollar signs or backticks. It has to yield coordinate pairs; end='' suppresses the
    // newline that pointsText does not write.
    return run("/usr/bin/python3 -c \"from shapely.geometry import LineString\n"
               "from shapely.ops import substring\n"
               "L = LineString([(0, 0), (100, 0), (100, 100)])\n"
               "R = LineString([(0, 0), (0, 100), (100, 100), (100, 0), (0, 0)])\n"
               "pts = " +
               expression + "\nprint(''.join('%.6f %.6f;' % p for p in pts), end='')\"");
}

TEST_F(MarkersTest, ToLineFollowsTheCommonObjectTheShorterWayRound) {
    TgobArray live;
    live.add(obLine, Txyvalues{{0, 0}, {100, 0}, {100, 100}});
    TgobArray others;
    others.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
    view.fsnap = 2;
    Tmarkers m;
    m.live = &live;
    m.add(50, 0);
    m.add(100, 50);
    Txyvalues points;
    EXPECT_FALSE(m.toLine(points, false)) << "before any Draw no view is known";
    m.Draw(view);
    ASSERT_TRUE(m.toLine(points, false));
    // Along L, (50, 0) lies at 50 and (100, 50) at 150, so the result keeps the corner (100, 0)
    // between the markers.
    EXPECT_EQ(pointsText(points), shapelyPoints("list(substring(L, 50, 150).coords)"));
    // Closing needs three markers.
    EXPECT_FALSE(m.toLine(points, true));

    // On the ring from (0, 90) to (90, 0): 180 m round past the start rather than 220 m.
    Tmarkers r;
    r.live = &live;
    // The marker at (90, 0) touches both the live line and the square, but (0, 90) touches only
    // the square, so the square is the object they share.
    r.others = &others;
    r.add(0, 90);
    r.add(90, 0);
    r.Draw(view);
    ASSERT_TRUE(r.toLine(points, false));
    // Along R the markers lie at 90 and 310. Going back gives 90 down to 0, then 400 down to 310;
    // [1:] drops the start corner, which ends one piece and begins the other.
    EXPECT_EQ(pointsText(points),
              shapelyPoints("list(reversed(substring(R, 0, 90).coords)) + "
                            "list(reversed(substring(R, 310, 400).coords))[1:]"));
    // And the other way.
    Tmarkers back;
    back.others = &others;
    back.add(90, 0);
    back.add(0, 90);
    back.Draw(view);
    ASSERT_TRUE(back.toLine(points, false));
    EXPECT_EQ(pointsText(points), shapelyPoints("list(substring(R, 310, 400).coords) + "
                                                "list(substring(R, 0, 90).coords)[1:]"));
    // The longer way is taken when it is the only one: from (10, 100) to (90, 100) on the top.
    Tmarkers top;
    top.others = &others;
    top.add(10, 100);
    top.add(90, 100);
    top.Draw(view);
    ASSERT_TRUE(top.toLine(points, false));
    // These markers lie at 110 and 190 along R, so the 80 m between them does not cross the ring's
    // start and needs no joining.
    EXPECT_EQ(pointsText(points), shapelyPoints("list(substring(R, 110, 190).coords)"));
}

TEST_F(MarkersTest, ToLineWithoutACommonObjectJoinsTheMarkers) {
    TgobArray live;
    live.add(obLine, Txyvalues{{0, 0}, {100, 0}});
    live.add(obLine, Txyvalues{{0, 50}, {100, 50}});
    view.fsnap = 2;
    Tmarkers m;
    m.live = &live;
    m.add(20, 0);    // on the first line
    m.add(80, 50);   // on the second
    m.add(500, 500); // on nothing
    m.Draw(view);
    Txyvalues points;
    ASSERT_TRUE(m.toLine(points, false));
    // No single object carries all three markers, so the line visits them in the order they were
    // added. Closing repeats the first marker at the end.
    EXPECT_EQ(pointsText(points), "20.000000 0.000000;80.000000 50.000000;500.000000 500.000000;");
    ASSERT_TRUE(m.toLine(points, true));
    EXPECT_EQ(pointsText(points), "20.000000 0.000000;80.000000 50.000000;500.000000 "
                                  "500.000000;20.000000 0.000000;");
}

TEST_F(MarkersTest, UnreadableOrDamagedFilesGiveAnErrorAndKeepTheMarkers) {
    Tmarkers m;
    m.add("A", 1, 2);
    const std::string damaged = home->writeFile("damaged.dra", std::string(200, '\x7f'));
    EXPECT_FALSE(m.load(damaged));
    EXPECT_FALSE(m.ferr.empty());
    EXPECT_EQ(m.count(), 1);

    const std::string csv = home->path() + "locked.csv";
    ASSERT_TRUE(m.saveAs(csv));
    ASSERT_EQ(::chmod(csv.c_str(), 0), 0);
    const std::string folder = home->path() + "ro/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string kept = home->writeFile("ro/kept.csv", "name,x,y\r\nold,1,1\r\n");
    // The files change hands before the checks because root ignores permission bits; only an
    // ordinary user is really refused by modes 0 and 0555.
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The body reports by text: an empty answer means every step behaved, otherwise it names the
    // first one that did not.
    const std::string failure = runUnprivileged([&]() -> std::string {
        Tmarkers u;
        u.add("mine", 5, 5);
        if (u.load(csv))
            return "the unreadable file was read";
        if (u.count() != 1 || u.ferr.empty())
            return "the markers were not kept or no error was given";
        if (u.saveAs(kept))
            return "saving into a read-only folder answered success";
        return "";
    });
    EXPECT_EQ(failure, "");
    // The refused save must also leave the old file whole, neither truncated nor partly written.
    EXPECT_EQ(fileText(kept), "name,x,y\r\nold,1,1\r\n");
    ::chmod(folder.c_str(), 0755);
}

} // namespace
} // namespace qv::test::Tmarkers_test
