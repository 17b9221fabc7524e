/*
 * Reads and writes the georeference of classic TIFF files as a pixel size and a top-left corner.
 * getcalibration gathers the entries of the whole directory chain and then picks out the tags it
 * needs. setcalibration copies the file, appends a new first directory with the two georeference
 * tags, and redirects the header to it, so existing data keep their offsets. Both work through the
 * member file f, closing it before they return, and store the byte order in ft, which the small
 * value readers depend on.
 */
#include "raster/TgeoTiff.h"

#include "foundation/r_base.h"
#include "platform/sys/FileIO.h"
#include "raster/RasterBytes_p.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace qv {

namespace {

constexpr uint16_t kLittle = 0x4949;
constexpr uint16_t kBig = 0x4D4D;
// GeoTIFF's ModelPixelScaleTag and ModelTiepointTag, the two tags that setcalibration replaces.
constexpr uint16_t kPixelScale = 33550;
constexpr uint16_t kTiepoint = 33922;

// A negative `at` writes at the descriptor's position and moves it; otherwise pwrite patches the
// given offset and leaves the position alone. Short writes go on from where they stopped, and a
// write of 0 bytes counts as failure, which keeps the loop finite.
bool writeAll(int fd, const void* data, int64_t count, int64_t at = -1) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (int64_t done = 0; done < count;) {
        const auto n = static_cast<std::size_t>(count - done);
        const ssize_t k = at < 0 ? ::write(fd, p + done, n)
                                 : ::pwrite(fd, p + done, n, static_cast<off_t>(at + done));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        done += k;
    }
    return true;
}

} // namespace

uint8_t TgeoTiff::getByte() {
    uint8_t b = 0;
    // A failed read gives 0, which the caller cannot tell from a zero byte.
    return f.FileRead(&b, 1) == 1 ? b : 0;
}

uint16_t TgeoTiff::getWord() {
    uint8_t b[2];
    // Without a known byte order nothing is read and the file position stays; ft is set once a
    // header has been read.
    if ((ft != kLittle && ft != kBig) || f.FileRead(b, 2) != 2)
        return 0;
    return raster_p::get16(b, ft == kBig);
}

uint32_t TgeoTiff::getLongInt() {
    uint8_t b[4];
    if ((ft != kLittle && ft != kBig) || f.FileRead(b, 4) != 4)
        return 0;
    return raster_p::get32(b, ft == kBig);
}

double TgeoTiff::getDouble() {
    uint8_t b[8];
    if ((ft != kLittle && ft != kBig) || f.FileRead(b, 8) != 8)
        return 0;
    uint64_t bits = 0;
    // Puts the lowest byte first whatever the file's order: in a big-endian file b[7] goes to bits
    // 0 to 7 and b[0] to bits 56 to 63.
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(b[ft == kBig ? 7 - i : i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

// Success depends on a valid pixel scale alone; with no usable tie point the corner is worked out
// from 0, 0.
bool TgeoTiff::getcalibration(const std::string& filename, double& mp, double& x1, double& y2) {
    imageDescription.clear();
    mp = 1;
    x1 = 0;
    y2 = 0;
    tags.clear();
    if (!f.fileOpen(filename))
        return false;
    const raster_p::TbyteSource src(f);
    raster_p::TtiffReader tiff(src);
    if (!tiff.readHeader()) {
        f.FileClose();
        return false;
    }
    ft = tiff.orderWord();
    ifd = tiff.firstDirectory();
    // The raw entries, for reading their values; `tags` holds the same entries as the design
    // keeps them.
    std::vector<raster_p::TtiffEntry> entries;
    // The image's size is its first directory's: later ones hold further pages or overviews.
    std::size_t firstEntries = 0;
    tiff.forEachDirectory([&](uint32_t at, const std::vector<raster_p::TtiffEntry>& dir) {
        // The walk starts at the first directory, so its entries fill the indexes below
        // firstEntries in `entries`.
        if (at == ifd)
            firstEntries = dir.size();
        for (const raster_p::TtiffEntry& e : dir) {
            entries.push_back(e);
            tagField t{.code = e.tag, .dataType = e.type, .fieldLength = e.count};
            uint32_t v = 0;
            const int64_t bytes = raster_p::TtiffReader::typeSize(e.type) * e.count;
            // A short value must be read by its type: in a big-endian file 5 is stored as 00 05 00
            // 00, which read as four bytes would be 327680. Other types, and values that lie
            // elsewhere, keep the raw four bytes, an offset in the latter case.
            if (bytes > 0 && bytes <= 4 && (e.type == 3 || e.type == 4) && tiff.integer(e, 0, v))
                t.DataField = v;
            else
                t.DataField = raster_p::get32(e.raw, tiff.bigEndian());
            tags.push_back(t);
        }
    });

    bool found = false;
    raster_p::TtiffGeo keys;
    width = 0;
    height = 0;
    // Width and height are limited to the first directory, but the scale and tie point are taken
    // from any directory, and the last valid one wins. That also finds tags in a directory of
    // their own further down the chain.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const raster_p::TtiffEntry& e = entries[i];
        uint32_t v = 0;
        switch (e.tag) {
        case 256:
            // Capped before the cast, since a count above INT32_MAX would turn negative.
            if (i < firstEntries && tiff.integer(e, 0, v))
                width = static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX));
            break;
        case 257:
            if (i < firstEntries && tiff.integer(e, 0, v))
                height = static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX));
            break;
        case 270:
            (void)tiff.text(e, imageDescription);
            break;
        case kPixelScale: {
            double scale = 0;
            if (tiff.real(e, 0, scale) && std::isfinite(scale) && scale > 0) {
                mp = scale;
                found = true;
            }
            break;
        }
        case kTiepoint: {
            // Holds I, J, K, X and Y; Z is not needed. The corner uses the mp known so far, which
            // works because TIFF sorts entries by tag and the scale's number is the lower one. A
            // tie of (10, 20) to (500000, 200000) at mp 2 gives x1 499980 and y2 200040.
            double t[5] = {0, 0, 0, 0, 0};
            if (e.count >= 6 && tiff.reals(e, t, 5) && std::isfinite(t[3] - t[0] * mp) &&
                std::isfinite(t[4] + t[1] * mp)) {
                x1 = t[3] - t[0] * mp;
                y2 = t[4] + t[1] * mp;
            }
            break;
        }
        case 34735:
            raster_p::readGeoKeys(tiff, e, keys);
            break;
        default:
            break;
        }
    }
    // Not earlier: the entries hold offsets, and the loop above still reads their values through
    // f.
    f.FileClose();
    tags.clear();
    if (!found)
        return false;
    // Done after the loop, so the shift is applied once, to the final corner: at mp 2 it moves 1
    // left and 1 up.
    if (keys.pixelIsPoint) {
        // The tie point names the centre of its pixel.
        x1 -= mp / 2;
        y2 += mp / 2;
    }
    x2 = x1 + width * mp;
    y1 = y2 - height * mp;
    return true;
}

bool TgeoTiff::setcalibration(const std::string& filename, double mp, double x1, double y2) {
    if (!(mp > 0) || !std::isfinite(mp) || !std::isfinite(x1) || !std::isfinite(y2))
        return false;
    if (!f.fileOpen(filename))
        return false;
    const raster_p::TbyteSource src(f);
    raster_p::TtiffReader tiff(src);
    std::vector<raster_p::TtiffEntry> entries;
    uint32_t next = 0;
    // All reading and checking happens before the output is opened, so a refused file is left as
    // it was.
    if (!tiff.readHeader() || !tiff.readDirectory(tiff.firstDirectory(), entries, next)) {
        f.FileClose();
        r_base::log("** TgeoTiff.setcalibration: not a TIFF with a readable directory: " +
                    filename);
        return false;
    }
    const bool big = tiff.bigEndian();
    ft = tiff.orderWord();
    // The directories after the first, without those of the two tags alone that older versions
    // appended: readers that take every directory for an image refuse them. Each kept directory's
    // next offset is patched where it has to skip one (or ended a loop).
    struct Link {
        uint32_t at;
        // File offset of the four bytes that hold this directory's next offset.
        int64_t nextField;
        // The value found there now, compared later with the one wanted.
        uint32_t next;
    };
    std::vector<Link> kept;
    int visited = 0;
    tiff.forEachDirectory([&](uint32_t at, const std::vector<raster_p::TtiffEntry>& dir) {
        // The first directory is skipped because a rebuilt one takes its place.
        if (visited++ == 0)
            return;
        // all_of answers true for no entries, so the empty test is what keeps an empty directory
        // from being dropped.
        const bool tagsOnly =
            !dir.empty() && std::all_of(dir.begin(), dir.end(), [](const raster_p::TtiffEntry& e) {
                return e.tag == kPixelScale || e.tag == kTiepoint;
            });
        // The next offset follows the 2-byte count and the entries: a directory at 1000 with 10
        // entries has it at 1122.
        Link link{at, at + 2 + 12 * static_cast<int64_t>(dir.size()), 0};
        if (!tagsOnly && tiff.endian().u32(link.nextField, link.next))
            kept.push_back(link);
    });
    next = kept.empty() ? 0 : kept.front().at;
    // Old copies go first, so that each of the two tags stands once in the new directory.
    std::erase_if(entries, [](const raster_p::TtiffEntry& e) {
        return e.tag == kPixelScale || e.tag == kTiepoint;
    });

    // The new directory at the end of the file, on a word boundary, then its two value arrays.
    const int64_t size = src.size();
    // A size of 1001 gets one zero byte, and the directory starts at 1002.
    const int64_t pad = size % 2;
    const int64_t dirAt = size + pad;
    const auto count = static_cast<int64_t>(entries.size()) + 2;
    // Count, entries and next offset come before the values: with dirAt 1002 and 12 entries,
    // scaleAt is 1152, tieAt 1176 and end 1224.
    const int64_t scaleAt = dirAt + 2 + 12 * count + 4;
    const int64_t tieAt = scaleAt + 3 * 8;
    const int64_t end = tieAt + 6 * 8;
    // The entry count is a 16-bit field and offsets are 32-bit, so a larger result cannot be
    // stored.
    if (count > 0xFFFF || end > 0xFFFFFFFFLL) {
        f.FileClose();
        return false;
    }
    // Field type 12 is DOUBLE. Three or six of them do not fit into the entry's four bytes, so
    // those hold the offset.
    const auto entry = [&](uint16_t tag, uint32_t values, int64_t at) {
        raster_p::TtiffEntry e{.tag = tag, .type = 12, .count = values};
        raster_p::put32(e.raw, static_cast<uint32_t>(at), big);
        return e;
    };
    entries.push_back(entry(kPixelScale, 3, scaleAt));
    entries.push_back(entry(kTiepoint, 6, tieAt));
    // TIFF requires entries in ascending tag order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.tag < b.tag; });

    std::vector<uint8_t> tail(static_cast<std::size_t>(end - size), 0);
    uint8_t* p = tail.data() + pad;
    raster_p::put16(p, static_cast<uint16_t>(count), big);
    p += 2;
    for (const raster_p::TtiffEntry& e : entries) {
        raster_p::put16(p, e.tag, big);
        raster_p::put16(p + 2, e.type, big);
        raster_p::put32(p + 4, e.count, big);
        // Copied unchanged: these bytes are already in the file's order, and offsets in them still
        // hold because the old contents do not move.
        std::memcpy(p + 8, e.raw, 4);
        p += 12;
    }
    // The rest of the chain follows the new first directory.
    raster_p::put32(p, next, big);
    p += 4;
    for (double v : {mp, mp, mp, 0.0, 0.0, 0.0, x1, y2, 0.0}) {
        raster_p::putDouble(p, v, big);
        p += 8;
    }
    uint8_t header[4];
    raster_p::put32(header, static_cast<uint32_t>(dirAt), big);

    plat::AtomicFile out;
    std::vector<uint8_t> buf(1 << 20);
    bool ok = out.open(filename) && f.FileSeek(0);
    // The old file is copied whole in pieces of up to 1 MiB; a short read ends the copy as a
    // failure.
    for (int64_t done = 0; ok && done < size;) {
        const int64_t n = std::min<int64_t>(size - done, static_cast<int64_t>(buf.size()));
        ok = f.FileRead(buf.data(), n) == n && writeAll(out.fd(), buf.data(), n);
        done += n;
    }
    // The tail must follow the copy directly, as it is written at the current position. Bytes 4 to
    // 7 of the header, the first directory's offset, are then patched in place.
    ok = ok && writeAll(out.fd(), tail.data(), static_cast<int64_t>(tail.size())) &&
         writeAll(out.fd(), header, 4, 4);
    for (std::size_t i = 0; ok && i < kept.size(); ++i) {
        // Each kept directory must lead to the next kept one and the last to 0. If A led to a
        // dropped B and B to C, A is patched to C; a link that is already right is not written.
        const uint32_t want = i + 1 < kept.size() ? kept[i + 1].at : 0;
        uint8_t field[4];
        raster_p::put32(field, want, big);
        if (kept[i].next != want)
            ok = writeAll(out.fd(), field, 4, kept[i].nextField);
    }
    // Commits after all writes have succeeded; an earlier failure skips it.
    ok = ok && out.commit();
    f.FileClose();
    if (!ok)
        r_base::log("** TgeoTiff.setcalibration: cannot write " + filename + ": " +
                    std::strerror(errno));
    return ok;
}

} // namespace qv
