#pragma once

#include "foundation/TqvObject.h"

#include <string>
#include <vector>

namespace qv {

class TQVini;

// The terrain rendering settings. The terrain renderer that reads them is not built yet: until
// it is, the settings are kept as the lines of their section, read and written back unchanged.
class Tslope : public TqvObject {
public:
    QV_CLASS_NAMES(Tslope, "r_slope")

    Tslope() = default;

    // Keeps every line of the section (an absent section keeps none).
    void loadfromIni(const TQVini& ini, const std::string& section);
    // Replaces the section with the kept lines; writes nothing when none were kept.
    void saveToIni(TQVini& ini, const std::string& section) const;

    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

} // namespace qv
