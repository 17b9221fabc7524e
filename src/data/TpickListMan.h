#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace qv {

// The values of one pick list, in order, with its auto-add flag. Values compare without regard
// to letter case; membership goes through a hash of the case-folded values, made again whenever
// the list changed, so that adding the many values of a column stays linear.
class TpickItems : public plat::TStringList {
public:
    TpickItems();
    bool autoAdd = false;
    // Whether the list holds the value (letter case ignored).
    [[nodiscard]] bool holds(const std::string& value);
    // Puts a value at `index`, or at the end for -1, keeping the hash up to date.
    void put(int32_t index, const std::string& value);

private:
    void listChanged(plat::TObject*) { stale = true; }
    std::unordered_set<std::string> folded;
    bool stale = true;
};

// Every pick list of the program, by name (letter case ignored, kept sorted), read once from
// "pickLists.txt" in the configuration folder and written back when the manager is freed if
// anything changed. The file has one section "[pick list:" + name + "]" per list with an
// optional "auto=yes" line and one line per value: its position from 0, "=" and the value.
class TpickListMan : public TqvObject {
public:
    QV_CLASS_NAMES(TpickListMan, "r_pickList")

    // Reads the file; an empty name stands for "pickLists.txt" in the configuration folder.
    explicit TpickListMan(const std::string& fileName = "");
    // Writes the lists when they changed (save), then frees them.
    ~TpickListMan() override;
    TpickListMan(const TpickListMan&) = delete;
    TpickListMan& operator=(const TpickListMan&) = delete;

    std::string fname;
    bool changed = false;
    // The list and the item selected on the pick list page; -1 when none.
    int32_t current = -1;
    int32_t currentItem = -1;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(lists.size()); }
    [[nodiscard]] TpickItems* getitem(int32_t index) const;
    [[nodiscard]] const std::string& getname(int32_t index) const;
    // Renames a list and sorts the names again.
    void setname(int32_t index, const std::string& name);
    [[nodiscard]] bool getAuto(int32_t index) const;
    void setAuto(int32_t index, bool on);
    void Delete(int32_t index);
    // The index of the named list; -1 when there is none.
    [[nodiscard]] int32_t find(const std::string& name) const;
    // The index of the named list, made empty with auto-add set when there is none (which does
    // not count as a change: empty lists are never written).
    int32_t findOrAdd(const std::string& name);
    // An empty list under the first free name of "new list", "new list 1", "new list 2" ...
    int32_t NewList();
    void addItem(const std::string& listName, const std::string& value);
    void addItems(const std::string& listName, const std::vector<std::string>& values);
    // Puts the values the list lacks at `index` on, in order; appends them when `index` is
    // outside the list.
    void insertItems(const std::string& listName, const std::vector<std::string>& values,
                     int32_t index);
    void deleteItem(const std::string& listName, const std::string& value);
    // Appends a value the list lacks and sorts the list (letter case ignored).
    void UpdateList(TpickItems& list, const std::string& value);
    // Whether the manager still owns the list (a list is freed by Delete).
    [[nodiscard]] bool stillValid(const plat::TStringList* list) const;
    // The list's name; empty when the manager does not own it.
    [[nodiscard]] std::string listName(const plat::TStringList* list) const;
    // Writes the lists when they changed: non-empty values of non-empty lists, in name order,
    // through a complete new file renamed over the old one. A file that was there but gave no
    // list (damaged, or not a settings file) is never written over. False when it was not
    // written for either reason.
    bool save();

private:
    struct Tentry {
        std::string name;
        std::unique_ptr<TpickItems> items;
    };
    void read();
    void sortNames();
    std::vector<Tentry> lists;
    // The file was there with content but gave no list.
    bool unreadableFile = false;
};

// The one pick list manager, made and freed by the system resources.
extern TpickListMan* pickListMan;

} // namespace qv
