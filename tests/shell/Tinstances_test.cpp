// The instance registry and the automation channel: numbering, stale sockets (also of a killed
// process), the hand-over of a second start, framing limits and who is heard.
#include "shell/Tinstances.h"

#include "foundation/Tos.h"
#include "foundation/UiFixture.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "support/AsUser.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::shell::Tinstances_test {
namespace {

// lstat looks at the name alone and connects to nothing, so a socket file that no process listens
// on still counts as existing. That is the difference from liveNumbers.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The mask removes the file type bits, so a socket and a folder can both be compared with plain
// values such as 0600. If lstat fails, the test fails and the result is 0, as st starts zeroed.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A short private folder of its own (socket addresses are short), removed afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into the array, so it cannot be a string constant. The
        // slash added below lets the tests join dir and a file name directly.
        char tmpl[] = "/tmp/qvreg-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override { test::removeTree(dir); }

    // What a window's channel was handed, in order.
    struct Heard {
        // The channel's reader thread adds while the test's thread asks for the size. Tests read
        // items without the lock only after the sender has had its answer, when the entry is
        // already there.
        std::mutex mu;
        std::vector<std::pair<TmessageKind, std::string>> items;
        void add(TmessageKind k, const std::string& t) {
            std::lock_guard lock(mu);
            items.emplace_back(k, t);
        }
        std::size_t size() {
            std::lock_guard lock(mu);
            return items.size();
        }
    };
    // Takes a number in the folder and hears its channel, handling messages on the reader.
    Tinstances::Tslot window(Heard& heard) {
        // The registry object ends with this function, but the slot lives on: the number stays in
        // use for as long as the slot's channel exists.
        Tinstances reg(dir);
        auto slot = reg.take();
        EXPECT_TRUE(slot.channel);
        if (slot.channel)
            slot.channel->start([&heard](TmessageKind k, const std::string& t) { heard.add(k, t); },
                                [](const std::function<void()>& call) {
                                    // Runs the handler at once on the reader thread and reports it
                                    // as done, so these tests need no event loop. The
                                    // ChannelOnLoop tests leave this argument out and get the main
                                    // thread.
                                    call();
                                    return true;
                                });
        return slot;
    }
    // Connects to a socket of the folder and writes raw bytes; answers what came back before the
    // window closed the connection.
    std::string rawExchange(const std::string& name, const std::string& bytes) const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir + name;
        // The copy includes the closing zero and has no length check, so the path must fit into
        // sun_path, 108 bytes on Linux. The short folder under /tmp sees to that.
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // By now the sending side is shut down, so the window sees the end of the data instead of
        // waiting for more. The loop ends when the window closes the connection, so a window that
        // kept it open would hang the test here.
        std::string back;
        char c;
        while (::recv(fd, &c, 1, 0) == 1)
            back += c;
        ::close(fd);
        return back;
    }
    // Builds a frame by hand: four length bytes, lowest first, then the kind, then the text. size
    // is independent of the text so that a test can announce a wrong length: frame(10, 2, "abc")
    // starts with 0A 00 00 00 but carries three bytes of text.
    static std::string frame(uint32_t size, uint8_t kind, const std::string& text) {
        std::string f;
        for (int i = 0; i < 4; ++i)
            f += static_cast<char>((size >> (8 * i)) & 0xFF);
        f += static_cast<char>(kind);
        return f + text;
    }

    std::string dir;
};

TEST_F(RegistryTest, NumbersAreTheHighestLiveOnePlusOneAndStartAgainAtOneWhenAllClosed) {
    // Declared before the windows and so destroyed after them, because their channels keep a
    // reference to it.
    Heard h;
    auto w1 = window(h);
    auto w2 = window(h);
    auto w3 = window(h);
    EXPECT_EQ(w1.number, 1);
    EXPECT_TRUE(w1.alone);
    EXPECT_EQ(w2.number, 2);
    EXPECT_FALSE(w2.alone);
    EXPECT_EQ(w3.number, 3);
    EXPECT_EQ(modeOf(dir + "window-1.sock"), 0600u);
    EXPECT_EQ(modeOf(dir), 0700u);

    // Windows 1 and 3 run: the next is 4, not the free 2.
    w2.channel.reset();
    EXPECT_FALSE(exists(dir + "window-2.sock"));
    EXPECT_EQ(Tinstances(dir).liveNumbers(), (std::vector<int32_t>{1, 3}));
    auto w4 = window(h);
    EXPECT_EQ(w4.number, 4);
    EXPECT_FALSE(w4.alone);

    // With the last channel gone no live number is left, so counting starts again at 1.
    w1.channel.reset();
    w3.channel.reset();
    w4.channel.reset();
    auto again = window(h);
    EXPECT_EQ(again.number, 1);
    EXPECT_TRUE(again.alone);
}

TEST_F(RegistryTest, AFolderPathLongerThanASocketAddressStillWorks) {
    // 18 characters of base folder, 121 of this one and 13 for "window-1.sock" make 152, more than
    // the 108 bytes of a socket address on Linux.
    const std::string deep = dir + std::string(120, 'd') + "/";
    Tinstances reg(deep);
    auto slot = reg.take();
    ASSERT_TRUE(slot.channel);
    Heard h;
    slot.channel->start([&h](TmessageKind k, const std::string& t) { h.add(k, t); },
                        [](const std::function<void()>& call) {
                            call();
                            return true;
                        });
    EXPECT_EQ(reg.liveNumbers(), std::vector<int32_t>{1});
    std::string error;
    // Sending has to cope with the long path just as listening does. sendMessage returns once the
    // message has been handled, so the size can be checked without waiting.
    EXPECT_TRUE(
        sendMessage(deep, Tinstances::socketName(1), TmessageKind::CopyData, "x", 2000, &error))
        << error;
    EXPECT_EQ(h.size(), 1u);
    EXPECT_EQ(modeOf(deep + "window-1.sock"), 0600u);
}

TEST_F(RegistryTest, StaleNamesAreRemovedAndOtherNamesLeftAlone) {
    // A file that is not a socket, and a socket that no one listens on any more.
    std::ofstream(dir + "window-7.sock") << "x";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir + "window-5.sock";
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        // bind creates the file and closing the descriptor does not remove it. What stays behind
        // is a socket name that refuses connections, the same as after a crash.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    // These come close to the pattern but do not match it: a leading zero, a letter, no number at
    // all. They must survive although no window listens on them.
    for (const char* other : {"window-07.sock", "window-x.sock", "notes.txt", "window-.sock"})
        std::ofstream(dir + other) << "keep";

    Tinstances reg(dir);
    // Asking for the live numbers is also what cleans up: the two stale files are gone after this
    // call alone.
    EXPECT_TRUE(reg.liveNumbers().empty());
    EXPECT_FALSE(exists(dir + "window-7.sock"));
    EXPECT_FALSE(exists(dir + "window-5.sock"));
    for (const char* other : {"window-07.sock", "window-x.sock", "notes.txt", "window-.sock"})
        EXPECT_TRUE(exists(dir + other)) << other;
    // The stale 7 and 5 do not count, so the answer is 1 and not 8.
    EXPECT_EQ(reg.take().number, 1);
}

TEST_F(RegistryTest, AKilledWindowLeavesNothingThatBlocksTheNextStart) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit on each failure and otherwise waits to be killed. It must not
    // return into the test, where its TearDown would remove the folder the parent still uses.
    if (child == 0) {
        // The window: holds the lock and listens, until it is killed.
        Tinstances reg(dir);
        std::string error;
        if (!reg.lock(&error))
            ::_exit(2);
        // Listens directly instead of calling take(), because take() gives up the lock and this
        // window is meant to die while holding it.
        auto channel = Tautomation::listen(dir, Tinstances::socketName(1), &error);
        if (!channel)
            ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own writing end, so if the child exits early the read returns 0
    // and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Tinstances(dir).liveNumbers(), std::vector<int32_t>{1});
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone, and its lock and descriptors with it,
    // before anything is checked. SIGKILL cannot be caught, so the child had no chance to remove
    // its socket file.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(exists(dir + "window-1.sock"));

    // The lock went with its holder, and the socket it left is found stale.
    Tinstances reg(dir);
    std::string error;
    ASSERT_TRUE(reg.lock(&error)) << error;
    EXPECT_TRUE(reg.liveNumbers().empty());
    EXPECT_FALSE(exists(dir + "window-1.sock"));
    auto slot = reg.take();
    EXPECT_EQ(slot.number, 1);
    EXPECT_TRUE(slot.alone);
    // take() lets go of the lock once the window has its number and listens; from then on other
    // starts find it through its socket.
    EXPECT_FALSE(reg.locked());
}

TEST_F(RegistryTest, ASecondStartRestoresTheHighestWindowAndAFirstStartKeepsTheLock) {
    Heard h1;
    Heard h2;
    auto w1 = window(h1);
    auto w2 = window(h2);

    Tinstances second(dir);
    // The result is the number of the window that was restored, here the highest of 1 and 2. The
    // lock is given back, since this start will open no window.
    EXPECT_EQ(handOverToRunningWindow(second), 2);
    EXPECT_FALSE(second.locked());
    ASSERT_EQ(h2.size(), 1u);
    EXPECT_EQ(h2.items[0].first, TmessageKind::Restore);
    EXPECT_EQ(h1.size(), 0u);

    w1.channel.reset();
    w2.channel.reset();
    Tinstances first(dir);
    // 0 means that no window runs. The lock is kept so that no other start can slip in between
    // this answer and take().
    EXPECT_EQ(handOverToRunningWindow(first), 0);
    EXPECT_TRUE(first.locked());
    // Another start waits on the lock until the first window listens.
    std::atomic<int32_t> found{-1};
    std::thread other([&] {
        Tinstances reg(dir);
        found = handOverToRunningWindow(reg);
    });
    // Gives the thread time to reach the lock. If it did not wait there, it would find no window
    // and store 0. A slow machine cannot make this check fail, only weaken it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(found.load(), -1);
    Heard h3;
    // take() releases the lock, so the other start can go on from here and find window 1. Its
    // message is handled once start() has been called, and join() below waits for that.
    auto slot = first.take();
    slot.channel->start([&h3](TmessageKind k, const std::string& t) { h3.add(k, t); },
                        [](const std::function<void()>& call) {
                            call();
                            return true;
                        });
    other.join();
    EXPECT_EQ(found.load(), 1);
    EXPECT_EQ(h3.size(), 1u);
}

// The start-up log's lines, each without its time stamp.
std::vector<std::string> linesOf(const Tlog& log) {
    std::vector<std::string> lines;
    // The first entry of the list is left out. In the others the text up to the first space is cut
    // off; a line without a space stays whole, because npos + 1 wraps round to 0.
    for (int i = 1; i < log.list->count(); ++i) {
        const std::string& l = (*log.list)[i];
        lines.push_back(l.substr(l.find(' ') + 1));
    }
    return lines;
}

TEST_F(RegistryTest, ASecondProcessHandsOverToTheRunningWindowAndLogsItsNumber) {
    // Memory is not shared after fork, so the child reports through pipes: heard carries what its
    // channel received, ready says that it listens.
    int heard[2];
    ASSERT_EQ(::pipe(heard), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The running window, in a process of its own: it tells what it was sent.
        Tinstances reg(dir);
        auto slot = reg.take();
        if (!slot.channel || slot.number != 1)
            ::_exit(2);
        slot.channel->start(
            [&](TmessageKind k, const std::string& t) {
                const std::string what = (k == TmessageKind::Restore ? "restore" : "text") + t;
                (void)!::write(heard[1], what.data(), what.size());
            },
            [](const std::function<void()>& call) {
                call();
                return true;
            });
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    ::close(heard[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    Tlog log2(dir + "log/");
    Tinstances second(dir);
    EXPECT_EQ(handOverToRunningWindow(second, &log2), 1);
    char buf[32] = {};
    // The hand-over returns after the child's handler has run, so the bytes are already in the
    // pipe. Restore carries no text, which leaves exactly "restore"; a failed read counts as an
    // empty string.
    const ssize_t n = ::read(heard[0], buf, sizeof(buf));
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "restore");
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(heard[0]);

    // With the window gone the next start finds none and keeps the lock for its own window.
    Tinstances third(dir);
    EXPECT_EQ(handOverToRunningWindow(third, &log2), 0);
    EXPECT_TRUE(third.locked());
    // Each hand-over logs one line that ends in the number it found: 1 while the window ran, 0
    // after it was killed.
    EXPECT_EQ(linesOf(log2), (std::vector<std::string>{"start b 1", "start b 0"}));
}

TEST_F(RegistryTest, FramesAreHandedOnWholeAndBadOnesRefusedUnread) {
    Heard h;
    auto w = window(h);
    const std::string name = Tinstances::socketName(w.number);
    std::string error;
    ASSERT_TRUE(sendMessage(dir, name, TmessageKind::CopyData, "command=redraw", 2000, &error))
        << error;
    // An empty text is a valid message and is handed on like any other, so two entries are
    // expected below.
    ASSERT_TRUE(sendMessage(dir, name, TmessageKind::CopyData, "", 2000, &error)) << error;
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.items[0].second, "command=redraw");
    EXPECT_EQ(h.items[0].first, TmessageKind::CopyData);

    // One byte over the limit. The refusal counter is read only after this, so the test does not
    // depend on whether the window saw any of it.
    const std::string big(kMaxFrame + 1, 'a');
    EXPECT_FALSE(sendMessage(dir, name, TmessageKind::CopyData, big, 2000, &error));

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case breaks one rule. The byte FF never occurs in UTF-8, and the literal is split after
    // it because "\xffb" would be read as one longer hex escape. "cut short" announces 10 bytes
    // and sends 3. The last case sends two of the five header bytes, with an explicit length
    // because one of them is zero.
    const Case cases[] = {
        // The length alone says too much: the window closes without waiting for the text.
        {"too long", frame(kMaxFrame + 1, 2, "")},
        {"unknown kind", frame(3, 9, "abc")},
        {"not UTF-8", frame(3, 2,
                            "a\xff"
                            "b")},
        {"cut short", frame(10, 2, "abc")},
        {"header cut short", std::string("\x05\x00", 2)},
    };
    int32_t refused = w.channel->refused();
    for (const Case& c : cases) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(rawExchange(name, c.bytes), "") << c.what;
        // The window has to end the connection by itself and soon; waiting for bytes that never
        // come would go past this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500)) << c.what;
        // Exactly one refusal for each bad frame, so none is missed and none is counted twice.
        EXPECT_EQ(w.channel->refused(), ++refused) << c.what;
    }
    EXPECT_EQ(h.size(), 2u);
    // The window is still there for the next good message.
    EXPECT_TRUE(sendMessage(dir, name, TmessageKind::Restore, "", 2000, &error)) << error;
    EXPECT_EQ(h.size(), 3u);
}

TEST_F(RegistryTest, AnotherUserIsNotHeardEvenWhenTheFolderWereOpen) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a second user";
    Heard h;
    auto w = window(h);
    const std::string name = Tinstances::socketName(w.number);
    // Permissions opened by mistake: the user check still holds.
    ASSERT_EQ(::chmod(dir.c_str(), 0711), 0);
    // Mode 0711 lets another user pass through the folder and 0666 lets them connect to the
    // socket. The connection gets through, and only the check of who is calling can turn it away.
    ASSERT_EQ(::chmod((dir + name).c_str(), 0666), 0);
    // An empty result means the expected outcome. The text "did not take" separates a refusal by
    // the window from a failure to reach it, which would prove nothing about the user check.
    const std::string failed = test::runUnprivileged([&]() -> std::string {
        std::string error;
        if (sendMessage(dir, name, TmessageKind::CopyData, "command=exit", 2000, &error))
            return "the window took a message from another user";
        return error.find("did not take") == std::string::npos ? "not reached: " + error : "";
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(h.size(), 0u);
    // The count shows that the window itself saw the connection and refused it.
    EXPECT_EQ(w.channel->refused(), 1);
}

TEST_F(RegistryTest, ARuntimeFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    const std::string theirs = dir + "theirs/";
    // The mode is right and only the owner is wrong. Root could use the folder anyway, so the
    // exception has to come from a look at the owner and not from a failed access.
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
    EXPECT_THROW(Tinstances{theirs}, std::runtime_error);
}

TEST(ProgramStart, ParametersAreJoinedWithBars) {
    const char* three[] = {"quorvane", "a", "b.geo", "c"};
    const char* one[] = {"quorvane", "my map.geo"};
    const char* none[] = {"quorvane"};
    // The program name is skipped, so four arguments give three parts and two bars. A space inside
    // a parameter stays as it is.
    EXPECT_EQ(joinParams(4, three), "a|b.geo|c");
    EXPECT_EQ(joinParams(2, one), "my map.geo");
    EXPECT_EQ(joinParams(1, none), "");
}

// A window's message is handled on the main thread while the sender waits for the answer.
class ChannelOnLoop : public test::UiFixture {};

TEST_F(ChannelOnLoop, MessagesAreHandledOnTheMainThread) {
    Tinstances reg;
    auto slot = reg.take();
    ASSERT_TRUE(slot.channel);
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> onMain{false};
    std::atomic<bool> handled{false};
    slot.channel->start([&](TmessageKind, const std::string& t) {
        onMain = std::this_thread::get_id() == mainThread && t == "command=redraw";
        handled = true;
    });
    std::atomic<bool> sent{false};
    // The sender needs a thread of its own: sendMessage waits for the answer, and the answer needs
    // the main thread to run the handler. Sent from the main thread, the message would wait for
    // itself.
    std::thread sender([&] {
        sent = sendMessage(reg.folder(), Tinstances::socketName(slot.number),
                           TmessageKind::CopyData, "command=redraw", 5000);
        // Called after sent is stored, so that the main thread wakes, checks the condition again
        // and finds it fulfilled.
        plat::ui::Application::notifyMainThread();
    });
    plat::ui::Application::waitRunningCalls([&] { return sent.load(); });
    sender.join();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(onMain);
}

TEST_F(ChannelOnLoop, AWindowThatClosesWhileAMessageWaitsForItEndsAndDoesNotAnswer) {
    Tinstances reg;
    auto slot = reg.take();
    ASSERT_TRUE(slot.channel);
    std::atomic<bool> handled{false};
    slot.channel->start([&](TmessageKind, const std::string&) { handled = true; });
    // -1 means the sender has not finished; 1 and 0 are the two results of sendMessage.
    std::atomic<int32_t> sent{-1};
    std::thread sender([&] {
        sent = sendMessage(reg.folder(), Tinstances::socketName(slot.number),
                           TmessageKind::CopyData, "command=exit", 5000)
                   ? 1
                   : 0;
    });
    // The message waits for the main thread, which closes the window instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The reader is waiting for the main thread while the main thread closes the channel. The
    // close has to release that waiting call, or the two threads would block each other for good.
    slot.channel.reset();
    sender.join();
    EXPECT_FALSE(handled);
    // The sender is told that the message was not taken, so a dropped command is not mistaken for
    // one carried out.
    EXPECT_EQ(sent.load(), 0);
}

TEST_F(ChannelOnLoop, TheProgramTemporaryFolderIsEmptiedOnlyWhenAlone) {
    const std::string programTemp = os->getTempDir();
    std::ofstream(programTemp + "left.tmp") << "x";
    ASSERT_EQ(::mkdir((programTemp + "9").c_str(), 0700), 0);
    std::ofstream(programTemp + "9/other window.tmp") << "x";

    // The second argument says whether this window is alone. It is not, so nothing is deleted, and
    // the temporary folder becomes the subfolder named after the number.
    setInstanceFolders(2, false);
    EXPECT_TRUE(exists(programTemp + "left.tmp"));
    EXPECT_EQ(instanceID, 2);
    EXPECT_EQ(os->tempdir(), programTemp + "2/");

    std::ofstream(programTemp + "2/mine.tmp") << "x";
    std::ofstream(os->fconfig + "instance 1/log.txt") << "old";
    // Alone now, so loose files in the program's folder go. The numbered subfolders keep their
    // contents, 9 as well as the 2 used a moment ago.
    setInstanceFolders(1, true);
    EXPECT_FALSE(exists(programTemp + "left.tmp"));
    EXPECT_TRUE(exists(programTemp + "9/other window.tmp"));
    EXPECT_TRUE(exists(programTemp + "2/mine.tmp"));
    EXPECT_EQ(instanceID, 1);
    EXPECT_EQ(logdir, os->fconfig + "instance 1/");
    EXPECT_FALSE(exists(logdir + "log.txt"));
    // Both outlive the test, so they are set back to empty values for the tests that follow in the
    // same process.
    instanceID = 0;
    logdir.clear();
}

} // namespace
} // namespace qv::shell::Tinstances_test
