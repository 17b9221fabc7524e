// Stored path tokens: file names kept in the program's files and lists stay valid when a
// project, the program or the user's documents move, because a leading folder is stored as a
// token. Two families: detoken/enToken against a root folder the caller gives (the folder of the
// file that stores the name), checkpath/checkPathReverse against the program's own folders.
#include "foundation/Tos.h"

#include "foundation/r_fileBase.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Paths.h"

#include <string_view>

namespace qv {

namespace {

constexpr std::string_view kPath = "<path>";
constexpr std::string_view kMyData = "<my data>";
constexpr std::string_view kRoot = "<root>";
constexpr std::string_view kRootParent = "<root parent>";
constexpr std::string_view kMyDocs = "<mydocs>";

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool isDelimiter(char c) {
    return c == '/' || c == '\\';
}

// The parent of a root folder: one trailing delimiter is ignored, then everything up to and
// including the delimiter before it; a root with no earlier delimiter gives its first character.
std::string parentOf(const std::string& root) {
    if (root.empty())
        return {};
    std::size_t end = root.size();
    if (isDelimiter(root[end - 1]))
        --end;
    while (end > 0 && !isDelimiter(root[end - 1]))
        --end;
    return end == 0 ? root.substr(0, 1) : root.substr(0, end);
}

// The user's documents folder, ending in "/".
std::string documentsFolder() {
    return r_fileBase::LocationOf(r_fileBase::TspecialFolder::Personal);
}

// The rest of a stored name after its token, with "/" between folders.
std::string restAfter(const std::string& name, std::string_view token) {
    return plat::toSlashes(std::string_view(name).substr(token.size()));
}

// The existing file (or folder) that `name` stands for: the name itself, else the same name
// looked up ignoring letter case; empty when there is none.
std::string existing(const std::string& name, bool asFolder) {
    if (name.empty())
        return {};
    const auto fits = [asFolder](const std::string& p) {
        return asFolder ? plat::isDirectory(p) : plat::isRegularFile(p);
    };
    if (fits(name))
        return name;
    const std::string other = plat::resolveIgnoringCase(name);
    return !other.empty() && fits(other) ? other : std::string();
}

// The existence test of an expanded name; a match found by letter case replaces the name.
bool exists(std::string& name, bool asFolder) {
    const std::string found = existing(name, asFolder);
    if (found.empty())
        return false;
    name = found;
    return true;
}

} // namespace

std::string Tos::detoken(const std::string& root, const std::string& path) const {
    if (root.empty())
        return path;
    if (startsWith(path, kRoot)) {
        std::string dir = root;
        appendBackslash(dir);
        return dir + restAfter(path, kRoot);
    }
    if (startsWith(path, kRootParent))
        return parentOf(root) + restAfter(path, kRootParent);
    if (startsWith(path, kMyDocs))
        return documentsFolder() + restAfter(path, kMyDocs);
    return path;
}

std::string Tos::enToken(const std::string& root, const std::string& path) const {
    if (root.empty())
        return path;
    std::string dir = root;
    appendBackslash(dir);
    if (startsWith(path, dir))
        return std::string(kRoot) + path.substr(dir.size());
    const std::string parent = parentOf(dir);
    if (startsWith(path, parent))
        return std::string(kRootParent) + path.substr(parent.size());
    const std::string docs = documentsFolder();
    if (!docs.empty() && startsWith(path, docs))
        return std::string(kMyDocs) + path.substr(docs.size());
    return path;
}

bool Tos::checkpath(std::string& name) {
    return checkpath("", name, false);
}

bool Tos::checkpath(const std::string& referenceName, std::string& name, bool asFolder) {
    if (startsWith(name, kPath)) {
        const std::string folder = referenceName.empty() ? "" : ExtractFilePath(referenceName);
        name = folder + restAfter(name, kPath);
        return exists(name, asFolder);
    }
    if (startsWith(name, kMyData)) {
        if (defaultDataDir.empty())
            defaultDataDir = documentsFolder() + "Quorvane/" + wd("general", "My Maps") + "/";
        name = defaultDataDir + restAfter(name, kMyData);
        return exists(name, asFolder);
    }
    if (startsWith(name, kRoot)) {
        name = fbasedir + restAfter(name, kRoot);
        return exists(name, asFolder);
    }
    if (startsWith(name, kRootParent)) {
        name = parentdir + restAfter(name, kRootParent);
        return exists(name, asFolder);
    }
    if (startsWith(name, kMyDocs)) {
        name = documentsFolder() + restAfter(name, kMyDocs);
        return exists(name, asFolder);
    }
    std::string plain = plat::toSlashes(name);
    bool found = false;
    try {
        found = exists(plain, asFolder);
    } catch (...) {
        found = false;
    }
    if (found) {
        name = plain;
        return true;
    }
    std::string inProgram = fbasedir + plain;
    if (!plain.empty() && exists(inProgram, asFolder)) {
        name = inProgram;
        return true;
    }
    name.clear();
    return false;
}

std::string Tos::checkPathReverse(const std::string& name) const {
    return checkPathReverse("", name);
}

std::string Tos::checkPathReverse(const std::string& referenceName, const std::string& name) const {
    const std::string lower = plat::asciiLower(name);
    // The folders are compared ignoring letter case; the rest keeps its own.
    const auto under = [&lower](const std::string& folder) {
        return !folder.empty() && startsWith(lower, plat::asciiLower(folder));
    };
    const auto stored = [&name](std::string_view token, const std::string& folder) {
        return std::string(token) + name.substr(folder.size());
    };
    if (!referenceName.empty()) {
        const std::string folder = ExtractFilePath(referenceName);
        if (under(folder))
            return stored(kPath, folder);
    }
    if (under(defaultDataDir))
        return stored(kMyData, defaultDataDir);
    if (under(fbasedir))
        return stored(kRoot, fbasedir);
    if (under(parentdir))
        return stored(kRootParent, parentdir);
    const std::string docs = documentsFolder();
    if (under(docs))
        return stored(kMyDocs, docs);
    return name;
}

} // namespace qv
