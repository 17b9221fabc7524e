#pragma once

#include "foundation/r_types.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
}
class TPDF;
struct TProjParams;

// The drawing surface of a georeferenced page, in canvas dots (600 per inch) with y down. What
// is drawn on it is recorded into the page: a bitmap stretched onto it is embedded once, at its
// own resolution, and scaled onto the page where it was drawn, so that a 600 dpi A0 page never
// needs a bitmap of its own size.
class TpdfCanvas {
public:
    TpdfCanvas(TPDF& pdf, int32_t width, int32_t height, double pointsPerDotX,
               double pointsPerDotY);
    [[nodiscard]] int32_t width() const { return fwidth; }
    [[nodiscard]] int32_t height() const { return fheight; }
    // Draws the 24-bit bitmap stretched over `dest` (dots; parts outside the page are cut off).
    // Raises EPdfError for a bitmap that cannot be embedded.
    void stretchDraw(const TRect& dest, const plat::gfx::Bitmap& bm);

private:
    TPDF& pdf;
    int32_t fwidth;
    int32_t fheight;
    double sx;
    double sy;
};

// Writes a one-page PDF that GIS readers place on the ground: besides the page picture the page
// dictionary carries an LGIDict georegistration dictionary (version 2.1) with the registration
// of the page's corners, the neatline of the main map box and the map projection.
//
// Calling order: startPage, draw the page picture onto the returned canvas, saveToFile.
class TgeoPdf {
public:
    TgeoPdf();
    ~TgeoPdf();
    TgeoPdf(const TgeoPdf&) = delete;
    TgeoPdf& operator=(const TgeoPdf&) = delete;

    // Starts a new document of one page widthmm x heightmm. mapFrame is the main map box in page
    // millimetres (x from the left edge, y up from the bottom edge), centrex and centrey the
    // ground point at its centre and scale the denominator of its scale. The page's drawing
    // canvas, or none when the document cannot be made (lasterror says why).
    [[nodiscard]] TpdfCanvas* startPage(const TProjParams& proj, double widthmm, double heightmm,
                                        const boxrec& mapFrame, double centrex, double centrey,
                                        double scale);
    // Writes the document to the file, replacing it only when complete. Raises EPdfError.
    void saveToFile(const std::string& fileName);

    [[nodiscard]] double ppmm() const { return fppmm; }
    [[nodiscard]] int32_t pixelWidth() const { return fwidth; }
    [[nodiscard]] int32_t pixelHeight() const { return fheight; }
    // Metres on the ground per canvas dot.
    [[nodiscard]] double mp() const { return fmp; }

    // The LGIDict dictionary of the page started last (the body of its object).
    [[nodiscard]] const std::string& mystuff() const { return fmystuff; }
    std::string lasterror;

    // The /Projection dictionary of a projection, or an empty text for the codes that have no
    // LGIDict form (web Mercator and others). The national grids (the British, the Irish and
    // Irish Transverse Mercator) add a /WKT entry with their EPSG system whole, which GIS readers
    // take in place of the LGIDict datum code; the Irish grid has that entry alone.
    [[nodiscard]] static std::string projectionEntries(const TProjParams& proj);
    // The EPSG code of a national grid's projection code (0 British, 66 Irish, 67 Irish
    // Transverse Mercator); 0 for the other codes.
    [[nodiscard]] static int32_t gridEpsg(int32_t code);

private:
    std::unique_ptr<TPDF> lPdf;
    std::unique_ptr<TpdfCanvas> lPage;
    double fppmm = 600 / 25.4;
    double fmp = 0;
    int32_t fwidth = 0;
    int32_t fheight = 0;
    std::string fmystuff;
};

} // namespace qv
