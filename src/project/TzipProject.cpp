/*
 * Packs the open project into a zip by way of a temporary staging folder. The project is first
 * saved there; then the files that its layers, linked tables, page furniture and shortcuts refer
 * to are copied beside it, and the saved settings are rewritten to reach them through "<root>".
 * Those settings have to be on disk before the folder is zipped, and the folder is removed
 * afterwards. A referenced file that cannot be copied does not fail the archive, while a failed
 * save or zip does.
 */
#include "project/TzipProject.h"

#include "project/Tproject.h"
#include "project/r_project.h"

#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tzip.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "page/Tfurniture.h"
#include "platform/sys/Report.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/TstyleChoice.h"
#include "raster/draw/TimageDir.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& name) {
    return r_project::isFile(name);
}

// A name taken from the project as one file-name component: separators and names that climb
// out of a folder are replaced.
std::string component(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    // ".." becomes "_.." and an empty name "_", so the result is never empty.
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

std::string baseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return component(cut == std::string::npos ? path : path.substr(cut + 1));
}

// The folder must end in "/", since the name is appended directly. A missing source returns false
// without a log entry; a copy that fails is logged. Callers rewrite a settings entry only on true,
// so an uncopied file keeps its saved reference.
bool copyInto(const std::string& source, const std::string& folder, const std::string& name) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!exists(source))
        return false;
    fs::copy_file(source, folder + name, fs::copy_options::overwrite_existing, ec);
    if (ec)
        r_base::log("not copied into the archive: " + source + " " + ec.message());
    return !ec;
}

// A value of a data link's text, quoted when it holds the text's separator.
std::string zipLinkValue(const std::string& value) {
    // "a,b.csv" is written with quotes around it, "ab.csv" as it is.
    return value.find(',') == std::string::npos ? value : "\"" + value + "\"";
}

// The files a folder layer draws: the tiles it listed, or, for a layer whose files are not
// loaded yet, the folder's files of its type (and of its sub-folders when it takes them).
std::vector<std::string> zipFolderFiles(const Tlayer& layer, const std::string& dir,
                                        const std::string& ext, bool subFolders) {
    std::vector<std::string> names;
    if (layer.imageDir) {
        for (const TtileLite& t : layer.imageDir->files)
            names.push_back(t.fileName);
        return names;
    }
    if (dir.empty() || ext.empty())
        return names;
    std::error_code ec;
    int64_t seen = 0;
    // Errors go to ec instead of being thrown, and the first one ends the walk with the names
    // found so far. The limit counts every entry met, folders included, not just the matches.
    for (fs::recursive_directory_iterator
             it(dir, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end && ++seen <= Tlayer::maxFolderEntries; it.increment(ec)) {
        // This has to be repeated for each entry, because the increment turns recursion on again.
        // Without sub-folders it stops the descent at the first level.
        if (!subFolders || it.depth() >= Tlayer::maxFolderDepth)
            it.disable_recursion_pending();
        // A separate error code lets one unreadable entry be skipped; writing into ec would end
        // the loop.
        std::error_code fe;
        if (!it->is_regular_file(fe))
            continue;
        // The extension keeps its dot and only this side is lowered, so ext must arrive in lower
        // case: "A.TIF" matches "tif". The cast is needed because tolower is undefined for
        // negative char values.
        std::string e = it->path().extension().string();
        for (char& c : e)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e == "." + ext)
            names.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting gives the same list on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// Copies a file of a folder layer into the layer's archive folder at the same place under the
// folder (a file outside it goes to the top), with the files beside it that share its name up to
// the extension: the world file, projection and index files the layer reads with it.
void zipCopyWithCompanions(const std::string& source, const std::string& dir,
                           const std::string& l) {
    const fs::path src(source);
    std::string sub;
    if (!dir.empty()) {
        // Compares the paths as text, without touching the disk. With dir "/d/maps/", the source
        // "/d/maps/north/a.tif" gives "north" and lands in "north/", a file directly in the folder
        // gives ".", and one elsewhere begins with "..".
        const fs::path rel = src.parent_path().lexically_relative(fs::path(dir));
        const std::string r = rel.generic_string();
        const bool inside =
            !rel.empty() && r != ".." && r.rfind("../", 0) != 0 && !rel.is_absolute();
        if (inside && r != ".") {
            for (const auto& part : rel)
                sub += component(part.string()) + "/";
        }
    }
    const std::string target = l + sub;
    // The dot belongs to the test: "a." matches "a.tfw" and "a.tif.aux.xml" but not "ab.tif".
    const std::string stem = src.stem().string() + ".";
    std::error_code ec;
    bool copied = false;
    for (fs::directory_iterator it(src.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code fe;
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(fe) &&
            (name == src.filename().string() || name.rfind(stem, 0) == 0)) {
            (void)copyInto(it->path().string(), target, component(name));
            // Records that the source was met in the listing, not that its copy succeeded.
            copied = copied || name == src.filename().string();
        }
    }
    // Covers a folder that could not be listed: the file is still tried by itself, without
    // companions.
    if (!copied)
        (void)copyInto(source, target, baseName(source));
}

} // namespace

// Only informs; saveas does not call it, so the caller decides when the note appears.
void TzipProject::showMessage() {
    const std::string text =
        (os ? os->wd("project", "Note that a zipped project will not include") : "") + ":\n" +
        "  - " +
        (os ? os->wd("project", "other projects linked to by project shortcut buttons") : "") +
        "\n  - " +
        (os ? os->wd("project", "layer click options other than default attributes") : "");
    plat::report(plat::ReportKind::Info, text);
}

// Without a project or os it returns false before anything is made on disk. Later failures are
// reported to the user as well as returned.
bool TzipProject::saveas(const std::string& zipFile) {
    if (!project || !os)
        return false;
    log("zipping project " + zipFile);
    const std::string n = os->ExtractFilePrefix(os->ExtractFileName(zipFile));
    // With n as "town", the files go into "town files/" beside "town.geo". Every "<root>" entry
    // written below starts with this folder.
    const std::string f = component(n + " files") + "/";
    // A private staging folder of our own under the temporary folder.
    std::string tmpl = os->getTempDir();
    if (!tmpl.empty() && tmpl.back() != '/')
        tmpl += '/';
    // mkdtemp replaces the six X in place, so afterwards tmpl holds the name of the folder really
    // made.
    tmpl += "zipXXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        plat::report(plat::ReportKind::Error, "No staging folder could be made for " + zipFile);
        return false;
    }
    const std::string s = tmpl + "/";
    std::error_code ec;
    fs::create_directories(s + f, ec);
    const std::string geo = s + component(n + ".geo");

    // The staging save must not change the open project.
    const std::string keptFname = project->fname;
    const std::string keptOriginal = project->originalFileName;
    const std::string keptTitle = project->title;
    const bool keptChanged = project->live && project->live->fg && project->live->fg->changed();
    bool ok = project->saveAs(geo);
    // Done whether or not the save succeeded, so a failed attempt also leaves the open project
    // under its own name.
    project->fname = keptFname;
    project->originalFileName = keptOriginal;
    project->title = keptTitle;
    if (project->live && project->live->fg)
        project->live->fg->fchanged = keptChanged;

    if (ok) {
        // Opens the staged copy, never the user's project file; the edits are written out by the
        // save at the end of this block.
        TQVini ini(geo);
        // The layer's linked table goes into its folder, and its section names it there.
        const auto packLinkedTable = [&](const Tlayer& layer, const std::string& section,
                                         const std::string& folderName) {
            if (!layer.dataLink || !layer.dataLink->hasTable())
                return;
            const TdataLinkLite& link = *layer.dataLink;
            const std::string name = baseName(link.data->filename);
            if (!copyInto(link.data->filename, s + f + folderName, name))
                return;
            // Builds for instance "file=<root>town files/Map-layer 1/pop.csv,ext
            // field=ID,field=code". The field pair is left out when fserial is set, and the table
            // name when it is empty.
            std::string text = "file=" + zipLinkValue("<root>" + f + folderName + name);
            if (!link.data->ftable.empty())
                text += ",table=" + zipLinkValue(link.data->ftable);
            if (!link.fserial)
                text += ",ext field=" + zipLinkValue(link.fexternalField) +
                        ",field=" + zipLinkValue(link.finternalField);
            ini.writestring(section, "external data", text);
        };
        // The live layer's table travels too, in a folder of its own.
        if (project->live)
            packLinkedTable(*project->live, "live", "live layer/");
        // Sections count from 1 and the list from 0, so "Map-layer 1" is getLayer(0). This relies
        // on the staged save having numbered its sections in list order.
        for (int32_t k = 1; k <= project->layers->getcount(); ++k) {
            Tlayer& layer = *project->layers->getLayer(k - 1);
            const std::string section = "Map-layer " + std::to_string(k);
            const std::string folderName = "Map-layer " + std::to_string(k) + "/";
            const std::string l = s + f + folderName;
            fs::create_directories(l, ec);
            // The old directory is kept in d because the section's entry is replaced further down,
            // while the file names still have to be resolved against it.
            std::string d = ini.detoken(ini.readString(section, "directory", ""));
            if (!d.empty() && d.back() != '/')
                d += '/';
            // A layer with a loaded tile list qualifies at once. Otherwise it needs a directory,
            // no listed files and no predefined kind: "files" 0 with "/d/maps/" qualifies, "files"
            // 3 does not.
            const bool folderLayer =
                layer.imageDir != nullptr ||
                (ini.readInteger(section, "files", 0) <= 0 && !d.empty() && layer.predefined <= 0);
            if (folderLayer) {
                // A folder layer lists no files: it takes every file of its type in the folder,
                // so the archive's folder gets the very files it draws.
                const bool sub = ini.readString(section, "sub folders", "no") == "yes";
                std::string typeName = ini.readString(section, "file type", "dra");
                for (char& c : typeName)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // These types, like an empty one, are searched for under the extension of "dra".
                if (typeName.empty() || typeName == "dxf" || typeName == "gml")
                    typeName = "dra";
                // The invented name "a." only carries the extension: getFileType turns it into a
                // type code and getEXT turns that into the extension to search for. A loaded layer
                // already has its code in ftype.
                const std::string ext =
                    Tos::getEXT(layer.imageDir ? layer.ftype : os->getFileType("a." + typeName));
                for (const std::string& file : zipFolderFiles(layer, d, ext, sub))
                    zipCopyWithCompanions(file, d, l);
            }
            // Each file needs a value of its own, so the count is held between 0 and the number of
            // values in the section. A stated 1000000 in a section of 12 values gives 12 rounds.
            const int32_t files = std::min(std::max(ini.readInteger(section, "files", 0), 0),
                                           ini.valueCount(section));
            const bool shp = ini.readString(section, "file type", "") == "shp";
            for (int32_t j = 1; j <= files; ++j) {
                const std::string fileKey = "file " + std::to_string(j);
                const std::string g = ini.readString(section, fileKey, "");
                if (g.empty())
                    continue;
                // A name starting with "/" stands alone, others hang under d: "sub/a.shp" with
                // "/d/maps/" is read from "/d/maps/sub/a.shp" and stored as "a.shp".
                const std::string source = (!g.empty() && g.front() == '/') ? g : d + g;
                const std::string name = baseName(g);
                (void)copyInto(source, l, name);
                // Cutting three characters keeps the dot, so "roads.shp" leads to "roads.dbf" and
                // "roads.shx". The results are ignored, so a missing one does not stop the
                // archive.
                if (shp && source.size() > 3) {
                    const std::string stem = source.substr(0, source.size() - 3);
                    const std::string nstem = name.substr(0, name.size() > 3 ? name.size() - 3 : 0);
                    (void)copyInto(stem + "dbf", l, nstem + "dbf");
                    (void)copyInto(stem + "shx", l, nstem + "shx");
                }
                // Copies lie directly in the layer's folder, so an entry that held a path is cut
                // to the bare name.
                if (name != g)
                    ini.writestring(section, fileKey, name);
            }
            // Written for layers without files too, so no section keeps a directory of this
            // computer.
            ini.writestring(section, "directory", "<root>" + f + folderName);
            if (layer.styleChoice && exists(layer.styleChoice->fstylefile)) {
                const std::string name = baseName(layer.styleChoice->fstylefile);
                if (copyInto(layer.styleChoice->fstylefile, l, name))
                    ini.writestring(section, "styles", "<root>" + f + folderName + name);
            }
            packLinkedTable(layer, section, folderName);
            // Other click choices are not packed, as showMessage warns, so the archived layer
            // falls back to showing attributes.
            if (layer.clickChoice)
                ini.writestring(section, "click option", "attributes");
        }
        for (const std::string& name : project->furniture->sectionNames()) {
            if (name.rfind("furniture", 0) != 0)
                continue;
            // The page's file names are stored against the staged project's folder.
            const std::string file = ini.detoken(ini.readString(name, "filename", ""));
            if (!exists(file))
                continue;
            // A folder named after the section keeps equal file names from different sections
            // apart.
            const std::string folder = component(name) + "/";
            if (copyInto(file, s + f + folder, baseName(file)))
                ini.writestring(name, "filename", "<root>" + f + folder + baseName(file));
        }
        // For i = 0, "2=script,/d/run.txt" splits into key "2", kind "script" and the file, and
        // becomes "script,<root>town files/shortcut 0/run.txt". The index in the folder name keeps
        // equal file names of two shortcuts apart.
        for (int i = 0; i < project->shortcuts.count(); ++i) {
            const std::string& line = project->shortcuts[i];
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string value = line.substr(eq + 1);
            // Other kinds of shortcut stay as saved, and their targets are not packed.
            if (value.rfind("script,", 0) != 0 && value.rfind("view", 0) != 0)
                continue;
            // A "view" value without a comma names no file to copy.
            const std::size_t comma = value.find(',');
            if (comma == std::string::npos)
                continue;
            const std::string kind = value.substr(0, comma);
            const std::string file = value.substr(comma + 1);
            const std::string folder = "shortcut " + std::to_string(i) + "/";
            if (copyInto(file, s + f + folder, baseName(file)))
                ini.writestring("shortcuts", line.substr(0, eq),
                                kind + ",<root>" + f + folder + baseName(file));
        }
        // A failed save clears ok, which skips the zip: the archive would otherwise hold the old
        // references.
        if (ini.changed && !ini.save())
            ok = false;
    }
    if (ok) {
        plat::TStringList list;
        for (auto it = fs::recursive_directory_iterator(s, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            if (!it->is_regular_file())
                continue;
            // Each entry is the disk name, a bar and the name inside the archive, as in
            // "/tmp/zipAb12Cd/town.geo|town.geo". s ends in "/", so cutting its length leaves a
            // relative name.
            const std::string full = it->path().string();
            list.add(full + "|" + full.substr(s.size()));
        }
        // An exception from the zip is turned into a false result here, so the removal of the
        // staging folder below still runs.
        try {
            Tzip zip;
            zip.zipList(list, zipFile);
        } catch (const std::exception& e) {
            log(std::string("zip failed: ") + e.what());
            ok = false;
        }
    }
    // Reached after success and failure alike; the early returns of this method all come before
    // the folder exists.
    fs::remove_all(tmpl, ec);
    // One message serves a failed staging save, settings save or zip; the log names the cause for
    // the zip.
    if (!ok)
        plat::report(plat::ReportKind::Error,
                     "The zipped project could not be written: " + zipFile);
    return ok;
}

} // namespace qv
