#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

// The stack of earlier views that Backspace walks back through: x and y the centre, z the scale
// denominator. A view equal in all three values to the newest entry is not added again.
class TviewHistory : public TqvObject {
public:
    QV_CLASS_NAMES(TviewHistory, "r_ViewHistory")

    TviewHistory() = default;
    ~TviewHistory() override = default;

    Txyzvalues xyz;

    void add(double x, double y, double scale);
    // The entry before the newest, which is removed; false and nothing changed with fewer than
    // two entries.
    bool getPrevious(double& x, double& y, double& scale);
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(xyz.size()); }
    void clear() { xyz.clear(); }
};

} // namespace qv
