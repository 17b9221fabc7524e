/*
 * Converts between grid metres and lettered references or tile names. Reading goes through
 * firstCorner and addSecond, which turn the two letters into the corner of a 100 km square, and
 * then adds the digits and quadrants; writing goes through OScoord, which finds the letters with
 * secondOf and cuts the digits to length. getTileName builds on OScoord, and EnumerateTiles calls
 * getTileName for one tile after another. GridReftoXY changes lastFormat and EnumerateTiles
 * changes pendingTile; the other methods are const.
 */
#include "coords/TukGridRef.h"

#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr double square = 500000.0;
constexpr double hundredKm = 100000.0;
constexpr const char* secondLetters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";

// The south-west corner of a first letter's 500 km square; O and J only where `withOJ`.
bool firstCorner(char c, bool withOJ, double& x, double& y) {
    switch (c) {
    case 'S':
        x = 0, y = 0;
        return true;
    case 'T':
        x = square, y = 0;
        return true;
    case 'N':
        x = 0, y = square;
        return true;
    case 'H':
        x = 0, y = 2 * square;
        return true;
    case 'O':
        // The corner is written even when the answer is false, so a caller that must keep its
        // outputs on failure has to pass local variables.
        x = square, y = square;
        return withOJ;
    case 'J':
        x = square, y = 2 * square;
        return withOJ;
    default:
        return false;
    }
}

// Adds a second letter's offsets within its 500 km square; a letter outside the 25 adds nothing.
void addSecond(char c, double& x, double& y) {
    // For Q the index is 15: column 0 and row 4 - 3 = 1, which adds (0, 100000). TQ therefore
    // starts at (500000, 100000).
    for (int i = 0; i < 25; ++i)
        if (secondLetters[i] == c) {
            x += (i % 5) * hundredKm;
            y += (4 - i / 5) * hundredKm;
            return;
        }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// A digit's value; anything else counts as 0 and clears `ok`.
int digit(char c, bool& ok) {
    if (isDigit(c))
        return c - '0';
    // The flag is cleared but not set again here, so one `ok` can gather the result of several
    // digits.
    ok = false;
    return 0;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Adds a quadrant's offset for the letters at (ns, ew): N moves north, E east. False unless the
// first is N or S and the second E or W.
bool quadrant(char ns, char ew, double half, double& x, double& y) {
    // The offset is added before the letters are judged, so x and y may have moved when the answer
    // is false.
    if (ew == 'E')
        x += half;
    if (ns == 'N')
        y += half;
    return (ns == 'N' || ns == 'S') && (ew == 'E' || ew == 'W');
}

// The second letter of a point within its 500 km square (column and row from the south-west).
char secondOf(int col, int row) {
    // The reverse of addSecond: column 0, row 1 gives index 15, Q. Both arguments must be 0 to 4,
    // or the index leaves the table.
    return secondLetters[(4 - row) * 5 + col];
}

} // namespace

bool TukGridRef::getTileSW(const std::string& fileName, double& x, double& y, double& size) const {
    std::string name = fileName;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    name = upper(name);
    if (name.size() < 2 || !firstCorner(name[0], false, x, y))
        return false;
    addSecond(name[1], x, y);
    bool ok = true;
    // The length picks the form; where two forms share a length, one character tells digits from
    // quadrant letters.
    switch (name.size()) {
    case 2:
        size = hundredKm;
        return true;
    case 4:
        // "SU12" is a 10 km tile at (410000, 120000), while "SUNE" is the 50 km north-east quarter
        // of SU at (450000, 150000).
        if (isDigit(name[2])) {
            x += 10000.0 * digit(name[2], ok);
            y += 10000.0 * digit(name[3], ok);
            size = cell;
            return ok;
        }
        size = 50000;
        return quadrant(name[2], name[3], 50000, x, y);
    case 6:
        // "SU1234" splits into 12 east and 34 north, giving (412000, 134000).
        if (isDigit(name[4])) {
            x += 10000.0 * digit(name[2], ok) + 1000.0 * digit(name[3], ok);
            y += 10000.0 * digit(name[4], ok) + 1000.0 * digit(name[5], ok);
            size = 1000;
            return ok;
        }
        // With letters at the end the two digits are one each way: "SU12NE" is (410000, 120000)
        // plus 5000 both ways, so (415000, 125000).
        x += 10000.0 * digit(name[2], ok);
        y += 10000.0 * digit(name[3], ok);
        size = 5000;
        return ok && quadrant(name[4], name[5], 5000, x, y);
    case 8:
        x += 10000.0 * digit(name[2], ok) + 1000.0 * digit(name[3], ok);
        y += 10000.0 * digit(name[4], ok) + 1000.0 * digit(name[5], ok);
        size = 500;
        return ok && quadrant(name[6], name[7], 500, x, y);
    default:
        return false;
    }
}

bool TukGridRef::getTileBox(const std::string& name, double& x1, double& y1, double& x2,
                            double& y2) const {
    if (name.empty())
        return false;
    double size = 0;
    bool ok = true;
    if (isDigit(name[0])) {
        if (name.size() != 8)
            return false;
        // Four digits each way, in hundreds of metres: "41201340" gives 4120 and 1340, so the
        // corner (412000, 134000).
        int e = 0;
        int n = 0;
        for (size_t i = 0; i < 4; ++i) {
            e = e * 10 + digit(name[i], ok);
            n = n * 10 + digit(name[i + 4], ok);
        }
        x1 = e * 100.0;
        y1 = n * 100.0;
        size = 1000;
    } else {
        // The first six characters fix the larger tile; a seventh and eighth then refine its
        // corner and replace its size.
        ok = getTileSW(name.substr(0, 6), x1, y1, size);
        const size_t len = name.size();
        if (len == 7) {
            // The digit works as two flags, 1 for east and 2 for north: "SU12343" moves (412000,
            // 134000) to (412500, 134500).
            const char q = name[6];
            if (q == '1' || q == '3')
                x1 += 500;
            if (q == '2' || q == '3')
                y1 += 500;
            size = 500;
        } else if (len == 8 && name[6] >= '0' && name[6] <= '3') {
            // Here the two digits count 250 m steps east and north: "SU123432" gives (412750,
            // 134500).
            x1 += 250.0 * digit(name[6], ok);
            y1 += 250.0 * digit(name[7], ok);
            size = 250;
        } else if (len == 8) {
            if (name[7] == 'E' || name[7] == 'e')
                x1 += 500;
            if (name[6] == 'N' || name[6] == 'n')
                y1 += 500;
            size = 500;
        }
    }
    if (!ok)
        return false;
    x2 = x1 + size;
    y2 = y1 + size;
    return true;
}

bool TukGridRef::getTileBox(const std::string& name, int32_t& x1, int32_t& y1, int32_t& x2,
                            int32_t& y2) const {
    double a = 0, b = 0, c = 0, d = 0;
    const bool ok = getTileBox(name, a, b, c, d);
    // Tile boxes are whole metres inside the grid; a failed box may hold anything.
    const auto whole = [](double v) {
        // Converting a double that does not fit int32_t is undefined behaviour, so a NaN or a size
        // of 2e9 or more becomes 0. The bound lies just below the type's limit of 2147483647.
        return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int32_t>(std::nearbyint(v)) : 0;
    };
    x1 = whole(a);
    y1 = whole(b);
    x2 = whole(c);
    y2 = whole(d);
    return ok;
}

void TukGridRef::getTileName(int64_t x, int64_t y, int32_t width, std::string& name) const {
    switch (width) {
    case 1000:
        OScoord(4, false, static_cast<double>(x), static_cast<double>(y), false, name);
        return;
    case 5000: {
        std::string ten = name;
        // The corner is first brought down to its 10 km square, then the remainder picks the
        // quadrant: (415000, 125000) gives "SU12" from (410000, 120000), and both remainders of
        // 5000 give "NE".
        OScoord(2, false, static_cast<double>(x - x % 10000), static_cast<double>(y - y % 10000),
                false, ten);
        name = ten + (y % 10000 == 5000 ? "N" : "S") + (x % 10000 == 5000 ? "E" : "W");
        return;
    }
    case 10000:
        OScoord(2, false, static_cast<double>(x), static_cast<double>(y), false, name);
        return;
    case 100000:
        OScoord(-1, false, static_cast<double>(x), static_cast<double>(y), false, name);
        return;
    default:
        return;
    }
}

void TukGridRef::OScoord(int32_t figures, bool withSub, double x, double y, bool withSpaces,
                         std::string& result) const {
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // The signs are noted before the absolute values are taken, because the letters go by size
    // alone while the digit groups still need the minus.
    const bool negX = x < 0;
    const bool negY = y < 0;
    x = std::fabs(x);
    y = std::fabs(y);
    char l1 = 0;
    if (x < square)
        l1 = y < square ? 'S' : (y < 2 * square ? 'N' : 'H');
    else
        l1 = y < square ? 'T' : (y < 2 * square ? 'O' : 'J');
    // Within the 500 km square: a remainder, however far out the point lies.
    x = std::fmod(x, square);
    y = std::fmod(y, square);
    // After the remainders both values are at least 0 and below 500000, so the divisions give 0 to
    // 4, as secondOf requires.
    const char l2 = secondOf(static_cast<int>(x / hundredKm), static_cast<int>(y / hundredKm));
    const std::string letters{l1, l2};
    if (figures < 0) {
        result = letters;
        return;
    }
    // Five digits of whole metres within the 100 km square, padded with zeros. Rounding down keeps
    // a point in its own square: 99999.9 gives "99999", where rounding to the nearest would need a
    // sixth digit.
    const auto five = [](double v, bool negative) {
        char text[16];
        std::snprintf(text, sizeof text, "%05ld",
                      static_cast<long>(std::floor(std::fmod(v, hundredKm))));
        return (negative ? "-" : "") + std::string(text);
    };
    const std::string e = five(x, negX);
    const std::string n = five(y, negY);
    // Digits are cut from the right, not rounded: "12345" less three is "12", and `last` returns
    // the "345" that was cut.
    const auto cut = [](const std::string& s, size_t k) { return s.substr(0, s.size() - k); };
    const auto last = [](const std::string& s, size_t k) { return s.substr(s.size() - k); };
    // The four-figure form runs its two groups together.
    const auto sub = [&](size_t k) {
        // For the point (412345, 134567), k = 3 gives "SU 1234  (345, 567)" and k = 2 gives "SU
        // 123 345  (45, 67)".
        return letters + " " + cut(e, k) + (k == 3 ? "" : " ") + cut(n, k) + "  (" + last(e, k) +
               ", " + last(n, k) + ")";
    };
    const auto spaced = [&](size_t k) { return letters + " " + cut(e, k) + " " + cut(n, k); };
    const auto packed = [&](size_t k) { return letters + cut(e, k) + cut(n, k); };
    switch (figures) {
    case 0:
        result =
            withSub ? letters + " " + cut(e, 2) + cut(n, 2) : (withSpaces ? spaced(2) : packed(2));
        return;
    case 2:
        if (!withSub)
            result = packed(4);
        return;
    case 4:
    case 6:
    case 8: {
        // The number of digits dropped from each group of five: 4 figures drop 3, 6 drop 2 and 8
        // drop 1.
        const size_t k = static_cast<size_t>(5 - figures / 2);
        result = withSub ? sub(k) : (withSpaces ? spaced(k) : packed(k));
        return;
    }
    case 10:
        result = letters + " " + e + (withSub ? ", " : " ") + n;
        if (!withSub && !withSpaces)
            result = letters + e + " " + n;
        return;
    default:
        return;
    }
}

void TukGridRef::OScoord(int32_t figures, double x, double y, std::string& result) const {
    OScoord(figures, true, x, y, true, result);
}

void TukGridRef::OScoord(int32_t figures, bool withSub, double x, double y,
                         std::string& result) const {
    OScoord(figures, withSub, x, y, true, result);
}

bool TukGridRef::GridReftoXY(const std::string& text, double& x, double& y) {
    std::string s;
    for (char c : text)
        if (isDigit(c) || (c >= 'A' && c <= 'Z'))
            s += c;
    double cx = 0;
    double cy = 0;
    // O and J are accepted here, unlike in tile names. The corner goes to cx and cy so that x and
    // y stay as they were on failure.
    if (s.size() < 2 || !firstCorner(s[0], true, cx, cy))
        return false;
    addSecond(s[1], cx, cy);
    // No digits were read, so lastFormat keeps its earlier value.
    if (s.size() == 2) {
        x = cx;
        y = cy;
        return true;
    }
    const size_t rest = s.size() - 2;
    if (rest % 2 != 0 || rest > 10)
        return false;
    const size_t half = rest / 2;
    const auto read = [](std::string part, double& v) {
        // Padding on the right turns any precision into metres: "123" becomes "12300", so
        // "SU123345" gives (412300, 134500).
        part.resize(5, '0');
        v = 0;
        for (char c : part) {
            // A capital letter among the digits passes the filter above and is refused here.
            if (!isDigit(c))
                return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    double e = 0;
    double n = 0;
    if (!read(s.substr(2, half), e) || !read(s.substr(2 + half, half), n))
        return false;
    x = cx + e;
    y = cy + n;
    lastFormat = static_cast<int32_t>(rest);
    return true;
}

void TukGridRef::EnumerateTiles(int32_t width, double x1, double y1, double x2, double y2,
                                const plat::TNotifyEvent& onTile) {
    constexpr double far = 1e9;
    const auto near = [](double v) { return std::isfinite(v) && std::fabs(v) <= far; };
    if (width <= 0 || !near(x1) || !near(y1) || !near(x2) || !near(y2))
        return;
    const auto w = static_cast<int64_t>(width);
    // Starts on a tile edge: y1 = 134567 with width 1000 gives row 134000. The loop stops before
    // y2, so a box that ends exactly on an edge does not take in the next tile.
    for (int64_t row = static_cast<int64_t>(y1 / width) * w; static_cast<double>(row) < y2;
         row += w)
        for (int64_t col = static_cast<int64_t>(x1 / width) * w; static_cast<double>(col) < x2;
             col += w) {
            // The handler has to read or copy pendingTile during the call, as the next tile
            // overwrites it.
            getTileName(col, row, width, pendingTile);
            onTile.raise(this);
        }
}

} // namespace qv
