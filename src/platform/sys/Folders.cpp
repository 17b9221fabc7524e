/*
 * Works out the program's folder paths from environment variables on first use and keeps them in a
 * process-wide cache. compute() builds the paths without making the folders; privateTempRoot()
 * passes the cached tempRoot through ensurePrivateDir() before handing it out. Later changes to
 * the environment go unnoticed until resetFolders() drops both caches, which also ends the life of
 * references returned earlier.
 */
#include "platform/sys/Folders.h"

#include "platform/sys/System.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::plat {

namespace {

std::string withSlash(std::string s) {
    if (!s.empty() && s.back() != '/')
        s.push_back('/');
    return s;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A relative value counts as unset: XDG_CONFIG_HOME=conf gives the fallback.
    return (v && *v == '/') ? std::string(v) : fallback;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents.
std::string documentsDir(const std::string& home, const std::string& configHome) {
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // rfind from position 0 matches only at the start of the line, so a line commented out
        // with "#" is skipped.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        // With home /home/u, "$HOME/Docs" becomes /home/u/Docs; 5 is the length of "$HOME".
        if (v.rfind("$HOME", 0) == 0)
            v = home + v.substr(5);
        // An empty or relative value does not end the search; a later line may still supply the
        // folder.
        if (!v.empty() && v.front() == '/')
            return v;
    }
    return home + "/Documents";
}

Folders compute() {
    Folders f;
    const char* qh = std::getenv("QUORVANE_HOME");
    // An empty QUORVANE_HOME counts as unset.
    const bool sandboxed = qh && *qh;
    std::string home;
    if (sandboxed)
        home = qh;
    else if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else
        home = "/tmp";
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    f.home = withSlash(home);

    const std::string cfg =
        sandboxed ? home + "/.config" : envOr("XDG_CONFIG_HOME", home + "/.config");
    const std::string data =
        sandboxed ? home + "/.local/share" : envOr("XDG_DATA_HOME", home + "/.local/share");
    const std::string state =
        sandboxed ? home + "/.local/state" : envOr("XDG_STATE_HOME", home + "/.local/state");

    f.config = cfg + "/quorvane/";
    f.documents = withSlash(sandboxed ? home + "/Documents" : documentsDir(home, cfg));
    f.myMaps = f.documents + "Quorvane/My Maps/";
    f.localData = data + "/quorvane/";
    f.commonData = f.localData + "common data/";
    f.logDir = state + "/quorvane/log/";
    if (sandboxed) {
        f.tempRoot = home + "/tmp/";
    } else if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/') {
        f.tempRoot = std::string(rt) + "/quorvane/";
    } else {
        // The user id keeps the folders of different users apart in the shared /tmp.
        f.tempRoot = "/tmp/quorvane-" + std::to_string(getuid()) + "/";
    }
    f.programFile = executablePath();
    const auto slash = f.programFile.rfind('/');
    f.programDir = slash == std::string::npos ? "./" : f.programFile.substr(0, slash + 1);
    return f;
}

Folders* cached = nullptr;
std::string* tempRootMade = nullptr;

} // namespace

const Folders& folders() {
    if (!cached)
        cached = new Folders(compute());
    return *cached;
}

void resetFolders() {
    delete cached;
    cached = nullptr;
    delete tempRootMade;
    tempRootMade = nullptr;
}

void ensurePrivateDir(const std::string& dir) {
    std::string path = dir;
    // With a slash left at the end, the loop below would make the last folder as a 0755 parent,
    // and lstat would follow a link.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Parents are ordinary folders; only the last one is private.
    for (std::size_t i = 1; i < path.size(); ++i) {
        // For /run/user/7/quorvane this makes /run, /run/user and /run/user/7 where they are
        // missing.
        if (path[i] != '/')
            continue;
        const std::string parent = path.substr(0, i);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make folder " + parent);
    }
    // EEXIST also comes back for a file, a link or another user's folder, so the checks below must
    // follow.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make private folder " + path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot read private folder " + path);
    if (!S_ISDIR(st.st_mode))
        throw std::runtime_error("private folder is not a folder: " + path);
    if (st.st_uid != ::getuid())
        throw std::runtime_error("private folder belongs to another user: " + path);
    // An existing 0755 folder gives 0755 & 077 = 055, so it is reduced to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make folder private: " + path);
}

const std::string& privateTempRoot() {
    if (!tempRootMade) {
        // If this throws, tempRootMade stays null and the next call tries again.
        ensurePrivateDir(folders().tempRoot);
        tempRootMade = new std::string(folders().tempRoot);
    }
    return *tempRootMade;
}

} // namespace qv::plat
