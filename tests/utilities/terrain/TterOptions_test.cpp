// The terrain utilities' options panel: the controls of each job, the spacing and pixel width
// edits, the field lists of point tables and contour files, and the extents kept in the
// settings.

#include "../pages/PagesFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "storage/EInOutError.h"
#include "terrain/panels/TslopeOptions.h"
#include "utilities/terrain/TextentPanel.h"
#include "utilities/terrain/TterOptions.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv::test {
namespace {

using r_utility::TterOptions;

// Checks the options panel on its own, with no page behind it: the fixture supplies the handlers
// and records which control is passed as sender. setOption() chooses the job and its controls, and
// setFile() then fills the field lists for that job, so the tests call them in that order. Typing
// is imitated by settext() followed by ForceChange(), and delayed reports arrive when settle()
// moves the test clock and pumps the messages. The extents go through the shared settings, which
// the tests also write directly.
class TerOptionsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        opts = new TterOptions(form.get());
        opts->setParent(form.get());
        opts->onChange = {this, &TerOptionsTest::changed};
        opts->onSave = {this, &TerOptionsTest::saved};
        opts->onMessage = [this](const std::string& m) { messages.push_back(m); };
    }
    void settle(uint32_t ms) {
        hb->advance(ms);
        app->processMessages();
    }
    [[nodiscard]] std::string table(const std::string& firstLine) const {
        // The same file is overwritten by each call, so a test has to load one table before it
        // asks for the next. The single data row is fixed; just the heading line varies.
        const std::string f = file("points.csv");
        std::ofstream(f) << firstLine << "\r\n1,2,3\r\n";
        return f;
    }
    void changed(plat::TObject* sender) { changeSenders.push_back(sender); }
    void saved(plat::TObject* sender) { saveSenders.push_back(sender); }
    TterOptions* opts = nullptr;
    std::vector<plat::TObject*> changeSenders;
    std::vector<plat::TObject*> saveSenders;
};

TEST_F(TerOptionsTest, EachCodeShowsItsControlsAndHeight) {
    // The codes run first without GB and then with it on one panel, so the second round also
    // proves that controls made for an earlier code are hidden again. With GB, the extent editor
    // joins the jobs 2, 3, 4, 5, 8 and 22 but not 6.
    struct Case {
        int32_t code;
        bool isGB;
        bool spacing, checks, pixel, save, extent;
        int32_t base; // design pixels before the extent editor and the rendering options
    };
    const Case cases[] = {
        {2, false, true, false, false, true, false, 60},
        {3, false, false, false, false, true, true, 28},
        {4, false, true, true, false, true, false, 104},
        {5, false, false, false, true, false, false, 28},
        {6, false, false, false, false, false, false, 0},
        {8, false, true, false, false, true, false, 90},
        {22, false, false, false, false, false, false, 120},
        {2, true, true, false, false, true, true, 60},
        {3, true, false, false, false, true, true, 28},
        {4, true, true, true, false, true, true, 104},
        {5, true, false, false, true, false, true, 28},
        {6, true, false, false, false, false, false, 0},
        {8, true, true, false, false, true, true, 90},
        {22, true, false, false, false, false, true, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + (c.isGB ? " GB" : ""));
        // isGB is set before setOption(), because visibility and height are compared straight
        // after that call.
        opts->isGB = c.isGB;
        opts->setOption(c.code);
        EXPECT_EQ(opts->spaceEdit->visible(), c.spacing);
        EXPECT_EQ(opts->singleBox->visible(), c.checks);
        EXPECT_EQ(opts->zeroBox->visible(), c.checks);
        EXPECT_EQ(opts->pixelEdit->visible(), c.pixel);
        EXPECT_EQ(opts->saveBut->visible(), c.save);
        EXPECT_EQ(opts->extentPanel->visible(), c.extent);
        const bool slope = c.code == 5 || c.code == 6;
        // The rendering options may not exist until a code needs them. A null pointer is accepted
        // for the other codes, but codes 5 and 6 must have made them.
        if (opts->slopeOpt) {
            EXPECT_EQ(opts->slopeOpt->visible(), slope);
            // The pictures have one "Save as": the rendering options' own.
            if (slope) {
                EXPECT_TRUE(opts->slopeOpt->saveBut->visible());
            }
        } else {
            EXPECT_FALSE(slope);
        }
        for (TcomboBox* box : {opts->yBox, opts->zBox}) {
            if (box) {
                EXPECT_EQ(box->visible(), c.code == 22);
            }
        }
        // Code 8 uses this box alone, for the height field of a contour file, whereas code 22 uses
        // it together with the Y and Z boxes.
        if (opts->xBox) {
            EXPECT_EQ(opts->xBox->visible(), c.code == 22 || c.code == 8);
        }
        // gp() turns design pixels into the screen's. Code 5 with GB, for example, is gp(28) plus
        // the heights of the extent editor and the rendering options; code 6 has a base of 0 and
        // is as high as the rendering options.
        const int32_t expected = os->gp(c.base) + (c.extent ? opts->extentPanel->height() : 0) +
                                 (slope ? opts->slopeOpt->height() : 0);
        EXPECT_EQ(opts->height(), expected);
    }
}

TEST_F(TerOptionsTest, SpacingChangesOnlyForAPositiveNumberOneSecondAfterTyping) {
    opts->setOption(2);
    for (const char* typed : {"0", "abc", "-5"}) {
        SCOPED_TRACE(typed);
        opts->spaceEdit->settext(typed);
        opts->spaceEdit->ForceChange();
        // 1500 ms is well past the one-second delay, so an empty list means that the value was
        // refused and not that the report is still waiting.
        settle(1500);
        EXPECT_TRUE(changeSenders.empty());
        EXPECT_DOUBLE_EQ(opts->spacing, 50);
    }
    // Two keystrokes 500 ms apart: one change, a second after the last.
    opts->spaceEdit->settext("2");
    opts->spaceEdit->ForceChange();
    settle(500);
    opts->spaceEdit->settext("25");
    opts->spaceEdit->ForceChange();
    // This is 1400 ms after the first keystroke but 900 ms after the second, so silence here shows
    // that the second one restarted the delay. The next 200 ms bring it to 1100 ms and the report
    // comes.
    settle(900);
    EXPECT_TRUE(changeSenders.empty());
    settle(200);
    ASSERT_EQ(changeSenders.size(), 1U);
    EXPECT_EQ(changeSenders[0], opts->spaceEdit);
    EXPECT_DOUBLE_EQ(opts->spacing, 25);
    // The delay runs once and does not repeat: three more seconds add no second report.
    settle(3000);
    EXPECT_EQ(changeSenders.size(), 1U);
}

TEST_F(TerOptionsTest, PixelWidthTooLargeForTheRendererIsRefused) {
    opts->setOption(5);
    opts->pixelEdit->settext("2000");
    opts->pixelEdit->ForceChange();
    // Unlike the spacing, a pixel width is taken at once, without moving the clock, and the sender
    // is the panel and not the edit.
    EXPECT_EQ(opts->pixelwidth, 2000);
    ASSERT_EQ(changeSenders.size(), 1U);
    EXPECT_EQ(changeSenders[0], opts);
    // The three refusals differ: the huge number also sends a message, which is the one found
    // below, while zero and plain text leave just the note on the panel. None of them changes the
    // width or reports a change.
    for (const char* typed : {"1000000000", "0", "wide"}) {
        SCOPED_TRACE(typed);
        opts->pixelEdit->settext(typed);
        opts->pixelEdit->ForceChange();
        EXPECT_EQ(opts->pixelwidth, 2000);
        EXPECT_EQ(changeSenders.size(), 1U);
    }
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("1000000000"), std::string::npos);
    // Each refusal says so on the panel, in dark red beside the edit, until a width is taken.
    const auto refusedInk = [&] {
        app->processMessages();
        const plat::gfx::Bitmap bm =
            shotPart(TRect{0, opts->pixelEdit->top(), opts->pixelEdit->left(),
                           opts->pixelEdit->top() + opts->pixelEdit->height()});
        // Antialiased dark red text: pixels far redder than they are green or blue.
        int32_t n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x) {
                // TColor keeps red in the lowest byte, then green, then blue.
                const TColor c = bm.pixel(x, y);
                const int r = c & 0xFF;
                const int g = (c >> 8) & 0xFF;
                const int b = (c >> 16) & 0xFF;
                // A pixel of 128, 0, 0 counts, since red leads by 128; a grey one has equal
                // channels and does not. The margin of 40 also takes in the paler edges of the
                // letters.
                n += r - g > 40 && r - b > 40 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(opts->pixelNote(), "not a pixel width");
    EXPECT_GT(refusedInk(), 0);
    opts->pixelEdit->settext("1500");
    opts->pixelEdit->ForceChange();
    EXPECT_EQ(opts->pixelwidth, 1500);
    EXPECT_EQ(opts->pixelNote(), "");
    EXPECT_EQ(refusedInk(), 0);
    // A long thin extent lets a wider picture through than a square one.
    std::string why;
    EXPECT_FALSE(opts->widthFits(10000, why));
    // The limit therefore depends on the picture's shape as well as its width: 10000 is refused at
    // the starting aspect and accepted at 0.01.
    opts->aspect = 0.01;
    EXPECT_TRUE(opts->widthFits(10000, why));
}

TEST_F(TerOptionsTest, CheckBoxesReportThroughTheSpacingEdit) {
    opts->setOption(4);
    opts->doClick(opts->singleBox);
    opts->doClick(opts->zeroBox);
    // Both boxes name the spacing edit as sender, so the owner sees one kind of change for the
    // spacing and the two boxes. The reports come without the delay that typing has.
    EXPECT_EQ(changeSenders, (std::vector<plat::TObject*>{opts->spaceEdit, opts->spaceEdit}));
}

TEST_F(TerOptionsTest, PointTableFieldsSelectXYZIgnoringCase) {
    struct Case {
        const char* name;
        const char* line;
        int32_t x, y, z;
        int32_t count;
    };
    // A field that is not found falls back to index 0, so E, N, H gives 0, 0, 0. In the last row
    // the quotes and blanks are stripped before comparing, which puts X at 2, Y at 1 and Z at 0.
    const Case cases[] = {
        {"no X, Y or Z", "E,N,H", 0, 0, 0, 3},
        {"lower case", "id,x,y,z", 1, 2, 3, 4},
        {"quoted and padded", "\"Z\",\"Y\",  x ", 2, 1, 0, 3},
    };
    opts->setOption(22);
    ASSERT_NE(opts->importBut, nullptr);
    EXPECT_TRUE(opts->importBut->visible());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opts->setFile(table(c.line));
        EXPECT_EQ(opts->xBox->count(), c.count);
        EXPECT_EQ(opts->xBox->getIndex(), c.x);
        EXPECT_EQ(opts->yBox->getIndex(), c.y);
        EXPECT_EQ(opts->zBox->getIndex(), c.z);
    }
    // The list shows the heading without its quotes but in its own case; the case is ignored just
    // for matching.
    EXPECT_EQ(opts->zBox->items()[0], "Z");
    EXPECT_THROW(opts->setFile(file("missing.csv")), EInOutError);

    opts->doClick(opts->importBut);
    opts->doClick(opts->saveBut);
    // The import button names itself as sender, while the save button names the panel, so the
    // owner can tell the two steps apart.
    EXPECT_EQ(saveSenders, (std::vector<plat::TObject*>{opts->importBut, opts}));
}

TEST_F(TerOptionsTest, ContourFileHeightFieldsFollowTheDefaults) {
    TgobArray g;
    g.addColumn("height", "", 2, 2);
    g.addColumn("name", "", 1);
    g.add(obLine, Txyvalues{{0, 0}, {10, 10}});
    const std::string dra = file("contours.dra");
    ASSERT_TRUE(r_Dra::SaveDraFile(g, dra));
    opts->setOption(8);
    opts->setFile(dra);
    // The two fixed choices have negative ids, and the file's columns follow with their column
    // numbers as ids. A column's place in the list is thus its id plus 2, and the first fixed
    // choice is the one selected.
    ASSERT_EQ(opts->xBox->count(), 4);
    EXPECT_EQ(opts->xBox->getID(0), -10);
    EXPECT_EQ(opts->xBox->getID(1), -4);
    EXPECT_EQ(opts->xBox->items()[2], "height");
    EXPECT_EQ(opts->xBox->getID(2), 0);
    EXPECT_EQ(opts->xBox->getID(3), 1);
    EXPECT_EQ(opts->xBox->getIndex(), 0);
}

TEST_F(TerOptionsTest, GbFocusIsWrittenAsWholeMetresAndReadBack) {
    TQVini& ini = r_base::settings();
    EXPECT_FALSE(opts->loadGB());
    // The halves show the rounding to even: 1000.5 becomes 1000 but 3001.5 becomes 3002. The other
    // two go to the nearest metre, 2000 and 4001.
    opts->extentPanel->setExtent(1000.5, 2000.4, 3001.5, 4000.6);
    opts->saveGB();
    EXPECT_EQ(ini.readString("preferences", "GB focus", ""), "1000,2000,3002,4001");
    // Clearing the extent first makes sure that the values checked next came from the settings.
    opts->extentPanel->setExtent(0, 0, 0, 0);
    ASSERT_TRUE(opts->loadGB());
    EXPECT_DOUBLE_EQ(opts->extentPanel->x1(), 1000);
    EXPECT_DOUBLE_EQ(opts->extentPanel->y1(), 2000);
    EXPECT_DOUBLE_EQ(opts->extentPanel->x2(), 3002);
    EXPECT_DOUBLE_EQ(opts->extentPanel->y2(), 4001);

    struct Case {
        const char* value;
        double left, bottom, right, top;
    };
    // The four numbers are read independently. Text, an infinity, a NaN, an overflow such as 1e400
    // or a missing number becomes 0, its neighbours keep their values, and loadGB() still returns
    // true.
    const Case cases[] = {
        {"10,oops,30,40", 10, 0, 30, 40},
        {"10,20,inf,nan", 10, 20, 0, 0},
        {"1e400,20", 0, 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ini.writestring("preferences", "GB focus", c.value);
        ASSERT_TRUE(opts->loadGB());
        EXPECT_DOUBLE_EQ(opts->extentPanel->x1(), c.left);
        EXPECT_DOUBLE_EQ(opts->extentPanel->y1(), c.bottom);
        EXPECT_DOUBLE_EQ(opts->extentPanel->x2(), c.right);
        EXPECT_DOUBLE_EQ(opts->extentPanel->y2(), c.top);
    }
}

TEST_F(TerOptionsTest, SrtmExtractStartsFromTheLastExtentOrTheDefaults) {
    opts->setOption(7);
    EXPECT_NE(opts->po, nullptr);
    EXPECT_TRUE(opts->extentPanel->visible());
    EXPECT_DOUBLE_EQ(opts->extentPanel->x1(), 100000);
    EXPECT_DOUBLE_EQ(opts->extentPanel->y1(), 100000);
    EXPECT_DOUBLE_EQ(opts->extentPanel->x2(), 105000);
    EXPECT_DOUBLE_EQ(opts->extentPanel->y2(), 105000);

    TQVini& ini = r_base::settings();
    ini.writestring("srtm", "x1", "200000.5");
    ini.writestring("srtm", "y1", "inf");
    ini.writestring("srtm", "x2", "210000");
    ini.writestring("srtm", "y2", "-nan");
    // Choosing the same code again reads the settings again. Infinity and NaN are replaced one by
    // one by that side's default, so y1 returns to 100000 while x1 keeps its stored 200000.5.
    opts->setOption(7);
    EXPECT_DOUBLE_EQ(opts->extentPanel->x1(), 200000.5);
    EXPECT_DOUBLE_EQ(opts->extentPanel->y1(), 100000);
    EXPECT_DOUBLE_EQ(opts->extentPanel->x2(), 210000);
    EXPECT_DOUBLE_EQ(opts->extentPanel->y2(), 105000);

    // For this job setFile() is given a folder and not a file. Changing to another code then drops
    // po.
    opts->setFile(home->path());
    ASSERT_NE(opts->srtm, nullptr);
    opts->setOption(3);
    EXPECT_EQ(opts->po, nullptr);
}

} // namespace
} // namespace qv::test
