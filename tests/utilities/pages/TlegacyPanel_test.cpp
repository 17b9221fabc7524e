// The conversions of earlier versions' files: projects of versions 3, 4 and 5, style and symbol
// files, page templates and shortcut buttons, each read back by our own readers (and projects by
// python3's configparser), and hostile sources that write nothing.

#include "project/ProjectFixture.h"
#include "support/AsUser.h"

#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "styles/TmicroLibrary.h"
#include "symbols/TcustomSymbols.h"
#include "utilities/pages/TlegacyPanel.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A version 4 project: a layer, two shortcut buttons (a project and a drawing beside it) and a
// page of a map box with a north point.
constexpr const char* kV4 = "[version 4 project]\npin=2000\ntitle=Old\npaper width=400\n"
                            "paper height=300\n\n[map 1]\ncentre x=10\ncentre y=20\nscale=3000\n"
                            "boxes=2\n\n[furniture 1]\ntype=map\nleft mm=10\ntop mm=10\n"
                            "width mm=200\nheight mm=150\n\n[furniture 2]\ntype=north\n"
                            "left mm=20\ntop mm=20\nwidth mm=20\nheight mm=20\n\n"
                            "[button panel]\nbutton 1=Next map|<root>next.geo\n"
                            "button 2=Roads|<root>roads.dra\n\n[metadata]\nread only=no\n\n";

class LegacyTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        panel = std::make_unique<TlegacyPanel>(nullptr);
        panel->onMessage = [this](const std::string& t) { said.push_back(t); };
        panel->onDone = [this] { ++done; };
    }
    void TearDown() override {
        panel.reset();
        ProjectFixture::TearDown();
    }
    // Runs a menu entry with the source and target the user picks.
    void run(int32_t top, int32_t id, const std::string& source, const std::string& target) {
        panel->onPickFile = [=](bool save, int32_t) { return save ? target : source; };
        panel->ftopid = top;
        panel->fid = id;
        panel->fsel = nullptr;
        panel->doClick(panel.get());
    }

    std::unique_ptr<TlegacyPanel> panel;
    std::vector<std::string> said;
    int done = 0;
};

TEST_F(LegacyTest, AVersion5ProjectIsCopiedByteForByte) {
    const std::string text = "[Project]\r\ntitle=Five\r\n\r\n[Map]\r\nlayers=0\r\n\xE9\r\n";
    const std::string source = home->writeFile("five.geo", text);
    const std::string target = home->writeFile("out/five.geo", "[Project]\r\ntitle=old\r\n");
    run(1, 1, source, target);
    EXPECT_EQ(slurp(target), text);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(said.empty());
}

TEST_F(LegacyTest, AVersion4ProjectIsConvertedWithItsPageAndShortcuts) {
    (void)home->writeFile("v4/next.geo", "[Project]\r\n");
    (void)drawing("v4/roads.dra", {{0, 0}, {10, 10}});
    const std::string source = writeText("v4/old.geo", kV4);
    // The instance's working copies stay as they are.
    const std::string inst = r_project::instanceFolder();
    std::ofstream(inst + "current.geo") << "[Project]\r\ntitle=open one\r\n";
    std::ofstream(inst + "current.styles") << "[styles]\r\n";
    const std::string before = slurp(inst + "current.geo");
    fs::create_directories(path("v4/new"));
    const std::string target = path("v4/new/converted.geo");
    run(1, 1, source, target);
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    EXPECT_EQ(configparserReads(target), "");
    EXPECT_EQ(slurp(inst + "current.geo"), before);
    EXPECT_TRUE(exists(inst + "current.styles"));

    const TQVini ini(target, true);
    // "open," paths get the target folder's tokens; "view," keeps its form.
    const std::string next = ini.readString("shortcuts", "Next map", "");
    const std::string roads = ini.readString("shortcuts", "Roads", "");
    EXPECT_EQ(next.rfind("open,", 0), 0U) << next;
    EXPECT_NE(next.find("<root"), std::string::npos) << next;
    EXPECT_EQ(roads.rfind("view,", 0), 0U) << roads;

    Tproject& p = make();
    ASSERT_TRUE(p.Open(target));
    EXPECT_EQ(p.projectVersion, 5);
    EXPECT_EQ(p.shortcuts.count(), 2);
    ASSERT_EQ(p.furniture->root->count(), 1);
    EXPECT_EQ(p.furniture->root->item(0)->count(), 1) << "the north point inside the map";
}

TEST_F(LegacyTest, AVersion3ProjectIsConverted) {
    const std::string source =
        writeText("v3/old.geo", "[Project]\ntype=map\ntool=SELECT\n\n[Map]\nmetres per pixel=2\n"
                                "pixels per mm=4\nboxes=0\n");
    const std::string target = path("v3/new.geo");
    run(1, 2, source, target);
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    Tproject& p = make();
    ASSERT_TRUE(p.Open(target));
    EXPECT_EQ(p.projectVersion, 5);
    EXPECT_EQ(p.defaultscale, 8000);
}

TEST_F(LegacyTest, FilesThatAreNoProjectWriteNothingAndSayWhy) {
    const std::string target = home->writeFile("t/keep.geo", "[Project]\r\ntitle=keep\r\n");
    const std::string good = slurp(target);
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"empty", ""},
        {"settings of no project", "[styles]\r\n3.fill.type=Solid\r\n"},
        {"truncated", std::string(kV4).substr(0, 5)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        said.clear();
        const std::string source = home->writeFile("t/source.geo", r.text);
        run(1, 1, source, target);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(said.size(), 1U);
        EXPECT_EQ(slurp(target), good);
    }
    // No picked file ends the click without a word.
    said.clear();
    run(1, 1, "", target);
    EXPECT_TRUE(said.empty());
}

TEST_F(LegacyTest, StylesAndSymbolsOfVersion4) {
    const std::string source = home->writeFile(
        "s/old.QVstyles", "[styles]\n3.fill.type=Solid\n3.fill.colour=0,255,0\n"
                          "10001.line.width=0.6\n40001.id=1000050\n40001.name=Star\n"
                          "40001.count=1\n40001.element.0.type=circle\n"
                          "40001.element.0.radius=40\n");
    run(2, 1, source, path("s/new.styles"));
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    TmicroLibrary original(source);
    TmicroLibrary back(path("s/new.styles"));
    EXPECT_TRUE(back.loadError.empty()) << back.loadError;
    EXPECT_EQ(back.getcount(), original.getcount());

    run(3, 1, source, path("s/new.symbols"));
    ASSERT_EQ(done, 2) << (said.empty() ? "" : said.back());
    TcustomSymbols symbols(path("s/new.symbols"));
    EXPECT_EQ(symbols.count(), 1);

    // A style file without symbols says so and writes nothing.
    said.clear();
    const std::string plain = home->writeFile("s/plain.QVstyles", "[styles]\n3.fill.type=Solid\n");
    run(3, 1, plain, path("s/none.symbols"));
    ASSERT_EQ(said.size(), 1U);
    EXPECT_EQ(said[0], "no symbols found");
    EXPECT_FALSE(exists(path("s/none.symbols")));
}

TEST_F(LegacyTest, Version3SymbolRadiusFollowsTheBounds) {
    struct Row {
        double width, height, radius;
    };
    const Row rows[] = {{40, 80, 50}, {80, 40, 100}, {50, 50, 100}, {30, 0, 100}, {0, 0, 100}};
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(TlegacyPanel::symbolRadius(r.width, r.height), r.radius)
            << r.width << " x " << r.height;
    // A symbol file that is none writes nothing.
    const std::string bad = home->writeFile("old.syb", "garbage");
    run(3, 2, bad, path("bad.symbols"));
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(exists(path("bad.symbols")));
}

TEST_F(LegacyTest, APageTemplateReplacesTheOldOneWhole) {
    const std::string page = writeText("p/a.qvpage", "[Page]\npaper width=210\npaper height=297\n\n"
                                                     "[furniture-x]\ntype=north\nopacity=50\n\n"
                                                     "[furniture-y]\ntype=map\n");
    const std::string target =
        home->writeFile("p/old.template", "[page]\r\npaper width=1\r\n\r\n[extra]\r\nkept=no\r\n");
    run(4, 1, page, target);
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    const TQVini ini(target, true);
    EXPECT_FALSE(ini.sectionExists("extra"));
    Tfurniture f;
    f.LoadFromIni(ini);
    EXPECT_EQ(f.root->count(), 2);
    EXPECT_DOUBLE_EQ(f.root->fwidth, 210);
    // A source without a page leaves the template as it was.
    said.clear();
    const std::string before = slurp(target);
    run(4, 1, home->writeFile("p/none.qvpage", "[Page]\n"), target);
    EXPECT_EQ(slurp(target), before);
    EXPECT_EQ(said.size(), 1U);
}

TEST_F(LegacyTest, ShortcutButtons) {
    (void)home->writeFile("b/next.geo", "[Project]\r\n");
    const std::string source = writeText("b/old.geo", kV4);
    run(6, 1, source, path("b/my.shortcuts"));
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    const TQVini ini(path("b/my.shortcuts"), true);
    EXPECT_EQ(ini.readString("shortcuts", "Next map", ""), "open," + path("b/next.geo"));
    // None in a version 3 reading.
    run(6, 2, source, path("b/none.shortcuts"));
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "version 3 shortcut buttons not found");
    EXPECT_FALSE(exists(path("b/none.shortcuts")));
}

TEST_F(LegacyTest, AReadOnlyFolderShowsWhyAndNoDone) {
    const std::string source = writeText("ro/old.geo", kV4);
    const std::string locked = path("ro/locked/");
    fs::create_directories(locked);
    giveTreeToUnprivileged(home->path());
    const std::string failure = runUnprivileged([&]() -> std::string {
        ::chmod(locked.c_str(), 0555);
        run(1, 1, source, locked + "new.geo");
        run(6, 1, source, locked + "new.shortcuts");
        if (done != 0)
            return "DONE shown";
        if (said.size() != 2)
            return "reasons: " + std::to_string(said.size());
        if (exists(locked + "new.geo") || exists(locked + "new.shortcuts"))
            return "written";
        return {};
    });
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace qv::test
