#pragma once

#include <stdexcept>

namespace qv {

// A text file that the dBase classes read or write (definition texts, key lists, exports) could
// not be read or written; the message names the file.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv
