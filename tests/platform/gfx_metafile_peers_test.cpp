// Metafiles checked against programs no one here wrote: LibreOffice reads the EMF files we
// record, ImageMagick too where it has an EMF reader, and the EMF and WMF files LibreOffice
// writes play into our DC with their shapes where LibreOffice's own PNG export puts them.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/sys/OfficeProfile.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_metafile_peers_test {
namespace {

using qv::test::onPath;
using qv::test::slurp;

int run(const std::vector<std::string>& args, const std::string& log) {
    return qv::test::runProgram(args, log);
}

// The main colours of the pictures below; other pixels (edges, antialiasing) are "other".
enum class Ink { White, Red, Blue, Other };

Ink inkOf(int32_t c) {
    const int r = getR(c), g = getG(c), b = getB(c);
    if (r > 200 && g > 200 && b > 200)
        return Ink::White;
    if (r > 180 && g < 80 && b < 80)
        return Ink::Red;
    if (r < 80 && g < 80 && b > 180)
        return Ink::Blue;
    return Ink::Other;
}

// The box (exclusive right and bottom) of the pixels of one ink, or of the dark ones.
struct InkBox {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    int64_t count = 0;
    [[nodiscard]] int32_t width() const { return right - left; }
    [[nodiscard]] int32_t height() const { return bottom - top; }
};

InkBox boxOf(const Bitmap& bm, Ink ink, bool dark = false) {
    InkBox b;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            const int32_t c = bm.pixel(x, y);
            if (dark ? getR(c) + getG(c) + getB(c) < 120 : inkOf(c) == ink) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
                ++b.count;
            }
        }
    return b;
}

// Our test picture: 240 x 144 pixels at 96 ppi (63.5 x 38.1 mm): a white ground, a red square on
// the left, a blue disc on the right, a line of text and a small bitmap.
std::string ourPicture() {
    MetafileDC dc(MetafileDC::Reference{}, TRect{0, 0, 6350, 3810});
    dc.selectPen(Pen::create(PS_NULL, 0, 0));
    dc.fillRect({0, 0, 240, 144}, Brush::solid(RGB(255, 255, 255)));
    dc.selectBrush(Brush::solid(RGB(255, 0, 0)));
    dc.rectangle(20, 20, 100, 124);
    dc.selectBrush(Brush::solid(RGB(0, 0, 255)));
    dc.ellipse(140, 20, 220, 124);
    LogFont lf;
    lf.height = -12;
    lf.faceName = "Liberation Sans";
    selectFont(dc, Font::create(lf));
    dc.setBkMode(TRANSPARENT);
    textOut(dc, 110, 128, "N");
    Bitmap tile(4, 4, PixelFormat::Bgr24);
    tile.fillBytes(0); // black
    DC src(&tile);
    dc.stretchBlt(112, 4, 16, 12, &src, 0, 0, 4, 4, SRCCOPY);
    return dc.closeBytes();
}

// LibreOffice's picture: the same layout as an SVG of 200 x 100 pixels.
const char* kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200px" height="100px"
 viewBox="0 0 200 100">
<rect x="0" y="0" width="200" height="100" fill="#ffffff"/>
<rect x="10" y="10" width="80" height="80" fill="#ff0000"/>
<circle cx="150" cy="50" r="40" fill="#0000ff"/>
</svg>
)";

// One LibreOffice run per output format, sharing a private profile, over every input.
class LibreOfficePeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("soffice"))
            return;
        dir_ = new test::TestHome();
        const std::string d = dir_->path();
        dir_->writeFile("ours.emf", ourPicture());
        dir_->writeFile("theirs.svg", kSvg);
        plat::prepareOfficeProfile(d + "lo-profile", "soffice");
        const std::string profile = "-env:UserInstallation=file://" + d + "lo-profile";
        auto convert = [&](const char* format, std::vector<std::string> inputs) {
            std::vector<std::string> args{"timeout",    "300",         "soffice",      profile,
                                          "--headless", "--norestore", "--convert-to", format,
                                          "--outdir",   d + "out"};
            for (std::string& in : inputs)
                args.push_back(d + in);
            return run(args, d + "soffice.log") == 0;
        };
        ranOk_ = convert("png", {"ours.emf", "theirs.svg"}) && convert("emf", {"theirs.svg"}) &&
                 convert("wmf", {"theirs.svg"});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!onPath("soffice"))
            GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps "
                            "installs libreoffice-draw";
        ASSERT_TRUE(ranOk_) << "soffice failed; see " << dir_->path() << "soffice.log:\n"
                            << slurp(dir_->path() + "soffice.log");
    }
    static std::string out(const std::string& name) { return dir_->path() + "out/" + name; }

    static test::TestHome* dir_;
    static bool ranOk_;
};

test::TestHome* LibreOfficePeer::dir_ = nullptr;
bool LibreOfficePeer::ranOk_ = false;

// LibreOffice puts the picture on a page of its own; the shapes must come out at their size
// (LibreOffice exports 96 pixels per inch, as our reference device has) and in their places
// relative to one another.
void expectOursReadInLibreOffice(const std::string& pngPath) {
    Bitmap png;
    std::string error;
    ASSERT_TRUE(loadImage(pngPath, png, PixelFormat::Bgr24, &error)) << error;
    const InkBox red = boxOf(png, Ink::Red);
    const InkBox blue = boxOf(png, Ink::Blue);
    const InkBox black = boxOf(png, Ink::Other, true);
    ASSERT_GT(red.count, 0);
    ASSERT_GT(blue.count, 0);
    ASSERT_GT(black.count, 0);
    // The red square fills its 80 x 104 box; the disc about pi / 4 of its own.
    EXPECT_NEAR(red.width(), 80, 2);
    EXPECT_NEAR(red.height(), 104, 2);
    EXPECT_NEAR(static_cast<double>(red.count), 80.0 * 104, 80.0 * 104 * 0.05);
    EXPECT_NEAR(blue.width(), 80, 2);
    EXPECT_NEAR(blue.height(), 104, 2);
    EXPECT_NEAR(static_cast<double>(blue.count), 3.14159 / 4 * 80 * 104, 80.0 * 104 * 0.05);
    EXPECT_NEAR(blue.left - red.left, 120, 2);
    EXPECT_NEAR(blue.top - red.top, 0, 2);
    // The black bitmap and the letter below: from 16 px right of the square's top-right corner
    // (the bitmap at 112, 4) to the letter's foot near 144.
    EXPECT_NEAR(black.left - red.left, 92, 3);
    EXPECT_NEAR(black.top - red.top, -16, 2);
    EXPECT_GT(black.bottom - red.bottom, 8);
    // White between and around the shapes.
    EXPECT_EQ(inkOf(png.pixel(red.right + 20, red.top + 50)), Ink::White);
    EXPECT_EQ(inkOf(png.pixel(red.left - 10, red.top + 50)), Ink::White);
    EXPECT_EQ(inkOf(png.pixel(blue.right + 10, blue.top + 50)), Ink::White);
}

// LibreOffice's metafiles declare a frame a little inside the page its PNG shows, so the two
// pictures are lined up by the shapes' outer edges first: at the same resolution that map must
// be a shift.
// Then pixels of the reference whose whole 7 x 7 neighbourhood has one main colour must have
// that colour at their place in ours; every main colour must be there in quantity, so the check
// cannot pass on an empty picture.
void expectSameShapes(const Bitmap& reference, const Bitmap& ours, const char* what) {
    const InkBox rr = boxOf(reference, Ink::Red), rb = boxOf(reference, Ink::Blue);
    const InkBox or_ = boxOf(ours, Ink::Red), ob = boxOf(ours, Ink::Blue);
    ASSERT_TRUE(rr.count > 1000 && rb.count > 1000) << what;
    ASSERT_TRUE(or_.count > 1000 && ob.count > 1000) << what;
    const double ax = static_cast<double>(ob.right - or_.left) / (rb.right - rr.left);
    const double ay =
        static_cast<double>(std::max(ob.bottom, or_.bottom) - std::min(ob.top, or_.top)) /
        (std::max(rb.bottom, rr.bottom) - std::min(rb.top, rr.top));
    // Both at 96 pixels per inch: the map is a shift.
    EXPECT_NEAR(ax, 1.0, 0.03) << what;
    EXPECT_NEAR(ay, 1.0, 0.03) << what;
    const double bx = or_.left - ax * rr.left;
    const double by = std::min(ob.top, or_.top) - ay * std::min(rb.top, rr.top);
    int64_t judged = 0, wrong = 0;
    int64_t seen[3] = {0, 0, 0};
    for (int32_t y = 3; y + 3 < reference.height(); ++y)
        for (int32_t x = 3; x + 3 < reference.width(); ++x) {
            const Ink ink = inkOf(reference.pixel(x, y));
            if (ink == Ink::Other)
                continue;
            bool uniform = true;
            for (int32_t dy = -3; dy <= 3 && uniform; ++dy)
                for (int32_t dx = -3; dx <= 3 && uniform; ++dx)
                    uniform = inkOf(reference.pixel(x + dx, y + dy)) == ink;
            const auto ox = static_cast<int32_t>(std::floor(ax * (x + 0.5) + bx));
            const auto oy = static_cast<int32_t>(std::floor(ay * (y + 0.5) + by));
            if (!uniform || !ours.inside(ox, oy))
                continue;
            ++judged;
            ++seen[static_cast<int>(ink)];
            wrong += inkOf(ours.pixel(ox, oy)) != ink;
        }
    EXPECT_GT(seen[0], 1000) << what;
    EXPECT_GT(seen[1], 1000) << what;
    EXPECT_GT(seen[2], 1000) << what;
    EXPECT_LE(wrong, judged / 100) << what << ": " << wrong << " of " << judged << " differ";
}

void expectTheirsPlayedWhereTheirPngHasThem(const std::string& outDir) {
    Bitmap reference;
    std::string error;
    ASSERT_TRUE(loadImage(outDir + "theirs.png", reference, PixelFormat::Bgr24, &error)) << error;
    for (const char* name : {"theirs.emf", "theirs.wmf"}) {
        SCOPED_TRACE(name);
        Metafile mf;
        ASSERT_TRUE(mf.loadFromFile(outDir + name, &error)) << error;
        EXPECT_EQ(mf.fromWmf(), std::string(name).ends_with(".wmf"));
        // At its own size at 96 ppi, as LibreOffice's PNG shows the drawing; a margin round
        // it for what lies outside the frame.
        const auto w = static_cast<int32_t>(std::lround(mf.mmWidth() * 96.0 / 2540));
        const auto h = static_cast<int32_t>(std::lround(mf.mmHeight() * 96.0 / 2540));
        ASSERT_TRUE(w > 50 && h > 50) << w << " x " << h;
        Bitmap ours(w + 40, h + 40, PixelFormat::Bgr24);
        ours.fillBytes(0xFF);
        DC dc(&ours);
        PlayReport rep;
        ASSERT_TRUE(playMetafile(dc, mf, TRect{20, 20, 20 + w, 20 + h}, &rep));
        EXPECT_TRUE(rep.complete) << rep.summary();
        expectSameShapes(reference, ours, name);
    }
}

// Both directions in one test, so that LibreOffice starts once per output format.
TEST_F(LibreOfficePeer, ReadsOurMetafilesAndWritesOnesWePlayRight) {
    {
        SCOPED_TRACE("our metafile read by LibreOffice");
        expectOursReadInLibreOffice(out("ours.png"));
    }
    {
        SCOPED_TRACE("LibreOffice's metafiles played by us");
        expectTheirsPlayedWhereTheirPngHasThem(out(""));
    }
}

// ImageMagick reads EMF only where it has a delegate for it (not on most Linux systems).
TEST(ImageMagickPeer, ReadsOurMetafilesWhereItHasAnEmfReader) {
    if (!onPath("convert"))
        GTEST_SKIP() << "ImageMagick (convert) is not installed";
    test::TestHome home;
    const std::string d = home.path();
    run({"convert", "-list", "format"}, d + "formats.txt");
    const std::string formats = slurp(d + "formats.txt");
    bool readsEmf = false;
    std::size_t at = 0;
    while ((at = formats.find("EMF", at)) != std::string::npos) {
        // A format line: name, module, mode ("rw-", "r--" ...), description.
        const std::size_t eol = formats.find('\n', at);
        const std::string line = formats.substr(at, eol - at);
        const bool named = line.rfind("EMF ", 0) == 0 || line.rfind("EMF*", 0) == 0;
        readsEmf = readsEmf || (named && line.find(" r") != std::string::npos);
        at += 3;
    }
    if (!readsEmf)
        GTEST_SKIP() << "this ImageMagick has no EMF reader (convert -list format lists none)";
    const std::string emf = home.writeFile("ours.emf", ourPicture());
    ASSERT_EQ(run({"timeout", "120", "convert", emf, d + "ours.png"}, d + "convert.log"), 0)
        << slurp(d + "convert.log");
    Bitmap png;
    ASSERT_TRUE(loadImage(d + "ours.png", png));
    EXPECT_NEAR(static_cast<double>(png.width()) / png.height(), 240.0 / 144.0, 0.05);
    const InkBox red = boxOf(png, Ink::Red), blue = boxOf(png, Ink::Blue);
    EXPECT_NEAR(static_cast<double>(red.left) / png.width(), 20.0 / 240, 0.02);
    EXPECT_NEAR(static_cast<double>(blue.right) / png.width(), 220.0 / 240, 0.02);
    EXPECT_NEAR(static_cast<double>(red.bottom) / png.height(), 124.0 / 144, 0.02);
}

} // namespace
} // namespace qv::plat::gfx::gfx_metafile_peers_test
