// Every property page of the Page tab's box panel and of the layer editor, opened in the built
// program under Xvfb as a person opens them and kept as screenshots under the test output: each
// kind of box the side menu adds (and a text box of the project's page), each of its tabs; a
// drawing layer, an image layer, a basemap dataset and the live layer, each of their tabs. Each
// tab shows its own page, none of them empty.

#include "LayerEditorX11.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "support/Programs.h"
#include "web/WebServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_allpages_test {
namespace {

class AllPagesX11 : public LayerEditorX11 {
protected:
    // The number of colours in the rectangle of the screenshot: a page that drew nothing is one
    // flat colour.
    static std::size_t colours(const plat::gfx::Bitmap& shot, const TRect& r) {
        std::set<int32_t> seen;
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, shot.height()); y += 2)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, shot.width()); x += 2)
                seen.insert(shot.pixel(x, y));
        return seen.size();
    }
    // The tab of the Page tab's box panel chosen until its page shows; the screen kept.
    void boxTab(int32_t type, int32_t tab) {
        SCOPED_TRACE("box type " + std::to_string(type) + ", tab " + std::to_string(tab));
        const std::string page = "page tab page " + std::to_string(tab);
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            Tlayout settled;
            ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, settled));
            ASSERT_TRUE(clickKey("page tab " + std::to_string(tab)));
            shown = awaitBox(layoutFile, page, 10s).has_value();
        }
        ASSERT_TRUE(shown) << plat::readWholeFile(layoutFile).value_or("");
        const plat::gfx::Bitmap shot = settledScreenshot(
            xvfb->display(), runHome->run,
            "allpages_box_" + std::to_string(type) + "_tab_" + std::to_string(tab) + ".png");
        const TRect r = Tlayout::read(layoutFile).boxes.at(page);
        EXPECT_GT(colours(shot, r), 2u) << "the page drew nothing";
    }
    // How many boxes of the type the page shows.
    int32_t boxesOf(int32_t type) {
        int32_t n = 0;
        const std::string tail = " type " + std::to_string(type);
        for (const auto& [key, box] : Tlayout::read(layoutFile).boxes)
            n += key.rfind("page box ", 0) == 0 && key.size() > tail.size() &&
                 key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
        return n;
    }
    // Every tab of a box the side menu adds.
    void addedBox(int32_t type, const std::vector<int32_t>& tabs) {
        SCOPED_TRACE("added box type " + std::to_string(type));
        const int32_t before = boxesOf(type);
        ASSERT_TRUE(menu("menu page.4", "quick " + std::to_string(type)));
        ASSERT_TRUE(waitFor([&] { return boxesOf(type) > before; }, x11::kWaitLimit))
            << plat::readWholeFile(layoutFile).value_or("");
        for (const int32_t tab : tabs) {
            boxTab(type, tab);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    // Every tab of the layer editor opened on the layer row, then the editor closed.
    void layerTabs(const std::string& name, int32_t row, const std::vector<int32_t>& tabs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(openSection(4));
        const std::optional<TRect> r = await("row " + std::to_string(row));
        ASSERT_TRUE(r);
        ASSERT_TRUE(clickAt({r->left + r->width() / 3, (r->top + r->bottom) / 2}));
        ASSERT_TRUE(await("layer editor"));
        for (const int32_t tab : tabs)
            layerTab(name, tab);
        closeEditor();
    }
    void layerTab(const std::string& name, int32_t tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        ASSERT_TRUE(chooseTab(tab));
        const plat::gfx::Bitmap shot =
            keepShot("allpages_layer_" + name + "_tab_" + std::to_string(tab));
        const TRect r = Tlayout::read(layoutFile).boxes.at("layer page " + std::to_string(tab));
        EXPECT_GT(colours(shot, r), 2u) << "the page drew nothing";
    }
};

TEST_F(AllPagesX11, EveryTabOfTheBoxPanelShowsItsPage) {
    const std::string maps = home->path() + "maps/";
    std::filesystem::create_directories(maps);
    {
        // A drawing, and a page holding one plain text box (a kind the side menu does not add).
        TgobArray g;
        g.add(2, Txyvalues{{500000, 200000}, {500400, 200400}})->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(g, maps + "lines.dra"));
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(maps + "lines.dra"), 0);
        Tpageitem& root = *p.furniture->root;
        Tpageitem& text = *root.getItem(root.add(piText));
        text.leftmm = 20;
        text.topmm = 20;
        text.fwidth = 60;
        text.fheight = 20;
        ASSERT_TRUE(saveInView(p, maps + "p.geo", 500200, 200200, 5000));
    }
    xvfb = &x11::sharedServer();
    ASSERT_TRUE(xvfb->running());
    startOn(maps + "p.geo", [](const Tlayout&, const plat::gfx::Bitmap&) { return true; });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(clickKey("form tab 2"));
    // The page of the default template's map box, and the text box over it.
    const std::optional<TRect> textBox = await("page box 2 type 7");
    ASSERT_TRUE(textBox) << stderrText();

    // The text box, chosen with a click once the page has settled (a click before its first
    // layout chooses nothing): its text, arrow and panel tabs.
    bool chosen = false;
    for (int attempt = 0; attempt < 5 && !chosen; ++attempt) {
        Tlayout settled;
        ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, settled));
        // Where the settled page puts the box: the first showing may be fitted again.
        const TRect box = settled.boxes.count("page box 2 type 7")
                              ? settled.boxes.at("page box 2 type 7")
                              : *textBox;
        ASSERT_TRUE(clickAt({(box.left + box.right) / 2, (box.top + box.bottom) / 2}));
        chosen = awaitBox(layoutFile, "page tab 9", 10s).has_value();
    }
    ASSERT_TRUE(chosen) << plat::readWholeFile(layoutFile).value_or("");
    for (const int32_t tab : {9, 12, 13}) {
        boxTab(piText, tab);
        ASSERT_FALSE(HasFatalFailure());
    }
    // The kinds of the side menu, each with its tabs (the panel tab last), as its box gets
    // them: 1 north point, 2 scale bar, 3 image, 4 document, 5 map, 6 collar, 7 grid, 8 edge
    // text, 10 rich text or caption, 11 legend, 12 arrow, 13 panel.
    addedBox(piNorth, {1, 13});
    addedBox(piScaleBar, {2, 13});
    addedBox(piImage, {3, 10, 12, 13});
    addedBox(piRichText, {10, 12, 13});
    addedBox(piWord, {4, 12, 13});
    addedBox(piLegend, {11, 13});
    addedBox(piMap, {5, 6, 7, 8, 13});
    addedBox(piPanel, {12, 13});
}

TEST_F(AllPagesX11, EveryTabOfTheLayerEditorShowsItsPage) {
    const std::string maps = home->path() + "maps/";
    std::filesystem::create_directories(maps);
    {
        TgobArray g;
        g.addColumn("owner", "", 1);
        for (int i = 0; i < 3; ++i) {
            Tgob* o = g.add(6, Txyvalues{{500000 + 200.0 * i, 200000},
                                         {500100 + 200.0 * i, 200000},
                                         {500100 + 200.0 * i, 200100},
                                         {500000 + 200.0 * i, 200000}});
            o->fcaption = "plot " + std::to_string(i);
            o->setcol(0, "owner " + std::to_string(i));
            o->updateBounds();
        }
        ASSERT_TRUE(r_Dra::SaveDraFile(g, maps + "plots.dra"));
        ASSERT_EQ(runProgram({"convert", "-size", "100x100", "xc:#FF8000", "-type", "TrueColor",
                              maps + "photo.png"},
                             home->path() + "convert.log"),
                  0)
            << slurp(home->path() + "convert.log");
        std::ofstream(maps + "photo.pgw") << "5\n0\n0\n-5\n499002.5\n200997.5\n";
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(maps + "plots.dra"), 0);
        ASSERT_GE(p.layers->add(maps + "photo.png"), 0);
        p.live->fg->add(1, Txyvalues{{500300, 200300}})->updateBounds();
        ASSERT_TRUE(saveInView(p, maps + "p.geo", 500000, 200300, 10000));
    }
    xvfb = &x11::sharedServer();
    ASSERT_TRUE(xvfb->running());
    // The UK datasets are offered in the layers panel's menu.
    {
        runHome = std::make_unique<TrunHome>(home->path());
        const std::string config = runHome->run + ".config/quorvane/";
        std::filesystem::create_directories(config);
        std::ofstream(config + "settings.ini") << "[settings]\r\nis uk=yes\r\n";
        runHome.reset();
    }
    // Web tiles come from a server of the test's own, never from the internet.
    const std::string web = home->path() + "web/";
    std::filesystem::create_directories(web);
    WebServer server(web);
    ASSERT_TRUE(server.running());
    struct WebRoot {
        explicit WebRoot(const std::string& root) {
            ::setenv("QUORVANE_TEST_WEBROOT", root.c_str(), 1);
        }
        ~WebRoot() { ::unsetenv("QUORVANE_TEST_WEBROOT"); }
        WebRoot(const WebRoot&) = delete;
        WebRoot& operator=(const WebRoot&) = delete;
    } root(server.base() + "/");
    startOn(maps + "p.geo", [](const Tlayout&, const plat::gfx::Bitmap&) { return true; });
    ASSERT_FALSE(HasFatalFailure());
    // Rows count from the bottom of the list: the drawing 0, the image 1; the dataset added
    // from the panel's menu goes to the bottom, as row 0.
    layerTabs("drawing", 0, {2, 4, 1, 7, 5, 6, 3});
    layerTabs("image", 1, {1, 3});
    // The national grid's online basemap, the one dataset offered without installed data.
    ASSERT_TRUE(openSection(4));
    ASSERT_TRUE(clickKey("menu 4.3"));
    ASSERT_TRUE(clickKey("quick 16"));
    ASSERT_TRUE(await("row 2"));
    layerTabs("dataset", 0, {1, 9});
    // The live layer's editor from the live-layer panel's menu.
    ASSERT_TRUE(openSection(3));
    ASSERT_TRUE(clickKey("menu 3.8"));
    ASSERT_TRUE(await("layer editor"));
    for (const int32_t tab : {2, 4, 12, 7, 5, 8, 10})
        layerTab("live", tab);
    closeEditor();
}

} // namespace
} // namespace qv::test::x11_allpages_test
