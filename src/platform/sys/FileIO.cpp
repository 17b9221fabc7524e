/*
 * Reads whole files, tells file versions apart and replaces files through a temporary one. A save
 * resolves links to the real target, creates the temporary file in that target's folder, writes
 * the pieces in order and renames it into place. Failures travel in errno, so cleanup that runs
 * before the report saves and restores it. An AtomicFile owns its descriptor and temporary name
 * until commit or discard clears them; open must come first.
 */
#include "platform/sys/FileIO.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::plat {

std::optional<std::string> readWholeFile(const std::string& path) {
    int error = 0;
    return readWholeFile(path, error);
}

std::optional<std::string> readWholeFile(const std::string& path, int& error) {
    error = 0;
    const auto fail = [&]() -> std::optional<std::string> {
        // EIO stands in when errno is 0, so a failed read never reports the 0 that means success.
        error = errno != 0 ? errno : EIO;
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A folder can be opened read-only and fstat succeeds on it, so errno holds no useful
        // reason and EISDIR is supplied.
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = e;
        return fail();
    }
    std::string data;
    // The size is only a hint for reserving memory. The loop below reads until read returns 0, so
    // a file that grew or reports size 0 is still read to its end.
    data.reserve(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            errno = e;
            return fail();
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

bool isMissingFileError(int error) {
    return error == ENOENT || error == ENOTDIR;
}

namespace {

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    // Seconds and nanoseconds join in one number: 2 s and 5 ns give 2000000005.
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                 static_cast<int64_t>(st.st_mtim.tv_nsec);
    return id;
}

} // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> fileIdentityOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

namespace {

bool writeAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at
        // offset 4 with 6 left.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything up to and including the last "/"; empty for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The text of a symbolic link, or nullopt when `path` is no link (or cannot be looked at, which
// the later open reports better).
std::optional<std::string> linkText(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        // readlink cuts a long text without saying so, so a full buffer may hold only part of it.
        // A text of 256 bytes fills the first buffer and is read again with 512.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        if (buffer.size() >= (1u << 20))
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// Links followed before a chain counts as a cycle, as the kernel does.
constexpr int kMaxLinks = 40;

} // namespace

std::optional<std::string> resolveSaveTarget(const std::string& path) {
    std::string current = path;
    // The extra round looks at the path reached after the 40th link: a chain of 40 resolves, one
    // of 41 ends in ELOOP.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        const std::optional<std::string> text = linkText(current);
        if (!text)
            return current;
        if (text->empty())
            break;
        // A relative text counts from the link's own folder: "/a/b/link" holding "../c" becomes
        // "/a/b/../c".
        current = text->front() == '/' ? *text : folderOf(current) + *text;
    }
    errno = ELOOP;
    return std::nullopt;
}

bool writeFileAtomic(const std::string& path, std::string_view data, std::string* error) {
    return writeFileAtomic(path, {data}, error);
}

bool writeFileAtomic(const std::string& path, std::initializer_list<std::string_view> pieces,
                     std::string* error) {
    const auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + path + " (" + std::strerror(errno) + ")";
        return false;
    };
    AtomicFile file;
    if (!file.open(path))
        return fail("cannot create a temporary file beside");
    for (const std::string_view data : pieces)
        if (!writeAll(file.fd(), data)) {
            // discard() closes and unlinks, which may change errno before the message is built
            // from it.
            const int e = errno;
            file.discard();
            errno = e;
            return fail("cannot write");
        }
    if (!file.commit())
        return fail("cannot replace");
    return true;
}

int createExclusive(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// ---- AtomicFile ----

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(const std::string& target) {
    // Reusing an object drops its earlier uncommitted file first.
    discard();
    if (target.empty()) {
        errno = ENOENT;
        return false;
    }
    std::optional<std::string> resolved = resolveSaveTarget(target);
    if (!resolved)
        return false;
    // The same folder keeps the rename within one directory. A bare name gives an empty folder,
    // hence a temporary file in the working directory.
    std::string tmpl = folderOf(*resolved) + ".qv-XXXXXX";
    // mkostemp writes the chosen characters into tmpl, which from here on is the real name.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The new file keeps the permissions of the one it replaces, else the usual ones less the
    // umask (mkostemp makes 0600).
    struct stat st {};
    if (::stat(resolved->c_str(), &st) == 0) {
        (void)::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    // The members are set only once nothing more can fail, so a failed open leaves the object
    // closed with no temporary name.
    fd_ = fd;
    target_ = std::move(*resolved);
    temp_ = std::move(tmpl);
    return true;
}

bool AtomicFile::commit(bool sync) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const auto fail = [this]() {
        const int e = errno;
        discard();
        errno = e;
        return false;
    };
    // Syncing comes before the rename, so the target's name is not moved to data that has yet to
    // be flushed.
    if (sync && ::fsync(fd_) != 0)
        return fail();
    const int fd = fd_;
    // Cleared before closing, so that discard() on a failed close does not close the same number
    // twice.
    fd_ = -1;
    if (::close(fd) != 0)
        return fail();
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return fail();
    // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
    // that path.
    temp_.clear();
    return true;
}

// Can be called repeatedly: each resource is released only if still held, then marked as gone.
void AtomicFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

} // namespace qv::plat
