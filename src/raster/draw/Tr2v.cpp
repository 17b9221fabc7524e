/*
 * Turns the ink of a one-bit image into lines or polygons. convert burns in extra lines, has Thin
 * reduce the ink to a skeleton and then find its corners and junctions, lets ThinnedToVec follow
 * the skeleton into chains, and has polygonStage build areas from them. The bitmap carries the ink
 * from step to step and is used up by tracing, while buf carries the junction marks from the
 * second thinning step to the tracer. Chains from junctions go into store a and free chains into
 * b, each with its own nodes.
 */
#include "raster/draw/Tr2v.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "raster/draw/TpolyPts.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace qv {

namespace {

using plat::gfx::Bitmap;

// The image's pixels, one byte each, framed by a one-pixel border of zeros so that the
// neighbours of every pixel can be read without bounds tests.
class InkGrid {
public:
    // A set bit is ink and the highest bit of a byte is its leftmost pixel: x = 10 is read from
    // byte 1, shifted right by 5.
    explicit InkGrid(const Bitmap& bm)
        : w(bm.width()), h(bm.height()), stride(static_cast<size_t>(w) + 2),
          px(stride * (static_cast<size_t>(h) + 2), 0) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = bm.scanLine(y);
            uint8_t* out = line(y);
            for (int32_t x = 0; x < w; ++x)
                out[x] = static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
    }

    // Writes the grid back into the first ceil(width / 8) bytes of every scan line.
    void store(Bitmap& bm) const {
        // A width of 10 gives 2 bytes, and the 6 bits past the edge are written as 0. Padding
        // bytes after them keep what they held.
        const int32_t bytes = (w + 7) / 8;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = bm.scanLine(y);
            const uint8_t* in = line(y);
            for (int32_t j = 0; j < bytes; ++j) {
                uint8_t v = 0;
                for (int32_t k = 0; k < 8; ++k) {
                    const int32_t x = 8 * j + k;
                    if (x < w && in[x])
                        v = static_cast<uint8_t>(v | (0x80 >> k));
                }
                row[j] = v;
            }
        }
    }

    // Valid for y from -1 to h and, on the row it answers, for x from -1 to w. With w = 10 the
    // stride is 12, so row 0 starts at px[13] and row -1 at px[1].
    [[nodiscard]] uint8_t* line(int32_t y) {
        return px.data() + stride * static_cast<size_t>(y + 1) + 1;
    }
    [[nodiscard]] const uint8_t* line(int32_t y) const {
        return px.data() + stride * static_cast<size_t>(y + 1) + 1;
    }
    // 0 outside the image.
    [[nodiscard]] uint8_t at(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return line(y)[x];
    }
    void erase(int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            line(y)[x] = 0;
    }

    // The order of these members matters: they are initialised as declared, and stride is worked
    // out from w, then px from stride and h.
    int32_t w;
    int32_t h;
    size_t stride;
    std::vector<uint8_t> px;
};

// Neighbour offsets P2 (north) to P9 (north-west), clockwise.
constexpr int32_t kRingDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kRingDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// GetA: 0-to-1 transitions in P2, P3, ..., P9, P2. GetB: ink neighbours.
void transitions(const uint8_t p[8], int32_t& A, int32_t& B) {
    // Inside a straight vertical line only N and S are ink, which gives A = 2 and B = 2; at its
    // end both are 1. A equal to 1 means that the ink neighbours form a single run round the
    // pixel.
    A = 0;
    B = 0;
    for (int32_t k = 0; k < 8; ++k) {
        B += p[k];
        if (!p[k] && p[(k + 1) % 8])
            ++A;
    }
}

bool aborted() {
    return os && os->getabort();
}

// Order in which the tracer looks for the next pixel: N, E, S, W, NE, SE, SW, NW.
constexpr int32_t kNextDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int32_t kNextDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

} // namespace

Tr2v::Tr2v() : a(std::make_unique<TpolyPts>()), b(std::make_unique<TpolyPts>()) {}

Tr2v::~Tr2v() = default;

void Tr2v::progress(const std::string& text, double fraction) {
    const int32_t p = plat::round32(fraction * 100.0);
    // Nothing is passed on while the whole percentage stays the same, so loops can call this for
    // every row. A new text also waits for the next change of percentage.
    if (p == lastP)
        return;
    if (text != lasts) {
        lasts = text;
        if (os)
            os->percentCaption = text.empty() ? std::string() : os->wd("actions", text);
    }
    if (os) {
        os->setpercent(p);
        os->ClearNull();
    }
    lastP = p;
    if (onPercent.assigned())
        onPercent(this);
}

// The red of palette entry 0 decides. When it is 0, the bits are inverted and the entries set to
// white and black, so a black and white picture looks the same but a set bit now means ink. The
// spare bits of the last byte flip too, but InkGrid reads no pixel past the width.
void Tr2v::checkMono(Bitmap& bm) {
    auto& pal = bm.palette();
    if (pal.size() < 2 || pal[0].r != 0)
        return;
    const auto bytes = static_cast<size_t>((bm.width() + 7) / 8);
    for (int32_t y = 0; y < bm.height(); ++y) {
        uint8_t* row = bm.scanLine(y);
        for (size_t j = 0; j < bytes; ++j)
            row[j] = static_cast<uint8_t>(~row[j]);
    }
    pal[0] = plat::gfx::RGBQuad{255, 255, 255, 0};
    pal[1] = plat::gfx::RGBQuad{0, 0, 0, 0};
}

// An empty answer means that the image can be traced. convert reports the text, while Thin and
// ThinnedToVec just return. The size limit comes from the 16-bit coordinates of the chain store.
std::string Tr2v::refusal(const Bitmap& bm) {
    if (bm.format() != plat::gfx::PixelFormat::Mono1)
        return "not a 1-bit image";
    if (bm.width() > TpolyPts::kMaxSide || bm.height() > TpolyPts::kMaxSide)
        return "the image is larger than " + std::to_string(TpolyPts::kMaxSide) +
               " pixels across, too large to trace";
    return {};
}

void Tr2v::doTempLines(Bitmap& bm, double leftx, double topy, double mp) {
    // Written as !(mp > 0) so that a NaN pixel size is turned away along with zero and negative
    // ones; toPixel divides by it.
    if (!tempLines || tempLines->getcount() == 0 || !(mp > 0))
        return;
    plat::gfx::DC dc(&bm);
    dc.selectPen(plat::gfx::Pen::create(plat::gfx::PS_SOLID, 1, 0));
    // The view of the bitmap: world (leftx + x mp, topy - y mp) is pixel (x, y), rounded
    // half to even.
    auto toPixel = [&](const xyrec& p) {
        return TPoint{plat::round32((p.x - leftx) / mp), plat::round32((topy - p.y) / mp)};
    };
    std::vector<TPoint> pts;
    for (int32_t i = 0; i < tempLines->getcount(); ++i) {
        Tgob* gob = tempLines->getItem(i);
        if (!gob || (gob->obType() != obLine && gob->obType() != obPolygon))
            continue;
        for (const Txyvalues& part : gob->xy) {
            if (part.empty())
                continue;
            pts.clear();
            for (const xyrec& p : part)
                pts.push_back(toPixel(p));
            dc.polyline(pts);
            // Sets the last point itself, which a polyline in the GDI manner leaves out. A part of
            // a single point also gets its pixel this way.
            dc.setPixel(pts.back().x, pts.back().y, 0);
        }
    }
}

bool Tr2v::convert(Bitmap& bm, double leftx, double topy, double mp, TgobArray* g) {
    if (os)
        os->setabort(false);
    error = kOk;
    // A negative pixel count would drop every anticlockwise closed line.
    smallestPoly = std::max(0, smallestPolyPixels) * mp * mp;
    if (const std::string why = refusal(bm); !why.empty()) {
        error = kRefused;
        seterr(why);
        log("convert: " + why);
        if (g)
            g->clear();
        return false;
    }
    // Burnt through the view of the colour regions moved half a pixel down, so that a line comes
    // back on the skeleton pixels it was drawn over: pixel (x, y) is output at
    // (leftx + x mp, topy - (y + 1/2) mp).
    doTempLines(bm, leftx, topy - mp / 2, mp);
    if (aborted()) {
        error = kAborted;
    } else {
        // Option 1 must come first: it settles which bit value is ink and thins the lines, and
        // option 2 judges corners and junctions by the neighbours left on the skeleton. The abort
        // is tested before each call because Thin resets it on entry.
        Thin(bm, 1);
        if (!aborted())
            Thin(bm, 2);
    }
    // g is cleared only below, so an abort during thinning leaves its objects as they were, while
    // a refused image empties it. A null g also ends here, with the bitmap thinned and buf filled.
    if (error == kAborted || aborted() || !g) {
        error = kAborted;
        return false;
    }
    g->clear();
    // rowLine subtracts y + 1 pixels, so topy is raised by half a pixel here. With topy = 100 and
    // mp = 2, row 3 comes out at 101 - 8 = 93, and doTempLines takes 93 back to row (99 - 93) / 2
    // = 3.
    ThinnedToVec(bm, leftx, topy + mp / 2, mp, g);
    if (g->getcount() > 0 && asPolys)
        polygonStage(*g);
    if (g->getcount() == 0)
        error = kNoObjects;
    return error == kOk;
}

void Tr2v::Thin(Bitmap& bm, int32_t option) {
    if (!refusal(bm).empty())
        return;
    if (os)
        os->setabort(false);
    const int32_t w = bm.width();
    const int32_t h = bm.height();
    if (option == 1) {
        fabort = false;
        checkMono(bm);
        if (withBounds && w > 0 && h > 0) {
            // The frame is drawn after checkMono has settled the colours and before the grid is
            // read, so it is thinned and traced like other ink and closes areas that run off the
            // image. Right and bottom are exclusive in GDI, so w and h reach the last column and
            // row.
            plat::gfx::DC dc(&bm);
            dc.selectPen(plat::gfx::Pen::create(plat::gfx::PS_SOLID, 1, 0));
            dc.selectBrush(plat::gfx::Brush::null());
            dc.rectangle(0, 0, w, h);
        }
        InkGrid ink(bm);
        std::vector<uint8_t> above(static_cast<size_t>(w) + 2, 0);
        std::vector<uint8_t> here(static_cast<size_t>(w) + 2, 0);
        bool changed = false;
        for (int32_t pass = 0;; ++pass) {
            // Passes work in pairs and changed covers both halves: thinning ends after an odd pass
            // when neither it nor the even pass before it erased a pixel.
            if (pass % 2 == 0)
                changed = false;
            const bool even = pass % 2 == 0;
            const std::string caption = "Thinning - Pass " + std::to_string(pass + 1);
            std::fill(above.begin(), above.end(), 0);
            for (int32_t y = 0; y < h; ++y) {
                if (aborted())
                    break;
                progress(caption, static_cast<double>(y) / h);
                // Decisions read the rows as they were before this pass: the row above from its
                // copy, this row from its copy, the row below not yet visited.
                uint8_t* row = ink.line(y);
                std::copy(row - 1, row + w + 1, here.begin());
                const uint8_t* up = above.data() + 1;
                const uint8_t* mid = here.data() + 1;
                const uint8_t* down = ink.line(y + 1);
                for (int32_t x = 0; x < w; ++x) {
                    if (!mid[x])
                        continue;
                    const uint8_t p[8] = {up[x],   up[x + 1],   mid[x + 1], down[x + 1],
                                          down[x], down[x - 1], mid[x - 1], up[x - 1]};
                    int32_t A = 0;
                    int32_t B = 0;
                    transitions(p, A, B);
                    // Ink whose neighbours form one run can go without cutting a line in two. With
                    // fewer than 2 ink neighbours the pixel is a line end or a lone dot and stays,
                    // or lines would be eaten from their ends; with more than 6 it is not yet on
                    // an open edge.
                    if (A != 1 || B < 2 || B > 6)
                        continue;
                    const bool n = p[0], e = p[2], s = p[4], wst = p[6];
                    // Even passes erase where east or south is open, or north and west both are;
                    // odd passes do the opposite. Along a horizontal line two pixels thick, the
                    // lower row is open to the south and goes in the even pass, while the upper
                    // row has ink east, south and west and stays. Taking both sides in one pass
                    // would erase the whole line.
                    const bool del = even ? !(n && e && s) && !(e && s && wst)
                                          : !(n && e && wst) && !(n && s && wst);
                    if (del) {
                        row[x] = 0;
                        changed = true;
                    }
                }
                // above now holds this row as it was before the pass, which the next row has to
                // compare with.
                std::swap(above, here);
            }
            if (aborted() || (pass % 2 == 1 && !changed))
                break;
        }
        // An abort also comes through here, so the bitmap then holds partly thinned ink.
        ink.store(bm);
        return;
    }
    if (option != 2)
        return;
    const auto bytes = static_cast<size_t>((w + 7) / 8);
    // One bit per pixel, in the bit order of the scan lines. ThinnedToVec reads these marks, so
    // they must come from the same image.
    buf.assign(static_cast<size_t>(h), std::vector<uint8_t>(bytes, 0));
    InkGrid ink(bm);
    auto mark = [&](int32_t x, int32_t y) {
        buf[static_cast<size_t>(y)][static_cast<size_t>(x >> 3)] |=
            static_cast<uint8_t>(0x80 >> (x & 7));
    };
    for (int32_t y = 0; y < h; ++y) {
        if (aborted())
            break;
        progress("Finding corners ", static_cast<double>(y) / h);
        for (int32_t x = 0; x < w; ++x) {
            // Unlike option 1, this scan sees the erasures made before it. On a staircase this
            // keeps the line whole: once one corner pixel is gone, the next is judged by what is
            // left, and two corners side by side are not both erased.
            if (!ink.at(x, y))
                continue;
            uint8_t p[8];
            for (int32_t k = 0; k < 8; ++k)
                p[k] = ink.at(x + kRingDx[k], y + kRingDy[k]);
            int32_t A = 0;
            int32_t B = 0;
            transitions(p, A, B);
            const bool N = p[0], NE = p[1], E = p[2], SE = p[3], S = p[4], SW = p[5], W = p[6],
                       NW = p[7];
            if (B == 0) {
                ink.erase(x, y);
            } else if (B == 2) {
                // The two neighbours of such a corner touch each other diagonally, as N at (x, y -
                // 1) and E at (x + 1, y) do, so the line stays joined without the corner pixel.
                if ((N && E) || (E && S) || (S && W) || (W && N))
                    ink.erase(x, y);
            } else if (B >= 3) {
                // Each test is a right-angled corner with an empty outer side. Other ink round it
                // still touches one of the arms: with N and E set and S, SW and W empty, NE
                // touches both, NW touches N and SE touches E, so erasing the pixel separates
                // nothing.
                const bool tests[4] = {N && E && !S && !SW && !W, E && S && !N && !W && !NW,
                                       S && W && !N && !NE && !E, W && N && !E && !SE && !S};
                bool erased = false;
                for (bool holds : tests) {
                    if (holds) {
                        ink.erase(x, y);
                        erased = true;
                        break;
                    }
                    mark(x, y);
                }
                if (!erased && A > 2)
                    mark(x, y);
            }
        }
    }
    ink.store(bm);
}

namespace {

// Traces pixel chains from start pixels of a thinned image into a chain store.
class Tracer {
public:
    Tracer(InkGrid& ink, const std::vector<std::vector<uint8_t>>& junctions, TpolyPts& store,
           bool junctionPass)
        : ink_(ink), buf_(junctions), store_(store), pass1_(junctionPass) {}

    // The step reached, for the report of a failure.
    const char* step = "";

    // Each turn of the outer loop takes one chain away from the start pixel, which stays ink
    // meanwhile so that the next arm can leave from it too. An attempt that finds no next pixel
    // opens no row and ends the loop.
    void traceFrom(int32_t sx, int32_t sy) {
        // Every step after an attempt's first erases a pixel (the start pixel of a free chain
        // excepted, which is left at most every other step), so the steps are bounded.
        const int64_t limit = 2 * static_cast<int64_t>(ink_.w) * ink_.h + 16;
        int64_t steps = 0;
        for (;;) {
            bool started = false;
            uint32_t n = 0;
            int32_t cx = sx;
            int32_t cy = sy;
            bool first = true;
            for (;;) {
                if (++steps > limit)
                    throw std::runtime_error("tracing does not end");
                // These marks tell a failure report how far the step got: j looks for a junction,
                // n for the next pixel, r opens the row or erases the pixel, a stores points.
                step = "j";
                bool hasJunction = false;
                int32_t jx = 0;
                int32_t jy = 0;
                if (pass1_ && started) {
                    for (int32_t k = 0; k < 8 && !hasJunction; ++k) {
                        const int32_t x = cx + kRingDx[k];
                        const int32_t y = cy + kRingDy[k];
                        // In this pass the start is normally a junction and still ink, so without
                        // this test the second pixel would end the chain by going straight back.
                        if (x == sx && y == sy && n <= 2)
                            continue;
                        // Ink is tested along with the mark because buf is not updated when a
                        // pixel is erased.
                        if (ink_.at(x, y) && junctionAt(x, y)) {
                            hasJunction = true;
                            jx = x;
                            jy = y;
                        }
                    }
                }
                step = "n";
                bool hasNext = false;
                int32_t nx = 0;
                int32_t ny = 0;
                // Straight steps are tried before diagonal ones, so a pixel directly beside the
                // current one is not jumped over.
                for (int32_t k = 0; k < 8 && !hasNext; ++k) {
                    const int32_t x = cx + kNextDx[k];
                    const int32_t y = cy + kNextDy[k];
                    if (!ink_.at(x, y))
                        continue;
                    // The second pixel has to lead out of the start's neighbourhood: from (5, 5)
                    // by way of (6, 5), the chain may go on to (7, 5) but not to (6, 4). Otherwise
                    // it could turn back or slip onto another arm of the same start.
                    if (n == 1 && std::abs(x - sx) <= 1 && std::abs(y - sy) <= 1)
                        continue;
                    hasNext = true;
                    nx = x;
                    ny = y;
                }
                step = "r";
                // A start with somewhere to go opens a row and keeps its pixel. In the second pass
                // it also keeps it when a loop comes back to it, and it is erased once the
                // attempts are over.
                if (first && hasNext) {
                    store_.newRow();
                    started = true;
                } else if (pass1_ || cx != sx || cy != sy) {
                    ink_.erase(cx, cy);
                }
                first = false;
                step = "a";
                if (started) {
                    store_.add(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy));
                    ++n;
                }
                // The junction becomes the chain's last point but is not erased, so its other
                // chains can still leave it or end on it. It goes after it has served as a start
                // itself.
                if (pass1_ && hasJunction) {
                    store_.add(static_cast<uint16_t>(jx), static_cast<uint16_t>(jy));
                    ++n;
                    break;
                }
                if (!hasNext)
                    break;
                cx = nx;
                cy = ny;
            }
            if (!started)
                break;
        }
        ink_.erase(sx, sy);
    }

private:
    [[nodiscard]] bool junctionAt(int32_t x, int32_t y) const {
        // Positions that buf does not cover count as no junction, so an empty buf is accepted.
        if (y < 0 || static_cast<size_t>(y) >= buf_.size())
            return false;
        const auto& row = buf_[static_cast<size_t>(y)];
        const auto j = static_cast<size_t>(x >> 3);
        return x >= 0 && j < row.size() && (row[j] & (0x80 >> (x & 7)));
    }

    InkGrid& ink_;
    const std::vector<std::vector<uint8_t>>& buf_;
    TpolyPts& store_;
    bool pass1_;
};

void dropNodeEnd(TpolyPts& p, int32_t node) {
    // A count of 0 is left alone: it is unsigned, and lowering it would wrap to 65535 and make the
    // node look well connected.
    if (node >= 0 && static_cast<size_t>(node) < p.node.size() &&
        p.node[static_cast<size_t>(node)].count > 0)
        --p.node[static_cast<size_t>(node)].count;
}

void deleteRow(TpolyPts& p, TpolyPts::PointRec& r) {
    r.deleted = true;
    dropNodeEnd(p, r.startNode);
    dropNodeEnd(p, r.endNode);
}

// Marks every chain with a free end deleted, sweep after sweep, until only closed networks are
// left.
void deleteDanglingRows(TpolyPts& p) {
    for (bool again = true; again;) {
        again = false;
        for (TpolyPts::PointRec& r : p.a) {
            if (r.deleted)
                continue;
            // A count below 2 means that no other row end shares the node. A closed loop attaches
            // both its ends to one node, counts 2 there and stays. A deletion can free the end of
            // a neighbouring chain; rows further on notice it in this sweep, earlier ones in the
            // next.
            if (p.node[static_cast<size_t>(r.startNode)].count < 2 ||
                p.node[static_cast<size_t>(r.endNode)].count < 2) {
                deleteRow(p, r);
                again = true;
            }
        }
    }
}

Txyvalues rowLine(const TpolyPts& p, int32_t row, double leftx, double topy, double mp) {
    Txyvalues xy;
    const uint32_t n = p.getRlength(row);
    xy.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t x = 0;
        uint16_t y = 0;
        p.getXY(row, i, x, y);
        // The point is the left edge of the pixel and, for the topy passed in, its lower edge.
        xy.push_back({leftx + x * mp, topy - (y + 1) * mp});
    }
    return xy;
}

} // namespace

void Tr2v::ThinnedToVec(Bitmap& bm, double leftx, double topy, double mp, TgobArray* g) {
    a->clear();
    b->clear();
    if (!refusal(bm).empty())
        return;
    if (os)
        os->setabort(false);
    const int32_t w = bm.width();
    const int32_t h = bm.height();
    InkGrid ink(bm);
    std::vector<std::string> failures;
    bool stopped = false;
    // A failed step is noted with its row and step mark; the chain store keeps what it had and
    // tracing goes on with the next start pixel.
    auto traceStart = [&](Tracer& tracer, int32_t x, int32_t y) {
        try {
            tracer.traceFrom(x, y);
        } catch (const std::exception& e) {
            fabort = true;
            failures.push_back("row " + std::to_string(y) + " step " + tracer.step + ": " +
                               e.what());
        }
    };

    // Pass 1: chains from the junction pixels.
    {
        Tracer tracer(ink, buf, *a, true);
        for (int32_t y = 0; y < h && static_cast<size_t>(y) < buf.size(); ++y) {
            if (aborted())
                break;
            progress("Making vectors", 0.5 * y / h);
            const auto& row = buf[static_cast<size_t>(y)];
            for (size_t j = 0; j < row.size(); ++j) {
                if (row[j] == 0)
                    continue;
                for (int32_t k = 0; k < 8; ++k) {
                    const int32_t x = static_cast<int32_t>(8 * j) + k;
                    if (x >= w || !(row[j] & (0x80 >> k)))
                        continue;
                    traceStart(tracer, x, y);
                }
            }
        }
        // No later row closes the last one, and the dangle test needs its end node. Without any
        // rows the index is -1 and the call does nothing.
        a->setEndNode(a->frows - 1);
        stopped = aborted();
    }

    // Pass 2: the free chains, from whatever ink is left.
    if (!stopped) {
        Tracer tracer(ink, buf, *b, false);
        for (int32_t y = 0; y < h; ++y) {
            if (aborted())
                break;
            progress("Making vectors", 0.5 + 0.5 * y / h);
            for (int32_t x0 = 0; x0 < w; x0 += 8) {
                // The byte as it was before its bits are looked at: a pixel erased by tracing
                // from an earlier bit of the same byte still starts a chain.
                uint8_t byte = 0;
                for (int32_t k = 0; k < 8 && x0 + k < w; ++k)
                    if (ink.at(x0 + k, y))
                        byte = static_cast<uint8_t>(byte | (0x80 >> k));
                if (byte == 0)
                    continue;
                for (int32_t k = 0; k < 8; ++k) {
                    if (!(byte & (0x80 >> k)))
                        continue;
                    traceStart(tracer, x0 + k, y);
                }
            }
        }
        b->setEndNode(b->frows - 1);
        stopped = aborted();
    }
    // Traced pixels have been erased from the grid, so the caller's bitmap keeps only the ink that
    // was not traced.
    ink.store(bm);
    for (const std::string& f : failures)
        log("ThinnedToVec: " + f);
    if (!failures.empty())
        r_base::yo(std::to_string(failures.size()) +
                   " tracing steps failed; the first: " + failures.front());
    // After an abort the chains stay in a and b, but nothing is added to g.
    if (stopped) {
        progress("", 0);
        return;
    }

    // Tiny loops at junctions.
    for (TpolyPts::PointRec& r : a->a) {
        if (r.deleted || r.count > 5 || r.count == 0)
            continue;
        uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const auto row = static_cast<int32_t>(&r - a->a.data());
        a->getXY(row, 0, x0, y0);
        a->getXY(row, r.count - 1, x1, y1);
        // Ends snapped onto one node compare equal. The chain (5, 5), (6, 4), (7, 5), (6, 6), (5,
        // 5) has 5 points and is dropped here; longer loops are left to the area test.
        if (x0 == x1 && y0 == y1)
            deleteRow(*a, r);
    }
    // Each store counts only its own row ends, so a chain in b that merely touches one in a still
    // has a free end.
    if (deleteDangles) {
        deleteDanglingRows(*a);
        deleteDanglingRows(*b);
    }

    if (g) {
        // Only closed lines are measured, and open ones are kept whatever their size. A
        // smallestPoly of 0 turns the test off.
        auto keepClosed = [&](const Txyvalues& xy) {
            return !(smallestPoly != 0 && lineman->closed(xy) && lineman->area(xy) <= smallestPoly);
        };
        TpolyXyValues lines;
        for (int32_t r = 0; r < b->frows; ++r)
            if (!b->a[static_cast<size_t>(r)].deleted)
                lines.push_back(rowLine(*b, r, leftx, topy, mp));
        // An arch is met at its top first and comes as two chains, one down each leg. The free
        // chains are therefore stitched before their area and length are tested.
        lineman->StitchLines(lines);
        for (Txyvalues& xy : lines) {
            if (!keepClosed(xy))
                continue;
            if (tidyLines) {
                if (!lineman->resample(xy, 3 * mp, 10))
                    continue;
                lineman->straighten(xy, 7);
                g->add(obLine, xy);
            } else if (lineman->linelength(xy) > 0) {
                // Lines of length 0 are left out. They arise when a chain of two pixels has its
                // end snapped onto the node of its start, which makes both points the same.
                g->add(obLine, xy);
            }
        }
        // Junction chains are not stitched, so each stays a line of its own between its two nodes.
        for (int32_t r = 0; r < a->frows; ++r) {
            if (a->a[static_cast<size_t>(r)].deleted)
                continue;
            Txyvalues xy = rowLine(*a, r, leftx, topy, mp);
            if (!keepClosed(xy))
                continue;
            // The result of resample is ignored here, unlike for free chains: leaving out a
            // junction chain would open the network from which polygonStage makes its areas.
            if (tidyLines) {
                (void)lineman->resample(xy, 3 * mp, 10);
                lineman->straighten(xy, 7);
            }
            g->add(obLine, xy);
        }
    }
    progress("", 0);
}

void Tr2v::polygonStage(TgobArray& g) {
    if (!nal)
        nal = std::make_unique<TlinksLite>();
    nal->MakeFromLines(g);
    if (deleteDangles)
        nal->DeleteDangles();
    nal->DeleteRedundantNodes();
    auto disableSelfBorders = [&] {
        // Such a link has the same polygon on both sides and separates nothing. It is disabled,
        // not removed, so positions in links stay valid for the lists built below.
        for (auto& l : nal->links)
            if (l->leftIndex == l->rightIndex)
                l->enabled = false;
    };
    if (RemoveSelfBorders || smallestPoly > 0) {
        TgobArray& polys = nal->allPolys();
        if (RemoveSelfBorders)
            disableSelfBorders();
        if (smallestPoly > 0) {
            const auto n = static_cast<size_t>(polys.getcount());
            // Areas are measured once, before any merging, and a polygon that absorbs others keeps
            // its first value in the comparisons.
            std::vector<double> areas(n, 0);
            for (size_t i = 0; i < n; ++i)
                if (Tgob* p = polys.getItem(static_cast<int32_t>(i)))
                    areas[i] = p->getarea();
            // The links on each polygon's border, found in one pass over the links.
            std::vector<std::vector<int32_t>> linksOf(n);
            for (size_t li = 0; li < nal->links.size(); ++li) {
                const TlinkLite& l = *nal->links[li];
                if (l.leftIndex >= 0 && static_cast<size_t>(l.leftIndex) < n)
                    linksOf[static_cast<size_t>(l.leftIndex)].push_back(static_cast<int32_t>(li));
                // A link with the same polygon on both sides is listed only once.
                if (l.rightIndex >= 0 && l.rightIndex != l.leftIndex &&
                    static_cast<size_t>(l.rightIndex) < n)
                    linksOf[static_cast<size_t>(l.rightIndex)].push_back(static_cast<int32_t>(li));
            }
            for (size_t i = 0; i < n; ++i)
                if (areas[i] < smallestPoly)
                    absorbPoly(polys, static_cast<int32_t>(i), areas, linksOf);
            // Links are deleted only now because linksOf refers to them by position. Going from
            // the end keeps the positions still to be visited unchanged. Self-borders disabled
            // above go as well.
            for (size_t li = nal->links.size(); li-- > 0;)
                if (!nal->links[li]->enabled)
                    nal->deleteLink(nal->links[li].get());
            if (deleteDangles)
                nal->DeleteDangles();
            nal->DeleteRedundantNodes();
            // Merging changes which polygons lie beside a link, so self-borders have to be looked
            // for again.
            if (RemoveSelfBorders) {
                nal->allPolys();
                disableSelfBorders();
            }
        }
    }
    // Asked for again so that g receives the polygons of the links as they now stand.
    TgobArray& polys = nal->allPolys();
    g.clear();
    g.copy(polys);
    if (g.getcount() > 0 && !withIslands)
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (Tgob* p = g.getItem(i); p && p->xy.size() > 1) {
                // Keeps the first part only; the bounds are then brought up to date.
                p->xy.resize(1);
                p->updateBounds();
            }
}

void Tr2v::absorbPoly(TgobArray& polys, int32_t p, const std::vector<double>& areas,
                      const std::vector<std::vector<int32_t>>& linksOf) {
    // The neighbour with the largest area wins: with neighbours of 40 and 500, the one of 500
    // takes the polygon. Equal areas go to the link listed first. A negative index is no polygon
    // and cannot win, and without a winner the borders stay as they are.
    int32_t winner = -1;
    double best = 0;
    for (int32_t li : linksOf[static_cast<size_t>(p)]) {
        const TlinkLite& l = *nal->links[static_cast<size_t>(li)];
        const int32_t other = l.leftIndex == p ? l.rightIndex : l.leftIndex;
        if (other == p || other < 0 || static_cast<size_t>(other) >= areas.size())
            continue;
        Tgob* q = polys.getItem(other);
        if (!q || q->state != 0)
            continue;
        if (areas[static_cast<size_t>(other)] > best) {
            best = areas[static_cast<size_t>(other)];
            winner = other;
        }
    }
    if (winner < 0)
        return;
    // All links shared with the winner are disabled, since one left in place would still run
    // between the two.
    for (int32_t li : linksOf[static_cast<size_t>(p)]) {
        TlinkLite& l = *nal->links[static_cast<size_t>(li)];
        if ((l.leftIndex == p && l.rightIndex == winner) ||
            (l.rightIndex == p && l.leftIndex == winner))
            l.enabled = false;
    }
    // State 2 keeps later small polygons from choosing this one, which has already been given up
    // to its neighbour.
    if (Tgob* me = polys.getItem(p))
        me->state = 2;
}

} // namespace qv
