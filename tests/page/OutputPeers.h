#pragma once

// Helpers of the page output tests: running the peers that judge our files and reading back
// what they make.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// Runs a peer with its output in `dir`/peer.out; the output, with a test failure when the peer
// does not exit with 0.
inline std::string peer(const std::vector<std::string>& args, const std::string& dir) {
    const std::string out = dir + "peer.out";
    const std::string err = dir + "peer.err";
    const int rc = runProgramSplit(args, out, err);
    EXPECT_EQ(rc, 0) << args.front() << ": " << slurp(err) << slurp(out);
    return slurp(out);
}

// The first page of a PDF rendered by poppler's cairo renderer at `dpi` (Splash, the renderer of
// pdftoppm, moves some channel values of an unscaled image by one); an empty bitmap when it
// could not be read.
inline plat::gfx::Bitmap renderPdf(const std::string& pdf, double dpi, const std::string& dir) {
    (void)peer(
        {"pdftocairo", "-png", "-r", std::to_string(dpi), "-singlefile", pdf, dir + "render"}, dir);
    plat::gfx::Bitmap bm;
    if (!plat::gfx::loadImage(dir + "render.png", bm))
        bm = plat::gfx::Bitmap();
    return bm;
}

} // namespace qv::test
