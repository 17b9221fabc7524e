// qv_gbjpg: makes the locator picture of the UK data pages, "gb.jpg", and its world file
// "gb.jgw": the national grid's 100 km squares from grid (0, 0) to (700 km, 1300 km), each
// outlined and lettered with its two-letter name, at 2500 metres per pixel, so that the
// picture's lower left corner is grid point (0, 0).
//
//   qv_gbjpg OUT.jpg
//
// The world file is written beside the picture with the extension "jgw". Exit status 0 on
// success, 1 when a file cannot be written, 2 for a wrong command line.

#include "bitmap/TrawBitmap24.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int32_t kMetresPerPixel = 2500;
constexpr int32_t kSquare = 100000 / kMetresPerPixel; // pixels of a 100 km square
constexpr int32_t kColumns = 7;
constexpr int32_t kRows = 13;

// The letter of a 5 x 5 block ("A" top left to "Z" bottom right, "I" left out) for a column and
// a row counted from the block's bottom.
char blockLetter(int32_t column, int32_t rowFromBottom) {
    static const char* const letters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
    return letters[(4 - rowFromBottom) * 5 + column];
}

// The two letters of the 100 km square whose lower left corner is (e, n) in units of 100 km:
// the first names the 500 km block counted from the false origin ("S" at (0, 0)), the second the
// 100 km square inside it.
std::string squareName(int32_t e, int32_t n) {
    std::string name;
    name += blockLetter(e / 5 + 2, n / 5 + 1);
    name += blockLetter(e % 5, n % 5);
    return name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_gbjpg OUT.jpg\n");
        return 2;
    }
    const std::string out = argv[1];
    const int32_t w = kColumns * kSquare;
    const int32_t h = kRows * kSquare;
    qv::TrawBitmap24 picture;
    picture.setsize(w, h);
    picture.fillWhite();
    qv::plat::gfx::Canvas canvas(picture.getBMdc());
    canvas.brush().setColor(0xF0E8E0); // pale blue-grey background
    canvas.fillRect({0, 0, w, h});
    canvas.pen().setColor(0x908070);
    canvas.pen().setWidth(1);
    canvas.brush().setStyle(qv::plat::gfx::TBrushStyle::bsClear);
    canvas.font().setName("DejaVu Sans");
    canvas.font().setHeight(-13);
    canvas.font().setColor(0x604830);
    for (int32_t e = 0; e < kColumns; ++e)
        for (int32_t n = 0; n < kRows; ++n) {
            const int32_t left = e * kSquare;
            const int32_t top = h - (n + 1) * kSquare;
            canvas.rectangle(left, top, left + kSquare + 1, top + kSquare + 1);
            const std::string name = squareName(e, n);
            canvas.textOut(left + (kSquare - canvas.textWidth(name)) / 2,
                           top + (kSquare - canvas.textHeight(name)) / 2, name);
        }
    std::string error;
    if (!qv::plat::gfx::saveImage(out, *picture.getBitmap(), qv::plat::gfx::ImageFormat::Jpeg,
                                  &error)) {
        std::fprintf(stderr, "qv_gbjpg: cannot write %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    // The world file names the centre of the upper left pixel.
    const std::string world = out.substr(0, out.find_last_of('.')) + ".jgw";
    std::ofstream wf(world, std::ios::binary | std::ios::trunc);
    wf << kMetresPerPixel << "\n0\n0\n-" << kMetresPerPixel << "\n"
       << kMetresPerPixel / 2 << "\n"
       << h * kMetresPerPixel - kMetresPerPixel / 2 << "\n";
    if (!wf.flush()) {
        std::fprintf(stderr, "qv_gbjpg: cannot write %s\n", world.c_str());
        return 1;
    }
    return 0;
}
