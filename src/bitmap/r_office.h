#pragma once

#include <cstdint>
#include <string>

namespace qv::r_office {

// The office suite's converter, run headless: its program name, looked up on the PATH, and the
// seconds one conversion may take before it is stopped.
extern std::string converter;
extern int32_t timeoutSeconds;

// The converter's full path on the PATH; empty when it is not there.
[[nodiscard]] std::string converterPath();

// Converts `source` to `format` (an extension such as "pdf", "rtf", "emf") with the converter,
// started by argument vector with the private profile folder `profile` and the output folder
// `outDir`; `inFilter` names an import filter, or is empty. Answers the produced file's path, or
// an empty text with the reason in `error` (the converter is missing, cannot be started, took too
// long or produced nothing).
[[nodiscard]] std::string convert(const std::string& source, const std::string& format,
                                  const std::string& outDir, const std::string& profile,
                                  const std::string& inFilter, std::string& error);

// A new private folder in the temporary folder (mode 0700); empty when none can be made.
[[nodiscard]] std::string makeWorkFolder(const std::string& prefix);
// Removes a folder tree without a shell.
void removeTree(const std::string& dir);

} // namespace qv::r_office
