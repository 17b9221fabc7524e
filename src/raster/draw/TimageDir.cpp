/*
 * Keeps a list of georeferenced image tiles with their ground bounds and the extent around them,
 * and finds the tile under a ground point. The list comes from a walk through a folder (refresh)
 * or from ready text lines, and both go through addTile, which widens the extent. colour gets a
 * tile's image from the shared image manager on first need, and clearUseage hands the images back.
 * lastTile points into files, so it has to be reset whenever that list is emptied or rebuilt.
 */
#include "raster/draw/TimageDir.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_wait2.h"
#include "raster/draw/TimageMan.h"
#include "raster/r_BitBase.h"
#include "raster/r_ecw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

std::string lowerText(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The extension of a name after its last ".", lower case, without the dot.
std::string extOf(const std::string& name) {
    const std::string ext = std::filesystem::path(name).extension().string();
    return lowerText(ext.empty() ? ext : ext.substr(1));
}

// Whether a folder of this type can be read here: JPEG 2000 and ECW need their reader.
bool readable(int32_t type) {
    return type != 14 || r_ecw::ecwValid();
}

// Stops the wait window at the end of a scope.
struct TwaitEnd {
    TwaitEnd() = default;
    ~TwaitEnd() { r_wait2::waitHide(); }
    TwaitEnd(const TwaitEnd&) = delete;
    TwaitEnd& operator=(const TwaitEnd&) = delete;
};

} // namespace

TimageDir::TimageDir(const std::string& folder, const std::string& extension, bool withSubFolders) {
    refresh(folder, extension, withSubFolders);
}

// Each line reads name=x,y,x,y with two opposite corners, such as "a.tif=10,20,30,40". The first
// name decides the file type for the whole list, and an unreadable type leaves it empty.
TimageDir::TimageDir(const std::string& folder, const std::vector<std::string>& lines)
    : fdir(folder) {
    if (lines.empty())
        return;
    const std::string first = lines.front().substr(0, lines.front().find('='));
    fileType = r_BitBase::getfiletype(first);
    if (!readable(fileType))
        return;
    files.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        double v[4] = {0, 0, 0, 0};
        std::size_t at = eq + 1;
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            // The first three numbers must end at a comma, the fourth runs to the end of the line.
            // A missing comma drops the whole line.
            const std::size_t comma = i < 3 ? line.find(',', at) : line.size();
            if (comma == std::string::npos) {
                ok = false;
                break;
            }
            // An infinite or NaN bound would spoil the common extent and each later search, so the
            // line is dropped.
            ok = Tos::StrToDoubleUK(std::string_view(line).substr(at, comma - at), v[i]) &&
                 std::isfinite(v[i]);
            at = comma + 1;
        }
        // The corners may come in either order; sorting them gives x1 <= x2 and y1 <= y2, which
        // find relies on.
        if (ok)
            addTile(line.substr(0, eq), std::min(v[0], v[2]), std::min(v[1], v[3]),
                    std::max(v[0], v[2]), std::max(v[1], v[3]));
    }
}

TimageDir::~TimageDir() {
    // The images of tiles still in view would otherwise stay listed with no one to free them.
    // The owner's objects on the tiles go with the tiles.
    clearUseage();
}

// Adding may move the tiles in memory, so no pointer to a tile may be held across this call.
void TimageDir::addTile(std::string fileName, double tx1, double ty1, double tx2, double ty2) {
    TtileLite t;
    t.fileName = std::move(fileName);
    t.x1 = tx1;
    t.y1 = ty1;
    t.x2 = tx2;
    t.y2 = ty2;
    // The first tile sets the extent outright. Merged with the initial zeros, a tile at x 500000
    // would stretch it back to 0.
    if (files.empty()) {
        x1 = tx1;
        y1 = ty1;
        x2 = tx2;
        y2 = ty2;
    } else {
        x1 = std::min(x1, tx1);
        y1 = std::min(y1, ty1);
        x2 = std::max(x2, tx2);
        y2 = std::max(y2, ty2);
    }
    files.push_back(std::move(t));
}

int32_t TimageDir::openReaders() const {
    return static_cast<int32_t>(std::count_if(files.begin(), files.end(),
                                              [](const TtileLite& t) { return t.ob != nullptr; }));
}

// The handlers run while the tiles still exist, so an owner can release what it hung on them.
void TimageDir::clear() {
    for (TtileLite& t : files)
        onFreeTile.raise(t);
    lastTile = nullptr;
    files.clear();
}

void TimageDir::refresh(const std::string& folder, const std::string& extension,
                        bool withSubFolders) {
    r_wait2::wait(word("utility", "loading tiles"), 0);
    // Declared right after the window is shown, so each way out of the method hides it.
    const TwaitEnd waitEnd;
    fdir = folder;
    // Both ".TIF" and "tif" are taken and become "tif", the form extOf returns.
    const std::string ext =
        lowerText(extension.empty() || extension.front() != '.' ? extension : extension.substr(1));
    fileType = r_BitBase::getfiletype("x." + ext);
    // The old list and extent go before the type is tested, so a folder of an unreadable type ends
    // up empty and not with stale tiles.
    clear();
    x1 = y1 = x2 = y2 = 0;
    if (!readable(fileType))
        return;
    std::vector<std::string> names;
    std::error_code ec;
    int64_t seen = 0;
    // Links to folders are not followed, so the walk cannot loop.
    for (std::filesystem::recursive_directory_iterator
             it(folder, std::filesystem::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end && ++seen <= maxEntries; it.increment(ec)) {
        // Has to be repeated for each entry, as the iterator's next step sets recursion back on.
        if (!withSubFolders)
            it.disable_recursion_pending();
        std::error_code fe;
        if (it->is_regular_file(fe) && extOf(it->path().string()) == ext)
            names.push_back(it->path().string());
    }
    // The walk has no fixed order; sorting makes it certain which of two overlapping tiles find
    // returns.
    std::sort(names.begin(), names.end());
    (void)theImageMan();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Progress in percent: the third of 8 names shows 2 * 100 / 8 = 25.
        r_wait2::wait(static_cast<int32_t>(i * 100 / names.size()));
        double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0, mp = 0;
        if (!imageMan->getbounds(names[i], tx1, ty1, tx2, ty2, mp)) {
            r_base::log("image folder: no georeference in " + names[i]);
            continue;
        }
        // Overwritten by each tile, so fmp ends as the pixel size of the last one with a
        // georeference.
        fmp = mp;
        addTile(names[i], tx1, ty1, tx2, ty2);
    }
}

// The edges belong to the tile, so a point on a shared edge goes to the tile that comes first in
// the list. Without a match, or with a NaN coordinate, the answer is -1.
int32_t TimageDir::find(double x, double y) const {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TtileLite& t = files[i];
        if (t.x1 <= x && x <= t.x2 && t.y1 <= y && y <= t.y2)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TimageDir::colour(double x, double y) {
    TtileLite* tile = lastTile;
    // Neighbouring points mostly fall on the same tile, so the last one is tried before the whole
    // list is searched. Where tiles overlap, the last one is kept even if find would name an
    // earlier one.
    if (!tile || !(tile->x1 <= x && x <= tile->x2 && tile->y1 <= y && y <= tile->y2)) {
        const int32_t i = find(x, y);
        tile = i < 0 ? nullptr : &files[static_cast<std::size_t>(i)];
    }
    lastTile = tile;
    // The image stays attached to the tile, so later points on it do not ask the manager again.
    if (tile && !tile->imageOb) {
        tile->imageOb = theImageMan().getItem(theImageMan().add(tile->fileName));
    }
    return 0xFFFFFF;
}

// Tiles without an image are passed over, and the tiles themselves stay in the list.
void TimageDir::clearUseage() {
    for (TtileLite& t : files)
        if (t.imageOb && imageMan)
            imageMan->Delete(t.imageOb);
    lastTile = nullptr;
}

} // namespace qv
