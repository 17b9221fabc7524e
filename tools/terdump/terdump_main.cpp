// Prints the header of a terrain file and writes its samples as an ASCII grid with centre
// registration (xllcenter), so that other programs read exactly the samples the file holds.
//
//   qv_terdump FILE.ter [OUT.asc]

#include "terrain/TTer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Works in two stages: the header is decoded straight from the file's first bytes and printed,
// then, if an output path is given, TTer opens the same file by name and supplies the samples for
// the grid. The header is therefore already printed when TTer refuses the file. Exit status is 2
// for a wrong argument count, 1 for a failed read or write.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: qv_terdump FILE.ter [OUT.asc]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> raw(qv::TERhead::size);
    // A read that hits the end early sets the stream's fail state, so a partly filled buffer never
    // reaches decode.
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
        std::fprintf(stderr, "%s: shorter than a terrain header\n", argv[1]);
        return 1;
    }
    const qv::TERhead h = qv::TERhead::decode(raw.data());
    std::printf("version %u\nflags %u\nunits %u\nspare %u\nleftX %.9g\nbottomY %.9g\nminZ %.9g\n"
                "maxZ %.9g\nstepX %.9g\nstepY %.9g\nrows %d\ncols %d\n",
                h.version, h.flags, h.units, h.spare, static_cast<double>(h.leftX),
                static_cast<double>(h.bottomY), static_cast<double>(h.minZ),
                static_cast<double>(h.maxZ), static_cast<double>(h.stepX),
                static_cast<double>(h.stepY), h.rows, h.cols);
    if (argc < 3)
        return 0;
    qv::TTer ter;
    ter.logging = false;
    if (!ter.setname(argv[1])) {
        std::fprintf(stderr, "%s\n", ter.lastError.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    // Seventeen significant digits carry a double through text unchanged.
    std::fprintf(out, "ncols %u\nnrows %u\nxllcenter %.17g\nyllcenter %.17g\ncellsize %.17g\n",
                 ter.fcols, ter.frows, ter.fminx, ter.fminy, ter.fstep);
    std::fprintf(out, "NODATA_value %.17g\n", ter.nullvalue);
    // North row first.
    for (uint32_t r = ter.frows; r-- > 0;) {
        // With frows 3, r is 2, 1, 0 here: the test precedes the decrement, so the unsigned
        // counter never enters the body wrapped.
        for (uint32_t c = 0; c < ter.fcols; ++c)
            std::fprintf(out, c + 1 < ter.fcols ? "%.9g " : "%.9g\n", ter.getItem(c, r));
    }
    // Buffered text may reach the disk only now, so a full disk can first show as a failed close.
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
