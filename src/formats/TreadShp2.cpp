#include "formats/TreadShp2.h"

#include "formats/r_vectors.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace {
// Files above this size are kept and drawn as large layers.
constexpr std::uintmax_t kLargeFile = 10000000;
} // namespace

TreadShp2::TreadShp2() : fg(std::make_unique<TgobArray>()) {}

TreadShp2::~TreadShp2() = default;

bool TreadShp2::setName(const std::string& name) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    flargefile = !ec && size > kLargeFile;
    std::unique_ptr<TgobArray> read = r_formats::GetVectorFile(name);
    const bool ok = read != nullptr;
    fg = ok ? std::move(read) : std::make_unique<TgobArray>();
    fname = name;
    return ok;
}

bool TreadShp2::inView(int32_t index, double x1, double y1, double x2, double y2) const {
    const Tgob* g = fg ? fg->getItem(index) : nullptr;
    if (!g)
        return false;
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    // Apart only when strictly apart on one axis; a box that is not a number meets nothing.
    return g->x1 <= x2 && x1 <= g->x2 && g->y1 <= y2 && y1 <= g->y2;
}

} // namespace qv
