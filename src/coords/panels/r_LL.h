#pragma once

namespace qv {

class TlatLong2;

namespace r_LL {

// The coordinate system the utility panels share, made on first use and kept until the program
// ends (or freeLL2).
[[nodiscard]] TlatLong2& LL2();
void freeLL2();

} // namespace r_LL

} // namespace qv
