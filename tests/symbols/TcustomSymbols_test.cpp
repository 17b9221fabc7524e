// Custom symbol libraries: the shared "custom symbols.txt", [symbols] sections of settings files,
// codes, lookups, edits and writing back.
#include "SymbolTestSupport.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "support/AsUser.h"
#include "support/TimeRatio.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <set>
#include <sys/stat.h>

namespace qv::test::TcustomSymbols_test {
namespace {

// Gives each test a config folder, in which `shared` names the library file that a
// default-constructed TcustomSymbols reads. The base SetUp comes first, since `home` and `os` are
// used right after it.
class TcustomSymbolsTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        config = home->path() + "config/";
        ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
        os->setconfig(config);
    }
    [[nodiscard]] std::string shared() const { return config + "custom symbols.txt"; }
    std::string config;
};

// Splits at CR LF. Blank lines in the middle are kept as empty strings, but a final line end adds
// no entry: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(text.substr(start, p - start));
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

// Codes 5 and 999999 lie under firstCustomSymbolCode and have to be replaced, while 1500000 stays.
// `changed` is expected to be false after loading because the new codes are already in the file.
TEST_F(TcustomSymbolsTest, LowCodesInTheSharedFileAreReplacedAndTheFileRewrittenAtOnce) {
    writeFileBytes(shared(), "[symbols]\r\n5=Low;circle,0,0,9,1,2\r\n1500000=Kept\r\n\r\n"
                             "999999=Edge\r\n");
    TcustomSymbols lib;
    ASSERT_EQ(lib.getcount(), 3);
    EXPECT_FALSE(lib.changed);
    std::set<int32_t> codes;
    for (int i = 0; i < lib.getcount(); ++i) {
        const int32_t code = Tos::StrToInt(lib.names[i]);
        EXPECT_GE(code, firstCustomSymbolCode);
        EXPECT_TRUE(lib.list[i].starts_with(lib.names[i] + "="));
        // The set shows that the replacement codes differ from each other and from the kept one.
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 3u);
    EXPECT_EQ(lib.names[1], "1500000");
    EXPECT_EQ(lib.find(Tos::StrToInt(lib.names[0]))->name, "Low");
    // The blank line is no symbol.
    EXPECT_EQ(lib.list[2], lib.names[2] + "=Edge");
    // Written at once, as plain lines.
    std::vector<std::string> expected;
    for (int i = 0; i < lib.getcount(); ++i)
        expected.push_back(lib.list[i]);
    // The rewritten file is expected to hold the three symbol lines alone, without the [symbols]
    // heading it came with.
    EXPECT_EQ(lines(readFileBytes(shared())), expected);
}

TEST_F(TcustomSymbolsTest, ASharedFileOfValidCodesIsLeftAlone) {
    const std::string text = "[symbols]\r\n1000001=A\r\n2000000000=B;circle,0,0,5,1,1\r\n";
    writeFileBytes(shared(), text);
    {
        TcustomSymbols lib;
        EXPECT_EQ(lib.getcount(), 2);
        EXPECT_NE(lib.find(2000000000), nullptr);
    }
    // Compared after the library is gone, so a write by its destructor would show too.
    EXPECT_EQ(readFileBytes(shared()), text);
}

TEST_F(TcustomSymbolsTest, TheSharedFileReadAndWrittenBackIsTheSameFile) {
    // Written as closing the system style editor writes it, then read at each start and written
    // back at each exit: no symbol comes or goes, and the bytes stay.
    {
        TcustomSymbols made("");
        made.add("Arrow;circle,0.00,0.00,5.00,1:1,2.50");
        made.add("Mark;circle,0.00,0.00,9.00,1:1,2.50");
        ASSERT_TRUE(made.saveToFile(shared()));
    }
    const std::string written = readFileBytes(shared());
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        TcustomSymbols lib;
        ASSERT_EQ(lib.getcount(), 2);
        EXPECT_FALSE(lib.changed);
        EXPECT_EQ(lib.getItem(1)->name, "Mark");
        // Marks the library for writing as it goes out of scope, so each of the three rounds reads
        // what the round before wrote.
        lib.changed = true;
    }
    EXPECT_EQ(readFileBytes(shared()), written);
    {
        TcustomSymbols lib;
        ASSERT_TRUE(lib.saveToFile(shared()));
    }
    EXPECT_EQ(readFileBytes(shared()), written);

    // File lines, blank lines and the sections after the symbols are no symbols either.
    writeFileBytes(shared(), "[symbols]\r\nfilename=<root>/x.symbols\r\n1000001=A\r\n \r\n"
                             "\r\n1000002=B\r\n\r\n[other]\r\n1000003=C\r\n");
    TcustomSymbols lib;
    ASSERT_EQ(lib.getcount(), 2);
    EXPECT_EQ(lib.names[1], "1000002");
}

// Four lines give two symbols: the filename line is skipped, the second 1000001 is dropped, and 12
// is kept under a new code.
TEST_F(TcustomSymbolsTest, SettingsSectionsKeepTheFirstOfTwoEqualCodesAndSkipFileLines) {
    const std::string file = home->path() + "set.symbols";
    writeFileBytes(file, "[symbols]\r\nfilename=<root>/other.symbols\r\n1000001=First\r\n"
                         "1000001=Second\r\n12=Low\r\n");
    TcustomSymbols lib;
    lib.loadFromFile(file);
    ASSERT_EQ(lib.getcount(), 2);
    EXPECT_EQ(lib.find(1000001)->name, "First");
    EXPECT_GE(Tos::StrToInt(lib.names[1]), firstCustomSymbolCode);
    // add (sy) and append keep duplicates.
    TcustomSymbols other("");
    other.append(lib);
    other.append(lib);
    EXPECT_EQ(other.getcount(), 4);
}

TEST_F(TcustomSymbolsTest, DestroyWritesASymbolsSectionAndKeepsTheFilenameLines) {
    const std::string file = home->path() + "set.symbols";
    writeFileBytes(file, "[symbols]\r\nfilename=<root>/other.symbols\r\n1000001=A\r\n"
                         "[other]\r\nkey=value\r\n");
    {
        TcustomSymbols lib(file);
        ASSERT_EQ(lib.getcount(), 1);
        lib.add("B;circle,0.00,0.00,5.00,1:1,2.50");
        lib.FindOrAdd(1000002); // nothing after "=": dropped on writing
    }
    // Read only after the inner scope has ended, since the destructor does the writing. Three
    // lines are expected: the filename line, A, and B under a new code.
    const TQVini ini(file, true);
    const plat::TStringList* sec = ini.getSection("symbols");
    ASSERT_NE(sec, nullptr);
    ASSERT_EQ(sec->count(), 3);
    EXPECT_EQ((*sec)[0], "filename=<root>/other.symbols");
    EXPECT_EQ((*sec)[1], "1000001=A");
    EXPECT_TRUE((*sec)[2].ends_with("=B;circle,0.00,0.00,5.00,1:1,2.50"));
    EXPECT_EQ(ini.readString("other", "key", ""), "value");

    // A file of plain lines becomes a settings file with a [symbols] section.
    const std::string plain = home->path() + "plain.txt";
    writeFileBytes(plain, "1000005=P\r\n");
    {
        TcustomSymbols lib(plain);
        // Swapping an entry with itself has to leave the order alone, so P is still the first line
        // after the heading.
        lib.swap(0, 0);
        lib.add("Q");
    }
    const std::vector<std::string> after = lines(readFileBytes(plain));
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0], "[symbols]");
    EXPECT_EQ(after[1], "1000005=P");
}

// Makes the folder read-only but leaves the files writable, so the save can fail only on creating
// or replacing a file in the folder. The old bytes then have to survive and a message has to be
// shown.
TEST_F(TcustomSymbolsTest, AFailedWriteBackKeepsTheFileAndSaysSo) {
    const std::string folder = home->path() + "locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/set.symbols";
    const std::string before = "[symbols]\r\n1000001=A\r\n";
    writeFileBytes(file, before);
    writeFileBytes(folder + "/low.txt", "5=Low\r\n");
    ASSERT_EQ(::chmod((folder + "/low.txt").c_str(), 0666), 0);
    // Another user can reach the files only through folders it may search.
    ASSERT_EQ(::chmod(home->path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // Permission bits do not stop root, so the checks run as an unprivileged user. They return the
    // first failure as text, and an empty text means success.
    const std::string failure = runUnprivileged([&]() -> std::string {
        reports.clear();
        TcustomSymbols lib(file);
        lib.add("B");
        if (lib.writeBack())
            return "the write-back reported success";
        if (readFileBytes(file) != before)
            return "the file changed";
        if (reports.empty())
            return "nothing was reported";
        lib.readonly = true; // nothing more to try when it goes

        // New codes given on loading cannot be saved: the library has them, the file stays.
        const std::string low = folder + "/low.txt";
        reports.clear();
        TcustomSymbols fromText("");
        // Code 5 is replaced in memory, but the rewrite that would store the new code meets the
        // read-only folder.
        fromText.loadFromTextFile(low);
        if (fromText.getcount() != 1 || Tos::StrToInt(fromText.names[0]) < firstCustomSymbolCode)
            return "the low code was not replaced";
        if (readFileBytes(low) != "5=Low\r\n")
            return "the text file changed";
        if (reports.empty())
            return "the failed rewrite was not reported";
        return {};
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(failure, "");
}

// Follows one symbol through the library. `add` gives an index and `insert` a code, and a pointer
// from `find` has to stay good while other entries are inserted or deleted around it.
TEST_F(TcustomSymbolsTest, LookupsEditsAndCopies) {
    auto lib = TcustomSymbols::createEmpty();
    EXPECT_EQ(lib->fname, "");
    const int32_t i = lib->add(";circle,0,0,5,1,1"); // no name
    const int32_t code = Tos::StrToInt(lib->names[i]);
    TsymbolElements* sy = lib->find(code);
    ASSERT_NE(sy, nullptr);
    EXPECT_EQ(sy->name, "unnamed");
    EXPECT_EQ(lib->find(code), sy); // parsed once
    EXPECT_EQ(lib->getItem(i), sy);
    EXPECT_EQ(lib->getItem(5), nullptr);
    EXPECT_EQ(lib->indexOf(sy), i);

    // An edit reaches the line only through update.
    sy->name = "Dot";
    EXPECT_FALSE(lib->list[i].find("Dot") != std::string::npos);
    lib->update(code);
    // `update` also puts the numbers in their written form: "0,0,5,1,1" becomes
    // "0.00,0.00,5.00,1:1,1.00".
    EXPECT_EQ(lib->list[i], std::to_string(code) + "=Dot;circle,0.00,0.00,5.00,1:1,1.00");

    auto target = TcustomSymbols::createEmpty();
    // An unknown code copies nothing and gives -1; a known one gives its index in the target.
    EXPECT_EQ(target->copy(*lib, 1234), -1);
    const int32_t at = target->copy(*lib, code);
    ASSERT_EQ(at, 0);
    EXPECT_EQ(target->find(code)->code, code);
    EXPECT_TRUE(target->list[0].starts_with(std::to_string(code) + "="));
    EXPECT_EQ(target->list[0], lib->list[i]);

    const int32_t inserted = lib->insert(0, "First");
    EXPECT_EQ(lib->names[0], std::to_string(inserted));
    EXPECT_EQ(lib->indexOf(sy), 1);
    lib->Delete(0);
    EXPECT_EQ(lib->indexOf(sy), 0);

    // checkCode changes its argument in place: 17 is refused and overwritten with a usable code,
    // while 1000000, on the lower bound, passes unchanged.
    int32_t low = 17;
    EXPECT_FALSE(lib->checkCode(low));
    EXPECT_GE(low, firstCustomSymbolCode);
    int32_t kept = 1000000;
    EXPECT_TRUE(lib->checkCode(kept));
    EXPECT_EQ(kept, 1000000);

    // An empty library leaves an empty section.
    auto ini = TQVini::createEmpty();
    // The old entry is there to show that saving clears what the section held.
    ini->writestring("symbols", "1000001", "old");
    TcustomSymbols::createEmpty()->savetoIni(*ini);
    EXPECT_TRUE(ini->sectionExists("symbols"));
    EXPECT_EQ(ini->valueCount("symbols"), 0);
}

TEST_F(TcustomSymbolsTest, LoadingGrowsWithTheNumberOfLines) {
    // Every line is checked against the codes read before it: eight times the lines take about
    // eight times as long, not sixty-four.
    const auto loading = [&](int32_t n, int32_t repeats) {
        // The file is written when the lambda is made, so only the loading is timed. The codes
        // start at 1000000 and do not repeat, so none is replaced or dropped.
        std::string text = "[symbols]\r\n";
        for (int32_t i = 0; i < n; ++i)
            text += std::to_string(1000000 + i) + "=S;circle,0,0,5,1,1\r\n";
        const std::string file = home->path() + "many" + std::to_string(n) + ".symbols";
        writeFileBytes(file, text);
        return [file, n, repeats] {
            for (int32_t r = 0; r < repeats; ++r) {
                TcustomSymbols lib("");
                lib.loadFromFile(file);
                EXPECT_EQ(lib.getcount(), n);
            }
        };
    };
    // Both sides load 16 000 lines, so linear work gives a ratio near 1. Comparing each line with
    // all earlier ones would cost in the order of 8 x 2000 x 2000 = 32 million steps against 16000
    // x 16000 = 256 million, a ratio of 8, well over the bound of 3.
    qv::test::expectTimeRatioBelow(loading(2000, 8), loading(16000, 1), 3.0, 3,
                                   "8 files of 2 000 lines and one of 16 000");
}

} // namespace
} // namespace qv::test::TcustomSymbols_test
