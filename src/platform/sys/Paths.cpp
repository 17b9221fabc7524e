/*
 * Tests paths on disk and maps stored ones, possibly written on Windows, to existing files.
 * resolveStoredPath() unifies the separators and picks the path to try; resolveMissing() then
 * walks it one component at a time, with findEntry() supplying the real spelling from each folder.
 * The helpers report failure as an empty string, whereas resolveStoredPath() falls back to the
 * path with its slashes converted.
 */
#include "platform/sys/Paths.h"

#include "platform/base/Utf8.h"
#include "platform/sys/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace qv::plat {

std::string toSlashes(std::string_view path) {
    std::string r(path);
    for (char& c : r)
        if (c == '\\')
            c = '/';
    return r;
}

bool isWindowsAbsolute(std::string_view p) {
    if (p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
        p[1] == ':' && (p[2] == '\\' || p[2] == '/'))
        return true;
    // Only backslashes mark a server path; "//server" is an ordinary absolute path here.
    return p.size() >= 2 && p[0] == '\\' && p[1] == '\\';
}

bool pathExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    // Anything that is not a folder passes, devices and pipes included.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {
// The entry of `dir` whose name equals `name` ignoring A-Z case; an exact match wins.
std::string findEntry(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == name) {
            found = n;
            break;
        }
        // The first match in listing order is kept, but the scan goes on because an exact match
        // may still come.
        if (found.empty() && sameTextAscii(n, name))
            found = n;
    }
    ::closedir(d);
    return found;
}

// resolveIgnoringCase for a path that is not there as it is written.
std::string resolveMissing(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Running i up to path.size() closes the last part too; empty parts are dropped, so
    // "/Maps//a.map" gives "Maps" and "a.map".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (i > start)
                parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string cur = path[0] == '/' ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        std::string next;
        if (part == "." || part == "..") {
            next = part;
        } else {
            next = findEntry(cur, part);
            if (next.empty())
                return {};
        }
        // cur grows with the spelling found on disk, so the next lookup opens a folder that really
        // exists: "/data/MAPS/a.map" can become "/data/Maps/A.map".
        cur += next;
        if (k + 1 < parts.size())
            cur += "/";
    }
    if (path.back() == '/' && !cur.empty() && cur.back() != '/')
        cur += "/";
    // A listed name can still be a dangling link, and "." and ".." were added without a lookup, so
    // the result is checked as a whole.
    return pathExists(cur) ? cur : std::string();
}
} // namespace

std::string resolveIgnoringCase(const std::string& path) {
    if (path.empty())
        return {};
    if (pathExists(path))
        return path;
    return resolveMissing(path);
}

std::string resolveStoredPath(std::string_view stored, const std::string& storingFolder) {
    const std::string p = toSlashes(stored);
    if (p.empty())
        return p;
    // A path that is there stands as it is; only one that is not is looked for ignoring case.
    const auto resolved = [](const std::string& path) {
        return pathFound(path) ? path : resolveMissing(path);
    };
    // The test needs the path as stored: in p, "\\srv\a" has already become "//srv/a" and would no
    // longer be recognised.
    if (isWindowsAbsolute(stored)) {
        std::string folder = storingFolder;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        const auto slash = p.rfind('/');
        // "C:\Maps\Old.map" stored by a file in /home/u is tried as /home/u/Old.map. An absolute
        // Windows path contains a separator, so slash is always found.
        const std::string local = folder + p.substr(slash + 1);
        if (std::string r = resolved(local); !r.empty())
            return r;
        // The fallback is the whole converted path, "C:/Maps/Old.map", not the local candidate.
        return p;
    }
    if (std::string r = resolved(p); !r.empty())
        return r;
    return p;
}

std::string withTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace qv::plat
