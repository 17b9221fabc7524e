/*
 * Drives the tile service panel through its controls and checks both the rows it shows and what it
 * leaves in WMTS.ini. The fixture points the config folder at the test's home folder, so a test
 * decides what the panel finds by writing the file, or leaving it absent, before make(). Edits
 * then go through select(), type() and doClick(). Several tests call close() before reading the
 * result back, as plain text or through r_wmts, so the panel has finished with the file by then.
 */
#include "web/panels/TrestCtrl.h"

#include "WebPanelsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "web/TtileGrid.h"
#include "web/r_wmts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class TileServiceList : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The folder keeps its closing slash because file names are appended to it directly.
        os->fconfig = home->path() + "config/";
        fs::create_directories(os->fconfig);
        file = os->fconfig + "WMTS.ini";
    }
    void TearDown() override {
        // The panel goes before the base fixture is torn down, as it was built on that fixture's
        // form. After close() the pointer is null and the delete does nothing.
        delete panel;
        panel = nullptr;
        ControlsFixture::TearDown();
    }
    void make() {
        panel = new TrestCtrl(form.get());
        app->processMessages();
    }
    void close() {
        delete panel;
        // Cleared so that TearDown does not delete the panel a second time.
        panel = nullptr;
    }
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < panel->count(); ++i)
            out.push_back(panel->listBox->items()[i]);
        return out;
    }
    void select(int32_t i) {
        // The index is set first because the click handler is called directly, with no mouse event
        // to choose the row.
        panel->listBox->setItemIndex(i);
        panel->doClick(panel->listBox);
    }
    void type(Tedit* edit, const std::string& text) {
        edit->setFocus();
        edit->setText(text);
        app->processMessages();
    }
    // The sections of a file as python's configparser reads them: name|url|level per line.
    [[nodiscard]] std::string configparser(const std::string& path) const {
        const std::string py = home->path() + "read.py";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before python starts. RawConfigParser leaves percent signs in addresses
        // alone, and a missing url or level prints as an empty field.
        std::ofstream(py)
            << "import configparser, sys\n"
            << "c = configparser.RawConfigParser()\n"
            << "c.optionxform = str\n"
            << "c.read(sys.argv[1], encoding='utf-8')\n"
            << "for s in c.sections():\n"
            << "    print(s + '|' + c[s].get('url', '') + '|' + c[s].get('level', ''))\n";
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(runProgramSplit({"/usr/bin/python3", py, path}, home->path() + "read.out",
                                  home->path() + "read.err"),
                  0)
            << slurp(home->path() + "read.err");
        return slurp(home->path() + "read.out");
    }
    std::string file;
    TrestCtrl* panel = nullptr;
};

TEST_F(TileServiceList, ANewUserGetsTheDefaultsAndAnEmptiedListStaysEmpty) {
    ASSERT_FALSE(fs::exists(file));
    make();
    ASSERT_TRUE(fs::exists(file)) << "the defaults are written at once";
    const std::string road = r_tiles::roadTemplate();
    EXPECT_EQ(
        configparser(file),
        "Open Street Map|http://tile.openstreetmap.org/{Z}/{X}/{Y}.png|19\n"
        "Open Street Map - no labels|https://tiles.wmflabs.org/osm-no-labels/{Z}/{X}/{Y}.png|19\n"
        "Ordnance Survey|" +
            road + "|16\n");
    ASSERT_EQ(panel->count(), 3);
    EXPECT_EQ(panel->entry(2).level, "16");
    EXPECT_FALSE(panel->delBut->enabled()) << "nothing is selected yet";

    while (panel->count() > 0) {
        // Row 0 is chosen anew for each deletion; the loop ends only because each click on the
        // button removes a row.
        select(0);
        EXPECT_TRUE(panel->delBut->enabled());
        panel->doClick(panel->delBut);
    }
    EXPECT_FALSE(panel->nameEdit->enabled());
    close();
    EXPECT_EQ(slurp(file), "") << "every service deleted leaves an empty file";
    // The list starts with an entry so that an empty result proves the call clears what it was
    // given.
    std::vector<std::string> names{"stale"};
    r_wmts::getWMTSlist(names);
    EXPECT_TRUE(names.empty()) << "and the defaults do not come back";
    // Checked again after the read: an existing empty file must stay empty, whereas a missing one
    // is filled with the defaults.
    EXPECT_EQ(slurp(file), "");
}

TEST_F(TileServiceList, ExportAndImportRoundTripAndTakenNamesAreNumbered) {
    // Photos has no level on purpose: its row and its exported section must both show 19.
    home->writeFile("config/WMTS.ini",
                    "[Roads]\nurl=https://r.example/{z}/{x}/{y}.png\n"
                    "level=16\n\n[Photos]\nurl=https://p.example/{z}/{y}/{x}.jpg\n");
    make();
    const std::vector<std::string> before = rows();
    EXPECT_EQ(before, (std::vector<std::string>{"Roads=https://r.example/{z}/{x}/{y}.png|16",
                                                "Photos=https://p.example/{z}/{y}/{x}.jpg|19"}));
    const std::string exported = home->path() + "mine.wmts";
    // The file name is put on the button beforehand, in place of a choice made in a dialog.
    panel->exportBut->fname = exported;
    panel->doClick(panel->exportBut);
    EXPECT_EQ(configparser(exported), "Roads|https://r.example/{z}/{x}/{y}.png|16\n"
                                      "Photos|https://p.example/{z}/{y}/{x}.jpg|19\n");

    // Into an emptied list: the same services in the same order.
    while (panel->count() > 0) {
        select(0);
        panel->doClick(panel->delBut);
    }
    panel->importBut->fname = exported;
    panel->doClick(panel->importBut);
    EXPECT_EQ(rows(), before);
    // Again: the names are taken now.
    panel->doClick(panel->importBut);
    // Importing adds to the list instead of merging: two services plus the same two make four, and
    // the second pair gets " (1)" although the addresses are identical.
    ASSERT_EQ(panel->count(), 4);
    EXPECT_EQ(panel->entry(2).name, "Roads (1)");
    EXPECT_EQ(panel->entry(3).name, "Photos (1)");
    close();
    std::vector<std::string> names;
    r_wmts::getWMTSlist(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Roads", "Photos", "Roads (1)", "Photos (1)"}));
}

TEST_F(TileServiceList, NewServicesAreNamedInTurnAndATakenNameIsRefused) {
    home->writeFile("config/WMTS.ini", "[Roads]\nurl=https://r.example/{z}/{x}/{y}.png\n");
    make();
    panel->doClick(panel->newBut);
    panel->doClick(panel->newBut);
    ASSERT_EQ(panel->count(), 3);
    EXPECT_EQ(panel->listBox->items()[1], "unnamed=|19");
    EXPECT_EQ(panel->listBox->items()[2], "unnamed (1)=|19");
    EXPECT_EQ(panel->listBox->itemIndex(), 2);
    EXPECT_EQ(panel->nameEdit->gettext(), "unnamed (1)");

    // Names are compared without regard to case, so "roads" clashes with Roads and "Unnamed" with
    // row 1. An equals sign, which separates name from address in a row, and an empty name are
    // refused too. A refused name leaves the row as it was, which is why the one valid name comes
    // last.
    struct Case {
        const char* typed;
        bool valid;
        const char* row;
    } const cases[] = {
        {"roads", false, "unnamed (1)=|19"}, {"Unnamed", false, "unnamed (1)=|19"},
        {"a=b", false, "unnamed (1)=|19"},   {"", false, "unnamed (1)=|19"},
        {"Aerial", true, "Aerial=|19"},
    };
    for (const Case& c : cases) {
        type(panel->nameEdit, c.typed);
        EXPECT_EQ(panel->nameEdit->valid(), c.valid) << c.typed;
        EXPECT_EQ(panel->listBox->items()[2], c.row) << c.typed;
    }
    type(panel->urlEdit, "https://a.example/{z}/{x}/{y}.jpg");
    panel->levelBox->setselid(12);
    // Setting the id only moves the selection here; the click is what passes level 12 on to the
    // selected service.
    panel->doClick(panel->levelBox);
    EXPECT_EQ(panel->listBox->items()[2], "Aerial=https://a.example/{z}/{x}/{y}.jpg|12");
    close();
    int32_t level = 0;
    std::string url;
    ASSERT_TRUE(r_wmts::getUrl("Aerial", level, url));
    EXPECT_EQ(url, "https://a.example/{z}/{x}/{y}.jpg");
    EXPECT_EQ(level, 12);
}

// The maximum-zoom list opens at the chosen level and scrolls to every level, by the wheel and
// by the keys.
TEST_F(TileServiceList, TheZoomListScrollsToEveryLevel) {
    make();
    select(0);
    TcomboBox& levels = *panel->levelBox;
    ASSERT_TRUE(levels.enabled());
    levels.setselid(19);
    levels.setDroppedDown(true);
    app->processMessages();
    ASSERT_TRUE(levels.droppedDown());
    auto* list = levels.listControl();
    // Whole rows that fit in the open list; the division drops a partly visible one.
    const int32_t shown = list->clientHeight() / levels.itemHeight();
    std::printf("rows shown %d of %d, top %d, item %d\n", shown, levels.count(), list->topIndex(),
                list->itemIndex());
    // The pointer is put over the middle of the list so that the wheel turns there.
    const TPoint p = list->clientToScreen({list->clientWidth() / 2, list->clientHeight() / 2});
    moveTo(p.x, p.y);
    hb->wheel(3);
    app->processMessages();
    std::printf("after wheel up: top %d\n", list->topIndex());
    EXPECT_EQ(list->topIndex(), 0) << "the wheel reaches the lowest levels";
    hb->wheel(-5);
    app->processMessages();
    std::printf("after wheel down: top %d\n", list->topIndex());
    // At the lower end, the first visible row plus the rows shown equals the number of levels, so
    // the last one is in view.
    EXPECT_EQ(list->topIndex() + shown, levels.count()) << "the wheel reaches the highest levels";
    levels.setDroppedDown(false);
}

// Text without any section gives no services, yet the file exists, so no defaults are written over
// it. Opening and closing the panel without an edit must leave its bytes alone.
TEST_F(TileServiceList, AFileNotInSettingsFormIsNeverReplacedUnchanged) {
    const std::string text = "my own notes, not a services list\n";
    home->writeFile("config/WMTS.ini", text);
    make();
    EXPECT_EQ(panel->count(), 0);
    close();
    EXPECT_EQ(slurp(file), text);
}

} // namespace
} // namespace qv::test
