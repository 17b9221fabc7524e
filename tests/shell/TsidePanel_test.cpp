/*
 * Tests the side panel and the notice that names a project's data providers. The panel reaches the
 * rest of the program through callbacks, which the fixture replaces with recorders, so a test
 * calls doFkey, open or a change handler and then compares what was recorded with the project, the
 * settings and the files on disk. Tests that involve tools or styles attach a local drawing
 * manager first. The notice tests build their own layer lists and compare the finished sentence.
 */
#include "PanelsFixture.h"

#include "controls/TQVbutton.h"
#include "drawman/TdrawMan.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Clock.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Trecent.h"
#include "shell/TsidePanel.h"
#include "ukdata/TpredefinedOptions.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "web/TtileGrid.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qv::test::TsidePanel_test {
namespace {

// The last two names are joined by "and" without a comma before it; commas part the earlier ones.
TEST(TnoticeJoin, ProvidersJoinAsASentence) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"a"}, "a"},
        {{"a", "b"}, "a and b"},
        {{"a", "b", "c"}, "a, b and c"},
        {{"a", "b", "c", "d"}, "a, b, c and d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tnotice::joinProviders(c.names), c.expected);
}

// Holds a side panel whose callbacks write to the fields below: badges counts onDone, made lists
// the item codes in the order their panels were requested, and caption and tabStatus keep the last
// text given. A test can replace a callback after SetUp when it needs to see the order of calls.
class TsidePanelTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        side = new TsidePanel(form.get(), proj.get());
        side->setBounds(0, 0, 300, 400);
        // The map is searched at each call, so a test can change keys after SetUp. A function key
        // without an entry gives 0, which leaves it out of the list.
        side->fkeyOf = [this](int32_t n) { return keys.count(n) ? keys.at(n) : 0; };
        side->fkeyName = [](int32_t code) {
            return code == 2   ? std::string("save live layer")
                   : code == 5 ? std::string("place marker")
                               : std::string("?");
        };
        side->onDone = [this] { ++badges; };
        side->onCaption = [this](const std::string& s) { caption = s; };
        side->onTabStatus = [this](int32_t tab, const std::string& s) { tabStatus[tab] = s; };
        // Stands in for the real panels with an empty control. Its height of 80 is what the panel
        // later reports as the item's default height.
        side->onMakePanel = [this](int32_t code, TsideItem*) {
            made.push_back(code);
            auto* p = new TQVcontrol(form.get());
            p->setBounds(0, 0, 100, 80);
            return p;
        };
        app->processMessages();
    }
    // Dark pixels in the side panel's rectangle below its items.
    int32_t inkBelowItems() {
        plat::gfx::Bitmap out;
        EXPECT_TRUE(hb->capture(*form, out));
        int32_t ink = 0;
        // Counting starts at y 66, under the item rows, so their own captions add no ink. A pixel
        // counts as dark when its lowest channel is below 100.
        for (int32_t y = 4 * 16 + 2; y < 200; ++y)
            for (int32_t x = 0; x < 280; ++x)
                ink += (out.pixel(x, y) & 0xFF) < 100 ? 1 : 0;
        return ink;
    }
    // A named project saved once, so that F1 saves over it.
    std::string namedProject() {
        const std::string file = home->path() + "p.geo";
        EXPECT_TRUE(proj->saveAs(file));
        proj->fname = file;
        // Marked as changed after the save, so that a later "no" can come only from the save under
        // test.
        r_base::setChanged();
        return file;
    }

    TsidePanel* side = nullptr;
    std::map<int32_t, int32_t> keys;
    std::vector<int32_t> made;
    int badges = 0;
    std::string caption;
    std::map<int32_t, std::string> tabStatus;
};

TEST_F(TsidePanelTest, FunctionKeysAreListedWhileEveryItemIsClosed) {
    EXPECT_TRUE(side->fkeyLines().empty());
    side->invalidate();
    app->processMessages();
    EXPECT_EQ(inkBelowItems(), 0);

    keys = {{2, 2}, {5, 5}};
    EXPECT_EQ(side->fkeyLines(),
              (std::vector<std::string>{"F2 = save live layer", "F5 = place marker"}));
    side->invalidate();
    app->processMessages();
    EXPECT_GT(inkBelowItems(), 50);
    // An open item hides the list.
    side->open(1);
    side->setBounds(0, 0, 300, 400);
    app->processMessages();
    EXPECT_EQ(made, std::vector<int32_t>{1});
}

TEST_F(TsidePanelTest, OpeningPassiveLayersFirstMakesTheProjectPanelToo) {
    std::vector<std::string> calls;
    side->onHideEditors = [&] { calls.emplace_back("hide"); };
    side->onFreeStyleEditor = [&] { calls.emplace_back("free"); };
    side->onStylesClosing = [&] { calls.emplace_back("save styles"); };
    // Item 4 needs the project panel, so opening it first requests panel 1 and then 4. Both are
    // kept, and opening item 1 afterwards requests nothing new.
    side->open(4);
    EXPECT_EQ(made, (std::vector<int32_t>{1, 4}));
    EXPECT_NE(side->projectPanel, nullptr);
    EXPECT_NE(side->layerPanel, nullptr);
    side->open(1);
    EXPECT_EQ(made, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(side->find(1)->defaultHeight, 80);
    // Styles saves its set only as its own item closes.
    side->open(7);
    side->open(3);
    // Checked once after all four opens, this fixes the order across them: "save styles" occurs a
    // single time, before the last "hide", when item 3 takes the place of item 7.
    EXPECT_EQ(calls, (std::vector<std::string>{"hide", "free", "hide", "free", "hide", "free",
                                               "save styles", "hide"}));
}

TEST_F(TsidePanelTest, F1SavesANamedProjectOnly) {
    // Unnamed: nothing is written, nothing shown.
    r_base::setChanged();
    side->doFkey(1);
    EXPECT_EQ(badges, 0);
    EXPECT_FALSE(std::filesystem::exists(home->path() + "empty.geo"));
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");

    const std::string file = namedProject();
    // With the earlier file gone, its presence after F1 proves that the key wrote it.
    std::filesystem::remove(file);
    side->doFkey(1);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(badges, 1);
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "no");
    EXPECT_EQ(side->find(1)->fStatus, file);
    EXPECT_EQ(caption, file);
    EXPECT_EQ(tabStatus[1], file);
}

TEST_F(TsidePanelTest, AFailedSaveSaysWhyAndClearsNothing) {
    const std::string file = namedProject();
    // A project file marked read only refuses the save.
    std::ofstream(file, std::ios::trunc) << "[Project]\r\nread only=yes\r\n";
    // Drops earlier reports, so that a report found below belongs to the refused save. The changed
    // mark must stay "yes", or the user's unsaved work would pass for saved.
    reports.clear();
    side->doFkey(1);
    EXPECT_EQ(badges, 0);
    EXPECT_FALSE(reports.empty());
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
    EXPECT_TRUE(side->find(1)->fStatus.empty());
    EXPECT_TRUE(caption.empty());
}

TEST_F(TsidePanelTest, OtherKeysSetToolsOrBeep) {
    std::vector<std::string> navKeys;
    uint32_t shown = 0;
    side->onNavKey = [&](uint16_t key, uint32_t shift) {
        navKeys.push_back(std::to_string(key) + "/" + std::to_string(shift));
    };
    side->onShowTool = [&](uint32_t tool) { shown = tool; };
    // Codes above 1000 choose a tool by what is left after taking 1000 away: 1021 sets tool 21.
    // Code 999 further down falls outside that range and changes nothing.
    side->doFkey(1021);
    EXPECT_EQ(proj->currentTool, 21U);
    EXPECT_EQ(shown, 21U);
    side->doFkey(5);
    side->doFkey(6);
    side->doFkey(7);
    // Actions 5, 6 and 7 are passed on as key and shift pairs instead of being carried out by the
    // panel itself.
    EXPECT_EQ(navKeys, (std::vector<std::string>{"77/0", "36/0", "82/4"}));
    // Nothing to save as live layer, and an unknown action: both leave everything as it was.
    side->doFkey(2);
    side->doFkey(999);
    EXPECT_EQ(badges, 0);
    EXPECT_EQ(proj->currentTool, 21U);
}

TEST_F(TsidePanelTest, F2WritesTheLiveLayerToTheLastLiveLayerFile) {
    ASSERT_NE(proj->live->fg, nullptr);
    ASSERT_NE(recent, nullptr);
    const std::string file = home->path() + "kept.dra";
    // Nothing to save yet: no file, no badge.
    recent->lastLiveLayer = file;
    side->doFkey(2);
    EXPECT_FALSE(std::filesystem::exists(file));
    // One object with three points. From here the live layer has something to save, so the next
    // call can be stopped only by the missing file name.
    proj->live->fg->add(2, {{0, 0}, {100, 50}, {200, 0}})->updateBounds();
    // Objects but no file name: nothing either.
    recent->lastLiveLayer.clear();
    side->doFkey(2);
    EXPECT_EQ(badges, 0);
    recent->lastLiveLayer = file;
    side->doFkey(2);
    EXPECT_EQ(badges, 1);
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, file));
    ASSERT_EQ(back.getcount(), 1);
    // The outer level of xy holds the parts of an object and the inner one their points: the three
    // points come back as a single part.
    ASSERT_EQ(back.getItem(0)->xy.size(), 1U);
    EXPECT_EQ(back.getItem(0)->xy[0].size(), 3U);
}

TEST_F(TsidePanelTest, ChangedStylesReachTheDrawingManagerAndMarkTheProgramChanged) {
    TgobArray liveG;
    TdrawMan dm(nullptr, &liveG);
    side->drawMan = &dm;
    std::vector<bool> told;
    int freed = 0;
    side->onPickChanged = [&](bool styles) { told.push_back(styles); };
    side->onFreeStyleEditor = [&] { ++freed; };
    // The two marks start out opposite, project styles changed and program unchanged, so the
    // checks below show that the call flips both.
    proj->stylesHaveChanged = true;
    r_base::clearChanged();
    side->doStylesChanged(nullptr);
    // Compares addresses: the drawing manager must point at the project's own styles and not at a
    // copy.
    EXPECT_EQ(dm.fms, &proj->layers->drawStyles());
    EXPECT_FALSE(proj->stylesHaveChanged);
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(freed, 1);
    // A scale change tells the picker only once the layers panel exists.
    side->doUpdatescale(nullptr);
    side->open(4);
    side->doUpdatescale(nullptr);
    // The only new entry is false, for a change of scale without a change of styles. The call made
    // before item 4 was opened added none.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(TsidePanelTest, AProjectChangeSetsTheQueryLayerAndRestsTheSelectToolOnAHiddenLayer) {
    TgobArray liveG;
    TdrawMan dm(nullptr, &liveG);
    side->drawMan = &dm;
    TQVini& tools = *dm.toolMan->toolsini;
    auto addLayer = [&](const std::string& name, bool hitable, bool shown) {
        auto l = std::make_unique<Tlayer>();
        l->name = name;
        l->hitable = hitable;
        l->fvisible = shown;
        proj->layers->a.push_back(std::move(l));
    };
    // The two layers are opposites: "parcels" is shown but cannot be hit, and "roads" can be hit
    // but is not shown. The result therefore tells which property decided.
    addLayer("parcels", false, true);
    addLayer("roads", true, false);
    struct Case {
        const char* name;
        int32_t version;
        const char* stored; // nullptr: no key
        std::string expected;
        bool selectHidden;
    };
    // A missing key becomes "live layer", and with version 5 a stored name is kept even if its
    // layer is hidden or cannot be hit. With version 3 the stored "parcels" is replaced by
    // "roads", the first layer that can be hit; as the view does not show it, the select tool
    // rests.
    const std::vector<Case> cases = {
        {"no key", 5, nullptr, "live layer", false},
        {"a layer the view does not show", 5, "roads", "roads", true},
        {"a shown layer", 5, "parcels", "parcels", false},
        {"version 3 takes the first layer that can be hit", 3, "parcels", "roads", true},
    };
    proj->currentTool = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left a name under this key, so it is erased first; otherwise "no key"
        // would hold only for the first case.
        tools.EraseValue("options", "query layers");
        if (c.stored)
            tools.writestring("options", "query layers", c.stored);
        proj->projectVersion = c.version;
        side->doProjectChanged(proj.get());
        EXPECT_EQ(tools.readString("options", "query layers", ""), c.expected);
        EXPECT_EQ(dm.toolMan->getSelectOps().hidden, c.selectHidden);
    }
}

TEST_F(TsidePanelTest, TheNoticeNamesEachProviderOnceInItsOrder) {
    struct L {
        int32_t predefined;
        int32_t ftype;
        std::string file;
        // The address of a tile service layer (library code 33); empty for the others.
        std::string url = {};
    };
    struct Case {
        const char* name;
        std::vector<L> layers;
        std::string providers; // empty: no notice
    };
    // The order of the names is the notice's own, not that of the layers: the package comes first
    // in its project, yet ArcGIS leads the sentence. Layers of one provider give one name, as 21
    // and 22 do. For code 33 the address decides, so the same code can give Ordnance Survey or web
    // mapping services.
    const std::vector<Case> cases = {
        {"none", {{0, 1, ""}}, ""},
        {"wms, osm and land registry",
         {{0, 166, ""}, {31, 0, ""}, {20, 0, ""}},
         "web mapping services, the Land Registry and OpenStreetMap"},
        {"two datasets of one provider", {{21, 0, ""}, {22, 0, ""}}, "the Forestry Commission"},
        {"zoomstack package, arcgis and northern ireland",
         {{0, 211, "OS_Zoomstack.gpkg"}, {24, 0, ""}, {30, 0, ""}, {5, 0, ""}},
         "ArcGIS online, Ordnance Survey and Ordnance Survey Northern Ireland"},
        {"the national agency's own tile service",
         {{33, 0, "", r_tiles::roadTemplate() + "key"}},
         "Ordnance Survey"},
        {"any other tile service",
         {{33, 0, "", "https://tiles.example.org/{z}/{x}/{y}.png"}},
         "web mapping services"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tnotice notice(form.get());
        // The height starts at 0, so the first refresh with a text has to grow the notice and set
        // heightChanged.
        notice.setBounds(0, 380, 600, 0);
        Tlayers layers;
        for (const L& l : c.layers) {
            auto layer = std::make_unique<Tlayer>();
            layer->predefined = l.predefined;
            layer->ftype = l.ftype;
            if (!l.file.empty())
                layer->a.push_back(std::make_unique<TlayerFile>(home->path() + l.file));
            if (!l.url.empty()) {
                layer->preDefinedOptions = std::make_unique<TpredefinedOptions>();
                layer->preDefinedOptions->url = l.url;
            }
            layers.a.push_back(std::move(layer));
        }
        EXPECT_EQ(notice.refresh(&layers), !c.providers.empty());
        if (c.providers.empty()) {
            EXPECT_TRUE(notice.fcaption.empty());
            EXPECT_FALSE(notice.heightChanged);
            // Without providers there is no sentence or height to check, so the rest of the loop
            // is skipped.
            continue;
        }
        EXPECT_EQ(notice.fcaption, "This project uses data from " + c.providers +
                                       ". It is your responsibility to ensure that the data "
                                       "providers copyright requirements are met.");
        EXPECT_TRUE(notice.heightChanged);
        EXPECT_GT(notice.height(), 10);
        // refresh also marks the layer list itself when ArcGIS is among the providers.
        EXPECT_EQ(layers.usingArcGIS, c.providers.find("ArcGIS") != std::string::npos);
        // The same layers again: the height stays.
        (void)notice.refresh(&layers);
        EXPECT_FALSE(notice.heightChanged);
    }
}

TEST_F(TsidePanelTest, TheSelectionPageStaysHiddenInTheFirstSecondAfterALoad) {
    side->onMakeSelPage = [this] {
        auto* p = new TQVcontrol(form.get());
        p->setBounds(0, 0, 300, 200);
        return p;
    };
    Tbutton select(form.get());
    proj->loadTickCount = plat::tickCount();
    // At 500 after the load the page is created but stays hidden. The second step brings the time
    // to 1000, which already counts as past the first second, so the same call now shows it.
    hb->advance(500);
    side->doSelectBut(&select);
    ASSERT_NE(side->selPage, nullptr);
    EXPECT_FALSE(side->selPage->visible());
    hb->advance(500);
    side->doSelectBut(&select);
    EXPECT_TRUE(side->selPage->visible());
}

TEST_F(TsidePanelTest, TheSelectionFollowsTheSelectToolAndTheDrawingManager) {
    TgobArray liveG;
    TdrawMan dm(nullptr, &liveG);
    side->drawMan = &dm;
    int pages = 0;
    side->onMakeSelPage = [this, &pages] {
        ++pages;
        auto* p = new TQVcontrol(form.get());
        p->setBounds(0, 0, 300, 200);
        return p;
    };
    // Moves well past the first second after a load, in which the page would stay hidden.
    hb->advance(2000);
    // Objects picked by the select tool open the page through the tool manager's event.
    Tbutton select(form.get());
    side->doSelectBut(&select);
    ASSERT_TRUE(dm.toolMan->onSelect);
    side->selPage->setVisible(false);
    ThitList hits;
    // The page was hidden by hand, so its return is due to this event. The count of 1 shows that
    // the existing page is used again and no second one is made.
    dm.toolMan->onSelect(&hits, 1);
    EXPECT_TRUE(side->selPage->visible());
    EXPECT_EQ(pages, 1);
    // The drawing manager's clear empties the snapper's selection.
    TgobArray& sel = *dm.toolMan->snapper->selG;
    (void)sel.add(liveG.add(6, {{0, 0}, {0, 10}, {10, 10}, {0, 0}}));
    // The selection must hold something before the clear, or the zero below would prove nothing.
    ASSERT_EQ(sel.getcount(), 1);
    ASSERT_TRUE(dm.onClearSelection);
    dm.onClearSelection(&dm);
    EXPECT_EQ(sel.getcount(), 0);
}

} // namespace
} // namespace qv::test::TsidePanel_test
