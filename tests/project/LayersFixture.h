#pragma once

#include "foundation/FoundationFixture.h"

#include "bitmap/Tbm24.h"
#include "bitmap/r_ColourBase.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "project/Trecent.h"
#include "project/r_layers.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qv::test {

// A services object on a temporary home, drawing files made on the spot, and a view of
// `size` x `size` pixels at one metre a pixel centred on (cx, cy).
class LayersFixture : public FoundationFixture {
protected:
    void SetUp() override {
        // The services object makes the geometry engine's `trig` through this hook, as the
        // program does.
        registerGeometryServices();
        FoundationFixture::SetUp();
        r_File::initialization();
        r_layers::startscale = 0;
    }
    void TearDown() override {
        canvas.reset();
        r_File::finalization();
        delete lineman;
        lineman = nullptr;
        FoundationFixture::TearDown();
    }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    static Txyvalues square(double x, double y, double side) {
        return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
    }
    // A drawing of one square polygon per corner given, each `side` metres.
    std::string drawing(const std::string& name, const std::vector<xyrec>& corners,
                        double side = 10) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        TgobArray g;
        for (const xyrec& c : corners)
            g.add(6, square(c.x, c.y, side))->updateBounds();
        EXPECT_TRUE(r_Dra::SaveDraFile(g, path(name)));
        return path(name);
    }
    void makeView(int32_t size, double cx, double cy, double mp = 1) {
        bm.setsize(size, size);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, size, size};
        view.setppmm(1);
        view.setscale(1000 * mp);
        view.centrex = cx;
        view.centrey = cy;
        view.canvas = canvas.get();
        view.fbm24 = &bm;
        view.fbm = bm.getBitmap();
    }
    [[nodiscard]] Tbgr pixel(int32_t x, int32_t y) {
        Tbgr c;
        bm.getPixel(x, y, c);
        return c;
    }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
};

} // namespace qv::test
