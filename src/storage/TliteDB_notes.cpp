#include "platform/sys/FileIO.h"
#include "storage/TliteDB.h"
#include "storage/TliteRead.h"
#include "storage/Tnotes.h"

#include <exception>
#include <optional>

namespace qv {

namespace {

// A notes column smaller than this holds no notes: an empty database file is larger.
constexpr std::size_t kLeastNotes = 2000;

} // namespace

bool TliteDB::getColumnNotes(const std::string& table, const std::string& column,
                             const std::string& wherestr, Tnotes& notes) {
    try {
        std::vector<uint8_t> mem;
        getColumnBlob(table, column, wherestr, mem);
        if (mem.size() < kLeastNotes)
            return false;
        // Loading closes and deletes the working copy the object had.
        notes.LoadFromMem(mem);
        return !notes.database().empty();
    } catch (const std::exception& e) {
        showError(std::string("Tlitedb getcolumnnotes 2 ") + e.what());
        return false;
    }
}

bool TliteDB::setColumnNotes(const std::string& table, const std::string& column,
                             const std::string& wherestr, Tnotes& notes) {
    if (notes.database().empty() || !notes.db || !notes.db->valid())
        return false;
    if (notes.lr)
        notes.lr->finishRead();
    notes.db->vacuum();
    const std::optional<std::string> bytes = plat::readWholeFile(notes.database());
    if (!bytes)
        return false;
    const std::vector<uint8_t> mem(bytes->begin(), bytes->end());
    return setColumnBlob(table, column, wherestr, &mem);
}

} // namespace qv
