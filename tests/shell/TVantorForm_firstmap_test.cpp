// The first map of a drawing named on the command line, opened as a layer and as the live layer
// of a project: what it costs grows no faster than the drawing, and the picture first called drawn
// is the whole map of its view, as a full redraw of the same view draws it.
#include "MainWindowFixture.h"

#include "bitmap/Tbm24.h"
#include "cells/CellsData.h"
#include "drawman/TdrawMan.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "support/TimeRatio.h"
#include "view/TbackUpLive.h"
#include "view/TtoolMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::test::TVantorForm_firstmap_test {
namespace {

class FirstMap : public MainWindowFixture {
protected:
    // A drawing of `count` cells and the command line that opens it: the drawing itself as a
    // layer (fitted in the view), or a project whose live objects the cells are, its view on the
    // middle of the block at a scale where the view holds part of it.
    std::string commandLine(int32_t count, bool live) {
        const std::string folder = home->path() + std::to_string(count) + (live ? "live/" : "/");
        std::filesystem::create_directories(folder);
        const cells::Grid grid = cells::Grid::forCount(count, 20, 500000, 200000);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        grid.bounds(x1, y1, x2, y2);
        middle[line(folder, live)] = {(x1 + x2) / 2, (y1 + y2) / 2};
        if (!live) {
            EXPECT_TRUE(cells::writeDra(folder + "cells.dra", grid));
            return folder + "cells.dra";
        }
        EXPECT_TRUE(cells::writeDra(folder + "map.livelayer", grid));
        char text[200];
        std::snprintf(text, sizeof text,
                      "[Project]\r\nread only=no\r\n[Map]\r\ncentre x=%.0f\r\ncentre y=%.0f\r\n"
                      "scale=%d\r\n",
                      (x1 + x2) / 2, (y1 + y2) / 2, 10000);
        std::ofstream(folder + "map.geo", std::ios::binary) << text;
        return folder + "map.geo";
    }
    static std::string line(const std::string& folder, bool live) {
        return folder + (live ? "map.geo" : "cells.dra");
    }
    TtoolMan& tools() { return *form->mapPage->drawman->toolMan; }
    // Makes the window on the command line and runs its messages until its map has been drawn
    // whole on the drawing's middle (a draw made while the window was laid out, before the
    // project's view was set, is no map of it); false when it never was.
    bool openToFirstMap(const std::string& commandLine) {
        startUpProject.clear();
        startLog = std::make_unique<Tlog>(home->path() + "startlog/");
        open(commandLine);
        if (!form->mapPage)
            return false;
        const TPointF at = middle[commandLine];
        const int32_t laidOut = tools().redrawsRun;
        auto drawn = [&] {
            const Tview& v = *form->mapPage->view;
            return tools().redrawsRun > laidOut && std::abs(v.centrex - at.x) < 50 &&
                   std::abs(v.centrey - at.y) < 50;
        };
        for (int i = 0; i < 4000 && !drawn(); ++i)
            runFor(5);
        return drawn();
    }
    void closeAll() {
        closeWindow(TcloseBox::kDiscard);
        form.reset();
    }
    struct TPointF {
        double x = 0;
        double y = 0;
    };
    std::map<std::string, TPointF> middle; // each command line's drawing's middle
    [[nodiscard]] static std::vector<uint8_t> pixels(Tbm24& b) {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < b.height(); ++y)
            out.insert(out.end(), b.rowPt(y), b.rowPt(y) + static_cast<std::size_t>(b.width()) * 3);
        return out;
    }
};

const struct {
    const char* name;
    bool live;
} kOpenings[] = {{"a drawing as a layer", false}, {"a project's live layer", true}};

// Four times the cells cost at most four times as much, the window's own making included: the
// reading, the undo store's start and the first drawing each go over the objects once.
TEST_F(FirstMap, ItsCostGrowsNoFasterThanTheDrawing) {
    for (const auto& c : kOpenings) {
        SCOPED_TRACE(c.name);
        const std::string small = commandLine(5000, c.live);
        const std::string large = commandLine(20000, c.live);
        auto firstMap = [this](const std::string& line) {
            return [this, line] {
                bool drawn = false;
                const double seconds = processCpuSeconds([&] { drawn = openToFirstMap(line); });
                EXPECT_TRUE(drawn);
                closeAll();
                return seconds;
            };
        };
        (void)expectRatioBelow(firstMap(small), firstMap(large), 4.0, 3,
                               std::string("first map, ") + c.name);
    }
}

// Once the map is called drawn, every cell in view is on it: the same view drawn again from
// nothing gives the same pixels.
TEST_F(FirstMap, HoldsEveryObjectInViewAsAFullRedrawDrawsIt) {
    for (const auto& c : kOpenings) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openToFirstMap(commandLine(3000, c.live)));
        const std::vector<uint8_t> first = pixels(*tools().topbm);
        int64_t inked = 0;
        for (const uint8_t b : first)
            inked += b != 255 ? 1 : 0;
        EXPECT_GT(inked, static_cast<int64_t>(first.size() / 100)) << "the cells are on the map";
        // Past the start's deferred steps, then a redraw of the same view.
        runFor(1000);
        const int32_t before = tools().redrawsRun;
        tools().Redraw();
        for (int i = 0; i < 400 && tools().redrawsRun == before; ++i)
            runFor(5);
        ASSERT_GT(tools().redrawsRun, before);
        EXPECT_TRUE(pixels(*tools().topbm) == first)
            << "the first map differs from a full redraw of its view";
        closeAll();
    }
}

// The map once drawn whole is not drawn whole again by the steps the start left for later (the
// deferred start step, the project's own late redraw): at a million objects each such redraw
// costs a second or more, when nothing it would show has changed.
TEST_F(FirstMap, IsNotDrawnAgainWhenNothingChanged) {
    for (const auto& c : kOpenings) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openToFirstMap(commandLine(3000, c.live)));
        const int32_t drawn = tools().redrawsRun;
        const double cx = form->mapPage->view->centrex;
        const double cy = form->mapPage->view->centrey;
        // Well past every start step's delay (the clock is the test's own).
        runFor(3000);
        EXPECT_EQ(form->mapPage->view->centrex, cx);
        EXPECT_EQ(form->mapPage->view->centrey, cy);
        EXPECT_EQ(tools().redrawsRun, drawn) << "full redraws after the first map";
        EXPECT_FALSE(tools().redrawWaiting());
        closeAll();
    }
}

// A start script runs before the first map, while the undo store's state of the layer the window
// opened with is still to be taken: its edit is undone to that layer all the same, and done again.
TEST_F(FirstMap, AStartScriptsEditIsUndoneToTheLayerAsOpened) {
    const std::string script = home->writeFile(
        "add.script", "command=add object\r\nobject type=polygon\r\n"
                      "xy=100,100 100,200 200,200 200,100\r\ncaption=From the script\r\n");
    startUpProject.clear();
    startLog = std::make_unique<Tlog>(home->path() + "startlog/");
    open(script);
    ASSERT_NE(form->mapPage, nullptr);
    runFor(300);
    ASSERT_TRUE(project && project->live && project->live->fg);
    TgobArray& live = *project->live->fg;
    ASSERT_EQ(live.getcount(), 1);
    TbackUpLive& store = *form->mapPage->drawman->bul;
    ASSERT_TRUE(store.undo());
    EXPECT_EQ(live.getcount(), 0);
    ASSERT_TRUE(store.redo());
    ASSERT_EQ(live.getcount(), 1);
    EXPECT_EQ(live.getItem(0)->caption(), "From the script");
    closeAll();
}

// The desktop's file types are registered after the first map, not before the project: a fresh
// home has none of them when the first map is drawn and all of them (the types, the open command
// and the desktop's databases built from them) once the registration has ended. A later start
// builds nothing again; one after a run that ended before the databases were built builds them.
TEST_F(FirstMap, TheFileTypesAreRegisteredAfterItAndTheirDatabasesBuiltWhenStale) {
    const std::string data =
        std::filesystem::path(plat::folders().localData).parent_path().parent_path().string() + "/";
    const std::string mimeCache = data + "mime/mime.cache";
    const std::string entryCache = data + "applications/mimeinfo.cache";
    const std::string line = commandLine(300, false);
    // The icons are the program's resources (beside the test program there are none).
    const char* testData = std::getenv("QV_TEST_DATA");
    const std::string resources =
        std::string(testData ? testData : "tests/data") + "/../../resources/";
    auto openWindow = [&] {
        const bool drawn = openToFirstMap(line);
        os->resourcedir = resources;
        return drawn;
    };
    auto registered = [&] {
        for (int i = 0; i < 4000 && !form->associationsMade(); ++i)
            runFor(5);
        return form->associationsMade();
    };
    auto modified = [](const std::string& path) { return std::filesystem::last_write_time(path); };

    ASSERT_TRUE(openWindow());
    EXPECT_FALSE(std::filesystem::exists(data + "mime/packages/QV_dra.xml"))
        << "registered before the first map";
    EXPECT_FALSE(std::filesystem::exists(data + "applications/quorvane-files.desktop"));
    ASSERT_TRUE(registered());
    for (const int32_t code : {11, 1, 199, 17})
        EXPECT_TRUE(std::filesystem::exists(data + "mime/packages/QV_" + os->getEXT(code) + ".xml"))
            << code;
    EXPECT_NE(plat::readWholeFile(data + "mime/globs2")
                  .value_or("")
                  .find(":application/x-quorvane-dra:*.dra"),
              std::string::npos);
    EXPECT_NE(plat::readWholeFile(entryCache).value_or("").find("quorvane-files.desktop"),
              std::string::npos);
    // In the start-up log: the project, the window, then the registration begun and ended.
    int at = 0;
    for (const char* mark : {"project create", "shown", "makeAssociations", "associations made"}) {
        const int found = indexOf(mark, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << mark;
        at = found + 1;
    }
    closeAll();

    // Nothing changed: nothing is built again.
    const auto built = modified(mimeCache);
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(registered());
    EXPECT_EQ(modified(mimeCache), built);
    closeAll();

    // The last run ended before the databases were built.
    std::filesystem::remove(mimeCache);
    std::filesystem::remove(entryCache);
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(registered());
    EXPECT_TRUE(std::filesystem::exists(mimeCache));
    EXPECT_TRUE(std::filesystem::exists(entryCache));
    closeAll();
}

} // namespace
} // namespace qv::test::TVantorForm_firstmap_test
