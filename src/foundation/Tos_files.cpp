// The services object's file and folder operations: path text, existence and attributes, folders,
// whole files, dates, raw handles and listings. The routines it shares with r_fileBase live there
// (r_fileBase.cpp), so both run the same code.
#include "foundation/Tos.h"

#include "foundation/r_base.h"
#include "foundation/r_fileBase.h"
#include "foundation/r_fileBase_p.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

namespace fb = r_fileBase::detail;

void fileLog(const std::string& text) {
    if (os)
        os->log(text);
    else
        r_base::log(text);
}

// The folder part of a name handed to the file system: up to and including the last "/", the
// name itself when it has none. On Linux "\" is an ordinary character of a name, so it does not
// split here.
std::string folderPart(const std::string& name) {
    const std::size_t i = name.rfind('/');
    return i == std::string::npos ? name : name.substr(0, i + 1);
}

std::string namePart(const std::string& name) {
    const std::size_t i = name.rfind('/');
    return i == std::string::npos ? name : name.substr(i + 1);
}

// Comma-separated extensions, each piece as it stands; an empty text is one empty piece.
std::vector<std::string> splitExtensions(const std::string& extensions) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = extensions.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(extensions.substr(start));
            return pieces;
        }
        pieces.push_back(extensions.substr(start, comma - start));
        start = comma + 1;
    }
}

bool isSymbolicLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool makeOneFolder(const std::string& name) {
    if (::mkdir(name.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && plat::isDirectory(name);
}

// Closes a descriptor when the scope ends.
struct TfdCloser {
    int fd = -1;
    ~TfdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Copies `source` to a new file beside `target` and renames it over the target only when the
// copy is complete, so that a failure never leaves a partial target. A target that is a link has
// the file it names replaced. The copy keeps the source's permissions and times, as copying a
// file does on the desktop. It is flushed to disk before the rename when `durable`.
bool copyAtomic(const std::string& source, const std::string& target, bool durable) {
    TfdCloser in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    plat::AtomicFile out;
    if (!out.open(target))
        return false;
    // Room for the whole of a small file, at most 1 MiB; not cleared, as the reads fill it.
    const std::size_t room = std::clamp<std::size_t>(
        st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 0, 4096, std::size_t{1} << 20);
    const std::unique_ptr<char[]> buffer(new char[room]);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!r_fileBase::FileWrite(out.fd(), buffer.get(), n))
            return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::fchmod(out.fd(), st.st_mode & 0777) == 0 && ::futimens(out.fd(), times) == 0 &&
           out.commit(durable);
}

// Two decimals, halves away from zero, of value / divisor, computed exactly in integers. Stands
// in for the program's number formatting until that exists.
std::string twoDecimals(uint64_t value, uint64_t divisor, const std::string& separator) {
    uint64_t whole = value / divisor;
    uint64_t hundredths = ((value % divisor) * 200 + divisor) / (2 * divisor);
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    return std::to_string(whole) + separator + (hundredths < 10 ? "0" : "") +
           std::to_string(hundredths);
}

void copyTree(Tos& self, const std::string& source, const std::string& target,
              fb::TvisitedFolders& seen) {
    if (!fb::markVisited(source, seen) || !self.MakeDirectory(target))
        return;
    // The target is marked as well, so that copying a folder into one of its own subfolders does
    // not copy the copy again.
    fb::markVisited(target, seen);
    const std::string from = fb::withSlash(source);
    const std::string to = fb::withSlash(target);
    TStringList names;
    self.ShortFileList(source, "*", names);
    for (int i = 0; i < names.count(); ++i)
        self.copyfile(from + names[i], to + names[i]);
    self.SubDirListShort(source, names);
    for (int i = 0; i < names.count(); ++i)
        copyTree(self, from + names[i], to + names[i], seen);
}

void walkFiles(const Tos& self, const std::string& folder, const std::string& prefix,
               const std::string& extensions, TStringList* list, int32_t& count,
               fb::TvisitedFolders& seen) {
    if (!fb::markVisited(folder, seen))
        return;
    TStringList files;
    self.FileListEx(folder, prefix, false, files, extensions);
    count += files.count();
    if (list)
        for (int i = 0; i < files.count(); ++i)
            list->add(files[i]);
    TStringList subs;
    self.SubDirList(folder, subs);
    for (int i = 0; i < subs.count(); ++i)
        walkFiles(self, subs[i], prefix, extensions, list, count, seen);
}

} // namespace

// ---- path text ----

std::string Tos::ExtractFilePath(const std::string& path) const {
    return r_fileBase::ExtractFilePath(path);
}

std::string Tos::ExtractFileName(const std::string& path) const {
    return r_fileBase::ExtractFileName(path);
}

std::string Tos::ExtractFilePrefix(const std::string& path) const {
    std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string Tos::ExtractFileExt(const std::string& path) const {
    // The file name alone: a dot in a folder name is no extension.
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : plat::asciiLower(name.substr(dot + 1));
}

void Tos::appendBackslash(std::string& folder) const {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
}

// ---- existence, attributes and names ----

bool Tos::FileExists(const std::string& name) const {
    return r_fileBase::FileExists(name);
}

bool Tos::DirectoryExists(const std::string& folder) const {
    // No drive letters on Linux: the folder test alone decides.
    return !folder.empty() && plat::isDirectory(fb::dropTrailingSlash(folder));
}

bool Tos::FileInUse(const std::string& name) const {
    if (!FileExists(name))
        return false;
    // Read-only counts as in use whatever the privileges of the process.
    if (fb::isReadOnly(name))
        return true;
    TfdCloser probe{::open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
    if (probe.fd < 0)
        return true;
    // Another open file description (of this or another process) holding a lock on any part of
    // the file makes it busy.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(probe.fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
        return true;
    // Locks taken with flock are separate from record locks on Linux: a whole-file lock that
    // cannot be had at once means another holder.
    if (::flock(probe.fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    (void)::flock(probe.fd, LOCK_UN);
    return false;
}

bool Tos::readOnlyFile(const std::string& name) const {
    return FileExists(name) && fb::isReadOnly(name);
}

void Tos::clearReadOnly(const std::string& name) const {
    if (FileExists(name))
        fb::clearReadOnly(name);
}

bool Tos::IsDirectoryWriteable(const std::string& folder) const {
    if (folder.empty())
        return false;
    // A new name each time (created exclusively), so no file already in the folder is touched
    // and none can make the answer wrong.
    std::string probe = fb::withSlash(folder) + "chk-XXXXXX.tmp";
    const int fd = ::mkostemps(probe.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool Tos::ValidFilename(const std::string& name, bool newDirAllowed) {
    try {
        if (plat::cpLength(name) <= 4)
            return false;
        // "/" is the delimiter on Linux; the file name itself must hold none of these.
        for (const char c : namePart(name))
            if (c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|')
                return false;
        const std::string dir = folderPart(name);
        if (DirectoryExists(dir))
            return true;
        return newDirAllowed && MakeDirectory(dir);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- folders ----

bool Tos::MakeDirectory(const std::string& folder) {
    bool result = true;
    try {
        if (folder.empty())
            return true;
        const std::string name = fb::dropTrailingSlash(folder);
        // The root (and any one-character name) stops the recursion.
        if (name.size() <= 1 || DirectoryExists(name))
            return true;
        const std::string parent = folderPart(name);
        // A name without any delimiter is left alone.
        if (parent == name)
            return true;
        if (!MakeDirectory(parent) || !makeOneFolder(name)) {
            result = false;
            fileLog("?? make directory failed: " + name);
        }
    } catch (const std::exception&) {
        fileLog("** make directory failed: " + folder);
    }
    return result;
}

void Tos::copyDirectory(const std::string& source, const std::string& target) {
    fb::TvisitedFolders seen;
    copyTree(*this, source, target, seen);
}

bool Tos::clearDirectory(const std::string& folder, bool removeIt) {
    bool result = true;
    TStringList entries;
    FileList(folder, "*", entries);
    for (int i = 0; i < entries.count(); ++i)
        if (!deletefile(entries[i]))
            result = false;
    SubDirList(folder, entries);
    for (int i = 0; i < entries.count(); ++i) {
        // A link to a folder is removed itself; what it leads to is never cleared.
        if (isSymbolicLink(entries[i])) {
            if (::unlink(entries[i].c_str()) != 0)
                result = false;
        } else if (!clearDirectory(entries[i], true)) {
            result = false;
        }
    }
    if (result && removeIt)
        result = ::rmdir(fb::dropTrailingSlash(folder).c_str()) == 0;
    return result;
}

// ---- whole files ----

std::string Tos::ReadTextFile(const std::string& name) const {
    const std::optional<std::string> bytes = plat::readWholeFile(name);
    if (!bytes || bytes->empty())
        return {};
    return plat::decode8bit(*bytes);
}

bool Tos::WriteTextFile(const std::string& name, const std::string& text) const {
    // A read-only file is not replaced, whatever the privileges of the process.
    if (name.empty() || fb::isReadOnly(name))
        return false;
    return plat::writeFileAtomic(name, plat::encode8bit(text));
}

bool Tos::AppendToTextFile(const std::string& name, const std::string& text) const {
    if (name.empty() || FileInUse(name))
        return false;
    const std::string bytes = plat::encode8bit(text);
    TfdCloser file{::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)};
    if (file.fd < 0)
        return false;
    // The lock runs from the present end without limit, so that two writers appending at once
    // take turns instead of interleaving. A holder that does not let go within two seconds makes
    // the append fail rather than hang the program.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = ::lseek(file.fd, 0, SEEK_END);
    lock.l_len = 0;
    bool locked = false;
    for (int attempt = 0; attempt < 200 && !locked; ++attempt) {
        locked = ::fcntl(file.fd, F_OFD_SETLK, &lock) == 0;
        if (!locked && errno != EAGAIN && errno != EACCES && errno != EINTR)
            break;
        if (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!locked)
        return false;
    const bool ok =
        r_fileBase::FileWrite(file.fd, bytes.data(), static_cast<int64_t>(bytes.size()));
    lock.l_type = F_UNLCK;
    ::fcntl(file.fd, F_OFD_SETLK, &lock);
    return ok;
}

bool Tos::deletefile(const std::string& name) {
    // unlink reports every failure through its result; nothing here can throw.
    return !name.empty() && ::unlink(name.c_str()) == 0;
}

bool Tos::copyfile(const std::string& source, const std::string& target, bool durable) {
    try {
        // A read-only target is not replaced, whatever the privileges of the process.
        if (source.empty() || target.empty() || fb::isReadOnly(target))
            return false;
        return copyAtomic(source, target, durable);
    } catch (const std::exception&) {
        fileLog("** copy file failed: " + source + " -> " + target);
        return false;
    }
}

uint64_t Tos::getfilesize(const std::string& name) const {
    int32_t handle = -1;
    if (!fileOpen(handle, name))
        return 0;
    const int64_t size = filesize(handle);
    FileClose(handle);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

std::string Tos::getfilesizeStr(const std::string& name) const {
    return getfilesizeStr(getfilesize(name));
}

std::string Tos::getfilesizeStr(uint64_t size) const {
    if (size < 1024)
        return std::to_string(size) + " bytes";
    if (size < 1048576)
        return twoDecimals(size, 1024, decimalseparator) + " Kb";
    return twoDecimals(size, 1048576, decimalseparator) + " Mb";
}

// ---- dates ----

double Tos::FileDateTime(const std::string& name) const {
    return r_fileBase::FileDateTime(name);
}

double Tos::FileLastModified(const std::string& name) const {
    return fb::fileLastModified(name);
}

bool Tos::SetDateTime(const std::string& name, double creation, double lastAccess,
                      double lastWrite) const {
    // Linux keeps no creation time that a program may set; the birth time stays as it is.
    (void)creation;
    int64_t access = 0;
    int64_t write = 0;
    if (name.empty() || !plat::pathExists(name) || !fb::dateTimeToUnix(lastAccess, access) ||
        !fb::dateTimeToUnix(lastWrite, write))
        return false;
    const struct timespec times[2] = {{static_cast<time_t>(access), 0},
                                      {static_cast<time_t>(write), 0}};
    return ::utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
}

double Tos::GetDirectoryDate(const std::string& folder) const {
    const std::string name = fb::dropTrailingSlash(folder);
    struct stat st {};
    if (name.empty() || fb::isHiddenName(namePart(name)) || ::stat(name.c_str(), &st) != 0)
        return 0;
    return fb::unixToDateTime(static_cast<int64_t>(st.st_mtim.tv_sec));
}

// ---- raw handles ----

bool Tos::fileOpen(int32_t& handle, const std::string& name) const {
    return r_fileBase::fileOpen(handle, name);
}

bool Tos::fileamend(int32_t& handle, const std::string& name) const {
    return r_fileBase::Fileamend(handle, name);
}

bool Tos::fileCreate(int32_t& handle, const std::string& name) const {
    return r_fileBase::fileCreate(handle, name);
}

int64_t Tos::filePosition(int32_t handle) const {
    return fb::filePosition(handle);
}

bool Tos::fileEnd(int32_t handle) const {
    return filePosition(handle) >= filesize(handle);
}

bool Tos::FileClose(int32_t handle) const {
    return r_fileBase::FileClose(handle);
}

int64_t Tos::FileRead(int32_t handle, void* buffer, int64_t count) const {
    return r_fileBase::FileRead(handle, buffer, count);
}

bool Tos::FileWrite(int32_t handle, const void* buffer, int64_t count) const {
    return r_fileBase::FileWrite(handle, buffer, count);
}

int64_t Tos::filesize(int32_t handle) const {
    return r_fileBase::filesize(handle);
}

bool Tos::FileSeek(int32_t handle, int64_t position) const {
    return r_fileBase::FileSeek(handle, position);
}

// ---- listings ----

bool Tos::FileListEx(const std::string& folder, const std::string& prefix, bool shortNames,
                     TStringList& list, const std::string& extensions) const {
    return fb::listFiles(folder, prefix, splitExtensions(extensions), shortNames, list);
}

bool Tos::FileList(const std::string& folder, const std::string& extensions,
                   TStringList& list) const {
    return FileListEx(folder, "*", false, list, extensions);
}

bool Tos::ShortFileList(const std::string& folder, const std::string& extensions,
                        TStringList& list) const {
    return FileListEx(folder, "*", true, list, extensions);
}

bool Tos::SubDirList(const std::string& folder, TStringList& list) const {
    return fb::listSubDirs(folder, false, list);
}

bool Tos::SubDirListShort(const std::string& folder, TStringList& list) const {
    return fb::listSubDirs(folder, true, list);
}

void Tos::FileListWithSubdirs(const std::string& folder, const std::string& prefix,
                              TStringList& list, const std::string& extensions) const {
    list.clear();
    int32_t count = 0;
    fb::TvisitedFolders seen;
    walkFiles(*this, folder, prefix, extensions, &list, count, seen);
}

int32_t Tos::FileCountWithSubdirs(const std::string& folder, const std::string& extensions) const {
    int32_t count = 0;
    fb::TvisitedFolders seen;
    walkFiles(*this, folder, "*", extensions, nullptr, count, seen);
    return count;
}

} // namespace qv
