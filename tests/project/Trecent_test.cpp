#include "foundation/FoundationFixture.h"

#include "controls/TrecentLink.h"
#include "foundation/TQVini.h"
#include "platform/sys/FileIO.h"
#include "project/Trecent.h"
#include "support/AsUser.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TrecentTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        r_File::initialization();
    }
    void TearDown() override {
        r_File::finalization();
        FoundationFixture::TearDown();
    }
    // Frees `recent` (which writes its file) and reads the file back.
    std::string reopen() {
        r_File::finalization();
        r_File::initialization();
        return bytesOf(Trecent::fileName());
    }
    [[nodiscard]] std::string folder(const std::string& relative) const {
        const std::string f = home->path() + relative;
        std::filesystem::create_directories(f);
        return f;
    }
};

TEST_F(TrecentTest, TheControlsReachItThroughTheirLinkAndItIsMadeOnFirstUse) {
    EXPECT_EQ(r_recentLink::existing(), nullptr);
    TrecentLink* link = r_recentLink::obtain();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link, recent);
    EXPECT_EQ(r_recentLink::existing(), link);
    EXPECT_EQ(link->MyDocuments(), os->documents);
    EXPECT_EQ(link->MyDocuments().back(), '/');
    r_File::finalization();
    EXPECT_EQ(r_recentLink::obtain(), nullptr) << "nothing installed, nothing made";
    EXPECT_EQ(recent, nullptr);
}

TEST_F(TrecentTest, FileLiesInTheProgramsFolderWhenThereIsOne) {
    const std::string beside = os->fappdir + os->fapp + "-recent.ini";
    EXPECT_EQ(Trecent::fileName(), beside);
    std::filesystem::create_directories(os->fappdir + os->fapp);
    EXPECT_EQ(Trecent::fileName(), os->fappdir + os->fapp + "/recent.ini");
}

TEST_F(TrecentTest, GroupFolderRoundTripsInTokenFormThroughTheFile) {
    const std::string maps = folder("Documents/maps/");
    ASSERT_EQ(maps.rfind(os->documents, 0), 0u) << "the documents folder is under the home";
    const std::string other = folder("elsewhere/");
    r_File::obtainRecent().setRecent("drawings", maps);
    recent->setRecent("styles", other);
    EXPECT_EQ(recent->getrecent("drawings"), maps);
    const std::string text = reopen();
    EXPECT_NE(text.find("drawings=<mydocs>maps/"), std::string::npos) << text;
    EXPECT_NE(text.find("styles=" + other), std::string::npos) << text;
    EXPECT_EQ(r_File::obtainRecent().getrecent("drawings"), maps);
    EXPECT_EQ(recent->getrecent("styles"), other);
}

TEST_F(TrecentTest, UnusableGroupFoldersFallBackToTheDefaultThenTheCurrentFolder) {
    const std::string gone = folder("gone/");
    const std::string plainFile = home->writeFile("a file", "x");
    home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-recent.ini",
                    "[groups]\r\n"
                    "deleted=" +
                        gone +
                        "\r\n"
                        "file=" +
                        plainFile +
                        "\r\n"
                        "empty=\r\n"
                        "bad token=<mydocs\r\n"
                        "binary=\x01\xff\xfe<root>\r\n"
                        "dots=../../../../../../../../nowhere\r\n");
    std::filesystem::remove(gone);
    Trecent& r = r_File::obtainRecent();
    const std::string def = folder("default/");
    r.defaultdir = def;
    const std::string current = std::filesystem::current_path().string() + "/";
    for (const char* group : {"deleted", "file", "empty", "bad token", "binary", "dots", "none"})
        EXPECT_EQ(r.getrecent(group), def) << group;
    std::filesystem::remove(def);
    EXPECT_EQ(r.getrecent("deleted"), current);
    EXPECT_EQ(r.defaultdir, "") << "a default folder that is gone is forgotten";
}

TEST_F(TrecentTest, RecentFontsKeepSixMostRecentFirst) {
    home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-recent.ini",
                    "[fonts]\r\nArial=0\r\ndamaged line\r\nArial=1\r\nLato=x\r\n");
    Trecent& r = r_File::obtainRecent();
    EXPECT_EQ(r.recentFonts(), (std::vector<std::string>{"Arial", "Lato"}))
        << "file order; a repeated name once, a line without a name skipped";
    r.addfont("Lato");
    EXPECT_EQ(r.recentFonts(), (std::vector<std::string>{"Lato", "Arial"}));
    for (const char* f : {"A", "B", "C", "D", "E"})
        r.addfont(f);
    EXPECT_EQ(r.recentFonts(), (std::vector<std::string>{"E", "D", "C", "B", "A", "Lato"}))
        << "the seventh drops the least recent";
    const std::string text = reopen();
    EXPECT_NE(text.find("[fonts]\r\nE=0\r\nD=1\r\nC=2\r\nB=3\r\nA=4\r\nLato=5\r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(r_File::obtainRecent().recentFonts(),
              (std::vector<std::string>{"E", "D", "C", "B", "A", "Lato"}));
}

TEST_F(TrecentTest, GroupListsExistingFilesNewestFirstAndKeepsTwelve) {
    const std::string maps = folder("maps/");
    const std::string docs = os->documents;
    std::filesystem::create_directories(docs);
    home->writeFile("Documents/mine.dra", "x");
    home->writeFile("maps/roads.sqlite", "x");
    std::string section = "[drawings]\r\n";
    // Fourteen existing files a minute apart, oldest first.
    for (int i = 0; i < 14; ++i) {
        const std::string name = maps + "f" + std::to_string(i) + ".dra";
        home->writeFile("maps/f" + std::to_string(i) + ".dra", "x");
        section += name + "=2024-01-01 10:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00\r\n";
    }
    section += maps + "gone.dra=2025-01-01 00:00:00\r\n";
    section += maps + "roads.sqlite|main roads=2024-06-01 00:00:00\r\n";
    section += maps + "roads.sqlite|gone table=2024-05-01 00:00:00\r\n";
    section += "<mydocs>mine.dra=2024-07-01 00:00:00\r\n";
    section += maps + "f13.dra=garbage\r\n";
    section += "=2030-01-01 00:00:00\r\nno equals sign\r\n";
    home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-recent.ini", section);
    Trecent& r = r_File::obtainRecent();
    std::vector<std::string> want = {docs + "mine.dra", maps + "roads.sqlite|main roads",
                                     maps + "roads.sqlite|gone table"};
    for (int i = 13; want.size() < 12; --i)
        want.push_back(maps + "f" + std::to_string(i) + ".dra");
    EXPECT_EQ(r.getGroup("drawings"), want)
        << "a missing file passed over, a table entry by its file, newest first, twelve kept";
    EXPECT_EQ(r.getGroup("no such group"), std::vector<std::string>{});
    const std::string text = reopen();
    EXPECT_EQ(text.find("f0.dra="), std::string::npos) << "lines past twelve leave the file";
    EXPECT_NE(text.find("gone.dra="), std::string::npos) << "a missing file stays in the file";
    EXPECT_NE(text.find("<mydocs>mine.dra="), std::string::npos) << text;
}

TEST_F(TrecentTest, AddedFilesComeFirstAndSetTheGroupsFolder) {
    const std::string maps = folder("maps/");
    const std::string docs = folder("Documents/");
    const std::string a = home->writeFile("maps/a.dra", "x");
    const std::string b = home->writeFile("maps/b.shp", "x");
    const std::string c = home->writeFile("Documents/c.dra", "x");
    Trecent& r = r_File::obtainRecent();
    r.add("drawings", a);
    r.add("drawings", c);
    r.add("drawings", "");
    EXPECT_EQ(r.getGroup("drawings"), (std::vector<std::string>{c, a}));
    EXPECT_EQ(r.getrecent("drawings"), docs);
    r.add("drawings", a);
    EXPECT_EQ(r.getGroup("drawings"), (std::vector<std::string>{a, c})) << "used again: on top";
    r.addMultifile("drawings", maps.substr(0, maps.size() - 1) + "|b.shp||a.dra");
    EXPECT_EQ(r.getGroup("drawings"), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(r.getrecent("drawings"), maps);
    r.addMultifile("drawings", b);
    EXPECT_EQ(r.getGroup("drawings").size(), 3u) << "a text without folder and names adds nothing";
    const std::string text = reopen();
    EXPECT_NE(text.find("<mydocs>c.dra=20"), std::string::npos) << text;
    EXPECT_EQ(r_File::obtainRecent().getGroup("drawings"), (std::vector<std::string>{a, b, c}));
}

TEST_F(TrecentTest, AFileTheUserCannotReadIsNeverWrittenOver) {
    const std::string before = "[groups]\r\nmaps=/somewhere\r\n\r\n[fonts]\r\nArial=0\r\n\r\n";
    const std::string path =
        home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-recent.ini", before);
    const std::string def = folder("default/");
    test::giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        Trecent& r = r_File::obtainRecent();
        r.defaultdir = def;
        if (r.getrecent("maps") != def)
            return "an unreadable file gave a folder";
        r.setRecent("maps", def);
        r.addfont("Lato");
        r.add("maps", def + "new.dra");
        if (r.getGroup("maps") != std::vector<std::string>{})
            return "a file never written was listed";
        if (r.getrecent("maps") != def)
            return "the folder set during the run was lost";
        r_File::finalization();
        return {};
    });
    EXPECT_EQ(failure, "");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(bytesOf(path), before);
}

} // namespace
} // namespace qv::test
