/*
 * Builds a terrain grid from contour lines by way of a raster. setFile loads the lines. make lays
 * a grid over their extent, draws each contour with its height in hundredths as the pen colour,
 * then works out the nodes one by one: nodeHeight averages up to eight profiles cut through the
 * node at random angles, and profile reads the contour heights back from the pixels. make thus
 * needs an earlier successful setFile, and the sampling needs the finished raster with its width_
 * and height_.
 */
#include "terrain/TconTer.h"

#include "bitmap/TrawBitmap24.h"
#include "formats/r_vectors.h"
#include "geometry/Tsinuous.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "terrain/TTer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qv {

namespace {

// Marks a pixel that no contour crosses, so a height of 167,772.15 could not be told from bare
// background.
constexpr int32_t whiteValue = 0xFFFFFF;

// The text as a number with "." as the decimal point, blanks around it allowed.
bool readNumber(const std::string& text, double& v) {
    size_t a = 0;
    size_t b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    if (a == b)
        return false;
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over first.
    const char* first = text.data() + a;
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, text.data() + b, v);
    // The whole text must be used up, so "12 m" fails; from_chars also accepts "inf" and "nan",
    // which isfinite turns away.
    return r.ec == std::errc() && r.ptr == text.data() + b && std::isfinite(v);
}

} // namespace

TconTer::TconTer() = default;
TconTer::~TconTer() = default;

// The result is false whatever the reason, so a caller can report and fail in one return
// statement.
bool TconTer::refuse(const std::string& why) {
    lastError = why;
    log(why);
    plat::report(plat::ReportKind::Warning, why);
    return false;
}

bool TconTer::setFile(const std::string& filename) {
    // Old results go before the load, so a failed file leaves no lines and make then refuses.
    bm.reset();
    lines.reset();
    fter.reset();
    fname = filename;
    lines = r_formats::GetVectorFile(filename);
    if (!lines)
        return refuse("The contour file " + filename + " could not be read.");
    lastError.clear();
    return true;
}

// Reassembles the number drawn as the pen colour, its low byte in p[2]: 300.00 is drawn as 30000
// (0x7530) and comes back from 0x30 in p[2] and 0x75 in p[1]. The caller keeps x and y inside the
// raster.
int32_t TconTer::pixel(int32_t x, int32_t y) {
    const uint8_t* row = bm->rowPt(y);
    const uint8_t* p = row + 3 * static_cast<size_t>(x);
    return p[2] | (p[1] << 8) | (p[0] << 16);
}

bool TconTer::make(double cellsize) {
    fter.reset();
    bm.reset();
    skippedHeights = 0;
    lastError.clear();
    if (!std::isfinite(cellsize) || cellsize <= 0)
        return refuse("A grid from contours needs a cell size above 0.");
    if (!lines)
        return refuse("There are no contours to make a grid from.");
    double minx = INFINITY;
    double miny = INFINITY;
    double maxx = -INFINITY;
    double maxy = -INFINITY;
    for (int32_t i = 0; i < lines->getcount(); ++i) {
        Tgob* g = lines->getItem(i);
        if (g == nullptr || g->fobtype != 2)
            continue;
        for (const Txyvalues& part : g->xy)
            for (const xyrec& p : part) {
                minx = std::min(minx, p.x);
                miny = std::min(miny, p.y);
                maxx = std::max(maxx, p.x);
                maxy = std::max(maxy, p.y);
            }
    }
    // With no points met, the infinities stay as set and the test fails.
    if (!(minx <= maxx && miny <= maxy))
        return refuse("The file " + fname + " holds no contour lines.");
    // Moves a positive coordinate to a multiple of the cell size: with cells of 10, a minimum of
    // 103 goes up to 110 and a maximum of 187 down to 180.
    const auto edge = [cellsize](double v, bool up) {
        const double q = v / cellsize;
        double e = cellsize * std::trunc(q);
        if (up && q - std::trunc(q) > 0)
            e += cellsize;
        return e;
    };
    const double left = edge(minx, true);
    const double right = edge(maxx, false);
    const double bottom = edge(miny, true);
    const double top = edge(maxy, false);
    // Nodes sit on both edges, hence the 1 added: 110 to 180 by 10 gives 8 columns. Contours from
    // 101 to 109 give 110 to 100, so 0 columns and a refusal.
    const double colsD = std::nearbyint((right - left) / cellsize) + 1;
    const double rowsD = std::nearbyint((top - bottom) / cellsize) + 1;
    if (!(colsD >= 1) || !(rowsD >= 1))
        return refuse("The contours do not span a whole cell of " + std::to_string(cellsize) +
                      " m, so they give no grid.");
    // Ten pixels a cell, three bytes a pixel, rows of whole 32-bit words.
    const double W = (colsD - 1) * 10 + 1;
    const double H = (rowsD - 1) * 10 + 1;
    const double rowBytes = std::ceil(W * 3 / 4) * 4;
    // Sizes stay in doubles until this test has passed, so the casts below cannot overflow. Eight
    // columns make 71 pixels, 213 bytes, padded to 216.
    if (!(rowBytes * H <= static_cast<double>(rasterLimit)))
        return refuse("A cell size of " + std::to_string(cellsize) +
                      " m is too fine for the contours' area: its raster would take more than "
                      "1 GiB.");
    const auto cols = static_cast<int32_t>(colsD);
    const auto rows = static_cast<int32_t>(rowsD);
    width_ = static_cast<int32_t>(W);
    height_ = static_cast<int32_t>(H);

    fter = std::make_unique<TTer>();
    fter->resize(static_cast<uint32_t>(cols), static_cast<uint32_t>(rows), left, bottom, cellsize);
    bm = std::make_unique<TrawBitmap24>();
    bm->setsize(width_, height_);
    uint8_t* bits = bm->getPt();
    if (bits == nullptr)
        return refuse("The raster of " + std::to_string(width_) + " x " + std::to_string(height_) +
                      " pixels could not be made.");
    // Every byte at 255 makes each pixel whiteValue, the "no contour" mark profile looks for.
    std::memset(bits, 255, static_cast<size_t>(bm->rowL) * static_cast<size_t>(height_));

    {
        plat::gfx::Canvas canvas(bm->getBMdc());
        canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        canvas.pen().setWidth(1);
        Tpoints pts;
        const double ppm = 10 / cellsize; // pixels per metre
        for (int32_t i = 0; i < lines->getcount(); ++i) {
            Tgob* g = lines->getItem(i);
            if (g == nullptr || g->fobtype != 2 || g->xy.empty())
                continue;
            double h = 0;
            if (!readNumber(g->getcol(dataCol), h))
                continue;
            // Keeps the colour below whiteValue and within three bytes. Only these contours are
            // counted as skipped; those without a readable number are passed over silently.
            if (h < 0 || h > highestContour) {
                ++skippedHeights;
                continue;
            }
            pts.clear();
            for (const xyrec& p : g->xy.front())
                pts.push_back({static_cast<int32_t>(std::nearbyint((p.x - left) * ppm)),
                               static_cast<int32_t>(std::nearbyint((top - p.y) * ppm))});
            canvas.pen().setColor(static_cast<int32_t>(std::nearbyint(h * 100)));
            if (pts.size() >= 2)
                canvas.polyline(pts);
        }
    }
    if (skippedHeights > 0)
        log(std::to_string(skippedHeights) +
            " contours were skipped: their heights lie outside 0 to 167,772.14 m.");

    // Reseeding on each call makes the same input give the same grid. Each node draws eight
    // numbers in turn, so changing the order of the loops below would change the heights.
    random_.seed(seed);
    for (int32_t r = 0; r < rows; ++r) {
        // A single row would otherwise divide by zero.
        setpercent(rows == 1 ? 0 : static_cast<int32_t>(std::nearbyint(r * 100.0 / (rows - 1))));
        // Raster rows run down from the top while grid rows run up from the bottom, hence the
        // flip; node c, r lies at pixel 10c, 10r.
        for (int32_t c = 0; c < cols; ++c)
            fter->setItem(c, rows - 1 - r, nodeHeight(10 * c, 10 * r));
    }
    return true;
}

// Each profile reaches a quarter of the raster's shorter side either way from the node. Profiles
// that meet no contour are left out of the mean, and a node where all eight miss gets 0.
double TconTer::nodeHeight(int32_t px, int32_t py) {
    const double R = std::min(width_, height_) / 4.0;
    double sum = 0;
    int32_t n = 0;
    for (int32_t k = 0; k < 8; ++k) {
        // A uniform angle from the generator's own 32-bit output, the same on every library.
        const double a = static_cast<double>(random_()) / 4294967296.0 * 2 * std::numbers::pi;
        const double s = std::sin(a);
        const double co = std::cos(a);
        double h = 0;
        if (profile(px + s * R, py + co * R, px - s * R, py - co * R, R, h)) {
            sum += h;
            ++n;
        }
    }
    return n > 0 ? sum / n : 0;
}

// Samples the line about once a pixel and gives the height at distance R from its start, where the
// node lies. False when no contour pixel is met.
bool TconTer::profile(double x0, double y0, double x1, double y1, double R, double& h) {
    // A shorter side of one pixel gives R = 0.25 and N = 0, which the division for t has to guard
    // against.
    const auto N = static_cast<int32_t>(std::nearbyint(2 * R));
    Txyvalues pts;
    for (int32_t k = 0; k <= N; ++k) {
        const double t = N == 0 ? 0 : static_cast<double>(k) / N;
        const double fx = std::nearbyint(x0 + (x1 - x0) * t);
        const double fy = std::nearbyint(y0 + (y1 - y0) * t);
        // Profiles of nodes near the border run off the raster; those samples are dropped, but k
        // still counts them, so distances hold.
        if (fx < 0 || fy < 0 || fx >= width_ || fy >= height_)
            continue;
        const int32_t v = pixel(static_cast<int32_t>(fx), static_cast<int32_t>(fy));
        if (v != whiteValue)
            pts.push_back({static_cast<double>(k), v / 100.0});
    }
    if (pts.empty())
        return false;
    if (pts.size() == 1) {
        h = pts.front().y;
        return true;
    }
    // The first and last heights are carried level to the ends, so the curve has something at R
    // even when all contours lie to one side of the node.
    if (pts.front().x > 0)
        pts.insert(pts.begin(), {0, pts.front().y});
    if (pts.back().x < N)
        pts.push_back({static_cast<double>(N), pts.back().y});
    Tsinuous curve;
    curve.setXY(pts);
    Txyvalues poly;
    // Without a usable curve the points themselves serve as the polyline; there are at least two
    // by now.
    if (!curve.GetXY(poly, 1) || poly.size() < 2) {
        poly = pts;
    }
    // Stops at the last segment if none spans R, so poly[i + 1] exists in any case.
    size_t i = 0;
    while (i + 2 < poly.size() && !(poly[i].x <= R && R <= poly[i + 1].x))
        ++i;
    const xyrec& a = poly[i];
    const xyrec& b = poly[i + 1];
    // Linear between the ends: from (8, 100) to (12, 105), R = 10 gives 102.5. An upright segment
    // takes its first height instead of dividing by zero.
    h = b.x == a.x ? a.y : a.y + (R - a.x) / (b.x - a.x) * (b.y - a.y);
    return true;
}

} // namespace qv
