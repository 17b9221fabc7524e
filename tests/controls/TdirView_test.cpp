#include "ControlsFixture.h"
#include "support/TimeRatio.h"

#include "controls/TdirView.h"
#include "controls/r_browse.h"
#include "controls/r_network2.h"
#include "platform/base/Messages.h"
#include "platform/sys/Volumes.h"
#include "platform/ui/Button.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ShellControls.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::test::TdirView_test {
namespace {

using plat::ui::TTreeNode;

std::string mountsText(const std::string& scratch) {
    return "/dev/sda1 / ext4 rw 0 0\n"
           "proc /proc proc rw 0 0\n"
           "sysfs /sys sysfs rw 0 0\n"
           "tmpfs /run/user/0 tmpfs rw 0 0\n"
           "/dev/sdb1 " +
           scratch + "my\\040disk ext4 rw 0 0\n" + "/dev/sdb1 " + scratch +
           "bound ext4 rw 0 0\n" + // bind mount of the same device
           "fileserver:/export " + scratch + "nfs nfs4 rw 0 0\n" + "//winbox/maps " + scratch +
           "smb cifs rw 0 0\n" + "me@laptop:/home/me " + scratch + "ssh fuse.sshfs rw 0 0\n" +
           "hostshare " + scratch + "ninep 9p rw 0 0\n" + "deadbox:/gone " + scratch +
           "dead nfs rw 0 0\n" + "THISBOX:/loop " + scratch + "self nfs rw 0 0\n";
}

// A server that hangs: its probe answers only once the test lets it go (or after a minute).
struct DeadServer {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    bool answered = false;
    void hang() {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::minutes(1), [&] { return released; });
        answered = true;
    }
    [[nodiscard]] bool hasAnswered() {
        const std::lock_guard lock(m);
        return answered;
    }
    void release() {
        {
            const std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
    }
};

class DirTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        r_network2::mountsSource = [this] { return mountsText(home->path()); };
        // The probe thread may outlive the test: it holds the server and the path itself.
        r_network2::volumeProbe = [dead = dead,
                                   deadPath = home->path() + "dead"](const std::string& p) {
            if (p == deadPath)
                dead->hang(); // far too late
            return true;
        };
        // Long enough for the probes that answer at once on a loaded machine.
        r_network2::probeTimeoutMs = 1000;
        for (const char* m : {"my disk", "bound", "nfs", "smb", "ssh", "ninep", "dead", "self"})
            ::mkdir((home->path() + m).c_str(), 0755);
        delete netman;
        netman = nullptr;
    }
    void TearDown() override {
        dead->release();
        delete netman;
        netman = nullptr;
        r_network2::resetSources();
        ControlsFixture::TearDown();
    }
    std::shared_ptr<DeadServer> dead = std::make_shared<DeadServer>();
};

TEST_F(DirTest, NetworkManagerReadsMountsAndLeavesOutWhatDoesNotAnswer) {
    const std::string s = home->path();
    TnetMan m(nullptr);
    m.name = "thisbox";
    m.refresh();
    // Every probe runs side by side and the refresh ends at the time-out: the dead server has
    // not answered by then.
    EXPECT_FALSE(dead->hasAnswered());
    EXPECT_EQ(m.drives, (std::vector<std::string>{"/", s + "my disk"}));
    EXPECT_EQ(m.computers,
              (std::vector<std::string>{"fileserver", "winbox", "laptop", "hostshare"}));
    EXPECT_EQ(m.sharesOf("winbox"), std::vector<std::string>{s + "smb"});
    EXPECT_TRUE(m.sharesOf("deadbox").empty());
    EXPECT_TRUE(m.sharesOf("THISBOX").empty());

    struct Case {
        const char* type;
        const char* device;
        const char* server;
    };
    for (const Case& c : {Case{"nfs", "[fe80::1]:/x", "fe80::1"}, Case{"cifs", "//srv/a/b", "srv"},
                          Case{"fuse.sshfs", "host:/p", "host"}, Case{"ext4", "/dev/sda", ""}})
        EXPECT_EQ(r_network2::serverOf(c.type, c.device), c.server) << c.device;
}

TEST_F(DirTest, AccessChecksAsAUserWhoIsNotRoot) {
    const std::string s = home->path();
    const std::string ro = s + "readonly";
    const std::string shut = s + "shut";
    ::mkdir(ro.c_str(), 0755);
    ::mkdir(shut.c_str(), 0700);
    home->writeFile("readonly/a.txt", "x");
    // The scratch folder's parents must let the other user through.
    for (std::string p = s; p.size() > 1; p = p.substr(0, p.find_last_of('/', p.size() - 2) + 1))
        ::chmod(p.c_str(), 0755);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        int bad = 0;
        bad |= ReadAccess(ro) ? 0 : 1;
        bad |= WriteAccess(ro) ? 2 : 0;
        bad |= ReadAccess(shut) ? 4 : 0;
        bad |= ReadAccess(ro + "/a.txt") ? 0 : 8;
        bad |= WriteAccess(ro + "/a.txt") ? 16 : 0;
        bad |= ReadAccess(s + "missing") ? 32 : 0;
        ::_exit(bad);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(WriteAccess(ro)); // the owner may write
}

TEST_F(DirTest, FileListSizesHiddenEntriesAndOddNames) {
    const std::string d = home->path() + "list/";
    home->writeFile("list/b1023.txt", std::string(1023, 'x'));
    home->writeFile("list/b1024.txt", std::string(1024, 'x'));
    home->writeFile("list/mb.txt", std::string(1048576, 'x'));
    home->writeFile("list/.dotfile.txt", "x");
    home->writeFile("list/skip.dra", "x");
    home->writeFile("list/.hiddenDir/a.txt", "x");
    home->writeFile("list/Sion's ŵ map/a.txt", "x");
    home->writeFile("list/only hidden/.h/a.txt", "x");
    {
        const int fd = ::open((d + "huge.txt").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, int64_t{5} << 30), 0); // sparse: 5 GiB
        ::close(fd);
    }
    TDirList l(form.get());
    l.filter.set(static_cast<std::size_t>(os->getFileType("a.txt")));
    l.setpath(d);
    std::vector<std::string> rows;
    for (int32_t i = 0; i < l.count(); ++i)
        rows.push_back(l.item(i).caption + (l.isFolderRow(i) ? "/" : "=" + l.item(i).subItems[0]));
    EXPECT_EQ(rows,
              (std::vector<std::string>{"only hidden/", "Sion's ŵ map/", ".dotfile.txt=1 bytes",
                                        "b1023.txt=1023 bytes", "b1024.txt=1.0 Kb",
                                        "huge.txt=5.0 Gb", "mb.txt=1.0 Mb"}));
    EXPECT_TRUE(TdirView::hasSubDir(d + "only hidden"));

    // Renames: never over an existing entry, never a name that is not a plain name.
    const int32_t b = l.indexOf("b1023.txt");
    for (const char* bad : {"b1024.txt", ".", "..", "x/y", ""}) {
        EXPECT_FALSE(l.renameRow(b, bad)) << bad;
        EXPECT_EQ(l.item(b).caption, "b1023.txt");
    }
    EXPECT_EQ(::access((d + "b1024.txt").c_str(), F_OK), 0);
    EXPECT_TRUE(l.renameRow(b, "Gŵen's.txt"));
    EXPECT_EQ(::access((d + "Gŵen's.txt").c_str(), F_OK), 0);

    // In place, as the user types it: F2, the new name, Enter.
    const auto key = [&](uint16_t vk) {
        hb->pressKey(vk);
        app->processMessages();
    };
    l.setFocus();
    l.setItemIndex(l.indexOf("b1024.txt"));
    app->processMessages();
    key(plat::ui::VK_F2);
    ASSERT_TRUE(l.isEditing());
    l.editBox()->setText("huge.txt"); // taken
    key(plat::ui::VK_RETURN);
    EXPECT_FALSE(l.isEditing());
    EXPECT_EQ(l.item(l.indexOf("b1024.txt")).caption, "b1024.txt");
    key(plat::ui::VK_F2);
    l.editBox()->setText("Dŵr.txt");
    key(plat::ui::VK_RETURN);
    EXPECT_GE(l.indexOf("Dŵr.txt"), 0);
    EXPECT_EQ(::access((d + "Dŵr.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access((d + "b1024.txt").c_str(), F_OK), 0);
}

TEST_F(DirTest, TreeWalksToANestedFolderAndFindsByCaption) {
    home->writeFile("tree/a/B/c/f.txt", "x");
    home->writeFile("tree/a/b/f.txt", "x");
    home->writeFile("tree/.secret/f.txt", "x");
    TdirView v(form.get());
    TDirList l(form.get());
    v.setDirList(&l);
    ASSERT_NE(v.thisNd, nullptr);
    const std::string target = home->path() + "tree/a/B/c";
    EXPECT_TRUE(v.setPath(target + "/"));
    ASSERT_NE(v.selected(), nullptr);
    EXPECT_EQ(v.selected()->text(), "c");
    EXPECT_EQ(v.getPath(v.selected()), target);
    EXPECT_EQ(v.path(), target);
    EXPECT_EQ(l.fpath, target + "/");
    EXPECT_EQ(v.getParent(), home->path() + "tree/a/B");
    // "B" and "b" differ only in case: the later one wins.
    TTreeNode* a = v.selected()->parent()->parent();
    ASSERT_EQ(a->text(), "a");
    ASSERT_EQ(a->count(), 2);
    EXPECT_EQ(v.find(a, "b"), a->item(1));
    EXPECT_EQ(v.find(nullptr, "nothing"), nullptr);
    // A hidden folder has no node: the walk stops at the deepest node it reached.
    EXPECT_FALSE(v.setPath(home->path() + "tree/.secret"));
    EXPECT_EQ(v.selected()->text(), "tree");
    // Network computers and their shares.
    const TTreeNode* server = v.find(nullptr, "winbox");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(v.getPath(server), "//winbox");
    ASSERT_EQ(server->count(), 1);
    EXPECT_EQ(v.getPath(server->item(0)), home->path() + "smb");
    EXPECT_EQ(v.find(nullptr, "deadbox"), nullptr);
}

TEST_F(DirTest, ManyFilesListInTimeThatGrowsWithTheirNumber) {
    const auto fill = [&](const std::string& sub, int n) {
        for (int i = 0; i < n; ++i)
            home->writeFile(sub + "/f" + std::to_string(i) + ".txt", "x");
    };
    fill("small", 1000);
    fill("big", 8000);
    TDirList l(form.get());
    l.filter.set(255);
    const auto time = [&](const std::string& sub) {
        return [&, sub] { return cpuSeconds([&] { l.setpath(home->path() + sub); }); };
    };
    // Eight times the files: linear (or n log n) growth, far below the 64 of a quadratic list.
    expectRatioBelow(time("small"), time("big"), 20.0, 3, "eight times the files");
    EXPECT_EQ(l.count(), 8000);
}

TEST_F(DirTest, FolderBrowserWithAndWithoutNewFolderButton) {
    home->writeFile("browse/x/f.txt", "x");
    const std::string start = home->path() + "browse";
    for (const bool allowNew : {false, true}) {
        SCOPED_TRACE(allowNew);
        bool hadButton = !allowNew;
        hb->script([&] {
            auto* f = r_browse::running ? r_browse::running->form() : nullptr;
            if (!f) {
                hb->pressKey(plat::ui::VK_ESCAPE);
                return;
            }
            hadButton = f->newFolderButton != nullptr;
            if (allowNew)
                f->newFolderButton->click();
            f->okButton->click();
        });
        std::string chosen = "unchanged";
        EXPECT_TRUE(selectDir("Choose directory", start, chosen, allowNew));
        EXPECT_EQ(hadButton, allowNew);
        EXPECT_EQ(plat::ui::TShellTreeView::hasSubDir(start), true);
        EXPECT_EQ(chosen.rfind(start, 0), 0u) << chosen;
        if (allowNew) {
            EXPECT_EQ(::access((start + "/New folder").c_str(), F_OK), 0) << chosen;
        }
    }
    EXPECT_EQ(r_browse::lg_StartFolder, start);
    hb->script([&] { hb->pressKey(plat::ui::VK_ESCAPE); });
    std::string chosen = "unchanged";
    EXPECT_FALSE(selectDir("Choose directory", "", chosen, false));
    EXPECT_EQ(chosen, "unchanged");
}

} // namespace
} // namespace qv::test::TdirView_test
