// Zip archives (libzip) and gzip files (zlib): writing archives from lists of files, extracting
// archives into a folder, and decompressing gzip text files.
//
// Archives come from outside and are untrusted. Extraction works below one open folder handle and
// opens every folder on the way without following links, so no entry name and no link already in
// the folder can lead a write outside it. Every entry is written to a temporary file in its folder
// and renamed over its name only when complete, and never holds more bytes than the archive
// declares for it; the declared sizes together must fit in the free space of the folder.
#include "foundation/Tzip.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_fileBase.h"
#include "foundation/r_fileBase_p.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/TStringList.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr std::size_t chunkSize = 65536;

void zipLog(const std::string& text) {
    r_base::log("r_base.Tzip." + text);
}

std::string errnoText() {
    return std::strerror(errno);
}

std::string zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// A descriptor closed when the scope ends.
class Tfd {
public:
    explicit Tfd(int fd = -1) : fd_(fd) {}
    ~Tfd() { reset(); }
    Tfd(Tfd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Tfd& operator=(Tfd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Tfd(const Tfd&) = delete;
    Tfd& operator=(const Tfd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // Closes now; false when the close reports an error (a write that did not reach the disk).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// An archive handle that is discarded (nothing written) unless it was closed.
struct TzipHandle {
    zip_t* z = nullptr;
    ~TzipHandle() {
        if (z)
            zip_discard(z);
    }
};

struct TzipFileHandle {
    zip_file_t* f = nullptr;
    ~TzipFileHandle() {
        if (f)
            zip_fclose(f);
    }
};

// Files deleted when the scope ends (temporary copies).
struct TtempFiles {
    std::vector<std::string> names;
    ~TtempFiles() {
        for (const std::string& n : names)
            ::unlink(n.c_str());
    }
};

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// What an extraction may write into a file system: its free space less a twentieth, so that an
// archive never fills the disk. Unlimited when the file system does not say.
uint64_t extractionBudget(const struct statvfs& v) {
    const uint64_t avail = static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
    return avail - avail / 20;
}

uint64_t budgetOfFolder(int dirfd) {
    struct statvfs v {};
    return ::fstatvfs(dirfd, &v) == 0 ? extractionBudget(v) : std::numeric_limits<uint64_t>::max();
}

uint64_t budgetOfPath(const std::string& folder) {
    struct statvfs v {};
    return ::statvfs(folder.empty() ? "." : folder.c_str(), &v) == 0
               ? extractionBudget(v)
               : std::numeric_limits<uint64_t>::max();
}

std::string trimmed(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        --b;
    return s.substr(a, b - a);
}

std::string nameWithoutFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An entry name as archives store it: "/" between folders, no leading "/".
std::string entryName(std::string name) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::size_t start = 0;
    while (start < name.size() && name[start] == '/')
        ++start;
    return name.substr(start);
}

// The folders and file name of an entry below the target folder. False for names that would
// leave it: absolute names, drive letters, ".." anywhere. Either "/" or "\" separates.
bool entryParts(const std::string& raw, std::vector<std::string>& parts, bool& isFolder) {
    parts.clear();
    std::string name = raw;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name.front() == '/')
        return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.size() >= 2 && letter(name[0]) && name[1] == ':') // a drive letter
        return false;
    isFolder = name.back() == '/';
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    // "./" names the target folder itself; a file needs a name.
    return isFolder || !parts.empty();
}

// The file type an entry made on a Unix system records (0 when it records none).
mode_t unixType(zip_t* z, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return 0;
    if (opsys != ZIP_OPSYS_UNIX && opsys != ZIP_OPSYS_OS_X)
        return 0;
    return static_cast<mode_t>((attributes >> 16) & S_IFMT);
}

// Makes and opens the first `count` folders of `parts` below `root`, never following a link.
Tfd openFolders(int root, const std::vector<std::string>& parts, std::size_t count) {
    Tfd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (std::size_t k = 0; k < count && current.get() >= 0; ++k) {
        const char* part = parts[k].c_str();
        if (::mkdirat(current.get(), part, 0777) != 0 && errno != EEXIST)
            return Tfd();
        current =
            Tfd(::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

// What one extraction may still write: bytes of the entry and of the archive as a whole.
struct TunzipBudget {
    uint64_t entryLimit = 0;
    uint64_t totalLimit = 0;
    uint64_t totalWritten = 0;
    bool exceeded = false; // a limit was passed: the extraction ends
};

// `maxRatio` times what was packed, but never less than the floor.
uint64_t ratioLimit(const TunzipLimits& limits, uint64_t packed) {
    const uint64_t ratio = std::max<uint64_t>(limits.maxRatio, 1);
    const uint64_t scaled = packed > UINT64_MAX / ratio ? UINT64_MAX : packed * ratio;
    return std::max(scaled, limits.ratioFloor);
}

std::string byteCount(uint64_t n) {
    return std::to_string(n) + " bytes";
}

// Writes one entry to a temporary file in its folder and renames it over the entry's name.
bool extractEntry(zip_t* z, zip_uint64_t index, int root, const std::vector<std::string>& parts,
                  uint64_t declared, TunzipBudget& budget, std::string& why) {
    Tfd folder = openFolders(root, parts, parts.size() - 1);
    if (folder.get() < 0) {
        why = "its folder cannot be made (" + errnoText() + ")";
        return false;
    }
    Tfd out;
    std::string temp;
    for (int k = 0; k < 1000 && out.get() < 0; ++k) {
        temp = ".qvpart-" + std::to_string(::getpid()) + "-" + std::to_string(k);
        out = Tfd(::openat(folder.get(), temp.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (out.get() < 0 && errno != EEXIST)
            break;
    }
    if (out.get() < 0) {
        why = "it cannot be created (" + errnoText() + ")";
        return false;
    }
    const auto failWith = [&](const std::string& text) {
        why = text;
        out.close();
        ::unlinkat(folder.get(), temp.c_str(), 0);
        return false;
    };
    TzipFileHandle in{zip_fopen_index(z, index, 0)};
    if (!in.f)
        return failWith(zip_strerror(z));
    std::vector<char> buffer(chunkSize);
    uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.f, buffer.data(), buffer.size());
        if (n < 0)
            return failWith(zip_file_strerror(in.f));
        if (n == 0)
            break;
        written += static_cast<uint64_t>(n);
        budget.totalWritten += static_cast<uint64_t>(n);
        if (written > budget.entryLimit) {
            budget.exceeded = true;
            return failWith("it unpacks to more than " + byteCount(budget.entryLimit));
        }
        if (budget.totalWritten > budget.totalLimit) {
            budget.exceeded = true;
            return failWith("the archive unpacks to more than " + byteCount(budget.totalLimit));
        }
        if (written > declared)
            return failWith("it holds more bytes than the archive declares");
        if (!writeAll(out.get(), buffer.data(), static_cast<std::size_t>(n)))
            return failWith("it cannot be written (" + errnoText() + ")");
    }
    if (written != declared)
        return failWith("it holds fewer bytes than the archive declares");
    if (!out.close())
        return failWith("it cannot be written (" + errnoText() + ")");
    if (::renameat(folder.get(), temp.c_str(), folder.get(), parts.back().c_str()) != 0)
        return failWith("it cannot replace what is there (" + errnoText() + ")");
    return true;
}

// Line breaks of a decompressed text file: CR LF, LF and CR all become LF, and the last line
// gets one too. A byte-order mark selects the code unit (UTF-16 in either byte order); otherwise
// the text is taken byte by byte in whatever 8-bit or UTF-8 form it has, and kept so.
class TlineBreaks {
public:
    void feed(const uint8_t* p, std::size_t n, std::string& out) {
        for (std::size_t i = 0; i < n; ++i)
            take(p[i], out);
    }
    void finish(std::string& out) {
        if (mode_ == Mode::Unknown)
            startWith(out);
        if (hasOdd_)
            out.push_back(static_cast<char>(odd_)); // a stray last byte of UTF-16 stays
        if (any_ && !endsWithBreak_)
            emitBreak(out);
    }

private:
    enum class Mode { Unknown, Bytes, Utf16LE, Utf16BE };

    void take(uint8_t b, std::string& out) {
        if (mode_ == Mode::Unknown) {
            head_.push_back(static_cast<char>(b));
            if (head_.size() == 3)
                startWith(out);
            return;
        }
        if (mode_ == Mode::Bytes) {
            unit(b, out);
            return;
        }
        if (!hasOdd_) {
            odd_ = b;
            hasOdd_ = true;
            return;
        }
        hasOdd_ = false;
        const uint32_t u = mode_ == Mode::Utf16LE ? (static_cast<uint32_t>(b) << 8) | odd_
                                                  : (static_cast<uint32_t>(odd_) << 8) | b;
        unit(u, out);
    }

    // Decides the mode from the first bytes, writes the byte-order mark through and feeds the
    // rest of the head.
    void startWith(std::string& out) {
        const std::string head = std::move(head_);
        std::size_t skip = 0;
        if (head.size() >= 3 && head.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            mode_ = Mode::Bytes;
            skip = 3;
        } else if (head.size() >= 2 && head.compare(0, 2, "\xFF\xFE") == 0) {
            mode_ = Mode::Utf16LE;
            skip = 2;
        } else if (head.size() >= 2 && head.compare(0, 2, "\xFE\xFF") == 0) {
            mode_ = Mode::Utf16BE;
            skip = 2;
        } else {
            mode_ = Mode::Bytes;
        }
        out.append(head, 0, skip);
        for (std::size_t i = skip; i < head.size(); ++i)
            take(static_cast<uint8_t>(head[i]), out);
    }

    void unit(uint32_t u, std::string& out) {
        any_ = true;
        if (u == '\r') {
            emitBreak(out);
            afterCR_ = true;
            endsWithBreak_ = true;
            return;
        }
        if (u == '\n') {
            if (!afterCR_)
                emitBreak(out);
            afterCR_ = false;
            endsWithBreak_ = true;
            return;
        }
        afterCR_ = false;
        endsWithBreak_ = false;
        emit(u, out);
    }

    void emit(uint32_t u, std::string& out) const {
        if (mode_ == Mode::Utf16LE) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        } else if (mode_ == Mode::Utf16BE) {
            out.push_back(static_cast<char>(u >> 8));
            out.push_back(static_cast<char>(u & 0xFF));
        } else {
            out.push_back(static_cast<char>(u));
        }
    }
    void emitBreak(std::string& out) const { emit('\n', out); }

    Mode mode_ = Mode::Unknown;
    std::string head_;
    uint8_t odd_ = 0;
    bool hasOdd_ = false;
    bool afterCR_ = false;
    bool any_ = false;
    bool endsWithBreak_ = false;
};

// The output of UnzipGZ: a temporary file beside the target, renamed over it by commit().
class TtempOutput {
public:
    explicit TtempOutput(const std::string& target) : target_(target) {
        if (!file_.open(target))
            throw EZipError("cannot create " + target + ": " + errnoText());
    }
    TtempOutput(const TtempOutput&) = delete;
    TtempOutput& operator=(const TtempOutput&) = delete;

    void write(const std::string& bytes) {
        if (!writeAll(file_.fd(), bytes.data(), bytes.size()))
            throw EZipError("cannot write " + target_ + ": " + errnoText());
    }
    void commit() {
        if (!file_.commit())
            throw EZipError("cannot write " + target_ + ": " + errnoText());
    }

private:
    std::string target_;
    plat::AtomicFile file_;
};

struct TinflateStream {
    z_stream zs{};
    bool ready = false;
    ~TinflateStream() {
        if (ready)
            inflateEnd(&zs);
    }
};

// An archive with no entries: the end-of-central-directory record alone.
const std::string emptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

} // namespace

// ---- Tzip ----

Tzip::Tzip() : list(std::make_unique<plat::TStringList>()) {}

Tzip::~Tzip() = default;

void Tzip::add(const std::string& fileName) {
    list->add(fileName);
}

void Tzip::add(const std::string& fileName, const std::string& nameInArchive) {
    list->add(fileName + "|" + nameInArchive);
}

void Tzip::zip(const std::string& target) {
    zipList(*list, target);
    list->clear();
}

void Tzip::zipFile(const std::string& source, const std::string& target) {
    plat::TStringList one;
    one.add(source);
    zipList(one, target);
}

void Tzip::zipList(const plat::TStringList& files, const std::string& target) {
    struct Tentry {
        std::string file; // what is read: the file itself or its temporary copy
        std::string name; // the entry's name inside the archive
    };
    // Declared before the archive, so that the copies outlive the archive's close, which reads
    // them.
    TtempFiles copies;
    std::vector<Tentry> entries;
    // A read-only file is not replaced, whatever the privileges of the process.
    if (r_fileBase::detail::isReadOnly(target))
        throw EZipError("cannot write " + target + ": the file is read-only");
    for (int i = 0; i < files.count(); ++i) {
        const std::string& line = files[i];
        const std::size_t bar = line.find('|');
        const std::string file = trimmed(line.substr(0, bar));
        std::string name = bar == std::string::npos ? std::string() : trimmed(line.substr(bar + 1));
        // Without a given name the entry takes the file's own name, also when a copy is zipped.
        name = entryName(name.empty() ? nameWithoutFolder(file) : name);
        if (!r_fileBase::FileExists(file))
            throw EZipError("cannot zip " + file + ": no such file");
        if (name.empty())
            throw EZipError("cannot zip " + file + ": no name for the entry");
        std::string source = file;
        if (useTempfiles) {
            if (!os)
                throw EZipError("cannot zip " + file +
                                ": temporary copies need the services object");
            const std::string copy = os->tempfilename();
            copies.names.push_back(copy);
            if (!os->copyfile(file, copy))
                throw EZipError("cannot copy " + file + " to " + copy);
            source = copy;
        }
        entries.push_back({source, name});
        // Taking one pending window message off the queue (so that a long list does not leave the
        // queue stalled) belongs to the window layer, which is not below the foundation.
    }
    if (entries.empty()) {
        std::string error;
        if (!plat::writeFileAtomic(target, emptyArchive, &error))
            throw EZipError(error);
        return;
    }
    // The archive library writes beside the file it opens and renames over it; it opens the
    // short-named file that replaces the target, so that a link keeps pointing at the archive and
    // a long name leaves room for its temporary name.
    plat::AtomicFile out;
    if (!out.open(target))
        throw EZipError("cannot write " + target + ": " + errnoText());
    int code = 0;
    TzipHandle archive{zip_open(out.tempName().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code)};
    if (!archive.z)
        throw EZipError("cannot write " + target + ": " + zipErrorText(code));
    for (const Tentry& e : entries) {
        zip_source_t* src = zip_source_file(archive.z, e.file.c_str(), 0, 0);
        if (!src)
            throw EZipError("cannot zip " + e.file + ": " + zip_strerror(archive.z));
        const zip_flags_t encoding =
            plat::isValidUtf8(e.name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
        const zip_int64_t index =
            zip_file_add(archive.z, e.name.c_str(), src, ZIP_FL_OVERWRITE | encoding);
        if (index < 0) {
            zip_source_free(src);
            throw EZipError("cannot zip " + e.file + ": " + zip_strerror(archive.z));
        }
        if (zip_set_file_compression(archive.z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     0) != 0)
            throw EZipError("cannot zip " + e.file + ": " + zip_strerror(archive.z));
    }
    if (zip_close(archive.z) != 0)
        throw EZipError("cannot write " + target + ": " + zip_strerror(archive.z));
    archive.z = nullptr;
    if (!out.commit())
        throw EZipError("cannot replace " + target + ": " + errnoText());
}

bool Tzip::unzip(const std::string& zipFile, const std::string& folder) {
    lasterror.clear();
    const auto refuse = [&](const std::string& why) {
        lasterror = why;
        zipLog("unzip: refused " + zipFile + ": " + why);
        return false;
    };
    int code = 0;
    TzipHandle archive{zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code)};
    if (!archive.z) {
        zipLog("unzip: cannot open " + zipFile + ": " + zipErrorText(code));
        return false;
    }
    const Tfd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        zipLog("unzip: no folder " + folder + ": " + errnoText());
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.z, 0);
    if (count < 0)
        return false;
    const auto n = static_cast<zip_uint64_t>(count);
    struct stat archiveStat {};
    const uint64_t archiveSize =
        ::stat(zipFile.c_str(), &archiveStat) == 0 ? static_cast<uint64_t>(archiveStat.st_size) : 0;
    const auto byRatio = [&](uint64_t packed) { return ratioLimit(limits, packed); };

    // The declared sizes, checked against the limits and the free space before anything is
    // written.
    const uint64_t freeSpace = budgetOfFolder(root.get());
    TunzipBudget budget;
    budget.totalLimit = std::min({limits.maxTotalBytes, byRatio(archiveSize), freeSpace});
    std::vector<uint64_t> sizes;
    std::vector<uint64_t> entryLimits;
    sizes.reserve(n);
    entryLimits.reserve(n);
    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const bool known = zip_stat_index(archive.z, i, 0, &st) == 0;
        const uint64_t size = known && (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
        const uint64_t packed = known && (st.valid & ZIP_STAT_COMP_SIZE) != 0 ? st.comp_size : 0;
        const uint64_t entryLimit = std::min(limits.maxEntryBytes, byRatio(packed));
        sizes.push_back(size);
        entryLimits.push_back(entryLimit);
        const std::string name = known && (st.valid & ZIP_STAT_NAME) != 0 && st.name
                                     ? std::string(st.name)
                                     : "number " + std::to_string(i + 1);
        if (size > entryLimit)
            return refuse("its entry " + name + " would unpack to " + byteCount(size) +
                          ", more than the " + byteCount(entryLimit) + " allowed");
        if (size > budget.totalLimit - total)
            return refuse(budget.totalLimit == freeSpace
                              ? "its entries need more than the free space of " + folder
                              : "it would unpack to more than the " + byteCount(budget.totalLimit) +
                                    " allowed");
        total += size;
    }

    bool ok = true;
    std::vector<std::string> parts;
    for (zip_uint64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(archive.z, i, ZIP_FL_ENC_GUESS);
        const std::string name = raw ? raw : "";
        bool isFolder = false;
        std::string why;
        const mode_t type = unixType(archive.z, i);
        if (!raw)
            why = "it has no readable name";
        else if (!entryParts(name, parts, isFolder))
            why = "its name leads outside the target folder";
        else if (type == S_IFLNK)
            why = "it is a symbolic link";
        else if (type != 0 && type != S_IFREG && type != S_IFDIR)
            why = "it is no file or folder";
        else if (isFolder) {
            if (openFolders(root.get(), parts, parts.size()).get() < 0)
                why = "the folder cannot be made (" + errnoText() + ")";
        } else {
            budget.entryLimit = entryLimits[i];
            // Sets why on failure.
            (void)extractEntry(archive.z, i, root.get(), parts, sizes[i], budget, why);
        }
        if (budget.exceeded)
            return refuse("its entry " + name + " was stopped: " + why);
        if (!why.empty()) {
            ok = false;
            zipLog("unzip: skipped entry " + name + " of " + zipFile + ": " + why);
        }
    }
    return ok;
}

// ---- services object ----

bool Tos::unzip(const std::string& zipFile, const std::string& folder) {
    Tzip z;
    return z.unzip(zipFile, folder);
}

std::string Tos::UnzipGZ(const std::string& gzipFile, const std::string& ext) {
    if (gzipFile.size() < 2)
        throw EZipError("no gzip file: " + gzipFile);
    const std::string target = gzipFile.substr(0, gzipFile.size() - 2) + ext;
    Tfd in(::open(gzipFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EZipError("cannot open " + gzipFile + ": " +
                        (in.get() < 0 ? errnoText() : "no file"));

    TinflateStream z;
    if (inflateInit2(&z.zs, 31) != Z_OK)
        throw EZipError("cannot decompress " + gzipFile + ": out of memory");
    z.ready = true;

    TtempOutput out(target);
    const std::size_t slash = target.rfind('/');
    const uint64_t freeSpace =
        budgetOfPath(slash == std::string::npos ? std::string() : target.substr(0, slash + 1));
    const TunzipLimits limits;
    const uint64_t unpackLimit =
        std::min(limits.maxTotalBytes, ratioLimit(limits, static_cast<uint64_t>(st.st_size)));
    uint64_t written = 0;
    TlineBreaks breaks;
    std::vector<uint8_t> input(chunkSize);
    std::vector<uint8_t> inflated(chunkSize);
    std::string text;
    bool inMember = true; // a gzip member is open; false after its end until more input comes
    bool sawData = false;
    const auto emit = [&](bool last) {
        if (last)
            breaks.finish(text);
        written += text.size();
        if (written > freeSpace)
            throw EZipError("cannot decompress " + gzipFile + ": more data than the free space");
        if (written > unpackLimit)
            throw EZipError("cannot decompress " + gzipFile + ": it unpacks to more than " +
                            byteCount(unpackLimit));
        out.write(text);
        text.clear();
    };
    for (;;) {
        const ssize_t got = ::read(in.get(), input.data(), input.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EZipError("cannot read " + gzipFile + ": " + errnoText());
        if (got == 0)
            break;
        sawData = true;
        z.zs.next_in = input.data();
        z.zs.avail_in = static_cast<uInt>(got);
        while (z.zs.avail_in > 0) {
            if (!inMember) {
                // Concatenated gzip members make one stream of data.
                inflateReset(&z.zs);
                inMember = true;
            }
            z.zs.next_out = inflated.data();
            z.zs.avail_out = static_cast<uInt>(inflated.size());
            const uInt before = z.zs.avail_in;
            const int rc = inflate(&z.zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw EZipError("cannot decompress " + gzipFile + ": " +
                                (z.zs.msg ? z.zs.msg : "damaged data"));
            const std::size_t produced = inflated.size() - z.zs.avail_out;
            breaks.feed(inflated.data(), produced, text);
            emit(false);
            if (rc == Z_STREAM_END)
                inMember = false;
            else if (produced == 0 && z.zs.avail_in == before)
                break; // no progress: zlib needs more input
        }
    }
    // Output still held back by zlib for lack of room.
    while (inMember && sawData) {
        z.zs.next_out = inflated.data();
        z.zs.avail_out = static_cast<uInt>(inflated.size());
        const int rc = inflate(&z.zs, Z_FINISH);
        const std::size_t produced = inflated.size() - z.zs.avail_out;
        breaks.feed(inflated.data(), produced, text);
        emit(false);
        if (rc == Z_STREAM_END)
            inMember = false;
        else if (produced == 0)
            break;
    }
    if (!sawData || inMember)
        throw EZipError("cannot decompress " + gzipFile + ": the data ends early");
    emit(true);
    out.commit();
    return target;
}

} // namespace qv
