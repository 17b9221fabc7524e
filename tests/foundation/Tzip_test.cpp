/*
 * Checks zip and gzip handling against independent tools, so neither side of a round trip vouches
 * for itself. Cases build inputs under the fixture's home folder, run python3, unzip or gzip
 * through the shell, call a Tzip or the services object os, then read back file bytes, folder
 * entries, log lines or lasterror. Zipping and UnzipGZ report failure by throwing EZipError, while
 * unzip returns false. The limits case also needs the seed archives on disk.
 */
#include "foundation/Tzip.h"

#include "FoundationFixture.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv::test::Tzip_test {
namespace {

class TzipTest : public FoundationFixture {
protected:
    // Status stays -1 when the command cannot be started or its shell is ended by a signal, so a
    // comparison with 0 covers those failures too.
    struct Trun {
        int status = -1;
        std::string out;
    };
    // Makes one shell word of any text. A quote inside closes the word, adds an escaped quote and
    // opens the word again, so it's becomes 'it'\''s'; an empty string becomes '' and still counts
    // as an argument.
    static std::string quote(const std::string& s) {
        std::string r = "'";
        for (const char c : s)
            r += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return r + "'";
    }
    // Folds stderr into the output, so a failing tool's message reaches the test report. The
    // redirection is appended to the text, so in a chain joined by && it applies to the last
    // command only.
    static Trun run(const std::string& command) {
        Trun r;
        FILE* p = ::popen((command + " 2>&1").c_str(), "r");
        if (!p)
            return r;
        char buf[4096];
        std::size_t n = 0;
        // The pipe is drained to its end before pclose waits, since a command with more output
        // than the pipe holds could not finish otherwise. Appending by length keeps zero bytes.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int status = ::pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    // Runs a Python script with the given arguments.
    Trun python(const std::string& script, const std::vector<std::string>& args) const {
        // The script travels as a file, so only its path and arguments need shell quoting.
        const std::string path = home->writeFile("script.py", script);
        std::string command = "python3 " + quote(path);
        for (const std::string& a : args)
            command += " " + quote(a);
        return run(command);
    }
    // Each entry of an archive as Python's zipfile reads it: name, method, UTF-8 flag, contents.
    std::string listing(const std::string& archive) const {
        // testzip checks the CRC of each entry, and a failed assert ends the script with a
        // non-zero status. Bit 11 of the flags marks a UTF-8 name, so a deflated entry with an
        // ASCII name prints as c.txt|8|0|c.
        const Trun r = python("import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "assert z.testzip() is None\n"
                              "for i in z.infolist():\n"
                              "    print(i.filename, i.compress_type, (i.flag_bits >> 11) & 1,\n"
                              "          z.read(i).decode('utf-8'), sep='|')\n",
                              {archive});
        // An ASSERT cannot be used in a function that returns a value. The case goes on, and the
        // comparison with the returned error text then fails as well.
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
    std::string file(const std::string& relative, const std::string& bytes) const {
        return home->writeFile(relative, bytes);
    }
    // Every entry of a folder, hidden ones (temporary files) included, sorted.
    static std::vector<std::string> entries(const std::string& dir) {
        std::vector<std::string> r;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    r.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(r.begin(), r.end());
        return r;
    }
    static std::string read(const std::string& path) {
        return plat::readWholeFile(path).value_or("<missing>");
    }
    std::string folder(const std::string& relative) const {
        const std::string path = home->path() + relative + "/";
        // Works like mkdir -p: each slash after the first character ends a prefix to create, and
        // the slash added at the end makes the folder itself. Results are ignored because prefixes
        // such as the home folder exist already.
        for (std::size_t i = 1; i < path.size(); ++i)
            if (path[i] == '/')
                ::mkdir(path.substr(0, i).c_str(), 0755);
        return path;
    }
};

// ---- writing ----

TEST_F(TzipTest, WrittenArchiveIsReadByPythonAndUnzip) {
    const std::string alpha(3000, 'a');
    const std::string a = file("src/a.txt", alpha);
    const std::string g = file("src/Grüße.txt", "grüße");
    const std::string c = file("src/sub/c.txt", "c");
    const std::string d = file("src/d.txt", "d");
    const std::string target = home->path() + "out.zip";
    file("out.zip", "an older file of that name");
    Tzip z;
    z.add(a);
    z.add(g);
    z.add(c, "folder\\c.txt"); // Windows separators become "/"
    z.add(d, "deep/d renamed.txt");
    z.zip(target);
    EXPECT_EQ(z.list->count(), 0);
    // Entries come out in the order they were added, and without a given name they carry the bare
    // file name, not src/. Even one-byte contents are deflated (method 8), and only the name
    // outside ASCII sets the UTF-8 flag.
    EXPECT_EQ(listing(target), "a.txt|8|0|" + alpha +
                                   "\n"
                                   "Grüße.txt|8|1|grüße\n"
                                   "folder/c.txt|8|0|c\n"
                                   "deep/d renamed.txt|8|0|d\n");
    const Trun test = run("unzip -tq " + quote(target));
    EXPECT_EQ(test.status, 0) << test.out;
    EXPECT_NE(test.out.find("No errors detected"), std::string::npos) << test.out;

    z.zipFile(c, home->path() + "one.zip");
    EXPECT_EQ(listing(home->path() + "one.zip"), "c.txt|8|0|c\n");
}

TEST_F(TzipTest, TemporaryCopiesKeepTheOriginalNames) {
    const std::string a = file("src/a.txt", "first");
    const std::string b = file("src/b.txt", "second");
    Tzip z;
    z.useTempfiles = true;
    z.add(a);
    z.add(b, "named.txt");
    z.zip(home->path() + "copies.zip");
    EXPECT_EQ(listing(home->path() + "copies.zip"), "a.txt|8|0|first\nnamed.txt|8|0|second\n");
    // The copies are gone.
    TStringList left;
    EXPECT_FALSE(os->FileList(os->getTempDir(), "*", left)) << left.text();
}

TEST_F(TzipTest, ArchiveReplacesTheFileALinkNamesAndTakesTheLongestName) {
    const std::string c = file("src/c.txt", "c");
    const std::string real = file("out/real.zip", "an older archive");
    const std::string link = home->path() + "out/link.zip";
    // A relative link target is resolved from the link's own folder, so this names out/real.zip.
    ASSERT_EQ(::symlink("real.zip", link.c_str()), 0);
    // 251 characters and .zip make 255, the longest name common file systems accept. A temporary
    // name formed by adding to the target's name would not fit.
    const std::string longName = std::string(251, 'n') + ".zip";
    Tzip z;
    z.zipFile(c, link);
    EXPECT_EQ(listing(real), "c.txt|8|0|c\n");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    z.zipFile(c, home->path() + "out/" + longName);
    EXPECT_EQ(listing(home->path() + "out/" + longName), "c.txt|8|0|c\n");
    EXPECT_EQ(entries(home->path() + "out"),
              (std::vector<std::string>{"link.zip", longName, "real.zip"}));
}

TEST_F(TzipTest, ZippingFailuresRaiseAndKeepTheOldArchive) {
    const std::string target = file("keep.zip", "old archive");
    Tzip z;
    z.add(file("src/here.txt", "here"));
    // The missing file comes second, so the failure arises after a good entry has been taken.
    z.add(home->path() + "src/missing.txt");
    EXPECT_THROW(z.zip(target), EZipError);
    EXPECT_EQ(read(target), "old archive");
    EXPECT_EQ(z.list->count(), 2); // the list is cleared only after a zip

    TStringList here;
    here.add(home->path() + "src/here.txt");
    EXPECT_THROW(z.zipList(here, home->path() + "no/such/folder/x.zip"), EZipError);

    const std::string readOnly = file("ro.zip", "read-only");
    // The folder stays writable, so a bare rename over the file would succeed. The refusal has to
    // come from the mode of the file itself.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_THROW(z.zipList(here, readOnly), EZipError);
    EXPECT_EQ(read(readOnly), "read-only");

    // An empty list still makes an archive, with no entries.
    TStringList none;
    z.zipList(none, target);
    EXPECT_EQ(listing(target), "");
}

// ---- extraction ----

TEST_F(TzipTest, ExtractsAnArchiveMadeByPython) {
    const std::string archive = home->path() + "made.zip";
    const Trun made = python("import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.writestr('top.txt', 'top ' * 1000)\n"
                             "    z.writestr('dir/inner.txt', 'inner')\n"
                             "    z.writestr('ünï/ßig.txt', 'wide')\n"
                             "    z.writestr('emptydir/', '')\n"
                             "    z.writestr('./dot/x.txt', 'x')\n",
                             {archive});
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string target = folder("target");
    file("target/top.txt", "to be replaced");
    ASSERT_TRUE(os->unzip(archive, target));
    EXPECT_EQ(read(target + "top.txt"), [] {
        std::string s;
        for (int i = 0; i < 1000; ++i)
            s += "top ";
        return s;
    }());
    EXPECT_EQ(read(target + "dir/inner.txt"), "inner");
    EXPECT_EQ(read(target + "ünï/ßig.txt"), "wide");
    EXPECT_EQ(read(target + "dot/x.txt"), "x");
    EXPECT_TRUE(plat::isDirectory(target + "emptydir"));

    // Folders inside the archive are created on demand, but the target folder must exist
    // beforehand.
    Tzip z;
    EXPECT_FALSE(z.unzip(archive, home->path() + "no such folder"));
}

TEST_F(TzipTest, EntriesLeavingTheFolderAndLinksAreSkipped) {
    const std::string archive = home->path() + "hostile.zip";
    const std::string absolute = "/qv-absolute-" + std::to_string(::getpid()) + ".txt";
    // The link entry is built by hand: create_system 3 means Unix, where the upper 16 bits of
    // external_attr hold the file mode. 0120777 is a symbolic link, and its contents are the path
    // it points to.
    const Trun made =
        python("import sys, zipfile\n"
               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    z.writestr('good.txt', 'good')\n"
               "    for name in ['../evil.txt', 'a/../../evil2.txt', '..\\\\evil3.txt',\n"
               "                 sys.argv[2], 'C:/drive.txt']:\n"
               "        z.writestr(name, 'evil')\n"
               "    link = zipfile.ZipInfo('link')\n"
               "    link.create_system = 3\n"
               "    link.external_attr = 0o120777 << 16\n"
               "    z.writestr(link, '../outside')\n"
               "    z.writestr('sub/ok.txt', 'ok')\n",
               {archive, absolute});
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string target = folder("box/target");
    Tzip z;
    // Skipped entries turn the result to false but do not stop the run: sub/ok.txt comes after all
    // the bad entries and is still unpacked.
    EXPECT_FALSE(z.unzip(archive, target));
    EXPECT_EQ(read(target + "good.txt"), "good");
    EXPECT_EQ(read(target + "sub/ok.txt"), "ok");
    struct stat st {};
    // lstat looks at the name itself, so even a link that points nowhere would be found here.
    EXPECT_NE(::lstat((target + "link").c_str(), &st), 0);
    for (const std::string& outside :
         {home->path() + "box/evil.txt", home->path() + "evil2.txt", home->path() + "box/evil3.txt",
          absolute, target + "drive.txt", target + "C:/drive.txt"})
        EXPECT_FALSE(plat::pathExists(outside)) << outside;
    for (const char* name : {"../evil.txt", "a/../../evil2.txt", "..\\evil3.txt", "link"})
        EXPECT_TRUE(logged("skipped entry " + std::string(name) + " of")) << name;
}

TEST_F(TzipTest, LinksAlreadyInTheFolderAreNotFollowed) {
    const std::string outside = folder("outside");
    const std::string victim = file("outside/victim.txt", "victim");
    const std::string target = folder("target");
    ASSERT_EQ(::symlink(outside.c_str(), (target + "out").c_str()), 0);
    // The two links test different places in a path. Following out, a folder link, would put x.txt
    // into outside; following same.txt, the final name, would overwrite victim.txt. The first
    // entry is refused, the second replaces its link.
    ASSERT_EQ(::symlink(victim.c_str(), (target + "same.txt").c_str()), 0);
    const std::string archive = home->path() + "through.zip";
    const Trun made = python("import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                             "    z.writestr('out/x.txt', 'through the link')\n"
                             "    z.writestr('same.txt', 'replaces the link')\n",
                             {archive});
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_FALSE(os->unzip(archive, target)); // out/x.txt cannot be placed
    EXPECT_FALSE(plat::pathExists(outside + "x.txt"));
    EXPECT_EQ(read(victim), "victim");
    struct stat st {};
    ASSERT_EQ(::lstat((target + "same.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)); // the link itself was replaced
    EXPECT_EQ(read(target + "same.txt"), "replaces the link");
}

TEST_F(TzipTest, DamagedArchivesAreRefusedWithoutHarm) {
    const std::string good = home->path() + "good.zip";
    // half.zip is written before the bytes are changed and lacks the end record. lying.zip then
    // gets 10 as its unpacked size in both places that state it: offset 22 of the local header and
    // offset 24 of the central one, found by its signature. As the two headers agree, only the
    // unpacked data can show that the size is wrong.
    const Trun made = python("import sys, zipfile, struct\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.writestr('big.txt', b'a' * 100000)\n"
                             "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                             "open(sys.argv[2], 'wb').write(b[:len(b) // 2])\n"
                             "b[22:26] = struct.pack('<I', 10)\n"
                             "c = b.find(b'PK\\x01\\x02')\n"
                             "b[c + 24:c + 28] = struct.pack('<I', 10)\n"
                             "open(sys.argv[3], 'wb').write(b)\n",
                             {good, home->path() + "half.zip", home->path() + "lying.zip"});
    ASSERT_EQ(made.status, 0) << made.out;
    file("text.zip", "this is no archive");
    struct Row {
        const char* name;
        std::string archive;
    } rows[] = {
        {"declares 10 bytes for 100000", home->path() + "lying.zip"},
        {"cut in half", home->path() + "half.zip"},
        {"not an archive", home->path() + "text.zip"},
        {"missing", home->path() + "missing.zip"},
    };
    for (const Row& r : rows) {
        const std::string target = folder(std::string("t/") + r.name);
        Tzip z;
        EXPECT_FALSE(z.unzip(r.archive, target)) << r.name;
        // entries also lists hidden files, so a partly written or temporary file left behind fails
        // this too.
        EXPECT_EQ(entries(target), std::vector<std::string>{}) << r.name;
    }
    Tzip z;
    const std::string target = folder("t/good");
    EXPECT_TRUE(z.unzip(good, target));
    EXPECT_EQ(read(target + "big.txt"), std::string(100000, 'a'));
}

// Archives that unpack to far more than they hold are refused as a whole before anything is
// written, with a reason: by an entry's own ratio, by the archive's total, and by limits a caller
// sets lower. Honest archives below the floor unpack as before.
TEST_F(TzipTest, ArchivesUnpackingPastTheirLimitsAreRefusedBeforeAnythingIsWritten) {
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string seeds = std::string(data ? data : "tests/data") + "/zip_seeds/";
    struct Case {
        const char* name;
        std::string archive;
        TunzipLimits limits;
        const char* says; // empty: unpacked
    };
    TunzipLimits low;
    low.maxEntryBytes = 8;
    // An empty pair of braces keeps the default limits. The text in says tells which check must
    // refuse: an entry's name for the limit on one entry, or the phrase about unpacking for the
    // total. The last case allows 100 bytes per entry but 12 in all, which leaves the total as the
    // reason.
    const Case cases[] = {
        {"an entry of 32 MB packed in 32 KB", seeds + "bomb_entry.zip", {}, "zeros.bin"},
        {"three entries of 8 MB packed in 25 KB", seeds + "bomb_total.zip", {}, "unpack to more"},
        {"honest entries", seeds + "two_files.zip", {}, ""},
        {"an entry above the caller's limit", seeds + "two_files.zip", low, "folder/b.csv"},
        {"the total above the caller's limit",
         seeds + "stored.zip",
         {.maxEntryBytes = 100, .maxTotalBytes = 12},
         "unpack to more"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder("limits" + std::to_string(++n));
        Tzip z;
        z.limits = c.limits;
        const bool unpacked = z.unzip(c.archive, target);
        if (*c.says == 0) {
            EXPECT_TRUE(unpacked);
            EXPECT_TRUE(z.lasterror.empty());
            EXPECT_FALSE(entries(target).empty());
            continue;
        }
        EXPECT_FALSE(unpacked);
        EXPECT_NE(z.lasterror.find(c.says), std::string::npos) << z.lasterror;
        EXPECT_EQ(entries(target), std::vector<std::string>{});
    }
}

// ---- gzip ----

TEST_F(TzipTest, UnzipGZWritesTheTextWithLineFeeds) {
    // CR LF, a lone CR and LF each become one LF, and a last line without a break gains one. Text
    // already ending in a break gets no extra one, and empty text stays empty. Byte order marks
    // and other bytes pass unchanged.
    struct Row {
        const char* name;
        // The UTF-16 rows give their length because a plain literal would end at its first zero
        // byte. In the big-endian row the 8 bytes of mark, a, CR and b become 10, as the added
        // final LF takes a whole two-byte unit.
        std::string text, expected;
    } rows[] = {
        {"mixed", "one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour\n"},
        {"ends with breaks", "a\r\n\r\n", "a\n\n"},
        {"empty", "", ""},
        {"8-bit", "caf\xE9\r\n", "caf\xE9\n"},
        {"UTF-8 mark", "\xEF\xBB\xBFx\r\ny", "\xEF\xBB\xBFx\ny\n"},
        {"UTF-16LE",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0b\0",
                     10),
         std::string("\xFF\xFE"
                     "a\0\n\0b\0\n\0",
                     10)},
        {"UTF-16BE", std::string("\xFE\xFF\0a\0\r\0b", 8),
         std::string("\xFE\xFF\0a\0\n\0b\0\n", 10)},
    };
    const std::string dir = folder("gz");
    for (const Row& r : rows) {
        const std::string source = file(std::string("gz/") + r.name, r.text);
        const Trun packed = run("gzip -f " + quote(source));
        ASSERT_EQ(packed.status, 0) << packed.out;
        // gzip has replaced the source by source.gz. The result's name swaps the last two
        // characters for the given extension, so mixed.gz gives mixed.asc.
        const std::string result = os->UnzipGZ(source + ".gz", "asc");
        EXPECT_EQ(result, source + ".asc") << r.name;
        EXPECT_EQ(read(result), r.expected) << r.name;
    }
    // Two gzip members one after the other are one text; a name not ending in "gz" loses its last
    // two characters all the same.
    file("gz/p1", "first\n");
    file("gz/p2", "second");
    const Trun joined =
        run("cd " + quote(dir) + " && gzip -c p1 > roads.z1 && gzip -c p2 >> roads.z1");
    ASSERT_EQ(joined.status, 0) << joined.out;
    EXPECT_EQ(os->UnzipGZ(dir + "roads.z1", "asc"), dir + "roads.asc");
    EXPECT_EQ(read(dir + "roads.asc"), "first\nsecond\n");
}

TEST_F(TzipTest, UnzipGZRaisesOnMissingOrDamagedData) {
    const std::string dir = folder("bad");
    std::string numbers; // text that does not shrink much, so that 200 bytes are a fraction
    // The unsigned product wraps modulo 2^32, which scatters the values identically on every run:
    // 1 gives 2654435761 and 2 gives 1013904226.
    for (uint32_t i = 0; i < 20000; ++i)
        numbers += std::to_string(i * 2654435761u) + "\n";
    file("bad/data", numbers);
    ASSERT_EQ(
        run("cd " + quote(dir) + " && gzip -c data > whole.gz && head -c 200 whole.gz > cut.gz")
            .status,
        0);
    file("bad/plain.gz", "not compressed at all");
    file("bad/cut.asc", "previous");
    // 24 MB of line feeds in 24 KB: a thousand times what it holds.
    ASSERT_EQ(run("cd " + quote(dir) +
                  " && head -c 25165824 /dev/zero | tr '\\0' '\\n' | gzip -9 > " + "bomb.gz")
                  .status,
              0);
    for (const char* name : {"missing.gz", "cut.gz", "plain.gz", "bomb.gz"}) {
        EXPECT_THROW(os->UnzipGZ(dir + name, "asc"), EZipError) << name;
    }
    // EXPECT_THROW cannot look at the message, so the call is repeated to read it. That it throws
    // at all was settled by the loop above.
    try {
        (void)os->UnzipGZ(dir + "bomb.gz", "asc");
    } catch (const EZipError& e) {
        EXPECT_NE(std::string(e.what()).find("bomb.gz: it unpacks to more than"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(read(dir + "cut.asc") == "previous");
    EXPECT_FALSE(plat::pathExists(dir + "plain.asc"));
    EXPECT_FALSE(plat::pathExists(dir + "missing.asc"));
    // The full listing shows that no bomb.asc and no temporary file remains. data is still there
    // because gzip -c leaves its input alone.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"bomb.gz", "cut.asc", "cut.gz", "data",
                                                      "plain.gz", "whole.gz"}));
}

} // namespace
} // namespace qv::test::Tzip_test
