/*
 * Exercises the platform layer's clock, folders, path lookup, file reading and writing, folder
 * listings, string lists, reports and window message ids through their public calls. Tests that
 * touch the disk start with a TestHome and build their paths below its path. The clock and the
 * report sink are process-wide settings, so a test that installs its own puts the default back
 * with a null pointer before its local object goes away. Table-driven tests name each row in a
 * trace, so a failure tells which case broke.
 */
#include "platform/sys/Clock.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/FolderListing.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "platform/sys/WindowMessages.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qv::plat::sys_test {
namespace {

// Starting at 0xFFFFFF00 and adding 0x200 passes 2^32, so the count reads 0x100. The interval
// still comes out right because unsigned subtraction wraps too: 0x100 - 0xFFFFFF00 = 0x200. Code
// that compares two tick counts directly, instead of taking their difference, would go wrong here.
TEST(Clock, VirtualTicksWrapAndIntervalsSurviveTheWrap) {
    VirtualClock vc(0xFFFFFF00u);
    setClock(&vc);
    const uint32_t start = tickCount();
    vc.advance(0x200);
    EXPECT_EQ(tickCount(), 0x100u);
    EXPECT_EQ(ticksSince(start), 0x200u);
    // The installed clock is a local object known by its address, so it has to be taken out before
    // the test returns. The ticks read from here on come from the real clock.
    setClock(nullptr);
    const uint32_t a = tickCount();
    RealClock().sleep(5);
    // One tick less than the sleep is accepted, which leaves room for rounding between the sleep
    // and the tick counter.
    EXPECT_GE(ticksSince(a), 4u);
}

TEST(Folders, AllLiveUnderQuorvaneHome) {
    test::TestHome home;
    const Folders& f = folders();
    // Searching backwards from position 0 can match only at the start, so this form of rfind is a
    // prefix test.
    for (const std::string* p : {&f.config, &f.documents, &f.myMaps, &f.localData, &f.commonData,
                                 &f.logDir, &f.tempRoot}) {
        EXPECT_EQ(p->rfind(home.path(), 0), 0u) << *p;
        // The closing slash is part of the contract: callers append a name directly, as the two
        // concatenations below do.
        EXPECT_EQ(p->back(), '/');
    }
    EXPECT_EQ(f.myMaps, f.documents + "Quorvane/My Maps/");
    EXPECT_EQ(f.commonData, f.localData + "common data/");
    const std::string& tmp = privateTempRoot();
    struct stat st {};
    ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must give the owner
    // everything and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Covers three folders that already exist: one too open, which is tightened, and two that must be
// refused with an exception, namely a symbolic link and a folder of another owner.
TEST(Folders, PrivateFolderIsMadePrivateAndAForeignOneRefused) {
    test::TestHome home;
    const std::string open = home.path() + "open";
    // The umask cuts the mode given to mkdir, for example 0777 to 0755 under a umask of 022, so
    // chmod sets the wide mode explicitly.
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ::chmod(open.c_str(), 0777);
    ensurePrivateDir(open);
    struct stat st {};
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The link leads to the folder that has just been accepted, so a refusal can only come from
    // the link itself.
    const std::string link = home.path() + "link";
    ASSERT_EQ(::symlink(open.c_str(), link.c_str()), 0);
    EXPECT_THROW(ensurePrivateDir(link), std::runtime_error);

    // Skipping returns from the test at once, so this stands after the checks that need no special
    // rights.
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a folder's owner needs root";
    // The mode is already 0700, which leaves the owner as the only reason for a refusal.
    const std::string foreign = home.path() + "foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_THROW(ensurePrivateDir(foreign), std::runtime_error);
}

// A lookup that succeeds returns the spelling found on disk, not the one asked for. The two
// functions differ on failure: resolveIgnoringCase gives an empty string, while resolveStoredPath
// gives back the stored path with its backslashes turned into slashes.
TEST(Paths, ResolvesStoredPathsIgnoringCaseAndSeparators) {
    test::TestHome home;
    const std::string file = home.writeFile("Maps/Roads/ROADS.DRA", "x");
    const std::string base = home.path();
    EXPECT_EQ(resolveIgnoringCase(base + "maps/roads/roads.dra"), file);
    EXPECT_EQ(resolveIgnoringCase(base + "Maps/Roads/ROADS.DRA"), file);
    // One folder that matches in no spelling ends the search, even though the file name after it
    // exists elsewhere.
    EXPECT_EQ(resolveIgnoringCase(base + "maps/nothere/roads.dra"), "");
    EXPECT_EQ(resolveStoredPath(base + "maps\\roads\\Roads.dra", base), file);
    // A relative path that is not found comes back without the base folder in front.
    EXPECT_EQ(resolveStoredPath("no\\such\\file.dra", base), "no/such/file.dra");
    // An absolute Windows path is tried by its file name beside the storing file.
    EXPECT_EQ(resolveStoredPath("C:\\Users\\me\\roads.dra", base + "Maps/Roads/"), file);
    // No file of that name lies in the base folder, so the drive and folders are kept and only the
    // separators change.
    EXPECT_EQ(resolveStoredPath("C:\\Users\\me\\gone.dra", base), "C:/Users/me/gone.dra");
    // In the source each pair of backslashes is one character, so this is a network path beginning
    // with two backslashes.
    EXPECT_TRUE(isWindowsAbsolute("\\\\server\\share\\a.dra"));
    EXPECT_FALSE(isWindowsAbsolute("/home/a.dra"));
}

// Inside a listing scope a stored path found once stands as it is; one not found is looked for
// again each time, ignoring case as outside a scope.
TEST(Paths, StoredPathsInsideAListingScope) {
    test::TestHome home;
    const std::string base = home.path();
    const std::string folder = base + "maps/";
    {
        const TfolderListingScope scope;
        EXPECT_EQ(resolveStoredPath(folder, base), folder); // not there yet
        // The folder appears after a failed lookup in the same scope, so a miss must not be
        // remembered. The expected results need a file system that tells "Maps" from "maps".
        std::filesystem::create_directory(base + "Maps");
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(resolveStoredPath(folder, base), base + "Maps/");
        // Now the stored spelling itself exists. Finding it exactly is what lets the scope
        // remember it, which the removal below relies on.
        std::filesystem::rename(base + "Maps", base + "maps");
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(resolveStoredPath(folder, base), folder);
        EXPECT_TRUE(pathFound(folder));
        std::filesystem::remove(base + "maps");
        // Taken as still there for the rest of the scope.
        EXPECT_TRUE(pathFound(folder));
        // Only paths that were found are taken as present; a name never seen and an empty path
        // still count as not found.
        EXPECT_FALSE(pathFound(base + "never"));
        EXPECT_FALSE(pathFound(""));
    }
    // What the scope remembered ends with it, so the removal shows now and a folder made in
    // another case is found again.
    EXPECT_FALSE(pathFound(folder));
    EXPECT_EQ(resolveStoredPath(folder, base), folder);
    std::filesystem::create_directory(base + "MAPS");
    EXPECT_EQ(resolveStoredPath(folder, base), base + "MAPS/");
}

// The first write creates the file and the second replaces it, so both paths through
// writeFileAtomic are run before the failures.
TEST(FileIO, AtomicWriteReplacesOnlyWhenComplete) {
    test::TestHome home;
    const std::string dir = home.path() + "locked/";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string target = dir + "a.txt";
    ASSERT_TRUE(writeFileAtomic(target, "first"));
    EXPECT_EQ(readWholeFile(target), "first");
    ASSERT_TRUE(writeFileAtomic(target, "second"));
    EXPECT_EQ(readWholeFile(target), "second");

    // A folder that refuses new files: the write fails, says why, and the old file stays.
    std::string error;
    // The parent folder does not exist and the write must not create it, so reading the same path
    // afterwards still finds nothing.
    const std::string missing = home.path() + "nofolder/a.txt";
    EXPECT_FALSE(writeFileAtomic(missing, "x", &error));
    EXPECT_NE(error.find("nofolder"), std::string::npos);
    EXPECT_FALSE(readWholeFile(missing).has_value());
    EXPECT_FALSE(readWholeFile(dir).has_value()); // a folder is not a file

    // A successful call returns an open descriptor that the caller must close. Closing it leaves
    // the file in place, which is why the second call for the same name fails with a negative
    // value.
    const std::string excl = dir + "excl";
    const int fd = createExclusive(excl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_LT(createExclusive(excl), 0);
}

// Names in `dir` that a save left behind under a temporary name.
std::vector<std::string> leftovers(const std::string& dir) {
    // Only the folder itself is searched, not its subfolders. Full paths are returned, so a failed
    // comparison with the empty list prints what was left where.
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(".qv-", 0) == 0)
            found.push_back(e.path().string());
    return found;
}

// Saving through a link must change the file at the end of the chain and leave each link as it
// was. Every row builds its links, saves through the first name, and then checks the link, the
// contents seen from both ends and the permissions.
TEST(FileIO, AtomicWriteReplacesTheFileALinkNamesAndKeepsTheLink) {
    test::TestHome home;
    const std::string a = home.path() + "a/";
    const std::string b = home.path() + "b/";
    ASSERT_EQ(::mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(b.c_str(), 0755), 0);
    struct Row {
        const char* name;
        std::string link;               // the name saved to
        std::vector<std::string> chain; // link texts, from `link` on
        std::string real;               // the file that must change
        bool realExists;
    };
    const Row rows[] = {
        {.name = "link beside its file",
         .link = a + "same.ini",
         .chain = {"same-real.ini"},
         .real = a + "same-real.ini",
         .realExists = true},
        {.name = "relative link into another folder",
         .link = a + "rel.ini",
         .chain = {"../b/rel-real.ini"},
         .real = b + "rel-real.ini",
         .realExists = true},
        {.name = "absolute link",
         .link = a + "abs.ini",
         .chain = {b + "abs-real.ini"},
         .real = b + "abs-real.ini",
         .realExists = true},
        {.name = "chain of two links",
         .link = a + "chain.ini",
         .chain = {"chain2.ini", "../b/chain-real.ini"},
         .real = b + "chain-real.ini",
         .realExists = true},
        {.name = "link to a missing file",
         .link = a + "dangling.ini",
         .chain = {"../b/new.ini"},
         .real = b + "new.ini",
         .realExists = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The mode 0640 is set explicitly so that the check at the end of the row shows that
        // replacing a file keeps its permissions.
        if (row.realExists) {
            ASSERT_TRUE(writeFileAtomic(row.real, "old"));
            ASSERT_EQ(::chmod(row.real.c_str(), 0640), 0);
        }
        // Each link of the chain lives in the folder of the name before it.
        std::string at = row.link;
        // For the two-link row, "a/chain.ini" is made to point to "chain2.ini", so the next link
        // is created as "a/chain2.ini" with the text "../b/chain-real.ini". Cutting after the last
        // slash keeps the folder; an absolute text replaces the whole name instead.
        for (const std::string& text : row.chain) {
            ASSERT_EQ(::symlink(text.c_str(), at.c_str()), 0);
            at = text.front() == '/' ? text : at.substr(0, at.rfind('/') + 1) + text;
        }
        std::string error;
        ASSERT_TRUE(writeFileAtomic(row.link, "new", &error)) << error;
        struct stat st {};
        // lstat describes the link itself, while the later stat follows it to the real file. Using
        // stat here would hide a link that had been replaced.
        ASSERT_EQ(::lstat(row.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
        EXPECT_EQ(readWholeFile(row.real), "new");
        EXPECT_EQ(readWholeFile(row.link), "new");
        ASSERT_EQ(::stat(row.real.c_str(), &st), 0);
        // A file created through a dangling link has no earlier mode to keep, so none is checked
        // for it.
        if (row.realExists) {
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
    }
    // The temporary file may be made beside the link or beside the real file, so both folders are
    // searched.
    EXPECT_EQ(leftovers(a), std::vector<std::string>{});
    EXPECT_EQ(leftovers(b), std::vector<std::string>{});

    // A cycle of links cannot be saved through; the links stay.
    ASSERT_EQ(::symlink("loop2", (a + "loop1").c_str()), 0);
    // The two links name each other, so following them never reaches a file. The save has to give
    // up, name the path in its error and leave no temporary file.
    ASSERT_EQ(::symlink("loop1", (a + "loop2").c_str()), 0);
    std::string error;
    EXPECT_FALSE(writeFileAtomic(a + "loop1", "x", &error));
    EXPECT_NE(error.find("loop1"), std::string::npos) << error;
    struct stat st {};
    ASSERT_EQ(::lstat((a + "loop1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(leftovers(a), std::vector<std::string>{});
}

// At 255 characters, the longest name many file systems accept, there is no room for a temporary
// name made by lengthening the target's name. Each length is written twice, to cover both creating
// and replacing the file.
TEST(FileIO, AtomicWriteSavesNamesAsLongAsTheFolderAllows) {
    test::TestHome home;
    for (const std::size_t length : {std::size_t{240}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        // The extension takes four characters, so 255 gives 251 letters plus ".ini".
        const std::string path = home.path() + std::string(length - 4, 'n') + ".ini";
        ASSERT_TRUE(writeFileAtomic(path, "first"));
        std::string error;
        ASSERT_TRUE(writeFileAtomic(path, "second", &error)) << error;
        EXPECT_EQ(readWholeFile(path), "second");
    }
    EXPECT_EQ(leftovers(home.path()), std::vector<std::string>{});
}

TEST(FileIO, ReadingTellsAMissingFileFromOneThatCannotBeRead) {
    test::TestHome home;
    const std::string file = home.writeFile("here.txt", "x");
    // Starting from -1 makes the later 0 proof that a successful read sets the error, not merely
    // leaves it alone.
    int error = -1;
    EXPECT_EQ(readWholeFile(file, error), "x");
    EXPECT_EQ(error, 0);
    struct Row {
        const char* name;
        std::string path;
        bool missing;
    };
    // Going through a file as if it were a folder is a different system error from a missing name,
    // yet nothing can exist at such a path, so it counts as missing. A folder does exist, so its
    // failed read must not be taken for a missing file.
    const Row rows[] = {
        {.name = "no such file", .path = home.path() + "gone.txt", .missing = true},
        {.name = "no such folder", .path = home.path() + "gone/x.txt", .missing = true},
        {.name = "a file used as a folder", .path = file + "/x.txt", .missing = true},
        {.name = "a folder", .path = home.path(), .missing = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(readWholeFile(row.path, error).has_value());
        EXPECT_NE(error, 0);
        EXPECT_EQ(isMissingFileError(error), row.missing);
    }
}

// Every question is asked several times, so that the folder is listed inside the scope and the
// later answers come from the listing.
TEST(FolderListing, AnswersAsAStatWouldWithAndWithoutAScope) {
    test::TestHome home;
    const std::string dir = home.path();
    const std::string file = home.writeFile("a.dra", "x");
    std::filesystem::create_directory(dir + "sub");
    std::filesystem::create_symlink(file, dir + "link.dra");
    // The target is never created, so the link's name stands in the folder while following it
    // leads nowhere.
    std::filesystem::create_symlink(dir + "gone.dra", dir + "dead.dra");
    std::filesystem::create_directory_symlink(dir + "sub", dir + "subLink");
    struct Row {
        const char* name;
        std::string path;
        bool file;
    };
    // Several rows would come out wrong if names in a listing were simply compared: links need the
    // type of their target, "sub/../a.dra" has to be resolved first, and a listed name may be a
    // folder.
    const Row rows[] = {
        {.name = "a file", .path = file, .file = true},
        {.name = "a link to a file", .path = dir + "link.dra", .file = true},
        {.name = "a missing file", .path = dir + "gone.dra", .file = false},
        {.name = "the name in another case", .path = dir + "A.dra", .file = false},
        {.name = "a folder", .path = dir + "sub", .file = false},
        {.name = "a link to a folder", .path = dir + "subLink", .file = false},
        {.name = "a link to nothing", .path = dir + "dead.dra", .file = false},
        {.name = "a file used as a folder", .path = file + "/x.dra", .file = false},
        {.name = "a file reached through a parent", .path = dir + "sub/../a.dra", .file = true},
        {.name = "a folder's own name", .path = dir + "sub/.", .file = false},
        {.name = "a missing folder", .path = dir + "none/a.dra", .file = false},
        {.name = "no path", .path = "", .file = false},
    };
    for (const bool scoped : {false, true}) {
        // The optional lets the same loops run with and without a scope. It is destroyed at the
        // end of each outer pass, so the scope covers all six rounds of the second pass.
        std::optional<TfolderListingScope> scope;
        if (scoped)
            scope.emplace();
        for (int round = 0; round < 6; ++round)
            for (const Row& row : rows) {
                SCOPED_TRACE(std::string(row.name) + (scoped ? " (scoped)" : ""));
                EXPECT_EQ(regularFileExists(row.path), row.file);
            }
    }
}

TEST(FolderListing, ListingsLastOnlyAsLongAsTheirScope) {
    test::TestHome home;
    const std::string dir = home.path();
    (void)home.writeFile("a.dra", "x");
    const std::string later = dir + "later.dra";
    {
        // The repeated questions come before the file is written, so whatever the outer scope has
        // listed lacks it. The inner scope must therefore not take over the outer one's listing.
        const TfolderListingScope outer;
        for (int round = 0; round < 6; ++round)
            EXPECT_FALSE(regularFileExists(later));
        (void)home.writeFile("later.dra", "x");
        {
            // An inner scope lists the folder afresh.
            const TfolderListingScope inner;
            for (int round = 0; round < 6; ++round)
                EXPECT_TRUE(regularFileExists(later));
            // The file goes while the scopes are still open, and the next question comes after
            // both have ended, when no earlier answer may be reused.
            std::filesystem::remove(later);
        }
    }
    // Without a scope every question goes to the file system.
    EXPECT_FALSE(regularFileExists(later));
    (void)home.writeFile("later.dra", "x");
    // The answer was false just before the file was written, so the change must show on the very
    // next question.
    EXPECT_TRUE(regularFileExists(later));
}

// After three adds the order is Alpha, beta, gamma. "ALPHA" goes in at 1, giving four lines, and
// indexOf still returns the first equal line, 0. With duplicates ignored, adding "Beta" returns
// the place of the existing "beta", 2, and the count stays 4.
TEST(TStringList, SortedListsNamesValuesAndText) {
    TStringList l;
    l.setSorted(true);
    l.add("beta");
    l.add("Alpha");
    l.add("gamma");
    EXPECT_EQ(l.add("ALPHA"), 1); // equal lines go after the ones present
    EXPECT_EQ(l.indexOf("alpha"), 0);
    l.duplicates = TStringList::Duplicates::Ignore;
    EXPECT_EQ(l.add("Beta"), 2);
    EXPECT_EQ(l.count(), 4);

    TStringList kv;
    // A carriage return with line feed, a lone carriage return and a lone line feed each end one
    // line. That gives "a=1", "B=two", "c", an empty line and "last", which counts although
    // nothing ends it.
    kv.setText("a=1\r\nB=two\rc\n\nlast");
    ASSERT_EQ(kv.count(), 5);
    EXPECT_EQ(kv.values("b"), "two");
    EXPECT_EQ(kv.strings(3), "");
    // Keys are matched without regard to case. Setting an empty value removes the whole line, so
    // five lines become four, and text() ends each of them, the last included, with the given
    // separator.
    kv.setValue("A", "9");
    kv.setValue("B", "");
    EXPECT_EQ(kv.text("\n"), "A=9\nc\n\nlast\n"); // the line takes the given spelling

    int changes = 0;
    struct Counter : TObject {
        int* n = nullptr;
        void on(TObject*) { ++*n; }
    } counter;
    counter.n = &changes;
    kv.onChange = TNotifyEvent(&counter, &Counter::on);
    // Replacing the whole text drops four lines and brings two, but raises the event once.
    kv.setText("x\ny");
    EXPECT_EQ(changes, 1);
}

// The stamp stands for the lines as they are: every change takes one no list had before, while
// a copy shares it with its original until either changes.
TEST(TStringList, EveryChangeOfTheLinesTakesANewStamp) {
    TStringList l;
    l.setText("b=2\na=1\nc=3");
    std::vector<uint64_t> seen{l.contentStamp()};
    // The stamp is recorded even when it is not fresh, so each later check compares against every
    // stamp handed to this function before.
    const auto isNew = [&seen](uint64_t stamp) {
        const bool fresh = std::find(seen.begin(), seen.end(), stamp) == seen.end();
        seen.push_back(stamp);
        return fresh;
    };
    // The steps run in this order on one list, so the indices depend on the steps before. After
    // the exchange the lines are a=1, b=20, c=3, d=4, already in order, and sort must still take a
    // new stamp. The clear at the end has two lines to remove and so is a real change.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"add", [&] { l.add("d=4"); }},
        {"insert", [&] { l.insert(0, "e=5"); }},
        {"setString", [&] { l.setString(1, "b=20"); }},
        {"remove", [&] { l.remove(0); }},
        {"exchange", [&] { l.exchange(0, 1); }},
        {"sort", [&] { l.sort(); }},
        {"setValue", [&] { l.setValue("a", "10"); }},
        {"setText", [&] { l.setText("x=1\ny=2"); }},
        {"clear", [&] { l.clear(); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        EXPECT_TRUE(isNew(l.contentStamp())) << name;
    }
    // An empty list cleared, and objects and tags set, leave the lines and their stamp.
    const uint64_t empty = l.contentStamp();
    l.clear();
    EXPECT_EQ(l.contentStamp(), empty);
    // A line has to exist before a tag or object can be attached at index 0.
    l.add("k=v");
    const uint64_t withLine = l.contentStamp();
    l.setTag(0, 7);
    l.setObject(0, &l);
    EXPECT_EQ(l.contentStamp(), withLine);

    TStringList other;
    other.setText("k=v");
    EXPECT_NE(other.contentStamp(), l.contentStamp()); // equal lines, another list
    // Changing the copy gives only the copy a new stamp; the original keeps its own.
    TStringList copy = l;
    EXPECT_EQ(copy.contentStamp(), l.contentStamp());
    copy.add("more");
    EXPECT_TRUE(isNew(copy.contentStamp()));
    // Read before the move, because the stamp travels with the lines and the source takes a new
    // one.
    const uint64_t original = l.contentStamp();
    TStringList moved = std::move(l);
    EXPECT_EQ(moved.contentStamp(), original);
    EXPECT_TRUE(isNew(l.contentStamp())); // the emptied list is no longer what it was
}

// Lines are UTF-8 in memory and one byte per character on disk: the two bytes C3 A9 are saved as
// E9 and become two again on loading. Each saved line ends with a line feed.
TEST(TStringList, FilesAreEightBitText) {
    test::TestHome home;
    const std::string f = home.path() + "list.txt";
    TStringList l;
    l.add("caf\xC3\xA9");
    ASSERT_TRUE(l.saveToFile(f));
    EXPECT_EQ(readWholeFile(f), "caf\xE9\n");
    TStringList back;
    ASSERT_TRUE(back.loadFromFile(f));
    EXPECT_EQ(back.strings(0), "caf\xC3\xA9");
    EXPECT_FALSE(back.loadFromFile(home.path() + "missing.txt"));

    // First lines that a reader could take for a byte-order mark: a zero-width no-break space,
    // and "ï»¿" (whose Windows-1252 bytes are one), each followed by an 8-bit character.
    for (const char* first : {"\xEF\xBB\xBF,1", "\xC3\xAF\xC2\xBB\xC2\xBF,1"}) {
        // Written one byte per character, the second text would begin with EF BB BF, exactly the
        // UTF-8 byte-order mark. Loading must neither drop those characters nor read the rest of
        // the file in another encoding.
        TStringList odd;
        odd.add(first);
        odd.add("\xE2\x80\x98");
        ASSERT_TRUE(odd.saveToFile(f));
        ASSERT_TRUE(back.loadFromFile(f));
        // The same list is loaded again and again, so a count of 2 also shows that loading
        // replaces the earlier lines.
        ASSERT_EQ(back.count(), 2);
        EXPECT_EQ(back.strings(0), first);
        EXPECT_EQ(back.strings(1), "\xE2\x80\x98");
    }
}

// An installed sink receives the bare text. Without one, the report goes to the log, where the
// kind is put in front as "warning: ". The sink holds a reference to a local vector, so it is
// removed before the test ends.
TEST(Report, SinkRecordsAndDefaultLogs) {
    std::vector<std::string> seen;
    setReportSink([&](ReportKind, const std::string& t) { seen.push_back(t); });
    report(ReportKind::Error, "disk full");
    setReportSink(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "disk full");
    report(ReportKind::Warning, "unique warning 7731");
    const auto lines = recentLogLines();
    // The log's last line is compared, so nothing else may be logged between the report and this
    // reading.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "warning: unique warning 7731");
}

// The same name in any case gives the same id, and another name gives another. On Windows,
// registered messages start at 0xC000, above the ids that programs choose for themselves.
TEST(WindowMessages, RegisteredIdsAreStablePerName) {
    const uint32_t a = registerWindowMessage("wm_test_a");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(registerWindowMessage("WM_TEST_A"), a);
    EXPECT_NE(registerWindowMessage("wm_test_b"), a);
}

} // namespace
} // namespace qv::plat::sys_test
