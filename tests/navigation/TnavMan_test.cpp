// The navigation manager's commands on the headless screen, each with its dialog or pick list
// driven from a script as a user would.

#include "NavFixture.h"

#include "controls/TPickLatLong.h"
#include "controls/TPopList2.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "foundation/Tunits.h"
#include "navigation/Tgaz.h"
#include "navigation/TnavMan.h"
#include "objects/Twhat3words.h"
#include "platform/base/Messages.h"
#include "platform/sys/TStringList.h"
#include "view/Tmarkers.h"
#include "view/TviewHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::test::TnavMan_test {
namespace {

// A three-word service that knows two addresses: one in Great Britain, one in France.
struct FakeWords : Twhat3words {
    // Writes lon and lat only for a known address. Any other words return false and leave both as
    // the caller set them.
    bool getCoords(const std::string& words, double& lon, double& lat) override {
        if (words == "index.home.raft") {
            lon = -1.5;
            lat = 52;
            return true;
        }
        // The longitude and latitude pass the test's own conversion in each case, so whether this
        // address is accepted depends on the projection code set by the test.
        if (words == "tour.eiffel.here") {
            lon = 2.29;
            lat = 48.86;
            return true;
        }
        return false;
    }
    std::string getThreeWords(double, double) override { return {}; }
};

// Wires a manager to its own gazetteers, layers, live objects and view, and plays the page that
// receives its navigation events. Tests register a dialog handler first and then run a command,
// which returns once the dialog is closed.
class NavMan : public NavFixture {
public:
    // The map page's part: the manager's place becomes the view.
    void navigate(plat::TObject* sender) {
        // Recorded before any test of the sender, because zoom commands raise the event with a
        // layer or the live array, and the tests check those senders too.
        senders.push_back(sender);
        // Only the manager's own event without a project moves the view. A layer or live sender,
        // or a pending project name, is recorded and nothing more.
        if (sender == &nm && nm.pendingProject.empty()) {
            view.centrex = nm.pendingx;
            view.centrey = nm.pendingy;
            // A pending scale of 0 or below leaves the view's scale as it is.
            if (nm.pendingscale > 0)
                view.setscale(nm.pendingscale);
        }
    }

protected:
    void SetUp() override {
        NavFixture::SetUp();
        // sysGaz outlives the test, while gaz is a member of the fixture. TearDown therefore sets
        // the pointer back to null before gaz is destroyed.
        sysGaz = &gaz;
        nm.view = &view;
        nm.projectGaz = &projectGaz;
        nm.layers = &layers;
        nm.liveG = &live;
        nm.onNavigate = {this, &NavMan::navigate};
        nm.screenx = 200;
        nm.screeny = 400;
    }
    void TearDown() override {
        // The results refer to the same objects as the searched arrays, so they are emptied while
        // those arrays exist. The roads array of NavSearch belongs to the derived class and is
        // destroyed before nm.
        nm.results.clear();
        sysGaz = nullptr;
        // The installed factory is shared by all tests, so it is removed here to keep one test's
        // service out of the next.
        Twhat3words::install(nullptr);
        NavFixture::TearDown();
    }
    // Types into an edit as a user would, replacing its text.
    void type(plat::ui::TCustomEdit& e, const std::string& text) {
        // The old text goes first, then the click gives the edit the keyboard, because typeText
        // sends keys to whatever has the focus.
        e.setText("");
        click(e);
        hb->typeText(text);
    }
    void ok(TgazDlg& d) { click(*d.okBut); }
    void cancel(TgazDlg& d) { click(*d.cancelBut); }
    // A place moved to.
    [[nodiscard]] bool movedTo(double x, double y, double scale) const {
        // Compares doubles exactly, so callers use values that come out exact. It looks at the
        // last event only: senders must be cleared before a command, or an earlier move to the
        // same place would count.
        return !senders.empty() && senders.back() == &nm && view.centrex == x &&
               view.centrey == y && view.scale() == scale;
    }

    // These are declared before nm, which holds pointers to them. Members are destroyed in reverse
    // order, so nm goes first.
    Tgaz gaz;
    plat::TStringList projectGaz;
    Tlayers layers;
    TgobArray live;
    TnavMan nm;
    std::vector<plat::TObject*> senders;
};

TEST_F(NavMan, ATypedCoordinateMovesTheCentreAndKeepsTheScale) {
    // The user's decimal comma reads a fractional place exactly.
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    onDialog([this](TgazDlg& d) {
        EXPECT_EQ(d.option, 2);
        // With "," as the decimal separator this reads as 123456.5. The fractions .5 and .25 are
        // exact in binary, which lets movedTo compare with ==.
        type(*d.xedit, "123456,5");
        type(*d.yedit, "654321,25");
        click(*d.markerBox);
        // The click on OK is queued as a later step, which looks the dialog up again when it runs.
        hb->script([this] { ok(*shown<TgazDlg>()); }, 40);
    });
    nm.doCommand(1, "");
    EXPECT_TRUE(movedTo(123456.5, 654321.25, 10000));
    EXPECT_TRUE(nm.asMarkers);
    EXPECT_TRUE(nm.pendingProject.empty());
    EXPECT_EQ(nm.lastCommand, 1);

    // Cancelled: nothing moves, and the marker option of the last command is reset.
    senders.clear();
    onDialog([this](TgazDlg& d) { cancel(d); });
    nm.doCommand(1, "");
    EXPECT_TRUE(senders.empty());
    EXPECT_FALSE(nm.asMarkers);
}

// Latitude and longitude typed in the pickers, each closed with Enter straight after the typing
// (inside the degrees edit's pause): X, Y and the grid reference follow, the dialog keeps the
// keyboard and its buttons, and Enter in it goes there. Esc leaves the view where it was.
TEST_F(NavMan, ALatitudeAndLongitudeTypedAndEnterGoThere) {
    onDialog([this](TgazDlg& d) {
        auto pick = [this](TPickLatLong& p, const std::string& degrees) {
            // Queued before the click, because the picker's dialog runs its own loop and needs the
            // step waiting. The degrees text is captured by value, as the step may run later.
            hb->script([this, &p, degrees] {
                click(*p.degEdit);
                p.degEdit->setText(degrees);
                hb->pressKey(plat::ui::VK_RETURN);
            });
            click(p);
            // The click opens the picker's own dialog, whose loop runs the step above.
            app->processMessages();
        };
        pick(*d.latEdit, "52.5");
        pick(*d.longEdit, "-1.5");
        // The linear converter's grid: 100 km a degree from 2 W and 49 N.
        EXPECT_EQ(d.xedit->gettext(), "50000");
        // Worked through: -1.5 is half a degree east of 2 W, giving X 50000, and 52.5 is 3.5
        // degrees north of 49 N, giving Y 350000.
        EXPECT_EQ(d.yedit->gettext(), "350000");
        EXPECT_EQ(d.NGedit->gettext(), Tunits::OrdnanceSurveyStr(50000, 350000, 81));
        EXPECT_TRUE(d.enabled());
        EXPECT_TRUE(d.okBut->enabled());
        // No edit is clicked first, so this Enter works only if the dialog got the keyboard back
        // from the second picker.
        hb->pressKey(plat::ui::VK_RETURN);
    });
    nm.doCommand(1, "");
    EXPECT_TRUE(movedTo(50000, 350000, 10000)) << view.centrex << " " << view.centrey;

    senders.clear();
    onDialog([this](TgazDlg& d) {
        type(*d.xedit, "123456");
        hb->pressKey(plat::ui::VK_ESCAPE);
    });
    nm.doCommand(1, "");
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(view.centrex, 50000);
}

TEST_F(NavMan, ANewScaleMustBeANumberAboveNought) {
    struct Case {
        const char* typed;
        bool moves;
        double scale;
    };
    // Zero, a negative, plain text and an empty edit are refused, and so is "1e400", which is
    // beyond the range of a double.
    const Case cases[] = {{"2500", true, 2500}, {"0", false, 0}, {"-5", false, 0},
                          {"abc", false, 0},    {"", false, 0},  {"1e400", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        senders.clear();
        // Reset for each case, because the accepted 2500 would otherwise remain and the dialog
        // would not open showing 10000.
        view.setscale(10000);
        onDialog([this, &c](TgazDlg& d) {
            EXPECT_EQ(d.xedit->gettext(), "10000");
            d.xedit->setText(c.typed);
            ok(d);
        });
        nm.doCommand(2, "");
        if (c.moves)
            EXPECT_TRUE(movedTo(250000, 500000, c.scale));
        else
            EXPECT_TRUE(senders.empty());
    }
}

TEST_F(NavMan, AddingTheViewToTheProjectAppendsAndToTheSystemReplaces) {
    // Two rounds with both codes make four commands, 5 for the project and 15 for the system. The
    // centre moves one metre east between rounds, which tells a replaced entry from the old one.
    for (int32_t round = 0; round < 2; ++round) {
        for (const int32_t code : {5, 15}) {
            onDialog([this](TgazDlg& d) {
                EXPECT_EQ(d.option, 1);
                // The "=" would end the name early in a name=x,y,scale line, so it becomes a
                // space, and "[" becomes "(". The stored name is "(Top of the hill".
                d.edit->setText("[Top=of the hill");
                click(*d.okBut);
            });
            view.centrex = 250000.25 + round;
            nm.doCommand(code, "");
        }
    }
    // Project: two lines, in metres with up to 2 decimals, the name made safe for the file.
    ASSERT_EQ(projectGaz.count(), 2);
    EXPECT_EQ(projectGaz.strings(0), "(Top of the hill=250000.25,500000,10000");
    EXPECT_EQ(projectGaz.strings(1), "(Top of the hill=250001.25,500000,10000");
    // System: one entry in "default", the newer position.
    ASSERT_EQ(gaz.indexOf("default"), 0);
    ASSERT_EQ(gaz.getgaz(0).size(), 1u);
    r_gaz::TgazLine line;
    // The entry is read back through the parser, so this test checks its name and place without
    // fixing its written form.
    ASSERT_TRUE(r_gaz::parseLine(gaz.getgaz(0)[0], line));
    EXPECT_EQ(line.name, "(Top of the hill");
    EXPECT_DOUBLE_EQ(line.x, 250001.25);
    EXPECT_TRUE(gaz.fchanged);
}

TEST_F(NavMan, AViewInDegreesIsWrittenWithSixDecimals) {
    struct Case {
        double x, y;
        const char* line;
    };
    // The values decide the form: x within -180 to 180 and y within -90 to 90, ends included, get
    // six decimals. One coordinate outside, such as 180.5 or 90.5, puts both in the short form.
    const Case cases[] = {
        {-1.5, 52.25, "p=-1.500000,52.250000,10000"},
        {180, -90, "p=180.000000,-90.000000,10000"},
        {180.5, 52, "p=180.5,52,10000"},
        {10, 90.5, "p=10,90.5,10000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TnavMan::viewLine("p", c.x, c.y, 10000), c.line);
}

TEST_F(NavMan, TheInitialAndThePreviousView) {
    nm.doCommand(8, "");
    // The event carries only the project name, so the navigate handler above leaves the view
    // alone.
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(nm.pendingProject, "default");

    TviewHistory history;
    nm.viewHistory = &history;
    // The last view added counts as the current one. Command 9 drops it and goes to the one
    // before, here 100000,200000 at 5000, leaving a single view in the history.
    history.add(100000, 200000, 5000);
    history.add(300000, 400000, 25000);
    nm.doCommand(9, "");
    // Command 8 left "default" here. Were it not cleared, navigate would ignore the place and the
    // view would stay put.
    EXPECT_TRUE(nm.pendingProject.empty());
    EXPECT_TRUE(movedTo(100000, 200000, 5000));
    // With one view left the pending place stays as it was.
    nm.pendingx = 7;
    nm.doCommand(9, "");
    // The 7 is a mark that no view in the history has, so finding it again shows that the command
    // wrote no new place.
    EXPECT_EQ(nm.pendingx, 7);
    EXPECT_EQ(history.getcount(), 1);
}

TEST_F(NavMan, AnEntryValueIsReadWithAPointWhateverTheUsersSeparator) {
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    struct Case {
        const char* value;
        bool moves;
        double x, y, scale;
    };
    // An entry needs three fields and a scale above zero, so a missing, zero, negative or
    // unreadable scale moves nothing. Unreadable coordinates do not stop the move: "x,y,500" goes
    // to 0,0 at 500.
    const Case cases[] = {
        {"123456.75,200000.5,2500", true, 123456.75, 200000.5, 2500},
        {"1,2,0", false, 0, 0, 0},
        {"1,2,abc", false, 0, 0, 0},
        {"1,2,-10", false, 0, 0, 0},
        {"1,2", false, 0, 0, 0},
        {"x,y,500", true, 0, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        senders.clear();
        nm.doCommand(20, c.value);
        if (c.moves)
            EXPECT_TRUE(movedTo(c.x, c.y, c.scale));
        else
            EXPECT_TRUE(senders.empty());
    }
}

TEST_F(NavMan, GazetteerListsGoToTheChosenLineAndNameTheLocation) {
    // "Bad" has a scale of 0, so it is listed and can be picked but leads nowhere.
    gaz.addGazetteer("Hills", {"Ben=250000.5,770000,25000", "Bad=1,2,0", "Pen=260000,200000,5000"});
    projectGaz.add("Home=100000,200000,2500");
    struct Case {
        int32_t code;
        const char* pick;
        bool moves;
        double x, y, scale;
    };
    // Code 100 opens the first system gazetteer and 99 the project's own list. Only one system
    // gazetteer is added, so 101 is already past the end.
    const Case cases[] = {
        {100, "Ben", true, 250000.5, 770000, 25000},
        {100, "Bad", false, 0, 0, 0},
        {99, "Home", true, 100000, 200000, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        senders.clear();
        onDialog([this, &c](TgazDlg& d) {
            EXPECT_EQ(d.option, 6);
            const int32_t row = rowOf(*d.listBox, c.pick);
            ASSERT_GE(row, 0);
            // Clicking the row is the whole choice; OK is not pressed in this list.
            clickRow(*d.listBox, row);
        });
        nm.doCommand(c.code, "");
        if (!c.moves) {
            EXPECT_TRUE(senders.empty());
            continue;
        }
        EXPECT_TRUE(movedTo(c.x, c.y, c.scale));
        EXPECT_EQ(nm.pendingGazLoc, c.pick);
        EXPECT_EQ(nm.NamedLocation(c.x, c.y, c.scale), c.pick);
    }
    // Past the system gazetteers: nothing.
    senders.clear();
    nm.doCommand(101, "");
    EXPECT_TRUE(senders.empty());

    // The location shown now is named; a pan leaves it nameless; the current view is kept.
    nm.currentx = 250000.5;
    nm.currenty = 770000;
    nm.currentscale = 25000;
    nm.doNamedLocation(&nm);
    EXPECT_EQ(nm.key, "Ben");
    // Only Y differs, by one metre, and that is enough to lose the name.
    EXPECT_EQ(nm.NamedLocation(250000.5, 770001, 25000), "");
    EXPECT_EQ(nm.currenty, 770000);
    // The project's list is asked first.
    projectGaz.add("Also Ben=250000.5,770000,25000");
    // Both lists now hold this exact place, "Ben" in the system gazetteer and "Also Ben" in the
    // project, so the answer shows which was asked first.
    EXPECT_EQ(nm.NamedLocation(250000.5, 770000, 25000), "Also Ben");
}

// Adds things to find: live points with two captions that differ only in case, and one road in a
// layer. The "kind" column is spelt differently in the two collections.
class NavSearch : public NavMan {
protected:
    void SetUp() override {
        NavMan::SetUp();
        live.getColumns().findOrAdd("kind", 1);
        point(live, "Oak", 1000, 1000, {"tree"});
        point(live, "oak", 3000, 2000, {"tree"});
        point(live, "Ash", 5000, 5000, {"tree"});
        // The layer's file takes the collection over empty.
        addLayer(layers, "roads", roads);
        // Columns and the point are added after addLayer, since anything put in earlier would be
        // lost when the collection is emptied.
        roads.getColumns().findOrAdd("ref", 1);
        roads.getColumns().findOrAdd("Kind", 1);
        point(roads, "A1", 8000, 8000, {"a1", "road"});
    }
    // Searches by caption and picks the row with that key, ticking the options first.
    void pickByCaption(const std::string& key, bool select, bool marker) {
        // The arguments are captured by value, because the handler runs during a later doCommand,
        // after pickByCaption has returned.
        onDialog([this, key, select, marker](TgazDlg& d) {
            chooseFields(d, {"default caption"});
            if (select)
                click(*d.selBox);
            if (marker)
                click(*d.markerBox);
            // The row is picked in a later step, after the field choice has had time to fill the
            // result list.
            hb->script(
                [this, key] {
                    TgazDlg& dd = *shown<TgazDlg>();
                    const int32_t row = rowOf(*dd.listBox2, key);
                    ASSERT_GE(row, 0) << key;
                    clickRow(*dd.listBox2, row);
                },
                60);
        });
    }
    TgobArray roads;
};

TEST_F(NavSearch, ALiveLayerSearchGoesToTheBoxOfTheRowAndKeepsItsRecord) {
    pickByCaption("Oak", true, true);
    nm.doCommand(4, "");
    EXPECT_EQ(nm.layerIndex, -1);
    // "Oak" and "oak" share one row, so the target is the middle of their box: X (1000 + 3000) / 2
    // = 2000 and Y (1000 + 2000) / 2 = 1500. The scale stays at 10000.
    EXPECT_TRUE(movedTo(2000, 1500, 10000));
    ASSERT_NE(nm.pendingObjects, nullptr);
    // Positions in the live array; "Ash" at 2 is left out.
    EXPECT_EQ(nm.pendingObjects->indices, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(nm.pendingObjects->asSelect);
    EXPECT_TRUE(nm.pendingObjects->asMarkers);
    EXPECT_TRUE(nm.selOnGoTo);
    ASSERT_EQ(nm.results.getcount(), 2);
    EXPECT_EQ(nm.results.getItem(1), live.getItem(1));

    // Without either option there is no record to carry.
    pickByCaption("Ash", false, false);
    nm.doCommand(4, "");
    EXPECT_TRUE(movedTo(5000, 5000, 10000));
    // The record of the first search must be gone, not merely unused.
    EXPECT_EQ(nm.pendingObjects, nullptr);
}

TEST_F(NavSearch, LayerAndAllLayerSearches) {
    pickByCaption("A1", true, false);
    // 200 plus the layer's index searches that layer. With one layer, 201 is past the end.
    nm.doCommand(200, "");
    EXPECT_EQ(nm.layerIndex, 0);
    EXPECT_TRUE(movedTo(8000, 8000, 10000));
    ASSERT_NE(nm.pendingObjects, nullptr);

    // Over all layers the options are read but no record is kept.
    pickByCaption("A1", true, false);
    nm.doCommand(6, "");
    EXPECT_EQ(nm.layerIndex, -3);
    EXPECT_TRUE(movedTo(8000, 8000, 10000));
    // Also shows that the record kept by the layer search just before was dropped.
    EXPECT_EQ(nm.pendingObjects, nullptr);
    EXPECT_TRUE(nm.selOnGoTo);
    ASSERT_EQ(nm.results.getcount(), 1);
    EXPECT_EQ(nm.results.getItem(0), roads.getItem(0));

    // A layer past the list: nothing.
    senders.clear();
    nm.doCommand(201, "");
    EXPECT_TRUE(senders.empty());
}

TEST_F(NavSearch, PickListsChooseTheLayerToSearchOrToZoomTo) {
    // 11: the layer chosen in the pick list is searched; the options are not read.
    hb->script([this] {
        TPopList2* pop = shown<TPopList2>();
        ASSERT_NE(pop, nullptr);
        ASSERT_EQ(pop->lb->count(), 2);
        // Row 0 carries the ID 99 and stands for the live objects; the layers follow, so row 1 is
        // layer 0.
        EXPECT_EQ(pop->lb->getID(0), 99);
        clickRow(*pop->lb, 1);
    });
    pickByCaption("A1", true, true);
    nm.doCommand(11, "");
    EXPECT_EQ(nm.layerIndex, 0);
    EXPECT_TRUE(movedTo(8000, 8000, 10000));
    EXPECT_EQ(nm.pendingObjects, nullptr);
    // Both boxes were ticked in the dialog, yet the flag is false and no record exists, which is
    // how the test tells that the options were not read.
    EXPECT_FALSE(nm.selOnGoTo);

    // 12: the live layer or a layer; dismissed, nothing.
    struct Case {
        int32_t row;
        plat::TObject* sender;
    };
    // Row -1 stands for closing the list without a choice, and a null sender for no event.
    const Case cases[] = {{0, &live}, {1, layers.getLayer(0)}, {-1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        senders.clear();
        hb->script([this, &c] {
            TPopList2* pop = shown<TPopList2>();
            ASSERT_NE(pop, nullptr);
            if (c.row >= 0)
                clickRow(*pop->lb, c.row);
            else
                pop->setModalResult(plat::ui::mrCancel);
        });
        nm.doCommand(12, "");
        if (c.sender)
            EXPECT_EQ(senders, std::vector<plat::TObject*>{c.sender});
        else
            EXPECT_TRUE(senders.empty());
    }
}

TEST_F(NavSearch, ZoomCommandsRaiseWithTheLayerOrTheLiveObjects) {
    nm.doCommand(300, "");
    nm.doCommand(399, "");
    nm.doCommand(301, "");
    nm.doCommand(3, "");
    nm.doCommand(400, "");
    // Five commands raise exactly two events, in this order. Comparing the whole vector also
    // proves that the other three raised none.
    EXPECT_EQ(senders, (std::vector<plat::TObject*>{layers.getLayer(0), &live}));
}

TEST_F(NavSearch, MarkersAreSearchedByCaption) {
    Tmarkers markers;
    nm.markers = &markers;
    (void)markers.add("camp", 4000, 4000);
    (void)markers.add("well", 6000, 2000);
    onDialog([this](TgazDlg& d) {
        EXPECT_EQ(d.option, 8);
        ASSERT_EQ(d.listBox2->count(), 2);
        // No field is chosen first: the list already holds one row for each marker when the dialog
        // opens.
        clickRow(*d.listBox2, rowOf(*d.listBox2, "well"));
    });
    nm.doCommand(7, "");
    EXPECT_EQ(nm.layerIndex, -2);
    EXPECT_TRUE(movedTo(6000, 2000, 10000));
    EXPECT_EQ(nm.pendingObjects, nullptr);
}

TEST_F(NavMan, AThreeWordAddressGoesThereOnlyWhenItResolvesInsideTheGrid) {
    struct Case {
        const char* words;
        int32_t projectionCode;
        bool service;
        bool moves;
    };
    // The French address lies south of 49 N, where the linear grid starts, so its Y is negative:
    // (48.86 - 49) * 100000 = -14000. Code 0 refuses it and code 100 accepts it.
    const Case cases[] = {
        {"index.home.raft", 0, true, true},    {"tour.eiffel.here", 0, true, false},
        {"tour.eiffel.here", 100, true, true}, {"no.such.place", 0, true, false},
        {"index.home.raft", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words) + " " + std::to_string(c.projectionCode));
        senders.clear();
        // Set for every case, or the code 100 of the third would still hold in the fourth.
        projection->setSystem(c.projectionCode, 27700);
        // An empty factory means no service, so even a known address leads nowhere.
        Twhat3words::install(
            c.service ? Twhat3words::Tfactory([] { return std::make_unique<FakeWords>(); })
                      : Twhat3words::Tfactory());
        onDialog([this, &c](TgazDlg& d) {
            EXPECT_EQ(d.option, 9);
            d.xedit->setText(c.words);
            ok(d);
        });
        nm.doCommand(14, "");
        if (!c.moves) {
            EXPECT_TRUE(senders.empty());
            continue;
        }
        double x = 0, y = 0;
        double lon = 0, lat = 0;
        ASSERT_TRUE(FakeWords().getCoords(c.words, lon, lat));
        // The expected place comes from the converter in force for this case, so it follows the
        // projection code and needs no fixed numbers.
        ASSERT_TRUE(projection->fLL->getXY(lon, lat, x, y));
        EXPECT_TRUE(movedTo(x, y, 10000));
        EXPECT_EQ(nm.pendingGazLoc, c.words);
    }
}

} // namespace
} // namespace qv::test::TnavMan_test
