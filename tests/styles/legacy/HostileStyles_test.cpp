// Legacy style files from elsewhere may hold any number in any property: every numeric property
// of the style catalogue set to values far beyond what paper holds, written to a style set file,
// read back and drawn as the style editor's previews draw them, without an overflow.

#include "LegacyStyleFixture.h"

#include "platform/gfx/Bitmap.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::test::HostileStyles_test {
namespace {

using r_style::Tstyledef;
using r_style::Tstylesetrec;

// The catalogue's keys whose default is a number, as "key".
std::vector<std::string> numericKeys() {
    Tstyledef sd;
    plat::TStringList list;
    sd.properties(list);
    std::vector<std::string> keys;
    for (int i = 0; i < list.count(); ++i) {
        const std::string& row = list[i];
        const std::size_t eq = row.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string value = row.substr(eq + 1, row.find(" (", eq) - eq - 1);
        char* end = nullptr;
        (void)std::strtod(value.c_str(), &end);
        if (!value.empty() && end && *end == '\0')
            keys.push_back(row.substr(0, eq));
    }
    return keys;
}

// The entry type that draws a key's record, and the lines that make it draw.
struct Tkind {
    int32_t type;
    std::vector<std::string> lines;
};

std::vector<Tkind> kindsFor(const std::string& key) {
    const Tkind hatches{6, {"fill.type=horizontal hatch", "fill.has second hatch=yes"}};
    const Tkind diagonal{6, {"fill.type=diamond hatch", "fill.edge graded=yes"}};
    const Tkind symbols{6, {"fill.type=symbols", "fill.has second symbol=yes"}};
    const Tkind dots{6, {"fill.type=dots"}};
    if (key.starts_with("fill.hatch"))
        return {hatches, diagonal};
    if (key.starts_with("fill.symbol"))
        return {symbols};
    if (key.starts_with("fill."))
        return {hatches, diagonal, symbols, dots};
    if (key.starts_with("line."))
        return {{2, {}}};
    if (key.starts_with("symbol."))
        return {{1, {}}};
    return {{20, {}}, {6, {}}};
}

using HostileStyles = LegacySetFixture;

TEST_F(HostileStyles, EveryNumberOfTheCatalogueAtItsWorstDrawsAPreview) {
    const std::vector<std::string> keys = numericKeys();
    ASSERT_GT(keys.size(), 50u);
    const char* values[] = {"6e8", "-6e8", "1e300", "-1e300", "2147483648"};
    // One set holds them all, written and read as a style set file.
    int32_t n = 0;
    for (const std::string& key : keys)
        for (const Tkind& kind : kindsFor(key))
            for (const char* v : values) {
                r_style::Tstylerec* e = set->add(kind.type);
                e->setValue("name", "hostile " + std::to_string(n++));
                for (const std::string& line : kind.lines) {
                    const std::size_t eq = line.find('=');
                    e->setValue(line.substr(0, eq), line.substr(eq + 1));
                }
                e->setValue(key, v);
            }
    const std::string file = home->path() + "hostile.styles";
    ASSERT_TRUE(set->savetofile(file));
    Tstylesetrec read(file);
    ASSERT_GE(read.getcount(), n);
    int32_t drawn = 0;
    for (int32_t i = 0; i < read.getcount(); ++i) {
        r_style::Tstylerec* e = read.getrec(i);
        if (e->value("name").rfind("hostile ", 0) != 0)
            continue;
        SCOPED_TRACE(e->a.text(" | "));
        const plat::gfx::Bitmap* bm = e->getPreview();
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(bm->width(), 140);
        ++drawn;
    }
    EXPECT_EQ(drawn, n);
}

} // namespace
} // namespace qv::test::HostileStyles_test
