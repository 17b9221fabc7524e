/*
 * Checks the lookup from message number to name in two ways: chosen numbers against exact names,
 * then a sweep of 0 to 1024 by prefix and total, which also notices a name lost between the chosen
 * numbers.
 */
#include "shell/r_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qv::test::r_messages_test {
namespace {

TEST(MessageName, NamesTheTableAndNothingElse) {
    struct Row {
        const char* name;
        uint32_t msg;
        const char* expected;
    };
    // Where a number has several SDK names, the row fixes which one must come back.
    const Row rows[] = {
        {"first", 0, "WM_NULL"},
        {"mouse move", 512, "WM_MOUSEMOVE"},
        {"last slot: not WM_USER", 1024, "DDM_SETFMT"},
        {"gap 4", 4, "unknown message"},
        {"gap 9", 9, "unknown message"},
        {"gap 23", 23, "unknown message"},
        {"0x010A", 266, "WM_CONVERTREQUEST"},
        {"one of several SDK names", 0x0019, "WM_CTLCOLOR"},
        {"key range end", 0x0108, "WM_KEYLAST"},
        {"edit control range", 0x00B0, "EM_GETSEL"},
        {"button range end", 0x00F8, "BM_SETDONTCLICK"},
        {"last pen message", 0x038F, "WM_PENWINLAST"},
        {"just past the table", 1025, "unknown message"},
        {"WM_APP", 0x8000, "unknown message"},
        {"registered", 0xC000, "unknown message"},
        {"largest", std::numeric_limits<uint32_t>::max(), "unknown message"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r_messages::messageName(r.msg), r.expected) << r.name;
}

TEST(MessageName, EveryNamedNumberLiesInTheFirstSlots) {
    int named = 0;
    // The bound is inclusive because slot 1024 is named too.
    for (uint32_t m = 0; m <= 0x0400; ++m) {
        const std::string name = r_messages::messageName(m);
        if (name != "unknown message") {
            ++named;
            // Searching backwards from position 0 can match only at the start, so this tests
            // prefixes.
            EXPECT_TRUE(name.rfind("WM_", 0) == 0 || name.rfind("EM_", 0) == 0 ||
                        name.rfind("SBM_", 0) == 0 || name.rfind("BM_", 0) == 0 ||
                        name == "DDM_SETFMT")
                << m << " " << name;
        }
    }
    // Of the 1025 numbers swept, the other 742 must answer "unknown message".
    EXPECT_EQ(named, 283);
}

} // namespace
} // namespace qv::test::r_messages_test
