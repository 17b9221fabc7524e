#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Drives, network computers and their shares as the folder tree offers them. On this system a
// "drive" is "/" or the mount point of a local file system a person would browse, a network
// computer is the server of a mounted network file system (nfs, nfs4, cifs, smb3, smbfs,
// fuse.sshfs, 9p) and its shares are the mount points of those file systems. This computer is
// never listed as a network computer. Every volume is probed on a worker thread and counts as
// not ready when it has not answered within `r_network2::probeTimeoutMs`.
class TnetMan : public TQVcontrol {
public:
    QV_CLASS_NAMES(TnetMan, "r_network2")

    explicit TnetMan(plat::ui::TComponent* aowner);

    struct Share {
        std::string computer;
        std::string path; // the mount point
    };

    std::string name;
    std::vector<std::string> computers;
    std::vector<Share> shares;
    std::vector<std::string> drives;

    [[nodiscard]] const std::string& computerName() const { return name; }
    // Reads the mount table again and probes every volume.
    void refresh();
    // The ready shares of one computer.
    [[nodiscard]] std::vector<std::string> sharesOf(const std::string& computer) const;
    // Whether the folder's volume answers within the timeout; a one-letter text is not a folder
    // here and answers false.
    [[nodiscard]] static bool IsDriveReady(const std::string& root);
};

// The program-wide manager, made by the first folder tree.
extern TnetMan* netman;

// The access checks: the kernel's answer for the effective user and groups (a read-only mount
// is not writable; a folder must also be enterable to be read).
inline constexpr uint32_t kWantRead = 1;
inline constexpr uint32_t kWantWrite = 2;
// The wanted mask when all of it is granted, else 0 (also for a missing name).
[[nodiscard]] uint32_t CheckFileAccess(const std::string& name, uint32_t wanted);
[[nodiscard]] bool ReadAccess(const std::string& name);
[[nodiscard]] bool WriteAccess(const std::string& name);

namespace r_network2 {
// The mount table's text in the format of /proc/self/mounts; tests put their own here.
extern std::function<std::string()> mountsSource;
// Whether a volume answers (default: its volume information can be read).
extern std::function<bool(const std::string&)> volumeProbe;
extern int32_t probeTimeoutMs;
// The server of a network mount's source ("host:/export", "//host/share", "user@host:/path");
// empty for a type that is not a network file system.
[[nodiscard]] std::string serverOf(const std::string& type, const std::string& device);
// Puts back the defaults above.
void resetSources();
} // namespace r_network2

} // namespace qv
