/*
 * Turns text commands, written as lines of name, "=" and value, into a filled TmacroRec and a
 * verdict on whether the command has the arguments it needs. doMacro is the centre: it clears the
 * state, looks the command up in a table, passes each line to applyArgument or applyObjectKey,
 * then lets validparams judge the result. Scripts reach it through RunScriptFile, which reads and
 * decodes a file, and RunScript, which admits one run at a time and has doScript cut the lines
 * into groups. Parses of one Tmacro share its record, its raw lines and its valid flags, so each
 * parse overwrites the one before. Batch text is only split into lines and groups here, without
 * being parsed.
 */
#include "navigation/Tmacro.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

// Starts out null. The parser below fills the record owned by each Tmacro and does not touch this
// one.
TmacroRec* macrorec = nullptr;

namespace {

// The table is searched from the top in both directions, by name and by code, so a repeated name
// or code would give its first entry. Names must be in lower case, because doMacro lowers the
// command text before it looks it up.
struct TcommandName {
    const char* name;
    int32_t code;
};

// Every command name of the language. Names after "modify style" are recognised but nothing
// carries them out.
constexpr TcommandName kCommands[] = {
    {"goto", 1},
    {"zoom relative", 3},
    {"pan right", 4},
    {"pan up", 5},
    {"redraw", 11},
    {"refresh", 12},
    {"add marker", 20},
    {"amend marker", 21},
    {"delete marker", 22},
    {"save markers", 24},
    {"show markers", 25},
    {"hide markers", 26},
    {"markers to line", 27},
    {"markers to polygon", 28},
    {"load markers", 29},
    {"move layer up", 40},
    {"move layer down", 41},
    {"hide layer", 42},
    {"show layer", 43},
    {"remove layer", 44},
    {"add layer", 45},
    {"modify layer", 46},
    {"move layer to live layer", 47},
    {"append layer to live layer", 48},
    {"load live layer", 50},
    {"save live layer", 51},
    {"clear live layer", 52},
    {"add object", 53},
    {"modify object", 54},
    {"delete object", 55},
    {"select", 61},
    {"load project", 62},
    {"save project", 63},
    {"save screen", 100},
    {"print", 101},
    {"load template", 102},
    {"new project", 180},
    {"exit", 199},
    {"modify style", 286},
    {"goto id", 113},
    {"goto location", 114},
    {"zoom", 111},
    {"track", 110},
    {"gps", 109},
    {"restore", 112},
    {"clear results", 115},
    {"add vertex", 116},
    {"tool", 60},
    {"reenter map", 117},
    {"media", 118},
    {"action script", 120},
    {"layer set up", 121},
    {"edit styles", 122},
    {"edit database", 123},
    {"web site", 124},
    {"launch program", 125},
    {"bring to front", 126},
    {"convert file", 290},
    {"get calibration", 291},
    {"rename project", 183},
    {"rename layer", 136},
    {"toggle layer", 138},
    {"goto map", 140},
    {"delete map", 141},
    {"new map", 142},
    {"rename map", 143},
    {"import attributes", 280},
    {"export attributes", 281},
    {"inherit attributes", 282},
    {"add attribute", 283},
    {"delete attribute", 284},
    {"set attribute", 285},
    {"add location", 155},
    {"delete location", 156},
    {"open styles", 190},
    {"close styles", 191},
    {"edit style", 192},
    {"show note", 149},
    {"draw to bitmap", 163},
};

std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so each byte passes through
    // unsigned char first.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A line cut at its first "=": the name trimmed and without quotes, the value trimmed.
std::pair<std::string, std::string> split(const std::string& line) {
    std::string rest = line;
    std::string name = Tos::GetnextEx(rest, '=');
    // Without an "=" the whole line is the name, so the value is made empty whatever the cut left
    // in rest.
    if (line.find('=') == std::string::npos)
        rest.clear();
    return {name, Tos::Trim(rest)};
}

// A number with a point as decimal separator; text that does not read, or reads as an infinite
// value, leaves the field as it was and answers false.
bool readFinite(const std::string& text, double& field) {
    // The number is read into a local first, so that a failed or infinite read cannot reach the
    // field.
    double v = 0;
    if (!Tos::StrToDoubleUK(text, v) || !std::isfinite(v))
        return false;
    field = v;
    return true;
}

// Points "x,y x,y ..." with a point as decimal separator; a pair that does not read is skipped.
Txyvalues readPoints(const std::string& value) {
    Txyvalues points;
    std::size_t i = 0;
    while (i < value.size()) {
        // Runs of spaces count as one separator. For "1,2  3,4" the first pair ends at index 3,
        // this loop then moves from 3 to 5, and the second pair is "3,4". A space inside a pair
        // would cut it in two.
        while (i < value.size() && value[i] == ' ')
            ++i;
        std::size_t end = value.find(' ', i);
        if (end == std::string::npos)
            end = value.size();
        const std::string pair = value.substr(i, end - i);
        i = end;
        const auto comma = pair.find(',');
        // This also catches the empty piece left by trailing spaces.
        if (comma == std::string::npos)
            continue;
        double x = 0;
        double y = 0;
        if (readFinite(pair.substr(0, comma), x) && readFinite(pair.substr(comma + 1), y))
            points.push_back({x, y});
    }
    return points;
}

// Image sizes that an output may be asked for: no side below 0 and at most 2^28 pixels in all
// (a side left at 0 takes its default and counts as one here).
bool imageSizeOk(int32_t width, int32_t height) {
    if (width < 0 || height < 0)
        return false;
    // The product is taken in 64 bits, since two large 32-bit sides would overflow. 16384 by 16384
    // is exactly 2^28 and passes; 16385 by 16384 does not.
    const int64_t pixels = int64_t{std::max(width, 1)} * std::max(height, 1);
    return pixels <= (int64_t{1} << 28);
}

bool fileExists(const std::string& name) {
    if (name.empty())
        return false;
    // os may be null, in which case the platform calls answer instead and a folder does not count
    // as a file.
    return os ? os->FileExists(name) : plat::pathExists(name) && !plat::isDirectory(name);
}

} // namespace

// The values must stay equal to the initialisers in the class. The record is reused for each
// parse, so a field forgotten here would carry an argument of one command into the next.
void TmacroRec::clear() {
    command = -1;
    ob = nullptr;
    gotomode = 0;
    files.clear();
    opacity = 100;
    colour = 0;
    obType = 0;
    width = height = 0;
    x = y = lat = Long = 0;
    scale = minscale = 0;
    factor = 1.0;
    pan = dropin = 0;
    dropout = 1000000000;
    radius = ppmm = 0;
    name.clear();
    dir.clear();
    layername.clear();
    filename.clear();
    datastr.clear();
    maskfile.clear();
    styleStr.clear();
    criteria.clear();
    target.clear();
    maskOutside = 100;
    maskInsideGrey = maskOutsideGrey = onlySelected = false;
    visible = true;
    append = donotredraw = false;
    xy.clear();
}

// The other methods dereference mr without a check, so it is made here and must not be reset to
// null later.
Tmacro::Tmacro() : mr(std::make_unique<TmacroRec>()) {}

Tmacro::~Tmacro() = default;

// Expects lower case; the comparison is exact and a linear search.
int32_t Tmacro::getMacroCommand(const std::string& name) {
    for (const TcommandName& c : kCommands)
        if (name == c.name)
            return c.code;
    return -1;
}

std::string Tmacro::getMacroName(int32_t code) {
    for (const TcommandName& c : kCommands)
        if (c.code == code)
            return c.name;
    return {};
}

// Clears the flags together with the record, because validparams reads both and a flag left over
// would vouch for a number of an earlier command.
void Tmacro::clear() {
    commandStr.clear();
    raw.clear();
    mr->clear();
    validx = validy = validfactor = validpan = false;
}

// Stores one argument in the record. Keys are compared exactly, in lower case, and a key without a
// branch is ignored. In the one-line form the command name itself arrives as the key, which is why
// "goto" and "goto map" have branches here. Some fields serve several keys, such as target for
// "target", "printer" and "new name", so the last of these lines in a group wins.
void Tmacro::applyArgument(const std::string& argKey, const std::string& value) {
    TmacroRec& r = *mr;
    auto number = [&](double& field) { return readFinite(value, field); };
    if (argKey == "goto") {
        // The two numbers of a goto are written in the user's own number format.
        std::string rest = value;
        // getnext takes the first field off rest, so what remains is the second number.
        const std::string first = Tos::getnext(rest);
        auto userNumber = [](const std::string& text, double& field) {
            // Without os there is no user format to ask for, and a point is taken as the decimal
            // separator.
            double v = 0;
            const bool read = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
            if (!read || !std::isfinite(v))
                return false;
            field = v;
            return true;
        };
        validx = userNumber(first, r.x);
        validy = userNumber(rest, r.y);
    } else if (argKey == "goto map" || argKey == "name" || argKey == "table" ||
               argKey == "caption") {
        r.name = value;
    } else if (argKey == "x") {
        // "x" and "long" share validx, as "y" and "lat" share validy, though they fill different
        // fields. The flags therefore tell that a position was given, not in which pair of fields
        // it stands.
        validx = number(r.x);
    } else if (argKey == "y") {
        validy = number(r.y);
    } else if (argKey == "long") {
        validx = number(r.Long);
    } else if (argKey == "lat") {
        validy = number(r.lat);
    } else if (argKey == "scale") {
        number(r.scale);
    } else if (argKey == "min scale" || argKey == "margin") {
        number(r.minscale);
    } else if (argKey == "drop in") {
        number(r.dropin);
    } else if (argKey == "drop out") {
        number(r.dropout);
    } else if (argKey == "factor") {
        // A factor must be above zero to count. When the text does not read, factor keeps the 1.0
        // from clear and the flag stays false, so the default cannot pass for a given value.
        validfactor = number(r.factor) && r.factor > 0;
    } else if (argKey == "dpi") {
        double dpi = 0;
        if (number(dpi))
            r.ppmm = dpi / 25.4;
    } else if (argKey == "pan") {
        validpan = number(r.pan);
    } else if (argKey == "width") {
        r.width = Tos::StrToInt(value);
    } else if (argKey == "height") {
        r.height = Tos::StrToInt(value);
    } else if (argKey == "filename" || argKey == "source") {
        r.filename = value;
    } else if (argKey == "target" || argKey == "printer" || argKey == "new name") {
        r.target = value;
    } else if (argKey == "criteria") {
        r.criteria = value;
    } else if (argKey.rfind("file ", 0) == 0) {
        // Only the prefix "file " with its space matters; the values are kept in the order of the
        // lines, whatever follows the prefix.
        r.files.push_back(value);
    } else if (argKey == "layer") {
        r.layername = value;
    } else if (argKey == "data" || argKey == "external data" || argKey == "attributes") {
        r.datastr = value;
    } else if (argKey == "hidden") {
        // The key is the reverse of the field: exactly "yes" makes visible false, and any other
        // value makes it true.
        r.visible = value != "yes";
    } else if (argKey == "append") {
        r.append = value == "yes";
    } else if (argKey == "directory") {
        // Scripts written elsewhere may separate folders with backslashes.
        r.dir = value;
        std::replace(r.dir.begin(), r.dir.end(), '\\', '/');
        if (!r.dir.empty() && r.dir.back() != '/')
            r.dir += '/';
    } else if (argKey == "opacity") {
        r.opacity = Tos::StrToInt(value);
    } else if (argKey == "mask file") {
        // A name with no file behind it is dropped without failing the command, so maskfile keeps
        // its earlier value, which is empty after clear.
        if (fileExists(value))
            r.maskfile = value;
    } else if (argKey == "mask inside grey") {
        r.maskInsideGrey = value == "yes";
    } else if (argKey == "mask outside grey") {
        r.maskOutsideGrey = value == "yes";
    } else if (argKey == "mask outside") {
        r.maskOutside = Tos::StrToInt(value);
    } else if (argKey == "colour") {
        r.colour = r_colour::colourFromName(value);
    } else if (argKey == "styles") {
        r.styleStr = value;
    } else if (argKey == "only selected") {
        r.onlySelected = value == "yes";
    } else if (argKey == "radius" || argKey == "range") {
        number(r.radius);
    } else if (argKey == "xy") {
        // The first ring is the outline. Further "xy" lines add to that same ring even after a
        // hole, so a long outline can be spread over several lines.
        if (r.xy.empty())
            r.xy.emplace_back();
        const Txyvalues points = readPoints(value);
        r.xy.front().insert(r.xy.front().end(), points.begin(), points.end());
    } else if (argKey == "hole") {
        // Each hole becomes a ring of its own after the outline. A hole that comes before the
        // first "xy" line is dropped, since it would otherwise take the place of the outline.
        if (!r.xy.empty())
            r.xy.push_back(readPoints(value));
    }
}

// Used for "add object" and "modify object", whose lines are mostly attributes of the object. Just
// the type, the criteria and the geometry are interpreted; other lines go whole into files, so
// "name=Inn" is kept as an attribute line and does not set the record's name.
void Tmacro::applyObjectKey(const std::string& argKey, const std::string& value,
                            const std::string& line) {
    TmacroRec& r = *mr;
    if (argKey == "object type") {
        // An unknown type leaves obType unchanged, which is 0 after clear.
        if (value == "polygon")
            r.obType = 6;
        else if (value == "line")
            r.obType = 2;
        else if (value == "point")
            r.obType = 1;
    } else if (argKey == "criteria") {
        r.criteria = value;
    } else if (argKey == "xy" || argKey == "hole") {
        applyArgument(argKey, value);
    } else {
        // The line is stored as written, not as the trimmed name and value.
        r.files.push_back(line);
    }
}

// Judges the record that doMacro has just filled, using the flags and, for some commands, the raw
// lines. For a goto it also has an effect: it chooses gotomode.
bool Tmacro::validparams() {
    TmacroRec& r = *mr;
    const auto validName = [](const std::string& name) {
        // Without os a name only has to be non-empty.
        return !name.empty() && (os ? os->ValidFilename(name, false) : true);
    };
    switch (r.command) {
    case 1:
        // The order is a precedence: a full position wins over a caption, then data, criteria and
        // layer. With x=1, y=2 and a name the mode is 1; with x and a name but no y it is 2.
        if (validx && validy)
            r.gotomode = 1;
        else if (!r.name.empty())
            r.gotomode = 2;
        else if (!r.datastr.empty())
            r.gotomode = 3;
        else if (!r.criteria.empty())
            r.gotomode = 4;
        else if (!r.layername.empty())
            r.gotomode = 6;
        else
            r.gotomode = 0;
        // A goto without a target is still valid when it sets a scale: "scale=5000" alone gives
        // mode 0 and true.
        return r.gotomode != 0 || r.scale > 0;
    case 3:
        return validfactor;
    case 4:
    case 5:
        return validpan;
    case 20:
        return validx && validy && !r.name.empty();
    case 21:
        return !r.name.empty();
    case 22:
    case 25:
    case 26:
    case 27:
    case 28:
    case 52:
    case 53:
    case 54:
    case 55:
    case 199:
        return true;
    case 101:
        // Sides that were not given are 0 here, which the check accepts.
        return imageSizeOk(r.width, r.height);
    case 24:
    case 51:
        return validName(r.filename);
    case 100:
        return validName(r.filename) && imageSizeOk(r.width, r.height);
    case 29:
    case 50:
    case 102:
        return fileExists(r.filename);
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 46:
    case 47:
    case 48:
        return !r.layername.empty();
    case 45:
        // Two forms are accepted: one existing file, or an existing folder with at least one "file
        // " line. The files named for the folder are not looked up here.
        return fileExists(r.filename) ||
               (!r.dir.empty() && plat::isDirectory(r.dir) && !r.files.empty());
    case 62: {
        // Read from the raw lines through value, which ignores the case of the key, unlike
        // applyArgument.
        const std::string f = value("filename");
        return fileExists(f) && (!os || os->getFileType(f) == 17);
    }
    case 290:
        // Just the source has to exist; the target only has to be named.
        return fileExists(value("source")) && !value("target").empty();
    default:
        // A command in the table without a case above ends here as not valid, although doMacro
        // still returns its number.
        return false;
    }
}

// Parses one group in one of two forms. A single line such as "goto=12.5,47" is command and
// argument at once; otherwise the first line's value names the command and the rest are arguments.
// The number and the verdict are separate answers: a known command with missing arguments returns
// its number with valid false.
int32_t Tmacro::doMacro(const std::vector<std::string>& lines, bool& valid) {
    clear();
    valid = false;
    if (lines.empty())
        return -1;
    // The command name is compared in lower case; the value keeps its case (a caption sought).
    auto [name, value] = split(lines.front());
    // Lowering the name lets "Command=" and "Goto=" be recognised. Argument keys further down are
    // not lowered.
    name = lower(name);
    if (lines.size() == 1 && name != "command") {
        commandStr = name;
        mr->command = getMacroCommand(name);
        applyArgument(name, value);
        // Here raw holds the command line itself, whereas in the longer form it holds the
        // arguments without the first line.
        raw.push_back(lines.front());
    } else {
        commandStr = lower(value);
        mr->command = getMacroCommand(commandStr);
        // Leaves before the arguments are read, so the record stays as clear left it and raw stays
        // empty.
        if (mr->command == -1)
            return -1;
        const bool objectKeys = mr->command == 53 || mr->command == 54;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto [argKey, v] = split(lines[i]);
            if (objectKeys)
                applyObjectKey(argKey, v, lines[i]);
            else
                applyArgument(argKey, v);
            raw.push_back(lines[i]);
        }
    }
    // validparams must come last, because value searches raw and the flags are complete only after
    // the final line.
    valid = mr->command >= 0 && validparams();
    return mr->command;
}

// Runs a full parse, so it replaces the record, raw lines and flags of the parse before.
bool Tmacro::Valid(const std::vector<std::string>& lines) {
    bool valid = false;
    return doMacro(lines, valid) >= 0;
}

// An empty answer can mean that the name is absent or that its value is empty.
std::string Tmacro::value(const std::string& name) const {
    const std::string k = lower(name);
    for (const std::string& line : raw) {
        const auto [lineName, v] = split(line);
        if (lower(lineName) == k)
            return v;
    }
    return {};
}

// Collects lines until the next "command" line and then parses the group gathered so far. With run
// false the groups are only parsed and onMacro is not called.
bool Tmacro::doScript(const std::vector<std::string>& lines, bool run) {
    if (lines.empty())
        return false;
    bool result = true;
    std::vector<std::string> group;
    auto parse = [&] {
        bool valid = false;
        doMacro(group, valid);
        // The record is passed by reference and refilled by the next group, so a handler must copy
        // what it wants to keep. It is called for a group that failed validation too, and learns
        // nothing of the verdict from this call.
        if (run && onMacro)
            onMacro(*mr);
        group.clear();
        result = valid;
        return valid;
    };
    for (const std::string& line : lines) {
        const auto eq = line.find('=');
        // Only the part before "=" is searched for "//", so a "//" inside a value does not make a
        // comment. A line without "=" gets an empty name and is skipped further down.
        std::string name = eq == std::string::npos ? std::string() : lower(line.substr(0, eq));
        const auto comment = name.find("//");
        if (comment == 0)
            continue;
        if (comment != std::string::npos)
            name.resize(comment);
        name = Tos::Trim(name);
        if (name.empty())
            continue;
        if (name == "command") {
            // The first command finds the group empty and only opens it. Each later one closes the
            // group before it, and a group that is not valid ends the script there.
            if (!group.empty() && !parse())
                return false;
            group.push_back(line);
        } else {
            group.push_back(line);
        }
    }
    // No command line follows the last group, so it is parsed here, and its verdict becomes the
    // result.
    if (!group.empty())
        parse();
    return result;
}

namespace {

// The one script run in progress: a run reached again from inside it (a command that would run a
// script, a shortcut pressed while a script runs) is refused rather than nested.
bool scriptRunning = false;

// Holds the running flag for the length of a scope, so it is released on each way out, including
// an exception from a handler.
class TrunGuard {
public:
    // taken_ is initialised from the old flag before the body sets it; the other order would
    // refuse every run.
    TrunGuard() : taken_(!scriptRunning) { scriptRunning = true; }
    ~TrunGuard() {
        // Just the guard that took the flag clears it. If a refused inner run did so, a third run
        // could start while the outer one is still busy.
        if (taken_)
            scriptRunning = false;
    }
    // A copy would clear the flag a second time, perhaps during a later run.
    TrunGuard(const TrunGuard&) = delete;
    TrunGuard& operator=(const TrunGuard&) = delete;
    [[nodiscard]] bool taken() const { return taken_; }

private:
    bool taken_;
};

// The bytes of a regular file of at most kMaxScriptBytes; anything else (a folder, a FIFO or
// device that would block or never end, a file too large) is refused with the reason.
std::optional<std::string> readScriptBytes(const std::string& fileName, std::string& error) {
    // Non-blocking, so that opening a FIFO with no writer does not wait; the type is checked on
    // the descriptor itself before anything is read.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open \"" + fileName + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    // Declared once the descriptor is known to be open, so that each return below closes it.
    struct Tclose {
        int fd;
        ~Tclose() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "\"" + fileName + "\" is not a regular file";
        return std::nullopt;
    }
    if (st.st_size > Tmacro::kMaxScriptBytes) {
        error = "\"" + fileName + "\" is larger than " +
                std::to_string(Tmacro::kMaxScriptBytes / (1024 * 1024)) + " MiB";
        return std::nullopt;
    }
    std::string bytes;
    // One byte more than the limit shows a file that grew while it was read.
    bytes.resize(static_cast<std::size_t>(Tmacro::kMaxScriptBytes) + 1);
    std::size_t got = 0;
    // read may deliver fewer bytes than asked, so it is repeated until the end of the file or a
    // full buffer.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A signal interrupted the call before anything was read, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read \"" + fileName + "\": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(Tmacro::kMaxScriptBytes)) {
        error = "\"" + fileName + "\" grew beyond the size a script may have";
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

bool Tmacro::RunScript(const std::vector<std::string>& lines) {
    // The guard lives until the return, so it covers the handlers that doScript calls. A refused
    // run leaves the record and raw lines alone, because the outer run may be using them.
    const TrunGuard guard;
    if (!guard.taken()) {
        lastError = "a script is already running";
        log("RunScript: " + lastError + "; this one is not run");
        return false;
    }
    lastError.clear();
    // doScript gives no reason of its own in lastError when it stops at a command that is not
    // valid or gets no lines.
    return doScript(lines, true);
}

std::string Tmacro::decodeScript(const std::string& b) {
    if (b.size() >= 2 &&
        ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'))) {
        const bool little = b[0] == '\xFF';
        std::u16string u;
        u.reserve(b.size() / 2);
        // Starts after the two mark bytes. An odd byte at the end has no partner and is dropped.
        for (std::size_t i = 2; i + 1 < b.size(); i += 2) {
            // The casts keep bytes from 0x80 up from turning negative and filling the high bits.
            // After FF FE the bytes 41 00 give 0x0041; after FE FF the same unit is written 00 41.
            const auto lo = static_cast<unsigned char>(b[little ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(b[little ? i + 1 : i]);
            u.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        return plat::fromUtf16(u);
    }
    if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return plat::decode8bit(std::string_view(b).substr(3));
    // UTF-8 when the bytes are valid UTF-8, else Windows-1252.
    return plat::decode8bit(b);
}

std::vector<std::string> Tmacro::splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(i, end - i));
        // CR LF counts as one break. In "a\r\nb" the cut is at 1, end moves to 2 and the next line
        // starts at 3. An empty line between two breaks is kept, but a break at the very end adds
        // none.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    return lines;
}

// On failure lines is left as the caller passed it; error may be null when the reason is not
// wanted.
bool Tmacro::readScriptLines(const std::string& fileName, std::vector<std::string>& lines,
                             std::string* error) {
    std::string why;
    const auto bytes = readScriptBytes(fileName, why);
    if (!bytes) {
        if (error)
            *error = why;
        return false;
    }
    lines = splitLines(decodeScript(*bytes));
    return true;
}

bool Tmacro::RunScriptFile(const std::string& fileName) {
    lastError.clear();
    // Checked first to give a plain "not found"; readScriptLines then reports the other reasons.
    if (!fileExists(fileName)) {
        lastError = "\"" + fileName + "\" not found";
        log("RunScript: " + lastError);
        return false;
    }
    std::vector<std::string> lines;
    if (!readScriptLines(fileName, lines, &lastError)) {
        log("RunScript: " + lastError);
        return false;
    }
    return RunScript(lines);
}

std::vector<std::string> Tmacro::batchLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    // Anything by that name other than a folder is read as a file, so that a pipe or a device
    // is refused with its reason rather than taken as command text.
    const bool isFile = plat::pathExists(text) && !plat::isDirectory(text);
    if (isFile) {
        std::string error;
        if (!readScriptLines(text, lines, &error)) {
            // A file that cannot be read gives an empty batch. This method is static and has no
            // lastError, so the reason goes to the log when os exists.
            lines.clear();
            if (os)
                os->log("macro batch: " + error);
        }
        return lines;
    }
    // Comma-separated lines; a line holding a comma stands between double quotes.
    std::string rest = text;
    // getnext takes one field off the front of rest each time, which is what ends the loop.
    // "command=goto,x=1,y=2" gives three lines.
    while (!rest.empty())
        lines.push_back(Tos::getnext(rest));
    return lines;
}

// Keeps the order of the lines. "x=1", "command=goto", "y=2" gives two groups: the first line
// alone, then the other two.
std::vector<std::vector<std::string>> Tmacro::splitBatch(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> groups;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        // Only "command=" in lower case starts a group; "//" lines are no comments here.
        if (groups.empty() || line.rfind("command=", 0) == 0)
            groups.emplace_back();
        groups.back().push_back(line);
    }
    return groups;
}

} // namespace qv
