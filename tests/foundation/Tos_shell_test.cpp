/*
 * Checks how the Tos services object deals with the world around it: child processes, the
 * desktop's opener, shortcuts, shared libraries, sounds, monitors and controls. Tests built on
 * ShellTest share the inherited os and home and a recorder of argument vectors, so a start or an
 * opening shows up as an entry in opened instead of happening. ExecAndWait is the exception, since
 * its tests run real shell children and compare exit codes. Where a result has an outside
 * standard, a peer program judges it through runPeer, so cc, convert and desktop-file-validate
 * have to be installed.
 */
#include "FoundationFixture.h"

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Sound.h"
#include "platform/sys/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::test::Tos_shell_test {
namespace {

using Argv = std::vector<std::string>;

// What a peer program prints, and its exit status.
std::string runPeer(const std::string& command, int& status) {
    std::string out;
    // Standard error is merged into the output, so a complaint such as a missing tool reaches the
    // failure message of the test.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    // fread gives 0 at the end of the output as well as on an error, and either ends the loop.
    // Appending by length keeps NUL bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    // This is the raw wait status, not the exit code: 0 means a normal exit with code 0, while
    // exit 3 arrives as 768 on Linux. Callers should compare it with 0 only.
    status = ::pclose(p);
    return out;
}

// The services object with the desktop's opener replaced by a recorder: nothing is opened.
class ShellTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        // The runner belongs to the class and not to one object, so it stays installed until it is
        // replaced. Returning true reports a successful start to the caller.
        Tos::setShellRunner([this](const Argv& argv) {
            opened.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        // The recorder holds a pointer to this fixture and must be gone before the fixture is
        // destroyed. This also removes a runner that a test installed for itself.
        Tos::setShellRunner({});
        FoundationFixture::TearDown();
    }
    std::string file(const std::string& relative, const std::string& bytes = "x",
                     mode_t mode = 0644) const {
        // Returns the full path, ready to compare with a recorded argument. The mode is set
        // afterwards by chmod, which ignores the umask, so 0755 really yields an executable file.
        const std::string p = home->writeFile(relative, bytes);
        ::chmod(p.c_str(), mode);
        return p;
    }
    // One argument vector for each call of the runner, in call order, with the program first.
    std::vector<Argv> opened;
};

// ---- ExecAndWait ----

TEST_F(ShellTest, ExecAndWaitGivesTheChildsExitCode) {
    struct Row {
        const char* name;
        std::string program;
        std::string params;
        int32_t exitCode;
    };
    // In the argument vector row a doubled quote inside quotes stands for one quote, so the shell
    // gets four arguments: -c, the script, sh and "a b". The shell takes sh as $0, which leaves "a
    // b" as $1 and makes $# equal 1. In the last row the shell kills itself with signal 9,
    // expected as 128 + 9 = 137.
    const Row rows[] = {
        {.name = "success", .program = "/bin/sh", .params = "-c \"exit 0\"", .exitCode = 0},
        {.name = "failure code", .program = "/bin/sh", .params = "-c \"exit 3\"", .exitCode = 3},
        {.name = "quoted program path",
         .program = "\"/bin/sh\"",
         .params = "-c \"exit 42\"",
         .exitCode = 42},
        {.name = "found on PATH", .program = "sh", .params = "-c \"exit 5\"", .exitCode = 5},
        // Arguments with blanks arrive whole, "" gives a quote, and no shell sees the text.
        {.name = "argument vector",
         .program = "/bin/sh",
         .params = "-c \"[ \"\"$1\"\" = 'a b' ] && [ $# -eq 1 ] && exit 9\" sh \"a b\"",
         .exitCode = 9},
        {.name = "killed by a signal",
         .program = "/bin/sh",
         .params = "-c \"kill -9 $$\"",
         .exitCode = 128 + 9},
    };
    for (const Row& r : rows) {
        // No row expects -77, so a call that leaves the code unwritten fails the comparison.
        int32_t code = -77;
        EXPECT_TRUE(os->ExecAndWait(r.program, r.params, code)) << r.name;
        EXPECT_EQ(code, r.exitCode) << r.name;
    }
}

TEST_F(ShellTest, ExecAndWaitFailsForAProgramThatCannotStart) {
    // Starts at 0, so the -1 expected below has to be written by the failing call.
    int32_t code = 0;
    EXPECT_FALSE(os->ExecAndWait(home->path() + "no such program", "", code));
    EXPECT_EQ(code, -1);
    // A document is no program: it is not started either.
    EXPECT_FALSE(os->ExecAndWait(file("notes.txt", "hello"), ""));
    // The refused document was not handed to the opener as a fallback either.
    EXPECT_TRUE(opened.empty());
}

// The loop keeps running while the child runs: a message posted before the wait is handled
// during it, and an application that terminates ends the wait without an exit code.
TEST_F(ShellTest, ExecAndWaitHandlesMessagesWhileTheChildRuns) {
    plat::backend::HeadlessBackend hb;
    plat::ui::Application app{hb};
    std::vector<uint32_t> seen;
    // The handler is bound as an object pointer plus a member function, so hook has to live as
    // long as app may deliver messages.
    struct Hook {
        std::vector<uint32_t>* seen;
        plat::ui::Application* app;
        void onMessage(plat::ui::TMsg& m, bool& handled) {
            seen->push_back(m.message);
            if (m.message == plat::ui::WM_USER + 2)
                app->terminate();
            handled = true;
        }
    } hook{&seen, &app};
    app.onMessage = {&hook, &Hook::onMessage};

    // Nothing in the test pumps messages before the wait, so this one can be seen only if
    // ExecAndWait runs the loop itself. The child's short sleep leaves it time to do so.
    app.postMessage(0, plat::ui::WM_USER + 1);
    int32_t code = -77;
    ASSERT_TRUE(os->ExecAndWait("/bin/sh", "-c \"sleep 0.2; exit 4\"", code));
    EXPECT_EQ(code, 4);
    EXPECT_EQ(seen, std::vector<uint32_t>{plat::ui::WM_USER + 1});

    // The handler terminates the application on this message. The call still returns true, because
    // the child did start, but code must change from the 4 left above to -1. This case comes last
    // because the application stays terminated.
    app.postMessage(0, plat::ui::WM_USER + 2);
    ASSERT_TRUE(os->ExecAndWait("/bin/sh", "-c \"sleep 2\"", code));
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(app.terminated());
}

// ---- starting without waiting ----

TEST_F(ShellTest, LaunchStartsProgramsAndOpensDocuments) {
    const std::string tool = file("bin/tool", "#!/bin/sh\n", 0755);
    // The quotes around the program are removed, and the parameters split into -a and "b c".
    os->Launch("\"" + tool + "\"", "-a \"b c\"", false);
    const std::string doc = file("report.pdf", "%PDF-1.4");
    os->Launch(doc, "", true);
    // A desktop entry is neither started nor passed to xdg-open, even with its executable bit set.
    // It leaves only a log line, so two vectors are expected from three calls.
    const std::string entry = file("evil.desktop", "[Desktop Entry]\n", 0755);
    os->Launch(entry, "", false);
    EXPECT_EQ(opened, (std::vector<Argv>{{tool, "-a", "b c"}, {"xdg-open", doc}}));
    EXPECT_TRUE(logged("evil.desktop"));
}

TEST_F(ShellTest, ReStartStartsTheProgramAgainThenTerminates) {
    plat::backend::HeadlessBackend hb;
    plat::ui::Application app{hb};
    os->ReStart("\"my project.geo\" -x");
    // The program is this test's own executable, and the quoted project name stays one argument
    // despite its blank.
    EXPECT_EQ(opened, (std::vector<Argv>{{plat::executablePath(), "my project.geo", "-x"}}));
    EXPECT_TRUE(app.terminated());
}

TEST_F(ShellTest, ReStartStaysWhenTheProgramCannotStart) {
    // Takes the place of the recorder and reports a failed start. ReStart must then leave the
    // application running, or the user would end up with no program at all.
    Tos::setShellRunner([](const Argv&) { return false; });
    plat::backend::HeadlessBackend hb;
    plat::ui::Application app{hb};
    os->ReStart("");
    EXPECT_FALSE(app.terminated());
}

// ---- gotoWeb ----

TEST_F(ShellTest, GotoWebOpensFileAddressesAsDecodedLocalPaths) {
    const std::string page = file("help files/topic one.htm", "<html></html>");
    // The folder part is written with escapes; the fragment and the query are no part of the
    // file.
    std::string url = "file://" + home->path() + "help%20files/topic%20one.htm#section-2";
    // Three spellings must give the same path: an empty host with a fragment, the host localhost
    // with the file name passed separately and unescaped, and a capitalised scheme without slashes
    // but with a query.
    os->gotoWeb(url);
    os->gotoWeb("file://localhost" + home->path() + "help%20files/", "topic one.htm");
    os->gotoWeb("FILE:" + home->path() + "help%20files/topic%20one.htm?x=1");
    EXPECT_EQ(opened,
              (std::vector<Argv>{{"xdg-open", page}, {"xdg-open", page}, {"xdg-open", page}}));
}

TEST_F(ShellTest, GotoWebOpensOnlyWebAddressesAndDocuments) {
    os->gotoWeb("https://example.org/", "maps.html");
    // The scheme is matched without regard to case, but the address is passed on as written.
    os->gotoWeb("HTTP://example.org");
    const std::string tool = file("bin/tool", "#!/bin/sh\n", 0755);
    const std::string refused[] = {
        "javascript:alert(1)",
        "ftp://example.org/x",
        "smb://server/share/doc.pdf",
        "file://server/share/doc.pdf",         // a remote host
        "file://" + tool,                      // a script
        "file://" + home->path() + "x%00.pdf", // a NUL in the path
        "www.example.org",
        "http://",
    };
    for (const std::string& url : refused)
        os->gotoWeb(url);
    // Only the two web addresses were recorded, so none of the refused ones reached the opener.
    EXPECT_EQ(opened, (std::vector<Argv>{{"xdg-open", "https://example.org/maps.html"},
                                         {"xdg-open", "HTTP://example.org"}}));
    EXPECT_TRUE(logged("javascript:alert(1)"));
    EXPECT_TRUE(logged(tool + ": it is a script"));
}

// ---- blobFormat ----

std::string qvblob(const std::u16string& name, uint32_t count, const std::string& rest = "data") {
    // Builds a record: the tag, a four-byte count with the low byte first, the name in UTF-16 with
    // the low byte first, then the rest. The count is in UTF-16 units and is given apart from the
    // name, so a row can make it disagree with the name's real length.
    std::string b = "QVBLOB";
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
    for (const char16_t u : name) {
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
    }
    return b + rest;
}

TEST_F(ShellTest, BlobFormatRecognisesSignatures) {
    struct Row {
        const char* name;
        std::string bytes;
        int32_t code;
        // Empty unless the blob carries a readable name. Such rows also demand that the name
        // passed in is cleared.
        std::string storedName = {};
    };
    // Literals containing NUL bytes need an explicit length, or the string would stop at the first
    // NUL. A stored name decides by its extension, and a broken record falls back to 5. Count 9
    // for the 8 units of plan.dra needs 18 bytes where 16 follow; rest is empty there because
    // "data" would supply the missing two. With 0xFFFFFFFF, a 32-bit sum of 10 + 2 * count would
    // wrap to 8 and seem to fit.
    const Row rows[] = {
        {.name = "JPEG", .bytes = std::string("\xFF\xD8\xFF\xE0\0\x10", 6), .code = 5},
        {.name = "BMP", .bytes = std::string("BM6\0\0\0\0\0", 8), .code = 3},
        {.name = "PDF", .bytes = "%PDF-1.7", .code = 33},
        {.name = "PNG", .bytes = "\x89PNG\r\n\x1A\n", .code = 140},
        {.name = "notes", .bytes = "QVNOTE1", .code = 156},
        {.name = "unknown kind counts as JPEG", .bytes = "GIF89a", .code = 5},
        {.name = "stored drawing",
         .bytes = qvblob(u"plan.dra", 8),
         .code = 1,
         .storedName = "plan.dra"},
        {.name = "stored name with unknown extension",
         .bytes = qvblob(u"x.zzq", 5),
         .code = 5,
         .storedName = "x.zzq"},
        {.name = "stored name beyond ASCII",
         .bytes = qvblob(u"\u00e9t\u00e9.png", 7, ""),
         .code = 140,
         .storedName = "\xC3\xA9t\xC3\xA9.png"},
        {.name = "name count past the end", .bytes = qvblob(u"plan.dra", 9, ""), .code = 5},
        {.name = "huge name count", .bytes = qvblob(u"plan.dra", 0xFFFFFFFFu), .code = 5},
        {.name = "record without its count", .bytes = "QVBLOB\x01", .code = 5},
        {.name = "five bytes are unknown",
         .bytes = std::string("\xFF\xD8\xFF\xE0\0", 5),
         .code = 0},
        {.name = "empty", .bytes = "", .code = 0},
    };
    for (const Row& r : rows) {
        // A leftover value, so that a call which does not touch the name is noticed.
        std::string name = "stale";
        // A copy of exactly the blob's size, so that a read past it is caught by the sanitizer.
        std::vector<uint8_t> blob(r.bytes.begin(), r.bytes.end());
        EXPECT_EQ(os->blobFormat(blob.data(), blob.size(), name), r.code) << r.name;
        EXPECT_EQ(name, r.storedName) << r.name;
    }
    // A null pointer gives 0 even when the size claims 100 bytes.
    EXPECT_EQ(os->blobFormat(nullptr, 100), 0);
}

// ---- hit boxes ----

TEST(TosHitbox, CodesAndCursors) {
    using namespace plat::ui;
    struct Row {
        const char* name;
        TPoint p;
        int32_t code;
        TCursor cursor;
    };
    // With a slack of 4 the widened box spans 6 to 103 across and 6 to 53 down. The codes add up:
    // 1 top, 2 left, 4 bottom, 8 right, and 512 when the point lies in the box itself. So (99, 49)
    // is near the right and bottom edges and inside, giving 8 + 4 + 512.
    const TRect box{10, 10, 100, 50};
    const Row rows[] = {
        {"left edge inside", {12, 30}, 2 + 512, crSizeWE},
        {"middle", {55, 30}, 512, crSizeAll},
        {"far away", {200, 200}, 0, crDefault},
        {"left edge outside", {7, 30}, 2, crSizeWE},
        {"top edge", {55, 9}, 1, crSizeNS},
        {"bottom edge inside", {55, 47}, 4 + 512, crSizeNS},
        {"right edge outside", {103, 30}, 8, crSizeWE},
        {"top-left corner", {10, 10}, 3 + 512, crSizeNWSE},
        {"bottom-right corner", {99, 49}, 12 + 512, crSizeNWSE},
        {"bottom-left corner", {8, 52}, 6, crSizeNESW},
        {"top-right corner", {101, 8}, 9, crSizeNESW},
        // The widened box excludes its right and bottom edges.
        {"just past the slack", {104, 30}, 0, crDefault},
        {"first pixel of the slack", {6, 6}, 3, crSizeNWSE},
    };
    for (const Row& r : rows) {
        // Preset to a value no row expects, since the cursor must be written even when the point
        // misses the box.
        int32_t cursor = 99;
        EXPECT_EQ(Tos::hitbox(box, r.p.x, r.p.y, 4, cursor), r.code) << r.name;
        EXPECT_EQ(cursor, r.cursor) << r.name;
    }
    // Both side strips of a box narrower than the slack: no cursor fits.
    int32_t cursor = 99;
    // The box is 4 wide, so x = 12 lies 2 from both the left and the right edge and both bits are
    // set.
    EXPECT_EQ(Tos::hitbox(TRect{10, 10, 14, 50}, 12, 30, 4, cursor), 2 + 8 + 512);
    EXPECT_EQ(cursor, crDefault);
}

// ---- special folders and shortcuts ----

TEST_F(ShellTest, LocationOfGivesTheProgramsFolders) {
    // Folder paths end in a slash, so a file name can be appended directly. Numbers without a
    // folder give an empty string.
    EXPECT_EQ(os->LocationOf(5), home->path() + "Documents/");
    EXPECT_EQ(os->LocationOf(28), home->path() + ".local/share/quorvane/");
    EXPECT_EQ(os->LocationOf(35), home->path() + ".local/share/quorvane/");
    EXPECT_EQ(os->LocationOf(37), "");
    EXPECT_EQ(os->LocationOf(-1), "");
}

TEST_F(ShellTest, ShortcutsAreValidDesktopEntriesThatKeepTheirTarget) {
    // The blank and the dollar sign both need quoting in the entry's command line, and the target
    // must still read back unchanged.
    const std::string target = file("my tools/map $maker", "#!/bin/sh\n", 0755);
    const std::string link = home->path() + "map maker.desktop";
    ASSERT_TRUE(os->MakeShortcut(link, target, "--scale 50% \"a b\""));
    int status = 0;
    const std::string out = runPeer("desktop-file-validate '" + link + "'", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(os->GetShortcutTarget(link), target);
    const std::string text = plat::readWholeFile(link).value_or("");
    // A single percent sign starts a field code in a desktop entry, so a literal one has to be
    // doubled.
    EXPECT_NE(text.find("50%%"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + home->path() + "my tools/\n"), std::string::npos) << text;

    const std::string symlink = home->path() + "tool-link";
    // The link's text is relative, yet the expected answer is the absolute path, resolved against
    // the folder that holds the link.
    ASSERT_EQ(::symlink("my tools/map $maker", symlink.c_str()), 0);
    EXPECT_EQ(os->GetShortcutTarget(symlink), home->path() + "my tools/map $maker");
    EXPECT_EQ(os->GetShortcutTarget(file("plain.txt", "hello")), "");
    EXPECT_EQ(os->GetShortcutTarget(home->path() + "missing.desktop"), "");
}

// ---- libraries ----

TEST_F(ShellTest, RegisterOCXCallsTheLibrarysRegistration) {
    // Compiles a real shared library and returns its path. EXPECT_EQ is used because the ASSERT
    // macros return without a value, which a lambda returning a string does not allow.
    auto build = [&](const std::string& name, const std::string& source) {
        const std::string c = file(name + ".c", source);
        const std::string so = home->path() + name + ".so";
        int status = 0;
        const std::string out = runPeer("cc -shared -fPIC -o '" + so + "' '" + c + "'", status);
        EXPECT_EQ(status, 0) << out;
        return so;
    };
    EXPECT_TRUE(os->RegisterOCX(build("good", "int DllRegisterServer(void) { return 0; }\n")));
    // Registration succeeds only if the function is found and returns 0. The remaining cases cover
    // a non-zero result, a library without the function, and a file that does not exist.
    EXPECT_FALSE(os->RegisterOCX(build("refuses", "int DllRegisterServer(void) { return 5; }\n")));
    EXPECT_FALSE(os->RegisterOCX(build("other", "int somethingElse(void) { return 0; }\n")));
    EXPECT_FALSE(os->RegisterOCX(home->path() + "missing.so"));
}

// ---- bitmaps in memory ----

TEST_F(ShellTest, SaveBitmapWritesABmpOfTheRowsAndHeader) {
    plat::gfx::Bitmap bm(5, 3, plat::gfx::PixelFormat::Bgr24);
    // The value has red in its low byte, as the expected 255 0 0 confirms. The last pixel of the
    // top row reveals rows written upside down or a wrong width.
    bm.setPixel(4, 0, 0x0000FF);
    // Seven junk bytes, which must be replaced and not kept in front of the bitmap.
    std::vector<uint8_t> mem(7, 0xEE);
    Tos::SaveBitmap(bm, mem);
    // A row of 5 pixels takes 15 bytes, which BMP pads to 16, so the three rows and the 54 header
    // bytes come to 102.
    ASSERT_EQ(mem.size(), bm.stride() * 3 + 54);
    const std::string bmp = home->path() + "saved.bmp";
    ASSERT_TRUE(plat::writeFileAtomic(bmp, std::string(mem.begin(), mem.end())));
    int status = 0;
    // Prints width, height and the pixel's three channels scaled to 0 to 255. Any warning from the
    // tool would be merged into this text and fail the comparison.
    const std::string out =
        runPeer("convert '" + bmp + "' -format '%w %h %[fx:round(255*p{4,0}.r)] " +
                    "%[fx:round(255*p{4,0}.g)] %[fx:round(255*p{4,0}.b)]' info:",
                status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "5 3 255 0 0");
}

// ---- screen and sounds ----

TEST_F(ShellTest, WorkareaIsTheFirstMonitorsOrTheUnionOfAll) {
    std::vector<plat::ui::MonitorInfo> monitors(2);
    monitors[0].bounds = {0, 0, 1920, 1080};
    monitors[0].workArea = {0, 0, 1920, 1040};
    monitors[0].primary = true;
    // The second monitor reaches above the first, and its work area leaves a gap from 1920 to
    // 1950.
    monitors[1].bounds = {1920, -200, 3200, 824};
    monitors[1].workArea = {1950, -200, 3200, 824};
    plat::backend::HeadlessBackend hb(monitors);
    plat::ui::Application app{hb};
    EXPECT_EQ(os->workarea(), (TRect{0, 0, 1920, 1040}));
    os->useAllMonitors = true;
    // The union takes the smallest left and top and the largest right and bottom: 0, -200, 3200
    // and 1040. A bottom of 1080 would mean that bounds had been used instead of work areas.
    EXPECT_EQ(os->workarea(), (TRect{0, -200, 3200, 1040}));
}

// Stands in for the real sound output and notes each request, with its sync or async mode.
struct SoundLog final : plat::SoundDevice {
    std::vector<std::string> events;
    void playFile(const std::string& path, bool async) override {
        events.push_back((async ? "async " : "sync ") + path);
    }
    void beep() override { events.push_back("beep"); }
};

TEST_F(ShellTest, SoundPlaysTheTablesFileFromTheResourceFolder) {
    SoundLog device;
    plat::setSoundDevice(&device);
    os->resourcedir = home->path() + "resources/";
    const std::string beepWav = file("resources/sound_beep.wav", "RIFF");
    const std::string snapWav = file("resources/sound_snap.wav", "RIFF");
    os->sound(9); // any other number: the beep file, played to its end
    os->sound(1);
    os->sound(2); // sound_delete.wav is missing: the beep instead
    os->sound(3); // the beep of the message boxes
    // The last call must add nothing, so five calls leave four events. None of them is a plain
    // "beep": the fallback plays the beep file and does not call the device's own beep.
    os->nosounds = true;
    os->sound(1);
    // The device is a local variable, so it has to be unregistered before it goes out of scope.
    plat::setSoundDevice(nullptr);
    EXPECT_EQ(device.events, (std::vector<std::string>{"sync " + beepWav, "sync " + snapWav,
                                                       "async " + beepWav, "async " + beepWav}));
}

// ---- controls after a change of magnification ----

struct EditPlus : plat::ui::TWinControl {
    // These types are local to the test, so RescaleControl cannot name them in C++. Any special
    // treatment must rest on what the base class and this macro expose.
    QV_CLASS_NAMES(TEditPlus, "test")
    using TWinControl::TWinControl;
};
struct QVbutton : plat::ui::TWinControl {
    QV_CLASS_NAMES(TQVbutton, "test")
    std::vector<uint32_t> got;
    using TWinControl::TWinControl;
    void wndProc(plat::ui::TMessage& m) override {
        // Recorded before the base class handles the message, so normal handling still takes
        // place.
        got.push_back(m.msg);
        TWinControl::wndProc(m);
    }
};

TEST_F(ShellTest, RescaleControlRescalesFontsAndHeightsThroughTheTree) {
    plat::backend::HeadlessBackend hb;
    plat::ui::Application app{hb};
    plat::ui::TForm form{nullptr};
    // The form is given as owner of the controls, and the test deletes none of them itself.
    auto* panel = new plat::ui::TWinControl(&form);
    panel->setParent(&form);
    auto* label = new plat::ui::TLabel(&form);
    label->setParent(panel); // one level down: reached through the windowed child
    label->font().setSize(10);
    auto* edit = new EditPlus(&form);
    edit->setParent(&form);
    edit->setHeight(30);
    auto* button = new QVbutton(&form);
    button->setParent(&form);
    button->font().setSize(8);

    os->ffontname = "Lato";
    // Fonts scale by new over old magnification, here 1.25: the button's 8 becomes exactly 10,
    // while the label's 10 becomes 12.5 and has to be rounded.
    os->oldmagnification = 1.0;
    os->fffontMagnification = 1.25;
    // Read after the new magnification is set but before the rescaling, so the expected height
    // does not depend on what RescaleControl leaves behind.
    const int32_t ten = os->gp(10);
    os->RescaleControl(form);
    // Lets posted messages arrive before the checks, so the button's record covers them as well as
    // those sent directly.
    app.processMessages();

    EXPECT_EQ(label->font().size(), 12); // 12.5 to the even neighbour
    EXPECT_EQ(label->font().name(), "Lato");
    EXPECT_EQ(button->font().size(), 10);
    EXPECT_EQ(edit->height(), plat::round32(30 * 10.0 / ten));
    EXPECT_NE(std::find(button->got.begin(), button->got.end(), 32769u), button->got.end());
}

// ---- memory ----

TEST_F(ShellTest, MemoryStatusGivesMegabytes) {
    int32_t total = 0;
    int32_t used = 0;
    os->MemoryStatus(total, used);
    const auto pages = static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES));
    const auto pageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // The 64-bit product matters: 4194304 pages of 4096 bytes exceed 32 bits and give 16384
    // megabytes. The division drops the fraction, and the tolerance of 1 allows for a result
    // rounded the other way.
    EXPECT_NEAR(total, static_cast<double>(pages * pageSize / 1048576), 1.0);
    // Memory in use changes from moment to moment, so only its range can be checked.
    EXPECT_GT(used, 0);
    EXPECT_LE(used, total);
}

} // namespace
} // namespace qv::test::Tos_shell_test
