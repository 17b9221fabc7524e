/*
 * Fills a folder tree and a file list from the file system and supplies the images both show. Both
 * controls read folders through readFolder() and index one image list, so the image constants must
 * equal positions in it. The tree ties a node to its folder by a record that infos_ owns and the
 * node's data points to; children are read when a node opens, and setPath() walks down by opening
 * nodes in turn. The list reads its whole folder at once. Folder paths are kept with a trailing
 * "/", so that a name can be appended directly.
 */
#include "platform/ui/ShellControls.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Volumes.h"
#include "platform/ui/ImageList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unordered_map>

namespace qv::plat::ui {

namespace {

// Marks a transparent pixel: both image sources paint it and addMasked() is given it. Exchanging
// red and blue leaves the value the same.
constexpr int32_t kMask = 0xFF00FF;

// An empty path becomes "/", "/srv" becomes "/srv/", and "/srv/" stays as it is.
std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

// Works byte by byte. When one name begins the other, the shorter goes first: "Ab" against "abc"
// agrees for two bytes and gives -1.
int32_t compareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that the bytes of non-ASCII UTF-8 characters sort after ASCII ones instead
        // of turning negative where char is signed.
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

struct Entry {
    std::string name;
    bool dir = false;
    struct stat st {};
};

// The entries of a folder, links followed; entries that cannot be examined (a dangling link,
// a link loop) are left out. Sorted by name ignoring the letter case of A-Z.
bool readFolder(const std::string& folder, std::vector<Entry>& out) {
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        Entry en;
        en.name = name;
        // folder must already end in "/", as the name is appended directly.
        if (::stat((folder + name).c_str(), &en.st) != 0)
            continue;
        en.dir = S_ISDIR(en.st.st_mode);
        out.push_back(std::move(en));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        const int32_t c = compareNoCase(a.name, b.name);
        // Names that differ only in case are ordered by their bytes; without this tie-break
        // std::sort could put "a" and "A" either way round.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
}

bool hidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// ---- images

void box(gfx::Bitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t c) {
    // The right and bottom edges are exclusive: x from 1 to 7 paints six columns, and adjacent
    // boxes share no pixel.
    for (int32_t y = y1; y < y2; ++y)
        for (int32_t x = x1; x < x2; ++x)
            b.setPixel(x, y, c);
}

// The one-pixel border lies inside the rectangle that box() fills for the same corners, so it can
// go over a filled box without enlarging it.
void frame(gfx::Bitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t c) {
    box(b, x1, y1, x2, y1 + 1, c);
    box(b, x1, y2 - 1, x2, y2, c);
    box(b, x1, y1, x1 + 1, y2, c);
    box(b, x2 - 1, y1, x2, y2, c);
}

// Our own drawings of the images, for a desktop without an icon theme.
gfx::Bitmap builtIn(TShellImage which) {
    gfx::Bitmap b(16, 16, gfx::PixelFormat::Bgr24);
    // Starts fully transparent: what no shape covers below must still hold kMask when the bitmap
    // is added to the list.
    box(b, 0, 0, 16, 16, kMask);
    const int32_t dark = 0x404040;
    switch (which) {
    case siFolder:
        box(b, 1, 3, 7, 5, 0x2FB5E8);
        box(b, 1, 5, 15, 14, 0x4CCDF5);
        frame(b, 1, 5, 15, 14, 0x1A8CB8);
        break;
    case siComputer:
        box(b, 2, 2, 14, 11, 0xE0C090);
        frame(b, 1, 1, 15, 12, dark);
        box(b, 6, 12, 10, 13, dark);
        box(b, 4, 13, 12, 15, dark);
        break;
    case siDrive:
        box(b, 1, 5, 15, 12, 0xC8C8C8);
        frame(b, 1, 5, 15, 12, dark);
        box(b, 11, 8, 13, 10, 0x00B000);
        break;
    case siHome:
        // The roof widens by a pixel on each side per row: columns 7 to 8 at y 1 for i = 0,
        // columns 1 to 14 at y 7 for i = 6, just above the wall that starts at y 8.
        for (int32_t i = 0; i < 7; ++i)
            box(b, 7 - i, 1 + i, 9 + i, 2 + i, 0x3030C0);
        box(b, 3, 8, 13, 15, 0xD8E8F0);
        frame(b, 3, 8, 13, 15, dark);
        box(b, 7, 11, 9, 15, dark);
        break;
    case siFile:
    case siDocument:
        box(b, 3, 1, 13, 15, 0xFFFFFF);
        frame(b, 3, 1, 13, 15, dark);
        if (which == siDocument)
            for (int32_t y = 4; y < 13; y += 2)
                box(b, 5, y, 11, y + 1, 0xA06030);
        break;
    }
    return b;
}

// A theme image flattened onto white: pixels less than half covered become the mask.
bool themeImage(const std::string& name, gfx::Bitmap& out) {
    static const char* const themes[] = {"Adwaita", "hicolor"};
    static const char* const contexts[] = {"places", "devices", "mimetypes"};
    // Theme order outweighs context order: the first theme is searched in all its contexts before
    // the second. An image of another size is passed over and not scaled, and out is written only
    // when one fits.
    for (const char* t : themes)
        for (const char* c : contexts) {
            gfx::Bitmap src;
            const std::string p =
                std::string("/usr/share/icons/") + t + "/16x16/" + c + "/" + name + ".png";
            if (!gfx::loadImage(p, src, gfx::PixelFormat::Bgra32) || src.width() != 16 ||
                src.height() != 16)
                continue;
            out = gfx::Bitmap(16, 16, gfx::PixelFormat::Bgr24);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    const int32_t px = src.pixel(x, y);
                    // A picture held without an alpha channel counts as fully opaque.
                    uint32_t a = 255;
                    if (src.format() == gfx::PixelFormat::Bgra32)
                        a = src.rawPixel(x, y) >> 24;
                    if (a < 128) {
                        out.setPixel(x, y, kMask);
                        continue;
                    }
                    // Blends with white in proportion to alpha, rounding down: v = 100 with a =
                    // 200 gives (20000 + 14025) / 255 = 133.
                    const auto mix = [a](uint8_t v) {
                        return static_cast<int>((v * a + 255 * (255 - a)) / 255);
                    };
                    out.setPixel(
                        x, y, gfx::RGB(mix(gfx::getR(px)), mix(gfx::getG(px)), mix(gfx::getB(px))));
                }
            return true;
        }
    return false;
}

// The MIME type of a file name by the shared MIME database's simple "*.ext" globs.
std::string mimeOfName(const std::string& name) {
    // Parsed once, on the first call, and kept from then on; if the database cannot be read the
    // map stays empty and names get no type.
    static const std::unordered_map<std::string, std::string> globs = [] {
        std::unordered_map<std::string, std::string> m;
        const auto text = readWholeFile("/usr/share/mime/globs2");
        if (!text)
            return m;
        std::size_t pos = 0;
        while (pos < text->size()) {
            std::size_t nl = text->find('\n', pos);
            if (nl == std::string::npos)
                nl = text->size();
            const std::string line = text->substr(pos, nl - pos);
            pos = nl + 1;
            // In "50:text/plain:*.txt" a is 2 and b is 13, so the extension starts at 16 and the
            // type is the 10 characters from 3.
            const std::size_t a = line.find(':');
            const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos || line.compare(b + 1, 2, "*.") != 0)
                continue;
            std::string ext = line.substr(b + 3);
            // Cuts off a further field after the glob, which would otherwise become part of the
            // extension.
            const std::size_t c = ext.find(':');
            if (c != std::string::npos)
                ext.resize(c);
            // What remains must be literal, because the lookup compares whole extensions and
            // matches no patterns.
            if (ext.find_first_of("*?[") != std::string::npos)
                continue;
            for (char& ch : ext)
                if (ch >= 'A' && ch <= 'Z')
                    ch = static_cast<char>(ch + 32);
            m.emplace(ext, line.substr(a + 1, b - a - 1)); // the first (heaviest) wins
        }
        return m;
    }();
    // Only the last extension counts: "a.tar.gz" is looked up as "gz". A name whose only dot leads
    // it, such as ".profile", has no extension.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr(dot + 1);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    const auto it = globs.find(ext);
    return it == globs.end() ? std::string{} : it->second;
}

// The image list with a cache of the positions found for MIME types. Nothing here removes an
// image, so an index once handed out keeps its picture.
struct Images {
    TImageList list{16, 16};
    std::map<std::string, int32_t> byMime;
    Images() {
        // Must follow the order of TShellImage, since the enum value indexes this array.
        static const char* const names[] = {"folder",    "computer",       "drive-harddisk",
                                            "user-home", "text-x-generic", "x-office-document"};
        for (int32_t i = siFolder; i <= siDocument; ++i) {
            gfx::Bitmap b;
            if (!themeImage(names[i], b))
                b = builtIn(static_cast<TShellImage>(i));
            // Adding in enum order makes each constant the position of its image too, which lets
            // forFile() return siFile and the tree use siFolder as plain indices.
            list.addMasked(b, kMask);
        }
    }
    int32_t forFile(const std::string& name) {
        const std::string mime = mimeOfName(name);
        if (mime.empty())
            return siFile;
        const auto it = byMime.find(mime);
        if (it != byMime.end())
            return it->second;
        // For "image/png" this looks for "image-png", then for the group's "image-x-generic".
        std::string icon = mime;
        std::replace(icon.begin(), icon.end(), '/', '-');
        gfx::Bitmap b;
        int32_t index = siFile;
        if (themeImage(icon, b) || themeImage(mime.substr(0, mime.find('/')) + "-x-generic", b))
            index = list.addMasked(b, kMask);
        // A failed search is remembered too, as siFile, so a type without an image costs the file
        // probes only once.
        byMime.emplace(mime, index);
        return index;
    }
};

Images& shellImageSet() {
    static Images im;
    return im;
}

} // namespace

TImageList& shellImages() {
    return shellImageSet().list;
}

// ---- TShellTreeView

struct TShellTreeView::NodeInfo {
    std::string path; // with a trailing "/"; empty for the computer node
    // Device and inode together identify the folder whatever path led to it, which the loop test
    // needs. Both stay 0 when stat() fails.
    dev_t dev = 0;
    ino_t ino = 0;
    // Set when the folder is also one of the node's ancestors; readChildren() then refuses to open
    // it.
    bool loop = false;
};

TShellTreeView::TShellTreeView(TComponent* owner) : TTreeView(owner) {
    setImages(&shellImages());
    hotTrack = true;
    restart();
}

// The base class drops the nodes without raising events.
TShellTreeView::~TShellTreeView() = default;

TShellTreeView::NodeInfo* TShellTreeView::info(const TTreeNode* node) const {
    return node ? static_cast<NodeInfo*>(node->data) : nullptr;
}

std::string TShellTreeView::pathOf(const TTreeNode* node) const {
    const NodeInfo* i = info(node);
    return i ? i->path : std::string{};
}

bool TShellTreeView::isUsableDir(const std::string& folder) const {
    return asSave_ ? writeAccess(folder) : readAccess(folder);
}

// Counts hidden and unusable folders too and stops at the first one, so true is only a hint that
// opening the node may disprove.
bool TShellTreeView::hasSubDir(const std::string& folder) {
    const std::string f = withSlash(folder);
    DIR* d = ::opendir(f.c_str());
    if (!d)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::stat((f + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Makes the node and its record together. The loop test comes before the mark for children, so a
// loop folder is never marked as having any.
TTreeNode* TShellTreeView::addFolderNode(TTreeNode* parent, const std::string& caption,
                                         const std::string& path, int32_t image) {
    auto ni = std::make_unique<NodeInfo>();
    ni->path = withSlash(path);
    struct stat st {};
    if (::stat(ni->path.c_str(), &st) == 0) {
        ni->dev = st.st_dev;
        ni->ino = st.st_ino;
    }
    // A folder that is one of its own ancestors is reached through a link loop.
    for (const TTreeNode* p = parent; p; p = p->parent()) {
        // With /a/b/up linking to /a, the node for "up" has the device and inode of the node for
        // /a. The computer node has no folder and is passed over.
        const NodeInfo* pi = info(p);
        if (pi && !pi->path.empty() && pi->dev == ni->dev && pi->ino == ni->ino)
            ni->loop = true;
    }
    TTreeNode* n = addChild(parent, caption);
    n->data = ni.get();
    n->setImageIndex(image);
    n->setSelectedIndex(image);
    n->setHasChildren(!ni->loop && hasSubDir(ni->path));
    // Moving the pointer leaves the record where it is, so the node's data stays valid, also when
    // the vector grows. A record is freed by restart() or with the control, not when its node is
    // deleted.
    infos_.push_back(std::move(ni));
    return n;
}

void TShellTreeView::restart() {
    beginUpdate();
    // Nodes go before the records, because their data points to them.
    clear();
    infos_.clear();
    const Folders& f = folders();
    struct Root {
        const char* caption;
        std::string path;
        int32_t image;
    };
    const std::string desktop = withSlash(f.home) + "Desktop/";
    const Root roots[] = {{"Home", f.home, siHome},
                          {"Documents", f.documents, siFolder},
                          {"Desktop", desktop, siFolder}};
    for (const Root& r : roots) {
        struct stat st {};
        if (!r.path.empty() && ::stat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            isUsableDir(r.path))
            addFolderNode(nullptr, r.caption, r.path, r.image);
    }
    TTreeNode* pc = addChild(nullptr, computerName());
    auto pcInfo = std::make_unique<NodeInfo>();
    // This record keeps its empty path, by which the other methods recognise the computer node.
    pc->data = pcInfo.get();
    infos_.push_back(std::move(pcInfo));
    pc->setImageIndex(siComputer);
    pc->setSelectedIndex(siComputer);
    for (const MountPoint& m : userMounts()) {
        VolumeInfo vi;
        // Only the success of the query matters; vi itself is not used.
        if (volumeInformation(m.dir, vi) && isUsableDir(m.dir))
            addFolderNode(pc, m.dir, m.dir, siDrive);
    }
    if (pc->count() == 0)
        deleteNode(pc);
    else
        pc->expand();
    endUpdate();
}

void TShellTreeView::setAsSave(bool on) {
    // Returning early keeps the open nodes and the selection, which a rebuild would drop.
    if (on == asSave_)
        return;
    asSave_ = on;
    restart();
}

// False only for a loop folder. A folder that cannot be read gives true and no children, as the
// result of readFolder() is not looked at.
bool TShellTreeView::readChildren(TTreeNode* node) {
    const NodeInfo* ni = info(node);
    if (!ni || ni->path.empty())
        return true; // the computer node keeps its mounts
    // Old children go first, so that a second reading replaces them instead of adding duplicates.
    node->deleteChildren();
    if (ni->loop)
        return false;
    std::vector<Entry> entries;
    readFolder(ni->path, entries);
    const std::string base = ni->path;
    beginUpdate();
    for (const Entry& e : entries)
        if (e.dir && !hidden(e.name) && isUsableDir(base + e.name))
            addFolderNode(node, e.name, base + e.name, siFolder);
    endUpdate();
    return true;
}

void TShellTreeView::refreshNode(TTreeNode* node) {
    readChildren(node);
    // hasSubDir() may have counted folders that readChildren() filtered out; the mark is dropped
    // once that is known.
    if (node && node->count() == 0)
        node->setHasChildren(false);
}

bool TShellTreeView::canExpand(TTreeNode* node) {
    // The children are read before the base class is asked, so it decides with the nodes in place.
    if (!readChildren(node))
        return false;
    return TTreeView::canExpand(node);
}

bool TShellTreeView::setPath(const std::string& folder) {
    const std::string target = withSlash(folder);
    // The deepest node whose folder begins the target: first among the roots and mounts.
    TTreeNode* best = nullptr;
    std::size_t bestLen = 0;
    for (TTreeNode* n : allNodes()) {
        // The trailing slashes make the prefix match whole names: "/home/al/" does not begin
        // "/home/alice/". The longest match wins: for "/home/ann/work/" a node at "/home/ann/"
        // (10) beats a mount at "/" (1). On a tie the earlier node stays.
        const std::string p = pathOf(n);
        if (!p.empty() && target.compare(0, p.size(), p) == 0 && p.size() > bestLen &&
            n->level() <= 1) {
            best = n;
            bestLen = p.size();
        }
    }
    if (!best)
        return false;
    std::string rest = target.substr(bestLen);
    TTreeNode* at = best;
    while (!rest.empty()) {
        // From "work/x/" the first round takes "work" and leaves "x/", the second takes "x" and
        // leaves nothing.
        const std::size_t slash = rest.find('/');
        const std::string part = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string{} : rest.substr(slash + 1);
        if (part.empty())
            continue;
        // Children are there only after a node was opened. One that is open already is not opened
        // again, so its children are not reread.
        if (!at->expanded() && !at->expand())
            break;
        TTreeNode* next = nullptr;
        for (int32_t i = 0; i < at->count(); ++i)
            if (at->item(i)->text() == part)
                next = at->item(i);
        if (!next) {
            setSelected(at);
            return false;
        }
        at = next;
    }
    setSelected(at);
    // rest can be empty although the last step failed, since the name was taken off before the
    // node refused to open; comparing the paths catches that.
    return rest.empty() && pathOf(at) == target;
}

void TShellTreeView::edited(TTreeNode* node, std::string& text) {
    NodeInfo* ni = info(node);
    // The base class goes first, so the checks below judge the text as it leaves it.
    TTreeView::edited(node, text);
    // Top-level captions such as "Home" are labels and not folder names, so editing one renames
    // nothing on disk.
    if (!ni || ni->path.empty() || node->level() == 0 || text == node->text())
        return;
    const std::string parent = pathOf(node->parent());
    const std::string target = parent + text;
    const bool badName =
        text.empty() || text.find('/') != std::string::npos || text == "." || text == "..";
    // Mounts are refused here, because their parent, the computer node, has an empty path. A "/"
    // in the text would point into another folder.
    if (parent.empty() || badName || !renameNoReplace(ni->path, target)) {
        text = node->text(); // refused: the old name stays
        return;
    }
    // Must come before refreshNode(), which reads the folder at this path.
    ni->path = withSlash(target);
    // The folders below moved with it: read them again from the new place.
    if (node->count() > 0)
        refreshNode(node);
}

// ---- TShellListView

TShellListView::TShellListView(TComponent* owner) : TListView(owner) {
    setImages(&shellImages());
    // The order of the columns fixes what setPath() puts where: the caption is the first column,
    // subItems 0 to 2 are the rest.
    addColumn("Name", 180);
    addColumn("Size", 80);
    addColumn("Date modified", 130);
    addColumn("Type", 120);
    hotTrack = true;
}

std::string TShellListView::sizeText(uint64_t bytes) {
    char buf[64];
    if (bytes < 1024) {
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
        return buf;
    }
    // 1536 bytes give 1.5 Kb and 1048576 give 1.0 Mb. Gb is the last unit, so beyond it only the
    // number grows.
    double v = static_cast<double>(bytes) / 1024.0;
    const char* unit = " Kb";
    if (v >= 1024) {
        v /= 1024;
        unit = " Mb";
        if (v >= 1024) {
            v /= 1024;
            unit = " Gb";
        }
    }
    std::snprintf(buf, sizeof buf, "%.1f%s", v, unit);
    return buf;
}

bool TShellListView::setPath(const std::string& folder) {
    // refresh() passes path_ itself as folder; this works because withSlash() takes a copy and
    // folder is not read after this line. The path changes even when the reading fails.
    path_ = withSlash(folder);
    beginUpdate();
    clear();
    std::vector<Entry> entries;
    const bool ok = readFolder(path_, entries);
    // Folders in pass 0, the others in pass 1; both keep the name order of entries.
    for (int pass = 0; pass < 2; ++pass)
        for (const Entry& e : entries) {
            if (e.dir != (pass == 0))
                continue;
            // The test is for folders only: hidden files are listed.
            if (e.dir && hidden(e.name))
                continue;
            TListItem it;
            it.caption = e.name;
            // Stays empty when the time cannot be converted.
            char when[32] = "";
            std::tm tmv{};
            const time_t mt = e.st.st_mtime;
            if (localtime_r(&mt, &tmv))
                std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tmv);
            if (e.dir) {
                // isFolder() recognises a folder by this empty size. A file's size is never empty,
                // as sizeText(0) gives "0 bytes".
                it.subItems = {"", when, "Folder"};
                it.imageIndex = siFolder;
            } else {
                const std::string mime = mimeOfName(e.name);
                it.subItems = {sizeText(static_cast<uint64_t>(e.st.st_size)), when,
                               mime.empty() ? "File" : mime};
                it.imageIndex = shellImageSet().forFile(e.name);
            }
            addItem(std::move(it));
        }
    endUpdate();
    return ok;
}

bool TShellListView::isFolder(int32_t index) const {
    return index >= 0 && index < count() && !item(index).subItems.empty() &&
           item(index).subItems[0].empty();
}

std::string TShellListView::fullName(int32_t index) const {
    if (index < 0 || index >= count())
        return {};
    // A folder row gives its path without a trailing "/".
    return path_ + item(index).caption;
}

int32_t TShellListView::indexOfName(const std::string& fileName) const {
    for (int32_t i = 0; i < count(); ++i)
        if (item(i).caption == fileName)
            return i;
    return -1;
}

} // namespace qv::plat::ui
