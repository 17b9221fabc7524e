#include "foundation/FoundationFixture.h"

#include "foundation/TQVini.h"
#include "platform/sys/TStringList.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/r_basemap2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace qv::test {
namespace {

TEST(BasemapLibrary, NamesAndCodesGoBothWaysWhateverTheCase) {
    for (int32_t code = 0; code < 100; ++code) {
        const std::string name = r_basemap2::libraryName(code);
        if (name.empty())
            continue;
        EXPECT_EQ(r_basemap2::libraryCode(name), code) << name;
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(r_basemap2::libraryCode(upper), code) << upper;
    }
    EXPECT_EQ(r_basemap2::libraryName(17), "Zoomstack");
    EXPECT_EQ(r_basemap2::libraryCode("no such map"), 0);
    EXPECT_EQ(r_basemap2::libraryCode(""), 0);
}

TQVini section(const std::vector<std::string>& lines) {
    plat::TStringList list;
    list.add("[layer]");
    for (const std::string& l : lines)
        list.add(l);
    return TQVini(list);
}

TEST(BasemapLibrary, PredefinedOptionsKeepTheirKeysAndReadTheTileService) {
    TQVini in = section({"name=Tiles", "dataset=Topo", "zoom level=12",
                         "url=https://tiles.example/{z}/{x}/{y}.png", "colour=grey"});
    TpredefinedOptions o(33);
    o.LoadFromIni("layer", in, {"name"});
    EXPECT_EQ(o.dataset, "Topo");
    EXPECT_EQ(o.zoomLevel, 12);
    EXPECT_EQ(o.url, "https://tiles.example/{z}/{x}/{y}.png");
    auto out = TQVini::createEmpty();
    o.SaveToIni("layer", *out);
    EXPECT_FALSE(out->valueExists("layer", "name"));
    EXPECT_EQ(out->readString("layer", "colour", ""), "grey");
    EXPECT_EQ(out->readString("layer", "zoom level", ""), "12");

    for (const char* bad : {"zoom level=-3", "zoom level=99999999999", "zoom level=x"}) {
        TQVini hostile = section({bad});
        TpredefinedOptions h(33);
        h.LoadFromIni("layer", hostile);
        EXPECT_EQ(h.zoomLevel, 0) << bad;
    }
}

TEST(BasemapLibrary, CoordinatesInWholeMetresWhateverTheyHold) {
    TprojectionBase p;
    EXPECT_EQ(p.coordStr(0, 10000, 412345.5, 234567.4), "412346, 234567");
    EXPECT_EQ(p.coordLength, 14);
    EXPECT_EQ(p.coordStr(0, 10000, std::nan(""), -std::numeric_limits<double>::infinity()), "?, ?");
    EXPECT_EQ(p.coordStr(0, 10000, 1e300, -1e300), "1000000000000000, -1000000000000000");
    EXPECT_EQ(TprojectionBase::projectionString(0, 27700), "Great Britain National Grid");
    EXPECT_EQ(TprojectionBase::projectionString(230, 0), "UTM zone 30 south");
    EXPECT_EQ(TprojectionBase::projectionString(10000, 3035), "EPSG:3035");
    EXPECT_GT(p.defaultScale(), 0);
}

class UkData : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        os->documents = home->path() + "docs/";
        os->fbasedir = home->path() + "program/";
    }
};

TEST_F(UkData, ADatasetIsPresentWhenItsFolderHoldsAFileOrItsFileExists) {
    const std::string openMap = home->path() + "docs/Quorvane/UK tiles/OpenMap Local/";
    EXPECT_EQ(r_basemap2::UKdataDir(10), openMap);
    EXPECT_FALSE(r_basemap2::UKdataPresent(10)) << "no folder";
    std::filesystem::create_directories(openMap + "sub/");
    home->writeFile("docs/Quorvane/UK tiles/OpenMap Local/.hidden", "x");
    home->writeFile("docs/Quorvane/UK tiles/OpenMap Local/sub/tile.dra", "x");
    EXPECT_FALSE(r_basemap2::UKdataPresent(10)) << "only a hidden file and a sub-folder";
    home->writeFile("docs/Quorvane/UK tiles/OpenMap Local/tile.dra", "x");
    EXPECT_TRUE(r_basemap2::UKdataPresent(10));

    // A folder the settings name, with or without its closing "/".
    home->writeFile("elsewhere/water/w.dra", "x");
    r_base::settings().writestring("libraries", "water bodies", home->path() + "elsewhere/water");
    EXPECT_EQ(r_basemap2::UKdataDir(15), home->path() + "elsewhere/water/");
    EXPECT_TRUE(r_basemap2::UKdataPresent(15));
    EXPECT_FALSE(r_basemap2::UKdataPresent(12));

    // The datasets of one file: a file named and there; a folder of that name does not count.
    struct Case {
        const char* what;
        std::string value;
        bool present;
    };
    const std::string shp = home->writeFile("nfi.shp", "x");
    const Case cases[] = {
        {"nothing named", "", false},
        {"a file that was deleted", home->path() + "gone.shp", false},
        {"a folder", home->path() + "elsewhere", false},
        {"a file", shp, true},
    };
    for (const Case& c : cases) {
        for (const auto& [code, key] : {std::pair{17, "zoomstack"}, std::pair{21, "forestry"},
                                        std::pair{22, "forest roads"}}) {
            r_base::settings().writestring("libraries", key, c.value);
            EXPECT_EQ(r_basemap2::UKdataPresent(code), c.present) << c.what << ", " << key;
            EXPECT_EQ(r_basemap2::UKdataDir(code), "") << key;
        }
    }
    // Web services keep nothing on disk.
    for (const int32_t code : {16, 30, 31, 33, 99})
        EXPECT_FALSE(r_basemap2::UKdataPresent(code)) << code;
}

TEST_F(UkData, ImageryByItsMarkerFileAndUkDataBySettingOrLocale) {
    EXPECT_FALSE(r_basemap2::withImagery());
    home->writeFile("program/worldimagery.txt", "");
    EXPECT_TRUE(r_basemap2::withImagery());
    r_base::settings().writestring("settings", "is uk", "yes");
    EXPECT_TRUE(r_basemap2::ukEnabled());
    EXPECT_TRUE(TprojectionBase().fukenabled);
}

} // namespace
} // namespace qv::test
