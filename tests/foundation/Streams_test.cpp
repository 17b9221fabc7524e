/*
 * Tests a block-buffered file reader, a buffered file writer and a reader over borrowed memory.
 * Most checks compare what a stream returns with the bytes known to be in the file, and follow the
 * position along with them. Buffering itself is made visible from outside: by changing a file
 * behind its reader, by measuring the writer's temporary file before close, and by limiting the
 * file size so that a write fails. The writer puts its data under a temporary name and replaces
 * the target only on completion, so the failure tests also look for old contents kept and no
 * temporary file left.
 */
#include "foundation/Streams.h"

#include "FoundationFixture.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Paths.h"

#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::test::Streams_test {
namespace {

class StreamsTest : public FoundationFixture {
protected:
    // Bytes that differ from their neighbours, so that a read from a wrong offset shows.
    static std::string pattern(std::size_t n, uint32_t seed = 1) {
        std::string s(n, '\0');
        uint32_t x = seed;
        for (char& c : s) {
            // The unsigned product wraps at 32 bits, which is well defined. The top byte is taken
            // because the low bits of such a generator repeat after a few steps. With seed 1 the
            // first x is 1103527590, whose top byte is 65, the letter A.
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        return s;
    }
    std::string file(const std::string& name, const std::string& bytes) const {
        return home->writeFile(name, bytes);
    }
    static std::string read(const std::string& path) {
        // A file that cannot be read gives a marker text, so a table row can expect absence in the
        // same way as contents.
        return plat::readWholeFile(path).value_or("<missing>");
    }
    // Overwrites bytes of a file in place, behind the back of a reader.
    static void patch(const std::string& path, int64_t at, const std::string& bytes) {
        // Opened without O_TRUNC, so the bytes around the patch and the file's size stay as they
        // were.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    static std::string take(Treadstream& r, int64_t count, int64_t* got = nullptr) {
        std::string s(static_cast<std::size_t>(count), '\0');
        const int64_t n = r.read(s.data(), count);
        if (got)
            *got = n;
        // Cut to what was really read, so a short read shows as a shorter string and a negative
        // result as an empty one.
        s.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return s;
    }
    static std::vector<std::string> entries(const std::string& dir) {
        std::vector<std::string> r;
        if (DIR* d = ::opendir(dir.c_str())) {
            // Only the two standard entries are skipped. Hidden names stay in the list, since the
            // writer's temporary files begin with a dot.
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    r.push_back(e->d_name);
            ::closedir(d);
        }
        return r;
    }
};

// ---- Treadstream ----

TEST_F(StreamsTest, ReaderOnATenByteFileAnswersFourFourTwoAndEndsAtTwelve) {
    const std::string bytes = "0123456789";
    Treadstream r(file("ten.bin", bytes));
    // The block is no larger than the file: 10 bytes here, against 1,000,000 for the big file in
    // the next test.
    EXPECT_EQ(r.bufsize(), 10u);
    EXPECT_EQ(r.size(), 10);
    int64_t got = 0;
    EXPECT_EQ(take(r, 4, &got), "0123");
    EXPECT_EQ(take(r, 4, &got), "4567");
    EXPECT_EQ(take(r, 4, &got), "89");
    EXPECT_EQ(got, 2);
    EXPECT_EQ(r.position(), 12); // the last read advanced by the full count
    EXPECT_EQ(take(r, 4, &got), "");
    EXPECT_EQ(got, 0);
    EXPECT_EQ(r.position(), 12); // nothing to read: the position stays
}

TEST_F(StreamsTest, ReaderServesAnyMixOfReadsAndJumpsLikeTheFile) {
    const std::string bytes = pattern(2500000);
    Treadstream r(file("big.bin", bytes));
    EXPECT_EQ(r.bufsize(), 1000000u);
    // Sequential reads of mixed sizes, some ending exactly at block ends, some crossing them.
    const int64_t sizes[] = {1, 7, 999992, 20, 999980, 300000, 4096, 1};
    int64_t at = 0;
    // The first three reads end exactly at 1,000,000 and the fifth at 2,000,000. The eleventh asks
    // for 999,992 bytes at 2,304,105, where only 195,895 are left; it moves the position to
    // 3,304,097 and ends the loop.
    for (int pass = 0; at < 2500000; ++pass) {
        const int64_t n = sizes[pass % 8];
        const int64_t expected = std::min<int64_t>(n, 2500000 - at);
        ASSERT_EQ(take(r, n),
                  bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(expected)))
            << "read " << pass << " at " << at;
        // Counts the bytes asked for, not those received, because the reader's position does the
        // same on a short read.
        at += n;
        ASSERT_EQ(r.position(), at);
    }
    struct Jump {
        const char* name;
        int64_t position, count;
    } jumps[] = {
        {"block start", 1000000, 10},           {"back into a block", 5, 100},
        {"across a block end", 999990, 20},     {"inside the last block", 2400000, 5000},
        {"running past the end", 2499990, 100},
    };
    for (const Jump& j : jumps) {
        r.setPos(j.position);
        // For the jump to 2,499,990 this gives 10 of the 100 bytes asked for, while the position
        // still moves on to 2,500,090.
        const int64_t available = std::min<int64_t>(j.count, 2500000 - j.position);
        EXPECT_EQ(take(r, j.count), bytes.substr(static_cast<std::size_t>(j.position),
                                                 static_cast<std::size_t>(available)))
            << j.name;
        EXPECT_EQ(r.position(), j.position + j.count) << j.name;
    }
    // directread leaves the position alone.
    std::string d(8, '\0');
    r.setPos(77);
    // These 8 bytes lie on both sides of the block end at 2,000,000.
    EXPECT_EQ(r.directread(1999996, d.data(), 8), 8);
    EXPECT_EQ(d, bytes.substr(1999996, 8));
    EXPECT_EQ(r.position(), 77);
    EXPECT_EQ(take(r, 3), bytes.substr(77, 3));
}

// A record walk peeks at headers where they stand in the block and reads what crosses a block's
// end; peeks, jumps and reads in any mix must give the file's bytes and leave the position to the
// reads.
TEST_F(StreamsTest, PeeksGiveTheFileBytesInPlaceAndLeaveThePositionToTheReads) {
    const std::string bytes = pattern(1000);
    Treadstream r(file("peek.bin", bytes));
    // Small blocks put many block ends into 1000 bytes. They start at multiples of 64, so a peek
    // of 24 bytes at 680 ends exactly at 704 and succeeds, while one at 700 would run to 724 and
    // gets null.
    r.setBufSize(64);
    struct Step {
        const char* name;
        char op; // 'p' peek, 's' set the position, 'r' read
        int64_t at, count;
        bool inPlace; // for a peek: the bytes are given
    } steps[] = {
        {"peek in the first block", 'p', 10, 20, true},
        {"read from the start", 'r', 0, 30, true},
        {"peek in a later block", 'p', 640, 24, true},
        {"read on after the peek", 'r', 30, 40, true},
        {"jump into the peeked block", 's', 650, 0, true},
        {"read inside it", 'r', 650, 10, true},
        {"peek ending at a block's end", 'p', 680, 24, true},
        {"peek across a block's end", 'p', 700, 24, false},
        {"read across a block's end", 'r', 660, 100, true},
        {"peek of the last bytes", 'p', 990, 10, true},
        {"peek past the end", 'p', 995, 10, false},
        {"peek before the start", 'p', -1, 4, false},
        {"jump back", 's', 3, 0, true},
        {"read after the jump back", 'r', 3, 61, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int64_t before = r.position();
        if (s.op == 'p') {
            const uint8_t* p = r.peek(s.at, s.count);
            // Null is the normal answer for bytes that do not stand together in one block or lie
            // outside the file; the caller then has to use a read.
            ASSERT_EQ(p != nullptr, s.inPlace);
            if (p) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(p),
                                      static_cast<std::size_t>(s.count)),
                          bytes.substr(static_cast<std::size_t>(s.at),
                                       static_cast<std::size_t>(s.count)));
            }
            EXPECT_EQ(r.position(), before);
        } else if (s.op == 's') {
            r.setPos(s.at);
        } else {
            // A read step does not jump to its offset. It checks that earlier peeks left the
            // position where the last read or jump put it.
            ASSERT_EQ(r.position(), s.at);
            EXPECT_EQ(take(r, s.count), bytes.substr(static_cast<std::size_t>(s.at),
                                                     static_cast<std::size_t>(s.count)));
            EXPECT_EQ(r.position(), s.at + s.count);
        }
    }
}

TEST_F(StreamsTest, ReadsInsideTheLoadedBlockComeFromMemory) {
    const std::string bytes = pattern(2500000);
    const std::string path = file("blocks.bin", bytes);
    Treadstream r(path);
    r.setPos(1000000);
    EXPECT_EQ(take(r, 10), bytes.substr(1000000, 10)); // loads 1,000,000 to 1,999,999
    // The file changes behind the reader: a read inside the loaded block still sees the block,
    // a request that runs past the block goes to the file.
    patch(path, 1000010, "ABCDEFGHIJ");
    patch(path, 1999995, "0123456789");
    // The patch at 1,000,010 is in the file by now, but the old bytes must come back, as the block
    // was loaded before it.
    EXPECT_EQ(take(r, 10), bytes.substr(1000010, 10));
    r.setPos(1999990);
    const std::string crossing = take(r, 20);
    // The read covers 1,999,990 to 2,000,009 and the patch starts 5 bytes in. Its first five bytes
    // lie inside the loaded block, so seeing them new shows that the whole request went to the
    // file and was not pieced together from block and file.
    EXPECT_EQ(crossing.substr(5, 10), "0123456789");
}

TEST_F(StreamsTest, EmptyMissingAndRestingReaders) {
    Treadstream empty(file("empty.bin", ""));
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(take(empty, 1), "");
    empty.setPos(5);
    EXPECT_EQ(take(empty, 10), "");

    EXPECT_THROW(Treadstream(home->path() + "missing.bin"), EFOpenError);
    EXPECT_THROW(Treadstream(home->path()), EFOpenError); // a folder

    const std::string path = file("rest.bin", "abcdefgh");
    Treadstream r(path);
    r.setPos(5);
    // Loads a block and moves the position to 6, so that a leftover of either would show after the
    // rest.
    EXPECT_EQ(take(r, 1), "f");
    r.setrest(true);
    EXPECT_TRUE(r.resting());
    char c = 0;
    // Reading while resting throws; a count of 0 would look like the end of the file.
    EXPECT_THROW((void)r.read(&c, 1), EReadError);
    // While it rests, others may replace the file; taking it up again reads it anew from 0.
    ASSERT_TRUE(plat::writeFileAtomic(path, "ABCDEFGHIJKL"));
    r.setrest(false);
    EXPECT_EQ(r.position(), 0);
    EXPECT_EQ(r.size(), 12);
    EXPECT_EQ(take(r, 12), "ABCDEFGHIJKL");
}

TEST_F(StreamsTest, NewBlockSizeDiscardsTheBlock) {
    const std::string bytes = pattern(5000);
    Treadstream r(file("b.bin", bytes));
    r.setPos(1234);
    (void)take(r, 1);
    r.setBufSize(100);
    EXPECT_EQ(r.bufsize(), 100u);
    // The one byte read at 1234 moved the position to 1235, and the new block size must not change
    // that. The next reads end at 1535 and 1600, so the last one starts on a fresh block of 100.
    EXPECT_EQ(r.position(), 1235);
    EXPECT_EQ(take(r, 300), bytes.substr(1235, 300));
    EXPECT_EQ(take(r, 65), bytes.substr(1535, 65)); // ends exactly at a block end
    EXPECT_EQ(take(r, 10), bytes.substr(1600, 10));
}

// Positions beyond 4 GiB, in a sparse file that takes no real space.
TEST_F(StreamsTest, PositionsAreSixtyFourBit) {
    // This is 4,418,424,085. Cut to 32 bits it would become 123,456,789, a valid offset, so a
    // narrowed position would land in the wrong place without an error.
    const int64_t far = (int64_t{1} << 32) + 123456789;
    const std::string path = home->path() + "sparse.bin";
    {
        TwriteStream w(path);
        w.write("head", 4);
        // Jumping past the end leaves a hole that reads as zeros; the two zero bytes before the
        // marker are checked below.
        w.setPos(far);
        EXPECT_EQ(w.position(), far);
        w.write("marker", 6);
        EXPECT_EQ(w.position(), far + 6);
        ASSERT_TRUE(w.close()) << w.error();
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, far + 6);
    Treadstream r(path);
    EXPECT_EQ(r.size(), far + 6);
    r.setPos(far - 2);
    EXPECT_EQ(take(r, 8), std::string(2, '\0') + "marker");
    EXPECT_EQ(r.position(), far + 6);
    EXPECT_EQ(take(r, 1), "");
}

// ---- TwriteStream ----

TEST_F(StreamsTest, WriterKeepsTheTailOfALargeWriteWaiting) {
    const std::string bytes = pattern(25000000, 7);
    const std::string path = home->path() + "w/out.bin";
    ::mkdir((home->path() + "w").c_str(), 0755);
    TwriteStream w(path);
    w.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The position counts the bytes still waiting in memory as well as those already in the file.
    EXPECT_EQ(w.position(), 25000000);
    // Two full buffers are in the file, 5,000,000 bytes wait. The file is written under a
    // temporary name beside the target, which appears only when complete.
    EXPECT_FALSE(plat::pathExists(path));
    const std::vector<std::string> names = entries(home->path() + "w");
    ASSERT_EQ(names.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((home->path() + "w/" + names[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 20000000);
    ASSERT_TRUE(w.close()) << w.error();
    EXPECT_FALSE(w.failed());
    EXPECT_EQ(read(path), bytes);
    EXPECT_EQ(entries(home->path() + "w"), std::vector<std::string>{"out.bin"});
}

TEST_F(StreamsTest, WriterRewritesAHeaderAfterTheBody) {
    const std::string path = home->path() + "doc.bin";
    {
        TwriteStream w(path);
        w.write("HHHHbody-body-body", 18);
        w.setPos(0); // commits first
        w.write("ABCD", 4);
        EXPECT_EQ(w.position(), 4);
        // Without this jump the last byte would go to offset 4, over the first letter of the body.
        w.setPos(18);
        w.write("!", 1);
    } // freeing the writer completes the file
    EXPECT_EQ(read(path), "ABCDbody-body-body!");
}

TEST_F(StreamsTest, WriterReplacesTheFileALinkNamesAndTakesTheLongestName) {
    const std::string real = file("real.bin", "old");
    const std::string link = home->path() + "link.bin";
    ASSERT_EQ(::symlink("real.bin", link.c_str()), 0);
    // 251 letters and the 4 of the ending make 255 bytes, the usual limit for one name. A
    // temporary name made by lengthening the target's name would not fit.
    const std::string longName = home->path() + std::string(251, 'n') + ".bin";
    struct Row {
        const char* name;
        std::string opened;
        std::string file;
    };
    const Row rows[] = {
        {.name = "through a link", .opened = link, .file = real},
        {.name = "a name of 255 bytes", .opened = longName, .file = longName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwriteStream w(row.opened);
        w.write("new", 3);
        ASSERT_TRUE(w.close()) << w.error();
        EXPECT_EQ(read(row.file), "new");
    }
    struct stat st {};
    // lstat looks at the link itself. It must still be a link, so the new contents went into the
    // file it names.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // rfind with start 0 can match only at the beginning, so this tests for a prefix.
    for (const std::string& n : entries(home->path()))
        EXPECT_NE(n.rfind(".qv-", 0), 0u) << "temporary file left: " << n;
}

TEST_F(StreamsTest, WriterFailuresAreStickyAndLeaveTheOldFile) {
    struct Row {
        const char* name;
        std::string target;
        void (*act)(TwriteStream&);
        std::string after; // the target's contents afterwards
    } rows[] = {
        {"missing folder", home->path() + "nowhere/x.bin", [](TwriteStream& w) { w.write("a", 1); },
         "<missing>"},
        {"negative seek", file("seek.bin", "old contents"),
         [](TwriteStream& w) {
             w.write("new", 3);
             w.setPos(-1);
             w.write("more", 4);
         },
         "old contents"},
        // The first close completed the file; the late write is a failure all the same.
        {"write after close", file("late.bin", "old contents"),
         [](TwriteStream& w) {
             w.write("new", 3);
             EXPECT_TRUE(w.close());
             w.write("more", 4);
         },
         "new"},
    };
    for (const Row& r : rows) {
        {
            // The inner block frees the writer before the target is read. Freeing normally
            // completes a file, so this also shows that a failed writer leaves the target alone.
            // The extra write and close check that later calls do not clear the failure.
            TwriteStream w(r.target);
            r.act(w);
            EXPECT_TRUE(w.failed()) << r.name;
            EXPECT_FALSE(w.error().empty()) << r.name;
            w.write("even more", 9);
            EXPECT_FALSE(w.close()) << r.name;
        }
        EXPECT_EQ(read(r.target), r.after) << r.name;
    }
    for (const std::string& n : entries(home->path()))
        EXPECT_NE(n.rfind(".qv-", 0), 0u) << "temporary file left: " << n;

    const std::string ro = file("ro.bin", "keep");
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    TwriteStream w(ro);
    // Replacing a file by renaming needs write permission on the folder, not on the file itself.
    // The writer must therefore refuse a read-only target on its own, and it does so on opening,
    // before any write.
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.position(), -1);
    w.write("x", 1);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(read(ro), "keep");
}

TEST_F(StreamsTest, WriterFailingToWriteReportsItAndKeepsTheOldFile) {
    const std::string path = file("limited.bin", "previous");
    // The file size limit makes the operating system refuse the first buffer.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error code that the writer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved value can be put back without special rights.
    // The 12,000,000 bytes written below exceed one buffer of 10,000,000, which forces a write to
    // the file.
    small.rlim_cur = 1000000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool closed = true;
    std::string error;
    {
        TwriteStream w(path);
        const std::string bytes = pattern(12000000);
        w.write(bytes.data(), static_cast<int64_t>(bytes.size()));
        // The results are kept and checked only after the limit is restored, because it holds for
        // the whole process and would hit the tests that follow.
        closed = w.close();
        error = w.error();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(closed);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(read(path), "previous");
    for (const std::string& n : entries(home->path()))
        EXPECT_NE(n.rfind(".qv-", 0), 0u) << "temporary file left: " << n;
}

// ---- TPtrStream ----

TEST_F(StreamsTest, PtrStreamReadsBorrowedMemory) {
    const std::string blob = "0123456789";
    TPtrStream s;
    s.setPosition(3);
    s.SetPointer(blob.data(), 10);
    EXPECT_EQ(s.position(), 3); // unchanged by SetPointer
    EXPECT_EQ(s.size(), 10);
    // The same address shows that the stream reads the caller's bytes and holds no copy, so blob
    // must outlive its use.
    EXPECT_EQ(s.memory(), blob.data());
    char buf[16] = {};
    // The form with an offset ignores the current position, then leaves it behind the bytes read:
    // 6 plus 4 gives 10, just within the size.
    s.read(buf, 4, 6);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(s.position(), 10);
    struct Row {
        const char* name;
        int64_t count, offset;
    } bad[] = {{"one past the end", 5, 6}, {"offset past the end", 1, 11}, {"negative", 1, -1}};
    // With an offset the read is all or nothing: 5 bytes at 6 would need 11, so it throws. The
    // range is checked before copying, which is why the output keeps its dashes.
    for (const Row& r : bad) {
        std::string out(16, '-');
        EXPECT_THROW(s.read(out.data(), r.count, r.offset), EReadError) << r.name;
        EXPECT_EQ(out, std::string(16, '-')) << r.name;
    }
    s.setPosition(8);
    // Without an offset a short read is allowed: 2 bytes are left at position 8, and after them
    // the answer is 0, not an exception.
    EXPECT_EQ(s.read(buf, 5), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(s.read(buf, 5), 0);
}

} // namespace
} // namespace qv::test::Streams_test
