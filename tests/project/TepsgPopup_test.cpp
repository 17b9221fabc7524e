/*
 * Checks the EPSG code popup in two parts: the static table, which adds definitions read from a
 * folder to a built-in set of named codes, and the list that execute shows for picking one. The
 * table test takes the built-in set as a baseline and looks at what the folder adds to it. The
 * popup test queues each click with hb->script before calling execute, because execute does not
 * return until the list has closed.
 */
#include "controls/ControlsFixture.h"

#include "controls/TPopList2.h"
#include "controls/TlistBox.h"
#include "platform/ui/Application.h"
#include "project/TepsgPopup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class EpsgPopup : public ControlsFixture {
protected:
    [[nodiscard]] static std::vector<int32_t> codes(const std::vector<TepsgEntry>& t) {
        std::vector<int32_t> out;
        for (const TepsgEntry& e : t)
            out.push_back(e.code);
        return out;
    }
    [[nodiscard]] static std::string nameOf(const std::vector<TepsgEntry>& t, int32_t code) {
        for (const TepsgEntry& e : t)
            if (e.code == code)
                return e.name;
        // Stands for an absent code; the tests compare against it, so it works only while no entry
        // bears this name.
        return "(none)";
    }
};

TEST_F(EpsgPopup, TheTableHoldsTheNamedCodesAndTheReadableDefinitions) {
    const std::vector<TepsgEntry> named = TepsgPopup::table("");
    ASSERT_FALSE(named.empty());
    EXPECT_TRUE(std::is_sorted(named.begin(), named.end(),
                               [](const auto& a, const auto& b) { return a.code < b.code; }));
    EXPECT_NE(nameOf(named, 27700), "(none)");

    const std::string dir = home->path() + "epsg/";
    home->writeFile("epsg/32630.prj", R"(PROJCS["WGS 84 / UTM zone 30N",GEOGCS["WGS 84"]])");
    home->writeFile("epsg/3035.prj", R"(PROJCS["ETRS89-extended / LAEA Europe"])");
    home->writeFile("epsg/27700.prj", R"(PROJCS["a second name for the national grid"])");
    // From here each file breaks one rule: no quoted name, an unclosed quote, a file name that is
    // not a number, code zero, six digits, another extension.
    home->writeFile("epsg/4000.prj", "no quoted name");
    home->writeFile("epsg/4001.prj", R"(PROJCS["never closed)");
    home->writeFile("epsg/abc.prj", R"(PROJCS["letters"])");
    home->writeFile("epsg/0.prj", R"(PROJCS["zero"])");
    home->writeFile("epsg/123456.prj", R"(PROJCS["too long"])");
    home->writeFile("epsg/5000.txt", R"(PROJCS["not a definition"])");
    // The name is quoted properly and 2 << 20 adds 2,097,152 bytes after it, so the size is what
    // rules this file out.
    home->writeFile("epsg/6000.prj", "\"huge\"" + std::string(2 << 20, 'x'));
    std::filesystem::create_directories(dir + "7000.prj");
    const std::vector<TepsgEntry> all = TepsgPopup::table(dir);
    std::vector<int32_t> extra;
    for (const int32_t c : codes(all))
        if (nameOf(named, c) == "(none)")
            extra.push_back(c);
    // Ascending order, although 32630 was written first; 27700 is not here because the loop drops
    // codes the baseline already has.
    EXPECT_EQ(extra, (std::vector<int32_t>{3035, 32630}));
    EXPECT_EQ(nameOf(all, 32630), "WGS 84 / UTM zone 30N");
    EXPECT_EQ(nameOf(all, 27700), nameOf(named, 27700)) << "a named code keeps its name";
    EXPECT_EQ(TepsgPopup::table(dir + "missing/").size(), named.size());
}

TEST_F(EpsgPopup, AClickedEntryIsTheCodeAndTheCrossKeepsTheOldOne) {
    const std::vector<TepsgEntry> t = {{2157, "Irish Transverse Mercator"},
                                       {3857, "Web Mercator"},
                                       {27700, "British National Grid"}};
    TepsgPopup pop;
    pop.setCode(27700);
    hb->script([&] {
        auto* list = dynamic_cast<TPopList2*>(app->activeForm());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->lb->itemIndex(), 2) << "the current code chosen at the start";
        // Row 1 is 3857, not the preselected entry, so the new code can come only from the click.
        const TRect r = list->lb->itemRect(1);
        const TPoint p = list->lb->clientToScreen({30, r.top + 3});
        hb->click(p.x, p.y);
    });
    EXPECT_TRUE(pop.execute(t, 100, 80));
    EXPECT_EQ(pop.getCode(), 3857);

    hb->script([&] {
        auto* list = dynamic_cast<TPopList2*>(app->activeForm());
        ASSERT_NE(list, nullptr);
        const TPoint p = list->clientToScreen({list->width() - list->strip() / 2, 3});
        hb->click(p.x, p.y);
    });
    EXPECT_FALSE(pop.execute(t, 100, 80));
    EXPECT_EQ(pop.getCode(), 3857);
    // No click is queued here, so an empty table has to return false without waiting for one.
    EXPECT_FALSE(pop.execute({}, 100, 80));
}

} // namespace
} // namespace qv::test
