/*
 * Checks the program log in both of its kinds: one keeps its lines in a list and saves them as
 * log.txt, the other appends each line to a named file at once and leaves a log.txt copy when
 * freed. Lines come in through a Tlog itself, through r_base::log and os->log, or through the
 * platform's sink; the last three share the global r_log::log. The tests work in the fixture's
 * home folder with a virtual clock, so stamps, which count ticks since the log was made, and whole
 * files can be compared exactly. Freeing a log writes to disk, so the order of clean-up matters.
 */
#include "FoundationFixture.h"

#include "foundation/r_base_boxes.h"
#include "foundation/r_log.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/sys/System.h"
#include "platform/sys/TStringList.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace qv::test::r_log_test {
namespace {

// Adds a virtual clock to the foundation fixture and puts back the globals that the tests change:
// the program log, the platform's clock and the logging switch.
class LogTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        // The platform gets just the address; the clock itself stays a member of the fixture.
        plat::setClock(&clock);
    }
    void TearDown() override {
        // Comes first, while the home folder and the virtual clock still exist: freeing a log
        // stamps and writes its last lines.
        r_log::finalization();
        FoundationFixture::TearDown();
        // The clock member dies with the fixture, so the platform must not keep its address.
        plat::setClock(nullptr);
        logging = true;
    }
    // A file that cannot be read gives a text no log contains, so a failed comparison shows the
    // reason.
    static std::string read(const std::string& path) {
        return plat::readWholeFile(path).value_or("<missing>");
    }
    // "2023-07-07 09-05-30": digits where digits belong, "-" and one blank between them.
    static bool stampShaped(const std::string& s) {
        const std::string shape = "dddd-dd-dd dd-dd-dd";
        // Equal lengths first, so that the loop can index both strings with the same i.
        if (s.size() != shape.size())
            return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i])
                return false;
        return true;
    }
    // Rebuilds the first line of a log from the log's own fields: user name, one blank, program
    // file, two blanks, start time.
    static std::string creationLine(const Tlog& log) {
        return log.userName + " " + plat::folders().programFile + "  " + log.startTime;
    }
    // Sets a file's modification time to `days` days ago.
    static void age(const std::string& path, int days) {
        // A day is 86400 seconds, so 11 days put the file 950400 seconds back.
        const struct timespec t = {std::time(nullptr) - days * 86400, 0};
        const struct timespec times[2] = {t, t};
        // A failed ASSERT leaves just this helper; the calling test goes on, though marked as
        // failed.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    static std::string python(const std::string& code) {
        std::string out;
        // The code stands between double quotes in a shell command, so it may use single quotes
        // but no double quotes, dollar signs or backquotes.
        if (FILE* p = ::popen(("python3 -c \"" + code + "\"").c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p))
                out += buf;
            ::pclose(p);
        }
        // print ends its output with a line feed, which the compared texts do not have.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Starts 256 ticks below 2^32.
    plat::VirtualClock clock{0xFFFFFF00u}; // wraps while the tests run
};

TEST_F(LogTest, TimestampIsLocalTimeWithDashes) {
    const std::time_t when = 1688717130; // a summer instant, where a wrong offset shows
    // Python serves as an independent reference in the same time zone, so the check does not
    // depend on where it runs.
    EXPECT_EQ(r_log::timestamp(when),
              python("import time; print(time.strftime('%Y-%m-%d %H-%M-%S', "
                     "time.localtime(1688717130)))"));
}

TEST_F(LogTest, InMemoryLogStampsLinesAndSavesWithLineFeeds) {
    const std::string dir = home->path() + "logs";
    Tlog log(dir); // the trailing "/" is added
    EXPECT_EQ(log.logdir, dir + "/");
    EXPECT_TRUE(stampShaped(log.startTime)) << log.startTime;
    EXPECT_EQ(log.userName, plat::userName());
    clock.advance(250); // across the wrap of the tick counter
    log.log("hello");
    // The counter started 256 ticks short of 2^32, so it passes 0 here and reads 994. Unsigned
    // subtraction of the start value still gives 1250, the stamp expected below.
    clock.advance(1000);
    log.log("Grüße");
    ASSERT_NE(log.list, nullptr);
    ASSERT_EQ(log.list->count(), 3);
    EXPECT_EQ((*log.list)[0], creationLine(log)); // the creation line has no stamp
    EXPECT_EQ((*log.list)[1], "250 hello");
    EXPECT_EQ((*log.list)[2], "1250 Grüße");
    EXPECT_FALSE(plat::pathExists(dir + "/log.txt")); // saved only when asked
    log.save();
    // UTF-8 (not an 8-bit code page), a line feed after every line.
    EXPECT_EQ(read(dir + "/log.txt"), creationLine(log) + "\n250 hello\n1250 Grüße\n");
}

TEST_F(LogTest, SaveEachTimeAndUserCopy) {
    const std::string dir = home->path() + "cfg/";
    Tlog log(dir);
    log.saveEachTime = true;
    log.setUserDir(dir + "archive");
    // The user folder gets its trailing "/" just as logdir does.
    EXPECT_EQ(log.fuserDir, dir + "archive/");
    log.log("one");
    const std::string expected = creationLine(log) + "\n0 one\n";
    EXPECT_EQ(read(dir + "log.txt"), expected);
    // The user copy is named after the user and the start time, so runs started at different times
    // keep separate files, while log.txt has a fixed name.
    EXPECT_EQ(read(dir + "archive/" + log.userName + " " + log.startTime + ".txt"), expected);

    // Each later line is added to the end of the same files, not written out with all the
    // lines before it; a purge writes them whole once more.
    auto inode = [](const std::string& f) {
        struct stat st {};
        return ::stat(f.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t first = inode(dir + "log.txt");
    std::string all = expected;
    // The clock stands still, so each stamp is 0. With the creation line and "one", these 998
    // lines bring the list to exactly 1000, the most it holds without a purge.
    for (int i = 2; i <= 999; ++i) {
        log.log(std::to_string(i));
        all += "0 " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(inode(dir + "log.txt"), first) << "the file was replaced";
    EXPECT_EQ(read(dir + "log.txt"), all);
    log.log("1000");
    log.log("1001");
    ASSERT_EQ(log.list->count(), 205);
    // The file matches the shortened list, so the purge has rewritten it and the line after it was
    // appended to the new content.
    EXPECT_EQ(read(dir + "log.txt"), log.list->text("\n"));
    EXPECT_EQ(read(dir + "archive/" + log.userName + " " + log.startTime + ".txt"),
              log.list->text("\n"));
}

TEST_F(LogTest, EmptyFolderMeansTheLogFolder) {
    {
        Tlog log("");
        EXPECT_EQ(log.logdir, home->path() + ".local/state/quorvane/log/");
        log.log("start-up");
    } // freeing an in-memory log saves it
    // Nothing called save and saveEachTime was not set, so the end of the scope is what wrote this
    // file.
    EXPECT_NE(read(home->path() + ".local/state/quorvane/log/log.txt").find("\n0 start-up\n"),
              std::string::npos);
    EXPECT_FALSE(plat::pathExists(home->path() + "Documents/Quorvane/log.txt"));
}

TEST_F(LogTest, PurgeAt1001LinesKeepsHeadMarkAndTail) {
    Tlog log(home->path() + "p/");
    for (int i = 1; i <= 999; ++i)
        log.log("line " + std::to_string(i));
    EXPECT_EQ(log.list->count(), 1000); // the creation line and 999
    log.log("line 1000");
    // Kept are indices 0 and 1, the mark, and the former indices 800 to 1000: 2 + 1 + 201 = 204.
    ASSERT_EQ(log.list->count(), 204);
    EXPECT_EQ((*log.list)[0], creationLine(log));
    EXPECT_EQ((*log.list)[1], "0 line 1");
    EXPECT_EQ((*log.list)[2], "purged");
    // The creation line has index 0, so an index and the number in the line's text agree.
    EXPECT_EQ((*log.list)[3], "0 line 800"); // former index 800
    EXPECT_EQ((*log.list)[203], "0 line 1000");
}

TEST_F(LogTest, AppendingLogWritesEveryLineAtOnceAndLeavesItsCopy) {
    const std::string cfg = home->path() + "cfg/";
    const std::string file = home->path() + "run.txt";
    std::string expected;
    {
        Tlog log(cfg);
        log.log("before");
        // Naming a file turns the in-memory log into an appending one: the lines gathered so far
        // go to the file and the list is given up.
        log.setName(file);
        EXPECT_EQ(log.list, nullptr);
        expected = creationLine(log) + "\n0 before\n";
        EXPECT_EQ(read(file), expected);
        clock.advance(7);
        log.log("after");
        expected += "7 after\n"; // a line feed, never a lone carriage return
        EXPECT_EQ(read(file), expected);
        // Nothing of the in-memory kind happens any more.
        log.save();
        log.purge();
        log.takebreath();
        // The copy in the log folder must not appear before the log is freed.
        EXPECT_FALSE(plat::pathExists(cfg + "log.txt"));
        EXPECT_EQ(read(file), expected);
    }
    // The destructor adds this line before it makes the copy, so both files end with it. The clock
    // still stands at 7.
    expected += "7 finishing log\n";
    EXPECT_EQ(read(file), expected);
    EXPECT_EQ(read(cfg + "log.txt"), expected);
}

TEST_F(LogTest, InitPurgesOldRunsAndAppendsToANewPerRunFile) {
    const std::string userDir = plat::folders().logDir + plat::userName() + "/";
    EXPECT_EQ(r_log::userLogDir(), userDir);
    const std::string old =
        home->writeFile(".local/state/quorvane/log/" + plat::userName() + "/old.txt", "old");
    const std::string recent =
        home->writeFile(".local/state/quorvane/log/" + plat::userName() + "/recent.txt", "recent");
    const std::string other =
        home->writeFile(".local/state/quorvane/log/" + plat::userName() + "/old.dat", "not a log");
    // The age limit lies between 9 and 11 days and applies to the .txt file; the .dat file stays
    // although it is the oldest.
    age(old, 11);
    age(recent, 9);
    age(other, 30);
    const std::string cfg = home->path() + "config/";
    os->setconfig(cfg);

    r_log::init();
    ASSERT_NE(r_log::log, nullptr);
    const Tlog& log = *r_log::log;
    EXPECT_FALSE(plat::pathExists(old));
    EXPECT_TRUE(plat::pathExists(recent));
    EXPECT_TRUE(plat::pathExists(other));
    EXPECT_EQ(log.logdir, userDir);
    const std::string runFile = userDir + log.userName + " " + log.startTime + ".txt";
    // The file that init appends to lies in logdir itself, beside the log.txt that the end of the
    // run leaves there.
    EXPECT_EQ(log.fname, runFile);
    EXPECT_EQ(r_log::currentFile(), runFile) << "the file About your computer names";
    EXPECT_EQ(read(runFile), creationLine(log) + "\n");

    // Every line of the program now goes to the per-run file (and to the platform sink, where
    // tests read it); with logging off nothing goes anywhere.
    clock.advance(42);
    r_base::log("through r_base");
    os->log("from the services object");
    // The switch is read for each line, so turning it back on resumes the same log without a new
    // init.
    logging = false;
    r_base::log("not written");
    logging = true;
    EXPECT_FALSE(logged("not written"));
    const std::string run = read(runFile);
    EXPECT_NE(run.find("\n42 through r_base\n"), std::string::npos);
    // os->log puts its own origin before the text, which r_base::log does not.
    EXPECT_NE(run.find("\n42 r_base.Tos.from the services object\n"), std::string::npos);
    EXPECT_EQ(run.find("not written"), std::string::npos);

    // Freeing the services object frees the log last: the copy beside the per-run files holds
    // the whole run, and the configuration folder holds no log.
    r_base::finalization();
    // The global pointer is cleared as well, so a later line cannot reach the freed log.
    EXPECT_EQ(r_log::log, nullptr);
    EXPECT_FALSE(plat::pathExists(cfg + "log.txt"));
    const std::string copy = read(userDir + "log.txt");
    EXPECT_EQ(copy, read(runFile));
    // The services object logs its own destruction. Were the log freed before it, this line would
    // be missing from the run.
    EXPECT_NE(copy.find("r_base.Tos.destroyed Tos\n"), std::string::npos);
    const std::string last = " finishing log\n";
    // Guards the substr below: with a shorter text the unsigned subtraction would wrap and substr
    // would throw.
    ASSERT_GT(copy.size(), last.size());
    EXPECT_EQ(copy.substr(copy.size() - last.size()), last);
    // Later lines fall back to the platform sink.
    r_base::log("after the end");
    EXPECT_TRUE(logged("after the end"));
}

TEST_F(LogTest, PlatformLinesReachTheProgramLogOnceTheSinkIsInstalled) {
    const std::string cfg = home->path() + "config/";
    os->setconfig(cfg);
    r_log::init();
    ASSERT_NE(r_log::log, nullptr);
    const std::string runFile = r_log::log->fname;
    plat::logLine("before the sink");
    // From here on platform lines are also handed to the program log; the line before it must not
    // turn up in the run file.
    r_base::installLogSink();
    clock.advance(7);
    plat::logLine("X11: a line of the platform");
    // The program's own lines pass through the platform's sink too: written once, not twice.
    r_base::log("a line of the program");
    // join makes sure the other thread has finished before the file is read. Its line must stay
    // out of the program log, which takes platform lines from this thread.
    std::thread([] { plat::logLine("from another thread"); }).join();
    const std::string run = read(runFile);
    EXPECT_EQ(run.find("before the sink"), std::string::npos);
    EXPECT_NE(run.find("\n7 X11: a line of the platform\n"), std::string::npos) << run;
    const auto first = run.find("a line of the program");
    ASSERT_NE(first, std::string::npos);
    // Searching again from just after the first hit finds a second copy, if there is one.
    EXPECT_EQ(run.find("a line of the program", first + 1), std::string::npos);
    EXPECT_EQ(run.find("from another thread"), std::string::npos);
}

TEST_F(LogTest, FirstLineWithoutAProgramLogMakesOneThatSavesEachLine) {
    const std::string cfg = home->path() + "config/";
    const std::string preferred = home->path() + "preferred/";
    const std::string userDir = r_log::userLogDir();
    // A starting state and the folder where the log made by the first line must appear. An
    // instance above 0 outranks the preferred folder, which outranks the user's log folder.
    struct Row {
        const char* name;
        bool configSet;      // the main block has set the configuration folder
        std::string logging; // r_log::loggingdir
        int32_t instance;
        std::string folder; // where "log.txt" must be
    };
    // Never beside the program, never among the user's settings: the user's log folder.
    const Row rows[] = {
        {.name = "configuration folder not set yet",
         .configSet = false,
         .logging = "",
         .instance = 0,
         .folder = userDir},
        {.name = "configuration folder set",
         .configSet = true,
         .logging = "",
         .instance = 0,
         .folder = userDir},
        {.name = "preferred folder",
         .configSet = true,
         .logging = preferred,
         .instance = 0,
         .folder = preferred},
        {.name = "a running window's own folder",
         .configSet = true,
         .logging = preferred,
         .instance = 2,
         .folder = userDir + "instance 2/"},
    };
    // The program file's modification time serves as the build time that the log's second line
    // must show.
    const std::string program = plat::folders().programFile;
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    struct tm built {};
    ASSERT_NE(::localtime_r(&st.st_mtime, &built), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.configSet)
            os->setconfig(cfg);
        else
            os->fconfig = os->fbasedir; // as the services object starts, before the main block
        r_log::loggingdir = row.logging;
        instanceID = row.instance;
        // Each row needs to start without a program log, or the first line would go to the old
        // one.
        ASSERT_EQ(r_log::log, nullptr);
        // Ticks count from the making of the log, not from the start of the test: the first line
        // still has stamp 0, not 7.
        clock.advance(7);
        r_base::log("first words");
        ASSERT_NE(r_log::log, nullptr);
        EXPECT_EQ(r_log::log->logdir, row.folder);
        EXPECT_TRUE(r_log::log->saveEachTime);
        EXPECT_EQ(r_log::log->fname, "");
        // On disk at once: the creation line, the program and its build time, the line.
        plat::TStringList lines;
        lines.setText(read(row.folder + "log.txt"));
        ASSERT_EQ(lines.count(), 3);
        EXPECT_EQ(lines[0], creationLine(*r_log::log));
        const std::string compiled = "0 " + program + "  compiled:";
        EXPECT_EQ(lines[1].substr(0, compiled.size()), compiled);
        // Looks for the year alone, and just after the fixed prefix, so that digits in the
        // program's path do not count.
        EXPECT_NE(lines[1].find(std::to_string(built.tm_year + 1900), compiled.size()),
                  std::string::npos)
            << lines[1];
        EXPECT_EQ(lines[2], "0 first words");
        clock.advance(5);
        r_base::log("second");
        EXPECT_NE(read(row.folder + "log.txt").find("\n5 second\n"), std::string::npos);
        EXPECT_TRUE(logged("second"));
        // Frees this row's log so that the next row makes its own; the instance goes back to 0 for
        // whatever runs next.
        r_log::finalization();
        instanceID = 0;
    }
    // This also holds when there is no such file, as read then gives its "<missing>" text.
    EXPECT_EQ(read(plat::folders().programDir + "log.txt").find("first words"), std::string::npos);
    EXPECT_FALSE(plat::pathExists(cfg + "log.txt"));
    EXPECT_FALSE(plat::pathExists(cfg + "instance 2/log.txt"));
    EXPECT_FALSE(plat::pathExists(plat::folders().config + "log.txt"));
}

TEST_F(LogTest, StartUpLinesStayWithTheRunOnceInitAppends) {
    const std::string cfg = home->path() + "config/";
    os->setconfig(cfg);
    // No program log exists yet, so this line makes an in-memory one, which init then meets
    // already running.
    r_base::log("early line");
    ASSERT_NE(r_log::log, nullptr);
    r_log::init();
    const std::string runFile = r_log::log->fname;
    const std::string run = read(runFile);
    // rfind from position 0 can match just at the start, so this asks whether the file begins with
    // the creation line.
    EXPECT_EQ(run.rfind(creationLine(*r_log::log) + "\n", 0), 0u) << run;
    EXPECT_NE(run.find(" early line\n"), std::string::npos) << run;
    // The end of the run leaves the whole of it, start-up included, beside the per-run files.
    r_base::finalization();
    EXPECT_NE(read(r_log::userLogDir() + "log.txt").find(" early line\n"), std::string::npos);
    EXPECT_FALSE(plat::pathExists(cfg + "log.txt"));
}

TEST_F(LogTest, InitDirectoriesStartsAnInMemoryLogInTheWorkingFolder) {
    os->initDirectories("Mapper", true, true);
    ASSERT_NE(r_log::log, nullptr);
    // Kept to compare the pointer after the second initDirectories call.
    Tlog* started = r_log::log;
    EXPECT_EQ(started->logdir, os->fconfig + "log/");
    EXPECT_EQ(started->fuserDir, os->fconfig + "log/archive/");
    // Each line is on disk at once, in log.txt and in the archive copy, so both can be read below
    // without a save.
    EXPECT_TRUE(started->saveEachTime);
    r_base::log("working");
    EXPECT_NE(read(os->fconfig + "log/log.txt").find(" working\n"), std::string::npos);
    EXPECT_NE(read(started->fuserDir + started->userName + " " + started->startTime + ".txt")
                  .find(" working\n"),
              std::string::npos);
    // A running log is kept.
    os->initDirectories("Other", true, true);
    // The same object, not just an equal one: a second log would split the run over two files.
    EXPECT_EQ(r_log::log, started);
}

TEST_F(LogTest, LastErrorMessageIsTheSystemTextWithoutTrailingStop) {
    // Set directly before the call, because library calls in between may change errno.
    errno = ENOENT;
    // Stored before python runs, since starting a process may change errno too.
    const std::string text = r_base::LastErrorMessage();
    // ENOENT is 2 on Linux. rstrip takes off both stops and blanks at the end.
    EXPECT_EQ(text, python("import os; print(os.strerror(2).rstrip('. '))"));
    // Without this, an empty message and a python that did not run would compare equal.
    EXPECT_FALSE(text.empty());
}

} // namespace
} // namespace qv::test::r_log_test
