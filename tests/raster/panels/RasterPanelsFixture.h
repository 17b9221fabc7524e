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

#include "support/Programs.h"

#include <fstream>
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
    // A 24-bit image of the colours `colour` gives (0x00BBGGRR), in the format of the name's
    // extension, without georeference.
    std::string colourImage(const std::string& name, int32_t w, int32_t h,
                            const std::function<int32_t(int32_t, int32_t)>& colour) {
        plat::gfx::Bitmap bm(w, h, plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bm.setPixel(x, y, colour(x, y));
        const std::string file = home->path() + name;
        const std::string ext = name.substr(name.rfind('.') + 1);
        const auto format = ext == "tif"   ? plat::gfx::ImageFormat::Tiff
                            : ext == "jpg" ? plat::gfx::ImageFormat::Jpeg
                                           : plat::gfx::ImageFormat::Bmp;
        EXPECT_TRUE(plat::gfx::saveImage(file, bm, format));
        return file;
    }
    // Runs python3 on a script; its standard output, or the failure.
    [[nodiscard]] std::string python(const std::string& script) const {
        const std::string py = home->path() + "check.py";
        std::ofstream(py) << script;
        const int status = runProgramSplit({"/usr/bin/python3", py}, home->path() + "check.out",
                                           home->path() + "check.err");
        EXPECT_EQ(status, 0) << slurp(home->path() + "check.err");
        return slurp(home->path() + "check.out");
    }
    // The size and geotransform GDAL reads from an image and its world file: "w h x0 dx rx y0
    // ry dy", the numbers with 4 decimals.
    [[nodiscard]] std::string gdalPlace(const std::string& file) const {
        return python("from osgeo import gdal\nd = gdal.Open('" + file +
                      "')\nprint(d.RasterXSize, d.RasterYSize, ' '.join('%.4f' % v for v in "
                      "d.GetGeoTransform()))\n");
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
