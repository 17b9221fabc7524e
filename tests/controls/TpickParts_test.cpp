/*
 * Exercises the file picker and the controls around it, from table lists, path bar and preview to
 * browse buttons, recent choices and folders closed to an ordinary user. Test files are made on
 * the spot, by outside programs where a real format is needed. Tests that open a picker queue a
 * step with whenShown, then call Open, Save, chooseDir or browse, which comes back once that step
 * has closed the dialog; results are compared after that. The preview and the path bar are placed
 * on the form and tested by themselves.
 */
#include "PickFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TVsplit.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "controls/TpickButtons.h"
#include "controls/TpickPath.h"
#include "controls/Trecent2.h"
#include "controls/TrecentLink.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "foundation/r_colour.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/base/Messages.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShellControls.h"
#include "support/AsUser.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <thread>

namespace qv::test::TpickParts_test {
namespace {

class PickPartsTest : public PickFixture {
protected:
    std::string folderName() const override { return "work dir/"; }
    void TearDown() override {
        // recent2 is filled by a single test but is not local to it, so it is dropped here, ahead
        // of the base class's own clean-up.
        recent2.reset();
        PickFixture::TearDown();
    }
};

TEST_F(PickPartsTest, TablesOfWorkbooksAndGeoPackagesAndTheDefaultTable) {
    {
        // The inner block ends the life of the stream, so the script is flushed and closed before
        // python3 reads it.
        std::ofstream py(dir + "make.py");
        py << "import openpyxl, sys\nwb = openpyxl.Workbook()\nwb.active.title = 'Farms'\n"
              "wb.create_sheet('Roads')\nwb.save(sys.argv[1])\n";
    }
    tool({"/usr/bin/python3", dir + "make.py", dir + "book.xlsx"});
    file("a.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                      R"("properties":{"n":1},"geometry":{"type":"Point","coordinates":[1,2]}}]})");
    tool({"ogr2ogr", "-f", "GPKG", dir + "two.gpkg", dir + "a.geojson", "-nln", "wells"});
    tool({"ogr2ogr", "-f", "GPKG", "-update", dir + "two.gpkg", dir + "a.geojson", "-nln",
          "springs"});
    file("plain.csv", "a,b\n1,2\n");
    struct Case {
        const char* name;
        std::vector<std::string> tables;
        std::string ftable;
    };
    // Each case gives the rows the table list must show and the table that clicking the last row
    // must yield. A file without named tables still shows one row, "default table", which yields
    // an empty name.
    const Case cases[] = {{"book.xlsx", {"Farms", "Roads"}, "Roads"},
                          {"two.gpkg", {"wells", "springs"}, "springs"},
                          {"plain.csv", {"default table"}, ""}};
    // One type for each file above. A code must be the one getFileType gives for that name, or the
    // search in the step finds no row in the type box.
    TpickTypes types;
    types.set(162);
    types.set(211);
    types.set(27);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links.events.clear();
        Tpick p;
        std::vector<std::string> seen;
        // Only queues the step: it runs inside Open below, which returns when the click on OK
        // closes the dialog. The locals caught by reference are therefore alive throughout.
        whenShown([&] {
            const int32_t code = os->getFileType(c.name);
            const int32_t at = [&] {
                for (int32_t i = 0; i < p.typeBox->count(); ++i)
                    if (p.typeBox->getID(i) == code)
                        return i;
                return -1;
            }();
            const TRect r = p.typeBox->itemRect(at);
            const TPoint q = p.typeBox->clientToScreen({r.left + 10, (r.top + r.bottom) / 2});
            hb->click(q.x, q.y);
            app->processMessages();
            clickRow(p, c.name);
            for (int32_t i = 0; i < p.tableList->count(); ++i)
                seen.push_back(p.tableList->items()[i]);
            const TRect last = p.tableList->itemRect(p.tableList->count() - 1);
            const TPoint t =
                p.tableList->clientToScreen({last.left + 10, (last.top + last.bottom) / 2});
            hb->click(t.x, t.y);
            app->processMessages();
            clickOn(p.dlg->okbut);
        });
        ASSERT_TRUE(p.Open("g", types));
        EXPECT_EQ(seen, c.tables);
        EXPECT_EQ(p.ftable, c.ftable);
        // A table goes in square brackets after the file name, as in book.xlsx[Roads]; with the
        // default table the name stays bare.
        const std::string chosen =
            dir + c.name + (c.ftable.empty() ? std::string() : "[" + c.ftable + "]");
        EXPECT_EQ(links.events, (std::vector<std::string>{"folder g " + dir, "file g " + chosen}));
    }
}

TEST_F(PickPartsTest, AGeoPackageWithoutTablesCannotBeChosen) {
    // The contents table has a single row, and its type is tiles, so the file can be searched for
    // tables and yet offers none.
    tool({"sqlite3", dir + "empty.gpkg",
          "CREATE TABLE gpkg_contents (table_name TEXT, data_type TEXT); INSERT INTO "
          "gpkg_contents VALUES ('tiles', 'tiles');"});
    Tpick p;
    int32_t tables = -1;
    bool ok = true;
    whenShown([&] {
        clickRow(p, "empty.gpkg");
        tables = p.tableList->count();
        ok = p.dlg->okbut->enabled();
        clickOn(p.dlg->cancelBut);
    });
    EXPECT_FALSE(p.Open("g", 211));
    EXPECT_EQ(tables, 0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p.ftable.empty());
}

TEST_F(PickPartsTest, AFileNamedOnTheClipboardIsSelectedByARightClick) {
    for (const char* n : {"a.dra", "b.dra", "c.dra"})
        file(n);
    std::filesystem::create_directories(home->path() + "other");
    std::ofstream(home->path() + "other/far.dra") << "x";
    Tpick p;
    std::string relative;
    std::string absolute;
    whenShown([&] {
        const TPoint corner = p.clientToScreen({2, p.height() - 3});
        // The file is b.dra, so the bare name has to be matched without regard to case and looked
        // up in the current folder.
        app->clipboard().setAsText("B.DRA");
        hb->click(corner.x, corner.y, plat::ui::PointerButton::Right);
        app->processMessages();
        relative = p.getFname();
        app->clipboard().setAsText(home->path() + "other/far.dra");
        hb->click(corner.x, corner.y, plat::ui::PointerButton::Right);
        app->processMessages();
        absolute = p.getFname();
        clickOn(p.dlg->cancelBut);
    });
    EXPECT_FALSE(p.Open("g", 1));
    EXPECT_EQ(relative, dir + "b.dra");
    EXPECT_EQ(absolute, home->path() + "other/far.dra");
}

TEST_F(PickPartsTest, PathBarEntriesClickWithoutMovingAndHoverColours) {
    TpickPath bar(form.get());
    bar.setParent(form.get());
    bar.setBounds(0, 0, 400, os->gp(12));
    bar.setCaption("current directory");
    bar.setpath("/home/ann/maps/");
    // Each entry keeps its slash, so joining the entries up to the one clicked gives the path:
    // entry 2 gives / and home/ and ann/, which is /home/ann/.
    EXPECT_EQ(bar.list, (std::vector<std::string>{"/", "home/", "ann/", "maps/"}));
    std::string clicked;
    struct Sink : plat::TObject {
        std::string* out = nullptr;
        void fired(plat::TObject* s) { *out = static_cast<TpickPath*>(s)->getPath(); }
    } sink;
    sink.out = &clicked;
    bar.onresult = {&sink, &Sink::fired};
    app->processMessages();
    // A press at a place the pointer jumped to, with no move reported before it.
    const TRect b2 = bar.box[2];
    hb->mouseMove((b2.left + b2.right) / 2, 3);
    hb->click();
    app->processMessages();
    EXPECT_EQ(clicked, "/home/ann/");
    // Over entry 1 of 4: entries 0 and 1 white on dark blue, the others blue on the dialog colour.
    const TRect b1 = bar.box[1];
    moveTo(b1.left + 1, 1);
    EXPECT_EQ(bar.hit, 1);
    const plat::gfx::Bitmap s = shot();
    // Text is smoothed and small: a text colour counts by its strongest pixels (white: every
    // channel at least 0xC0; blue: blue at least 0xE0, green and red at most 0x60).
    auto any = [&](const TRect& r,
                   const std::function<bool(uint32_t b, uint32_t g, uint32_t rd)>& test) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                // Blue is in the third byte, green in the second and red in the low one; the
                // colour tests below take their arguments in that order.
                const auto px = static_cast<uint32_t>(s.pixel(x, y));
                if (test((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF))
                    return true;
            }
        return false;
    };
    auto darkBlue = [](uint32_t b, uint32_t g, uint32_t r) {
        return b == 0x80 && g == 0 && r == 0;
    };
    auto white = [](uint32_t b, uint32_t g, uint32_t r) {
        return b >= 0xC0 && g >= 0xC0 && r >= 0xC0;
    };
    auto blue = [](uint32_t b, uint32_t g, uint32_t r) {
        return b >= 0xE0 && g <= 0x60 && r <= 0x60;
    };
    EXPECT_TRUE(any(bar.box[0], darkBlue));
    EXPECT_TRUE(any(b1, darkBlue));
    EXPECT_TRUE(any(b1, white));
    EXPECT_FALSE(any(bar.box[2], darkBlue));
    EXPECT_TRUE(any(bar.box[3], blue));
    moveTo(390, 100);
    app->processMessages();
}

// A drawing of one polygon and one line written with the program's own writer.
std::string writeDrawing(const std::string& name, const Txyvalues& poly, const Txyvalues& line) {
    TgobArray g;
    g.add(6, poly);
    g.add(2, line);
    TwriteDra w;
    // An EXPECT, because an ASSERT returns without a value and cannot be used in a function that
    // returns a string.
    EXPECT_TRUE(w.write(g, name));
    return name;
}

// The box of the pixels that differ from the background.
TRect inkBox(TcanvasBitmap& bm, TColor background) {
    // Starts inside out, so the first ink pixel sets all four sides. Right and bottom are one past
    // the last pixel: ink in columns 5 to 204 gives 5 and 205, a width of 200. With no ink at all
    // the box keeps its negative size.
    TRect r{1 << 20, 1 << 20, -1, -1};
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if ((bm.bitmap().pixel(x, y) & 0xFFFFFF) != static_cast<uint32_t>(background)) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

TEST_F(PickPartsTest, PreviewFitsADrawingWithItsMarginAndDrawsAFileOnce) {
    const std::string dra = writeDrawing(
        dir + "plan.dra", {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}}, {{0, 0}, {1000, 500}});
    TpickPreview pv(form.get());
    pv.setParent(form.get());
    pv.setBounds(0, 0, 210, 110);
    app->processMessages();
    pv.setname(dra);
    EXPECT_TRUE(pv.message.empty()) << pv.message;
    const TColor back = r_colour::FadeColour(dlgColour, 0xFFFFFF, 50);
    const TRect ink = inkBox(*pv.bm, back);
    // 1000 x 500 metres in 210 x 110 pixels: the width decides, 1000 x 1.05 / 210 = 5 m a pixel,
    // so the drawing is 200 pixels wide and 100 high, centred.
    EXPECT_NEAR(ink.width(), 201, 1);
    // The height alone would need only 500 x 1.05 / 110 = 4.8 m a pixel, less than 5, so it does
    // not decide. The margins are (210 - 200) / 2 = 5 and (110 - 100) / 2 = 5. The extra pixel in
    // 201 and 101 allows for ink on both end coordinates.
    EXPECT_NEAR(ink.height(), 101, 1);
    EXPECT_NEAR(ink.left, 5, 1);
    EXPECT_NEAR(ink.top, 5, 1);
    EXPECT_DOUBLE_EQ(pv.view->fmp, 5.0);
    pv.setname(dra);
    EXPECT_EQ(pv.drawCount, 1) << "the same name again draws nothing";

    // A drawing of one point has a box of no size: a fixed scale, no division by zero.
    TgobArray one;
    one.addPoint(10, 10);
    TwriteDra w;
    ASSERT_TRUE(w.write(one, dir + "point.dra"));
    pv.setname(dir + "point.dra");
    EXPECT_TRUE(pv.message.empty());
    EXPECT_TRUE(std::isfinite(pv.view->fmp) && pv.view->fmp > 0);
    EXPECT_GT(inkBox(*pv.bm, back).width(), 0) << "the point is drawn";
}

// A plain GML file: a 1000 by 500 m polygon and a line along its diagonal.
const char* const kPlanGml = R"(<?xml version="1.0"?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
<gml:featureMember><ogr:plan><ogr:geometryProperty><gml:Polygon><gml:outerBoundaryIs>
<gml:LinearRing><gml:coordinates>0,0 1000,0 1000,500 0,500 0,0</gml:coordinates></gml:LinearRing>
</gml:outerBoundaryIs></gml:Polygon></ogr:geometryProperty></ogr:plan></gml:featureMember>
<gml:featureMember><ogr:plan><ogr:geometryProperty><gml:LineString>
<gml:coordinates>0,0 1000,500</gml:coordinates></gml:LineString></ogr:geometryProperty></ogr:plan>
</gml:featureMember>
</ogr:FeatureCollection>
)";

TEST_F(PickPartsTest, PreviewOfAGmlFileFitsItsObjectsAndGmlIsAPreviewType) {
    TpickPreview pv(form.get());
    pv.setParent(form.get());
    pv.setBounds(0, 0, 210, 110);
    app->processMessages();
    pv.setname(file("plan.gml", kPlanGml));
    EXPECT_TRUE(pv.message.empty()) << pv.message;
    // As for a drawing of the same box: 5 m a pixel, 200 by 100 pixels, centred.
    const TRect ink = inkBox(*pv.bm, r_colour::FadeColour(dlgColour, 0xFFFFFF, 50));
    EXPECT_NEAR(ink.width(), 201, 1);
    EXPECT_NEAR(ink.height(), 101, 1);
    EXPECT_NEAR(ink.left, 5, 1);
    EXPECT_DOUBLE_EQ(pv.view->fmp, 5.0);
    // Markup without any object says so.
    pv.setname(file("empty.gml", "<gml:FeatureCollection xmlns:gml=\"g\"/>"));
    EXPECT_EQ(pv.message, "Not a GML file that can be read");
    // The preview types: drawings, images, shapefiles and GML files, nothing else.
    for (const int32_t type : {1, 3, 4, 5, 6, 73})
        EXPECT_TRUE(TpickPreview::previews(type)) << type;
    for (const int32_t type : {0, 7, 146, 211})
        EXPECT_FALSE(TpickPreview::previews(type)) << type;
}

TEST_F(PickPartsTest, PreviewOfBrokenAndUnsuitableFilesGivesAMessage) {
    TpickPreview pv(form.get());
    pv.setParent(form.get());
    pv.setBounds(0, 0, 200, 150);
    app->processMessages();
    // A real BMP grown with zeros: its header still reads, its size is what counts.
    tool({"convert", "-size", "20x10", "xc:red", "BMP3:" + dir + "red.bmp"});
    // Copies the BMP and sets its length. Growing adds zeros after the picture, so a file of a
    // wanted size can be made without a picture of that size.
    auto padded = [&](const std::string& name, uint64_t size) {
        std::filesystem::copy_file(dir + "red.bmp", dir + name);
        std::filesystem::resize_file(dir + name, size);
        return dir + name;
    };
    // 5000 x 5001 = 25,005,000 pixels of plain white pack into a small JPEG, so the number of
    // pixels must be the reason for the refusal.
    tool({"convert", "-size", "5000x5001", "xc:white", dir + "huge.jpg"});
    std::string shortDra = "\xF0\x01";
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    };
    // A file of exactly 25,000,000 bytes is refused and one of 24,999,999 is shown, so the limit
    // itself already counts as too large. An empty message means that the preview succeeded. The
    // cut BMP keeps 40 bytes, fewer than the 54 of its two headers.
    const Case cases[] = {
        {"exactly 25,000,000 bytes", padded("big.bmp", 25000000), "Too large to preview"},
        {"one byte less", padded("nearly.bmp", 24999999), ""},
        {"a small file of 25,005,000 pixels", dir + "huge.jpg", "Too large to preview"},
        {"an image that is text", file("text.jpg", "not a picture at all"),
         "Cannot read this image"},
        {"a cut BMP", file("cut.bmp", slurp(dir + "red.bmp").substr(0, 40)),
         "Cannot read this image"},
        {"a drawing of two bytes", file("short.dra", shortDra),
         "Not a drawing file that can be read"},
        {"a drawing that is text", file("text.dra", std::string(200, 'x')),
         "Not a drawing file that can be read"},
        {"a shapefile that is text", file("text.shp", std::string(300, 'x')),
         "Not a shapefile that can be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One preview serves all the cases, so a message must not outlive its file: the one left
        // by big.bmp has to be gone once nearly.bmp is shown.
        pv.setname(c.file);
        EXPECT_EQ(pv.message, c.message);
    }
}

TEST_F(PickPartsTest, ShapefilePreviewAgreesWithGdalRasterize) {
    file(
        "shapes.geojson",
        R"({"type":"FeatureCollection","features":[)"
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[20,30]}},)"
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[880,410]}},)"
        R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0],[900,450],[900,0]]}},)"
        R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[100,100],[400,120],[300,400],[100,100]],[[200,150],[280,160],[250,250],[200,150]]]}})"
        R"(]})");
    for (const char* layer : {"pts", "lines", "polys"})
        (void)layer;
    // A shapefile holds one kind of geometry, so the mixed features are parted into three files by
    // geometry type.
    tool({"ogr2ogr", "-f", "ESRI Shapefile", dir + "pts.shp", dir + "shapes.geojson", "-where",
          "OGR_GEOMETRY='POINT'"});
    tool({"ogr2ogr", "-f", "ESRI Shapefile", dir + "lines.shp", dir + "shapes.geojson", "-where",
          "OGR_GEOMETRY='LINESTRING'"});
    tool({"ogr2ogr", "-f", "ESRI Shapefile", dir + "polys.shp", dir + "shapes.geojson", "-where",
          "OGR_GEOMETRY='POLYGON'"});
    TpickPreview pv(form.get());
    pv.setParent(form.get());
    pv.setBounds(0, 0, 240, 160);
    app->processMessages();
    const TColor back = r_colour::FadeColour(dlgColour, 0xFFFFFF, 50);
    for (const char* layer : {"pts", "lines", "polys"}) {
        SCOPED_TRACE(layer);
        pv.setname(dir + layer + ".shp");
        ASSERT_TRUE(pv.message.empty()) << pv.message;
        Tview& v = *pv.view;
        const int32_t w = pv.bm->width();
        const int32_t h = pv.bm->height();
        std::ostringstream cmd;
        cmd.precision(17);
        const std::string raw = dir + layer + ".raw";
        // The raster gets the view's own edges, in the order left, bottom, right, top, and the
        // bitmap's size, so that pixel x, y covers the same ground in both pictures.
        tool({"gdal_rasterize", "-q", "-burn", "255", "-ot", "Byte", "-of", "ENVI", "-te",
              std::to_string(v.leftx()), std::to_string(v.bottomy()), std::to_string(v.rightx()),
              std::to_string(v.topy()), "-ts", std::to_string(w), std::to_string(h),
              dir + layer + ".shp", raw});
        const std::string burn = slurp(raw);
        // One byte a pixel with no header inside the file; any other length would break the index
        // y * w + x below.
        ASSERT_EQ(burn.size(), static_cast<std::size_t>(w * h));
        auto ours = [&](int32_t x, int32_t y) {
            // Neighbours of an edge pixel can lie outside the bitmap; these count as no ink and
            // are not read.
            return x >= 0 && y >= 0 && x < w && y < h &&
                   (pv.bm->bitmap().pixel(x, y) & 0xFFFFFF) != static_cast<uint32_t>(back);
        };
        // A burnt pixel is shared when ours has ink at it or at a neighbour (the two round
        // edges differently by up to one pixel).
        int32_t theirs = 0;
        int32_t shared = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (burn[static_cast<std::size_t>(y * w + x)] == 0)
                    continue;
                ++theirs;
                bool near = false;
                for (int32_t dy = -1; dy <= 1 && !near; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !near; ++dx)
                        near = ours(x + dx, y + dy);
                shared += near ? 1 : 0;
            }
        // Without a burnt pixel the comparison below would be 0 >= 0 and hold even for an empty
        // picture.
        ASSERT_GT(theirs, 0);
        // Whole numbers in place of a ratio: of 400 burnt pixels at least 380 must be matched. The
        // check runs one way, from the raster to our ink, so ink of ours that the raster lacks is
        // not counted.
        EXPECT_GE(shared * 100, theirs * 95) << shared << " of " << theirs;
    }
}

TEST_F(PickPartsTest, SplitterLimitsAndTheWideFormAreWrittenToTheSettings) {
    for (const char* n : {"a.dra", "b.dra"})
        file(n);
    Tpick p;
    std::vector<int32_t> lefts;
    int32_t narrowWidth = 0;
    int32_t wideWidth = 0;
    whenShown([&] {
        const TPoint s = p.split->clientToScreen({1, 50});
        hb->mouseMove(s.x, s.y);
        hb->mouseDown();
        app->processMessages();
        // The limits lie just outside 151 and 399. A move to 150 or 400 is passed over and the
        // splitter stays at its last good place, 300, rather than stopping at the limit; the move
        // to 500 likewise leaves 399.
        for (const int32_t to : {300, 150, 400, 151, 399, 500}) {
            // The pointer goes as far from the press as the target is from xdivide: with the
            // divider at 250 and no scaling, 300 means 50 to the right and 150 means 100 to the
            // left. This counts on xdivide keeping its starting value until the button is
            // released.
            hb->mouseMove(s.x + (os->gp(to) - p.xdivide), s.y);
            app->processMessages();
            lefts.push_back(p.split->left());
        }
        hb->mouseUp();
        app->processMessages();
        narrowWidth = p.width();
        const TPoint box = p.clientToScreen({p.extraBox.left + 2, p.extraBox.top + 2});
        hb->click(box.x, box.y);
        app->processMessages();
        wideWidth = p.width();
        clickOn(p.dlg->cancelBut);
    });
    EXPECT_FALSE(p.Open("g", 1));
    const int32_t start = os->gp(250);
    EXPECT_EQ(lefts, (std::vector<int32_t>{os->gp(300), os->gp(300), os->gp(300), os->gp(151),
                                           os->gp(399), os->gp(399)}))
        << "from " << start;
    EXPECT_EQ(wideWidth - narrowWidth, 250);
    TQVini& ini = r_base::settings();
    EXPECT_EQ(ini.readInteger("settings", "picker divider", 0), os->gp(399));
    // The next picker starts where this one left the divider; a stored place outside the
    // splitter's range is not taken.
    EXPECT_EQ(Tpick().xdivide, os->gp(399));
    // The value is read when a picker is constructed, so a temporary one is enough to see it. -40
    // is dropped for the default place, gp(250).
    ini.writeInteger("settings", "picker divider", -40);
    EXPECT_EQ(Tpick().xdivide, os->gp(250));
    EXPECT_EQ(ini.readString("settings", "show picker wide", ""), "yes");
    EXPECT_EQ(ini.readInteger("settings", "picker extra width", 0), 250);
}

TEST_F(PickPartsTest, BrowseButtonsRunThePicker) {
    file("a.dra");
    std::bitset<256> dra;
    dra.set(1);
    // The buttons make their own picker, so the step finds it through the active form; anything
    // other than a picker in a dialog gives null.
    auto running = [&]() -> Tpick* {
        auto* d = dynamic_cast<TQVdlg*>(app->screen().activeForm());
        return d ? dynamic_cast<Tpick*>(d->fwin) : nullptr;
    };
    r_pick::TopenFileButton open(form.get(), dra, 1, "g");
    open.setParent(form.get());
    open.setBounds(10, 10, 80, 20);
    whenShown([&] {
        Tpick* p = running();
        ASSERT_NE(p, nullptr);
        clickRow(*p, "a.dra");
        clickOn(p->dlg->okbut);
    });
    ASSERT_TRUE(open.browse());
    EXPECT_EQ(open.fname, dir + "a.dra");

    // Cancelling leaves the name and reports no choice.
    whenShown([&] { clickOn(running()->dlg->cancelBut); });
    EXPECT_FALSE(open.browse());
    EXPECT_EQ(open.fname, dir + "a.dra");

    r_pick::TsaveFileButton save(form.get(), dra, 1, "g");
    save.setParent(form.get());
    // sourcePrefix is offered as the name without an extension and is enough to turn OK on; the
    // type adds the ending, giving new plan.dra.
    save.sourcePrefix = "new plan";
    std::string offered;
    bool okOn = false;
    whenShown([&] {
        Tpick* p = running();
        ASSERT_NE(p, nullptr);
        offered = p->saveedit->text();
        okOn = p->dlg->okbut->enabled();
        clickOn(p->dlg->okbut);
    });
    ASSERT_TRUE(save.browse());
    EXPECT_EQ(offered, "new plan");
    EXPECT_TRUE(okOn);
    EXPECT_EQ(save.fname, dir + "new plan.dra");

    r_pick::TopenDirButton folder(form.get(), 1, "g");
    folder.setParent(form.get());
    EXPECT_EQ(folder.hint(), "Open: dra,*");
    links.events.clear();
    whenShown([&] { clickOn(running()->dlg->okbut); });
    ASSERT_TRUE(folder.browse());
    EXPECT_EQ(folder.getpath(), dir);
    // Choosing a folder is reported as a file event too, carrying the folder's path, after the
    // folder event.
    EXPECT_EQ(links.events, (std::vector<std::string>{"folder g " + dir, "file g " + dir}));
}

TEST_F(PickPartsTest, RecentChoicesKeepOneRowPerNameAndTable) {
    const std::string db = home->path() + "recent2.db";
    recent2 = std::make_unique<Trecent2>(db);
    // The apostrophe would end an SQL string early if the name were pasted in unescaped, and ŵ
    // takes two bytes in UTF-8.
    const std::string odd = dir + "Dai's ŵ map.dra";
    file("Dai's ŵ map.dra");
    auto rows = [&] {
        std::string out;
        // The rows are read with the sqlite3 program and not through recent2, so what is checked
        // is what reached the file. table is an SQL keyword and so needs its backquotes; || joins
        // the columns with bars between them.
        const std::string q = "SELECT name || '|' || `table` || '|' || type || '|' || "
                              "printf('%.9f', datetime) FROM files ORDER BY name";
        const std::string rowsFile = home->path() + "rows.txt";
        std::filesystem::remove(rowsFile);
        (void)runProgram({"sqlite3", "-cmd", ".output " + rowsFile, db, q}, toolLog);
        out = slurp(rowsFile);
        return out;
    };
    recent2->add(odd);
    recent2->add(dir + "b.gpkg", "wells");
    const std::string first = rows();
    // An entry added without a table holds an empty string there and not a null, since joining a
    // null with || would make the whole line null.
    ASSERT_NE(first.find("Dai's ŵ map.dra||1|"), std::string::npos) << first;
    hb->advance(10);
    // The times are kept to the second: the next adds come in a later second of the clock.
    const std::time_t firstSecond = std::time(nullptr);
    while (std::time(nullptr) == firstSecond)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    recent2->add(odd);
    recent2->add(dir + "b.gpkg", "wells");
    const std::string second = rows();
    // Still two lines after four adds: the same name and table renews a row and does not add one.
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 2) << second;
    EXPECT_NE(first, second) << "the times are renewed";

    // The picker reports a chosen folder with the type's extension.
    Tpick p;
    whenShown([&] { clickOn(p.dlg->okbut); });
    ASSERT_TRUE(p.chooseDir("g", 1));
    // For a folder the extension goes into the table column, so the row begins with the folder,
    // then dra.
    EXPECT_NE(rows().find(dir + "|dra|"), std::string::npos);
}

TEST_F(PickPartsTest, UnreadableAndUnwritableFoldersAsAnOrdinaryUser) {
    file("ok.dra");
    std::filesystem::create_directories(dir + "locked");
    std::ofstream(dir + "locked/hidden.dra") << "x";
    std::filesystem::create_directories(dir + "read only");
    std::ofstream(dir + "secret.dra") << "x";
    // The tree goes to the ordinary user first, so that the modes set next bind its owner: 0 shuts
    // out reading, 0555 allows listing but no new files. Root is not bound by such modes, hence
    // the run below as another user.
    giveTreeToUnprivileged(home->path());
    ::chmod((dir + "locked").c_str(), 0);
    ::chmod((dir + "read only").c_str(), 0555);
    ::chmod((dir + "secret.dra").c_str(), 0);
    const std::string result = runUnprivileged([&]() -> std::string {
        // Faults are gathered as text and returned, so that the verdict is given by the one EXPECT
        // at the end; an empty string is a pass.
        std::string failed;
        links.groups["g"] = dir + "locked/";
        {
            Tpick p;
            std::size_t listed = 99;
            whenShown([&] {
                listed = static_cast<std::size_t>(p.listedCount());
                clickOn(p.dlg->cancelBut);
            });
            (void)p.Open("g", 1);
            // A picker that went to some other folder is accepted; a fault is one that stays in
            // the locked folder and lists something.
            if (listed != 0 && p.getPath() == dir + "locked/")
                failed += "an unreadable folder lists files; ";
        }
        links.groups["g"] = dir + "read only/";
        reports.clear();
        {
            Tpick p;
            whenShown([&] {
                p.saveedit->setText("plan");
                clickOn(p.dlg->okbut);
            });
            if (p.Save("g", 1))
                failed += "saved into a read-only folder; ";
            if (reports.empty() ||
                reports.back() != "\"" + dir + "read only/\" can not be written to")
                failed += "no error box: " + (reports.empty() ? std::string() : reports.back());
        }
        TpickPreview pv(form.get());
        pv.setParent(form.get());
        pv.setBounds(0, 0, 100, 100);
        pv.setname(dir + "secret.dra");
        if (pv.message.empty())
            failed += "an unreadable drawing shows no message; ";
        return failed;
    });
    ::chmod((dir + "locked").c_str(), 0755);
    EXPECT_EQ(result, "");
}

TEST_F(PickPartsTest, OddNamesAndAFolderOfThousandsOfFiles) {
    // 244 bytes with the extension, close to the 255 that common Linux file systems allow for a
    // name.
    const std::string longName = std::string(240, 'w') + ".dra";
    for (const std::string& n : {std::string("Dai's map.dra"), std::string("two  spaces .dra"),
                                 std::string("Llŵyn.dra"), longName})
        file(n);
    Tpick p;
    std::vector<std::string> seen;
    whenShown([&] {
        for (int32_t i = 0; i < p.fileList->count(); ++i)
            seen.push_back(p.fileList->item(i).caption);
        clickRow(p, "Llŵyn.dra");
        clickOn(p.dlg->okbut);
    });
    ASSERT_TRUE(p.Open("g", 1));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(p.getFname(), dir + "Llŵyn.dra");

    auto makeFolder = [&](const std::string& name, int32_t n) {
        const std::string f = home->path() + name + "/";
        std::filesystem::create_directories(f);
        // Odd numbers become .dra and even ones .txt, so half the files pass the filter: 500 of
        // 1000 and 2000 of 4000.
        for (int32_t i = 0; i < n; ++i)
            std::ofstream(f + "map " + std::to_string(i) + (i % 2 ? ".dra" : ".txt")) << "x";
        return f;
    };
    const std::string small = makeFolder("small", 1000);
    const std::string large = makeFolder("large", 4000);
    Tpick q;
    q.setext("dra");
    // No dialog is opened for q, so the test itself gives it the list view and the filter handler
    // that the listings below go through.
    q.fileList = new plat::ui::TShellListView(form.get());
    q.fileList->setParent(form.get());
    q.fileList->onFilter = {&q, &Tpick::doAddFolder};
    q.setPath(small);
    EXPECT_EQ(q.listedCount(), 500);
    // Four times the files should take about four times as long. A cost growing with the square
    // would give 16, and the bound of 8 lies between the two.
    expectTimeRatioBelow([&] { q.setPath(small); }, [&] { q.setPath(large); }, 8.0, 3,
                         "listing 4 times the files");
    EXPECT_EQ(q.listedCount(), 2000);
}

} // namespace
} // namespace qv::test::TpickParts_test
