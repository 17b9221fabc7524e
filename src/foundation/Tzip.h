#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}

// A zip archive that cannot be written, or a gzip file that cannot be read.
class EZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How much one extraction may write. An entry may unpack to no more than `maxEntryBytes` and all
// entries together to no more than `maxTotalBytes`; beyond `ratioFloor` bytes, an entry may also
// unpack to no more than `maxRatio` times its packed size, and the whole archive to no more than
// `maxRatio` times the archive file's size. Real data packs by tens at most; an archive made to
// fill a disk packs by a thousand.
struct TunzipLimits {
    uint64_t maxEntryBytes = uint64_t{4} << 30;
    uint64_t maxTotalBytes = uint64_t{16} << 30;
    uint64_t maxRatio = 100;
    uint64_t ratioFloor = uint64_t{16} << 20;
};

// Collects file names and writes them into a new zip archive (Deflate, "/" between folders, the
// UTF-8 flag on names that are not plain ASCII), and extracts archives into a folder.
class Tzip : public plat::TObject {
public:
    QV_CLASS_NAMES(Tzip, "r_base")

    Tzip();
    ~Tzip() override;
    Tzip(const Tzip&) = delete;
    Tzip& operator=(const Tzip&) = delete;

    // The files to zip: a file name, optionally followed by "|" and the entry's name inside the
    // archive.
    std::unique_ptr<plat::TStringList> list;
    // Each file is copied to a temporary file first and the copy is zipped (under the original
    // file's name); the copies are deleted afterwards. Needs the services object.
    bool useTempfiles = false;

    void add(const std::string& fileName);
    void add(const std::string& fileName, const std::string& nameInArchive);
    // zipList of the list into `target`, then clears the list.
    void zip(const std::string& target);
    // A new archive at `target` (replacing any file of that name once it is complete) with the
    // files of `files` in their order; an entry without a given name takes the file's name
    // without its folder. Raises EZipError for a missing file or a target that cannot be written;
    // the old target then stays as it was.
    void zipList(const plat::TStringList& files, const std::string& target);
    // A new archive at `target` holding the one file under its own name.
    void zipFile(const std::string& source, const std::string& target);
    // Bounds of unzip.
    TunzipLimits limits;
    // Why the last unzip was refused as a whole (a limit or the free space), for a message that
    // names the archive; empty when it was not.
    std::string lasterror;

    // Extracts every entry into the existing folder `folder`, replacing files of the same names.
    // Entries whose names climb out of the folder ("../", absolute names, drive letters) and
    // symbolic links are skipped and logged, as are entries that fail; nothing is ever written
    // outside the folder. An archive whose declared sizes pass `limits` or would not fit in the
    // free space of the folder's file system is refused as a whole before anything is written;
    // the limits are checked again as the bytes are written, and the first entry that passes one
    // ends the extraction there (its part-written file removed). Either way `lasterror` says why.
    // True only when every entry was extracted.
    [[nodiscard]] bool unzip(const std::string& zipFile, const std::string& folder);
};

} // namespace qv
