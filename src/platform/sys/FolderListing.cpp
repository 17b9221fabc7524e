#include "platform/sys/FolderListing.h"

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace qv::plat {

namespace {

// Questions about one folder answered with a stat before the folder is listed: a layer with a
// few files in a large folder never pays for listing it.
constexpr int kAsksBeforeListing = 4;

bool statRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// File systems that always match names exactly, unless a folder is marked to fold case.
bool matchesNamesExactly(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        break;
    default:
        return false;
    }
    long flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return errno == ENOTTY; // no flags at all, so no case folding either
    return (static_cast<unsigned long>(flags) & FS_CASEFOLD_FL) == 0;
}

thread_local TfolderListingScope::Tlistings* current = nullptr;

// Looks names up by a view of them, without making a text of each.
struct TtextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T> using TtextMap = std::unordered_map<std::string, T, TtextHash, std::equal_to<>>;

} // namespace

struct TfolderListingScope::Tlistings {
    struct Tfolder {
        int asks = 0;
        bool listed = false;
        bool usable = false;           // listed on a file system of exact names
        TtextMap<unsigned char> types; // entry name to its dirent type
    };
    TtextMap<Tfolder> folders;
    std::unordered_set<std::string> existing; // paths a stat found

    // Lists `dir` into `f`; leaves it unusable when the folder cannot be read whole.
    static void list(const std::string& dir, Tfolder& f) {
        f.listed = true;
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        if (!matchesNamesExactly(fd)) {
            ::close(fd);
            return;
        }
        DIR* d = ::fdopendir(fd); // owns fd from here
        if (!d) {
            ::close(fd);
            return;
        }
        errno = 0;
        while (const dirent* e = ::readdir(d))
            f.types.emplace(e->d_name, e->d_type);
        f.usable = errno == 0;
        ::closedir(d);
        if (!f.usable)
            f.types.clear();
    }

    bool isRegular(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return statRegular(path);
        const std::string_view name = std::string_view(path).substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return statRegular(path);
        const std::string_view folder = std::string_view(path).substr(0, slash + 1);
        auto at = folders.find(folder);
        if (at == folders.end())
            at = folders.emplace(std::string(folder), Tfolder{}).first;
        Tfolder& f = at->second;
        if (!f.listed) {
            if (++f.asks < kAsksBeforeListing)
                return statRegular(path);
            list(at->first, f);
        }
        if (!f.usable)
            return statRegular(path);
        const auto found = f.types.find(name);
        if (found == f.types.end())
            return false;
        if (found->second == DT_REG)
            return true;
        return (found->second == DT_LNK || found->second == DT_UNKNOWN) && statRegular(path);
    }
};

bool pathFound(const std::string& path) {
    if (path.empty())
        return false;
    if (current && current->existing.contains(path))
        return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (current)
        current->existing.insert(path);
    return true;
}

bool regularFileExists(const std::string& path) {
    if (path.empty())
        return false;
    return current ? current->isRegular(path) : statRegular(path);
}

TfolderListingScope::TfolderListingScope()
    : listings_(std::make_unique<Tlistings>()), outerListings_(current) {
    current = listings_.get();
}

TfolderListingScope::~TfolderListingScope() {
    current = outerListings_;
}

} // namespace qv::plat
