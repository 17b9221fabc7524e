#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::gfx {

class DC;
class Metafile;

// What playing a metafile did: how many records were read and played, which were left out and
// why, and whether the stream was read to its end.
struct PlayReport {
    // The most reasons kept in `notes`; later ones are only counted.
    static constexpr std::size_t kMaxNotes = 32;

    uint64_t records = 0;
    uint64_t played = 0;
    // Records left out: unknown or unsupported types, records too short for their fields,
    // object indexes outside the handle table, bitmaps that cannot be decoded.
    uint64_t skipped = 0;
    // Comments (EMR_GDICOMMENT) are skipped by design and counted here, not above.
    uint64_t comments = 0;
    // Skipped records by type; types above 255 are counted under 0xFFFFFFFF.
    std::map<uint32_t, uint64_t> skippedTypes;
    // The first kMaxNotes reasons for skipped records, in order, with the record's offset.
    std::vector<std::string> notes;
    uint64_t moreNotes = 0;
    // True when the records ran to EMR_EOF (or to the end of the bytes) with no fault in the
    // record structure; false when the stream had to be cut off, `stop` then says where and why.
    bool complete = false;
    std::string stop;

    // One line for a log: the counts and the first reasons.
    [[nodiscard]] std::string summary() const;
};

// Plays a metafile into a DC with PlayEnhMetaFile's semantics: the picture's frame (0.01 mm,
// through the reference device's pixels per millimetre) is mapped onto `rect` (logical units
// of the DC), and every record's logical coordinates go through the metafile's own world
// transform and page mapping (map mode, window and viewport origins and extents) before that.
// The DC's state is saved first and restored afterwards; clipping by the metafile only ever
// narrows the clip region the DC had.
//
// Where the whole mapping is a whole-pixel translation and the metafile sets no world
// transform, the records are drawn in GM_COMPATIBLE, so the picture comes out pixel for pixel
// as the same calls made directly; otherwise they are drawn in GM_ADVANCED through the combined
// transform (rectangles and ellipses then keep their right and bottom edges, as GDI draws them
// under a world transform).
//
// Every record is checked against its declared size and the bytes left before any field is
// read; a size below 8 or past the end stops the play. Object indexes are checked against the
// header's handle table; SaveDC nests at most kMaxSaveDepth deep; bitmaps are decoded only from
// bytes inside their record. Shapes reaching beyond a million device pixels, pens wider than
// 65536 device pixels and maps that stretch one axis 10000 times over the other are refused, so
// that no record costs time out of proportion to the page. Memory stays bounded whatever the
// number of records: records are played as they are read.
//
// Answers false when the bytes do not start with a valid EMF header (nothing is drawn), true
// otherwise; the report tells whether the play was complete.
inline constexpr int kMaxSaveDepth = 1024;
bool playMetafile(DC& dc, const Metafile& mf, const TRect& rect, PlayReport* report = nullptr);
bool playEmf(DC& dc, std::string_view emf, const TRect& rect, PlayReport* report = nullptr);

} // namespace qv::plat::gfx
