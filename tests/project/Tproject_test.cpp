/*
 * Runs a project object through its life: started from a setting, opened, saved, backed up, undone
 * and drawn, with checks on the files each step leaves on disk. A case plants its files and
 * settings first and then calls make(), because the start itself reads them. Opening and saving
 * pass through the project's layers, live objects, style set and page furniture. What the user
 * would be told collects in reports, and delayed work moves only when backend's clock is advanced.
 * The working copy in the instance folder links one project to the next.
 */
#include "ProjectFixture.h"

#include "foundation/Tos.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/AsUser.h"
#include "support/GobFields.h"
#include "view/TbackUpLive.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>

namespace qv::test {
namespace {

using Project = ProjectFixture;

// Callers append bare file names, as in config() + "default.template", so the folder has to come
// with its closing slash.
std::string config() {
    return r_project::configFolder();
}
// Holds the working files, such as current.geo, current.styles and live.dra. It ends in a slash
// too, since names are appended directly.
std::string instance() {
    return r_project::instanceFolder();
}

TEST_F(Project, StartChoiceNoneMakesANewProjectFromTheTemplate) {
    // The leftover live file has to be on disk before make(), and the check that it exists shows
    // that instance() names this same folder. Without that, finding it gone afterwards would prove
    // nothing.
    home->writeFile(".config/quorvane/instance 1/live.dra", "old");
    const std::string live = instance() + "live.dra";
    ASSERT_TRUE(exists(live));
    Tproject& p = make();
    EXPECT_FALSE(exists(live));
    const std::string templ = slurp(config() + "default.template");
    // The text searched for spans the line break, so width and height must stand next to each
    // other, in this order, with a CRLF between them.
    EXPECT_NE(templ.find("width mm=186.000000\r\nheight mm=273.000000"), std::string::npos);
    EXPECT_EQ(configparserReads(config() + "default.template"), "");
    EXPECT_TRUE(p.fname.empty());
    // Both bounds have four digits. The pin becomes part of the names of dated backups, as the
    // backup cases below check.
    EXPECT_GE(p.pin, 1000);
    EXPECT_LE(p.pin, 9998);
    // A page taken from the template does not count as content: the project is empty even though
    // its furniture already lists two sections.
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.furniture->sectionNames(), (std::vector<std::string>{"page", "furniture-1"}));
}

// Two starts in a row: the first is given a drawing and saves the project that results, the second
// is given that saved project. The setting is written before each make(), as it is read during the
// start.
TEST_F(Project, StartChoiceADrawingOrAProject) {
    const std::string dra = drawing("d/site.dra", {{1000, 2000}, {1090, 2090}});
    r_base::settings().writestring("preferences", "start project", dra);
    Tproject& p = make();
    ASSERT_EQ(p.layers->getcount(), 1);
    // The centre is 1050, not the 1045 halfway between the two points passed in. That fits objects
    // which reach beyond their points, to an extent of 1000 to 1100.
    EXPECT_DOUBLE_EQ(p.defaultx, 1050);
    EXPECT_DOUBLE_EQ(p.defaulty, 2050);
    // A drawing sets the centre of the start view but brings no scale, so the scale stays at 0.
    EXPECT_EQ(p.defaultscale, 0);
    EXPECT_FALSE(p.isEmpty());
    ASSERT_TRUE(p.saveAs(path("d/site.geo")));

    r_base::settings().writestring("preferences", "start project", path("d/site.geo"));
    Tproject& q = make();
    EXPECT_EQ(q.fname, path("d/site.geo"));
    EXPECT_EQ(q.layers->getcount(), 1);
}

TEST_F(Project, StartChoiceLastReadsTheWorkingCopy) {
    {
        // The inner block keeps p from being used after proj.reset() has destroyed the project it
        // refers to.
        Tproject& p = make();
        p.Open(writeText("w/mine.geo", "[Project]\ntitle=Mine\n\n"));
        // w/mine.geo is not saved in this case and already carries the title Mine. It is therefore
        // the live object and the style set that show the later project was read from the working
        // copy.
        p.live->fg->add(6, square(0, 0, 5))->updateBounds();
        p.title = "Mine";
        p.layers->projectStyles = std::make_unique<TmicroStyle>();
        // Counting the library itself, rather than adding 250 times, gives the same result
        // whatever number of styles a new set starts with.
        while (p.layers->projectStyles->microLibrary->getcount() < 250)
            p.layers->projectStyles->microLibrary->add(6);
        proj.reset(); // writes the working copy of the instance
    }
    ASSERT_TRUE(exists(instance() + "current.geo"));
    // The working copy records the project's own file in its filename line, which is how the name
    // can come back although the contents are read from current.geo.
    EXPECT_NE(slurp(instance() + "current.geo").find("filename=" + path("w/mine.geo")),
              std::string::npos);
    // The choice is only the word last; which project that means stands in a second setting, in
    // another section. Both have to be written before make().
    r_base::settings().writestring("preferences", "start project", "last");
    r_base::settings().writestring("settings", "last project", path("w/mine.geo"));
    Tproject& q = make();
    EXPECT_EQ(q.title, "Mine");
    EXPECT_EQ(q.fname, path("w/mine.geo"));
    EXPECT_EQ(q.originalFileName, path("w/mine.geo"));
    EXPECT_EQ(q.live->fg->getcount(), 1);
    // The working copy's own style set came back with it; another style set replaces it.
    ASSERT_NE(q.projectStyles(), nullptr);
    EXPECT_GE(q.projectStyles()->microLibrary->getcount(), 250);
    // Seeing the file here first makes its absence after the next call the work of LoadStyles.
    ASSERT_TRUE(exists(instance() + "current.styles"));
    q.LoadStyles("");
    EXPECT_FALSE(exists(instance() + "current.styles"));
}

// A filename line in a project kept in the configuration folder is believed only if the file it
// names exists. nowhere.geo is not there, so the name stays empty; there.geo is written before the
// second load, so its path becomes the name.
TEST_F(Project, AProjectInTheConfigurationFolderKeepsNoOwnName) {
    const std::string in =
        writeText(".config/quorvane/p.geo", "[Project]\nfilename=" + path("nowhere.geo") + "\n\n");
    Tproject& p = make();
    p.LoadFromFile(in);
    EXPECT_EQ(p.fname, "");
    const std::string there = writeText("there.geo", "[Project]\n\n");
    writeText(".config/quorvane/q.geo", "[Project]\nfilename=" + there + "\n\n");
    p.LoadFromFile(config() + "q.geo");
    EXPECT_EQ(p.fname, there);
}

// Each reload uses up one entry. Opening a and then b leaves a on top, so the first step back
// gives title A, the second the untitled project from the start, and the third finds nothing left.
TEST_F(Project, ReloadLastWalksBackThroughTheStack) {
    Tproject& p = make();
    const std::string a = writeText("s/a.geo", "[Project]\ntitle=A\n\n");
    const std::string b = writeText("s/b.geo", "[Project]\ntitle=B\n\n");
    p.Open(a);
    p.Open(b);
    p.reloadLast();
    EXPECT_EQ(p.title, "A");
    // Below them lies the new project's working copy the start made; then nothing.
    p.reloadLast();
    EXPECT_EQ(p.title, "");
    // Stepping back past the last entry ends in an empty project and leaves the count at 0.
    p.reloadLast();
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.projectStack.count(), 0);
}

TEST_F(Project, AClickChoiceOpensAProjectAtItsStartView) {
    Tproject& p = make();
    const std::string geo = writeText("with space/next.geo", "[Map]\nscale=2000\n\n");
    int raised = 0;
    // The event is an object paired with one of its member functions, hence the TObject base. The
    // count is reached through a pointer, so the test can read it from its own variable.
    struct Counter : plat::TObject {
        int* n = nullptr;
        void hit(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &raised;
    p.onOpenProject = {&counter, &Counter::hit};
    TclickChoice choice;
    // The path contains a blank, so it is quoted. The numbers after it are x and y; the third, the
    // scale, is left out and comes from the file's scale=2000.
    choice.pendingCommand = "\"" + geo + "\" 10 20.5";
    p.doOpenProject(&choice);
    EXPECT_EQ(p.fname, geo);
    EXPECT_EQ(p.defaultx, 10);
    EXPECT_EQ(p.defaulty, 20.5);
    EXPECT_EQ(p.defaultscale, 2000) << "a missing value takes the file's";
    EXPECT_EQ(raised, 1);
    // Without quotes the name ends at its first blank, in ".../with", and the rest is no longer
    // part of it. No such file exists, so the project is left empty rather than keeping the one
    // opened before.
    choice.pendingCommand = geo.substr(0, geo.find(' ')) + " 1 2 3";
    p.doOpenProject(&choice);
    EXPECT_TRUE(p.isEmpty()) << "a file cut at the first blank is not there";
}

TEST_F(Project, HiddenLayersLoadTheirFilesASecondLater) {
    drawing("h/a.dra", {{0, 0}, {20, 20}});
    // The drawing is found through <root>, which here comes out as h/, the folder of the project
    // file itself.
    const std::string layer =
        "[Map-layer 1]\nname=a\nhidden=yes\ndirectory=<root>\nfiles=1\nfile 1=a.dra\n"
        "file type=dra\n\n";
    const std::string v5 = writeText("h/v5.geo", "[Map]\nscale=5000\nlayers=1\n\n" + layer);
    const std::string before = slurp(v5);
    Tproject& p = make();
    p.Open(v5);
    ASSERT_EQ(p.layers->getcount(), 1);
    // The layer is in the list at once but holds no objects yet. delayedIni keeps the project's
    // settings until they are read, so it being non-null means the load is still to come.
    EXPECT_EQ(p.layers->getLayer(0)->getcount(), 0);
    EXPECT_NE(p.delayedIni, nullptr);
    // 999 ms and then 1 ms fix the delay at exactly 1000 ms: nothing is loaded just before, and
    // the layer is filled at the mark.
    backend.advance(999);
    EXPECT_NE(p.delayedIni, nullptr);
    backend.advance(1);
    EXPECT_EQ(p.delayedIni, nullptr);
    EXPECT_EQ(p.layers->getLayer(0)->getcount(), 1);
    EXPECT_EQ(slurp(v5), before) << "the kept settings object never writes";

    // An older project waits for its caller.
    std::string v4 = layer;
    // The older format names its sections [layer 1] and [map 1] instead of [Map-layer 1] and
    // [Map]. The keys of the layer are the same, so only the heading is exchanged.
    v4.replace(0, std::string("[Map-layer 1]").size(), "[layer 1]");
    writeText("h/v4.geo", "[version 4 project]\n\n[map 1]\nscale=5000\nlayers=1\n\n" + v4);
    p.Open(path("h/v4.geo"));
    ASSERT_NE(p.delayedIni, nullptr);
    // Twice the usual delay passes without a load: for this format no timer starts it, and it
    // waits for a call to doDelayed.
    backend.advance(2000);
    ASSERT_NE(p.delayedIni, nullptr);
    p.doDelayed(nullptr);
    EXPECT_EQ(p.delayedIni, nullptr);
    EXPECT_EQ(p.layers->getLayer(0)->getcount(), 1);
}

TEST_F(Project, AnEmptyNameSavesEmptyGeo) {
    Tproject& p = make();
    ASSERT_TRUE(p.saveAs(""));
    EXPECT_TRUE(exists(config() + "empty.geo"));
    EXPECT_EQ(p.originalFileName, config() + "empty.geo");
}

TEST_F(Project, ReadOnlyCountsOnlyInTheFirstSection) {
    const std::string locked =
        writeText("r/locked.geo", "[Project]\nread only=yes\n\n[Map]\nscale=1000\n\n");
    // The blank line after title=x ends the first section as far as this check goes. The read only
    // line below it still stands before [Map], yet it does not count and the save goes through.
    const std::string later =
        writeText("r/later.geo", "[Project]\ntitle=x\n\nread only=yes\n[Map]\n\n");
    const std::string before = slurp(locked);
    Tproject& p = make();
    // A refused save has to do three things: answer false, leave the file's bytes alone and tell
    // the user why.
    EXPECT_FALSE(p.saveAs(locked));
    EXPECT_EQ(slurp(locked), before);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "This file has been marked as read only and cannot be saved to.");
    EXPECT_TRUE(p.saveAs(later));
}

// Sets a file's times to `days` days ago.
void age(const std::string& file, int days) {
    // Days are taken as 86400 seconds each, and the cast makes the product a time_t before it is
    // subtracted.
    const time_t when = ::time(nullptr) - static_cast<time_t>(days) * 86400;
    // The two fields are the access time and the modification time; both get the same moment.
    struct utimbuf t {
        when, when
    };
    // A failed ASSERT leaves only the function it stands in, so the calling test would carry on
    // after it.
    ASSERT_EQ(::utime(file.c_str(), &t), 0);
}

TEST_F(Project, SavingOverItselfMakesDatedBackups) {
    Tproject& p = make();
    std::filesystem::create_directories(path("b"));
    const std::string geo = path("b/plan.geo");
    ASSERT_TRUE(p.saveAs(geo)); // the first save has nothing to back up
    const std::string dir = config() + "project backups/";
    // The folder is read afresh at each call. The names are sorted because a directory iterator
    // gives them in no particular order.
    auto backups = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    age(geo, 2); // a distinct last-write time for the name
    ASSERT_TRUE(p.saveAs(geo));
    ASSERT_EQ(backups().size(), 1U);
    const std::string first = backups()[0];
    // The name ends in the project's pin and the file's own name, as in "... 1234 plan.geo".
    EXPECT_NE(first.find(" " + std::to_string(p.pin) + " plan.geo"), std::string::npos) << first;
    // The backup's age is when it was made, not the time it kept from its source.
    EXPECT_EQ(first.size(),
              std::string("YYYY-MM-DD HH-MM-SS ").size() + std::to_string(p.pin).size() + 9);

    // Old backups go at the next backup; files not named as backups stay.
    age(dir + first, 40);
    // This file is far older than the backup aged just above, so age alone would remove it first.
    // It stays because its name lacks the form of a backup.
    home->writeFile(".config/quorvane/project backups/notes.geo", "mine");
    age(dir + "notes.geo", 400);
    ASSERT_TRUE(p.saveAs(geo));
    const auto now = backups();
    EXPECT_EQ(std::count(now.begin(), now.end(), first), 0);
    EXPECT_EQ(std::count(now.begin(), now.end(), "notes.geo"), 1);
    // The two are notes.geo and the backup just made; the one aged to 40 days is gone.
    EXPECT_EQ(now.size(), 2U);

    // The working copy is never backed up.
    const std::string current = instance() + "current.geo";
    // It is saved twice because only a save over an existing file makes a backup, and the first
    // call may be the one that creates it.
    ASSERT_TRUE(p.saveAs(current));
    ASSERT_TRUE(p.saveAs(current));
    EXPECT_EQ(backups().size(), 2U);
}

// The live objects go into the dated backups with their project file, under the same stamp,
// and leave with it after 30 days.
TEST_F(Project, DatedBackupsKeepTheLiveObjectsBesideTheProject) {
    Tproject& p = make();
    std::filesystem::create_directories(path("b"));
    const std::string geo = path("b/plan.geo");
    // One live object before the first save makes sure a plan.livelayer is written; a project with
    // an empty live layer would leave nothing beside plan.geo to back up.
    p.live->fg->add(6, square(0, 0, 5))->updateBounds();
    ASSERT_TRUE(p.saveAs(geo));
    // Both files are read before the second save, since the backup must hold what they contained
    // until then and not what replaces it.
    const std::string liveBefore = slurp(path("b/plan.livelayer"));
    const std::string geoBefore = slurp(geo);
    age(geo, 2);
    p.live->fg->add(6, square(20, 0, 5))->updateBounds();
    ASSERT_TRUE(p.saveAs(geo));
    const std::string dir = config() + "project backups/";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2U);
    // The four characters cut off are ".geo". Sorting puts .geo before .livelayer, so index 0 is
    // the project file and both names must share the stem.
    const std::string stem = names[0].substr(0, names[0].size() - 4);
    EXPECT_EQ(names[0], stem + ".geo");
    EXPECT_EQ(names[1], stem + ".livelayer");
    EXPECT_EQ(slurp(dir + names[0]), geoBefore);
    EXPECT_EQ(slurp(dir + names[1]), liveBefore);
    // The live file now holds the second square as well. If it were unchanged, the comparison
    // before this could not tell a backup of the old file from a copy of the new one.
    EXPECT_NE(slurp(path("b/plan.livelayer")), liveBefore);

    for (const std::string& n : names)
        age(dir + n, 40);
    // Three days instead of the earlier two give the file another last-write time, so the new pair
    // does not take the names of the old one.
    age(geo, 3);
    ASSERT_TRUE(p.saveAs(geo));
    std::size_t kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n != names[0] && n != names[1]) << n << " is older than 30 days";
        ++kept;
    }
    // What remains is the new pair, again a project file with its live objects.
    EXPECT_EQ(kept, 2U);
}

// A live-objects file that cannot be read is told to the user by its name and why, and stays as
// it is: a save with an empty live layer leaves it, one with live objects sets it aside first.
TEST_F(Project, AnUnreadableLiveObjectsFileIsToldAndNeverLost) {
    // Declared outside the block so that the bytes of a good file outlive the project that wrote
    // them; the cut-short case is made from them.
    std::string whole;
    {
        Tproject& p = make();
        for (int i = 0; i < 4; ++i)
            p.live->fg->add(6, square(i * 10.0, 0, 5))->updateBounds();
        std::filesystem::create_directories(path("d"));
        ASSERT_TRUE(p.saveAs(path("d/good.geo")));
        whole = slurp(path("d/good.livelayer"));
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // Each kind of bad file has its own reason: a real file cut three bytes past its middle is
    // damaged, plain text is not a drawing file, and three bytes or none at all are too short.
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2 + 3), "damaged"},
        {"text", "these are not the live objects\r\n", "not a drawing file"},
        {"a few bytes", "[li", "too short"},
        {"empty", "", "too short"},
    };
    // Advances the clock by 50 ms and then runs the waiting messages, so that a report which is
    // posted rather than shown at once has arrived before reports are counted.
    auto settle = [&] {
        backend.advance(50);
        app->processMessages();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string geo = path("d/good.geo");
        const std::string live = path("d/good.livelayer");
        // The previous round left its set-aside file here. Taking it away makes each round start
        // alike and lets the later check see only this round's bytes; removing a file that is not
        // there is no error.
        std::filesystem::remove(live + ".unread");
        home->writeFile("d/good.livelayer", c.bytes);
        reports.clear();
        Tproject& p = make();
        ASSERT_TRUE(p.Open(geo));
        settle();
        EXPECT_EQ(p.live->fg->getcount(), 0);
        // The project remembers the path of the file it could not read. The saves below depend on
        // it, and it is cleared once that file has been moved aside.
        EXPECT_EQ(p.unreadLiveFile, live);
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_NE(reports[0].find(live), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(c.why), std::string::npos) << reports[0];

        // Saved and closed with nothing drawn: the file is as it was, byte for byte.
        ASSERT_TRUE(p.saveAs(geo));
        EXPECT_EQ(slurp(live), c.bytes);
        // Saving to the working copy must not touch the live file beside good.geo either.
        ASSERT_TRUE(p.saveAs(instance() + "current.geo"));
        EXPECT_EQ(slurp(live), c.bytes);

        // Objects drawn and saved: the unread file moves aside whole, the new one reads back.
        p.live->fg->add(6, square(100, 100, 5))->updateBounds();
        // Cleared so that the single report counted below is the one about the file being set
        // aside, not the one from opening.
        reports.clear();
        ASSERT_TRUE(p.saveAs(geo));
        settle();
        EXPECT_EQ(slurp(live + ".unread"), c.bytes);
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_NE(reports[0].find(live + ".unread"), std::string::npos) << reports[0];
        EXPECT_EQ(p.unreadLiveFile, "");
        Tproject& q = make();
        ASSERT_TRUE(q.Open(geo));
        // One object comes back, the square drawn after opening; nothing from the unread file is
        // merged into the new one.
        EXPECT_EQ(q.live->fg->getcount(), 1);
        EXPECT_EQ(q.unreadLiveFile, "");
    }
}

// A save over another project whose live-objects file cannot be read (one this project never
// opened) keeps that file too; a readable one goes as before when the live layer is empty.
TEST_F(Project, ASaveOverAnotherProjectKeepsItsUnreadableLiveObjects) {
    std::filesystem::create_directories(path("o"));
    // Only the live-objects file is planted, with no other.geo beside it, and p has not opened
    // either of them. The save therefore has to look at the file on disk, as p holds no record of
    // it.
    home->writeFile("o/other.livelayer", "not a drawing at all");
    Tproject& p = make();
    ASSERT_TRUE(p.saveAs(path("o/other.geo")));
    EXPECT_EQ(slurp(path("o/other.livelayer")), "not a drawing at all");
    p.live->fg->add(6, square(0, 0, 5))->updateBounds();
    ASSERT_TRUE(p.saveAs(path("o/other.geo")));
    EXPECT_EQ(slurp(path("o/other.livelayer.unread")), "not a drawing at all");
    // The file just written is this project's own: emptied, the live layer removes it.
    p.live->fg->clear();
    ASSERT_TRUE(p.saveAs(path("o/other.geo")));
    EXPECT_FALSE(exists(path("o/other.livelayer")));
    // Emptying the live layer removes the project's own live file, while the one set aside earlier
    // is left where it is.
    EXPECT_TRUE(exists(path("o/other.livelayer.unread")));
}

TEST_F(Project, AnOlderVersionIsKeptAsideBeforeItIsOverwritten) {
    const std::string v4 = "[version 4 project]\ntitle=Four\n\n[map 1]\n\n";
    const std::string geo = writeText("o/x.geo", v4);
    Tproject& p = make();
    p.Open(geo);
    ASSERT_TRUE(p.saveAs(geo));
    // v4 is written with bare line feeds here, while the kept copy is expected with CRLF line
    // ends, so the bytes to compare are built by turning each \n into \r\n.
    std::string original;
    for (char c : v4)
        original += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(slurp(path("o/x_QV4.geo")), original);
    const std::string written = slurp(geo);
    // Saved again: the file is version 5 now and is overwritten as written.
    ASSERT_TRUE(p.saveAs(geo));
    EXPECT_FALSE(exists(path("o/x_QV4_2.geo")));
    // A second older original while x_QV4.geo is taken is kept under the next free name.
    writeText("o/x.geo", v4);
    // The older text is back on disk, and a project has to open it again before saving: the new
    // save then finds x_QV4.geo taken and goes on to x_QV4_2.geo.
    Tproject& q = make();
    q.Open(geo);
    ASSERT_TRUE(q.saveAs(geo));
    EXPECT_TRUE(exists(path("o/x_QV4_2.geo")));
    EXPECT_NE(written, "");
}

// Saved again after edits, the live objects file is what a whole save of the live layer writes,
// byte for byte; so it is when another program rewrote the file between the saves.
TEST_F(Project, ALiveLayerSavedAgainAfterEditsIsTheWholeSaveOfIt) {
    Tproject& p = make();
    for (int k = 0; k < 20; ++k)
        p.live->fg->add(6, square(10.0 * k, 5.0 * k, 4))->updateBounds();
    const std::string geo = path("again/x.geo");
    const std::string live = path("again/x.livelayer");
    std::filesystem::create_directories(path("again"));
    ASSERT_TRUE(p.saveAs(geo));
    // Writes the whole live layer to a file of its own and compares bytes. The result of a save
    // after edits is thus measured against a full write of the same objects, not against a stored
    // sample.
    const auto sameAsWhole = [&] {
        TgobArray& g = *p.live->fg;
        ASSERT_TRUE(TwriteDra().write(g, path("again/whole.dra")));
        EXPECT_EQ(slurp(live), slurp(path("again/whole.dra")));
    };
    // Three kinds of edit come together: the first object is deleted, which moves the others down
    // one place, then a corner of one is shifted, and a new one is added.
    p.live->fg->Delete(0);
    p.live->fg->getItem(7)->xy[0][2].x += 1.5;
    // The corner was changed directly in the coordinates, so the object's box has to be worked out
    // again before the save.
    p.live->fg->getItem(7)->updateBounds();
    p.live->fg->add(6, square(-50, -50, 4))->updateBounds();
    ASSERT_TRUE(p.saveAs(geo));
    sameAsWhole();
    // Stands in for the other program: the live file is replaced by one that holds a single
    // strange square. A save that wrote only the renamed object into it would keep that square and
    // lose the rest.
    TgobArray other;
    other.add(6, square(1, 1, 1))->updateBounds();
    ASSERT_TRUE(TwriteDra().write(other, live));
    p.live->fg->getItem(3)->fcaption = "renamed";
    ASSERT_TRUE(p.saveAs(geo));
    sameAsWhole();
}

TEST_F(Project, AFailedSaveSaysSoAndKeepsTheOldFiles) {
    Tproject& p = make();
    std::filesystem::create_directories(path("locked"));
    // The style set and the live object are there so that the save produces three files, and the
    // failure can be checked on each of them.
    p.layers->projectStyles = std::make_unique<TmicroStyle>();
    while (p.layers->projectStyles->microLibrary->getcount() < 250)
        p.layers->projectStyles->microLibrary->add(6);
    p.live->fg->add(6, square(0, 0, 5))->updateBounds();
    const std::string geo = path("locked/x.geo");
    ASSERT_TRUE(p.saveAs(geo));
    const std::vector<std::string> files{geo, path("locked/x.livelayer"), path("locked/x.styles")};
    std::vector<std::string> before;
    for (const auto& f : files) {
        ASSERT_TRUE(exists(f)) << f;
        before.push_back(sha256(f));
    }
    // The live objects and the title both change, so a save that got through would alter the files
    // and their sums.
    p.live->fg->add(6, square(20, 20, 5))->updateBounds();
    p.title = "changed";
    // A process running as root is not held back by permission bits, so the tree is handed over
    // and the save runs as an ordinary user.
    giveTreeToUnprivileged(home->path());
    // Mode 0555 takes away the right to create, rename or delete entries in the folder; the files
    // in it keep their own permissions.
    ASSERT_EQ(::chmod(path("locked").c_str(), 0555), 0);
    // The checks answer with a text instead of failing on the spot. An empty text means they held,
    // and it is compared once the folder can be written to again.
    const std::string result = runUnprivileged([&]() -> std::string {
        reports.clear();
        if (p.saveAs(geo))
            return "saving into a read-only folder answered true";
        if (reports.empty() || reports.back().find("could not") == std::string::npos)
            return "the user was not told";
        // The second square exists only in memory after the failure, so the layer must still count
        // as changed.
        if (!p.live->fg->changed())
            return "the live objects were marked saved";
        return {};
    });
    ::chmod(path("locked").c_str(), 0755);
    EXPECT_EQ(result, "");
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(sha256(files[i]), before[i]) << files[i];
}

TEST_F(Project, UndoAfterOpeningKeepsTheProjectsLiveObjects) {
    Tproject& p = make();
    for (int i = 0; i < 3; ++i) {
        Tgob* o = p.live->fg->add(6, square(i * 10.0, 0, 5));
        // The ids are 50, 53 and 56. With gaps and a start well above 1, any renumbering on the
        // way would show.
        o->uid = static_cast<uint32_t>(50 + 3 * i);
        o->updateBounds();
    }
    std::filesystem::create_directories(path("u"));
    ASSERT_TRUE(p.saveAs(path("u/x.geo")));

    Tproject& q = make();
    TbackUpLive store(path("u/undo.db"));
    // Without a working store there is nothing to undo, so the case is skipped before q is given a
    // pointer to it.
    if (!store.valid())
        GTEST_SKIP() << "no SQLite";
    // The store gets the live collection, and the project gets the store, before Open, so that the
    // objects as opened can be the state undo goes back to.
    store.fg = q.live->fg;
    q.bul = &store;
    q.Open(path("u/x.geo"));
    ASSERT_EQ(q.live->fg->getcount(), 3);
    const std::vector<std::string> opened = test::collectionFields(*q.live->fg);
    q.live->fg->add(6, square(100, 100, 5))->updateBounds();
    // One step is saved under this name but undo is called twice. The second call must stop at the
    // objects as opened and not empty the layer.
    store.save("new object");
    (void)store.undo();
    (void)store.undo();
    // Back to the objects as opened, ids and all: the save that follows renumbers nothing.
    EXPECT_EQ(test::collectionFields(*q.live->fg), opened);
    ASSERT_TRUE(q.saveAs(path("u/x.geo")));
    TgobArray saved;
    // The live file is read through a copy that has the .dra extension, which also leaves the
    // project's own file alone.
    ASSERT_TRUE(r_Dra::ReadDra(saved, [&] {
        std::filesystem::copy_file(path("u/x.livelayer"), path("u/check.dra"));
        return path("u/check.dra");
    }()));
    ASSERT_EQ(saved.getcount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NE(saved.getItem(i)->uid, 0u);
        EXPECT_EQ(saved.getItem(i)->uid, q.live->fg->getItem(i)->uid);
        EXPECT_EQ(saved.getItem(i)->dataid, q.live->fg->getItem(i)->dataid);
    }
    // The store is a local and goes at the end of the test while the project belongs to the
    // fixture, so the pointer has to be taken back first.
    q.bul = nullptr;
}

// The layers of the open project are drawn with the project's own style set: the styles its
// style set editor changes are the ones the map shows.
TEST_F(Project, ItsLayersAreDrawnWithTheProjectsOwnStyles) {
    Tproject& p = make();
    p.layers->projectStyles = std::make_unique<TmicroStyle>();
    TmicroLibrary& own = *p.layers->projectStyles->microLibrary;
    // add answers the index of the new item, which getItem turns into the item itself.
    TmicroLibraryItem& heath = *own.getItem(own.add(6));
    heath.name = "Heath";
    // This number is what links style and object: the field below carries the same 12 as its
    // styleNumber.
    heath.UserStyleNum = 12;
    TgobArray g;
    Tgob* field = g.add(6, TpolyXyValues{{{0, 0}, {0, 10}, {10, 10}, {0, 0}}});
    field->styleNumber = 12;
    // The style choice finds its styles through the global project, so that is pointed at p for
    // the length of the test and put back at the end.
    Tproject* const was = project;
    project = &p;
    TstyleChoice choice;
    // Addresses are compared: the choice must use the very library the project owns, since a copy
    // would not follow later edits to it.
    EXPECT_EQ(choice.getms(), &own);
    choice.prepare();
    EXPECT_EQ(choice.chooseStyle(*field), &heath);
    project = was;
}

TEST_F(Project, PageMapBoxesDrawThroughTheProject) {
    Tproject& p = make();
    drawing("m/a.dra", {{0, 0}});
    p.layers->add(path("m/a.dra"));
    makeView(40, 5, 5);
    Tpageitem item;
    TmapBox box;
    box.p = &item;
    box.pendingView = &view;
    box.pendingBox = {0, 0, 40, 40};
    box.pendingX = 5;
    box.pendingY = 5;
    box.pendingMp = 1;
    // 999 is a marker that differs from the 5 asked for in the box. Drawing needs the view at the
    // box's centre, so finding 999 again shows that it was put back and not merely left alone,
    // given that the layer was drawn.
    view.centrex = 999;
    p.furniture->drawMapBox(box);
    EXPECT_EQ(view.centrex, 999) << "the view's state is put back";
    EXPECT_GT(darkPixels(40), 0) << "the layer was drawn into the box";
}

// Objects drawn in the live layer since it was read lie outside the layer's box as it was then;
// a page's map still shows them.
TEST_F(Project, APageMapBoxDrawsLiveObjectsAddedSinceTheLayerWasRead) {
    Tproject& p = make();
    makeView(40, 5, 5);
    p.live->fg->add(6, Txyvalues{{-30, -30}, {-30, -25}, {-25, -25}, {-25, -30}, {-30, -30}})
        ->updateBounds();
    // The layer's box is fixed here around the first square alone, from -30 to -25. The second
    // square, from 2 to 8, is added without another such call and so lies outside it.
    p.live->UpdateBounds();
    p.live->fg->add(6, Txyvalues{{2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}})->updateBounds();
    Tpageitem item;
    TmapBox box;
    box.p = &item;
    box.pendingView = &view;
    box.pendingBox = {0, 0, 40, 40};
    // The map is centred on (5, 5), the middle of the second square. Skipping the layer because of
    // its outdated box would leave the picture blank.
    box.pendingX = 5;
    box.pendingY = 5;
    box.pendingMp = 1;
    p.furniture->drawMapBox(box);
    EXPECT_GT(darkPixels(40), 0) << "the live square was drawn into the box";
}

TEST_F(Project, APageMapBoxDrawsTheProjectAtItsScale) {
    Tproject& p = make();
    std::filesystem::create_directories(path("road"));
    TgobArray g;
    g.add(2, Txyvalues{{0, 0}, {1000, 0}})->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(g, path("road/road.dra")));
    p.layers->add(path("road/road.dra"));
    // A 150 x 100 mm map box at (10, 10) mm of the page, 1 : 25 000 centred on the road's middle:
    // at 10 px/mm the box is (100, 100)-(1600, 1100) and 1000 m is 40 mm, 400 pixels.
    Tfurniture& f = *p.furniture;
    f.projectView = nullptr;
    // A sheet of its own in place of the new project's page from the default template.
    f.LoadNewpage();
    // add answers an index into the sheet's items, and the sizes set below are millimetres on the
    // page.
    Tpageitem& m = *f.root->getItem(f.root->add(piMap));
    m.leftmm = 10;
    m.topmm = 10;
    m.fwidth = 150;
    m.fheight = 100;
    m.mapData->collarType = 0;
    // With both flags set the map takes its scale and centre from its own data, so the result does
    // not depend on a project view.
    m.mapData->specifyScale = true;
    m.mapData->specifyCentre = true;
    m.mapData->scale = 25000;
    m.mapData->centrex = 500;
    m.mapData->centrey = 0;
    plat::gfx::Bitmap page;
    // At 10 pixels per millimetre, 2970 pixels stand for 297 mm of the sheet.
    ASSERT_TRUE(f.saveToBitmap(page, 2970)) << f.lasterror;
    // -1 means no coloured pixel has been found yet.
    int32_t first = -1, last = -1;
    // The road runs along the middle of the box, at row (100 + 1100) / 2 = 600. A band of ten rows
    // to either side catches it whatever its line width, and the columns cover just the box.
    for (int32_t y = 590; y < 610; ++y)
        for (int32_t x = 100; x < 1600; ++x)
            if (page.pixel(x, y) != 0xFFFFFF) {
                // Rows are scanned one after another, so a later row may start further left than
                // the first hit; hence the minimum, and not simply the first pixel found.
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    ASSERT_GE(first, 0) << "the road is drawn";
    // 1000 m at 1 : 25 000 is 40 mm, or 400 pixels; one pixel either way is allowed for rounding
    // at the ends.
    EXPECT_NEAR(last - first + 1, 400, 1);
    // The middle of the box is at column (100 + 1600) / 2 = 850, and half the road's length before
    // it is 650.
    EXPECT_NEAR(first, 650, 1);
}

} // namespace
} // namespace qv::test
