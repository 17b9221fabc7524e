#include "project/Tproject.h"

namespace qv {

Tproject* project = nullptr;

} // namespace qv
