// File associations with the desktop (shared-mime-info packages, hicolor icons and a desktop
// entry under this user's XDG data folder), the lookup of the program that opens an extension,
// the showing of files and link files, and icon files made from bitmaps.
//
// Vocabulary: the data home is the XDG data folder ($XDG_DATA_HOME, or the one under
// QUORVANE_HOME), the parent of the program's own data folder. A type's MIME name is
// "application/x-quorvane-" and its canonical extension in lower case; its icon name is the MIME
// name with "/" as "-", the name icon themes look for first.
#include "foundation/AssociationDatabases.h"
#include "foundation/Tos.h"
#include "foundation/Tos_shell_p.h"

#include "foundation/Streams.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/IcoFile.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace sd = shell_detail;

namespace {

constexpr std::string_view kProductFolder = "quorvane/";
constexpr std::string_view kMimePrefix = "application/x-quorvane-";
constexpr std::string_view kDesktopEntry = "quorvane-files.desktop";
// The hicolor theme's fixed sizes; an icon goes to the nearest one, and loaders scale it there.
constexpr std::array<int32_t, 11> kThemeSizes{16, 22, 24, 32, 48, 64, 96, 128, 192, 256, 512};

std::string withoutProductFolder(const std::string& folder) {
    if (folder.size() >= kProductFolder.size() &&
        folder.compare(folder.size() - kProductFolder.size(), kProductFolder.size(),
                       kProductFolder) == 0)
        return folder.substr(0, folder.size() - kProductFolder.size());
    return folder;
}

std::string dataHome() {
    return withoutProductFolder(plat::folders().localData);
}

std::string configHome() {
    return withoutProductFolder(plat::folders().config);
}

// A colon-separated list of absolute folders from the environment, each ending in "/".
std::vector<std::string> folderList(const char* variable, std::string_view fallback) {
    const char* v = std::getenv(variable);
    const std::string text = v && *v ? std::string(v) : std::string(fallback);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t colon = text.find(':', start);
        if (colon == std::string::npos)
            colon = text.size();
        std::string dir = text.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty() || dir.front() != '/')
            continue;
        if (dir.back() != '/')
            dir.push_back('/');
        out.push_back(dir);
    }
    return out;
}

std::vector<std::string> dataDirs() {
    return folderList("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/");
}

std::vector<std::string> configDirs() {
    return folderList("XDG_CONFIG_DIRS", "/etc/xdg");
}

std::string mimeTypeOfExt(const std::string& ext) {
    std::string name;
    for (const char c : plat::asciiLower(ext))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name.push_back(c);
    return name.empty() ? std::string() : std::string(kMimePrefix) + name;
}

std::string iconNameOf(std::string mime) {
    std::replace(mime.begin(), mime.end(), '/', '-');
    return mime;
}

int32_t themeSize(int32_t side) {
    int32_t best = kThemeSizes.front();
    for (const int32_t s : kThemeSizes)
        if (std::abs(s - side) <= std::abs(best - side))
            best = s;
    return best;
}

std::string themeFolder(const std::string& home, int32_t size) {
    const std::string n = std::to_string(size);
    return home + "icons/hicolor/" + n + "x" + n + "/mimetypes/";
}

// Text for an XML element or attribute; control characters XML 1.0 cannot hold are dropped.
std::string xmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                out.push_back(c);
        }
    }
    return out;
}

// The icon file as a picture with alpha: icon files by their signature, everything else through
// the image codecs.
bool loadIconPicture(const std::string& file, plat::gfx::Bitmap& bm, std::string& why) {
    const std::optional<std::string> bytes = plat::readWholeFile(file);
    if (!bytes) {
        why = "cannot read " + file;
        return false;
    }
    if (bytes->size() >= 4 && bytes->compare(0, 4, std::string("\0\0\1\0", 4)) == 0)
        return plat::gfx::decodeIco(*bytes, bm, &why);
    return plat::gfx::decodeImage(*bytes, bm, plat::gfx::PixelFormat::Bgra32, &why);
}

// Writes the file only when its bytes differ; true when it was written, and `failed` when it had
// to be and could not.
bool writeIfChanged(const std::string& path, const std::string& bytes, bool& failed,
                    std::string& why) {
    failed = false;
    if (const std::optional<std::string> old = plat::readWholeFile(path); old && *old == bytes)
        return false;
    if (!plat::writeFileAtomic(path, bytes, &why)) {
        failed = true;
        return false;
    }
    return true;
}

// The MIME type that files "*.<ext>" have for the desktop: the heaviest simple extension glob of
// the MIME databases (this user's first, then the system's; on equal weight the first found).
std::string mimeTypeForExtension(const std::string& ext) {
    std::vector<std::string> dirs{dataHome()};
    for (const std::string& d : dataDirs())
        dirs.push_back(d);
    std::string best;
    int bestWeight = -1;
    const std::string pattern = "*." + ext;
    for (const std::string& dir : dirs) {
        const std::optional<std::string> text = plat::readWholeFile(dir + "mime/globs2");
        if (!text)
            continue;
        std::size_t pos = 0;
        while (pos < text->size()) {
            std::size_t end = text->find('\n', pos);
            if (end == std::string::npos)
                end = text->size();
            const std::string line = text->substr(pos, end - pos);
            pos = end + 1;
            if (line.empty() || line.front() == '#')
                continue;
            // weight:type:glob[:flags]
            const std::size_t c1 = line.find(':');
            const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
            if (c2 == std::string::npos)
                continue;
            const std::size_t c3 = line.find(':', c2 + 1);
            const std::string glob =
                line.substr(c2 + 1, c3 == std::string::npos ? c3 : c3 - c2 - 1);
            const std::string flags = c3 == std::string::npos ? "" : line.substr(c3 + 1);
            const bool caseSensitive = flags.find("cs") != std::string::npos;
            if (caseSensitive ? glob != pattern : !plat::sameTextAscii(glob, pattern))
                continue;
            const int weight = std::atoi(line.substr(0, c1).c_str());
            if (weight > bestWeight) {
                bestWeight = weight;
                best = line.substr(c1 + 1, c2 - c1 - 1);
            }
        }
    }
    return best;
}

// The desktop entry file of a desktop id in the applications folders; empty when none.
std::string desktopFileOf(const std::string& id, const std::vector<std::string>& appDirs) {
    if (id.empty() || id.find('/') != std::string::npos)
        return {};
    for (const std::string& dir : appDirs)
        if (plat::isRegularFile(dir + id))
            return dir + id;
    return {};
}

// The first desktop entry listed for the MIME type in the group of the list files.
std::string listedEntry(const std::vector<std::string>& files, std::string_view group,
                        const std::string& mime, const std::vector<std::string>& appDirs) {
    for (const std::string& f : files) {
        const std::optional<std::string> text = plat::readWholeFile(f);
        if (!text)
            continue;
        const std::string ids = sd::groupValue(*text, group, mime);
        std::size_t start = 0;
        while (start < ids.size()) {
            std::size_t semi = ids.find(';', start);
            if (semi == std::string::npos)
                semi = ids.size();
            if (std::string file = desktopFileOf(ids.substr(start, semi - start), appDirs);
                !file.empty())
                return file;
            start = semi + 1;
        }
    }
    return {};
}

bool isImageType(int32_t code) {
    return code == 3 || code == 4 || code == 5 || code == 140 || code == 161;
}

} // namespace

bool Tos::AssociateIcon(int32_t code, const std::string& iconFile, const std::string& description) {
    const std::string ext = getEXT(code);
    const std::string mime = ext == "*" ? std::string() : mimeTypeOfExt(ext);
    if (mime.empty()) {
        log("file type " + std::to_string(code) + " has no extension to register");
        return false;
    }
    plat::gfx::Bitmap picture;
    std::string why;
    if (!loadIconPicture(iconFile, picture, why)) {
        log("icon of file type " + std::to_string(code) + " not registered: " + why);
        return false;
    }
    std::string png;
    if (!plat::gfx::encodeImage(picture, plat::gfx::ImageFormat::Png, png, &why)) {
        log("icon of file type " + std::to_string(code) + " not registered: " + why);
        return false;
    }
    const std::string home = dataHome();
    const std::string icon = iconNameOf(mime);
    const int32_t size = themeSize(std::max(picture.width(), picture.height()));
    const std::string folder = themeFolder(home, size);
    if (!MakeDirectory(folder)) {
        log("cannot make " + folder);
        return false;
    }
    bool failed = false;
    if (!writeIfChanged(folder + icon + ".png", png, failed, why)) {
        if (failed)
            log("cannot write the icon of file type " + std::to_string(code) + ": " + why);
        return false;
    }
    // One picture per icon name: an icon of another size left behind would win there.
    for (const int32_t s : kThemeSizes)
        if (s != size)
            ::unlink((themeFolder(home, s) + icon + ".png").c_str());

    const std::string packages = home + "mime/packages/";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        mime + "\">\n    <comment>" + xmlText(description) + "</comment>\n    <icon name=\"" +
        icon + "\"/>\n    <glob pattern=\"*." + xmlText(ext) +
        "\"/>\n  </mime-type>\n</mime-info>\n";
    if (!MakeDirectory(packages) ||
        !plat::writeFileAtomic(packages + "QV_" + ext + ".xml", xml, &why))
        log("cannot write the MIME type of file type " + std::to_string(code) + ": " + why);
    return true;
}

bool Tos::AssociateOpenCommand(const std::vector<int32_t>& codes, const std::string& program) {
    std::vector<std::string> mimes;
    for (const int32_t code : codes) {
        const std::string ext = getEXT(code);
        const std::string mime = ext == "*" ? std::string() : mimeTypeOfExt(ext);
        if (!mime.empty() && std::find(mimes.begin(), mimes.end(), mime) == mimes.end())
            mimes.push_back(mime);
    }
    if (mimes.empty() || program.empty())
        return false;
    std::string types;
    for (const std::string& m : mimes)
        types += m + ";";
    const std::string name = appTitle.empty() ? std::string("Quorvane") : appTitle;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + sd::desktopEscape(name) +
                       "\nExec=" + sd::desktopEscape(sd::execQuote(program) + " %f") +
                       "\nTerminal=false\nNoDisplay=true\nMimeType=" + types + "\n";
    // The program's picture, by its full name (the entry may name a file instead of a theme icon).
    if (const std::string picture = resourcedir + "quorvane.png";
        !resourcedir.empty() && resourcedir.front() == '/' && plat::isRegularFile(picture))
        text += "Icon=" + sd::desktopEscape(picture) + "\n";
    const std::string folder = dataHome() + "applications/";
    if (!MakeDirectory(folder)) {
        log("cannot make " + folder);
        return false;
    }
    bool failed = false;
    std::string why;
    const bool written = writeIfChanged(folder + std::string(kDesktopEntry), text, failed, why);
    if (failed)
        log("cannot write the open command: " + why);
    return written;
}

std::string rebuildAssociationDatabases() {
    const std::string home = dataHome();
    std::string failures;
    std::string output;
    if (plat::isDirectory(home + "mime/packages")) {
        if (sd::runAndWait({"update-mime-database", home + "mime"}, &output) != 0)
            failures += "update-mime-database failed: " + output;
    }
    if (plat::isDirectory(home + "applications")) {
        if (sd::runAndWait({"update-desktop-database", home + "applications"}, &output) != 0)
            failures += std::string(failures.empty() ? "" : "\n") +
                        "update-desktop-database failed: " + output;
    }
    // Icon caches notice a theme folder whose time changed.
    const std::string theme = home + "icons/hicolor";
    if (plat::isDirectory(theme))
        ::utimensat(AT_FDCWD, theme.c_str(), nullptr, 0);
    return failures;
}

void Tos::RefreshAssociations() {
    if (const std::string failures = rebuildAssociationDatabases(); !failures.empty())
        log(failures);
}

namespace {

// The file's modification time; nothing when it cannot be read.
std::optional<timespec> modified(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mtim;
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A source written after the database, or the database missing.
bool staleAgainst(const std::optional<timespec>& database, const std::optional<timespec>& source) {
    return source && (!database || later(*source, *database));
}

} // namespace

bool associationDatabasesStale() {
    const std::string home = dataHome();
    const std::string packages = home + "mime/packages/";
    if (plat::isDirectory(packages)) {
        // update-mime-database writes its cache last.
        const std::optional<timespec> cache = modified(home + "mime/mime.cache");
        if (!cache)
            return true;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(packages, ec), end; !ec && it != end;
             it.increment(ec))
            if (const std::string name = it->path().filename().string();
                name.rfind("QV_", 0) == 0 && staleAgainst(cache, modified(packages + name)))
                return true;
    }
    const std::string entry = home + "applications/" + std::string(kDesktopEntry);
    return staleAgainst(modified(home + "applications/mimeinfo.cache"), modified(entry));
}

namespace {

// The generic icon the MIME databases name for a type ("generic-icons" files), empty when none.
std::string genericIconOf(const std::string& mime, const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        const std::optional<std::string> text = plat::readWholeFile(dir + "mime/generic-icons");
        if (!text)
            continue;
        const std::string key = mime + ":";
        std::size_t pos = 0;
        while (pos < text->size()) {
            std::size_t end = text->find('\n', pos);
            if (end == std::string::npos)
                end = text->size();
            if (text->compare(pos, key.size(), key) == 0)
                return text->substr(pos + key.size(), end - pos - key.size());
            pos = end + 1;
        }
    }
    return {};
}

} // namespace

std::unique_ptr<plat::gfx::Bitmap> Tos::getIcon(int32_t code, bool small) const {
    std::vector<std::string> dirs{dataHome()};
    for (const std::string& d : dataDirs())
        dirs.push_back(d);
    // The names to look for, most specific first (the icon theme rules for MIME types).
    std::vector<std::string> names;
    const std::string ext = getEXT(code);
    const std::string mime =
        ext.empty() || ext == "*" ? std::string() : mimeTypeForExtension(plat::asciiLower(ext));
    if (!mime.empty()) {
        names.push_back(iconNameOf(mime));
        const std::string generic = genericIconOf(mime, dirs);
        if (!generic.empty())
            names.push_back(generic);
        names.push_back(mime.substr(0, mime.find('/')) + "-x-generic");
    }
    names.emplace_back("text-x-generic");
    const std::string n = small ? "16" : "32";
    for (const std::string& name : names)
        for (const char* theme : {"hicolor", "Adwaita"})
            for (const std::string& dir : dirs) {
                const std::string file =
                    dir + "icons/" + theme + "/" + n + "x" + n + "/mimetypes/" + name + ".png";
                if (!FileExists(file))
                    continue;
                auto bm = std::make_unique<plat::gfx::Bitmap>();
                if (plat::gfx::loadImage(file, *bm, plat::gfx::PixelFormat::Bgra32))
                    return bm;
            }
    return nullptr;
}

std::string Tos::GetAssociation(const std::string& name) const {
    const std::string ext = name.find('.') != std::string::npos ? ExtractFileExt(name) : name;
    if (ext.empty())
        return {};
    const std::string mime = mimeTypeForExtension(ext);
    if (mime.empty())
        return {};
    const std::string home = dataHome();
    std::vector<std::string> appDirs{home + "applications/"};
    for (const std::string& d : dataDirs())
        appDirs.push_back(d + "applications/");
    std::vector<std::string> lists{configHome() + "mimeapps.list"};
    for (const std::string& d : configDirs())
        lists.push_back(d + "mimeapps.list");
    for (const std::string& d : appDirs)
        lists.push_back(d + "mimeapps.list");
    std::vector<std::string> caches;
    for (const std::string& d : appDirs)
        caches.push_back(d + "mimeinfo.cache");

    std::string entry = listedEntry(lists, "Default Applications", mime, appDirs);
    if (entry.empty())
        entry = listedEntry(lists, "Added Associations", mime, appDirs);
    if (entry.empty())
        entry = listedEntry(caches, "MIME Cache", mime, appDirs);
    if (entry.empty())
        return {};
    const std::optional<std::string> text = plat::readWholeFile(entry);
    if (!text)
        return {};
    const std::vector<std::string> args = sd::execArguments(sd::desktopValue(*text, "Exec"));
    return args.empty() ? std::string() : sd::findProgram(args.front());
}

bool Tos::ViewFile(const std::string& name) {
    return ViewFile(name, "", false);
}

bool Tos::ViewFile(const std::string& name, const std::string& parameters) {
    return ViewFile(name, parameters, false);
}

bool Tos::ViewFile(const std::string& name, const std::string& /*parameters*/, bool /*hidden*/) {
    std::string target = name;
    if (name.find(".qvlink") != std::string::npos) {
        std::string text = ReadTextFile(name);
        // Every trailing control code and blank goes, not only line ends: a name that ends in
        // one would not be found.
        while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
            text.pop_back();
        if (text.empty()) {
            log("link file " + name + " names nothing");
            return false;
        }
        if (sd::isHttpAddress(text)) {
            gotoWeb(text);
            return false;
        }
        // A relative name is taken from the link file's own folder.
        const std::string folder = ExtractFilePath(name);
        std::string stored = plat::toSlashes(text);
        if (!stored.empty() && stored.front() != '/' && !plat::isWindowsAbsolute(text))
            stored = folder + stored;
        target = plat::resolveStoredPath(stored, folder);
    }
    if (sd::isHttpAddress(target))
        return sd::runShell({"xdg-open", target});
    if (!target.empty() && target.front() != '/') {
        std::string cwd(4096, '\0');
        if (::getcwd(cwd.data(), cwd.size()))
            target = std::string(cwd.c_str()) + "/" + target;
    }
    const bool opened = sd::openDocument(target);
    // Pictures go to the picture viewer, whose outcome is not reported.
    return isImageType(getFileType(target)) ? false : opened;
}

namespace r_base {

void makeicon(const std::string& bitmapFile, const std::string& iconFile, TColor maskColour) {
    plat::gfx::Bitmap bm;
    std::string why;
    if (!plat::gfx::loadBmp(bitmapFile, bm, &why))
        throw EFOpenError("cannot read the bitmap " + why);
    if (!plat::gfx::saveIco(iconFile, bm, maskColour, &why))
        throw std::runtime_error("cannot write the icon " + iconFile + ": " + why);
}

} // namespace r_base

} // namespace qv
