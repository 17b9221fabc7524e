/*
 * Interprets, edits and stores shortcut lines of the form name=command. doShortcut splits a line
 * and derives its kind, then views a file, runs a script, or leaves the target in the pending
 * fields and raises onShortcut for the owner to act on. doCommand is the menu's way in and leads
 * to loading, saving, adding or editing, with onChange raised after a load or an editor change.
 * SaveAs puts folder tokens into the paths of some kinds, and LoadFromFile expands them again. Two
 * static readers turn the buttons of older project files into the same lines.
 */
#include "navigation/TshortMan.h"

#include "controls/Tpick.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "navigation/Tmacro.h"
#include "navigation/Tshort2.h"
#include "navigation/r_navigate_p.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

namespace qv {

namespace {

using r_navigate_detail::pathOf;
using r_navigate_detail::placeNumber;

// The text with line breaks as blanks: a break inside would start lines of its own.
std::string noBreaks(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The whole number after `prefix` at the start of `text` (ignoring case), or -1.
int32_t numberAfter(const std::string& text, const std::string& prefix, const std::string& suffix) {
    // The text is lowered here but prefix and suffix are not, so callers pass them in lower case.
    const std::string t = plat::asciiLower(Tos::Trim(text));
    // The strict length test leaves room for at least one digit and keeps prefix and suffix from
    // overlapping. "Button 3-Name" with "button " and "-name" leaves "3".
    if (t.size() <= prefix.size() + suffix.size() || t.compare(0, prefix.size(), prefix) != 0 ||
        t.compare(t.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = t.substr(prefix.size(), t.size() - prefix.size() - suffix.size());
    // Nine digits at most, so the largest value, 999999999, fits an int32_t. Signs and inner
    // blanks are refused as well.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
}

// A button of an older project as a shortcut line: a project file opens, any other file is
// viewed.
std::string buttonLine(const std::string& caption, const std::string& path) {
    // Without os the type cannot be asked, and the line becomes a "view" one.
    const bool isProject = os && os->getFileType(path) == 17;
    return TshortMan::cleanName(caption, true) + "=" + (isProject ? "open," : "view,") + path;
}

// A path stored in a settings file, with its tokens expanded and resolved where it exists.
std::string storedPath(const TQVini& ini, const std::string& stored) {
    // Tokens are expanded before the path is resolved. An empty result stays empty, which the
    // callers that build button lines take as "no target".
    const std::string p = ini.detoken(pathOf(stored));
    return p.empty() ? p : plat::resolveStoredPath(p, ini.fdir);
}

// The kinds whose path a shortcuts file stores with its folder tokens.
bool tokenised(const std::string& command) {
    // The comma is required because callers cut the command there. Without one, npos + 1 would
    // wrap to 0 and the whole command would be handled as a path.
    const int32_t kind = TshortMan::kindOf(command);
    return (kind == 1002 || kind == 1004) && command.find(',') != std::string::npos;
}

} // namespace

TshortMan::TshortMan() = default;
TshortMan::~TshortMan() = default;

// The "=" is looked for first, so a "|" inside the command does no harm. "Home|go
// back=goto,1,2,5000" gives the caption "Home", the hint "go back" and the command
// "goto,1,2,5000"; "Home|=save" has hasHint set with an empty hint.
TshortParts TshortMan::split(const std::string& line) {
    TshortParts p;
    const std::size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    if (eq != std::string::npos)
        p.command = line.substr(eq + 1);
    const std::size_t bar = name.find('|');
    p.caption = name.substr(0, bar);
    if (bar != std::string::npos) {
        p.hasHint = true;
        p.hint = name.substr(bar + 1);
    }
    return p;
}

// Without a comma the whole command is the word. An unknown word is no error: it falls through to
// 1001 and is raised like the others.
int32_t TshortMan::kindOf(const std::string& command) {
    std::string first = pathOf(command.substr(0, command.find(',')));
    if (first == "open")
        return 1002;
    if (first == "goto")
        return 1003;
    if (first == "view")
        return 1004;
    if (first == "script")
        return 1005;
    if (first == "previous")
        return 1006;
    if (first == "save")
        return 1007;
    if (first == "close")
        return 1008;
    return 1001;
}

// Cuts at the first comma only, so "goto,1,2,5000" gives "1,2,5000" and a path may hold commas of
// its own.
std::string TshortMan::argumentsOf(const std::string& command) {
    const std::size_t comma = command.find(',');
    return comma == std::string::npos ? std::string() : command.substr(comma + 1);
}

// Replaces character by character, so the length stays the same. A hint may keep its "|", since
// split cuts the name at the first one only.
std::string TshortMan::cleanName(const std::string& text, bool caption) {
    std::string s = text;
    for (char& c : s) {
        if (c == '=' || (caption && c == '|'))
            c = '-';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return s;
}

void TshortMan::doShortcut(const std::string& line) {
    const std::string command = split(line).command;
    const int32_t kind = kindOf(command);
    const std::string args = argumentsOf(command);
    // The event carries just the sender, so its receiver reads the pending fields. It must look at
    // pendingShort first: kinds 1001, 1006, 1007 and 1008 leave the project and place of an
    // earlier shortcut standing.
    pendingShort = kind;
    switch (kind) {
    case 1004: {
        const std::string file = pathOf(args);
        if (file.empty()) {
            log("doShortcut: no file to view");
            break;
        }
        // A set onViewFile decides alone; os is not tried after it answers false. This kind does
        // not raise onShortcut.
        const bool shown = onViewFile ? onViewFile(file) : (os && os->ViewFile(file));
        if (!shown)
            log("doShortcut: \"" + file + "\" not shown");
        break;
    }
    case 1002:
        pendingProject = pathOf(args);
        onShortcut.raise(this);
        break;
    case 1003: {
        // Drops the project of an earlier "open", which would otherwise seem to belong to this
        // place.
        pendingProject.clear();
        std::string rest = args;
        // Each getnext call takes the next field off rest, so the three calls must stay in the
        // order x, y, scale.
        pendingx = placeNumber(Tos::getnext(rest));
        pendingy = placeNumber(Tos::getnext(rest));
        pendingscale = placeNumber(Tos::getnext(rest));
        onShortcut.raise(this);
        break;
    }
    case 1005: {
        const std::string file = pathOf(args);
        if (!mc)
            mc = std::make_unique<Tmacro>();
        // Handed over at each run, so that a handler set after the first script is taken up
        // although mc is kept.
        mc->onMacro = onMacro;
        // A script shortcut made by add has no file until it is edited: nothing runs.
        if (file.empty()) {
            log("doShortcut: no script file");
            break;
        }
        // Pairs the two onScript calls through scope: the destructor tells the end even when
        // RunScriptFile throws, so the receiver's batch is closed. It is made after the check for
        // an empty file, so a script that does not run is not announced either.
        struct Script {
            const std::function<void(bool)>& told;
            explicit Script(const std::function<void(bool)>& t) : told(t) {
                if (told)
                    told(true);
            }
            ~Script() {
                if (told)
                    told(false);
            }
            Script(const Script&) = delete;
            Script& operator=(const Script&) = delete;
        } script(onScript);
        if (!mc->RunScriptFile(file))
            log("doShortcut: the script \"" + file + "\" did not run to its end");
        break;
    }
    default:
        onShortcut.raise(this);
        break;
    }
}

// Runs from a timer or straight from a mouse press, so a standard exception is logged and ends
// here. doShortcut copies what it needs from the line first, so pendingCommand may be overwritten
// while a shortcut is being carried out.
void TshortMan::doPending(plat::TObject*) {
    setproc("doPending");
    log("doPending " + pendingCommand);
    try {
        doShortcut(pendingCommand);
    } catch (const std::exception& e) {
        log(std::string("doPending ended: ") + e.what());
    }
}

// An empty answer means nothing was chosen, and callers stop there. A set onPickFile replaces the
// dialog entirely.
std::string TshortMan::pick(bool save, const std::vector<int32_t>& types, const std::string& group,
                            int32_t x, int32_t y) {
    if (onPickFile)
        return onPickFile(save, types, group, x, y);
    Tpick picker;
    TpickTypes set;
    for (const int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<std::size_t>(t));
    const bool ok = save ? picker.Save(x, y, set, group) : picker.Open(x, y, set, group);
    return ok ? picker.getFname() : std::string();
}

// Appends the finished line without raising onChange; doCommand opens the editor on it next, and
// edit reports the outcome. A cancelled file choice returns before the list is touched.
int32_t TshortMan::add(int32_t kind) {
    if (!shortCuts)
        return -1;
    std::string line;
    const std::string caption = word("general", "new");
    switch (kind) {
    case 1002:
    case 1004: {
        const bool project = kind == 1002;
        const std::string file =
            project ? pick(false, {17}, "project", 0, 0) : pick(false, {255}, "files", 0, 0);
        if (file.empty())
            return -1;
        const std::string name = os ? os->ExtractFilePrefix(file) : file;
        // Caption and hint are cleaned because split would cut at their "=" or "|". The path only
        // loses its line breaks: it stands after the first "=" and the first comma, so more of
        // either do not matter.
        line = cleanName(name, true) + "|" +
               cleanName(word("general", project ? "load project" : "view file") + ": " + file,
                         false) +
               (project ? "=open," : "=view,") + noBreaks(file);
        break;
    }
    case 1001:
        line = caption + "=return";
        break;
    case 1003: {
        double x = 0;
        double y = 0;
        double scale = 10000;
        if (view) {
            x = view->centrex;
            y = view->centrey;
            scale = view->scale();
        }
        // One coordinate that is not finite resets both, so a place is not made of half a
        // position.
        if (!std::isfinite(x) || !std::isfinite(y))
            x = y = 0;
        if (!std::isfinite(scale) || scale <= 0)
            scale = 10000;
        // The UK format writes a decimal point; a decimal comma would be read back as the end of a
        // field. The scale is rounded to a whole number, 2500.4 to 2500.
        line = caption + "=goto," + Tos::DoubleToStringUK(2, x) + "," +
               Tos::DoubleToStringUK(2, y) + "," + Tos::DoubleToStringUK(0, std::round(scale));
        break;
    }
    case 1005:
        line = caption + "=script,";
        break;
    case 1006:
        line = caption + "=previous";
        break;
    case 1007:
        line = caption + "=save";
        break;
    case 1008:
        line = caption + "=close";
        break;
    default:
        log("add: no shortcut of kind " + std::to_string(kind));
        return -1;
    }
    return shortCuts->add(line);
}

void TshortMan::changed() {
    onChange.raise(this);
}

// Opens the editor on one line and applies its result: 1 writes the text back, 7 removes the line,
// anything else leaves it. Moves made in the dialog have been reported by then through
// doEditorChange. An index outside the list does nothing, so menu ids need no check before the
// call.
void TshortMan::edit(int32_t index, int32_t screenx, int32_t screeny) {
    if (!shortCuts || index < 0 || index >= shortCuts->count())
        return;
    Tshort2 dlg(nullptr);
    dlg.shortCuts = shortCuts;
    dlg.view = view;
    dlg.index = index;
    dlg.onchange = {this, &TshortMan::doEditorChange};
    dlg.setshort((*shortCuts)[index]);
    // Points at a local object, so it has to be cleared before the dialog goes out of scope, also
    // when execute throws.
    editor = &dlg;
    int32_t result = 2;
    try {
        result = dlg.execute(screenx, screeny);
    } catch (...) {
        editor = nullptr;
        throw;
    }
    editor = nullptr;
    // The editor may have moved the shortcut: its index is where it stands now.
    const int32_t at = dlg.index;
    // The position is checked against the list again, as the list may have become shorter while
    // the dialog was open.
    if (result == 1 && at >= 0 && at < shortCuts->count())
        shortCuts->setString(at, dlg.getshort());
    else if (result == 7 && at >= 0 && at < shortCuts->count())
        shortCuts->remove(at);
    if (result == 1 || result == 7)
        changed();
}

void TshortMan::doEditorChange(plat::TObject*) {
    changed();
}

void TshortMan::doCommand(int32_t menuId, int32_t screenx, int32_t screeny) {
    setproc("doCommand " + std::to_string(menuId));
    // Both ids load; 14 appends and 13 replaces. An empty file name means the picker was closed,
    // and nothing happens.
    if (menuId == 13 || menuId == 14) {
        const std::string file = pick(false, {207}, "shortcuts", screenx, screeny);
        if (!file.empty())
            (void)LoadFromFile(file, menuId == 14);
    } else if (menuId == 15) {
        const std::string file = pick(true, {207}, "shortcuts", screenx, screeny);
        if (!file.empty() && !SaveAs(file))
            log("doCommand: shortcuts not written to \"" + file + "\"");
    } else if (menuId >= 100 && menuId <= 199) {
        edit(menuId - 100, screenx, screeny);
    } else if (menuId >= 1000 && menuId <= 1099) {
        // add refuses ids such as 1050 with -1, and then no editor opens.
        const int32_t index = add(menuId);
        if (index >= 0)
            edit(index, screenx, screeny);
    }
}

bool TshortMan::SaveAs(const std::string& fileName) {
    if (!shortCuts)
        return false;
    TQVini ini(fileName);
    // Stops before saving, so that a file that could not be read is not written over with the
    // little that is known of it.
    if (!ini.readError.empty()) {
        log("SaveAs: " + ini.readError);
        return false;
    }
    // Just this section is emptied and filled again; the others in the settings file are left
    // alone.
    ini.ClearSection("shortcuts");
    TStringList* section = ini.getOrCreateSection("shortcuts");
    for (int i = 0; i < shortCuts->count(); ++i) {
        const std::string& entry = (*shortCuts)[i];
        if (entry.empty())
            continue;
        // Every line a key, "=" and a value, as other readers of settings files expect.
        std::string line = noBreaks(entry) + "=";
        // An entry without "=" has become "entry=" above and so reads back with an empty command,
        // the meaning it had before. With one, name and command are cleaned of line breaks
        // separately, after the path got its tokens.
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            std::string command = entry.substr(eq + 1);
            if (tokenised(command)) {
                const std::size_t comma = command.find(',');
                command =
                    command.substr(0, comma + 1) + ini.enToken(pathOf(command.substr(comma + 1)));
            }
            line = noBreaks(entry.substr(0, eq)) + "=" + noBreaks(command);
        }
        // A line that began with "[" would read back as a section of its own.
        if (line.front() == '[')
            line.insert(0, " ");
        section->add(line);
    }
    if (!ini.save()) {
        log("SaveAs: \"" + fileName + "\" not written");
        return false;
    }
    return true;
}

bool TshortMan::LoadFromFile(const std::string& fileName, bool append) {
    if (!shortCuts)
        return false;
    if (!plat::isRegularFile(fileName)) {
        log("LoadFromFile: \"" + fileName + "\" is no file");
        return false;
    }
    TQVini ini(fileName, true);
    // Checked before the list is touched, so a bad file leaves the shortcuts as they were.
    if (!ini.readError.empty() || !ini.valid) {
        log("LoadFromFile: \"" + fileName + "\" is no shortcuts file " + ini.readError);
        return false;
    }
    if (!ini.sectionExists("shortcuts")) {
        // A missing section counts as an empty list. The answer is false although the list may
        // just have been cleared, so false does not mean unchanged.
        if (!append) {
            shortCuts->clear();
            changed();
        }
        return false;
    }
    TStringList lines;
    ini.ReadSectionWithValues("shortcuts", lines);
    if (!append)
        shortCuts->clear();
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines[i];
        // Takes off the blank that SaveAs puts before "[". Other leading blanks belong to the name
        // and stay.
        if (line.size() > 1 && line[0] == ' ' && line[1] == '[')
            line.erase(0, 1);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string command = line.substr(eq + 1);
            // Undoes the tokens of SaveAs for the same kinds, turning the stored path back into a
            // full one; other commands are taken as they stand.
            if (tokenised(command)) {
                const std::size_t comma = command.find(',');
                command = command.substr(0, comma + 1) + storedPath(ini, command.substr(comma + 1));
            }
            line = line.substr(0, eq + 1) + command;
        }
        shortCuts->add(line);
    }
    // Raised once for the whole load, not for each line.
    changed();
    return lines.count() > 0;
}

// Reads lines of the form "button 1=Map|path" in the order of the file, without looking at the
// number. Such a line becomes "Map=view," or "Map=open," and the resolved path. The list is
// cleared first, so a failed call leaves it empty.
bool TshortMan::getVersion4shortcuts(const std::string& fileName, plat::TStringList& list) {
    list.clear();
    if (!plat::isRegularFile(fileName))
        return false;
    TQVini ini(fileName, true);
    TStringList lines;
    ini.ReadSectionWithValues("button panel", lines);
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        // rfind with position 0 matches at the start of the key only, so this is a test for the
        // prefix.
        if (eq == std::string::npos ||
            plat::asciiLower(Tos::Trim(line.substr(0, eq))).rfind("button ", 0) != 0)
            continue;
        const std::string value = line.substr(eq + 1);
        const std::size_t bar = value.find('|');
        if (bar == std::string::npos)
            continue;
        const std::string path = storedPath(ini, value.substr(bar + 1));
        if (!path.empty())
            list.add(buttonLine(Tos::Trim(value.substr(0, bar)), path));
    }
    return list.count() > 0;
}

// Here name and target are separate keys, "button 3-name" and "button 3-command", inside sections
// called "map-box 1" and so on. The buttons of the lowest box come first. As in the version 4
// reader, the list is cleared before anything else.
bool TshortMan::getVersion3shortcuts(const std::string& fileName, plat::TStringList& list) {
    list.clear();
    if (!plat::isRegularFile(fileName))
        return false;
    TQVini ini(fileName, true);
    // Only the boxes and buttons the file holds, in their numbers' order, whatever the counts
    // "boxes" and "buttons" claim.
    std::vector<std::pair<int32_t, int32_t>> boxes; // number, section index
    for (int32_t s = 0; s < ini.sectionCount(); ++s) {
        const int32_t n =
            numberAfter(ini.sections()[static_cast<std::size_t>(s)].name, "map-box ", "");
        if (n >= 1)
            boxes.emplace_back(n, s);
    }
    // Sorted by number, so box 10 follows box 2 wherever they stand in the file; the stable sort
    // keeps two boxes with the same number in file order.
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [n, s] : boxes) {
        const TStringList& lines = *ini.sections()[static_cast<std::size_t>(s)].lines;
        // The first line with the key wins. Keys in the file are lowered before comparing, so the
        // argument must be in lower case. The bool tells a missing key from an empty value.
        auto valueOf = [&lines](const std::string& key) -> std::pair<bool, std::string> {
            for (int i = 0; i < lines.count(); ++i) {
                const std::size_t eq = lines[i].find('=');
                if (eq != std::string::npos &&
                    plat::asciiLower(Tos::Trim(lines[i].substr(0, eq))) == key)
                    return {true, Tos::Trim(lines[i].substr(eq + 1))};
            }
            return {false, {}};
        };
        // A box without a "type" line compares as empty and is skipped too.
        if (plat::asciiLower(valueOf("type").second) != "button")
            continue;
        std::vector<std::pair<int32_t, std::string>> buttons; // number, caption
        for (int i = 0; i < lines.count(); ++i) {
            const std::size_t eq = lines[i].find('=');
            if (eq == std::string::npos)
                continue;
            const int32_t m = numberAfter(lines[i].substr(0, eq), "button ", "-name");
            if (m >= 1)
                buttons.emplace_back(m, Tos::Trim(lines[i].substr(eq + 1)));
        }
        std::stable_sort(buttons.begin(), buttons.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The names lead: a command without a name makes no shortcut, and neither does a name
        // whose command is missing or gives an empty path.
        for (const auto& [m, caption] : buttons) {
            const auto [found, stored] = valueOf("button " + std::to_string(m) + "-command");
            const std::string path = found ? storedPath(ini, stored) : std::string();
            if (!path.empty())
                list.add(buttonLine(caption, path));
        }
    }
    return list.count() > 0;
}

} // namespace qv
