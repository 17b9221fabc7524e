#pragma once

// gdaldem color-relief of a grid file with a colour file, read back from its binary PPM.

#include "support/Programs.h"
#include "support/TestHome.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {

// The red, green and blue bytes of every pixel, row by row from the top, into `rgb`; an empty
// text, or what went wrong.
inline std::string gdaldemColorRelief(const TestHome& home, const std::string& grid,
                                      const std::string& colourFile, int width, int height,
                                      std::vector<uint8_t>& rgb) {
    if (!onPath("gdaldem"))
        return "gdaldem (gdal-bin) is required";
    const std::string out = home.path() + "relief.ppm";
    if (runProgram({"gdaldem", "color-relief", "-q", "-of", "PNM", grid, colourFile, out},
                   home.path() + "gdal.log") != 0)
        return slurp(home.path() + "gdal.log");
    // A binary PPM: "P6", width, height, 255, then red, green, blue per pixel.
    std::ifstream ppm(out, std::ios::binary);
    std::string magic;
    int w = 0;
    int h = 0;
    int maxval = 0;
    ppm >> magic >> w >> h >> maxval;
    ppm.get();
    if (magic != "P6" || w != width || h != height)
        return "unexpected PPM " + magic + " " + std::to_string(w) + " x " + std::to_string(h);
    rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    ppm.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return ppm ? std::string() : "short PPM";
}

} // namespace qv::test
