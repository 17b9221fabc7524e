// The built program under Xvfb as a new user meets the built-in basemaps: a project of one
// drawing layer over the synthetic scene of the product tool, the data library's folders named
// in the settings; "Open Map", "Terrain 50" and "Ordnance Survey ZoomStack" added from the layers
// panel, the project saved, its layer sections read by python's configparser, and the same
// picture after a restart.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "support/Programs.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "ostiles/OsTiles.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "ukdata/TukRender.h"
#include "ukdata/r_osDraw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_basemaps_test {
namespace {

class BasemapsX11 : public MainWindowFixture {
protected:
    std::optional<TRect> await(const std::string& key) {
        std::optional<TRect> found = awaitBox(runHome->layoutFile, key);
        if (!found)
            ADD_FAILURE() << "not shown: " << key << "\n" << programOutput(*runHome);
        return found;
    }
    bool clickKey(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    // Chooses a basemap from the layers panel's "Add a UK basemap library layer"; true once its
    // row shows.
    bool addBasemap(int32_t code, int32_t row) {
        return openSideSection(runHome->layoutFile, 4,
                               [this](const std::string& key) { return clickKey(key); }) &&
               clickKey("menu 4.3") && clickKey("quick " + std::to_string(code)) &&
               awaitBox(runHome->layoutFile, "row " + std::to_string(row)).has_value();
    }
    plat::gfx::Bitmap shot(const std::string& name) {
        return settledScreenshot(x11::sharedServer().display(), runHome->run, name);
    }
    // Whether the colour lies within two pixels of the screen point.
    static bool near(const plat::gfx::Bitmap& s, TPoint at, int32_t colour) {
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                if ((s.pixel(at.x + dx, at.y + dy) & 0xFFFFFF) == colour)
                    return true;
        return false;
    }
    std::unique_ptr<TrunHome> runHome;
};

TEST_F(BasemapsX11, BasemapsAddedFromThePanelAreSavedAndComeBackTheSame) {
    ASSERT_TRUE(x11::sharedServer().running());
    const std::string data = home->path() + "data/";
    ostiles::Tscene scene;
    std::string error;
    ASSERT_TRUE(ostiles::writeScene(data, scene, error)) << error;
    // Zoomstack: land over the whole scene, written by GDAL as the agency's file is.
    const std::string zs = data + "zs.gpkg";
    {
        const std::string json = data + "land.geojson";
        std::ofstream(json) << R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                            << R"("properties":{"type":"","name":""},"geometry":{"type":)"
                            << R"("MultiPolygon","coordinates":[[[[411000,120000],)"
                            << R"([411000,123200],[414200,123200],[414200,120000],)"
                            << R"([411000,120000]]]]}}]})";
        const std::string log = home->path() + "ogr.log";
        ASSERT_EQ(
            runProgram({"ogr2ogr", "-f", "GPKG", "-a_srs", "EPSG:27700", "-nln", "land", "-lco",
                        "FID=id", "-lco", "GEOMETRY_NAME=geom", "-nlt", "MULTIPOLYGON", zs, json},
                       log),
            0)
            << slurp(log);
    }
    runHome = std::make_unique<TrunHome>(home->path());
    const std::string config = runHome->run + ".config/quorvane/";
    const std::string maps = runHome->run + "Documents/Quorvane/My Maps/";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(maps);
    std::ofstream(config + "settings.ini")
        << "[settings]\r\nis uk=yes\r\n[libraries]\r\nopen map=" << scene.oml
        << "\r\nterrain50=" << scene.terrain << "\r\nzoomstack=" << zs << "\r\n";
    // One drawing layer: a frame round the scene.
    const double x0 = scene.x0;
    const double y0 = scene.y0;
    const double cx = x0 + 600;
    const double cy = y0 + 600;
    {
        TgobArray frame;
        frame
            .add(2,
                 Txyvalues{
                     {x0, y0}, {x0 + 1200, y0}, {x0 + 1200, y0 + 1200}, {x0, y0 + 1200}, {x0, y0}})
            ->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(frame, maps + "frame.dra"));
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(maps + "frame.dra"), 0);
        ASSERT_TRUE(saveInView(p, maps + "p.geo", cx, cy, 10000));
    }

    std::optional<Tlayout> layout;
    plat::gfx::Bitmap first;
    plat::gfx::Bitmap second;
    plat::gfx::Bitmap third;
    {
        Program program(runHome->run + "stderr.txt", true, {maps + "p.geo"});
        ASSERT_TRUE(program.started());
        layout = awaitShown(runHome->layoutFile, {"side 4"}, x0, cy);
        ASSERT_TRUE(layout) << programOutput(*runHome);

        // Open Map: the road of class 15720 across the scene at its known place.
        ASSERT_TRUE(addBasemap(10, 1));
        first = shot("quorvane_basemap_openmap.png");
        layout = Tlayout::read(runHome->layoutFile);
        const TPoint road = layout->screen(x0 + 82, y0 + 105);
        EXPECT_TRUE(near(first, road, r_osDraw::TosDraw::roadColour(15720)))
            << "at " << road.x << "," << road.y << ": " << std::hex << first.pixel(road.x, road.y);

        // Intensity about half and grey from the layer's visibility page, applied: the picture
        // is the first one faded and greyed as the layer's saved intensity says.
        const std::optional<TRect> openRow = await("row 1");
        ASSERT_TRUE(openRow);
        ASSERT_TRUE(
            clickAt({openRow->left + openRow->width() / 3, (openRow->top + openRow->bottom) / 2}));
        ASSERT_TRUE(await("layer editor"));
        ASSERT_TRUE(clickKey("layer tab 1"));
        const std::optional<TRect> slider = await("vis intensity");
        ASSERT_TRUE(slider);
        ASSERT_TRUE(
            clickAt({slider->left + slider->width() * 2 / 5, (slider->top + slider->bottom) / 2}));
        ASSERT_TRUE(clickKey("vis grey"));
        ASSERT_TRUE(clickKey("layer refresh"));
        const std::optional<TRect> editor = await("layer editor");
        ASSERT_TRUE(editor);
        ASSERT_TRUE(clickAt({editor->right - 12, editor->top + 12}));
        ASSERT_TRUE(waitFor(
            [&] { return Tlayout::read(runHome->layoutFile).boxes.count("layer editor") == 0; },
            x11::kWaitLimit));
        second = shot("quorvane_basemap_faded.png");

        // Terrain 50 with its shading and Zoomstack.
        ASSERT_TRUE(addBasemap(13, 2));
        ASSERT_TRUE(addBasemap(17, 3));
        third = shot("quorvane_basemap_three.png");
        EXPECT_FALSE(near(third, road, 0xFFFFFF)) << "the map stays drawn";

        // Saved through the project panel's "Save project".
        const std::string geo = maps + "p.geo";
        const auto before = std::filesystem::last_write_time(geo);
        ASSERT_TRUE(openSideSection(runHome->layoutFile, 1,
                                    [this](const std::string& key) { return clickKey(key); }));
        ASSERT_TRUE(clickKey("menu 1.3"));
        ASSERT_TRUE(clickKey("quick 300"));
        ASSERT_TRUE(waitFor([&] { return std::filesystem::last_write_time(geo) != before; },
                            x11::kWaitLimit));
        layout = Tlayout::read(runHome->layoutFile);
        ASSERT_TRUE(clickAt(layout->centreOf("close")));
        (void)program.awaitExit(10s);
    }

    // The layer sections as python reads them.
    const std::string out = home->path() + "layers.txt";
    ASSERT_EQ(runProgramSplit({"python3", "-c",
                               "import configparser,sys\n"
                               "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                               "c.optionxform=str\n"
                               "c.read(sys.argv[1],encoding='cp1252')\n"
                               "for s in c.sections():\n"
                               "  if 'library' in c[s]:\n"
                               "    print(c[s]['library']+'|'+';'.join(k+'='+c[s][k] for k in "
                               "c[s] if k not in ('library','name')))\n",
                               maps + "p.geo"},
                              out, home->path() + "py.err"),
              0)
        << slurp(home->path() + "py.err");
    // Each basemap's keys by its library name.
    std::map<std::string, std::map<std::string, std::string>> keys;
    {
        std::istringstream in(slurp(out));
        for (std::string line; std::getline(in, line);) {
            const std::size_t bar = line.find('|');
            if (bar == std::string::npos)
                continue;
            std::istringstream pairs(line.substr(bar + 1));
            for (std::string kv; std::getline(pairs, kv, ';');)
                if (const std::size_t eq = kv.find('='); eq != std::string::npos)
                    keys[line.substr(0, bar)][kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    }
    const std::map<std::string, std::map<std::string, std::string>> expected{
        {"Open Map",
         {{"with terrain", "no"},
          {"with contours", "no"},
          {"with shade", "yes"},
          {"grey", "yes"},
          {"with extra", "yes"},
          {"with forest", "no"},
          {"with forest roads", "no"},
          {"contours", "10"},
          {"shade", "30"}}},
        {"Terrain 50",
         {{"with contours", "no"},
          {"with shade", "yes"},
          {"contours", "10"},
          {"shade", "30"},
          {"intensity", "100"}}},
        {"Ordnance Survey ZoomStack", {{"with text", "yes"}}},
    };
    for (const auto& [library, want] : expected)
        for (const auto& [key, value] : want)
            EXPECT_EQ(keys[library][key], value) << library << ": " << key << "\n" << slurp(out);
    // The faded picture is the first one faded and greyed at the intensity the layer holds.
    const int32_t intensity = std::atoi(keys["Open Map"]["intensity"].c_str());
    EXPECT_GT(intensity, 0);
    EXPECT_LT(intensity, 100);
    {
        const TRect view = layout->boxes.at("view");
        plat::gfx::Bitmap expect = first;
        TukRender::fadeAndGrey(expect, view, intensity, true);
        int64_t differ = 0;
        for (int32_t y = view.top; y < view.bottom; ++y)
            for (int32_t x = view.left; x < view.right; ++x)
                differ += (expect.pixel(x, y) & 0xFFFFFF) != (second.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(differ, 0) << "the faded view differs from the fade of the first";
    }

    // Started again on the project: the same picture.
    {
        Program program(runHome->run + "stderr2.txt", true, {maps + "p.geo"});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(awaitBox(runHome->layoutFile, "row 3")) << programOutput(*runHome);
        layout = awaitShown(runHome->layoutFile, {"side 4"}, x0, cy);
        ASSERT_TRUE(layout) << programOutput(*runHome);
        const plat::gfx::Bitmap fourth = shot("quorvane_basemap_restarted.png");
        const TRect view = layout->boxes.at("view");
        int64_t differ = 0;
        for (int32_t y = view.top; y < view.bottom; ++y)
            for (int32_t x = view.left; x < view.right; ++x)
                differ += (third.pixel(x, y) & 0xFFFFFF) != (fourth.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(differ, 0) << "the view after the restart differs";

        // Zoomstack lies under the others: with Open Map (layer 2) switched off its land shows
        // beside the scene.
        const std::optional<TRect> openMap = await("row 2");
        ASSERT_TRUE(openMap);
        ASSERT_TRUE(clickAt({openMap->left + 8, (openMap->top + openMap->bottom) / 2}));
        ASSERT_TRUE(waitFor(
            [&] {
                const plat::gfx::Bitmap s = x11::screenshot(x11::sharedServer().display());
                return near(s, layout->screen(x0 - 300, cy), 230 | (255 << 8) | (230 << 16));
            },
            x11::kWaitLimit));
        const plat::gfx::Bitmap zoom = shot("quorvane_basemap_zoomstack.png");
        EXPECT_FALSE(
            near(zoom, layout->screen(x0 + 82, y0 + 105), r_osDraw::TosDraw::roadColour(15720)))
            << "Open Map is off";
        ASSERT_TRUE(clickAt(layout->centreOf("close")));
        (void)program.awaitExit(10s);
    }
}

} // namespace
} // namespace qv::test::x11_basemaps_test
