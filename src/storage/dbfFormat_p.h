#pragma once

// The dBase III file format as the table classes share it: header reading with its checks,
// field names, type letters, code pages and the number and date texts of fields.
//
// Vocabulary. The header is 32 bytes (record count at 4, header length at 8, record length at
// 10, language driver at 29), then one 32-byte descriptor per field (name in bytes 0 to 10, type
// letter at 11, width at 16, decimals at 17) and a 0x0D terminator. Each record is a deletion
// flag (a space for a valid row) followed by the fields in descriptor order.

#include "platform/base/CodePage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::dbf_detail {

constexpr int32_t kMaxFields = 255;
constexpr int32_t kMaxWidth = 254;
constexpr int32_t kMaxNameBytes = 11;
constexpr int64_t kLdidOffset = 29;
// Language-driver ids: DOS Western Europe (CP850) and Windows ANSI (Windows-1252).
constexpr uint8_t kLdidOem = 0x02;
constexpr uint8_t kLdidAnsi = 0x57;

struct TfieldDesc {
    std::string name; // decoded and trimmed
    char letter = 'C';
    int32_t width = 0;
    int32_t decimals = 0;
    int32_t offset = 0; // inside the record; the first field is at 1
};

struct Theader {
    int64_t headerCount = 0; // the record count the header claims
    int32_t headersize = 0;
    int32_t recordsize = 0;
    int64_t actualrows = 0; // whole records present, a trailing end-of-file byte not counted
    uint8_t ldid = 0;
    std::vector<TfieldDesc> fields;
    bool damaged = false; // no usable layout: no fields and no rows
    bool clipped = false; // fields that the record cannot hold were dropped
    std::vector<std::string> problems;
};

// How a table's bytes read as text: one of the two code pages, or UTF-8. Only a ".cpg" file
// beside the table names UTF-8 (other programs write one with every table they make); the
// language driver names a code page.
struct Tcoding {
    plat::CodePage cp = plat::CodePage::Cp850;
    bool utf8 = false;
};

// Reads `count` bytes at `offset` into `buffer`; the number delivered.
using TreadAt = std::function<int64_t(int64_t offset, void* buffer, int64_t count)>;

// Reads and checks the header of a file of `size` bytes. A header length below 33 or beyond the
// file, a record length of 0, or a file too short for a header give a damaged header; fields
// whose bytes lie beyond the record length are dropped (clipped). Either is described in
// `problems`. Field names are decoded in `names`, else in the page of the language driver.
[[nodiscard]] Theader readHeader(const TreadAt& read, int64_t size,
                                 const std::optional<Tcoding>& names = std::nullopt);

// The coding that the text of a ".cpg" file names: UTF-8 ("UTF-8", "UTF8", "65001"),
// Windows-1252 ("1252", "ANSI 1252", "CP1252", "Windows-1252", "ANSI", and ISO-8859-1 as
// "88591", of which it is a superset) or CP850 ("850", "CP850", "OEM"); letter case and blanks
// around do not count. Nothing for any other text.
[[nodiscard]] std::optional<Tcoding> parseCpg(std::string_view text);
// The name of the ".cpg" file for a table: the table's name with its extension replaced.
[[nodiscard]] std::string cpgNameFor(const std::string& tableName);
// The ".cpg" file beside a table (".cpg", ".CPG" or ".Cpg"); empty when there is none.
[[nodiscard]] std::string cpgFileOf(const std::string& tableName);
// The coding the ".cpg" beside the table names. `problem` gets a ".cpg" that names no coding
// this program knows (the language driver then decides).
[[nodiscard]] std::optional<Tcoding> readCpg(const std::string& tableName, std::string& problem);

// The code page of field names: Windows-1252 when the language driver says so, else CP850.
[[nodiscard]] plat::CodePage nameCodePage(uint8_t ldid);
// The code page of text values: the one the language driver names, otherwise CP850 when the OEM
// conversion is on and Windows-1252 when it is off.
[[nodiscard]] plat::CodePage textCodePage(uint8_t ldid, bool oemConversion);
[[nodiscard]] uint8_t ldidOf(plat::CodePage cp);
[[nodiscard]] bool isAscii(std::string_view bytes);
[[nodiscard]] std::string decodeText(std::string_view bytes, plat::CodePage cp);
// Characters without a place in the code page become "?".
[[nodiscard]] std::string encodeText(std::string_view utf8, plat::CodePage cp);
// In UTF-8, bytes that are not UTF-8 (a file written in another coding than its ".cpg" says) read
// as Windows-1252, after a character cut short at the end (by a writer that cut at the width)
// is dropped.
[[nodiscard]] std::string decodeText(std::string_view bytes, const Tcoding& c);
[[nodiscard]] std::string encodeText(std::string_view utf8, const Tcoding& c);
// The bytes cut to `width` (in UTF-8 before a character that would not fit whole), then padded
// with spaces to it.
[[nodiscard]] std::string fitField(std::string bytes, std::size_t width, const Tcoding& c);

// Without bytes 0 to 32 at either end.
[[nodiscard]] std::string_view trimBytes(std::string_view bytes);

// A field name as the program writes it: at most 11 characters, upper-cased (A-Z) unless
// lower case is allowed, blanks, commas and double quotes as "_".
[[nodiscard]] std::string cleanFieldName(std::string_view utf8, bool allowLowerCase);
// The 8-bit form of a cleaned name: encoded, cut to 11 bytes, trailing blanks removed.
[[nodiscard]] std::string fieldNameBytes(std::string_view utf8, plat::CodePage cp);
// The same in a coding (in UTF-8 cut before a character that would not fit whole).
[[nodiscard]] std::string fieldNameBytes(std::string_view utf8, const Tcoding& c);
// `bytes`, or when it is empty or equal (A-Z folded) to one of `taken`, the shortest change
// with a tail "_1", "_2", ... that fits 11 bytes and is free. An empty name becomes FIELDn with
// n = fieldNumber + 1 first.
[[nodiscard]] std::string uniqueFieldName(std::string bytes, const std::vector<std::string>& taken,
                                          int32_t fieldNumber);

// The type letter of a column data type code: "L" for 5, "D" for 9, 10 and 11, "N" for the
// integer and real types, "C" for every other type (text, memo, blobs: no memo file is kept).
[[nodiscard]] char typeLetter(uint32_t type);
// The column type a field reads as: "C" 1, "D" 9, "L" 5, "N" 6 with decimals else 3, others 1.
[[nodiscard]] uint32_t columnType(char letter, int32_t decimals);

// Decimal integers (optional blanks and sign, digits, nothing after) that fit 32 bits.
[[nodiscard]] bool parseInteger(std::string_view text, int32_t& value);
// Reals with "." as decimal point whatever the locale (optional sign and exponent, nothing
// after); infinities and NaN are refused.
[[nodiscard]] bool parseNumber(std::string_view text, double& value);
// Fixed-point with "." and the decimals clipped to 0 to 18.
[[nodiscard]] std::string formatNumber(double value, int32_t decimals);
// A date that exists: 0 < year < 3000, month 1 to 12, day within the month.
[[nodiscard]] bool validDate(int32_t year, int32_t month, int32_t day);
// The year, then month and day with two digits each.
[[nodiscard]] std::string dateDigits(int32_t year, int32_t month, int32_t day);
// The stored form of a date text longer than eight characters: "2023 July 07" (year, month name,
// day) and "2023-07-07 12:00:00" become "20230707"; other texts come back unchanged.
[[nodiscard]] std::string storedDate(const std::string& text);

// Whether 8-bit field bytes (trimmed, before padding) suit a field of that letter so that other
// programs read them: numbers for "N", eight digits of an existing date for "D", one of "TtFfYyNn?"
// first for "L"; an empty text always fits. `why` says what is wrong.
[[nodiscard]] bool acceptsValue(char letter, std::string_view bytes, std::string& why);

// A number field filled with "*": how writers store a number that is missing or did not fit.
[[nodiscard]] bool isNullNumber(char letter, std::string_view trimmed);

void putU16(uint8_t* p, uint32_t value);
void putU32(uint8_t* p, uint32_t value);
[[nodiscard]] uint32_t getU16(const uint8_t* p);
[[nodiscard]] uint32_t getU32(const uint8_t* p);

} // namespace qv::dbf_detail
