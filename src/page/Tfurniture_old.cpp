// Pages of earlier versions: version 4 page files and projects, version 3 projects. Every box is
// rebuilt as a page item; version 4 legends are written out as legend style files.

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "foundation/r_fileBase.h"
#include "page/Tfurniture.h"
#include "page/r_pageKeys_p.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <unordered_map>

namespace qv {

namespace {

namespace fs = std::filesystem;

// Compared with os->getFileType. A file of this type is read by its own "furniture" sections, any
// other as a project with a count of boxes.
constexpr int32_t pageFileType = 185;
// An image box whose file is of this type becomes a metafile item in convertV4Box.
constexpr int32_t metafileType = 18;
constexpr double maxPaperMM = 10000;

// Here the first of a repeated key counts and later ones are ignored, unlike the reader of current
// pages, where the last one wins.
std::string valueOf(const TStringList& lines, const std::string& key, const std::string& def) {
    std::string v = def;
    bool found = false;
    r_pageKeys::forEachKey(lines, [&](const std::string& k, const std::string& value) {
        if (!found && k == key) {
            v = value;
            found = true;
        }
    });
    return v;
}

using r_pageKeys::hasKey;

TStringList sectionLines(const TQVini& ini, const std::string& name) {
    TStringList lines;
    ini.ReadSectionWithValues(name, lines);
    return lines;
}

// The type of a box by its type word; 0 for a word the version does not use.
int32_t boxType(const std::string& word, bool version4) {
    static const std::unordered_map<std::string, int32_t> both{{"map", piMap},
                                                               {"legend", piLegend},
                                                               {"scale bar", piScaleBar},
                                                               {"rtf", piRichText},
                                                               {"north", piNorth}};
    // The versions use some words differently: "emf" is an image in version 4 and a metafile in
    // version 3. Words with one meaning in both are in the table above and are looked up first.
    static const std::unordered_map<std::string, int32_t> v4{
        {"text", piText}, {"image", piImage}, {"emf", piImage}, {"word", piWord}};
    static const std::unordered_map<std::string, int32_t> v3{
        {"title", piText}, {"emf", piMetafile}, {"bmp", piImage}, {"doc", piWord}};
    if (const auto it = both.find(word); it != both.end())
        return it->second;
    const auto& own = version4 ? v4 : v3;
    const auto it = own.find(word);
    return it == own.end() ? 0 : it->second;
}

// Boxes of these types show a file and are skipped by both conversions when it is missing.
bool needsFile(int32_t type) {
    return type == piRichText || type == piImage || type == piMetafile || type == piWord;
}

// A paper side of an old project; the default when it is no positive size of at most 10 m.
double paperSide(const TQVini& ini, const std::string& section, const std::string& key,
                 double def) {
    const std::string text = ini.readString(section, key, "");
    double v = 0;
    if (text.empty())
        return def;
    if (Tos::StrToDoubleUK(text, v) && std::isfinite(v) && v > 0 && v <= maxPaperMM)
        return v;
    return def;
}

// Both bounds are included. The generator is the caller's, so the boxes of one conversion draw
// successive numbers from a single seed.
int32_t randomUid(std::mt19937& random) {
    return std::uniform_int_distribution<int32_t>(0, 9999998)(random);
}

// The name a conversion gives its legend files: the converted file's name without its last
// four characters, "V4", optional digits and ".legend".
bool isConvertedLegend(const std::string& name, const std::string& prefix) {
    const std::string suffix = ".legend";
    // The length test comes first: it keeps prefix and suffix from overlapping and the subtraction
    // below from going under zero.
    if (name.size() < prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // An empty middle part passes too. For the prefix "townV4", the names "townV4.legend" and
    // "townV42.legend" match, while "townV4b.legend" does not and is kept.
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts a dot and a three-letter extension: "maps/town.abc" becomes "maps/townV4". A name shorter
// than four characters leaves just "V4".
std::string legendStem(const std::string& fileName) {
    return fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0) + "V4";
}

// `loading` for the length of a conversion: the page is numbered and its map views found once at
// the end, not at every box added.
class TloadingScope {
public:
    explicit TloadingScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    // Restores the value found at the start and not simply false, because LoadFromV3 opens a
    // second scope inside that of LoadFromV4. It also covers the early returns.
    ~TloadingScope() { flag_ = was_; }
    // A copy would restore the flag a second time, at the wrong moment.
    TloadingScope(const TloadingScope&) = delete;
    TloadingScope& operator=(const TloadingScope&) = delete;

private:
    bool& flag_;
    bool was_;
};

} // namespace

// Marks the item as version 3 before loading, then goes over the lines again for the keys whose
// values are words in that version. Border styles become widths of 0, 0.1 or 0.6; another word
// leaves the width that loadFromList gave.
void Tfurniture::readV3Panel(Tpageitem& item, const TStringList& lines) {
    item.version = 3;
    item.loadFromList(lines);
    r_pageKeys::forEachKey(lines, [&item](const std::string& k, const std::string& v) {
        if (k == "colour") {
            item.colour = r_colour::colourFromName(v);
        } else if (k == "border colour") {
            item.linecolour = r_colour::colourFromName(v);
        } else if (k == "border style") {
            if (v == "none")
                item.linewidth = 0;
            else if (v == "narrow line")
                item.linewidth = 0.1;
            else if (v == "thick line")
                item.linewidth = 0.6;
        } else if (k == "border width mm") {
            r_pageKeys::readSize(v, item.marginmm);
        }
    });
}

// Converts in three stages: finds out whether the file holds a page, clears the open page and the
// legend files of an earlier run, then adds the boxes one by one. Version 3 projects pass the same
// check and clearing and are handed to LoadFromV3.
bool Tfurniture::LoadFromV4(const std::string& fileName) {
    const bool pageFile = os && os->getFileType(fileName) == pageFileType;
    const TQVini ini(fileName, true);
    // The open page stays as it is unless the file holds a page.
    int32_t boxes = 0;
    bool hasPage = false;
    if (pageFile) {
        for (const TQVini::Tsection& s : ini.sections())
            hasPage = hasPage || s.name.rfind("furniture", 0) == 0;
    } else if (ini.sectionExists("version 4 project")) {
        // Section look-ups are bounded by the sections there are.
        boxes = std::min(ini.readInteger("map 1", "boxes", 0), ini.sectionCount());
        hasPage = boxes >= 1;
    } else if (ini.sectionExists("Project")) {
        hasPage = ini.readInteger("Map", "boxes", 0) >= 1;
    }
    if (!hasPage) {
        log("no page was found in " + fileName);
        return false;
    }

    // The legend files of an earlier conversion of the same file go first.
    const std::string stem = legendStem(fileName);
    const fs::path folder = fs::path(stem).parent_path();
    const std::string prefix = fs::path(stem).filename().string();
    std::error_code ec;
    std::vector<fs::path> old;
    // The error-code forms are used so that an unreadable folder ends the search quietly instead
    // of throwing. A stem without a folder part is looked for in the current directory.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && isConvertedLegend(it->path().filename().string(), prefix))
            old.push_back(it->path());
    // Removed after the search, since deleting files while the iterator runs could change what it
    // returns. Without this step version4legend would find its names taken and number the files
    // higher at each conversion.
    for (const fs::path& p : old)
        fs::remove(p, ec);

    TloadingScope scope(loading);
    root->clear();
    // Gives the root a paper size, which serves as the default for the sizes read below.
    setRootPaper();
    mapBox.reset();
    mapViews.clear();
    fmainMap = nullptr;
    setsel(root.get());
    // Seeded from the clock, so that two conversions draw different numbers for their word boxes.
    std::mt19937 random(
        static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));

    if (pageFile) {
        const double w = paperSide(ini, "Page", "paper width", root->fwidth);
        const double h = paperSide(ini, "Page", "paper height", root->fheight);
        root->fwidth = w;
        root->fheight = h;
        for (const TQVini::Tsection& s : ini.sections())
            if (s.name.rfind("furniture", 0) == 0 && s.lines) {
                TStringList lines;
                for (int32_t i = 0; i < s.lines->count(); ++i)
                    lines.add((*s.lines)[i]);
                convertV4Box(ini, fileName, lines, random);
            }
        // Set by hand ahead of the scope's end, so that numbering and the map search run with
        // loading off. The scope then restores the earlier value.
        loading = false;
        renumber();
        UpdateMapViews();
        return true;
    }
    // The root is empty by now, which LoadFromV3 relies on: it adds its boxes without clearing. It
    // opens the file again itself.
    if (!ini.sectionExists("version 4 project"))
        return LoadFromV3(fileName);
    root->fwidth = paperSide(ini, "version 4 project", "paper width", root->fwidth);
    root->fheight = paperSide(ini, "version 4 project", "paper height", root->fheight);
    // Boxes are numbered from 1, and a gap in the numbers is passed over.
    for (int32_t i = 1; i <= boxes; ++i) {
        const std::string name = "furniture " + std::to_string(i);
        if (ini.sectionExists(name))
            convertV4Box(ini, fileName, sectionLines(ini, name), random);
    }
    // The pointers are copied first, so that the loop does not walk root->a while checkParent may
    // be moving boxes.
    std::vector<Tpageitem*> top;
    for (auto& c : root->a)
        top.push_back(c.get());
    for (Tpageitem* it : top)
        checkParent(*it);
    loading = false;
    renumber();
    UpdateMapViews();
    // False when no box could be converted; the former page has been cleared by then.
    return !root->a.empty();
}

// Adds one version 4 box to the root. The checks that can skip it come before root->add, so a
// skipped box leaves no empty item behind.
void Tfurniture::convertV4Box(const TQVini& ini, const std::string& fileName,
                              const TStringList& lines, std::mt19937& random) {
    int32_t type = boxType(valueOf(lines, "type", ""), true);
    if (type == 0)
        return;
    std::string file = valueOf(lines, "filename", "");
    // Turned into a full name before its type and existence are tested, since both tests need the
    // real file.
    if (!file.empty())
        file = ini.detoken(file);
    if (type == piImage && !file.empty() && os && os->getFileType(file) == metafileType)
        type = piMetafile;
    if (needsFile(type) && (file.empty() || !r_fileBase::FileExists(file))) {
        log("a box of " + fileName + " is skipped: its file " + file + " is missing");
        return;
    }
    Tpageitem& item = *root->getItem(root->add(type));
    item.onDetoken = onDetoken;
    item.loadFromList(lines);
    // A box that names no opacity gets 0, whatever the item was created with.
    if (!hasKey(lines, "opacity"))
        item.opacity = 0;
    if (hasKey(lines, "filename"))
        item.filename = file;
    // A text box with a "data" key holds rich text. Its type has to change before readSettings,
    // which picks the reader by the item's type.
    if (type == piText && hasKey(lines, "data")) {
        item.setType(piRichText);
        item.marginmm = 0;
    }
    readSettings(item, lines);
    if (type == piMap)
        item.fanchor = anTopLeft | anTopRight | anBottomRight | anBottomLeft;
    else if (type == piLegend)
        item.filename = version4legend(fileName, projectStyles, ini, lines);
    else if (type == piWord)
        item.uid = randomUid(random);
    if (hasKey(lines, "parent")) {
        // An index that names no other child of the page leaves the box at the top.
        const int32_t index = r_pageKeys::intOf(valueOf(lines, "parent", ""));
        // The index counts the root's children from 0 as they stand now, the box itself being the
        // last. Out of range, or naming itself, it is ignored.
        if (index >= 0 && index < root->getCount() && root->getItem(index) != &item)
            root->getItem(index)->add(&item);
    }
}

// Writes a version 4 legend box as a legend file and returns its name. Settings come from the box
// first. Then the styles to list are gathered as indexes into the library, either from the box's
// own options or from a predefined legend in the "styles" section.
std::string Tfurniture::version4legend(const std::string& fileName, TmicroStyle* styles,
                                       const TQVini& ini, const TStringList& lines) {
    TmicroLibrary set(std::string(), styles);
    // Works in a library of its own, so the legend's title and fonts are not set on the project's.
    // Without project styles the set gets nothing from here.
    if (styles && styles->microLibrary)
        set.assign(*styles->microLibrary);
    auto text = [&lines](const char* name, const char* def) { return valueOf(lines, name, def); };
    // Text that is no finite number gives the default, so a damaged size does not spoil the
    // legend.
    auto number = [](const std::string& t, double def) {
        double v = 0;
        return Tos::StrToDoubleUK(t, v) && std::isfinite(v) ? v : def;
    };
    set.legTitle = text("title", "");
    set.legTitleFont = text("title font", "Arial");
    set.legTitleSize = number(text("title size", "4"), 4);
    set.legTitleBold = text("title bold", "no") == "yes";
    set.legTitleItalic = text("title italic", "no") == "yes";
    set.legTitleColour = r_pageKeys::intOf(text("title colour", "0"));
    set.legFont = text("font", "Arial");
    set.legFontSize = number(text("font size", "2"), 2);
    set.defaultLegendItemHeight = 10;
    set.suppresslegendLabels = true;
    const bool all = text("option", "all").find("all") != std::string::npos;
    const int32_t predefined = r_pageKeys::intOf(text("predefined", "0"));
    std::vector<int32_t> listed;
    if (predefined <= 0) {
        const bool polygons = text("polygons", "yes") == "yes";
        const bool lines_ = text("lines", "no") == "yes";
        const bool points = text("points", "no") == "yes";
        const bool texts = text("texts", "no") == "yes";
        // Commas are put around the list so that whole numbers are matched: ",12," is not found in
        // ",112,".
        const std::string styleList = "," + text("styles", "") + ",";
        for (int32_t i = 0; i < set.getcount(); ++i) {
            const TmicroLibraryItem& e = *set.getItem(i);
            // The old list keeps the kinds apart by an offset on the style number: style 5 is
            // listed as 5 for obtype 6, 10005 for obtype 2, 20005 for obtype 1 and 30005 for
            // obtype 20. Other kinds are not listed.
            int32_t offset = 0;
            bool on = false;
            switch (e.obtype) {
            case 1:
                offset = 20000;
                on = points;
                break;
            case 2:
                offset = 10000;
                on = lines_;
                break;
            case 6:
                offset = 0;
                on = polygons;
                break;
            case 20:
                offset = 30000;
                on = texts;
                break;
            default:
                continue;
            }
            // With "all" the switch for the kind decides and the list is ignored; otherwise the
            // list decides and the switches are ignored. The sum is made in 64 bits so that a
            // large style number cannot overflow.
            const bool take =
                all ? on
                    : styleList.find("," +
                                     std::to_string(static_cast<int64_t>(e.UserStyleNum) + offset) +
                                     ",") != std::string::npos;
            if (take)
                listed.push_back(i);
        }
    } else {
        // The dot belongs to the prefix, so legend 1 does not pick up the lines of legend 12.
        const std::string n = std::to_string(predefined) + ".";
        TStringList styleLines;
        ini.ReadSectionWithValues("styles", styleLines);
        for (int i = 0; i < styleLines.count(); ++i) {
            const std::string& line = styleLines[i];
            if (line.rfind(n, 0) != 0)
                continue;
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string setting = line.substr(n.size(), eq - n.size());
            const std::string value = line.substr(eq + 1);
            // An item line has a second equals sign, and its style number stands between that and
            // the next comma: "3.item1=a=15,b" gives 15. With no comma the rest of the line is
            // taken. Styles are listed in the order of these lines.
            if (line.compare(n.size(), 4, "item") == 0) {
                const std::size_t eq2 = line.find('=', eq + 1);
                if (eq2 == std::string::npos)
                    continue;
                const std::string field = line.substr(eq2 + 1, line.find(',', eq2 + 1) - eq2 - 1);
                int32_t styleNumber = 0;
                if (!Tos::StrToInt(Tos::Trim(field), styleNumber))
                    continue;
                // A style the library does not hold gives a negative index and is left out.
                const int32_t at = set.findFromStyleNumber(styleNumber);
                if (at >= 0)
                    listed.push_back(at);
            } else if (setting == "title") {
                // These settings replace those read from the box; a size that cannot be read keeps
                // the box's value.
                set.legTitle = value;
            } else if (setting == "title size") {
                set.legTitleSize = number(value, set.legTitleSize);
            } else if (setting == "title font") {
                set.legTitleFont = value;
            } else if (setting == "title bold") {
                set.legTitleBold = value == "yes";
            } else if (setting == "title italic") {
                set.legTitleItalic = value == "yes";
            } else if (setting == "title colour") {
                set.legTitleColour = r_pageKeys::intOf(value);
            } else if (setting == "font") {
                set.legFont = value;
            } else if (setting == "font size") {
                set.legFontSize = number(value, set.legFontSize);
            }
        }
    }
    // A file may hold several legends, so the first free name is taken: "townV4.legend", then
    // "townV41.legend", "townV42.legend" and so on.
    const std::string stem = legendStem(fileName);
    std::string name = stem + ".legend";
    for (int32_t k = 1; r_fileBase::FileExists(name); ++k)
        name = stem + std::to_string(k) + ".legend";
    if (!set.savetofile(name, &listed))
        log("the legend of " + fileName + " could not be written to " + name);
    // The name is returned even when writing failed, so the box still carries a file name; the
    // failure is in the log.
    return name;
}

// Adds the boxes of a version 3 project to the root, which LoadFromV4 has already emptied and
// given a default paper size.
bool Tfurniture::LoadFromV3(const std::string& fileName) {
    TloadingScope scope(loading);
    mapBox.reset();
    std::mt19937 random(
        static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    const TQVini ini(fileName, true);
    if (!ini.sectionExists("Project"))
        return false;
    // Limited to the number of sections, so that a wrong count in the file cannot make the loop
    // run long.
    const int32_t boxes = std::min(ini.readInteger("Map", "boxes", 0), ini.sectionCount());
    if (boxes < 1)
        return false;
    root->fwidth = paperSide(ini, "Project", "paper width", root->fwidth);
    root->fheight = paperSide(ini, "Project", "paper height", root->fheight);
    for (int32_t i = 1; i <= boxes; ++i) {
        const std::string name = "Map-box " + std::to_string(i);
        if (!ini.sectionExists(name))
            continue;
        const TStringList lines = sectionLines(ini, name);
        const int32_t type = boxType(valueOf(lines, "type", ""), false);
        if (type == 0)
            continue;
        if (needsFile(type)) {
            std::string file = valueOf(lines, "filename", "");
            if (!file.empty())
                file = ini.detoken(file);
            // Tested before the item is added, so that a box without its file leaves nothing on
            // the page.
            if (file.empty() || !r_fileBase::FileExists(file)) {
                log("a box of " + fileName + " is skipped: its file " + file + " is missing");
                continue;
            }
        }
        Tpageitem& item = *root->getItem(root->add(type));
        item.onDetoken = onDetoken;
        readV3Panel(item, lines);
        if (!item.filename.empty())
            item.filename = ini.detoken(item.filename);
        // Version 3 settings of maps, north points, scale bars and texts.
        if (item.mapData)
            item.mapData->version = 3;
        if (item.northData)
            item.northData->version = 3;
        if (item.scaledata)
            item.scaledata->version = 3;
        if (item.textData)
            item.textData->version = 3;
        // Must follow the version marks above, so that each settings reader finds version 3 set
        // when it meets the old keys.
        readSettings(item, lines);
        if (type == piWord)
            item.uid = randomUid(random);
    }
    // As in LoadFromV4, loading goes off before the closing steps. This scope then puts back true,
    // the caller's value, and the caller's scope restores the original.
    loading = false;
    renumber();
    UpdateMapViews();
    return !root->a.empty();
}

} // namespace qv
