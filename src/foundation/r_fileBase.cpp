// Path splitting, raw-handle file access, file dates and file listings shared by r_fileBase and
// the services object.
#include "foundation/r_fileBase.h"

#include "foundation/r_fileBase_p.h"
#include "platform/sys/Folders.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::r_fileBase {

namespace {

std::size_t lastDelimiter(const std::string& path) {
    return path.find_last_of("/\\");
}

int32_t toHandle(int fd) {
    return fd < 0 ? -1 : static_cast<int32_t>(fd);
}

int openRetrying(const std::string& name, int flags, mode_t mode = 0) {
    int fd = -1;
    do
        fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Masks are the shell's: only "*" and "?" are wild, so "[" is made literal for fnmatch.
std::string literalBrackets(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (const char c : s) {
        if (c == '[')
            r += "[[]";
        else
            r += c;
    }
    return r;
}

bool glob(const std::string& pattern, const std::string& name) {
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
}

// The shell's reading of the mask prefix + "." + piece.
bool matchesMask(const std::string& name, const std::string& prefix, const std::string& piece) {
    const std::string p = literalBrackets(prefix);
    if (piece.empty())
        return name.find('.') == std::string::npos && glob(p, name);
    if (piece == "*")
        return glob(p + ".*", name) || glob(p, name);
    return glob(p + "." + literalBrackets(piece), name);
}

struct Tentry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of a folder, hidden ones left out, in the order the file system returns them. A
// read error ends the enumeration with what was read so far.
std::vector<Tentry> readEntries(const std::string& dir) {
    std::vector<Tentry> entries;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return entries;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e)
            break;
        Tentry entry{e->d_name, e->d_type};
        if (!entry.name.empty() && !detail::isHiddenName(entry.name))
            entries.push_back(std::move(entry));
    }
    ::closedir(d);
    return entries;
}

// Whether an entry is a folder, links followed. A link that leads nowhere counts as a file, so
// that the listings that clear folders see it and can delete it.
bool isFolderEntry(const std::string& dir, const Tentry& e) {
    if (e.type == DT_DIR)
        return true;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN)
        return false;
    struct stat st {};
    return ::stat((dir + e.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// ---- shared routines ----

namespace detail {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string dropTrailingSlash(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool isHiddenName(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

bool isReadOnly(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool clearReadOnly(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0)
        return false;
    return ::chmod(name.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

int64_t filePosition(int32_t handle) {
    if (handle < 0)
        return -1;
    return static_cast<int64_t>(::lseek(handle, 0, SEEK_CUR));
}

double unixToDateTime(int64_t seconds) {
    const auto t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return 0;
    return static_cast<double>(seconds + local.tm_gmtoff) / 86400.0 + 25569.0;
}

bool dateTimeToUnix(double value, int64_t& seconds) {
    // Beyond a few million days from 1899 no file system keeps a time; refuse rather than
    // overflow.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return false;
    const auto localSeconds = static_cast<time_t>(std::nearbyint((value - 25569.0) * 86400.0));
    // The local wall-clock time is written as broken-down fields and read back as local time, so
    // that the offset in force at that date (summer time included) applies.
    struct tm fields {};
    if (!::gmtime_r(&localSeconds, &fields))
        return false;
    fields.tm_isdst = -1;
    errno = 0;
    const time_t instant = ::mktime(&fields);
    if (instant == static_cast<time_t>(-1) && errno != 0)
        return false;
    seconds = static_cast<int64_t>(instant);
    return true;
}

double fileLastModified(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return unixToDateTime(static_cast<int64_t>(st.st_mtim.tv_sec));
}

bool listFiles(const std::string& folder, const std::string& prefix,
               const std::vector<std::string>& pieces, bool shortNames, plat::TStringList& list) {
    list.clear();
    if (folder.empty())
        return false;
    const std::string dir = withSlash(folder);
    const std::string mask = prefix.empty() ? "*" : prefix;
    const std::vector<Tentry> entries = readEntries(dir);
    for (const std::string& piece : pieces)
        for (const Tentry& e : entries)
            if (matchesMask(e.name, mask, piece) && !isFolderEntry(dir, e))
                list.add(shortNames ? e.name : dir + e.name);
    return !list.empty();
}

bool listSubDirs(const std::string& folder, bool shortNames, plat::TStringList& list) {
    list.clear();
    if (folder.empty())
        return false;
    const std::string dir = withSlash(folder);
    for (const Tentry& e : readEntries(dir))
        if (isFolderEntry(dir, e))
            list.add(shortNames ? e.name : dir + e.name);
    return !list.empty();
}

bool markVisited(const std::string& folder, TvisitedFolders& seen) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return seen.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)).second;
}

} // namespace detail

// ---- unit routines ----

bool FileExists(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExtractFilePath(const std::string& path) {
    const std::size_t i = lastDelimiter(path);
    return i == std::string::npos ? path : path.substr(0, i + 1);
}

std::string ExtractFileName(const std::string& path) {
    const std::size_t i = lastDelimiter(path);
    return i == std::string::npos ? path : path.substr(i + 1);
}

bool fileOpen(int32_t& handle, const std::string& name) {
    handle = -1;
    if (name.empty())
        return false;
    const int fd = openRetrying(name, O_RDONLY);
    if (fd < 0)
        return false;
    // A folder opens for reading on Linux; it is no file to read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    handle = toHandle(fd);
    return handle != -1;
}

bool fileCreate(int32_t& handle, const std::string& name) {
    handle = -1;
    // A read-only file is not replaced, whatever the privileges of the process.
    if (name.empty() || detail::isReadOnly(name))
        return false;
    handle = toHandle(openRetrying(name, O_RDWR | O_CREAT | O_TRUNC, 0666));
    return handle != -1;
}

bool Fileamend(int32_t& handle, const std::string& name) {
    handle = -1;
    if (name.empty())
        return false;
    // Read-only is cleared before opening rather than after a failed open, so that the attribute
    // goes whatever the privileges of the process.
    const bool exists = FileExists(name);
    if (exists && detail::isReadOnly(name))
        detail::clearReadOnly(name);
    handle = toHandle(openRetrying(name, O_RDWR));
    if (handle == -1 && !exists)
        fileCreate(handle, name);
    if (handle != -1 && !FileSeek(handle, 0)) {
        FileClose(handle);
        handle = -1;
    }
    return handle != -1;
}

bool FileClose(int32_t handle) {
    return handle >= 0 && ::close(handle) == 0;
}

int64_t FileRead(int32_t handle, void* buffer, int64_t count) {
    if (handle < 0 || buffer == nullptr || count <= 0)
        return 0;
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<std::size_t>(std::min<int64_t>(count - done, INT_MAX));
        const ssize_t n = ::read(handle, p + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool FileWrite(int32_t handle, const void* buffer, int64_t count) {
    if (handle < 0 || count < 0 || (buffer == nullptr && count > 0))
        return false;
    const auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<std::size_t>(std::min<int64_t>(count - done, INT_MAX));
        const ssize_t n = ::write(handle, p + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

int64_t filesize(int32_t handle) {
    struct stat st {};
    if (handle < 0 || ::fstat(handle, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileSeek(int32_t handle, int64_t position) {
    if (handle < 0 || position < 0)
        return false;
    return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

double FileDateTime(const std::string& name) {
    if (name.empty())
        return 0;
    struct statx sx {};
    if (::statx(AT_FDCWD, name.c_str(), AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MTIME | STATX_BTIME, &sx) != 0 ||
        S_ISDIR(sx.stx_mode))
        return 0;
    const bool hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    return detail::unixToDateTime(hasBirth ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec);
}

std::string LocationOf(TspecialFolder folder) {
    const plat::Folders& f = plat::folders();
    switch (folder) {
    case TspecialFolder::Personal:
        return f.documents;
    case TspecialFolder::LocalAppData:
        return f.localData;
    case TspecialFolder::CommonAppData:
        return f.localData;
    }
    return {};
}

bool FileList(const std::string& folder, const std::string& ext, plat::TStringList& list) {
    return detail::listFiles(folder, "*", {ext}, false, list);
}

} // namespace qv::r_fileBase
