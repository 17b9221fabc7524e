// The system resources: what they take at start and what they write back at close.
#include "shell/Tsystem.h"

#include "data/TpickListMan.h"
#include "foundation/FoundationFixture.h"
#include "foundation/TQVini.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "navigation/Tfkey.h"
#include "navigation/Tgaz.h"
#include "navigation/Tmacro.h"
#include "page/TtokenMan.h"
#include "project/Tproject.h"
#include "shell/Tinstances.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qv::Tsystem_test {
namespace {

// A snapshot that tells three outcomes apart. An untouched file keeps everything, one rewritten in
// place keeps its inode but gets a new time, and one replaced by a rename gets another inode.
// Bytes alone would miss a rewrite with the same content.
struct FileId {
    ino_t inode = 0;
    timespec mtime{};
    std::string bytes;
    bool operator==(const FileId& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && bytes == o.bytes;
    }
};

// A missing file is no error here: it gives inode 0, a zero time and no bytes, so two snapshots of
// a missing file compare equal. Reading in binary keeps the \r\n line ends that the tests compare.
FileId idOf(const std::string& path) {
    FileId f;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.inode = st.st_ino;
        f.mtime = st.st_mtim;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    f.bytes = s.str();
    return f;
}

class SystemTest : public test::FoundationFixture {
protected:
    void SetUp() override {
        registerGeometryServices();
        FoundationFixture::SetUp();
        config = home->path() + "config/";
        std::filesystem::create_directories(config);
        os->setconfig(config);
        program = home->path() + "program/";
        std::filesystem::create_directories(program);
        // The raw bytes are kept in the fixture so that a test can compare the copy in the config
        // folder with them exactly.
        styles = readData("styles/legacy_three_stl.styles");
        std::ofstream(program + "styles.ini", std::ios::binary) << styles;
        // The program's folders are the test's own: a styles.ini beside the test program (or in
        // its resources folder) must not stand in for the program's.
        os->fbasedir = program;
        os->resourcedir = program;
        // Both are globals that outlive a test, so they are cleared here and again in TearDown;
        // otherwise one test's command line would steer the next one's start.
        paramstring.clear();
        startUpProject.clear();
    }
    void TearDown() override {
        Tsystem::finalization();
        delete lineman;
        // The pointer is global too. Set to null, it cannot dangle into the next test.
        lineman = nullptr;
        r_colour::finalization();
        paramstring.clear();
        startUpProject.clear();
        FoundationFixture::TearDown();
    }
    // QV_TEST_DATA must be set, since a std::string cannot be built from the null pointer that
    // getenv returns without it. A file that cannot be opened yields no bytes rather than an
    // error.
    static std::string readData(const std::string& name) {
        std::ifstream in(std::string(std::getenv("QV_TEST_DATA")) + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string config;
    std::string program;
    std::string styles;
};

TEST_F(SystemTest, TheFirstStartCopiesTheStyleSetAndTheCommandLineNamesTheStartProject) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"0", ""}, {"a.geo", "a.geo"}, {"a.dra|b.geo", "a.dra|b.geo"}};
    // Each pass builds and closes a whole system. Only the first finds no styles.ini in the config
    // folder; the later ones must leave the copy as it is. The parameter "0" names no project,
    // while "a.dra|b.geo" is passed on whole, with its bar.
    for (const auto& [param, start] : cases) {
        paramstring = param;
        // Cleared on each pass, so that a value found afterwards was set by this start and not
        // left by the one before.
        startUpProject.clear();
        Tsystem s;
        EXPECT_EQ(startUpProject, start) << param;
        EXPECT_EQ(idOf(config + "styles.ini").bytes, styles);
        ASSERT_TRUE(s.ms && s.ms->microLibrary);
        EXPECT_GT(s.ms->microLibrary->getcount(), 0);
        // The global is a plain pointer to the object that s.ms owns, not to a copy, so it is good
        // only while that object lives.
        EXPECT_EQ(r_microStyle::sysMs, s.ms.get());
        ASSERT_NE(macrorec, nullptr);
        EXPECT_EQ(macrorec->command, -1);
    }
    // A style set of the user's own is never replaced by the program's.
    std::ofstream(config + "styles.ini", std::ios::binary) << "[styles]\r\n";
    { Tsystem s; }
    // What counts is that the file exists, not what it holds: even a bare section header with no
    // styles in it survives a start and a close.
    EXPECT_EQ(idOf(config + "styles.ini").bytes, "[styles]\r\n");
}

TEST_F(SystemTest, EveryCloseWritesKeysAndTerrainButUnchangedFilesStayUntouched) {
    std::ofstream(config + "settings.ini", std::ios::binary)
        << "[settings]\r\nchanged=no\r\n[terraform]\r\nshade=45\r\n";
    const std::string gaz = "[gazetteers]\r\ngazetteers=1\r\n\r\n[gazetteer:Towns]\r\n"
                            "A=1.00,2.00,10000\r\n\r\n";
    std::ofstream(config + "gazetteers.gaz", std::ios::binary) << gaz;
    { Tsystem first; }
    // Taken after one full start and close, so the style set has been copied by then and whatever
    // the first close may write is already in the snapshot. Only the second run is judged.
    const FileId gazBefore = idOf(config + "gazetteers.gaz");
    const FileId stylesBefore = idOf(config + "styles.ini");
    {
        Tsystem s;
        ASSERT_NE(fkeys, nullptr);
        EXPECT_EQ(fkeys->getkey(1), 1);
        ASSERT_NE(sysGaz, nullptr);
        EXPECT_EQ(sysGaz->count(), 1);
        fkeys->setkey(9, 1021);
        // Erasing both sections from the settings in memory means that the values read after the
        // close can only come from what the close itself writes: F9 from the key just set, and
        // shade=45 from the terrain settings held elsewhere since the start.
        r_base::settings().EraseSection("fkeys");
        r_base::settings().EraseSection("terraform");
    }
    // The whole snapshot has to match, so a rewrite with the same bytes would fail here through
    // its time or inode.
    EXPECT_EQ(idOf(config + "gazetteers.gaz"), gazBefore);
    EXPECT_EQ(idOf(config + "styles.ini"), stylesBefore);
    TQVini& ini = r_base::settings();
    EXPECT_EQ(ini.readInteger("fkeys", "F1", 0), 1);
    EXPECT_EQ(ini.readInteger("fkeys", "F9", 0), 1021);
    EXPECT_EQ(ini.readString("terraform", "shade", ""), "45");
}

TEST_F(SystemTest, ChangedGazetteersReplaceTheFileThroughANewOne) {
    std::ofstream(config + "gazetteers.gaz", std::ios::binary)
        << "[gazetteers]\r\ngazetteers=1\r\n\r\n[gazetteer:Towns]\r\nA=1.00,2.00,10000\r\n";
    const FileId before = idOf(config + "gazetteers.gaz");
    {
        Tsystem s;
        // The line is pushed into the live list, as getgaz hands out a reference. Nothing reaches
        // the disk until the system closes at the end of this block.
        sysGaz->getgaz(0).push_back("B=3.00,4.00,5000");
        sysGaz->addGazetteer("Hills", {"Ben=5.00,6.00,25000"});
    }
    // Taken after the block, because the closing of the system does the writing.
    const FileId after = idOf(config + "gazetteers.gaz");
    // A new file renamed over the old one, never the old one rewritten in place.
    EXPECT_NE(after.inode, before.inode);
    // The count in the header follows the lists, from 1 to 2. Sections keep the order in which
    // they were added, and each ends in a blank line, which the seeded file did not have.
    EXPECT_EQ(after.bytes, "[gazetteers]\r\ngazetteers=2\r\n\r\n[gazetteer:Towns]\r\n"
                           "A=1.00,2.00,10000\r\nB=3.00,4.00,5000\r\n\r\n[gazetteer:Hills]\r\n"
                           "Ben=5.00,6.00,25000\r\n\r\n");
    // Reading the result back shows that the written form is also one the loader takes.
    Tgaz back;
    back.loadfromIni("gazetteers", TQVini(config + "gazetteers.gaz"));
    EXPECT_EQ(back.count(), 2);
}

// The pick lists are read at start and written at close through a new file, only when changed.
TEST_F(SystemTest, PickListsLiveAsLongAsTheSystemResources) {
    std::ofstream(config + "pickLists.txt", std::ios::binary)
        << "[pick list:Species]\r\n0=Oak\r\n\r\n";
    const FileId before = idOf(config + "pickLists.txt");
    {
        Tsystem s;
        ASSERT_NE(pickListMan, nullptr);
        ASSERT_EQ(pickListMan->getcount(), 1);
        EXPECT_EQ(pickListMan->getname(0), "Species");
    }
    // The global goes back to null at close, so code that runs later can test it instead of using
    // a freed manager.
    EXPECT_EQ(pickListMan, nullptr);
    EXPECT_EQ(idOf(config + "pickLists.txt"), before);
    {
        Tsystem s;
        // The new item goes to the end and takes the next index, so the file gains 1=Ash after
        // 0=Oak.
        pickListMan->addItem("Species", "Ash");
    }
    const FileId after = idOf(config + "pickLists.txt");
    EXPECT_NE(after.inode, before.inode);
    EXPECT_EQ(after.bytes, "[pick list:Species]\r\n0=Oak\r\n1=Ash\r\n\r\n");
}

TEST_F(SystemTest, IsUkInTheSettingsTurnsTheUkServicesOn) {
    {
        Tsystem s;
        // Without the setting, both flags follow the operating system's region.
        EXPECT_EQ(s.ukServices, os->isUK());
        EXPECT_EQ(tokenman->ukServices, os->isUK());
    }
    // Written between two systems because the flag is taken at start. The second system finds
    // "yes" and hands it on to the token manager as well.
    r_base::settings().writestring("settings", "is uk", "yes");
    Tsystem s;
    EXPECT_TRUE(s.ukServices);
    EXPECT_TRUE(tokenman->ukServices);
}

} // namespace
} // namespace qv::Tsystem_test
