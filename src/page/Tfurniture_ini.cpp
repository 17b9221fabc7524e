// The page's sections in project files and page templates, and the page macros.

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_fileBase.h"
#include "page/TPDF.h"
#include "page/Tfurniture.h"
#include "page/r_pageKeys_p.h"
#include "platform/gfx/Bitmap.h"
#include "raster/draw/TbitMan.h"
#include "styles/TmicroLibrary.h"

#include <cmath>
#include <exception>
#include <limits>
#include <unordered_map>

namespace qv {

namespace {

// The largest paper side read, in mm.
constexpr double maxPaperMM = 10000;

// Searching backwards from position 0 can match at the first character alone, so a long line is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The key and value of a line whose key begins "filename".
bool filenameLine(const std::string& line, std::string& value) {
    // The split is at the first equals sign, so a file name may hold further ones. The key has
    // only to begin with the word: "filename2=a.bmp" gives the value "a.bmp".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || !startsWith(line.substr(0, eq), "filename"))
        return false;
    value = line.substr(eq + 1);
    return true;
}

// A rich-text item reads the one "filename" key twice: as the panel's file and as the text's
// own. The text's name, written last, is the one in use; an earlier copy is dropped so the
// section names its file once.
void keepLastFileName(TStringList& list, int first) {
    // Walks backwards from the end, so the first match met is the last one written, and a removal
    // moves just the lines already visited. Lines before first belong to earlier items and are not
    // touched. With "filename=a" and "filename=b" in the section, b stays.
    int last = -1;
    for (int i = list.count() - 1; i >= first; --i) {
        if (!startsWith(list[i], "filename="))
            continue;
        if (last < 0)
            last = i;
        else
            list.remove(i);
    }
}

// A north point's picture is its own setting, written by it when it shows one; the file name
// that its panel keys took from the same line when it was read is not written again.
void dropPanelFileName(TStringList& list, int first) {
    for (int i = list.count() - 1; i >= first; --i)
        if (startsWith(list[i], "filename="))
            list.remove(i);
}

// A line whose file name becomes path tokens against the folder; others as they are.
std::string tokenised(const std::string& line, const std::string& folder) {
    std::string value;
    // A value holding "<" counts as tokenised already and is not converted again. With no folder
    // there is nothing to be relative to, and the line is returned as it came.
    if (folder.empty() || !os || !filenameLine(line, value) || value.find('<') != std::string::npos)
        return line;
    return line.substr(0, line.find('=') + 1) + os->enToken(folder, value);
}

// Metafiles and images share the word "image", so a saved metafile comes back as an image item. A
// type with no word gives an empty one, which typeOfWord turns into a plain panel.
std::string typeWord(int32_t type) {
    switch (type) {
    case piPanel:
        return "blank";
    case piMap:
        return "map";
    case piRichText:
        return "rtf";
    case piNorth:
        return "north";
    case piScaleBar:
        return "scale bar";
    case piText:
        return "text";
    case piMetafile:
    case piImage:
        return "image";
    case piLegend:
        return "legend";
    case piWord:
        return "word";
    default:
        return "";
    }
}

// Reads more words than typeWord writes: "emf" still gives a metafile. An unknown word, "blank"
// and an empty word all fall back to a plain panel, so an odd section loads as an empty box and is
// not refused.
int32_t typeOfWord(const std::string& word) {
    static const std::unordered_map<std::string, int32_t> types{
        {"map", piMap},     {"scale bar", piScaleBar}, {"north", piNorth},
        {"image", piImage}, {"emf", piMetafile},       {"word", piWord},
        {"text", piText},   {"rtf", piRichText},       {"legend", piLegend}};
    const auto it = types.find(word);
    return it == types.end() ? piPanel : it->second;
}

// The value of a key in section lines (the last of a repeated key), or the default.
std::string valueOf(const TStringList& lines, const std::string& key, const std::string& def) {
    std::string v = def;
    r_pageKeys::forEachKey(lines, [&](const std::string& k, const std::string& value) {
        if (k == key)
            v = value;
    });
    return v;
}

} // namespace

// ---- writing

void Tfurniture::SaveToList(Tpageitem& item, TStringList& list) {
    // Renumbering concerns the whole page, so it is left out when just a part of the page is
    // saved. The section numbers written below are counted here and do not depend on it.
    if (&item == root.get())
        renumber();
    list.add("[page]");
    list.add("paper width=" + r_pageKeys::fixedText(item.fwidth, 6));
    list.add("paper height=" + r_pageKeys::fixedText(item.fheight, 6));
    list.add("snap grid=" + r_pageKeys::fixedText(snapGrid, 2));
    // The trim and overlap belong to the shared printer's papers, not to the page. They are
    // written with the page and readPageSection puts them back there.
    Tpapers& papers = r_print::ensurePrint().papers();
    list.add("max trim=" + r_pageKeys::fixedText(papers.trimMM, 2));
    list.add("min overlap=" + r_pageKeys::fixedText(papers.overlapMM, 2));
    list.add("");
    // Maps items to the numbers given so far. The saved item is entered as 0, so its direct
    // children write "parent=0", which the reader takes as the top.
    std::unordered_map<const Tpageitem*, int32_t> number{{&item, 0}};
    int32_t n = 0;
    for (Tpageitem* it : item.subtree()) {
        if (it == &item)
            continue;
        // Numbers run 1, 2, 3 in subtree order and serve as section name and id alike. LoadFromIni
        // finds parents by id among the sections before, so a parent has to be numbered ahead of
        // its children.
        number[it] = ++n;
        const int first = list.count();
        list.add("[furniture-" + std::to_string(n) + "]");
        // A parent without a number yet is written as 0. For a box inside the second item the line
        // is "parent=2".
        const auto parent = number.find(it->parent);
        list.add("parent=" + std::to_string(parent == number.end() ? 0 : parent->second));
        list.add("id=" + std::to_string(n));
        it->saveToList(list);
        // Has to run before northData writes its settings below: at this point the section holds
        // just the panel's file name, and the picture's own name added later must survive.
        if (it->ftype == piNorth)
            dropPanelFileName(list, first);
        list.add("type=" + typeWord(it->ftype));
        switch (it->ftype) {
        case piMap:
            if (it->mapData)
                it->mapData->saveToList(list);
            break;
        case piRichText:
        case piImage:
            if (it->rtfData)
                it->rtfData->SaveToList(list, it->ftype == piImage);
            break;
        case piMetafile:
            // Stored as an image item, which it reads back as: one with an empty caption.
            list.add("caption=");
            break;
        case piNorth:
            if (it->northData)
                it->northData->saveToList(list);
            break;
        case piScaleBar:
            if (it->scaledata)
                it->scaledata->saveToList(list);
            break;
        case piText:
            if (it->textData)
                it->textData->saveToList(list);
            break;
        default:
            break;
        }
        // Runs after rtfData has added its lines, since the last file name in the section is the
        // one to keep.
        if (it->ftype == piRichText)
            keepLastFileName(list, first);
        list.add("");
    }
}

// Saves into a list of its own first, so that just these lines are tokenised and whatever the
// caller's list already holds is left alone.
void Tfurniture::SaveToList(Tpageitem& item, const std::string& folder, TStringList& list) {
    TStringList page;
    SaveToList(item, page);
    for (int i = 0; i < page.count(); ++i)
        list.add(tokenised(page[i], folder));
}

void Tfurniture::saveToIni(TQVini& ini) {
    // An ini without a file name has no folder to relate paths to; the empty string makes
    // tokenised leave file names as they are.
    const std::string folder = ini.fname.empty() ? std::string() : ini.fdir;
    // Old page sections go first, or items since deleted would stay in the project when the page
    // has fewer items now. The loop runs backwards because erasing a section shifts the indexes of
    // those after it. Other sections are kept.
    for (int32_t i = ini.sectionCount() - 1; i >= 0; --i) {
        const std::string& name = ini.sections()[static_cast<std::size_t>(i)].name;
        if (name == "page" || startsWith(name, "furniture-"))
            ini.EraseSection(i);
    }
    TStringList page;
    SaveToList(*root, page);
    std::string section;
    TStringList lines;
    // Writes the section collected so far and empties the line buffer for the next. Before the
    // first header the name is empty and nothing is written.
    auto flush = [&] {
        if (!section.empty())
            ini.WriteSection(section, &lines);
        lines.clear();
    };
    for (int i = 0; i < page.count(); ++i) {
        const std::string& line = page[i];
        if (!line.empty() && line.front() == '[') {
            flush();
            // The length is close - 1 because the name starts after the bracket: in "[page]" the
            // closing bracket is at 5, and four characters from position 1 give "page".
            const std::size_t close = line.find(']');
            section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else if (!line.empty()) {
            lines.add(tokenised(line, folder));
        }
    }
    // No header follows the last section, so it is still in the buffer when the loop ends.
    flush();
}

// The names saveToIni would write for the page as it stands. The root is left out of the count, so
// the first item is "furniture-1", as in SaveToList.
std::vector<std::string> Tfurniture::sectionNames() const {
    std::vector<std::string> names{"page"};
    int32_t n = 0;
    root->walk([&](Tpageitem& it) {
        if (&it != root.get())
            names.push_back("furniture-" + std::to_string(++n));
        return true;
    });
    return names;
}

// ---- reading

void Tfurniture::readPageSection(Tpageitem& p, const TStringList& lines) {
    // Reads one number of the section. A missing or empty key gives the default silently; text
    // that is no finite number or lies out of range gives the default with a log line. lowIncluded
    // tells whether the lower bound itself is allowed: a snap grid of 0 is valid, a paper side of
    // 0 is not.
    auto number = [&](const char* name, double def, double low, double high, bool lowIncluded) {
        const std::string text = valueOf(lines, name, "");
        if (text.empty())
            return def;
        double v = 0;
        if (Tos::StrToDoubleUK(text, v) && std::isfinite(v) && (lowIncluded ? v >= low : v > low) &&
            v <= high)
            return v;
        log(std::string("the page's \"") + name + "\" of " + text + " is not usable; " +
            Tos::DoubleToStrUK(2, def) + " is taken");
        return def;
    };
    TPrint& printer = r_print::ensurePrint();
    // The default page lies on its side: with the landscape flag off for the moment, the sheet's
    // height becomes the page width. A sheet read as 210 by 297 gives a page 297 wide and 210
    // high. The printer is shared, so its flag is put back straight after.
    const bool land = printer.flandscape;
    printer.flandscape = false;
    const double paperW = printer.getpaperheight();
    const double paperH = printer.getpaperwidth();
    printer.flandscape = land;
    p.setwidth(number("paper width", paperW, 0, maxPaperMM, false));
    p.setheight(number("paper height", paperH, 0, maxPaperMM, false));
    // The largest finite double, which leaves these settings without a real upper limit while the
    // range test stays the same.
    const double big = std::numeric_limits<double>::max();
    snapGrid = number("snap grid", 0, 0, big, true);
    printer.papers().trimMM = number("max trim", 5, 0, big, true);
    printer.papers().overlapMM = number("min overlap", 10, 0, big, true);
}

void Tfurniture::readItem(Tpageitem& item, const std::string& section, TStringList& lines,
                          const TQVini& ini, const std::string& folder) {
    // Path tokens are resolved against the folder before anything reads the lines, because the
    // panel and the settings reader both take file names from them. The line is rewritten under
    // the plain key, the one the second pass looks for.
    for (int i = 0; i < lines.count(); ++i) {
        std::string value;
        if (filenameLine(lines[i], value) && value.find('<') != std::string::npos && os)
            lines.setString(i, "filename=" + os->detoken(folder, value));
    }
    item.groupName = section;
    item.onDetoken = onDetoken;
    // The type is set before anything is loaded: readSettings chooses by it and uses the settings
    // object of that type without a null check.
    item.setType(typeOfWord(valueOf(lines, "type", "blank")));
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        if (!startsWith(line, "filename="))
            continue;
        // Nine is the length of "filename=".
        const std::string value = line.substr(9);
        // A file that is not there now (a drive away) keeps its name: the item draws without it
        // and the name is saved back.
        if (!value.empty())
            lines.setString(i, "filename=" + ini.detoken(value));
    }
    item.loadFromList(lines);
    item.onDetoken = onDetoken;
    readSettings(item, lines);
    // A north point's picture is its own setting: its panel keys, which read the same line, keep
    // no file name of their own.
    if (item.ftype == piNorth)
        item.filename.clear();
    // The arrow starts at the map's centre, which is known only after readSettings has loaded the
    // map's keys.
    if (item.ftype == piMap) {
        item.arrowx = item.mapData->centrex;
        item.arrowy = item.mapData->centrey;
    }
}

// Shared by the current reader and the version 3 and 4 conversions. The item must have its type
// already, since mapData, rtfData and the others are used unchecked. Panels, metafiles, legends
// and word items have no settings here beyond their panel keys.
void Tfurniture::readSettings(Tpageitem& item, const TStringList& lines) {
    switch (item.ftype) {
    case piMap:
        item.mapData->loadFromList(lines);
        break;
    case piRichText:
        item.rtfData->loadfromList(lines, false);
        break;
    case piImage:
        item.rtfData->loadfromList(lines, true);
        break;
    case piNorth:
        item.northData->loadFromList(lines);
        break;
    case piScaleBar:
        item.scaledata->loadFromList(lines);
        break;
    case piText:
        // The text settings get their item before loading, so that the back pointer is valid while
        // the keys are read.
        item.textData->p = &item;
        item.textData->loadFromList(lines);
        break;
    default:
        break;
    }
}

void Tfurniture::LoadFromIni(const TQVini& ini) {
    LoadFromIni(*root, ini);
}

void Tfurniture::LoadFromIni(Tpageitem& p, const TQVini& ini) {
    const std::string folder = ini.fdir;
    loading = true;
    snapGrid = 0;
    // Loading the root replaces the page; loading any other item replaces just that item's
    // contents, and the page's map views and selection are left alone.
    const bool isRoot = &p == root.get();
    if (isRoot) {
        // What refers to items of the old page is let go before clear removes them, and the
        // selection moves to the root, which stays.
        mapBox.reset();
        mapViews.clear();
        fmainMap = nullptr;
        setsel(root.get());
    }
    p.clear();
    p.id = 0;
    {
        // A page size for files with no "page" section, worked out as in readPageSection, which
        // overwrites it when the section exists.
        TPrint& printer = r_print::ensurePrint();
        const bool land = printer.flandscape;
        printer.flandscape = false;
        p.fwidth = printer.getpaperheight();
        p.fheight = printer.getpaperwidth();
        printer.flandscape = land;
    }
    p.leftmm = 0;
    p.topmm = 0;
    // Parents are named by the file's own section numbers. A section naming none loaded so far
    // goes under the item being loaded.
    std::unordered_map<int32_t, Tpageitem*> bySection;
    const TStringList none;
    for (const TQVini::Tsection& s : ini.sections()) {
        if (s.name == "page") {
            readPageSection(p, s.lines ? *s.lines : none);
        } else if (startsWith(s.name, "furniture")) {
            // An item's reader works on a copy of its lines.
            TStringList lines;
            if (s.lines)
                for (int32_t i = 0; i < s.lines->count(); ++i)
                    lines.add((*s.lines)[i]);
            // Parent 0, also the result of a missing key, skips the look-up and means the item
            // being loaded.
            const int32_t parentNo = r_pageKeys::intOf(valueOf(lines, "parent", "0"));
            const auto found = parentNo == 0 ? bySection.end() : bySection.find(parentNo);
            Tpageitem* parent = found == bySection.end() ? &p : found->second;
            if (parentNo != 0 && found == bySection.end())
                log("[" + s.name + "] names the parent " + std::to_string(parentNo) +
                    ", which is not loaded before it; it is put at the top");
            Tpageitem& item = *parent->getItem(parent->add());
            // Registered under the file's id so that later sections can name it as parent. A
            // section without an id is stored under 0, which is never looked up, and a repeated id
            // points to the latest section that used it.
            item.id = r_pageKeys::intOf(valueOf(lines, "id", "0"));
            bySection[item.id] = &item;
            readItem(item, s.name, lines, ini, folder);
        }
    }
    // Cleared before the closing steps, which number the page and find its map views once for all
    // the items added.
    loading = false;
    if (isRoot) {
        renumber();
        UpdateMapViews();
    }
}

bool Tfurniture::LoadFromFile(const std::string& fileName) {
    if (!r_fileBase::FileExists(fileName))
        return false;
    // The file is checked before anything changes: without a page section the open page, its file
    // name and the shared style file name stay as they were.
    const TQVini ini(fileName, true);
    if (!ini.sectionExists("Page"))
        return false;
    fname = fileName;
    r_microLibrary::projectStylefile = fileName;
    LoadFromIni(*root, ini);
    return true;
}

// ---- page macros

bool Tfurniture::doMacro(TpageMacro& rec) {
    // Command 102 loads a page; 101 draws the page to a bitmap and writes it to a file, or prints
    // it when no file is named. Other commands return false with no error text set here.
    lasterror.clear();
    if (rec.command == 102) {
        if (LoadFromFile(rec.filename))
            return true;
        lasterror = "no page was found in " + rec.filename;
        log(lasterror);
        return false;
    }
    if (rec.command != 101)
        return false;
    // A width of 0 means ten pixels to the millimetre: a page 297 mm wide gives 2970. The value is
    // stored in the record, so the caller can see it.
    if (rec.width == 0)
        rec.width = rndClamp(root->fwidth * 10);
    plat::gfx::Bitmap bm;
    if (!saveToBitmap(bm, rec.width))
        return false;
    if (!rec.filename.empty()) {
        // The file type decides the writer: 33 goes through TPDF, anything else through TbitMan.
        // TPDF reports failure by exception, which is turned into the same error text and false
        // result as the other path.
        if (os && os->getFileType(rec.filename) == 33) {
            try {
                TPDF pdf;
                pdf.BMtoPDF(bm, root->fwidth, rec.filename);
            } catch (const std::exception& e) {
                lasterror = "the page could not be written to " + rec.filename + ": " + e.what();
                log(lasterror);
                return false;
            }
            return true;
        }
        TbitMan saver;
        if (!saver.savetofile(bm, rec.filename)) {
            lasterror = "the page could not be written to " + rec.filename;
            log(lasterror);
            return false;
        }
        return true;
    }
    TPrint& printer = r_print::ensurePrint();
    // The printer is chosen before its resolution is asked for, because a ppmm of 0 is filled in
    // from the printer in use.
    if (!rec.target.empty())
        printer.setPrinterName(rec.target);
    if (rec.ppmm == 0)
        rec.ppmm = printer.dotsPermm();
    if (!printer.printSheet([&](plat::gfx::Canvas&) {
            printer.PrintPageBitmap(bm, root->fwidth, root->fheight, rec.ppmm);
        })) {
        lasterror = printer.lasterror;
        return false;
    }
    return true;
}

} // namespace qv
