#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// One EPSG code that can be chosen and its name.
struct TepsgEntry {
    int32_t code = 0;
    std::string name;
};

// The choice of an EPSG code from a pop-up list at a screen point: the codes of the table, each
// shown as "EPSG", the code, ":" and its name, the current code chosen at the start.
class TepsgPopup {
public:
    void setCode(int32_t code) { code_ = code; }
    [[nodiscard]] int32_t getCode() const { return code_; }

    // The codes there are to choose from, ascending: the named projections' EPSG codes and the
    // definition files "<code>.prj" of the folder, named by the definition's own name (the first
    // quoted text); files of other names, codes outside 1 to 99999 and definitions that cannot
    // be read or are too large to be one are left out.
    [[nodiscard]] static std::vector<TepsgEntry> table(const std::string& folder);

    // Shows the table with its top-left corner at the screen point; true when a code was picked
    // (getCode then gives it), false when the list was closed or the table is empty.
    bool execute(const std::vector<TepsgEntry>& entries, int32_t x, int32_t y);

private:
    int32_t code_ = 0;
};

} // namespace qv
