#include "SelectFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "geometry/TlineMan.h"
#include "navigation/TcutterPopOut.h"
#include "objects/ObjectsFixture.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "project/r_layers.h"
#include "view/TtoolOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qv::test::TcutterPopOut_test {

namespace {

using namespace plat::ui;

// A live layer of one square field 100 m across at the origin; the user writes decimals with
// ",". The tool options file is in memory.
class CutterPopOut : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        os->decimalseparator = ",";
        os->thousandseparator = ".";
        live.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
        r_layers::toolsIni = &ini;
    }
    void TearDown() override {
        r_layers::toolsIni = nullptr;
        os->decimalseparator = ".";
        os->thousandseparator = ",";
        SelectFixture::TearDown();
    }
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // Runs `act` inside the shown pop-out, then presses OK or Cancel; answers execute's result.
    bool run(TcutterPopOut& p, const std::function<void()>& act, bool ok = true) {
        hb->script([&] {
            if (act)
                act();
            clickOn(ok ? *p.okbut : *p.cancelBut);
        });
        return p.execute(20, 20);
    }
    // The polygons of the live layer by area, smallest first.
    [[nodiscard]] std::vector<double> areas() {
        std::vector<double> out;
        for (int32_t i = 0; i < live.getcount(); ++i) {
            const Tgob* gob = live.getItem(i);
            if (!gob || gob->obType() != obPolygon)
                continue;
            double a = 0;
            for (const Txyvalues& ring : gob->xy)
                a += toolbox().area(ring);
            out.push_back(std::fabs(a));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    [[nodiscard]] std::string stored(std::string_view key) const { return toolText(ini, key); }

    TgobArray live;
    TQVini ini{std::vector<uint8_t>{}};
};

TEST_F(CutterPopOut, ShowsAndStoresTheSettings) {
    Tgob line;
    line.setType(obLine);
    line.xy = {{{50, -10}, {50, 110}}};
    struct Case {
        const char* name;
        const char* storedWidth; // nullptr: none stored
        const char* storedMode;  // nullptr: none stored
        const char* shown;
        int32_t shownMode;
        bool enabledAtOpen;
        const char* typed; // nullptr: left as shown
        int32_t mode;      // chosen, -1: left
        bool ok;
        bool result;
        double width; // stored afterwards
        const char* afterMode;
    };
    const Case cases[] = {
        {"first use: width 0, the mode disabled", nullptr, nullptr, "0,00", 2, false, nullptr, -1,
         true, true, 0, "2"},
        {"a stored width in the user's format", "2.5", "1", "2,50", 1, true, nullptr, -1, true,
         true, 2.5, "1"},
        {"a typed width is stored with a point", "1", "2", "1,00", 2, true, "3,75", 0, true, true,
         3.75, "0"},
        {"not a number keeps the last width", "4", "2", "4,00", 2, true, "abc", -1, true, true, 4,
         "2"},
        {"a typed negative width is not taken", "4", "2", "4,00", 2, true, "-2", -1, true, true, 4,
         "2"},
        {"beyond any double is not taken", "4", "2", "4,00", 2, true, "1e999", -1, true, true, 4,
         "2"},
        {"cancel stores nothing", "4", "2", "4,00", 2, true, "7", 1, false, false, 4, "2"},
        {"a stored negative width is refused on OK", "-5", "2", "-5,00", 2, false, nullptr, -1,
         true, false, -5, "2"},
        {"a stored width that is no number reads 0", "nan", "0", "0,00", 0, false, nullptr, -1,
         true, true, 0, "0"},
        {"a stored mode beyond the list is the last mode", "1", "7", "1,00", 2, true, nullptr, -1,
         true, true, 1, "2"},
        {"a stored negative mode is the first mode", "1", "-3", "1,00", 0, true, nullptr, -1, true,
         true, 1, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.EraseAll();
        if (c.storedWidth)
            ini.writestring("options", "cutter width", c.storedWidth);
        if (c.storedMode)
            ini.writestring("options", "cutter mode", c.storedMode);
        TcutterPopOut p(nullptr, &line);
        EXPECT_TRUE(p.asks());
        EXPECT_EQ(p.width(), os->gp(300));
        EXPECT_EQ(p.height(), os->gp(100));
        bool enabledAtOpen = false;
        std::string shown;
        int32_t modeAtOpen = -1;
        reports.clear();
        const bool r = run(
            p,
            [&] {
                enabledAtOpen = p.optBox->enabled();
                shown = p.widEdit->gettext();
                modeAtOpen = p.optBox->getselId();
                if (c.typed)
                    p.widEdit->setText(c.typed);
                if (c.mode >= 0) {
                    p.optBox->setselid(c.mode);
                    p.doClick(p.optBox);
                }
            },
            c.ok);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(enabledAtOpen, c.enabledAtOpen);
        EXPECT_EQ(modeAtOpen, c.shownMode);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(reports.size(), c.ok && !c.result ? 1U : 0U);
        if (r) {
            TgobArray field;
            field.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
            EXPECT_TRUE(p.apply(field));
            EXPECT_GT(field.getcount(), 1);
        } else {
            // The caller cuts only on OK; were it to cut all the same, nothing happens.
            if (c.ok) {
                EXPECT_FALSE(p.apply(live));
            }
            EXPECT_EQ(live.getcount(), 1);
        }
        EXPECT_DOUBLE_EQ(toolReal(ini, "cutter width"), c.width);
        EXPECT_EQ(stored("cutter mode"), c.afterMode);
        // Numbers go to the file with a point; a refused or cancelled answer leaves it as it was.
        if (r) {
            EXPECT_EQ(stored("cutter width").find(','), std::string::npos);
        } else {
            EXPECT_EQ(stored("cutter width"), c.storedWidth);
        }
    }
    // The palette's cutter tool reads what the pop-out stored.
    ini.EraseAll();
    TcutterPopOut p(nullptr, &line);
    ASSERT_TRUE(run(p, [&] { p.widEdit->setText("12,5"); }));
    ASSERT_TRUE(p.apply(live));
    EXPECT_DOUBLE_EQ(toolReal(ini, "cutter width"), 12.5);
}

// The mode box follows the typed width: enabled only above 0.
TEST_F(CutterPopOut, ModeFollowsTheWidth) {
    Tgob line;
    line.setType(obLine);
    line.xy = {{{0, 0}, {10, 10}}};
    TcutterPopOut p(nullptr, &line);
    for (const auto& [text, enabled, width] :
         std::vector<std::tuple<const char*, bool, double>>{{"5", true, 5},
                                                            {"0", false, 0},
                                                            {"x", false, 0},
                                                            {"0,01", true, 0.01},
                                                            {"-1", true, 0.01},
                                                            {"nan", true, 0.01}}) {
        p.widEdit->setText(text);
        EXPECT_EQ(p.optBox->enabled(), enabled) << text;
        EXPECT_DOUBLE_EQ(p.cutterWidth, width) << text;
    }
}

TEST_F(CutterPopOut, Cuts) {
    // A line with width 0 cuts along itself.
    {
        Tgob line;
        line.setType(obLine);
        line.xy = {{{50, -10}, {50, 110}}};
        TcutterPopOut p(nullptr, &line);
        p.cutterWidth = 0;
        ASSERT_TRUE(p.apply(live));
        const std::vector<double> a = areas();
        ASSERT_EQ(a.size(), 2U);
        EXPECT_NEAR(a[0], 5000, 1e-3);
        EXPECT_NEAR(a[1], 5000, 1e-3);
    }
    // A polygon of the live layer cuts at once by its index; the settings stay as stored.
    {
        live.clear();
        live.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
        Tgob* cutter = live.add(obPolygon, TpolyXyValues{square(60, 60, 100)});
        ini.EraseAll();
        ini.writestring("options", "cutter width", "9");
        TcutterPopOut p(nullptr, cutter);
        p.isLive = true;
        EXPECT_FALSE(p.asks());
        p.cutterWidth = 0;
        ASSERT_TRUE(p.apply(live));
        EXPECT_EQ(ini.readString("options", "cutter width", ""), "9");
        EXPECT_EQ(ini.readString("options", "cutter mode", "none"), "none");
        const std::vector<double> a = areas();
        // The field and the cutter are split where they overlap: 40 x 40 shared, the rest of
        // each on its own.
        ASSERT_EQ(a.size(), 3U);
        EXPECT_NEAR(a[0], 1600, 1e-3);
        EXPECT_NEAR(a[1], 8400, 1e-3);
        EXPECT_NEAR(a[2], 8400, 1e-3);
    }
    // A closed line with a width cuts with the outer boundary of its band: deleting the buffer
    // segments takes the whole inside, not only the band.
    {
        live.clear();
        live.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
        Tgob ring;
        ring.setType(obLine);
        ring.xy = {square(20, 20, 60)};
        TcutterPopOut p(nullptr, &ring);
        p.cutterWidth = 5;
        p.cutterMode = 1;
        ASSERT_TRUE(p.apply(live));
        const std::vector<double> a = areas();
        ASSERT_EQ(a.size(), 1U);
        // 70 x 70 less the rounding of the corners (a quarter of 100 - 25 pi each).
        const double outer = 70.0 * 70.0 - (100.0 - 25.0 * M_PI);
        EXPECT_NEAR(a[0], 10000 - outer, 5.0);
    }
    // A negative or non-finite width cuts nothing.
    for (const double w : {-1.0, std::nan(""), HUGE_VAL}) {
        live.clear();
        live.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
        Tgob line;
        line.setType(obLine);
        line.xy = {{{50, -10}, {50, 110}}};
        TcutterPopOut p(nullptr, &line);
        p.cutterWidth = w;
        EXPECT_FALSE(p.apply(live)) << w;
        EXPECT_EQ(areas(), std::vector<double>{10000}) << w;
    }
}

} // namespace

} // namespace qv::test::TcutterPopOut_test
