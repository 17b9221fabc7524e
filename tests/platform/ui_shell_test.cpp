/*
 * Runs the shell tree, the shell list and the volume and access helpers against real files, mostly
 * in a scratch home built anew for each fixture test. SetUp lays out links, hidden names and
 * restricted modes, and the tests then drive the controls through setPath, expand, refresh and
 * simulated keys and compare what is shown with what is on disk. Rights are checked in a child
 * process running as an ordinary user, which reports back as text. Some expectations lean on the
 * host: its /proc, its mounts and the installed Adwaita icons.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Volumes.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ShellControls.h"
#include "support/AsUser.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::plat::ui::ui_shell_test {
namespace {

// The first half works on a fixed table, so its results do not depend on the machine; the second
// half asks the running system and can therefore check only relations, such as free space not
// exceeding the total.
TEST(ShellVolumes, MountTableKeepsWhatAPersonBrowses) {
    const std::string table = "sysfs /sys sysfs rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "overlay / overlay rw,lowerdir=/a:/b 0 0\n"
                              "tmpfs /tmp tmpfs rw 0 0\n"
                              "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                              "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                              "/dev/sdb1 /media/My\\040Stick vfat rw 0 0\n"
                              "/dev/sdc1 /run/media/ann/CARD exfat rw 0 0\n"
                              "server:/maps /mnt/maps nfs4 rw 0 0\n"
                              "/dev/sda2 /boot/efi vfat rw 0 0\n"
                              "broken-line-without-fields\n"
                              "devpts /dev/pts devpts rw 0 0";
    const auto mounts = parseMounts(table);
    ASSERT_EQ(mounts.size(), 11u) << "the broken line is skipped";
    // The table writes a space in a folder name as the octal escape \040, and the parser must turn
    // it back, or no real path would match this mount.
    EXPECT_EQ(mounts[6].dir, "/media/My Stick");
    std::vector<std::string> kept;
    for (const auto& m : mounts)
        if (isUserMount(m))
            kept.push_back(m.dir);
    // File system type alone does not decide: tmpfs is kept at /tmp but not at /run/user/1000, and
    // vfat is kept under /media but not at /boot/efi. The kept mounts stay in table order.
    EXPECT_EQ(kept, (std::vector<std::string>{"/", "/tmp", "/media/My Stick", "/run/media/ann/CARD",
                                              "/mnt/maps"}));
    // Both / and /media/My Stick contain this path, and the deeper mount has to win.
    EXPECT_EQ(mountOf(mounts, "/media/My Stick/x/y")->device, "/dev/sdb1");
    EXPECT_EQ(mountOf(mounts, "/media/My Sticky")->dir, "/") << "a name prefix is no folder";

    test::TestHome home;
    VolumeInfo vi;
    ASSERT_TRUE(volumeInformation(home.path(), vi));
    EXPECT_GT(vi.totalBytes, 0u);
    EXPECT_LE(vi.freeBytes, vi.totalBytes);
    EXPECT_FALSE(volumeInformation(home.path() + "missing/", vi));
    const auto hostname = readWholeFile("/proc/sys/kernel/hostname");
    ASSERT_TRUE(hostname);
    // The kernel's file ends with a newline, which computerName leaves off.
    EXPECT_EQ(computerName() + "\n", *hostname);
}

// A scratch tree under the test home's documents folder:
//   maps/          with a.dra, b.dra, notes.tmp and loop -> . (a link back to maps)
//   é space/       one sub-folder
//   .hidden/       a hidden folder
//   ro/            read-only (0555)
//   secret.dra     no read permission (0000)
//   dangling -> nowhere
struct ShellFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the home exists before the
    // application and form and outlives them, and hb must come before app, which is constructed
    // from it.
    test::TestHome home;
    std::string docs;
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};

    void SetUp() override {
        // The value ends with a slash, so tests append names to it directly. It has to be the
        // Documents folder of the test home, since the files below are written relative to that
        // home.
        docs = folders().documents;
        // 1023 and 1024 bytes lie on the two sides of the step from bytes to Kb, which the list
        // test reads back in its rows.
        home.writeFile("Documents/maps/a.dra", std::string(1023, 'a'));
        home.writeFile("Documents/maps/b.dra", std::string(1024, 'b'));
        home.writeFile("Documents/maps/notes.tmp", "x");
        home.writeFile("Documents/é space/inner/f.txt", "f");
        home.writeFile("Documents/.hidden/h.txt", "h");
        home.writeFile("Documents/ro/r.txt", "r");
        home.writeFile("Documents/secret.dra", "s");
        // A relative link target is resolved from the folder holding the link, so "." here means
        // maps and not the test's working directory.
        ASSERT_EQ(::symlink(".", (docs + "maps/loop").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (docs + "dangling").c_str()), 0);
        // The modes are set last: once ro is 0555, an ordinary user could no longer create r.txt
        // in it.
        ASSERT_EQ(::chmod((docs + "ro").c_str(), 0555), 0);
        ASSERT_EQ(::chmod((docs + "secret.dra").c_str(), 0), 0);
        form.setBounds(0, 0, 600, 400);
        form.show();
    }
    // Removing ro/r.txt needs write permission on ro, so that is given back before the home is
    // destroyed. secret.dra needs no such step, because deleting a file depends on its folder's
    // mode and not on its own.
    void TearDown() override { ::chmod((docs + "ro").c_str(), 0755); }
};

// Reads the children already loaded and does not open the node, so callers expand it first; an
// unopened folder gives an empty list.
std::vector<std::string> childTexts(const TTreeNode* n) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n->count(); ++i)
        out.push_back(n->item(i)->text());
    return out;
}

TEST_F(ShellFixture, TreeReadsFoldersOnDemandAndNeverFollowsALoopForever) {
    auto* tv = new TShellTreeView(&form);
    tv->setParent(&form);
    tv->setBounds(0, 0, 250, 300);
    TTreeNode* docNode = nullptr;
    for (int32_t i = 0; i < tv->topCount(); ++i)
        if (tv->topItem(i)->text() == "Documents")
            docNode = tv->topItem(i);
    ASSERT_NE(docNode, nullptr);
    EXPECT_EQ(tv->topItem(0)->text(), "Home");
    EXPECT_EQ(tv->topItem(tv->topCount() - 1)->text(), computerName());
    EXPECT_GT(tv->topItem(tv->topCount() - 1)->count(), 0) << "the mounts";
    // The count covers loaded children, while hasChildren already promises some, so a node can
    // offer to open before its folder has been read.
    EXPECT_EQ(docNode->count(), 0) << "nothing is read before the node opens";
    EXPECT_TRUE(docNode->hasChildren());

    ASSERT_TRUE(docNode->expand());
    // Plain files, the hidden folder and the dangling link are absent. The é name comes after ro,
    // so the order is not a dictionary's, which would file it under e.
    EXPECT_EQ(childTexts(docNode), (std::vector<std::string>{"maps", "ro", "é space"}));
    EXPECT_EQ(tv->pathOf(docNode->item(2)), docs + "é space/");

    // maps/loop is maps itself: it shows, but opens to nothing, however deep one asks.
    EXPECT_FALSE(tv->setPath(docs + "maps/loop/loop/loop"));
    ASSERT_NE(tv->selected(), nullptr);
    // A failed setPath still moves the selection to the deepest folder it reached: maps and the
    // first loop are found, the second loop is not.
    EXPECT_EQ(tv->path(), docs + "maps/loop/");
    EXPECT_FALSE(tv->selected()->hasChildren());
    tv->selected()->expand();
    EXPECT_EQ(tv->selected()->count(), 0);

    EXPECT_TRUE(tv->setPath(docs + "é space/inner"));
    EXPECT_EQ(tv->path(), docs + "é space/inner/");
    EXPECT_FALSE(tv->setPath(docs + ".hidden")) << "hidden folders are not offered";
    // The walk stopped at the parent of .hidden, so the selection left é space/inner and now rests
    // on the documents folder.
    EXPECT_EQ(tv->path(), docs);
}

TEST_F(ShellFixture, RenamingANodeRenamesItsFolderUnlessTheNameIsTaken) {
    auto* tv = new TShellTreeView(&form);
    tv->setParent(&form);
    tv->setBounds(0, 0, 250, 300);
    struct Case {
        const char* from;
        const char* to;
        bool renamed;
    };
    // The rows build on each other: the first one really renames the folder, so the later ones
    // start from the new name and must leave it in place.
    const Case cases[] = {
        {"é space", "new é name", true},
        {"new é name", "maps", false},
        {"new é name", "a/b", false},
        {"new é name", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        ASSERT_TRUE(tv->setPath(docs + c.from));
        ASSERT_TRUE(tv->editText(tv->selected()));
        hb.pressKey(VK_DELETE); // the whole old name is selected
        hb.typeText(c.to);
        hb.pressKey(VK_RETURN);
        app.processMessages();
        EXPECT_FALSE(tv->isEditing());
        // A refused name is dropped from the node as well, so the tree goes on showing what the
        // disk holds.
        EXPECT_EQ(tv->selected()->text(), c.renamed ? c.to : c.from);
        // The target is checked only after a rename, since maps exists in the refused case too and
        // would prove nothing.
        if (c.renamed) {
            EXPECT_TRUE(isDirectory(docs + c.to));
        }
        EXPECT_EQ(isDirectory(docs + c.from), !c.renamed);
        EXPECT_EQ(tv->path(), docs + (c.renamed ? c.to : c.from) + "/");
    }
    EXPECT_TRUE(isRegularFile(docs + "new é name/inner/f.txt"));
    // The refused rename onto maps must not have replaced or emptied that folder.
    EXPECT_TRUE(isRegularFile(docs + "maps/a.dra"));
}

TEST_F(ShellFixture, ListShowsFoldersThenFilesThroughTheFilter) {
    auto* lv = new TShellListView(&form);
    lv->setParent(&form);
    struct NoTmp {
        void f(TObject*, const TListItem& it, bool& accept) {
            // The length test comes first because size() is unsigned: for a three-letter name,
            // size() - 4 would wrap and substr would throw. For a.dra it takes the text from index
            // 1, ".dra", and accepts.
            accept = it.caption.size() < 4 || it.caption.substr(it.caption.size() - 4) != ".tmp";
        }
    } noTmp;
    lv->onFilter = {&noTmp, &NoTmp::f};
    ASSERT_TRUE(lv->setPath(docs + "maps"));
    std::vector<std::string> rows;
    for (int32_t i = 0; i < lv->count(); ++i)
        rows.push_back(lv->item(i).caption + "|" + lv->item(i).subItems[0]);
    EXPECT_EQ(rows, (std::vector<std::string>{"loop|", "a.dra|1023 bytes", "b.dra|1.0 Kb"}));
    EXPECT_TRUE(lv->isFolder(0));
    EXPECT_FALSE(lv->isFolder(1));
    EXPECT_EQ(lv->fullName(1), docs + "maps/a.dra");

    // The dangling link is left out; the unreadable file is listed (its folder is readable).
    ASSERT_TRUE(lv->setPath(docs));
    rows.clear();
    for (int32_t i = 0; i < lv->count(); ++i)
        rows.push_back(lv->item(i).caption);
    // secret.dra stands after é space although s sorts before é, because folders form a group
    // ahead of the files.
    EXPECT_EQ(rows, (std::vector<std::string>{"maps", "ro", "é space", "secret.dra"}));

    // A file that appears is shown after a refresh; a folder that cannot be read lists nothing.
    home.writeFile("Documents/later.dra", "l");
    ASSERT_TRUE(lv->refresh());
    EXPECT_GE(lv->indexOfName("later.dra"), 0);
    EXPECT_FALSE(lv->setPath(docs + "missing"));
    // Unlike the tree, which keeps the part of the path it reached, the list is emptied when the
    // folder cannot be opened.
    EXPECT_EQ(lv->count(), 0);

    // Images by MIME type from the desktop's icon theme: a PNG file gets the theme's image
    // picture, a name of no known type the plain file image.
    home.writeFile("Documents/icons/photo.png", "p");
    home.writeFile("Documents/icons/thing.qqqzz", "q");
    ASSERT_TRUE(lv->setPath(docs + "icons"));
    ASSERT_EQ(lv->count(), 2);
    // The file holds just the letter p, so the type must come from its name. The index test shows
    // only that the picture lies past siDocument; the pixel comparison below tells which picture
    // it is.
    EXPECT_GT(lv->item(0).imageIndex, siDocument);
    EXPECT_EQ(lv->item(1).imageIndex, siFile);
    gfx::Bitmap theme;
    ASSERT_TRUE(gfx::loadImage("/usr/share/icons/Adwaita/16x16/mimetypes/image-x-generic.png",
                               theme, gfx::PixelFormat::Bgra32));
    gfx::Bitmap drawn(16, 16, gfx::PixelFormat::Bgr24);
    gfx::Canvas canvas;
    gfx::DC dc(&drawn);
    canvas.setHandle(&dc);
    canvas.brush().setColor(0xFFFFFF);
    canvas.fillRect({0, 0, 16, 16});
    shellImages().draw(canvas, 0, 0, lv->item(0).imageIndex);
    int32_t same = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            if ((theme.rawPixel(x, y) >> 24) == 255 && drawn.pixel(x, y) == theme.pixel(x, y))
                ++same;
    EXPECT_GT(same, 40) << "the opaque pixels of the theme's picture";

    struct Size {
        uint64_t bytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in Kb and 1023.999
    // prints as 1024.0. Gb is the last unit used here, so 5 << 40 bytes gives 5120.0 Gb.
    for (const Size& s : {Size{0, "0 bytes"}, Size{1023, "1023 bytes"}, Size{1024, "1.0 Kb"},
                          Size{1048575, "1024.0 Kb"}, Size{1048576, "1.0 Mb"},
                          Size{1073741824, "1.0 Gb"}, Size{5ull << 40, "5120.0 Gb"}})
        EXPECT_EQ(TShellListView::sizeText(s.bytes), s.text);
}

TEST_F(ShellFixture, AccessChecksFollowTheUsersRights) {
    // The tree changes owner first and the two modes are set afterwards, so the checks meet
    // exactly 0555 and 0000.
    test::giveTreeToUnprivileged(home.path());
    // Root may write anywhere; the checks that matter run as an ordinary user.
    ASSERT_EQ(::chmod((docs + "ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((docs + "secret.dra").c_str(), 0), 0);
    // Mismatches are gathered as text because a gtest failure recorded in the child process would
    // not reach this one.
    const std::string result = test::runUnprivileged([&]() -> std::string {
        std::string bad;
        struct Case {
            std::string path;
            bool read;
            bool write;
        };
        // ro/r.txt is writable inside a read-only folder: changing an existing file depends on the
        // file's own mode, while the folder's mode governs adding and removing names.
        const Case cases[] = {
            {docs + "maps", true, true},      {docs + "ro", true, false},
            {docs + "ro/r.txt", true, true},  {docs + "secret.dra", false, false},
            {docs + "missing", false, false}, {"/proc/1/root", false, false},
        };
        for (const Case& c : cases) {
            if (readAccess(c.path) != c.read)
                bad += c.path + " read; ";
            if (writeAccess(c.path) != c.write)
                bad += c.path + " write; ";
        }
        // A combined request needs every right in it; ro grants reading alone, so asking for both
        // must give 0.
        if (checkFileAccess(docs + "ro", kAccessRead | kAccessWrite) != 0)
            bad += "read+write granted on ro; ";
        return bad;
    });
    EXPECT_EQ(result, "");

    // The save tree of an ordinary user leaves the read-only folder out.
    const std::string trees = test::runUnprivileged([&]() -> std::string {
        // The child has its own copy of the fixture's application and form.
        auto* tv = new TShellTreeView(&form);
        tv->setParent(&form);
        std::string out;
        for (bool save : {false, true}) {
            // The same tree serves both rounds, so switching to save must also get rid of the ro
            // node that the open round has already loaded.
            tv->setAsSave(save);
            if (!tv->setPath(docs))
                return "no documents node";
            tv->selected()->expand();
            out += save ? " save:" : "open:";
            for (const auto& t : childTexts(tv->selected()))
                out += " " + t;
        }
        return out == "open: maps ro é space save: maps é space" ? "" : out;
    });
    EXPECT_EQ(trees, "");
}

} // namespace
} // namespace qv::plat::ui::ui_shell_test
