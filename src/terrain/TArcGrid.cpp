#include "terrain/TArcGrid.h"

#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

namespace qv {

namespace {

// A whole text as a number, "nan" and "inf" included.
bool parseDouble(std::string_view s, double& v) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

std::optional<double> readNumber(std::string_view s) {
    double v = 0;
    if (!parseDouble(s, v) || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A no-data value may be written "nan" or "inf": values that are not finite never count as
// heights, so such a value only says that those read as missing.
bool readsAsNumber(std::string_view s) {
    double v = 0;
    return parseDouble(s, v);
}

std::optional<int64_t> readCount(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

struct AscHeader {
    int64_t ncols = 0;
    int64_t nrows = 0;
    double cellsize = 0;
    double xll = 0;
    double yll = 0;
    // The lower-left value names the corner of the south-west cell, not its centre.
    bool xCorner = false;
    bool yCorner = false;
    double nodata = -999.0;
    // Offset of the first data line.
    size_t dataStart = 0;
    // The first header value that is not a number, as "key value"; empty when every one reads.
    std::string unreadable;

    [[nodiscard]] bool usable() const {
        return unreadable.empty() && ncols > 0 && nrows > 0 &&
               ncols <= std::numeric_limits<int32_t>::max() &&
               nrows <= std::numeric_limits<int32_t>::max() && cellsize > 0;
    }
    // The position of the south-west sample: a corner lies half a cell south-west of it.
    [[nodiscard]] double firstX() const { return xCorner ? xll + cellsize / 2 : xll; }
    [[nodiscard]] double firstY() const { return yCorner ? yll + cellsize / 2 : yll; }
    [[nodiscard]] std::string problem(const std::string& filename) const {
        if (!unreadable.empty())
            return "the ASCII grid " + filename +
                   " has a header value that is not a number: " + unreadable;
        return "the ASCII grid " + filename +
               " has no usable header (ncols, nrows and cellsize above 0)";
    }
};

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Key lines run until a line that is empty, does not begin with a letter or has no space: that
// line is the first data line. Tabs count as spaces and carriage returns are dropped; keys are
// compared without regard to case; unknown keys are skipped. A value of a known key that is not
// a finite number makes the header unusable: a position or size read as 0 would put the grid
// somewhere it is not.
AscHeader parseHeader(std::string_view text) {
    AscHeader h;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string line;
        for (size_t i = pos; i < eol; ++i) {
            if (text[i] != '\r')
                line += text[i] == '\t' ? ' ' : text[i];
        }
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || !isLetter(line[first]))
            break;
        const size_t space = line.find(' ', first);
        if (space == std::string::npos)
            break;
        const std::string key = plat::asciiLower(line.substr(first, space - first));
        std::string_view value(line);
        value.remove_prefix(space);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        value.remove_suffix(value.size() - (value.find_last_not_of(' ') + 1));
        const std::optional<double> number = readNumber(value);
        const std::optional<int64_t> count = readCount(value);
        const bool known = key == "ncols" || key == "nrows" || key == "cellsize" ||
                           key == "xllcorner" || key == "xllcenter" || key == "yllcorner" ||
                           key == "yllcenter" || key == "nodata_value";
        const bool isCount = key == "ncols" || key == "nrows";
        const bool reads = isCount                 ? count.has_value()
                           : key == "nodata_value" ? readsAsNumber(value)
                                                   : number.has_value();
        if (known && !reads && h.unreadable.empty())
            h.unreadable = key + " " + std::string(value);
        if (key == "ncols")
            h.ncols = count.value_or(0);
        else if (key == "nrows")
            h.nrows = count.value_or(0);
        else if (key == "cellsize")
            h.cellsize = number.value_or(0);
        else if (key == "xllcorner" || key == "xllcenter") {
            h.xll = number.value_or(0);
            h.xCorner = key == "xllcorner";
        } else if (key == "yllcorner" || key == "yllcenter") {
            h.yll = number.value_or(0);
            h.yCorner = key == "yllcorner";
        } else if (key == "nodata_value")
            h.nodata = number.value_or(h.nodata);
        pos = eol + 1;
    }
    h.dataStart = std::min(pos, text.size());
    return h;
}

bool isSeparator(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

} // namespace

bool TArcGrid::setname(const std::string& name) {
    fname = name;
    return read(*this, name);
}

bool TArcGrid::fail(Tgrid& grid, const std::string& why) {
    lastError = why;
    log(why);
    grid.clearSamples();
    return false;
}

bool TArcGrid::read(Tgrid& grid, const std::string& filename) {
    fvalid = false;
    lastError.clear();
    int error = 0;
    const auto text = plat::readWholeFile(filename, error);
    if (!text)
        return fail(grid, "cannot read the ASCII grid " + filename + ": " + std::strerror(error));
    const AscHeader h = parseHeader(*text);
    if (!h.usable())
        return fail(grid, h.problem(filename));
    // Every value takes at least one byte, so a header promising more values than the file has
    // bytes left is refused before anything is allocated for it.
    const uint64_t count = static_cast<uint64_t>(h.ncols) * static_cast<uint64_t>(h.nrows);
    if (count > text->size() - h.dataStart)
        return fail(grid, "the ASCII grid " + filename + " claims " + std::to_string(h.ncols) +
                              " x " + std::to_string(h.nrows) +
                              " values, more than the file can hold");
    fvalid = true;
    const auto cols = static_cast<uint32_t>(h.ncols);
    const auto rows = static_cast<uint32_t>(h.nrows);
    const double null = nullvalue;
    grid.resize(cols, rows, h.firstX(), h.firstY(), h.cellsize);
    grid.nullvalue = null;

    const char* p = text->data() + h.dataStart;
    const char* const end = text->data() + text->size();
    uint64_t missing = 0;
    for (int64_t row = static_cast<int64_t>(rows) - 1; row >= 0; --row) {
        if (aborted)
            break;
        fpercent = static_cast<int32_t>(
            std::nearbyint(100.0 * static_cast<double>(rows - static_cast<uint64_t>(row)) / rows));
        onPercent.raise(this);
        for (uint32_t col = 0; col < cols; ++col) {
            while (p < end && isSeparator(*p))
                ++p;
            if (p == end) {
                ++missing;
                grid.setItem(col, row, null);
                continue;
            }
            const char* start = p;
            while (p < end && !isSeparator(*p))
                ++p;
            const auto v = readNumber(std::string_view(start, static_cast<size_t>(p - start)));
            grid.setItem(col, row, !v || *v == h.nodata ? null : *v);
        }
    }
    if (missing > 0)
        log("the ASCII grid " + filename + " ends " + std::to_string(missing) +
            " values short; they are read as missing");
    return true;
}

bool TArcGrid::getBounds(const std::string& filename, double& minx, double& miny, double& maxx,
                         double& maxy, double& cellsize) {
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        return false;
    // The header lines and the start of the first data line: as far as the header parser reads,
    // without loading the data.
    std::string head;
    bool lineStarted = false;
    for (int ch = in.get(); ch != EOF; ch = in.get()) {
        head += static_cast<char>(ch);
        if (ch == '\n') {
            lineStarted = false;
        } else if (!lineStarted && ch != ' ' && ch != '\t' && ch != '\r') {
            lineStarted = true;
            if (!isLetter(static_cast<char>(ch)))
                break;
        }
    }
    const AscHeader h = parseHeader(head);
    if (!h.usable())
        return false;
    minx = h.firstX();
    miny = h.firstY();
    cellsize = h.cellsize;
    maxx = h.cellsize * static_cast<double>(h.ncols - 1) + minx;
    maxy = static_cast<double>(h.nrows - 1) * h.cellsize + miny;
    lastcols = static_cast<int32_t>(h.ncols);
    lastrows = static_cast<int32_t>(h.nrows);
    return true;
}

} // namespace qv
