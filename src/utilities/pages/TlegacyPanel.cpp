/*
 * Converts files of earlier program versions into current ones, started from a two-level menu. A
 * click is turned into a source and a target file type, the user picks both files, and the
 * conversion for the chosen top entry does the work. Conversions report failure by returning false
 * with a reason in why, which doClick shows. Each of them writes through writeReplacing, so that a
 * failure halfway leaves an existing target as it was.
 */
#include "utilities/pages/TlegacyPanel.h"

#include "utilities/pages/pages_p.h"

#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/r_edit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "navigation/TshortMan.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Metafile.h"
#include "project/Tproject.h"
#include "project/r_project.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbSet.h"
#include "symbols/TsymbolElements.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qv {

namespace {

namespace fs = std::filesystem;
using pages::uword;

constexpr int32_t kGeo = 17, kQVstyles = 181, kStl = 23, kSyb = 39, kQVpage = 185, kPtp = 80,
                  kStyles = 104, kSymbols = 129, kTemplate = 199, kShortcuts = 207;

// A fresh name beside the target for the file being written.
std::string tempBeside(const std::string& target) {
    // The process id keeps names of different running programs apart and the counter those within
    // one: the first name for /a/b.ini in process 1234 is /a/.~b.1234.1.ini. It lies in the
    // target's folder so that the later rename stays within one file system.
    static std::atomic<int> serial{0};
    // The extension stays: the writers take the file's kind from it.
    const fs::path t(target);
    return (t.parent_path() / (".~" + t.stem().string() + "." + std::to_string(::getpid()) + "." +
                               std::to_string(++serial) + t.extension().string()))
        .string();
}

// Writes the target through `write`, which is given a new file beside it; the target is replaced
// only when `write` succeeded. False with the reason otherwise (the target then stays as it was).
template <class Write>
bool writeReplacing(const std::string& target, std::string& why, Write&& write) {
    const std::string temp = tempBeside(target);
    bool ok = false;
    try {
        ok = write(temp);
    } catch (const std::exception& e) {
        why = e.what();
    }
    std::error_code ec;
    // A writer that reports success without leaving a file counts as failed; otherwise the rename
    // would fail with a less helpful reason.
    if (ok && !fs::exists(temp, ec)) {
        ok = false;
        why = uword("nothing was written");
    }
    if (ok) {
        // Renaming puts the finished file in place of an existing target in one step, so readers
        // find either the old content or the complete new one.
        fs::rename(temp, target, ec);
        if (ec) {
            ok = false;
            why = ec.message();
        }
    }
    // This also clears up after a failed rename. A reason already given by the writer is kept; the
    // general text only ensures that why is not empty after a failure.
    if (!ok) {
        fs::remove(temp, ec);
        if (why.empty())
            why = uword("the file could not be written");
    }
    return ok;
}

bool writable(const std::string& target, std::string& why) {
    // The folder is tested, not the target, because a new file is created there and renamed. A
    // bare file name has an empty parent path, which means the current folder.
    const fs::path folder = fs::path(target).parent_path();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        why = uword("the folder cannot be written to") + ": " + folder.string();
        return false;
    }
    return true;
}

} // namespace

TlegacyPanel::TlegacyPanel(plat::ui::TComponent* aowner) : Tsidemenu(aowner) {
    auto sub = [](Tsidemenuitem* top, const std::string& text, const std::string& ext, int32_t id,
                  const std::string& hint) { top->menu->add(uword(text) + ext, id)->hint = hint; };
    // The second argument of add is the number doClick switches on, and the number of a sub-entry
    // picks the source format. They must stay in step with that switch: under symbols, page
    // templates and shortcuts, 2 has to remain the version 3 entry, since it is passed on as the
    // v3 flag. The numbers need not be consecutive.
    Tsidemenuitem* e = add(uword("Import project"), 1);
    e->helpString = "utilities-legacy|proj";
    sub(e, "from version 4 project file", " (*.geo)", 1, "utilities-legacy|proj4");
    sub(e, "from version 3 project file", " (*.geo)", 2, "utilities-legacy|proj3");
    e = add(uword("Import styles"), 2);
    e->helpString = "utilities-legacy|styles";
    sub(e, "from version 4 style file", " (*.QVstyles)", 1, "utilities-legacy|qvstyles");
    sub(e, "from version 3 style file", " (*.stl)", 2, "utilities-legacy|stl");
    sub(e, "from version 4 project file", " (*.geo)", 3, "utilities-legacy|geostyles");
    e = add(uword("Import symbols"), 3);
    e->helpString = "utilities-legacy|symbols";
    sub(e, "from version 4 style file", " (*.QVstyles)", 1, "utilities-legacy|qvsymbols");
    sub(e, "from version 3 symbol file", " (*.syb)", 2, "utilities-legacy|syb");
    sub(e, "from version 4 project file", " (*.geo)", 3, "utilities-legacy|geosymbols");
    e = add(uword("Import page templates"), 4);
    e->helpString = "utilities-legacy|page";
    sub(e, "from version 4 page template file", " (*.QVpage)", 1, "utilities-legacy|qvpage");
    sub(e, "from version 3 page template file", " (*.ptp)", 2, "utilities-legacy|ptp");
    sub(e, "from project file", " (*.geo)", 3, "utilities-legacy|geopage");
    e = add(uword("Import shortcut buttons"), 6);
    e->helpString = "utilities-legacy|nav";
    sub(e, "from version 4 project file", " (*.geo)", 1, "utilities-legacy|nav4");
    sub(e, "from version 3 project file", " (*.geo)", 2, "utilities-legacy|nav3");
    setHeight(naturalHeight());
    onClick = {this, &TlegacyPanel::doClick};
}

TlegacyPanel::~TlegacyPanel() {
    markDestroying();
    onClick = {};
}

std::string TlegacyPanel::pick(bool save, int32_t type) {
    // An empty result means that no file was chosen, and doClick then stops without a message.
    if (onPickFile)
        return onPickFile(save, type);
    Tpick picker;
    const bool ok =
        save ? picker.Save(fx, fy, type, "legacy") : picker.Open(fx, fy, type, "legacy");
    return ok ? picker.getFname() : std::string();
}

void TlegacyPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

double TlegacyPanel::symbolRadius(double width, double height) {
    // Scales by the ratio of width to height, with 100 as the upper limit: 50 by 200 gives 25, 300
    // by 100 gives 100. A height of 0 or less, or a size that is not finite, also gives 100.
    if (!(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return 100;
    const double ratio = width / height;
    return ratio >= 1 ? 100 : ratio * 100;
}

int32_t TlegacyPanel::projectVersionOf(const std::string& file) {
    if (!r_project::isProjectFile(file) || !fs::exists(file))
        return 0;
    const TQVini ini(file, true);
    if (!ini.readError.empty())
        return 0;
    // The order matters. A file with a "type" value in its "Project" section has that section too,
    // so the test for version 3 must come before the one for version 5, or such a file would be
    // taken for version 5. 0 stands for anything unreadable or not recognised.
    if (ini.sectionExists("version 4 project"))
        return 4;
    if (ini.valueExists("Project", "type"))
        return 3;
    return ini.sectionExists("Project") ? 5 : 0;
}

void TlegacyPanel::doClick(plat::TObject*) {
    // The choice is copied before setsel(nullptr) resets the selection; everything below works
    // from these copies.
    const int32_t top = ftopid;
    const int32_t id = fsel ? fsel->id : fid;
    setsel(nullptr);
    int32_t sourceType = 0, targetType = 0;
    switch (top) {
    case 1:
        sourceType = targetType = kGeo;
        break;
    case 2:
        // Styles and symbols can both come from a version 4 style file or a project, so the source
        // type depends on the sub-entry while the target type depends on the top entry alone.
        sourceType = id == 1 ? kQVstyles : id == 2 ? kStl : kGeo;
        targetType = kStyles;
        break;
    case 3:
        sourceType = id == 1 ? kQVstyles : id == 2 ? kSyb : kGeo;
        targetType = kSymbols;
        break;
    case 4:
        sourceType = id == 1 ? kQVpage : id == 2 ? kPtp : kGeo;
        targetType = kTemplate;
        break;
    case 6:
        sourceType = kGeo;
        targetType = kShortcuts;
        break;
    default:
        return;
    }
    const std::string source = pick(false, sourceType);
    if (source.empty())
        return;
    const std::string target = pick(true, targetType);
    if (target.empty())
        return;
    std::string why;
    bool ok = false;
    try {
        switch (top) {
        case 1:
            ok = convertProject(source, target, why);
            break;
        case 2:
            ok = convertStyles(source, target, why);
            break;
        case 3:
            ok = convertSymbols(source, id == 2, target, why);
            break;
        case 4:
            ok = convertTemplate(source, id == 2, target, why);
            break;
        case 6:
            ok = convertShortcuts(source, id == 2, target, why);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        why = e.what();
        ok = false;
    }
    if (ok) {
        if (onDone)
            onDone();
        else
            r_edit::done();
    } else if (!why.empty()) {
        message(why);
    }
}

bool TlegacyPanel::convertProject(const std::string& source, const std::string& target,
                                  std::string& why) {
    // The version is read from the file itself. The menu entry chosen plays no part, so a version
    // 3 project picked under the version 4 entry is still converted correctly as version 3.
    const int32_t version = projectVersionOf(source);
    if (version == 0) {
        why = uword("This file is not a project of version 3, 4 or 5") + ": " + source;
        return false;
    }
    if (!writable(target, why))
        return false;
    // A version 5 project needs no conversion and is copied byte for byte, by way of the temporary
    // file like the others.
    if (version == 5) {
        return writeReplacing(target, why, [&](const std::string& temp) {
            std::error_code ec;
            fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
            if (ec)
                why = ec.message();
            return !ec;
        });
    }
    // The converted project, its page and its buttons are written into a new file beside the
    // target, which replaces the target only when all of it was written.
    Tview view;
    TmicroStyle styles(r_project::configFolder() + "styles.ini");
    styles.readOnly = true;
    // A project of its own: the open project, the instance's working copies, the settings and
    // the recent list are left alone.
    Tproject temp(&view, &styles, Tproject::Tscratch{});
    temp.LoadFromFile(source);
    // Loading is judged by its effect: unless the project now carries the version found in the
    // file, it was not read, and nothing may be written from it.
    if (temp.projectVersion != version) {
        why = uword("The project could not be read") + ": " + source;
        return false;
    }
    std::error_code ec;
    // A project marked read only is not replaced, as saving it would not be.
    if (fs::exists(target, ec) &&
        TQVini(target, true).readString("Project", "read only", "") == "yes") {
        why =
            uword("This file has been marked as read only and cannot be saved to.") + " " + target;
        return false;
    }
    // The title a project without one takes from its file's name is the target's.
    if (temp.title.empty() && os)
        temp.title = os->ExtractFilePrefix(os->ExtractFileName(target));
    const bool ok = writeReplacing(target, why, [&](const std::string& file) {
        // The order is fixed. saveAs first creates the file with the project itself; only then is
        // that file opened as an ini, given the page and the buttons, and saved again. Opening it
        // earlier would miss what saveAs wrote.
        if (!temp.saveAs(file)) {
            why = uword("The project could not be written") + ": " + target;
            return false;
        }
        TQVini ini(file);
        if (!ini.readError.empty()) {
            why = ini.readError;
            return false;
        }
        Tfurniture page;
        // A source without a readable page is no error; the project is then written without one.
        // The same holds for missing shortcut buttons below.
        if (version == 3 ? page.LoadFromV3(source) : page.LoadFromV4(source))
            page.saveToIni(ini);
        plat::TStringList lines;
        const bool found = version == 3 ? TshortMan::getVersion3shortcuts(source, lines)
                                        : TshortMan::getVersion4shortcuts(source, lines);
        if (found && lines.count() > 0) {
            for (int i = 0; i < lines.count(); ++i) {
                const std::string button = lines.names(i);
                std::string value = lines.valueFromIndex(i);
                // For these two kinds the verb is split off, the rest is encoded with enToken and
                // both are joined again with a comma. Only the start of the verb is compared, so a
                // longer verb beginning with "open" is written as plain "open". Other values go
                // through unchanged.
                if (value.rfind("open", 0) == 0 || value.rfind("view", 0) == 0) {
                    std::string rest = value;
                    const std::string verb = Tos::getnext(rest);
                    value = (verb.rfind("open", 0) == 0 ? "open," : "view,") + ini.enToken(rest);
                }
                ini.writestring("shortcuts", button, value);
            }
        }
        if (!ini.save()) {
            why = uword("The project could not be written") + ": " + target;
            return false;
        }
        return true;
    });
    if (!ok)
        return false;
    log("convert c");
    return true;
}

bool TlegacyPanel::convertStyles(const std::string& source, const std::string& target,
                                 std::string& why) {
    TmicroStyle styles(source);
    styles.readOnly = true;
    // The constructor has already loaded the source, so a failure shows only in loadError. The
    // format is not passed on from the menu; it is left to the loader.
    if (!styles.microLibrary->loadError.empty()) {
        why = uword("The styles could not be read") + ": " + source + " (" +
              styles.microLibrary->loadError + ")";
        return false;
    }
    return writeReplacing(target, why, [&](const std::string& temp) {
        return styles.microLibrary->savetofile(temp);
    });
}

bool TlegacyPanel::convertSymbols(const std::string& source, bool v3, const std::string& target,
                                  std::string& why) {
    std::unique_ptr<TcustomSymbols> library = TcustomSymbols::createEmpty();
    // Version 4 style files and projects share this branch. A successful load that yields no
    // symbols is still refused, so an empty library never replaces the target.
    if (!v3) {
        TmicroLibrary styles;
        styles.justSymbols = true;
        if (!styles.loadfrom4(source, library.get(), true) || library->count() == 0) {
            why = uword("no symbols found");
            return false;
        }
    } else {
        TsymbSet set;
        set.setfname(source);
        if (set.entries <= 0) {
            why = uword("no symbols found");
            return false;
        }
        library->clear();
        // Each picture of the old set becomes a symbol with a single metafile element that holds
        // its own copy of the picture's bytes.
        for (int32_t i = 0; i < set.entries; ++i) {
            TsymbolElements* symbol = library->newSymbol();
            if (!symbol)
                continue;
            const int32_t e = symbol->add();
            // The list of names can be shorter than the set; symbols beyond its end get an empty
            // name.
            symbol->name = i < static_cast<int32_t>(set.names.size())
                               ? set.names[static_cast<size_t>(i)]
                               : std::string();
            if (TelementRec* element = symbol->getitem(e)) {
                element->obType = symbolKind::metafile;
                if (const plat::gfx::Metafile* picture = set.getsymbol(i)) {
                    const std::string& bytes = picture->emfBytes();
                    element->emf.assign(bytes.begin(), bytes.end());
                    // The radius follows the shape of the picture: bounds 50 wide and 200 high
                    // give 25. The edges are converted to double before subtracting, so the
                    // difference is not formed in integers.
                    const plat::gfx::EmfRect& b = set.getbounds(*picture);
                    element->radius = symbolRadius(static_cast<double>(b.right) - b.left,
                                                   static_cast<double>(b.bottom) - b.top);
                } else {
                    // An entry without a picture still becomes a symbol, so the symbols after it
                    // keep their positions.
                    element->radius = 100;
                }
            }
            library->update(symbol);
        }
    }
    return writeReplacing(target, why, [&](const std::string& temp) {
        library->changed = false;
        return library->saveToFile(temp);
    });
}

bool TlegacyPanel::convertTemplate(const std::string& source, bool v3, const std::string& target,
                                   std::string& why) {
    Tfurniture page;
    const bool read = v3 ? page.LoadFromV3(source) : page.LoadFromV4(source);
    if (!read) {
        why = uword("no page was found in") + " " + source;
        return false;
    }
    // The old template goes only when its replacement is complete, and is replaced, not merged.
    return writeReplacing(target, why, [&](const std::string& temp) {
        // The temporary file does not exist yet, so the ini starts without entries and ends up
        // holding only what the page writes.
        TQVini ini(temp);
        page.saveToIni(ini);
        return ini.save();
    });
}

bool TlegacyPanel::convertShortcuts(const std::string& source, bool v3, const std::string& target,
                                    std::string& why) {
    plat::TStringList lines;
    const bool found = v3 ? TshortMan::getVersion3shortcuts(source, lines)
                          : TshortMan::getVersion4shortcuts(source, lines);
    // Buttons that were found but leave no lines count as a failure too, so a target is not
    // replaced by an empty list.
    if (!found || lines.count() == 0) {
        why = v3 ? "version 3 shortcut buttons not found" : "version 4 shortcut buttons not found";
        return false;
    }
    return writeReplacing(target, why, [&](const std::string& temp) {
        TQVini ini(temp);
        ini.WriteSection("shortcuts", &lines);
        return ini.save();
    });
}

} // namespace qv
