/*
 * Exercises the services object `os` in a home folder made for the test: its folders, settings and
 * word lists, temporary and automatic names, percent scaling, freeing of objects, font sizes, file
 * name shortening, cursor pictures and font installation. Besides return values, the tests look at
 * the files on disk and at what was collected in `reports` and `logLines`, so a failure that is
 * only reported can be checked too. The settings list belongs to the configuration folder:
 * `setconfig` loads it and `r_base::finalization` saves it while destroying the object, so `os`
 * needs a new `Tos` before it is used again.
 */
#include "FoundationFixture.h"

#include "foundation/ToolCursors.h"
#include "foundation/Tutil.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "support/AsUser.h"

#include <sys/stat.h>

namespace qv::test {
namespace {

// The services object as it starts: its configuration folder is the program's until the main
// block sets it.
class TosTest : public FoundationFixture {
protected:
    // GoogleTest builds the fixture object before it calls SetUp, so the flag is already false by
    // then.
    TosTest() { ownConfig = false; }
};

TEST_F(TosTest, ConstructorSetsFoldersAndSingletons) {
    const plat::Folders& f = plat::folders();
    EXPECT_EQ(os->fbasedir, f.programDir);
    EXPECT_EQ(os->fconfig, os->fbasedir); // until the main block sets the configuration folder
    EXPECT_EQ(os->ftempdir, os->fbasedir);
    EXPECT_EQ(os->fappdir, f.localData);
    EXPECT_EQ(os->CommonAppDir, os->fappdir);
    EXPECT_EQ(os->epsgDir, os->fappdir + "epsg/");
    EXPECT_EQ(os->documents, home->path() + "Documents/");
    EXPECT_TRUE(plat::isDirectory(os->fappdir));
    EXPECT_EQ(os->fapp, "qv_foundation_tests");
    EXPECT_LT(os->sessionID, 9999999u);
    EXPECT_NE(util, nullptr);
    EXPECT_TRUE(os->useOEM);
    // Red sits in the lowest byte: 0xE6 is 230, 0xEE is 238 and 0xF9 is 249.
    EXPECT_EQ(dlgColour, 0xF9EEE6); // red 230, green 238, blue 249
    EXPECT_EQ(appTitle, "Quorvane");
    EXPECT_GE(wm_quorvane, 0xC000u);
    // 96 pixels to an inch of 25.4 mm, about 3.78 pixels per millimetre.
    EXPECT_DOUBLE_EQ(os->fRawPpmm, 96 / 25.4);
}

// The parent is the base folder without its last part, so "/opt/qv/bin" gives "/opt/qv/", and the
// root is its own parent. The add-ons folder hangs below the parent, not below the base folder.
TEST_F(TosTest, BaseDirGivesParentAddOnsAndResources) {
    struct Row {
        std::string dir, parent, addon;
    } rows[] = {{"/", "/", "/add-ons/"},
                {"/opt/qv/bin", "/opt/qv/", "/opt/qv/add-ons/"},
                {"/opt/", "/", "/add-ons/"}};
    for (const Row& r : rows) {
        os->setBaseDir(r.dir);
        EXPECT_EQ(os->parentdir, r.parent) << r.dir;
        EXPECT_EQ(os->addonDir, r.addon) << r.dir;
        // With no "resources" folder below the base folder, the base folder itself serves.
        EXPECT_EQ(os->resourcedir, os->fbasedir);
    }
    // Writing the file also creates prog/resources, and the next setBaseDir then prefers that
    // folder.
    home->writeFile("prog/resources/x.ttf", "");
    os->setBaseDir(home->path() + "prog");
    EXPECT_EQ(os->resourcedir, home->path() + "prog/resources/");
}

TEST_F(TosTest, SetconfigLoadsSettingsListAndClearsLogFiles) {
    const std::string cfg = plat::folders().config;
    home->writeFile(".config/quorvane/" + os->fapp + ".settings", "b=2\na=1\n");
    home->writeFile(".config/quorvane/log.txt", "old log");
    os->setconfig(cfg.substr(0, cfg.size() - 1)); // the trailing "/" is added
    EXPECT_EQ(os->fconfig, cfg);
    EXPECT_EQ(os->fsettings->count(), 2);
    EXPECT_FALSE(plat::pathExists(cfg + "log.txt"));
    // The same folder again changes nothing: the list is not reloaded.
    os->fsettings->add("c=3");
    os->setconfig(cfg);
    // The file on disk still has two lines, so a count of 3 shows that the line added in memory
    // survived the second call.
    EXPECT_EQ(os->fsettings->count(), 3);
}

TEST_F(TosTest, DestructorSavesTheSettingsListSortedUnlessDiscarded) {
    const std::string cfg = plat::folders().config;
    os->setconfig(cfg);
    os->fsettings->add("zeta=1");
    os->fsettings->add("alpha=2");
    const std::string file = cfg + os->fapp + ".settings";
    r_base::finalization();
    // The lines were added as zeta, alpha; the saved order shows that the sorting happens at the
    // latest on saving.
    EXPECT_EQ(plat::readWholeFile(file), "alpha=2\nzeta=1\n");
    EXPECT_EQ(util, nullptr);

    os = new Tos();
    os->setconfig(cfg);
    os->fsettings->add("new=3");
    os->discardchanges = true;
    r_base::finalization();
    // The file keeps the two lines of the first save: with discardchanges set, "new=3" is dropped
    // together with the object.
    EXPECT_EQ(plat::readWholeFile(file), "alpha=2\nzeta=1\n");
    os = new Tos();
}

// A list that exists but cannot be read must not be treated as an empty one, because saving it
// later would wipe out the user's file. The test therefore checks the flags, the reports and
// finally the untouched contents.
TEST_F(TosTest, UnreadableSettingsListAndWordListAreReportedAndKept) {
    // Root reads every file, so the case only shows for an ordinary user.
    const std::string cfg = plat::folders().config;
    const std::string list =
        home->writeFile(".config/quorvane/" + os->fapp + ".settings", "a=1\nb=2\n");
    const std::string words = home->writeFile("words.QVlingua", "general.Map=\"Karte\"\n");
    test::giveTreeToUnprivileged(home->path());
    // Mode 0200 lets the owner write but not read. A mistaken save would thus succeed and show up
    // in the contents compared at the end.
    ASSERT_EQ(::chmod(list.c_str(), 0200), 0);
    ASSERT_EQ(::chmod(words.c_str(), 0200), 0);
    // The body tells its outcome by returning a text, which names the first check that failed; an
    // empty text means that all of them passed.
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        const auto reported = [&](const std::string& path) {
            for (const std::string& r : reports)
                if (r.find(path) != std::string::npos)
                    return true;
            return false;
        };
        os->setconfig(cfg);
        if (!os->fsettingsUnreadable || !reported(list))
            return "the unreadable settings list was taken as missing";
        os->fsettings->add("new=3");
        os->setLanguage(words);
        if (!os->flinguaUnreadable || !reported(words))
            return "the unreadable word list was taken as missing";
        if (os->flinguafile != words)
            return "the word list lost its file name";
        (void)os->wd("general", "Map");
        // The settings list holds "new=3" by now, so saving it here would replace the two lines on
        // disk.
        r_base::finalization(); // the services object saves its lists here
        return {};
    });
    EXPECT_EQ(failure, "");
    // Reading must be allowed again before the contents can be compared.
    ASSERT_EQ(::chmod(list.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(words.c_str(), 0600), 0);
    EXPECT_EQ(plat::readWholeFile(list), "a=1\nb=2\n");
    EXPECT_EQ(plat::readWholeFile(words), "general.Map=\"Karte\"\n");
}

TEST_F(TosTest, SetTempDirMovesTheOwnerNoteAndLeavesSiblingsAlone) {
    const std::string first = home->path() + "inst1"; // given without a trailing "/"
    const std::string second = home->path() + "inst2/";
    // The first folder is given without a "/", so gluing "log.txt" straight onto it would yield
    // this very path. The last check shows that neither writing nor removing the note touches the
    // neighbour.
    const std::string sibling = home->writeFile("inst1log.txt", "someone else's file");
    os->setTempDir(first);
    EXPECT_EQ(os->ftempdir, first);
    EXPECT_EQ(plat::readWholeFile(first + "/log.txt"), plat::folders().programFile + "\n");
    os->setTempDir(second);
    // The note names the program that uses the folder, so it must not stay behind once the program
    // has moved on.
    EXPECT_FALSE(plat::pathExists(first + "/log.txt"));
    EXPECT_EQ(plat::readWholeFile(second + "log.txt"), plat::folders().programFile + "\n");
    EXPECT_EQ(plat::readWholeFile(sibling), "someone else's file");
}

TEST_F(TosTest, TemporaryNamesAreReservedInAPrivateFolder) {
    const std::string dir = os->getTempDir();
    EXPECT_EQ(dir, plat::folders().tempRoot + os->fapp + "/");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A fixed session number makes the names predictable: they are built as session, "-", counter
    // and extension. With 1 and 2 taken by the files below, the first free counter is 3.
    os->sessionID = 4711;
    home->writeFile("tmp/" + os->fapp + "/4711-1.tmp", "");
    home->writeFile("tmp/" + os->fapp + "/4711-2.tmp", "");
    const std::string a = os->tempfilename();
    EXPECT_EQ(a, dir + "4711-3.tmp");
    EXPECT_TRUE(plat::isRegularFile(a)); // reserved, so the next caller gets another name
    EXPECT_EQ(os->tempfilename(), dir + "4711-4.tmp");
    // The counter runs separately for each extension: no 4711-1.png exists yet, although the .tmp
    // names have reached 4.
    EXPECT_EQ(os->tempfilename("png"), dir + "4711-1.png");
    os->clearTempDir();
    EXPECT_FALSE(plat::pathExists(a));
    // Clearing empties the folder but keeps it, ready for the next name.
    EXPECT_TRUE(plat::isDirectory(dir));
}

// The first number whose file is not there yet is taken, so map-1.png on disk leads to map-2.png.
// An empty base name drops the dash as well, and the extension falls back to "tmp", which gives
// "1.tmp".
TEST_F(TosTest, AutoFileNamesCountFromOne) {
    const std::string dir = home->path() + "auto/";
    EXPECT_EQ(os->autofilename(dir, "map", "png"), dir + "map-1.png");
    home->writeFile("auto/map-1.png", "");
    EXPECT_EQ(os->autofilename(dir, "map", "png"), dir + "map-2.png");
    EXPECT_EQ(os->autofilename(dir, ""), dir + "1.tmp");
}

// The first call lays everything out below the Documents folder. The second moves it to the local
// data folder, where the program's folder sits below the user's name while "common data" stays
// outside it.
TEST_F(TosTest, InitDirectoriesLaysOutAWorkingFolder) {
    os->initDirectories("Mapper", true, true);
    const std::string docs = home->path() + "Documents/";
    EXPECT_EQ(os->fconfig, docs + "Quorvane/Mapper/");
    EXPECT_EQ(os->fappdir, os->fconfig);
    EXPECT_EQ(os->commonDataDir, docs + "Quorvane/common data/");
    EXPECT_EQ(os->epsgDir, docs + "Quorvane/common data/epsg/");
    EXPECT_TRUE(plat::isDirectory(os->fconfig + "log/archive/"));

    os->initDirectories("Mapper", false);
    EXPECT_EQ(os->fconfig, plat::folders().localData + os->WindowsUserName + "/Mapper/");
    EXPECT_EQ(os->commonDataDir, plat::folders().localData + "common data/");
}

// The smallest object that carries a percentage; doPercent rewrites its value.
struct Progress : TqvObject {
    QV_CLASS_NAMES(Progress, "test")
};

// Remembers who sent each event, so a test can tell which object was passed on.
struct Listener : TObject {
    std::vector<TObject*> senders;
    void on(TObject* s) { senders.push_back(s); }
};

// The expected value is min + (max - min) * percent / 100, with an exact half going to the even
// neighbour: 0..5 at 50 is 2.5 and gives 2, 0..7 is 3.5 and gives 4. For 21..26, rounding the
// product first would give 21 + 2 = 23, but rounding the sum 23.5 gives 24.
TEST_F(TosTest, DoPercentMapsIntoTheRangeWithHalvesToEven) {
    Listener l;
    os->onPercent = TNotifyEvent(&l, &Listener::on);
    struct Row {
        int32_t min, max, percent, expected;
    } rows[] = {{20, 60, 50, 40},
                {0, 5, 50, 2},
                {0, 7, 50, 4},
                {0, 100, 33, 33},
                // An odd minimum: the half falls on the sum, not on the product (23.5 -> 24).
                {21, 26, 50, 24},
                {1, 6, 50, 4},
                {3, 8, 50, 6}};
    for (const Row& r : rows) {
        os->minPercent = r.min;
        os->maxPercent = r.max;
        Progress p;
        p.onPercent = TNotifyEvent(&l, &Listener::on); // keeps the object's own relay quiet
        p.fpercent = r.percent;
        l.senders.clear();
        os->doPercent(&p);
        EXPECT_EQ(p.percent(), r.expected) << r.min << ".." << r.max << " at " << r.percent;
        ASSERT_FALSE(l.senders.empty());
        EXPECT_EQ(l.senders.back(), &p);
    }
    // The range is still 3..8 from the last row, which would turn 50 into 6; suppressed, the value
    // stays as it was.
    os->supressPercent = true;
    Progress q;
    q.fpercent = 50;
    os->doPercent(&q);
    EXPECT_EQ(q.percent(), 50);
}

// Not a TObject: only a class whose destructor is declared noexcept(false) can fail to free.
struct Faulty {
    // Destructors are noexcept by default, and a throw from such a one would end the program
    // through std::terminate before unassign could catch it.
    ~Faulty() noexcept(false) { throw std::runtime_error("cannot free"); }
};

// Tells of its destruction through a flag outside itself. The destructor writes through `freed`
// unchecked, so the pointer must be set before the object is freed, and the flag must outlive it.
struct Plain : TObject {
    QV_CLASS_NAMES(Plain, "test")
    bool* freed = nullptr;
    ~Plain() override { *freed = true; }
};

TEST_F(TosTest, UnassignFreesClearsAndNeverThrows) {
    // A null pointer counts as success and leaves no trace in the log.
    Plain* nothing = nullptr;
    logLines.clear();
    EXPECT_TRUE(os->unassign(nothing));
    EXPECT_TRUE(logLines.empty());

    bool freed = false;
    auto* p = new Plain;
    p->freed = &freed;
    EXPECT_TRUE(os->unassign(p));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(freed);
    // The name of the last object freed is remembered, and a later failure logs it as "previous".
    EXPECT_EQ(lastUnassign, "Plain ");

    auto* f = new Faulty;
    // Even when freeing fails, the caller's pointer is cleared, so it cannot be used or freed a
    // second time. Only the return value, the log and the report tell of the failure.
    EXPECT_FALSE(os->unassign(f, true, "closing"));
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(
        logged("r_base.Tos.context: closing\runassign: qv::test::(anonymous namespace)::Faulty |"));
    EXPECT_TRUE(logged("previous: Plain "));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("context: closing\runassign: qv::test::(anonymous", 0), 0u);

    auto* g = new Faulty;
    EXPECT_FALSE(os->unassign(g, false));
    EXPECT_EQ(reports.size(), 1u); // no box without showerror
}

TEST_F(TosTest, UnassignWithADelayFreesAtOnceWithoutAnApplication) {
    // No message loop could ever fire the timer: the object must not be kept for ever.
    bool freed = false;
    auto* p = new Plain;
    p->freed = &freed;
    EXPECT_TRUE(os->unassign(p, 500));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(freed);
}

TEST_F(TosTest, ScreenFontSizeScalesByTheFontsFactor) {
    // The default screen: 1920 pixels over 508 mm. Arial is the registry's unit font.
    ASSERT_NE(fontman, nullptr);
    TscreenInfo2& info = *os->fscreenInfo;
    // With 1920 / 508 = 3.78 pixels per mm and the margin of 1.05 used further down, 10 mm gives
    // 39.7, hence 40, and twice the magnification gives 79.4, hence 79. A size of 0.01 mm would
    // round to 0 but is raised to 1, while 0 stays 0.
    const struct {
        double mm, magnify;
        int32_t expected;
    } rows[] = {{10, 1, 40}, {10, 2, 79}, {0.01, 1, 1}, {0, 1, 0}, {4, 1, 16}};
    for (const auto& r : rows) {
        info.magnify = r.magnify;
        EXPECT_EQ(info.fontSize("Arial", r.mm), r.expected) << r.mm << " mm x" << r.magnify;
    }
    info.magnify = 1;
    // A font whose capitals are smaller at the same size needs more pixels, and the canvas form
    // takes the canvas font.
    plat::gfx::Bitmap bm(1, 1, plat::gfx::PixelFormat::Bgr24);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas cv(&dc);
    cv.font().setName("Courier New");
    const double factor = fontman->fontfactor("Courier New");
    // If the two fonts had the same factor, the comparisons below could not show that the canvas
    // font is used.
    ASSERT_GT(factor, 1.0);
    EXPECT_EQ(info.fontSize(cv, 10), info.px(10 * factor * 1.05));
    EXPECT_GT(info.fontSize(cv, 10), info.fontSize("Arial", 10));
}

TEST_F(TosTest, ShortenedFilenameGivesUpLeadingFoldersUntilItFits) {
    plat::gfx::Bitmap bm(1, 1, plat::gfx::PixelFormat::Bgr24);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas cv(&dc);
    cv.font().setName("Arial");
    cv.font().setSize(10);
    EXPECT_EQ(Tos::shortenedFilename(cv, 1000, ""), "");
    // Each step of the shortening, widest first; a width that holds a step exactly gives it.
    const std::string steps[] = {"/home/user/maps/roads.shp",
                                 "/.../user/maps/roads.shp",
                                 "/.../maps/roads.shp",
                                 "/.../roads.shp",
                                 ".../roads.shp",
                                 "roads.shp"};
    // Each step gets exactly its own width, so the shortening must stop there: one step earlier
    // would be too wide, one later would give up a folder needlessly.
    for (const std::string& step : steps) {
        const int32_t w = cv.textWidth(step);
        EXPECT_EQ(Tos::shortenedFilename(cv, w, steps[0]), step) << w;
        EXPECT_LE(cv.textWidth(Tos::shortenedFilename(cv, w, steps[0])), w);
    }
    // The file name itself always stays, even when it is too wide; a relative path loses its
    // folders the same way.
    EXPECT_EQ(Tos::shortenedFilename(cv, 1, steps[0]), "roads.shp");
    EXPECT_EQ(Tos::shortenedFilename(cv, 1, "roads.shp"), "roads.shp");
    // A relative path has no leading "/", so its shortened form starts with the dots at once.
    EXPECT_EQ(Tos::shortenedFilename(cv, cv.textWidth(".../beta/c.txt"), "alpha/beta/c.txt"),
              ".../beta/c.txt");
    EXPECT_EQ(Tos::shortenedFilename(cv, 1, "alpha/beta/c.txt"), "c.txt");
}

TEST_F(TosTest, CursorToBitmapDrawsTheProgramsCursorOnRed) {
    const TtoolCursor& pan = toolCursorTable()[0];
    ASSERT_EQ(pan.index, 1);
    plat::gfx::Bitmap image;
    TPoint hot;
    ASSERT_TRUE(toolCursorImage(pan.resource, image, hot));
    std::unique_ptr<plat::gfx::Bitmap> bm = Tos::CursorToBitmap(pan.index);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->width(), 32);
    EXPECT_EQ(bm->height(), 32);
    EXPECT_EQ(bm->format(), plat::gfx::PixelFormat::Bgr24);
    int red = 0;
    int inked = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint32_t v = image.rawPixel(x, y);
            // The top byte is the opacity. Where it is 0 the red ground must show through, and
            // where it is 0xFF the cursor's own colour must appear; pixels in between are blended
            // and not compared.
            if (v >> 24 == 0) {
                red += bm->pixel(x, y) == 0x0000FF;
                EXPECT_EQ(bm->pixel(x, y), 0x0000FF) << x << "," << y;
            } else if (v >> 24 == 0xFF) {
                ++inked;
                // rawPixel has red above green above blue, while pixel() has red lowest, so the
                // two ends change places: 0xFF102030 becomes 0x302010.
                const int32_t rgb =
                    static_cast<int32_t>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
                EXPECT_EQ(bm->pixel(x, y), rgb) << x << "," << y;
            }
        }
    // Both kinds of pixel must have occurred, otherwise the loop would have compared little or
    // nothing.
    EXPECT_GT(red, 0);
    EXPECT_GT(inked, 0);
    // A number without a picture of the program's: plain red.
    std::unique_ptr<plat::gfx::Bitmap> none = Tos::CursorToBitmap(999);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(none->pixel(x, y), 0x0000FF);
}

TEST_F(TosTest, LoadFontInstallsAFontFileOnce) {
    // This font has to be present on the machine that runs the tests. The copy keeps the file name
    // and goes to the user's font folder.
    const std::string source = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
    const std::string target = Tos::userFontDir() + "OpenSans-Regular.ttf";
    ASSERT_EQ(target.rfind(home->path(), 0), 0u); // inside the test's home, never the user's
    EXPECT_TRUE(os->loadFont("Open Sans (TrueType)", source));
    EXPECT_EQ(plat::readWholeFile(target), plat::readWholeFile(source));
    // Installed already: nothing is done.
    EXPECT_FALSE(os->loadFont("Open Sans (TrueType)", source));

    // A missing file and a file that holds no font: nothing is left behind, and it is logged.
    EXPECT_FALSE(os->loadFont("Gone", home->path() + "gone.ttf"));
    const std::string fake = home->writeFile("fake.ttf", "not a font");
    EXPECT_FALSE(os->loadFont("Fake", fake));
    EXPECT_FALSE(plat::pathExists(Tos::userFontDir() + "fake.ttf"));
    EXPECT_TRUE(logged("loadFont Fake"));
}

} // namespace
} // namespace qv::test
