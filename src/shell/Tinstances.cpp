/*
 * Numbers the running windows, each known to other processes by a listening socket
 * "window-<n>.sock" in one shared folder, and sets up the folders that go with a number.
 * handOverToRunningWindow comes first; when no window takes its message, a lock it obtained stays
 * held, so that take can look and claim a number with no other start in between. take then
 * releases the lock, and setInstanceFolders works from a number and a flag such as those in the
 * slot.
 */
#include "shell/Tinstances.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "platform/sys/Folders.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
std::string paramstring;
} // namespace qv

namespace qv::shell {

namespace {

constexpr char kLockName[] = "instances.lock";
constexpr char kPrefix[] = "window-";
constexpr char kSuffix[] = ".sock";
// How long a second start waits for the running window to take its "restore".
constexpr int32_t kHandOverTimeoutMs = 1500;

// The number of a "window-<n>.sock" name: digits only, no sign or leading zero, above 0;
// 0 for any other name.
int32_t numberOf(const std::string& name) {
    const std::size_t pre = std::strlen(kPrefix);
    const std::size_t suf = std::strlen(kSuffix);
    if (name.size() <= pre + suf || name.compare(0, pre, kPrefix) != 0 ||
        name.compare(name.size() - suf, suf, kSuffix) != 0)
        return 0;
    const std::string digits = name.substr(pre, name.size() - pre - suf);
    // At most nine digits keep stoi within 32 bits, and refusing a leading zero leaves one name
    // per number: "window-12.sock" gives 12, "window-012.sock" gives 0.
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(digits);
}

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// Deletes the files directly in `folder`, leaving its sub-folders alone.
void deleteAll(const std::string& folder) {
    plat::TStringList files;
    os->FileList(folder, "*", files);
    for (int i = 0; i < files.count(); ++i)
        os->deletefile(files[i]);
}

} // namespace

Tinstances::Tinstances(std::string folder)
    : folder_(withSlash(folder.empty() ? plat::privateTempRoot() : std::move(folder))) {
    plat::ensurePrivateDir(folder_);
}

Tinstances::~Tinstances() {
    unlock();
}

std::string Tinstances::socketName(int32_t number) {
    return kPrefix + std::to_string(number) + kSuffix;
}

bool Tinstances::lock(std::string* error) {
    // Locks are not counted: a second call changes nothing, and a single unlock releases.
    if (lockFd_ >= 0)
        return true;
    const std::string path = folder_ + kLockName;
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and with it
    // the lock; O_NOFOLLOW refuses a symbolic link in place of the file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    int r = 0;
    // Waits without limit while another process holds the lock; an interrupting signal only
    // restarts the wait.
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        if (error)
            *error = "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

void Tinstances::unlock() {
    if (lockFd_ < 0)
        return;
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
    lockFd_ = -1;
}

std::vector<int32_t> Tinstances::liveNumbers() const {
    std::vector<int32_t> live;
    DIR* d = ::opendir(folder_.c_str());
    if (!d)
        return live;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (numberOf(e->d_name) > 0)
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) {
        const std::string path = folder_ + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        // A matching name that is not a socket counts as dead and is removed, links included, as
        // lstat does not follow them. An answer other than 0 or 1 leaves the file in place and its
        // number out of the list.
        const int32_t answer = S_ISSOCK(st.st_mode) ? probeSocket(folder_, name) : 0;
        if (answer == 1)
            live.push_back(numberOf(name));
        else if (answer == 0)
            ::unlink(path.c_str());
    }
    // take reads the last element as the highest number, and the handover walks back from the end.
    std::sort(live.begin(), live.end());
    return live;
}

Tinstances::Tslot Tinstances::take(std::string* error) {
    Tslot slot;
    const bool held = locked();
    if (!held && !lock(error))
        return slot;
    const std::vector<int32_t> live = liveNumbers();
    slot.alone = live.empty();
    // A name that could not be probed (neither live nor removed) is passed over.
    int32_t n = live.empty() ? 1 : live.back() + 1;
    std::string why;
    // Gaps are not filled: with 1 and 3 live the first try is 4. After 64 failed names, here 4 to
    // 67, the slot comes back without a channel and the last reason goes to `error`.
    for (int32_t tries = 0; tries < 64 && !slot.channel; ++tries, ++n) {
        slot.channel = Tautomation::listen(folder_, socketName(n), &why);
        if (slot.channel)
            slot.number = n;
    }
    if (!slot.channel && error)
        *error = why;
    // Released only now, when the socket exists for the next start to find; this also ends a lock
    // the caller took.
    unlock();
    return slot;
}

std::string joinParams(int argc, const char* const* argv) {
    std::string s;
    for (int n = 1; n < argc; ++n) {
        if (n > 1)
            s += '|';
        s += argv[n];
    }
    return s;
}

int32_t handOverToRunningWindow(Tinstances& registry, Tlog* log2) {
    std::string error;
    if (!registry.lock(&error)) {
        if (log2)
            log2->log("instance lock: " + error);
    }
    int32_t win = 0;
    const std::vector<int32_t> live = registry.liveNumbers();
    // The highest number is the window the user started last.
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        if (sendMessage(registry.folder(), Tinstances::socketName(*it), TmessageKind::Restore, "",
                        kHandOverTimeoutMs, &error)) {
            win = *it;
            break;
        }
        if (log2)
            log2->log("restore " + std::to_string(*it) + ": " + error);
    }
    if (log2)
        log2->log("start b " + std::to_string(win));
    if (win != 0)
        registry.unlock();
    return win;
}

void setInstanceFolders(int32_t number, bool alone) {
    const std::string programTemp = os->getTempDir();
    // Files directly in the shared temp folder may belong to other windows, so they are deleted
    // only for a lone one.
    if (alone)
        deleteAll(programTemp);
    instanceID = number;
    const std::string windowTemp = programTemp + std::to_string(number) + "/";
    os->MakeDirectory(windowTemp);
    // A number can come round again after its window has ended, so the folder may hold old files.
    deleteAll(windowTemp);
    os->setTempDir(windowTemp);
    // Only log.txt is removed from this folder; whatever else an earlier window with this number
    // left there stays.
    const std::string working = os->fconfig + "instance " + std::to_string(number) + "/";
    os->MakeDirectory(working);
    logdir = working;
    ::unlink((working + "log.txt").c_str());
}

} // namespace qv::shell
