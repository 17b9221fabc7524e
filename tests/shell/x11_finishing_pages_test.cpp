// The finishing boxes of a page in the built program under Xvfb: a page with the default map
// collar at a typed scale of 10 000, an image box showing a JPEG made by ImageMagick, a rich text
// box holding "<date>" in bold, a north point of style 5 and a scale bar of 1 km steps; the page
// saved as a PDF whose picture shows the image filling its box with its aspect kept and the scale
// bar's kilometre as long on paper as a kilometre at the map's scale.

#include "LayerEditorX11.h"

#include "controls/TfileButton.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_finishing_pages_test {
namespace {

class FinishingPagesX11 : public LayerEditorX11 {
protected:
    // Chooses a property tab once the program has settled (a new box's pages are bound by a
    // delayed layout that picks a tab of its own), again until the control shows.
    bool tab(const std::string& key, const std::string& shows) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Tlayout settled;
            if (!awaitSettled(runHome->run, layoutFile, settled) || !clickKey(key))
                return false;
            if (awaitBox(layoutFile, shows, 10s))
                return true;
        }
        ADD_FAILURE() << key << " never showed " << shows;
        return false;
    }
    bool checked(const std::string& key) { return readTexts(layoutFile)[key + " checked"] == "1"; }
    bool typeInto(const std::string& key, const std::string& text) {
        return clickKey(key) && x11::xdotool({"key", "ctrl+a"}) &&
               x11::xdotool({"type", "--delay", "30", text});
    }
    // Chooses the row of an id in a sample list whose rows are taller than the list.
    bool chooseRow(const std::string& list, int32_t id) {
        // The row whose text is the id.
        int32_t row = -1;
        for (int32_t i = 0; row < 0 && i < 40; ++i)
            if (readTexts(layoutFile)[list + " " + std::to_string(i) + " text"] ==
                std::to_string(id))
                row = i;
        if (row < 0)
            return false;
        // Rows taller than the list: its scroll bar's down arrow clicked until the row shows.
        const std::string key = list + " " + std::to_string(row);
        for (int32_t turn = 0; turn < 20 && !readTexts(layoutFile).count(key); ++turn) {
            const std::optional<TRect> r = await(list + "s");
            if (!r || !clickAt({r->right - 10, r->bottom - 10}) || !programCaughtUp(runHome->run))
                return false;
        }
        return clickKey(key);
    }
    // The box's left, top, width and height in mm on the page, from the layout.
    std::vector<double> boxMM(int32_t n) {
        std::vector<double> v(4, 0);
        const std::string t = readTexts(layoutFile)["page box " + std::to_string(n) + " mm"];
        EXPECT_EQ(std::sscanf(t.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]), 4) << t;
        return v;
    }
};

// A binary PPM picture (P6), as pdftoppm writes it.
struct Tppm {
    int32_t width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool read(const std::string& file) {
        const std::string bytes = slurp(file);
        int32_t maxval = 0, used = 0;
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3 ||
            maxval != 255 || width <= 0 || height <= 0)
            return false;
        const std::size_t start = static_cast<std::size_t>(used) + 1;
        const std::size_t n =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
        if (bytes.size() < start + n)
            return false;
        rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                   bytes.begin() + static_cast<std::ptrdiff_t>(start + n));
        return true;
    }
    [[nodiscard]] const unsigned char* at(int32_t x, int32_t y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3];
    }
    // The JPEG's magenta.
    [[nodiscard]] bool magenta(int32_t x, int32_t y) const {
        const unsigned char* p = at(x, y);
        return p[0] > 200 && p[1] < 70 && p[2] > 200;
    }
    [[nodiscard]] bool dark(int32_t x, int32_t y) const {
        const unsigned char* p = at(x, y);
        return p[0] + p[1] + p[2] < 3 * 100;
    }
};

TEST_F(FinishingPagesX11, ImageTextNorthPointAndScaleBarReachThePdf) {
    startNew("form tab 2");
    ASSERT_FALSE(HasFatalFailure());
    // A magenta picture 3:2 across, in the maps folder the file dialog opens on.
    ASSERT_EQ(runProgram({"convert", "-size", "300x200", "xc:#FF00FF", "-quality", "95",
                          dir + "photo.jpg"},
                         home->path() + "convert.log"),
              0)
        << slurp(home->path() + "convert.log");
    ASSERT_TRUE(clickKey("form tab 2"));
    ASSERT_TRUE(await("page box 0 type 0")) << stderrText();
    ASSERT_TRUE(menu("menu page.11", "quick 20"));
    ASSERT_TRUE(await("page box 1 type 3"));
    ASSERT_TRUE(menu("menu page.12", "quick 2"));
    ASSERT_TRUE(await("map specify scale")) << stderrText();
    if (!checked("map specify scale")) {
        ASSERT_TRUE(clickKey("map specify scale"));
    }
    ASSERT_TRUE(awaitText("map scale enabled", "1"));
    ASSERT_TRUE(typeInto("map scale", "10000"));
    ASSERT_TRUE(awaitText("map box scale", "10000"));
    ASSERT_TRUE(clickKey("map refresh"));

    // An image box: on its "Image" tab, the JPEG chosen in the file dialog.
    ASSERT_TRUE(menu("menu page.4", "quick 11"));
    ASSERT_TRUE(await("page box 2 type 11"));
    ASSERT_TRUE(clickKey("page tab 3"));
    ASSERT_TRUE(clickKey("image file"));
    ASSERT_TRUE(clickKey("file dialog file photo.jpg"));
    ASSERT_TRUE(clickKey("file dialog ok"));
    ASSERT_TRUE(awaitText("image stored", dir + "photo.jpg")) << stderrText();
    // On "Panel", the box moved down clear of the boxes added next (its top is measured from
    // the page's bottom edge).
    ASSERT_TRUE(tab("page tab 13", "panel top"));
    ASSERT_TRUE(typeInto("panel top", "60"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return std::abs(boxMM(2)[1] - 150) < 0.01; }, x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("");

    // A rich text box: "<date>" typed in bold once its text has loaded.
    ASSERT_TRUE(menu("menu page.4", "quick 4"));
    ASSERT_TRUE(await("page box 3 type 4"));
    ASSERT_TRUE(tab("page tab 10", "rtf text"));
    ASSERT_TRUE(awaitText("rtf loading", "0"));
    ASSERT_TRUE(clickKey("rtf text"));
    ASSERT_TRUE(clickKey("rtf bold"));
    ASSERT_TRUE(awaitText("rtf bold checked", "1"));
    ASSERT_TRUE(clickKey("rtf text"));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "<date>"}));
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string rtf = readTexts(layoutFile)["rtf stored"];
            return rtf.find("\\b") != std::string::npos && rtf.find("<date>") != std::string::npos;
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("");

    // A north point of style 5.
    ASSERT_TRUE(menu("menu page.4", "quick 5"));
    ASSERT_TRUE(await("page box 4 type 5"));
    ASSERT_TRUE(tab("page tab 1", "north style 0"));
    ASSERT_TRUE(chooseRow("north style", 5));
    ASSERT_TRUE(awaitText("north stored style", "5"));

    // A scale bar of blocks, at a step of 1 km.
    ASSERT_TRUE(menu("menu page.4", "quick 6"));
    ASSERT_TRUE(await("page box 5 type 6"));
    // A new box takes the selected box's size: on "Panel" the bar gets room for 2 km at
    // 1:10 000 (250 mm from 20 mm in).
    ASSERT_TRUE(tab("page tab 13", "panel left"));
    ASSERT_TRUE(typeInto("panel left", "20"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(typeInto("panel width", "250"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<double> b = boxMM(5);
            return std::abs(b[0] - 20) < 0.01 && std::abs(b[2] - 250) < 0.01;
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("");
    ASSERT_TRUE(tab("page tab 2", "scale step"));
    ASSERT_TRUE(chooseRow("scale style", 2));
    ASSERT_TRUE(awaitText("scale stored style", "2"));
    ASSERT_TRUE(clickKey("scale step"));
    ASSERT_TRUE(clickKey("scale step list 1000"));
    ASSERT_TRUE(awaitText("scale stored step", "1000"));
    ASSERT_TRUE(programCaughtUp(runHome->run));
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_finishing_pages.png");
    const std::vector<double> image = boxMM(2);
    const std::vector<double> bar = boxMM(5);

    // Save as an image: p.pdf, drawn again by poppler at the resolution it was saved at.
    const std::string pdf = savePagePdf("p");
    ASSERT_FALSE(pdf.empty());
    const double dpi = 300, pxPerMM = dpi / 25.4;
    const std::string picture = home->path() + "p";
    ASSERT_EQ(runProgram({"pdftoppm", "-r", "300", "-singlefile", pdf, picture},
                         home->path() + "pdftoppm.log"),
              0);
    Tppm ppm;
    ASSERT_TRUE(ppm.read(picture + ".ppm"));

    // The picture's magenta covers the image box, 3:2 across.
    int32_t x0 = ppm.width, y0 = ppm.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < ppm.height; ++y)
        for (int32_t x = 0; x < ppm.width; ++x)
            if (ppm.magenta(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, x0) << "no image in the picture";
    const double w = x1 - x0 + 1, h = y1 - y0 + 1;
    EXPECT_NEAR(w / h, 1.5, 0.01) << w << " x " << h;
    EXPECT_NEAR(image[2] / image[3], 1.5, 0.01) << "the box follows the picture's aspect";
    // The picture fits the box inside its 2 mm internal margin, touching two opposite sides and
    // centred between the other two.
    const double m = 2, il = (image[0] + m) * pxPerMM, it = (image[1] + m) * pxPerMM;
    const double iw = (image[2] - 2 * m) * pxPerMM, ih = (image[3] - 2 * m) * pxPerMM;
    EXPECT_TRUE(std::abs(w - iw) < 3 || std::abs(h - ih) < 3) << w << " x " << h;
    EXPECT_NEAR(x0 + w / 2, il + iw / 2, 2);
    EXPECT_NEAR(y0 + h / 2, it + ih / 2, 2);

    // The scale bar's blocks: along a row through their band the longest dark run is the block
    // from 1 km to 2 km, 100 mm at 1:10 000, within 0.1 %.
    const double km = 1000.0 / 10000 * 1000 * pxPerMM;
    int32_t longest = 0;
    for (int32_t y = static_cast<int32_t>(bar[1] * pxPerMM);
         y < std::min<int32_t>(ppm.height, static_cast<int32_t>((bar[1] + 5) * pxPerMM)); ++y) {
        for (int32_t x = 0; x < ppm.width;) {
            if (!ppm.dark(x, y)) {
                ++x;
                continue;
            }
            const int32_t from = x;
            while (x < ppm.width && ppm.dark(x, y))
                ++x;
            if (x - from < km * 1.1)
                longest = std::max(longest, x - from);
        }
    }
    EXPECT_NEAR(longest / km, 1.0, 0.001) << longest << " pixels for " << km;
}

// A JPEG cut off after the header of its scan is refused on the Image page with a message, the
// box keeping its picture; once that picture itself is cut off on disk, the page still saves as a
// PDF, the box a placeholder and the north point beside it drawn.
TEST_F(FinishingPagesX11, ADamagedJpegIsRefusedAndThePageStillSavesAsAPdf) {
    startNew("form tab 2");
    ASSERT_FALSE(HasFatalFailure());
    const std::string log = home->path() + "convert.log";
    ASSERT_EQ(runProgram({"convert", "-size", "300x200", "xc:#FF00FF", dir + "photo.jpg"}, log), 0)
        << slurp(log);
    const std::string whole = slurp(dir + "photo.jpg");
    const std::size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const std::string cut =
        whole.substr(0, scan + 2 + std::size_t{static_cast<unsigned char>(whole[scan + 2])} * 256 +
                            static_cast<unsigned char>(whole[scan + 3]));
    home->writeFile("cut.jpg", cut);
    std::filesystem::copy_file(home->path() + "cut.jpg", dir + "cut.jpg");

    ASSERT_TRUE(clickKey("form tab 2"));
    ASSERT_TRUE(await("page box 0 type 0")) << stderrText();
    ASSERT_TRUE(menu("menu page.11", "quick 21"));
    ASSERT_TRUE(await("page box 1 type 3"));
    ASSERT_TRUE(menu("menu page.4", "quick 11"));
    ASSERT_TRUE(await("page box 2 type 11"));
    ASSERT_TRUE(clickKey("page tab 3"));
    ASSERT_TRUE(clickKey("image file"));
    ASSERT_TRUE(clickKey("file dialog file photo.jpg"));
    ASSERT_TRUE(clickKey("file dialog ok"));
    ASSERT_TRUE(awaitText("image stored", dir + "photo.jpg")) << stderrText();

    // The cut copy: refused, said so, and the box keeps the whole picture.
    // The button now offers the recent picture and "Browse".
    ASSERT_TRUE(clickKey("image file"));
    ASSERT_TRUE(clickKey("image file menu " + std::to_string(TopenFileButton::kBrowse)));
    ASSERT_TRUE(clickKey("file dialog file cut.jpg"));
    ASSERT_TRUE(clickKey("file dialog ok"));
    ASSERT_TRUE(await("message ok")) << stderrText();
    const std::string said = readTexts(layoutFile)["message text"];
    EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
    EXPECT_NE(said.find("cut.jpg"), std::string::npos) << said;
    (void)x11::screenshot(xvfb->display(), "quorvane_damaged_jpeg_refused.png");
    ASSERT_TRUE(clickKey("message ok"));
    ASSERT_TRUE(awaitText("image stored", dir + "photo.jpg"));

    // A north point beside it, then the chosen picture cut off as the copy was.
    ASSERT_TRUE(menu("menu page.4", "quick 5"));
    ASSERT_TRUE(await("page box 3 type 5"));
    home->writeFile("photo.jpg", cut);
    std::filesystem::copy_file(home->path() + "photo.jpg", dir + "photo.jpg",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string pdf = savePagePdf("damaged");
    ASSERT_FALSE(pdf.empty()) << stderrText();
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_damaged_jpeg_saved.png");
    const std::string check = home->path() + "qpdf.log";
    EXPECT_EQ(runProgram({"qpdf", "--check", pdf}, check), 0) << slurp(check);
    const std::string picture = home->path() + "damaged";
    ASSERT_EQ(runProgram({"pdftoppm", "-r", "100", "-singlefile", pdf, picture},
                         home->path() + "pdftoppm.log"),
              0);
    Tppm ppm;
    ASSERT_TRUE(ppm.read(picture + ".ppm"));
    int32_t magenta = 0;
    for (int32_t y = 0; y < ppm.height; ++y)
        for (int32_t x = 0; x < ppm.width; ++x)
            magenta += ppm.magenta(x, y);
    EXPECT_EQ(magenta, 0) << "no pixel of the picture that went bad";
    // The north point drawn after the image box.
    const std::vector<double> north = boxMM(3);
    const double pxPerMM = 100 / 25.4;
    int32_t dark = 0;
    for (auto y = static_cast<int32_t>(north[1] * pxPerMM);
         y < std::min<int32_t>(ppm.height, static_cast<int32_t>((north[1] + north[3]) * pxPerMM));
         ++y)
        for (auto x = static_cast<int32_t>(north[0] * pxPerMM);
             x <
             std::min<int32_t>(ppm.width, static_cast<int32_t>((north[0] + north[2]) * pxPerMM));
             ++x)
            dark += ppm.dark(x, y);
    EXPECT_GT(dark, 20) << "the north point after the bad picture is drawn";
}

} // namespace
} // namespace qv::test::x11_finishing_pages_test
