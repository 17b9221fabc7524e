/*
 * Cuts SQL text into pieces around one scanner, skipToken, which steps over a quoted name, string
 * or comment as a unit, so that commas and parentheses inside it do not count as structure.
 * splitCreateTable isolates the column list in the form that splitTopLevel takes, and
 * isTableConstraint and leadingName read the start of one resulting definition. The remaining
 * functions test literals and names, build quoted table references and give the present time. No
 * state is kept between calls.
 */
#include "platform/base/Utf8.h"
#include "storage/TsqlBase.h"
#include "storage/r_sqlite_p.h"

#include <array>
#include <chrono>
#include <ctime>

namespace qv::sqltext {

namespace {

bool isBlank(char c) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there
    // and count as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The character that ends a quoted token opened by `c`. The result 0 means that `c` opens nothing,
// and callers use it as the test for the start of a quote.
char closerOf(char c) {
    switch (c) {
    case '\'':
    case '"':
    case '`':
        return c;
    case '[':
        return ']';
    default:
        return 0;
    }
}

// Skips blanks and comments from `i`.
std::size_t skipSpace(std::string_view s, std::size_t i) {
    // Blanks and comments may alternate, so both are tried until neither matches. skipToken moves
    // past the comment or to the end of the text, so each round advances.
    while (i < s.size()) {
        if (isBlank(s[i])) {
            ++i;
        } else if (s.compare(i, 2, "--") == 0 || s.compare(i, 2, "/*") == 0) {
            i = skipToken(s, i);
        } else {
            break;
        }
    }
    return i;
}

} // namespace

std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::size_t skipToken(std::string_view s, std::size_t i) {
    if (i >= s.size())
        return s.size();
    // compare() shortens its range at the end of the text, so a single "-" in last place does not
    // match and is stepped over as an ordinary character.
    if (s.compare(i, 2, "--") == 0) {
        const std::size_t nl = s.find('\n', i + 2);
        return nl == std::string_view::npos ? s.size() : nl + 1;
    }
    if (s.compare(i, 2, "/*") == 0) {
        const std::size_t end = s.find("*/", i + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    const char closer = closerOf(s[i]);
    if (closer == 0)
        return i + 1;
    std::size_t j = i + 1;
    while (j < s.size()) {
        // For 'a''b' from index 0 the quotes at 2 and 3 form a pair and j jumps to 4; the quote at
        // 5 has no partner, so the result is 6.
        if (s[j] == closer) {
            // A doubled quote stands for one quote inside; brackets have no escape.
            if (closer != ']' && j + 1 < s.size() && s[j + 1] == closer) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

std::vector<std::string> splitTopLevel(std::string_view body) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    // Reads `start` by reference, so the caller must flush a piece before it moves `start` on.
    auto flush = [&](std::size_t end) {
        std::string piece = trim(body.substr(start, end - start));
        if (!piece.empty())
            parts.push_back(std::move(piece));
    };
    while (i < body.size()) {
        const char c = body[i];
        if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            // A stray ")" leaves the depth at 0 instead of taking it below, so later commas still
            // split.
            if (depth > 0)
                --depth;
            ++i;
        } else if (c == ',' && depth == 0) {
            flush(i);
            start = ++i;
        } else {
            // Also takes a comma inside parentheses, one character at a time: "a INT, b
            // DECIMAL(10,2)" gives "a INT" and "b DECIMAL(10,2)".
            i = skipToken(body, i);
        }
    }
    // The last piece has no comma after it to trigger its flush.
    flush(body.size());
    return parts;
}

std::string unquote(std::string_view token) {
    const std::string t = trim(token);
    if (t.size() < 2)
        return t;
    const char closer = closerOf(t[0]);
    // A token that opens with a quote but does not end with its closer is returned trimmed, with
    // the quote still on it.
    if (closer == 0 || t.back() != closer)
        return t;
    std::string r;
    const std::string_view inner = std::string_view(t).substr(1, t.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        r += inner[i];
        // The first quote of a pair is already copied, so the second is stepped over. Text in
        // brackets is copied as it stands, since "]" has no doubled form here.
        if (closer != ']' && inner[i] == closer && i + 1 < inner.size() && inner[i + 1] == closer)
            ++i;
    }
    return r;
}

std::string leadingName(std::string_view definition) {
    const std::size_t b = skipSpace(definition, 0);
    if (b >= definition.size())
        return {};
    // A quoted name may hold blanks, commas or parentheses, so its end comes from skipToken and
    // not from the search for a delimiter below.
    if (closerOf(definition[b]) != 0) {
        const std::size_t e = skipToken(definition, b);
        return unquote(definition.substr(b, e - b));
    }
    std::size_t e = b;
    // Stopping at "(" lets "CHECK(a > 0)" give CHECK, which isTableConstraint relies on.
    while (e < definition.size() && !isBlank(definition[e]) && definition[e] != '(' &&
           definition[e] != ',')
        ++e;
    return std::string(definition.substr(b, e - b));
}

bool isTableConstraint(std::string_view definition) {
    const std::size_t b = skipSpace(definition, 0);
    // A quoted first word is a column name even when it spells a keyword: "check" INT defines a
    // column.
    if (b >= definition.size() || closerOf(definition[b]) != 0)
        return false;
    const std::string word = plat::asciiUpper(leadingName(definition.substr(b)));
    return word == "CONSTRAINT" || word == "PRIMARY" || word == "UNIQUE" || word == "CHECK" ||
           word == "FOREIGN";
}

TcreateTable splitCreateTable(std::string_view sql) {
    TcreateTable r;
    std::size_t i = 0;
    // Finds the first "(" outside quotes and comments; one inside a quoted table name such as
    // "a(b" is passed over with its token.
    while (i < sql.size() && sql[i] != '(')
        i = skipToken(sql, i);
    if (i >= sql.size())
        return r;
    const std::size_t open = i;
    int depth = 0;
    while (i < sql.size()) {
        if (sql[i] == '(') {
            ++depth;
            ++i;
        } else if (sql[i] == ')') {
            // Leaves i on the ")" that matches the opening one. If the list is unclosed, i reaches
            // the end instead, and the test after the loop returns with ok still false.
            if (--depth == 0)
                break;
            ++i;
        } else {
            i = skipToken(sql, i);
        }
    }
    if (i >= sql.size())
        return r;
    r.head = std::string(sql.substr(0, open));
    // In "CREATE TABLE t(a,b) STRICT;" open is 14 and i is 18, so three characters, "a,b", are
    // taken, and the tail becomes "STRICT".
    r.body = std::string(sql.substr(open + 1, i - open - 1));
    r.tail = trim(sql.substr(i + 1));
    // One closing semicolon is removed, then the tail is trimmed again because blanks may have
    // stood before it.
    if (!r.tail.empty() && r.tail.back() == ';')
        r.tail = trim(std::string_view(r.tail).substr(0, r.tail.size() - 1));
    r.ok = true;
    return r;
}

bool isGeometryName(std::string_view upper) {
    static constexpr std::array<std::string_view, 19> kNames{"GEOMETRY",
                                                             "POINT",
                                                             "LINESTRING",
                                                             "POLYGON",
                                                             "MULTIPOINT",
                                                             "MULTILINESTRING",
                                                             "MULTIPOLYGON",
                                                             "GEOMETRYCOLLECTION",
                                                             "MULTILINE",
                                                             "CIRCULARSTRING",
                                                             "COMPOUNDCURVE",
                                                             "CURVEPOLYGON",
                                                             "MULTICURVE",
                                                             "MULTISURFACE",
                                                             "CURVE",
                                                             "SURFACE",
                                                             "POLYHEDRALSURFACE",
                                                             "TIN",
                                                             "TRIANGLE"};
    // The comparison is exact, so the caller must pass upper case, and a name with a suffix such
    // as "POINT Z" does not match.
    for (std::string_view n : kNames)
        if (upper == n)
            return true;
    return false;
}

bool isPlainNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "-" fail.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        // An exponent needs a digit of its own: "1e" and "1e+" are refused.
        std::size_t exp = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++exp;
        }
        if (exp == 0)
            return false;
    }
    return i == s.size();
}

bool isStringLiteral(std::string_view s) {
    return s.size() >= 2 && s[0] == '\'' && skipToken(s, 0) == s.size() && s.back() == '\'';
}

bool isIdentifier(std::string_view s) {
    // Keywords are not excluded, so "select" passes; letters outside ASCII do not.
    if (s.empty() || !(isAsciiLetter(s[0]) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(isAsciiLetter(c) || isDigit(c) || c == '_'))
            return false;
    return true;
}

void splitTableName(const std::string& table, std::string& schema, std::string& bare) {
    // The first dot directly followed by an opening quote divides the name: main.'roads' gives
    // main and roads, while a.b stays one name with an empty schema.
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
        if (table[i] == '.' && closerOf(table[i + 1]) != 0) {
            schema = unquote(table.substr(0, i));
            bare = unquote(table.substr(i + 1));
            return;
        }
    schema.clear();
    bare = table;
}

std::string tableRef(const std::string& table) {
    std::string schema;
    std::string bare;
    splitTableName(table, schema, bare);
    return schema.empty() ? TsqlBase::quoteName(bare)
                          : TsqlBase::quoteName(schema) + "." + TsqlBase::quoteName(bare);
}

double nowDateTime() {
    using namespace std::chrono;
    const std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    // tm_year counts from 1900 and tm_mon from 0. The local calendar date is used as a plain day
    // number, so the subtraction below yields whole days without any time zone shift.
    const sys_days day = year{lt.tm_year + 1900} / month{static_cast<unsigned>(lt.tm_mon + 1)} /
                         std::chrono::day{static_cast<unsigned>(lt.tm_mday)};
    const sys_days epoch = year{1899} / December / std::chrono::day{30};
    const double days = static_cast<double>((day - epoch).count());
    // The time of day is added as a fraction: 1 January 1900 at 06:00 gives 2 + 21600 / 86400 =
    // 2.25.
    return days + (lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec) / 86400.0;
}

} // namespace qv::sqltext
