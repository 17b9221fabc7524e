// The built program under Xvfb, as a new user would use it: Utilities, Vector, "Import vector
// file" of a shapefile that ogr2ogr made from a drawing of ours, saved as a drawing file and read
// back, that drawing exported to a GeoPackage (ogrinfo), the outside boundary of two fields from
// "Polygon topology" (its area against python3-shapely); then "Quorvane versions 3 & 4", a
// version 4 project converted and read by python3's configparser. As a user who is not root, the
// same import and conversion into a folder that user cannot write say why and show no "DONE".

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "UtilityPageX11.h"
#include "X11ProgramSupport.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "support/AsUser.h"
#include "support/NationalShapes.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_vectorutilities_test {
namespace {

class VectorUtilitiesX11 : public UtilityPageX11 {
protected:
    VectorUtilitiesX11() : UtilityPageX11("vectorutilities_missing.png") {}
    void TearDown() override {
        // A folder a failed check left read-only can still be cleared.
        if (runHome)
            ::chmod(maps().c_str(), 0755);
        UtilityPageX11::TearDown();
    }
    // The message the program shows, once it shows one, or empty; the screen is kept as `shot`
    // and the message's OK is clicked.
    std::string awaitMessage(const std::string& shot) {
        std::string text;
        (void)waitFor(
            [&] {
                const Tlayout l = Tlayout::read(lf);
                text = l.boxes.count("message ok") ? layoutText("message text") : std::string();
                return !text.empty();
            },
            x11::kWaitLimit);
        (void)x11::steadyScreenshot(x11::sharedServer().display(), shot, nullptr);
        if (!text.empty())
            (void)click("message ok");
        return text;
    }
    [[nodiscard]] std::string layoutText(const std::string& key) const {
        const std::string all = plat::readWholeFile(lf).value_or("");
        const std::string head = "\n" + key + "=";
        const std::size_t at = all.find(head);
        if (at == std::string::npos)
            return {};
        const std::size_t from = at + head.size();
        return all.substr(from, all.find('\n', from) - from);
    }
    // Starts the program (as the user who is not root when `unprivilegedHome` is given) and opens
    // the Utilities tab's Vector section.
    bool startAtVector(const std::string& unprivilegedHome = {}) {
        running = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                            std::vector<std::string>{}, unprivilegedHome);
        if (!running->started() || !awaitBox(lf, "form tab 6")) {
            ADD_FAILURE() << programOutput(*runHome);
            return false;
        }
        return click("form tab 6") && click("utility side 1");
    }
    // "Import vector file" of the lane, its save dialog given the name "lane"; the screen with the
    // dialog is kept as `shot`.
    bool importLaneAs(const std::string& shot) {
        if (!hover("menu vector.1") || !click("quick 6") || !click("pick file lane.shp") ||
            !click("pick ok") || !click("vector save"))
            return false;
        // The save button's own file dialog, its name field focused.
        if (!await("file dialog ok"))
            return false;
        (void)x11::steadyScreenshot(x11::sharedServer().display(), shot, nullptr);
        return x11::xdotool({"type", "--", "lane"}) && x11::xdotool({"key", "Return"});
    }
    // "Quorvane versions 3 & 4", the version 4 project converted under the name "converted".
    bool convertOldProject() {
        return click("utility side 8") && hover("menu legacy.1") && click("quick 1") &&
               click("pick file old.geo") && click("pick ok") &&
               typeInto("pick name", "converted") && x11::xdotool({"key", "Return"});
    }
    // Esc, and the wait until the dialog whose key is shown has gone.
    bool escapeFrom(const std::string& key) {
        return x11::xdotool({"key", "Escape"}) &&
               waitFor([&] { return !Tlayout::read(lf).boxes.count(key); }, x11::kWaitLimit);
    }
    // A shapefile of one lane that ogr2ogr made from a drawing of ours, and a version 4 project,
    // in the maps folder.
    void writeSources() {
        std::filesystem::create_directories(maps());
        std::ofstream(runHome->run + "lane.geojson")
            << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
               R"({"use":"road"},"geometry":{"type":"LineString","coordinates":)"
               R"([[400000,300200],[400300,300200]]}}]})";
        const x11::RunResult made = x11::run({"/usr/bin/ogr2ogr", "-f", "ESRI Shapefile",
                                              maps() + "lane.shp", runHome->run + "lane.geojson"});
        ASSERT_EQ(made.status, 0) << made.out;
        std::ofstream(maps() + "old.geo")
            << "[version 4 project]\r\npin=2000\r\ntitle=Old\r\n\r\n[map 1]\r\n"
               "centre x=10\r\ncentre y=20\r\nscale=3000\r\n\r\n[metadata]\r\n"
               "read only=no\r\n";
    }
};

TEST_F(VectorUtilitiesX11, AShapefileIsImportedExportedAndAnOldProjectConverted) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome = std::make_unique<TrunHome>(home->path());
    lf = runHome->layoutFile;
    writeSources();
    ASSERT_TRUE(startAtVector());
    ASSERT_TRUE(importLaneAs("vector_import_save.png"));
    const std::string dra = maps() + "lane.dra";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dra); }, x11::kWaitLimit))
        << programOutput(*runHome);
    // The program renames a complete file into place: read it once it is there.
    TgobArray* back = nullptr;
    ASSERT_TRUE(waitFor([&] { return r_Dra::ReadDraFile(back, dra) && back; }, x11::kWaitLimit));
    std::unique_ptr<TgobArray> lane(back);
    ASSERT_EQ(lane->getcount(), 1);
    ASSERT_EQ(lane->getItem(0)->xy.size(), 1U);
    EXPECT_DOUBLE_EQ(lane->getItem(0)->xy[0].back().x, 400300);
    EXPECT_EQ(lane->getItem(0)->getdata("use"), "road");

    // The drawing exported to a GeoPackage, which ogrinfo reads.
    ASSERT_TRUE(hover("menu vector.2"));
    ASSERT_TRUE(click("quick 211"));
    ASSERT_TRUE(click("pick file lane.dra"));
    ASSERT_TRUE(click("pick ok"));
    ASSERT_TRUE(click("vector export save"));
    ASSERT_TRUE(await("file dialog ok").has_value());
    ASSERT_TRUE(x11::xdotool({"type", "--", "lane"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    const std::string gpkg = maps() + "lane.gpkg";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(gpkg); }, x11::kWaitLimit))
        << programOutput(*runHome);
    (void)settledScreenshot(xvfb.display(), runHome->run, "vector_export_done.png");
    const x11::RunResult info = x11::run({"/usr/bin/ogrinfo", "-ro", "-al", "-q", gpkg});
    EXPECT_NE(info.out.find("LINESTRING (400000 300200,400300 300200)"), std::string::npos)
        << info.out;

    // Polygon topology: the outside boundary of two fields that share an edge, against
    // python3-shapely's union of the same squares.
    {
        TgobArray fields;
        for (const auto& [x, caption] :
             std::vector<std::pair<double, std::string>>{{400000, "A1"}, {400100, "A2"}}) {
            Tgob* gob = fields.add(
                6,
                TpolyXyValues{
                    {{x, 300000}, {x, 300100}, {x + 100, 300100}, {x + 100, 300000}, {x, 300000}}});
            gob->fcaption = caption;
            gob->updateBounds();
        }
        fields.updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(fields, maps() + "fields.dra"));
    }
    // The inheriting route's picker is titled for the file that receives the attributes; Esc
    // leaves it.
    ASSERT_TRUE(hover("menu vector.8"));
    ASSERT_TRUE(click("quick 801"));
    ASSERT_TRUE(await("pick ok").has_value());
    EXPECT_EQ(layoutText("pick title"), "Choose target file");
    (void)settledScreenshot(xvfb.display(), runHome->run, "vector_inherit_picker.png");
    ASSERT_TRUE(escapeFrom("pick ok"));

    ASSERT_TRUE(hover("menu vector.5"));
    ASSERT_TRUE(click("quick 502"));
    ASSERT_TRUE(click("pick file fields.dra"));
    ASSERT_TRUE(click("pick ok"));
    ASSERT_TRUE(hover("vector param quick"));
    ASSERT_TRUE(click("param quick 10"));
    ASSERT_TRUE(typeInto("pick name", "outline"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    const std::string outline = maps() + "outline.dra";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(outline); }, x11::kWaitLimit))
        << programOutput(*runHome);
    (void)settledScreenshot(xvfb.display(), runHome->run, "vector_topology_outline.png");
    TgobArray* read = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return r_Dra::ReadDraFile(read, outline) && read; }, x11::kWaitLimit));
    std::unique_ptr<TgobArray> ring(read);
    double area = 0;
    for (int32_t i = 0; i < ring->getcount(); ++i)
        area += ring->getItem(i)->getarea();
    const x11::RunResult shapely = x11::run(
        {"/usr/bin/python3", "-c",
         "from shapely.geometry import box\nfrom shapely.ops import unary_union\n"
         "u = unary_union([box(400000, 300000, 400100, 300100), "
         "box(400100, 300000, 400200, 300100)])\nprint(u.area, len(u.exterior.coords))\n"});
    double expected = 0;
    ASSERT_EQ(std::sscanf(shapely.out.c_str(), "%lf", &expected), 1) << shapely.out;
    EXPECT_NEAR(area, expected, 1e-6 * expected);

    // The version 4 project, converted.
    ASSERT_TRUE(convertOldProject());
    const std::string geo = maps() + "converted.geo";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(geo); }, x11::kWaitLimit))
        << programOutput(*runHome);
    (void)settledScreenshot(xvfb.display(), runHome->run, "vector_legacy_done.png");
    const x11::RunResult r = x11::run(
        {"/usr/bin/python3", "-c",
         "import configparser,sys\nc=configparser.ConfigParser(strict=False,interpolation=None)\n"
         "c.read_string(open(sys.argv[1],encoding='cp1252').read())\n"
         "print('Project' in c, 'version 4 project' in c)\n",
         geo});
    EXPECT_EQ(r.out, "True False\n") << r.out;
}

// A country at national scale as a shapefile that ogr2ogr made (nine counties with lakes, an
// island in a lake and islands offshore), the same as a drawing, and two zones that hold it.
void writeCountry(const std::string& folder, const std::string& work) {
    const TnationalShapes country;
    const TpolyPolyXYvalues land = country.land();
    std::ostringstream json;
    json.precision(17);
    json << R"({"type":"FeatureCollection","features":[)";
    for (size_t k = 0; k < land.size(); ++k) {
        json << (k ? "," : "") << R"({"type":"Feature","properties":{"n":)" << k
             << R"(},"geometry":{"type":"Polygon","coordinates":[)";
        for (size_t r = 0; r < land[k].size(); ++r) {
            json << (r ? ",[" : "[");
            for (size_t i = 0; i < land[k][r].size(); ++i)
                json << (i ? ",[" : "[") << land[k][r][i].x << "," << land[k][r][i].y << "]";
            json << "]";
        }
        json << "]}}";
    }
    json << "]}";
    std::ofstream(work + "country.geojson") << json.str();
    const x11::RunResult made = x11::run({"/usr/bin/ogr2ogr", "-f", "ESRI Shapefile",
                                          folder + "country.shp", work + "country.geojson"});
    ASSERT_EQ(made.status, 0) << made.out;
    const TpolyPolyXYvalues zones = TnationalShapes::zones();
    for (const auto& [name, polys] : {std::pair{"land.dra", land}, std::pair{"zones.dra", zones}}) {
        TgobArray g;
        for (const TpolyXyValues& p : polys)
            g.add(6, p)->updateBounds();
        g.updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(g, folder + name));
    }
}

// The vector page's preview draws what the route shows, in the program as a person runs it: a
// shapefile just imported, then the overlay of two drawings. Each time the screen's pixels where
// the objects lie hold the polygons' fill and their black outlines.
TEST_F(VectorUtilitiesX11, ThePreviewDrawsAnImportAndAnOverlay) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome = std::make_unique<TrunHome>(home->path());
    lf = runHome->layoutFile;
    std::filesystem::create_directories(maps());
    writeCountry(maps(), runHome->run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(startAtVector());
    const auto expectDrawn = [&](const std::string& shot, int32_t atLeast, bool fitted) {
        double count = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                const Tlayout l = Tlayout::read(lf);
                const auto c = l.values.find("vector objects count");
                count = c == l.values.end() ? 0 : c->second;
                return l.boxes.count("vector preview") && l.boxes.count("vector objects") &&
                       count >= atLeast;
            },
            x11::kWaitLimit))
            << programOutput(*runHome);
        const plat::gfx::Bitmap screen = settledScreenshot(xvfb.display(), runHome->run, shot);
        const Tlayout l = Tlayout::read(lf);
        const TRect view = l.boxes.at("vector preview"), objects = l.boxes.at("vector objects");
        // Fitted: the objects lie inside the preview and fill most of it across or down.
        if (fitted) {
            EXPECT_TRUE(objects.left >= view.left && objects.top >= view.top &&
                        objects.right <= view.right && objects.bottom <= view.bottom)
                << shot;
            EXPECT_GT(std::max(objects.width() * 10 / view.width(),
                               objects.height() * 10 / view.height()),
                      7)
                << shot;
        }
        const TRect box = TRect::intersect(view, objects);
        ASSERT_FALSE(box.isEmpty());
        // The polygons' fill (the default style's pale yellow: red and green full, blue less)
        // and their black outlines.
        int64_t fill = 0, black = 0;
        for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, screen.height()); ++y)
            for (int32_t x = std::max(box.left, 0); x < std::min(box.right, screen.width()); ++x) {
                const int32_t c = screen.pixel(x, y) & 0xFFFFFF;
                const int32_t r = c & 0xFF, gr = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                fill += r >= 240 && gr >= 240 && b < 245;
                black += c == 0;
            }
        const int64_t area = int64_t{box.width()} * box.height();
        // The land covers about half of the box (the option panel hides a corner of it); its
        // outlines run round every county, lake and island.
        EXPECT_GT(fill, area / 4) << shot;
        EXPECT_GT(black, 2 * (box.width() + box.height())) << shot;
    };
    // The overlay's first drawing, in a preview that has shown nothing before: fitted to it.
    ASSERT_TRUE(click("menu vector.7"));
    ASSERT_TRUE(pickFile("land.dra"));
    expectDrawn("vector_preview_first.png", 14, true);
    ASSERT_TRUE(click("vector param second"));
    ASSERT_TRUE(click("file dialog file zones.dra"));
    ASSERT_TRUE(click("file dialog ok"));
    // The overlay's faces, the land cut by the zones' border, its lakes and the sea, in the view
    // of the first drawing (the zones reach beyond it).
    expectDrawn("vector_preview_overlay.png", 20, false);

    ASSERT_TRUE(hover("menu vector.1"));
    ASSERT_TRUE(click("quick 6"));
    ASSERT_TRUE(pickFile("country.shp"));
    expectDrawn("vector_preview_import.png", 14, true);
}

// As a user who is not root whose maps folder is read-only: the import's save and the project
// conversion name the file that could not be written, show no "DONE" and leave the folder as it
// was.
TEST_F(VectorUtilitiesX11, SavingIntoAReadOnlyFolderSaysWhyAndShowsNoDone) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome = std::make_unique<TrunHome>(home->path());
    lf = runHome->layoutFile;
    writeSources();
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(maps().c_str(), 0555), 0);
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(maps()))
            names.push_back(f.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    ASSERT_TRUE(startAtVector(runHome->run));
    ASSERT_TRUE(importLaneAs("vector_read_only_dialog.png"));
    // The save dialog itself refuses the name and says why; the user cancels it.
    std::string saved;
    (void)waitFor(
        [&] {
            saved = layoutText("file dialog message");
            return !saved.empty();
        },
        x11::kWaitLimit);
    (void)x11::steadyScreenshot(xvfb.display(), "vector_read_only_save.png", nullptr);
    EXPECT_NE(saved.find("Cannot write to"), std::string::npos) << saved;
    EXPECT_NE(saved.find("lane.dra"), std::string::npos) << saved;
    ASSERT_TRUE(escapeFrom("file dialog ok"));

    ASSERT_TRUE(convertOldProject());
    const std::string converted = awaitMessage("vector_read_only_convert.png");
    EXPECT_NE(converted.find("My Maps"), std::string::npos) << converted;

    // The program answers its own user only.
    const std::string after = runUnprivileged([&]() -> std::string {
        Tlayout settled;
        if (!awaitSettled(runHome->run, lf, settled))
            return "the program did not settle";
        return settled.values["done badges"] == 0 ? "" : "DONE shown for a save that failed";
    });
    EXPECT_EQ(after, "");
    ASSERT_EQ(::chmod(maps().c_str(), 0755), 0);
    EXPECT_EQ(listing(), before) << "a file was left in the read-only folder";
}

} // namespace
} // namespace qv::test::x11_vectorutilities_test
