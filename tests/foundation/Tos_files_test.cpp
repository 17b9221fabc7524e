/*
 * Checks the file services on real files in a temporary home folder: path texts, listings, folder
 * walks, copies, text encoding, locks, raw handles and dates. Many checks run on both the services
 * object and its static twin r_fileBase, which have to agree. The fixture builds folders and files
 * and reads them back with plain system calls, so a result is not judged by the code that produced
 * it. Where the file system decides the order of entries, both sides are sorted before they are
 * compared. Date tests add a fixed time zone on top of the same fixture.
 */
#include "FoundationFixture.h"

#include "foundation/r_fileBase.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test::Tos_files_test {
namespace {

class TosFilesTest : public FoundationFixture {
protected:
    // A folder under the test home, made with its parents; ends with "/".
    std::string folder(const std::string& relative) const {
        const std::string path = home->path() + relative + "/";
        // Each slash ends one parent: for "/h/a/" the calls are for "", "/h" and "/h/a". Results
        // are ignored, because the empty path fails and most parents exist already.
        for (std::size_t i = 0; i < path.size(); ++i)
            if (path[i] == '/')
                ::mkdir(path.substr(0, i).c_str(), 0755);
        return path;
    }
    // Returns the full path of the new file and makes missing parent folders too; the walk test
    // relies on this for its subfolders.
    std::string file(const std::string& relative, const std::string& bytes = "x") const {
        return home->writeFile(relative, bytes);
    }
    static std::vector<std::string> items(const TStringList& list) {
        std::vector<std::string> r;
        for (int i = 0; i < list.count(); ++i)
            r.push_back(list[i]);
        return r;
    }
    // Takes its argument by value, so the caller's order survives for later checks on it.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Hidden entries are included, unlike in the listings under test, so leftovers with a leading
    // dot show up. A missing folder looks the same as an empty one.
    static std::vector<std::string> entriesOf(const std::string& dir) {
        std::vector<std::string> r;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    r.push_back(e->d_name);
            ::closedir(d);
        }
        return sorted(r);
    }
    static mode_t modeOf(const std::string& path) {
        // The zeroed struct makes a failed stat return mode 0 besides failing the expectation.
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode;
    }
};

TEST_F(TosFilesTest, PathTextAcceptsEitherDelimiter) {
    struct Row {
        const char* name;
        std::string path, filePath, fileName, prefix, ext;
    } rows[] = {
        {"bare name", "roads.dra", "roads.dra", "roads.dra", "roads", "dra"},
        {"backslashes", "c:\\maps\\Roads.DRA", "c:\\maps\\", "Roads.DRA", "Roads", "dra"},
        {"forward slashes", "c:/maps/a.dra", "c:/maps/", "a.dra", "a", "dra"},
        {"mixed", "/maps\\sub/x.Shp", "/maps\\sub/", "x.Shp", "x", "shp"},
        {"two dots", "/home/u/roads.old.dra", "/home/u/", "roads.old.dra", "roads.old", "dra"},
        {"no dot", "/home/u/README", "/home/u/", "README", "README", ""},
        {"dot only in a folder", "/home/u.v/readme", "/home/u.v/", "readme", "readme", ""},
        {"dot in a backslash folder", "c:\\a.b\\readme", "c:\\a.b\\", "readme", "readme", ""},
        {"folder only", "/data/", "/data/", "", "", ""},
        {"empty", "", "", "", "", ""},
    };
    // The last delimiter of either kind splits folder from name, and the last dot after it splits
    // prefix from extension, so "/home/u.v/readme" has no extension. The extension comes back in
    // lower case, while the prefix keeps its case.
    for (const Row& r : rows) {
        EXPECT_EQ(os->ExtractFilePath(r.path), r.filePath) << r.name;
        EXPECT_EQ(os->ExtractFileName(r.path), r.fileName) << r.name;
        EXPECT_EQ(os->ExtractFilePrefix(r.path), r.prefix) << r.name;
        EXPECT_EQ(os->ExtractFileExt(r.path), r.ext) << r.name;
        EXPECT_EQ(r_fileBase::ExtractFilePath(r.path), r.filePath) << r.name;
        EXPECT_EQ(r_fileBase::ExtractFileName(r.path), r.fileName) << r.name;
    }
    struct Slash {
        std::string in, out;
    } slashes[] = {{"", ""}, {"/a", "/a/"}, {"/a/", "/a/"}, {"c:\\a\\", "c:\\a\\"}};
    // Each row is copied because appendBackslash changes its argument. An empty path stays empty,
    // since a lone "/" would turn it into the root.
    for (Slash s : slashes) {
        os->appendBackslash(s.in);
        EXPECT_EQ(s.in, s.out);
    }
}

TEST_F(TosFilesTest, ExistenceOfFilesAndFolders) {
    const std::string dir = folder("maps");
    const std::string f = file("maps/a.dra");
    struct Row {
        const char* name;
        std::string path;
        bool isFile, isFolder;
    } rows[] = {
        {"file", f, true, false},
        {"folder with slash", dir, false, true},
        {"folder without slash", dir.substr(0, dir.size() - 1), false, true},
        {"root", "/", false, true},
        {"missing", dir + "nothing", false, false},
        {"empty", "", false, false},
    };
    // A path is a file or a folder, not both: FileExists says no to a folder, and a trailing slash
    // makes no difference to DirectoryExists.
    for (const Row& r : rows) {
        EXPECT_EQ(os->FileExists(r.path), r.isFile) << r.name;
        EXPECT_EQ(r_fileBase::FileExists(r.path), r.isFile) << r.name;
        EXPECT_EQ(os->DirectoryExists(r.path), r.isFolder) << r.name;
    }
}

TEST_F(TosFilesTest, ListingsMatchExtensionsIgnoringCaseInPieceOrder) {
    const std::string dir = folder("list");
    // The awkward names are "x.dra.bak", where just the last extension counts, and the two with a
    // leading dot, which no listing may show, not even "*".
    for (const char* name :
         {"ROADS.DRA", "rivers.dra", "a.shp", "README", "x.dra.bak", ".hidden.dra", ".hidden"})
        file(std::string("list/") + name);
    folder("list/sub.dra"); // a folder is never listed as a file

    struct Row {
        const char* name;
        std::string extensions;
        // Entries of each piece, in piece order; within a piece the file system decides.
        std::vector<std::vector<std::string>> groups;
    } rows[] = {
        {"one extension, any case", "dra", {{"ROADS.DRA", "rivers.dra"}}},
        {"upper-case piece", "DRA", {{"ROADS.DRA", "rivers.dra"}}},
        {"pieces in order", "dra,shp", {{"ROADS.DRA", "rivers.dra"}, {"a.shp"}}},
        {"shp first", "shp,dra", {{"a.shp"}, {"ROADS.DRA", "rivers.dra"}}},
        {"found twice", "shp,shp", {{"a.shp"}, {"a.shp"}}},
        {"no extension", "", {{"README"}}},
        {"everything", "*", {{"ROADS.DRA", "rivers.dra", "a.shp", "README", "x.dra.bak"}}},
        {"wild piece", "dr?", {{"ROADS.DRA", "rivers.dra"}}},
        {"nothing", "xyz", {{}}},
    };
    for (const Row& r : rows) {
        TStringList list;
        // An entry from before the call must be gone afterwards; if the list were only added to,
        // the counts below would be one too high.
        list.add("left over");
        const bool any = os->ShortFileList(dir, r.extensions, list);
        const std::vector<std::string> got = items(list);
        // The result is cut into runs as long as the expected groups, and each run is compared
        // sorted. For "dra,shp" entries 0 and 1 are the two drawings in either order, and entry 2
        // has to be a.shp.
        std::size_t at = 0;
        std::size_t total = 0;
        for (const auto& g : r.groups) {
            total += g.size();
            // This has to stop the test before the slice is built, because iterators past the end
            // of got would be undefined behaviour.
            ASSERT_LE(at + g.size(), got.size()) << r.name;
            const std::vector<std::string> slice(got.begin() + static_cast<long>(at),
                                                 got.begin() + static_cast<long>(at + g.size()));
            EXPECT_EQ(sorted(slice), sorted(g)) << r.name;
            at += g.size();
        }
        EXPECT_EQ(got.size(), total) << r.name;
        EXPECT_EQ(any, total > 0) << r.name;
    }

    // Full paths, with the delimiter added to a folder given without one; the twin lists alike.
    TStringList full;
    EXPECT_TRUE(os->FileList(dir.substr(0, dir.size() - 1), "shp", full));
    EXPECT_EQ(items(full), std::vector<std::string>{dir + "a.shp"});
    EXPECT_TRUE(r_fileBase::FileList(dir, "Dra", full));
    EXPECT_EQ(sorted(items(full)), sorted({dir + "ROADS.DRA", dir + "rivers.dra"}));
    // A prefix narrows the mask.
    EXPECT_TRUE(os->FileListEx(dir, "r*", true, full, "dra"));
    // The prefix ignores case as well, so "r*" finds ROADS.DRA. The names come without their
    // folder here.
    EXPECT_EQ(sorted(items(full)), sorted({"ROADS.DRA", "rivers.dra"}));
    EXPECT_TRUE(os->FileListEx(dir, "ri*", true, full, "dra"));
    EXPECT_EQ(items(full), std::vector<std::string>{"rivers.dra"});
}

TEST_F(TosFilesTest, SubfolderListingsAndWalks) {
    const std::string root = folder("walk");
    file("walk/1.dra");
    file("walk/s/2.dra");
    file("walk/s/t/3.DRA");
    file("walk/u/4.dra");
    file("walk/u/skip.txt");
    // Hidden folders are left out of the walks, so this file must not turn up in the lists or the
    // counts below.
    file("walk/.git/5.dra");
    // A folder with a file's extension: it belongs in the subfolder lists but not among the
    // drawings.
    folder("walk/b.dra");
    // A link back to the root must not make the walk endless.
    ASSERT_EQ(::symlink(root.c_str(), (root + "s/loop").c_str()), 0);

    TStringList list;
    EXPECT_TRUE(os->SubDirListShort(root, list));
    EXPECT_EQ(sorted(items(list)), sorted({"b.dra", "s", "u"}));
    EXPECT_TRUE(os->SubDirList(root, list));
    EXPECT_EQ(sorted(items(list)), sorted({root + "b.dra", root + "s", root + "u"}));

    os->FileListWithSubdirs(root, "", list, "dra");
    const std::vector<std::string> got = items(list);
    EXPECT_EQ(sorted(got),
              sorted({root + "1.dra", root + "s/2.dra", root + "s/t/3.DRA", root + "u/4.dra"}));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), root + "1.dra"); // a folder's files before its subfolders'
    // Gives the place of a path in the result, so that comparing two places checks the order of
    // the walk.
    const auto pos = [&](const std::string& p) { return std::find(got.begin(), got.end(), p); };
    EXPECT_LT(pos(root + "s/2.dra"), pos(root + "s/t/3.DRA"));
    os->FileListWithSubdirs(root, "[1-3]", list, "dra"); // "[" is no class: matches nothing
    EXPECT_EQ(list.count(), 0);
    // The four are 1.dra, 2.dra, 3.DRA and 4.dra; asking for txt as well adds skip.txt.
    EXPECT_EQ(os->FileCountWithSubdirs(root, "dra"), 4);
    EXPECT_EQ(os->FileCountWithSubdirs(root, "dra,txt"), 5);
}

TEST_F(TosFilesTest, ClearDirectoryKeepsAFolderThatStillHoldsAHiddenFile) {
    const std::string dir = folder("clear");
    file("clear/a.txt");
    file("clear/noext");
    file("clear/sub/b.txt");
    file("clear/sub/deeper/c.dra");
    file("clear/.hidden");
    // A link to a folder outside is removed; what it leads to is left alone.
    const std::string outside = file("outside/keep.txt");
    ASSERT_EQ(::symlink((home->path() + "outside").c_str(), (dir + "link").c_str()), 0);

    // The flag asks for the folder itself to be removed too. The hidden file is not deleted, so
    // the folder cannot go and the call reports failure, although everything else has been
    // cleared.
    EXPECT_FALSE(os->clearDirectory(dir, true));
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{".hidden"});
    EXPECT_TRUE(plat::isRegularFile(outside));

    ::unlink((dir + ".hidden").c_str());
    file("clear/again.txt");
    // Without the flag the emptied folder stays and the call succeeds; the next call then removes
    // it.
    EXPECT_TRUE(os->clearDirectory(dir, false));
    EXPECT_TRUE(entriesOf(dir).empty());
    EXPECT_TRUE(os->clearDirectory(dir, true));
    EXPECT_FALSE(plat::pathExists(dir));
}

TEST_F(TosFilesTest, MakeDirectoryCreatesEveryMissingParent) {
    const std::string deep = home->path() + "a/b/c/";
    EXPECT_TRUE(os->MakeDirectory(deep));
    EXPECT_TRUE(plat::isDirectory(home->path() + "a/b/c"));
    EXPECT_TRUE(os->MakeDirectory(home->path() + "a/b/c")); // already there
    // The root and an empty path leave nothing to create and count as success.
    EXPECT_TRUE(os->MakeDirectory("/"));
    EXPECT_TRUE(os->MakeDirectory(""));
    // Has to come before the blocked path below, which does write this message.
    EXPECT_FALSE(logged("make directory failed"));

    // A regular file stands where a parent folder would be needed, so no folder can be made
    // beneath it.
    const std::string blocked = file("plain.txt") + "/x/y";
    EXPECT_FALSE(os->MakeDirectory(blocked));
    EXPECT_TRUE(logged("?? make directory failed: " + blocked));
    EXPECT_FALSE(plat::pathExists(blocked));
}

TEST_F(TosFilesTest, ValidFilenameChecksLengthNameCharactersAndFolder) {
    const std::string dir = folder("names");
    // The folder's own name holds a question mark and a colon, to show that the character check
    // looks at the last part of the path and not at the folder.
    const std::string odd = folder("we?rd:dir");
    struct Row {
        const char* name;
        std::string path;
        bool newDirAllowed, valid;
    } rows[] = {
        {"plain", dir + "map.dra", false, true},
        {"colon in the name is fine on Linux", dir + "a:b.dra", false, true},
        {"forbidden characters only count in the name", odd + "map.dra", false, true},
        {"vertical bar", dir + "a|b.dra", false, false},
        {"question mark", dir + "a?.dra", false, false},
        {"star", dir + "*.dra", false, false},
        {"angle brackets", dir + "<a>.dra", false, false},
        {"double quote", dir + "\"a\".dra", false, false},
        {"four characters", "a.dr", true, false},
        {"missing folder, no new folders", dir + "new/map.dra", false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(os->ValidFilename(r.path, r.newDirAllowed), r.valid) << r.name;
    EXPECT_FALSE(plat::pathExists(dir + "new"));
    // With new folders allowed this is more than a question: the call creates new/deeper and
    // leaves it behind. The row above with the flag off must not have done so, which the line
    // before checks.
    EXPECT_TRUE(os->ValidFilename(dir + "new/deeper/map.dra", true));
    EXPECT_TRUE(plat::isDirectory(dir + "new/deeper"));
}

TEST_F(TosFilesTest, ReadTextFileReadsEveryNonEmptyFile) {
    struct Row {
        const char* name;
        std::string bytes, text;
    } rows[] = {
        {"one byte", "A", "A"},
        {"empty", "", ""},
        {"Windows-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"UTF-8",
         "\xC5\x82\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x82\xC3\xB3"
         "d\xC5\xBA"},
    };
    // The bytes decide the encoding. E9 followed by a space is not valid UTF-8, so that file is
    // read as Windows-1252, where E9 becomes C3 A9 and 80 becomes E2 82 AC. Valid UTF-8 passes
    // through unchanged.
    for (const Row& r : rows)
        EXPECT_EQ(os->ReadTextFile(file("text/t.txt", r.bytes)), r.text) << r.name;
    EXPECT_EQ(os->ReadTextFile(home->path() + "text/missing.txt"), "");
    // A folder gives empty text just as a missing file does.
    EXPECT_EQ(os->ReadTextFile(home->path() + "text"), "");
}

TEST_F(TosFilesTest, WriteTextFileRoundTripsInEightBitOrUtf8) {
    struct Row {
        const char* name;
        std::string text, bytes;
    } rows[] = {
        {"fits Windows-1252", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
        {"needs UTF-8",
         "\xC5\x82\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x82\xC3\xB3"
         "d\xC5\xBA"},
        {"empty", "", ""},
    };
    const std::string name = folder("out") + "t.txt";
    // One character outside Windows-1252 switches the whole text to UTF-8: the second row has an o
    // with acute, which would fit, next to two letters that do not. Its bytes equal the text, so
    // no byte-order mark is written.
    for (const Row& r : rows) {
        EXPECT_TRUE(os->WriteTextFile(name, r.text)) << r.name;
        EXPECT_EQ(plat::readWholeFile(name), r.bytes) << r.name;
        EXPECT_EQ(os->ReadTextFile(name), r.text) << r.name;
    }
    // Unlike MakeDirectory, writing a file does not create missing folders.
    EXPECT_FALSE(os->WriteTextFile(home->path() + "no/such/folder/t.txt", "x"));

    ASSERT_TRUE(os->WriteTextFile(name, "keep"));
    ::chmod(name.c_str(), 0444);
    // The refusal has to come before the file is cut short, or the old contents would be lost
    // anyway.
    EXPECT_FALSE(os->WriteTextFile(name, "lost"));
    EXPECT_EQ(plat::readWholeFile(name), "keep");
}

TEST_F(TosFilesTest, FileInUseAndAppendRespectReadOnlyAndLocks) {
    const std::string name = home->path() + "log.txt";
    // A file that does not exist is not in use.
    EXPECT_FALSE(os->FileInUse(name));
    EXPECT_TRUE(os->AppendToTextFile(name, "one\n")); // created when missing
    EXPECT_TRUE(os->AppendToTextFile(name, "caf\xC3\xA9\n"));
    // Appending converts as well: the two UTF-8 bytes of the accented letter arrive as the single
    // byte E9.
    EXPECT_EQ(plat::readWholeFile(name), "one\ncaf\xE9\n");
    EXPECT_FALSE(os->FileInUse(name));

    // Another open file description holding a lock makes the file busy.
    const int other = ::open(name.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // An F_OFD_SETLK lock belongs to the open file description, so it conflicts even within this
    // process, where an ordinary record lock would not. It requires l_pid to be 0, which the
    // braces provide.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A single locked byte in the middle is enough to make the whole file count as busy.
    lock.l_start = 2;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(os->FileInUse(name));
    EXPECT_FALSE(os->AppendToTextFile(name, "three\n"));
    ::close(other);
    // Closing the only descriptor dropped the lock.
    EXPECT_FALSE(os->FileInUse(name));

    ::chmod(name.c_str(), 0444);
    EXPECT_TRUE(os->readOnlyFile(name));
    // A read-only file counts as in use even though nobody has it open.
    EXPECT_TRUE(os->FileInUse(name));
    EXPECT_FALSE(os->AppendToTextFile(name, "three\n"));
    EXPECT_EQ(plat::readWholeFile(name), "one\ncaf\xE9\n");

    os->clearReadOnly(name);
    EXPECT_FALSE(os->readOnlyFile(name));
    EXPECT_NE(modeOf(name) & S_IWUSR, 0u);
    EXPECT_FALSE(os->FileInUse(name));
}

// Another process takes a lock on the file (a record lock through fcntl, or a whole-file flock)
// and holds it until the test lets it go: the file is in use exactly while the lock is held.
TEST_F(TosFilesTest, FileInUseSeesLocksOfAnotherProcess) {
    struct Case {
        const char* name;
        bool useFlock;
    };
    const Case cases[] = {{.name = "fcntl", .useFlock = false},
                          {.name = "flock", .useFlock = true}};
    const std::string name = home->path() + "table.dbf";
    ASSERT_TRUE(os->WriteTextFile(name, "records"));
    for (const Case& c : cases) {
        // Two pipes keep the processes in step: the child reports its lock through the first, then
        // waits on the second until the parent lets go.
        int locked[2];
        int release[2];
        ASSERT_EQ(::pipe(locked), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << c.name;
        // The child makes bare system calls and leaves through _exit, so it runs none of the test
        // program's clean-up. It also has to close its own copy of the write end of release, or
        // its read would not see the parent close the other copy.
        if (child == 0) {
            ::close(locked[0]);
            ::close(release[1]);
            const int fd = ::open(name.c_str(), O_RDWR);
            bool ok = fd >= 0;
            if (ok && c.useFlock) {
                ok = ::flock(fd, LOCK_EX) == 0;
            } else if (ok) {
                // The length stays 0, which means up to the end of the file, so this record lock
                // covers all of it.
                struct flock lock {};
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                ok = ::fcntl(fd, F_SETLK, &lock) == 0;
            }
            // A failed lock is reported too, so the parent fails on 'E' instead of waiting for an
            // answer.
            const char state = ok ? 'L' : 'E';
            (void)!::write(locked[1], &state, 1);
            char none = 0;
            (void)!::read(release[0], &none, 1); // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(locked[1]);
        ::close(release[0]);
        char state = 0;
        // Blocks until the child has its lock. Should the child die first, the read returns 0 and
        // the assertion fails; that works because the parent has closed its own write end.
        ASSERT_EQ(::read(locked[0], &state, 1), 1) << c.name;
        EXPECT_EQ(state, 'L') << c.name;
        EXPECT_TRUE(os->FileInUse(name)) << c.name;
        ::close(release[1]);
        int status = 0;
        // The child's exit closes its descriptor and so drops either kind of lock; checking before
        // the wait would race with that exit.
        ASSERT_EQ(::waitpid(child, &status, 0), child) << c.name;
        ::close(locked[0]);
        EXPECT_FALSE(os->FileInUse(name)) << c.name;
    }
}

TEST_F(TosFilesTest, IsDirectoryWriteableIgnoresAnExistingProbeName) {
    const std::string dir = folder("w");
    file("w/chk.tmp", "precious");
    // The folder is probed by writing, yet a file already named chk.tmp must keep its bytes and no
    // new entry may stay beside it.
    EXPECT_TRUE(os->IsDirectoryWriteable(dir));
    EXPECT_TRUE(os->IsDirectoryWriteable(dir.substr(0, dir.size() - 1)));
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"chk.tmp"}); // the probe is gone
    EXPECT_EQ(plat::readWholeFile(dir + "chk.tmp"), "precious");
    EXPECT_FALSE(os->IsDirectoryWriteable(dir + "missing"));
    EXPECT_FALSE(os->IsDirectoryWriteable(""));
}

TEST_F(TosFilesTest, DeleteAndCopyFiles) {
    // The zero byte in the middle shows that the copy goes by length and does not stop at a
    // terminator. The target starts out longer than the source, so an old tail would be noticed.
    const std::string src = file("c/src.bin", std::string("a\0b", 3));
    const std::string dst = file("c/dst.bin", "old and longer");
    EXPECT_TRUE(os->copyfile(src, dst));
    EXPECT_EQ(plat::readWholeFile(dst), std::string("a\0b", 3));
    EXPECT_FALSE(os->copyfile(home->path() + "c/none", dst));
    ::chmod(dst.c_str(), 0444);
    EXPECT_FALSE(os->copyfile(src, dst)); // a read-only target stays
    EXPECT_EQ(entriesOf(home->path() + "c"), sorted({"dst.bin", "src.bin"})); // no leftovers

    // The target is still read-only here: on Linux, removing a file depends on the rights of its
    // folder. The second call finds nothing, and a folder is refused.
    EXPECT_TRUE(os->deletefile(dst));
    EXPECT_FALSE(os->deletefile(dst));
    EXPECT_FALSE(os->deletefile(home->path() + "c"));
    EXPECT_TRUE(plat::isDirectory(home->path() + "c"));
}

// Sizes around the copy's buffer: empty, small, one MiB and beyond, several reads.
TEST_F(TosFilesTest, CopiesEveryByteWhateverTheSize) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{4097},
          std::size_t{1} << 20, (std::size_t{1} << 20) + 1, (std::size_t{3} << 20) + 7}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // i * 131 alone repeats every 256 bytes; the second term shifts the pattern every 4093
        // bytes. Bytes 0 and 4096 become 0 and 1, so a page that is written twice or in the wrong
        // place shows up.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
        const std::string name = "s/" + std::to_string(size);
        const std::string src = file(name + ".src", bytes);
        const std::string dst = file(name + ".dst", "old contents");
        ASSERT_TRUE(os->copyfile(src, dst));
        // Compared as a plain condition, so that a failure does not print megabytes of data.
        EXPECT_TRUE(plat::readWholeFile(dst) == bytes);
    }
}

TEST_F(TosFilesTest, CopyReplacesTheFileALinkNamesAndTakesTheLongestName) {
    const std::string src = file("l/src.bin", "copied");
    const std::string real = file("l/real.bin", "old");
    const std::string link = home->path() + "l/link.bin";
    // The link's target is relative and resolves against the folder holding the link.
    ASSERT_EQ(::symlink("real.bin", link.c_str()), 0);
    // 251 characters and ".bin" make 255, the longest file name Linux file systems usually take. A
    // temporary name formed by adding to it would be too long.
    const std::string longName = home->path() + "l/" + std::string(251, 'n') + ".bin";
    EXPECT_TRUE(os->copyfile(src, link));
    EXPECT_EQ(plat::readWholeFile(real), "copied");
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. The copy has to go through the
    // link and not replace it with a regular file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(os->copyfile(src, longName));
    EXPECT_EQ(plat::readWholeFile(longName), "copied");
    EXPECT_EQ(entriesOf(home->path() + "l"),
              sorted({"link.bin", std::string(251, 'n') + ".bin", "real.bin", "src.bin"}));
}

TEST_F(TosFilesTest, CopyDirectoryCopiesFilesThenSubfolders) {
    const std::string src = folder("tree");
    file("tree/a.txt", "A");
    file("tree/sub/b.dra", "B");
    file("tree/sub/deep/c", "C");
    file("tree/.hidden", "H");
    const std::string dst = home->path() + "copy/of/tree";
    // The target's parents do not exist yet and are created on the way. The hidden file stays
    // behind, as in the listings.
    os->copyDirectory(src, dst);
    EXPECT_EQ(plat::readWholeFile(dst + "/a.txt"), "A");
    EXPECT_EQ(plat::readWholeFile(dst + "/sub/b.dra"), "B");
    EXPECT_EQ(plat::readWholeFile(dst + "/sub/deep/c"), "C");
    EXPECT_FALSE(plat::pathExists(dst + "/.hidden"));

    // Into one of its own subfolders: one copy, not an endless one.
    os->copyDirectory(src, src + "sub/inner");
    EXPECT_EQ(plat::readWholeFile(src + "sub/inner/a.txt"), "A");
    EXPECT_EQ(plat::readWholeFile(src + "sub/inner/sub/deep/c"), "C");
    EXPECT_FALSE(plat::pathExists(src + "sub/inner/sub/inner/sub"));
}

TEST_F(TosFilesTest, SizesMatchTheFileSystem) {
    const std::string name = file("s/data.bin", std::string(3000, 'z'));
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(os->getfilesize(name), static_cast<uint64_t>(st.st_size));
    // 3000 / 1024 is 2.9297, which rounds to 2.93.
    EXPECT_EQ(os->getfilesizeStr(name), "2" + os->decimalseparator + "93 Kb");
    // A missing file and a folder both give 0, so a size of 0 does not prove that an empty file
    // exists.
    EXPECT_EQ(os->getfilesize(home->path() + "s/none"), 0u);
    EXPECT_EQ(os->getfilesize(home->path() + "s"), 0u);
}

TEST_F(TosFilesTest, SizeTextsUseTwoDecimalsAndTheLocaleSeparator) {
    os->decimalseparator = ",";
    struct Row {
        uint64_t size;
        const char* text;
    } rows[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1,00 Kb"},
        {1152, "1,13 Kb"}, // 1.125: the half goes away from zero
        {1536, "1,50 Kb"},
        {1048575, "1024,00 Kb"},
        {1048576, "1,00 Mb"},
        {1048576 + 5243, "1,01 Mb"},
        {5ull << 30, "5120,00 Mb"},
    };
    // The unit is chosen from the size before rounding, so 1048575 bytes read as 1024,00 Kb and
    // not as 1,00 Mb. Mb is the largest unit, hence 5120,00 for 5 GiB. 5243 bytes over one Mb make
    // 1.0050001 and round up to 1,01.
    for (const Row& r : rows)
        EXPECT_EQ(os->getfilesizeStr(r.size), r.text) << r.size;
}

TEST_F(TosFilesTest, FileamendOpensReadOnlyAndMissingFilesAtTheStart) {
    const std::string ro = file("h/ro.dat", "abc");
    ::chmod(ro.c_str(), 0444);
    int32_t h = -1;
    // Opening to amend takes the read-only mark off for good and keeps the contents: writing one
    // byte at the start turns "abc" into "Xbc".
    ASSERT_TRUE(os->fileamend(h, ro));
    EXPECT_FALSE(os->readOnlyFile(ro));
    EXPECT_EQ(os->filePosition(h), 0);
    EXPECT_TRUE(os->FileWrite(h, "X", 1));
    EXPECT_TRUE(os->FileClose(h));
    EXPECT_EQ(plat::readWholeFile(ro), "Xbc");

    const std::string missing = home->path() + "h/new.dat";
    int32_t h2 = -1;
    // A missing file is created instead of refused, and starts empty.
    ASSERT_TRUE(r_fileBase::Fileamend(h2, missing));
    EXPECT_EQ(os->filePosition(h2), 0);
    EXPECT_EQ(os->filesize(h2), 0);
    EXPECT_TRUE(os->FileClose(h2));
    EXPECT_TRUE(os->FileExists(missing));

    // Starts at 7 so that the -1 after the failed call is seen to come from the call itself.
    int32_t h3 = 7;
    EXPECT_FALSE(os->fileOpen(h3, home->path() + "h")); // a folder is no file
    EXPECT_EQ(h3, -1);
    EXPECT_FALSE(os->fileamend(h3, home->path() + "h"));
    EXPECT_EQ(h3, -1);
    // Closing the handle left by a failed open reports false.
    EXPECT_FALSE(os->FileClose(h3));
}

TEST_F(TosFilesTest, RawHandlesUseSixtyFourBitPositions) {
    const std::string name = home->path() + "big.dat";
    int32_t h = -1;
    ASSERT_TRUE(os->fileCreate(h, name));
    const int64_t size = (5LL << 30) + 17;
    // The handle is used directly as a system file descriptor here.
    ASSERT_EQ(::ftruncate(h, size), 0); // sparse: costs no disk space
    EXPECT_EQ(os->filesize(h), size);
    // Beyond 4 GiB on purpose: cut to 32 bits this position would be 10, and the write would land
    // near the start of the file.
    const int64_t at = (4LL << 30) + 10;
    EXPECT_TRUE(os->FileSeek(h, at));
    EXPECT_EQ(os->filePosition(h), at);
    EXPECT_TRUE(os->FileWrite(h, "wxyz", 4));
    EXPECT_EQ(os->filePosition(h), at + 4);
    EXPECT_FALSE(os->fileEnd(h));
    // Starts one byte early and reads one byte past the text, so the buffer has to hold a zero
    // from the hole on each side of "wxyz".
    EXPECT_TRUE(os->FileSeek(h, at - 1));
    char buf[6] = {};
    EXPECT_EQ(os->FileRead(h, buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), std::string("\0wxyz\0", 6));
    EXPECT_TRUE(os->FileSeek(h, size - 2));
    // Two bytes are left before the end; the short count is the result, not an error.
    EXPECT_EQ(os->FileRead(h, buf, 6), 2); // only what is there
    EXPECT_TRUE(os->fileEnd(h));
    // A position before the start is refused.
    EXPECT_FALSE(os->FileSeek(h, -1));
    EXPECT_TRUE(os->FileClose(h));
    EXPECT_EQ(os->getfilesize(name), static_cast<uint64_t>(size));

    // fileCreate truncates; fileOpen reads from the start.
    ASSERT_TRUE(r_fileBase::fileCreate(h, name));
    // The file held more than 5 GiB a moment ago, so a length of 0 proves the truncation.
    EXPECT_EQ(r_fileBase::filesize(h), 0);
    EXPECT_TRUE(r_fileBase::FileWrite(h, "hello", 5));
    EXPECT_TRUE(r_fileBase::FileClose(h));
    ASSERT_TRUE(r_fileBase::fileOpen(h, name));
    EXPECT_EQ(r_fileBase::FileRead(h, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_TRUE(r_fileBase::FileSeek(h, 1));
    EXPECT_EQ(r_fileBase::FileRead(h, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "el");
    EXPECT_TRUE(r_fileBase::FileClose(h));
}

// Dates under a fixed zone with summer time, so that local and universal time differ in June.
class TosFileDatesTest : public TosFilesTest {
protected:
    void SetUp() override {
        TosFilesTest::SetUp();
        // Remembers whether TZ was set at all, as well as its value, because an unset TZ means the
        // system's own zone. The zone set below spells out its rules: summer time from the last
        // Sunday in March to the last Sunday in October, so no zone database is needed.
        if (const char* tz = std::getenv("TZ")) {
            hadTz = true;
            oldTz = tz;
        }
        ::setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);
        ::tzset();
    }
    void TearDown() override {
        // Restores the earlier zone before the base fixture goes, so later tests in this process
        // are not left in the fixed one.
        if (hadTz)
            ::setenv("TZ", oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        TosFilesTest::TearDown();
    }
    bool hadTz = false;
    std::string oldTz;

    struct Row {
        const char* name;
        int64_t utc;  // seconds since 1970 UTC
        // Whole days before the point, time of day as the fraction: 44211.5 is noon on 2021-01-15.
        double local; // the same instant as a local date-time value
    };
    // 2021-06-15 is day 44362 and 2021-01-15 day 44211 of the date-time count; 1970-01-01 is
    // day 25569.
    static constexpr int64_t day(int64_t n) { return (n - 25569) * 86400; }
    // For June, 44362 - 25569 is 18793 days, or 1623715200 seconds, plus 12:45:27 in UTC; the
    // local value says 13:45:27. In January both clocks agree, so a fixed offset of one hour would
    // fail one of the rows.
    const std::vector<Row> rows = {
        {"summer: local is UTC + 1", day(44362) + 12 * 3600 + 45 * 60 + 27,
         44362 + (13 * 3600 + 45 * 60 + 27) / 86400.0},
        {"winter: local is UTC", day(44211) + 12 * 3600, 44211.5},
    };
};

TEST_F(TosFileDatesTest, FileAndFolderDatesReadInLocalTime) {
    const std::string name = file("d/a.txt");
    const std::string dir = home->path() + "d";
    for (const Row& r : rows) {
        // The first entry is the access time and the second the modification time; both are set
        // alike.
        const struct timespec times[2] = {{r.utc, 0}, {r.utc, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
        // 1e-9 of a day is less than a tenth of a millisecond, which leaves room for rounding in
        // the double but not for a wrong second.
        EXPECT_NEAR(os->FileLastModified(name), r.local, 1e-9) << r.name;
        EXPECT_NEAR(os->GetDirectoryDate(dir + "/"), r.local, 1e-9) << r.name;
        EXPECT_NEAR(os->GetDirectoryDate(dir), r.local, 1e-9) << r.name;
    }
    // Missing paths give 0 instead of an error.
    EXPECT_EQ(os->FileLastModified(dir + "/none"), 0);
    EXPECT_EQ(os->FileDateTime(dir + "/none"), 0);
    EXPECT_EQ(os->GetDirectoryDate(dir + "/none"), 0);
    EXPECT_EQ(os->FileLastModified(dir), 0); // a folder is no file
}

TEST_F(TosFileDatesTest, SetDateTimeWritesWholeSecondsInTheSameTimeBase) {
    const std::string name = file("d/b.txt");
    for (const Row& r : rows) {
        const double lastWrite = r.local + 0.4 / 86400; // a fraction of a second is dropped
        const double lastAccess = r.local - 1.0;
        // The times go in as creation, last access and last write. Swapping the last two would
        // show, since they lie a day apart: the access time has to come out 86400 seconds earlier.
        ASSERT_TRUE(os->SetDateTime(name, r.local, lastAccess, lastWrite)) << r.name;
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, r.utc) << r.name;
        EXPECT_EQ(st.st_mtim.tv_nsec, 0) << r.name;
        EXPECT_EQ(st.st_atim.tv_sec, r.utc - 86400) << r.name;
        EXPECT_NEAR(os->FileLastModified(name), r.local, 1e-9) << r.name;
    }
    // Setting dates must not create the file as a side effect, as the next line checks.
    EXPECT_FALSE(os->SetDateTime(home->path() + "d/none", 44000, 44000, 44000));
    EXPECT_FALSE(plat::pathExists(home->path() + "d/none"));
}

TEST_F(TosFileDatesTest, CreationTimeIsTheBirthTimeWhereTheFileSystemKeepsOne) {
    const std::string name = file("d/c.txt");
    const double born = os->FileDateTime(name);
    EXPECT_NEAR(born, os->FileLastModified(name), 5 / 86400.0); // made a moment ago
    // Moves the settable times back to 2021, far from the moment of creation, so the result below
    // shows which time FileDateTime reads.
    ASSERT_TRUE(os->SetDateTime(name, rows[0].local, rows[0].local, rows[0].local));
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, name.c_str(), 0, STATX_BTIME, &sx), 0);
    // The kernel sets this bit when the file system supplied a birth time, so the expectation
    // follows the file system in use.
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        EXPECT_EQ(os->FileDateTime(name), born); // setting the other times leaves it be
        EXPECT_EQ(r_fileBase::FileDateTime(name), born);
    } else {
        // Without a birth time the value just set has to come back. The inode's change time would
        // not do, since it is the moment of the call above.
        EXPECT_NEAR(os->FileDateTime(name), rows[0].local, 1e-9);
    }
}

TEST_F(TosFilesTest, SpecialFoldersAreTheProgramsFolders) {
    EXPECT_EQ(r_fileBase::LocationOf(r_fileBase::TspecialFolder::Personal),
              home->path() + "Documents/");
    EXPECT_EQ(r_fileBase::LocationOf(r_fileBase::TspecialFolder::LocalAppData),
              plat::folders().localData);
    // The program's common folder is the subfolder "common data/" of the one returned, and the
    // result has to end with a slash for the texts to join.
    EXPECT_EQ(r_fileBase::LocationOf(r_fileBase::TspecialFolder::CommonAppData) + "common data/",
              plat::folders().commonData);
    // A value that stands for none of the known folders gives empty text.
    EXPECT_EQ(r_fileBase::LocationOf(static_cast<r_fileBase::TspecialFolder>(37)), "");
}

} // namespace
} // namespace qv::test::Tos_files_test
