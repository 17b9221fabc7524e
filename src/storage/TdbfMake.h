#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/CodePage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Tcolumn;
class Tcolumns;

// Creates a new dBase III table file with field definitions and no records; the caller then opens
// it with Tdbf and appends rows. Fields are added, then save is called once.
//
// Field names are upper-cased (A-Z) unless allowLowerCase is set, cut to 11 characters, with
// blanks, commas and double quotes as "_"; in the file they are CP850 text of at most 11 bytes,
// made unique with a "_1", "_2" tail where cutting (or the caller) made two equal. A name with
// characters beyond ASCII sets the file's language driver (0x02 for CP850) so that other
// programs decode it.
class TdbfMake : public TqvObject {
public:
    QV_CLASS_NAMES(TdbfMake, "r_dbf")

    // One field as added: name, width, type letter and decimals.
    struct Tdef {
        std::string name;
        int32_t width = 0;
        char letter = 'C';
        int32_t decimals = 0;
    };

    TdbfMake();
    ~TdbfMake() override;
    TdbfMake(const TdbfMake&) = delete;
    TdbfMake& operator=(const TdbfMake&) = delete;

    // A definition text that save reads (and deletes) in place of the fields added: one line per
    // field of the name, ",", the width, ",", the type letter, ",", the decimals. Empty: the
    // fields added.
    std::string filename;
    int32_t cnt = 0; // fields added so far
    uint16_t reclength = 0;
    bool allowLowerCase = false;
    // The code page of the names in the file; a name beyond ASCII sets the language driver to
    // it. The table class sets the coding of a file it rebuilds; a ".cpg" file already beside the
    // target decides it (save sets these two fields from it).
    plat::CodePage codePage = plat::CodePage::Cp850;
    // Names are UTF-8 (the table's ".cpg" says so); no language driver is set then.
    bool utf8 = false;

    // Adds a field and returns its number (0 for the first). Widths are kept within 1 to 254
    // (a clipped width is reported); decimals are kept only for "N" fields, within 0 to 15 and
    // below the width.
    int32_t add(const std::string& name, const std::string& letter, int32_t width,
                int32_t decimals);
    // The column's name, the letter of its type, its display width and its decimals; the field
    // number goes to the column's tag.
    int32_t add(Tcolumn& column);
    // One field per column, in order: text "C" of width 40 (the caller's column's dbfwidth when its
    // customWidth is set), integer "N" 10, yes/no "L" 1, real "N" 16 with 2 decimals, date "D" 8;
    // other integer and real types "N" 10 and "N" 16 with the column's decimals; date-times "D" 8;
    // every other type "C" of width 254 (or the custom dbfwidth).
    void add(const Tcolumns& columns);
    // Notes a text the field will hold, before save, for a table made for other programs: the
    // table's coding becomes one that holds every text noted (Windows-1252 when every character
    // has a place in it, else UTF-8) and each text ("C") field is widened to its longest value
    // in that coding, up to the format's 254 bytes. Notes on other fields count for nothing.
    void noteText(int32_t field, std::string_view text);
    // Writes the file beside the target under a temporary name and renames it over the target.
    // False, with a report, when no field was added, when there are more than 255 fields, when the
    // target is read-only, or when the file cannot be written; the target then stays as it was.
    // After texts were noted, a table with text beyond ASCII gets a ".cpg" beside it that names
    // its coding ("UTF-8" or "1252"), so that other programs read it as written (the language
    // driver of Windows-1252 alone is read as ISO-8859-1 by some); and values longer than their
    // field can be are reported, field by field, with how many were cut.
    [[nodiscard]] bool save(const std::string& target);
    // Renames a table made under a temporary name (`built`) over `target`, with the ".cpg" made
    // beside it; a ".cpg" of an earlier table beside the target goes when the new one has none,
    // as it would tell other programs a coding the table does not use. False when the table
    // could not be renamed.
    [[nodiscard]] static bool commit(const std::string& built, const std::string& target);

    [[nodiscard]] const std::vector<Tdef>& fields() const { return defs; }

private:
    void problem(const std::string& text);
    // Replaces the fields by those of the definition text `filename`; EInOutError when it cannot
    // be read.
    void readDefinitionText();

    // What the texts noted for one field need: their longest length in characters (the bytes of
    // Windows-1252) and in UTF-8 bytes, and how many pass the widest field in each.
    struct Tnote {
        std::size_t points = 0;
        std::size_t bytes = 0;
        int64_t longPoints = 0;
        int64_t longBytes = 0;
    };
    // Chooses the coding and widens the text fields by the notes.
    void applyNotes();

    std::vector<Tdef> defs;
    std::vector<Tnote> notes;
    bool noted = false;
    bool notedBeyondAscii = false;
    bool notedAll1252 = true;
    bool reported = false;
};

} // namespace qv
