/*
 * Feeds broken copies of a small drawing file to the drawing readers and checks that they end with
 * results in proportion to the file. The tests share one path: seedFile writes a sound drawing and
 * returns its bytes, a test cuts or alters a copy and puts it on disk, and readAll opens that file
 * with each reader in turn, giving back an empty text when the limits held. A last test leaves
 * damage aside and compares the time to open a file with that for one of four times the records.
 */
#include "DraFixture.h"
#include "ObjectsFixture.h"

#include "foundation/TQVini.h"
#include "objects/TdraRecords.h"
#include "objects/TfastDra.h"
#include "objects/TreadDra2.h"
#include "objects/TreadDraIni.h"
#include "objects/TveryFastDra.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "support/TimeRatio.h"
#include "symbols/TcustomSymbols.h"

#include <random>

namespace qv::test::DamagedDra_test {
namespace {

// Without a message loop: readers then keep no timers, which thousands of files would pile up.
class DamagedDra : public ObjectsFixture {
protected:
    void SetUp() override {
        // The base makes the home folder and the services object first; TearDown undoes the two
        // steps in reverse, so the symbols go before the services do.
        ObjectsFixture::SetUp();
        r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    }
    void TearDown() override {
        r_Dra::setCustomSymbols(nullptr);
        ObjectsFixture::TearDown();
    }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    // A small drawing with every kind of object and record.
    Bytes seedFile() {
        // The content matters for the damage tests: a caption with a line break, style pairs, a
        // polygon of two rings and a line of two parts give the file variable-length pieces whose
        // counts can be broken.
        TgobArray g;
        g.addColumn("name", "", 1);
        Tgob* p = g.addPoint(10, 20);
        p->fcaption = "point";
        p->microstyle = {{8113, 1000001}, {1, 2}};
        p->notes = "n";
        p->category = "c";
        p->setRawValue(0, "v1");
        g.add(obLine, Txyvalues{{0, 0}, {5, 5}, {9, 1}})->fcaption = "line\r\nx";
        g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}},
                                       {{2, 2}, {3, 3}, {4, 2}, {2, 2}}});
        g.add(obMultiline, TpolyXyValues{{{1, 1}, {2, 2}}, {{5, 5}, {6, 6}}});
        g.add(obText, Txyvalues{{3, 3}})->fcaption = "text";
        TwriteDra w;
        EXPECT_TRUE(w.write(g, path("seed.dra")));
        return fileBytes(path("seed.dra"));
    }

    // Every reader on the file; returns a text naming what went wrong, empty when all held.
    std::string readAll(const std::string& file, int64_t size) {
        // Complaints pile up in one text, so a single comparison with "" covers the readers and a
        // failure names what broke. Each reader lives in its own block and is gone before the next
        // one opens the same file.
        std::string what;
        {
            TreadDra2 r;
            r.logging = false; // the program's log is rewritten whole on every line
            r.Open(file);
            // A record takes at least its 24-byte header, so a 240-byte file can back 10 index
            // entries at most; more would mean that a damaged length was believed.
            if (static_cast<int64_t>(r.records.a.size()) * 24 > size)
                what += " index larger than the file;";
            for (int32_t i = 0; i < r.getcnt(); ++i) {
                const Tgob* o = r.getOb(i);
                std::size_t vertices = 0;
                if (o)
                    for (const Txyvalues& part : o->xy)
                        vertices += part.size();
                // Allows one vertex per 13 bytes of file and 64 on top, so that tiny files pass.
                // With 200 bytes the limit is 1032: 79 vertices (1027) pass, 80 (1040) do not.
                if (static_cast<int64_t>(vertices) * 13 > size + 13 * 64)
                    what += " more vertices than the file holds;";
                if (o && static_cast<int64_t>(o->fcaption.size() + o->fid.size()) > 3 * size)
                    what += " text larger than the file;";
            }
            r.g->setChanged(false); // nothing to write back
            TgobArray copy;
            TreadDra2 reader;
            reader.logging = false;
            reader.Read(copy, file);
        }
        {
            TfastDra f;
            f.Open(file);
            // The scan has to start from the first object, and the number it yields must agree
            // with the count the reader itself reports, damaged file or not.
            f.returnToStart();
            Tgob o;
            int32_t n = 0;
            while (f.getNext(o))
                ++n;
            if (n != static_cast<int32_t>(f.fObCount()))
                what += " fast scan lost objects;";
            // Rewound again because the first loop ran to the end. This pass asks for the box from
            // 0,0 to 5,5; what it finds is not compared, it just has to finish.
            f.returnToStart();
            while (f.getNext(o, 0, 0, 5, 5)) {
            }
        }
        {
            TveryFastDra v(file);
            v.logging = false;
            int32_t n = 0;
            // A damaged length could make the reader step in place for good. The loop gives up
            // after size / 24 + 1 steps, so 240 bytes allow 11 objects and the twelfth returns at
            // once.
            while (v.getnext())
                if (++n > size / 24 + 1)
                    return what + " geometry reader does not end;";
        }
        {
            // No result is compared here: the check is that reading the file comes back at all.
            TreadDraIni ini;
            ini.logging = false;
            ini.setname(file);
        }
        return what;
    }
};

TEST_F(DamagedDra, EveryTruncationOpensWithWhatIsThere) {
    const Bytes seed = seedFile();
    ASSERT_GT(seed.size(), 200u);
    const std::string file = path("cut.dra");
    for (std::size_t n = 0; n < seed.size(); ++n) {
        // Holds the first n bytes, from an empty file at n = 0 to one that lacks just its last
        // byte.
        putBytes(file, Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n)));
        SCOPED_TRACE("cut at " + std::to_string(n));
        EXPECT_EQ(readAll(file, static_cast<int64_t>(n)), "");
        // A file of this format cut anywhere is damaged, and is never written back.
        if (n >= 48) {
            {
                // The block ends the reader's life before the size is compared. Marking the
                // collection as changed gives the reader a reason to write as it closes, and the
                // file must still be n bytes long afterwards.
                TreadDra2 r;
                r.logging = false;
                EXPECT_TRUE(r.Open(file));
                EXPECT_TRUE(r.damaged());
                r.g->setChanged(true);
            }
            EXPECT_EQ(fileBytes(file).size(), n);
        }
    }
}

TEST_F(DamagedDra, SeededBitFlipsNeitherCrashNorHangNorGrowMemory) {
    const Bytes seed = seedFile();
    const std::string file = path("flipped.dra");
    // A fixed seed gives the same sequence on each run, so the number in the trace is enough to
    // find a failing file again.
    std::mt19937 rng(2026);
    std::uniform_int_distribution<std::size_t> byte(0, seed.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    std::uniform_int_distribution<int> flips(1, 3);
    for (int k = 0; k < 3000; ++k) {
        Bytes b = seed;
        // One to three flips per file, each on a fresh copy of the seed, so damage does not add up
        // from one round to the next.
        for (int f = flips(rng); f > 0; --f)
            b[byte(rng)] ^= static_cast<uint8_t>(1 << bit(rng));
        putBytes(file, b);
        SCOPED_TRACE("flip " + std::to_string(k));
        // ASSERT rather than EXPECT: the first bad file ends the test instead of being followed by
        // up to 2999 more reports.
        ASSERT_EQ(readAll(file, static_cast<int64_t>(b.size())), "");
    }
}

TEST_F(DamagedDra, HostileCountsAndLengthsStayInsideTheRecord) {
    const Bytes seed = seedFile();
    // A record keeps its length as four bytes at offset 2, and the first object's record starts at
    // 48. Adding that length gives the start of the record behind it, which the id and tag cases
    // aim at.
    const int32_t objectLen = i32At(seed, 48 + 2);
    const std::size_t attr = 48 + static_cast<std::size_t>(objectLen);
    struct Case {
        const char* name;
        std::size_t at;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"record length zero", 48 + 2, 0},
        {"record length below a header", 48 + 2, 23},
        {"record length past the end", 48 + 2, 0x7FFFFFFF},
        {"negative record length", 48 + 2, -100},
        {"first-vertex offset past the record", 48 + 22, 0xFFFF},
        {"id length past the record (UTF-16 count)", attr + 24 + 124, 0x7FFFFFFF},
        {"negative UTF-16 count", attr + 24 + 124, -5},
        {"tag 58 count", attr + 24 + 124, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = seed;
        // This case needs two writes: the tag, which sits four bytes before the count, and the
        // count itself. The value 0 in its table row is not used.
        if (std::string(c.name) == "tag 58 count") {
            // The tag 51 becomes a tag 58 whose pair count reaches far past the record.
            dra::putI32(b.data() + c.at - 4, 58);
            dra::putI32(b.data() + c.at, 0x10000000);
        } else if (c.at == 48 + 22) {
            // The field is two bytes wide. Writing four with putI32 would also overwrite the two
            // bytes after it and so test a different kind of damage.
            b[c.at] = 0xFF;
            b[c.at + 1] = 0xFF;
        } else {
            dra::putI32(b.data() + c.at, c.value);
        }
        putBytes(path("h.dra"), b);
        EXPECT_EQ(readAll(path("h.dra"), static_cast<int64_t>(b.size())), "");
    }
}

// Indexing grows its tables geometrically: four times the records cost about four times the
// time, never sixteen.
TEST_F(DamagedDra, IndexingTimeGrowsLinearlyWithTheRecords) {
    // Builds a file of one 24-byte opening record and then bare 24-byte records with no content,
    // so that opening it is nearly pure indexing. For 50000 records that makes 24 + 1200000 bytes.
    const auto fileOf = [&](int32_t records) {
        Bytes b(24, 0);
        b[0] = 0xF0;
        b[1] = 8;
        dra::putI32(b.data() + 2, 24);
        Bytes rec(24, 0);
        rec[0] = 0xF0;
        rec[1] = 99;
        dra::putI32(rec.data() + 2, 24);
        for (int32_t k = 0; k < records; ++k)
            b.insert(b.end(), rec.begin(), rec.end());
        const std::string name = path("many" + std::to_string(records) + ".dra");
        putBytes(name, b);
        return name;
    };
    const auto openOf = [](const std::string& name, int32_t records) {
        return [name, records] {
            TreadDra2 r;
            EXPECT_TRUE(r.Open(name));
            EXPECT_EQ(r.fcount(), static_cast<uint32_t>(records));
        };
    };
    // Four times the records should take about 4 times as long, and 16 times if the growth were
    // quadratic; 8 lies between, with room for noise. The files are written while the arguments
    // are evaluated, before the timed calls run.
    expectTimeRatioBelow(openOf(fileOf(50000), 50000), openOf(fileOf(200000), 200000), 8.0);
}

} // namespace
} // namespace qv::test::DamagedDra_test
