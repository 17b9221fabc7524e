// How a layer is kept in a settings section, the live layer's options and the layer file.

#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FolderListing.h"
#include "platform/sys/TStringList.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "raster/draw/TimageDir.h"
#include "render/TvecDraw.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/r_basemap2.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

// The upper scale limit of a layer that has none. savetoIni leaves "drop out" unwritten at exactly
// this value and LoadFromIni uses it as the default, so both have to go on sharing this constant.
constexpr double kDropOut = 1000000000;

bool yes(const TQVini& ini, const std::string& group, const std::string& key) {
    return ini.readString(group, key, "no") == "yes";
}

// Anything but "no" counts as yes here, while yes() takes nothing but "yes". A value such as
// "maybe" is therefore on when read here and off when read by yes(). Pick the helper by which way
// an odd value should fall.
bool notNo(const TQVini& ini, const std::string& group, const std::string& key, bool def) {
    return ini.readString(group, key, def ? "yes" : "no") != "no";
}

// A "file N" line: the key begins "file " and is not "file type".
bool isFileLine(const std::string& line) {
    // The space after "file" matters: "file 3=a.dra" is a file line, while the count line
    // "files=3" is not.
    return line.rfind("file ", 0) == 0 && line.find("file type") == std::string::npos;
}

bool fileExists(const std::string& name) {
    return plat::regularFileExists(name);
}

int32_t typeOfExt(std::string ext) {
    ext = plat::asciiLower(ext);
    // DXF, GML and an empty extension are all looked up as "dra", so such layers get the type of a
    // drawing file.
    if (ext == "dxf" || ext == "gml" || ext.empty())
        ext = "dra";
    // The lookup works on a file name, hence the made-up "a." in front. Without an os object the
    // type is 0, which savetoIni later writes as type 1.
    return os ? os->getFileType("a." + ext) : 0;
}

// Keeps the closing separator, so that folder and name can be joined again as they are:
// "maps/uk/a.dra" gives "maps/uk/". A bare name gives an empty folder.
std::string folderOf(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Whether the file lies in the folder (which ends in a separator) or one of its sub-folders.
bool isUnder(const std::string& file, const std::string& folder) {
    // The closing separator in folder is what keeps "/maps2/a.dra" from counting as inside
    // "/maps/". An empty folder holds nothing, and a folder does not lie in itself.
    return !folder.empty() && file.size() > folder.size() &&
           file.compare(0, folder.size(), folder) == 0;
}

// A file line's value: the path below the folder the lines are relative to, or the bare name
// for a file elsewhere.
std::string fileLineOf(const std::string& file, const std::string& folder) {
    return isUnder(file, folder) ? file.substr(folder.size()) : fileNameOf(file);
}

// How a file the layer keeps without reading it is saved: with its table after a "|".
std::string keptName(std::string file, const std::string& table) {
    // Entries of missingFiles have this form, for instance "/maps/x.gpkg|roads". savetoIni cuts
    // them at the first "|" to get the path back.
    if (!table.empty())
        file.append("|").append(table);
    return file;
}

// The keys a layer's section holds besides a basemap's own options.
const std::vector<std::string>& layerKeys() {
    // LoadFromIni passes this list to the predefined options together with the section. A new key
    // that the layer itself keeps in a basemap's section belongs here too, or it can't be told
    // from an option of the basemap.
    static const std::vector<std::string> keys{"name",
                                               "hidden",
                                               "drop in",
                                               "drop out",
                                               "show labels when hidden",
                                               "library",
                                               "mask file",
                                               "mask inside",
                                               "mask intensity",
                                               "mask inside grey",
                                               "mask outside",
                                               "mask outside intensity",
                                               "mask outside grey",
                                               "outside mono colour",
                                               "opacity",
                                               "intensity",
                                               "grey",
                                               "grey scale",
                                               "grayscale",
                                               "blend",
                                               "mask",
                                               "colours",
                                               "opaque",
                                               "mono colour",
                                               "transparent"};
    return keys;
}

} // namespace

// Writes one of three forms after the common keys: the lines of a layer whose files are still to
// be loaded, a basemap with its options, or a list of files or a folder with styles. Values at
// their default are skipped but not removed, so a section that held another layer has to be erased
// first, as savetofile does.
void Tlayer::savetoIni(const std::string& group, TQVini& ini) const {
    ini.writestring(group, "name", name);
    if (fhidden)
        ini.writestring(group, "hidden", "yes");
    if (dropIn > 0)
        ini.writeFloatUK(group, "drop in", dropIn);
    if (dropOut != kDropOut)
        ini.writeFloatUK(group, "drop out", dropOut);
    if (fShowLabelsWhenHidden)
        ini.writestring(group, "show labels when hidden", "yes");
    if (!pendingLines.empty()) {
        // Files not loaded yet: the rest of the section goes back as it was read.
        TStringList* section = ini.getOrCreateSection(group);
        // The five common keys were just written from the fields, which may have changed since the
        // section was read. Copying their old lines too would put each key in twice.
        for (const std::string& line : pendingLines) {
            const std::string k = plat::asciiLower(line.substr(0, line.find('=')));
            if (k != "name" && k != "hidden" && k != "drop in" && k != "drop out" &&
                k != "show labels when hidden")
                section->add(line);
        }
        // The lines went straight into the string list, past the write calls of ini, so the change
        // is flagged by hand.
        ini.changed = true;
        return;
    }
    if (predefined > 0) {
        ini.writestring(group, "library", r_basemap2::libraryName(predefined));
        if (preDefinedOptions)
            preDefinedOptions->SaveToIni(group, ini);
        if (mask->requiresmask())
            mask->savetoIni(group, ini);
        return;
    }
    // A type of 0, not known, is saved with the extension of type 1.
    ini.writestring(group, "file type", Tos::getEXT(ftype == 0 ? 1 : ftype));
    std::string firstFile;
    // The first file decides the folder. When no file could be loaded, the first missing one
    // stands in, without its table, so the "directory" key survives a save made while the files
    // are away.
    if (!a.empty() && a.front())
        firstFile = a.front()->fname;
    else if (!missingFiles.empty())
        firstFile = missingFiles.front().substr(0, missingFiles.front().find('|'));
    // The folder the file lines are relative to: the one they were read from while every file
    // still lies in it (so that lines naming sub-folders keep them), else the first file's.
    std::string folder = folderOf(firstFile);
    if (!filesFolder.empty() && !firstFile.empty()) {
        // With filesFolder "/maps/" and the files "/maps/uk/a.dra" and "/maps/b.dra", the folder
        // stays "/maps/" and the lines become "uk/a.dra" and "b.dra". One file outside it, loaded
        // or missing, makes the first file's folder the base instead. Null entries have no say.
        bool allUnder = true;
        for (const auto& f : a)
            allUnder = allUnder && (!f || isUnder(f->fname, filesFolder));
        for (const std::string& m : missingFiles)
            allUnder = allUnder && isUnder(m.substr(0, m.find('|')), filesFolder);
        if (allUnder)
            folder = filesFolder;
    }
    // A folder layer gets no "files" count or file lines from here. loadfiles takes a count of 0,
    // its default, as the sign to add the whole folder.
    if (imageDir) {
        ini.writeFilename(group, "directory", imageDir->fdir);
        if (withSubFolders)
            ini.writestring(group, "sub folders", "yes");
    } else if (!firstFile.empty())
        ini.writeFilename(group, "directory", folder);
    TStringList* section = ini.getOrCreateSection(group);
    // Lines of an earlier save of this section go first, so that file lines never pile up.
    for (int32_t i = section->count() - 1; i >= 0; --i)
        if (isFileLine((*section)[i]))
            section->remove(i);
    if (!imageDir) {
        // Null entries are counted although they get no line below. That does no harm to reading,
        // since loadfiles needs a count above 0 and then goes by the lines.
        ini.writeInteger(group, "files", static_cast<int32_t>(a.size() + missingFiles.size()));
        int32_t n = 0;
        for (const auto& f : a) {
            if (!f)
                continue;
            std::string value = fileLineOf(f->fname, folder);
            if (!f->ftable.empty())
                value += "|" + f->ftable;
            section->add("file " + std::to_string(++n) + "=" + value);
        }
        // Missing files carry on the same numbering after the loaded ones: two loaded and one
        // missing give "file 1" to "file 3". A missing file that stood first therefore comes back
        // last.
        for (const std::string& m : missingFiles) {
            // A missing table of a GeoPackage is kept as "file|table".
            const std::size_t bar = m.find('|');
            std::string value = fileLineOf(m.substr(0, bar), folder);
            // The part from the bar on is added whole, so the "|" comes along with the table name.
            if (bar != std::string::npos)
                value += m.substr(bar);
            section->add("file " + std::to_string(++n) + "=" + value);
        }
        ini.changed = true;
    }
    if (styleChoice) {
        styleChoice->SaveToIni(group, ini);
        if (dataLink)
            dataLink->saveToIni(group, ini, getcols());
        if (clickChoice)
            clickChoice->SaveToIni(group, ini);
    }
    if (hitable)
        ini.writestring(group, "hitable", "yes");
    // Written just for the types that can snap at all, and only when snapping is off, because
    // LoadFromIni takes a missing key as yes. For other types snapAble is false anyway and says
    // nothing about the user's choice.
    if (!snapAble && (ftype == 1 || ftype == 6 || ftype == 211))
        ini.writestring(group, "snapable", "no");
    if (mask->requiresmask())
        mask->savetoIni(group, ini);
}

// Fills the layer from a section, in one of three ways: a basemap takes its options, a visible
// layer loads its files now, and a layer out of sight keeps its lines for later. The layer is
// cleared first, so when the section does not exist it is left empty and the result is false.
bool Tlayer::LoadFromIni(const std::string& group, const TQVini& ini) {
    clear();
    if (!ini.sectionExists(group))
        return false;
    name = ini.readString(group, "name", "");
    id = name;
    fhidden = yes(ini, group, "hidden");
    dropIn = r_layers::readNumber(ini, group, "drop in", 0);
    dropOut = r_layers::readNumber(ini, group, "drop out", kDropOut);
    fShowLabelsWhenHidden = yes(ini, group, "show labels when hidden");

    const double s = r_layers::startscale;
    // The lower limit belongs to the range and the upper does not: with "drop in" 1000 and "drop
    // out" 5000, scale 1000 is in range and 5000 is out.
    const bool inRange = dropIn <= s && s < dropOut;
    // A start scale of 0 makes the layer visible even when it is hidden or out of range, so its
    // files are loaded at once. "show labels when hidden" overrides the hidden key but not the
    // scale range.
    fvisible = s == 0 || (!fhidden && inRange) || (fShowLabelsWhenHidden && inRange);

    const TQVini& settings = r_base::settings();
    showGrid = yes(settings, "live", "show grid");
    showGridNum = yes(settings, "live", "show grid numbers");
    showgridstep = r_layers::readNumber(settings, "live", "grid step", 0);

    // A library code above 0 makes this a basemap. It has no files, so the function returns before
    // any file key is read.
    const int32_t code = r_basemap2::libraryCode(ini.readString(group, "library", ""));
    if (code > 0) {
        predefined = code;
        preDefinedOptions = std::make_unique<TpredefinedOptions>(code);
        preDefinedOptions->LoadFromIni(group, ini, layerKeys());
        // The same codes as in isBasemapAtBottom in Tlayers.cpp, where add(libraryCode) sets the
        // same class. A code added to one has to be added to the other.
        if (code == 16 || code == 17 || (code >= 30 && code <= 33))
            fileClass = 2;
        mask->projectVersion = projectVersion;
        mask->LoadFromIni(group, ini);
        valid = true;
        return true;
    }

    // Projects of version 3 spell the key "hit-able". savetoIni writes "hitable" whatever the
    // version, so projectVersion has to be right before this is called.
    hitable = yes(ini, group, projectVersion == 3 ? "hit-able" : "hitable");
    // Read here but applied at the end, because ftype, which decides whether the layer can snap,
    // is known only after the files or the type key have been handled.
    const bool snapAllowed = notNo(ini, group, "snapable", true);

    bool result = true;
    if (fvisible) {
        result = loadfiles(group, ini);
    } else {
        // The files stay unopened, so type and class come from the "file type" key. The copied
        // lines let savetoIni put the section back unchanged until loadfiles clears them.
        ftype = typeOfExt(ini.readString(group, "file type", "dra"));
        fileClass = Tos::FileClass(ftype);
        valid = true;
        if (const TStringList* section = ini.getSection(group))
            for (int32_t k = 0; k < section->count(); ++k)
                pendingLines.push_back((*section)[k]);
        // The list keeps a plain pointer to this layer under its section name, so the layer has to
        // be taken out before it is destroyed, as Tlayers::Delete does.
        if (layers)
            layers->delayed.addObject(group, this);
    }
    snapAble = snapAllowed && (ftype == 1 || ftype == 6 || ftype == 211);
    valid = result;
    return result;
}

// Opens the files of a section, at once from LoadFromIni or later for a delayed layer. Clearing
// pendingLines switches savetoIni from copying the old lines to writing the layer's present state.
// False means that no file could be used, but type, styles and mask are read all the same.
bool Tlayer::loadfiles(const std::string& group, const TQVini& ini) {
    pendingLines.clear();
    const std::string dir = ini.readFilename(group, "directory", "");
    const int32_t files = ini.readInteger(group, "files", 0);
    const int32_t typeKey = typeOfExt(ini.readString(group, "file type", "dra"));
    bool result = false;
    if (files <= 0) {
        // A folder's sub-folders only when the layer says so: a folder such as /usr would
        // otherwise be walked whole, once for every layer on it.
        const bool subFolders = ini.readString(group, "sub folders", "no") == "yes";
        result = !dir.empty() && addDirectory(dir, typeKey, subFolders);
        // No file was added to set the type, so the key supplies it. The vector step below and a
        // later save both depend on ftype.
        if (!result) {
            ftype = typeKey;
            fileClass = Tos::FileClass(ftype);
        }
    } else {
        a.clear();
        // Remembered so that savetoIni can write the lines relative to the same folder again.
        filesFolder = dir;
        const TStringList* section = ini.getSection(group);
        // The list grows with the lines that are there; "files" only says how many to expect.
        for (int32_t i = 0; section && i < section->count(); ++i) {
            const std::string& line = (*section)[i];
            if (!isFileLine(line))
                continue;
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string value = line.substr(eq + 1);
            std::string table;
            // "x.gpkg|roads" is split into the file "x.gpkg" and the table "roads".
            if (const std::size_t bar = value.find('|'); bar != std::string::npos) {
                table = value.substr(bar + 1);
                value.resize(bar);
            }
            // Folder and value are joined without a separator in between. The closing one has to
            // come with dir, and folderOf keeps it in the folder that savetoIni writes.
            std::string full = ini.detoken(dir + value);
            if (!fileExists(full)) {
                if (qv::logging)
                    log("missing file " + full);
                missingFiles.push_back(keptName(std::move(full), table));
                continue;
            }
            // An empty slot is put in first and its index passed to add, which is to fill it. A
            // slot still null or not valid afterwards counts as a failure and is taken out again.
            a.push_back(nullptr);
            const auto slot = static_cast<int32_t>(a.size()) - 1;
            // A file that throws is logged and then handled like any unreadable one, so the
            // remaining files still load.
            try {
                add(full, table, slot);
            } catch (const std::exception& e) {
                log("loadfromini failed " + full + ": " + e.what());
            }
            if (!a.back() || !a.back()->fvalid) {
                // Kept for saving: a file that cannot be read here stays part of the layer.
                if (a.back())
                    log("not readable yet " + full + ": " + a.back()->lasterror);
                a.pop_back();
                missingFiles.push_back(keptName(full, table));
            }
        }
        result = !a.empty();
        if (!result) {
            ftype = typeKey;
            fileClass = Tos::FileClass(ftype);
        }
        if (result && fvisible)
            UpdateBounds();
    }
    // Vector layers keep their style, link and click keys even while their files cannot be read.
    if (isVectorType(ftype))
        prepareVector();
    // dataLink and clickChoice are used without a check, so whatever creates styleChoice has to
    // create those two as well.
    if (styleChoice) {
        dataLink->projectVersion = projectVersion;
        dataLink->loadfromIni(group, ini, getcols());
        styleChoice->loadFromIni(group, ini, getcols());
        clickChoice->LoadFromIni(group, ini);
    }
    // Read whatever the result, so that a layer whose files are away keeps its mask keys.
    mask->projectVersion = projectVersion;
    mask->LoadFromIni(group, ini);
    valid = result;
    return result;
}

// Sets up the layer for live drawing on its own collection, fLiveG. With a project's ini, the
// program settings are read first and then serve as defaults for the project's "live" section, so
// a key missing from the project takes the setting.
void Tlayer::LoadAsLive(const std::string& filename, const std::string& /*group*/,
                        const TQVini* ini) {
    clear();
    fIsLive = true;
    std::string file = filename;
    if (!fileExists(file))
        file = r_backUp::instanceFolder() + "live.dra";
    if (!fLiveG)
        fLiveG = std::make_unique<TgobArray>();
    // The file entry works on the layer's own collection, and fg and the style columns below point
    // into that same object. Replacing fLiveG means setting them all anew.
    a.push_back(TlayerFile::createAsLive(file, *fLiveG));
    fg = fLiveG.get();
    ftype = 1;
    fileClass = 1;
    prepareVector();
    styleChoice->inLegend = true;
    styleChoice->columns = &fLiveG->columns();
    UpdateBounds();
    // Without a project neither the project keys nor the program settings are read, so grid and
    // automatic ID values stay as they are.
    if (!ini)
        return;
    styleChoice->loadFromIni("live", *ini, getcols());
    clickChoice->LoadFromIni("live", *ini);
    dataLink->loadfromIni("live", *ini, getcols());

    const TQVini& s = r_base::settings();
    showGrid = yes(s, "live", "show grid");
    showgridstep = r_layers::readNumber(s, "live", "grid step", 0);
    // A negative number turns into a large unsigned one, -1 into 0xFFFFFFFF, and so fails the
    // 24-bit test at the end.
    uint32_t gridColour = static_cast<uint32_t>(s.readInteger("live", "grid colour", 0));
    showCentre = yes(s, "live", "show centre");
    bool vertices = yes(s, "live", "show vertices");
    bool boundaries = notNo(s, "live", "show boundaries", true);
    autoId = notNo(s, "live", "auto ID", autoId);
    std::string prefix = s.readString("live", "auto ID prefix", "\"" + autoIDprefix + "\"");
    // A quoted prefix loses its first and last character: the four characters "AB" with quotes
    // give AB. A lone quote gives an empty prefix, and a value without an opening quote is kept as
    // read.
    if (!prefix.empty() && prefix.front() == '"')
        prefix = prefix.size() >= 2 ? prefix.substr(1, prefix.size() - 2) : std::string();
    autoIDprefix = prefix;
    // The serial starts at 1 at the lowest, so 0 or a negative number in the settings becomes 1.
    autoIDnext = std::max(1, s.readInteger("live", "auto ID serial", 1));

    showGrid = ini->readString("live", "show grid", showGrid ? "yes" : "no") == "yes";
    showgridstep = r_layers::readNumber(*ini, "live", "grid step", showgridstep);
    gridColour = static_cast<uint32_t>(
        ini->readInteger("live", "grid colour", static_cast<int32_t>(gridColour)));
    showCentre = ini->readString("live", "show centre", showCentre ? "yes" : "no") == "yes";
    vertices = ini->readString("live", "show vertices", vertices ? "yes" : "no") == "yes";
    boundaries = ini->readString("live", "show boundaries", boundaries ? "yes" : "no") != "no";
    // Unlike the keys around it, this one has no fallback to the settings: a project without it
    // shows no grid numbers.
    showGridNum = yes(*ini, "live", "show grid numbers");
    showOverlaps = ini->readString("live", "show overlaps", showOverlaps ? "yes" : "no") == "yes";
    styleChoice->showVertices = vertices;
    styleChoice->showBoundaries = boundaries;
    // A negative colour (none) or one beyond 24 bits from a hand-edited file gives black.
    if (layers)
        layers->gridcolour = gridColour <= 0xFFFFFF ? gridColour : 0;
}

// Reads the "layer" section that savetofile writes. A read error leaves the layer untouched,
// whereas a file without that section leaves it cleared; both give false.
bool Tlayer::loadfromfile(const std::string& filename) {
    TQVini ini(filename, true);
    if (!ini.readError.empty()) {
        log("loadfromfile: " + ini.readError);
        return false;
    }
    return LoadFromIni("layer", ini);
}

// Stops on a read error before anything is written, so a file that could not be read is not
// replaced. Sections other than "layer" and "view" are left as they were read.
bool Tlayer::savetofile(const std::string& filename) {
    TQVini ini(filename);
    if (!ini.readError.empty()) {
        log("savetofile: " + ini.readError);
        return false;
    }
    // The section is written anew, so that no line of an earlier layer is left in it.
    ini.EraseSection("layer");
    savetoIni("layer", ini);
    // The view is saved when the layer belongs to a list that has one. LoadFromIni does not read
    // these keys.
    if (layers && layers->fview) {
        ini.writeFloatUK("view", "centre x", layers->fview->centrex);
        ini.writeFloatUK("view", "centre y", layers->fview->centrey);
        ini.writeFloatUK("view", "scale", layers->fview->fscale);
    }
    return ini.save();
}

} // namespace qv
