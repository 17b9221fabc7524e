/*
 * Drives a TwmtsImageCtrl through its edits and buttons and reads the results from the other
 * edits, the view and okBut. Tiles come from the fixture's own server, named in a WMTS.ini that is
 * written before the panel exists. One test covers the defaults, the pixel limit and a drawing's
 * extent; the other saves images, has GDAL read them and checks the stored settings. File choices
 * are answered by onPickFile, which is set before the click that asks for a file.
 */
#include "web/panels/TwmtsImageCtrl.h"

#include "WebPanelsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "coords/TlatLong.h"
#include "coords/TlatLong2.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "web/panels/TpreviewImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class WebTileImage : public WebPanelsFixture {
protected:
    void SetUp() override {
        WebPanelsFixture::SetUp();
        os->decimalseparator = ".";
        // The section name equals the one given to setName below, by which the panel finds its
        // url.
        home->writeFile("config/WMTS.ini",
                        "[Local tiles]\nurl=" + server->base() + "/xyz/png/{z}/{x}/{y}.png\n");
        panel = new TwmtsImageCtrl(form.get());
        panel->setName("Local tiles");
        app->processMessages();
    }
    // The panel goes first, while the server still runs.
    void TearDown() override {
        delete panel;
        panel = nullptr;
        WebPanelsFixture::TearDown();
    }
    // The messages are processed before returning, so a test can read okBut or the view straight
    // after typing.
    void type(Tedit* edit, const std::string& text) {
        edit->setFocus();
        edit->setText(text);
        app->processMessages();
    }
    TwmtsImageCtrl* panel = nullptr;
};

TEST_F(WebTileImage, StartsFromTheDefaultsAndKeepsBelowTheLimit) {
    EXPECT_EQ(panel->xedit->gettext(), "100000");
    EXPECT_EQ(panel->yedit->gettext(), "100000");
    EXPECT_EQ(panel->mpedit->gettext(), "10.0000");
    EXPECT_EQ(panel->widedit->gettext(), "3000");
    EXPECT_EQ(panel->heiEdit->gettext(), "3000");
    EXPECT_EQ(panel->latLong->projType(), 0) << "the British grid";
    EXPECT_EQ(panel->url, server->base() + "/xyz/png/{z}/{x}/{y}.png");
    EXPECT_EQ(panel->zoomLimit, 19) << "no level in the file";
    EXPECT_TRUE(panel->okBut->enabled()) << "9,000,000 pixels";

    struct Case {
        const char* w;
        const char* h;
        bool enabled;
    } const cases[] = {
        {"5000", "3000", false},     // 15,000,000 is not below the limit
        {"4999", "3000", true},      //
        {"100000", "100000", false}, // beyond 32 bits
        {"4294967297", "1", false},  // 2^32 + 1: one pixel in 32-bit arithmetic
        {"65536", "65536", false},   // 2^32: none in 32-bit arithmetic
        {"4999", "3000", true},      //
        // Not a whole number above 0: ignored as typed, then read as 0 pixels by the next change.
        {"0", "2999", false},
        {"abc", "3000", false},
    };
    // The rows share one panel, so each width first meets the height of the row before. In the
    // last two rows the height changes again (3000, 2999, 3000), and that change reads the refused
    // width as 0 pixels.
    for (const Case& c : cases) {
        type(panel->widedit, c.w);
        type(panel->heiEdit, c.h);
        EXPECT_EQ(panel->okBut->enabled(), c.enabled) << c.w << " x " << c.h;
    }
    // 4999 is the last width that was accepted: 4999 x 3000 is 14,997,000 pixels, just below the
    // limit of 15,000,000.
    EXPECT_EQ(panel->vw->box.width(), 4999) << "refused texts leave the view as it was";

    // The extent of a drawing 10 km wide and 6 km high at 10 m per pixel.
    const std::string dra = drawingWithBox(500000, 200000, 510000, 206000);
    panel->onPickFile = [&](bool save, const TpickTypes& types, const std::string&) {
        EXPECT_FALSE(save);
        EXPECT_TRUE(types.test(1));
        return dra;
    };
    // The centre becomes (500000 + 510000) / 2 = 505000 and (200000 + 206000) / 2 = 203000; the
    // size becomes 10000 / 10 = 1000 by 6000 / 10 = 600 pixels, as mpedit still holds 10.
    panel->doClick(panel->extentBut);
    EXPECT_EQ(panel->xedit->gettext(), "505000");
    EXPECT_EQ(panel->yedit->gettext(), "203000");
    EXPECT_EQ(panel->widedit->gettext(), "1000");
    EXPECT_EQ(panel->heiEdit->gettext(), "600");
    EXPECT_EQ(panel->vw->box.width(), 1000);
    EXPECT_EQ(panel->vw->box.height(), 600);
    EXPECT_TRUE(panel->okBut->enabled());
}

TEST_F(WebTileImage, EachImageTypeIsSavedWithItsWorldFileShownAndRemembered) {
    type(panel->xedit, "530000");
    type(panel->yedit, "180000");
    type(panel->mpedit, "40");
    type(panel->widedit, "200");
    type(panel->heiEdit, "100");
    for (const char* ext : {"jpg", "tif", "bmp"}) {
        SCOPED_TRACE(ext);
        const std::string file = work + "/tiles." + ext;
        panel->onPickFile = [&](bool save, const TpickTypes& types, const std::string&) {
            EXPECT_TRUE(save);
            EXPECT_TRUE(types.test(3) && types.test(4) && types.test(5));
            return file;
        };
        std::string previewed;
        int32_t previewWidth = 0;
        // Set before the click, because the preview is open while doClick still runs; the modal
        // result closes it. The values are copied out for the checks after that.
        hb->script([&] {
            TpreviewImage* p = r_wicPreview::shownPreview();
            ASSERT_NE(p, nullptr);
            previewed = p->filename();
            previewWidth = p->box.width();
            p->setModalResult(plat::ui::mrCancel);
        });
        panel->doClick(panel->okBut);
        EXPECT_EQ(previewed, file) << "the preview shows the saved file";
        EXPECT_EQ(previewWidth, 500) << "a landscape image fills 500 pixels across";
        EXPECT_EQ(panel->failedTiles, 0);
        // The world file places the image where the view is: 200 x 100 pixels of 40 m around
        // the centre, its outer corner at 526000, 182000.
        std::ostringstream script;
        // Half the width is 100 x 40 = 4000 m and half the height 50 x 40 = 2000 m, hence 530000 -
        // 4000 and 180000 + 2000. The last printed line wants more than half of the 20000 pixels
        // in band 1 to differ from 255, so an image left white fails.
        script << "from osgeo import gdal\n"
               << "d = gdal.Open('" << file << "')\n"
               << "print(d.RasterXSize, d.RasterYSize, d.GetGeoTransform())\n"
               << "b = d.GetRasterBand(1).ReadRaster()\n"
               << "print(sum(1 for v in b if v != 255) > 10000)\n";
        EXPECT_EQ(python(script.str()),
                  "200 100 (526000.0, 40.0, 0.0, 182000.0, 0.0, -40.0)\nTrue\n");
    }
    const TQVini& ini = r_base::settings();
    EXPECT_EQ(ini.readString("wmts", "last x", ""), "530000");
    EXPECT_EQ(ini.readString("wmts", "last y", ""), "180000");
    EXPECT_EQ(ini.readString("wmts", "mp", ""), "40.0000");
    EXPECT_EQ(ini.readString("wmts", "width", ""), "200");
    EXPECT_EQ(ini.readString("wmts", "height", ""), "100");
    EXPECT_EQ(ini.readString("wmts", "projection", ""), "0");
    EXPECT_FALSE(ini.valueExists("wmts", "epsg")) << "only for a system of the EPSG table";

    // A new panel starts where the last image was made.
    delete panel;
    // setName is not called on this panel, so the constructor itself has to fill in the remembered
    // values. TearDown deletes it.
    panel = new TwmtsImageCtrl(form.get());
    EXPECT_EQ(panel->xedit->gettext(), "530000");
    EXPECT_EQ(panel->widedit->gettext(), "200");
}

} // namespace
} // namespace qv::test
