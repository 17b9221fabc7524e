/*
 * Loads a symbol file in two stages. setfname reads the header and the whole entry table and
 * remembers the file name; getsymbol opens that file again to fetch one picture, so setfname must
 * come first and the file must still be there unchanged. The vectors of entries and names are
 * filled in step, so one index serves both, and the entry count kept beside them is their common
 * length.
 */
#include "symbols/TsymbSet.h"

#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

namespace qv {

namespace {

// The first four count from the start of the file, the last from the start of an entry. A string's
// field ends where the next field starts, so countOffset is also the end limit of the set name.
constexpr int64_t nameOffset = 8;
constexpr int64_t countOffset = 54;
constexpr int64_t dateOffset = 58;
constexpr int64_t creatorOffset = 66;
constexpr int64_t entryNameOffset = 20;

// Built from the top byte down, so the host's byte order does not matter. The cast stops a char
// above 127 from spreading its sign into the higher bits. The caller must make sure that at + 3
// lies inside b.
uint32_t u32At(const std::string& b, int64_t at) {
    uint32_t v = 0;
    for (int64_t k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<uint8_t>(b[static_cast<std::size_t>(at + k)]);
    return v;
}
int32_t i32At(const std::string& b, int64_t at) {
    return static_cast<int32_t>(u32At(b, at));
}
// A length byte and its characters, cut to the room up to `end`.
std::string shortString(const std::string& b, int64_t at, int64_t end) {
    // A length byte of 200 in the set name is cut to 54 - 8 - 1 = 45.
    const int64_t n =
        std::min<int64_t>(static_cast<uint8_t>(b[static_cast<std::size_t>(at)]), end - at - 1);
    return b.substr(static_cast<std::size_t>(at + 1),
                    static_cast<std::size_t>(std::max<int64_t>(n, 0)));
}

// Now as days from 30 December 1899, local time.
double nowAsDays() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // 25569 is 1 January 1970 in this count of days. The zone offset is added before dividing, so
    // local noon on that day gives 25569.5.
    return static_cast<double>(t + local.tm_gmtoff) / 86400.0 + 25569.0;
}

// The size of an open stream's file, or -1.
int64_t streamSize(std::ifstream& in) {
    // Goes back to the start afterwards, because setfname reads the header straight after this
    // call.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

} // namespace

TsymbSet::TsymbSet() = default;
TsymbSet::~TsymbSet() = default;

void TsymbSet::newSet() {
    std::random_device seed;
    plat::TDelphiRandom rnd(seed());
    ID = static_cast<uint32_t>(rnd.nextInt(9999999));
    name = "unnamed";
    creator = "Quorvane";
    date = nowAsDays();
    entries = 0;
}

void TsymbSet::setfname(const std::string& filename) {
    // The old set is dropped before the new file is looked at, so a failed load cannot show old
    // symbols under the new name.
    list.clear();
    names.clear();
    entries = 0;
    ID = 0;
    name.clear();
    creator.clear();
    date = 0;
    meta.clear();
    fname = filename;
    std::error_code ec;
    if (!std::filesystem::exists(filename, ec)) {
        newSet();
        return;
    }
    std::ifstream in(filename, std::ios::binary);
    const int64_t fileSize = in ? streamSize(in) : -1;
    if (fileSize < 0 || std::filesystem::is_directory(filename, ec)) {
        r_base::yo(filename + " cannot be read");
        return;
    }
    // The buffer has its full 150 bytes even for a tiny file, so the signature can be read from
    // it. The signature is tested before the length: a short foreign file is reported as no symbol
    // file, not as a damaged one.
    std::string head(static_cast<std::size_t>(tableOffset), '\0');
    in.read(head.data(), static_cast<std::streamsize>(std::min(fileSize, tableOffset)));
    if (fileSize < 4 || u32At(head, 0) != signature) {
        r_base::yo(filename + " is not a valid Quorvane symbol file");
        return;
    }
    if (fileSize < tableOffset) {
        r_base::yo(filename + " is damaged: its header is cut short");
        return;
    }
    ID = u32At(head, 4);
    name = shortString(head, nameOffset, countOffset);
    const int32_t count = i32At(head, countOffset);
    std::memcpy(&date, head.data() + dateOffset, sizeof date);
    creator = shortString(head, creatorOffset, tableOffset);

    // A table that runs past the end of the file is refused before anything of it is read:
    // what lies past a sound table is picture data, not entries.
    const int64_t usable = std::max<int64_t>(count, 0);
    // Only whole entries count: a file of 420 bytes has room for 270 / 50 = 5, so a stated count
    // of 6 is refused.
    const int64_t fit = (fileSize - tableOffset) / entryBytes;
    if (usable > fit) {
        r_base::yo(filename + " is damaged: it states " + std::to_string(count) +
                   " symbols but holds room for " + std::to_string(fit));
        return;
    }
    std::string table(static_cast<std::size_t>(usable * entryBytes), '\0');
    in.read(table.data(), static_cast<std::streamsize>(table.size()));
    if (in.gcount() != static_cast<std::streamsize>(table.size())) {
        r_base::yo(filename + " cannot be read to its end");
        return;
    }
    for (int64_t i = 0; i < usable; ++i) {
        const int64_t at = i * entryBytes;
        Entry e;
        e.size = i32At(table, at);
        // Empty entries are skipped, which closes the gaps: with sizes 10, 0 and 20 the third
        // table entry gets index 1.
        if (e.size <= 0)
            continue;
        e.position = i32At(table, at + 4);
        e.third = i32At(table, at + 8);
        e.code = i32At(table, at + 12);
        e.fifth = i32At(table, at + 16);
        list.push_back(e);
        names.push_back(shortString(table, at + entryNameOffset, at + entryBytes));
    }
    entries = static_cast<int32_t>(list.size());
}

const plat::gfx::Metafile* TsymbSet::getsymbol(int32_t index) {
    if (index < 0 || index >= entries)
        return nullptr;
    const Entry& e = list[static_cast<std::size_t>(index)];
    meta.clear();
    mem.clear();
    std::ifstream in(fname, std::ios::binary);
    if (!in)
        return nullptr;
    // The absolute value of -2^31 only exists in 64 bits.
    const int64_t position = std::abs(static_cast<int64_t>(e.position));
    const int64_t fileSize = streamSize(in);
    // Comparing with the difference avoids a sum that could exceed the file. In a file of 1000
    // bytes, data at 900 may have 100 bytes but not 101. A failed size of -1 is refused too, as
    // position is at least 0.
    if (e.size <= 0 || position > fileSize || e.size > fileSize - position)
        return nullptr;
    mem.resize(static_cast<std::size_t>(e.size));
    in.seekg(static_cast<std::streamoff>(position));
    in.read(mem.data(), static_cast<std::streamsize>(mem.size()));
    if (in.gcount() != static_cast<std::streamsize>(mem.size()) || !meta.loadFromBytes(mem)) {
        mem.clear();
        meta.clear();
        return nullptr;
    }
    return &meta;
}

const plat::gfx::EmfRect& TsymbSet::getbounds(const plat::gfx::Metafile& picture) {
    // The result refers to this one stored header, so the next call overwrites the bounds returned
    // before.
    emh = picture.header();
    return emh.bounds;
}

} // namespace qv
