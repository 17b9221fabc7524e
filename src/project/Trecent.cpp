#include "project/Trecent.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <algorithm>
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

void Trecent::addfont(const std::string& name) {
    if (name.empty())
        return;
    std::vector<std::string> next{name};
    for (std::string& font : fonts)
        if (font != name && next.size() < kFontLimit)
            next.push_back(std::move(font));
    fonts = std::move(next);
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
