// The dBase table: field changes, extracts and text exports.
//
// A change of the record layout writes a whole new table file beside the target under a unique
// name, fills it row by row from the old file, and renames it over the target only when every
// byte is in it; the table then reopens on it. Swapping and renaming fields keep the layout and
// change the file in place.
#include "foundation/Tos.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "storage/EInOutError.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "storage/csvText_p.h"
#include "storage/dbfFormat_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace dd = dbf_detail;

namespace {

// Rows are copied in batches of about this many bytes.
constexpr std::size_t kBatchBytes = 1024 * 1024;

// A new file beside its target under a unique name, which takes the target's name only when
// commit succeeds; otherwise it is removed and the target stays as it was. A target reached through
// a link is replaced where the link points.
class TnewFile {
public:
    // A failure to create the file is kept in error_ rather than thrown, so a caller must ask
    // failed() or see a later call return false before it relies on the file.
    explicit TnewFile(std::string target) : target_(std::move(target)) {
        if (!file_.open(target_))
            error_ = "cannot create a file beside " + target_ + ": " + r_base::LastErrorMessage();
    }
    // The handle is closed before the file is discarded. Without a successful commit the temporary
    // file goes here, on whichever early return the owner leaves by.
    ~TnewFile() {
        if (handle_ >= 0)
            os->FileClose(handle_);
        if (!committed_)
            file_.discard();
    }
    TnewFile(const TnewFile&) = delete;
    TnewFile& operator=(const TnewFile&) = delete;

    [[nodiscard]] const std::string& name() const { return file_.tempName(); }
    [[nodiscard]] const std::string& error() const { return error_; }
    // The error sticks: after one failure open, append, writeAt and commit all return false. The
    // row loops can therefore ignore what append returns and learn of a full disk from commit.
    [[nodiscard]] bool failed() const { return !error_.empty(); }

    // Opens the file (as written so far) for writing at its end.
    bool open() {
        if (failed())
            return false;
        if (!os->fileamend(handle_, file_.tempName()))
            return fail("cannot open");
        // Appending starts behind what the file already holds. In writeTable that is the header
        // TdbfMake::save has put there under the same name; in a plain extract the header is
        // itself the first append.
        end_ = os->filesize(handle_);
        return true;
    }
    // The end is counted here and not taken from the handle's position, so a writeAt into the
    // header between two appends does not move the place of the next row.
    bool append(const void* data, std::size_t count) {
        if (!writeAt(end_, data, count))
            return false;
        end_ += static_cast<int64_t>(count);
        return true;
    }
    bool writeAt(int64_t at, const void* data, std::size_t count) {
        if (failed())
            return false;
        if (!os->FileSeek(handle_, at) ||
            !os->FileWrite(handle_, data, static_cast<int64_t>(count)))
            return fail("cannot write");
        return true;
    }
    // Makes the file durable and gives it the target's name (and the target's permissions when
    // the target exists).
    bool commit() {
        if (failed())
            return false;
        // Closing comes before the rename because a failed close means the bytes may not all be
        // written. The handle is set to -1 first, so the destructor does not close it a second
        // time.
        if (handle_ >= 0) {
            const bool closed = os->FileClose(handle_);
            handle_ = -1;
            if (!closed)
                return fail("cannot complete");
        }
        if (!file_.commit())
            return fail("cannot replace");
        committed_ = true;
        return true;
    }

private:
    bool fail(const std::string& what) {
        // The first reason is kept; a later failure is mostly a consequence of it and would hide
        // the cause.
        if (error_.empty())
            error_ = what + " " + target_ + " (" + r_base::LastErrorMessage() + ")";
        return false;
    }

    plat::AtomicFile file_;
    std::string target_;
    std::string error_;
    int32_t handle_ = -1;
    int64_t end_ = 0;
    bool committed_ = false;
};

// Unlike the bool methods of the table, an unreadable file throws EInOutError here, so the callers
// with key, data or definition files need no test of their own.
plat::TStringList readLines(const std::string& fileName) {
    const auto data = plat::readWholeFile(fileName);
    if (!data)
        throw EInOutError("cannot read " + fileName);
    plat::TStringList lines;
    lines.setText(plat::decode8bit(*data));
    return lines;
}

// Replaces the target in one step, so a failed export leaves an earlier file of that name whole.
// Failure throws EInOutError, which is why the exports simply return true after it.
void writeText(const std::string& target, const std::string& text) {
    std::string error;
    if (!plat::writeFileAtomic(target, plat::encode8bit(text), &error))
        throw EInOutError(error);
}

// A table written from another in that table's coding gets its ".cpg" too, so that other
// programs read both alike. A failure to copy is logged.
void copyCpg(const std::string& from, const std::string& target) {
    const std::string cpg = dd::cpgFileOf(from);
    // In a rebuild the target is the table itself and its ".cpg" already lies beside it; copying
    // would be a copy of the file onto itself.
    if (!cpg.empty() && target != from)
        (void)os->copyfile(cpg, dd::cpgNameFor(target));
}

} // namespace

// ---- plans ----

Tdbf::TfieldPlan Tdbf::keep(int32_t field) const {
    // A plan with a source field and no convert makes writeTable carry the stored bytes over
    // unparsed, so values keep their exact spelling.
    TfieldPlan plan;
    plan.from = field;
    plan.name = ColumnName(field);
    plan.letter = getFtype(ColumnType(field));
    plan.width = ColumnWidth(field);
    plan.decimals = ColumnDecPlaces(field);
    return plan;
}

// Plan i stands for field i, which the callers rely on when they replace, insert or erase by field
// number.
std::vector<Tdbf::TfieldPlan> Tdbf::keepAll() const {
    std::vector<TfieldPlan> plans;
    for (int32_t i = 0; i < getcols(); ++i)
        plans.push_back(keep(i));
    return plans;
}

// What existing rows get in a field that is new to them: "0", "N" for no, zero with the wanted
// decimals (two give "0.00"), or today's date. The types not named here start empty.
std::string Tdbf::newFieldDefault(uint32_t type, int32_t decimals) const {
    switch (type) {
    case 3:
        return "0";
    case 5:
        return "N";
    case 6:
        return dd::formatNumber(0, decimals);
    case 9:
        return todayDigits();
    default:
        return {};
    }
}

bool Tdbf::writeTable(const std::string& target, const std::vector<TfieldPlan>& plans,
                      const TiList* rows) {
    // The new table is made in steps that must keep this order: TdbfMake writes the header under
    // the temporary name, the file is opened behind it, the rows are appended, the row count is
    // patched in, and commit renames. A null `rows` takes the whole table; a list, even an empty
    // one, takes just its rows, in its order and with its repeats.
    TnewFile out(target);
    if (out.failed()) {
        problem(out.error(), true);
        return false;
    }
    TdbfMake make;
    // The new header's names are written in the coding this table's names are read in, else names
    // beyond ASCII would change on a rebuild.
    const dd::Tcoding names = nameCoding();
    make.codePage = names.cp;
    make.utf8 = names.utf8;
    for (const TfieldPlan& p : plans)
        make.add(p.name, p.letter, p.width, p.decimals);
    if (!make.save(out.name()))
        return false; // the writer has reported why
    // The writer may have fixed widths (yes/no and date fields); lay records out as it wrote them.
    const std::vector<TdbfMake::Tdef>& defs = make.fields();
    // Field offsets start at 1 because byte 0 of a dBase record is the deletion mark. Widths 10
    // and 8 give offsets 1 and 11 and a record of 19 bytes.
    std::vector<std::size_t> at(defs.size());
    std::size_t length = 1;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        at[i] = length;
        length += static_cast<std::size_t>(defs[i].width);
    }
    // A language driver set in the old table is put over the one TdbfMake chose, as that choice
    // looks at the field names while the copied values are still in the old coding.
    if (!out.open() || (ldid != 0 && !out.writeAt(dd::kLdidOffset, &ldid, 1))) {
        problem(out.error(), true);
        return false;
    }

    std::string old(static_cast<std::size_t>(std::max(recordsize, 1)), ' ');
    std::string batch;
    // A batch is flushed once it reaches kBatchBytes, so it can pass that mark by less than one
    // record and the buffer does not have to grow.
    batch.reserve(kBatchBytes + length);
    int64_t written = 0;
    bool overflow = false;
    const int64_t total = rows ? static_cast<int64_t>(rows->size()) : actualrows;
    for (int64_t k = 0; k < total; ++k) {
        const int32_t row = rows ? (*rows)[static_cast<std::size_t>(k)] : static_cast<int32_t>(k);
        // A row out of range or unreadable is logged and skipped, and the copy goes on. Therefore
        // `written` is counted apart from `total`, and the header gets `written`.
        if (row < 0 || row >= actualrows ||
            !readAt(rowAddress(row), old.data(), static_cast<int64_t>(recordsize))) {
            log("row " + std::to_string(row) + " is not in the table and is left out");
            continue;
        }
        std::string record(length, ' ');
        // The deletion mark goes over as it is, so a row marked as deleted is still marked after a
        // change of fields.
        record[0] = old[0];
        for (std::size_t j = 0; j < plans.size() && j < defs.size(); ++j) {
            const TfieldPlan& p = plans[j];
            // The fill value holds for a field without a source; with one, it is replaced by the
            // old row's bytes, cut out at the old offset and width, and then passed through
            // convert if the plan has one.
            std::string bytes = p.fill;
            if (p.from >= 0) {
                const auto w = static_cast<std::size_t>(ColumnWidth(p.from));
                bytes = old.substr(
                    static_cast<std::size_t>(position[static_cast<std::size_t>(p.from)]), w);
                if (p.convert)
                    bytes = p.convert(bytes);
            }
            const auto w = static_cast<std::size_t>(defs[j].width);
            // A number cut short would read as a different number, so one that does not fit
            // becomes asterisks: "123456" for a width of 4 is stored as "****". Padding is trimmed
            // before the comparison, so blanks do not count as overflow.
            if (defs[j].letter == 'N' && dd::trimBytes(bytes).size() > w) {
                bytes = std::string(w, '*');
                overflow = true;
            }
            // Copied bytes are fitted in the coding of the field they came from. A fill value
            // comes from newFieldDefault and holds plain digits and letters, so Windows-1252
            // serves for it.
            const dd::Tcoding coding =
                p.from >= 0 ? codingOf(p.from) : dd::Tcoding{plat::CodePage::Cp1252, false};
            std::memcpy(record.data() + at[j], dd::fitField(bytes, w, coding).data(), w);
        }
        batch += record;
        ++written;
        if (batch.size() >= kBatchBytes) {
            out.append(batch.data(), batch.size());
            batch.clear();
        }
    }
    out.append(batch.data(), batch.size());
    // TdbfMake wrote the header for a table without records; the four bytes at offset 4 hold the
    // record count and are set now that the number of copied rows is known.
    uint8_t count[4];
    dd::putU32(count, static_cast<uint32_t>(written));
    out.writeAt(4, count, 4);
    if (overflow)
        problem("numbers too long for their new fields are written as \"*\"");
    if (!out.commit()) {
        problem(out.error() + "; the file stays as it was", true);
        return false;
    }
    // Done after the commit, so a failed write leaves no ".cpg" beside a table that was not made.
    if (cpgCoding)
        copyCpg(fname, target);
    return true;
}

// Runs a layout change on the table's own file: the plans are written over the same name, then the
// table reopens, which reads the new widths and offsets from the file.
bool Tdbf::rebuild(const std::vector<TfieldPlan>& plans) {
    if (!writable())
        return false;
    // A copy, so the name stays good whatever reopening does to fname.
    const std::string name = fname;
    const bool ok = writeTable(name, plans, nullptr);
    // Reopened also after a failure, so the table is on whatever file now has the name.
    setfname(name);
    return ok;
}

// ---- field changes ----

bool Tdbf::exchangeFields(int32_t a, int32_t b) {
    // Exchanges two fields without a new file. A field's 32-byte descriptor lies at 32 + 32 *
    // field, so field 2 is at byte 96. Both descriptors are read before anything is written; then
    // the rows are rearranged, and last the descriptors change places.
    const auto ua = static_cast<std::size_t>(a);
    const auto ub = static_cast<std::size_t>(b);
    uint8_t da[32];
    uint8_t db[32];
    if (!readAt(32 + 32 * static_cast<int64_t>(a), da, 32) ||
        !readAt(32 + 32 * static_cast<int64_t>(b), db, 32))
        return false;
    std::vector<int32_t> order(position.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    // `order` lists the old field numbers in their new sequence and `moved` the offset each place
    // gets. With widths 5, 3 and 8, swapping fields 0 and 2 gives the order 2, 1, 0 and the
    // offsets 1, 9 and 12; the record length stays 17.
    std::swap(order[ua], order[ub]);
    std::vector<int32_t> moved(position.size());
    int32_t offset = 1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        moved[i] = offset;
        offset += ColumnWidth(order[i]);
    }

    const auto length = static_cast<std::size_t>(recordsize);
    // At least one row per batch, so the loop advances even if a record were longer than the batch
    // size.
    const std::size_t perBatch = std::max<std::size_t>(1, kBatchBytes / length);
    std::string batch;
    for (int32_t first = 0; first < actualrows;) {
        const auto n =
            std::min<std::size_t>(perBatch, static_cast<std::size_t>(actualrows - first));
        batch.assign(n * length, ' ');
        const int64_t start = rowAddress(first);
        if (!readAt(start, batch.data(), static_cast<int64_t>(batch.size())))
            return false;
        std::string record(length, ' ');
        for (std::size_t r = 0; r < n; ++r) {
            char* rec = batch.data() + r * length;
            // The fields overlap while they move within the same bytes, so they are taken from an
            // untouched copy of the record. Byte 0, the deletion mark, is not moved, as the
            // offsets start at 1.
            std::memcpy(record.data(), rec, length);
            for (std::size_t i = 0; i < order.size(); ++i) {
                const auto src = static_cast<std::size_t>(order[i]);
                std::memcpy(rec + moved[i], record.data() + position[src],
                            static_cast<std::size_t>(ColumnWidth(order[i])));
            }
        }
        if (!writeAt(start, batch.data(), static_cast<int64_t>(batch.size())))
            return false;
        first += static_cast<int32_t>(n);
    }
    if (!writeAt(32 + 32 * static_cast<int64_t>(a), db, 32) ||
        !writeAt(32 + 32 * static_cast<int64_t>(b), da, 32))
        return false;
    // The offsets, type letters and columns in memory follow the file only after the last write
    // has succeeded; the table is not reopened here.
    position = moved;
    std::swap(letters[ua], letters[ub]);
    columns.Swap(a, b);
    return true;
}

bool Tdbf::swapColumns(int32_t a, int32_t b) {
    if (!writable() || !validField(a) || !validField(b))
        return false;
    // A field exchanged with itself counts as done and the file is not touched.
    return a == b || exchangeFields(a, b);
}

bool Tdbf::MoveColumnLeft(int32_t field) {
    if (field < 1 || field >= getcols())
        return false;
    return swapColumns(field - 1, field);
}

bool Tdbf::MoveColumnRight(int32_t field) {
    // Moving a field right is moving its neighbour left. For the last field, field + 1 equals
    // getcols() and is refused there.
    return MoveColumnLeft(field + 1);
}

bool Tdbf::DeleteColumn(int32_t field) {
    return DeleteColumns(TiList{field});
}

bool Tdbf::DeleteColumns(const TiList& fields) {
    if (!writable())
        return false;
    std::vector<TfieldPlan> plans;
    // The fields to keep are collected, not the ones to drop, so repeated numbers or numbers
    // outside the table do no harm. If nothing was dropped the count is unchanged and the file is
    // not rewritten.
    for (int32_t i = 0; i < getcols(); ++i)
        if (std::find(fields.begin(), fields.end(), i) == fields.end())
            plans.push_back(keep(i));
    if (plans.size() == static_cast<std::size_t>(getcols()))
        return false;
    if (plans.empty()) {
        problem("a dBase table keeps at least one field; nothing is deleted", true);
        return false;
    }
    return rebuild(plans);
}

bool Tdbf::InsertColumn(int32_t field, uint32_t type, int32_t width, int32_t decimals,
                        const std::string& name) {
    if (!writable())
        return false;
    // A field number below 0 or past the end means the end; AddColumn passes -1 for this.
    const int32_t at = field < 0 || field > getcols() ? getcols() : field;
    if (type != 6)
        decimals = 0;
    TfieldPlan plan;
    plan.name = name;
    plan.decimals = decimals;
    // The caller's width counts for text alone. Integers get 12, reals 12 plus their decimals (2
    // decimals make 14), and types 9, 10 and 11 all become an 8-byte date field.
    switch (type) {
    case 2:
    case 3:
    case 4:
        plan.letter = "N";
        plan.width = 12;
        break;
    case 5:
        plan.letter = "L";
        plan.width = 1;
        break;
    case 6:
        plan.letter = "N";
        plan.width = decimals + 12;
        break;
    case 9:
    case 10:
    case 11:
        plan.letter = "D";
        plan.width = 8;
        break;
    default:
        plan.letter = "C";
        plan.width = width;
        break;
    }
    plan.fill = newFieldDefault(type, decimals);
    std::vector<TfieldPlan> plans = keepAll();
    // The other plans keep their old source numbers, so their data follows them although the
    // fields behind the new one move up by one.
    plans.insert(plans.begin() + at, plan);
    return rebuild(plans);
}

bool Tdbf::AddColumn(uint32_t type, int32_t width, int32_t decimals, const std::string& name) {
    return InsertColumn(-1, type, width, decimals, name);
}

bool Tdbf::renameColumn(int32_t field, const std::string& name) {
    if (!writable() || !validField(field))
        return false;
    // Changes the name in the descriptor and leaves the rows alone. The other names are compared
    // as the bytes they have in the file, since two long names may differ as typed and be equal
    // once cut.
    const dd::Tcoding cp = nameCoding();
    std::vector<std::string> others;
    for (int32_t i = 0; i < getcols(); ++i)
        if (i != field)
            others.push_back(dd::fieldNameBytes(ColumnName(i), cp));
    const std::string bytes =
        dd::uniqueFieldName(dd::fieldNameBytes(dd::cleanFieldName(name, false), cp), others, field);
    // Zeroed first and written at full length, so a short new name also wipes the tail of a longer
    // old one.
    char stored[dd::kMaxNameBytes] = {};
    std::memcpy(stored, bytes.data(), std::min<std::size_t>(bytes.size(), dd::kMaxNameBytes));
    if (!writeAt(32 + 32 * static_cast<int64_t>(field), stored, dd::kMaxNameBytes))
        return false;
    // Taken back from the stored bytes, so the column shows the name as cleaned, cut and made
    // unique, just as it would after reopening.
    columns.getitem(field)->name = dd::decodeText(bytes, cp);
    return true;
}

bool Tdbf::AmendColumn(int32_t field, uint32_t type, int32_t width, int32_t decimals,
                       const std::string& name) {
    if (!writable() || !validField(field))
        return false;
    const char letter = dd::typeLetter(type);
    const bool real = letter == 'N' && Tos::genericType(static_cast<int32_t>(type)) == 6;
    const int32_t places = real ? decimals : 0;
    int32_t newWidth = width;
    // The width asked for holds for text; the other letters have set widths, with numbers at 12
    // plus the decimals. These are the same widths InsertColumn gives.
    if (letter == 'L')
        newWidth = 1;
    else if (letter == 'D')
        newWidth = 8;
    else if (letter == 'N')
        newWidth = places + 12;
    const char oldLetter = letters[static_cast<std::size_t>(field)];
    const std::string cleanName = dd::cleanFieldName(name, false);

    // Types that share a letter, width and decimals differ only in the column object, so a full
    // rewrite of the table is spared.
    if (newWidth == ColumnWidth(field) && letter == oldLetter && places == ColumnDecPlaces(field)) {
        // The layout and the values stay: only the name and the column's type change.
        if (!renameColumn(field, cleanName))
            return false;
        Tcolumn* c = columns.getitem(field);
        // The name renameColumn has just settled is put back after settype, whatever settype does
        // to it.
        const std::string kept = c->name;
        c->settype(type);
        c->name = kept;
        c->decplaces = places;
        return true;
    }

    const char from = getFtype(ColumnType(field)).front();
    const auto isYes = [](std::string_view t) {
        return !t.empty() &&
               (t.front() == 'Y' || t.front() == 'y' || t.front() == 'T' || t.front() == 't');
    };
    // Text that is not a number counts as 0.
    const auto number = [](std::string_view t) {
        double v = 0;
        return dd::parseNumber(t, v) ? v : 0.0;
    };
    TfieldPlan plan = keep(field);
    plan.name = cleanName;
    plan.letter = std::string(1, letter);
    plan.width = newWidth;
    plan.decimals = places;
    // Works on the raw bytes of one value. Text to yes/no looks at the first letter alone, so
    // "yes" gives "Y" and "maybe" gives "N"; yes/no to number gives 1 or 0. A pair without a
    // branch, such as number to text, keeps its bytes.
    plan.convert = [=](std::string_view old) -> std::string {
        const std::string_view t = dd::trimBytes(old);
        std::string result(old);
        if (from == 'C' && letter == 'L')
            result = !t.empty() && (t.front() == 'y' || t.front() == 'Y') ? "Y" : "N";
        else if (from == 'C' && letter == 'N')
            result = dd::formatNumber(number(t), places);
        else if (from == 'L' && letter == 'C')
            result = isYes(t) ? "Yes" : "No";
        else if (from == 'L' && letter == 'N')
            result = dd::formatNumber(isYes(t) ? 1 : 0, places);
        else if (from == 'N' && letter == 'L')
            result = number(t) != 0 ? "Y" : "N";
        else if (from == 'N' && letter == 'N')
            result = dd::formatNumber(number(t), places);
        else if (letter == 'D')
            result = dd::storedDate(std::string(t));
        std::string why;
        // A value the new field cannot hold is left blank rather than stored unreadable.
        if (!dd::acceptsValue(letter, result, why))
            return {};
        const auto w = static_cast<std::size_t>(newWidth);
        // Numbers are stored right-aligned: "12.50" in a field of 14 gets nine blanks in front.
        if (letter == 'N' && result.size() < w)
            result.insert(0, w - result.size(), ' ');
        return result;
    };
    std::vector<TfieldPlan> plans = keepAll();
    plans[static_cast<std::size_t>(field)] = plan;
    return rebuild(plans);
}

std::vector<Tdbf::TfieldPlan> Tdbf::definitionPlans(int32_t field, int32_t type, int32_t width,
                                                    int32_t decimals, const std::string& name,
                                                    int32_t& newWidth) const {
    // Plans a changed layout without touching the table. Type -1 drops the field. A number from
    // 10000 on replaces a field, so 10002 replaces field 2. Any other number inserts before that
    // field, clamped to the table: with five fields, -3 goes to the front and 9 to the end, and so
    // does 10007, as there is no field 7 to replace.
    std::vector<TfieldPlan> plans = keepAll();
    newWidth = width;
    if (type == -1) {
        if (field >= 0 && field < getcols())
            plans.erase(plans.begin() + field);
        return plans;
    }
    if (type != 6)
        decimals = 0;
    TfieldPlan plan;
    plan.name = name;
    plan.decimals = decimals;
    switch (type) {
    case 2:
    case 3:
    case 4:
        plan.letter = "N";
        plan.width = 12;
        break;
    case 5:
        plan.letter = "L";
        plan.width = 1;
        break;
    case 6:
        plan.letter = "N";
        plan.width = decimals + 12;
        break;
    case 9:
        plan.letter = "D";
        plan.width = 8;
        break;
    default:
        plan.letter = "C";
        plan.width = width;
        break;
    }
    newWidth = plan.width;
    if (field >= 10000 && field - 10000 < getcols())
        plans[static_cast<std::size_t>(field - 10000)] = plan;
    else
        plans.insert(plans.begin() + std::clamp(field, 0, getcols()), plan);
    return plans;
}

int32_t Tdbf::generateDefinition(const std::string& fileName, int32_t field, int32_t type,
                                 int32_t width, int32_t decimals, const std::string& name) {
    // Writes the planned layout as text in the form TdbfMake and appendcolumns read, one line such
    // as "NAME,12,N,0" per field. The return value is the width the new field really gets, which
    // differs from the one asked for unless it is text.
    int32_t newWidth = width;
    const std::vector<TfieldPlan> plans =
        definitionPlans(field, type, width, decimals, name, newWidth);
    std::string text;
    for (const TfieldPlan& p : plans)
        text += p.name + "," + std::to_string(p.width) + "," + p.letter + "," +
                std::to_string(p.decimals) + "\r\n";
    writeText(fileName, text);
    return newWidth;
}

bool Tdbf::appendcolumns(const std::string& fileName) {
    if (!writable())
        return false;
    const plat::TStringList lines = readLines(fileName);
    std::vector<TfieldPlan> plans = keepAll();
    const std::size_t kept = plans.size();
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines[i];
        // Trimmed for the test alone; the line itself is parsed as it stands.
        if (Tos::Trim(line).empty())
            continue;
        TfieldPlan plan;
        plan.name = Tos::getnext(line);
        plan.width = Tos::StrToInt(Tos::getnext(line));
        plan.letter = Tos::getnext(line);
        plan.decimals = Tos::StrToInt(Tos::getnext(line));
        // Compared with the plans gathered so far, so a name repeated within the text is added
        // once. The comparison is exact, upper and lower case included.
        const bool known = std::any_of(plans.begin(), plans.end(),
                                       [&](const TfieldPlan& p) { return p.name == plan.name; });
        if (known)
            continue;
        // A line without a type letter gets the fill value of a text field.
        const char letter = plan.letter.empty() ? 'C' : plan.letter.front();
        plan.fill = newFieldDefault(dd::columnType(letter, plan.decimals), plan.decimals);
        plans.push_back(plan);
    }
    if (plans.size() == kept)
        return false;
    return rebuild(plans);
}

// ---- extracts and exports ----

bool Tdbf::makeExtractFromRowNumbers(const std::string& target, const TiList& rows) {
    // Copies header and records byte for byte, so the extract has the same layout and needs no
    // plans or conversion. The table must be open, and it cannot be its own target, as it is read
    // while the target is written.
    if (f < 0 || target == fname)
        return false;
    TnewFile out(target);
    std::string header(static_cast<std::size_t>(headersize), '\0');
    if (!readAt(0, header.data(), headersize) || !out.open() ||
        !out.append(header.data(), header.size())) {
        problem(out.failed() ? out.error() : std::string("the header cannot be read"), true);
        return false;
    }
    std::string batch;
    std::string record(static_cast<std::size_t>(recordsize), ' ');
    uint32_t written = 0;
    for (int32_t row : rows) {
        if (row < 0 || row >= actualrows || !readAt(rowAddress(row), record.data(), recordsize)) {
            log("row " + std::to_string(row) + " is not in the table and is left out");
            continue;
        }
        batch += record;
        ++written;
        if (batch.size() >= kBatchBytes) {
            out.append(batch.data(), batch.size());
            batch.clear();
        }
    }
    out.append(batch.data(), batch.size());
    // The copied header still carries the source's row count, so the number of rows really written
    // is put over it.
    uint8_t count[4];
    dd::putU32(count, written);
    out.writeAt(4, count, 4);
    if (!out.commit()) {
        problem(out.error(), true);
        return false;
    }
    if (cpgCoding)
        copyCpg(fname, target);
    return true;
}

bool Tdbf::makeExtract(const std::string& target, const plat::TStringList& keys, int32_t keyField) {
    if (keys.empty() || f < 0 || target == fname)
        return false;
    // Rows follow the order of the keys; a key not found is dropped and a repeated key repeats its
    // row. If none is found, the empty list still goes to writeTable as a list, which makes a
    // table with the fields and no rows.
    TiList rows;
    for (int i = 0; i < keys.count(); ++i) {
        const int32_t row = findRowFromValue(keyField, keys[i]);
        if (row >= 0)
            rows.push_back(row);
    }
    return writeTable(target, keepAll(), &rows);
}

bool Tdbf::makeExtract(const std::string& target, const std::string& keyFile, int32_t keyField) {
    return makeExtract(target, readLines(keyFile), keyField);
}

bool Tdbf::saveAsCSV(const std::string& target, bool header, const TiList& rows) {
    std::string text;
    if (header) {
        std::string line;
        for (int32_t i = 0; i < getcols(); ++i) {
            if (i)
                line += ',';
            csv_detail::appendField(line, ColumnName(i), false);
        }
        text += line + "\r\n";
    }
    std::vector<bool> wanted;
    // The list only marks rows, so the text follows the table's order and a repeated number counts
    // once: 5, 2, 5 writes row 2 and then row 5. An empty list means the whole table.
    if (!rows.empty()) {
        wanted.assign(static_cast<std::size_t>(actualrows), false);
        for (int32_t r : rows)
            if (r >= 0 && r < actualrows)
                wanted[static_cast<std::size_t>(r)] = true;
    }
    for (int32_t r = 0; r < actualrows; ++r) {
        if (!wanted.empty() && !wanted[static_cast<std::size_t>(r)])
            continue;
        std::string line;
        for (int32_t i = 0; i < getcols(); ++i) {
            if (i)
                line += ',';
            csv_detail::appendField(line, getString(i, r), false);
        }
        text += line + "\r\n";
    }
    writeText(target, text);
    return true;
}

std::vector<int32_t> Tdbf::fieldsNamed(const std::string& fieldNames) const {
    // Names the table does not have are dropped, so the result can be shorter than the list;
    // updateData, which needs the places kept, does its own parsing.
    std::vector<int32_t> fields;
    std::string rest = fieldNames;
    while (!rest.empty()) {
        const int32_t i = ColumnFromName(Tos::getnext(rest));
        if (i >= 0)
            fields.push_back(i);
    }
    return fields;
}

bool Tdbf::listValues(const std::string& keyFile, int32_t keyField, const std::string& fieldNames,
                      const std::string& target) {
    std::vector<int32_t> fields = fieldsNamed(fieldNames);
    // When no name given is known, or none was given, the lines hold the whole row.
    if (fields.empty())
        for (int32_t i = 0; i < getcols(); ++i)
            fields.push_back(i);
    std::string text;
    const auto addLine = [&](int32_t row) {
        std::string line;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k)
                line += ',';
            csv_detail::appendField(line, getString(fields[k], row), false);
        }
        text += line + "\r\n";
    };
    if (!keyFile.empty()) {
        // With a key file the lines come in key order and unknown keys leave no line, so line
        // numbers of the two files need not agree. Without one, the rows validRow accepts are
        // listed in table order.
        const plat::TStringList keys = readLines(keyFile);
        for (int i = 0; i < keys.count(); ++i) {
            const int32_t row = findRowFromValue(keyField, keys[i]);
            if (row >= 0)
                addLine(row);
        }
    } else {
        for (int32_t row = 0; row < actualrows; ++row)
            if (validRow(row))
                addLine(row);
    }
    writeText(target, text);
    return true;
}

bool Tdbf::updateData(const std::string& dataFile, const std::string& fieldNames,
                      int32_t keyField) {
    if (!writable())
        return false;
    // Names not found keep their place in the lines, so the later values still meet their fields.
    std::vector<int32_t> fields;
    // An unknown name gives -1 here. For the names "A,X,B" with X unknown, the line "k,1,2,3"
    // finds the row of k, stores 1 in A, skips 2 and stores 3 in B.
    std::string rest = fieldNames;
    while (!rest.empty())
        fields.push_back(ColumnFromName(Tos::getnext(rest)));
    const plat::TStringList lines = readLines(dataFile);
    bool all = true;
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines[i];
        const int32_t row = findRowFromValue(keyField, Tos::getnext(line));
        if (row < 0)
            continue;
        for (int32_t field : fields) {
            const std::string value = Tos::getnext(line);
            // setStringValue stands before `&& all`, so it still runs after an earlier value has
            // failed; the other way round the first failure would stop the remaining updates.
            if (field >= 0)
                all = setStringValue(field, row, value) && all;
        }
    }
    return all;
}

bool Tdbf::deleteData(const std::string& keyFile, int32_t keyField) {
    if (!writable())
        return false;
    // Keys without a row are passed over and do not change the result; true says that the key file
    // was worked through, not that something was deleted.
    const plat::TStringList keys = readLines(keyFile);
    for (int i = 0; i < keys.count(); ++i) {
        const int32_t row = findRowFromValue(keyField, keys[i]);
        if (row >= 0)
            deleteRow(row);
    }
    return true;
}

} // namespace qv
