// Reading and writing of the project file (".geo") and its companions.
#include "project/Tproject.h"

#include "project/r_project.h"

#include "coords/r_coords.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "page/Tfurniture.h"
#include "page/TtokenMan.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/FolderListing.h"
#include "platform/sys/Report.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "ukdata/TprojectionBase.h"
#include "view/TbackUpLive.h"

#include <cctype>
#include <cmath>
#include <filesystem>

namespace qv {

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& name) {
    return r_project::isFile(name);
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// "open", "view" or "script" shortcut values carry a path after their first comma.
bool hasPath(const std::string& value) {
    return (startsWith(value, "open") || startsWith(value, "view") ||
            startsWith(value, "script")) &&
           value.find(',') != std::string::npos;
}

// Decodes hexadecimal text; false for an odd length or any other character.
bool fromHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    std::vector<uint8_t> mem;
    Tos::memFromHex(mem, text);
    bytes.assign(mem.begin(), mem.end());
    return true;
}

// The highest N of the sections named prefix + N.
int32_t highestNumbered(const TQVini& ini, const std::string& prefix) {
    const std::string p = plat::asciiLower(prefix);
    int64_t most = 0;
    for (const TQVini::Tsection& s : ini.sections()) {
        const std::string n = plat::asciiLower(s.name);
        if (n.size() <= p.size() || n.compare(0, p.size(), p) != 0 || n.size() - p.size() > 9)
            continue;
        int64_t v = 0;
        bool digits = true;
        for (std::size_t i = p.size(); i < n.size() && digits; ++i) {
            digits = n[i] >= '0' && n[i] <= '9';
            v = v * 10 + (n[i] - '0');
        }
        if (digits)
            most = std::max(most, v);
    }
    return static_cast<int32_t>(most);
}

// A text as one line of the file: a line break inside would start lines, or sections, of its own.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// A list written as the lines of a section, each kept to one line.
void writeLines(TQVini& ini, const std::string& section, const TStringList& list) {
    TStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines.add(oneLine(list[i]));
    ini.WriteSection(section, &lines);
}

std::string twoDecimals(double v) {
    return Tos::DoubleToStrUK(2, v);
}

} // namespace

// The project's style set and the read-only flag; a version 3 file without a start scale of the
// caller's gives one from its map's resolution.
void Tproject::readStyles(TQVini& ini, const TprojectSections& sec, const std::string& opened,
                          bool isNew, double& startscale) {
    if (sec.version == 3) {
        if (ini.valueExists(sec.live, "data")) {
            projectVersion = 4;
            layers->projectStyles = std::make_unique<TmicroStyle>();
            (void)layers->projectStyles->microLibrary->loadfrom4(opened, nullptr, false);
        } else if (exists(r_project::oldStylesFileOf(opened))) {
            layers->projectStyles = std::make_unique<TmicroStyle>();
            (void)layers->projectStyles->microLibrary->loadfrom3(
                r_project::oldStylesFileOf(opened));
        }
        if (startscale == -1) {
            const double mpp = r_layers::readNumber(ini, "Map", "metres per pixel", 1);
            const double ppmm = r_layers::readNumber(ini, "Map", "pixels per mm", 3);
            startscale = std::nearbyint(mpp * ppmm * 1000);
            if (!(startscale > 0 && startscale < 1e12))
                startscale = -1;
        }
    } else if (sec.version == 4) {
        layers->projectStyles = std::make_unique<TmicroStyle>();
        (void)layers->projectStyles->microLibrary->loadfrom4(opened, nullptr, false);
        readOnly = ini.readString("metadata", "read only", "no") == "yes";
    } else {
        const std::string stylesFile = r_project::stylesFileOf(opened);
        if (exists(stylesFile) && !isNew) {
            LoadStyles(stylesFile);
        } else if (ini.sectionExists("0")) {
            layers->projectStyles = std::make_unique<TmicroStyle>();
            layers->projectStyles->microLibrary->loadFromIni(ini);
            layers->projectStyles->microLibrary->changed = false;
        } else {
            LoadStyles(r_project::configFolder() + "styles.ini");
        }
        live->LoadAsLive("", "", nullptr);
        live->loadFromIni("live", ini);
        readOnly = ini.readString("Project", "read only", "no") == "yes";
    }
}

// Own file name: a file in the configuration folder names the user's own in "filename". Then the
// project's pin, title, notes and projection.
void Tproject::readIdentity(TQVini& ini, const TprojectSections& sec, const std::string& opened,
                            bool byName) {
    const std::string config = r_project::configFolder();
    const bool inConfig = !config.empty() && opened.rfind(config, 0) == 0;
    fname = opened;
    if (inConfig)
        fname = ini.readFilename(sec.project, "filename", opened);
    if (byName)
        projectStack.add(fname);
    if ((!config.empty() && fname.rfind(config, 0) == 0) || !exists(fname))
        fname.clear();

    pin = ini.readInteger(sec.project, "pin", 0);
    if (pin <= 0)
        pin = r_project::newPin();
    title = ini.readString(sec.project, "title", "");
    notes = ini.readString(sec.project, "notes", "");

    const std::string projText = ini.readString(sec.map, "projection", "");
    if (!projText.empty()) {
        int32_t code = projType;
        int32_t epsg = layers->epsgCode;
        if (projCode(projText, code, epsg)) {
            if (code == 10000)
                code = projFromEpsg(epsg);
            projType = code;
            layers->epsgCode = epsg;
            if (projection)
                projection->setSystem(projType, epsg);
        } else {
            log("unknown projection: " + projText);
        }
    }
    cleanScreen = ini.readString(sec.project, "clean screen", "no") == "yes";
}

// The start view (the caller's where given, else the file's, else the projection's default), the
// tool and the query layer.
void Tproject::readStartView(TQVini& ini, const TprojectSections& sec, double startx, double starty,
                             double startscale) {
    const TprojectionBase* base = projection;
    const double dx = base ? base->defaultX : 100000;
    const double dy = base ? base->defaultY : 100000;
    const double ds = base ? base->defaultScale : 10000;
    defaultx = startx != -1 ? startx : r_layers::readNumber(ini, sec.map, "centre x", dx);
    defaulty = starty != -1 ? starty : r_layers::readNumber(ini, sec.map, "centre y", dy);
    defaultscale = startscale != -1 ? startscale : r_layers::readNumber(ini, sec.map, "scale", ds);
    if (!(defaultscale > 0))
        defaultscale = ds;
    if (live->view) {
        live->view->centrex = defaultx;
        live->view->centrey = defaulty;
        live->view->setscale(defaultscale);
    }

    // Tool and query layer.
    std::string tool = sec.version == 3 ? plat::asciiLower(ini.readString("Project", "tool", "pan"))
                                        : ini.readString(sec.map, "tool", "pan");
    const int32_t code = Tos::toolcode(tool);
    currentTool = code <= 0 ? 1U : static_cast<uint32_t>(code);
    queryLayer = ini.readString(sec.map, "query layer", "live");
    r_layers::startscale = defaultscale;
}

// The layers, bottom first (a count beyond the sections present is not followed), and the
// copyright lines drawn under them.
void Tproject::readLayers(TQVini& ini, const TprojectSections& sec) {
    const int32_t count = std::min(std::max(ini.readInteger(sec.map, "layers", 0), 0),
                                   highestNumbered(ini, sec.layerPrefix));
    {
        // The layers name their files folder by folder: each folder is listed once rather than
        // asked about every file.
        const plat::TfolderListingScope listings;
        for (int32_t n = 1; n <= count; ++n) {
            const std::string section = sec.layerPrefix + std::to_string(n);
            if (ini.sectionExists(section))
                layers->add(section, ini, projectVersion);
        }
    }

    // Copyright lines.
    layers->copyrightmessages.clear();
    if (ini.sectionExists("copyright messages")) {
        TStringList values;
        ini.ReadSectionValues("copyright messages", values);
        std::string joined;
        for (int i = 0; i < values.count(); ++i)
            joined += (i ? "|" : "") + values[i];
        layers->copyrightmessages = joined;
    }
    layers->copyrightFont = ini.readString(sec.map, "copyright font", layers->copyrightFont);
    const double size =
        r_layers::readNumber(ini, sec.map, "copyright font size", layers->copyrightFontSizeMM);
    if (size > 0 && size < 1000)
        layers->copyrightFontSizeMM = size;
}

void Tproject::readShortcuts(TQVini& ini) {
    if (ini.sectionExists("shortcuts")) {
        TStringList lines;
        ini.ReadSectionWithValues("shortcuts", lines);
        for (int i = 0; i < lines.count(); ++i) {
            // A line written with a blank before its "[" (which would open a section).
            const std::string& line =
                lines[i].size() > 1 && lines[i][0] == ' ' && lines[i][1] == '[' ? lines[i].substr(1)
                                                                                : lines[i];
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) {
                shortcuts.add(line);
                continue;
            }
            std::string value = line.substr(eq + 1);
            if (hasPath(value)) {
                const std::size_t comma = value.find(',');
                value = value.substr(0, comma + 1) + ini.detoken(value.substr(comma + 1));
            }
            shortcuts.add(line.substr(0, eq + 1) + value);
        }
    }
}

// The gazetteer: a version 3 file names drawings whose objects' seeds are the places; version 4
// keeps one section per gazetteer.
void Tproject::readGazetteer(TQVini& ini, const TprojectSections& sec) {
    if (sec.version == 3) {
        const int32_t listed = std::min(std::max(ini.readInteger("Navigate", "gazetteers", 0), 0),
                                        ini.valueCount("Navigate"));
        for (int32_t n = 1; n <= listed; ++n) {
            const std::string file =
                ini.readFilename("Navigate", "gazetteer " + std::to_string(n), "");
            if (!exists(file) || !os || os->getFileType(file) != 1)
                continue;
            TgobArray g;
            if (!r_Dra::ReadDra(g, file))
                continue;
            for (int32_t i = 0; i < g.getcount(); ++i) {
                Tgob* ob = g.getItem(i);
                if (!ob)
                    continue;
                g.getseed(*ob);
                gaz.add(ob->caption() + "=" + twoDecimals(ob->seedx) + "," +
                        twoDecimals(ob->seedy) + "," + twoDecimals(defaultscale));
            }
        }
    } else if (sec.version == 4) {
        for (const TQVini::Tsection& s : ini.sections())
            if (plat::asciiLower(s.name).rfind("gazetteer:", 0) == 0 && s.lines)
                for (int i = 0; i < s.lines->count(); ++i)
                    gaz.add((*s.lines)[i]);
    } else if (ini.sectionExists("gazetteer")) {
        ini.ReadSectionWithValues("gazetteer", gaz);
    }
}

void Tproject::readPage(TQVini& ini, const TprojectSections& sec, const std::string& opened) {
    furniture->projectStyles = projectStyles();
    if (sec.version == 3) {
        // A version 3 page is added to the sheet, which starts empty.
        furniture->clear();
        furniture->LoadFromV3(opened);
    } else if (sec.version == 4) {
        if (!furniture->LoadFromV4(opened))
            furniture->clear();
    } else
        furniture->LoadFromIni(ini);
}

// The live objects: a version 4 file holds them as hexadecimal text, copied to the live file
// beside the project; later versions keep that file only.
void Tproject::readLiveObjects(TQVini& ini, const TprojectSections& sec,
                               const std::string& opened) {
    TlayerFile* liveFile = live->a.empty() ? nullptr : live->a.front().get();
    if (projectVersion == 4) {
        const std::string hex = ini.readString(sec.live, "data", "");
        std::string bytes;
        if (!hex.empty()) {
            const std::string target = r_project::liveFileOf(opened);
            std::string why;
            if (!fromHex(hex, bytes)) {
                plat::report(plat::ReportKind::Warning,
                             "The live objects of " + opened +
                                 " are damaged (not hexadecimal text) and were not read.");
            } else if (!plat::writeFileAtomic(target, bytes, &why)) {
                plat::report(plat::ReportKind::Warning,
                             "The live objects could not be written to " + target + ": " + why);
            } else if (liveFile) {
                (void)r_project::readLiveObjects(*liveFile, target);
            }
        }
    } else if (projectVersion >= 5) {
        const std::string file = r_project::liveFileOf(opened);
        if (exists(file) && liveFile) {
            if (r_project::readLiveObjects(*liveFile, file)) {
                liveFileRead = file;
            } else {
                // The file stays exactly as it is: what the user has is never lost by reading.
                unreadLiveFile = file;
                tell("The live objects file " + file +
                     " could not be read: " + r_project::unreadableReason(file) +
                     ". It is kept as it is, and the live layer opens without its objects.");
            }
        }
        if (live->fg)
            live->fg->setChanged(false);
        if (liveFile)
            liveFile->changed = false;
        if (ini.sectionExists("live")) {
            if (live->dataLink)
                live->dataLink->loadfromIni("live", ini, live->getcols());
            if (live->styleChoice)
                live->styleChoice->loadFromIni("live", ini, live->getcols());
        }
    }
}

void Tproject::readProject(TQVini& ini, const std::string& opened, bool isNew, bool byName,
                           double startx, double starty, double startscale) {
    const TprojectSections sec = r_project::sectionsOf(ini);
    projectVersion = sec.version;
    if (os)
        os->setproc("Project.Loadfromfile c " + std::to_string(projectVersion));
    readStyles(ini, sec, opened, isNew, startscale);
    if (os)
        os->setproc("Project.Loadfromfile d");
    readIdentity(ini, sec, opened, byName);
    if (os)
        os->setproc("Project.Loadfromfile e");
    readStartView(ini, sec, startx, starty, startscale);
    if (os)
        os->setproc("Project.Loadfromfile f");
    readLayers(ini, sec);
    readShortcuts(ini);
    readGazetteer(ini, sec);
    if (ini.sectionExists("tokens"))
        ini.ReadSectionWithValues("tokens", tokens);
    if (tokenman && !scratch) {
        tokenman->projectName = title;
        tokenman->projectNotes = notes;
        tokenman->projectFile = fname;
        // The manager works on the project's own list: token edits are saved with the project.
        tokenman->projectTokens = &tokens;
    }
    if (os)
        os->setproc("Project.Loadfromfile g");
    readPage(ini, sec, opened);
    readLiveObjects(ini, sec, opened);
    live->UpdateBounds();
    // The undo store starts from the project as read, so undoing never removes what the file held.
    if (bul)
        bul->setBaseline();
    if (os)
        os->setproc("Project.Loadfromfile h");
}

bool Tproject::writeProject(const std::string& target, std::string& failure) {
    auto ini = TQVini::createEmpty();
    ini->setname(target);
    ini->autoUpdate = false;

    // [Project]
    if (!fname.empty())
        ini->writestring("Project", "filename", oneLine(fname));
    ini->writeInteger("Project", "pin", pin);
    if (title.empty() && os)
        title = os->ExtractFilePrefix(os->ExtractFileName(target));
    ini->writestring("Project", "title", oneLine(title));
    ini->writestring("Project", "notes", oneLine(notes));
    if (cleanScreen)
        ini->writestring("Project", "clean screen", "yes");

    // [Map]
    if (live->view) {
        ini->writeFloatUK("Map", "centre x", live->view->centrex);
        ini->writeFloatUK("Map", "centre y", live->view->centrey);
        ini->writeFloatUK("Map", "scale", live->view->scale());
    }
    ini->writestring("Map", "tool", Tos::toolname(static_cast<int32_t>(currentTool)));
    if (currentTool == 21)
        ini->writestring("Map", "query layer", oneLine(queryLayer));
    ini->writestring("Map", "basemap", oneLine(basemap));
    ini->writestring("Map", "projection",
                     TprojectionBase::projectionString(projType, layers->epsgCode));

    // [live]
    live->savetoIni("live", *ini);
    if (live->fg)
        Trecent::saveDefaultAttributes(*ini, "live", live->fieldOptions, live->fg->columns());

    // Layers, bottom first.
    if (layers->getcount() > 0) {
        ini->writeInteger("Map", "layers", layers->getcount());
        for (int32_t k = 0; k < layers->getcount(); ++k)
            layers->getLayer(k)->savetoIni("Map-layer " + std::to_string(k + 1), *ini);
    }

    // Copyright lines under the keys 2, 3, ...
    if (!layers->copyrightmessages.empty()) {
        const std::string& text = layers->copyrightmessages;
        std::size_t at = 0;
        int32_t line = 2;
        while (true) {
            const std::size_t bar = text.find('|', at);
            ini->writestring(
                "copyright messages", std::to_string(line++),
                oneLine(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
    }
    ini->writestring("Map", "copyright font", oneLine(layers->copyrightFont));
    ini->writeFloatUK("Map", "copyright font size", layers->copyrightFontSizeMM);

    // Shortcuts with their paths as tokens; gazetteer and tokens as they are.
    if (shortcuts.count() > 0) {
        TStringList lines;
        for (int i = 0; i < shortcuts.count(); ++i) {
            const std::string& line = shortcuts[i];
            const std::size_t eq = line.find('=');
            std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            std::string kept = line;
            if (eq != std::string::npos && hasPath(value)) {
                const std::size_t comma = value.find(',');
                value = value.substr(0, comma + 1) + ini->enToken(value.substr(comma + 1));
                kept = line.substr(0, eq + 1) + value;
            }
            // A line that began with "[" would read back as a section of its own.
            if (!kept.empty() && kept.front() == '[')
                kept.insert(0, " ");
            lines.add(kept);
        }
        writeLines(*ini, "shortcuts", lines);
    }
    if (gaz.count() > 0)
        writeLines(*ini, "gazetteer", gaz);
    if (tokens.count() > 0)
        writeLines(*ini, "tokens", tokens);

    furniture->saveToIni(*ini);

    // The style set: its own file when that exists or the set is large, else inside.
    bool stylesOk = true;
    if (TmicroStyle* ms = projectStyles()) {
        TmicroLibrary& lib = *ms->microLibrary;
        const std::string stylesFile = r_project::stylesFileOf(target);
        if (exists(stylesFile) || lib.getcount() >= 250) {
            stylesOk = lib.saveToIni(nullptr, false, nullptr, nullptr, stylesFile);
            if (!stylesOk)
                failure = "the style set could not be written to " + stylesFile;
        } else {
            // Written into the settings object only; the file is saved once below.
            const std::string keep = ini->fname;
            ini->fname.clear();
            stylesOk = lib.saveToIni(ini.get(), false, nullptr, nullptr, "");
            ini->fname = keep;
            if (!stylesOk)
                failure = "the style set could not be written";
        }
    }
    // No mapped network drives exist here: "directory" and "filename" values stay as they are.
    if (!stylesOk) {
        ini->changed = false;
        return false;
    }
    if (!ini->saveAs(target)) {
        ini->changed = false;
        failure = "the file could not be written";
        return false;
    }
    ini->changed = false;

    // The live objects: the old file is replaced only by a complete new one, and removed only
    // when the live layer is empty and everything else was saved. A file there that could not
    // be read (or that this project never read and does not read whole) is never destroyed: it
    // stays with an empty live layer, and is set aside before new objects are written.
    const std::string liveFile = r_project::liveFileOf(target);
    const bool unread =
        exists(liveFile) &&
        (liveFile == unreadLiveFile ||
         (liveFile != liveFileRead && !r_project::unreadableReason(liveFile).empty()));
    if (live->fg && live->fg->getcount() > 0) {
        if (unread) {
            const std::string kept = r_project::setAside(liveFile);
            if (kept.empty()) {
                failure = "the live objects file " + liveFile +
                          " could not be read and could not be set aside";
                return false;
            }
            tell("The live objects file " + liveFile + ", which could not be read, is kept as " +
                 kept + ".");
            if (liveFile == unreadLiveFile)
                unreadLiveFile.clear();
        }
        TwriteDra writer;
        if (!liveLayout)
            liveLayout = std::make_shared<TdraLayout>();
        writer.layout = liveLayout.get();
        writer.previous = liveLayout.get();
        if (!writer.write(*live->fg, liveFile)) {
            failure = "the live objects could not be written to " + liveFile +
                      (writer.err.empty() ? std::string() : ": " + writer.err);
            return false;
        }
        liveFileRead = liveFile;
    } else if (exists(liveFile) && !unread) {
        std::error_code ec;
        fs::remove(liveFile, ec);
        if (ec) {
            failure = "the old live objects file " + liveFile + " could not be removed";
            return false;
        }
    }
    if (live->fg)
        live->fg->fchanged = false;
    return true;
}

} // namespace qv
