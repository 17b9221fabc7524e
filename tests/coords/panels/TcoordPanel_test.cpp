/*
 * Checks the panel that converts between latitude and longitude and the x and y of a chosen
 * system, in both directions. A test changes one side, moves the backend's clock past the panel's
 * wait and then reads the other side, since nothing is converted until that wait has run out. The
 * results are compared with independent tools: a Perl module for the British grid and cs2cs for a
 * UTM zone.
 */
#include "coords/panels/TcoordPanel.h"

#include "controls/TPickLatLong.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "coords/ProjPeer.h"
#include "coords/TlatLong2.h"
#include "coords/panels/PanelsFixture.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/TprojPanelLite.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

class CoordPanel : public CoordsPanelsFixture {
protected:
    void SetUp() override {
        CoordsPanelsFixture::SetUp();
        // The tests type and compare numbers as text, so the separator is fixed and does not
        // depend on the machine.
        os->decimalseparator = ".";
        panel = new TcoordPanel(form.get());
        panel->setParent(form.get());
        app->processMessages();
    }
    // Types a text into an edit as the user does, its change handling running.
    void type(Tedit* edit, const std::string& text) {
        edit->setFocus();
        app->processMessages();
        edit->setText(text);
        app->processMessages();
    }
    // The British grid point of a WGS84 (taken as ETRS89) point by the Perl module.
    std::pair<double, double> osgb(double lon, double lat) {
        const std::string dir = home->path();
        // The module takes latitude before longitude, the reverse of this function's parameters.
        // The program's output and errors go to separate files, so the numbers can be read back
        // cleanly and the error text appears in a failure.
        char script[200];
        std::snprintf(script, sizeof script,
                      "my($e,$n)=ll_to_grid(%.12f,%.12f,{shape=>'ETRS89'});"
                      "printf \"%%.4f %%.4f\\n\",$e,$n",
                      lat, lon);
        const int status =
            runProgramSplit({"perl", "-MGeo::Coordinates::OSGB=ll_to_grid", "-e", script},
                            dir + "osgb.out", dir + "osgb.err");
        EXPECT_EQ(status, 0) << slurp(dir + "osgb.err");
        std::istringstream in(slurp(dir + "osgb.out"));
        double e = 0, n = 0;
        in >> e >> n;
        return {e, n};
    }
    TcoordPanel* panel = nullptr;
};

TEST_F(CoordPanel, AtStartThePointIsOutsideTheBritishGrid) {
    EXPECT_EQ(panel->LL->projType(), 0);
    EXPECT_EQ(panel->lat, 0);
    EXPECT_EQ(panel->lon, 0);
    // Latitude 0, longitude 0 has no place on the British grid, so there is no valid pair to copy.
    EXPECT_FALSE(panel->xedit->valid());
    EXPECT_FALSE(panel->yEdit->valid());
    EXPECT_FALSE(panel->copyLLBut->enabled());
    EXPECT_FALSE(panel->copyXYbut->enabled());
    EXPECT_EQ(panel->height(), panel->projPanel->top() + panel->projPanel->height() + 8);
}

TEST_F(CoordPanel, OnlyTheLastOfQuickChangesConvertsHalfASecondLater) {
    type(panel->yEdit, "180000");
    // Each change starts the wait of 500 ms again. The gaps of 300 ms never let it run out, so "5"
    // and "53" are not converted; after the last change 499 ms are still too few and 501 are
    // enough.
    hb->advance(300);
    type(panel->xedit, "5");
    hb->advance(300);
    type(panel->xedit, "53");
    hb->advance(300);
    type(panel->xedit, "530000");
    hb->advance(499);
    EXPECT_EQ(panel->x, 0) << "nothing converted before the wait ran out";
    EXPECT_EQ(panel->lat, 0);
    hb->advance(2);
    EXPECT_EQ(panel->x, 530000);
    EXPECT_EQ(panel->y, 180000);
    EXPECT_NEAR(panel->lat, 51.5, 0.02);
    EXPECT_NEAR(panel->lon, -0.13, 0.02);
    EXPECT_NEAR(panel->latEdit->fdecdegrees, panel->lat, 1e-9);
    EXPECT_TRUE(panel->xedit->valid());
    EXPECT_TRUE(panel->copyXYbut->enabled());
    // The timer exists only while a change is waiting and is gone once the conversion has run.
    EXPECT_EQ(panel->timer, nullptr);

    // Both ways against the Perl module.
    const auto [e, n] = osgb(panel->lon, panel->lat);
    EXPECT_NEAR(e, 530000, 0.002);
    EXPECT_NEAR(n, 180000, 0.002);
}

TEST_F(CoordPanel, ALatitudeTypedConvertsToTheGridAgainstThePeer) {
    panel->longEdit->degEdit->setText("-1.5");
    panel->latEdit->degEdit->setText("52.25");
    hb->advance(2000);
    EXPECT_NEAR(panel->lat, 52.25, 1e-12);
    EXPECT_NEAR(panel->lon, -1.5, 1e-12);
    const auto [e, n] = osgb(-1.5, 52.25);
    EXPECT_NEAR(panel->x, e, 0.002);
    EXPECT_NEAR(panel->y, n, 0.002);
    // The edit shows three decimals while the field keeps the full value, so the text is compared
    // with the field formatted the same way.
    EXPECT_EQ(panel->xedit->gettext(), os->DoubleToString(3, panel->x));
    EXPECT_TRUE(panel->copyLLBut->enabled());
}

TEST_F(CoordPanel, AChangeOfSystemKeepsXYAndMovesTheLatitude) {
    type(panel->xedit, "500000");
    type(panel->yEdit, "5700000");
    hb->advance(600);
    EXPECT_FALSE(panel->xedit->valid()) << "far north of the British grid";

    // UTM zone 30 north through the EPSG entry, with its code typed.
    recent.codes = {"32630"};
    panel->projPanel->ep->UpdateList();
    pick(panel->projPanel->projBox, 6);
    hb->advance(600);
    EXPECT_EQ(panel->LL->projType(), 10000);
    EXPECT_EQ(panel->LL->epsgcode(), 32630);
    // A change of system leaves the typed numbers as they are and reads them anew, so it is the
    // latitude and longitude that move.
    EXPECT_EQ(panel->xedit->gettext(), "500000");
    EXPECT_EQ(panel->yEdit->gettext(), "5700000");
    TprojPeer peer(home->path());
    const std::vector<TpeerPoint> want =
        peer.cs2cs({"-f", "%.10f", "EPSG:32630", "+to", "+proj=longlat", "+datum=WGS84"},
                   {{500000, 5700000, 0}});
    ASSERT_EQ(want.size(), 1u) << peer.error();
    // With longlat as the target, cs2cs puts longitude first, so a is the longitude and b the
    // latitude. 1e-8 of a degree is about a millimetre on the ground.
    EXPECT_NEAR(panel->lon, want[0].a, 1e-8);
    EXPECT_NEAR(panel->lat, want[0].b, 1e-8);
    EXPECT_TRUE(panel->xedit->valid());
}

TEST_F(CoordPanel, TheCopyButtonsPutThePairsOnTheClipboard) {
    panel->latEdit->degEdit->setText("51.5");
    panel->longEdit->degEdit->setText("-0.1");
    hb->advance(2000);
    ASSERT_TRUE(panel->copyLLBut->enabled());
    const struct {
        TQVbutton* button;
        std::string want;
    } cases[] = {
        {panel->copyLLBut, "51.5 -0.1"},
        {panel->copyXYbut, panel->xedit->gettext() + " " + panel->yEdit->gettext()},
    };
    for (const auto& c : cases) {
        panel->doClick(c.button);
        EXPECT_EQ(plat::ui::application().clipboard().asText(), c.want);
    }
    // The separator changes after the conversion, so the text must be formed at the click. The
    // space between the two numbers keeps the pair readable when the decimals use commas.
    os->decimalseparator = ",";
    panel->doClick(panel->copyLLBut);
    EXPECT_EQ(plat::ui::application().clipboard().asText(), "51,5 -0,1");
}

} // namespace
} // namespace qv::test
