/*
 * Runs one open or save dialog per call and turns the result into the forms callers read: the
 * first file, its folder, two lists and a joined string. open() and save() both go through run(),
 * which fills the dialog from the public fields, executes it and writes the choice back. The
 * starting folder comes from fpath or, when that is empty, from the recent-files link, which also
 * stores the new folder for the group.
 */
#include "controls/TwinFilePicker.h"

#include "controls/TrecentLink.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Form.h"

namespace qv {

namespace {

// Gives an empty string for a name without a slash and also for a file directly under the root:
// "/data/a.txt" gives "/data", "/a.txt" gives "".
std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::string nameOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string withoutTrailingSeparator(std::string folder) {
    // The last character is kept, so the root "/" stays as it is while "/data//" becomes "/data".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

} // namespace

TwinFilePicker::TwinFilePicker()
    : flist(std::make_unique<plat::TStringList>()), fslist(std::make_unique<plat::TStringList>()) {}

TwinFilePicker::~TwinFilePicker() = default;

std::string TwinFilePicker::getgroupdir(const std::string& group) {
    TrecentLink* r = r_recentLink::obtain();
    return r ? withoutTrailingSeparator(r->getrecent(group)) : std::string();
}

void TwinFilePicker::setgroupdir(const std::string& group, const std::string& folder) {
    if (TrecentLink* r = r_recentLink::obtain())
        r->setRecent(group, folder);
}

bool TwinFilePicker::open(const std::string& group) {
    return run(group, false);
}

bool TwinFilePicker::save(const std::string& group) {
    return run(group, true);
}

bool TwinFilePicker::run(const std::string& group, bool saving) {
    // The lists are emptied even if the user then cancels, while fname and fmulti keep the former
    // choice.
    flist->clear();
    fslist->clear();
    od = std::make_unique<plat::ui::TFileDialog>();
    od->kind = saving ? plat::ui::TFileDialogKind::fdSave : plat::ui::TFileDialogKind::fdOpen;
    // A folder already in fpath wins over the group's; one fetched here stays in fpath after a
    // cancel too.
    if (fpath.empty())
        fpath = getgroupdir(group);
    if (!fpath.empty()) {
        od->initialDir = fpath;
        if (plat::ui::hasApplication())
            plat::ui::application().processMessages();
    }
    // The types in code order; the index is the default type's place among them.
    filterText.clear();
    filterIndex = 0;
    int32_t offered = 0;
    for (int32_t code = 0; code < 256; ++code) {
        // The index counts offered types from 1, not codes: with codes 3 and 7 offered and 7 the
        // default, filterIndex becomes 2.
        if (!filter.test(static_cast<std::size_t>(code)))
            continue;
        const std::string description = os ? os->fileDescription(code) : std::string();
        const std::string ext = Tos::getEXT(code);
        if (!filterText.empty())
            filterText += "|";
        filterText += description + "|*." + ext;
        // The extension "*" is passed as an empty list, while filterText still shows it as "*.*".
        od->filters.push_back(
            {description, ext == "*" ? std::vector<std::string>{} : std::vector<std::string>{ext}});
        ++offered;
        if (static_cast<uint32_t>(code) == defaultext)
            filterIndex = offered;
    }
    if (filterIndex == 0 && saving)
        filterIndex = 1;
    od->filterIndex = filterIndex;
    const std::string defExt = Tos::getEXT(static_cast<int32_t>(defaultext));
    od->defaultExt = defExt == "*" ? std::string() : defExt;
    od->multiSelect = !saving && multiselect;
    if (saving)
        od->fileName = fname;
    od->overwritePrompt = false;

    plat::ui::TForm* owner = nullptr;
    if (butwin)
        owner = dynamic_cast<plat::ui::TForm*>(plat::ui::getParentForm(butwin));
    bool chosen = false;
    try {
        // An exception derived from std::exception is logged and treated like a cancel, so the
        // dialog object is still freed below.
        chosen = od->execute(owner);
    } catch (const std::exception& e) {
        r_base::log(std::string("TwinFilePicker: the dialog failed: ") + e.what());
        chosen = false;
    }
    if (chosen) {
        std::vector<std::string> files = od->files;
        // The dialog may report its choice in fileName alone; with neither filled, the call counts
        // as cancelled.
        if (files.empty() && !od->fileName.empty())
            files.push_back(od->fileName);
        if (files.empty())
            chosen = false;
        else {
            if (!saving)
                butwin = nullptr;
            if (saving)
                files.resize(1);
            fname = files.front();
            // The first file sets the folder for the whole choice: "/data/a.txt" and "/data/b.txt"
            // give fpath "/data" and fmulti "/data|a.txt|b.txt".
            fpath = folderOf(fname);
            fmulti = fpath;
            for (const std::string& f : files) {
                flist->add(f);
                fslist->add(nameOf(f));
                fmulti += "|" + nameOf(f);
            }
            // Without a group name there is no key to remember the folder under.
            if (!group.empty())
                setgroupdir(group, fpath);
        }
    }
    od.reset();
    return chosen;
}

} // namespace qv
