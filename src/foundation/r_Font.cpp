#include "foundation/r_Font.h"

namespace qv {

TfontMan* fontman = nullptr;

} // namespace qv
