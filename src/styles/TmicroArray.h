#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TmicroLibraryItem;

// A selection of style set entries that the style editor changes together. The entries stay
// owned by their set; the array holds references in the order they were added.
class TmicroArray {
public:
    std::vector<TmicroLibraryItem*> a;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    // nullptr outside the list.
    [[nodiscard]] TmicroLibraryItem* getItem(int32_t index) const;
    void add(TmicroLibraryItem* item) { a.push_back(item); }
    void clear() { a.clear(); }

    void setValue(int32_t code, int32_t value);
    // Entry i of n gets start + i (finish - start) / (n - 1), truncated toward zero.
    void setRange(int32_t code, int32_t start, int32_t finish);
    // Entry i of n gets the start colour faded toward the finish by i 100 / (n - 1) percent.
    void setColourRange(int32_t code, int32_t startColour, int32_t finishColour);
    // Serial names from a template such as "Class #+1 (new)"; only for the name code -9.
    void setRange(int32_t code, const std::string& templ);
};

} // namespace qv
