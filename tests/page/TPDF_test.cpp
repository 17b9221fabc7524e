#include "page/TPDF.h"

#include "page/OutputPeers.h"
#include "platform/gfx/Bitmap.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// A bitmap whose every pixel differs from its neighbours, so that a shifted, scaled or
// channel-swapped copy cannot pass for it.
Bitmap pattern(int32_t w, int32_t h) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bm.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            row[x * 3] = static_cast<uint8_t>(x * 7 + y * 3);
            row[x * 3 + 1] = static_cast<uint8_t>(x * 13 + y * 29);
            row[x * 3 + 2] = static_cast<uint8_t>((x ^ y) * 5);
        }
    }
    return bm;
}

std::string inflate(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::string out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = ::inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

class TPDFTest : public ::testing::Test {
protected:
    TestHome home;
    std::string dir = home.path();
};

TEST_F(TPDFTest, FileStructureIsExactByteForByte) {
    const std::string file = dir + "p.pdf";
    TPDF pdf;
    pdf.BMtoPDF(pattern(2000, 1000), 297, file);
    const std::string s = slurp(file);
    ASSERT_EQ(s, pdf.data());

    EXPECT_EQ(s.substr(0, 10), "%PDF-1.5\r\n");
    EXPECT_NE(s.find("/MediaBox [ 0 0 842 421]\r\n"), std::string::npos);
    EXPECT_NE(s.find("/Title ()\r\n"), std::string::npos);
    EXPECT_NE(s.find("/Subject ()\r\n/Title ()\r\n/ModDate ()\r\n"), std::string::npos);

    // The cross-reference table: 24 entries of 20 bytes, each pointing at its object.
    const std::size_t xref = s.rfind("\r\nxref\r\n") + 2;
    ASSERT_NE(xref, std::string::npos);
    const std::size_t startxref = s.find("startxref\r\n", xref);
    EXPECT_EQ(std::stoull(s.substr(startxref + 11)), xref);
    ASSERT_EQ(s.substr(xref, 14), "xref\r\n0 24\r\n00");
    const std::size_t first = xref + 12;
    EXPECT_EQ(s.substr(first, 20), "0000000000 65535 f\r\n");
    EXPECT_EQ(s.substr(first + 20, 20), "0000000010 00000 n\r\n");
    for (int k = 1; k < 24; ++k) {
        const std::string entry = s.substr(first + 20 * static_cast<std::size_t>(k), 20);
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << k;
        const std::size_t off = std::stoull(entry.substr(0, 10));
        EXPECT_EQ(s.substr(off, std::to_string(k).size() + 8), std::to_string(k) + " 0 obj\r\n");
    }
    EXPECT_EQ(s.substr(first + 20 * 24, 9), "trailer\r\n");
    EXPECT_NE(s.find("<< /Size 24\r\n/Root 23 0 R\r\n/Info 1 0 R\r\n>>"), std::string::npos);

    // The content stream: "endstream" right behind the data; its length object counts exactly
    // those bytes, and the picture fills the media box.
    const std::size_t c = s.find("2 0 obj\r\n<< /Length 3 0 R\r\n/Filter [/FlateDecode]\r\n >>\r\n"
                                 "stream\r\n");
    ASSERT_NE(c, std::string::npos);
    const std::size_t cdata = s.find("stream\r\n", c) + 8;
    const std::size_t cend = s.find("endstream\r\nendobj\r\n3 0 obj\r\n", cdata);
    ASSERT_NE(cend, std::string::npos);
    const std::size_t lenAt = s.find("3 0 obj\r\n", cend) + 9;
    EXPECT_EQ(std::stoull(s.substr(lenAt)), cend - cdata);
    EXPECT_EQ(inflate(s.substr(cdata, cend - cdata)),
              "q\r\n842 0 0 421 0 0 cm\r\n/Im1 Do\r\nQ\r\n");

    // The image: its /Length is the bytes between "stream" and the CR LF before "endstream", and
    // they unpack to the pixels in red, green, blue order from the top row.
    const std::size_t im = s.find("21 0 obj\r\n<< /Type /XObject\r\n");
    ASSERT_NE(im, std::string::npos);
    const std::size_t lenKey = s.find("/Length ", im) + 8;
    const std::size_t ilen = std::stoull(s.substr(lenKey));
    const std::size_t idata = s.find(">>\r\nstream\r\n", im) + 12;
    EXPECT_EQ(s.substr(idata + ilen, 22), "\r\nendstream\r\nendobj\r\n2");
    const std::string pixels = inflate(s.substr(idata, ilen));
    ASSERT_EQ(pixels.size(), 2000u * 1000u * 3u);
    const Bitmap bm = pattern(2000, 1000);
    EXPECT_EQ(static_cast<uint8_t>(pixels[0]), bm.scanLine(0)[2]);
    EXPECT_EQ(static_cast<uint8_t>(pixels[3 * 2000 + 2]), bm.scanLine(1)[0]);

    // Objects in their order; the page refers to content 2 and resources 20.
    EXPECT_NE(s.find("22 0 obj\r\n<< /Type /Page\r\n/Parent 19 0 R\r\n/MediaBox [ 0 0 842 421]"
                     "\r\n/Contents 2 0 R\r\n/Resources 20 0 R\r\n>>"),
              std::string::npos);
    EXPECT_NE(s.find("/XObject << \r\n/Im1 21 0 R\r\n>>"), std::string::npos);
    EXPECT_NE(s.find("/F14 18 0 R \r\n>>"), std::string::npos);
    EXPECT_NE(s.find("18 0 obj\r\n<< /Type /Font\r\n/Subtype /Type1\r\n/Name /F14\r\n"
                     "/BaseFont /ZapfDingbats\r\n/Encoding /WinAnsiEncoding"),
              std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 7), "%%EOF\r\n");
}

TEST_F(TPDFTest, PeersReadTheFileAndGiveBackThePixels) {
    const std::string file = dir + "p.pdf";
    const Bitmap bm = pattern(300, 200);
    TPDF pdf;
    pdf.BMtoPDF(bm, 297, file);
    const std::string check = peer({"qpdf", "--check", file}, dir);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::string info = peer({"pdfinfo", file}, dir);
    EXPECT_NE(info.find("842 x 561 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("1.5\n"), std::string::npos) << info;

    // Rendered at the bitmap's own resolution the page is the bitmap again, pixel for pixel:
    // 600 pixels on a page four inches wide are 150 dpi.
    const Bitmap exact = pattern(600, 400);
    pdf.BMtoPDF(exact, 101.6, file);
    const Bitmap backbm = renderPdf(file, 150, dir);
    const Bitmap* back = &backbm;
    ASSERT_EQ(back->width(), 600);
    ASSERT_EQ(back->height(), 400);
    int32_t differing = 0;
    std::string first;
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 1800; ++x)
            if (back->scanLine(y)[x] != exact.scanLine(y)[x] && differing++ == 0)
                first = std::to_string(x / 3) + "," + std::to_string(y) + ": " +
                        std::to_string(back->scanLine(y)[x]) + " for " +
                        std::to_string(exact.scanLine(y)[x]);
    EXPECT_EQ(differing, 0) << "first at " << first;
}

// Distances measured on the printed PDF match the map: black lines 100 mm apart on a 297 mm
// page, measured on a rendering at another resolution.
TEST_F(TPDFTest, RulerLinesKeepTheirDistance) {
    const std::string file = dir + "ruler.pdf";
    const int32_t w = 3508; // 297 mm at 300 dpi
    const double ppmm = w / 297.0;
    Bitmap bm(w, 400, PixelFormat::Bgr24);
    std::fill(bm.bits(), bm.bits() + bm.sizeBytes(), uint8_t{255});
    for (double mm : {20.0, 120.0, 220.0}) {
        const auto x0 = static_cast<int32_t>(std::lround(mm * ppmm));
        for (int32_t y = 0; y < 400; ++y)
            for (int32_t x = x0 - 2; x <= x0 + 2; ++x)
                for (int c = 0; c < 3; ++c)
                    bm.scanLine(y)[x * 3 + c] = 0;
    }
    TPDF pdf;
    pdf.BMtoPDF(bm, 297, file);
    const Bitmap backbm = renderPdf(file, 200, dir);
    const Bitmap* back = &backbm;
    ASSERT_GT(back->width(), 0);

    // Each line's centre: the mean column of its dark pixels on the middle row.
    std::vector<double> centres;
    const uint8_t* row = back->scanLine(back->height() / 2);
    double sum = 0;
    double weight = 0;
    for (int32_t x = 0; x <= back->width(); ++x) {
        const double dark = x < back->width() ? 255.0 - row[x * 3 + 1] : 0;
        if (dark > 0) {
            sum += dark * x;
            weight += dark;
        } else if (weight > 0) {
            centres.push_back(sum / weight);
            sum = weight = 0;
        }
    }
    ASSERT_EQ(centres.size(), 3u);
    const double want = 100 / 25.4 * 200;
    for (std::size_t i = 1; i < centres.size(); ++i)
        EXPECT_NEAR((centres[i] - centres[i - 1]) / want, 1.0, 0.001) << i;
}

TEST_F(TPDFTest, FailuresAreReportedAndLeaveNoFile) {
    TPDF pdf;
    EXPECT_THROW(pdf.BMtoPDF(pattern(10, 10), 297, dir + "missing/folder/p.pdf"), EPdfError);
    EXPECT_THROW(pdf.BMtoPDF(Bitmap(10, 10, PixelFormat::Bgrx32), 297, dir + "p.pdf"), EPdfError);
    EXPECT_THROW(pdf.BMtoPDF(Bitmap(), 297, dir + "p.pdf"), EPdfError);
    EXPECT_TRUE(slurp(dir + "p.pdf").empty());

    // A target that exists stays as it was when the new file cannot be made.
    home.writeFile("old.pdf", "old");
    EXPECT_THROW(pdf.BMtoPDF(pattern(10, 10), 0, dir + "old.pdf"), EPdfError);
    EXPECT_EQ(slurp(dir + "old.pdf"), "old");
}

} // namespace
} // namespace qv::test
