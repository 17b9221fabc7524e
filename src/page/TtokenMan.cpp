/*
 * Replaces names written between "<" and ">" by values looked up first in the project's lines,
 * then in the user's own lines, then among the built-ins. The user's lines are read from the token
 * file at construction and written back at destruction if changed is set. The inherited key
 * carries data both ways: doDetoken rewrites the sender's key, and a location handler answers
 * through this object's key.
 */
#include "page/TtokenMan.h"

#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_date.h"
#include "page/TRtfRender.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"

#include <cmath>
#include <cstdio>

namespace qv {

TtokenMan* tokenman = nullptr;

namespace {

// A value that is not finite gives an empty text; otherwise it is rounded, so 400000.6 gives
// "400001".
std::string wholeNumber(double v) {
    if (!std::isfinite(v))
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

} // namespace

TtokenMan::TtokenMan(const std::string& file, bool uk) : fileName(file), ukServices(uk) {
    std::string longDate, shortDate;
    if (dateman) {
        const double now = dateman->DateTimeFromJulian(dateman->NowJD());
        longDate = dateman->LongDateStrDT(now);
        shortDate = dateman->shortDateStrDT(now);
    }
    // These values are fallbacks: builtIn prefers the project fields and the view where it has
    // them. The dates are worked out once, here, and builtIn returns them as stored.
    const std::pair<const char*, std::string> builtIns[] = {
        {"project title", "unnamed"}, {"project file", ""},
        {"project file short", ""},   {"notes", ""},
        {"scale", "10000"},           {"centre x", "100000"},
        {"centre y", "100000"},       {"long date", longDate},
        {"short date", shortDate},    {"projection", "unknown"},
        {"gazetteer location", ""}};
    for (const auto& [name, value] : builtIns)
        Tos::addListID(fixed, std::string(name) + "=" + value, idBuiltIn);
    // Without these entries builtIn treats the names as unknown, so "OS6" gives "os6" even when a
    // view is set.
    if (ukServices)
        for (const char* name : {"OS6", "OS8", "OS10"})
            Tos::addListID(fixed, std::string(name) + "=", idBuiltIn);

    if (fileName.empty())
        return;
    int error = 0;
    const std::optional<std::string> bytes = plat::readWholeFile(fileName, error);
    if (!bytes) {
        // A missing file is normal: the list starts empty and a later save creates the file. After
        // other errors the flag makes saveSystemTokens refuse, which keeps the existing contents
        // from being replaced by an empty list.
        if (!plat::isMissingFileError(error)) {
            unreadable = true;
            log("cannot read " + fileName + ": the token file is left as it is");
        }
        return;
    }
    std::string text = plat::decode8bit(*bytes);
    // Left in place, the mark would become part of the first token's name, which would then never
    // match.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    plat::TStringList lines;
    lines.setText(text);
    for (int i = 0; i < lines.count(); ++i)
        if (!lines[i].empty())
            list.add(lines[i]);
}

// No method here sets changed, so code that edits list must do it. The result is dropped because
// nobody can receive it here; saveSystemTokens has logged a failure.
TtokenMan::~TtokenMan() {
    if (changed && !fileName.empty())
        (void)saveSystemTokens();
}

bool TtokenMan::saveSystemTokens() {
    if (unreadable) {
        log("not saved: " + fileName + " could not be read");
        return false;
    }
    std::string error;
    if (!plat::writeFileAtomic(fileName, plat::encode8bit(list.text("\r\n")), &error)) {
        log("cannot save " + fileName + ": " + error);
        return false;
    }
    // Cleared only after a successful write, so a failed save is tried again by the destructor.
    changed = false;
    return true;
}

std::string TtokenMan::nameOf(const std::string& line) {
    return line.substr(0, line.find('='));
}

// Splits at the first "=", so a value may contain more of them: "a=b=c" has the value "b=c".
std::string TtokenMan::valueOf(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// The first match wins when a name occurs twice. Only ASCII letters are folded and spaces count,
// so "area " and "area" are different names.
int TtokenMan::indexOfToken(const plat::TStringList& lines, const std::string& name) {
    const std::string lower = plat::asciiLower(name);
    for (int i = 0; i < lines.count(); ++i)
        if (plat::asciiLower(nameOf(lines[i])) == lower)
            return i;
    return -1;
}

// The whole line is replaced, so the name takes the spelling used in from. If from repeats a name,
// its last line wins.
void TtokenMan::mergeTokens(plat::TStringList& into, const plat::TStringList& from) {
    for (int i = 0; i < from.count(); ++i) {
        const int at = indexOfToken(into, nameOf(from[i]));
        if (at >= 0)
            into.setString(at, from[i]);
        else
            into.add(from[i]);
    }
}

// An "=" would end the name early in its line, "<" or ">" would break the placeholder, and a line
// break would split the token in the file.
bool TtokenMan::validName(const std::string& name) {
    return name.find_first_of("=<>\r\n") == std::string::npos;
}

bool TtokenMan::validValue(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos;
}

bool TtokenMan::tokenExists(const std::string& name) const {
    return indexOfToken(projectList(), name) >= 0 || indexOfToken(list, name) >= 0 ||
           indexOfToken(fixed, name) >= 0;
}

std::string TtokenMan::getToken(const std::string& name) {
    std::string value;
    getToken(name, value);
    return value;
}

// The order of the tests sets the precedence: a project token named "scale" hides both a system
// token of that name and the built-in. Names starting with "data:" are caught first, so no stored
// token can answer for them.
void TtokenMan::getToken(const std::string& name, std::string& value) {
    log("tokens " + name);
    const std::string lower = plat::asciiLower(name);
    int i = -1;
    if (lower.rfind("data:", 0) == 0) {
        // A column value of the current map object: the layers' click commands answer these
        // before they get here; on a page there is no current object, so the text is empty.
        value.clear();
    } else if ((i = indexOfToken(projectList(), name)) >= 0) {
        value = valueOf(projectList()[i]);
    } else if ((i = indexOfToken(list, name)) >= 0) {
        value = valueOf(list[i]);
    } else {
        value = builtIn(lower);
    }
    log("end tokens " + name);
}

// Expects the name already in lower case, as its comparisons are exact. The project names and the
// location are answered before the lookup in fixed; "project name" has no entry there.
std::string TtokenMan::builtIn(const std::string& lower) {
    if (lower == "project name" || lower == "project title")
        return projectName;
    if (lower == "project file")
        return projectFile;
    if (lower == "project file short") {
        const std::size_t slash = projectFile.find_last_of("/\\");
        return slash == std::string::npos ? projectFile : projectFile.substr(slash + 1);
    }
    if (lower == "notes")
        return projectNotes;
    if (lower == "gazetteer location") {
        // Emptied first so that an earlier text is not returned when there is no handler or it
        // writes nothing.
        key.clear();
        if (onNeedLocation)
            onNeedLocation(this);
        return key;
    }
    const int i = indexOfToken(fixed, lower);
    if (i < 0)
        return lower;
    // With no view the stored value is returned, for example "10000" for the scale.
    if (view) {
        const double cx = view->centrex, cy = view->centrey;
        if (lower == "scale")
            return units ? units->scalestr(view->scale()) : wholeNumber(view->scale());
        if (lower == "centre x")
            return wholeNumber(cx);
        if (lower == "centre y")
            return wholeNumber(cy);
        if (lower == "projection")
            return view->projection;
        if (lower == "os6")
            return Tunits::OrdnanceSurveyStr(cx, cy, 81);
        if (lower == "os8")
            return Tunits::OrdnanceSurveyStr(cx, cy, 82);
        if (lower == "os10")
            return Tunits::OrdnanceSurveyStr(cx, cy, 83);
    }
    return valueOf(fixed[i]);
}

std::string TtokenMan::detoken(const std::string& text) {
    return replaceTokens(text, [this](const std::string& name) {
        std::string value;
        getToken(name, value);
        return value;
    });
}

// Makes one pass and does not scan the resolved values again, so a value containing "<x>" stays as
// it is. A "<" inside an open token discards the name read so far and writes one "<": "<ab<c>"
// gives "<c>". Going byte by byte suits UTF-8, where these two characters never occur inside a
// longer sequence.
std::string
TtokenMan::replaceTokens(const std::string& text,
                         const std::function<std::string(const std::string&)>& resolve) {
    std::string result, name;
    bool open = false;
    for (const char ch : text) {
        if (ch == '<') {
            name.clear();
            if (open) {
                result += '<';
                open = false;
            } else {
                open = true;
            }
        } else if (ch == '>') {
            if (open) {
                result += resolve(name);
                open = false;
            } else {
                result += '>';
            }
        } else if (open) {
            name += ch;
        } else {
            result += ch;
        }
    }
    return result;
}

// Backslash and braces are control characters in rich text, so "a{b}" becomes "a\{b\}" to show
// literally. A null sender or one of another type gets the value unchanged.
std::string TtokenMan::valueFor(const TObject* sender, const std::string& value) {
    const auto* rich = dynamic_cast<const TRtfRender*>(sender);
    if (!rich || !rich->richSource)
        return value;
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        if (ch == '\\' || ch == '{' || ch == '}')
            out += '\\';
        out += ch;
    }
    return out;
}

void TtokenMan::doDetoken(TObject* sender) {
    auto* ob = dynamic_cast<TqvObject*>(sender);
    if (!ob)
        return;
    log("detoken " + ob->key);
    // The sender may be this manager; the text is copied before getToken uses key.
    const std::string text = ob->key;
    // Assigned only once the whole text is built, so if the sender is this manager, whatever a
    // location request left in key is overwritten by the result.
    ob->key = replaceTokens(text, [this, sender](const std::string& name) {
        std::string value;
        getToken(name, value);
        return valueFor(sender, value);
    });
    log("end detoken " + ob->key);
}

// Lists the groups in lookup order, so the first of several lines with one name is the one
// getToken uses. The result is the shared flist, which the next call of getAll or getSys refills.
plat::TStringList& TtokenMan::getAll() {
    flist.clear();
    const plat::TStringList& project = projectList();
    for (int i = 0; i < project.count(); ++i)
        Tos::addListID(flist, project[i], idProject);
    for (int i = 0; i < list.count(); ++i)
        Tos::addListID(flist, list[i], idCustom);
    for (int i = 0; i < fixed.count(); ++i)
        Tos::addListID(flist, fixed[i], idBuiltIn);
    return flist;
}

plat::TStringList& TtokenMan::getSys() {
    flist.clear();
    for (int i = 0; i < list.count(); ++i)
        Tos::addListID(flist, list[i], idCustom);
    for (int i = 0; i < fixed.count(); ++i)
        Tos::addListID(flist, fixed[i], idBuiltIn);
    return flist;
}

// Appends to lines without clearing it. Names come wrapped in brackets, ready for replaceTokens,
// and "project name" is the one built-in offered.
void TtokenMan::addQueryTokens(plat::TStringList& lines) const {
    lines.add("<project name>");
    const plat::TStringList& project = projectList();
    for (int i = 0; i < project.count(); ++i)
        lines.add("<" + nameOf(project[i]) + ">");
    for (int i = 0; i < list.count(); ++i)
        lines.add("<" + nameOf(list[i]) + ">");
}

} // namespace qv
