#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "drawman/TtoolPick.h"
#include "editors/TstylePick2.h"
#include "foundation/TQVini.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "view/TtoolOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// A sender that the palette takes for the layers panel.
class TlayerPanel : public plat::TObject {
public:
    QV_CLASS_NAMES(TlayerPanel, "r_layerPanel")
};

// A palette 290 pixels wide on a tool options file in memory, with the project's side played
// by the test: the query layers it offers (top layer first, each with its index), the project's
// query layer and the events the palette raises.
class TtoolPickSelectTest : public ControlsFixture {
public:
    void SetUp() override {
        registerGeometryServices();
        ControlsFixture::SetUp();
        ms = std::make_unique<TmicroStyle>();
        ini = TQVini::createEmpty();
        pick = new TtoolPick(form.get(), ms.get(), ini.get());
        pick->setBounds(0, 0, 290, 300);
        pick->defaultToolSet();
        pick->g = &liveG;
        auto* self = static_cast<TtoolPickSelectTest*>(this);
        pick->onNeedQueryLayers = {self, &TtoolPickSelectTest::needQueryLayers};
        pick->onChangeQueryLayer = {self, &TtoolPickSelectTest::queryChanged};
        pick->onSelectBut = {self, &TtoolPickSelectTest::selectionPanel};
        pick->onSettingChanged = {self, &TtoolPickSelectTest::settingChanged};
        pick->onGetQueryLayer = [this] { return projectQueryLayer; };
        pick->onSetQueryLayer = [this](const std::string& n) { projectQueryLayer = n; };
        pick->onGetDataLink = [this]() -> TdataLinkLite* { return link.get(); };
        app->processMessages();
    }
    void TearDown() override {
        link.reset();
        ms.reset();
        delete lineman;
        lineman = nullptr;
        r_colour::finalization();
        ControlsFixture::TearDown();
    }
    void needQueryLayers(plat::TObject* sender) {
        auto& list = *dynamic_cast<plat::TStringList*>(sender);
        list.clear();
        for (const auto& [name, index] : visibleLayers)
            Tos::addListID(list, name, index);
    }
    void queryChanged(plat::TObject*) { ++queryChanges; }
    void selectionPanel(plat::TObject* sender) {
        ++panelOpenings;
        EXPECT_EQ(sender, pick->selectBut);
    }
    void settingChanged(plat::TObject* sender) { settingSenders.push_back(sender); }
    [[nodiscard]] std::vector<std::string> queryItems() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < pick->queryBox->count(); ++i)
            out.push_back(pick->queryBox->items()[i] + "=" +
                          std::to_string(pick->queryBox->getID(i)));
        return out;
    }
    [[nodiscard]] std::string option(const std::string& key) const {
        return ini->readString("options", key, "(none)");
    }
    // The top of the snap block, which follows the style choice.
    [[nodiscard]] int32_t snapTop() const { return pick->snapToExistingBox->top(); }
    // A click on a row; a check list's row toggles only from its check column.
    void clickRow(TlistBox& list, int32_t row) {
        const TRect r = list.itemRect(row);
        const int32_t x = r.left + (list.fcheckList ? 8 : 30);
        const TPoint p = list.clientToScreen({x, r.top + r.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }

    std::unique_ptr<TmicroStyle> ms;
    std::unique_ptr<TQVini> ini;
    TgobArray liveG;
    std::unique_ptr<TdataLinkLite> link;
    TtoolPick* pick = nullptr;
    // From the top layer down, as the layers give them.
    std::vector<std::pair<std::string, int32_t>> visibleLayers{{"roads", 4}, {"fields", 2}};
    std::string projectQueryLayer;
    int queryChanges = 0;
    int panelOpenings = 0;
    std::vector<plat::TObject*> settingSenders;
    TlayerPanel layerPanel;
};

// The query list: the live layer, then the layers from the lowest up with ids 100 + index. A
// layer as the query layer is announced and opens the selection panel, except when the layers
// panel asked for the rebuild.
TEST_F(TtoolPickSelectTest, QueryListAndTheLayerPanelsRebuild) {
    EXPECT_EQ(pick->getqueryId(), -1) << "no select panel yet: the live layer";
    ini->writestring("options", "query layers", "fields");
    pick->setTool(21);
    EXPECT_EQ(queryItems(), (std::vector<std::string>{"live layer=99", "fields=102", "roads=104"}));
    EXPECT_EQ(pick->queryBox->itemIndex(), 1);
    EXPECT_EQ(pick->getqueryId(), 2);
    EXPECT_EQ(projectQueryLayer, "fields");
    EXPECT_EQ(panelOpenings, 1);
    EXPECT_GE(queryChanges, 2);
    EXPECT_TRUE(pick->queryBox->visible());
    EXPECT_LE(pick->queryBox->top() + pick->queryBox->height(), pick->height() - 80);

    pick->doChanged(&layerPanel);
    EXPECT_EQ(pick->getqueryId(), 2);
    EXPECT_EQ(panelOpenings, 1) << "the layers panel's rebuild opens no selection panel";
    EXPECT_EQ(pick->selectOption, 0);

    // The layer is no longer visible after a redraw: it leaves the list and the live layer is
    // queried.
    visibleLayers = {{"roads", 4}};
    projectQueryLayer.clear();
    pick->doChanged(&layerPanel);
    EXPECT_EQ(queryItems(), (std::vector<std::string>{"live layer=99", "roads=104"}));
    EXPECT_EQ(pick->getqueryId(), -1);
    EXPECT_EQ(option("query layers"), "live layer");
    EXPECT_EQ(projectQueryLayer, "live layer");

    // With the select tool not current, the layers panel changes nothing.
    pick->setTool(1);
    visibleLayers = {};
    const int before = queryChanges;
    pick->doChanged(&layerPanel);
    EXPECT_EQ(queryChanges, before);
}

// "live" is the text a click on the live layer stores; the next rebuild shows "live layer"
// selected and writes that.
TEST_F(TtoolPickSelectTest, LiveAsQueryLayerReadsAsTheLiveLayer) {
    projectQueryLayer = "live";
    pick->setTool(21);
    EXPECT_EQ(pick->queryBox->itemIndex(), 0);
    EXPECT_EQ(option("query layers"), "live layer");
    EXPECT_EQ(panelOpenings, 0);

    clickRow(*pick->queryBox, 2);
    EXPECT_EQ(option("query layers"), "roads");
    EXPECT_EQ(pick->getqueryId(), 4);
    EXPECT_EQ(panelOpenings, 1);
    clickRow(*pick->queryBox, 0);
    EXPECT_EQ(option("query layers"), "live");
    EXPECT_EQ(projectQueryLayer, "live");
    EXPECT_EQ(panelOpenings, 2);
    EXPECT_TRUE(settingSenders.empty()) << "the query list raises no setting change";

    pick->setTool(1);
    pick->setLiveQuery();
    EXPECT_EQ(pick->ftool, 21);
    EXPECT_EQ(pick->queryBox->itemIndex(), 0);
}

// The line range is stored as typed when it reads as a number that is not negative and is
// finite; the select operation re-reads it either way.
TEST_F(TtoolPickSelectTest, LineRangeIsStoredAsTyped) {
    struct Case {
        const char* typed = "";
        const char* stored = "";
    };
    pick->setTool(21);
    EXPECT_EQ(pick->rangeBox->gettext(), "25.00") << "as the criteria page shows it";
    for (const Case& c :
         {Case{"1,000", "1,000"}, Case{"12.5", "12.5"}, Case{"abc", "12.5"}, Case{"-5", "12.5"},
          Case{"inf", "12.5"}, Case{"1e999", "12.5"}, Case{"nan", "12.5"}}) {
        SCOPED_TRACE(c.typed);
        settingSenders.clear();
        pick->rangeBox->settext(c.typed);
        pick->doClick(pick->rangeBox);
        EXPECT_EQ(option("select buffer range"), c.stored);
        ASSERT_EQ(settingSenders.size(), 1u);
        EXPECT_EQ(settingSenders[0], pick);
    }
    pick->rangeBox->settext("1,000");
    pick->doClick(pick->rangeBox);
    EXPECT_EQ(toolReal(*ini, "select buffer range"), 1000);
}

// The picker's list: the three object fields, the live layer's columns by index and the
// linked table's visible columns with 1000 + index; ticked items are stored as quoted tokens.
TEST_F(TtoolPickSelectTest, PickerListAndItsTokens) {
    const std::string folder = home->path() + "linked/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "owners.csv") << "REF,NOTE,SINCE\r\nA,x,1990\r\n";
    r_dataLink::setColumnLayout(
        [](const std::string&, Tcolumns& columns) { columns.getitem(1)->hidden = true; });
    link = std::make_unique<TdataLinkLite>();
    link->setfname(folder + "owners.csv");
    r_dataLink::setColumnLayout(nullptr);
    ASSERT_TRUE(link->hasTable());
    liveG.columns().Add(1, "Owner");
    liveG.columns().Add(1, "Bob \"B\"");

    pick->setTool(19);
    std::vector<std::string> items;
    for (int32_t i = 0; i < pick->pickBox->count(); ++i)
        items.push_back(pick->pickBox->items()[i] + "=" + std::to_string(pick->pickBox->getID(i)));
    EXPECT_EQ(items,
              (std::vector<std::string>{"default caption=-10", "id=-4", "style number=-2",
                                        "Owner=0", "Bob \"B\"=1", "REF=1000", "SINCE=1002"}));

    clickRow(*pick->pickBox, 1);
    clickRow(*pick->pickBox, 3);
    EXPECT_EQ(option("picker"), "\"-4\",\"Owner\"");
    ASSERT_FALSE(settingSenders.empty());
    EXPECT_EQ(settingSenders.back(), pick);
    clickRow(*pick->pickBox, 4);
    EXPECT_EQ(option("picker"), "\"-4\",\"Owner\",\"Bob \"\"B\"\"\"");

    // Built again, the stored tokens tick their items; unknown tokens are ignored.
    ini->writestring("options", "picker", option("picker") + ",\"gone\",\"1002\"");
    pick->setTool(19);
    std::vector<int32_t> ticked;
    for (int32_t i = 0; i < pick->pickBox->count(); ++i)
        if (pick->pickBox->selected(i))
            ticked.push_back(pick->pickBox->getID(i));
    EXPECT_EQ(ticked, (std::vector<int32_t>{-4, 0, 1, 1002}));
}

// A text style chosen in the picker: its id, and autosize with the height in millimetres when
// the style fixes the height; an entry of the styles panel only stores the id of its type.
TEST_F(TtoolPickSelectTest, ChosenStylesAreStoredByType) {
    TmicroLibrary& lib = *ms->microLibrary;
    TmicroLibraryItem& text = *lib.getItem(lib.add(20));
    text.setvalue(7217, 0);
    text.setvalue(7218, 250);
    TstylePick2 picker(form.get());
    pick->stylePick = &picker;
    picker.fObType = 20;
    picker.fselected = &text;
    picker.min = 5;
    picker.searchStr = "lab";
    int tools = 0;
    struct Counter : plat::TObject {
        int* n = nullptr;
        void count(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &tools;
    pick->onTool = {&counter, &Counter::count};
    pick->onStyleChanged = {&counter, &Counter::count};
    pick->doStylePick(&picker);
    EXPECT_EQ(option("text uid"), std::to_string(text.uid));
    EXPECT_EQ(option("text autosize"), "no");
    EXPECT_EQ(toolReal(*ini, "text height"), 2.5);
    EXPECT_EQ(pick->textmin, 5);
    EXPECT_EQ(pick->textName, "lab");
    EXPECT_EQ(tools, 2);

    text.setvalue(7217, 1);
    pick->doStylePick(&picker);
    EXPECT_EQ(option("text autosize"), "yes");
    ini->writestring("options", "text height", "7");
    pick->doStylePick(&picker);
    EXPECT_EQ(option("text height"), "7") << "an automatic height leaves the height alone";

    TmicroLibraryItem& line = *lib.getItem(lib.add(2));
    pick->setStyle(&line);
    EXPECT_EQ(option("line uid"), std::to_string(line.uid));
    EXPECT_EQ(picker.fselected, &text) << "the line tool is not current";
    pick->stylePick = nullptr;
}

// The style choice heads the drawing tools' options: the picker shows the stored style of the
// tool's type, or the type's default entry when no entry has the stored id; a live layer whose
// style comes from its own set-up gets a red notice and a 20 pixel block instead.
TEST_F(TtoolPickSelectTest, StyleChoiceOfTheDrawingTools) {
    TmicroLibrary& lib = *ms->microLibrary;
    TmicroLibraryItem& footpath = *lib.getItem(lib.add(2));
    footpath.name = "Footpath";
    TstyleChoice choice;
    pick->onGetStyleChoice = [&choice]() -> TstyleChoice* { return &choice; };

    ini->writestring("options", "line uid", std::to_string(footpath.uid));
    pick->setTool(7);
    ASSERT_NE(pick->stylePick, nullptr);
    EXPECT_TRUE(pick->stylePick->visible());
    EXPECT_EQ(pick->stylePick->fselected, &footpath);
    EXPECT_EQ(pick->stylePick->fObType, 2);
    EXPECT_EQ(pick->stylePick->top(), pick->y0_ + os->gp(30));
    EXPECT_EQ(snapTop(), pick->stylePick->top() + pick->stylePick->fnatural + os->gp(4));

    ini->writestring("options", "line uid", "12345");
    pick->setTool(7);
    EXPECT_EQ(pick->stylePick->fselected, lib.getItem(1)) << "the set's default line entry";

    for (const int32_t option : {1, 2, 3}) {
        SCOPED_TRACE(option);
        choice.option = option;
        pick->setTool(8);
        EXPECT_FALSE(pick->stylePick->visible());
        EXPECT_EQ(snapTop(), pick->y0_ + os->gp(30) + os->gp(20)) << "a block of 20 pixels";
        app->processMessages();
        // The red notice lies in the caption room above the picker's place.
        const plat::gfx::Bitmap b = shot();
        int32_t red = 0;
        for (int32_t y = pick->y0_; y < pick->stylePick->top(); ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (const TColor c = b.pixel(x, y); (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90)
                    ++red;
        EXPECT_GT(red, 10);
    }

    // The flood tool takes polygon styles with no caption room.
    choice.option = 4;
    pick->setTool(65);
    EXPECT_EQ(pick->stylePick->fObType, 6);
    EXPECT_EQ(pick->stylePick->top(), pick->y0_);
}

} // namespace
} // namespace qv::test
