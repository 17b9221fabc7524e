#pragma once

#include <string>

namespace qv {

// Converts a word-processor document (.doc, .docx and what else the converter reads) into RTF at
// `target` with the office suite's converter (soffice, run headless from the PATH). The
// conversion happens in a private temporary folder; `target` is written only with a complete
// result. When the converter cannot be started the message "Could not start MS Word" is shown
// and false returned; a conversion that produces nothing returns false with `error` set.
bool doc2rtf(const std::string& source, const std::string& target, std::string* error = nullptr);

namespace r_Word {
// The converter's program name, looked up on the PATH.
extern std::string converter;
// The limit of one conversion: it is stopped once it has used that many seconds of processor
// time, or has spent that many seconds neither running nor waiting for the processor or the disk.
extern int32_t timeoutSeconds;
} // namespace r_Word

} // namespace qv
