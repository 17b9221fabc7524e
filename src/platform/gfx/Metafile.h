#pragma once

#include "platform/gfx/EmfRecords.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::plat::gfx {

// A picture held as an enhanced metafile: the bytes of an EMF file and its header.
//
// Loading takes an EMF file as it is, or a Windows metafile (with or without the 22-byte
// placeable header), which is turned into EMF records first (see loadWmf), so that the player
// reads one record stream. The EMF bytes of a file loaded as EMF are kept unchanged: saving it
// again writes the same bytes. Only the header is checked at load time; the records are checked
// one by one when the picture is played, and what cannot be played is reported then.
//
// A converted Windows metafile gets a reference device of 96 pixels per inch. Its frame comes
// from the placeable header's box and units per inch; without a placeable header, from the
// first window origin and extent records (logical units taken as pixels at 96 per inch), or,
// when there are none, from the box of the coordinates its drawing records use.
class Metafile {
public:
    Metafile() = default;

    // Loads EMF or WMF bytes. On failure answers false, keeps the picture as it was and, when
    // `error` is given, says why.
    [[nodiscard]] bool loadFromBytes(std::string_view bytes, std::string* error = nullptr);
    [[nodiscard]] bool loadFromFile(const std::string& path, std::string* error = nullptr);
    // The EMF bytes (empty for an empty picture).
    [[nodiscard]] const std::string& emfBytes() const { return bytes_; }
    // Writes the EMF bytes atomically; an empty picture is refused and the old file stays.
    [[nodiscard]] bool saveToFile(const std::string& path, std::string* error = nullptr) const;

    [[nodiscard]] bool empty() const { return bytes_.empty(); }
    void clear();
    [[nodiscard]] const EmfHeader& header() const { return header_; }
    // Whether the picture was read from a Windows metafile, and how many of its records were
    // left out then (records with no EMF counterpart here, or malformed).
    [[nodiscard]] bool fromWmf() const { return fromWmf_; }
    [[nodiscard]] uint64_t wmfRecordsLeftOut() const { return wmfDropped_; }
    // The frame's width and height in 0.01 mm (right - left, bottom - top).
    [[nodiscard]] int32_t mmWidth() const;
    [[nodiscard]] int32_t mmHeight() const;

private:
    [[nodiscard]] bool loadEmf(std::string_view bytes, std::string* error);
    [[nodiscard]] bool loadWmf(std::string_view bytes, std::string* error);

    std::string bytes_;
    EmfHeader header_;
    bool fromWmf_ = false;
    uint64_t wmfDropped_ = 0;
};

// Turns the bytes of a Windows metafile into EMF bytes (see Metafile). False with a reason when
// the headers are not those of a Windows metafile; records that cannot be turned are left out,
// and their number is added to `dropped` when given.
[[nodiscard]] bool wmfToEmf(std::string_view wmf, std::string& emf, std::string* error = nullptr,
                            uint64_t* dropped = nullptr);

} // namespace qv::plat::gfx
