#include "controls/ControlsFixture.h"

#include "controls/TfileButton.h"
#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "project/Trecent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::TObject;
using namespace plat::ui;

std::bitset<256> types(std::initializer_list<int> codes) {
    std::bitset<256> s;
    for (const int c : codes)
        s.set(static_cast<std::size_t>(c));
    return s;
}

// One menu entry as shown: caption, id and hint.
struct Shown {
    std::string caption;
    int32_t id = 0;
    bool enabled = true;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << "{" << s.caption << ", " << s.id << (s.enabled ? "" : ", disabled") << "}";
}

// File buttons on the real recent-files object, kept under the scratch home folder.
class TfileButtonTest : public ControlsFixture {
public:
    void result(TObject*) {
        trail.push_back("result " + std::to_string(but->fid) + " " + but->fname);
    }
    void aborted(TObject*) { trail.push_back("abort"); }
    void browsing(TObject*) {
        trail.push_back("browse");
        but->fname = browseAnswer;
        but->pendingResult = !browseAnswer.empty();
    }
    TfileButtonTest* me() { return this; }

protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        r_File::initialization();
        maps = home->path() + "maps/";
        std::filesystem::create_directories(maps);
    }
    void TearDown() override {
        r_File::finalization();
        ControlsFixture::TearDown();
    }
    TopenFileButton* make(bool save, const std::bitset<256>& t, int32_t def = 0) {
        but = save ? new TsaveFileButton(form.get(), t, def, "drawings")
                   : new TopenFileButton(form.get(), t, def, "drawings");
        but->setBounds(10, 10, 80, 20);
        but->onResult = {me(), &TfileButtonTest::result};
        but->onAbort = {me(), &TfileButtonTest::aborted};
        but->onBrowse = {me(), &TfileButtonTest::browsing};
        return but;
    }
    std::string file(const std::string& name) { return home->writeFile("maps/" + name, "x"); }
    // Clicks the button; while the menu is up notes its entries, then runs `then` (by default
    // Escape). A click that shows no menu leaves the script step unused.
    std::vector<Shown> clickAndLook(const std::function<void()>& then = {}) {
        std::vector<Shown> seen;
        hb->script([&] {
            for (const auto& i : but->pm->root->items)
                seen.push_back({i->caption, i->id, i->enabled});
            if (then)
                then();
            else
                hb->pressKey(VK_ESCAPE);
        });
        but->click();
        EXPECT_EQ(hb->scriptSteps(), 0U);
        return seen;
    }
    void chooseEntry(uint32_t index) {
        TRect r;
        ASSERT_TRUE(getMenuItemRect(but->pm->menu, index, r));
        hb->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    TopenFileButton* but = nullptr;
    std::string maps;
    std::string browseAnswer;
    std::vector<std::string> trail;
};

TEST_F(TfileButtonTest, HintsAndFilters) {
    EXPECT_EQ(make(false, types({1, 6}), 6)->hint(), "Open: dra,shp");
    EXPECT_EQ(but->filtercap, "(dra,shp)");
    EXPECT_EQ(but->defaultext, 6);
    EXPECT_EQ(but->option, 7U);
    EXPECT_EQ(make(true, types({1, 6}), 15)->hint(), "Save: dra,shp");
    EXPECT_EQ(but->defaultext, 0) << "a default type outside the set is not taken";
    EXPECT_EQ(but->option, 8U);
    but->setFilter("shp,dbf");
    EXPECT_EQ(but->ffilter, types({6, 15}));
    EXPECT_EQ(but->defaultext, 6);
    EXPECT_EQ(but->hint(), "Save: shp,dbf");
    EXPECT_EQ(but->filtercap, "(shp,dbf)");
}

TEST_F(TfileButtonTest, MenuOfRecentFilesOfTheButtonsTypes) {
    const std::string a = file("a.dra");
    const std::string b = file("b & c.shp");
    const std::string txt = file("notes.txt");
    const std::string gone = file("gone.dra");
    const std::string db = file("roads.db");
    Trecent& r = r_File::obtainRecent();
    for (const std::string& f : {a, b, txt, gone, db + "|main roads"})
        r.add("drawings", f);
    std::filesystem::remove(gone);
    make(false, types({1, 6}));
    but->withclear = true;
    const std::vector<Shown> seen = clickAndLook();
    const std::vector<Shown> want = {
        {"Browse", TopenFileButton::kBrowse},
        {"clear", TopenFileButton::kClear},
        {"-", 0, false},
        // Newest first: the text file and the table entry are of other types; "&" is doubled up.
        {maps + "b &&& c.shp", 102},
        {a, 103},
    };
    EXPECT_EQ(seen, want);
    EXPECT_EQ(trail, std::vector<std::string>{"abort"});

    // A recent file chosen: it goes back to the top of the group.
    trail.clear();
    (void)clickAndLook([&] { chooseEntry(4); });
    EXPECT_EQ(trail, std::vector<std::string>{"result 2 " + a});
    EXPECT_TRUE(but->processed);
    EXPECT_EQ(r.getGroup("drawings").front(), a);

    // As a data source the table entry shows as "file  [table]" and is not added again.
    trail.clear();
    make(false, types({1}));
    but->asData = true;
    const std::vector<Shown> data = clickAndLook([&] { chooseEntry(3); });
    ASSERT_GE(data.size(), 4U);
    EXPECT_EQ(data[2], (Shown{a, 100}));
    EXPECT_EQ(data[3], (Shown{db + "  [main roads]", 101}));
    EXPECT_EQ(trail, std::vector<std::string>{"result 2 " + db + "|main roads"});
    EXPECT_EQ(r.getGroup("drawings").front(), a);
}

TEST_F(TfileButtonTest, CustomAndLiveEntries) {
    make(true, types({1}));
    but->customList = {{"Layers", 1}, {".Roads", 2}, {"Grid & dots", 3}};
    but->withlive = true;
    but->withLiveAppend = true;
    but->withSelect = true;
    livelayerpresent = false;
    std::vector<Shown> seen = clickAndLook([&] { chooseEntry(1); });
    EXPECT_EQ(seen, (std::vector<Shown>{{"Layers", 0},
                                        {"Grid &&& dots", 303},
                                        {"Browse", 3},
                                        {"Save as live layer", 5},
                                        {"Add to live layer", 8, false}}));
    EXPECT_EQ(trail, std::vector<std::string>{"result 3 Grid & dots"});
    EXPECT_FALSE(but->isCustom);
    EXPECT_EQ(but->pm->root->items[0]->items[0]->caption, "Roads");

    livelayerpresent = true;
    trail.clear();
    seen = clickAndLook([&] { chooseEntry(4); });
    ASSERT_EQ(seen.size(), 6U);
    EXPECT_EQ(seen[4], (Shown{"Add to live layer", 8}));
    EXPECT_EQ(seen[5], (Shown{"Save as live layer selection", 9}));
    EXPECT_EQ(trail, std::vector<std::string>{"result 8 live append"});
    livelayerpresent = false;
}

TEST_F(TfileButtonTest, NothingToOfferBrowsesAtOnce) {
    const std::string a = file("a.dra");
    const std::string txt = file("notes.txt");
    r_File::obtainRecent().add("drawings", txt);
    make(false, types({1}));
    browseAnswer = a;
    but->fmultiname = maps + "|a.dra";
    // Only a file of another type is recent: no menu (a modal loop would find nothing scripted).
    but->click();
    EXPECT_EQ(trail, (std::vector<std::string>{"browse", "result 0 " + a}));
    EXPECT_EQ(recent->getGroup("drawings").front(), a) << "the browsed file became recent";

    // A browse handler that reports nothing: false even after a success.
    EXPECT_TRUE(but->browse());
    browseAnswer.clear();
    EXPECT_FALSE(but->browse());
}

// A press and release of the mouse over the button is one click: the button browses once.
TEST_F(TfileButtonTest, AMouseClickRunsTheButtonOnce) {
    const std::string a = file("a.dra");
    make(false, types({1}));
    browseAnswer = a;
    const TPoint centre = but->clientToScreen({but->width() / 2, but->height() / 2});
    hb->click(centre.x, centre.y);
    app->processMessages();
    EXPECT_EQ(trail, (std::vector<std::string>{"browse", "result 0 " + a}));
}

// Without a browse handler the platform's save dialog runs in the group's folder, and the file
// named there is recorded for the group.
TEST_F(TfileButtonTest, WithoutAHandlerThePlatformDialogBrowses) {
    r_File::obtainRecent().setRecent("drawings", maps);
    make(true, types({1}), 1);
    but->onBrowse = nullptr;
    hb->script([&] {
        hb->typeText("route");
        hb->pressKey(VK_RETURN);
    });
    but->click();
    EXPECT_EQ(trail, std::vector<std::string>{"result 0 " + maps + "route.dra"});
    EXPECT_EQ(but->fcount, 1);
    EXPECT_TRUE(recent->settings().valueExists("drawings", maps + "route.dra"));
    std::string folder;
    plat::TStringList names;
    EXPECT_EQ(but->asList(folder, names), 1);
    EXPECT_EQ(folder + "/" + names[0], maps + "route.dra");

    // Cancelled: nothing is reported.
    trail.clear();
    hb->script([&] { hb->pressKey(VK_ESCAPE); });
    but->click();
    EXPECT_EQ(trail, std::vector<std::string>{});
}

} // namespace
} // namespace qv::test
