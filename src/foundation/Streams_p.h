#pragma once

// Helpers shared by the stream and zip sources. Not for use outside the foundation.

#include <string>

namespace qv::streams_detail {

// Creates an empty file beside `target` under a temporary name ("." + name + ".XXXXXX"), with the
// permissions of `target` when it exists, else 0666 less the umask. Returns the descriptor
// (close-on-exec) and sets `tempName`, or returns -1 with errno set.
[[nodiscard]] int createBeside(const std::string& target, std::string& tempName);

} // namespace qv::streams_detail
