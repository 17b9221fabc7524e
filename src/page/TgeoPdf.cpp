/*
 * Builds a one-page PDF whose page dictionary ties the paper to the ground, so that a GIS reader
 * can place it. startPage checks the sizes, opens the document, derives the ground coordinates of
 * the page's corners from the map frame, its centre and the scale, and stores them with neatline
 * and projection as an LGIDict. It then returns a canvas that turns 600 dpi dots into points and
 * refers to the document the TgeoPdf owns. The picture has to be drawn before saveToFile ends that
 * document, and another startPage drops both document and canvas.
 */
#include "page/TgeoPdf.h"

#include "coords/TProjParams.h"
#include "coords/Tepsg2.h"
#include "page/TPDF.h"
#include "platform/gfx/Bitmap.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace qv {

namespace {

// A value with six decimals and "." as decimal point.
std::string fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// Numbers are wrapped as PDF strings in parentheses too: 1.5, formatted by fixed6, becomes
// (1.500000).
std::string textString(const std::string& s) {
    return "(" + TPDF::pdfText(s) + ")";
}

} // namespace

TpdfCanvas::TpdfCanvas(TPDF& pdfDoc, int32_t width, int32_t height, double pointsPerDotX,
                       double pointsPerDotY)
    : pdf(pdfDoc), fwidth(width), fheight(height), sx(pointsPerDotX), sy(pointsPerDotY) {}

void TpdfCanvas::stretchDraw(const TRect& dest, const plat::gfx::Bitmap& bm) {
    if (dest.isEmpty())
        return;
    // At 0.12 points per dot (72 / 600), a bitmap stretched over 1200 dots covers 144 points.
    pdf.DrawBitmapIn(dest.left * sx, dest.top * sy, dest.width() * sx, dest.height() * sy, bm);
}

TgeoPdf::TgeoPdf() = default;
TgeoPdf::~TgeoPdf() = default;

int32_t TgeoPdf::gridEpsg(int32_t code) {
    switch (code) {
    case 0:
        return 27700;
    case 66:
        return 29902;
    case 67:
        return 2157;
    default:
        return 0;
    }
}

// Gathers the entries as "key=value" texts and turns them into one dictionary at the end. A code
// without a branch or a national grid leaves the list empty, and startPage then writes no
// /Projection at all.
std::string TgeoPdf::projectionEntries(const TProjParams& p) {
    std::vector<std::string> e;
    const int32_t code = p.projection;
    if (code == 0) {
        e = {"Datum=OGB-M",         "ProjectionType=TC",    "Units=M",
             "OriginLatitude=49",   "CentralMeridian=-2",   "ScaleFactor=0.9996012717",
             "FalseEasting=400000", "FalseNorthing=-100000"};
    } else if ((code >= 1 && code <= 60) || (code >= 201 && code <= 260)) {
        // Codes above 200 are the southern zones: 231 gives Zone=31 with Hemisphere=S, 31 gives
        // the same zone with Hemisphere=N.
        const bool south = code > 200;
        e = {"ProjectionType=UT", "Units=M", "Zone=" + std::to_string(south ? code - 200 : code),
             south ? "Hemisphere=S" : "Hemisphere=N"};
    } else if (code == 61) {
        e = {"ProjectionType=TC",
             "Units=M",
             "OriginLatitude=" + fixed6(p.reflatitude),
             "CentralMeridian=" + fixed6(p.reflongitude),
             "ScaleFactor=" + fixed6(p.scaling),
             "FalseEasting=" + fixed6(p.refeasting),
             "FalseNorthing=" + fixed6(p.refnorthing)};
    } else if (code == 62) {
        e = {"ProjectionType=LE", "Units=M", "OriginLatitude=" + fixed6(p.reflatitude),
             "CentralMeridian=" + fixed6(p.reflongitude)};
        // A single standard parallel is taken from parallelNorth; parallelSouth counts only when
        // there are two.
        if (p.singleParallel) {
            e.push_back("StandardParallel=" + fixed6(p.parallelNorth));
        } else {
            e.push_back("StandardParallelOne=" + fixed6(p.parallelNorth));
            e.push_back("StandardParallelTwo=" + fixed6(p.parallelSouth));
        }
        e.push_back("FalseEasting=" + fixed6(p.refeasting));
        e.push_back("FalseNorthing=" + fixed6(p.refnorthing));
    } else if (code == 67) {
        e = {"ProjectionType=TC",    "Units=M",
             "OriginLatitude=53.5",  "CentralMeridian=-8",
             "ScaleFactor=0.999820", "FalseEasting=600000",
             "FalseNorthing=750000"};
    } else if (code == -1) {
        e = {"ProjectionType=NONE", "Units=M"};
    }
    // The national grids also carry their system whole, datum shift included, as WKT: readers
    // know no LGIDict datum code of the British grid ("OGB-M" falls back to WGS 84 in GDAL) and
    // the Irish grid has no LGIDict form at all. A reader that knows the key takes the system
    // from it; the entries above stay for the others.
    if (const int32_t epsg = gridEpsg(code); epsg > 0) {
        Tepsg2 table;
        if (const std::string wkt = table.definitionWKT(epsg); !wkt.empty())
            e.push_back("WKT=" + wkt);
    }
    if (e.empty())
        return {};
    std::string out = "<< /Type /Projection";
    for (const std::string& entry : e) {
        // Splitting at the first "=" leaves further equals signs inside the value untouched.
        const std::size_t eq = entry.find('=');
        out += " /" + entry.substr(0, eq) + " " + textString(entry.substr(eq + 1));
    }
    return out + " >>";
}

TpdfCanvas* TgeoPdf::startPage(const TProjParams& proj, double widthmm, double heightmm,
                               const boxrec& mapFrame, double centrex, double centrey,
                               double scale) {
    // The canvas goes first because it holds a reference to the document.
    lPage.reset();
    lPdf.reset();
    fmystuff.clear();
    lasterror.clear();
    try {
        const double w = widthmm;
        const double h = heightmm;
        // The form !(w > 0) is also true for NaN, which w <= 0 would let through; isfinite then
        // stops infinity.
        if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
            throw EPdfError("The page size " + fixed6(w) + " x " + fixed6(h) + " mm is not a page");
        if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(centrex) ||
            !std::isfinite(centrey))
            throw EPdfError("The main map's scale or centre is not usable");
        auto pdf = std::make_unique<TPDF>();
        pdf->BeginDoc(w, h);
        // 210 mm is 4960.63 dots and becomes 4961. The counts stay doubles until the limit is
        // checked, because converting a double too large for int32_t is undefined.
        const double dotsW = std::nearbyint(w / 25.4 * 600);
        const double dotsH = std::nearbyint(h / 25.4 * 600);
        if (dotsW > 2147483647.0 || dotsH > 2147483647.0)
            throw EPdfError("The page is too large for a PDF canvas");
        fwidth = static_cast<int32_t>(dotsW);
        fheight = static_cast<int32_t>(dotsH);
        fppmm = 600 / 25.4;

        // Page metres times the scale denominator give ground metres: 210 mm at 1:10000 covers
        // 2100 m, so fmp is 2100 / 4961, about 0.4233 m per dot.
        const double gw = w / 1000 * scale;
        const double gh = h / 1000 * scale;
        fmp = gw / fwidth;
        // Ground metres per page millimetre, taken through the rounded dot count: about 9.9993 in
        // that example, not exactly 10.
        const double mPerMm = fppmm * fmp;
        // Steps back from the frame's centre to the page's lower-left corner. A frame from 10 to
        // 200 mm has its middle at 105 mm, which puts X0 about 1050 m west of centrex.
        const double X0 = centrex - (mapFrame.left + mapFrame.right) / 2 * mPerMm;
        const double Y0 = centrey - std::fabs(mapFrame.top + mapFrame.bottom) / 2 * mPerMm;
        const double X1 = X0 + gw;
        const double Y1 = Y0 + gh;

        std::string dict;
        dict += "<< /Type /LGIDict\r\n/Version (2.1)\r\n";
        const std::string projection = projectionEntries(proj);
        if (!projection.empty())
            dict += "/Projection " + projection + "\r\n";
        // The page's whole points pair with the ground's top-right corner: exact because the
        // page picture fills the media box.
        dict += "/Registration [ [ (0.00000) (0.00000) " + textString(fixed6(X0)) + " " +
                textString(fixed6(Y0)) + " ] [ " + textString(std::to_string(pdf->FCanvasWidth)) +
                " " + textString(std::to_string(pdf->FCanvasHeight)) + " " +
                textString(fixed6(X1)) + " " + textString(fixed6(Y1)) + " ] ]\r\n";
        const double k = 72 / 25.4;
        // The neatline is in points, 10 mm being 28.346457, and its corners run in order around
        // the frame from the left top to the left bottom.
        const std::string l = textString(fixed6(mapFrame.left * k));
        const std::string t = textString(fixed6(mapFrame.top * k));
        const std::string r = textString(fixed6(mapFrame.right * k));
        const std::string b = textString(fixed6(mapFrame.bottom * k));
        dict += "/Neatline [ " + l + " " + t + " " + r + " " + t + " " + r + " " + b + " " + l +
                " " + b + " ]\r\n>>\r\n";
        pdf->addPageObject("LGIDict", dict);
        fmystuff = dict;

        // Each axis has its own ratio of whole points to whole dots, so the full canvas covers the
        // full page although both counts are rounded.
        const double ptW = pdf->FCanvasWidth;
        const double ptH = pdf->FCanvasHeight;
        lPage = std::make_unique<TpdfCanvas>(*pdf, fwidth, fheight, ptW / fwidth, ptH / fheight);
        // Moving the pointer leaves the TPDF object where it is, so the reference inside the
        // canvas stays valid.
        lPdf = std::move(pdf);
        return lPage.get();
    } catch (const std::exception& e) {
        lasterror = e.what();
        lPage.reset();
        lPdf.reset();
        return nullptr;
    }
}

void TgeoPdf::saveToFile(const std::string& fileName) {
    if (!lPdf)
        throw EPdfError("No georeferenced page was started for " + fileName);
    // EndDoc takes no file name, so the name has to be in place before the call.
    lPdf->FFileName = fileName;
    lPdf->EndDoc();
}

} // namespace qv
