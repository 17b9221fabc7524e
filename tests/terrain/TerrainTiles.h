#pragma once

// Folders of .ter tiles made from height functions, and views over white bitmaps, for the tests
// of the tile set and its contours.

#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestHome.h"
#include "terrain/TTer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::test {

// Writes `name`.ter under the folder: cols × rows samples from (x0, y0) at `cell`.
inline std::string writeTile(const std::string& folder, const std::string& name, double x0,
                             double y0, uint32_t cols, uint32_t rows, double cell,
                             const std::function<double(double, double)>& z) {
    std::filesystem::create_directories(folder);
    Tgrid g(cols, rows, x0, y0, cell);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c)
            g.setItem(c, r, z(x0 + c * cell, y0 + r * cell));
    const std::string file = folder + name + ".ter";
    TTer ter;
    EXPECT_TRUE(ter.saveAs(g, file)) << ter.lastError;
    return file;
}

// A view of w × h pixels at a scale, centred on a point, over a white 24-bit bitmap.
struct WhiteView {
    plat::gfx::Bitmap bm;
    Tview view;
    WhiteView(int32_t w, int32_t h, double scale, double cx, double cy, double ppmm = 4)
        : bm(w, h, plat::gfx::PixelFormat::Bgr24) {
        bm.fillBytes(255);
        view.box = TRect{0, 0, w, h};
        view.setppmm(ppmm);
        view.setscale(scale);
        view.centrex = cx;
        view.centrey = cy;
        view.fbm = &bm;
    }
    [[nodiscard]] const uint8_t* px(int32_t x, int32_t y) const { return bm.scanLine(y) + 3 * x; }
};

} // namespace qv::test
