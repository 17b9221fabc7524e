#include "page/TtokenMan.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(TtokenMan, KnowsTheProjectsTokensByNameInAnyCase) {
    TtokenMan t("system.tokens", true);
    t.projectName = "Farm";
    t.projectNotes = "notes";
    t.projectTokens.add("Owner=J. Smith");
    t.projectTokens.add("url=http://x/?a=b");
    t.projectTokens.add("=no name");
    struct Case {
        const char* name;
        bool known;
        const char* value;
    };
    const Case cases[] = {{"owner", true, "J. Smith"},
                          {"URL", true, "http://x/?a=b"},
                          {"", false, ""},
                          {"missing", false, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.tokenExists(c.name), c.known) << c.name;
        EXPECT_EQ(t.getToken(c.name), c.value) << c.name;
    }
}

} // namespace
} // namespace qv::test
