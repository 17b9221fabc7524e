#pragma once

#include "platform/gfx/EmfRecords.h"
#include "platform/gfx/Metafile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// A symbol-set file of earlier versions (".syb"): a header, a table of 50-byte entries and, for
// each entry, a Windows metafile somewhere in the file. Reads the header and the table; loads the
// picture of one entry on request.
//
// Layout (little-endian): 0 signature 0xEDCFEDCF, 4 set ID, 8 set name (length byte and up to 45
// characters), 54 entry count (signed), 58 date (days from 30 December 1899), 66 creator (length
// byte and up to 83 characters), 150 + 50 x i entry i: 0 data size (signed; 0 or less is an empty
// entry), 4 data position (signed, its absolute value counts), 12 symbol code, 20 name (length
// byte and up to 29 characters).
//
// Nothing the file states is trusted: the table must lie within the file before any entry is
// read, and an entry's data must lie within the file before its buffer is allocated; an entry
// whose data lie outside the file, or are no metafile, has no picture.
class TsymbSet {
public:
    // One entry of the table as stored: size, position, the third value, code, the fifth value.
    struct Entry {
        int32_t size = 0;
        int32_t position = 0;
        int32_t third = 0;
        int32_t code = 0;
        int32_t fifth = 0;
    };

    static constexpr uint32_t signature = 0xEDCFEDCFu;
    static constexpr int64_t tableOffset = 150;
    static constexpr int64_t entryBytes = 50;

    TsymbSet();
    ~TsymbSet();
    TsymbSet(const TsymbSet&) = delete;
    TsymbSet& operator=(const TsymbSet&) = delete;

    // Reads a set from a file; a missing file gives a new empty set with a random ID. A file that
    // is not a symbol set, or whose table runs past its end, is reported to the user.
    void setfname(const std::string& filename);
    [[nodiscard]] const std::string& getfname() const { return fname; }
    // The picture of usable entry `index` (0 to entries - 1), read anew from the file; owned by
    // the set and replaced by the next call. Null for any other index, for data outside the file
    // or a picture that is not a metafile.
    [[nodiscard]] const plat::gfx::Metafile* getsymbol(int32_t index);
    // The bounds recorded in the header of the picture's enhanced form.
    const plat::gfx::EmfRect& getbounds(const plat::gfx::Metafile& picture);

    std::vector<Entry> list;
    std::vector<std::string> names;
    uint32_t ID = 0;
    int32_t entries = 0;
    std::string name;
    std::string creator;
    double date = 0;

private:
    void newSet();

    std::string mem;
    std::string fname;
    plat::gfx::EmfHeader emh;
    plat::gfx::Metafile meta;
};

} // namespace qv
