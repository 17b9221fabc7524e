/*
 * Sorts the mount table into network shares and local drives, probes them with a time limit and
 * keeps those that answer. refresh gets the table from a replaceable source and lets serverOf tell
 * remote mounts by type and device. One probe call then covers local and remote paths together,
 * and its answers are matched by position. The file access checks at the end use none of this
 * state.
 */
#include "controls/r_network2.h"

#include "platform/sys/FileIO.h"
#include "platform/sys/Volumes.h"

#include <algorithm>
#include <set>

namespace qv {

TnetMan* netman = nullptr;

namespace r_network2 {

namespace {
std::string readMounts() {
    return plat::readWholeFile("/proc/self/mounts").value_or("");
}
bool volumeAnswers(const std::string& path) {
    plat::VolumeInfo v;
    return plat::volumeInformation(path, v);
}
} // namespace

std::function<std::string()> mountsSource = readMounts;
std::function<bool(const std::string&)> volumeProbe = volumeAnswers;
int32_t probeTimeoutMs = 3000;

void resetSources() {
    mountsSource = readMounts;
    volumeProbe = volumeAnswers;
    probeTimeoutMs = 3000;
}

std::string serverOf(const std::string& type, const std::string& device) {
    if (type == "nfs" || type == "nfs4") {
        // The brackets must be handled before the search for a colon, which would cut inside the
        // address: "[fe80::1]:/export" gives "fe80::1".
        if (!device.empty() && device[0] == '[') { // [v6 address]:/export
            const std::size_t close = device.find(']');
            return close == std::string::npos ? std::string{} : device.substr(1, close - 1);
        }
        const std::size_t colon = device.find(':');
        return colon == std::string::npos ? std::string{} : device.substr(0, colon);
    }
    if (type == "cifs" || type == "smb3" || type == "smbfs") {
        // Leading slashes of either kind are skipped, so "//server/share" gives "server"; without
        // a share part the rest of the text is the name.
        std::size_t from = 0;
        while (from < device.size() && (device[from] == '/' || device[from] == '\\'))
            ++from;
        const std::size_t end = device.find_first_of("/\\", from);
        return device.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    if (type == "fuse.sshfs") {
        // The user part is optional: "user@host:/dir" and "host:/dir" both give "host".
        const std::size_t at = device.find('@');
        const std::size_t from = at == std::string::npos ? 0 : at + 1;
        const std::size_t colon = device.find(':', from);
        return device.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    }
    if (type == "9p")
        return device;
    // An empty name tells refresh to consider the mount as a local drive.
    return {};
}

} // namespace r_network2

namespace {

bool isLocalName(const std::string& server, const std::string& me) {
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string s = lower(server);
    if (s == lower(me) || s == "localhost" || s == "127.0.0.1" || s == "::1")
        return true;
    // "host.example.org" when this computer is "host"
    const std::size_t dot = s.find('.');
    return dot != std::string::npos && s.substr(0, dot) == lower(me);
}

} // namespace

TnetMan::TnetMan(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setVisible(false);
    // Must be set before refresh, which compares each server with it to leave out this computer's
    // own shares.
    name = plat::computerName();
    refresh();
}

void TnetMan::refresh() {
    // `drives` is not cleared here, because it has to survive a refresh in which no drive answers.
    shares.clear();
    computers.clear();
    const std::string text = r_network2::mountsSource ? r_network2::mountsSource() : std::string{};
    const std::vector<plat::MountPoint> mounts = plat::parseMounts(text);

    std::vector<std::string> localDirs;
    std::vector<Share> netShares;
    std::set<std::string> seenDirs;
    std::set<std::string> seenDevices;
    for (const plat::MountPoint& m : mounts) {
        const std::string server = r_network2::serverOf(m.type, m.device);
        if (!server.empty()) {
            if (isLocalName(server, name) || !seenDirs.insert(m.dir).second)
                continue;
            netShares.push_back({server, m.dir});
            continue;
        }
        if (!plat::isUserMount(m))
            continue;
        if (m.dir == "/") {
            // The root is probed in any case, so only its device is noted: with /dev/sda2 on "/",
            // a later mount of /dev/sda2 on /srv is skipped.
            if (m.device.rfind("/dev/", 0) == 0)
                seenDevices.insert(m.device);
            continue;
        }
        // A second mount of the same block device is a bind mount of a folder already offered.
        if (m.device.rfind("/dev/", 0) == 0 && !seenDevices.insert(m.device).second)
            continue;
        if (seenDirs.insert(m.dir).second)
            localDirs.push_back(m.dir);
    }

    // Probe everything side by side: one dead server costs one timeout, not one per share.
    std::vector<std::string> paths{"/"};
    paths.insert(paths.end(), localDirs.begin(), localDirs.end());
    for (const Share& s : netShares)
        paths.push_back(s.path);
    const std::vector<bool> ready =
        plat::probeAllWithTimeout(r_network2::volumeProbe, paths, r_network2::probeTimeoutMs);

    std::vector<std::string> newDrives;
    // Answers follow the order of `paths`: the root, the local folders, then the shares. With two
    // local folders, drives are 0 to 2 and shares start at 3.
    for (std::size_t i = 0; i < 1 + localDirs.size(); ++i)
        if (ready[i])
            newDrives.push_back(paths[i]);
    // An empty answer keeps the list as it was (the system gave no drives at all).
    if (!newDrives.empty())
        drives = std::move(newDrives);
    for (std::size_t i = 0; i < netShares.size(); ++i) {
        if (!ready[1 + localDirs.size() + i])
            continue;
        const Share& s = netShares[i];
        // The linear search lists each computer once, in the order its first answering share was
        // met.
        if (std::find(computers.begin(), computers.end(), s.computer) == computers.end())
            computers.push_back(s.computer);
        shares.push_back(s);
    }
}

std::vector<std::string> TnetMan::sharesOf(const std::string& computer) const {
    std::vector<std::string> out;
    for (const Share& s : shares)
        if (s.computer == computer)
            out.push_back(s.path);
    return out;
}

bool TnetMan::IsDriveReady(const std::string& root) {
    // Relative and empty paths are refused without a probe.
    if (root.empty() || root[0] != '/')
        return false;
    return plat::probeWithTimeout(r_network2::volumeProbe, root, r_network2::probeTimeoutMs);
}

uint32_t CheckFileAccess(const std::string& name, uint32_t wanted) {
    uint32_t want = 0;
    if (wanted & kWantRead)
        want |= plat::kAccessRead;
    if (wanted & kWantWrite)
        want |= plat::kAccessWrite;
    if (want == 0)
        return 0;
    // All or nothing: asking for reading and writing on a file that can only be read gives 0, not
    // the read bit alone.
    return plat::checkFileAccess(name, want) == want ? wanted : 0;
}

bool ReadAccess(const std::string& name) {
    return CheckFileAccess(name, kWantRead) == kWantRead;
}

bool WriteAccess(const std::string& name) {
    return CheckFileAccess(name, kWantWrite) == kWantWrite;
}

} // namespace qv
