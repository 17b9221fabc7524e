/*
 * Keeps named notes in a one-table SQLite file and mirrors their names in two lists in memory, one
 * for entries marked "is system" and one for the rest. setdata opens a file, creates the table
 * when needed and fills the lists; the entry methods then work through the one reader `lr`, and
 * the setters share writeEntry for lookup, transaction and insert or update. A setter called with
 * nothing open first makes a temporary database, while a getter then gives an empty result. `lr`
 * carries both the current row and the values waiting to be written, so a read must be finished
 * before a write begins.
 */
#include "storage/Tnotes.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "storage/TLiteColumn.h"
#include "storage/TliteDB.h"
#include "storage/TliteRead.h"

#include <exception>
#include <string_view>

namespace qv {

namespace {

// The condition of an entry; the name is bound.
const std::string kEntry = "`name` = ?";

// A null `os`, an empty name or a missing file makes this do nothing, so clear can run with no
// database open.
void deleteIfThere(const std::string& filename) {
    if (os != nullptr && !filename.empty() && os->FileExists(filename))
        os->deletefile(filename);
}

} // namespace

// Both lists ignore duplicates, so adding a name that is already listed does not raise getcount.
Tnotes::Tnotes() : db(std::make_unique<TliteDB>()) {
    for (plat::TStringList* names : {&fusernames, &fsysnames}) {
        names->duplicates = plat::TStringList::Duplicates::Ignore;
        names->setSorted(true);
    }
}

// clear still needs both objects. `lr` was built on the raw pointer from `db`, so it goes first.
Tnotes::~Tnotes() {
    clear();
    lr.reset();
    db.reset();
}

int32_t Tnotes::getcount() const {
    return fsysnames.count() + fusernames.count();
}

// The name alone proves nothing: setdata stores it before it knows whether the file opens as a
// database.
bool Tnotes::isOpen() const {
    return !fdatabase.empty() && db && db->valid() && lr && lr->tableexists;
}

void Tnotes::deleteTempFiles() {
    for (const auto& [name, file] : ftempnames)
        deleteIfThere(file);
}

// `mark` names the last step reached, for the report: "a2" means the database was closed and
// deleting its file threw. A throw skips the remaining steps but does not leave this method, which
// the destructor relies on.
void Tnotes::clear() {
    std::string mark = "a1";
    try {
        // The reader lets go of its statements before the connection closes.
        if (lr)
            lr->clear();
        // The connection must let go of the file before the deletion below, since Windows refuses
        // to delete a file that is held open.
        db->setfile("");
        mark = "a2";
        if (!preserveFile)
            deleteIfThere(fdatabase);
        mark = "a3";
        // Forgotten even when preserveFile kept the file on disk, so isOpen turns false. The
        // extracted files are deleted in either case.
        fdatabase.clear();
        deleteTempFiles();
        mark = "a4";
        ftempnames.clear();
        fusernames.clear();
        fsysnames.clear();
        fchanged = false;
    } catch (const std::exception& e) {
        plat::report(plat::ReportKind::Error, "Tnotes clear: " + mark + " " + e.what());
    }
}

void Tnotes::setdata(const std::string& value) {
    clear();
    // Kept even if the file then fails to open, so that the next clear still deletes it unless
    // preserveFile is set.
    fdatabase = value;
    if (value.empty())
        return;
    db->setfile(value);
    if (!db->valid())
        return;
    if (!db->tableExists("notes")) {
        db->startTable("notes");
        for (const char* column : {"name", "date", "is system", "type", "text", "filename"})
            db->addField(column, 1);
        db->addField("file", 15);
        db->finishTable();
    }
    // The reader outlives a change of file, so from the second file on it is refreshed instead of
    // rebuilt.
    if (!lr)
        lr = std::make_unique<TliteRead>(db.get(), "notes");
    else
        lr->refresh("notes");
    if (lr->StartRead()) {
        while (lr->nextRow()) {
            // Anything but exactly "yes", a blank included, makes a user entry. setfname and
            // setLink do not set this column, so entries they create load as user entries.
            const std::string name = lr->getnamed("name")->gets();
            (lr->getnamed("is system")->gets() == "yes" ? fsysnames : fusernames).add(name);
        }
    }
}

// The open database is left alone until the bytes are on disk; only the closing setdata call
// replaces it.
void Tnotes::LoadFromMem(const std::vector<uint8_t>& mem) {
    if (os == nullptr)
        return;
    std::string filename;
    try {
        filename = os->tempfilename("QVnotes");
    } catch (const std::exception& e) {
        plat::report(plat::ReportKind::Error, ClassName() + " LoadFromMem: " + e.what());
        return;
    }
    if (!plat::writeFileAtomic(
            filename, std::string_view(reinterpret_cast<const char*>(mem.data()), mem.size()))) {
        // setdata never received this name, so clear would not delete the file later.
        deleteIfThere(filename);
        plat::report(plat::ReportKind::Error, ClassName() + " LoadFromMem: " + filename);
        return;
    }
    setdata(filename);
}

// Makes a file only when no name is set. A named file that failed to open is not replaced, and the
// result is false.
bool Tnotes::ensureDatabase() {
    if (fdatabase.empty() && os != nullptr) {
        try {
            setdata(os->tempfilename("notes"));
        } catch (const std::exception& e) {
            plat::report(plat::ReportKind::Error, ClassName() + " " + e.what());
        }
    }
    return isOpen();
}

bool Tnotes::hasEntry(const std::string& name) {
    return isOpen() && lr->exists(kEntry, {name});
}

// A missing entry, a blank column and a closed database all give the same empty string.
std::string Tnotes::readEntry(const std::string& name, const std::string& column) {
    std::string result;
    if (!isOpen() || !lr->StartReadBound(kEntry, {name}))
        return result;
    while (lr->nextRow())
        result = lr->getnamed(column)->gets();
    return result;
}

// `setColumns` fills the pending values of `lr` between clearvalues and the write. For a new name,
// settext sets name, "is system" and text and a row is inserted; the next settext on it sets the
// text alone and updates that row.
template <class F> bool Tnotes::writeEntry(const std::string& name, F setColumns) {
    if (!ensureDatabase())
        return false;
    const bool existed = hasEntry(name);
    if (!db->beginUpdate())
        return false;
    lr->clearvalues();
    if (!existed)
        lr->getnamed("name")->sets(name);
    setColumns(existed);
    bool ok = existed ? lr->update(kEntry, {name}) : lr->insertNew();
    // Runs after a failed write too, so the transaction begun above does not stay open.
    if (!db->endUpdate())
        ok = false;
    fchanged = true;
    return ok;
}

void Tnotes::addSystemKey(const std::string& name) {
    bool created = false;
    // Only writeEntry knows whether the row existed, so the lambda carries that out in `created`.
    // The list takes the name only after the row was written.
    const bool ok = writeEntry(name, [&](bool existed) {
        created = !existed;
        lr->getnamed("is system")->sets("yes");
    });
    if (ok && created)
        fsysnames.add(name);
}

std::string Tnotes::gettext(const std::string& name) {
    return readEntry(name, "text");
}

void Tnotes::settext(const std::string& name, const std::string& value) {
    bool created = false;
    const bool ok = writeEntry(name, [&](bool existed) {
        created = !existed;
        // Only a new entry is marked, so giving a text to a user entry leaves it a user entry.
        if (created)
            lr->getnamed("is system")->sets("yes");
        lr->getnamed("text")->sets(value);
    });
    if (ok && created)
        fsysnames.add(name);
}

// The first successful extraction is remembered in ftempnames and later calls return the same
// path. The file belongs to this object and goes with clear or deleteAll, so callers must copy it
// to keep it. A failed openFile records nothing, and the next call tries again.
std::string Tnotes::getfname(const std::string& name) {
    for (const auto& [entry, file] : ftempnames)
        if (entry == name)
            return file;
    std::string result;
    if (!isOpen() || !lr->StartReadBound(kEntry, {name}))
        return result;
    while (lr->nextRow()) {
        const std::string type = lr->getnamed("type")->gets();
        std::string file;
        if (lr->getnamed("file")->openFile(file, type)) {
            ftempnames.emplace_back(name, file);
            result = file;
        }
    }
    return result;
}

void Tnotes::setfname(const std::string& name, const std::string& value) {
    if (os == nullptr || !os->FileExists(value))
        return;
    writeEntry(name, [&](bool) {
        // getfname passes this type back to openFile when it extracts the file.
        lr->getnamed("type")->sets(Tos::getEXT(os->getFileType(value)));
        lr->getnamed("date")->sets(dateman != nullptr ? dateman->SQLtimestamp() : "");
        lr->getnamed("file")->storeFile(value);
        lr->getnamed("filename")->sets(value);
    });
}

// The folder is dropped from the entry name, so a/x.txt and b/x.txt share the entry "x.txt" and
// the second replaces the first.
void Tnotes::add(const std::string& filename) {
    if (os == nullptr)
        return;
    const std::string bare = os->ExtractFileName(filename);
    setfname(bare, filename);
    fusernames.add(bare);
}

void Tnotes::setLink(const std::string& name, const std::string& value) {
    if (os == nullptr || !os->FileExists(value))
        return;
    // Only the path is stored, not the bytes. The type word "link" is what getLink and isLink test
    // for.
    writeEntry(name, [&](bool) {
        lr->getnamed("type")->sets("link");
        lr->getnamed("filename")->sets(value);
    });
}

void Tnotes::addAsLink(const std::string& filename) {
    if (os == nullptr)
        return;
    const std::string bare = os->ExtractFileName(filename);
    setLink(bare, filename);
    fusernames.add(bare);
}

std::string Tnotes::getLink(const std::string& name) {
    std::string result;
    if (!isOpen() || !lr->StartReadBound(kEntry, {name}))
        return result;
    // setfname fills "filename" as well, so the type has to be checked; getOriginal returns the
    // name for both kinds.
    while (lr->nextRow())
        if (lr->getnamed("type")->gets() == "link")
            result = lr->getnamed("filename")->gets();
    return result;
}

std::string Tnotes::getOriginal(const std::string& name) {
    return readEntry(name, "filename");
}

bool Tnotes::isLink(const std::string& name) {
    return readEntry(name, "type") == "link";
}

bool Tnotes::deleteKey(const std::string& name) {
    const bool existed = hasEntry(name);
    if (existed) {
        lr->Delete(kEntry, {name});
        // The name does not tell which kind the entry was, so both lists are searched.
        for (plat::TStringList* names : {&fusernames, &fsysnames}) {
            const int i = names->indexOf(name);
            if (i >= 0)
                names->remove(i);
        }
    }
    fchanged = true;
    return existed;
}

// Unlike clear, this keeps the database file open, so new entries go into the same file.
void Tnotes::deleteAll() {
    if (isOpen())
        lr->deleteAll();
    fusernames.clear();
    fsysnames.clear();
    deleteTempFiles();
    ftempnames.clear();
    fchanged = true;
}

// Renaming an entry to its own name is refused too, because the new name is then already taken.
bool Tnotes::rename(const std::string& oldname, const std::string& newname) {
    if (newname.empty() || !hasEntry(oldname) || hasEntry(newname))
        return false;
    if (!db->beginUpdate())
        return false;
    lr->clearvalues();
    lr->getnamed("name")->sets(newname);
    bool ok = lr->update(kEntry, {oldname});
    if (!db->endUpdate())
        ok = false;
    if (!ok)
        return false;
    // The lists change only after the transaction ended well. They are sorted, so the name is
    // removed and added again instead of being overwritten in place.
    for (plat::TStringList* names : {&fusernames, &fsysnames}) {
        const int i = names->indexOf(oldname);
        if (i >= 0) {
            names->remove(i);
            names->add(newname);
            break;
        }
    }
    return true;
}

} // namespace qv
