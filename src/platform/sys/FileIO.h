#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qv::plat {

// Whole-file reading and writing. Every file the program writes over is written to a temporary
// file in the same folder and renamed over the target only when complete: on failure the old file
// stays as it was and the caller is told.

[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path);
// As above; `error` gets the errno of a failure (0 after a successful read). A file that is not
// there gives ENOENT or ENOTDIR; anything else means the file is there but cannot be read.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path, int& error);
// True for the errors of readWholeFile that mean "no such file" rather than "cannot be read".
[[nodiscard]] bool isMissingFileError(int error);

// What tells one version of a file from another: the device and inode it lives on, its size and
// its last modification time. A file that another program replaced (a new file renamed over it)
// has another inode; one written in place another size or modification time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at `path` (links followed), or of an open descriptor; none when it
// cannot be had (no such file).
[[nodiscard]] std::optional<FileIdentity> fileIdentity(const std::string& path);
[[nodiscard]] std::optional<FileIdentity> fileIdentityOf(int fd);

// Writes `data` to `path` atomically (through AtomicFile). On failure returns false and, when
// `error` is given, a text that says what failed.
[[nodiscard]] bool writeFileAtomic(const std::string& path, std::string_view data,
                                   std::string* error = nullptr);
// The same with the file's bytes given as pieces written one after another, so that a caller
// holding a header and a large body apart need not join them first.
[[nodiscard]] bool writeFileAtomic(const std::string& path,
                                   std::initializer_list<std::string_view> pieces,
                                   std::string* error = nullptr);

// Creates a new file that must not exist yet (O_EXCL, mode 0600). Returns the descriptor, or -1.
[[nodiscard]] int createExclusive(const std::string& path);

// The file that a save to `path` must replace: a symbolic link, or a chain of them, is followed
// to the file it names (relative links from the link's own folder), so that saving through a link
// changes the linked file and keeps the link. A link to a missing file gives that file's path;
// a path that is no link comes back as it is. nullopt (errno ELOOP) for a cycle or a chain of
// more than 40 links.
[[nodiscard]] std::optional<std::string> resolveSaveTarget(const std::string& path);

// The one way the program replaces a file. open() follows links to the real target and creates
// an empty file under a short name of its own (".qv-" and six random characters, O_EXCL) in the
// target's folder, with the permissions of the file it will replace, else 0666 less the umask.
// The caller writes through fd(); commit() makes the new file durable and renames it over the
// target. Until then the target is untouched; a file that is not committed is removed when the
// object goes. Names as long as the folder allows can be saved: the temporary name does not grow
// with them.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False with errno set when the target cannot be resolved or no file can be made beside it.
    [[nodiscard]] bool open(const std::string& target);
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    // The file that commit() replaces (links resolved) and the temporary file's name.
    [[nodiscard]] const std::string& target() const { return target_; }
    [[nodiscard]] const std::string& tempName() const { return temp_; }
    // Flushes to disk (unless `sync` is false: logs rewritten after every line), closes and
    // renames over the target. False with errno set when any step fails; the temporary file is
    // then gone and the target as it was.
    [[nodiscard]] bool commit(bool sync = true);
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    int fd_ = -1;
    std::string target_;
    std::string temp_;
};

} // namespace qv::plat
