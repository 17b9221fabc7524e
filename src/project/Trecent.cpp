/*
 * Keeps, between runs, the last folder and files used per group, recent fonts, EPSG codes and
 * table column layouts, in two ini files held in memory. The constructor reads both, the methods
 * change them in memory, and the destructor writes what has changed; the column file can also be
 * saved earlier through the saveLayout hook. Paths go in through storedKey and come out through
 * expandedKey, so the two have to stay inverse. List queries fill the shared member list and also
 * prune the stored lines. The r_File functions at the end create the single object on demand and
 * hand the control library plain function pointers to it.
 */
#include "project/Trecent.h"
#include "data/TdataLinkLite.h"
#include "data/TdataTable.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_wait2.h"
#include "platform/sys/Clock.h"
#include "project/Trecent_detail.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace qv {

// Owned here: obtainRecent creates it and finalization deletes it and sets it back to null.
Trecent* recent = nullptr;

namespace {

// Empty text stays empty, so a missing folder never turns into the root "/".
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The error_code form of is_directory does not throw; a path that cannot be examined counts as no
// folder.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string currentFolder() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string() : withSlash(p.string());
}

constexpr const char* kMyDocs = "<mydocs>";

// A well-formed stamp sorts as text; anything else (a damaged line) counts as the oldest time.
std::string sortableStamp(const std::string& value) {
    // Each 'd' stands for one digit and every other character must match itself. Only the shape is
    // checked, not the ranges, which is enough for comparing as text.
    static constexpr const char* kShape = "dddd-dd-dd dd:dd:dd";
    const std::size_t n = std::char_traits<char>::length(kShape);
    if (value.size() < n)
        return {};
    for (std::size_t i = 0; i < n; ++i) {
        // isdigit is undefined for negative values, which a plain char above 127 can have, hence
        // the cast.
        const bool digit = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
        if (kShape[i] == 'd' ? !digit : value[i] != kShape[i])
            return {};
    }
    // Text after the 19th character is dropped, so that it cannot affect the comparison.
    return value.substr(0, n);
}

// A file or folder that exists; an error counts as missing.
bool exists(const std::string& path) {
    return fileExistsEx(path) || DirectoryExistsEx(path);
}

constexpr const char* kDocumentsForm = "Documents/";

// The time an existence test took, logged when it is slow.
class TexistTimer {
public:
    // steady_clock is not moved by changes to the system time, so the measured span stays true.
    explicit TexistTimer(const std::string& name)
        : name_(name), start_(std::chrono::steady_clock::now()) {}
    TexistTimer(const TexistTimer&) = delete;
    TexistTimer& operator=(const TexistTimer&) = delete;
    // Logging on destruction covers every way out of the function once the timer has been made.
    ~TexistTimer() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count();
        if (ms > 1000)
            r_base::log("Trecent " + name_ + " " + std::to_string(ms));
    }

private:
    std::string name_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

namespace recent_detail {

// Gives 19 characters such as "2023-07-07 14:05:09", the shape sortableStamp expects; fixed widths
// with the year first make text order equal time order. Empty when the local time cannot be worked
// out.
std::string timestampNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf, n);
}

std::string datestampToday() {
    return timestampNow().substr(0, 10);
}

// The final %c catches trailing text: "2023-07-07" yields 3 conversions and passes, "2023-07-07x"
// yields 4 and fails. On failure out is left untouched. The day is checked only against 31, so
// "2023-02-31" passes here; dayNumber adds the calendar check.
bool parseStamp(const std::string& text, bool withTime, std::tm& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    char tail = 0;
    const int n = withTime ? std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h,
                                         &mi, &sec, &tail)
                           : std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail);
    if (n != (withTime ? 6 : 3) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        sec > 60 || h < 0 || mi < 0 || sec < 0)
        return false;
    // Zeroing also sets tm_isdst to 0, so a caller wanting mktime to work out summer time must set
    // it to -1 after this call.
    out = std::tm{};
    out.tm_year = y - 1900;
    out.tm_mon = mo - 1;
    out.tm_mday = d;
    out.tm_hour = h;
    out.tm_min = mi;
    out.tm_sec = sec;
    return true;
}

// Counts days from 1970-01-01, so "1970-01-02" gives 1. Only the first 10 characters are read,
// which lets a full date and time stamp through as well. On false, days keeps its value.
bool dayNumber(const std::string& date, int64_t& days) {
    std::tm t{};
    if (!parseStamp(date.substr(0, std::min<std::size_t>(date.size(), 10)), false, t))
        return false;
    const std::chrono::year_month_day ymd{std::chrono::year{t.tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(t.tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(t.tm_mday)}};
    // Refuses dates the month does not have, such as 31 February, before they are converted.
    if (!ymd.ok())
        return false;
    days = std::chrono::sys_days{ymd}.time_since_epoch().count();
    return true;
}

} // namespace recent_detail

using recent_detail::timestampNow;

bool fileExistsEx(const std::string& name, int32_t /*limitMs*/) {
    if (name.empty())
        return false;
    const TexistTimer timer(name);
    std::error_code ec;
    const auto st = std::filesystem::status(name, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool DirectoryExistsEx(const std::string& name, int32_t /*limitMs*/) {
    std::string folder = name;
    // A lone "/" keeps its slash; stripped, it would become an empty name and the root would be
    // reported as missing.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return false;
    const TexistTimer timer(name);
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

// With fappdir "/cfg/" and fapp "app" the result is "/cfg/app/recent.ini" if the folder "/cfg/app"
// exists, else "/cfg/app-recent.ini". The two parts are joined as they are, so fappdir must bring
// its own slash. Empty without the services object.
std::string Trecent::fileName() {
    if (!os)
        return {};
    const std::string base = os->fapp;
    const std::string own = os->fappdir + base;
    if (isFolder(own))
        return own + "/recent.ini";
    return own + "-recent.ini";
}

std::string Trecent::columnsFileName() {
    const std::string recentName = fileName();
    if (recentName.empty())
        return {};
    // Both forms from fileName end in "recent.ini", so the search always succeeds; searching from
    // the end passes over the same text in a folder name. "app-recent.ini" becomes
    // "app-columns.ini".
    const std::size_t cut = recentName.rfind("recent.ini");
    return recentName.substr(0, cut) + "columns.ini";
}

Trecent::Trecent() {
    r_base::log("Trecent.create a");
    // The closing slash matters to the prefix tests below: without it "/home/a/Documents2/x" would
    // count as lying under "/home/a/Documents".
    fdocuments = os ? withSlash(os->documents) : std::string();
    const std::string name = fileName();
    r_base::log("Trecent file " + name);
    ini = std::make_unique<TQVini>(name);
    if (!ini->readError.empty())
        r_base::log("Trecent: " + name + " cannot be read (" + ini->readError +
                    "); it is left as it is");
    // The font names in file order; a damaged line (no name, a repeat) is passed over.
    TStringList keys;
    ini->ReadSection("fonts", keys);
    for (int32_t i = 0; i < keys.count() && fonts.size() < kFontLimit; ++i) {
        const std::string& k = keys[i];
        if (!k.empty() && std::find(fonts.begin(), fonts.end(), k) == fonts.end())
            fonts.push_back(k);
    }
    getMappedDrives();
    const std::string columnsName = columnsFileName();
    dataIni = std::make_unique<TQVini>(columnsName);
    if (!dataIni->readError.empty())
        r_base::log("Trecent: " + columnsName + " cannot be read (" + dataIni->readError +
                    "); it is left as it is");
    purgeColumnLayouts();
    buildDefaultColumns();
}

// Each file has its own try block, so a failure with the first does not keep the second from being
// written, and no std::exception leaves the destructor.
Trecent::~Trecent() {
    r_base::log("Trecent destroy");
    try {
        // Erasing first removes fonts that have dropped off the list and makes the new lines
        // follow list order. The constructor relies on that order and does not read the numbers.
        ini->EraseSection(std::string("fonts"));
        for (std::size_t i = 0; i < fonts.size(); ++i)
            ini->writeInteger("fonts", fonts[i], static_cast<int32_t>(i));
        if (ini->changed && !ini->save())
            r_base::log("Trecent: " + ini->fname + " was not saved");
    } catch (const std::exception& e) {
        r_base::log(std::string("Trecent destroy failed: ") + e.what());
    }
    // The file was written above (or must not be): nothing more on the way out.
    ini->changed = false;
    try {
        // Only sections that already exist get the date; otherwise looking at a table without a
        // stored layout would create a section holding nothing else.
        const std::string today = recent_detail::datestampToday();
        for (const std::string& name : viewed)
            if (dataIni->sectionExists(name))
                dataIni->writestring(name, "last viewed", today);
        if (dataIni->changed && !dataIni->save())
            r_base::log("Trecent: " + dataIni->fname + " was not saved");
    } catch (const std::exception& e) {
        r_base::log(std::string("Trecent destroy failed: ") + e.what());
    }
    dataIni->changed = false;
    r_base::log("Trecent destroyed");
}

// Tries the stored folder, then defaultdir, then the process's current folder, and takes the first
// that exists. Results end in a slash; empty comes back only when the current folder cannot be
// read.
std::string Trecent::getrecent(const std::string& group) {
    std::string folder;
    try {
        folder = ini->readString("groups", group, "");
        if (!folder.empty() && os && !os->checkpath("", folder, true))
            folder.clear();
        if (!folder.empty() && !isFolder(folder))
            folder.clear();
    } catch (...) {
        // A damaged stored value counts as no folder.
        folder.clear();
    }
    if (!folder.empty())
        return withSlash(folder);
    if (!defaultdir.empty() && !isFolder(defaultdir))
        defaultdir.clear();
    if (!defaultdir.empty())
        return withSlash(defaultdir);
    return currentFolder();
}

void Trecent::setRecent(const std::string& group, const std::string& folder) {
    r_base::log("setRecent " + folder);
    std::string stored = folder;
    try {
        // Without the services object, or when the conversion throws, the folder is stored as
        // given. Whether it exists is not tested here but in getrecent.
        if (os)
            stored = os->checkPathReverse(folder);
    } catch (...) {
        stored = folder;
    }
    r_base::log("setRecent 2 " + stored);
    ini->writestring("groups", group, stored);
}

// With documents at "/home/a/Documents/", the path "/home/a/Documents/maps/x.tab" becomes
// "<mydocs>maps/x.tab". Such a key stays valid when the documents folder moves. add and remove
// both go through here, so they address the same line.
std::string Trecent::storedKey(const std::string& path) const {
    if (!fdocuments.empty() && path.compare(0, fdocuments.size(), fdocuments) == 0)
        return kMyDocs + path.substr(fdocuments.size());
    return path;
}

std::string Trecent::expandedKey(const std::string& stored) const {
    const std::string token = kMyDocs;
    if (stored.compare(0, token.size(), token) == 0)
        return fdocuments + stored.substr(token.size());
    return stored;
}

void Trecent::add(const std::string& group, const std::string& filename) {
    if (group.empty() || filename.empty())
        return;
    r_base::log("Trecent.add " + group + " " + filename);
    try {
        // For "/data/a.gpkg|roads" the folder is worked out from "/data/a.gpkg", while the stored
        // key keeps the "|roads" part.
        const std::string file = filename.substr(0, filename.find('|'));
        const std::size_t slash = file.rfind('/');
        // A name without a folder, or a file directly in the root (slash at 0), leaves the group's
        // folder as it was.
        if (slash != std::string::npos && slash > 0)
            setRecent(group, file.substr(0, slash + 1));
        const std::string stored = storedKey(filename);
        // Written anew at the end of the section, so that of two uses within one second the
        // later one still comes first.
        ini->EraseValue(group, stored);
        ini->writestring(group, stored, timestampNow());
    } catch (const std::exception& e) {
        r_base::log(std::string("Trecent.add failed: ") + e.what());
    }
}

// "/data|a.tab|b.tab" adds "/data/a.tab" and then "/data/b.tab", so the last name ends up as the
// most recent. Text without a "|" adds nothing.
void Trecent::addMultifile(const std::string& group, const std::string& barlist) {
    const std::size_t bar = barlist.find('|');
    if (bar == std::string::npos)
        return;
    const std::string folder = withSlash(barlist.substr(0, bar));
    std::size_t from = bar + 1;
    while (from <= barlist.size()) {
        // After the last name find returns npos; min turns that into the text's length, so the
        // name is still taken and from then passes the end and stops the loop.
        const std::size_t next = std::min(barlist.find('|', from), barlist.size());
        const std::string name = barlist.substr(from, next - from);
        if (!name.empty())
            add(group, folder + name);
        from = next + 1;
    }
}

const std::vector<std::string>& Trecent::getGroup(const std::string& group) {
    return getGroupEx(group, TfileTypes());
}

const std::vector<std::string>& Trecent::recentFilesOfType(const std::string& group, int32_t type) {
    TfileTypes types;
    // bitset::set throws for a position past 255, so a code outside the range leaves the set
    // empty, which getGroupEx takes as no filter.
    if (type >= 0 && type < 256)
        types.set(static_cast<std::size_t>(type));
    return getGroupEx(group, types);
}

bool Trecent::groupExists(const std::string& group) const {
    return !group.empty() && ini->sectionExists(group);
}

void Trecent::remove(const std::string& group, const std::string& filename) {
    if (!group.empty() && !filename.empty())
        ini->EraseValue(group, storedKey(filename));
}

// Collects the existing, matching entries in found, sorted newest first, then trims both the
// result and the file to limit. The returned reference is to the member list, which recentEPSG
// also refills, so a caller needing both results must copy the first.
const std::vector<std::string>& Trecent::getGroupEx(const std::string& group,
                                                    const TfileTypes& types) {
    list.clear();
    if (group.empty() || !ini->sectionExists(group))
        return list;
    struct Entry {
        std::string name;
        std::string stored;
        std::string stamp;
    };
    std::vector<Entry> found;
    TStringList lines;
    ini->ReadSectionWithValues(group, lines);
    // A scan held up by slow drives shows the wait window once it has taken a second.
    const uint32_t start = plat::tickCount();
    bool waiting = false;
    const int32_t total = lines.count();
    // From the last line to the first: of equal times the later line stays first.
    for (int32_t i = total - 1; i >= 0; --i) {
        if (plat::ticksSince(start) > 1000) {
            waiting = true;
            // Shows the share of lines reached: with 40 lines and i at 29 it is 11 * 100 / 40 =
            // 27. The loop body runs only when total is above 0, so the division holds.
            r_wait2::wait("Finding files", (total - i) * 100 / total);
        }
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        // stored keeps the key exactly as the file has it, because the trimming below must erase
        // that very line; a path written out in full by hand would differ from what storedKey
        // makes of it.
        Entry e{expandedKey(line.substr(0, eq)), line.substr(0, eq),
                sortableStamp(line.substr(eq + 1))};
        const std::string file = e.name.substr(0, e.name.find('|'));
        if (!exists(file))
            continue;
        if (types.any()) {
            // Without the services object the type is -1, so a filtered call returns nothing.
            const int32_t type = os ? os->getFileType(file) : -1;
            if (type < 0 || type > 255 || !types.test(static_cast<std::size_t>(type)))
                continue;
        }
        // A path written twice (by hand) shows once, at its newer time.
        const auto same = std::find_if(found.begin(), found.end(),
                                       [&](const Entry& f) { return f.name == e.name; });
        if (same != found.end()) {
            // On equal times the entry already found wins, as it lies nearer the section's end.
            if (same->stamp >= e.stamp)
                continue;
            found.erase(same);
        }
        // The strict comparison places an entry behind those of equal time, which is what keeps
        // the later line first. Entries without a valid stamp hold empty text and sink to the end.
        const auto at = std::find_if(found.begin(), found.end(),
                                     [&](const Entry& f) { return f.stamp < e.stamp; });
        found.insert(at, std::move(e));
    }
    // Only entries in found are counted and erased: with a limit of 12 and 14 matches, the 2
    // oldest go, while lines for missing files or other types stay. A negative limit counts as 0.
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    for (std::size_t i = keep; i < found.size(); ++i)
        ini->EraseValue(group, found[i].stored);
    if (found.size() > keep)
        found.resize(keep);
    for (Entry& e : found)
        list.push_back(std::move(e.name));
    if (waiting)
        r_wait2::waitHide();
    return list;
}

// Sorts the section, walks it backwards and erases what is too old or too many. Codes compare as
// text, so 3857, 4326 and 32633 come out as 4326, 3857, 32633. The cut to count follows that order
// and not the time of use: with a count of 2, 32633 is erased.
const std::vector<std::string>& Trecent::recentEPSG(int32_t count) {
    list.clear();
    TStringList* lines = ini->getSection("epsg");
    if (!lines)
        return list;
    const std::time_t now = std::time(nullptr);
    constexpr double kMonth = 30.0 * 24 * 3600;
    // The section is kept in the order of the codes' text.
    lines->sort();
    // The loop reads from this separate list because EraseValue removes lines from the section
    // meanwhile.
    TStringList sorted;
    ini->ReadSectionWithValues("epsg", sorted);
    for (int32_t i = sorted.count() - 1; i >= 0; --i) {
        const std::string& line = sorted[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string code = line.substr(0, eq);
        std::tm t{};
        t.tm_isdst = -1;
        bool recentEnough = false;
        if (recent_detail::parseStamp(line.substr(eq + 1), true, t)) {
            // Has to follow parseStamp, which resets the field to 0. With -1 mktime decides itself
            // whether summer time applied at that local time.
            t.tm_isdst = -1;
            const std::time_t when = std::mktime(&t);
            // mktime reports failure as -1. A time in the future gives a negative difference and
            // so counts as recent.
            recentEnough =
                when != static_cast<std::time_t>(-1) && std::difftime(now, when) < kMonth;
        }
        // Also reached by a line whose stamp cannot be parsed, so damaged lines leave the file
        // here.
        if (!recentEnough) {
            ini->EraseValue("epsg", code);
            continue;
        }
        if (std::find(list.begin(), list.end(), code) == list.end())
            list.push_back(code);
    }
    const auto keep = static_cast<std::size_t>(std::max(count, 0));
    while (list.size() > keep) {
        ini->EraseValue("epsg", list.back());
        list.pop_back();
    }
    return list;
}

void Trecent::addEPSG(int32_t code) {
    const std::string codeText = std::to_string(code);
    ini->EraseValue("epsg", codeText);
    ini->writestring("epsg", codeText, timestampNow());
}

// Lines have the form prefix=replacement and the first match wins: "P:=/mnt/p" turns "P:/x" into
// "/mnt/p/x". A path shorter than the prefix compares unequal, so substr(eq) cannot run past its
// end.
std::string Trecent::MappedPath(const std::string& path) const {
    for (const std::string& line : mappedDrives) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && path.compare(0, eq, line, 0, eq) == 0)
            return line.substr(eq + 1) + path.substr(eq);
    }
    return path;
}

// Turns "/home/a/Documents/maps/x.tab" into "Documents/maps/x.tab". This form is separate from the
// "<mydocs>" keys of the file, and expandedKey does not understand it.
std::string Trecent::MyDocPath(const std::string& path) const {
    if (!fdocuments.empty() && path.compare(0, fdocuments.size(), fdocuments) == 0)
        return kDocumentsForm + path.substr(fdocuments.size());
    return path;
}

std::string Trecent::UnMyDocPath(const std::string& path) const {
    const std::string form = kDocumentsForm;
    if (path.size() < form.size() || path.compare(0, form.size(), form) != 0)
        return path;
    return fdocuments + path.substr(form.size());
}

// Builds the new list with name in front, skipping its old place and stopping at kFontLimit. From
// A B C D E F, adding C gives C A B D E F, and adding G instead gives G A B C D E.
void Trecent::addfont(const std::string& name) {
    if (name.empty())
        return;
    std::vector<std::string> next{name};
    // The strings are moved out of fonts, which is then replaced whole, so the emptied ones are
    // not seen again.
    for (std::string& font : fonts)
        if (font != name && next.size() < kFontLimit)
            next.push_back(std::move(font));
    fonts = std::move(next);
}

namespace r_File {

namespace {
// Returns null while there is no object, so a caller can look without causing the settings files
// to be read; obtainLink creates it.
TrecentLink* existingLink() {
    return recent;
}
TrecentLink* obtainLink() {
    return &obtainRecent();
}
// The remembered layout of a linked table's columns.
void linkedColumnLayout(const std::string& filename, Tcolumns& columns) {
    // Without the object the columns are left as they are, unlike the table hooks below, which
    // create it.
    if (recent)
        recent->getcolumns(filename, columns);
}
// The column layout store as the data table window reaches it.
Tcolumns* tableDefaultColumns() {
    // The columns stay owned by the object, so the pointer is valid only until finalization.
    return &obtainRecent().draColumns();
}
bool tableColVisible(plat::TStringList* list, const std::string& set, const std::string& key) {
    return obtainRecent().ColVisible(list, set, key);
}
void tableGetColumns(plat::TStringList* list, const std::string& set, Tcolumns& columns) {
    obtainRecent().getcolumns(list, set, columns);
}
void tableUpdateCol(const Tcolumn& column) {
    obtainRecent().updateCol(column);
}
std::string liveOption(const std::string& key, const std::string& def) {
    return obtainRecent().dataSettings().readString("live field options", key, def);
}
void setLiveOption(const std::string& key, const std::string& value) {
    TQVini& ini = obtainRecent().dataSettings();
    ini.writestring("live field options", key, value);
    // saveLayout and the destructor write the file only when this flag is set.
    ini.changed = true;
}
void updateOption(plat::TStringList* list, const std::string& set, bool visible, int32_t width,
                  uint32_t type, const std::string& key) {
    obtainRecent().updateCol(list, set, visible, width, type, key);
}
// Writes the column file at once instead of waiting for the destructor. True also when there was
// nothing to write; false means that a save failed.
bool saveLayout() {
    TQVini& ini = obtainRecent().dataSettings();
    return !ini.changed || ini.save();
}
} // namespace

// recent is set only once the constructor has returned, so code running inside the constructor
// must not call this. No lock is taken, so first use has to come from one thread.
Trecent& obtainRecent() {
    if (!recent)
        recent = new Trecent();
    return *recent;
}

// Only stores function pointers; no object is made and no file is read until a hook needs one. The
// table hooks are matched by position, so their order here must follow the structure they fill.
void initialization() {
    r_recentLink::install({&existingLink, &obtainLink});
    r_dataLink::setColumnLayout(&linkedColumnLayout);
    r_dataTable::install({&tableDefaultColumns, &tableColVisible, &tableGetColumns, &tableUpdateCol,
                          &liveOption, &setLiveOption, &updateOption, &saveLayout});
}

// The hooks go first, because one called after the delete would make a new object through
// obtainRecent. Setting recent to null lets a later initialization start afresh.
void finalization() {
    r_recentLink::install({});
    r_dataLink::setColumnLayout(nullptr);
    r_dataTable::install({});
    delete recent;
    recent = nullptr;
}

} // namespace r_File

} // namespace qv
