/*
 * Applies one edit to a whole selection of style entries: the same value, an even spread of
 * numbers or colours, or serial names. Values go through the entries' own setvalue, which marks
 * them changed, while names are written straight into the entries. The pointers are dereferenced
 * unchecked, so the list must hold no null and no entry that its set has since deleted.
 */
#include "styles/TmicroArray.h"

#include "foundation/r_colour.h"
#include "styles/TmicroLibrary.h"
#include "styles/r_fancyStyle.h"

#include <cmath>

namespace qv {

TmicroLibraryItem* TmicroArray::getItem(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return a[static_cast<std::size_t>(index)];
}

void TmicroArray::setValue(int32_t code, int32_t value) {
    for (TmicroLibraryItem* e : a)
        e->setvalue(code, value);
}

void TmicroArray::setRange(int32_t code, int32_t start, int32_t finish) {
    const int64_t n = getcount();
    for (int64_t i = 0; i < n; ++i) {
        int32_t v = start;
        // A single entry takes start, because n - 1 would be a zero divisor. With start 10, finish
        // 20 and four entries the values are 10, 13, 16 and 20.
        if (n > 1) {
            // The product needs 64 bits: colours and large values overflow 32.
            const int64_t product = i * (static_cast<int64_t>(finish) - start);
            v = static_cast<int32_t>(
                std::trunc(static_cast<double>(start) +
                           static_cast<double>(product) / static_cast<double>(n - 1)));
        }
        a[static_cast<std::size_t>(i)]->setvalue(code, v);
    }
}

void TmicroArray::setColourRange(int32_t code, int32_t startColour, int32_t finishColour) {
    const int32_t n = getcount();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = n > 1 ? r_colour::FadeColour(startColour, finishColour,
                                                       i * 100.0 / static_cast<double>(n - 1))
                                : startColour;
        a[static_cast<std::size_t>(i)]->setvalue(code, c);
    }
}

void TmicroArray::setRange(int32_t code, const std::string& templ) {
    if (code != -9 || a.empty())
        return;
    const std::size_t hash = templ.find('#');
    if (hash == std::string::npos) {
        // Without a counter mark there is nothing to number, so the entries all get the same name.
        for (TmicroLibraryItem* e : a)
            e->name = templ;
        return;
    }
    // "Class #+5 (new)" splits into "Class ", "#+5" and " (new)", which names the entries "Class 5
    // (new)", "Class 6 (new)" and so on.
    const std::string prefix = templ.substr(0, hash);
    std::size_t end = hash + 1;
    while (end < templ.size() && (templ[end] == '+' || (templ[end] >= '0' && templ[end] <= '9')))
        ++end;
    const std::string counter = templ.substr(hash, end - hash);
    const std::string suffix = templ.substr(end);
    int32_t first = 0;
    if (counter.size() > 2 && !r_fancyStyle::parseInt(counter.substr(2), first))
        first = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i]->name =
            prefix + std::to_string(static_cast<int64_t>(first) + static_cast<int64_t>(i)) + suffix;
}

} // namespace qv
