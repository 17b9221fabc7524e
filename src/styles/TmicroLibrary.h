#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TQVini;
class TcustomSymbols;
class TmicroStyle;
class TmicroArray;

// Unique ids of style set entries carry their object type in the thousand-millions: 0 polygon,
// 1 line, 2 point, 3 text. The band bases are the ids of a set's four default entries.
inline constexpr uint32_t uidBand = 1000000000u;
[[nodiscard]] uint32_t uidBandOf(int32_t obtype);

// One style of a style set: name, legend options, object type, unique id, the number the user
// sees and the style's own list of property pairs (no head pair).
class TmicroLibraryItem : public plat::TObject {
public:
    QV_CLASS_NAMES(TmicroLibraryItem, "r_microLibrary")

    TmicroLibraryItem() = default;
    ~TmicroLibraryItem() override = default;
    TmicroLibraryItem(const TmicroLibraryItem&) = delete;
    TmicroLibraryItem& operator=(const TmicroLibraryItem&) = delete;

    TmicroStyle* ms = nullptr;
    int32_t flag = 0; // 1 while the style editor's list shows the entry
    bool changed = false;
    bool unique = false;
    std::string name;
    std::string category;
    std::string notes;
    double heightmm = 12.0;
    double legGap = 0;
    int32_t legBorder = 1;
    std::string legLabel = "Abc";
    std::string legName;
    std::string legStylefile;
    bool legAutoUpdate = false;
    bool withLine = false;
    bool withBreak = false;
    int32_t obtype = 0;
    uint32_t uid = 0;
    int32_t UserStyleNum = 0;
    Tpoints codes;

    // 0 for a negative code; the first pair's value, else the code's default.
    [[nodiscard]] int32_t getvalue(int32_t code) const;
    // A value equal to the default removes the pair, any other replaces or appends it; -11 sets
    // the style number; other negative codes do nothing.
    void setvalue(int32_t code, int32_t value);
    // Everything but the unique id, flag, uniqueness and owning style.
    void assign(const TmicroLibraryItem& source);
};

// A style set: ordered entries (the first four the defaults of polygon, line, point and text
// when the first entry's id is 0), legend settings and a library for the custom symbols its
// styles use.
class TmicroLibrary : public TqvObject {
public:
    QV_CLASS_NAMES(TmicroLibrary, "r_microLibrary")

    // The legend values, the four defaults and, for a named file, its styles.
    explicit TmicroLibrary(const std::string& fileName = {}, TmicroStyle* owner = nullptr);
    ~TmicroLibrary() override;
    TmicroLibrary(const TmicroLibrary&) = delete;
    TmicroLibrary& operator=(const TmicroLibrary&) = delete;

    std::string fname;
    TmicroStyle* ms = nullptr;
    std::vector<std::unique_ptr<TmicroLibraryItem>> a;
    std::unique_ptr<TmicroLibraryItem> tempMli;
    bool changed = false;
    bool fDuplicates = false;
    bool justSymbols = false;
    double legColumnWidth = 70;
    double legPatchWidth = 20;
    std::string legFont = "Arial";
    double legFontSize = 2.5;
    std::string legTitle;
    std::string legTitleFont = "Arial";
    double legTitleSize = 3.5;
    bool legTitleBold = false;
    bool legTitleItalic = false;
    TColor legTitleColour = 0;
    double legSpace = 0;
    double defaultLegendItemHeight = 0;
    bool suppresslegendLabels = false;
    int32_t symbolsOption = 1;
    std::string symbolsFile;
    std::unique_ptr<TcustomSymbols> intStyleSetSymbols;
    std::unique_ptr<TcustomSymbols> extStyleSetSymbols;
    // Why the last file read could not be read as a style set (empty when it was read, or was
    // not there). A set whose file failed to load is never written back over it.
    std::string loadError;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    // nullptr outside the list.
    [[nodiscard]] TmicroLibraryItem* getItem(int32_t index) const;
    [[nodiscard]] int32_t IndexOf(const TmicroLibraryItem* item) const;
    [[nodiscard]] bool withDefaults() const;
    // The index of the first entry after the defaults (0 without them).
    [[nodiscard]] int32_t firstStyle() const { return withDefaults() ? 4 : 0; }
    // Whether the set or one of its entries changed since it was read.
    [[nodiscard]] bool anyChange() const;
    void clearDefaults();
    void clear();
    void clearAll();
    [[nodiscard]] TcustomSymbols* getSSS();
    void assign(const TmicroLibrary& source);
    // Index operations do nothing for indexes outside the list.
    void exchange(int32_t i, int32_t j);
    void exchange(const TmicroLibraryItem* x, const TmicroLibraryItem* y);
    int32_t add(int32_t obtype);
    int32_t add();
    // -1 (nothing inserted) for an index above the count; a negative index counts as 0.
    int32_t insert(int32_t index, int32_t obtype);
    void insert(int32_t index, const TmicroArray& styles, bool newIds);
    void Delete(int32_t index);
    void Delete(const TmicroLibraryItem* item);
    // Takes an entry out without freeing it; nullptr outside the list.
    std::unique_ptr<TmicroLibraryItem> remove(int32_t index);
    std::unique_ptr<TmicroLibraryItem> remove(const TmicroLibraryItem* item);
    [[nodiscard]] int32_t find(uint32_t uid) const;
    [[nodiscard]] int32_t find(int32_t obtype, uint32_t uid) const;
    [[nodiscard]] int32_t findOrDefault(uint32_t uid) const;
    [[nodiscard]] int32_t findOrDefault(int32_t obtype, uint32_t uid) const;
    [[nodiscard]] int32_t find(const std::string& name, int32_t obtype) const;
    [[nodiscard]] int32_t findFromStyleNumber(int32_t obtype, int32_t number) const;
    [[nodiscard]] int32_t findFromStyleNumber(int32_t number) const;
    TmicroLibraryItem* defaultStyle(int32_t obtype, int32_t styleNumber);
    TmicroLibraryItem* defaultStyle(int32_t obtype) { return defaultStyle(obtype, 0); }
    void loadList(int32_t obtype, plat::TStringList& list);
    void loadList(int32_t obtype, const std::string& filter, plat::TStringList& list,
                  bool withDefault, int32_t maximum, int32_t minimum);
    // By name in the user's locale, letter case ignored; equal names keep their order.
    void sort(int32_t obtype);
    void sortByStyleNumber(int32_t obtype);
    void setAllLabels(const TmicroLibraryItem& source);
    void setAllLines(const TmicroLibraryItem& source);
    void setAllBorders(const TmicroLibraryItem& source);
    void updateLegend();
    // Keeps a non-zero id that no entry has; otherwise draws ids in the type's band until one
    // that no entry has comes up.
    void checkUid(uint32_t& uid, int32_t obtype) const;
    [[nodiscard]] bool uidUsed(uint32_t uid) const;
    // Gives the entries from `from` on that a file left without an id of their own (none, or a
    // default's, and with `repeated` one an entry before them has) a new id in their type's
    // band, in one pass over the set.
    void giveReadEntriesIds(int32_t from, bool repeated);

    // ---- files
    // Reads a style set; the symbol library argument is not used. False when the file could
    // not be read (loadError says why; the set then holds only its defaults).
    bool loadfromfile(const std::string& fileName, TcustomSymbols* symbols = nullptr);
    void loadFromIni(TQVini& ini);
    // Writes by file type; false (reported) when the file was not written whole.
    bool savetofile(const std::string& fileName, const std::vector<int32_t>* indexes = nullptr);
    bool saveToIni(TQVini* ini, bool unused, const std::vector<int32_t>* indexes,
                   TcustomSymbols* symbols, const std::string& fileName);
    bool loadfrom4(const std::string& fileName, TcustomSymbols* symbols, bool standalone);
    bool loadfrom3(const std::string& fileName);
    void loadfromCSV(const std::string& fileName);
    // The comma-separated style list; false (reported) when it was not written whole.
    bool saveToCSV(const std::string& fileName, const std::vector<int32_t>* indexes);

private:
    void addDefaults();
    // Adds the symbols a file brought to the set's symbol library, leaving out codes it has.
    void appendNewSymbols(TcustomSymbols& read);
    void resetLegend();
    void setAllWithPrefix(const TmicroLibraryItem& source, const std::string& prefix,
                          int32_t onlyType);
    void sortBy(int32_t obtype, bool byNumber);
    bool doloadfromfile(TQVini* ini, const std::string& fileName);
    void readIniStyles(TQVini& ini);
    bool readTextFile(const std::string& fileName);
    void afterLoad();
    [[nodiscard]] std::vector<int32_t> written(const std::vector<int32_t>* indexes) const;
};

// The value of the first pair with the code, else the default given.
[[nodiscard]] int32_t getStyleValue(const Tpoints& list, int32_t code, int32_t def);
// 4 when the second byte of the file is "v", otherwise 5 (also when it cannot be opened).
[[nodiscard]] int32_t geoVersion(const std::string& fileName);

namespace r_microLibrary {
// The project's style set and its file; set by the page furniture and the legend editor.
extern TmicroLibrary* projectStyles;
extern std::string projectStylefile;
// Converts a version-3 style file into a version-4 file; false when it refuses the file. When not
// set, the legacy style importer (Tstl) converts it.
extern bool (*legacyStyleImporter)(const std::string& source, const std::string& target);
} // namespace r_microLibrary

} // namespace qv
