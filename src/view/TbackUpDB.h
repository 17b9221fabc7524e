#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class TgobMem;
class TliteDB;

// Saved versions of drawings in an SQLite file (table `files`: data, filename, date), each a
// snapshot block of the drawing with its file name and the local time it was stored; a version
// is known by its name and date together. Safety copies of the whole live layer, stored under
// this main window's own name in the temporary folder, stay out of the version tree and out of
// purges by age.
class TbackUpDB : public TqvObject {
public:
    QV_CLASS_NAMES(TbackUpDB, "r_backUp")

    // Opens the store (a `files` table of another layout is dropped), builds the tree and
    // purges versions older than settings [live] "days to save" (default 90).
    explicit TbackUpDB(const std::string& fileName);
    // Purges the safety copies.
    ~TbackUpDB() override;
    TbackUpDB(const TbackUpDB&) = delete;
    TbackUpDB& operator=(const TbackUpDB&) = delete;

    // The file names of the tree, sorted; each entry's object is its list of dates.
    plat::TStringList st;
    std::unique_ptr<TgobArray> g;
    TNotifyEvent onRefreshTree;

    // The name the safety copies of this main window are stored under.
    [[nodiscard]] static std::string liveName();

    // Stores a drawing file as a new version (files that are no drawing are ignored).
    bool save(const std::string& fileName);
    bool saveLive(TgobArray& collection);
    [[nodiscard]] bool livePresent();
    // Loads the newest safety copy into the collection and deletes its row (also when it did not
    // read); false when there was none or it did not read.
    bool getLastLive(TgobArray& collection);
    void purgeLive();
    // That version's block; false when it is missing.
    bool get(const std::string& fileName, const std::string& date, std::vector<uint8_t>& mem);
    // That version loaded into g (emptied first); g stays empty for a missing version or a name
    // that is no drawing's.
    TgobArray& get(const std::string& fileName, const std::string& date);
    void purge(int32_t days);
    void purge(const std::string& fileName);
    void deleteVersion(const std::string& fileName, const std::string& date);
    [[nodiscard]] const plat::TStringList& getVersions(const std::string& fileName) const;
    void clearTree();
    void refreshTree();

private:
    std::unique_ptr<TliteDB> db;
    std::unique_ptr<TgobMem> gm;
    std::vector<std::unique_ptr<plat::TStringList>> dateLists;
    plat::TStringList empty;

    bool store(TgobArray& collection, const std::string& name);
};

} // namespace qv
