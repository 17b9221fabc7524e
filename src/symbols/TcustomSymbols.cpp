/*
 * Holds an editable library of symbol definition lines and moves it between memory and text or
 * settings files. A line's text, its code and its symbol object sit at the same index of list,
 * names and objects_, while codes_ and borrowed_ are keyed by code and ignore position. Loading
 * normally stores only text, and an object is built from its line when a lookup first asks for it.
 * Edits made on an object reach the line, and so the disk, only through update or copy. The change
 * handler is attached after the constructors have loaded, so that loading alone does not mark the
 * library changed.
 */
#include "symbols/TcustomSymbols.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qv {

namespace {

constexpr int32_t fileTypeProject = 17;
constexpr int32_t fileTypeStyles = 104;
constexpr int32_t fileTypeSymbols = 129;

// The text after a line's first "=" (empty without one).
std::string afterCode(const std::string& line) {
    // Only the first "=" separates, so later ones stay in the definition: "1000005=a=b" gives
    // "a=b".
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// Whether a line of a [symbols] section names a file ("filename=...") rather than a symbol. Such
// lines are no symbols: reading a section leaves them out (a code check would otherwise turn one
// into a symbol under a fresh code), and writing a library back keeps them at the section's head.
bool isFilenameLine(const std::string& line) {
    // Spaces around the key and letter case do not matter, so " FileName =x" counts; a bare
    // "filename" without "=" does not.
    const std::size_t eq = line.find('=');
    return eq != std::string::npos &&
           plat::sameTextAscii(Tos::Trim(std::string_view(line).substr(0, eq)), "filename");
}

// The code of a definition line when it is a custom code written in plain digits; 0 otherwise.
int32_t customCodeOf(const std::string& line) {
    const std::string text = Tos::Trim(symbolCodeText(line));
    // Ten characters are enough for any 32-bit code and keep the 64-bit sum below from
    // overflowing. "3000000000" passes this test and the digit loop, then gives 0 because it
    // exceeds INT32_MAX.
    if (text.empty() || text.size() > 10)
        return 0;
    int64_t code = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    return code >= firstCustomSymbolCode && code <= INT32_MAX ? static_cast<int32_t>(code) : 0;
}

// The result is false in every case, so that a caller can report and fail in one return statement.
bool reportFailure(const std::string& what) {
    r_base::log(what);
    plat::report(plat::ReportKind::Error, what);
    return false;
}

} // namespace

std::string symbolCodeText(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(0, eq);
}

// Reads no file and attaches no handler; createEmpty does the latter. With fname empty, writeBack
// has nowhere to write and returns true.
TcustomSymbols::TcustomSymbols(Tempty) {}

TcustomSymbols::TcustomSymbols() {
    fname = (os ? os->fconfig : std::string()) + "custom symbols.txt";
    if (os && os->FileExists(fname))
        loadFromTextFile(fname);
    attach();
}

TcustomSymbols::TcustomSymbols(const std::string& filename) {
    fname = filename;
    if (!filename.empty() && os && os->FileExists(filename)) {
        const int32_t type = os->getFileType(filename);
        if (type == fileTypeProject || type == fileTypeStyles || type == fileTypeSymbols) {
            const TQVini ini(filename, true);
            if (ini.valid) {
                if (const plat::TStringList* sec = ini.getSection("symbols"))
                    for (int i = 0; i < sec->count(); ++i)
                        if (!isFilenameLine((*sec)[i]))
                            list.add((*sec)[i]);
            } else {
                readLinesOf(filename);
                // Without a name writeBack does nothing, so a file that could not be read as
                // settings is not overwritten in settings form.
                fname.clear();
            }
        } else {
            readLinesOf(filename);
        }
        // The lines went straight into list, so the parallel containers are filled here. The empty
        // object slots are filled later by parsed.
        for (int i = 0; i < list.count(); ++i) {
            const std::string code = Tos::Trim(symbolCodeText(list[i]));
            names.add(code);
            codes_.insert(Tos::StrToInt(code));
            objects_.emplace_back();
        }
    }
    attach();
}

std::unique_ptr<TcustomSymbols> TcustomSymbols::createEmpty() {
    // The constructor is private and std::make_unique cannot reach it, hence the plain new.
    auto lib = std::unique_ptr<TcustomSymbols>(new TcustomSymbols(Tempty{}));
    lib->attach();
    return lib;
}

TcustomSymbols::~TcustomSymbols() {
    // An exception leaving a destructor would end the program, so a failed write is logged
    // instead.
    try {
        (void)writeBack();
    } catch (const std::exception& e) {
        r_base::log(std::string("custom symbols not written: ") + e.what());
    }
    list.onChange = {};
}

void TcustomSymbols::attach() {
    list.onChange = plat::TNotifyEvent(this, &TcustomSymbols::doChange);
}

// A failure is only logged; the caller goes on with whatever list then holds.
void TcustomSymbols::readLinesOf(const std::string& filename) {
    int error = 0;
    if (!list.loadFromFile(filename, &error))
        r_base::log("custom symbols: cannot read " + filename);
}

bool TcustomSymbols::writeBack() {
    if (!changed || fname.empty() || readonly)
        return true;
    // The old section is read first because its "filename" lines exist only in the file: loading
    // does not put them in list.
    TQVini ini(fname);
    plat::TStringList section;
    if (const plat::TStringList* old = ini.getSection("symbols"))
        for (int i = 0; i < old->count(); ++i)
            if (isFilenameLine((*old)[i]))
                section.add((*old)[i]);
    // Runs backwards because Delete shifts the later indices down. The lines leave the library
    // too, and their objects are freed, so pointers to them become invalid. A symbol from
    // FindOrAdd still has the bare line "uid=" until update is called, and would be dropped here.
    for (int i = list.count() - 1; i >= 0; --i)
        if (Tos::Trim(afterCode(list[i])).empty())
            Delete(i);
    // Symbols lent by drawings stay out of the user's file.
    for (int i = 0; i < list.count(); ++i)
        if (borrowed_.empty() || !borrowed(Tos::StrToInt(names[i])))
            section.add(list[i]);
    ini.WriteSection("symbols", &section);
    if (!ini.save())
        return reportFailure("The custom symbols could not be saved to " + fname +
                             (ini.readError.empty() ? "" : ": " + ini.readError));
    // Cleared only after a successful save, so that a later call, or the destructor, tries again
    // after a failure.
    changed = false;
    return true;
}

// Draws codes until one is neither in the library nor in `reserved`, which carries codes already
// read from a file but not yet added as lines.
int32_t TcustomSymbols::freshCode(const std::unordered_set<int32_t>& reserved) const {
    for (;;) {
        const int32_t code = freshSymbolCode();
        if (!exists(code) && !reserved.contains(code))
            return code;
    }
}

bool TcustomSymbols::borrow(const std::string& line) {
    const int32_t code = customCodeOf(line);
    if (code == 0 || exists(code))
        return false;
    // Adding to list can set the flag through doChange, so the earlier value is put back: lending
    // a symbol must not cause a write, but must not hide an earlier edit either.
    const bool wasChanged = changed;
    addLine(code, std::to_string(code) + "=" + afterCode(line));
    changed = wasChanged;
    borrowed_.insert(code);
    return true;
}

// The argument is replaced in place, and false tells the caller that the line's text must be
// rebuilt with the new code.
bool TcustomSymbols::checkCode(int32_t& code) {
    if (code >= firstCustomSymbolCode)
        return true;
    code = freshCode();
    return false;
}

void TcustomSymbols::loadFromTextFile(const std::string& filename) {
    if (!os || !os->FileExists(filename)) {
        clear();
        return;
    }
    // Read into a separate list, so that the library is cleared only once the file has been read.
    plat::TStringList file;
    int error = 0;
    if (!file.loadFromFile(filename, &error)) {
        // The symbols the library holds stay: they may be the user's only copy.
        reportFailure("The custom symbols could not be read from " + filename +
                      (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
        return;
    }
    clear();
    // The symbols are the lines after an optional first section line, up to the next section.
    // The library's own writers give the settings form: "filename" lines at the section's head
    // and a blank line after it. Neither is a symbol, nor is any blank line, so that a file read
    // and written back is the same file.
    plat::TStringList lines;
    // For "[symbols]", "filename=a", "1000001=T", "" and "[other]", the loop starts at index 1,
    // keeps only "1000001=T" and stops at "[other]".
    for (int i = file.count() > 0 && file[0].starts_with('[') ? 1 : 0; i < file.count(); ++i) {
        if (file[i].starts_with('['))
            break;
        if (!Tos::Trim(file[i]).empty() && !isFilenameLine(file[i]))
            lines.add(file[i]);
    }
    // The valid codes of every line, so that a fresh code given to one line is no later line's.
    std::unordered_set<int32_t> taken;
    // With the lines "5=A" and "1000007=B", this pass reserves 1000007 before A is given its fresh
    // code.
    for (int i = 0; i < lines.count(); ++i) {
        const int32_t code = Tos::StrToInt(Tos::Trim(symbolCodeText(lines[i])));
        if (code >= firstCustomSymbolCode)
            taken.insert(code);
    }
    bool replaced = false;
    for (int i = 0; i < lines.count(); ++i) {
        int32_t code = Tos::StrToInt(Tos::Trim(symbolCodeText(lines[i])));
        if (code < firstCustomSymbolCode) {
            code = freshCode(taken);
            taken.insert(code);
            replaced = true;
        }
        addLine(code, std::to_string(code) + "=" + afterCode(lines[i]));
    }
    // The file is rewritten only when a code was replaced; otherwise the same line could get a
    // different code at the next load.
    if (!replaced)
        return;
    std::string text;
    for (int i = 0; i < list.count(); ++i)
        text += list[i] + "\r\n";
    std::string why;
    if (!plat::writeFileAtomic(filename, plat::encode8bit(text), &why))
        reportFailure("The custom symbols with new codes could not be saved to " + filename + ": " +
                      why);
}

// A missing file leaves the library empty. fname is not changed, so a later writeBack still goes
// to the earlier file.
void TcustomSymbols::loadFromFile(const std::string& filename) {
    clear();
    if (!os || !os->FileExists(filename))
        return;
    const TQVini ini(filename, true);
    addfromini(ini);
}

void TcustomSymbols::loadfromini(const TQVini& ini) {
    clear();
    addfromini(ini);
}

void TcustomSymbols::addfromini(const TQVini& ini) {
    const plat::TStringList* sec = ini.getSection("symbols");
    // The second section name is tried only when the first gives no section; the two are not
    // merged.
    if (!sec)
        sec = ini.getSection("custom symbols");
    if (!sec)
        return;
    for (int i = 0; i < sec->count(); ++i) {
        const std::string& line = (*sec)[i];
        if (isFilenameLine(line))
            continue;
        int32_t code = Tos::StrToInt(Tos::Trim(symbolCodeText(line)));
        checkCode(code);
        // The definition already held wins, and of two lines with the same custom code the first
        // is kept.
        if (exists(code))
            continue;
        addLine(code, std::to_string(code) + "=" + afterCode(line));
    }
}

// Unlike writeBack, this also writes the symbols lent by drawings, and it leaves fname as it is.
bool TcustomSymbols::saveToFile(const std::string& filename) {
    TQVini ini(filename);
    savetoIni(ini);
    if (!ini.save())
        return reportFailure("The symbols could not be saved to " + filename);
    return true;
}

void TcustomSymbols::savetoIni(TQVini& ini) {
    if (ini.sectionExists("symbols"))
        ini.ClearSection("symbols");
    if (list.count() == 0)
        return;
    plat::TStringList section;
    for (int i = 0; i < list.count(); ++i) {
        int32_t code = Tos::StrToInt(Tos::Trim(symbolCodeText(list[i])));
        // A code below the custom range can be present, since the file constructor takes codes
        // unchecked. The library is corrected along with the output, and the name is replaced
        // before setLine, which looks up the code in names.
        if (!checkCode(code)) {
            removeName(i);
            addName(i, code);
            setLine(i, std::to_string(code) + "=" + afterCode(list[i]));
        }
        section.add(list[i]);
    }
    ini.WriteSection("symbols", &section);
}

bool TcustomSymbols::exists(int32_t uid) const {
    return codes_.contains(uid);
}

int32_t TcustomSymbols::indexOf(const TsymbolElements* sy) const {
    // Slots not yet parsed hold null, so a null argument would otherwise match the first of them.
    if (!sy)
        return -1;
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].get() == sy)
            return static_cast<int32_t>(i);
    return -1;
}

// Builds the object on first request and keeps it. The vector holds owning pointers, so the
// address returned stays valid while lines are added or moved, until the line is deleted or the
// library cleared.
TsymbolElements* TcustomSymbols::parsed(int32_t index) {
    if (index < 0 || index >= list.count())
        return nullptr;
    auto& slot = objects_[static_cast<std::size_t>(index)];
    if (!slot) {
        slot = std::make_unique<TsymbolElements>();
        slot->setdef(list[index]);
        if (slot->name.empty() && os)
            slot->name = os->wd("general", "unnamed");
    }
    return slot.get();
}

TsymbolElements* TcustomSymbols::find(int32_t uid) {
    const int i = names.indexOf(std::to_string(uid));
    return i < 0 ? nullptr : parsed(i);
}

TsymbolElements* TcustomSymbols::getItem(int32_t index) {
    if (index < 0 || index >= getcount())
        return nullptr;
    se = parsed(index);
    return se;
}

// The new object goes directly into the slot that addLine appended, so the empty definition is not
// parsed. The code is taken as given, without a range check.
TsymbolElements* TcustomSymbols::FindOrAdd(int32_t uid) {
    if (TsymbolElements* sy = find(uid))
        return sy;
    addLine(uid, std::to_string(uid) + "=");
    auto sy = std::make_unique<TsymbolElements>();
    sy->code = uid;
    objects_.back() = std::move(sy);
    changed = true;
    return objects_.back().get();
}

TsymbolElements* TcustomSymbols::newSymbol() {
    auto sy = std::make_unique<TsymbolElements>();
    sy->code = freshCode();
    addLine(sy->code, sy->getdef());
    objects_.back() = std::move(sy);
    changed = true;
    return objects_.back().get();
}

int32_t TcustomSymbols::add(const std::string& text) {
    const int32_t code = freshCode();
    addLine(code, std::to_string(code) + "=" + text);
    changed = true;
    return getcount() - 1;
}

int32_t TcustomSymbols::insert(int32_t index, const std::string& text) {
    const int32_t code = freshCode();
    // Out-of-range positions go to the nearest end: with three lines, 99 becomes 3 and -1 becomes
    // 0.
    index = std::clamp(index, 0, getcount());
    list.insert(index, std::to_string(code) + "=" + text);
    addName(index, code);
    objects_.insert(objects_.begin() + index, nullptr);
    changed = true;
    return code;
}

int32_t TcustomSymbols::add(const TsymbolElements& sy) {
    borrowed_.erase(sy.code);
    auto copy = std::make_unique<TsymbolElements>();
    copy->assign(sy);
    copy->code = sy.code;
    addLine(sy.code, copy->getdef());
    objects_.back() = std::move(copy);
    changed = true;
    return getcount() - 1;
}

void TcustomSymbols::append(TcustomSymbols& other) {
    // Appending a library to itself would not end, because getcount would grow with each symbol
    // added.
    if (&other == this)
        return;
    for (int32_t i = 0; i < other.getcount(); ++i)
        if (const TsymbolElements* sy = other.getItem(i))
            add(*sy);
}

int32_t TcustomSymbols::copy(TcustomSymbols& source, int32_t uid) {
    const TsymbolElements* from = source.find(uid);
    if (!from)
        return -1;
    borrowed_.erase(uid);
    TsymbolElements* to = FindOrAdd(uid);
    // Both pointers are the same when the source is this library; then only the line is refreshed
    // from the object.
    if (to != from) {
        to->assign(*from);
        to->code = uid;
    }
    const int32_t index = indexOf(to);
    setLine(index, to->getdef());
    return index;
}

// Does nothing for a symbol not yet parsed, as its line is still the only definition.
void TcustomSymbols::update(int32_t uid) {
    const int i = names.indexOf(std::to_string(uid));
    if (i >= 0 && objects_[static_cast<std::size_t>(i)])
        setLine(i, objects_[static_cast<std::size_t>(i)]->getdef());
}

void TcustomSymbols::update(const TsymbolElements* sy) {
    const int32_t i = indexOf(sy);
    if (i >= 0)
        setLine(i, objects_[static_cast<std::size_t>(i)]->getdef());
}

// Parses every line not yet parsed and rewrites it from its object, which marks a library with
// lines as changed even when the text comes out the same.
void TcustomSymbols::update() {
    for (int32_t i = 0; i < getcount(); ++i) {
        TsymbolElements* sy = parsed(i);
        r_base::log("get def");
        const std::string def = sy->getdef();
        r_base::log(def);
        setLine(i, def);
        r_base::log("got");
    }
    r_base::log("update end");
}

void TcustomSymbols::Delete(int32_t index) {
    if (index < 0 || index >= getcount())
        return;
    if (se == objects_[static_cast<std::size_t>(index)].get())
        se = nullptr;
    // Taken before removeName, since it is needed afterwards: a code can stand on several lines,
    // and it stops being lent only when the last of them is gone.
    const int32_t code = Tos::StrToInt(names[index]);
    objects_.erase(objects_.begin() + index);
    removeName(index);
    list.remove(index);
    if (!exists(code))
        borrowed_.erase(code);
}

// se needs no change, as it points to the object and not to a position.
void TcustomSymbols::swap(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= getcount() || b >= getcount())
        return;
    std::swap(objects_[static_cast<std::size_t>(a)], objects_[static_cast<std::size_t>(b)]);
    names.exchange(a, b);
    list.exchange(a, b);
}

void TcustomSymbols::clear() {
    se = nullptr;
    objects_.clear();
    names.clear();
    codes_.clear();
    borrowed_.clear();
    list.clear();
}

// Can run in the middle of an operation, for example in addLine before names and objects_ have
// caught up with list, so it should do no more than set the flag.
void TcustomSymbols::doChange(plat::TObject*) {
    changed = true;
}

// names is not touched, so the line must carry the code already stored at that index. The
// comparison has to come before setString, which overwrites the old text.
void TcustomSymbols::setLine(int32_t index, const std::string& line) {
    // A lent symbol whose definition the user changes becomes the user's.
    if (!borrowed_.empty() && line != list[index])
        borrowed_.erase(Tos::StrToInt(names[index]));
    list.setString(index, line);
    changed = true;
}

// Leaves marking the change to its callers, and the new slot is the last one, which is why they
// can fill it through objects_.back().
void TcustomSymbols::addLine(int32_t code, const std::string& line) {
    list.add(line);
    addName(names.count(), code);
    objects_.emplace_back();
}

void TcustomSymbols::addName(int index, int32_t code) {
    names.insert(index, std::to_string(code));
    codes_.insert(code);
}

void TcustomSymbols::removeName(int index) {
    // Erasing by iterator removes one entry. Erasing by value would remove every copy, and exists
    // would then deny a code that another line still has.
    if (const auto it = codes_.find(Tos::StrToInt(names[index])); it != codes_.end())
        codes_.erase(it);
    names.remove(index);
}

} // namespace qv
