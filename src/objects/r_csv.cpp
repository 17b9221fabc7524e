/*
 * Turns comma-separated text into a temporary DBF table, and writes such a table or the objects of
 * a collection back as comma-separated text. The r_csv functions bring a file to UTF-8 and split
 * it into records. Tcsv::setname goes over the records twice: first to settle the type and width
 * of each column, then in loadRows to write the rows into the table file, which Tdbf opens only
 * afterwards. Both passes must split the text alike, so they share nextRecord and the same start.
 * Values that lose something on the way set `cut`, which stops SaveAs from replacing the file that
 * was read.
 */
#include "objects/r_csv.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "objects/r_wait2.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "storage/EInOutError.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "storage/csvText_p.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// ---- the dialect ----

namespace r_csv {

namespace {

bool isBlank(char c) {
    // Tabs and other control characters count as blanks but line breaks do not, or skipping blanks
    // would run into the next record. The cast keeps the bytes of UTF-8 characters, 128 and up,
    // from comparing as negative numbers.
    return static_cast<unsigned char>(c) <= 32 && c != '\r' && c != '\n';
}

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The characters that end a plain run of a field: the comma, line breaks and quotes.
bool stopsField(char c) {
    // The equals sign stops a run too, because nextRecord looks for a quoted text right after it.
    return c == ',' || c == '\r' || c == '\n' || c == '"' || c == '=';
}

void trimInPlace(std::string& s) {
    // Everything up to code 32 goes, line breaks included. nextRecord trims the finished field, so
    // blanks at either end inside the quotes are lost too.
    std::size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    std::size_t e = s.size();
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    if (b > 0 || e < s.size())
        s = s.substr(b, e - b);
}

} // namespace

// Reads the record at `pos`, moves `pos` to the start of the next one and returns the number of
// fields. `fields` only grows, so that its strings are used again from record to record: entries
// from the returned count on are left over from earlier records and must not be read. Both an
// empty line and the end of the text return 0; callers tell them apart by `pos`.
std::size_t nextRecord(std::string_view text, std::size_t& pos, std::vector<std::string>& fields) {
    std::size_t n = 0;
    const std::size_t size = text.size();
    const auto endLine = [&] {
        // CR, LF and CR LF each end one line. Taken singly, the two characters of CR LF would give
        // an extra empty record after every line.
        if (pos < size && text[pos] == '\r')
            ++pos;
        if (pos < size && text[pos] == '\n')
            ++pos;
    };
    if (pos >= size)
        return 0;
    if (isLineBreak(text[pos])) { // an empty line
        endLine();
        return 0;
    }
    for (;;) {
        // The slot is added before the reference is taken, since growing the vector would leave
        // the reference dangling.
        if (fields.size() <= n)
            fields.emplace_back();
        std::string& f = fields[n++];
        f.clear();
        while (pos < size && isBlank(text[pos]))
            ++pos;
        // A quote opens a quoted field only when another one follows somewhere in the text; a lone
        // quote is left to the loop below, which drops it. "a,b" in quotes is one field, and "a
        // ""b""" gives a "b".
        if (pos < size && text[pos] == '"' && text.find('"', pos + 1) != std::string_view::npos) {
            // A quoted field: through commas and line breaks to the closing quote; "" is ".
            ++pos;
            while (pos < size) {
                const std::size_t q = text.find('"', pos);
                if (q == std::string_view::npos) { // closed by nothing but the end of the text
                    f.append(text.substr(pos));
                    pos = size;
                    break;
                }
                f.append(text.substr(pos, q - pos));
                pos = q + 1;
                if (pos < size && text[pos] == '"') {
                    f += '"';
                    ++pos;
                    continue;
                }
                break;
            }
        }
        // The rest of the field up to the comma or the line's end, quotes removed; plain runs
        // of characters are copied whole.
        while (pos < size) {
            std::size_t stop = pos;
            while (stop < size && !stopsField(text[stop]))
                ++stop;
            f.append(text.substr(pos, stop - pos));
            pos = stop;
            if (pos >= size || text[pos] == ',' || isLineBreak(text[pos]))
                break;
            // Either a quote, which is dropped, or an equals sign. A quoted text right after the
            // sign is taken whole, its commas included: ="007" becomes =007.
            const char c = text[pos++];
            if (c == '=') {
                f += '=';
                if (pos < size && text[pos] == '"') {
                    const std::size_t q = text.find('"', pos + 1);
                    if (q != std::string_view::npos) {
                        f.append(text.substr(pos + 1, q - pos - 1));
                        pos = q + 1;
                    }
                }
            }
        }
        trimInPlace(f);
        if (pos >= size)
            return n;
        if (isLineBreak(text[pos])) {
            endLine();
            return n;
        }
        ++pos; // the comma
        // A comma at the end of a line opens no further field: "a,b," has two fields, not three.
        // The callers treat a field beyond the count as empty.
        if (pos >= size || isLineBreak(text[pos])) {
            endLine();
            return n;
        }
    }
}

std::vector<std::string> splitRecord(std::string_view text) {
    // Only the first record is split; further lines in the text are left unread.
    std::vector<std::string> fields;
    std::size_t pos = 0;
    fields.resize(nextRecord(text, pos, fields));
    return fields;
}

namespace {

// Converts bytes that are not UTF-8 without a byte-order mark; nullopt for text that is kept as
// it stands (after its mark, `skip` bytes).
std::optional<std::string> convertedText(std::string_view bytes, std::size_t& skip) {
    skip = 0;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        skip = 3;
        return std::nullopt;
    }
    // FF FE marks UTF-16 with the low byte first, FE FF with the high byte first: after the first
    // mark 41 00 is the letter A, after the second 00 41 is.
    const bool le = bytes.starts_with("\xFF\xFE");
    if (le || bytes.starts_with("\xFE\xFF")) {
        std::u16string u;
        u.reserve(bytes.size() / 2);
        // Starts behind the two bytes of the mark; a single byte left over at the end is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            u += static_cast<char16_t>(le ? (b << 8 | a) : (a << 8 | b));
        }
        return plat::fromUtf16(u);
    }
    // Plain ASCII passes this test as well. Only bytes that cannot be UTF-8 are taken for
    // Windows-1252, in which accented letters are single bytes.
    if (plat::isValidUtf8(bytes))
        return std::nullopt;
    return plat::toUtf8(std::string(bytes), plat::CodePage::Cp1252);
}

} // namespace

std::string decodeText(std::string bytes) {
    std::size_t skip = 0;
    if (std::optional<std::string> converted = convertedText(bytes, skip))
        return std::move(*converted);
    bytes.erase(0, skip);
    return bytes;
}

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
// From this size on a file's bytes take whole huge pages.
constexpr std::size_t hugeFrom = std::size_t{4} << 20;

// Memory for n bytes, not cleared; freed with std::free.
char* uncleared(std::size_t n) {
    if (n < hugeFrom) {
        // malloc may return null for a size of 0, which would look like a lack of memory for an
        // empty file.
        void* p = std::malloc(std::max<std::size_t>(n, 1));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<char*>(p);
    }
    // aligned_alloc wants a multiple of the alignment, so 5 MiB is rounded up to 6 MiB.
    const std::size_t size = (n + hugePage - 1) / hugePage * hugePage;
    void* p = std::aligned_alloc(hugePage, size);
    if (p == nullptr)
        throw std::bad_alloc();
    // Asked before the first write, so that the pages are huge from the start; a system without
    // them keeps small pages.
    (void)::madvise(p, size, MADV_HUGEPAGE);
    return static_cast<char*>(p);
}

// Reads a whole regular file into `bytes` (which it sizes); EInOutError when it cannot.
std::size_t readBytes(const std::string& filename, std::unique_ptr<char, TfileText::Tfree>& bytes) {
    const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError("Cannot read " + filename + ": " + std::strerror(errno));
    // Closes the descriptor on every way out, the exceptions below included.
    struct Tclose {
        int fd;
        ~Tclose() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asked of the open descriptor, so the size is that of the very file being read. Directories
    // and pipes are refused, as their size does not tell how much there is to read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EInOutError("Cannot read " + filename + ": not a file");
    const auto size = static_cast<std::size_t>(st.st_size);
    // Left uncleared: the read fills it, and only what it filled is used.
    bytes.reset(uncleared(size));
    std::size_t got = 0;
    // One read may bring less than was asked for, so it is repeated. A file that shrank meanwhile
    // ends the loop at 0 and the smaller count is returned; what was added after fstat is not
    // read.
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EInOutError("Cannot read " + filename + ": " + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace

std::string readFile(const std::string& filename) {
    const TfileText file(filename);
    // The text is a view into `file`, which ends with this function, so it must be copied here.
    return std::string(file.text());
}

void TfileText::Tfree::operator()(char* p) const {
    // Fits both malloc and aligned_alloc in uncleared; delete would not.
    std::free(p);
}

TfileText::TfileText(const std::string& filename) {
    const std::size_t size = readBytes(filename, bytes_);
    const std::string_view raw(bytes_.get(), size);
    std::size_t skip = 0;
    if (std::optional<std::string> converted = convertedText(raw, skip)) {
        // The text is moved into its member before text_ is set, since the view must point at the
        // string that stays. The raw bytes are no longer needed then and are freed.
        decoded_ = std::move(*converted);
        bytes_.reset();
        text_ = decoded_;
    } else {
        // No copy is made: text_ points into bytes_, behind a UTF-8 mark if there is one.
        text_ = raw.substr(skip);
    }
}

} // namespace r_csv

// ---- Tcsv ----

namespace {

// The codes as Tcolumn::fttype holds them; 0 is a column whose type was not inferred.
constexpr uint32_t typeText = 1;
constexpr uint32_t typeInteger = 3;
constexpr uint32_t typeBoolean = 5;
constexpr uint32_t typeDouble = 6;
// A field descriptor in a DBF file has a single byte for the width, so a field cannot be made much
// wider.
constexpr int32_t maxWidth = 254;
constexpr int32_t maxDecimals = 15;

// A number written plainly: an optional sign, digits and an optional point with digits. Gives
// the digits before and after the point; most numbers in files take this form, which is read
// without conversions.
bool plainNumber(std::string_view s, std::size_t& whole, std::size_t& decimals) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    whole = i - start;
    decimals = 0;
    if (i < s.size() && s[i] == '.') {
        const std::size_t d = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        decimals = i - d;
    }
    // The whole text must be used up, and at least one digit be there: "5." and ".5" pass, "-" and
    // "." do not. "-12.50" gives 2 whole digits and 2 decimals.
    return i == s.size() && whole + decimals > 0;
}

// An integer of at most 9 digits written plainly (which always fits 32 bits).
bool plainInteger(std::string_view s) {
    std::size_t whole = 0;
    std::size_t decimals = 0;
    // The point is looked for separately because plainNumber also takes "5.", which counts as a
    // double and not as an integer. Leading zeros count among the nine digits.
    return s.find('.') == std::string_view::npos && plainNumber(s, whole, decimals) && whole > 0 &&
           whole <= 9;
}

bool isYesNo(std::string_view s) {
    return plat::sameTextAscii(s, "yes") || plat::sameTextAscii(s, "no");
}

// The decimals a number is written with: the digits after its point, or for a number with an
// exponent those its value needs.
int32_t decimalsOf(std::string_view s, double value) {
    // With an exponent the digits after the point mislead: 1.5e-3 shows one, but its value 0.0015
    // needs four.
    if (s.find_first_of("eE") != std::string_view::npos)
        return Tos::getdecplaces(maxDecimals + 1, value);
    const std::size_t dot = s.find('.');
    if (dot == std::string_view::npos)
        return 0;
    int32_t d = 0;
    for (std::size_t i = dot + 1; i < s.size(); ++i)
        if (s[i] >= '0' && s[i] <= '9')
            ++d;
    return d;
}

// Text cut to at most `width` bytes without splitting a character.
std::string_view cutUtf8(std::string_view s, std::size_t width) {
    if (s.size() <= width)
        return s;
    // s[end] is the first byte left out. While it is a continuation byte, the cut falls inside a
    // character and moves back. "aé" has three bytes: at width 2 the next byte is the second one
    // of é, so only "a" is kept.
    std::size_t end = width;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

// The result is always false, so that a caller can report and fail in one return statement.
bool reportFailure(const std::string& text) {
    r_base::log(text);
    plat::report(plat::ReportKind::Error, text);
    return false;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Finds links and different spellings of one path. It gives false when a file does not exist,
    // and then the names are compared as they are written.
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    return a == b;
}

bool writeText(const std::string& filename, const std::string& text) {
    std::string why;
    if (!plat::writeFileAtomic(filename, plat::encode8bit(text), &why))
        return reportFailure("Cannot write " + filename + ": " + why);
    return true;
}

uint16_t le16(const unsigned char* p) {
    // The low byte comes first: the bytes 41 01 give 0x0141, which is 321.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// What the first pass learns of a column.
struct TcolumnScan {
    // 0 until the first value has been seen; once it is typeText it stays so.
    uint32_t type = 0;
    // In bytes, like the field widths, not in characters.
    std::size_t longest = 0;
    int32_t decimals = 0;
    std::size_t numberWidth = 0; // the longest number as it will be written
};

} // namespace

Tcsv::Tcsv() = default;

Tcsv::~Tcsv() {
    freeTable();
}

void Tcsv::freeTable() {
    fdbf.reset();
    columns.reset();
    cut = false;
    // An empty name means that no table file was made. The .cpg file has the same name but for its
    // last three letters, as in setname.
    if (!temp.empty()) {
        ::unlink(temp.c_str());
        ::unlink((temp.substr(0, temp.size() - 3) + "cpg").c_str());
        temp.clear();
    }
}

void Tcsv::setname(const std::string& filename) {
    // The destructor takes the message away again also when reading ends in an exception.
    struct Twait {
        Twait() { r_wait2::wait("loading"); }
        ~Twait() { r_wait2::wait(""); }
    } waiting;
    // The old table goes before the new file is opened, so when reading fails the object has the
    // new name but no table, and SaveAs returns false.
    freeTable();
    fname = filename;
    const r_csv::TfileText file(filename);
    const std::string_view text = file.text();
    std::vector<std::string> f;
    std::size_t pos = 0;
    if (text.empty())
        throw EInOutError("The file " + filename + " holds no line");
    const auto n = static_cast<int32_t>(r_csv::nextRecord(text, pos, f));
    bool header = firstLineIsHeader && n > 0;
    // The first line is a header only when none of its fields is empty or reads as a number:
    // "name,2020" is taken as data.
    for (int32_t i = 0; i < n && header; ++i) {
        double v = 0;
        if (f[static_cast<std::size_t>(i)].empty() ||
            Tos::StrToDoubleUK(f[static_cast<std::size_t>(i)], v))
            header = false;
    }
    // Copied, because the first pass uses the strings in `f` again.
    const std::vector<std::string> names(f.begin(), f.begin() + n);
    // Without a header the first line is data, so both passes start at 0 and read it a second
    // time.
    const std::size_t firstData = header ? pos : 0;

    // First pass: the types, the longest texts and the decimals of the numbers.
    std::vector<TcolumnScan> scan(static_cast<std::size_t>(n));
    std::size_t records = 0;
    for (std::size_t p = firstData; p < text.size(); ++records) {
        const std::size_t got = r_csv::nextRecord(text, p, f);
        for (std::size_t c = 0; c < scan.size(); ++c) {
            const std::string empty;
            const std::string& v = c < got ? f[c] : empty;
            TcolumnScan& s = scan[c];
            s.longest = std::max(s.longest, v.size());
            // An empty value makes the column text for good, whether it stands in the file, is
            // missing from a short record or comes from an empty line. The gap then stays a gap,
            // where a number field would show a number.
            if (v.empty()) {
                s.type = typeText;
                continue;
            }
            // For a text column only the longest value still matters, and that is already noted
            // above.
            if (s.type == typeText)
                continue;
            bool isInt = false;
            bool isNum = false;
            std::size_t whole = 0;
            std::size_t decimals = 0;
            // The number tests are left out for a boolean column, since a number there turns it
            // into text in any case.
            if (s.type != typeBoolean) {
                if (plainNumber(v, whole, decimals)) {
                    // Ten digits or more make a number but no integer here, so "1234567890" gives
                    // a double column without decimals.
                    isInt = plainInteger(v);
                    isNum = true;
                    s.numberWidth = std::max(s.numberWidth, whole + 2); // sign and point
                    s.decimals = std::max(s.decimals, static_cast<int32_t>(decimals));
                } else {
                    int32_t i = 0;
                    double d = 0;
                    isInt = Tos::StrToInt(v, i);
                    isNum = isInt || Tos::StrToDoubleUK(v, d);
                    if (isInt)
                        d = i;
                    if (isNum) {
                        // A value with an exponent may be written longer than it was read: 1e6 has
                        // three characters but takes seven digits. So the width is measured on the
                        // whole part written out.
                        s.decimals = std::max(s.decimals, decimalsOf(v, d));
                        s.numberWidth =
                            std::max(s.numberWidth, Tos::DoubleToStrUK(0, std::fabs(d)).size() + 2);
                    }
                }
            }
            // The type only ever widens, from integer to double to text or from boolean to text:
            // after "1", "2.5" and "x" the column has been integer, double and then text. The
            // order of the rows therefore cannot bring back a narrower type.
            switch (s.type) {
            case 0:
                s.type = isInt        ? typeInteger
                         : isNum      ? typeDouble
                         : isYesNo(v) ? typeBoolean
                                      : typeText;
                break;
            case typeInteger:
                if (!isInt)
                    s.type = isNum ? typeDouble : typeText;
                break;
            case typeBoolean:
                if (!isYesNo(v))
                    s.type = typeText;
                break;
            case typeDouble:
                if (!isNum)
                    s.type = typeText;
                break;
            default:
                break;
            }
        }
    }
    // A file of one line infers nothing: its columns keep the code 0.
    const bool infer = (header ? 1 : 0) + records > 1;

    columns = std::make_unique<Tcolumns>();
    TdbfMake make;
    for (int32_t c = 0; c < n; ++c) {
        TcolumnScan& s = scan[static_cast<std::size_t>(c)];
        if (!infer)
            s.type = 0;
        std::string name;
        // Names without a header go by position: the third column, c = 2, gets code 67, the letter
        // C.
        if (header)
            name = names[static_cast<std::size_t>(c)];
        else
            plat::appendUtf8(name, static_cast<char32_t>(65 + c));
        Tcolumn* col = columns->Add(typeText, name);
        col->settype(s.type);
        // Ten bytes more than the longest value, up to the limit: 12 gives 22 and 250 gives 254. A
        // longer text is shortened in loadRows, which then sets `cut`.
        const auto textWidth =
            static_cast<int32_t>(std::min<std::size_t>(s.longest + 10, maxWidth));
        switch (s.type) {
        case typeInteger:
            make.add(name, "N", std::max<int32_t>(10, static_cast<int32_t>(s.numberWidth)), 0);
            col->decplaces = 0;
            break;
        case typeBoolean:
            make.add(name, "L", 1, 0);
            break;
        case typeDouble: {
            // Decimals past 15 are dropped here, and loadRows sets `cut` for the values concerned.
            // The width covers sign, whole digits, point and decimals: for "-12.50" that is 4 + 2
            // = 6, raised to the least width of 16.
            const int32_t dec = std::min(s.decimals, maxDecimals);
            const auto width =
                std::clamp<int32_t>(static_cast<int32_t>(s.numberWidth) + dec, 16, maxWidth);
            make.add(name, "N", width, dec);
            col->decplaces = dec;
            break;
        }
        default:
            col->width = col->dbfwidth = textWidth;
            col->customWidth = true;
            make.add(name, "C", textWidth, 0);
            break;
        }
    }
    // An empty first line gives no columns, but the table file still gets one field.
    if (n == 0)
        make.add("A", "C", 10, 0);

    temp = os->tempfilename("dbf");
    const std::string cpg = temp.substr(0, temp.size() - 3) + "cpg";
    // The .cpg file beside a table names the encoding of its text; loadRows copies the UTF-8 bytes
    // as they are.
    if (!plat::writeFileAtomic(cpg, "UTF-8") || !make.save(temp)) {
        freeTable();
        throw EInOutError("Cannot make the table file for " + filename);
    }
    // Tdbf must not have the file open yet, as the rows and the count are written behind its back.
    // When this throws, fdbf is still null, so SaveAs refuses, and the next freeTable removes the
    // file.
    loadRows(text, firstData, n);
    fdbf = std::make_unique<Tdbf>();
    fdbf->supressOEM = true;
    fdbf->setfname(temp);
    for (int32_t c = 0; c < n && c < fdbf->getcols(); ++c) {
        Tcolumn* col = columns->getitem(c);
        // The widths the opened table reports replace those asked for above, so that the columns
        // agree with the file.
        col->dbfwidth = fdbf->ColumnWidth(c);
        if (col->fttype == typeText || col->fttype == 0)
            col->width = col->dbfwidth;
    }
}

// Appends the records straight after the header in one pass, then sets the header's count: the
// rows go in at the speed of the disk rather than one write per value.
void Tcsv::loadRows(std::string_view text, std::size_t firstData, int32_t n) {
    const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError("Cannot open " + temp);
    struct Tclose {
        int fd;
        ~Tclose() { ::close(fd); }
    } closer{fd};
    unsigned char head[32];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        throw EInOutError("Cannot read " + temp);
    // A DBF header holds the record count in bytes 4 to 7, its own length in bytes 8 and 9 and the
    // length of a record in bytes 10 and 11.
    const uint16_t headerSize = le16(head + 8);
    const uint16_t recordSize = le16(head + 10);
    // The widths and kinds of the fields as the file has them.
    std::vector<unsigned char> desc(static_cast<std::size_t>(std::max(headerSize - 32, 0)));
    if (::pread(fd, desc.data(), desc.size(), 32) != static_cast<ssize_t>(desc.size()))
        throw EInOutError("Cannot read " + temp);
    struct Tfield {
        char letter;
        std::size_t width;
        int32_t decimals;
    };
    std::vector<Tfield> layout;
    // Each field has a descriptor of 32 bytes, with the kind in byte 11, the width in byte 16 and
    // the decimals in byte 17; a 0x0D ends the list.
    for (std::size_t d = 0; d + 32 <= desc.size() && desc[d] != 0x0D; d += 32)
        layout.push_back({static_cast<char>(desc[d + 11]), desc[d + 16], desc[d + 17]});
    // Drops whatever stands behind the header, such as an end mark, which would otherwise come
    // before the rows. The seek is needed because pread does not move the file position.
    if (::ftruncate(fd, headerSize) != 0 || ::lseek(fd, headerSize, SEEK_SET) < 0)
        throw EInOutError("Cannot write " + temp);

    std::string out;
    out.reserve(1 << 20);
    const auto flush = [&] {
        // A write may take only part of the buffer, so it goes on from `done`. A result of 0
        // counts as a failure, or the loop might never end.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t w = ::write(fd, out.data() + done, out.size() - done);
            if (w <= 0) {
                if (w < 0 && errno == EINTR)
                    continue;
                throw EInOutError("Cannot write " + temp);
            }
            done += static_cast<std::size_t>(w);
        }
        out.clear();
    };
    // A field without an entry in `columns`, such as the lone one made for an empty first line,
    // counts as text.
    std::vector<uint32_t> types(layout.size(), typeText);
    for (std::size_t c = 0; c < layout.size(); ++c)
        if (const Tcolumn* col = columns->getitem(static_cast<int32_t>(c)))
            types[c] = col->fttype;
    std::vector<std::string> f;
    uint32_t rows = 0;
    std::string number;
    // Has to meet the same records as the first pass, since the types and widths hold for those
    // only. An empty line counts as a row, too.
    for (std::size_t p = firstData; p < text.size(); ++rows) {
        const std::size_t got = r_csv::nextRecord(text, p, f);
        const std::size_t start = out.size();
        // The first byte of a DBF record is its deletion mark; a blank means that the row is in
        // use.
        out += ' ';
        for (std::size_t c = 0; c < layout.size(); ++c) {
            const Tfield& fl = layout[c];
            const std::string_view v =
                c < got && c < static_cast<std::size_t>(n) ? std::string_view(f[c]) : "";
            const uint32_t type = types[c];
            if (fl.letter == 'N') {
                std::size_t whole = 0;
                std::size_t decimals = 0;
                const auto wanted = static_cast<std::size_t>(fl.decimals);
                // Only a number that needs no rounding is copied by its digits, which avoids the
                // small changes a trip through a double can bring.
                if (plainNumber(v, whole, decimals) && decimals <= wanted &&
                    (type != typeInteger || decimals == 0)) {
                    // Written as it stands, the point and zeros added to the field's decimals.
                    const bool sign = v.front() == '-' || v.front() == '+';
                    // A plus sign is dropped and a missing zero put in. In a field with two
                    // decimals "+.5" becomes "0.50" and "-7" becomes "-7.00".
                    number.assign(v.front() == '-' ? "-" : "");
                    if (whole == 0)
                        number += '0';
                    number.append(sign ? v.substr(1) : v);
                    if (wanted > 0) {
                        if (v.find('.') == std::string_view::npos)
                            number += '.';
                        number.append(wanted - decimals, '0');
                    }
                } else if (type == typeInteger) {
                    number = std::to_string(Tos::StrToInt(v));
                } else {
                    number = Tos::DoubleToStrUK(fl.decimals, Tos::StrToDoubleUK(v));
                    // Rounding to the field's decimals has lost digits of this value, so the file
                    // it came from must not be replaced by the table.
                    if (type == typeDouble && decimalsOf(v, 0) > fl.decimals)
                        cut = true;
                }
                // A number too wide is stored as asterisks, the usual DBF sign of overflow; with
                // some digits cut off it would read as a different number.
                if (number.size() > fl.width) {
                    cut = true;
                    number.assign(fl.width, '*');
                }
                out.append(fl.width - number.size(), ' ');
                out += number;
            } else if (fl.letter == 'L') {
                // A boolean column holds only yes and no in any letter case, so the first letter
                // gives Y or N.
                out += v.empty() ? '?' : static_cast<char>(std::toupper(v[0]));
            } else {
                // The width counts bytes, so a text with accented letters may be shortened though
                // it has fewer characters than the field is wide.
                const std::string_view kept = cutUtf8(v, fl.width);
                if (kept.size() < v.size())
                    cut = true;
                out += kept;
                out.append(fl.width - kept.size(), ' ');
            }
        }
        // A row's place in the file is worked out from its number and the record size, so each row
        // must have exactly this length; a byte too few would shift the rows after it.
        out.resize(start + recordSize, ' ');
        // Written out while one more record still fits into the megabyte reserved above, so the
        // buffer need not grow.
        if (out.size() >= (1u << 20) - recordSize)
            flush();
    }
    // The customary end mark of a DBF file, after the last record.
    out += '\x1A';
    flush();
    const unsigned char count[4] = {
        static_cast<unsigned char>(rows), static_cast<unsigned char>(rows >> 8),
        static_cast<unsigned char>(rows >> 16), static_cast<unsigned char>(rows >> 24)};
    // The count goes in last, so the header never announces rows that are not written yet. The low
    // byte is first: 300 rows give 2C 01 00 00.
    if (::pwrite(fd, count, 4, 4) != 4)
        throw EInOutError("Cannot write " + temp);
}

bool Tcsv::SaveAs(const std::string& csvFile) {
    return SaveAs(csvFile, {});
}

bool Tcsv::SaveAs(const std::string& csvFile, const TiList& rowList) {
    if (!fdbf || !columns)
        return false;
    // Only the file that was read is protected; under another name the table is written with its
    // shortened values.
    if (cut && sameFile(csvFile, fname))
        return reportFailure("The table was not written over " + fname +
                             ": some values were cut when it was read, and would be lost");
    // The field made for an empty first line has no entry in `columns`; the smaller count leaves
    // it out.
    const int32_t cols = std::min(columns->getcount(), fdbf->getcols());
    std::string text;
    for (int32_t c = 0; c < cols; ++c) {
        if (c)
            text += ',';
        csv_detail::appendField(text, columns->getName(c), true);
    }
    text += "\r\n";
    const auto row = [&](int32_t r) {
        for (int32_t c = 0; c < cols; ++c) {
            if (c)
                text += ',';
            const uint32_t type = columns->getitem(c)->fttype;
            if (type == typeBoolean)
                text += Tos::BoolAsStr(fdbf->getBoolean(c, r));
            else
                csv_detail::appendField(text, fdbf->getString(c, r), type == typeText);
        }
        text += "\r\n";
    };
    // An empty list means every row, so a caller with nothing selected gets the whole table and
    // not just the header line.
    if (rowList.empty()) {
        for (int32_t r = 0; r < fdbf->records(); ++r)
            row(r);
    } else {
        // Rows go out in the order of the list, a repeated one again; numbers outside the table
        // are skipped.
        for (const int32_t r : rowList)
            if (r >= 0 && r < fdbf->records())
                row(r);
    }
    return writeText(csvFile, text);
}

bool Tcsv::updateOriginal() {
    // Writes all rows, and gives false without touching the file when values were cut on reading.
    return SaveAs(fname);
}

bool Tcsv::write(TgobArray& g, const std::string& filename) {
    // One text object anywhere gives the whole file the text layout, so every row then has to fill
    // the extra columns.
    bool layout = false;
    for (int32_t i = 0; i < g.getcount() && !layout; ++i)
        if (const Tgob* gob = g.getItem(i))
            layout = gob->fobtype == obText;
    // The address column needs a converter and the address service, both installed by the
    // layers above.
    std::unique_ptr<TlatLongConverter> converter;
    std::unique_ptr<Twhat3words> service;
    if (projType >= 0) {
        converter = TlatLongConverter::create();
        service = Twhat3words::create();
        if (converter) {
            converter->setProj(projType);
            if (projType == 10000)
                converter->setEpsg(epsgcode);
        }
    }
    // Head and rows both go by this one flag, so they keep the same number of fields when the
    // converter or the service is not there.
    const bool addr = converter && service;
    const auto uk3 = [](double v) { return Tos::DoubleToStrUK(3, v); };
    const auto uk2 = [](double v) { return Tos::DoubleToStrUK(2, v); };

    // The rows below add their fields in exactly this order, with the attributes last; a column
    // added here needs its field there, in both layouts.
    std::vector<std::string> head = {"caption", "id", "x", "y"};
    if (layout)
        head.insert(head.end(), {"txt_x2", "txt_y2", "style num", "txt_hjust", "txt_vjust",
                                 "txt_rot", "txt_ht"});
    else
        head.emplace_back("style num");
    if (addr)
        head.emplace_back("what3words");
    const int32_t attributes = g.hasColumns() ? g.getColumns().getcount() : 0;
    for (int32_t c = 0; c < attributes; ++c)
        head.push_back(g.getColumns().getName(c));
    std::string text;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (i)
            text += ',';
        csv_detail::appendField(text, head[i], true);
    }
    text += "\r\n";

    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        std::string line;
        csv_detail::appendField(line, gob->getcaption(), true);
        line += ',';
        csv_detail::appendField(line, gob->getid(), true);
        double px = 0;
        double py = 0;
        bool hasPoint = false;
        if (layout) {
            const bool any = !gob->xy.empty() && !gob->xy[0].empty();
            if (any) {
                // The first and last vertex of the first part become x, y and txt_x2, txt_y2; a
                // text of one vertex gives the same point twice.
                const xyrec& a = gob->xy[0].front();
                const xyrec& b = gob->xy[0].back();
                px = a.x;
                py = a.y;
                hasPoint = true;
                line += "," + uk3(a.x) + "," + uk3(a.y) + "," + uk3(b.x) + "," + uk3(b.y);
            } else {
                // Four empty fields in place of the two points, so that the style number stays
                // under its heading.
                line += ",,,,";
            }
            line += "," + std::to_string(gob->styleNumber);
            if (gob->fobtype == obText) {
                const int32_t h = gob->fHjustify;
                const int32_t v = gob->fVjustify;
                // A code without a word here gives an empty field.
                const char* hw = h == 0    ? "left"
                                 : h == 2  ? "right"
                                 : h == 6  ? "centre"
                                 : h == 32 ? "stretch"
                                           : "";
                const char* vw = v == 0 ? "top" : v == 6 ? "centre" : v == 8 ? "bottom" : "";
                line += ",\"" + std::string(hw) + "\",\"" + vw + "\"," + uk2(gob->textrotation) +
                        "," + uk2(gob->textheight);
            } else {
                // Objects that are no texts have no layout: empty fields, so that they read back
                // as points rather than texts.
                line += ",\"\",\"\",,";
            }
        } else {
            // Asks for the object's seed point. When seedx still is seedNotComputed afterwards, x
            // and y stay empty and no address is looked up.
            g.getseed(*gob);
            if (gob->seedx != seedNotComputed) {
                px = gob->seedx;
                py = gob->seedy;
                hasPoint = true;
                line += "," + uk3(px) + "," + uk3(py);
            } else {
                line += ",,";
            }
            line += "," + std::to_string(gob->styleNumber);
        }
        if (addr) {
            double lon = 0;
            double lat = 0;
            std::string words;
            // The field is written even when there is no point or the conversion fails; it is then
            // empty and the attributes stay in their columns.
            if (hasPoint && converter->getLL(lon, lat, px, py))
                words = service->getThreeWords(lon, lat);
            line += ',';
            csv_detail::appendField(line, words, true);
        }
        for (int32_t c = 0; c < attributes; ++c) {
            const std::string v = gob->rawValue(c);
            line += ',';
            csv_detail::appendField(line, v, v.find(' ') != std::string::npos);
        }
        text += line + "\r\n";
    }
    return writeText(filename, text);
}

} // namespace qv
