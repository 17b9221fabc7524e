/*
 * Judges names by their characters alone, the field test building on the key test: "a b" passes
 * both, "QV:x" just the key test.
 */
#include "editors/resources/r_resourceEdit.h"

namespace qv::r_resourceEdit {

bool keyNameAllowed(const std::string& name) {
    if (name.empty() || name.find_first_of("=\r\n") != std::string::npos)
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !blank(name.front()) && !blank(name.back());
}

bool fieldNameAllowed(const std::string& name) {
    return keyNameAllowed(name) && name.compare(0, 3, "QV:") != 0;
}

} // namespace qv::r_resourceEdit
