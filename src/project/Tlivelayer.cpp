/*
 * Fills the project's editable drawing from files, collections or other layers, carries its
 * display options to and from ini files, and tallies its objects by style or column. Objects go
 * into fg, and after a successful load or append the layer's own bounds are refreshed from
 * UpdateBounds. Loading replaces what fg holds, while appending adds to it. Options start from the
 * settings file through defaultOptions, and loadFromIni then lets a project file override them,
 * mostly keeping the held value where a key is missing. The grid colour belongs to the shared
 * layers object and the vertex and boundary switches to styleChoice, so either may be absent.
 */
#include "project/Tlivelayer.h"

#include "data/TdataLinkLite.h"
#include "formats/r_vectors.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "objects/r_DraFile.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"
#include "platform/ui/Timer.h"
#include "project/TclickChoice.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "project/r_project.h"
#include "storage/Tcolumns.h"
#include "view/TmetaClip.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace qv {

namespace {

// The type number that sends a file to the GeoPackage reader in load.
constexpr int32_t kGeoPackage = 211;

// Exactly "yes" counts as true, so an unrecognised word turns the option off; def matters when the
// key is missing.
bool yesOf(const TQVini& ini, const std::string& group, const std::string& key, bool def) {
    return ini.readString(group, key, def ? "yes" : "no") == "yes";
}
// The mirror of yesOf: an unrecognised word leaves the option on, because exactly "no" is needed
// to turn it off.
bool notNoOf(const TQVini& ini, const std::string& group, const std::string& key, bool def) {
    return ini.readString(group, key, def ? "yes" : "no") != "no";
}
const char* yn(bool v) {
    return v ? "yes" : "no";
}

} // namespace

Tlivelayer::Tlivelayer(bool scratchProject) : scratch(scratchProject) {
    fIsLive = true;
    metaclip = std::make_unique<TmetaClip>();
    // A scratch layer stops here, so it moves no files and appendToLive keeps its initial false.
    if (scratch)
        return;
    const std::string dir = r_project::instanceFolder();
    const std::string current = dir + "live layer.dra";
    const std::string prior = dir + "prior live layer.dra";
    // The error_code forms keep a file system error from throwing out of the constructor; a failed
    // exists test counts as no file.
    std::error_code ec;
    if (std::filesystem::exists(current, ec)) {
        // The old backup has to go first because the move does not replace an existing file. This
        // runs when there is a current drawing to take its place, so a start without one leaves
        // the earlier backup alone.
        std::filesystem::remove(prior, ec);
        if (!r_project::moveFileNoReplace(current, prior))
            log("could not move " + current + " to " + prior);
    }
    appendToLive = r_base::settings().readString("settings", "append to live", "no") == "yes";
}

Tlivelayer::Tlivelayer() : Tlivelayer(false) {}

Tlivelayer::~Tlivelayer() {
    if (scratch)
        return;
    // An exception that left a destructor would end the program, so a failed write is logged
    // instead.
    try {
        r_base::settings().writestring("settings", "append to live", yn(appendToLive));
    } catch (const std::exception& e) {
        log(std::string("Tlivelayer: ") + e.what());
    }
}

bool Tlivelayer::empty() const {
    return a.empty() || !fg || fg->getcount() == 0;
}

// Works from the bounds stored in fg, so fg->updateBounds() must come before it when objects have
// changed. With x1 = 400000 and x2 = 402000 the view's centrex becomes 401000. An empty drawing
// has no useful middle and leaves the view where it is.
void Tlivelayer::centreWhenAlone() {
    if (!view || !fg || fg->getcount() == 0)
        return;
    if (layers && layers->getcount() > 0)
        return;
    view->centrex = (fg->x1 + fg->x2) / 2;
    view->centrey = (fg->y1 + fg->y2) / 2;
}

bool Tlivelayer::load(const std::string& fileName) {
    if (!fg)
        return false;
    // Read aside and take the objects only when the whole file was read: a file of another
    // type or a damaged one leaves the live layer as it was.
    TgobArray read;
    // Without os the type cannot be asked for, and the file goes to the general reader.
    const bool ok = os && os->getFileType(fileName) == kGeoPackage
                        ? r_formats::getGpkg(read, fileName)
                        : r_formats::GetVectors(read, fileName);
    if (!ok) {
        log("live layer: " + fileName + " not read: " + r_formats::lasterror);
        return false;
    }
    // The drawing comes whole: its objects keep their ids, notes, categories, symbols and
    // attachments, and the drawing its settings, so that saving it again loses nothing.
    fg->copyWhole(read);
    // The order matters: centreWhenAlone reads the box that this call computes.
    fg->updateBounds();
    centreWhenAlone();
    UpdateBounds();
    return true;
}

void Tlivelayer::load(TgobArray& collection) {
    if (!fg)
        return;
    fg->copyWhole(collection);
    fg->updateBounds();
    centreWhenAlone();
    UpdateBounds();
}

void Tlivelayer::load(Tlayer& layer) {
    doload(layer, false);
}

void Tlivelayer::append(Tlayer& layer) {
    doload(layer, true);
}

// Layer types 1 and 6 are the ones that bring objects. For another type a load leaves the live
// layer empty and an append leaves it as it was. Clearing comes before reading, so unlike load by
// file name the old objects do not come back when a file cannot be read.
void Tlivelayer::doload(Tlayer& layer, bool appendTo) {
    if (!fg)
        return;
    if (!appendTo)
        fg->clearObjects();
    if (layer.ftype == 1 || layer.ftype == 6) {
        // Files are added one after another. A null entry is skipped and an unreadable file is
        // logged, so the files after it still arrive.
        for (const auto& file : layer.a) {
            if (!file)
                continue;
            std::unique_ptr<TgobArray> read = r_formats::GetVectorFile(file->fname);
            if (read)
                fg->append(*read, true, false);
            else
                log("live layer: " + file->fname + " not read: " + r_formats::lasterror);
        }
        // Once after the loop is enough, as nothing inside it needs the bounds.
        fg->updateBounds();
    }
    centreWhenAlone();
    UpdateBounds();
}

bool Tlivelayer::append(const std::string& fileName) {
    if (!fg)
        return false;
    // With nothing to add to, the file is taken whole, with its drawing settings, and the view may
    // be centred on it. The path below does neither.
    if (fg->getcount() == 0)
        return load(fileName);
    std::unique_ptr<TgobArray> read = r_formats::GetVectorFile(fileName);
    bool ok = false;
    if (read) {
        fg->append(*read, true, false);
        fg->updateBounds();
        ok = true;
    } else {
        plat::report(plat::ReportKind::Info, "\"" + fileName + "\" not found");
    }
    UpdateBounds();
    return ok;
}

void Tlivelayer::append(TgobArray& collection) {
    if (!fg)
        return;
    // Columns come first, so fg already has the new ones when the objects that use them arrive.
    fg->columns().Merge(collection.columns());
    fg->append(collection, true, false);
    fg->updateBounds();
    UpdateBounds();
}

void Tlivelayer::savetoIni(const std::string& group, TQVini& ini) const {
    if (styleChoice) {
        styleChoice->SaveToIni(group, ini);
        // The link is saved against fg's columns, so a drawing without columns writes none.
        if (dataLink && fg && fg->columns().getcount() > 0)
            dataLink->saveToIni(group, ini, &fg->columns());
        if (clickChoice)
            clickChoice->SaveToIni(group, ini);
        if (metaclip)
            metaclip->SaveToIni(group, ini);
    }
    ini.writestring(group, "show grid", yn(showGrid));
    ini.writestring(group, "show grid numbers", yn(showGridNum));
    // A step of 0 stands for automatic spacing and is not written.
    if (showgridstep > 0)
        ini.writeFloatUK(group, "grid step", showgridstep);
    ini.writestring(group, "show centre", yn(showCentre));
    ini.writestring(group, "show overlaps", yn(showOverlaps));
    // Without a styleChoice these two write "no" and "yes", the same values that defaultOptions
    // falls back on.
    ini.writestring(group, "show vertices", yn(styleChoice && styleChoice->showVertices));
    ini.writestring(group, "show boundaries", yn(!styleChoice || styleChoice->showBoundaries));
    ini.writeInteger(group, "grid colour", layers ? static_cast<int32_t>(layers->gridcolour) : 0);
    ini.writestring(group, "auto ID", yn(autoId));
    // The quotes are part of the stored value and loadFromIni takes one pair off again.
    if (!autoIDprefix.empty())
        ini.writestring(group, "auto ID previx", "\"" + autoIDprefix + "\"");
    ini.writeInteger(group, "auto ID serial", autoIDnext);
}

// The style, link, click and clip parts come from the given group, but the plain options below
// come from "live". What savetoIni wrote for them is therefore found again when its group was
// "live" too.
void Tlivelayer::loadFromIni(const std::string& group, const TQVini& ini) {
    Tcolumns* cols = fg ? &fg->columns() : nullptr;
    if (styleChoice) {
        styleChoice->loadFromIni(group, ini, cols);
        // The settings file's choice is put in first and serves as the fallback at the end of this
        // method, where the project's own key is read.
        styleChoice->showVertices = yesOf(r_base::settings(), "live", "show vertices", false);
    }
    if (dataLink)
        dataLink->loadfromIni(group, ini, cols);
    if (clickChoice)
        clickChoice->LoadFromIni(group, ini);
    if (metaclip)
        metaclip->loadFromIni(group, ini);

    showGrid = yesOf(ini, "live", "show grid", showGrid);
    showGridNum = yesOf(ini, "live", "show grid numbers", false);
    // The held step stays when the key is missing, and a negative one becomes 0, the automatic
    // spacing.
    showgridstep = r_layers::readNumber(ini, "live", "grid step", showgridstep);
    if (showgridstep < 0)
        showgridstep = 0;
    if (layers) {
        const int64_t colour =
            ini.readInteger("live", "grid colour", static_cast<int32_t>(layers->gridcolour));
        // A negative colour (none) or one beyond 24 bits from a hand-edited file gives black.
        layers->gridcolour = colour >= 0 && colour <= 0xFFFFFF ? static_cast<uint32_t>(colour) : 0;
    }
    showCentre = yesOf(ini, "live", "show centre", showCentre);
    showOverlaps = yesOf(ini, "live", "show overlaps", showOverlaps);
    // The prefix key keeps the spelling that stored projects have; its value is quoted.
    autoId = notNoOf(ini, "live", "auto ID", autoId);
    if (ini.valueExists("live", "auto ID previx")) {
        std::string prefix = ini.readString("live", "auto ID previx", "");
        // A stored "A-" with its quotes gives A-. The length test keeps a value that is one lone
        // quote from being taken as a pair, which would make the substr length wrap round.
        if (prefix.size() >= 2 && prefix.front() == '"' && prefix.back() == '"')
            prefix = prefix.substr(1, prefix.size() - 2);
        autoIDprefix = prefix;
    }
    // Numbering starts at 1 or above: a stored 0 or -5 becomes 1.
    autoIDnext = std::max(1, ini.readInteger("live", "auto ID serial", autoIDnext));
    if (styleChoice) {
        styleChoice->showVertices = yesOf(ini, "live", "show vertices", styleChoice->showVertices);
        styleChoice->showBoundaries =
            yesOf(ini, "live", "show boundaries", styleChoice->showBoundaries);
    }
}

// Takes the settings file's values with fixed fallbacks, not the held ones, so calling it again
// gives the same result. Grid numbers and the automatic ID options are not touched.
void Tlivelayer::defaultOptions() {
    const TQVini& s = r_base::settings();
    showGrid = yesOf(s, "live", "show grid", false);
    showgridstep = r_layers::readNumber(s, "live", "grid step", 0);
    if (showgridstep < 0)
        showgridstep = 0;
    if (layers) {
        const int64_t colour = s.readInteger("live", "grid colour", 0);
        layers->gridcolour = colour >= 0 && colour <= 0xFFFFFF ? static_cast<uint32_t>(colour) : 0;
    }
    showCentre = yesOf(s, "live", "show centre", false);
    if (styleChoice) {
        styleChoice->showVertices = yesOf(s, "live", "show vertices", false);
        styleChoice->showBoundaries = notNoOf(s, "live", "show boundaries", true);
    }
    showOverlaps = notNoOf(s, "live", "show overlaps", true);
}

void Tlivelayer::clearReport() {
    reportKeys.clear();
    report.clear();
}

// Sorts the objects into rows in one pass. Counts and sums by type go to the object's row and to
// row 0, and an object of another type adds to its row's cnt alone. With no fg the report is the
// empty "total" row.
void Tlivelayer::generateReport(int32_t column) {
    clearReport();
    reportKeys.emplace_back("total");
    report.emplace_back();
    // Maps the lower-case key to an index that serves both reportKeys and report, which must
    // therefore grow together. As "total" is entered here, an object whose key is that word lands
    // in row 0.
    std::unordered_map<std::string, std::size_t> rows{{"total", 0}};
    if (!fg)
        return;
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        Tgob* ob = fg->getItem(i);
        if (!ob)
            continue;
        // Without a styleChoice the style report puts the objects in one row with an empty key.
        std::string rowKey = column == -16
                                 ? (styleChoice ? styleChoice->styleName(*ob) : std::string())
                                 : r_Dra::gobValue(*ob, column);
        // "Oak" and "OAK" fold to the same key and share a row, shown in the spelling met first.
        const std::string folded = plat::asciiLower(rowKey);
        auto found = rows.find(folded);
        std::size_t row = 0;
        if (found == rows.end()) {
            row = report.size();
            rows.emplace(folded, row);
            reportKeys.push_back(rowKey);
            report.emplace_back();
        } else {
            row = found->second;
        }
        // These references are taken after the emplace_back above, which may move the vector's
        // storage and would leave earlier ones dangling.
        TreportItem& r = report[row];
        TreportItem& total = report[0];
        ++r.cnt;
        switch (ob->obType()) {
        case 1:
            ++r.pointcnt;
            // In row 0, r and total are the same item, and a second increment would count the
            // object twice. The same test guards the other types.
            if (row != 0)
                ++total.pointcnt;
            break;
        case 2: {
            const double len = ob->getlength();
            ++r.linecnt;
            r.linelength += len;
            // Lines of 120 in row 1 and 80 in row 2 give a total linelength of 200.
            if (row != 0) {
                ++total.linecnt;
                total.linelength += len;
            }
            break;
        }
        case 6: {
            const double area = ob->getarea();
            ++r.polycnt;
            r.area += area;
            if (row != 0) {
                ++total.polycnt;
                total.area += area;
            }
            break;
        }
        case 20:
            ++r.textcnt;
            if (row != 0)
                ++total.textcnt;
            break;
        default:
            break;
        }
    }
}

} // namespace qv
