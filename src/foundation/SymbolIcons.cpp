#include "foundation/SymbolIcons.h"

#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

namespace qv {

using plat::TPoint;
using plat::TRect;
using plat::gfx::Canvas;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

// An icon is laid out on a 16 x 16 grid mapped onto the largest square of the box.
class Icon {
public:
    Icon(Canvas& c, const TRect& box, int32_t colour) : c_(c) {
        const int32_t side = std::max(1, std::min(box.width(), box.height()));
        x0_ = box.left + (box.width() - side) / 2;
        y0_ = box.top + (box.height() - side) / 2;
        unit_ = side / 16.0;
        thick_ = std::max(1, plat::round32(unit_ * 1.6));
        keepPen_ = {c.pen().color(), c.pen().width(), c.pen().style()};
        keepBrush_ = {c.brush().color(), c.brush().style()};
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        c.pen().setColor(colour);
        c.brush().setColor(colour);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
    ~Icon() {
        c_.pen().setColor(std::get<0>(keepPen_));
        c_.pen().setWidth(std::get<1>(keepPen_));
        c_.pen().setStyle(std::get<2>(keepPen_));
        c_.brush().setColor(keepBrush_.first);
        c_.brush().setStyle(keepBrush_.second);
    }
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;

    [[nodiscard]] TPoint p(double x, double y) const {
        return {x0_ + plat::round32(x * unit_), y0_ + plat::round32(y * unit_)};
    }
    // A line of the given weight (1 thin, 2 bold) through the grid points.
    void line(std::initializer_list<std::pair<double, double>> pts, int weight = 1) {
        c_.pen().setWidth(weight == 1 ? std::max(1, thick_ / 2) : thick_);
        std::vector<TPoint> v;
        for (const auto& [x, y] : pts)
            v.push_back(p(x, y));
        c_.polyline(v);
    }
    void fill(std::initializer_list<std::pair<double, double>> pts) {
        std::vector<TPoint> v;
        for (const auto& [x, y] : pts)
            v.push_back(p(x, y));
        fill(v);
    }
    void fill(const std::vector<TPoint>& v) {
        c_.pen().setWidth(1);
        c_.polygon(v);
    }
    void frame(double l, double t, double r, double b) {
        line({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
    }
    void block(double l, double t, double r, double b) { fill({{l, t}, {r, t}, {r, b}, {l, b}}); }
    void disc(double l, double t, double r, double b) {
        c_.pen().setWidth(1);
        const TPoint a = p(l, t);
        const TPoint z = p(r, b);
        c_.ellipse(a.x, a.y, z.x + 1, z.y + 1);
    }
    // A circle (centre, radius) from angle a0 to a1 in degrees, counter-clockwise on the screen.
    void arc(double cx, double cy, double r, double a0, double a1, int weight = 1) {
        c_.pen().setWidth(weight == 1 ? std::max(1, thick_ / 2) : thick_);
        std::vector<TPoint> v;
        const int steps = 24;
        for (int i = 0; i <= steps; ++i) {
            const double a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi / 180;
            v.push_back(p(cx + r * std::cos(a), cy - r * std::sin(a)));
        }
        c_.polyline(v);
    }
    // A filled arrowhead with its tip at (x, y), pointing along (dx, dy) (a unit vector).
    void head(double x, double y, double dx, double dy, double len = 4, double half = 3) {
        const double bx = x - dx * len;
        const double by = y - dy * len;
        fill({{x, y}, {bx - dy * half, by + dx * half}, {bx + dy * half, by - dx * half}});
    }
    // An arrowhead that carries on, counter-clockwise, from the circle's point at angle a.
    void arcHead(double cx, double cy, double r, double a) {
        const double t = a * std::numbers::pi / 180;
        const double dx = -std::sin(t);
        const double dy = -std::cos(t);
        head(cx + r * std::cos(t) + dx * 3, cy - r * std::sin(t) + dy * 3, dx, dy);
    }
    // An arrow that runs along d1, turns and ends pointing along d2 (unit grid directions).
    void bentArrow(int d1x, int d1y, int d2x, int d2y) {
        const double cx = 8 + 3 * d1x - 3 * d2x;
        const double cy = 8 + 3 * d1y - 3 * d2y;
        const double tx = cx + 9 * d2x;
        const double ty = cy + 9 * d2y;
        line({{cx - 9 * d1x, cy - 9 * d1y}, {cx, cy}, {tx - 3 * d2x, ty - 3 * d2y}}, 2);
        head(tx, ty, d2x, d2y);
    }
    void cross(double inset) {
        line({{inset, inset}, {16 - inset, 16 - inset}}, 2);
        line({{16 - inset, inset}, {inset, 16 - inset}}, 2);
    }
    void tick(double l, double t, double r, double b) {
        line({{l, t + (b - t) * 0.55}, {l + (r - l) * 0.35, b}, {r, t}}, 2);
    }

private:
    Canvas& c_;
    int32_t x0_ = 0;
    int32_t y0_ = 0;
    double unit_ = 1;
    int32_t thick_ = 1;
    std::tuple<int32_t, int32_t, plat::gfx::TPenStyle> keepPen_;
    std::pair<int32_t, plat::gfx::TBrushStyle> keepBrush_;
};

// Wingdings: the meaning of each code as the symbol font draws it.
bool wingdingsIcon(Icon& i, char32_t code) {
    switch (code) {
    case 38: // open book
        i.line({{8, 4}, {8, 14}});
        i.line({{8, 4}, {4, 3}, {1, 4}, {1, 14}, {4, 13}, {8, 14}});
        i.line({{8, 4}, {12, 3}, {15, 4}, {15, 14}, {12, 13}, {8, 14}});
        i.line({{3, 7}, {6, 7.5}});
        i.line({{10, 7.5}, {13, 7}});
        i.line({{3, 10}, {6, 10.5}});
        i.line({{10, 10.5}, {13, 10}});
        return true;
    case 48: // closed folder
        i.fill({{1, 3}, {6, 3}, {7.5, 5}, {15, 5}, {15, 14}, {1, 14}});
        return true;
    case 51: // page with a turned corner
        i.line({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}, {3, 1}});
        i.line({{10, 1}, {10, 4}, {13, 4}});
        for (double y : {7.0, 9.5, 12.0})
            i.line({{5, y}, {11, y}});
        return true;
    case 176: // position indicator: a square with cross hairs
        i.frame(3, 3, 13, 13);
        i.line({{8, 0}, {8, 6}});
        i.line({{8, 10}, {8, 16}});
        i.line({{0, 8}, {6, 8}});
        i.line({{10, 8}, {16, 8}});
        return true;
    case 195: // ribbon arrow down, then left
        i.bentArrow(0, 1, -1, 0);
        return true;
    case 196: // ribbon arrow up, then left
        i.bentArrow(0, -1, -1, 0);
        return true;
    case 197: // ribbon arrow down, then right
        i.bentArrow(0, 1, 1, 0);
        return true;
    case 199: // ribbon arrow left, then up
        i.bentArrow(-1, 0, 0, -1);
        return true;
    case 202: // ribbon arrow right, then down
        i.bentArrow(1, 0, 0, 1);
        return true;
    case 248: // arrow to the south east
        i.line({{2, 2}, {11, 11}}, 2);
        i.head(14, 14, std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2, 6, 4);
        return true;
    case 251: // ballot cross
        i.cross(3);
        return true;
    case 252: // tick
        i.tick(2, 3, 14, 13);
        return true;
    case 253: // box with a cross
        i.frame(1, 1, 15, 15);
        i.cross(4.5);
        return true;
    case 254: // box with a tick
        i.frame(1, 1, 15, 15);
        i.tick(4, 4.5, 12, 12);
        return true;
    default:
        return false;
    }
}

// Webdings: the meaning of each code as the symbol font draws it.
bool webdingsIcon(Icon& i, char32_t code) {
    switch (code) {
    case 57: // skip to the start: a bar and two triangles pointing left
        i.block(2, 3, 4, 13);
        i.fill({{9, 3}, {9, 13}, {4, 8}});
        i.fill({{14, 3}, {14, 13}, {9, 8}});
        return true;
    case 58: // skip to the end
        i.block(12, 3, 14, 13);
        i.fill({{7, 3}, {7, 13}, {12, 8}});
        i.fill({{2, 3}, {2, 13}, {7, 8}});
        return true;
    case 59: // pause: two bars
        i.block(3.5, 3, 6.5, 13);
        i.block(9.5, 3, 12.5, 13);
        return true;
    case 64: // hammer
        i.line({{2, 14}, {9.5, 6.5}}, 2);
        i.fill({{5.5, 5}, {10, 0.5}, {15, 5.5}, {10.5, 10}});
        return true;
    case 72: // house
        i.fill({{0.5, 8}, {8, 0.5}, {15.5, 8}});
        i.frame(3, 8, 13, 15);
        i.block(6.5, 10, 9.5, 15);
        return true;
    case 105: // information: an i in a circle
        i.arc(8, 8, 7, 0, 360);
        i.disc(7, 3.5, 9, 5.5);
        i.block(7, 7, 9, 12.5);
        return true;
    case 113: // refresh: two arrows chasing round a circle
        i.arc(8, 8, 5.5, 20, 150, 2);
        i.arcHead(8, 8, 5.5, 150);
        i.arc(8, 8, 5.5, 200, 330, 2);
        i.arcHead(8, 8, 5.5, 330);
        return true;
    case 114: // close: a cross
        i.cross(3);
        return true;
    case 115: // question mark
        i.arc(8, 5.5, 3.5, 160, -50, 2);
        i.line({{10.2, 8.2}, {8, 10}, {8, 11.5}}, 2);
        i.disc(7, 13, 9, 15);
        return true;
    case 126: // lightning
        i.fill({{10, 0}, {3, 9}, {7, 9}, {5, 16}, {13, 6}, {9, 6}, {12, 0}});
        return true;
    default:
        return false;
    }
}

std::string utf8(char32_t code) {
    std::string s;
    plat::appendUtf8(s, code);
    return s;
}

// The icon in place of a glyph the font lacks, a square of three quarters of the cell height
// centred on (x, y); false when the code has no icon.
bool iconInCell(Canvas& c, int32_t x, int32_t y, int32_t cellHeight, char32_t code) {
    const int32_t side = std::max(1, plat::round32(cellHeight * 0.75));
    const TRect box{x - side / 2, y - side / 2, x - side / 2 + side, y - side / 2 + side};
    return drawSymbolIcon(c, symbolFontOf(c.font().name()), code, box, c.font().color());
}

} // namespace

SymbolFont symbolFontOf(const std::string& fontName) {
    const std::string n = lower(fontName);
    if (n.find("wingdings") != std::string::npos)
        return SymbolFont::wingdings;
    if (n.find("webdings") != std::string::npos)
        return SymbolFont::webdings;
    return SymbolFont::none;
}

bool fontHasSymbol(Canvas& c, char32_t code) {
    plat::gfx::DC* dc = c.handle();
    if (dc == nullptr)
        return true;
    (void)c.textWidth(" "); // selects the canvas's font into the DC
    const plat::gfx::HFONT f = c.font().handle();
    if (!f)
        return true;
    static std::mutex lock;
    static std::map<std::pair<std::string, char32_t>, bool> known;
    const std::pair<std::string, char32_t> key{f->fileName(), code};
    std::lock_guard guard(lock);
    if (const auto it = known.find(key); it != known.end())
        return it->second;
    plat::gfx::GlyphSet set;
    bool has = true;
    if (plat::gfx::getFontUnicodeRanges(*dc, set)) {
        const auto in = [&](uint32_t cp) {
            return std::any_of(set.ranges.begin(), set.ranges.end(),
                               [&](const auto& r) { return cp >= r.low && cp < r.low + r.glyphs; });
        };
        has = in(code) || (code < 256 && in(0xF000 + code));
    }
    known.emplace(key, has);
    return has;
}

bool drawSymbolIcon(Canvas& c, SymbolFont font, char32_t code, const TRect& box, int32_t colour) {
    if (font == SymbolFont::none || box.isEmpty())
        return false;
    Icon icon(c, box, colour);
    return font == SymbolFont::wingdings ? wingdingsIcon(icon, code) : webdingsIcon(icon, code);
}

void symbolTextOut(Canvas& c, int32_t x, int32_t y, char32_t code) {
    const std::string g = utf8(code);
    const auto ext = c.textExtent(g);
    const int32_t side = plat::round32(ext.cy * 0.75);
    if (fontHasSymbol(c, code) ||
        !iconInCell(c, x + std::max(side, ext.cx) / 2, y + ext.cy / 2, ext.cy, code))
        c.textOut(x, y, g);
}

void symbolCentred(Canvas& c, int32_t x, int32_t y, char32_t code) {
    const std::string g = utf8(code);
    const auto ext = c.textExtent(g);
    if (fontHasSymbol(c, code) || !iconInCell(c, x, y, ext.cy, code))
        c.textOut(x - ext.cx / 2, y - ext.cy / 2, g);
}

} // namespace qv
