#pragma once

#include "controls/TrecentLink.h"
#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TQVini;

// The recent-files object (one instance, the global `recent`): remembers between runs the folder
// last used in each named group of files and the fonts used lately. It reads its settings file
// once when made and writes it when freed at program end; nothing else writes the file.
//
// The file lies in the application data folder of the services object (the configuration
// folder): "recent.ini" inside a folder named after the program's base name B when that folder
// exists, else "B-recent.ini" beside it. Sections:
// - [groups]: key = group name, value = the group's last folder in token form ("<mydocs>", ...).
// - [fonts]: key = font name, value = its position (0 = most recent), rewritten whole at the end.
// - one section per group of files: key = the file's full path (a path under the documents folder
//   as "<mydocs>" and the rest), value = the local time of its last use ("2023-07-07 14:05:09").
//   A key may go on after a "|" (a database file and a table); the part before it is the file.
// A file that cannot be read starts empty and is never saved over; a missing one is created.
class Trecent : public TqvObject, public TrecentLink {
public:
    QV_CLASS_NAMES(Trecent, "r_File")

    Trecent();
    // Writes the fonts into the file and saves it.
    ~Trecent() override;

    // The recent-files file's name as worked out from the services object's folders.
    [[nodiscard]] static std::string fileName();

    [[nodiscard]] std::string getrecent(const std::string& group) override;
    void setRecent(const std::string& group, const std::string& folder) override;
    [[nodiscard]] const std::string& MyDocuments() const override { return fdocuments; }
    [[nodiscard]] std::vector<std::string> recentFonts() const override { return fonts; }
    void addfont(const std::string& name) override;

    // Records the use of a file now: the file goes to the top of the group's list and its folder
    // becomes the group's folder. An empty name does nothing.
    void add(const std::string& group, const std::string& filename) override;
    // A folder, then "|" and each file name: every file is added.
    void addMultifile(const std::string& group, const std::string& barlist) override;
    // The group's files that still exist (a "file|table" entry when its file part does), newest
    // first, at most `limit`; lines beyond that are dropped from the file. Entries whose file is
    // missing are passed over but kept (the drive may come back). The list is this object's own,
    // valid until the next call.
    const std::vector<std::string>& getGroup(const std::string& group) override;

    // The settings file (owned), for the parts that keep their own sections in it.
    [[nodiscard]] TQVini& settings() { return *ini; }

    // Offered when a group has no usable last folder; cleared when it no longer exists.
    std::string defaultdir;
    // The drawing file last loaded into the live layer; not stored.
    std::string lastLiveLayer;
    // The most files a group keeps.
    int32_t limit = 12;
    // The most fonts kept.
    static constexpr std::size_t kFontLimit = 6;

private:
    std::unique_ptr<TQVini> ini;
    std::string fdocuments;
    std::vector<std::string> fonts;
    std::vector<std::string> list;
    [[nodiscard]] std::string storedKey(const std::string& path) const;
    [[nodiscard]] std::string expandedKey(const std::string& key) const;
};

// The one recent-files object; nullptr until something needs it.
extern Trecent* recent;

namespace r_File {
// Makes the control library reach `recent` (made on first use); the program's start-up runs it.
void initialization();
// Frees `recent` (which writes its file) and removes the control library's hooks.
void finalization();
// `recent`, made first when it does not exist.
Trecent& obtainRecent();
} // namespace r_File

} // namespace qv
