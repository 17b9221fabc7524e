/*
 * A folder tree and a file list that move each other. Restart builds the tree's roots, RefreshNode
 * reads a node's subfolders when it is expanded, and setPath and doClick take the tree and the
 * linked list to a folder and raise onChangePath. A folder row in the list raises onDirectory,
 * which setDirList ties to the view's doClick. While building_ is set, selection changes made by
 * the code itself are ignored. Drives and shares point at path strings owned by roots_; folders
 * below them derive their paths from captions.
 */
#include "controls/TdirView.h"

#include "controls/r_network2.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_date.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Volumes.h"
#include "platform/ui/ShellControls.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

using plat::ui::TListItem;
using plat::ui::TTreeNode;

namespace {

std::string withSlash(std::string s) {
    return plat::withTrailingSlash(std::move(s));
}

std::string withoutSlash(std::string s) {
    return plat::withoutTrailingSlash(std::move(s));
}

std::string join(const std::string& folder, const std::string& name) {
    return withSlash(folder) + name;
}

// Works byte by byte. The lambda takes unsigned char because passing a negative char to tolower is
// undefined.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Entry {
    std::string name;
    bool dir = false;
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t created = 0;
};

// The entries of a folder; "." and ".." left out. False when the folder cannot be read.
bool readEntries(const std::string& folder, std::vector<Entry>& out) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    // From here the stream owns dfd, so closedir closes it too; only the failure branch has to
    // close it by hand.
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        struct statx sx {};
        // A link counts as what it points to; an entry that cannot be examined is left out.
        if (::statx(dfd, e->d_name, AT_STATX_SYNC_AS_STAT,
                    STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0)
            continue;
        Entry en;
        en.name = n;
        en.dir = S_ISDIR(sx.stx_mode);
        en.size = sx.stx_size;
        en.modified = sx.stx_mtime.tv_sec;
        // Not every file system records a creation time. stx_mask tells whether one was returned,
        // and the modification time stands in when it was not.
        en.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
        out.push_back(std::move(en));
    }
    ::closedir(d);
    // The order ignores case, so "alpha" comes before "Beta". Names that differ only in case
    // compare equal and may come out either way round.
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return lower(a.name) < lower(b.name); });
    return true;
}

std::string dateText(int64_t unixTime) {
    // Seconds become a count of days with the time as the fraction: 43200 seconds, half a day,
    // gives 25569.5.
    const double dt = static_cast<double>(unixTime) / 86400.0 + 25569.0;
    if (dateman)
        return dateman->shortDateStrDT(dt) + " " + dateman->TimeStrDT(dt, false);
    std::tm tmv{};
    const time_t t = static_cast<time_t>(unixTime);
    char buf[32] = "";
    // If the conversion fails, buf keeps its empty string and the caller gets an empty text.
    if (localtime_r(&t, &tmv))
        std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M", &tmv);
    return buf;
}

std::string word(const std::string& term) {
    return qv::word("general", term);
}

} // namespace

// ---- TDirList

TDirList::TDirList(plat::ui::TComponent* aowner) : TListView(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    setShowHint(true);
    hotTrack = true;
    gridLines = true;
    if (os)
        font().setName(os->fontname());
    addColumn(word("FILENAME"), 150);
    addColumn(word("SIZE"), 80);
    addColumn(word("DATE MODIFIED"), 130);
    addColumn(word("DATE CREATED"), 130);
    setImages(&plat::ui::shellImages());
    onSelectItem = {this, &TDirList::doSelected};
}

std::string TDirList::sizeText(uint64_t bytes) {
    return plat::ui::TShellListView::sizeText(bytes);
}

// Two passes over one sorted array put folders above files with each group in name order. A folder
// that cannot be opened leaves the array empty and so shows an empty list.
void TDirList::setpath(const std::string& folder) {
    fpath = withSlash(folder);
    beginUpdate();
    clear();
    std::vector<Entry> entries;
    readEntries(fpath, entries);
    for (const Entry& e : entries) {
        if (!e.dir || !TdirView::isVisible(e.name))
            continue;
        TListItem it;
        it.caption = e.name;
        it.indent = 1;
        it.imageIndex = plat::ui::siFolder;
        // isFolderRow knows a folder by this empty first sub-item. Text placed here would make
        // doSelected treat the row as a file.
        it.subItems = {"", "", ""};
        addItem(std::move(it));
    }
    // Bit 255 lets every file through, whatever its type. Otherwise the range is checked before
    // the cast, which would turn a negative type into a huge index.
    const bool any = filter.test(255);
    for (const Entry& e : entries) {
        if (e.dir)
            continue;
        const int32_t type = os ? os->getFileType(e.name) : 0;
        if (!any && (type < 0 || type > 255 || !filter.test(static_cast<std::size_t>(type))))
            continue;
        TListItem it;
        it.caption = e.name;
        it.subItems = {sizeText(e.size), dateText(e.modified), dateText(e.created)};
        addItem(std::move(it));
    }
    endUpdate();
}

bool TDirList::isFolderRow(int32_t index) const {
    return index >= 0 && index < count() && !item(index).subItems.empty() &&
           item(index).subItems[0].empty();
}

int32_t TDirList::indexOf(const std::string& fileName) const {
    for (int32_t i = 0; i < count(); ++i)
        if (item(i).caption == fileName)
            return i;
    return -1;
}

// Renames on disk only; the callers renameRow and edited look after the caption. An unchanged name
// succeeds without touching the disk.
bool TDirList::moveEntry(int32_t index, const std::string& newName) {
    if (index < 0 || index >= count())
        return false;
    const std::string& old = item(index).caption;
    if (newName == old)
        return true;
    // A slash would make the new name a path into another folder instead of a name in this one.
    if (newName.find('/') != std::string::npos ||
        !plat::renameNoReplace(fpath + old, fpath + newName)) {
        r_base::beep();
        return false;
    }
    return true;
}

bool TDirList::renameRow(int32_t index, const std::string& newName) {
    // Cleared before the attempt, so a refused rename also lets doSelected respond again.
    editing = false;
    if (!moveEntry(index, newName))
        return false; // the old caption stays
    itemPtr(index)->caption = newName;
    invalidate();
    return true;
}

void TDirList::edited(int32_t index, std::string& text) {
    TListView::edited(index, text);
    if (!moveEntry(index, text))
        text = item(index).caption; // the old caption comes back
    editing = false;
}

void TDirList::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                         int32_t y) {
    // The second click of the double click whose first click opened a folder lands on a row of
    // the new folder: it is not a choice there.
    if (button == plat::ui::TMouseButton::mbLeft && (shift & plat::ui::ssDouble) && openedFolder_) {
        openedFolder_ = false;
        return;
    }
    // Any other press ends the wait, so the flag cannot swallow a later, unrelated double click.
    openedFolder_ = false;
    TListView::mouseDown(button, shift, x, y);
}

// Sends a chosen row on as onDirectory for a folder or onSelect for a file. Selection changes
// during a rename are ignored, as are those that leave the current row unselected.
void TDirList::doSelected(plat::TObject*) {
    if (editing || isEditing())
        return;
    const int32_t i = itemIndex();
    if (i < 0 || !selected(i))
        return;
    if (isFolderRow(i)) {
        // Set before the event because the handler may reload the list: with a linked view,
        // setPath replaces the rows, and i no longer names the same entry afterwards.
        openedFolder_ = true;
        if (onDirectory)
            onDirectory.raise(this);
    } else if (onSelect) {
        onSelect.raise(this);
    }
}

// ---- TdirView

TdirView::TdirView(plat::ui::TComponent* aowner) : TTreeView(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    setImages(&plat::ui::shellImages());
    if (os)
        font().setName(os->fontname());
    hotTrack = true;
    setShowHint(true);
    // Held in a global and created without an owner, so the first view makes it and later views
    // use the same one.
    if (!netman)
        netman = new TnetMan(nullptr);
    thisComputer = netman->computerName();
    onChange = {this, &TdirView::changed};
    Restart();
}

bool TdirView::isVisible(const std::string& name) {
    return !name.empty() && name[0] != '.';
}

// Dot folders count here although the tree does not show them. A folder holding only ".cache" is
// therefore marked as expandable until RefreshNode adds no child and removes the mark.
bool TdirView::hasSubDir(const std::string& folder) {
    std::vector<Entry> entries;
    if (!readEntries(withSlash(folder), entries))
        return false;
    return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.dir; });
}

// With asSave the tree offers folders that can be written to, otherwise those that can be read.
bool TdirView::isUseableDir(const std::string& folder) const {
    return asSave ? WriteAccess(folder) : ReadAccess(folder);
}

// Reads the folder only to decide on the expand mark. The children themselves are added later,
// when canExpand calls RefreshNode.
TTreeNode* TdirView::addFolder(TTreeNode* parent, const std::string& caption,
                               const std::string& folder, int32_t image) {
    TTreeNode* n = addChild(parent, caption);
    n->setImageIndex(image);
    n->setSelectedIndex(image);
    n->setHasChildren(hasSubDir(folder));
    return n;
}

void TdirView::Restart() {
    building_ = true;
    beginUpdate();
    // The nodes go before the strings, since their data pointers lead into roots_.
    clear();
    roots_.clear();
    thisNd = addChild(nullptr, word("This PC"));
    thisNd->setImageIndex(plat::ui::siComputer);
    docNd = nullptr;
    if (withDocs) {
        docPath = withSlash(plat::folders().documents);
        docNd = addFolder(nullptr, word("Documents"), docPath, plat::ui::siHome);
    }
    for (const std::string& c : netman->computers) {
        TTreeNode* n = addChild(nullptr, c);
        n->setImageIndex(plat::ui::siComputer);
    }
    for (const std::string& d : netman->drives) {
        if (!isUseableDir(d))
            continue;
        TTreeNode* n = addFolder(thisNd, d, d, plat::ui::siDrive);
        // Each string has its own allocation, so its address, kept in the node's data, stays valid
        // when the vector grows.
        roots_.push_back(std::make_unique<std::string>(d));
        n->data = roots_.back().get();
    }
    for (const TnetMan::Share& s : netman->shares) {
        if (!isUseableDir(s.path))
            continue;
        TTreeNode* comp = nullptr;
        // Shares hang under the computer node with the same caption. The two fixed nodes are left
        // out of the search, so a computer that shares a caption with one of them is not confused
        // with it; a share whose computer is not listed is skipped.
        for (int32_t i = 0; i < topCount(); ++i)
            if (topItem(i) != thisNd && topItem(i) != docNd && topItem(i)->text() == s.computer)
                comp = topItem(i);
        if (!comp)
            continue;
        TTreeNode* n = addFolder(comp, s.path, s.path, plat::ui::siDrive);
        roots_.push_back(std::make_unique<std::string>(s.path));
        n->data = roots_.back().get();
    }
    // Runs backwards because deleting a node shifts the indices of those after it.
    for (int32_t i = topCount() - 1; i >= 0; --i) {
        TTreeNode* t = topItem(i);
        // The documents node has not been read yet, so its count is still 0 and its expand mark is
        // tested instead. The other top nodes already have their drives or shares, and an empty
        // one is removed.
        if (t == docNd ? !t->hasChildren() : t->count() == 0) {
            if (t == thisNd)
                thisNd = nullptr;
            if (t == docNd)
                docNd = nullptr;
            deleteNode(t);
        }
    }
    for (int32_t i = 0; i < topCount(); ++i)
        if (topItem(i) != docNd)
            topItem(i)->expand();
    fpath.clear();
    pathNd.clear();
    parentNode = nullptr;
    endUpdate();
    building_ = false;
}

// Climbs until it meets a node with a known path, then adds captions on the way back. A folder
// "maps" under the drive "/media/usb" gives "/media/usb/maps". An empty result means the node
// stands for no folder, as with the node for this computer.
std::string TdirView::getPath(const TTreeNode* node) const {
    if (!node || node == thisNd)
        return {};
    if (node == docNd)
        return docPath;
    if (node->data)
        return *static_cast<const std::string*>(node->data);
    if (node->level() == 0)
        return "//" + node->text(); // a computer
    const std::string parent = getPath(node->parent());
    if (parent.empty())
        return {};
    return join(parent, node->text());
}

std::string TdirView::getParent() const {
    if (!selected())
        return {};
    return getPath(selected()->parent());
}

// Ignores case. A null node searches the whole tree, otherwise only direct children are compared;
// the loops run to the end, so the last match wins.
TTreeNode* TdirView::find(const TTreeNode* node, const std::string& caption) const {
    const std::string want = lower(caption);
    TTreeNode* found = nullptr;
    if (!node) {
        for (TTreeNode* n : allNodes())
            if (lower(n->text()) == want)
                found = n;
        return found;
    }
    for (int32_t i = 0; i < node->count(); ++i)
        if (lower(node->item(i)->text()) == want)
            found = node->item(i);
    return found;
}

// Returns whether the folder has subfolders on disk, including ones that are hidden or not usable
// and so get no node. The expand mark follows the nodes actually added, so the two can differ.
bool TdirView::RefreshNode(TTreeNode* node) {
    const std::string folder = getPath(node);
    // The node for this computer has no path and leaves here before deleteChildren, which keeps
    // the drives that Restart placed under it.
    if (folder.empty())
        return true;
    node->deleteChildren();
    if (node->level() == 0 && node != docNd) { // a computer: its shares
        for (const std::string& s : netman->sharesOf(node->text())) {
            if (!isUseableDir(s))
                continue;
            TTreeNode* n = addFolder(node, s, s, plat::ui::siDrive);
            roots_.push_back(std::make_unique<std::string>(s));
            n->data = roots_.back().get();
        }
        return true;
    }
    std::vector<Entry> entries;
    readEntries(withSlash(folder), entries);
    bool any = false;
    for (const Entry& e : entries) {
        if (!e.dir)
            continue;
        any = true;
        const std::string sub = join(folder, e.name);
        if (isVisible(e.name) && isUseableDir(sub))
            addFolder(node, e.name, sub, plat::ui::siFolder);
    }
    node->setHasChildren(node->count() > 0);
    return any;
}

// Reads the folder afresh on each expansion, so changes on disk show up. While Restart is
// building, a node that already has children keeps them.
bool TdirView::canExpand(TTreeNode* node) {
    if (!building_ || node->count() == 0)
        RefreshNode(node);
    return TTreeView::canExpand(node);
}

void TdirView::setDirList(TDirList* list) {
    fdirList = list;
    if (list) {
        list->dirView = this;
        list->onDirectory = {this, &TdirView::doClick};
    }
}

// Returns true only when the tree reached the folder itself. The list, fpath and onChangePath
// follow the request even when the tree stops short or has no root for it.
bool TdirView::setPath(const std::string& folderIn) {
    if (folderIn.empty())
        return false;
    const std::string folder = withoutSlash(folderIn);
    if (fdirList)
        fdirList->setpath(folder);
    // Start at the longest root (drive, share or the documents folder) that holds the folder.
    TTreeNode* start = nullptr;
    std::string startPath;
    for (TTreeNode* n : allNodes()) {
        if (!n->data && n != docNd)
            continue;
        const std::string p = withoutSlash(getPath(n));
        // The added slash keeps "/data/maps" from claiming "/data/maps2". For "/media/usb/maps"
        // both "/" and "/media/usb" hold the folder, and the longer one wins, leaving "/maps" to
        // walk.
        const bool holds = p == "/" ? true : (folder == p || folder.rfind(p + "/", 0) == 0);
        if (holds && (!start || p.size() > startPath.size())) {
            start = n;
            startPath = p;
        }
    }
    bool whole = start != nullptr;
    if (start) {
        pathNd.assign(1, start);
        std::string rest = folder.substr(std::min(folder.size(), startPath.size()));
        TTreeNode* at = start;
        std::size_t pos = 0;
        while (pos < rest.size()) {
            // Skips any run of slashes, so the rest may start with one, as below "/media/usb", or
            // without one, as below "/".
            while (pos < rest.size() && rest[pos] == '/')
                ++pos;
            if (pos >= rest.size())
                break;
            const std::size_t end = rest.find('/', pos);
            const std::string part =
                rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? rest.size() : end;
            // Children are read on expansion, so the node must be opened before its captions can
            // be searched.
            at->expand();
            TTreeNode* next = nullptr;
            for (int32_t i = 0; i < at->count(); ++i)
                if (at->item(i)->text() == part)
                    next = at->item(i);
            // The walk ends at the deepest folder the tree shows, for instance above a hidden one.
            // That node is still selected and pathNd holds the steps taken.
            if (!next) {
                whole = false;
                break;
            }
            at = next;
            pathNd.push_back(at);
        }
        building_ = true; // selecting must not send the list elsewhere
        setSelected(at);
        makeVisible(at);
        building_ = false;
        parentNode = start;
        while (parentNode->parent())
            parentNode = parentNode->parent();
    }
    fpath = folder;
    if (onChangePath)
        onChangePath.raise(this);
    invalidate();
    return whole;
}

void TdirView::changed(plat::TObject*, TTreeNode*) {
    if (building_)
        return;
    doClick(this);
}

// Serves two senders. From the list it opens the chosen folder row through setPath; from anything
// else it takes the tree's selection, which needs no walk because the node is already there.
void TdirView::doClick(plat::TObject* sender) {
    if (sender == fdirList && fdirList) {
        const int32_t i = fdirList->itemIndex();
        // join builds a new string before setPath reloads the list, so the row's caption may
        // disappear without harm.
        if (i >= 0)
            setPath(join(fdirList->fpath, fdirList->item(i).caption));
        return;
    }
    const std::string p = selected() ? getPath(selected()) : std::string{};
    // Nothing moves for an empty path, for the folder already shown, or for a computer, whose path
    // starts with "//" and names no directory.
    if (!p.empty() && p != fpath && p.rfind("//", 0) != 0) {
        fpath = withoutSlash(p);
        pathNd.clear();
        // Gathered leaf first, then turned root first.
        for (TTreeNode* n = selected(); n && n->parent(); n = n->parent())
            pathNd.push_back(n);
        std::reverse(pathNd.begin(), pathNd.end());
        parentNode = selected();
        while (parentNode->parent())
            parentNode = parentNode->parent();
        if (fdirList)
            fdirList->setpath(fpath);
        if (onChangePath)
            onChangePath.raise(this);
    }
    invalidate();
}

// Marks the way to the current folder by painting over what the base class drew: a filled box one
// pixel short at top and bottom, with the caption again in white.
void TdirView::drawNode(TTreeNode* node, const TRect& rect) {
    TTreeView::drawNode(node, rect);
    const bool onPath =
        node == parentNode || std::find(pathNd.begin(), pathNd.end(), node) != pathNd.end();
    if (!onPath)
        return;
    plat::gfx::Canvas& c = canvas();
    const TRect t = displayRect(node, true);
    const TRect r{t.left, rect.top + 1, t.right, rect.bottom - 1};
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(os ? os->selColour : 0x800000);
    c.fillRect(r);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0xFFFFFF);
    c.textOut(r.left + 1, r.top + 1, node->text());
}

void TdirView::edited(TTreeNode* node, std::string& text) {
    TTreeView::edited(node, text);
    if (text == node->text())
        return;
    const std::string from = getPath(node);
    const std::string parent = getPath(node->parent());
    // Only folders below a root can be renamed. Drives and shares carry data and their captions
    // are whole paths, while top nodes have no parent path.
    if (node->data || from.empty() || parent.empty() || parent.rfind("//", 0) == 0 ||
        !plat::renameNoReplace(from, join(parent, text))) {
        text = node->text(); // refused: the old name stays
        return;
    }
    // setPath matches captions, so the node takes its new name first.
    node->setText(text);
    setPath(join(parent, text));
}

} // namespace qv
