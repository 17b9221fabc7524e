#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qv {
class TQVini;
}
namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::r_style {

class Tstyledef;
class Tstylesetrec;

// A bitmap of a style set's library, shared with the definitions and symbols that link it, so
// that none of them is left with a freed bitmap when the set lets it go.
using TsharedBitmap = std::shared_ptr<plat::gfx::Bitmap>;
// A set of object type codes 0 to 255.
using TobTypes = std::bitset<256>;

// One entry of a style set: its uid (the key the set lists it under), its global id, its object
// type and its key=value property lines. When a key occurs twice the first line counts; keys
// compare with letter case.
class Tstylerec : public plat::TObject {
public:
    QV_CLASS_NAMES(Tstylerec, "r_style")

    explicit Tstylerec(Tstylesetrec* set = nullptr);
    ~Tstylerec() override;
    Tstylerec(const Tstylerec&) = delete;
    Tstylerec& operator=(const Tstylerec&) = delete;

    // The owning set's change handler; raised after every change of the property lines.
    plat::TNotifyEvent onChange;
    std::unique_ptr<plat::gfx::Bitmap> fpreview;
    Tstylesetrec* fssr = nullptr;
    // Kept equal to the key the set lists the entry under: change it through the set.
    std::string uid;
    int32_t obType = 0;
    // The property lines; any change drops the preview and raises onChange.
    plat::TStringList a;

    // 0 means none given yet.
    [[nodiscard]] int32_t globalUid() const { return fglobalUid; }
    void setGlobalUid(int32_t id);

    // The value of the key's first line; empty when there is none.
    [[nodiscard]] std::string value(std::string_view key) const;
    // Replaces the key's first line, or appends one; an empty value removes the line.
    void setValue(std::string_view key, std::string_view value);
    [[nodiscard]] std::string name() const { return value("name"); }

    // The preview, drawn by the style manager when there is none.
    plat::gfx::Bitmap* getPreview();
    void refreshPreview();
    // The source's type, its global id for a symbol entry, its lines (the set is not told) and
    // a copy of its preview.
    void assign(const Tstylerec& source);

private:
    void linesChanged(plat::TObject* sender);
    int32_t fglobalUid = 0;
};

// An ordered collection of style entries with one default uid per drawable type, a library of
// named bitmaps and the file it was read from. Entries are found by uid (letter case ignored) and
// by global id through hash indexes, the first of duplicates winning.
//
// Loading marks the set changed: a set with a file name writes itself to that file when it is
// freed, unless it was reloaded, cleared or saved to its own name in between.
class Tstylesetrec : public plat::TObject {
public:
    QV_CLASS_NAMES(Tstylesetrec, "r_style")

    // Reads the file (an empty name: the program's default styles) and registers with the
    // style-set manager under the name.
    explicit Tstylesetrec(const std::string& fileName);
    // Reads the settings-file object (none: nothing read, not registered). When empty sets are
    // allowed and the object has no [styles], only its file name is taken.
    explicit Tstylesetrec(TQVini* ini, bool allowEmptySet = false);
    ~Tstylesetrec() override;
    Tstylesetrec(const Tstylesetrec&) = delete;
    Tstylesetrec& operator=(const Tstylesetrec&) = delete;

    std::unique_ptr<Tstyledef> sd;
    std::string fname;
    bool allowEmpty = false;
    int32_t lastNew = 0;
    std::vector<int32_t> selection;
    std::string polystyleID = "0";
    std::string linestyleID = "10000";
    std::string pointstyleID = "20000";
    std::string textstyleID = "30000";
    bool changed = false;
    bool bitmapschanged = false;

    // ---- files
    void loadFromFile(const std::string& fileName);
    void loadFromFile(TQVini& ini);
    void loaddefaults();
    void reload();
    void clear();
    // Writes into the file through a temporary file; true when it was written. Only the entries
    // whose uid the list holds, when a list is given.
    bool savetofile(const std::string& fileName, const plat::TStringList* uids = nullptr);
    void savetofile(TQVini& ini, const plat::TStringList* uids = nullptr);
    void savetolist(plat::TStringList& list);
    void assign(const Tstylesetrec& source);

    // ---- entries
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(entries_.size()); }
    // nullptr for an index outside the set.
    [[nodiscard]] Tstylerec* getrec(int32_t index) const;
    [[nodiscard]] int32_t IndexOf(int32_t obType, std::string_view name) const;
    [[nodiscard]] int32_t IndexOf(std::string_view name) const;
    // At least 100000 or negative: a global id; else a uid.
    [[nodiscard]] int32_t IndexOf(int32_t number) const;
    [[nodiscard]] int32_t IndexOf(const Tstylerec* rec) const;
    // The first entry of the uid, letter case ignored; -1 when none.
    [[nodiscard]] int32_t IndexOfUid(std::string_view uid) const;
    [[nodiscard]] bool ContainsType(int32_t obType) const;
    [[nodiscard]] std::string getname(int32_t index) const;
    void setName(int32_t index, std::string_view name);
    [[nodiscard]] std::string getPoly();
    [[nodiscard]] std::string getLine();
    [[nodiscard]] std::string getPoint();
    [[nodiscard]] std::string getText();
    [[nodiscard]] bool getDesc() const;
    void setDesc(bool descending);

    // ---- editing
    [[nodiscard]] std::string NextFreeName(int32_t obType);
    Tstylerec* add(int32_t obType);
    Tstylerec* insert(int32_t index, int32_t obType);
    // Takes a prepared entry (see takeEntry); nullptr for an index outside the set.
    Tstylerec* add(std::unique_ptr<Tstylerec> rec, bool overwrite);
    Tstylerec* insert(int32_t index, std::unique_ptr<Tstylerec> rec, bool overwrite);
    // Appends an entry under the uid as it stands (no new uid, no global id).
    Tstylerec* addWithUid(std::string_view uid, int32_t obType);
    void deleteEntry(int32_t index);
    void swap(const Tstylerec* a, const Tstylerec* b);
    void swap(int32_t a, int32_t b);
    void moveup(int32_t index);
    void movedown(int32_t index);
    // By a dotted key: "uid.key", "type[,from[,to]].key", or a uid alone to delete it.
    void setProperty(std::string_view key, std::string_view value);

    // ---- bitmaps
    [[nodiscard]] const std::vector<std::pair<std::string, TsharedBitmap>>& bitmaps() const {
        return fBitmaps;
    }
    // Letter case ignored; nullptr when the set has none of the name.
    [[nodiscard]] TsharedBitmap bitmap(std::string_view name) const;
    // Adds or replaces; nullptr removes the name.
    void setBitmap(std::string_view name, TsharedBitmap bm);
    void clearBitmaps();

    // ---- resolution into definitions
    Tstyledef& apply(int32_t obType, int32_t index);
    Tstyledef& apply(Tstylerec& rec);
    Tstyledef& apply(Tstylerec& rec, Tstyledef& def);
    bool update(Tstyledef& def);
    bool getStyleDef(Tstyledef& def, int32_t obType, std::string_view name);
    bool getStyleDef(Tstyledef& def, int32_t obType, const plat::TStringList* modifiers,
                     std::string_view name);
    // As getStyleDef, but a name of no entry gives a new, empty style of that name.
    bool getStyleDefOrNew(Tstyledef& def, int32_t obType, std::string_view name);
    // Resolves the entry along its "based on" chain, its modifier lines first. False for an index
    // outside the set, and for an entry that is already being resolved (a second fill that leads
    // back to it): the definition is then left as it was.
    bool getStyleDef(Tstyledef& def, int32_t index, const plat::TStringList* modifiers);

    // ---- selection
    bool select(const TobTypes& types, bool byType, bool sortByName, bool sortByCategory,
                bool includeHidden, std::string_view nameFilter, std::string_view uidFilter);

    // A new global id: 100000 to 2,000,099,999.
    [[nodiscard]] static int32_t newGlobalUid();
    // The band new uids of the type are drawn from.
    [[nodiscard]] static int32_t bandBase(int32_t obType);
    // The type of an entry made for a uid: by its ten-thousands digit.
    [[nodiscard]] static int32_t typeOfUid(int32_t uid);

    // Called by entries when their lines or global id change.
    void entryChanged(plat::TObject* sender);
    void globalUidChanged() { indexDirty_ = true; }

private:
    struct Parsed;
    void readIni(TQVini& ini, Parsed& into, bool& ok) const;
    void takeParsed(Parsed& parsed);
    void loadDefaultFile();
    void repairDefaults();
    void registerAs(const std::string& name);
    Tstylerec* place(int32_t index, std::unique_ptr<Tstylerec> rec);
    void ensureIndex() const;
    void noteAppended(int32_t index) const;
    [[nodiscard]] std::string defaultName(const std::string& id, int32_t obType, const char* word,
                                          std::string& fix, const char* reset);

    std::vector<std::unique_ptr<Tstylerec>> entries_;
    std::vector<std::pair<std::string, TsharedBitmap>> fBitmaps;
    // Lower-cased uid and global id to the first entry's index; rebuilt after any change but an
    // append.
    mutable std::unordered_map<std::string, int32_t> byUid_;
    mutable std::unordered_map<int32_t, int32_t> byGlobal_;
    mutable bool indexDirty_ = true;
    // A file that failed to read is not written back by the set.
    bool noWriteBack_ = false;
    // The entries being resolved, so that a second fill leading back to one is not followed.
    std::unordered_set<const Tstylerec*> resolving_;
};

} // namespace qv::r_style
