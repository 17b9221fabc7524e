#pragma once

#include "controls/TrecentLink.h"
#include "foundation/TqvObject.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TQVini;
class Tcolumn;
class Tcolumns;
namespace plat {
class TStringList;
}

// A file that exists and is not a folder; "" gives false. A test that takes more than a second is
// logged as "Trecent <name> <ms>". `limitMs` (0 meaning 500) is not enforced: local file systems
// answer, and there are no mapped network drives to hang on.
[[nodiscard]] bool fileExistsEx(const std::string& name, int32_t limitMs = 500);
// A folder that exists (one trailing "/" removed, links followed); "" gives false.
[[nodiscard]] bool DirectoryExistsEx(const std::string& name, int32_t limitMs = 500);

// A set of file-type codes (Tos::getFileType); an empty set means every type.
using TfileTypes = std::bitset<256>;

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
// [epsg]: key = an EPSG code, value = the local time of its last use.
//
// Beside it lies the column-layout file ("columns.ini" or "B-columns.ini"): one section per table
// source (as a rule the data file's name), "dra default" for drawing files without their own and
// "live" for the live layer. A column line is name = "yes"/"no" (visible), width and optionally a
// pick list name; a column at its default state has no line. "last viewed" holds the date the
// section was last used; sections unused for more than 180 days are dropped when the file is read.
// Both files are written only when the object is freed.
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
    // getGroup keeping only files whose type code is in `types` (all when empty); the others stay
    // in the file. Of equal times the entry nearer the section's end comes first.
    const std::vector<std::string>& getGroupEx(const std::string& group, const TfileTypes& types);
    const std::vector<std::string>& recentFilesOfType(const std::string& group, int32_t type);
    [[nodiscard]] bool groupExists(const std::string& group) const;
    // Erases a file's line (given by its full path).
    void remove(const std::string& group, const std::string& filename);

    // The EPSG codes used in the last 30 days, at most `count`, in descending order of the code
    // text; older codes and those past `count` are erased from the file.
    const std::vector<std::string>& recentEPSG(int32_t count = 12) override;
    void addEPSG(int32_t code) override;

    // There are no mapped network drives here: the list stays empty and paths come back as given.
    void getMappedDrives() { mappedDrives.clear(); }
    [[nodiscard]] std::string MappedPath(const std::string& path) const;
    // A path under the documents folder as "Documents/" and the rest, and back. Text of any other
    // form comes back unchanged.
    [[nodiscard]] std::string MyDocPath(const std::string& path) const;
    [[nodiscard]] std::string UnMyDocPath(const std::string& path) const;

    // ---- column layout ----
    // In each of these a non-null `list` (key=value lines the caller owns) is read or written in
    // place of the column-layout file, and the section is then not counted as viewed.
    // Stores a column's visibility, width and pick list in the section of its column set ("dra
    // default" when it has no name), or removes its line when all three are at their defaults.
    void updateCol(plat::TStringList* list, const Tcolumn& column);
    void updateCol(const Tcolumn& column) { updateCol(nullptr, column); }
    // The same for a column known by name and type in section `filename` ("live" when neither a
    // list nor a name is given); a width of 0 stands for the type's default width.
    void updateCol(plat::TStringList* list, const std::string& filename, bool visible,
                   int32_t width, uint32_t type, const std::string& name);
    void updateCol(const std::string& filename, const std::string& name, bool visible,
                   int32_t width, uint32_t type) {
        updateCol(nullptr, filename, visible, width, type, name);
    }
    // Whether a column is shown; a built-in "QV:" column without a line takes its default from
    // [data options].
    [[nodiscard]] bool ColVisible(plat::TStringList* list, const std::string& filename,
                                  const std::string& name);
    [[nodiscard]] bool ColVisible(const std::string& filename, const std::string& name) {
        return ColVisible(nullptr, filename, name);
    }
    // Applies the stored layout (hidden, width, pick list) to the columns that have a line.
    void getcolumns(plat::TStringList* list, const std::string& filename, Tcolumns& columns);
    void getcolumns(const std::string& filename, Tcolumns& columns) {
        getcolumns(nullptr, filename, columns);
    }
    // The default display width of a column type: 200 string, 50 boolean, 110 datetime, else 80.
    [[nodiscard]] static int32_t defaultWidth(uint32_t type);
    // The type word of a default attribute line ("string", "integer", "boolean", "real", "date")
    // and back (an unknown word is a string, 1).
    [[nodiscard]] static std::string fieldTypeWord(uint32_t type);
    [[nodiscard]] static uint32_t fieldTypeOfWord(const std::string& word);

    // ---- default attributes, in a settings file the caller gives ----
    // Lines "field:NAME=type word,yes|no,width,default value" and "field:QV:option=value".
    static void getDefaultAttributes(const TQVini& ini, const std::string& group,
                                     plat::TStringList& fieldOptions, Tcolumns& columns);
    // As getDefaultAttributes, but only updates columns that already exist (by name).
    static void getExistingDefaultAttributes(const TQVini& ini, const std::string& group,
                                             plat::TStringList& fieldOptions, Tcolumns& columns);
    // Replaces the section's "field:" lines; writes nothing when there are no columns.
    static void saveDefaultAttributes(TQVini& ini, const std::string& group,
                                      const plat::TStringList& fieldOptions,
                                      const Tcolumns& columns);
    // The built-in column identifiers named by "QV:n" keys (-n each) of the section ("default
    // attributes" when empty), or the standard set when it yields none.
    static void getVisibleFields(const TQVini& ini, const std::string& group,
                                 std::vector<int32_t>& identifiers);

    // The settings file (owned), for the parts that keep their own sections in it.
    [[nodiscard]] TQVini& settings() { return *ini; }
    // The column-layout file (owned), for the data table, the data link and the project.
    [[nodiscard]] TQVini& dataSettings() { return *dataIni; }
    // The default columns of drawing-file tables, with the saved "dra default" layout applied.
    // A column's rawIndex holds its built-in identifier (-3 object type ... -16 style name).
    [[nodiscard]] Tcolumns& draColumns() { return *fDefaultCols; }
    // The column-layout file's name, beside the recent-files file.
    [[nodiscard]] static std::string columnsFileName();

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
    std::unique_ptr<TQVini> dataIni;
    std::unique_ptr<Tcolumns> fDefaultCols;
    std::vector<std::string> viewed;
    std::vector<std::string> mappedDrives;
    std::string fdocuments;
    std::vector<std::string> fonts;
    std::vector<std::string> list;
    [[nodiscard]] std::string storedKey(const std::string& path) const;
    [[nodiscard]] std::string expandedKey(const std::string& key) const;
    void purgeColumnLayouts();
    void buildDefaultColumns();
    void noteViewed(const std::string& section);
    [[nodiscard]] bool defaultVisible(const std::string& name) const;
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
