/*
 * Brings UK map data into the library from local folders and from the web. The imports list files
 * by extension, convert or unpack them under a wait window, and then point TukData at the target
 * folder. The download fetches, unpacks and checks an archive inside a staging folder, and moves
 * the result into place when those steps have succeeded. Staging folders are removed by their
 * destructor, so the early returns need no clean-up of their own.
 */
#include "ukdata/r_UKpage.h"

#include "formats/TReadShp.h"
#include "formats/r_gmlImport.h"
#include "formats/r_vectors.h"
#include "foundation/Tos.h"
#include "foundation/Tzip.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_wait2.h"
#include "platform/sys/Report.h"
#include "storage/TliteDB.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"
#include "terrain/TterSet.h"
#include "ukdata/TukData.h"
#include "ukdata/r_basemap2.h"
#include "ukdata/r_vecDir.h"
#include "web/Thttp.h"
#include "web/r_webRoots.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qv::r_UKpage {

namespace fs = std::filesystem;

namespace {

// The term is both the key of the lookup and the text used when there is no os object.
std::string word(const std::string& group, const std::string& term) {
    return os ? os->wd(group, term) : term;
}

void inform(const std::string& term) {
    plat::report(plat::ReportKind::Info, word("gb", term));
}

// Give ext in lower case and without its dot: "asc" matches "NY20.ASC". The cast to unsigned char
// is needed because tolower is undefined for negative values.
bool hasExtension(const fs::path& p, const std::string& ext) {
    std::string e = p.extension().string();
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == "." + ext;
}

// The plain files of a folder (and of its sub-folders when `deep`) with the extension, in name
// order so that imports run in a predictable order.
std::vector<fs::path> filesOf(const std::string& folder, const std::string& ext, bool deep) {
    // A folder that cannot be listed gives an empty list, the same as one with no matching files.
    std::vector<fs::path> out;
    std::error_code ec;
    auto take = [&](const fs::directory_entry& e) {
        // Each entry has its own error code, so one that cannot be examined is skipped without
        // ending the walk.
        std::error_code fe;
        if (e.is_regular_file(fe) && hasExtension(e.path(), ext))
            out.push_back(e.path());
    };
    if (deep) {
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            take(*it);
    } else {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            take(*it);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Removes the contents and keeps the folder, which the next archive is unpacked into. Grids left
// behind would be converted a second time with that archive's own.
void emptyFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        fs::remove_all(it->path(), ec);
}

// A new folder of our own (mode 0700, a name no one else holds) inside `parent`, removed with
// everything in it when the object goes.
class TstagingFolder {
public:
    TstagingFolder(std::string parent, const std::string& prefix) {
        if (!parent.empty() && parent.back() != '/')
            parent += '/';
        std::string tmpl = parent + prefix + "XXXXXX";
        // mkdtemp writes the final name over the six X's, so tmpl holds the real path afterwards.
        // On failure path_ stays empty, which ok() reports and the destructor respects.
        if (::mkdtemp(tmpl.data()))
            path_ = tmpl + "/";
    }
    ~TstagingFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    // A copy would remove the folder while the other object still used it.
    TstagingFolder(const TstagingFolder&) = delete;
    TstagingFolder& operator=(const TstagingFolder&) = delete;
    [[nodiscard]] bool ok() const { return !path_.empty(); }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Converts one grid into a tile of the target folder; false after reporting why.
bool convert(TTer& writer, const fs::path& grid, const std::string& target) {
    TArcGrid reader;
    if (!reader.read(reader, grid.string())) {
        plat::report(plat::ReportKind::Error,
                     "The grid " + grid.string() + " could not be read: " + reader.lastError);
        return false;
    }
    // The name is the grid's stem, NY20.asc becoming NY20.ter, so grids of one stem in different
    // folders lead to the same tile. The target must end with a slash, as nothing is put between.
    const std::string tile = target + grid.stem().string() + ".ter";
    if (!writer.saveAs(reader, tile)) {
        plat::report(plat::ReportKind::Error,
                     "The tile " + tile + " could not be written: " + writer.lastError);
        return false;
    }
    return true;
}

void useTarget(TukData& uk, int32_t dataset, const std::string& target) {
    r_wait2::wait(word("gb", "Loading terrain files"));
    // 24 is the Northern Ireland set; any other dataset number goes to the GB one.
    if (dataset == 24)
        uk.setNiTer(target);
    else
        uk.setTer(target);
    r_wait2::waitHide();
}

// The folder that holds the terrain database, with a slash at the end so that file names can be
// appended directly.
std::string ukTilesFolder() {
    return fs::path(r_basemap2::terrainDatabase()).parent_path().string() + "/";
}

// Moves the tree `from` into `to`, replacing files of the same names and merging folders; false
// after setting `error` when a move fails.
bool moveInto(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dest = to / it->path().filename();
        std::error_code fe;
        // is_directory follows links, so links are excluded: a link to a folder is moved as a link
        // and its target is not walked.
        if (it->is_directory(fe) && !it->is_symlink(fe)) {
            if (!moveInto(it->path(), dest, error))
                return false;
            // The emptied source folder stays behind and goes when the staging folder is removed.
            continue;
        }
        // A file does not replace a folder of its name; this is checked first so that the message
        // says so plainly.
        if (fs::is_directory(dest, fe)) {
            error = dest.string() + " is a folder";
            return false;
        }
        // rename replaces an existing file but does not cross file systems, so both trees must lie
        // on the same one.
        fs::rename(it->path(), dest, fe);
        if (fe) {
            error = "cannot move " + dest.string() + ": " + fe.message();
            return false;
        }
    }
    // The loop also ends when the listing fails, so the error code tells that apart from a normal
    // end.
    if (ec) {
        error = "cannot list " + from.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// The tables a terrain database's reader reads: the list of its datasets, and each dataset's
// tiles and their index. False with `why` set when one is missing.
bool terrainTables(TliteDB& db, std::string& why) {
    if (!db.tableExists("datasets")) {
        why = "it has no list of datasets";
        return false;
    }
    std::vector<std::string> names;
    // A query that cannot be started leaves the list empty and is reported as a database without
    // datasets.
    if (sqlite3_stmt* st = db.start("SELECT name FROM datasets")) {
        while (db.getnext(st))
            names.push_back(db.getstr(st, 0));
        db.finish(st);
    }
    if (names.empty()) {
        why = "it lists no dataset";
        return false;
    }
    // A dataset named "gb" needs the tables "gb" and "gb_index".
    for (const std::string& name : names)
        if (!db.tableExists(name) || !db.tableExists(name + "_index")) {
            why = "the tiles of its dataset \"" + name + "\" are missing";
            return false;
        }
    return true;
}

// Whether the unpacked files hold what the program reads before anything is replaced: at least
// one SQLite database, each of which opens and has the tables its reader reads (".db" a terrain
// database, ".gpkg" a GeoPackage). False with `error` naming the first that does not.
bool databasesUsable(const std::string& folder, std::string& error) {
    // Sub-folders are searched too, because an archive may keep its databases below its top level.
    std::vector<fs::path> databases = filesOf(folder, "db", true);
    const std::vector<fs::path> packages = filesOf(folder, "gpkg", true);
    databases.insert(databases.end(), packages.begin(), packages.end());
    if (databases.empty()) {
        error = "The archive holds no database";
        return false;
    }
    for (const fs::path& file : databases) {
        TliteDB db;
        // Opened for reading, since the files are only being checked; messages are suppressed
        // because the reason goes back through error.
        db.openReadOnly = true;
        db.suppressErrorMessages = true;
        db.setfile(file.string());
        // An empty reason means that the file passed. That is why the result of terrainTables can
        // be ignored below: it fills in the reason when it fails.
        std::string why;
        if (!db.valid())
            why = "it is not a database that opens";
        else if (hasExtension(file, "gpkg") &&
                 (!db.tableExists("gpkg_contents") || !db.tableExists("gpkg_geometry_columns")))
            why = "it is not a GeoPackage";
        else if (hasExtension(file, "db"))
            (void)terrainTables(db, why);
        if (!why.empty()) {
            error = "The archive's " + file.filename().string() + " cannot be used: " + why;
            return false;
        }
    }
    return true;
}

// Shows the download's percentage in the wait window; Esc stops the download.
struct TdownloadProgress {
    // A plain pointer: the client must live for as long as this object is called.
    Thttp* http;
    std::string caption;
    void doWait(plat::TObject*) {
        r_wait2::wait(caption, http->percent());
        // Setting the flag asks the client to stop; the caller looks at the same flag after the
        // transfer to tell a stop from a failure.
        if (os && os->getabort())
            http->abort = true;
    }
};

// Esc pressed before a download does not stop it, nor one pressed during it the next.
struct TescScope {
    TescScope() { clear(); }
    ~TescScope() { clear(); }
    TescScope(const TescScope&) = delete;
    TescScope& operator=(const TescScope&) = delete;
    static void clear() {
        if (os)
            os->setabort(false);
    }
};

} // namespace

std::string gbTerrainUrl() {
    return r_webRoots::programSite() + "downloads/GBterrain.zip";
}

std::string niTerrainUrl() {
    return r_webRoots::programSite() + "downloads/NI_ter.zip";
}

std::string niTilesUrl() {
    return r_webRoots::programSite() + "downloads/ni_tif.zip";
}

std::string zoomstackUrl() {
    return r_webRoots::osDownloads() +
           "downloads/v1/products/OpenZoomstack/downloads?format=GeoPackage&area=GB&redirect=true";
}

int32_t importASC(TukData& uk, int32_t dataset, const std::string& folder) {
    // Sub-folders are not searched here, unlike in the import of zipped grids.
    const std::vector<fs::path> grids = filesOf(folder, "asc", false);
    if (grids.empty()) {
        inform("no ASC files found");
        return 0;
    }
    const std::string target = r_basemap2::UKdataDir(dataset);
    TTer writer;
    int32_t written = 0;
    const auto n = static_cast<int32_t>(grids.size());
    r_wait2::wait(word("gb", "Importing ASC files"), 0);
    for (int32_t i = 0; i < n; ++i) {
        // Shows the share already finished: four grids give 0, 25, 50 and 75.
        r_wait2::wait(i * 100 / n);
        // A grid that fails has been reported by convert and is left out of the count; the rest
        // still run.
        written += convert(writer, grids[static_cast<size_t>(i)], target) ? 1 : 0;
    }
    r_wait2::waitHide();
    // Loaded after all the tiles are written, so that the set sees the new ones.
    useTarget(uk, dataset, target);
    return written;
}

// Handles grids lying directly in an archive and grids in archives nested one level deeper. Every
// archive goes through the same emptied working folder, so only one outer archive is unpacked at a
// time. The result counts the tiles written, which may be 0 even though grids were found.
int32_t importZippedASC(TukData& uk, int32_t dataset, const std::string& folder) {
    const std::vector<fs::path> archives = filesOf(folder, "zip", true);
    if (archives.empty()) {
        inform("no ZIP files found");
        return 0;
    }
    const TstagingFolder staging(os ? os->getTempDir() : fs::temp_directory_path().string(),
                                 "zipasc");
    if (!staging.ok()) {
        plat::report(plat::ReportKind::Error, "No staging folder could be made for the import");
        return 0;
    }
    // Two folders are needed: the inner archives lie in the first while their contents are
    // unpacked into the second.
    const std::string temp = staging.path() + "temp/";
    const std::string temp2 = staging.path() + "temp2/";
    std::error_code ec;
    fs::create_directories(temp, ec);
    fs::create_directories(temp2, ec);
    const std::string target = r_basemap2::UKdataDir(dataset);
    TTer writer;
    int32_t written = 0;
    bool found = false;
    const auto n = static_cast<double>(archives.size());
    r_wait2::wait(word("gb", "Importing zipped ASC files"), 0);
    for (size_t i = 0; i < archives.size(); ++i) {
        r_wait2::wait(static_cast<int32_t>(static_cast<double>(i) * 100 / n));
        Tzip zip;
        // An incomplete unpacking gives a warning and no more; grids that did come out are still
        // converted.
        if (!zip.unzip(archives[i].string(), temp))
            plat::report(plat::ReportKind::Warning,
                         "The archive " + archives[i].string() + " was not wholly unpacked" +
                             (zip.lasterror.empty() ? std::string() : ": " + zip.lasterror));
        const std::vector<fs::path> grids = filesOf(temp, "asc", true);
        if (!grids.empty()) {
            const auto m = static_cast<double>(grids.size());
            for (size_t j = 0; j < grids.size(); ++j) {
                // Each archive has an equal share of the bar, divided among its grids. For the
                // second of four archives and the second of its two grids this is (1 + 0.5) * 100
                // / 4 = 37.5, shown as 37.
                r_wait2::wait(static_cast<int32_t>(
                    (static_cast<double>(i) + static_cast<double>(j) / m) * 100 / n));
                written += convert(writer, grids[j], target) ? 1 : 0;
            }
            // Records that grids were seen, not that they were converted, so failed conversions do
            // not lead to the "no ASC files found" message.
            found = true;
        } else {
            // Inner archives are looked for only when the outer one holds no grid of its own.
            const std::vector<fs::path> inner = filesOf(temp, "zip", true);
            const auto m = static_cast<double>(inner.size());
            for (size_t j = 0; j < inner.size(); ++j) {
                Tzip innerZip;
                if (!innerZip.unzip(inner[j].string(), temp2))
                    plat::report(plat::ReportKind::Warning, "The archive " +
                                                                inner[j].filename().string() +
                                                                " was not wholly unpacked");
                const std::vector<fs::path> innerGrids = filesOf(temp2, "asc", true);
                const auto p = static_cast<double>(innerGrids.size());
                for (size_t k = 0; k < innerGrids.size(); ++k) {
                    // The archive's share is divided among its inner archives and then among their
                    // grids. With i = 1 of 4, j = 0 of 2 and k = 1 of 2 it is ((0.5 + 0) / 2 + 1)
                    // * 100 / 4 = 31.25, shown as 31. The divisors cannot be zero here, as the
                    // loops would not have run.
                    r_wait2::wait(static_cast<int32_t>(
                        ((static_cast<double>(k) / p + static_cast<double>(j)) / m +
                         static_cast<double>(i)) *
                        100 / n));
                    written += convert(writer, innerGrids[k], target) ? 1 : 0;
                }
                found = found || !innerGrids.empty();
                // Emptied after each inner archive, so that the next listing holds its grids
                // alone.
                emptyFolder(temp2);
            }
        }
        emptyFolder(temp);
    }
    r_wait2::waitHide();
    // Without grids the loaded terrain set is left as it was.
    if (!found) {
        inform("no ASC files found");
        return 0;
    }
    useTarget(uk, dataset, target);
    return written;
}

// True means that the target is ready to use, either just written or already up to date. The
// converter is chosen by the source's extension and, for shapefiles, also by the format.
bool importFile(int32_t format, const std::string& source, const std::string& target) {
    std::error_code ec;
    if (fs::exists(target, ec)) {
        const auto sourceTime = fs::last_write_time(source, ec);
        const auto targetTime = fs::last_write_time(target, ec);
        // Equal times count as up to date, so a target is rebuilt only for a source that is newer.
        if (!ec && sourceTime <= targetTime)
            return true;
    }
    r_wait2::wait(word("gb", "Importing ") + fs::path(source).filename().string());
    const bool isShape = hasExtension(source, "shp");
    bool ok = false;
    std::string why;
    if (format == 20 && isShape) {
        TgobArray g;
        TReadShp reader;
        if (reader.Read(g, source)) {
            // Each object takes its first attribute value as its caption, before the drawing is
            // written.
            for (int32_t i = 0; i < g.getcount(); ++i)
                if (Tgob* gob = g.getItem(i))
                    gob->fcaption = gob->rawValue(0);
            TwriteDra writer;
            ok = writer.write(g, target);
            // Set whatever the outcome, but used only when ok is false.
            why = "cannot write " + target;
        } else {
            why = reader.error;
        }
    } else if (hasExtension(source, "gml") || hasExtension(source, "xml") ||
               hasExtension(source, "gz")) {
        ok = r_gmlImport::convertFile(source, target);
        why = r_formats::lasterror;
    } else {
        // Other kinds, among them a shapefile of any format but 20, return false without a report.
        r_wait2::waitHide();
        return false;
    }
    r_wait2::waitHide();
    if (!ok)
        plat::report(plat::ReportKind::Error,
                     "The file " + source + " was not imported" + (why.empty() ? "" : ": " + why));
    return ok;
}

// Unpacks each archive straight into the dataset's folder. The result counts archives unpacked
// whole; one that fails gives a warning and the rest go on.
int32_t importExtra(TukData& uk, int32_t format, const std::string& folder) {
    const std::string target = r_basemap2::UKdataDir(format);
    const std::vector<fs::path> archives = filesOf(folder, "zip", true);
    if (archives.empty())
        return 0;
    int32_t unpacked = 0;
    const auto n = static_cast<int32_t>(archives.size());
    r_wait2::wait(word("gb", "Importing files"), 0);
    for (int32_t i = 0; i < n; ++i) {
        r_wait2::wait(i * 100 / n);
        const fs::path& archive = archives[static_cast<size_t>(i)];
        Tzip zip;
        if (zip.unzip(archive.string(), target))
            ++unpacked;
        else
            plat::report(plat::ReportKind::Warning,
                         "The archive " + archive.string() + " was not wholly unpacked" +
                             (zip.lasterror.empty() ? std::string() : ": " + zip.lasterror));
    }
    r_wait2::waitHide();
    r_wait2::waitFree();
    // With no archive unpacked whole, the library is not pointed at the folder.
    if (unpacked == 0)
        return 0;
    if (format == 14) {
        uk.setExtra(target);
    } else if (format == 15) {
        // The folder is stored before the water layer is dropped, so that the layer made next
        // reads the new place.
        r_basemap2::setUKdataDir(15, target);
        uk.fwaterVd.reset();
    } else if (format == 23) {
        uk.setNi(target);
    }
    return unpacked;
}

// Nothing in the library is replaced until the archive has arrived, unpacked whole and passed the
// database check. A failure before that point leaves the installed data as it was; one after it
// may come with some files already moved. The calling thread is held throughout, and onProgress,
// when given, takes the place of the wait window during the download.
bool downloadAndInstall(TukData& uk, const std::string& url, const std::string& archiveName,
                        std::string& error, plat::TNotifyEvent onProgress) {
    error.clear();
    // The staging folder is made inside this one, so that the renames at the end stay on one file
    // system.
    const std::string root = ukTilesFolder();
    std::error_code ec;
    fs::create_directories(root, ec);
    // Hidden, so that the folder never counts as data of the UK data folder.
    const TstagingFolder staging(root, ".install-");
    if (!staging.ok()) {
        error = "No staging folder could be made in " + root;
        return false;
    }
    const std::string archive = staging.path() + archiveName;
    {
        // A caller's own progress shows the download; otherwise the wait window does.
        const std::string caption = word("gb", "downloading");
        // The same test decides below whether the wait window is taken down.
        if (!onProgress)
            r_wait2::wait(caption, 0);
        const TescScope esc;
        Thttp http;
        // The datasets run to gigabytes, which a slow line takes hours to bring.
        http.maxBytes = int64_t{16} << 30;
        // Twelve hours, 43,200 seconds. The size limit above is shifted as a 64-bit value because
        // 16 GiB does not fit in 32 bits.
        http.totalTimeout = 12 * 3600;
        TdownloadProgress progress{&http, caption};
        http.onWait =
            onProgress ? onProgress : plat::TNotifyEvent(&progress, &TdownloadProgress::doWait);
        const bool stored = http.saveimage(url, archive);
        const int32_t status = http.requestStatus();
        if (!onProgress) {
            r_wait2::waitHide();
            r_wait2::waitFree();
        }
        // Tested before the failure check, so that a stop by the user is not told as a failed
        // download.
        if (http.abort) {
            error = word("gb", "The download was stopped") + "; nothing was changed";
            return false;
        }
        // Both are needed: the body stored on disk and a request status of 1.
        if (!stored || status != 1) {
            // The client's own error comes first; without one, status 0 gives the server's answer
            // code, and any other status is told as nothing received.
            error = "The download of " + url + " failed: " +
                    (!http.lastError.empty() ? http.lastError
                     : status == 0 ? "the server answered " + std::to_string(http.statusCode())
                                   : std::string("nothing was received"));
            return false;
        }
    }
    // A folder of its own keeps the archive out of the tree that moveInto moves; the archive is
    // moved separately.
    const std::string unpacked = staging.path() + "unpacked/";
    fs::create_directories(unpacked, ec);
    {
        r_wait2::wait(word("gb", "installing"), 0);
        Tzip zip;
        const bool whole = zip.unzip(archive, unpacked);
        // A server may answer with an error page of its own under the archive's name, or an
        // archive of such pages: what it holds is read before it replaces anything.
        const bool usable = whole && databasesUsable(unpacked, error);
        r_wait2::waitHide();
        r_wait2::waitFree();
        // The database check is skipped for an archive not unpacked whole, so error is still empty
        // and is set here.
        if (!whole) {
            error = "The archive " + archiveName + " could not be unpacked" +
                    (zip.lasterror.empty() ? std::string(" whole") : ": " + zip.lasterror);
            return false;
        }
        if (!usable) {
            // Added to the reason that databasesUsable has put into error.
            error += "; nothing was changed";
            return false;
        }
    }
    // The loaded GB terrain set may hold the terrain database open.
    uk.fukTerset.reset();
    // Files in use by the library are replaced from here on, so later messages no longer say that
    // nothing was changed.
    const bool moved = moveInto(unpacked, root, error);
    if (moved) {
        // The archive is kept beside the data, and must leave the staging folder before that is
        // removed on return.
        fs::rename(archive, root + archiveName, ec);
        if (ec) {
            error = "cannot keep the archive " + archiveName + ": " + ec.message();
        }
    }
    // Runs after a failed move too, because the loaded set was dropped above and some files may be
    // new.
    uk.replaceUKterset();
    // False also when the data were moved but the archive could not be kept; error then says so.
    return moved && !ec;
}

} // namespace qv::r_UKpage
