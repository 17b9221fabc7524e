#include "project/Trecent.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace qv {

Trecent* recent = nullptr;

namespace {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string currentFolder() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string() : withSlash(p.string());
}

constexpr const char* kMyDocs = "<mydocs>";

// Now in local time as "2023-07-07 14:05:09".
std::string timestampNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf, n);
}

// A well-formed stamp sorts as text; anything else (a damaged line) counts as the oldest time.
std::string sortableStamp(const std::string& value) {
    static constexpr const char* kShape = "dddd-dd-dd dd:dd:dd";
    const std::size_t n = std::char_traits<char>::length(kShape);
    if (value.size() < n)
        return {};
    for (std::size_t i = 0; i < n; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
        if (kShape[i] == 'd' ? !digit : value[i] != kShape[i])
            return {};
    }
    return value.substr(0, n);
}

// A file or folder that exists; an error counts as missing.
bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

} // namespace

std::string Trecent::fileName() {
    if (!os)
        return {};
    const std::string base = os->fapp;
    const std::string own = os->fappdir + base;
    if (isFolder(own))
        return own + "/recent.ini";
    return own + "-recent.ini";
}

Trecent::Trecent() {
    r_base::log("Trecent.create a");
    fdocuments = os ? withSlash(os->documents) : std::string();
    const std::string name = fileName();
    r_base::log("Trecent file " + name);
    ini = std::make_unique<TQVini>(name);
    if (!ini->readError.empty())
        r_base::log("Trecent: " + name + " cannot be read (" + ini->readError +
                    "); it is left as it is");
    // The font names in file order; a damaged line (no name, a repeat) is passed over.
    TStringList keys;
    ini->ReadSection("fonts", keys);
    for (int32_t i = 0; i < keys.count() && fonts.size() < kFontLimit; ++i) {
        const std::string& k = keys[i];
        if (!k.empty() && std::find(fonts.begin(), fonts.end(), k) == fonts.end())
            fonts.push_back(k);
    }
}

Trecent::~Trecent() {
    r_base::log("Trecent destroy");
    try {
        ini->EraseSection(std::string("fonts"));
        for (std::size_t i = 0; i < fonts.size(); ++i)
            ini->writeInteger("fonts", fonts[i], static_cast<int32_t>(i));
        if (ini->changed && !ini->save())
            r_base::log("Trecent: " + ini->fname + " was not saved");
    } catch (const std::exception& e) {
        r_base::log(std::string("Trecent destroy failed: ") + e.what());
    }
    // The file was written above (or must not be): nothing more on the way out.
    ini->changed = false;
    r_base::log("Trecent destroyed");
}

std::string Trecent::getrecent(const std::string& group) {
    std::string folder;
    try {
        folder = ini->readString("groups", group, "");
        if (!folder.empty() && os && !os->checkpath("", folder, true))
            folder.clear();
        if (!folder.empty() && !isFolder(folder))
            folder.clear();
    } catch (...) {
        // A damaged stored value counts as no folder.
        folder.clear();
    }
    if (!folder.empty())
        return withSlash(folder);
    if (!defaultdir.empty() && !isFolder(defaultdir))
        defaultdir.clear();
    if (!defaultdir.empty())
        return withSlash(defaultdir);
    return currentFolder();
}

void Trecent::setRecent(const std::string& group, const std::string& folder) {
    r_base::log("setRecent " + folder);
    std::string stored = folder;
    try {
        if (os)
            stored = os->checkPathReverse(folder);
    } catch (...) {
        stored = folder;
    }
    r_base::log("setRecent 2 " + stored);
    ini->writestring("groups", group, stored);
}

std::string Trecent::storedKey(const std::string& path) const {
    if (!fdocuments.empty() && path.compare(0, fdocuments.size(), fdocuments) == 0)
        return kMyDocs + path.substr(fdocuments.size());
    return path;
}

std::string Trecent::expandedKey(const std::string& stored) const {
    const std::string token = kMyDocs;
    if (stored.compare(0, token.size(), token) == 0)
        return fdocuments + stored.substr(token.size());
    return stored;
}

void Trecent::add(const std::string& group, const std::string& filename) {
    if (group.empty() || filename.empty())
        return;
    r_base::log("Trecent.add " + group + " " + filename);
    try {
        const std::string file = filename.substr(0, filename.find('|'));
        const std::size_t slash = file.rfind('/');
        if (slash != std::string::npos && slash > 0)
            setRecent(group, file.substr(0, slash + 1));
        const std::string stored = storedKey(filename);
        // Written anew at the end of the section, so that of two uses within one second the
        // later one still comes first.
        ini->EraseValue(group, stored);
        ini->writestring(group, stored, timestampNow());
    } catch (const std::exception& e) {
        r_base::log(std::string("Trecent.add failed: ") + e.what());
    }
}

void Trecent::addMultifile(const std::string& group, const std::string& barlist) {
    const std::size_t bar = barlist.find('|');
    if (bar == std::string::npos)
        return;
    const std::string folder = withSlash(barlist.substr(0, bar));
    std::size_t from = bar + 1;
    while (from <= barlist.size()) {
        const std::size_t next = std::min(barlist.find('|', from), barlist.size());
        const std::string name = barlist.substr(from, next - from);
        if (!name.empty())
            add(group, folder + name);
        from = next + 1;
    }
}

const std::vector<std::string>& Trecent::getGroup(const std::string& group) {
    list.clear();
    if (group.empty() || !ini->sectionExists(group))
        return list;
    struct Entry {
        std::string name;
        std::string stored;
        std::string stamp;
    };
    std::vector<Entry> found;
    TStringList lines;
    ini->ReadSectionWithValues(group, lines);
    // From the last line to the first: of equal times the later line stays first.
    for (int32_t i = lines.count() - 1; i >= 0; --i) {
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        Entry e{expandedKey(line.substr(0, eq)), line.substr(0, eq),
                sortableStamp(line.substr(eq + 1))};
        if (!exists(e.name.substr(0, e.name.find('|'))))
            continue;
        // A path written twice (by hand) shows once, at its newer time.
        const auto same = std::find_if(found.begin(), found.end(),
                                       [&](const Entry& f) { return f.name == e.name; });
        if (same != found.end()) {
            if (same->stamp >= e.stamp)
                continue;
            found.erase(same);
        }
        const auto at = std::find_if(found.begin(), found.end(),
                                     [&](const Entry& f) { return f.stamp < e.stamp; });
        found.insert(at, std::move(e));
    }
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    for (std::size_t i = keep; i < found.size(); ++i)
        ini->EraseValue(group, found[i].stored);
    if (found.size() > keep)
        found.resize(keep);
    for (Entry& e : found)
        list.push_back(std::move(e.name));
    return list;
}

void Trecent::addfont(const std::string& name) {
    if (name.empty())
        return;
    fonts.erase(std::remove(fonts.begin(), fonts.end(), name), fonts.end());
    fonts.insert(fonts.begin(), name);
    if (fonts.size() > kFontLimit)
        fonts.resize(kFontLimit);
}

namespace r_File {

namespace {
TrecentLink* existingLink() {
    return recent;
}
TrecentLink* obtainLink() {
    return &obtainRecent();
}
} // namespace

Trecent& obtainRecent() {
    if (!recent)
        recent = new Trecent();
    return *recent;
}

void initialization() {
    r_recentLink::install({&existingLink, &obtainLink});
}

void finalization() {
    r_recentLink::install({});
    delete recent;
    recent = nullptr;
}

} // namespace r_File

} // namespace qv
