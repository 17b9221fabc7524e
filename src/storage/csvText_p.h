#pragma once

// The one way the storage layer writes comma-separated text, so that every export reads back
// into the same fields in any CSV reader: a field is quoted, with each inner double quote doubled,
// when the caller asks (texts), and always when it holds a comma, a double quote or a line break,
// any of which would otherwise split it.

#include <string>
#include <string_view>

namespace qv::csv_detail {

// Appends one field to a line (the caller adds the separating commas).
void appendField(std::string& line, std::string_view text, bool quote);
[[nodiscard]] std::string field(std::string_view text, bool quote);

} // namespace qv::csv_detail
