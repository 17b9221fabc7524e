/*
 * Drives TwinFilePicker through its file dialog on scratch files and checks what it hands back.
 * Since open and save return after the dialog has closed, a test first queues a script that clicks
 * or presses keys while it is up, then calls the picker and compares its fields. The dialog object
 * is freed by then, so the script copies out what is to be checked. Recent folders go to an
 * in-memory link that SetUp installs and TearDown removes.
 */
#include "ControlsFixture.h"

#include "controls/TrecentLink.h"
#include "controls/TwinFilePicker.h"
#include "platform/base/Messages.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ShellControls.h"

#include <algorithm>

#include <map>

namespace qv::test::TwinFilePicker_test {
namespace {

// A recent-files stand-in: group folders in memory, every store recorded.
class FakeRecent final : public TrecentLink {
public:
    std::map<std::string, std::string> groups;
    std::vector<std::pair<std::string, std::string>> stored;
    std::string docs = "/docs/";
    // Looks the group up with find, so asking for an unknown one gives "/" without creating it.
    std::string getrecent(const std::string& group) override {
        const auto it = groups.find(group);
        return it == groups.end() ? "/" : it->second;
    }
    // The log keeps repeated stores in order while the map holds the latest folder, so storing the
    // same folder again still shows.
    void setRecent(const std::string& group, const std::string& folder) override {
        stored.emplace_back(group, folder);
        groups[group] = folder;
    }
    const std::string& MyDocuments() const override { return docs; }
    std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    // The pickers use no recent files.
    void add(const std::string&, const std::string&) override {}
    void addMultifile(const std::string&, const std::string&) override {}
    const std::vector<std::string>& getGroup(const std::string&) override { return noFiles; }
    std::vector<std::string> noFiles;
};

// The link is installed as a plain function address, which can't carry a fixture, so the function
// reaches the running test's instance through this pointer.
FakeRecent* fake = nullptr;
TrecentLink* fakeLink() {
    return fake;
}

class TwinFilePickerTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        fake = &links;
        r_recentLink::install({&fakeLink, &fakeLink});
        maps = home->path() + "Documents/maps";
        for (const char* f : {"a.dra", "b.dra", "c.dra", "d.txt"})
            home->writeFile(std::string("Documents/maps/") + f, f);
        dra = os->getFileType("x.dra");
        txt = os->getFileType("x.txt");
    }
    void TearDown() override {
        r_recentLink::install({});
        fake = nullptr;
        ControlsFixture::TearDown();
    }
    // Screen point of a row of the running dialog's file list.
    [[nodiscard]] plat::TPoint row(const TwinFilePicker& p, int32_t i) const {
        // Aims at the middle of an 18-pixel row, with the rows starting 20 pixels down: row 2 is
        // at y = 20 + 36 + 9 = 65.
        return p.od->form()->list->clientToScreen({40, 20 + i * 18 + 9});
    }
    // Has to be called before open or save, and the picker must live until the script has run,
    // because it is captured by reference.
    void cancelWhenShown(TwinFilePicker& p) {
        hb->script([&p, this] {
            seenIndex = p.od->filterIndex;
            seenDir = p.od->initialDir;
            seenFilters = p.od->filters.size();
            seenMulti = p.od->multiSelect;
            hb->pressKey(plat::ui::VK_ESCAPE);
        });
    }

    FakeRecent links;
    std::string maps;
    int32_t dra = 0;
    int32_t txt = 0;
    // Starts at -1 because 0 is an index one case expects; a script that never ran would otherwise
    // match it.
    int32_t seenIndex = -1;
    std::string seenDir;
    std::size_t seenFilters = 0;
    bool seenMulti = false;
};

TEST_F(TwinFilePickerTest, TypeEntriesInCodeOrderAndTheDefaultTypesIndex) {
    struct Case {
        const char* name;
        std::vector<int32_t> codes;
        int32_t defaultext;
        bool saving;
        int32_t index;
    };
    // The index counts from 1 in ascending code order, whatever order the codes were set in, so 5
    // beside 3 gives 2. A default that isn't offered gives 0 when opening and 1 when saving. The
    // last case needs the drawing code to be below the text code.
    const Case cases[] = {
        {"types 3 and 5, default 5, opening", {5, 3}, 5, false, 2},
        {"types 3 and 5, default 5, saving", {3, 5}, 5, true, 2},
        {"default first", {3, 5}, 3, false, 1},
        {"default not offered, opening", {3, 5}, 7, false, 0},
        {"default not offered, saving", {3, 5}, 7, true, 1},
        {"drawings and texts, default text", {dra, txt}, txt, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwinFilePicker p;
        for (const int32_t code : c.codes)
            p.filter.set(static_cast<std::size_t>(code));
        p.defaultext = static_cast<uint32_t>(c.defaultext);
        p.fpath = maps;
        cancelWhenShown(p);
        EXPECT_FALSE(c.saving ? p.save("g") : p.open("g"));
        EXPECT_EQ(p.filterIndex, c.index);
        EXPECT_EQ(seenIndex, c.index);
        EXPECT_EQ(seenFilters, c.codes.size());
        // Walks the codes upwards, so the order in the case doesn't matter. A type adds a
        // description and a pattern: types 3 and 5 make four fields but count as two filters.
        std::string expected;
        for (int32_t code = 0; code < 256; ++code)
            if (std::find(c.codes.begin(), c.codes.end(), code) != c.codes.end())
                expected += (expected.empty() ? "" : "|") + os->fileDescription(code) + "|*." +
                            Tos::getEXT(code);
        EXPECT_EQ(p.filterText, expected);
        EXPECT_EQ(p.od, nullptr) << "the dialog object is freed";
    }
}

TEST_F(TwinFilePickerTest, StartsInTheGroupsFolderWithoutItsTrailingSeparator) {
    links.groups["drawings"] = maps + "/";
    // fpath is left unset so that the starting folder has to come from the group.
    TwinFilePicker p;
    p.filter.set(static_cast<std::size_t>(dra));
    cancelWhenShown(p);
    EXPECT_FALSE(p.open("drawings"));
    EXPECT_EQ(seenDir, maps);
    EXPECT_EQ(p.fpath, maps);
    EXPECT_EQ(p.getgroupdir("drawings"), maps);
}

TEST_F(TwinFilePickerTest, ThreeFilesAtOnceFillTheListsAndStoreTheGroupsFolder) {
    TwinFilePicker p;
    p.filter.set(static_cast<std::size_t>(dra));
    p.defaultext = static_cast<uint32_t>(dra);
    p.multiselect = true;
    p.fpath = maps;
    p.butwin = form.get();
    hb->script([&] {
        seenMulti = p.od->multiSelect;
        plat::TPoint q = row(p, 0);
        hb->click(q.x, q.y);
        // The shifted click extends the selection from row 0 to row 2, taking in b.dra without a
        // click on it. Shift is let go first so that Return arrives unmodified.
        hb->keyDown(plat::ui::VK_SHIFT);
        q = row(p, 2);
        hb->click(q.x, q.y);
        hb->keyUp(plat::ui::VK_SHIFT);
        hb->pressKey(plat::ui::VK_RETURN);
    });
    ASSERT_TRUE(p.open("drawings"));
    EXPECT_TRUE(seenMulti);
    EXPECT_EQ(p.fname, maps + "/a.dra");
    EXPECT_EQ(p.fpath, maps);
    EXPECT_EQ(p.flist->count(), 3);
    EXPECT_EQ(p.flist->strings(2), maps + "/c.dra");
    ASSERT_EQ(p.fslist->count(), 3);
    EXPECT_EQ(p.fslist->strings(0) + p.fslist->strings(1) + p.fslist->strings(2),
              "a.drab.drac.dra");
    // The folder comes once, followed by bare names, unlike flist, which holds full paths.
    EXPECT_EQ(p.fmulti, maps + "|a.dra|b.dra|c.dra");
    EXPECT_EQ(p.butwin, nullptr) << "cleared after a successful open";
    EXPECT_EQ(links.stored, (std::vector<std::pair<std::string, std::string>>{{"drawings", maps}}));
}

TEST_F(TwinFilePickerTest, SavingProposesTheNameAndAnEmptyGroupStoresNothing) {
    TwinFilePicker p;
    p.filter.set(static_cast<std::size_t>(dra));
    p.defaultext = static_cast<uint32_t>(dra);
    p.fpath = maps;
    // A full path without an extension: the dialog is to show the bare "new map", and the accepted
    // name has the folder back and ".dra" added.
    p.fname = maps + "/new map";
    std::string proposed;
    hb->script([&] {
        proposed = p.od->form()->name->text();
        hb->pressKey(plat::ui::VK_RETURN);
    });
    ASSERT_TRUE(p.save(""));
    EXPECT_EQ(proposed, "new map");
    EXPECT_EQ(p.fname, maps + "/new map.dra");
    EXPECT_EQ(p.flist->count(), 1);
    EXPECT_EQ(p.fmulti, maps + "|new map.dra");
    EXPECT_TRUE(links.stored.empty());

    // Offering only "any file", the default type's extension is still given to a bare name.
    TwinFilePicker any;
    any.filter.set(255);
    any.defaultext = static_cast<uint32_t>(dra);
    any.fpath = maps;
    any.fname = maps + "/other";
    hb->script([&] { hb->pressKey(plat::ui::VK_RETURN); });
    ASSERT_TRUE(any.save("drawings"));
    // The default type isn't among the offered ones, so saving falls back on the first entry.
    EXPECT_EQ(any.filterIndex, 1);
    EXPECT_EQ(any.fname, maps + "/other.dra");
    EXPECT_EQ(links.groups["drawings"], maps);
}

TEST_F(TwinFilePickerTest, CancelLeavesTheNameAndFolderAndEmptiesTheLists) {
    TwinFilePicker p;
    p.filter.set(static_cast<std::size_t>(dra));
    p.fpath = maps;
    // The outputs start with old values so that the two treatments can be told apart: a cancel
    // empties both lists but keeps fname, fpath and fmulti.
    p.fname = "/earlier/choice.dra";
    p.flist->add("old");
    p.fslist->add("old");
    p.fmulti = "kept";
    for (const bool saving : {false, true}) {
        cancelWhenShown(p);
        EXPECT_FALSE(saving ? p.save("drawings") : p.open("drawings"));
        EXPECT_EQ(p.fname, "/earlier/choice.dra");
        EXPECT_EQ(p.fpath, maps);
        EXPECT_EQ(p.flist->count(), 0);
        EXPECT_EQ(p.fslist->count(), 0);
        EXPECT_EQ(p.fmulti, "kept");
    }
    EXPECT_TRUE(links.stored.empty());
}

} // namespace
} // namespace qv::test::TwinFilePicker_test
