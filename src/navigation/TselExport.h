#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TdataLinkLite;
class TgobArray;

namespace r_select {

// What an attribute export of the selection came to.
enum class TexportResult {
    written,        // the file is complete
    nothingToWrite, // no attribute columns, no object fields and no linked table
    otherType,      // the name is neither a dBase nor a CSV file: nothing written
    failed,         // the file could not be written; the old one (if any) is untouched
};

// Writes one row per object of the selection, in its order: the object's type word, caption,
// id, area, length and style number (when `objectFields` is set), its values of the selection's
// attribute columns and, when `link` has an open table, the linked row's values of each of that
// table's columns. The file's type decides the form: a dBase table (type 15) or CSV text (type
// 27, RFC 4180 quoting, 8-bit text, CR LF). Either is built beside the target and replaces it
// only when complete; `error` says why when the result is `failed`.
[[nodiscard]] TexportResult SaveAttributes(TgobArray& selection, const std::string& filename,
                                           bool objectFields, TdataLinkLite* link,
                                           std::string& error);

// The "export attributes" action once the user has named the file: writes it with the object
// fields, then raises `done` (the "DONE" badge when empty) only when the file was written, and
// reports the error when it was not. Answers whether the file was written.
bool exportAttributes(TgobArray& selection, const std::string& filename, TdataLinkLite* link,
                      const std::function<void()>& done = {});

} // namespace r_select

} // namespace qv
