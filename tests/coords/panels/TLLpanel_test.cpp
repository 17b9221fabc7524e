// The Latitude and Longitude utilities: the world map in each projection from the land file the
// build makes, its layers in the preview and the saved drawing, and the files opened for a change
// of projection.
#include "coords/panels/TLLpanel.h"
#include "support/Programs.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Twic.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TsidePage.h"
#include "coords/TlatLong.h"
#include "coords/panels/PanelsFixture.h"
#include "coords/panels/TcoordPanel.h"
#include "coords/panels/TprojOptions.h"
#include "coords/panels/r_LL.h"
#include "foundation/Tview.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "storage/Tcolumns.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace qv::test::TLLpanel_test {
namespace {

// Radius of the globe in metres: the orthographic outline lies at this distance from the origin,
// and the tests derive their limits from it.
constexpr double kEarth = 6378137.0;

// Puts the panel on a form with a preview and a pop-out, as its host would, and drives it through
// its menu fields and click handlers. File dialogs are replaced by two strings a test sets
// beforehand.
class LLpanelTest : public CoordsPanelsFixture {
protected:
    void SetUp() override {
        // Representative points of the countries need the geometry engine.
        registerGeometryServices();
        CoordsPanelsFixture::SetUp();
        // The land file is read from the base folder, so that is pointed at the folder where the
        // build puts the EPSG table.
        os->fbasedir =
            std::filesystem::path(qv::test::buildFile(QV_EPSG_DB)).parent_path().string() + "/";
        // Called here and again in TearDown, so that what r_LL holds does not pass from one test
        // to the next.
        r_LL::freeLL2();
        form->setBounds(0, 0, 900, 600);
        preview = new TviewScroll(form.get());
        preview->setParent(form.get());
        preview->setBounds(300, 0, 600, 600);
        // The preview and the pop-out start hidden, so a test that finds them visible knows the
        // panel has shown them.
        preview->setVisible(false);
        popOut = new TsidePopOut(form.get());
        popOut->setParent(form.get());
        popOut->setVisible(false);
        panel = new TLLpanel(form.get());
        panel->setParent(form.get());
        panel->setBounds(0, 0, 200, panel->height());
        panel->setPreview(preview);
        panel->setPopOut(popOut);
        // Stands in for the file dialog. The strings are read at the moment of the call, so a test
        // must set openAs or saveAs before the click that asks for a file.
        panel->onPickFile = [this](bool save, const TpickTypes&, const std::string&) {
            return save ? saveAs : openAs;
        };
        app->processMessages();
    }
    void TearDown() override {
        // The panel is deleted while the form, the preview and the pop-out it was given still
        // exist.
        delete panel;
        panel = nullptr;
        r_LL::freeLL2();
        CoordsPanelsFixture::TearDown();
    }
    // Chooses a menu entry (and a sub-entry) as the menu reports a click.
    void choose(int32_t top, int32_t sub) {
        // The handler finds the chosen entry in these fields, so they are set before the click is
        // passed on. For cmdWorld the sub-entry is the projection's code, such as 64; for the
        // other commands the tests repeat the top entry.
        panel->ftopid = top;
        panel->fid = sub;
        panel->fsel = nullptr;
        panel->doClick(panel);
        app->processMessages();
    }
    // Returns the first object with this caption, or null if the map has none, which is how the
    // tests see that a country was left out. The pointer refers to an object in g and must not
    // outlive it.
    [[nodiscard]] Tgob* country(TgobArray& g, const std::string& name) const {
        for (int32_t i = 0; i < g.count(); ++i)
            if (Tgob* gob = g.getItem(i); gob && gob->fcaption == name)
                return gob;
        return nullptr;
    }
    // Number of countries in the land file, read afresh, as the measure for maps that should keep
    // them all or drop some.
    [[nodiscard]] static int32_t fullCount() {
        TgobArray land;
        EXPECT_TRUE(r_Dra::ReadDra(land, os->fbasedir + "llworld_iso3166.dra"));
        return land.count();
    }
    // The colour of the preview's pixel at a point of the map.
    [[nodiscard]] TColor previewColour(double x, double y) const {
        // The panel's current view turns map units into pixels, so x and y must be in the units of
        // the map shown: degrees for 100, metres for a projected one.
        int32_t xi = 0, yi = 0;
        panel->vp->view->screenXY(x, y, xi, yi);
        return preview->bm->pixel(xi, yi);
    }

    TLLpanel* panel = nullptr;
    TviewScroll* preview = nullptr;
    TsidePopOut* popOut = nullptr;
    std::string openAs;
    std::string saveAs;
};

TEST_F(LLpanelTest, LandFileHoldsEveryCountryNamedWithItsCode) {
    TgobArray land;
    ASSERT_TRUE(r_Dra::ReadDra(land, os->fbasedir + "llworld_iso3166.dra"));
    EXPECT_GT(land.count(), 240);
    const struct {
        const char* name;
        const char* code;
    } rows[] = {{"United Kingdom", "GB"},     {"Ireland", "IE"}, {"Antarctica", "AQ"},
                {"Russian Federation", "RU"}, {"Fiji", "FJ"},    {"Côte d'Ivoire", "CI"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Tgob* gob = country(land, r.name);
        ASSERT_NE(gob, nullptr);
        EXPECT_EQ(gob->getdata("ISO3166"), r.code);
        EXPECT_EQ(gob->fobtype, obPolygon);
    }
    // Everything in degrees: the rings beyond the antimeridian were cut and moved.
    EXPECT_GE(land.x1, -180);
    EXPECT_LE(land.x2, 180);
    EXPECT_GE(land.y1, -90);
    EXPECT_LE(land.y2, 90);
    // Great Britain is the United Kingdom's first and largest ring; the small islands thinned to
    // nothing are gone, Northern Ireland stays.
    Tgob* uk = country(land, "United Kingdom");
    ASSERT_GE(uk->xy.size(), 2u);
    // The limits start inside out, so the first point replaces them whatever its value.
    double x1 = 180, y1 = 90, x2 = -180;
    for (const xyrec& p : uk->xy[0]) {
        x1 = std::min(x1, p.x);
        y1 = std::min(y1, p.y);
        x2 = std::max(x2, p.x);
    }
    EXPECT_NEAR(x2, 1.76, 0.05);
    EXPECT_NEAR(y1, 49.96, 0.05);
    EXPECT_NEAR(x1, -5.7, 0.05);
    // The object's own bounds cover all its rings. Its west edge of -8.18 lies beyond Great
    // Britain's -5.7, which it owes to Northern Ireland.
    EXPECT_NEAR(uk->x1, -8.18, 0.05);
    EXPECT_NEAR(uk->y2, 60.85, 0.05);
}

TEST_F(LLpanelTest, UnprojectedMapStaysInDegrees) {
    choose(TLLpanel::cmdWorld, 100);
    ASSERT_EQ(panel->sea->count(), 1);
    const Tgob* sea = panel->sea->getItem(0);
    EXPECT_EQ(sea->x1, -180);
    EXPECT_EQ(sea->y1, -90);
    EXPECT_EQ(sea->x2, 180);
    EXPECT_EQ(sea->y2, 90);
    EXPECT_EQ(panel->g->count(), fullCount());
    EXPECT_GE(panel->g->x1, -180);
    EXPECT_LE(panel->g->y2, 90);
    // 11 parallels, then 25 meridians from pole to pole.
    ASSERT_EQ(panel->grid->count(), 36);
    // The parallels fill items 0 to 10, so item 11 is the first meridian, the one at -180.
    const Tgob* meridian = panel->grid->getItem(11);
    EXPECT_EQ(meridian->xy[0].front().x, -180);
    EXPECT_EQ(meridian->xy[0].front().y, -90);
    EXPECT_EQ(meridian->xy[0].back().y, 90);
    EXPECT_TRUE(popOut->visible());
    EXPECT_EQ(popOut->fwin, panel->options);
    EXPECT_TRUE(preview->visible());
}

TEST_F(LLpanelTest, MercatorStopsAt86Degrees) {
    choose(TLLpanel::cmdWorld, 64);
    TlatLong mercator;
    mercator.setcode(64);
    double x = 0, top = 0;
    // Mercator's y grows without limit towards the poles, so the map has to stop somewhere. A
    // separate converter gives the y of 86 degrees north, and its negative serves as the southern
    // edge.
    ASSERT_TRUE(mercator.getXY(0, 86, x, top));
    EXPECT_EQ(panel->g->count(), fullCount());
    EXPECT_GE(panel->g->y1, -top - 1e-6) << "land south of -86 is raised to -86";
    // Antarctica's edge through the pole is kept, at -86.
    EXPECT_NEAR(country(*panel->g, "Antarctica")->y1, -top, 1e-6);
    for (int32_t i = 11; i < panel->grid->count(); ++i) {
        const Txyvalues& line = panel->grid->getItem(i)->xy[0];
        // Meridians are straight and upright in Mercator, so the two end points are enough.
        ASSERT_EQ(line.size(), 2u);
        EXPECT_NEAR(line.front().y, -top, 1e-6);
        EXPECT_NEAR(line.back().y, top, 1e-6);
    }
    EXPECT_NEAR(panel->sea->y2, top, 1e-6);
}

TEST_F(LLpanelTest, OrthographicMapLeavesOutTheFarSide) {
    choose(TLLpanel::cmdWorld, 65);
    // Centred on 5 W, 55 N: the United Kingdom lies about the middle of the disc.
    Tgob* uk = country(*panel->g, "United Kingdom");
    ASSERT_NE(uk, nullptr);
    EXPECT_LT(std::fabs(uk->x1), 5e5);
    EXPECT_LT(std::fabs(uk->y1), 7e5);
    EXPECT_NE(country(*panel->g, "Brazil"), nullptr) << "partly visible";
    EXPECT_EQ(country(*panel->g, "New Zealand"), nullptr);
    EXPECT_EQ(country(*panel->g, "Australia"), nullptr);
    EXPECT_LT(panel->g->count(), fullCount());
    // This is the corner of the bounding box and not a point of land. Its x and its y can each
    // reach the radius, so the corner may lie up to the square root of 2 times as far out.
    EXPECT_LE(std::hypot(panel->g->x2, panel->g->y2), kEarth * std::sqrt(2.0));
    // The parallels keep only their visible runs: those far to the south vanish and the others
    // break where they pass behind the globe, so there are not 11 of them.
    int32_t parallels = 0;
    for (int32_t i = 0; i < panel->grid->count(); ++i) {
        const Txyvalues& line = panel->grid->getItem(i)->xy[0];
        // Lines are told apart by their number of points alone: a meridian has 89 here, and other
        // lengths count as runs of parallels.
        if (line.size() == 89)
            continue; // a meridian
        ++parallels;
        for (const xyrec& p : line)
            ASSERT_LE(std::hypot(p.x, p.y), kEarth + 1);
    }
    EXPECT_NE(parallels, 11);
    EXPECT_GT(parallels, 0);
    // The sea is the globe's outline.
    const Txyvalues& rim = panel->sea->getItem(0)->xy[0];
    // 180 steps of 2 degrees need 181 points, the last one closing the ring on the first.
    EXPECT_EQ(rim.size(), 181u);
    for (std::size_t k = 0; k < rim.size(); ++k) {
        ASSERT_NEAR(std::hypot(rim[k].x, rim[k].y), kEarth, 1);
        // Every 2 degrees round.
        if (k > 0) {
            // The chord over 2 degrees is twice the radius times the sine of 1 degree, about
            // 222,628 m. A missing or doubled point would change the distance between neighbours
            // even though each still lay on the circle.
            ASSERT_NEAR(std::hypot(rim[k].x - rim[k - 1].x, rim[k].y - rim[k - 1].y),
                        2 * kEarth * std::sin(std::numbers::pi / 180), 1);
        }
    }
    EXPECT_NEAR(panel->sea->x1, -kEarth, 1);
    EXPECT_NEAR(panel->sea->y2, kEarth, 1);
}

TEST_F(LLpanelTest, LunmereAntarcticaIsSlitAlong20East) {
    choose(TLLpanel::cmdWorld, 3008);
    Tgob* antarctica = country(*panel->g, "Antarctica");
    ASSERT_NE(antarctica, nullptr);
    TlatLong lunmere;
    lunmere.setcode(3008);
    bool slitAtPole = false;
    bool slitAt20 = false;
    // The projected outline is turned back into degrees point by point, since the slit can be
    // recognised only by longitude and latitude.
    for (const xyrec& p : antarctica->xy[0]) {
        double lon = 0, lat = 0;
        ASSERT_TRUE(lunmere.getLL(p.x, p.y, lon, lat)) << p.x << " " << p.y;
        EXPECT_GE(lat, -89 - 1e-6);
        // The slit has two edges, 19.99 and 20 degrees east, kept apart so that the outline does
        // not run over itself. It ends at 89 south, short of the pole, where the longitudes would
        // meet.
        slitAtPole |= std::fabs(lon - 19.99) < 1e-6 && std::fabs(lat + 89) < 1e-6;
        slitAt20 |= std::fabs(lon - 20) < 1e-6;
    }
    EXPECT_TRUE(slitAtPole);
    EXPECT_TRUE(slitAt20);
    // 36 is the uncut graticule of 11 parallels and 25 meridians; a line cut at an interruption
    // counts as more than one.
    EXPECT_GT(panel->grid->count(), 36) << "lines cut at the interruptions";
}

TEST_F(LLpanelTest, UntickedSeaIsLeftOutOfPreviewAndFileButKept) {
    choose(TLLpanel::cmdWorld, 100);
    // 150 W, 30 S lies in the open Pacific, far from land, so the sea layer makes the difference
    // to this pixel.
    const TColor seaColour = previewColour(-150, -30);
    EXPECT_NE(seaColour, 0xFFFFFF);
    // Remembered so that the end of the test can tell the same object from a rebuilt one.
    Tgob* firstLand = panel->g->getItem(0);
    panel->options->seabox->setchecked(false);
    // The tick is set first and the click reported after it, because the handler takes the new
    // state from the box.
    panel->options->doClick(panel->options->seabox);
    app->processMessages();
    EXPECT_FALSE(panel->withSea);
    EXPECT_NE(previewColour(-150, -30), seaColour);
    EXPECT_EQ(panel->sea->count(), 1) << "the sea stays in the collection";
    saveAs = home->path() + "nosea.dra";
    panel->options->doClick(panel->options->saveBut);
    TgobArray saved;
    ASSERT_TRUE(r_Dra::ReadDra(saved, saveAs));
    EXPECT_EQ(saved.count(), panel->g->count() + panel->grid->count());
    // The sea carries no country code, so a code on the first object shows that no sea was written
    // before the land.
    EXPECT_FALSE(saved.getItem(0)->getdata("ISO3166").empty()) << "land comes first";
    panel->options->seabox->setchecked(true);
    panel->options->doClick(panel->options->seabox);
    app->processMessages();
    EXPECT_EQ(previewColour(-150, -30), seaColour);
    EXPECT_EQ(panel->g->getItem(0), firstLand) << "shown again without a rebuild";
}

TEST_F(LLpanelTest, SavedMapHoldsSeaThenLandThenGraticule) {
    choose(TLLpanel::cmdWorld, 3003);
    saveAs = home->path() + "world.dra";
    panel->options->doClick(panel->options->saveBut);
    TgobArray saved;
    ASSERT_TRUE(r_Dra::ReadDra(saved, saveAs));
    const int32_t land = panel->g->count();
    // One sea, then the land, then the graticule. The loops below rely on this order: item 0 is
    // the sea, items 1 to land are countries and the rest are lines.
    ASSERT_EQ(saved.count(), 1 + land + panel->grid->count());
    ASSERT_GE(saved.getColumns().indexOf("ISO3166"), 0);
    EXPECT_EQ(saved.getItem(0)->fobtype, obPolygon);
    EXPECT_TRUE(saved.getItem(0)->getdata("ISO3166").empty());
    for (int32_t i = 1; i <= land; ++i) {
        Tgob* gob = saved.getItem(i);
        ASSERT_EQ(gob->fobtype, obPolygon);
        ASSERT_EQ(gob->getdata("ISO3166").size(), 2u) << gob->fcaption;
    }
    for (int32_t i = land + 1; i < saved.count(); ++i)
        ASSERT_EQ(saved.getItem(i)->fobtype, obLine);
    // In the projected metres of the preview.
    EXPECT_NEAR(saved.x2, panel->sea->x2, 1);
    // Degrees could not exceed 180, so a right edge beyond 1,000,000 shows that metres were saved.
    EXPECT_GT(saved.x2, 1e6);
    EXPECT_TRUE(reports.empty());
}

TEST_F(LLpanelTest, RefusedFilesKeepThePopOutClosedAndThePreviousFile) {
    const std::string dir = home->path();
    TgobArray grid;
    // Coordinates of 530000 and 180000 are far outside 180 and 90, so this drawing cannot be taken
    // for degrees.
    grid.add(obLine, TpolyXyValues{Txyvalues{{530000, 180000}, {531000, 181000}}});
    ASSERT_TRUE(r_Dra::SaveDraFile(grid, dir + "grid.dra"));
    plat::gfx::Bitmap image(8, 8, plat::gfx::PixelFormat::Bgr24);
    ASSERT_TRUE(r_wic::BMsave(image, dir + "plain.jpg"));
    const struct {
        const char* name;
        int32_t id;
        std::string file;
        const char* message;
    } rows[] = {
        {"a grid drawing to a projection", TLLpanel::cmdToProjection, dir + "grid.dra",
         "The coordinates of this file exceed lat/long ranges"},
        {"an image without georeference", TLLpanel::cmdChangeProjection, dir + "plain.jpg",
         "This file is not calibrated"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Emptied for each row, so that the single message counted below belongs to this file.
        reports.clear();
        openAs = r.file;
        choose(r.id, r.id);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(r.message), std::string::npos) << reports[0];
        EXPECT_FALSE(popOut->visible());
        // Nothing was loaded before these rows, so a refused file must leave both pointers null.
        // The case with an earlier file follows below.
        EXPECT_EQ(panel->pg, nullptr);
        EXPECT_EQ(panel->projOptions, nullptr);
    }
    // A grid drawing is welcome where it is changed to latitude and longitude.
    openAs = dir + "grid.dra";
    choose(TLLpanel::cmdChangeProjection, TLLpanel::cmdChangeProjection);
    ASSERT_NE(panel->pg, nullptr);
    EXPECT_EQ(panel->pg->count(), 1);
    EXPECT_TRUE(popOut->visible());
    EXPECT_EQ(popOut->fwin, panel->projOptions);
    // The address is kept and compared after the refusal; loading anything in its place would give
    // another object.
    TgobArray* kept = panel->pg.get();
    openAs = dir + "plain.jpg";
    choose(TLLpanel::cmdChangeProjection, TLLpanel::cmdChangeProjection);
    EXPECT_EQ(panel->pg.get(), kept) << "the previous file stays loaded";
}

TEST_F(LLpanelTest, CalibratedImageIsShownWhereItLiesAndHandedOn) {
    // A red picture of 20 x 10 pixels of 100 m with its top-left corner at (500000, 200000).
    const std::string file = home->path() + "red.bmp";
    plat::gfx::Bitmap image(20, 10, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            image.setPixel(x, y, 0x0000FF);
    ASSERT_TRUE(r_wic::BMsave(image, file));
    // The world file names the top-left pixel's centre.
    std::ofstream(home->path() + "red.bpw") << "100\n0\n0\n-100\n500050\n199950\n";
    openAs = file;
    choose(TLLpanel::cmdChangeProjection, TLLpanel::cmdChangeProjection);
    ASSERT_TRUE(reports.empty()) << reports.front();
    ASSERT_NE(panel->bm, nullptr);
    // The world file gives the centre of the top-left pixel, so the corner is half a pixel away:
    // 500050 - 50 = 500000.
    EXPECT_EQ(panel->sx1, 500000);
    // The panel keeps the bottom edge: the top is 199950 + 50 = 200000, and 10 rows of 100 m below
    // it make 199000.
    EXPECT_EQ(panel->sy1, 199000);
    EXPECT_EQ(panel->smp, 100);
    ASSERT_NE(panel->projOptions, nullptr);
    // The options point at the panel's own bitmap and hold no copy, so the panel must keep it for
    // as long as they use it.
    EXPECT_EQ(panel->projOptions->bm, &panel->bm->bitmap());
    EXPECT_EQ(panel->projOptions->sy1, 199000);
    EXPECT_FALSE(panel->projOptions->isLatLong);
    // The middle of the picture, 1000 m right of its left edge and 500 m above its bottom. The
    // mask drops the top byte, and red is the lowest byte of a colour.
    EXPECT_EQ(previewColour(501000, 199500) & 0xFFFFFF, 0x0000FF);
}

TEST_F(LLpanelTest, KmlSourceIsFixedToLatitudeAndLongitude) {
    const std::string kml = home->path() + "p.kml";
    std::ofstream(kml) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
                          "<name>A</name><Point><coordinates>-1.5,52.5,0</coordinates></Point>"
                          "</Placemark></Document></kml>\n";
    openAs = kml;
    choose(TLLpanel::cmdChangeProjection, TLLpanel::cmdChangeProjection);
    ASSERT_NE(panel->projOptions, nullptr);
    EXPECT_TRUE(panel->projOptions->isLatLong);
    EXPECT_EQ(panel->projOptions->projBox->getselId(), 101);
    // KML coordinates are longitude and latitude by definition, so the source system is
    // preselected and cannot be changed.
    EXPECT_FALSE(panel->projOptions->projBox->fenabled);
    EXPECT_EQ(panel->pg->count(), 1);
}

TEST_F(LLpanelTest, ClosingThePopOutFreesTheOptionsAndKeepsTheConverter) {
    choose(TLLpanel::cmdConvert, TLLpanel::cmdConvert);
    // Remembered because the converter has to survive both the change to another page and the
    // closing of the pop-out, while the map options are freed.
    TcoordPanel* converter = panel->coordOptions;
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(popOut->fwin, converter);
    choose(TLLpanel::cmdWorld, 100);
    ASSERT_NE(panel->options, nullptr);
    EXPECT_EQ(popOut->fwin, panel->options);
    // The pop-out as sender is how its closing reaches the panel.
    panel->doClick(popOut);
    app->processMessages();
    EXPECT_EQ(panel->options, nullptr);
    EXPECT_FALSE(popOut->visible());
    EXPECT_FALSE(preview->visible());
    choose(TLLpanel::cmdConvert, TLLpanel::cmdConvert);
    EXPECT_EQ(panel->coordOptions, converter);
    // Closing from the panel's side has to hide the pop-out too, here with the converter in it.
    panel->doClose(nullptr);
    EXPECT_FALSE(popOut->visible());
}

} // namespace
} // namespace qv::test::TLLpanel_test
