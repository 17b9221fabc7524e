/*
 * Holds the pick lists in one name-sorted vector, filled from the file by the constructor and
 * written back by the destructor through save. Lists are reached by index, and since adding or
 * renaming a list sorts the vector, an index must be looked up again with find afterwards.
 * addItem, insertItems and UpdateList ask holds first, so that a value differing just in letter
 * case is not added twice. Edits set changed, without which save does nothing, and a file with
 * content that gave no lists sets unreadableFile, which blocks save.
 */
#include "data/TpickListMan.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"

#include <algorithm>

namespace qv {

TpickListMan* pickListMan = nullptr;

namespace {

const std::string kSection = "pick list:";

} // namespace

TpickItems::TpickItems() {
    // Edits made through the base class mark the hash stale here, so holds need not know who
    // changed the list.
    onChange = {this, &TpickItems::listChanged};
}

bool TpickItems::holds(const std::string& value) {
    if (stale) {
        folded.clear();
        for (int i = 0; i < count(); ++i)
            folded.insert(plat::asciiLower(strings(i)));
        stale = false;
    }
    return folded.count(plat::asciiLower(value)) > 0;
}

void TpickItems::put(int32_t index, const std::string& value) {
    // Adding or inserting raises onChange, which sets stale, so the state before it is kept. If
    // the hash was right until now, it needs just this value and counts as right again; otherwise
    // it stays stale and the next holds builds it whole.
    const bool fresh = !stale;
    if (index < 0)
        add(value);
    else
        insert(index, value);
    if (fresh) {
        folded.insert(plat::asciiLower(value));
        stale = false;
    }
}

TpickListMan::TpickListMan(const std::string& fileName)
    : fname(fileName.empty() ? (os ? os->fconfig : std::string()) + "pickLists.txt" : fileName) {
    read();
}

TpickListMan::~TpickListMan() {
    // Saving has to come before the lists are cleared. The global is reset only when it points to
    // this manager, so freeing a second one leaves it alone.
    save();
    lists.clear();
    if (pickListMan == this)
        pickListMan = nullptr;
}

void TpickListMan::read() {
    int error = 0;
    const std::optional<std::string> bytes = plat::readWholeFile(fname, error);
    if (!bytes)
        return;
    std::string text = plat::decode8bit(*bytes);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    if (text.empty() || text[0] != '[') {
        // Something is there that gave no list: it must not be replaced by what this run adds.
        unreadableFile = text.find_first_not_of(" \t\r\n") != std::string::npos;
        if (unreadableFile)
            log("pickLists.txt gives no lists: " + fname);
        return;
    }
    TQVini ini(std::vector<uint8_t>(text.begin(), text.end()));
    for (const TQVini::Tsection& section : ini.sections()) {
        if (section.name.find(kSection) == std::string::npos || !section.lines)
            continue;
        const std::string name = section.name.substr(section.name.find(':') + 1);
        // Two sections of one list (letter case ignored) make one list, the first.
        int32_t at = find(name);
        if (at < 0) {
            lists.push_back({name, std::make_unique<TpickItems>()});
            at = getcount() - 1;
        }
        TpickItems& items = *lists[static_cast<std::size_t>(at)].items;
        for (int i = 0; i < section.lines->count(); ++i) {
            const std::string& line = (*section.lines)[i];
            // The number before "=" is ignored and the values keep the order of their lines. Only
            // the first "=" splits, so "3=a=b" gives the value "a=b".
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string rest = line.substr(eq + 1);
            if (line.compare(0, eq, "auto") == 0)
                items.autoAdd = rest == "yes";
            else if (!rest.empty())
                items.add(rest);
        }
    }
    // A list needs values: an "auto=yes" line alone does not make one.
    std::erase_if(lists, [](const Tentry& e) { return e.items->empty(); });
    sortNames();
    // The text began with a section but no list got a value, so the file is kept from being
    // overwritten. An empty file, which save leaves when no list has values, returns earlier with
    // the flag false.
    unreadableFile = lists.empty();
}

void TpickListMan::sortNames() {
    std::stable_sort(lists.begin(), lists.end(), [](const Tentry& a, const Tentry& b) {
        return plat::asciiLower(a.name) < plat::asciiLower(b.name);
    });
}

TpickItems* TpickListMan::getitem(int32_t index) const {
    return lists.at(static_cast<std::size_t>(index)).items.get();
}

const std::string& TpickListMan::getname(int32_t index) const {
    return lists.at(static_cast<std::size_t>(index)).name;
}

void TpickListMan::setname(int32_t index, const std::string& name) {
    lists.at(static_cast<std::size_t>(index)).name = name;
    sortNames();
    changed = true;
}

bool TpickListMan::getAuto(int32_t index) const {
    return getitem(index)->autoAdd;
}

void TpickListMan::setAuto(int32_t index, bool on) {
    getitem(index)->autoAdd = on;
    changed = true;
}

// The index must be valid, as erase does not check it. The list object is freed with its entry, so
// pointers to it from getitem end here, and both selections are dropped.
void TpickListMan::Delete(int32_t index) {
    lists.erase(lists.begin() + index);
    current = -1;
    currentItem = -1;
    changed = true;
}

int32_t TpickListMan::find(const std::string& name) const {
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (plat::sameTextAscii(lists[i].name, name))
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TpickListMan::findOrAdd(const std::string& name) {
    if (const int32_t at = find(name); at >= 0)
        return at;
    auto items = std::make_unique<TpickItems>();
    items->autoAdd = true;
    lists.push_back({name, std::move(items)});
    // Sorting may move the new entry away from the end, so its index is looked up by name below.
    sortNames();
    currentItem = -1;
    return find(name);
}

int32_t TpickListMan::NewList() {
    const std::string word = os ? os->wd("data", "new list") : std::string("new list");
    std::string name = word;
    for (int32_t n = 1; find(name) >= 0; ++n)
        name = word + " " + std::to_string(n);
    return findOrAdd(name);
}

void TpickListMan::addItem(const std::string& listName, const std::string& value) {
    TpickItems& items = *getitem(findOrAdd(listName));
    if (!items.holds(value))
        items.put(-1, value);
    changed = true;
}

void TpickListMan::addItems(const std::string& listName, const std::vector<std::string>& values) {
    insertItems(listName, values, -1);
}

void TpickListMan::insertItems(const std::string& listName, const std::vector<std::string>& values,
                               int32_t index) {
    if (values.empty())
        return;
    TpickItems& items = *getitem(findOrAdd(listName));
    // Decided once, before the list grows. With a, b in the list, inserting x, a, y at 1 puts x at
    // 1, skips a and puts y at 2, giving a, x, y, b.
    const bool append = index < 0 || index >= items.count();
    for (const std::string& value : values) {
        if (items.holds(value))
            continue;
        items.put(append ? -1 : index, value);
        if (!append)
            ++index;
    }
    changed = true;
}

void TpickListMan::deleteItem(const std::string& listName, const std::string& value) {
    TpickItems& items = *getitem(findOrAdd(listName));
    if (items.holds(value)) {
        items.remove(items.indexOf(value));
        currentItem = -1;
    }
    changed = true;
}

void TpickListMan::UpdateList(TpickItems& list, const std::string& value) {
    if (list.holds(value))
        return;
    list.add(value);
    list.sort();
    changed = true;
}

bool TpickListMan::stillValid(const plat::TStringList* list) const {
    // Compares addresses without following the pointer, so a caller may ask about a list already
    // freed.
    return std::any_of(lists.begin(), lists.end(),
                       [list](const Tentry& e) { return e.items.get() == list; });
}

std::string TpickListMan::listName(const plat::TStringList* list) const {
    for (const Tentry& e : lists)
        if (e.items.get() == list)
            return e.name;
    return {};
}

bool TpickListMan::save() {
    if (!changed || fname.empty())
        return false;
    if (unreadableFile) {
        plat::report(plat::ReportKind::Warning, "The pick lists were not saved: " + fname +
                                                    " could not be read and is kept as it is.");
        return false;
    }
    std::string text;
    for (const Tentry& e : lists) {
        TpickItems& items = *e.items;
        // Runs from the end, so that a removal does not shift the items still to be looked at. The
        // list in memory loses its empty values too, not just the file.
        for (int i = items.count() - 1; i >= 0; --i)
            if (items[i].empty())
                items.remove(i);
        if (items.empty())
            continue;
        text += "[" + kSection + e.name + "]\r\n";
        if (items.autoAdd)
            text += "auto=yes\r\n";
        for (int i = 0; i < items.count(); ++i)
            text += std::to_string(i) + "=" + items[i] + "\r\n";
        text += "\r\n";
    }
    std::string error;
    if (!plat::writeFileAtomic(fname, plat::encode8bit(text), &error)) {
        plat::report(plat::ReportKind::Error, "The pick lists could not be saved: " + error);
        return false;
    }
    // Reached only after a good write; after a failure changed stays set and the next save tries
    // again.
    changed = false;
    return true;
}

} // namespace qv
