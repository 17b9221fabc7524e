#pragma once

// Helpers shared by the shell services (Tos_shell.cpp) and the file associations and file
// viewing (Tos_assoc.cpp).

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell_detail {

// Starts the argument vector through the shell runner in force (the real one spawns it and
// reaps it in the background); true when it started.
[[nodiscard]] bool runShell(const std::vector<std::string>& argv);

// Starts the argument vector with stdout and stderr collected into `output` (when given) and
// waits for it without handling messages. The exit code, 128 + the signal number, or -1 when it
// could not be started.
int runAndWait(const std::vector<std::string>& argv, std::string* output);

// A command line split into arguments: blanks separate, double quotes group and are removed, ""
// inside quotes gives one double quote.
[[nodiscard]] std::vector<std::string> splitCommandLine(std::string_view text);

// "http://" or "https://" (letter case ignored) followed by something.
[[nodiscard]] bool isHttpAddress(std::string_view text);

// Why the file may not be handed to the desktop: empty for a document (an existing regular file
// that is not a desktop entry and not a script or program by its extension, its first bytes or
// its content's type). The execute bits alone refuse nothing: they refuse a file only when its
// content names no type of document.
[[nodiscard]] std::string documentRefusal(const std::string& path);
// The MIME type of a file by its content ("application/pdf"); empty when it cannot be told.
[[nodiscard]] std::string contentType(const std::string& path);
// Whether a MIME type names a program, a script or a desktop entry.
[[nodiscard]] bool isProgramType(std::string_view type);

// Hands a document to the desktop ("xdg-open"); a file that is no document is refused and the
// refusal logged. True when the handler started.
bool openDocument(const std::string& path);

// Desktop entries: a value with "\", line breaks and tabs escaped; an Exec argument quoted when
// it needs quotes ("%" doubled); the arguments of an Exec value (after the value's own
// unescaping), quotes and escapes removed, field codes left as they stand.
[[nodiscard]] std::string desktopEscape(std::string_view value);
[[nodiscard]] std::string desktopUnescape(std::string_view value);
[[nodiscard]] std::string execQuote(std::string_view argument);
[[nodiscard]] std::vector<std::string> execArguments(std::string_view execValue);
// The value of `key` in the group "[group]" of a desktop-entry style text (desktop entries,
// mimeapps.list, mimeinfo.cache), unescaped; empty when absent. desktopValue reads the group
// "Desktop Entry".
[[nodiscard]] std::string groupValue(std::string_view text, std::string_view group,
                                     std::string_view key);
[[nodiscard]] std::string desktopValue(std::string_view text, std::string_view key);

// The program's file of that name: a name with "/" as it stands (when it is an executable
// file), else the first executable file of that name on PATH; empty when none.
[[nodiscard]] std::string findProgram(const std::string& name);

} // namespace qv::shell_detail
