/*
 * Checks how r_wmts reads tile services from config/WMTS.ini: getWMTSlist gives the section names,
 * getUrl the template and level of one service, and writeDefaults makes the file. The tests write,
 * replace or remove that file between calls, so the answers have to come from the file as it
 * stands and not from an earlier call.
 */
#include "foundation/FoundationFixture.h"
#include "support/Programs.h"

#include "web/TtileGrid.h"
#include "web/r_wmts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class TileServices : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        os->fconfig = home->path() + "config/";
        std::filesystem::create_directories(os->fconfig);
    }
    void services(const std::string& text) const { home->writeFile("config/WMTS.ini", text); }
    // The list starts with an entry, so that names added to it instead of replacing it would show.
    [[nodiscard]] static std::vector<std::string> names() {
        std::vector<std::string> list{"left over"};
        r_wmts::getWMTSlist(list);
        return list;
    }
};

TEST_F(TileServices, AFileNotInSettingsFormHoldsNoServicesAndIsKept) {
    // In the second text a key stands before the first section, which makes the whole file count
    // as holding no services, [A] included. None of the three texts may be overwritten with the
    // defaults.
    for (const char* text : {"", "url=x\n[A]\nurl=y\n", "\xff\xfe[binary"}) {
        services(text);
        EXPECT_TRUE(names().empty()) << text;
        EXPECT_EQ(slurp(home->path() + "config/WMTS.ini"), text);
    }
    // Both outputs start with other values, because getUrl has to reset them even when it returns
    // false.
    int32_t level = 0;
    std::string url = "x";
    EXPECT_FALSE(r_wmts::getUrl("A", level, url));
    EXPECT_EQ(url, "");
    EXPECT_EQ(level, r_wmts::kDefaultLevel);
}

TEST_F(TileServices, WithoutAFileTheDefaultsAreWrittenOnceWithoutLevels) {
    // Listing the services is what writes the missing file, so it comes before the file is read.
    EXPECT_EQ(names(), (std::vector<std::string>{"Open Street Map", "Open Street Map - no labels",
                                                 "Ordnance Survey"}));
    const std::string written = slurp(home->path() + "config/WMTS.ini");
    EXPECT_EQ(written.find("level="), std::string::npos) << written;
    int32_t level = 0;
    std::string url;
    ASSERT_TRUE(r_wmts::getUrl("Ordnance Survey", level, url));
    EXPECT_EQ(url, r_tiles::roadTemplate()) << "the template the built-in key is given to";
    EXPECT_EQ(level, 19);
    ASSERT_TRUE(r_wmts::getUrl("Open Street Map", level, url));
    EXPECT_TRUE(url.ends_with("/{Z}/{X}/{Y}.png")) << url;
    ASSERT_TRUE(r_wmts::getUrl("Open Street Map - no labels", level, url));
    EXPECT_TRUE(url.starts_with("https://") && url.ends_with("/osm-no-labels/{Z}/{X}/{Y}.png"))
        << url;
    // The editor's form of the defaults carries the levels.
    std::filesystem::remove(home->path() + "config/WMTS.ini");
    EXPECT_TRUE(r_wmts::writeDefaults(true));
    EXPECT_FALSE(r_wmts::writeDefaults(true)) << "an existing file is never replaced";
    ASSERT_TRUE(r_wmts::getUrl("Ordnance Survey", level, url));
    EXPECT_EQ(level, 16);
}

TEST_F(TileServices, TheServicesInFileOrderWithTheirTemplatesAndLevels) {
    services("[Roads]\nurl=https://tiles.example/{z}/{x}/{y}.png\nlevel=16\n\n"
             "[Aerial photos]\nurl=https://photo.example/{Z}/{Y}/{X}.jpg\n\n"
             "[Bare]\n\n[Odd level]\nurl=u\nlevel=deep\n[Huge level]\nurl=v\nlevel=99999999999\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"Roads", "Aerial photos", "Bare", "Odd level",
                                                 "Huge level"}));
    struct Case {
        const char* name;
        bool found;
        const char* url;
        int32_t level;
    };
    // Names match without regard to case. A section without a url is still found, so the return
    // value and not an empty url tells whether a service exists. A level that is no number, or too
    // large for 32 bits, becomes 19.
    const Case cases[] = {
        {"Roads", true, "https://tiles.example/{z}/{x}/{y}.png", 16},
        {"roads", true, "https://tiles.example/{z}/{x}/{y}.png", 16},
        {"Aerial photos", true, "https://photo.example/{Z}/{Y}/{X}.jpg", 19},
        {"Odd level", true, "u", 19},
        {"Huge level", true, "v", 19},
        {"Bare", true, "", 19},
        {"Missing", false, "", 19},
        {"", false, "", 19},
    };
    for (const Case& c : cases) {
        int32_t level = -1;
        std::string url = "stale";
        EXPECT_EQ(r_wmts::getUrl(c.name, level, url), c.found) << c.name;
        EXPECT_EQ(url, c.url) << c.name;
        EXPECT_EQ(level, c.level) << c.name;
    }
}

} // namespace
} // namespace qv::test
