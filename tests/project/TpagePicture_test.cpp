#include "ProjectFixture.h"

#include "bitmap/r_office.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qv::test {
namespace {

using PagePicture = ProjectFixture;

// How far a colour lies from white: the largest of its channels' distances.
int channelDistance(int32_t c) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, 255 - ((c >> shift) & 255));
    return d;
}

// A page of the project's drawings for a person to look at: nested panels, a picture, an image,
// a Word document and two map boxes of which one locates the other. The
// picture is written under the build folder; the checks below hold whatever it looks like.
TEST_F(PagePicture, APageWithPanelsPicturesAndTwoMaps) {
    Tproject& p = make();
    std::filesystem::create_directories(path("page"));
    TgobArray g;
    g.add(2, Txyvalues{{0, 0}, {1000, 0}})->updateBounds();
    g.add(2, Txyvalues{{500, -400}, {500, 400}})->updateBounds();
    g.add(6, square(200, 100, 150))->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(g, path("page/roads.dra")));
    p.layers->add(path("page/roads.dra"));

    plat::gfx::MetafileDC mdc(plat::gfx::MetafileDC::Reference{}, TRect{0, 0, 2000, 1000});
    (void)mdc.fillRect({0, 0, 76, 38}, plat::gfx::Brush::solid(0x0000FF));
    (void)mdc.fillRect({20, 10, 56, 28}, plat::gfx::Brush::solid(0xFF0000));
    ASSERT_TRUE(mdc.close().saveToFile(path("page/flag.emf")));
    // A photo 200 x 100 pixels: green with a yellow band across its middle.
    plat::gfx::Bitmap photo(200, 100, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x)
            photo.setPixel(x, y, y >= 40 && y < 60 ? 0x00FFFF : 0x00A000);
    ASSERT_TRUE(plat::gfx::saveImage(path("page/photo.bmp"), photo, plat::gfx::ImageFormat::Bmp));

    Tfurniture& f = *p.furniture;
    f.projectView = nullptr;
    // A sheet of its own in place of the new project's page from the default template.
    f.LoadNewpage();
    Tpageitem& root = *f.root;
    auto add = [](Tpageitem& parent, int32_t type, double l, double t, double w,
                  double h) -> Tpageitem& {
        Tpageitem& it = *parent.getItem(parent.add(type));
        it.leftmm = l;
        it.topmm = t;
        it.fwidth = w;
        it.fheight = h;
        return it;
    };
    Tpageitem& main = add(root, piMap, 10, 10, 180, 120);
    main.mapData->collarType = 0;
    main.mapData->specifyScale = true;
    main.mapData->specifyCentre = true;
    main.mapData->scale = 10000;
    main.mapData->centrex = 500;
    main.mapData->centrey = 0;
    main.linecolour = 0;
    Tpageitem& locator = add(root, piMap, 200, 10, 87, 60);
    locator.mapData->collarType = 0;
    locator.mapData->asLocation = true;
    locator.mapData->specifyScale = true;
    locator.mapData->specifyCentre = true;
    locator.mapData->scale = 50000;
    locator.mapData->centrex = 500;
    locator.mapData->centrey = 0;
    locator.linecolour = 0;
    Tpageitem& outer = add(root, piPanel, 200, 80, 87, 120);
    outer.colour = 15386796;
    outer.linecolour = 8388608;
    outer.linewidth = 0.5;
    Tpageitem& inner = add(outer, piPanel, 5, 5, 77, 40);
    inner.colour = 255;
    inner.opacity = 50;
    inner.edges = edTop | edBottom;
    inner.linecolour = 0;
    Tpageitem& picture = add(outer, piMetafile, 5, 50, 77, 30);
    picture.filename = path("page/flag.emf");
    Tpageitem& image = add(outer, piImage, 5, 85, 77, 30);
    image.filename = path("page/photo.bmp");
    // A Word document made by the office converter from an RTF text, in the grey panel.
    std::ofstream(path("page/letter.rtf"))
        << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs96 Hello page\\par}";
    std::string error;
    const std::string docx = r_office::convert(path("page/letter.rtf"), "docx", path("page/doc"),
                                               path("page/profile"), "", error);
    ASSERT_FALSE(docx.empty()) << error;
    Tpageitem& grey = add(root, piPanel, 10, 140, 180, 60);
    grey.colour = 0xE0E0E0;
    Tpageitem& letter = add(grey, piWord, 5, 5, 100, 50);
    letter.filename = docx;

    plat::gfx::Bitmap page;
    ASSERT_TRUE(f.saveToBitmap(page, 2970)) << f.lasterror;
    const char* build = std::getenv("QV_BUILD_DIR");
    const std::string out = std::string(build ? build : ".") + "/page-picture.png";
    EXPECT_TRUE(plat::gfx::saveImage(out, page, plat::gfx::ImageFormat::Png)) << out;

    // The main map: 1 m is 1 px at 1 : 10 000 and 10 px/mm; the road runs along its middle row.
    EXPECT_EQ(page.pixel(1000, 700), 0) << "the roads cross at the box centre";
    // The square from (200, 100) to (350, 250) m is filled: its middle (275, 175) m lies at
    // (775, 525) px, neither paper nor outline.
    const int32_t fill = page.pixel(775, 525);
    EXPECT_NE(fill, 0xFFFFFF) << "the square's fill";
    EXPECT_NE(fill, 0) << "the square's fill";
    EXPECT_EQ(page.pixel(760, 540), fill);
    // The locator at 1 : 50 000 shows the main map's 1800 x 1200 m as a dark red rectangle of
    // 360 x 240 px about its own centre (2435, 400): left edge at 2255.
    EXPECT_EQ(page.pixel(2255, 400), 128);
    // The picture: the flag fitted across the full height, red with a blue middle.
    EXPECT_EQ(page.pixel(2435, 1450), 0xFF0000);
    EXPECT_EQ(page.pixel(2200, 1450), 0x0000FF);
    EXPECT_EQ(page.pixel(2100, 1450), 0xFFFFFF) << "beside the fitted picture";
    // The photo fitted across the full height of its 770 x 300 px box, 600 px wide from x 2135:
    // green above and below its yellow band, white beside it.
    EXPECT_EQ(page.pixel(2435, 1700), 0x00A000);
    EXPECT_EQ(page.pixel(2435, 1800), 0x00FFFF);
    EXPECT_EQ(page.pixel(2435, 1900), 0x00A000);
    EXPECT_EQ(page.pixel(2100, 1800), 0xFFFFFF) << "beside the fitted photo";
    // The Word document's picture in its box (150, 1450)-(1150, 1950) px: its text is drawn
    // there, and its picture is kept in the cache under the item's new identity.
    int32_t text = 0;
    for (int32_t y = 1450; y < 1950; ++y)
        for (int32_t x = 150; x < 1150; ++x)
            text += channelDistance(page.pixel(x, y)) > 0x60;
    EXPECT_GT(text, 200) << "the document's text";
    ASSERT_GT(letter.uid, 0);
    EXPECT_TRUE(std::filesystem::exists(Tfurniture::cacheFile(letter.uid)));
}

} // namespace
} // namespace qv::test
