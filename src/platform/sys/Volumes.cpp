/*
 * Answers questions about mounted file systems, access rights and slow paths, using
 * /proc/self/mounts and system calls. The mount table is parsed into entries, which userMounts
 * filters for display and volumeInformation searches, unfiltered, for the entry that holds a path.
 * The access checks reduce to one call with a set of wanted rights. Path probes run on detached
 * threads, so a file system that hangs costs the caller no more than the time allowed.
 */
#include "platform/sys/Volumes.h"

#include "platform/sys/FileIO.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace qv::plat {

namespace {

// Undoes the octal escapes (\040 space, \011 tab, \012 line feed, \134 backslash) of a field.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto oct = [](char c) { return c >= '0' && c <= '7'; };
        // A full group of three digits is needed; a shorter one stays as written. For \040 the sum
        // is 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (s[i] == '\\' && i + 3 < s.size() && oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
            const int v = (s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0');
            // Three octal digits reach 511, which does not fit in a byte; such a group is copied
            // unchanged.
            if (v < 256) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// The slash after the root keeps /media/usb2 from counting as under /media/usb. `root` comes
// without a closing slash, and "/" matches only itself, which is why mountOf asks for it
// separately.
bool under(std::string_view dir, std::string_view root) {
    return dir == root ||
           (startsWith(dir, root) && dir.size() > root.size() && dir[root.size()] == '/');
}

} // namespace

// Takes the first three fields of a line (source, folder, type) and ignores the rest. Lines with
// fewer, or whose folder is not an absolute path, are passed over.
std::vector<MountPoint> parseMounts(std::string_view text) {
    std::vector<MountPoint> out;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        std::array<std::string_view, 3> f;
        std::size_t n = 0;
        while (n < f.size()) {
            const std::size_t b = line.find_first_not_of(" \t");
            if (b == std::string_view::npos)
                break;
            line = line.substr(b);
            const std::size_t e = line.find_first_of(" \t");
            f[n++] = line.substr(0, e);
            line = e == std::string_view::npos ? std::string_view{} : line.substr(e);
        }
        if (n < 3 || f[1].empty() || f[1][0] != '/')
            continue;
        // Escapes are undone only after the split; sooner, a space in a folder's name would divide
        // the field.
        out.push_back({unescape(f[0]), unescape(f[1]), unescape(f[2])});
    }
    return out;
}

bool isUserMount(const MountPoint& m) {
    static constexpr std::array<std::string_view, 26> kernel = {
        "proc",     "sysfs",       "cgroup",     "cgroup2",     "devpts",
        "devtmpfs", "mqueue",      "securityfs", "debugfs",     "tracefs",
        "pstore",   "bpf",         "configfs",   "fusectl",     "hugetlbfs",
        "autofs",   "binfmt_misc", "nsfs",       "rpc_pipefs",  "efivarfs",
        "ramfs",    "squashfs",    "selinuxfs",  "fuse.portal", "fuse.gvfsd-fuse",
        "none"};
    // The whole type must match: fuse.portal is hidden, while fuse.sshfs goes on to the tests
    // below.
    if (std::find(kernel.begin(), kernel.end(), m.type) != kernel.end())
        return false;
    if (m.type == "tmpfs" && m.dir != "/tmp")
        return false;
    for (std::string_view hidden : {"/proc", "/sys", "/dev", "/snap", "/boot", "/var/lib"})
        if (under(m.dir, hidden))
            return false;
    // Removable drives are commonly mounted below /run/media, so that branch stays while the rest
    // of /run is hidden.
    if (under(m.dir, "/run") && !under(m.dir, "/run/media"))
        return false;
    return true;
}

std::vector<MountPoint> userMounts() {
    std::vector<MountPoint> out;
    const auto text = readWholeFile("/proc/self/mounts");
    if (!text)
        return out;
    for (MountPoint& m : parseMounts(*text)) {
        if (!isUserMount(m))
            continue;
        // A folder mounted over again shows once, with the last (visible) mount.
        const auto same = std::find_if(out.begin(), out.end(),
                                       [&](const MountPoint& o) { return o.dir == m.dir; });
        // Replacing in place keeps the position at which the folder first appeared.
        if (same != out.end())
            *same = std::move(m);
        else
            out.push_back(std::move(m));
    }
    return out;
}

// The deepest folder wins: for /home/a/x both "/" and "/home" match, and "/home" is longer. The
// path is compared as text, without resolving links. The answer points into `mounts` and holds
// only while that vector is unchanged; it is null when nothing matches.
const MountPoint* mountOf(const std::vector<MountPoint>& mounts, std::string_view path) {
    const MountPoint* best = nullptr;
    for (const MountPoint& m : mounts)
        if ((m.dir == "/" || under(path, m.dir)) && (!best || m.dir.size() > best->dir.size()))
            best = &m;
    return best;
}

// All or nothing: the answer is `wanted` when every right asked for is granted, else 0. It is also
// 0 for a path that cannot be examined or when no known right is asked for.
uint32_t checkFileAccess(const std::string& path, uint32_t wanted) {
    if (path.empty())
        return 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    int mode = 0;
    if (wanted & kAccessRead)
        mode |= S_ISDIR(st.st_mode) ? (R_OK | X_OK) : R_OK;
    if (wanted & kAccessWrite)
        mode |= W_OK;
    if (wanted & kAccessExecute)
        mode |= X_OK;
    if (mode == 0)
        return 0;
    // AT_EACCESS checks with the effective user and group, the ones that count when a file is
    // opened, where plain access would take the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? wanted : 0;
}

bool readAccess(const std::string& path) {
    return checkFileAccess(path, kAccessRead) == kAccessRead;
}

bool writeAccess(const std::string& path) {
    return checkFileAccess(path, kAccessWrite) == kAccessWrite;
}

bool volumeInformation(const std::string& path, VolumeInfo& out) {
    struct statvfs vs {};
    if (path.empty() || ::statvfs(path.c_str(), &vs) != 0)
        return false;
    // The block counts are in units of f_frsize, not f_bsize. f_bavail leaves out the blocks
    // reserved for the superuser, so free space is what an ordinary user can fill. `out` is
    // untouched when statvfs fails.
    out.totalBytes = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    out.freeBytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    const auto mounts = parseMounts(readWholeFile("/proc/self/mounts").value_or(""));
    const MountPoint* m = mountOf(mounts, path);
    out.type = m ? m->type : std::string{};
    const std::string dir = m ? m->dir : std::string{"/"};
    const std::size_t slash = dir.find_last_of('/');
    // The last part of the mount folder serves as the name: /run/media/a/USB gives "USB".
    out.name = dir == "/" ? dir : dir.substr(slash + 1);
    return true;
}

std::string computerName() {
    struct utsname u {};
    if (::uname(&u) != 0 || u.nodename[0] == '\0')
        return "localhost";
    return u.nodename;
}

// Starts one thread for each path and waits once for all of them, so ten slow paths cost one
// timeout, not ten. A path without an answer by then counts as false.
std::vector<bool> probeAllWithTimeout(const PathProbe& probe, const std::vector<std::string>& paths,
                                      int32_t timeoutMs) {
    std::vector<bool> out(paths.size(), false);
    if (!probe || paths.empty())
        return out;
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        std::vector<int8_t> answers; // -1 none yet, 0 no, 1 yes
    };
    auto shared = std::make_shared<Shared>();
    shared->answers.assign(paths.size(), -1);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        try {
            // The thread may outlive this call, so it holds the shared state, the probe and the
            // path by value. Whatever the probe itself refers to must last as long.
            std::thread([shared, probe, path = paths[i], i] {
                bool a = false;
                try {
                    a = probe(path);
                } catch (...) {
                    // An exception leaving the thread would end the program, so it counts as "no".
                    a = false;
                }
                const std::lock_guard<std::mutex> lock(shared->m);
                shared->answers[i] = a ? 1 : 0;
                shared->cv.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> lock(shared->m);
            shared->answers[i] = 0; // no thread to probe on: that path is not ready
        }
    }
    std::unique_lock<std::mutex> lock(shared->m);
    // The condition is tested under the lock before sleeping, so answers already given are not
    // missed. A negative timeout counts as 0.
    shared->cv.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&] {
        return std::none_of(shared->answers.begin(), shared->answers.end(),
                            [](int8_t a) { return a < 0; });
    });
    // The lock is still held, since late threads may be writing their answers.
    for (std::size_t i = 0; i < paths.size(); ++i)
        out[i] = shared->answers[i] == 1;
    return out;
}

bool probeWithTimeout(const PathProbe& probe, const std::string& path, int32_t timeoutMs) {
    // The list has one path, so the answer has one element even when the probe is empty.
    return probeAllWithTimeout(probe, {path}, timeoutMs)[0];
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    std::string last = to;
    // Finds the last part of the target: "/a/b/" gives "b". For "/" the part after the slash is
    // empty and is refused below.
    while (last.size() > 1 && last.back() == '/')
        last.pop_back();
    const std::size_t slash = last.find_last_of('/');
    if (slash != std::string::npos)
        last = last.substr(slash + 1);
    if (from.empty() || last.empty() || last == "." || last == ".." || last == "/") {
        errno = EINVAL;
        return false;
    }
    // The kernel checks and renames in one step, so a target that appears at the last moment is
    // not overwritten; the call then fails with EEXIST in errno.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace qv::plat
