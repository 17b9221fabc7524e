/*
 * Checks that the bounding box of a GPX file is built from its waypoints, route points and track
 * points, and that a file without a usable point gives false and a count of zero.
 */
#include "foundation/FoundationFixture.h"

#include "formats/r_gpx.h"

namespace qv::test {
namespace {

class GpxBoundsTest : public FoundationFixture {};

TEST_F(GpxBoundsTest, BoxOfWaypointsRouteAndTrackPoints) {
    // Five of the eight points are unusable, which leaves a count of 3. The bounds element is no
    // point: taking in its zeros would pull minLat from 51 down to 0.
    home->writeFile("walk.gpx",
                    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n"
                    "<wpt lat=\"52.5\" lon=\"-1.5\"><name>a</name></wpt>\n"
                    "<rte><rtept lat=\"51\" lon=\"-2\"/></rte>\n"
                    "<trk><trkseg><trkpt lat=\"53.25\" lon=\"0.5\"><ele>10</ele></trkpt>\n"
                    // Left out: missing, unreadable and off-the-globe coordinates.
                    "<trkpt lat=\"53\"/><trkpt lat=\"x\" lon=\"1\"/><trkpt lat=\"95\" lon=\"1\"/>\n"
                    "<trkpt lat=\"1e999\" lon=\"1\"/><trkpt lat=\"nan\" lon=\"1\"/>\n"
                    "</trkseg></trk>\n<metadata><bounds minlat=\"0\" minlon=\"0\"/></metadata>\n"
                    "</gpx>\n");
    r_gpx::TgpxBox box;
    ASSERT_TRUE(r_gpx::GpxBounds(home->path() + "walk.gpx", box));
    EXPECT_EQ(box.points, 3);
    EXPECT_DOUBLE_EQ(box.minLon, -2);
    EXPECT_DOUBLE_EQ(box.maxLon, 0.5);
    EXPECT_DOUBLE_EQ(box.minLat, 51);
    EXPECT_DOUBLE_EQ(box.maxLat, 53.25);
}

TEST_F(GpxBoundsTest, FilesWithoutPointsAndMissingFilesGiveNoBox) {
    home->writeFile("empty.gpx", "<?xml version=\"1.0\"?><gpx></gpx>");
    // The text breaks off inside the tag, so its latitude alone must not count as a point.
    home->writeFile("broken.gpx", "<gpx><wpt lat=\"1\" lon=");
    home->writeFile("text.gpx", "not xml at all");
    for (const char* name : {"empty.gpx", "broken.gpx", "text.gpx", "missing.gpx"}) {
        r_gpx::TgpxBox box;
        // The count starts at 9 so that the zero below proves that a failed call resets it, even
        // when the file does not exist.
        box.points = 9;
        EXPECT_FALSE(r_gpx::GpxBounds(home->path() + name, box)) << name;
        EXPECT_EQ(box.points, 0) << name;
    }
}

} // namespace
} // namespace qv::test
