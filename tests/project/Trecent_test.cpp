/*
 * Checks the store of recently used files, folders, fonts, EPSG codes and column layouts, which is
 * kept in memory as one shared object and written to its two ini files when it is freed.
 * r_File::initialization prepares it, obtainRecent makes it on first use, and finalization writes
 * and frees it. So a test plants its file before the first obtainRecent, changes the store, and
 * then frees it to see what reached the disk. A reference to the store is good only until that
 * moment, after which it has to be obtained again.
 */
#include "foundation/FoundationFixture.h"

#include "controls/TrecentLink.h"
#include "foundation/TQVini.h"
#include "objects/r_wait2.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileIO.h"
#include "project/Trecent.h"
#include "storage/Tcolumns.h"
#include "support/AsUser.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

// Read in binary so that CRLF line ends are compared as they stand on disk. A file that is not
// there gives an empty text, not an error.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The local date `back` days before today as "2023-07-07"; with a time, now minus that many days.
std::string localDaysAgo(int back, bool withTime) {
    // With a time, whole days of 86400 seconds are taken off the present moment; without one,
    // today is used as it is and the days come off the calendar date below.
    const std::time_t now = std::time(nullptr) - (withTime ? back * 86400 : 0);
    std::tm t{};
    localtime_r(&now, &t);
    if (withTime) {
        char buf[32];
        // strftime answers the number of characters written, here 19, which becomes the length of
        // the text.
        return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t));
    }
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0, so both are shifted before they make a calendar
    // date.
    const year_month_day today{year{t.tm_year + 1900}, month{static_cast<unsigned>(t.tm_mon + 1)},
                               day{static_cast<unsigned>(t.tm_mday)}};
    // Going through sys_days carries over months and leap years: one day before 2024-03-01 is
    // 2024-02-29. It also keeps a change of the clocks from moving the date, as taking off seconds
    // could.
    const year_month_day then{sys_days{today} - days{back}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(then.year()),
                  static_cast<unsigned>(then.month()), static_cast<unsigned>(then.day()));
    return buf;
}

// What a command prints on its standard output.
std::string outputOf(const std::string& command) {
    // Stays empty if the command cannot be started. Its error output and exit status are not
    // collected, so callers judge by the text alone.
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Puts each test between initialization and finalization of r_File, inside the home folder of the
// base fixture.
class TrecentTest : public FoundationFixture {
protected:
    // The base is set up first and torn down last, because freeing the store writes files below
    // the home folder.
    void SetUp() override {
        FoundationFixture::SetUp();
        r_File::initialization();
    }
    void TearDown() override {
        // Some tests have already called this themselves, so it must bear being called a second
        // time with nothing left to free.
        r_File::finalization();
        FoundationFixture::TearDown();
    }
    // Frees `recent` (which writes its file) and reads the file back.
    std::string reopen() {
        // References taken from obtainRecent before this call are dead afterwards. The new store
        // is not made yet; the next obtainRecent does that and reads the file just written.
        r_File::finalization();
        r_File::initialization();
        return fileBytes(Trecent::fileName());
    }
    // Writes the recent-files (or column-layout) file before `recent` is made.
    void seed(const std::string& which, const std::string& text) {
        // writeFile takes a path below the home folder while fappdir is absolute, so the home part
        // is cut off by its length. The store reads the file when it is made, so a later call
        // would come too late.
        home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-" + which + ".ini",
                        text);
    }
    // Makes the folder and answers its absolute path, keeping the closing slash of the argument.
    // The slash matters, as the answers of getrecent are compared with this text.
    [[nodiscard]] std::string folder(const std::string& relative) const {
        const std::string f = home->path() + relative;
        std::filesystem::create_directories(f);
        return f;
    }
};

TEST_F(TrecentTest, TheControlsReachItThroughTheirLinkAndItIsMadeOnFirstUse) {
    // existing() only looks and makes nothing, so it is null until obtain() has been called once.
    EXPECT_EQ(r_recentLink::existing(), nullptr);
    TrecentLink* link = r_recentLink::obtain();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link, recent);
    EXPECT_EQ(r_recentLink::existing(), link);
    EXPECT_EQ(link->MyDocuments(), os->documents);
    EXPECT_EQ(link->MyDocuments().back(), '/');
    // Finalization frees the store and also takes away the means of making one, so obtain()
    // answers null instead of bringing it back.
    r_File::finalization();
    EXPECT_EQ(r_recentLink::obtain(), nullptr) << "nothing installed, nothing made";
    EXPECT_EQ(recent, nullptr);
}

TEST_F(TrecentTest, FileLiesInTheProgramsFolderWhenThereIsOne) {
    const std::string beside = os->fappdir + os->fapp + "-recent.ini";
    EXPECT_EQ(Trecent::fileName(), beside);
    // The folder is looked for at each call: the name changes as soon as it exists, without
    // initializing again.
    std::filesystem::create_directories(os->fappdir + os->fapp);
    EXPECT_EQ(Trecent::fileName(), os->fappdir + os->fapp + "/recent.ini");
}

TEST_F(TrecentTest, GroupFolderRoundTripsInTokenFormThroughTheFile) {
    const std::string maps = folder("Documents/maps/");
    // rfind with position 0 tests for a prefix. If the documents folder lay elsewhere, no token
    // would be written and the checks below would mean nothing.
    ASSERT_EQ(maps.rfind(os->documents, 0), 0u) << "the documents folder is under the home";
    const std::string other = folder("elsewhere/");
    // Both folders really exist, since getrecent passes over one that does not.
    r_File::obtainRecent().setRecent("drawings", maps);
    recent->setRecent("styles", other);
    EXPECT_EQ(recent->getrecent("drawings"), maps);
    const std::string text = reopen();
    // The documents folder at the start of a path is exchanged for <mydocs>, so Documents/maps/ is
    // kept as <mydocs>maps/. A folder outside it is written in full, and both read back as
    // absolute paths.
    EXPECT_NE(text.find("drawings=<mydocs>maps/"), std::string::npos) << text;
    EXPECT_NE(text.find("styles=" + other), std::string::npos) << text;
    EXPECT_EQ(r_File::obtainRecent().getrecent("drawings"), maps);
    EXPECT_EQ(recent->getrecent("styles"), other);
}

TEST_F(TrecentTest, UnusableGroupFoldersFallBackToTheDefaultThenTheCurrentFolder) {
    const std::string gone = folder("gone/");
    const std::string plainFile = home->writeFile("a file", "x");
    // Each line is unusable in its own way: a removed folder, a plain file, no value, a token
    // without its end, bytes that are no text, and a relative path leading nowhere. The group
    // "none", asked for below, has no line at all.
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
    // The folder was made only to get a real path. It goes before the store is made, so the store
    // never sees it.
    std::filesystem::remove(gone);
    Trecent& r = r_File::obtainRecent();
    const std::string def = folder("default/");
    r.defaultdir = def;
    // current_path comes without a closing slash, while the folders of the store have one.
    const std::string current = std::filesystem::current_path().string() + "/";
    for (const char* group : {"deleted", "file", "empty", "bad token", "binary", "dots", "none"})
        EXPECT_EQ(r.getrecent(group), def) << group;
    // With the default gone as well, the last resort is the program's current folder, which is
    // there whatever the settings say.
    std::filesystem::remove(def);
    EXPECT_EQ(r.getrecent("deleted"), current);
    EXPECT_EQ(r.defaultdir, "") << "a default folder that is gone is forgotten";
}

TEST_F(TrecentTest, RecentFontsKeepSixMostRecentFirst) {
    // The numbers after the names are not needed to read the list: Lato=x is accepted, and Arial
    // counts once although it has two lines.
    home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-recent.ini",
                    "[fonts]\r\nArial=0\r\ndamaged line\r\nArial=1\r\nLato=x\r\n");
    Trecent& r = r_File::obtainRecent();
    EXPECT_EQ(r.recentFonts(), (std::vector<std::string>{"Arial", "Lato"}))
        << "file order; a repeated name once, a line without a name skipped";
    // A font used again moves to the front rather than being listed twice.
    r.addfont("Lato");
    EXPECT_EQ(r.recentFonts(), (std::vector<std::string>{"Lato", "Arial"}));
    // Starting from Lato, Arial, the five new names each go to the front. Arial is last when the
    // seventh name arrives and drops out, which leaves Lato in sixth place.
    for (const char* f : {"A", "B", "C", "D", "E"})
        r.addfont(f);
    EXPECT_EQ(r.recentFonts(), (std::vector<std::string>{"E", "D", "C", "B", "A", "Lato"}))
        << "the seventh drops the least recent";
    const std::string text = reopen();
    // The blank line at the end is part of the search, so it also shows that no older font line
    // was left behind after the sixth.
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
    // For an entry such as roads.sqlite|main roads, only the part before the bar is looked for on
    // disk. That is why a plain file with one letter in it is enough, and why a table that does
    // not exist is still listed.
    home->writeFile("maps/roads.sqlite", "x");
    std::string section = "[drawings]\r\n";
    // Fourteen existing files a minute apart, oldest first.
    for (int i = 0; i < 14; ++i) {
        const std::string name = maps + "f" + std::to_string(i) + ".dra";
        home->writeFile("maps/f" + std::to_string(i) + ".dra", "x");
        // f0 gets 10:00 and f13 gets 10:13; the added zero keeps the minutes two digits wide.
        section += name + "=2024-01-01 10:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00\r\n";
    }
    section += maps + "gone.dra=2025-01-01 00:00:00\r\n";
    section += maps + "roads.sqlite|main roads=2024-06-01 00:00:00\r\n";
    section += maps + "roads.sqlite|gone table=2024-05-01 00:00:00\r\n";
    section += "<mydocs>mine.dra=2024-07-01 00:00:00\r\n";
    // A second line for f13 with a time that cannot be read must neither list it twice nor spoil
    // the good time of the first line.
    section += maps + "f13.dra=garbage\r\n";
    // A line without a name and one without an equals sign are both skipped, although the first
    // has the latest date of all.
    section += "=2030-01-01 00:00:00\r\nno equals sign\r\n";
    home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-recent.ini", section);
    Trecent& r = r_File::obtainRecent();
    std::vector<std::string> want = {docs + "mine.dra", maps + "roads.sqlite|main roads",
                                     maps + "roads.sqlite|gone table"};
    // Three entries are already there, so nine places are left and f13 down to f5 fill them.
    for (int i = 13; want.size() < 12; --i)
        want.push_back(maps + "f" + std::to_string(i) + ".dra");
    EXPECT_EQ(r.getGroup("drawings"), want)
        << "a missing file passed over, a table entry by its file, newest first, twelve kept";
    EXPECT_EQ(r.getGroup("no such group"), std::vector<std::string>{});
    const std::string text = reopen();
    // f0 is among the five files pushed out by the limit. Its line was dropped when the group was
    // listed and is missing once the store has been written.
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
    // An empty name is ignored: it adds no entry and leaves the group's folder as the file before
    // it set it.
    r.add("drawings", "");
    EXPECT_EQ(r.getGroup("drawings"), (std::vector<std::string>{c, a}));
    EXPECT_EQ(r.getrecent("drawings"), docs);
    // These calls may well fall within the same second, and the order must still be the order in
    // which they were made.
    r.add("drawings", a);
    EXPECT_EQ(r.getGroup("drawings"), (std::vector<std::string>{a, c})) << "used again: on top";
    // The form is a folder without its closing slash and then the names, with bars between them.
    // The empty name between the two bars is skipped. The names are added in turn, but b was added
    // first and a after it, so a ends on top.
    r.addMultifile("drawings", maps.substr(0, maps.size() - 1) + "|b.shp||a.dra");
    EXPECT_EQ(r.getGroup("drawings"), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(r.getrecent("drawings"), maps);
    // A single path has no bar, so there is no list of names to take from it.
    r.addMultifile("drawings", b);
    EXPECT_EQ(r.getGroup("drawings").size(), 3u) << "a text without folder and names adds nothing";
    const std::string text = reopen();
    // The digits 20 are the start of the year in the time written behind the name.
    EXPECT_NE(text.find("<mydocs>c.dra=20"), std::string::npos) << text;
    EXPECT_EQ(r_File::obtainRecent().getGroup("drawings"), (std::vector<std::string>{a, b, c}));
}

TEST_F(TrecentTest, AFileTheUserCannotReadIsNeverWrittenOver) {
    const std::string before = "[groups]\r\nmaps=/somewhere\r\n\r\n[fonts]\r\nArial=0\r\n\r\n";
    const std::string path =
        home->writeFile(os->fappdir.substr(home->path().size()) + os->fapp + "-recent.ini", before);
    const std::string def = folder("default/");
    test::giveTreeToUnprivileged(home->path());
    // Mode 0200 lets the owner write the file but not read it. This is the dangerous case: a store
    // that took the failed read for an empty file would be able to write over it.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // Root could read the file in spite of its mode, so the steps run as an ordinary user, and the
    // text returned says which of them went wrong.
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        Trecent& r = r_File::obtainRecent();
        r.defaultdir = def;
        if (r.getrecent("maps") != def)
            return "an unreadable file gave a folder";
        // The folder, the font and the file are still taken in and usable in memory; only the
        // writing has to be left out.
        r.setRecent("maps", def);
        r.addfont("Lato");
        // new.dra is never created, so the listing has to pass it over.
        r.add("maps", def + "new.dra");
        if (r.getGroup("maps") != std::vector<std::string>{})
            return "a file never written was listed";
        if (r.getrecent("maps") != def)
            return "the folder set during the run was lost";
        // Freed inside the block, because the attempt to write must be made with the ordinary
        // user's rights.
        r_File::finalization();
        return {};
    });
    EXPECT_EQ(failure, "");
    // Reading is allowed again only now, so that the bytes can be compared with those planted at
    // the start.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(TrecentTest, GroupListsTableOfAddsAndLimits) {
    const std::string maps = folder("maps/");
    const std::string docs = folder("Documents/");
    const std::string oldDoc = home->writeFile("Documents/old.dra", "x");
    // This is the thirteenth entry and the oldest. It lies in the documents folder, so erasing its
    // line also has to work for a path kept in token form.
    std::string section = "[drawings]\r\n<mydocs>old.dra=2020-01-01 00:00:00\r\n";
    std::vector<std::string> newest;
    for (int i = 0; i < 12; ++i) {
        const std::string f = home->writeFile("maps/n" + std::to_string(i) + ".dra", "x");
        section += f + "=2024-02-01 10:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00\r\n";
        newest.push_back(f);
    }
    seed("recent", section);
    Trecent& r = r_File::obtainRecent();
    const std::vector<std::string>& got = r.getGroup("drawings");
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(std::find(got.begin(), got.end(), oldDoc), got.end()) << "the oldest of 13 goes";
    // The list is checked for neighbours that repeat each other.
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_NE(got[i], got[i - 1]);
    const std::string again = home->writeFile("Documents/again.dra", "x");
    // Adding the same file twice must leave a single line, even though its path is given in full
    // and kept as a token.
    r.add("drawings", again);
    r.add("drawings", again);
    EXPECT_EQ(r.getGroup("drawings").front(), again);
    EXPECT_EQ(r.getrecent("drawings"), docs);
    const std::string text = reopen();
    // The limit of twelve removes lines from the file too, and the line is matched in its <mydocs>
    // form.
    EXPECT_EQ(text.find("<mydocs>old.dra"), std::string::npos) << "oldest <mydocs> line erased";
    const std::size_t first = text.find("<mydocs>again.dra=");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("<mydocs>again.dra=", first + 1), std::string::npos) << "one line";
    EXPECT_EQ(r_File::obtainRecent().getGroup("drawings").front(), again) << "expanded again";
}

TEST_F(TrecentTest, GroupListByTypeSetKeepsTheOthersInTheFile) {
    // Called to make the folder; the answer is tested because it may not be discarded.
    ASSERT_FALSE(folder("maps/").empty());
    const std::string dra = home->writeFile("maps/a.dra", "x");
    const std::string shp = home->writeFile("maps/b.shp", "x");
    const std::string txt = home->writeFile("maps/c.txt", "x");
    seed("recent", "[layers]\r\n" + dra + "=2024-01-01 00:00:03\r\n" + shp +
                       "=2024-01-01 00:00:02\r\n" + txt + "=2024-01-01 00:00:01\r\n");
    Trecent& r = r_File::obtainRecent();
    // As the cases below show, 1 stands for .dra files and 6 for .shp files, and c.txt belongs to
    // neither.
    TfileTypes drawingsAndShapes;
    drawingsAndShapes.set(1).set(6);
    struct Case {
        TfileTypes types;
        std::vector<std::string> want;
    };
    // An empty set filters nothing and gives all three files, while a set whose type matches none
    // of them gives an empty list. The two must not be confused.
    const Case cases[] = {
        {TfileTypes(), {dra, shp, txt}},
        {drawingsAndShapes, {dra, shp}},
        {TfileTypes().set(6), {shp}},
        {TfileTypes().set(200), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.getGroupEx("layers", c.types), c.want) << c.types.count();
    EXPECT_EQ(r.recentFilesOfType("layers", 1), std::vector<std::string>{dra});
    EXPECT_TRUE(r.groupExists("layers"));
    EXPECT_FALSE(r.groupExists("nothing"));
    EXPECT_EQ(r.getGroup("layers").size(), 3u) << "filtered entries stay in the file";
    // Unlike filtering, this takes the entry out of the group.
    r.remove("layers", shp);
    EXPECT_EQ(r.getGroup("layers"), (std::vector<std::string>{dra, txt}));
}

TEST_F(TrecentTest, EpsgCodesOlderThanThirtyDaysAreDropped) {
    // The times are worked out from now because the limit is an age: 31 days is just over it and
    // 29 days just under.
    seed("recent", "[epsg]\r\n27700=" + localDaysAgo(31, true) +
                       "\r\n2157=" + localDaysAgo(29, true) + "\r\n4326=" + localDaysAgo(1, true) +
                       "\r\n3857=not a time\r\n");
    Trecent& r = r_File::obtainRecent();
    EXPECT_EQ(r.recentEPSG(), (std::vector<std::string>{"4326", "2157"}))
        << "descending code text; 31 days old and a damaged time dropped";
    // The order is by text and not by time, so the newest code comes second: "4326", "29903",
    // "2157". Asking for two cuts off the last, and its line is erased from the file.
    r.addEPSG(29903);
    EXPECT_EQ(r.recentEPSG(2), (std::vector<std::string>{"4326", "29903"}));
    const std::string text = reopen();
    EXPECT_EQ(text.find("27700="), std::string::npos) << text;
    EXPECT_EQ(text.find("2157="), std::string::npos) << "past the count: erased";
    EXPECT_NE(text.find("29903=20"), std::string::npos) << text;
}

TEST_F(TrecentTest, EpsgCodesAreSortedByTheirTextInTheFile) {
    seed("recent", "[epsg]\r\n4326=" + localDaysAgo(1, true) + "\r\n29903=" +
                       localDaysAgo(2, true) + "\r\n2157=" + localDaysAgo(3, true) + "\r\n");
    Trecent& r = r_File::obtainRecent();
    // By number 29903 would come first; by text "4326" is the greatest, because 4 sorts after 2.
    // The file keeps the same order the other way round.
    EXPECT_EQ(r.recentEPSG(), (std::vector<std::string>{"4326", "29903", "2157"}));
    const std::string text = reopen();
    const std::size_t a = text.find("2157="), b = text.find("29903="), c = text.find("4326=");
    // Only the last position needs this check. A missing text gives npos, the greatest value, so a
    // missing first or second code already fails one of the comparisons below.
    ASSERT_NE(c, std::string::npos) << text;
    EXPECT_LT(a, b) << text;
    EXPECT_LT(b, c) << text;
}

// A clock that moves on by 400 ms each time it is read, as if each file test were slow.
class SlowScanClock final : public plat::Clock {
public:
    // The first reading gives 400, the next 800. The interface declares this method const, so the
    // counter has to be mutable to move on.
    [[nodiscard]] uint32_t tickCount() const override { return now_ += 400; }
    void sleep(uint32_t ms) override { now_ += ms; }

private:
    mutable uint32_t now_ = 0;
};

// Records what the wait window was asked.
class RecordingWaiter final : public r_wait2::Twaiter {
public:
    // All calls go into one list, each written in its own form, so a test can check their order as
    // well as their content.
    std::vector<std::string> calls;
    void wait(const std::string& caption, const std::string& sub) override {
        calls.push_back(caption + "/" + sub);
    }
    void wait(int32_t percent) override { calls.push_back(std::to_string(percent)); }
    void wait(const std::string& caption, int32_t percent) override {
        calls.push_back(caption + " " + std::to_string(percent));
    }
    void waitHide() override { calls.push_back("hide"); }
    void waitFree() override { calls.push_back("free"); }
};

TEST_F(TrecentTest, ASlowGroupScanShowsTheWaitWindowAfterASecond) {
    // File i is dated i days back, so the lines run from newest to oldest.
    std::string lines;
    for (int i = 0; i < 5; ++i)
        lines += home->writeFile("f" + std::to_string(i) + ".dra", "x") + "=" +
                 localDaysAgo(i, true) + "\r\n";
    seed("recent", "[layers]\r\n" + lines);
    Trecent& r = r_File::obtainRecent();
    // The same five files are scanned twice, first with the usual clock and then with the slow
    // one, so the difference in calls comes from the clock alone.
    RecordingWaiter waiter;
    r_wait2::install(&waiter);
    // A quick scan shows nothing.
    EXPECT_EQ(r.getGroup("layers").size(), 5u);
    EXPECT_TRUE(waiter.calls.empty());

    // Starting at 400, the five lines read 800, 1200, 1600, 2000 and 2400, which is 400, 800,
    // 1200, 1600 and 2000 ms after the start. The first two are under the second, so three
    // percentages are shown: (5 - 2) * 100 / 5 = 60, then 80 and 100.
    SlowScanClock slow;
    plat::setClock(&slow);
    EXPECT_EQ(r.getGroup("layers").size(), 5u);
    plat::setClock(nullptr);
    // The clock and the waiter are locals reached through global hooks, so both hooks are cleared
    // before the test ends.
    r_wait2::install(nullptr);
    // Read at the start and before each line: past 1000 ms from the third line on, the lines
    // walked from the last (index 4) to the first; the percent is (count - index) * 100 / count.
    EXPECT_EQ(waiter.calls, (std::vector<std::string>{"Finding files 60", "Finding files 80",
                                                      "Finding files 100", "hide"}));
}

TEST_F(TrecentTest, ColumnLayoutSectionsArePurgedByAge) {
    // The limit is 180 days, that day included. A section with nothing but its date is dropped
    // however recent it is, and one with columns but no date is kept and given today's.
    seed("columns", "[old]\r\nname=no,80\r\nlast viewed=" + localDaysAgo(181, false) +
                        "\r\n\r\n[kept]\r\nname=no,80\r\nlast viewed=" + localDaysAgo(180, false) +
                        "\r\n\r\n[bare]\r\nlast viewed=" + localDaysAgo(1, false) +
                        "\r\n\r\n[undated]\r\nname=no,80\r\nwidth=yes,90\r\n\r\n");
    Trecent& r = r_File::obtainRecent();
    TQVini& d = r.dataSettings();
    EXPECT_FALSE(d.sectionExists("old")) << "181 days";
    EXPECT_TRUE(d.sectionExists("kept")) << "180 days";
    EXPECT_FALSE(d.sectionExists("bare")) << "only a date line";
    EXPECT_EQ(d.readString("undated", "last viewed", ""), localDaysAgo(0, false));
    // Asking for a column counts as viewing the section, which is why [kept] is dated today once
    // the file has been written.
    EXPECT_FALSE(r.ColVisible("kept", "name"));
    // The column file is written here as well. r and d are both gone afterwards, so the rest is
    // checked in the file itself.
    r_File::finalization();
    const std::string columns = fileBytes(Trecent::columnsFileName());
    EXPECT_NE(columns.find("[kept]\r\nname=no,80\r\nlast viewed=" + localDaysAgo(0, false)),
              std::string::npos)
        << "a section viewed in the run is dated today\n"
        << columns;
}

TEST_F(TrecentTest, ColumnLayoutLinesHoldOnlyWhatDiffersFromTheDefaults) {
    Trecent& r = r_File::obtainRecent();
    Tcolumns set;
    set.setname = "roads.dra";
    Tcolumn* name = set.Add(1, "name");
    name->width = 150;
    r.updateCol(*name);
    TQVini& d = r.dataSettings();
    EXPECT_EQ(d.readString("roads.dra", "name", ""), "yes,150");
    // 200 is the default width of this column type, so the line that held 150 is removed, not
    // rewritten.
    name->width = 200;
    r.updateCol(*name);
    EXPECT_FALSE(d.valueExists("roads.dra", "name")) << "default width, shown, no pick list";
    name->hidden = true;
    // A single difference is enough to write the whole line, the default width included.
    name->pickListName = "kinds";
    r.updateCol(*name);
    EXPECT_EQ(d.readString("roads.dra", "name", ""), "no,200,kinds");

    struct Case {
        const char* column;
        bool visible;
        int32_t width;
        uint32_t type;
        const char* want; // "" = no line
    };
    // A width of 0 counts as the default one. QV:datafirst is hidden unless told otherwise, so
    // hiding it writes nothing and showing it does, with the default 80 in place of 0. QV:id has
    // the same type but is shown by default, so there it is the hidden state that is written.
    const Case cases[] = {
        {"flag", true, 50, 5, ""},
        {"flag", true, 0, 5, ""},
        {"when", true, 100, 11, "yes,100"},
        {"QV:datafirst", false, 80, 3, ""},
        {"QV:datafirst", true, 0, 3, "yes,80"},
        {"QV:id", false, 80, 3, "no,80"},
    };
    for (const Case& c : cases) {
        r.updateCol("live", c.column, c.visible, c.width, c.type);
        EXPECT_EQ(d.readString("live", c.column, ""), c.want) << c.column << " " << c.width;
    }
    // This form works on a list handed in by the caller, with the column name as its last
    // argument, and the store's own settings are left alone.
    plat::TStringList own;
    r.updateCol(&own, "", false, 80, 3, "count");
    EXPECT_EQ(own.text(), "count=no,80\r\n") << "a caller's list, not the file";
    EXPECT_FALSE(d.valueExists("live", "count"));
    EXPECT_FALSE(r.ColVisible(&own, "", "count"));

    Tcolumns read;
    Tcolumn* again = read.Add(1, "name");
    r.getcolumns("roads.dra", read);
    EXPECT_TRUE(again->hidden);
    EXPECT_EQ(again->width, 200);
    // The width counts as set by the user because the line gave one, even though 200 is also the
    // default.
    EXPECT_TRUE(again->customWidth);
    EXPECT_EQ(again->pickListName, "kinds");
    EXPECT_EQ(r.draColumns().count(), 8);
    EXPECT_EQ(r.draColumns().a[7]->name, "style name");
    EXPECT_EQ(r.draColumns().a[7]->rawIndex, -16);
}

TEST_F(TrecentTest, DefaultAttributesRoundTripThroughASettingsFile) {
    auto ini = TQVini::createEmpty();
    ini->writestring("live", "other", "kept");
    // A field that is not among the columns saved below, so its line has to go while the unrelated
    // key above stays.
    ini->writestring("live", "field:gone", "string,yes,200,");
    Tcolumns cols;
    struct Spec {
        uint32_t type;
        const char* name;
        bool hidden;
        int32_t width;
        const char* def;
    };
    // Each type has its own default value. The last one, "a, b", contains a comma: it stands at
    // the end of its line, so all the text from there on has to be read as the default.
    const Spec specs[] = {{3, "count", false, 80, "7"},
                          {5, "open", true, 50, ""},
                          {6, "depth", false, 90, "1.5"},
                          {9, "when", false, 80, "2024-01-01"},
                          {11, "stamp", false, 110, "a, b"}};
    for (const Spec& s : specs) {
        Tcolumn* c = cols.Add(s.type, s.name);
        c->hidden = s.hidden;
        c->width = s.width;
        c->default_ = s.def;
    }
    plat::TStringList options;
    options.add("autonumber=yes");
    Trecent::saveDefaultAttributes(*ini, "live", options, cols);
    EXPECT_EQ(ini->readString("live", "other", ""), "kept");
    EXPECT_FALSE(ini->valueExists("live", "field:gone"));
    EXPECT_EQ(ini->readString("live", "field:stamp", ""), "string,yes,110,a, b");
    Tcolumns back;
    plat::TStringList backOptions;
    Trecent::getDefaultAttributes(*ini, "live", backOptions, back);
    ASSERT_EQ(back.count(), 5);
    // The types come back as they were except the last: type 11 is written as "string", the same
    // word as type 1, and so is read as 1.
    const uint32_t wantTypes[] = {3, 5, 6, 9, 1};
    for (std::size_t i = 0; i < 5; ++i) {
        const Tcolumn& c = *back.a[i];
        EXPECT_EQ(c.name, specs[i].name);
        EXPECT_EQ(c.fttype, wantTypes[i]) << c.name;
        EXPECT_EQ(c.hidden, specs[i].hidden) << c.name;
        EXPECT_EQ(c.width, specs[i].width) << c.name;
        EXPECT_EQ(c.default_, specs[i].def) << c.name;
    }
    // The other key of the section is not taken for an option, and neither are the field lines.
    EXPECT_EQ(backOptions.text(), "autonumber=yes\r\n");

    Tcolumns existing;
    // The width starts at 10 so that the 80 from the settings can be seen to arrive. The other
    // four saved fields must not be added.
    existing.Add(3, "count")->width = 10;
    plat::TStringList o2;
    Trecent::getExistingDefaultAttributes(*ini, "live", o2, existing);
    EXPECT_EQ(existing.count(), 1) << "only columns already there are updated";
    EXPECT_EQ(existing.a[0]->width, 80);

    Tcolumns none;
    // An empty set of columns is not an order to clear the section: the lines saved before are
    // still there.
    Trecent::saveDefaultAttributes(*ini, "live", options, none);
    EXPECT_TRUE(ini->valueExists("live", "field:count")) << "no columns: nothing written";

    std::vector<int32_t> ids;
    Trecent::getVisibleFields(*ini, "", ids);
    // Without a list in the settings a built-in one is given, with the ids as negative numbers.
    EXPECT_EQ(ids, (std::vector<int32_t>{-3, -4, -10, -2, -16, -5, -8, -6}));
    // QV:10 becomes -10 and QV:3 becomes -3, in the order of the lines. QV:123 has one digit too
    // many and is skipped, and the ids from the earlier call are replaced, not added to.
    ini->writestring("default attributes", "QV:10", "x");
    ini->writestring("default attributes", "QV:123", "too long");
    ini->writestring("default attributes", "QV:3", "x");
    Trecent::getVisibleFields(*ini, "", ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{-10, -3}));
}

TEST_F(TrecentTest, PathFormsAndMappedDrives) {
    Trecent& r = r_File::obtainRecent();
    const std::string docs = r.MyDocuments();
    struct Case {
        std::string in, myDoc, unMyDoc;
    };
    // The short form keeps the name of the documents folder and drops what lies before it. A path
    // already short is left so by one call and made full by the other. "Docs" only looks similar,
    // and a path elsewhere is not touched by either.
    const Case cases[] = {
        {docs + "maps/a.dra", "Documents/maps/a.dra", docs + "maps/a.dra"},
        {"Documents/x.dra", "Documents/x.dra", docs + "x.dra"},
        {"Docs", "Docs", "Docs"},
        {"", "", ""},
        {"/elsewhere/a.dra", "/elsewhere/a.dra", "/elsewhere/a.dra"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.MyDocPath(c.in), c.myDoc) << c.in;
        EXPECT_EQ(r.UnMyDocPath(c.in), c.unMyDoc) << c.in;
        // No drive is mapped here, so each path comes back as given.
        EXPECT_EQ(r.MappedPath(c.in), c.in);
    }
}

TEST_F(TrecentTest, BothFilesAppearOnlyWhenFreedAndOtherProgramsReadThem) {
    ASSERT_FALSE(folder("maps/").empty());
    // The blank in the name is on purpose: the other program has to read it as part of the key.
    const std::string a = home->writeFile("maps/a b.dra", "x");
    Trecent& r = r_File::obtainRecent();
    r.add("drawings", a);
    r.addfont("Lato");
    r.addEPSG(27700);
    r.updateCol("roads.dra", "name", false, 120, 1);
    // The answer comes from memory, since the column file does not exist yet.
    EXPECT_FALSE(r.ColVisible("roads.dra", "name"));
    EXPECT_FALSE(std::filesystem::exists(Trecent::fileName()));
    EXPECT_FALSE(std::filesystem::exists(Trecent::columnsFileName()));
    // Checked before freeing the store, because that is when the files are written, and they must
    // not land outside the test's home.
    ASSERT_EQ(Trecent::fileName().rfind(home->path(), 0), 0u) << "under the test's home";
    r_File::finalization();
    ASSERT_TRUE(std::filesystem::exists(Trecent::fileName()));
    ASSERT_TRUE(std::filesystem::exists(Trecent::columnsFileName()));
    // strict=False accepts repeated keys, interpolation=None leaves percent signs alone, and
    // optionxform=str stops the keys being put into lower case. Values are cut to four characters,
    // so a time shows as its year and "no,120" as "no,1".
    const std::string script = "import configparser,sys\n"
                               "for f in sys.argv[1:]:\n"
                               " c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                               " c.optionxform=str\n"
                               " c.read(f)\n"
                               " for s in c.sections():\n"
                               "  for k,v in c.items(s): print(s+'|'+k+'|'+v[:4])\n";
    // The script stands in double quotes for the shell and so uses only single quotes itself; the
    // file names are in single quotes because their paths may contain blanks.
    const std::string out =
        outputOf("/usr/bin/python3 -c \"" + script + "\" '" + Trecent::fileName() + "' '" +
                 Trecent::columnsFileName() + "'");
    EXPECT_NE(out.find("drawings|" + a + "|20"), std::string::npos) << out;
    EXPECT_NE(out.find("fonts|Lato|0"), std::string::npos) << out;
    EXPECT_NE(out.find("epsg|27700|20"), std::string::npos) << out;
    EXPECT_NE(out.find("roads.dra|name|no,1"), std::string::npos) << out;
    EXPECT_NE(out.find("roads.dra|last viewed|20"), std::string::npos) << out;
}

} // namespace
} // namespace qv::test
