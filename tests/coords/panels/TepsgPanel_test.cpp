/*
 * Drives the EPSG code chooser, its pop-up form and the lite projection chooser with simulated
 * clicks and list picks, and checks the code each ends up with. A test sets the recent codes
 * before it builds a panel, because the list is made from them and the table's rows. A user's
 * choice raises onChange, counted by a Tcounter, and is noted in recent.added, while setCode does
 * neither. Dialogs are answered by a script queued before the call or click that opens them.
 */
#include "coords/panels/TepsgPanel.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TvalueEdit.h"
#include "coords/TlatLong2.h"
#include "coords/panels/PanelsFixture.h"
#include "coords/panels/TepsgPopup.h"
#include "coords/panels/TprojPanelLite.h"
#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::test {
namespace {

class EpsgPanels : public CoordsPanelsFixture {
protected:
    // onChange is set before the messages are processed, so an event raised while the list fills
    // would be counted too and upset the exact counts in the tests.
    TepsgPanel* makePanel(Tepsg2& lookup) {
        auto* p = new TepsgPanel(form.get(), lookup);
        p->setBounds(10, 10, 300, p->height());
        p->onChange = {&changes, &Tcounter::hit};
        app->processMessages();
        return p;
    }
    Tcounter changes;
};

TEST_F(EpsgPanels, RecentCodesComeFirstThenEveryRowInCodeOrder) {
    recent.codes = {"3857", "999999", "27700"};
    TepsgPanel* p = makePanel(*epsg);
    const std::vector<int32_t> got = ids(*p->epsgBox);
    const std::vector<TepsgRow> rows = epsg->rows();
    ASSERT_GT(rows.size(), 1000u);
    // A recent code the table lacks is left out.
    ASSERT_EQ(got.size(), rows.size() + 2);
    // A recent row's id is its code plus kRecent, which keeps it distinct from the table's row of
    // the same code.
    EXPECT_EQ(got[0], 3857 + TepsgPanel::kRecent);
    EXPECT_EQ(got[1], 27700 + TepsgPanel::kRecent);
    EXPECT_TRUE(std::is_sorted(got.begin() + 2, got.end()));
    EXPECT_EQ(p->epsgBox->items().strings(0), "3857: " + epsg->EPSGname(3857));
    EXPECT_EQ(p->epsgBox->getIndex(), 0) << "no code: the first item";
}

TEST_F(EpsgPanels, ACodeListedTwiceGivesOnePlainCode) {
    recent.codes = {"27700"};
    TepsgPanel* p = makePanel(*epsg);
    p->setCode(27700);
    const int32_t row = p->epsgBox->getIndex();
    EXPECT_GT(row, 0) << "setCode selects the table's row, not the recent one";
    EXPECT_EQ(p->epsgBox->getID(row), 27700);

    pick(p->epsgBox, 0);
    EXPECT_EQ(p->fcode, 27700);
    pick(p->epsgBox, row);
    EXPECT_EQ(p->fcode, 27700);
    // Two picks give two changes although the code stays 27700, and the setCode before them adds
    // none.
    EXPECT_EQ(changes.n, 2);
    EXPECT_EQ(recent.added, (std::vector<int32_t>{27700, 27700}));

    // A code not listed falls back on the first item and takes its code.
    p->setCode(999999);
    EXPECT_EQ(p->epsgBox->getIndex(), 0);
    EXPECT_EQ(p->fcode, 27700);
}

TEST_F(EpsgPanels, RecentRowsArePaleGreenInTheOpenList) {
    recent.codes = {"3857"};
    TepsgPanel* p = makePanel(*epsg);
    p->setCode(27700);
    const TPoint face = p->epsgBox->clientToScreen({20, p->epsgBox->height() / 2});
    hb->click(face.x, face.y);
    app->processMessages();
    ASSERT_TRUE(p->epsgBox->droppedDown());
    // The list opened with the table's 27700 selected, below the recent row. Scrolling to 0 puts
    // the recent row first and the table's first row second, where the two pixels are read.
    p->epsgBox->setTopIndex(0);
    app->processMessages();
    const plat::gfx::Bitmap screen = hb->captureScreen();
    const int32_t ih = p->epsgBox->itemHeight();
    const TPoint row0 = p->epsgBox->clientToScreen({2, p->epsgBox->height() + 1 + ih / 2});
    EXPECT_EQ(screen.pixel(row0.x, row0.y), 0xF0FFF0u);
    EXPECT_EQ(screen.pixel(row0.x, row0.y + ih), 0xFFFFFFu);
    hb->pressKey(plat::ui::VK_ESCAPE);
    app->processMessages();
}

TEST_F(EpsgPanels, TheNumberButtonTakesACodeTheTableHoldsAndRefusesOthers) {
    TepsgPanel* p = makePanel(*epsg);
    // Both cases run on one panel, so the second expects the state the first left: code 2157 and
    // one change.
    const struct {
        const char* typed;
        int32_t code;
        int changes;
        const char* message;
    } cases[] = {
        {"2157", 2157, 1, nullptr},
        {"999999", 2157, 1, "EPSG code 999999 not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        reports.clear();
        double max = 0;
        // The script must be queued before the click on numBut, since it acts on the dialog which
        // that click opens. A failed ASSERT here leaves only the lambda; max then stays 0 and the
        // check against 1000000 fails as well.
        hb->script([&] {
            auto* v = dynamic_cast<TvalueEdit*>(app->activeForm());
            ASSERT_NE(v, nullptr);
            max = v->max;
            v->edit->setText(c.typed);
            const TPoint q =
                v->okbut->clientToScreen({v->okbut->width() / 2, v->okbut->height() / 2});
            hb->click(q.x, q.y);
        });
        const TPoint b = p->numBut->clientToScreen({3, 3});
        hb->click(b.x, b.y);
        app->processMessages();
        EXPECT_EQ(max, 1000000.0);
        EXPECT_EQ(p->fcode, c.code);
        EXPECT_EQ(changes.n, c.changes);
        if (c.message) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], c.message);
        } else {
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(p->epsgBox->getID(p->epsgBox->getIndex()), c.code);
        }
    }
    EXPECT_EQ(recent.added, std::vector<int32_t>{2157});
}

TEST_F(EpsgPanels, WithoutTheTableTheListIsEmptyAndTheCodeIsKept) {
    recent.codes = {"27700"};
    Tepsg2 missing(home->path() + "no.db");
    TepsgPanel* p = makePanel(missing);
    // The recent 27700 is left out too, as this table does not hold it.
    EXPECT_EQ(p->epsgBox->count(), 0);
    p->setCode(2157);
    EXPECT_EQ(p->fcode, 2157);
    // With no first item to fall back on, setCode keeps 2157 and selects nothing, unlike with a
    // filled list.
    EXPECT_EQ(p->epsgBox->getIndex(), -1);
}

TEST_F(EpsgPanels, TheLiteChooserSetsItsConverter) {
    recent.codes = {"32630"};
    TlatLong2 ll;
    auto* p = new TprojPanelLite(form.get(), ll);
    p->setBounds(0, 0, 380, p->height());
    app->processMessages();
    EXPECT_EQ(p->projBox->getselId(), 0);
    EXPECT_EQ(p->ep->fcode, 27700);
    EXPECT_FALSE(p->ep->getEnabled());

    Tcounter picked;
    p->onChange = {&picked, &Tcounter::hit};
    const int32_t epsgRow = 6;
    ASSERT_EQ(p->projBox->getID(epsgRow), 10000);
    pick(p->projBox, epsgRow);
    EXPECT_EQ(picked.n, 1);
    EXPECT_TRUE(p->ep->getEnabled());
    EXPECT_EQ(p->ep->fcode, 32630) << "the most recent code is the first listed";
    EXPECT_EQ(ll.projType(), 10000);
    EXPECT_EQ(ll.epsgcode(), 32630);
    double x = 0, y = 0;
    EXPECT_TRUE(ll.getXY(-3, 0, x, y)); // on the zone's central meridian at the equator
    // Zone 30 has its central meridian at 30 * 6 - 183 = -3 degrees, where UTM gives an easting of
    // 500000.
    EXPECT_NEAR(x, 500000, 0.01);
    EXPECT_NEAR(y, 0, 0.01);

    pick(p->projBox, 0);
    EXPECT_EQ(ll.projType(), 0);
    EXPECT_EQ(p->ep->fcode, 27700);
    EXPECT_FALSE(p->ep->getEnabled());
    pick(p->projBox, 1);
    EXPECT_EQ(ll.projType(), 66);
    EXPECT_EQ(p->ep->fcode, 29902);

    // A converter on an EPSG system shows "EPSG" and its code.
    TlatLong2 other;
    other.setProj(10000);
    other.setEpsg(32631);
    p->setLL(other);
    EXPECT_EQ(p->projBox->getselId(), 10000);
    EXPECT_EQ(p->ep->fcode, 32631);
    EXPECT_TRUE(p->ep->getEnabled());
    // Disabling the whole chooser must switch off the code list even while the EPSG entry is
    // selected.
    p->setenabled(false);
    EXPECT_FALSE(p->ep->getEnabled());
}

TEST_F(EpsgPanels, ThePopUpAnswersWhetherASystemWasPicked) {
    recent.codes = {};
    TepsgPopup pop;
    pop.setCode(3857);
    TRect at;
    int32_t startRow = -1;
    hb->script([&] {
        at = pop.boundsRect();
        startRow = pop.ep->epsgBox->getIndex();
        pick(pop.ep->epsgBox, startRow + 1);
    });
    EXPECT_TRUE(pop.execute(*epsg, 200, 150));
    EXPECT_EQ(at.left, 200);
    EXPECT_EQ(at.top, 150);
    EXPECT_EQ(pop.ep->epsgBox->getID(startRow), 3857);
    EXPECT_EQ(pop.getCode(), pop.ep->epsgBox->getID(startRow + 1));

    // The close cross (and any other point of the form outside the panel) cancels.
    plat::gfx::Bitmap title;
    hb->script([&] {
        // EXPECT rather than ASSERT, so that the click below still happens and execute can return
        // when the capture fails.
        EXPECT_TRUE(hb->capture(pop, title));
        const TPoint q = pop.clientToScreen({pop.width() - 10, 9});
        hb->click(q.x, q.y);
    });
    EXPECT_FALSE(pop.execute(*epsg, 200, 150));
    ASSERT_GT(title.width(), 0);
    EXPECT_EQ(title.pixel(title.width() / 2, 2), 0x800000u) << "dark blue title bar";
}

} // namespace
} // namespace qv::test
