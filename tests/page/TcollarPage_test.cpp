// The "Collar" page: which controls each collar type enables, the inner box and ground extent it
// reports, the bounding box saved as a drawing or a text file, and the compass words.

#include "TemplatePanelFixture.h"

#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TreadDra2.h"
#include "page/panels/TcollarPage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv::test::TcollarPage_test {
namespace {

// Checks the collar page against a map box whose frame and scale are known, so that sizes and
// ground extents can be worked out by hand. Every test opens the page through the side panel,
// which also routes its changes, messages and completions into the fixture's records. The bounds
// test answers the popup menu and the file picker itself, then reads back the file written. Map
// data a test needs is set before the page is opened.
class TcollarPageTest : public TemplatePanelFixture {
protected:
    TcollarPage& open() {
        select(map);
        sp->doClick(sp->collarT);
        app->processMessages();
        auto* p = dynamic_cast<TcollarPage*>(sp->pageOf(TtemplatePanel::tabCollar));
        EXPECT_NE(p, nullptr);
        p->onChange = {this, &TcollarPageTest::countChange};
        p->onMessage = [this](const std::string& t) { messages.push_back(t); };
        p->onDone = [this] { ++dones; };
        return *p;
    }
    void countChange(plat::TObject*) { ++changes; }
    // A 100 x 80 mm box with a full frame (collar 10, frame 2) at 1:25 000 around (400000, 300000).
    void fullFrame() {
        // Written straight into the box and its map data. Frame and collar take 12 mm from each
        // side, which leaves 100 - 24 = 76 mm by 80 - 24 = 56 mm inside.
        map->fwidth = 100;
        map->fheight = 80;
        Tmapdata& md = *map->mapData;
        md.collarType = 4;
        md.collarwidth = 10;
        md.framewidth = 2;
        md.scale = 25000;
        md.centrex = 400000;
        md.centrey = 300000;
    }
    // Opened in binary mode so that the "\r\n" line ends are compared as written. A file that
    // cannot be opened gives an empty string.
    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int changes = 0;
};

TEST_F(TcollarPageTest, TheCollarTypeEnablesItsControls) {
    TcollarPage& p = open();
    // Each type keeps what the one below it enables: the border from type 1, the frame from 2, the
    // collar with its opacity and colour from 4, and the compass words only at 5.
    const struct {
        int32_t type;
        bool border, frame, collar, words;
    } cases[] = {{0, false, false, false, false}, {1, true, false, false, false},
                 {2, true, true, false, false},   {3, true, true, false, false},
                 {4, true, true, true, false},    {5, true, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        p.typeBox->setselid(c.type);
        p.doClick(p.typeBox);
        EXPECT_EQ(map->mapData->collarType, c.type);
        EXPECT_EQ(p.lineBox->fenable, c.border);
        EXPECT_EQ(p.framebox->fenable, c.frame);
        EXPECT_EQ(p.collarbox->fenable, c.collar);
        EXPECT_EQ(p.opacityBox->fenable, c.collar);
        EXPECT_EQ(p.colourBut->enabled(), c.collar);
        for (Tedit* e : {p.Nedit, p.Eedit, p.Sedit, p.Wedit})
            EXPECT_EQ(e->enabled(), c.words);
    }
    // One change for each of the six rows, the first included, although a fresh map box already
    // has type 0.
    EXPECT_EQ(changes, 6);
    // The frame slider is enabled here because the loop ended on type 5.
    p.framebox->setPos(4.5);
    p.doClick(p.framebox);
    EXPECT_DOUBLE_EQ(map->mapData->framewidth, 4.5);
}

TEST_F(TcollarPageTest, InnerBoxAndGroundSizeInTheUsersFormat) {
    fullFrame();
    TcollarPage& p = open();
    const std::string keptDecimal = os->decimalseparator;
    const std::string keptThousand = os->thousandseparator;
    // The inner 76 x 56 mm at 1:25 000 is 76 x 25 = 1900 m by 56 x 25 = 1400 m. The thousands
    // separator is set but must not appear in 1900.
    const struct {
        const char* decimal;
        const char* thousand;
        const char* inner;
        const char* ground;
    } cases[] = {
        {".", ",", "inner box: 76.00mm x 56.00mm", "at current scale: 1900.00m x 1400.00m"},
        {",", ".", "inner box: 76,00mm x 56,00mm", "at current scale: 1900,00m x 1400,00m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimal);
        os->decimalseparator = c.decimal;
        os->thousandseparator = c.thousand;
        os->UKformatDecimals = false;
        const std::vector<std::string> lines = p.infoLines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], c.inner);
        EXPECT_EQ(lines[1], c.ground);
        // Half the ground size either side of the centre: 400000 - 950 = 399050 and 300000 + 700 =
        // 300700. rfind from position 0 makes this a test of the line's start, so the decimals,
        // which depend on the separator, are left out.
        EXPECT_EQ(lines[2].rfind("min X = 399050", 0), 0u) << lines[2];
        EXPECT_EQ(lines[5].rfind("max Y = 300700", 0), 0u) << lines[5];
    }
    os->decimalseparator = keptDecimal;
    os->thousandseparator = keptThousand;
}

TEST_F(TcollarPageTest, TheBoundingBoxIsSavedAsADrawingOrText) {
    fullFrame();
    // A quarter of a metre off the round value shows whether the files keep the fraction.
    map->mapData->centrex = 400000.25;
    TcollarPage& p = open();
    const std::string dra = home->path() + "bounds.dra";
    const std::string txt = home->path() + "bounds.txt";
    // The callbacks below capture menuId and picked by reference, so changing them here steers the
    // next click on the button.
    int32_t menuId = TcollarPage::idDrawing;
    std::string picked = dra;
    std::vector<int32_t> types;
    p.onPopUp = [&](TmenuItem3& root) {
        EXPECT_EQ(root.getcount(), 2);
        return menuId;
    };
    p.onPickFile = [&](int32_t type) {
        types.push_back(type);
        return picked;
    };
    p.doClick(p.boundsBut);
    EXPECT_EQ(dones, 1);
    {
        // The reader lives in a block of its own and is gone before the button is used again.
        TreadDra2 r;
        ASSERT_TRUE(r.Open(dra));
        ASSERT_EQ(r.getcnt(), 1);
        const Tgob* o = r.getOb(0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->obType(), obPolygon);
        ASSERT_EQ(o->xy.size(), 1u);
        // A closed ring: lower left, upper left, upper right, lower right and the first corner
        // again, so five points for four corners.
        const Txyvalues expected{{399050.25, 299300},
                                 {399050.25, 300700},
                                 {400950.25, 300700},
                                 {400950.25, 299300},
                                 {399050.25, 299300}};
        ASSERT_EQ(o->xy[0].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(o->xy[0][i].x, expected[i].x, 0.01) << i;
            EXPECT_NEAR(o->xy[0][i].y, expected[i].y, 0.01) << i;
        }
    }
    menuId = TcollarPage::idText;
    picked = txt;
    p.doClick(p.boundsBut);
    EXPECT_EQ(slurp(txt), "minX = 399050.250\r\nminY = 299300.000\r\nmaxX = 400950.250\r\n"
                          "maxY = 300700.000\r\n");
    // The picker was asked once for each save, with a file type that follows the menu choice. This
    // is checked before the cancelled attempts, which could add to the list.
    EXPECT_EQ(types, (std::vector<int32_t>{1, 20}));
    EXPECT_EQ(dones, 2);

    // A cancelled dialog or menu writes nothing and shows no badge.
    const std::string other = home->path() + "other.txt";
    // An empty name is how the picker reports a cancelled dialog.
    picked.clear();
    p.doClick(p.boundsBut);
    menuId = 0;
    // A usable name is offered again, so only the menu's answer of 0 can keep the file from being
    // written.
    picked = other;
    p.doClick(p.boundsBut);
    EXPECT_FALSE(os->FileExists(other));
    EXPECT_EQ(dones, 2);
    // A file that cannot be written is told, without the badge.
    menuId = TcollarPage::idText;
    picked = home->path() + "no/such/folder/b.txt";
    p.doClick(p.boundsBut);
    EXPECT_EQ(dones, 2);
    // Messages are not cleared in this test, so a count of one also shows that the saves and
    // cancellations before it said nothing.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TcollarPageTest, TheWordForNorthIsASettingChangedAtOnce) {
    TcollarPage& p = open();
    EXPECT_EQ(p.Nedit->gettext(), "North");
    p.Nedit->settext("Nord");
    // The clock is not moved on after this, so the word must be stored without waiting for a pause
    // in typing.
    p.Nedit->ForceChange();
    app->processMessages();
    // The word is checked twice: as the program looks it up, and as the entry kept under "words".
    EXPECT_EQ(r_base::settings().wd("North"), "Nord");
    EXPECT_EQ(r_base::settings().readString("words", "North", ""), "Nord");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(map->mapData->collarType, 0) << "not part of the box";
}

} // namespace
} // namespace qv::test::TcollarPage_test
