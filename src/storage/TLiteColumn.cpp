/*
 * Caches one column of the reader's current row and converts it between text, integer, real and
 * blob. gets, geti, getd and getmem load the row only while used is false; the setters fill the
 * cache themselves and set used, so later reads keep off the row. The generic type of ftType picks
 * the field that holds the value, while valid marks presence and fnull a NULL that was read. A
 * blob can also be unpacked to a file, a database or notes, and packed back into the cache by the
 * matching close or store call.
 */
#include "storage/TLiteColumn.h"

#include "foundation/Streams.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "storage/TliteDB.h"
#include "storage/TliteRead.h"
#include "storage/Tnotes.h"
#include "storage/TsqlBase.h"
#include "storage/r_sqlite_p.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

namespace qv {

namespace {

// Half to even, and within the range of 64-bit integers; NaN gives 0.
int64_t roundToInt64(double v) {
    if (std::isnan(v))
        return 0;
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    const double r = std::nearbyint(v);
    // As a double this constant becomes 2^63, the first value past the int64 range, so the test
    // catches every number too large for the cast below.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// A real shown with at most `decimals` places, only those needed, in the user's format.
std::string realText(int32_t decplaces, double v) {
    const int32_t decimals = decplaces > 0 ? decplaces : 6;
    return os != nullptr ? os->DoubleToString(decimals, v) : Tos::DoubleToStringUK(decimals, v);
}

// The user's text as a real, in the user's format.
double userReal(const std::string& text) {
    if (os != nullptr)
        return os->StrToDouble(text);
    return Tos::StrToDoubleUK(text);
}

void reportError(const std::string& className, const std::string& text) {
    plat::report(plat::ReportKind::Error, className + " " + text);
}

} // namespace

TLiteColumn::TLiteColumn() = default;
// Defined here because the header only forward-declares TPtrStream, and unique_ptr needs the full
// type to delete it.
TLiteColumn::~TLiteColumn() = default;

bool TLiteColumn::canRead() const {
    // startIndex is -1 while the column is not selected; the getters then give an empty value
    // instead of asking the library for a column that is not there.
    return lr != nullptr && lr->db != nullptr && lr->stmt != nullptr && startIndex >= 0;
}

bool TLiteColumn::present() const {
    return canRead() && lr->db->getvalid(lr->stmt, startIndex);
}

bool TLiteColumn::rowIsNull() const {
    return !canRead() || sqlite3_column_type(lr->stmt, startIndex) == SQLITE_NULL;
}

std::string TLiteColumn::columnName() const {
    if (lr == nullptr || colnameIndex < 0 || colnameIndex >= lr->columns().count())
        return {};
    return lr->columns()[colnameIndex];
}

// Setters call this after storing a value: used stops the getters from loading the row over it,
// and a NULL read earlier no longer counts. ftoNull is left alone, so a NULL requested through
// setNull stays requested.
void TLiteColumn::markSet() {
    used = true;
    fnull = false;
}

// ---- reading ----

int32_t TLiteColumn::geti() {
    if (TsqlBase::genericType(ftType) == 6) {
        // The integer part of the real, as the library itself converts a real.
        const double d = getd();
        // Truncation comes first, so 2.9 gives 2 and -2.9 gives -2; roundToInt64 then only clamps.
        // Infinity and NaN give 0.
        fi = std::isfinite(d) ? roundToInt64(std::trunc(d)) : 0;
        return static_cast<int32_t>(fi);
    }
    if (!used) {
        valid = present();
        fi = valid ? lr->db->getint64(lr->stmt, startIndex) : 0;
        fnull = rowIsNull();
        used = true;
    }
    return static_cast<int32_t>(fi);
}

double TLiteColumn::getd() {
    switch (TsqlBase::genericType(ftType)) {
    case 1:
        // Numbers kept in texts of the database are written with "." whatever the locale.
        return Tos::StrToDoubleUK(gets());
    case 3:
        (void)geti();
        return static_cast<double>(fi);
    case 6:
        if (!used) {
            fd = 0;
            valid = present();
            if (valid)
                fd = lr->db->getdouble(lr->stmt, startIndex);
            fnull = rowIsNull();
            used = true;
        }
        return fd;
    default:
        return 0;
    }
}

std::string TLiteColumn::gets() {
    switch (TsqlBase::genericType(ftType)) {
    case 1:
        if (!used) {
            valid = present();
            fs = valid ? lr->db->getstr(lr->stmt, startIndex) : std::string();
            fnull = rowIsNull();
            used = true;
        }
        break;
    case 3:
        (void)geti();
        // Written from fi, not from geti's result, so numbers beyond 32 bits are shown whole.
        fs = std::to_string(fi);
        break;
    case 6:
        fs = realText(decplaces, getd());
        break;
    default:
        (void)getmem();
        fs = valid ? "xxxx" : "";
        break;
    }
    return fs;
}

const std::vector<uint8_t>* TLiteColumn::getmem() {
    // valid decides, because fmem may still hold the bytes of an earlier row, its buffer being
    // kept for reuse.
    if (used)
        return valid ? fmem.get() : nullptr;
    // Set before the read, so a read that throws is not tried again; the value then counts as
    // absent until used is cleared.
    used = true;
    fnull = rowIsNull();
    try {
        valid = present();
        if (!valid)
            return nullptr;
        if (!fmem)
            fmem = std::make_unique<std::vector<uint8_t>>();
        lr->db->getBlob(lr->stmt, startIndex, *fmem);
        // A blob of no bytes counts as absent, but fnull is left as the row gave it.
        if (fmem->empty()) {
            valid = false;
            return nullptr;
        }
        return fmem.get();
    } catch (const std::exception&) {
        valid = false;
        return nullptr;
    }
}

bool TLiteColumn::getNull() {
    // Only looks at the row: used stays false, so the next getter still loads the value.
    if (!used)
        valid = present();
    return !valid;
}

TPtrStream* TLiteColumn::getdirect() {
    if (!fptr)
        fptr = std::make_unique<TPtrStream>();
    // Emptied first, so that a stream handed out for an earlier row does not keep pointing at
    // bytes the library may have released.
    fptr->SetPointer(nullptr, 0);
    if (canRead()) {
        // The address first, then the size in bytes as stored: asking for a text size would
        // convert the blob.
        const void* p = sqlite3_column_blob(lr->stmt, startIndex);
        const int n = sqlite3_column_bytes(lr->stmt, startIndex);
        if (p != nullptr && n > 0)
            fptr->SetPointer(p, n);
    }
    fptr->setPosition(0);
    return fptr.get();
}

void TLiteColumn::readValue() {
    switch (TsqlBase::genericType(ftType)) {
    case 1:
        (void)gets();
        break;
    case 3:
        (void)geti();
        break;
    case 6:
        (void)getd();
        break;
    default:
        (void)getmem();
        break;
    }
}

// ---- writing ----

void TLiteColumn::sets(const std::string& value) {
    switch (TsqlBase::genericType(ftType)) {
    case 1:
        fs = value;
        valid = !value.empty();
        break;
    case 3:
        fi = Tos::StrToInt(value);
        valid = true;
        break;
    case 6:
        fd = userReal(value);
        valid = true;
        break;
    default:
        // A blob column takes nothing from a text; its blob stays as it was.
        return;
    }
    markSet();
}

void TLiteColumn::seti(int64_t value) {
    fi = value;
    switch (TsqlBase::genericType(ftType)) {
    case 1:
        fs = std::to_string(value);
        break;
    case 6:
        fd = static_cast<double>(value);
        break;
    default:
        break;
    }
    valid = true;
    markSet();
}

void TLiteColumn::setd(double value) {
    fd = value;
    switch (TsqlBase::genericType(ftType)) {
    case 1:
        // Stored as text: "." whatever the locale.
        fs = Tos::DoubleToStrUK(6, value);
        break;
    case 3:
        // Rounds to the nearest integer, unlike geti on a real column, which truncates: 2.9 is
        // kept as 3 here.
        fi = roundToInt64(value);
        break;
    default:
        break;
    }
    valid = true;
    markSet();
}

void TLiteColumn::setmem(const std::vector<uint8_t>* value) {
    if (!fmem)
        fmem = std::make_unique<std::vector<uint8_t>>();
    if (value != nullptr)
        *fmem = *value;
    else
        fmem->clear();
    valid = !fmem->empty();
    markSet();
}

void TLiteColumn::assign(TLiteColumn& source) {
    // Loading fills the source's cache, which is why the source is not const; without it an unread
    // source would hand over stale fields.
    if (!source.used)
        source.readValue();
    ftType = source.ftType;
    used = true;
    valid = source.valid;
    // Carried over so that a NULL read from the source's row is still known as NULL in this
    // column.
    fnull = source.fnull;
    switch (TsqlBase::genericType(source.ftType)) {
    case 1:
        fs = source.fs;
        break;
    case 3:
        fi = source.fi;
        break;
    case 6:
        fd = source.fd;
        break;
    default:
        if (source.valid && source.fmem) {
            if (!fmem)
                fmem = std::make_unique<std::vector<uint8_t>>();
            *fmem = *source.fmem;
        } else {
            fmem.reset();
        }
        break;
    }
}

// ---- aggregates ----

double TLiteColumn::aggregate(const char* function) {
    const int32_t generic = TsqlBase::genericType(ftType);
    if (lr == nullptr || lr->db == nullptr || generic == 15)
        return 0;
    const std::string name = columnName();
    if (name.empty())
        return 0;
    TliteDB& db = *lr->db;
    // Runs its own statement over the whole table, so the reader's row does not move and a value
    // set but not yet written is not counted. The function name goes into the SQL unquoted; getMax
    // and getMin pass fixed words.
    sqlite3_stmt* s = db.start(std::string("SELECT ") + function + "(" + TsqlBase::quoteName(name) +
                               ") FROM " + sqltext::tableRef(lr->name()));
    if (s == nullptr)
        return 0;
    // The state is changed only when it was 0, and put back after the query, so a state set by
    // surrounding work survives.
    const bool idle = db.state() == 0;
    if (idle)
        db.setState(2);
    double result = 0;
    if (db.getnext(s)) {
        switch (generic) {
        case 1:
            result = Tos::StrToDoubleUK(db.getstr(s, 0));
            break;
        case 3:
            result = static_cast<double>(db.getint64(s, 0));
            break;
        default:
            result = db.getdouble(s, 0);
            break;
        }
    }
    db.finish(s);
    if (idle)
        db.setState(0);
    return result;
}

double TLiteColumn::getMax() {
    return aggregate("max");
}

double TLiteColumn::getMin() {
    return aggregate("min");
}

// ---- XY blobs ----

void TLiteColumn::setxy(const TpolyXyValues& xy) {
    if (!fmem)
        fmem = std::make_unique<std::vector<uint8_t>>();
    TsqlBase::XYtoMem(xy, *fmem);
    valid = !fmem->empty();
    markSet();
}

bool TLiteColumn::getXY(TpolyXyValues& xy) {
    // Until a value is cached, the rings come straight from the row and the cache stays unfilled;
    // a cached blob is decoded below.
    if (!used) {
        if (!canRead()) {
            xy.clear();
            return false;
        }
        return lr->db->getXY(lr->stmt, startIndex, xy);
    }
    return TsqlBase::MemToXY(valid ? fmem.get() : nullptr, xy);
}

// ---- files kept in a blob ----

bool TLiteColumn::openFile(std::string& filename, const std::string& ext) {
    if (os == nullptr) {
        filename.clear();
        return false;
    }
    // The extension comes from stored data: only letters and digits go into a file name.
    std::string safe;
    // For example, "../db3" becomes "db3", so the extension cannot add a path.
    for (char c : ext)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            safe += c;
    try {
        filename = os->tempfilename(safe);
    } catch (const std::exception& e) {
        reportError(ClassName(), std::string("openFile: ") + e.what());
        filename.clear();
        return false;
    }
    const bool ok = openFile(static_cast<const std::string&>(filename));
    if (!ok) {
        // The name was reserved by creating the file empty.
        if (os->FileExists(filename))
            os->deletefile(filename);
        filename.clear();
    }
    return ok;
}

bool TLiteColumn::openFile(const std::string& filename) {
    if (TsqlBase::genericType(ftType) != 15)
        return false;
    // Records the last step reached; the error report includes it, so "e" with the file name
    // points at the write.
    std::string mark = "a";
    try {
        const std::vector<uint8_t>* m = getmem();
        mark = "b";
        if (m == nullptr || m->empty())
            return false;
        mark = "c";
        if (os != nullptr && os->FileExists(filename))
            os->deletefile(filename);
        mark = "e " + filename;
        // A failed save is not the caller's concern here: the result says whether there were
        // bytes.
        (void)plat::writeFileAtomic(
            filename, std::string_view(reinterpret_cast<const char*>(m->data()), m->size()));
        mark = "f";
        // Only the bytes go: used stays set, so getmem gives nullptr rather than loading the row
        // again, until a new blob is stored or used is cleared.
        fmem.reset();
        mark = "g";
        return true;
    } catch (const std::exception& e) {
        reportError(ClassName(), "openFile: " + mark + " " + e.what());
        return false;
    }
}

void TLiteColumn::storeFile(const std::string& filename) {
    if (TsqlBase::genericType(ftType) != 15)
        return;
    if (!fmem)
        fmem = std::make_unique<std::vector<uint8_t>>();
    fmem->clear();
    // The blob was cleared above, so an unreadable file leaves it empty yet marked as set: the
    // previous value is not kept.
    if (const std::optional<std::string> bytes = plat::readWholeFile(filename))
        fmem->assign(bytes->begin(), bytes->end());
    valid = !fmem->empty();
    markSet();
}

void TLiteColumn::closeFile(const std::string& filename) {
    storeFile(filename);
    if (os != nullptr && os->FileExists(filename))
        os->deletefile(filename);
}

bool TLiteColumn::openDB(std::unique_ptr<TliteDB>& db) {
    std::string filename;
    if (!openFile(filename, "db3"))
        return false;
    db = std::make_unique<TliteDB>();
    db->setfile(filename);
    return true;
}

void TLiteColumn::closeDB(std::unique_ptr<TliteDB>& db) {
    if (!db)
        return;
    // The order matters: compacting needs the open database, the name must be taken before the
    // object goes, and the object must go before its file is read and deleted.
    db->vacuum();
    const std::string filename = db->database();
    db.reset();
    if (!filename.empty())
        closeFile(filename);
}

// ---- notes ----

void TLiteColumn::writeNotes(Tnotes* value) {
    if (value != nullptr && !value->database().empty() && value->getcount() > 0) {
        storeFile(value->database());
        // Cancels a NULL requested by an earlier call without entries; otherwise the reader would
        // write NULL instead of the bytes just stored.
        ftoNull = false;
    } else {
        ftoNull = true;
    }
}

bool TLiteColumn::readNotes(Tnotes* value) {
    if (value == nullptr)
        return false;
    if (!value->database().empty())
        value->setdata("");
    std::string filename;
    if (!openFile(filename, "QVnotes"))
        return false;
    value->setdata(filename);
    return true;
}

} // namespace qv
