// The built program under Xvfb: a new project made from a GPX track through the project panel's
// menu and the picker. The map goes to the track and draws it where PROJ's cs2cs puts its
// points on the British National Grid, and nothing well away from it.

#include "GridLayerX11.h"

#include "support/Programs.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace qv::test::x11_gpx_test {
namespace {

// The track's points, latitude and longitude: west to east along 51.5° N, then north.
constexpr std::pair<double, double> kTrack[] = {
    {51.500, -1.300}, {51.500, -1.285}, {51.500, -1.270}, {51.505, -1.270}, {51.510, -1.270}};

class GpxX11 : public GridLayerX11 {
protected:
    // The track's points on the grid, as cs2cs converts them.
    std::vector<std::pair<double, double>> onGrid() {
        const std::string in = home->path() + "track.ll";
        const std::string out = home->path() + "track.bng";
        {
            std::ofstream f(in);
            for (const auto& [lat, lon] : kTrack)
                f << lat << " " << lon << "\n";
        }
        std::vector<std::pair<double, double>> points;
        const int status =
            runProgram({"sh", "-c", "cs2cs -f %.3f EPSG:4326 EPSG:27700 < '" + in + "'"}, out);
        EXPECT_EQ(status, 0) << slurp(out);
        std::istringstream lines(slurp(out));
        for (double x = 0, y = 0, z = 0; lines >> x >> y >> z;)
            points.emplace_back(x, y);
        return points;
    }
    // Whether the screen has ink within 3 pixels of the map point.
    bool inkedNear(const plat::gfx::Bitmap& shot, double x, double y) const {
        const TPoint p = layout.screen(x, y);
        for (int32_t dy = -3; dy <= 3; ++dy)
            for (int32_t dx = -3; dx <= 3; ++dx)
                if (p.x + dx >= 0 && p.x + dx < shot.width() && p.y + dy >= 0 &&
                    p.y + dy < shot.height() && !isWhite(shot.pixel(p.x + dx, p.y + dy)))
                    return true;
        return false;
    }
};

TEST_F(GpxX11, ANewProjectFromATrackDrawsTheTrackWhereItLies) {
    std::filesystem::create_directories(maps());
    {
        std::ofstream gpx(maps() + "walk.gpx");
        gpx << "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" creator=\"test\" "
               "xmlns=\"http://www.topografix.com/GPX/1/0\">\n<trk><name>walk</name><trkseg>\n";
        for (const auto& [lat, lon] : kTrack)
            gpx << "<trkpt lat=\"" << lat << "\" lon=\"" << lon << "\"/>\n";
        gpx << "</trkseg></trk>\n</gpx>\n";
    }
    const std::vector<std::pair<double, double>> grid = onGrid();
    ASSERT_EQ(grid.size(), std::size(kTrack));
    // A project to start from, far from the track; the new project replaces it.
    startOnSquare();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pickFromMenu(1, "quick 246", "walk.gpx"));

    // The map goes to the track: every point of it is drawn, and the ground 200 m south of its
    // first stretch is not.
    const double awayX = (grid[0].first + grid[1].first) / 2;
    const double awayY = (grid[0].second + grid[1].second) / 2 - 200;
    bool drawn = false;
    std::vector<bool> seen;
    const bool shownWhole = waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            if (layout.mp <= 0 || !layout.boxes.count("view") || layout.boxes.count("pick ok") ||
                layout.mp > 20)
                return false;
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb->display());
            seen.clear();
            drawn = true;
            for (const auto& [x, y] : grid) {
                seen.push_back(inkedNear(shot, x, y));
                drawn = drawn && seen.back();
            }
            return drawn && layout.boxes.at("view").contains(layout.screen(awayX, awayY)) &&
                   !inkedNear(shot, awayX, awayY);
        },
        x11::kWaitLimit);
    (void)x11::screenshot(xvfb->display(), "quorvane_gpx_track.png");
    ASSERT_TRUE(shownWhole) << "track points drawn: " << testing::PrintToString(seen) << "\n"
                            << dump();
    // The view shows the track at a scale that draws it whole: its ends lie inside the view.
    const TRect view = layout.boxes.at("view");
    for (const auto& [x, y] : {grid.front(), grid.back()}) {
        const TPoint p = layout.screen(x, y);
        EXPECT_TRUE(view.contains(p)) << x << ", " << y;
    }
}

} // namespace
} // namespace qv::test::x11_gpx_test
