#pragma once

// The bitmap utilities' panels on the headless backend: small calibrated images made by the
// test, the "DONE" flash and the file picker recorded by each panel's hooks.

#include "controls/ControlsFixture.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/draw/TimageMan.h"
#include "raster/r_BitBase.h"

#include <functional>
#include <string>

namespace qv::test {

class RasterPanelsFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        ownTrig = !trig;
        if (ownTrig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
    }
    void TearDown() override {
        theImageMan().clear();
        r_Geom::finalization();
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
        ControlsFixture::TearDown();
    }
    // A 1-bit image, white with the black pixels `ink` says, written as BMP with a world file.
    std::string monoImage(const std::string& name, int32_t w, int32_t h, double left, double bottom,
                          double mp, const std::function<bool(int32_t, int32_t)>& ink) {
        plat::gfx::Bitmap bm(w, h, plat::gfx::PixelFormat::Mono1);
        bm.palette() = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bm.setRawPixel(x, y, ink(x, y) ? 0U : 1U);
        const std::string file = home->path() + name;
        EXPECT_TRUE(plat::gfx::saveImage(file, bm, plat::gfx::ImageFormat::Bmp));
        EXPECT_TRUE(r_BitBase::MakeWorldFile(file, w, h, left, bottom, mp));
        return file;
    }
    TimageOb* load(const std::string& file) {
        TimageMan& man = theImageMan();
        int32_t i = man.find(file);
        if (i < 0)
            i = man.add(file);
        return man.getItem(i);
    }
    void settle(uint32_t ms = 60) {
        hb->advance(ms);
        app->processMessages();
    }

    bool ownTrig = false;
};

} // namespace qv::test
