/*
 * Parses prepared lines into tiles and grows the folder's box to the union of theirs. A line is
 * parsed completely before anything is stored, so a rejected one changes neither the list nor the
 * box.
 */
#include "raster/TimageDir.h"

#include "foundation/Tos.h"

#include <algorithm>
#include <cmath>

namespace qv {

TimageDir::TimageDir(const std::string& folder, const std::vector<std::string>& lines)
    : fdir(folder) {
    files.reserve(lines.size());
    for (const std::string& line : lines) {
        // Splits at the last "=", so a name may contain one itself: "a=b.png=0,0,5,5" gives
        // "a=b.png".
        const std::size_t eq = line.rfind('=');
        if (eq == std::string::npos)
            continue;
        double v[4] = {0, 0, 0, 0};
        std::size_t at = eq + 1;
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            // The fourth number has no comma after it and runs to the end of the line.
            const std::size_t comma = i < 3 ? line.find(',', at) : line.size();
            if (comma == std::string::npos) {
                ok = false;
                break;
            }
            ok = Tos::StrToDoubleUK(std::string_view(line).substr(at, comma - at), v[i]) &&
                 std::isfinite(v[i]);
            at = comma + 1;
        }
        if (!ok)
            continue;
        TimageTile t;
        t.fileName = line.substr(0, eq);
        // Corners may come in either order: "10,20,0,5" is stored as 0,5,10,20.
        t.x1 = std::min(v[0], v[2]);
        t.y1 = std::min(v[1], v[3]);
        t.x2 = std::max(v[0], v[2]);
        t.y2 = std::max(v[1], v[3]);
        // The first tile seeds the box; merging it with the initial zeros would stretch the box to
        // the origin.
        if (files.empty()) {
            x1 = t.x1;
            y1 = t.y1;
            x2 = t.x2;
            y2 = t.y2;
        } else {
            x1 = std::min(x1, t.x1);
            y1 = std::min(y1, t.y1);
            x2 = std::max(x2, t.x2);
            y2 = std::max(y2, t.y2);
        }
        files.push_back(std::move(t));
    }
}

TimageDir::~TimageDir() = default;

int32_t TimageDir::openReaders() const {
    return static_cast<int32_t>(std::count_if(files.begin(), files.end(),
                                              [](const TimageTile& t) { return t.ob != nullptr; }));
}

} // namespace qv
