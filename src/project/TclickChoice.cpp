/*
 * Decides what a click on an object does and carries it out: view a document, go to a web address,
 * launch a program or open a project. LoadFromIni and SaveToIni keep the choice in a section of
 * settings. On a click, getCommand expands commandLine through docheckFormat, which swaps each
 * token in angle brackets for a value from TokenValue, or for kPerObject takes the command from
 * the object's own data or link list. The resulting string goes to execute, where an empty one
 * means there is nothing to do. option steers every one of these steps, so it has to be set before
 * them.
 */
#include "project/TclickChoice.h"

#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"

#include <cstdint>

namespace qv {
namespace {

// The length test comes first, so a text shorter than the prefix is refused without being
// compared.
bool startsWithText(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && plat::sameTextAscii(s.substr(0, prefix.size()), prefix);
}

bool fileExists(const std::string& name) {
    return !name.empty() && os && os->FileExists(name);
}

// A command's program: the text between a leading double quote and the next one, else the text
// up to the first blank; `rest` is what follows (its leading blanks dropped).
std::string programOf(const std::string& command, std::string& rest) {
    std::size_t end = 0;
    std::string program;
    if (!command.empty() && command[0] == '"') {
        const std::size_t close = command.find('"', 1);
        // A missing closing quote is tolerated: the program is then everything after the opening
        // quote, and rest is empty. With both quotes, "my tool" -x 5 gives the program my tool and
        // the rest -x 5.
        program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        end = close == std::string::npos ? command.size() : close + 1;
    } else {
        // Without quotes the first blank ends the program, so a path containing blanks must be
        // quoted.
        end = command.find(' ');
        if (end == std::string::npos)
            end = command.size();
        program = command.substr(0, end);
    }
    rest = command.substr(end);
    const std::size_t first = rest.find_first_not_of(' ');
    rest = first == std::string::npos ? std::string() : rest.substr(first);
    return program;
}

// A command beginning with a double quote cut to the quoted text; `parameters` the rest.
std::string unquoted(const std::string& command, std::string& parameters) {
    parameters.clear();
    // Unlike programOf, an unquoted command is returned whole, blanks included, because here the
    // blanks may belong to a file name.
    if (command.empty() || command[0] != '"')
        return command;
    return programOf(command, parameters);
}

// Appends to links without clearing it. The split is at the first equals sign, so a target may
// contain more of them: link-7=plan.pdf becomes 7=plan.pdf. Lines without an equals sign or
// without the link- prefix are passed over.
void readLinkLines(const std::string& group, const TQVini& ini, plat::TStringList& links) {
    plat::TStringList lines;
    ini.ReadSectionWithValues(group, lines);
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string k = line.substr(0, eq);
        if (startsWithText(k, "link-"))
            links.add(k.substr(5) + "=" + line.substr(eq + 1));
    }
}

} // namespace

TclickChoice::TclickChoice() = default;
TclickChoice::~TclickChoice() = default;

std::string TclickChoice::tokenOf(const std::string& name) const {
    return tokens ? tokens->getToken(name) : std::string();
}

// Settles which names may stand between angle brackets. The two root names are built in only for
// documents and programs; with other options they must be known as a column or a token.
bool TclickChoice::validToken(const std::string& token) const {
    if ((option == kDocument || option == kProgram) && (token == "root" || token == "root parent"))
        return true;
    // The prefix settles the matter: a name after "data:" is looked up only among the layer's data
    // columns and does not fall through to the tests below.
    if (startsWithText(token, "data:"))
        return layer && layer->hasDataColumn(token.substr(5));
    if (token == "qv_id" || token == "qv_caption" || token == "qv_stylenum")
        return true;
    if (layer && layer->hasColumn(token))
        return true;
    return tokens && tokens->tokenExists(token);
}

Tgob* TclickChoice::hitObject(const ThitList& hits, int32_t i) {
    if (i < 0 || i >= hits.count())
        return nullptr;
    const Thitrec& h = hits.item(i);
    if (h.tag == 0)
        return nullptr;
    // Hit tests of a collection record its address in the tag and the object's slot in index.
    auto* collection = reinterpret_cast<TgobArray*>(h.tag);
    // The collection may have fewer objects than when the hit was recorded, so the slot is checked
    // again.
    if (h.index < 0 || h.index >= collection->count())
        return nullptr;
    return collection->item(h.index);
}

// With an object, gives that object's value; without one, joins the values of the collection with
// commas, or those of the hits if the collection is null or empty. The joining calls this method
// again for each object.
std::string TclickChoice::TokenValue(Tgob* ob, TgobArray* collection, const std::string& token,
                                     ThitList* hits) const {
    if (!ob) {
        std::string joined;
        // A flag is used rather than a test for empty text, since the first value may itself be
        // empty: an empty value followed by 7 must give ",7" to keep the positions.
        bool first = true;
        auto addOne = [&](Tgob* o) {
            if (!first)
                joined += ",";
            first = false;
            joined += TokenValue(o, nullptr, token, nullptr);
        };
        if (collection && collection->count() > 0) {
            for (int32_t i = 0; i < collection->count(); ++i)
                if (Tgob* o = collection->item(i))
                    addOne(o);
        } else if (hits && hits->count() > 0) {
            for (int32_t i = 0; i < hits->count(); ++i)
                if (Tgob* o = hitObject(*hits, i))
                    addOne(o);
        }
        return joined;
    }
    if (startsWithText(token, "data:")) {
        const std::string column = token.substr(5);
        return layer && layer->hasDataColumn(column) ? layer->dataValue(*ob, column)
                                                     : std::string();
    }
    std::string value;
    if (token == "qv_id")
        value = ob->getid();
    else if (token == "qv_caption")
        value = ob->caption();
    else if (token == "qv_stylenum")
        value = std::to_string(ob->styleNumber);
    else if (layer && layer->hasColumn(token))
        value = ob->getdata(token);
    // An empty value from the object falls back to the general token of the same name. Data
    // columns have returned above and get no such fallback.
    if (value.empty())
        value = tokenOf(token);
    return value;
}

// Expands the format in one pass, then judges the outcome by option. The result is filled even
// when false is returned, so callers must look at the return value before using it.
bool TclickChoice::docheckFormat(const std::string& format, Tgob* ob, std::string& result,
                                 ThitList* hits, TgobArray* collection) const {
    result.clear();
    if (format.empty())
        return false;
    bool open = false;
    bool hasTokens = false;
    bool valid = true;
    std::string name;
    for (const char ch : format) {
        if (ch == '<') {
            open = true;
            hasTokens = true;
            // A second opening bracket inside a token starts the name afresh, while a closing
            // bracket outside a token is kept as plain text.
            name.clear();
        } else if (ch == '>' && open) {
            open = false;
            if (!validToken(name)) {
                valid = false;
                break;
            }
            // The root names are replaced even when no object is given, so a format that uses them
            // can be tried before any click.
            if (name == "root")
                result += root;
            else if (name == "root parent")
                result += rootparent;
            else if (ob || collection || hits)
                result += TokenValue(ob, collection, name, hits);
            else
                result += name;
        } else if (open) {
            name += ch;
        } else {
            result += ch;
        }
    }
    if (!valid)
        return false;
    // checkFormat has no object to take values from, so token names stand in for them and looking
    // for the file would be pointless. "<qv_id>.pdf" expands to "qv_id.pdf" and is accepted once
    // its token is known to be valid.
    if (!ob && !collection && hasTokens)
        return true;
    std::string rest;
    switch (option) {
    case kDocument:
        return fileExists(result);
    case kWeb:
        if (!startsWithText(result, "http"))
            result = "http://" + result;
        return true;
    case kProgram:
        // Only the program part must exist; its parameters are not checked.
        return fileExists(programOf(result, rest));
    case kProject:
        if (!result.empty() && result[0] == '"')
            return fileExists(programOf(result, rest));
        return fileExists(result);
    default:
        // kAttributes and kPerObject have no format to expand, so the getCommand overloads that
        // rely on this method return an empty string for them when this point is reached.
        return false;
    }
}

bool TclickChoice::checkFormat(const std::string& format) const {
    std::string result;
    return docheckFormat(format, nullptr, result, nullptr, nullptr);
}

std::string TclickChoice::getCommand(Tgob& ob) const {
    if (option == kPerObject) {
        if (!v4field.empty())
            return ob.getdata(v4field);
        if (v4Links) {
            for (int i = 0; i < v4Links->count(); ++i)
                if (plat::sameTextAscii(v4Links->names(i), ob.getid())) {
                    const std::string& line = (*v4Links)[i];
                    return line.substr(line.find('=') + 1);
                }
        }
        return {};
    }
    std::string result;
    return docheckFormat(commandLine, &ob, result, nullptr, nullptr) ? result : std::string();
}

std::string TclickChoice::getCommand(TgobArray& collection) const {
    std::string result;
    return docheckFormat(commandLine, nullptr, result, nullptr, &collection) ? result
                                                                             : std::string();
}

std::string TclickChoice::getCommand(ThitList& hits) const {
    std::string result;
    return docheckFormat(commandLine, nullptr, result, &hits, nullptr) ? result : std::string();
}

void TclickChoice::openProject(const std::string& file) {
    // key and pendingCommand are set before the early return and before the delayed call, so they
    // are in place when the handler runs and are recorded even if there is no handler.
    key = file;
    pendingCommand = "\"" + file + "\"";
    if (!onOpenProject || !os)
        return;
    // The project is opened from the message loop once the click's own handling has ended;
    // without a loop there is nothing to open it into.
    if (plat::ui::hasApplication())
        os->delay(50, onOpenProject, this);
    else
        log("project " + file + " not opened: no application");
}

void TclickChoice::execute(const std::string& command) {
    if (!os)
        return;
    std::string cmd = os->detoken(root, command);
    log("command " + cmd);
    // Tested after detoken, because the replacement decides the final text.
    if (cmd.empty())
        return;
    // Programs leave early because their command splits at the first blank even without quotes,
    // whereas the file commands below keep an unquoted name whole.
    if (option == kProgram) {
        std::string parameters;
        const std::string program = programOf(cmd, parameters);
        os->Launch(program, parameters, false);
        return;
    }
    std::string parameters;
    std::string file = unquoted(cmd, parameters);
    const int32_t type = os->getFileType(file);
    const bool web = startsWithText(file, "http:") || startsWithText(file, "https:") || type == 10;
    // A linked document or project that moved with the project's folder is found there.
    if ((option == kDocument || option == kProject || option == kPerObject) && !web &&
        !root.empty() && !os->FileExists(file)) {
        const std::string moved = root + os->ExtractFileName(file);
        if (os->FileExists(moved))
            file = moved;
    }
    switch (option) {
    case kDocument:
        (void)os->ViewFile(file, parameters);
        break;
    case kWeb:
        os->gotoWeb(file);
        break;
    case kProject:
        openProject(file);
        break;
    case kPerObject:
        // A per-object command carries no kind of its own, so the address or the file type decides
        // here. The web test comes first and thus wins over the type numbers below.
        if (web)
            os->gotoWeb(file);
        else if (type == 17)
            openProject(file);
        else if (type == 47)
            log("not started: " + file + ": a program named by object data is never run");
        else
            (void)os->ViewFile(file, parameters);
        break;
    default:
        break;
    }
}

void TclickChoice::execute(ThitList& hits) {
    execute(getCommand(hits));
}

// Understands two forms of the settings. If the section has "on click", that form is used alone
// and the "click ..." keys are not read. Links and field are reset first so that nothing from an
// earlier load remains.
void TclickChoice::LoadFromIni(const std::string& group, const TQVini& ini) {
    v4Links.reset();
    v4field.clear();
    root = ini.detoken("<root>");
    rootparent = ini.detoken("<root parent>");
    if (ini.valueExists(group, "on click")) {
        option = kPerObject;
        commandLine.clear();
        allowMultiple = false;
        const std::string value = ini.readString(group, "on click", "");
        if (plat::sameTextAscii(value, "internal"))
            option = kAttributes;
        if (startsWithText(value, "file:")) {
            const std::string source = value.substr(5);
            const std::string linkSection = "links:" + ini.readString(group, "name", "") + ":qv_id";
            // The text after "file:" is tried in order: the word document means link- lines in
            // this same section, then a separate links section for this name is looked for, and
            // only then is the text taken as a column name.
            if (plat::sameTextAscii(source, "document")) {
                v4Links = std::make_unique<plat::TStringList>();
                readLinkLines(group, ini, *v4Links);
            } else if (ini.sectionExists(linkSection)) {
                v4Links = std::make_unique<plat::TStringList>();
                ini.ReadSectionWithValues(linkSection, *v4Links);
            } else {
                v4field = source;
            }
        }
        return;
    }
    const std::string choice = ini.readString(group, "click option", "attributes");
    if (plat::sameTextAscii(choice, "document"))
        option = kDocument;
    else if (plat::sameTextAscii(choice, "web"))
        option = kWeb;
    else if (plat::sameTextAscii(choice, "exe"))
        option = kProgram;
    else if (plat::sameTextAscii(choice, "project"))
        option = kProject;
    else if (startsWithText(choice, "file:")) {
        option = kPerObject;
        v4field = choice.substr(5);
    } else
        option = kAttributes;
    commandLine = ini.readString(group, "click command line", "");
    // Anything but "no" allows multiple objects, including a missing key; SaveToIni relies on this
    // and writes the key only for "no".
    allowMultiple = !plat::sameTextAscii(ini.readString(group, "click multiple", "yes"), "no");
    // In version 3 projects this older key overrides the option read above.
    if (projectVersion == 3 &&
        plat::sameTextAscii(ini.readString(group, "on hit", ""), "document")) {
        option = kPerObject;
        v4Links = std::make_unique<plat::TStringList>();
        readLinkLines(group, ini, *v4Links);
    }
}

void TclickChoice::SaveToIni(const std::string& group, TQVini& ini) const {
    // The keys of an earlier choice go first, so that an older form left in the section cannot
    // win over what is written now.
    for (const char* k : {"click option", "on click", "click command line", "click multiple"})
        ini.EraseValue(group, k);
    plat::TStringList keys;
    ini.ReadSection(group, keys);
    // The loop runs over a copy of the key names, so erasing from the section does not disturb the
    // indexes.
    for (int i = 0; i < keys.count(); ++i)
        if (startsWithText(keys[i], "link-"))
            ini.EraseValue(group, keys[i]);

    // Indexed by option, so the order must match the option values. "attributes" is never written,
    // since LoadFromIni assumes it when the key is missing.
    static const char* const kNames[] = {"attributes", "document", "web", "exe", "project"};
    if (option >= kDocument && option <= kProject)
        ini.writestring(group, "click option", kNames[option]);
    if (option == kPerObject) {
        // Links go before the field, and both are stored as "on click", the form LoadFromIni reads
        // first. Links that came from a separate section are written here as link- lines.
        if (v4Links && v4Links->count() > 0) {
            ini.writestring(group, "on click", "file:document");
            for (int i = 0; i < v4Links->count(); ++i) {
                const std::string& line = (*v4Links)[i];
                const std::size_t eq = line.find('=');
                if (eq != std::string::npos)
                    ini.writestring(group, "link-" + line.substr(0, eq), line.substr(eq + 1));
            }
        } else {
            ini.writestring(group, "on click", "file:" + v4field);
        }
    }
    if (option != kAttributes)
        ini.writestring(group, "click command line", commandLine);
    if (!allowMultiple)
        ini.writestring(group, "click multiple", "no");
}

void TclickChoice::assign(const TclickChoice& source) {
    option = source.option;
    root = source.root;
    rootparent = source.rootparent;
    commandLine = source.commandLine;
    allowMultiple = source.allowMultiple;
}

} // namespace qv
