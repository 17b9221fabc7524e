// The "Map" page: binding to a box that follows the main map, the design view's drag and scale
// menu reaching the page, gazetteer locations (menu, choice, name, save), the callout arrow
// kept at the centre, project files chosen, and the location maps drawn again.

#include "TemplatePanelFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TmenuItem3.h"
#include "controls/Ttabs.h"
#include "foundation/Tview.h"
#include "navigation/Tgaz.h"
#include "page/panels/TarrowPage.h"
#include "page/panels/TlocationPage.h"
#include "page/panels/TmapPage.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Menus.h"
#include "project/Tproject.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qv::test::TmapPage_test {
namespace {

using namespace plat::ui;

// Adds a project with an empty gazetteer and a main view at 250000, 150000 and 1:20000 to the
// panel fixture. Tests that want a box to follow the main map set f->projectView to mainView
// themselves; SetUp leaves it alone.
class TmapPageTest : public TemplatePanelFixture {
protected:
    void SetUp() override {
        TemplatePanelFixture::SetUp();
        proj = std::make_unique<Tproject>(nullptr, nullptr);
        sp->fproject = proj.get();
        mainView.centrex = 250000;
        mainView.centrey = 150000;
        mainView.setscale(20000);
        sp->mapViewX = mainView.centrex;
        sp->mapViewY = mainView.centrey;
        sp->mapScale = mainView.scale();
    }
    void TearDown() override {
        // The pointers to mainView and the project are cleared before the project is destroyed,
        // and the base class tears down last because f and sp come from it.
        f->projectView = nullptr;
        sp->fproject = nullptr;
        proj.reset();
        TemplatePanelFixture::TearDown();
    }
    TmapPage& open(Tpageitem* box) {
        select(box);
        sp->doClick(sp->mapT);
        app->processMessages();
        auto* p = dynamic_cast<TmapPage*>(sp->pageOf(TtemplatePanel::tabMap));
        EXPECT_NE(p, nullptr);
        p->onMessage = [this](const std::string& t) { messages.push_back(t); };
        p->onDone = [this] { ++dones; };
        return *p;
    }
    void typeInto(Tedit* e, const std::string& typed) {
        // Typing is settext, a forced change and a wait that lets the page act on it. A test that
        // wants text the page has not yet taken calls settext alone.
        e->settext(typed);
        e->ForceChange();
        wait(1000);
    }
    static std::string upTo2(double v) { return os->DoubleToString(2, v); }
    void addLocations(int n) {
        for (int i = 0; i < n; ++i) {
            char line[64];
            // Entry i lies at 1000 * i, 2000 * i, so Place 03 is 3000, 6000 at 1:25000. The
            // gazetteer keeps its lines sorted, and the two digit number makes the sorted order
            // that of i.
            std::snprintf(line, sizeof line, "Place %02d=%d,%d,25000", i, 1000 * i, 2000 * i);
            proj->gaz.add(line);
        }
    }

    std::unique_ptr<Tproject> proj;
    Tview mainView;
};

TEST_F(TmapPageTest, BindingABoxThatFollowsTheMainMapCopiesItsCentre) {
    // The view is attached before the page opens because binding is what copies the centre and
    // scale into md. With neither specified they come from mainView, and the edits only show them.
    f->projectView = &mainView;
    Tmapdata& md = *map->mapData;
    md.specifyCentre = false;
    md.specifyScale = false;
    TmapPage& p = open(map);
    ASSERT_EQ(p.fp, map);
    EXPECT_DOUBLE_EQ(md.centrex, 250000);
    EXPECT_DOUBLE_EQ(md.centrey, 150000);
    EXPECT_DOUBLE_EQ(md.scale, 20000);
    EXPECT_EQ(p.xedit->gettext(), "250000");
    EXPECT_EQ(p.yedit->gettext(), "150000");
    EXPECT_TRUE(p.defaultBox->checked());
    EXPECT_FALSE(p.specifyBox->checked());
    EXPECT_FALSE(p.xedit->enabled());
    EXPECT_TRUE(p.scaleBox->checked());
    EXPECT_TRUE(p.projectBox->checked());
    EXPECT_FALSE(p.openBut->enabled());
}

TEST_F(TmapPageTest, TheDesignViewsDragAndScaleMenuReachThePage) {
    Tmapdata& md = *map->mapData;
    md.specifyCentre = false;
    md.specifyScale = false;
    TmapPage& p = open(map);
    ASSERT_TRUE(p.defaultBox->checked());
    // A drag of the previewed content: "Specify centre" at its start, the edits at its end.
    const double cx = md.centrex;
    const TPoint from = px(95, 70);
    moveTo(from);
    down();
    // The button stays down while the pointer goes 40 pixels right one at a time, so the checks
    // before up() see the page in mid drag.
    for (int32_t i = 1; i <= 40; ++i)
        moveTo({from.x + i, from.y});
    EXPECT_TRUE(p.specifyBox->checked()) << "ticked when the drag began";
    EXPECT_FALSE(p.defaultBox->checked());
    EXPECT_TRUE(md.specifyCentre);
    up();
    ASSERT_NE(md.centrex, cx);
    EXPECT_EQ(p.xedit->gettext(), upTo2(md.centrex));
    EXPECT_EQ(p.yedit->gettext(), upTo2(md.centrey));
    EXPECT_FALSE(p.scaleSpecifyBox->checked()) << "a drag leaves the scale";

    // The scale menu: both "specify" boxes and all three edits.
    hb->script([&] {
        const HMENU m = trackedMenu();
        TRect r;
        ASSERT_TRUE(getMenuItemRect(m, 6, r));
        hb->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
    moveTo(px(95, 70));
    down();
    up();
    ASSERT_EQ(md.scale, 10000);
    EXPECT_TRUE(p.specifyBox->checked());
    EXPECT_TRUE(p.scaleSpecifyBox->checked());
    EXPECT_FALSE(p.scaleBox->checked());
    EXPECT_EQ(p.scaleEdit->gettext(), "10000");
    EXPECT_TRUE(p.scaleEdit->enabled());
    EXPECT_EQ(p.xedit->gettext(), upTo2(md.centrex));
}

TEST_F(TmapPageTest, BindingAnotherBoxLetsGoOfTheEarlierOnesEvents) {
    Tpageitem& other = add(*f->root, piMap, 20, 140, 60, 40);
    other.mapData->specifyCentre = false;
    TmapPage& p = open(map);
    select(&other);
    ASSERT_EQ(p.fp, &other);
    ASSERT_FALSE(p.specifyBox->checked());
    // Raised by hand, as a drag of the first box would do. The page must have detached its
    // handlers when it was bound to other, or it would tick boxes for a map it no longer shows.
    // The later raise on other shows that the silence is not just a page that hears nothing.
    map->mapData->onSpecifyCentre.raise(map->mapData.get());
    map->mapData->onChangeCentre.raise(nullptr);
    EXPECT_FALSE(p.specifyBox->checked()) << "a drag of the earlier box";
    EXPECT_FALSE(p.scaleSpecifyBox->checked());
    other.mapData->onSpecifyCentre.raise(other.mapData.get());
    EXPECT_TRUE(p.specifyBox->checked()) << "the bound box still reaches the page";
}

TEST_F(TmapPageTest, GazetteerMenuAndChoices) {
    addLocations(22);
    f->projectView = &mainView;
    Tmapdata& md = *map->mapData;
    md.specifyCentre = false;
    md.showPreview = true;
    TmapPage& p = open(map);
    EXPECT_TRUE(p.gazBut->enabled());
    TmenuItem3 root;
    p.buildGazMenu(root);
    // The menu takes 21 entries directly, then a separator and the item for the dialog, so 22
    // locations give 23 items and Place 21 is left out. Ids are 300 plus the entry's index, as 320
    // for Place 20.
    ASSERT_EQ(root.getcount(), 23) << "21 entries, a separator and more";
    EXPECT_EQ(root.getMi(0)->caption, "Place 00");
    EXPECT_EQ(root.getMi(0)->id, 300);
    EXPECT_EQ(root.getMi(20)->id, 320);
    EXPECT_EQ(root.getMi(20)->hint, "20000,40000,25000");
    EXPECT_EQ(root.getMi(21)->caption, "-");
    EXPECT_EQ(root.getMi(22)->caption, "more locations...");
    EXPECT_EQ(root.getMi(22)->id, TmapPage::idMore);

    // An entry chosen while following the main map with the preview on moves the main map.
    ASSERT_TRUE(p.defaultBox->checked());
    ASSERT_TRUE(p.previewBox->checked());
    // onPopUp takes the place of the menu on screen: it is given the built menu and returns the
    // item chosen.
    p.onPopUp = [](TmenuItem3& r) { return r.getMi(3); };
    p.doClick(p.gazBut);
    EXPECT_EQ(p.gazName, "Place 03");
    EXPECT_EQ(tokens->namedLocation, "Place 03");
    EXPECT_DOUBLE_EQ(md.centrex, 3000);
    EXPECT_DOUBLE_EQ(md.centrey, 6000);
    EXPECT_DOUBLE_EQ(md.scale, 25000);
    EXPECT_DOUBLE_EQ(mainView.centrex, 3000);
    EXPECT_DOUBLE_EQ(mainView.centrey, 6000);
    EXPECT_TRUE(mainView.changed);
    EXPECT_FALSE(p.saveGazBut->enabled());

    // "more locations..." lists the whole gazetteer; a scale of 0 changes nothing.
    std::size_t listed = 0;
    p.onPopUp = [](TmenuItem3& r) { return r.getMi(22); };
    // onPickLocation likewise is given the lines of the dialog and returns the one picked. The
    // scale of 0 must void the whole entry, so the name stays Place 03 too.
    p.onPickLocation = [&](const std::vector<std::string>& lines) {
        listed = lines.size();
        return std::string("Nowhere=1,2,0");
    };
    p.doClick(p.gazBut);
    EXPECT_EQ(listed, 22u);
    EXPECT_DOUBLE_EQ(md.scale, 25000);
    EXPECT_EQ(p.gazName, "Place 03");
    p.onPickLocation = [](const std::vector<std::string>&) {
        return std::string("Place 21=21000,42000,25000");
    };
    p.doClick(p.gazBut);
    EXPECT_EQ(p.gazName, "Place 21");
    EXPECT_DOUBLE_EQ(md.centrex, 21000);
}

TEST_F(TmapPageTest, SystemGazetteersInTheMenu) {
    addLocations(2);
    Tgaz system;
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i)
        many.push_back("Far " + std::to_string(i) + "=" + std::to_string(i) + ",5,50000");
    // Towns has under 20 entries and gets a submenu; Hills has 25 and becomes a single item that
    // opens the dialog. With system gazetteers present the project's own entries also move into a
    // submenu.
    system.addGazetteer("Towns", {"Ayr=1,2,10000", "Elgin=3,4,10000"});
    system.addGazetteer("Hills", many);
    // The system gazetteers go back to the program's whatever the test finds.
    struct Restore {
        Tgaz* kept;
        // restore is declared after system, so it is destroyed first and sysGaz is put back before
        // system goes, also when an ASSERT ends the test early.
        ~Restore() { sysGaz = kept; }
    } restore{sysGaz};
    sysGaz = &system;
    TmapPage& p = open(map);
    TmenuItem3 root;
    p.buildGazMenu(root);
    ASSERT_EQ(root.getcount(), 3);
    EXPECT_EQ(root.getMi(0)->caption, "project gazetteer");
    EXPECT_EQ(root.getMi(0)->getcount(), 2) << "the project's entries under it";
    EXPECT_EQ(root.getMi(1)->caption, "Towns");
    ASSERT_EQ(root.getMi(1)->getcount(), 2);
    EXPECT_EQ(root.getMi(1)->getMi(1)->id, 301);
    EXPECT_EQ(root.getMi(1)->getMi(1)->hint, "3,4,10000");
    EXPECT_EQ(root.getMi(2)->id, 101);
    EXPECT_EQ(root.getMi(2)->getcount(), 0) << "20 entries or more go to the dialog";
    std::size_t listed = 0;
    p.onPopUp = [](TmenuItem3& r) { return r.getMi(2); };
    p.onPickLocation = [&](const std::vector<std::string>& lines) {
        listed = lines.size();
        // Far 7 at index 7 shows that the dialog gets the lines in the order they were added;
        // sorted as text, Far 10 and the like would come between.
        return lines[7];
    };
    p.doClick(p.gazBut);
    EXPECT_EQ(listed, 25u);
    EXPECT_EQ(p.gazName, "Far 7");
    EXPECT_EQ(p.xedit->gettext(), "7");
    EXPECT_EQ(p.scaleEdit->gettext(), "50000");
}

TEST_F(TmapPageTest, ATypedLocationIsNamedAndSavedOnlyUnderAFitName) {
    addLocations(3);
    TmapPage& p = open(map);
    ASSERT_TRUE(p.specifyBox->checked());
    typeInto(p.scaleEdit, "25000");
    typeInto(p.xedit, "2000");
    typeInto(p.yedit, "4000");
    EXPECT_EQ(p.gazName, "Place 02");
    EXPECT_FALSE(p.saveGazBut->enabled());
    typeInto(p.xedit, "2500");
    EXPECT_EQ(p.gazName, "");
    EXPECT_TRUE(p.saveGazBut->enabled());
    // A scale that is no scale is ignored.
    typeInto(p.scaleEdit, "0");
    EXPECT_DOUBLE_EQ(map->mapData->scale, 25000);

    // An entry is stored as name=x,y,scale on one line, so a name holding an equals sign, a comma
    // or a line break would upset that form. Each such name must add nothing and bring one
    // message; a good name adds one entry silently.
    const struct {
        const char* name;
        bool saved;
    } names[] = {{"A=B", false}, {"North, South", false}, {"two\nlines", false}, {"Ash", true}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        const int before = proj->gaz.count();
        const std::size_t told = messages.size();
        p.onAskName = [&](std::string& t) {
            t = c.name;
            return true;
        };
        p.doClick(p.saveGazBut);
        EXPECT_EQ(proj->gaz.count() - before, c.saved ? 1 : 0);
        EXPECT_EQ(messages.size() - told, c.saved ? 0u : 1u);
    }
    EXPECT_EQ(proj->gaz.strings(0), "Ash=2500.000000,4000.000000,25000.000000") << "sorted";
    EXPECT_EQ(dones, 1);
    // Typing 4001 leaves the saved location and 4000 returns to it, which forces a fresh lookup;
    // the stored 2500.000000 must then match the typed 2500.
    typeInto(p.yedit, "4001");
    typeInto(p.yedit, "4000");
    EXPECT_EQ(p.gazName, "Ash") << "the saved entry reads back";
}

TEST_F(TmapPageTest, TheArrowHeadFollowsTheCentre) {
    map->arrowUsed = true;
    // Clicking the arrow tab brings up the arrow page, here for the text box. Opening the Map page
    // then moves to another tab, so ap is bound to map by hand to have both pages on one box.
    select(text);
    sp->doClick(sp->arrowT);
    auto* ap = dynamic_cast<TarrowPage*>(sp->pageOf(TtemplatePanel::tabArrow));
    ASSERT_NE(ap, nullptr);
    int arrowChanges = 0;
    struct Counter : plat::TObject {
        int* n = nullptr;
        void hit(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &arrowChanges;
    ap->onChange = {&counter, &Counter::hit};
    TmapPage& p = open(map);
    ap->setP(map);
    typeInto(p.xedit, "123456");
    EXPECT_DOUBLE_EQ(map->arrowx, 123456);
    EXPECT_DOUBLE_EQ(map->arrowy, map->mapData->centrey);
    EXPECT_EQ(ap->xEdit->gettext(), "123456");
    EXPECT_GE(arrowChanges, 1) << "the page is drawn again";
}

TEST_F(TmapPageTest, ChoosingAProjectReadsItsCentreAndScale) {
    const std::string v5 = home->writeFile(
        "v5.qvp",
        "[Project]\r\ntype=5\r\n\r\n[Map]\r\ncentre x=11\r\ncentre y=22\r\nscale=5000\r\n");
    // In a version 4 project the centre and scale must come from [map 1]. The [Map] section holds
    // other figures, so reading the wrong section would give 1, 2 and 3.
    const std::string v4 = home->writeFile(
        "v4.qvp", "[version 4 project]\r\n\r\n[Map]\r\ncentre x=1\r\ncentre y=2\r\nscale=3\r\n\r\n"
                  "[map 1]\r\ncentre x=400000\r\ncentre y=300000\r\nscale=50000\r\n");
    const std::string bare = home->writeFile("bare.qvp", "[Project]\r\ntype=5\r\n");
    double dx = 0, dy = 0, ds = 0;
    // A project without map settings has no figures to expect, so the page is held to whatever
    // getProjectCentre gives for it.
    Tmapdata::getProjectCentre(bare, dx, dy, ds);
    TmapPage& p = open(map);
    p.doClick(p.fileBox);
    EXPECT_TRUE(p.openBut->enabled());
    EXPECT_TRUE(map->filename.empty());
    const struct {
        std::string file;
        double x, y, scale;
    } cases[] = {{v5, 11, 22, 5000}, {v4, 400000, 300000, 50000}, {bare, dx, dy, ds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        p.openBut->fname = c.file;
        p.doClick(p.openBut);
        Tmapdata& md = *map->mapData;
        EXPECT_EQ(map->filename, c.file);
        EXPECT_DOUBLE_EQ(md.centrex, c.x);
        EXPECT_DOUBLE_EQ(md.centrey, c.y);
        EXPECT_DOUBLE_EQ(md.scale, c.scale);
        EXPECT_DOUBLE_EQ(md.originalX, c.x);
        EXPECT_DOUBLE_EQ(md.originalScale, c.scale);
        EXPECT_EQ(p.xedit->gettext(), upTo2(c.x));
        EXPECT_TRUE(p.specifyBox->checked());
        EXPECT_TRUE(md.specifyCentre);
    }
    // A file that is not there changes nothing and says so.
    p.openBut->fname = home->path() + "gone.qvp";
    p.doClick(p.openBut);
    EXPECT_EQ(map->filename, bare);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TmapPageTest, LocationMapsAreDrawnAgainAfterAChange) {
    Tpageitem& loc = add(*f->root, piMap, 120, 230, 60, 50);
    loc.mapData->asLocation = true;
    loc.mapData->tltext = "L";
    TmapPage& p = open(map);
    const int before = mapTexts[&loc];
    // The change is made to map, not to loc, so the rise in loc's count shows that the page passes
    // it on to location maps.
    typeInto(p.scaleEdit, "30000");
    EXPECT_DOUBLE_EQ(map->mapData->scale, 30000);
    EXPECT_GT(mapTexts[&loc], before) << "the location map drawn again";

    // "Refresh preview" reads the edits: a scale of 0 or a centre that does not read keeps the
    // box's own, and the location maps are drawn again.
    const double cx = map->mapData->centrex;
    // Plain settext leaves the edits unread until the button is clicked, so both bad texts are met
    // by the refresh itself.
    p.scaleEdit->settext("0");
    p.xedit->settext("east");
    const int refreshed = mapTexts[&loc];
    p.doClick(p.previewBut);
    EXPECT_DOUBLE_EQ(map->mapData->scale, 30000);
    EXPECT_DOUBLE_EQ(map->mapData->centrex, cx);
    EXPECT_GT(mapTexts[&loc], refreshed);
    EXPECT_FALSE(p.previewBut->enabled());
}

TEST_F(TmapPageTest, TheLocationPageEditsAMapBoxsLocationColourAndWidth) {
    TlocationPage loc(sp);
    int32_t changes = 0;
    struct Counter : plat::TObject {
        int32_t* n = nullptr;
        void count(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &changes;
    loc.onChange = {&counter, &Counter::count};
    Tmapdata& md = *map->mapData;
    md.locColour = 128;
    md.locWidth = 0.5;
    loc.setP(map);
    EXPECT_TRUE(loc.colourBut->enabled() && loc.widEdit->enabled());
    EXPECT_EQ(loc.colourBut->getcolI(), 128);
    EXPECT_EQ(loc.widEdit->gettext(), upTo2(0.5));

    loc.colourBut->setcoli(0x00FF00);
    loc.doClick(loc.colourBut);
    EXPECT_EQ(md.locColour, 0x00FF00);
    // Widths that do not read, or are not above 0, leave the box's width.
    const std::pair<const char*, double> widths[] = {{"0.8", 0.8}, {"0", 0.8},     {"-1", 0.8},
                                                     {"abc", 0.8}, {"1e999", 0.8}, {"1.25", 1.25}};
    // After 0.8 is taken, the next four must leave it: 0 and -1 are not above 0, abc is no number
    // and 1e999 is too large for a double. 1.25 then shows that the page still accepts a good
    // width.
    for (const auto& [typed, want] : widths) {
        loc.widEdit->settext(typed);
        loc.doClick(loc.widEdit);
        EXPECT_DOUBLE_EQ(md.locWidth, want) << typed;
    }
    // One for the colour and one each for 0.8 and 1.25; a refused width must not report a change.
    EXPECT_EQ(changes, 3);

    // A box without map settings: both controls off, nothing written.
    loc.setP(text);
    EXPECT_FALSE(loc.colourBut->enabled() || loc.widEdit->enabled());
    // With a text box bound there are no map settings to write to, so the click must end without
    // reaching onChange.
    loc.doClick(loc.colourBut);
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace qv::test::TmapPage_test
