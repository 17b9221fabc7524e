/*
 * Checks that file dialogs go through the desktop's file portal and that its answers are taken
 * over or refused properly. The fixture starts a private session bus in a temporary folder and
 * points the environment at it; a test then starts a Python portal that reads its answer from one
 * file and writes the calls it got to another. Tests run a dialog against that answer, then
 * compare the dialog's fields and the recorded request. The bus must be up before the portal, and
 * teardown goes the other way. The last test needs none of this and checks URI decoding alone.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/FilePortal.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qv::plat::ui::x11_portal_test {
namespace {

using namespace qv::test::x11;
namespace fs = std::filesystem;

// Sets an environment variable for the life of the object, then puts back what was there.
class EnvVar {
public:
    // Keeps only the pointer to the name, so the name must outlive the object; the string literals
    // used here do. The old value is copied, because the pointer from getenv may not survive the
    // setenv below. A null value removes the variable.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name))
            old_ = v;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A variable that was unset before is removed again rather than left empty, as the two can
    // mean different things to a reader.
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the old value a second time, at the wrong moment.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Starts a program with its standard output discarded and its errors appended to the log, which
// failed assertions print. Returns -1 when the start fails, the value that stop() ignores.
pid_t spawnQuiet(const std::vector<std::string>& argv, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const bool started = test::x11::detail::spawn(argv, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// The check matters: kill with -1 would signal every process the user may signal. Setting the pid
// to -1 afterwards makes a second call harmless.
void stop(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        test::x11::detail::reap(pid, 3000);
    }
    pid = -1;
}

// Sleeps between tries and handles no messages, so it suits waiting for other processes, not for
// the program's own windows.
template <typename F> bool waitFor(F done, int ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The open and save dialogs handed to the desktop's portal: a stand-in portal on a private
// session bus, the program on the X11 backend.
struct X11FilePortal : ::testing::Test {
    Xvfb& server = sharedServer();
    std::unique_ptr<backend::X11Backend> b = server.running() ? openBackend() : nullptr;
    std::unique_ptr<Application> app = b ? std::make_unique<Application>(*b) : nullptr;
    fs::path dir;
    pid_t bus = -1;
    pid_t portal = -1;
    // Optional because the value is known only once the temporary folder exists, and so that
    // teardown can restore the variable at a chosen point.
    std::optional<EnvVar> address;
    TForm* form = nullptr;

    void SetUp() override {
        // Teardown still runs after a skip, which is why it copes with an empty folder path and
        // pids of -1.
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0)
            GTEST_SKIP() << "dbus-daemon is not installed: the portal cannot be tried";
        ASSERT_TRUE(app);
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char templ[] = "/tmp/qv-portal-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        const std::string socket = (dir / "bus").string();
        // Without forking, the pid returned here stays that of the daemon itself, so stop()
        // reaches the right process.
        bus = spawnQuiet({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + socket},
                         (dir / "bus.log").string());
        ASSERT_GT(bus, 0);
        // The socket file appearing is the sign that the bus has come up; on a timeout its log is
        // shown.
        ASSERT_TRUE(waitFor([&] { return fs::exists(socket); })) << readAll(dir / "bus.log");
        address.emplace("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str());
        form = new TForm(app.get());
        form->setBounds(100, 100, 300, 200);
        form->setCaption("Owner");
        form->show();
    }

    // The flag is static and would leak into later tests if one ended early with it off. The
    // processes stop before the folder goes, since their logs and socket are in it.
    void TearDown() override {
        TFileDialog::allowPortal = true;
        stop(portal);
        stop(bus);
        address.reset();
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Starts the stand-in portal, which answers with `answer` (JSON).
    void startPortal(const std::string& answer) {
        // The answer is written first, so the portal finds it from its first call on.
        setAnswer(answer);
        const char* data = std::getenv("QV_TEST_DATA");
        ASSERT_NE(data, nullptr);
        portal = spawnQuiet({"/usr/bin/python3", std::string(data) + "/fake_file_portal.py",
                             (dir / "record").string(), (dir / "answer").string()},
                            (dir / "portal.log").string());
        ASSERT_GT(portal, 0);
        ASSERT_TRUE(waitFor(filePortalPresent)) << readAll(dir / "portal.log");
    }

    // The temporary stream closes at the end of the statement, so the whole answer is on disk on
    // return. Opening it replaces the former answer.
    void setAnswer(const std::string& answer) const { std::ofstream(dir / "answer") << answer; }

    // What the portal got, one JSON line a call.
    [[nodiscard]] std::string record() const { return readAll(dir / "record"); }
};

TEST_F(X11FilePortal, ThePortalIsUsedOnlyWhenOfferedAndAllowed) {
    // A bus without the portal: our own dialog.
    EXPECT_FALSE(TFileDialog::portalInUse());
    startPortal(R"({"response": 1})");
    EXPECT_TRUE(TFileDialog::portalInUse());
    {
        // Lasts to the closing brace, so the checks after the block see the variable as it was.
        const EnvVar off("QV_NO_PORTAL", "1");
        EXPECT_FALSE(TFileDialog::portalInUse());
    }
    TFileDialog::allowPortal = false;
    EXPECT_FALSE(TFileDialog::portalInUse());
    TFileDialog::allowPortal = true;
    {
        // No session bus at all: no bus is started for us.
        const EnvVar noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // The runtime directory is removed too, because a session bus can also be found through
        // it.
        const EnvVar noRuntime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_FALSE(TFileDialog::portalInUse());
    }
    // With everything put back the portal counts again, so an earlier refusal must not stick.
    EXPECT_TRUE(TFileDialog::portalInUse());
}

TEST_F(X11FilePortal, OpenTakesTheChosenFilesWhileTheProgramRuns) {
    // The 400 ms delay keeps the dialog open long enough for the 20 ms timer below to fire many
    // times.
    startPortal(R"({"response": 0, "delay_ms": 400, "filter": "Maps",
                    "uris": ["file:///srv/maps/caf%C3%A9%20north.qvm",
                             "file://localhost/srv/maps/100%25.qvm"]})");
    // The program's loop runs while the desktop's dialog is up, with the owner disabled.
    TTimer timer(app.get());
    int ticks = 0;
    bool ownerDisabled = true;
    struct Tick {
        int* ticks;
        bool* disabled;
        TForm* form;
        // The flag can only go from true to false: a single tick that finds the form enabled
        // settles it. It starts true, so the tick count has to be checked as well.
        void onTimer(TObject*) {
            ++*ticks;
            *disabled = *disabled && !form->enabled();
        }
    } tick{&ticks, &ownerDisabled, form};
    timer.setInterval(20);
    timer.setOnTimer({&tick, &Tick::onTimer});
    timer.setEnabled(true);

    TFileDialog dlg;
    dlg.title = "Open a map";
    dlg.filters = {{"Maps", {"qvm", "qvt"}}, {"All files", {}}};
    // Filter indexes count from 1, so this is "All files". The answer names "Maps", which brings
    // the index to 1.
    dlg.filterIndex = 2;
    dlg.multiSelect = true;
    ASSERT_TRUE(dlg.execute(form));
    timer.setEnabled(false);
    // The escapes are decoded as UTF-8 bytes: %C3%A9 becomes é, %20 a space and %25 a percent
    // sign. The host "localhost" counts as this machine.
    EXPECT_EQ(dlg.fileName, "/srv/maps/café north.qvm");
    EXPECT_EQ(dlg.files,
              (std::vector<std::string>{"/srv/maps/café north.qvm", "/srv/maps/100%.qvm"}));
    EXPECT_EQ(dlg.filterIndex, 1);
    EXPECT_GT(ticks, 3);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(form->enabled());

    const std::string got = record();
    // Room for the longest case: 15 characters before the number, 16 hex digits, the closing quote
    // and the final NUL make 33.
    char parent[40];
    std::snprintf(parent, sizeof parent, "\"parent\": \"x11:%llx\"",
                  static_cast<unsigned long long>(form->nativeWindow()));
    EXPECT_NE(got.find("\"method\": \"OpenFile\""), std::string::npos) << got;
    EXPECT_NE(got.find(parent), std::string::npos) << got;
    EXPECT_NE(got.find("\"title\": \"Open a map\""), std::string::npos) << got;
    // An extension turns into a "*." pattern, and a filter with no extensions into "*".
    EXPECT_NE(got.find(R"("filters": [["Maps", [[0, "*.qvm"], [0, "*.qvt"]]], )"
                       R"(["All files", [[0, "*"]]]])"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find(R"("current_filter": ["All files", [[0, "*"]]])"), std::string::npos) << got;
    EXPECT_NE(got.find("\"multiple\": true"), std::string::npos) << got;
    EXPECT_NE(got.find("\"modal\": true"), std::string::npos) << got;
    EXPECT_NE(got.find("\"handle_token\": \"quorvane"), std::string::npos) << got;
    EXPECT_EQ(got.find("\"directory\""), std::string::npos) << got;
}

TEST_F(X11FilePortal, SaveProposesTheNameAndFolder) {
    const fs::path folder = dir / "old maps é";
    fs::create_directories(folder);
    startPortal(R"({"response": 0, "uris": ["file:///srv/new%20map%C3%A9.qvm"]})");
    TFileDialog dlg;
    dlg.kind = TFileDialogKind::fdSave;
    dlg.title = "Save the map";
    // The full path is split for the request: the last part is proposed as the name, the rest as
    // the folder.
    dlg.fileName = (folder / "draft one.qvm").string();
    dlg.filters = {{"Maps", {"qvm"}}};
    ASSERT_TRUE(dlg.execute(form));
    EXPECT_EQ(dlg.fileName, "/srv/new mapé.qvm");
    EXPECT_EQ(dlg.files, std::vector<std::string>{"/srv/new mapé.qvm"});
    EXPECT_EQ(dlg.filterIndex, 1);

    const std::string got = record();
    EXPECT_NE(got.find("\"method\": \"SaveFile\""), std::string::npos) << got;
    EXPECT_NE(got.find("\"current_name\": \"draft one.qvm\""), std::string::npos) << got;
    // The folder as NUL-terminated bytes.
    std::string bytes = "\"current_folder\": [";
    // The cast keeps bytes above 127 positive: é is 195, 169 in UTF-8, but would print as negative
    // numbers where char is signed.
    for (const char c : folder.string() + "/")
        bytes += std::to_string(static_cast<unsigned char>(c)) + ", ";
    bytes += "0]";
    EXPECT_NE(got.find(bytes), std::string::npos) << got;
    EXPECT_EQ(got.find("\"multiple\""), std::string::npos) << got;
}

// Folder choice uses the same portal method as opening a file, told apart by the "directory"
// option. The trailing slash of the answer is kept.
TEST_F(X11FilePortal, FolderBrowserAsksForADirectory) {
    startPortal(R"({"response": 0, "uris": ["file:///srv/a%20b/"]})");
    TFileDialog dlg;
    dlg.kind = TFileDialogKind::fdFolder;
    dlg.title = "Pick a folder";
    ASSERT_TRUE(dlg.execute(form));
    EXPECT_EQ(dlg.fileName, "/srv/a b/");
    const std::string got = record();
    EXPECT_NE(got.find("\"method\": \"OpenFile\""), std::string::npos) << got;
    EXPECT_NE(got.find("\"directory\": true"), std::string::npos) << got;
}

TEST_F(X11FilePortal, CancelledOrUnusableAnswersChangeNothing) {
    // This first answer only gets the portal running; the loop replaces it before any dialog is
    // shown.
    startPortal(R"({"response": 1})");
    struct Case {
        const char* answer;
        const char* why;
    };
    const Case cases[] = {
        {.answer = R"({"response": 1})", .why = "cancelled by the user"},
        {.answer = R"({"response": 2})", .why = "ended otherwise"},
        {.answer = R"({"response": 0, "uris": ["sftp://host/x.qvm", "file://other/x.qvm"]})",
         .why = "no local file chosen"},
        {.answer = R"({"response": 0, "uris": ["file:///srv/a%00b.qvm"]})",
         .why = "a NUL in the path"},
        {.answer = R"({"response": 1, "delay_ms": 400, "forge": true})",
         .why = "another client of the bus answers for the portal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setAnswer(c.answer);
        TFileDialog dlg;
        // The fields start with values of their own, so a field that was cleared or overwritten
        // shows up.
        dlg.fileName = "/srv/kept.qvm";
        dlg.files = {"/srv/kept.qvm"};
        dlg.filters = {{"Maps", {"qvm"}}, {"All files", {}}};
        dlg.filterIndex = 2;
        EXPECT_FALSE(dlg.execute(form));
        EXPECT_EQ(dlg.fileName, "/srv/kept.qvm");
        EXPECT_EQ(dlg.files, std::vector<std::string>{"/srv/kept.qvm"});
        EXPECT_EQ(dlg.filterIndex, 2);
        EXPECT_TRUE(form->enabled());
    }
}

// The timer ends the program after about 50 ms, while the dialog is still waiting. Execute then
// has to return false, keep the file name and enable the owner again.
TEST_F(X11FilePortal, AProgramThatEndsStopsWaiting) {
    // The portal would answer with a file long after the program was told to end.
    startPortal(R"({"response": 0, "delay_ms": 8000, "uris": ["file:///srv/late.qvm"]})");
    TTimer timer(app.get());
    struct Quit {
        Application* app;
        void onTimer(TObject*) { app->terminate(); }
    } quit{app.get()};
    timer.setInterval(50);
    timer.setOnTimer({&quit, &Quit::onTimer});
    timer.setEnabled(true);
    TFileDialog dlg;
    dlg.fileName = "/srv/kept.qvm";
    EXPECT_FALSE(dlg.execute(form));
    EXPECT_EQ(dlg.fileName, "/srv/kept.qvm");
    EXPECT_TRUE(form->enabled());
}

TEST(FilePortalUri, LocalPathsAreDecoded) {
    struct Case {
        const char* uri;
        const char* path; // "" when no local path
    };
    // Broken escapes such as "%2" at the end or "%zz" stay as they are, while an encoded slash
    // becomes a real one. A NUL, a foreign host, another scheme or a missing path gives an empty
    // result.
    const Case cases[] = {
        {.uri = "file:///home/ann/caf%C3%A9%20map.qvm", .path = "/home/ann/café map.qvm"},
        {.uri = "file://localhost/a%2Fb", .path = "/a/b"},
        {.uri = "file:///odd%2", .path = "/odd%2"},
        {.uri = "file:///bad%zz", .path = "/bad%zz"},
        {.uri = "file:///nul%00", .path = ""},
        {.uri = "file://server/share", .path = ""},
        {.uri = "http://example/x", .path = ""},
        {.uri = "file:", .path = ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathFromFileUri(c.uri), c.path) << c.uri;
}

} // namespace
} // namespace qv::plat::ui::x11_portal_test
