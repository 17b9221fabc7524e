#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv::plat {

// Library code that would show a message box reports through this sink instead. The
// application installs one that shows the box; tests install a recorder; the default writes
// the text to the program log through the log sink below.
enum class ReportKind { Info, Warning, Error, Question };

using ReportSink = std::function<void(ReportKind, const std::string&)>;
void setReportSink(ReportSink sink); // empty restores the default
void report(ReportKind kind, const std::string& text);

// Where log lines of the lowest layers go until the program log is running. The default
// keeps the most recent lines in memory (recentLogLines) and writes nothing.
using LogSink = std::function<void(const std::string&)>;
void setLogSink(LogSink sink); // empty restores the default
void logLine(const std::string& text);
[[nodiscard]] std::vector<std::string> recentLogLines();

} // namespace qv::plat
