// The built program under Xvfb on a map maker's second day with outside data: a shapefile of
// cities in WGS 84 added as a layer is named with the conversion to use, converted through the
// Vector page's import (as GeoJSON of the same cities is) and drawn where cs2cs puts the cities,
// labelled from an attribute also after the program starts again; a shapefile's attribute table
// refuses typing before anything is typed and the exit asks nothing more; the Page tab's map box
// shows the vector layers; two quick "-" presses end with the picture at the strip's scale.

#include "GridLayerX11.h"

#include "formats/TwriteSHP.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "support/Programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace qv::test::x11_secondday_test {
namespace {

struct City {
    const char* name;
    double lon, lat;
};
constexpr City kCities[] = {{"London", -0.1276, 51.5072},
                            {"Birmingham", -1.8904, 52.4862},
                            {"Edinburgh", -3.1883, 55.9533},
                            {"Cardiff", -3.1791, 51.4816},
                            {"Norwich", 1.2974, 52.6309}};

class SecondDayX11 : public GridLayerX11 {
protected:
    // The cities as GeoJSON (WGS 84 by its rule) and as a shapefile that ogr2ogr made of it (its
    // projection file names WGS 84), in the maps folder.
    void writeCities() {
        std::ostringstream json;
        json << R"({"type":"FeatureCollection","features":[)";
        for (const City& c : kCities)
            json << (&c == kCities ? "" : ",") << R"({"type":"Feature","properties":{"name":")"
                 << c.name << R"("},"geometry":{"type":"Point","coordinates":[)" << c.lon << ","
                 << c.lat << "]}}";
        json << "]}";
        std::filesystem::create_directories(maps());
        std::ofstream(maps() + "cities.geojson") << json.str();
        const std::string log = home->path() + "ogr.log";
        ASSERT_EQ(runProgram({"ogr2ogr", "-f", "ESRI Shapefile", maps() + "cities.shp",
                              maps() + "cities.geojson"},
                             log),
                  0)
            << slurp(log);
    }
    // Where a peer puts each city on the British grid: cs2cs (PROJ, the Helmert shift EPSG gives,
    // a few metres off OSTN15) or the Perl OSGB module (OSTN15).
    std::map<std::string, xyrec> peerGrid(bool ostn) {
        std::map<std::string, xyrec> out;
        const std::string in = home->path() + "ll.txt", got = home->path() + "grid.txt";
        for (const City& c : kCities) {
            if (ostn) {
                EXPECT_EQ(
                    runProgramSplit({"perl", "-MGeo::Coordinates::OSGB=ll_to_grid", "-e",
                                     "my ($e,$n)=ll_to_grid(" + std::to_string(c.lat) + "," +
                                         std::to_string(c.lon) +
                                         ",{shape=>'ETRS89'});printf(\"%.3f %.3f\\n\",$e,$n)"},
                                    got, home->path() + "peer.err"),
                    0)
                    << slurp(home->path() + "peer.err");
            } else {
                std::ofstream(in) << c.lat << " " << c.lon << "\n";
                EXPECT_EQ(
                    runProgramSplit({"sh", "-c", "cs2cs -f %.3f EPSG:4326 EPSG:27700 < " + in}, got,
                                    home->path() + "peer.err"),
                    0)
                    << slurp(home->path() + "peer.err");
            }
            std::istringstream(slurp(got)) >> out[c.name].x >> out[c.name].y;
        }
        return out;
    }
    // The points of a drawing by their "name".
    static std::map<std::string, xyrec> pointsOf(const std::string& file) {
        std::map<std::string, xyrec> out;
        TgobArray* read = nullptr;
        if (!r_Dra::ReadDraFile(read, file) || !read)
            return out;
        std::unique_ptr<TgobArray> g(read);
        for (int32_t i = 0; i < g->getcount(); ++i)
            if (Tgob* p = g->getItem(i); p && !p->xy.empty() && !p->xy[0].empty())
                out[p->getdata("name")] = p->xy[0][0];
        return out;
    }
    // Every point of a drawing, in file order.
    static std::vector<xyrec> allPoints(const std::string& file) {
        std::vector<xyrec> out;
        TgobArray* read = nullptr;
        if (!r_Dra::ReadDraFile(read, file) || !read)
            return out;
        std::unique_ptr<TgobArray> g(read);
        for (int32_t i = 0; i < g->getcount(); ++i)
            if (const Tgob* p = g->getItem(i); p && !p->xy.empty() && !p->xy[0].empty())
                out.push_back(p->xy[0][0]);
        return out;
    }
    // Every city of the drawing within `metres` of where the peer put it.
    static void expectNear(const std::map<std::string, xyrec>& got,
                           const std::map<std::string, xyrec>& peer, double metres,
                           const std::string& what) {
        ASSERT_EQ(got.size(), peer.size()) << what;
        for (const auto& [name, p] : peer) {
            const auto it = got.find(name);
            ASSERT_NE(it, got.end()) << what << ": " << name;
            EXPECT_NEAR(it->second.x, p.x, metres) << what << ": " << name;
            EXPECT_NEAR(it->second.y, p.y, metres) << what << ": " << name;
        }
    }
    // The message the program shows, once it does; its OK is clicked.
    std::string awaitMessage(const std::string& shot) {
        std::string told;
        (void)waitFor(
            [&] {
                layout = Tlayout::read(runHome->layoutFile);
                told = layout.boxes.count("message ok") ? text("message text") : std::string();
                return !told.empty();
            },
            x11::kWaitLimit);
        (void)x11::steadyScreenshot(xvfb->display(), shot, nullptr);
        if (!told.empty()) {
            EXPECT_TRUE(clickKey("message ok"));
        }
        return told;
    }
    // "Import vector file" on the Utilities tab's Vector page: the menu's entry, the file, and
    // the drawing saved under the name typed; true once the drawing is there.
    bool importAs(const std::string& entry, const std::string& file, const std::string& name) {
        const std::optional<TRect> menu = await("menu vector.1");
        if (!menu || !x11::xdotool({"mousemove", std::to_string((menu->left + menu->right) / 2),
                                    std::to_string((menu->top + menu->bottom) / 2)}))
            return false;
        if (!clickKey(entry) || !clickKey("pick file " + file) || !clickKey("pick ok") ||
            !clickKey("vector save") || !await("file dialog ok"))
            return false;
        (void)x11::steadyScreenshot(xvfb->display(), "secondday_import_" + name + ".png", nullptr);
        return x11::xdotool({"type", "--", name}) && x11::xdotool({"key", "Return"}) &&
               waitFor([&] { return !allPoints(maps() + name + ".dra").empty(); }, x11::kWaitLimit);
    }
    // Rests the pointer on a layer row's arrow until its menu shows, and chooses the entry.
    bool rowCommand(int32_t row, int32_t id) {
        const std::optional<TRect> r = await("row " + std::to_string(row));
        if (!r)
            return false;
        (void)x11::xdotool({"mousemove", "800", "600"});
        std::this_thread::sleep_for(300ms);
        if (!x11::xdotool({"mousemove", std::to_string(r->right - 8),
                           std::to_string((r->top + r->bottom) / 2)}))
            return false;
        return clickKey("quick " + std::to_string(id));
    }
    // Dark pixels of the screen in a box about a screen point.
    static int darkAround(const plat::gfx::Bitmap& s, TPoint p, int32_t left, int32_t top,
                          int32_t right, int32_t bottom) {
        int n = 0;
        for (int32_t y = std::max(p.y + top, 0); y < std::min(p.y + bottom, s.height()); ++y)
            for (int32_t x = std::max(p.x + left, 0); x < std::min(p.x + right, s.width()); ++x) {
                const int32_t c = s.pixel(x, y);
                n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128 ? 1 : 0;
            }
        return n;
    }
    // Labels go under their point: the ink of each city's label, a band below its dot; cities
    // whose band is not whole inside the map are left out.
    std::map<std::string, int> labelInk(const plat::gfx::Bitmap& s,
                                        const std::map<std::string, xyrec>& at) const {
        std::map<std::string, int> out;
        const TRect view = layout.boxes.at("view");
        for (const auto& [name, p] : at) {
            const TPoint dot = layout.screen(p.x, p.y);
            if (dot.x - 30 >= view.left && dot.x + 30 <= view.right && dot.y + 24 <= view.bottom)
                out[name] = darkAround(s, dot, -30, 8, 30, 24);
        }
        return out;
    }
    // A polygon of 500 by 400 m in a shapefile on the British grid, with a line across it.
    void writeField(const std::string& name, double x, double y) {
        TgobArray g;
        g.addColumn("name", "", 1);
        g.add(6, Txyvalues{{x, y}, {x, y + 400}, {x + 500, y + 400}, {x + 500, y}, {x, y}})
            ->setdata("name", "field");
        TwriteSHP w;
        w.isUK = true;
        ASSERT_TRUE(w.Write(g, maps() + name)) << w.ferr;
    }
};

TEST_F(SecondDayX11, Wgs84DataIsToldConvertedDrawnWhereCs2csPutsItAndLabelledAfterARestart) {
    writeCities();
    ASSERT_FALSE(HasFatalFailure());
    const std::map<std::string, xyrec> cs2cs = peerGrid(false);
    const std::map<std::string, xyrec> ostn = peerGrid(true);
    ASSERT_GT(cs2cs.at("London").x, 500000);
    startOnSquare();
    ASSERT_FALSE(HasFatalFailure());

    // The shapefile in degrees added as it is: the person is told, with the system's name and
    // the conversion the program has.
    ASSERT_TRUE(pickFromMenu(4, "quick 106", "cities.shp"));
    const std::string told = awaitMessage("secondday_wgs84_told.png");
    EXPECT_NE(told.find("\"cities.shp\" is in WGS 84 (EPSG:4326)"), std::string::npos) << told;
    EXPECT_NE(told.find("British National Grid (EPSG:27700)"), std::string::npos) << told;
    EXPECT_NE(told.find("Vector page (\"Import vector file\")"), std::string::npos) << told;

    // The conversion: the shapefile and the GeoJSON imported on the Vector page, each saved as a
    // drawing on the grid where the peers put the cities.
    ASSERT_TRUE(clickKey("form tab 6"));
    ASSERT_TRUE(clickKey("utility side 1"));
    ASSERT_TRUE(importAs("quick 6", "cities.shp", "cities_grid")) << dump();
    ASSERT_TRUE(importAs("quick 214", "cities.geojson", "cities_json")) << dump();
    const std::map<std::string, xyrec> grid = pointsOf(maps() + "cities_grid.dra");
    expectNear(grid, ostn, 0.5, "the shapefile against OSTN15");
    expectNear(grid, cs2cs, 5, "the shapefile against cs2cs");
    // GeoJSON's properties are not read: its points are matched to the cities by place.
    const std::vector<xyrec> json = allPoints(maps() + "cities_json.dra");
    ASSERT_EQ(json.size(), ostn.size());
    std::map<std::string, xyrec> nearest;
    for (const auto& [name, place] : ostn)
        nearest[name] = *std::min_element(json.begin(), json.end(), [&p = place](xyrec a, xyrec b) {
            return std::hypot(a.x - p.x, a.y - p.y) < std::hypot(b.x - p.x, b.y - p.y);
        });
    expectNear(nearest, ostn, 0.5, "the GeoJSON against OSTN15");

    // The converted drawing as a layer, zoomed to: each city drawn where cs2cs puts it.
    ASSERT_TRUE(clickKey("form tab 1"));
    ASSERT_TRUE(clickKey("menu 4.1"));
    ASSERT_TRUE(clickKey("quick 101"));
    ASSERT_TRUE(clickKey("pick file cities_grid.dra"));
    ASSERT_TRUE(clickKey("pick ok"));
    ASSERT_TRUE(awaitPickerGone()) << dump();
    const double before = layout.mp;
    // The converted cities are the top row (the layer in degrees is below them).
    ASSERT_TRUE(rowCommand(1, 9)) << dump();
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            return layout.mp > before * 20;
        },
        x11::kWaitLimit))
        << "zoom to extent did not go to the cities\n"
        << dump();
    plat::gfx::Bitmap shot =
        settledScreenshot(xvfb->display(), runHome->run, "secondday_cities_drawn.png");
    layout = Tlayout::read(runHome->layoutFile);
    for (const auto& [name, p] : cs2cs)
        EXPECT_GT(darkAround(shot, layout.screen(p.x, p.y), -2, -2, 3, 3), 20)
            << name << " is not drawn where cs2cs puts it";
    const std::map<std::string, int> unlabelled = labelInk(shot, cs2cs);

    // Labels from the "name" field: Layer properties, Labels, "data: name", Refresh map.
    const TRect row = layout.boxes.at("row 1");
    ASSERT_TRUE(clickAt({row.left + 60, (row.top + row.bottom) / 2}));
    ASSERT_TRUE(clickKey("layer tab 4"));
    const std::optional<TRect> options = await("layer label options");
    ASSERT_TRUE(options);
    // The field's entry is at the end of the list: the list's scroll arrow brings it into view.
    for (int i = 0;
         i < 10 && !Tlayout::read(runHome->layoutFile).boxes.count("layer label option 12"); ++i) {
        ASSERT_EQ(text("layer label option 12 text"), "data: name");
        ASSERT_TRUE(clickAt({options->right - 8, options->bottom - 8}));
        ASSERT_TRUE(programCaughtUp(runHome->run));
    }
    ASSERT_TRUE(clickKey("layer label option 12"));
    ASSERT_TRUE(
        waitFor([&] { return text("layer label chosen 0 text") == "data: name"; }, x11::kWaitLimit))
        << dump();
    ASSERT_TRUE(waitFor([&] { return text("layer refresh enabled") == "1"; }, x11::kWaitLimit));
    ASSERT_TRUE(clickKey("layer refresh"));
    // The editor closed with its cross at the top right of its box.
    const std::optional<TRect> editor = await("layer editor");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(clickAt({editor->right - 12, editor->top + 12}));
    ASSERT_TRUE(
        waitFor([&] { return !Tlayout::read(runHome->layoutFile).boxes.count("layer editor"); },
                x11::kWaitLimit));
    shot = settledScreenshot(xvfb->display(), runHome->run, "secondday_labels.png");
    layout = Tlayout::read(runHome->layoutFile);
    const std::map<std::string, int> labelled = labelInk(shot, cs2cs);
    ASSERT_GE(labelled.size(), 3u) << "too few cities are well inside the map";
    for (const auto& [name, ink] : labelled)
        EXPECT_GT(ink, unlabelled.at(name) + 20) << name << " has no label";

    // Saved with the exit, started again on the project: the labels are there.
    ASSERT_TRUE(clickKey("close"));
    ASSERT_TRUE(clickKey("exit projBut"));
    ASSERT_TRUE(program->awaitExit().has_value()) << dump();
    program.reset();
    program = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                        std::vector<std::string>{maps() + "p.geo"});
    ASSERT_TRUE(program->started());
    const std::optional<Tlayout> again =
        awaitShown(runHome->layoutFile, {"side 4"}, cs2cs.at("London").x, cs2cs.at("London").y);
    ASSERT_TRUE(again) << dump();
    layout = *again;
    shot = settledScreenshot(xvfb->display(), runHome->run, "secondday_labels_restarted.png");
    layout = Tlayout::read(runHome->layoutFile);
    const std::map<std::string, int> restarted = labelInk(shot, cs2cs);
    EXPECT_EQ(restarted.size(), labelled.size());
    for (const auto& [name, ink] : restarted)
        EXPECT_GT(ink, unlabelled.at(name) + 20) << name << " lost its label after the restart";
}

TEST_F(SecondDayX11, AShapefilesAttributesAreRefusedBeforeTypingAndTheExitAsksNothingMore) {
    // A shapefile as another program writes it, on the British grid.
    std::filesystem::create_directories(maps());
    std::ofstream(home->path() + "roads.geojson")
        << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
           R"({"name":"road A"},"geometry":{"type":"LineString","coordinates":)"
           R"([[10300,12000],[10900,12600]]}}]})";
    const std::string log = home->path() + "ogr.log";
    ASSERT_EQ(runProgram({"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:27700",
                          maps() + "roads.shp", home->path() + "roads.geojson"},
                         log),
              0)
        << slurp(log);
    startOnSquare();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pickFromMenu(4, "quick 106", "roads.shp"));
    ASSERT_TRUE(awaitPickerGone()) << dump();
    const std::optional<TRect> row = await("row 0");
    ASSERT_TRUE(row);
    ASSERT_TRUE(clickAt({row->left + 60, (row->top + row->bottom) / 2}));
    ASSERT_TRUE(clickKey("layer tab 7"));
    ASSERT_TRUE(waitFor([&] { return !text("layer table read only").empty(); }, x11::kWaitLimit))
        << dump();
    EXPECT_NE(text("layer table read only").find("\"roads.shp\" is a shapefile"), std::string::npos)
        << text("layer table read only");
    (void)settledScreenshot(xvfb->display(), runHome->run, "secondday_attributes_readonly.png");

    // The name column's first cell (the scroll bar across brings it into view a page a click),
    // clicked and typed into as a person would.
    std::string cell;
    for (int32_t page = 0; page < 10 && cell.empty(); ++page) {
        for (int32_t col = 0; col < 20 && cell.empty(); ++col)
            if (text("layer cell 0," + std::to_string(col) + " text") == "road A")
                cell = "layer cell 0," + std::to_string(col);
        if (cell.empty()) {
            const std::optional<TRect> bar = await("layer table across");
            ASSERT_TRUE(bar);
            ASSERT_TRUE(clickAt({bar->right - bar->height() - 4, (bar->top + bar->bottom) / 2}));
            ASSERT_TRUE(programCaughtUp(runHome->run));
        }
    }
    ASSERT_FALSE(cell.empty()) << dump();
    ASSERT_TRUE(clickKey(cell));
    ASSERT_TRUE(x11::xdotool({"type", "--", "XYZ"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(programCaughtUp(runHome->run));
    EXPECT_EQ(text(cell + " text"), "road A");
    const std::string ogr = home->path() + "ogrinfo.txt";
    ASSERT_EQ(runProgramSplit({"ogrinfo", "-al", maps() + "roads.shp"}, ogr, ogr + ".err"), 0);
    EXPECT_NE(slurp(ogr).find("name (String) = road A"), std::string::npos) << slurp(ogr);
    EXPECT_EQ(slurp(ogr).find("XYZ"), std::string::npos);

    // Closing the editor and the program asks nothing about the file: the exit's discard ends
    // the program at once.
    const std::optional<TRect> editor = await("layer editor");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(clickAt({editor->right - 12, editor->top + 12}));
    ASSERT_TRUE(programCaughtUp(runHome->run));
    EXPECT_EQ(text("message text"), "");
    ASSERT_TRUE(clickKey("close"));
    ASSERT_TRUE(clickKey("exit noBut"));
    EXPECT_TRUE(program->awaitExit().has_value()) << dump();
    EXPECT_EQ(text("message text"), "");
}

TEST_F(SecondDayX11, ThePageTabsMapBoxShowsTheVectorLayers) {
    std::filesystem::create_directories(maps());
    writeField("field.shp", 10200, 12100);
    ASSERT_FALSE(HasFatalFailure());
    startOnSquare();
    ASSERT_FALSE(HasFatalFailure());
    // The page's map box as the Page tab shows it, and where it is.
    auto page = [&](const std::string& shot, TRect& box) {
        EXPECT_TRUE(clickKey("form tab 2"));
        (void)await("page box 1 type 3");
        plat::gfx::Bitmap picture = settledScreenshot(xvfb->display(), runHome->run, shot);
        const Tlayout settled = Tlayout::read(runHome->layoutFile);
        if (settled.boxes.count("page box 1 type 3"))
            box = settled.boxes.at("page box 1 type 3");
        return picture;
    };
    TRect box{};
    // The page is fitted to the design view alike on its first showing and on a return.
    const plat::gfx::Bitmap before = page("secondday_page_mapbox_before.png", box);
    ASSERT_FALSE(box.isEmpty()) << dump();
    ASSERT_TRUE(clickKey("form tab 1"));
    TRect returned{};
    (void)page("secondday_page_mapbox_return.png", returned);
    EXPECT_EQ(returned, box) << dump();

    // The field's layer added on the Map tab: the page's map box shows it, filled, as the map
    // and the printed page do (its polygons were left out on the screen before).
    ASSERT_TRUE(clickKey("form tab 1"));
    ASSERT_TRUE(pickFromMenu(4, "quick 106", "field.shp"));
    ASSERT_TRUE(awaitPickerGone()) << dump();
    awaitInked(10250, 12150, 10650, 12450);
    TRect again{};
    const plat::gfx::Bitmap after = page("secondday_page_mapbox.png", again);
    ASSERT_EQ(again, box);
    int changed = 0, filled = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            if (channelDiff(before.pixel(x, y), after.pixel(x, y)) > 2) {
                ++changed;
                filled += isWhite(after.pixel(x, y)) ? 0 : 1;
            }
    // The field is some 44 by 35 pixels at the page's zoom: its outline alone would be 160.
    EXPECT_GT(changed, 600) << "the field is not drawn whole in the page's map box";
    EXPECT_GT(filled, changed * 9 / 10);
}

// The grid of 20 000 cells makes a redraw take a while: a second "-" right after the first comes
// while the first is drawn or just after, inside the interval in which a redraw request is dropped.
TEST_F(SecondDayX11, TwoQuickZoomKeysEndWithThePictureAtTheStripsScale) {
    std::filesystem::create_directories(maps());
    {
        TgobArray cells;
        grid(cells, 200, 100);
        TwriteSHP w;
        w.isUK = true;
        ASSERT_TRUE(w.Write(cells, maps() + "grid.shp")) << w.ferr;
        // The project's view in the middle of the grid at 1:5000, a square of the live layer
        // beside it to see the map drawn.
        Tproject p(nullptr, nullptr);
        p.live->fg
            ->add(
                6,
                Txyvalues{
                    {11200, 12500}, {11200, 12600}, {11300, 12600}, {11300, 12500}, {11200, 12500}})
            ->updateBounds();
        p.layers->add(maps() + "grid.shp");
        ASSERT_TRUE(saveInView(p, maps() + "p.geo", 11200, 12500, 5000));
    }
    runHome = std::make_unique<TrunHome>(home->path());
    xvfb = &x11::sharedServer();
    program = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                        std::vector<std::string>{maps() + "p.geo"});
    ASSERT_TRUE(program->started());
    const std::optional<Tlayout> shown = awaitShown(runHome->layoutFile, {"side 4"}, 11250, 12550);
    ASSERT_TRUE(shown) << dump();
    layout = *shown;
    awaitInked(10800, 12100, 11000, 12300);
    ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout));
    const double first = layout.mp;
    const TPoint centre = layout.screen(layout.cx, layout.cy);
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(centre.x), std::to_string(centre.y)}));
    std::this_thread::sleep_for(300ms);
    // Two taps a little over the 200 ms that the keys themselves are held apart by.
    ASSERT_TRUE(x11::xdotool({"key", "minus"}));
    std::this_thread::sleep_for(210ms);
    ASSERT_TRUE(x11::xdotool({"key", "minus"}));
    ASSERT_TRUE(waitFor(
        [&] {
            return awaitSettled(runHome->run, runHome->layoutFile, layout) &&
                   std::abs(layout.mp / first - 4) < 0.01;
        },
        x11::kWaitLimit))
        << "the strip is at " << layout.mp / first << " times the first scale\n"
        << dump();
    const plat::gfx::Bitmap shot =
        settledScreenshot(xvfb->display(), runHome->run, "secondday_two_zoom_keys.png");
    layout = Tlayout::read(runHome->layoutFile);
    // The grid (10200 to 12200 east) at the strip's scale: drawn up to its east edge, white beyond
    // it where the picture of the first "-" alone would still show cells.
    const auto in = ink(shot, 11800, 12300, 12150, 12700);
    EXPECT_GT(in.second, in.first / 2) << in.second << " of " << in.first;
    const auto beyond = ink(shot, 12300, 12300, 13000, 12700);
    EXPECT_GT(beyond.first, 1000);
    EXPECT_EQ(beyond.second, 0) << "the cells show at another scale than the strip's";
}

} // namespace
} // namespace qv::test::x11_secondday_test
