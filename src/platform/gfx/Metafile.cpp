/*
 * Keeps one picture as EMF bytes with its parsed header, and loads, saves and measures it.
 * loadFromBytes picks the format from the first 32 bits; Windows metafiles go through wmfToEmf, so
 * both ways end in readEmfHeader. The members are assigned only after the last step that can fail,
 * which is what keeps the old picture on failure.
 */
#include "platform/gfx/Metafile.h"

#include "platform/sys/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace qv::plat::gfx {
namespace {

// Subtracts in 64 bits, so a hostile frame cannot overflow: 2147483647 minus -1 gives 2147483648,
// which is clamped to 2147483647.
int32_t clampDiff(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{a} - b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

bool Metafile::loadFromBytes(std::string_view bytes, std::string* error) {
    LeReader r(bytes);
    const uint32_t first = r.u32();
    // This test must come first: EMR_HEADER is 1, so its low 16 bits would also pass as a Windows
    // metafile of type 1. Such a file starts with its header size in the upper half, for example
    // 0x00090001.
    if (r.ok() && first == EMR_HEADER)
        return loadEmf(bytes, error);
    if (r.ok() && (first == kWmfPlaceableKey || (first & 0xFFFF) == 1 || (first & 0xFFFF) == 2))
        return loadWmf(bytes, error);
    if (error)
        *error = bytes.empty() ? "no data" : "neither an enhanced nor a Windows metafile";
    return false;
}

bool Metafile::loadEmf(std::string_view bytes, std::string* error) {
    EmfHeader h;
    if (!readEmfHeader(bytes, h, error))
        return false;
    bytes_.assign(bytes);
    header_ = h;
    fromWmf_ = false;
    wmfDropped_ = 0;
    return true;
}

bool Metafile::loadWmf(std::string_view bytes, std::string* error) {
    std::string emf;
    uint64_t dropped = 0;
    if (!wmfToEmf(bytes, emf, error, &dropped))
        return false;
    EmfHeader h;
    if (!readEmfHeader(emf, h, error))
        return false;
    bytes_ = std::move(emf);
    header_ = h;
    fromWmf_ = true;
    wmfDropped_ = dropped;
    return true;
}

bool Metafile::loadFromFile(const std::string& path, std::string* error) {
    int err = 0;
    const std::optional<std::string> data = readWholeFile(path, err);
    if (!data) {
        if (error)
            *error = path + ": " + std::strerror(err);
        return false;
    }
    // Collected locally so that the path can be put in front of the reason.
    std::string why;
    if (!loadFromBytes(*data, &why)) {
        if (error)
            *error = path + ": " + why;
        return false;
    }
    return true;
}

bool Metafile::saveToFile(const std::string& path, std::string* error) const {
    if (bytes_.empty()) {
        if (error)
            *error = path + ": the picture is empty";
        return false;
    }
    return writeFileAtomic(path, bytes_, error);
}

void Metafile::clear() {
    bytes_.clear();
    header_ = EmfHeader{};
    fromWmf_ = false;
    wmfDropped_ = 0;
}

int32_t Metafile::mmWidth() const {
    if (bytes_.empty())
        return 0;
    return clampDiff(header_.frame.right, header_.frame.left);
}

int32_t Metafile::mmHeight() const {
    if (bytes_.empty())
        return 0;
    return clampDiff(header_.frame.bottom, header_.frame.top);
}

} // namespace qv::plat::gfx
