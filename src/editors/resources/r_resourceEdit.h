#pragma once

#include <string>

namespace qv::r_resourceEdit {

// Whether a name can be the key of a "key=value" settings line and read back as itself: not
// empty, without "=" or a line break, without leading or trailing blanks.
[[nodiscard]] bool keyNameAllowed(const std::string& name);
// A user field's name of the default live-layer attributes: a key name that does not begin
// "QV:" (such a key reads back as a system field option).
[[nodiscard]] bool fieldNameAllowed(const std::string& name);

} // namespace qv::r_resourceEdit
