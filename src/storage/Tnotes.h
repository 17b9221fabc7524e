#pragma once

#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TliteDB;
class TliteRead;

// Named entries (texts, stored copies of files and links to files) kept in a small SQLite
// database of their own, one table "notes":
//   name TEXT, date TEXT, is system TEXT, type TEXT, text TEXT, filename TEXT, file BLOB.
// The whole database file travels as the value of a notes column (type word "NOTEBLOB") of
// another table; to work on it, the column's bytes are written to a temporary file and opened
// here, and after editing the file is read back into the column.
//
// The database file held here is always a working copy: clear and the destructor delete it,
// and every file extracted from an entry. Entry names are bound values, so any name works.
// Every write of an entry runs in one transaction of the notes database.
class Tnotes : public plat::TObject {
public:
    QV_CLASS_NAMES(Tnotes, "r_sqlite")

    Tnotes();
    // Deletes the database file and every extracted file.
    ~Tnotes() override;
    Tnotes(const Tnotes&) = delete;
    Tnotes& operator=(const Tnotes&) = delete;

    std::unique_ptr<TliteDB> db;   // the open notes database
    std::unique_ptr<TliteRead> lr; // the reader on the table "notes", made with the first file
    // When set, clear keeps the database file.
    bool preserveFile = false;

    // The file name of the notes database; empty when none is open.
    [[nodiscard]] const std::string& database() const { return fdatabase; }
    // Opens the file as the notes database (creating its table when missing); an empty name
    // only closes.
    void setdata(const std::string& value);
    [[nodiscard]] int32_t getcount() const;
    [[nodiscard]] int32_t count() const { return getcount(); }
    [[nodiscard]] bool changed() const { return fchanged; }
    void setChanged(bool value) { fchanged = value; }
    [[nodiscard]] const plat::TStringList& systemKeys() const { return fsysnames; }
    [[nodiscard]] const plat::TStringList& userKeys() const { return fusernames; }
    // The entry names with the temporary files extracted for them.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& tempnames() const {
        return ftempnames;
    }

    // Closes and deletes the database file and the extracted files; empties the lists.
    void clear();
    // Writes the bytes to a new temporary file ("QVnotes") and opens it.
    void LoadFromMem(const std::vector<uint8_t>& mem);

    // Makes the entry a system entry, creating it when missing.
    void addSystemKey(const std::string& name);
    [[nodiscard]] std::string gettext(const std::string& name);
    // Sets the entry's text; a new entry is a system entry.
    void settext(const std::string& name, const std::string& value);
    // A temporary file holding the entry's stored file (extracted once); empty when none.
    [[nodiscard]] std::string getfname(const std::string& name);
    // Stores the file's bytes, type, time and name under the entry; nothing when the file does
    // not exist.
    void setfname(const std::string& name, const std::string& value);
    // Stores the file under its bare file name as a user entry.
    void add(const std::string& filename);
    // Stores a link to the file under its bare file name as a user entry.
    void addAsLink(const std::string& filename);
    // The linked file name of a link entry, else empty.
    [[nodiscard]] std::string getLink(const std::string& name);
    void setLink(const std::string& name, const std::string& value);
    // The file name stored with the entry.
    [[nodiscard]] std::string getOriginal(const std::string& name);
    [[nodiscard]] bool isLink(const std::string& name);
    // True when the entry existed.
    bool deleteKey(const std::string& name);
    void deleteAll();
    // False when the new name is empty or taken, or no entry has the old name.
    bool rename(const std::string& oldname, const std::string& newname);

private:
    [[nodiscard]] bool isOpen() const;
    bool ensureDatabase();
    [[nodiscard]] bool hasEntry(const std::string& name);
    // The column of the entry's rows; the last row read gives the result.
    std::string readEntry(const std::string& name, const std::string& column);
    // Writes the columns `setColumns` sets into the entry (a new row when it does not exist);
    // the argument tells whether it existed. False when nothing could be written.
    template <class F> bool writeEntry(const std::string& name, F setColumns);
    void deleteTempFiles();

    std::string fdatabase;
    bool fchanged = false;
    plat::TStringList fusernames;
    plat::TStringList fsysnames;
    std::vector<std::pair<std::string, std::string>> ftempnames;
};

} // namespace qv
