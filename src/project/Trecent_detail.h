#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Dates and times of the recent-files and column-layout files, shared by their two sources.
namespace qv::recent_detail {

// Now in local time as "2023-07-07 14:05:09"; today as "2023-07-07".
[[nodiscard]] std::string timestampNow();
[[nodiscard]] std::string datestampToday();
// Reads "YYYY-MM-DD" (withTime false) or "YYYY-MM-DD hh:mm:ss" whole; false on anything else.
[[nodiscard]] bool parseStamp(const std::string& text, bool withTime, std::tm& out);
// The day count of a "YYYY-MM-DD" date (days since 1970-01-01); false when it is not a date.
[[nodiscard]] bool dayNumber(const std::string& date, int64_t& days);

} // namespace qv::recent_detail
