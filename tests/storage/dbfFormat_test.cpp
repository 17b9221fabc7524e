#include "storage/dbfFormat_p.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qv::test::dbfFormat_test {
namespace {

namespace dd = dbf_detail;

// Every field of every width up to three words, with the value at every place in it and blanks
// of every kind (spaces, tabs, NULs, other control bytes) around it: the trimmed value is the
// bytes between the first and last byte above 32, and high bytes (0xA0 and 0xA1 straddle the
// step that word-wide tests take) are never blank.
TEST(dbfFormat, TrimmingAndPlainAsciiHoldAtEveryWidthAndPlace) {
    const std::string values[] = {"x", "Road 12", "a b", "\xA0", "\xA1", "\xFF!", "~", "!"};
    const char pads[] = {' ', '\0', '\t', '\x1F', '\x20'};
    for (const std::string& value : values)
        for (const char pad : pads)
            for (std::size_t width = value.size(); width <= 24; ++width)
                for (std::size_t at = 0; at + value.size() <= width; ++at) {
                    std::string field(width, pad);
                    field.replace(at, value.size(), value);
                    ASSERT_EQ(dd::trimBytes(field), value)
                        << "width " << width << " at " << at << " pad " << int(pad);
                    const bool ascii = value.find_first_of("\xA0\xA1\xFF") == std::string::npos;
                    ASSERT_EQ(dd::isAscii(field), ascii) << "width " << width << " at " << at;
                }
    for (std::size_t width = 0; width <= 24; ++width) {
        EXPECT_TRUE(dd::trimBytes(std::string(width, ' ')).empty());
        EXPECT_TRUE(dd::isAscii(std::string(width, '\x7F')));
    }
}

} // namespace
} // namespace qv::test::dbfFormat_test
