#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat {

// A mounted file system as /proc/self/mounts lists it (escapes such as "\040" undone).
struct MountPoint {
    std::string device;
    std::string dir;
    std::string type;
};

// The lines of a mounts table; malformed lines are skipped.
[[nodiscard]] std::vector<MountPoint> parseMounts(std::string_view text);
// Whether a person browsing for files would want the mount: real file systems, removable media
// and network shares, /tmp; not the kernel's own (proc, sysfs, cgroup, devpts, ...), tmpfs
// other than /tmp, nor anything below /proc, /sys, /dev or /run other than /run/media.
[[nodiscard]] bool isUserMount(const MountPoint& m);
// The user mounts of this process's mount table, in its order, each folder once.
[[nodiscard]] std::vector<MountPoint> userMounts();

// The mount (of `mounts`) that holds the path: the longest folder that is a prefix of it.
// Null when none does.
[[nodiscard]] const MountPoint* mountOf(const std::vector<MountPoint>& mounts,
                                        std::string_view path);

// Access the calling process has to a file or folder, decided by the kernel with the effective
// user and group ids (faccessat with AT_EACCESS). For a folder, read access includes the right
// to enter it.
inline constexpr uint32_t kAccessRead = 1;
inline constexpr uint32_t kAccessWrite = 2;
inline constexpr uint32_t kAccessExecute = 4;
// The wanted bits when every one is granted, else 0 (also for a missing path).
[[nodiscard]] uint32_t checkFileAccess(const std::string& path, uint32_t wanted);
[[nodiscard]] bool readAccess(const std::string& path);
[[nodiscard]] bool writeAccess(const std::string& path);

struct VolumeInfo {
    std::string name; // the mount folder's last name, or "/" for the root file system
    std::string type;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // available to this user
};
// The volume that holds the path; false when it cannot be asked (no medium, gone, no access).
[[nodiscard]] bool volumeInformation(const std::string& path, VolumeInfo& out);
// This computer's name (the node name); "localhost" when the system gives none.
[[nodiscard]] std::string computerName();

// Whether a probe of the path (such as volumeInformation) answers true within `timeoutMs`. The
// probe runs on a worker thread: a dead network mount can block a call on it for ever, and a
// probe that has not answered in time counts as false (its thread is left to finish alone).
using PathProbe = std::function<bool(const std::string& path)>;
[[nodiscard]] bool probeWithTimeout(const PathProbe& probe, const std::string& path,
                                    int32_t timeoutMs);
// The same for many paths at once, probed side by side: one answer per path, all in at most
// `timeoutMs`.
[[nodiscard]] std::vector<bool> probeAllWithTimeout(const PathProbe& probe,
                                                    const std::vector<std::string>& paths,
                                                    int32_t timeoutMs);

// Renames a file or folder in one step, never replacing an entry that exists under the new name
// (errno EEXIST then). A new name that is empty, ".", ".." or holds a "/" in its last part is
// refused with EINVAL.
[[nodiscard]] bool renameNoReplace(const std::string& from, const std::string& to);

} // namespace qv::plat
