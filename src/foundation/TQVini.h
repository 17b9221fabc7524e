#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

using plat::TObject;
using plat::TStringList;

// The settings-file class: ordered sections of lines, each line normally a key, "=" and a value.
//
// File form. 8-bit text (read as UTF-8 when valid, else Windows-1252; written in Windows-1252
// when every character fits, else UTF-8). The first byte must be "[" (a UTF-8 byte-order mark
// before it is skipped), otherwise the file is not in settings form: the object stays empty and
// `valid` is false. Every CR is dropped, lines end at LF, empty lines are skipped. A line that
// begins with "[" names a section by its text without the first and the last character; every
// other line belongs to the latest section and is kept whole (there is no comment syntax).
// Sections are written back in order as "[name]", their non-empty lines and one empty line, every
// line ending in CR LF; sections without lines are left out.
//
// Lookups. Section names are compared ignoring letter case; keys with A-Z folded against the
// line's key trimmed of codes below 33; the first match wins, so of two sections of one name
// only the first is seen (both are written). Values are read trimmed of codes below 33.
//
// Changes. Every change (a line or section added, replaced or removed, and each value write as a
// whole) sets `changed`, or, in `autoUpdate` mode, saves at once. Reading a file is no change.
// The destructor saves when `changed`.
class TQVini : public TObject {
public:
    QV_CLASS_NAMES(TQVini, "r_base")

    // A section: its name as written and its lines.
    struct Tsection {
        std::string name;
        std::unique_ptr<TStringList> lines;
    };

    std::string fname;      // the file read from and saved to; empty for streams and lists
    std::string fdir;       // the folder of fname, ending in "/"
    std::string fparentDir; // the parent of fdir, ending in "/"; empty when fdir is a root
    bool changed = false;   // there are changes not yet saved
    bool valid = false;     // the file opened was in settings form
    bool autoUpdate = false;
    int32_t decplaces = 8; // decimals of the reals written
    // Why the file opened is there but could not be read (no permission, an I/O error, a folder
    // of that name); empty when it was read or is not there. Such a file is reported and never
    // saved over: the object keeps its name, but a save to that name refuses, so that what the
    // file holds is not replaced by the few lines written since.
    std::string readError;

    // Opens `fileName` (a missing file gives an empty object that keeps the name, so that a
    // later save creates it; one that cannot be read sets readError). Read-only: the name is
    // cleared after a successful read, so the object never writes.
    explicit TQVini(const std::string& fileName, bool readOnly = false);
    // The lines of a memory stream (a leading byte-order mark is skipped; lines end at CR LF,
    // LF or CR), parsed as loadfromList does. No file name.
    explicit TQVini(const std::vector<uint8_t>& stream);
    // The lines of a list, parsed as loadfromList does. No file name.
    explicit TQVini(const TStringList& list);
    [[nodiscard]] static std::unique_ptr<TQVini> createEmpty();
    TQVini(const TQVini&) = delete;
    TQVini& operator=(const TQVini&) = delete;
    // Saves first when changed.
    ~TQVini() override;

    // Starts a new section list from the lines of `list` (none gives no sections): empty lines
    // skipped, "[" lines start sections, lines before the first section dropped. `valid` is not
    // touched.
    void loadfromList(const TStringList* list);
    // Sets fname, fdir and fparentDir; the file is not read.
    void setname(const std::string& fileName);
    // Replaces every section by copies of those of `other`.
    void assign(const TQVini& other);

    // ---- sections ----
    [[nodiscard]] int32_t sectionCount() const { return static_cast<int32_t>(sec.size()); }
    [[nodiscard]] const std::vector<Tsection>& sections() const { return sec; }
    [[nodiscard]] bool sectionExists(const std::string& name) const;
    // The key given equals the whole text before "=" of a line, letter case ignored.
    [[nodiscard]] bool valueExists(const std::string& section, std::string_view key) const;
    [[nodiscard]] int32_t valueCount(const std::string& section) const;
    void ReadSections(TStringList& list) const;
    // The keys of the section's lines (empty for a line without "="); a missing section leaves
    // the list as it is.
    void ReadSection(const std::string& section, TStringList& list) const;
    [[nodiscard]] TStringList* ReadSection(const std::string& section) const;
    // The values (text after the first "=", untrimmed); the list is cleared in every case.
    void ReadSectionValues(const std::string& section, TStringList& list) const;
    // The whole lines; a missing section leaves the list as it is.
    void ReadSectionWithValues(const std::string& section, TStringList& list) const;
    [[nodiscard]] TStringList* getSection(const std::string& name) const;
    // The lines of the section at `index`; nullptr outside the list.
    [[nodiscard]] TStringList* getSection(int32_t index) const;
    // A missing section is added, empty, at the end. Edits of the list count as changes.
    TStringList* getOrCreateSection(const std::string& name);
    // The section (created when missing) gets the lines of `list` (none when null).
    void WriteSection(const std::string& section, const TStringList* list);
    // An empty section at `index` (0 to sectionCount()); throws std::out_of_range otherwise.
    void insertSection(int32_t index, const std::string& name);
    void EraseSection(int32_t index); // an index outside the list does nothing
    void EraseSection(const std::string& name);
    void EraseAll();
    void ClearSection(const std::string& name);

    // ---- values ----
    // The value trimmed, without a copy: valid until the section's lines change. Nothing when
    // the section or key is missing.
    [[nodiscard]] std::optional<std::string_view> readValue(const std::string& section,
                                                            std::string_view key) const;
    // The default when the section or key is missing; an empty value is an empty text.
    [[nodiscard]] std::string readString(const std::string& section, std::string_view key,
                                         std::string_view def) const;
    // As readString; when the whole section is missing the default is also written.
    std::string readOrCreateString(const std::string& section, const std::string& key,
                                   const std::string& def);
    // Replaces the key's first line by key "=" value (the key spelled as given now) or appends
    // it; always one change, also for an equal value.
    void writestring(const std::string& section, const std::string& key, const std::string& value);
    // With `clearBlanks` an empty value erases the key.
    void writestring(const std::string& section, const std::string& key, bool clearBlanks,
                     const std::string& value);
    // One text of a key, "=" and a value (split at the first "=", both trimmed, quotes taken off
    // the key).
    void writestring(const std::string& section, const std::string& keyAndValue);
    void EraseValue(const std::string& section, const std::string& key);
    [[nodiscard]] int32_t readInteger(const std::string& section, std::string_view key,
                                      int32_t def) const;
    int32_t readOrCreateInteger(const std::string& section, const std::string& key, int32_t def);
    void writeInteger(const std::string& section, const std::string& key, int32_t value);
    // The default also when the stored text is not a whole number: a hand-edited file must not
    // stop the reader.
    [[nodiscard]] uint32_t readCardinal(const std::string& section, std::string_view key,
                                        uint32_t def) const;
    void writeCardinal(const std::string& section, const std::string& key, uint32_t value);
    // Reals: fixed point with "." and exactly `decplaces` decimals; "," is ignored on reading,
    // a text that is no number reads 0.
    [[nodiscard]] double readFloat(const std::string& section, std::string_view key,
                                   double def) const;
    [[nodiscard]] double readFloatUK(const std::string& section, std::string_view key,
                                     double def) const;
    void writeFloat(const std::string& section, const std::string& key, double value);
    void writeFloatUK(const std::string& section, const std::string& key, double value);
    // Colours as "r,g,b" ($BBGGRR values).
    [[nodiscard]] static TColor RGBstr(const std::string& text);
    // An empty field, and so a missing key, takes the matching byte of `def`.
    [[nodiscard]] TColor readRGB(const std::string& section, std::string_view key,
                                 TColor def) const;
    void writeRGB(const std::string& section, const std::string& key, TColor colour);
    // Binary data as two upper-case hexadecimal digits per byte; a missing key gives no bytes.
    // Returns the number of bytes read.
    int64_t readBinaryStream(const std::string& section, std::string_view key,
                             std::vector<uint8_t>& stream) const;
    void writeBinaryStream(const std::string& section, const std::string& key,
                           const std::vector<uint8_t>& stream);

    // ---- paths ----
    // "<root>" at the first character stands for fdir, "<root parent>" for fparentDir. Stored
    // paths are read with either separator and written with "/".
    [[nodiscard]] std::string detoken(const std::string& path) const;
    // As above, a path without a token given back as it is, without a copy.
    [[nodiscard]] std::string detoken(std::string&& path) const;
    [[nodiscard]] std::string enToken(const std::string& path) const;
    // readString, detoken, then the stored path resolved (letter case, Windows paths) where the
    // file system has it.
    [[nodiscard]] std::string readFilename(const std::string& section, std::string_view key,
                                           const std::string& def) const;
    void writeFilename(const std::string& section, const std::string& key, const std::string& path);
    // As above, `root` taking the place of fdir while the token is made.
    void writeFilename(const std::string& root, const std::string& section, const std::string& key,
                       const std::string& path);
    // A translation table kept inside the file: section "words", the term as key and default.
    [[nodiscard]] std::string wd(const std::string& term) const;

    // ---- saving ----
    // The change handler of every line list.
    void dochange(TObject* sender);
    // Saves to fname. `changed` is cleared only when the file was written; false when it was
    // not (no file name, or the write failed, which is logged).
    bool save();
    // Writes the whole text to a temporary file beside `fileName` and renames it over the
    // target; the previous file is kept as fileName + "_old" while that happens. On failure the
    // previous file stays untouched, the reason is logged and the result is false.
    [[nodiscard]] bool saveAs(const std::string& fileName);
    // Adds the text of the file to `list`, empty lines of sections included.
    void saveToList(TStringList& list) const;
    // The text of saveToList with CR LF after every line.
    [[nodiscard]] std::string asText() const;

private:
    TQVini();
    void readFile(const std::string& fileName, bool readOnly);
    void parseLine(std::string_view line);
    Tsection& addSection(const std::string& name, std::size_t at);
    [[nodiscard]] int findSection(const std::string& name) const;
    [[nodiscard]] int lookUpSection(const std::string& name) const;
    // Takes a new stamp: answers about the sections given before it are no longer used.
    void sectionsChanged();
    // One change for a whole operation: changes inside the group are reported once at its end.
    void beginUpdate() { ++updating_; }
    void endUpdate();
    [[nodiscard]] std::string enTokenWith(const std::string& dir, const std::string& path) const;

    std::vector<Tsection> sec;
    // Section lookup: the first section of each ASCII name, by its lower-cased name. It is kept
    // while sections are appended and made again after an insert or removal elsewhere; a name
    // with other characters (whose case folding goes beyond ASCII) turns to a scan instead.
    mutable std::unordered_map<std::string, int> index_;
    mutable bool indexStale_ = false;
    int nonAsciiNames_ = 0;
    void indexAppended(const std::string& name, std::size_t at);
    void sectionsCleared();
    int updating_ = 0;
    std::string unreadName_; // the file that could not be read
    uint64_t stamp_ = 0;     // set by sectionsChanged
};

} // namespace qv
