#include "foundation/TQVini.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_iniSave.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Report.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <unistd.h>

namespace qv {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kRootToken = "<root>";
constexpr std::string_view kRootParentToken = "<root parent>";

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Everything up to and including the last "/" or "\"; empty for a name without a folder.
std::string folderOf(const std::string& path) {
    const std::size_t i = path.find_last_of("/\\");
    return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

std::string withSlash(std::string s) {
    if (!s.empty() && s.back() != '/' && s.back() != '\\')
        s += '/';
    return s;
}

// The header text without its first and its last character (a whole UTF-8 character).
std::string sectionName(std::string_view header) {
    if (header.size() < 2)
        return {};
    std::size_t end = header.size() - 1;
    while (end > 1 && (static_cast<unsigned char>(header[end]) & 0xC0) == 0x80)
        --end;
    return std::string(header.substr(1, end - 1));
}

// The key of a line: the text before its first "=", empty for a line without one.
std::string_view keyView(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

std::string valueOf(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// Makes `backup` a copy of `target` that outlives the replacement of `target`: a second link to
// the same file where the file system allows it (the atomic rename gives `target` a new file),
// else a byte copy.
bool keepBackup(const std::string& target, const std::string& backup, std::string& error) {
    ::unlink(backup.c_str());
    if (::link(target.c_str(), backup.c_str()) == 0)
        return true;
    const auto bytes = plat::readWholeFile(target);
    if (!bytes) {
        error = "cannot read " + target + " (" + std::strerror(errno) + ")";
        return false;
    }
    return plat::writeFileAtomic(backup, *bytes, &error);
}

} // namespace

// ---- construction ----

TQVini::TQVini() {
    sectionsChanged();
}

TQVini::TQVini(const std::string& fileName, bool readOnly) {
    readFile(fileName, readOnly);
}

TQVini::TQVini(const std::vector<uint8_t>& stream) {
    std::string_view bytes(reinterpret_cast<const char*>(stream.data()), stream.size());
    if (startsWith(bytes, kBom))
        bytes.remove_prefix(kBom.size());
    TStringList list;
    list.setText(plat::decode8bit(bytes));
    loadfromList(&list);
}

TQVini::TQVini(const TStringList& list) {
    loadfromList(&list);
}

std::unique_ptr<TQVini> TQVini::createEmpty() {
    return std::unique_ptr<TQVini>(new TQVini());
}

TQVini::~TQVini() {
    try {
        if (changed)
            save();
    } catch (...) {
        // Nothing may leave a destructor; the failure has no one left to tell but the log.
        try {
            r_base::log("TQVini could not save " + fname + " when freed");
        } catch (...) {
        }
    }
    for (Tsection& s : sec)
        s.lines->onChange.clear();
}

void TQVini::readFile(const std::string& fileName, bool readOnly) {
    decplaces = 8;
    setname(fileName);
    sec.clear();
    sectionsCleared();
    readError.clear();
    unreadName_.clear();
    int error = 0;
    const auto data = plat::readWholeFile(fileName, error);
    if (!data) {
        if (!plat::isMissingFileError(error)) {
            readError = std::strerror(error);
            unreadName_ = fileName;
            const std::string text = "The settings file " + fileName + " cannot be read (" +
                                     readError +
                                     "). It is kept as it is, and changes to it are not saved.";
            r_base::log("TQVini: " + text);
            plat::report(plat::ReportKind::Warning, text);
        }
        return;
    }
    std::string_view bytes = *data;
    if (startsWith(bytes, kBom))
        bytes.remove_prefix(kBom.size());
    if (bytes.empty() || bytes.front() != '[') {
        valid = false;
        return;
    }
    autoUpdate = false;
    if (readOnly)
        fname.clear();
    valid = false;
    // Valid UTF-8 is read where it lies; only Windows-1252 text is converted first.
    const bool utf8 = plat::isValidUtf8(bytes);
    const std::string converted = utf8 ? std::string() : plat::decode8bit(bytes);
    const std::string_view text = utf8 ? bytes : std::string_view(converted);
    // Lines are added inside one group that ends without a report: reading is no change.
    ++updating_;
    std::string withoutCR;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The CR of a CR LF end first, then any other.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\r') == std::string_view::npos) {
            parseLine(line);
        } else {
            withoutCR.clear();
            for (const char c : line)
                if (c != '\r')
                    withoutCR += c;
            parseLine(withoutCR);
        }
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    --updating_;
}

void TQVini::parseLine(std::string_view line) {
    if (line.empty())
        return;
    if (line.front() == '[') {
        // The sections of a file are mostly alike: room for as many lines as the one before
        // (up to a few dozen), so that a section's list seldom grows line by line.
        const int before = sec.empty() ? 0 : sec.back().lines->count();
        addSection(sectionName(line), sec.size()).lines->reserve(std::min(before, 64));
        valid = true;
        return;
    }
    // Lines before the first section have no place.
    if (!sec.empty())
        sec.back().lines->add(std::string(line));
}

void TQVini::loadfromList(const TStringList* list) {
    beginUpdate();
    for (Tsection& s : sec)
        s.lines->onChange.clear();
    sec.clear();
    sectionsCleared();
    if (list) {
        for (int i = 0; i < list->count(); ++i) {
            const std::string& line = (*list)[i];
            if (line.empty())
                continue;
            if (line.front() == '[')
                addSection(sectionName(line), sec.size());
            else if (!sec.empty())
                sec.back().lines->add(line);
        }
    }
    --updating_;
}

void TQVini::setname(const std::string& fileName) {
    fname = fileName;
    fdir = folderOf(fileName);
    fparentDir.clear();
    if (fdir.empty())
        return;
    const std::string d = fdir.substr(0, fdir.size() - 1);
    // A root folder ("/", or "c:\" in a stored Windows name) has no parent.
    if (d.empty() || d.back() == ':' || d.back() == '/' || d.back() == '\\')
        return;
    fparentDir = folderOf(d);
}

void TQVini::assign(const TQVini& other) {
    if (&other == this)
        return;
    beginUpdate();
    while (!sec.empty())
        EraseSection(static_cast<int32_t>(sec.size()) - 1);
    for (const Tsection& s : other.sec) {
        Tsection& mine = addSection(s.name, sec.size());
        for (int i = 0; i < s.lines->count(); ++i)
            mine.lines->add((*s.lines)[i]);
    }
    endUpdate();
}

// ---- sections ----

namespace {
bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 128; });
}
} // namespace

void TQVini::indexAppended(const std::string& name, std::size_t at) {
    if (!isAscii(name))
        ++nonAsciiNames_;
    else if (!indexStale_)
        index_.emplace(plat::asciiLower(name), static_cast<int>(at));
}

void TQVini::sectionsCleared() {
    sectionsChanged();
    index_.clear();
    indexStale_ = false;
    nonAsciiNames_ = 0;
}

TQVini::Tsection& TQVini::addSection(const std::string& name, std::size_t at) {
    Tsection s{name, std::make_unique<TStringList>()};
    s.lines->onChange = plat::TNotifyEvent(this, &TQVini::dochange);
    sectionsChanged();
    if (sec.empty())
        sectionsCleared();
    const bool appended = at >= sec.size();
    auto it = sec.insert(sec.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
    if (appended) {
        indexAppended(name, at);
    } else {
        indexStale_ = true;
        if (!isAscii(name))
            ++nonAsciiNames_;
    }
    dochange(nullptr);
    return *it;
}

namespace {
// The section looked up last on this thread. Settings are read key after key from one section,
// and comparing the name as it was given costs less than folding and hashing it for every key.
// Being the thread's own, it never answers a lookup made on another thread; its stamp is the one
// the settings object had, and every change of the sections takes a new stamp, never used
// before by any object, so that an answer is only given for sections that have not changed.
// It owns no memory, so that it has no destructor: settings objects destroyed at exit, after the
// thread's own variables, still look sections up. Longer names are not kept.
struct TlastSection {
    static constexpr std::size_t longest = 62;
    const TQVini* ini = nullptr;
    uint64_t stamp = 0;
    int index = -1;
    unsigned char length = 0;
    char name[longest];

    [[nodiscard]] bool holds(const std::string& n) const {
        return n.size() == length && std::memcmp(name, n.data(), length) == 0;
    }
};
static_assert(std::is_trivially_destructible_v<TlastSection>);
thread_local TlastSection lastSection;
std::atomic<uint64_t> nextStamp{1};
} // namespace

void TQVini::sectionsChanged() {
    stamp_ = nextStamp.fetch_add(1, std::memory_order_relaxed);
}

int TQVini::findSection(const std::string& name) const {
    TlastSection& last = lastSection;
    if (last.ini == this && last.stamp == stamp_ && last.holds(name))
        return last.index;
    const int found = lookUpSection(name);
    if (name.size() > TlastSection::longest) {
        last.ini = nullptr;
        return found;
    }
    last.ini = this;
    last.stamp = stamp_;
    last.length = static_cast<unsigned char>(name.size());
    std::memcpy(last.name, name.data(), name.size());
    last.index = found;
    return found;
}

int TQVini::lookUpSection(const std::string& name) const {
    if (nonAsciiNames_ > 0 || !isAscii(name)) {
        for (std::size_t i = 0; i < sec.size(); ++i)
            if (Tos::StrEqual(sec[i].name, name))
                return static_cast<int>(i);
        return -1;
    }
    if (indexStale_) {
        index_.clear();
        for (std::size_t i = 0; i < sec.size(); ++i)
            index_.emplace(plat::asciiLower(sec[i].name), static_cast<int>(i));
        indexStale_ = false;
    }
    const auto found = index_.find(plat::asciiLower(name));
    return found == index_.end() ? -1 : found->second;
}

bool TQVini::sectionExists(const std::string& name) const {
    return findSection(name) >= 0;
}

bool TQVini::valueExists(const std::string& section, std::string_view key) const {
    const TStringList* lines = getSection(section);
    if (!lines)
        return false;
    const int n = lines->count();
    for (int i = 0; i < n; ++i) {
        const std::string& line = (*lines)[i];
        // Two ASCII first characters that differ with A-Z folded (bit 5 set) tell the line
        // apart without looking for its "=".
        if (!key.empty() && !line.empty() && static_cast<unsigned char>(line.front()) < 128 &&
            static_cast<unsigned char>(key.front()) < 128 &&
            (line.front() | 0x20) != (key.front() | 0x20))
            continue;
        if (Tos::StrEqual(keyView(line), key))
            return true;
    }
    return false;
}

int32_t TQVini::valueCount(const std::string& section) const {
    const TStringList* lines = getSection(section);
    return lines ? lines->count() : 0;
}

void TQVini::ReadSections(TStringList& list) const {
    list.clear();
    for (const Tsection& s : sec)
        list.add(s.name);
}

void TQVini::ReadSection(const std::string& section, TStringList& list) const {
    const TStringList* lines = getSection(section);
    if (!lines)
        return;
    list.clear();
    for (int i = 0; i < lines->count(); ++i)
        list.add(std::string(keyView((*lines)[i])));
}

TStringList* TQVini::ReadSection(const std::string& section) const {
    return getSection(section);
}

void TQVini::ReadSectionValues(const std::string& section, TStringList& list) const {
    list.clear();
    const TStringList* lines = getSection(section);
    if (!lines)
        return;
    for (int i = 0; i < lines->count(); ++i)
        list.add(valueOf((*lines)[i]));
}

void TQVini::ReadSectionWithValues(const std::string& section, TStringList& list) const {
    const TStringList* lines = getSection(section);
    if (!lines)
        return;
    list.clear();
    for (int i = 0; i < lines->count(); ++i)
        list.add((*lines)[i]);
}

TStringList* TQVini::getSection(const std::string& name) const {
    const int i = findSection(name);
    return i < 0 ? nullptr : sec[static_cast<std::size_t>(i)].lines.get();
}

TStringList* TQVini::getSection(int32_t index) const {
    if (index < 0 || index >= sectionCount())
        return nullptr;
    return sec[static_cast<std::size_t>(index)].lines.get();
}

TStringList* TQVini::getOrCreateSection(const std::string& name) {
    if (TStringList* lines = getSection(name))
        return lines;
    return addSection(name, sec.size()).lines.get();
}

void TQVini::WriteSection(const std::string& section, const TStringList* list) {
    beginUpdate();
    TStringList* lines = getOrCreateSection(section);
    lines->clear();
    if (list)
        for (int i = 0; i < list->count(); ++i)
            lines->add((*list)[i]);
    endUpdate();
}

void TQVini::insertSection(int32_t index, const std::string& name) {
    if (index < 0 || index > sectionCount())
        throw std::out_of_range("TQVini.insertSection: index " + std::to_string(index) +
                                " outside 0.." + std::to_string(sectionCount()));
    addSection(name, static_cast<std::size_t>(index));
}

void TQVini::EraseSection(int32_t index) {
    if (index < 0 || index >= sectionCount())
        return;
    const auto at = sec.begin() + index;
    at->lines->onChange.clear();
    if (!isAscii(at->name))
        --nonAsciiNames_;
    sec.erase(at);
    sectionsChanged();
    indexStale_ = true;
    dochange(nullptr);
}

void TQVini::EraseSection(const std::string& name) {
    const int i = findSection(name);
    if (i >= 0)
        EraseSection(i);
}

void TQVini::EraseAll() {
    if (sec.empty())
        return;
    beginUpdate();
    while (!sec.empty())
        EraseSection(static_cast<int32_t>(sec.size()) - 1);
    endUpdate();
}

void TQVini::ClearSection(const std::string& name) {
    TStringList* lines = getSection(name);
    if (!lines)
        return;
    beginUpdate();
    lines->clear();
    endUpdate();
}

// ---- values ----

std::optional<std::string_view> TQVini::readValue(const std::string& section,
                                                  std::string_view key) const {
    const TStringList* lines = getSection(section);
    if (!lines)
        return std::nullopt;
    return Tos::ValueOfKey(lines, key);
}

std::string TQVini::readString(const std::string& section, std::string_view key,
                               std::string_view def) const {
    return std::string(readValue(section, key).value_or(def));
}

std::string TQVini::readOrCreateString(const std::string& section, const std::string& key,
                                       const std::string& def) {
    if (!sectionExists(section)) {
        writestring(section, key, def);
        return def;
    }
    return readString(section, key, def);
}

void TQVini::writestring(const std::string& section, const std::string& key,
                         const std::string& value) {
    beginUpdate();
    TStringList* lines = getOrCreateSection(section);
    const int i = Tos::IndexOfKey(lines, key);
    std::string line = key + "=" + value;
    if (i >= 0)
        lines->setString(i, std::move(line));
    else
        lines->add(std::move(line));
    endUpdate();
}

void TQVini::writestring(const std::string& section, const std::string& key, bool clearBlanks,
                         const std::string& value) {
    if (clearBlanks && value.empty())
        EraseValue(section, key);
    else
        writestring(section, key, value);
}

void TQVini::writestring(const std::string& section, const std::string& keyAndValue) {
    std::string rest = keyAndValue;
    const std::string key = Tos::GetnextEx(rest, '=', true);
    writestring(section, key, Tos::Trim(rest));
}

void TQVini::EraseValue(const std::string& section, const std::string& key) {
    TStringList* lines = getSection(section);
    if (!lines)
        return;
    const int i = Tos::IndexOfKey(lines, key);
    if (i >= 0)
        lines->remove(i);
}

int32_t TQVini::readInteger(const std::string& section, std::string_view key, int32_t def) const {
    // A missing key reads the default's text, which is the default itself.
    const auto value = readValue(section, key);
    return value ? Tos::StrToInt(*value) : def;
}

int32_t TQVini::readOrCreateInteger(const std::string& section, const std::string& key,
                                    int32_t def) {
    return Tos::StrToInt(readOrCreateString(section, key, std::to_string(def)));
}

void TQVini::writeInteger(const std::string& section, const std::string& key, int32_t value) {
    writestring(section, key, std::to_string(value));
}

uint32_t TQVini::readCardinal(const std::string& section, std::string_view key,
                              uint32_t def) const {
    return Tos::ReadC(getSection(section), key, def);
}

void TQVini::writeCardinal(const std::string& section, const std::string& key, uint32_t value) {
    writestring(section, key, Tos::CardinalToStr(value));
}

double TQVini::readFloat(const std::string& section, std::string_view key, double def) const {
    return readFloatUK(section, key, def);
}

double TQVini::readFloatUK(const std::string& section, std::string_view key, double def) const {
    if (const auto value = readValue(section, key))
        return Tos::StrToDoubleUK(*value);
    // A missing key reads the default as written with `decplaces` decimals. A whole number well
    // inside the exact range of a double is written and read back unchanged (-0 reads as 0), so
    // only other defaults take the way through the text.
    if (std::isfinite(def) && def == std::trunc(def) && std::fabs(def) < 1e15)
        return def + 0.0;
    // Other defaults are asked for again and again with the same value (each layer reads the
    // same missing keys): the last one is kept, by its bits and the decimals it was written with.
    struct TlastDefault {
        uint64_t bits = 0;
        int32_t decimals = 0;
        bool set = false;
        double value = 0;
    };
    static_assert(std::is_trivially_destructible_v<TlastDefault>);
    thread_local TlastDefault last;
    uint64_t bits = 0;
    std::memcpy(&bits, &def, sizeof bits);
    if (!last.set || last.bits != bits || last.decimals != decplaces) {
        last.value = Tos::StrToDoubleUK(Tos::DoubleToStrUK(decplaces, def));
        last.bits = bits;
        last.decimals = decplaces;
        last.set = true;
    }
    return last.value;
}

void TQVini::writeFloat(const std::string& section, const std::string& key, double value) {
    writeFloatUK(section, key, value);
}

void TQVini::writeFloatUK(const std::string& section, const std::string& key, double value) {
    writestring(section, key, Tos::DoubleToStrUK(decplaces, value));
}

TColor TQVini::RGBstr(const std::string& text) {
    return Tos::strToRGB(text);
}

TColor TQVini::readRGB(const std::string& section, std::string_view key, TColor def) const {
    const TStringList* lines = getSection(section);
    // A missing key is three empty fields, each taking its byte of the default.
    if (Tos::IndexOfKey(lines, key) < 0)
        return def & 0xFFFFFF;
    return Tos::readRGB(lines, key, def);
}

void TQVini::writeRGB(const std::string& section, const std::string& key, TColor colour) {
    writestring(section, key,
                std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," +
                    std::to_string((colour >> 16) & 0xFF));
}

int64_t TQVini::readBinaryStream(const std::string& section, std::string_view key,
                                 std::vector<uint8_t>& stream) const {
    Tos::memFromHex(stream, readString(section, key, ""));
    return static_cast<int64_t>(stream.size());
}

void TQVini::writeBinaryStream(const std::string& section, const std::string& key,
                               const std::vector<uint8_t>& stream) {
    writestring(section, key, Tos::hexFromMem(stream));
}

// ---- paths ----

std::string TQVini::detoken(const std::string& path) const {
    if (startsWith(path, kRootToken))
        return fdir + plat::toSlashes(std::string_view(path).substr(kRootToken.size()));
    if (startsWith(path, kRootParentToken))
        return fparentDir + plat::toSlashes(std::string_view(path).substr(kRootParentToken.size()));
    return path;
}

std::string TQVini::detoken(std::string&& path) const {
    if (startsWith(path, kRootToken) || startsWith(path, kRootParentToken))
        return detoken(static_cast<const std::string&>(path));
    return std::move(path);
}

std::string TQVini::enTokenWith(const std::string& dir, const std::string& path) const {
    const std::string p = plat::toSlashes(path);
    if (!dir.empty() && startsWith(p, dir))
        return std::string(kRootToken) + p.substr(dir.size());
    if (!fparentDir.empty() && startsWith(p, fparentDir))
        return std::string(kRootParentToken) + p.substr(fparentDir.size());
    return p;
}

std::string TQVini::enToken(const std::string& path) const {
    return enTokenWith(fdir, path);
}

std::string TQVini::readFilename(const std::string& section, std::string_view key,
                                 const std::string& def) const {
    const std::string path = detoken(readString(section, key, def));
    return path.empty() ? path : plat::resolveStoredPath(path, fdir);
}

void TQVini::writeFilename(const std::string& section, const std::string& key,
                           const std::string& path) {
    writestring(section, key, enToken(path));
}

void TQVini::writeFilename(const std::string& root, const std::string& section,
                           const std::string& key, const std::string& path) {
    writestring(section, key, enTokenWith(withSlash(plat::toSlashes(root)), path));
}

std::string TQVini::wd(const std::string& term) const {
    return readString("words", term, term);
}

// ---- saving ----

void TQVini::dochange(TObject* /*sender*/) {
    if (updating_ > 0)
        return;
    if (autoUpdate) {
        // A change that could not be saved stays pending.
        if (!save())
            changed = true;
    } else {
        changed = true;
    }
}

void TQVini::endUpdate() {
    if (--updating_ == 0)
        dochange(nullptr);
}

bool TQVini::save() {
    if (fname.empty())
        return false;
    if (!saveAs(fname))
        return false;
    changed = false;
    return true;
}

namespace {
// Never destroyed: settings files are still saved by objects freed at the very end of the process.
std::mutex& saveErrorLock() {
    static auto* const m = new std::mutex;
    return *m;
}
std::string& saveErrorText() {
    static auto* const text = new std::string;
    return *text;
}
void setSaveError(const std::string& text) {
    const std::lock_guard<std::mutex> hold(saveErrorLock());
    saveErrorText() = text;
}
} // namespace

std::string r_iniSave::lastError() {
    const std::lock_guard<std::mutex> hold(saveErrorLock());
    return saveErrorText();
}

bool TQVini::saveAs(const std::string& fileName) {
    if (!unreadName_.empty() && fileName == unreadName_) {
        setSaveError("the file there could not be read (" + readError + ")");
        r_base::log("TQVini could not save " + fileName + ": the file there could not be read (" +
                    readError + "), so it is kept as it is");
        return false;
    }
    if (!autoUpdate)
        r_base::log("TQVini save as " + fileName + " " + std::to_string(sec.size()));
    std::string text;
    for (const Tsection& s : sec) {
        if (s.lines->empty())
            continue;
        text.append("[").append(s.name).append("]\r\n");
        for (int i = 0; i < s.lines->count(); ++i) {
            const std::string& line = (*s.lines)[i];
            if (!line.empty())
                text.append(line).append("\r\n");
        }
        text += "\r\n";
    }
    std::string error;
    // The previous file stays as fileName + "_old" while the new one is written; the new text
    // goes to a temporary file beside the target and replaces it in one rename, so the target is
    // never missing or half written.
    // Through a link the backup is made of the file the link names, beside that file.
    const std::string real = plat::resolveSaveTarget(fileName).value_or(fileName);
    const std::string backup = real + "_old";
    const bool hadFile = plat::isRegularFile(real);
    if (hadFile && !keepBackup(real, backup, error))
        r_base::log("TQVini could not keep " + backup + ": " + error);
    // Windows-1252 when every character fits, else UTF-8; also UTF-8 when the Windows-1252 bytes
    // would themselves read as different UTF-8 text ("Ã©"), so that every text reads back as
    // written.
    std::string bytes = plat::encode8bit(text);
    if (bytes != text && plat::isValidUtf8(bytes))
        bytes = text;
    const bool ok = plat::writeFileAtomic(fileName, bytes, &error);
    if (hadFile)
        ::unlink(backup.c_str());
    setSaveError(ok ? std::string() : error);
    if (!ok) {
        r_base::log("TQVini could not save " + fileName + ": " + error);
        return false;
    }
    if (!autoUpdate)
        r_base::log("finished saving");
    return true;
}

void TQVini::saveToList(TStringList& list) const {
    for (const Tsection& s : sec) {
        if (s.lines->empty())
            continue;
        list.add("[" + s.name + "]");
        for (int i = 0; i < s.lines->count(); ++i)
            list.add((*s.lines)[i]);
        list.add("");
    }
}

std::string TQVini::asText() const {
    // The text of saveToList's lines, written straight into one string.
    std::string text;
    for (const Tsection& s : sec) {
        if (s.lines->empty())
            continue;
        text.append("[").append(s.name).append("]\r\n");
        for (int i = 0; i < s.lines->count(); ++i)
            text.append((*s.lines)[i]).append("\r\n");
        text.append("\r\n");
    }
    return text;
}

} // namespace qv
