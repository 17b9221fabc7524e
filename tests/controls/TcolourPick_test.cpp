#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcolourButton.h"
#include "controls/TcolourPick.h"
#include "controls/Tedit.h"
#include "controls/Tinput.h"
#include "controls/TlistBox.h"
#include "controls/Tslider.h"
#include "controls/TsliderLite.h"
#include "foundation/PythonPeer.h"
#include "foundation/TQVini.h"
#include "foundation/r_colour.h"
#include "platform/ui/Application.h"
#include "styles/Tcolour.h"
#include "styles/TstyleMan.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qv::test::TcolourPick_test {
namespace {

using plat::TObject;

// One channel faded as the palette must fade it, written out here rather than taken from the
// program: round(from + (to - from) x percent / 100), halves to even.
int fade(int from, int to, double percent) {
    return static_cast<int>(std::nearbyint(from + (to - from) * percent / 100));
}
TColor expectedCell(int col, int row, double whiteness, double blackness) {
    const int levels[5] = {0, 64, 128, 192, 255};
    int ch[3] = {levels[row], levels[col / 5], levels[col % 5]};
    for (int& c : ch) {
        if (whiteness > 0)
            c = fade(c, 255, whiteness);
        if (blackness > 0)
            c = fade(c, 0, blackness);
    }
    return ch[0] | (ch[1] << 8) | (ch[2] << 16);
}

class TcolourPickTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        form->setBounds(0, 0, 700, 500);
        app->processMessages();
    }
    // A picker on the form at (10, 10), as a test can click it.
    TcolourPick* onForm() {
        auto* p = new TcolourPick(form.get());
        p->setBounds(10, 10, p->width(), p->height());
        p->onChange = {this, &TcolourPickTest::changed};
        app->processMessages();
        return p;
    }
    void clickAt(const plat::ui::TControl& c, int32_t x, int32_t y) {
        const TPoint p = c.clientToScreen({x, y});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    void clickCentre(const plat::ui::TControl& c) { clickAt(c, c.width() / 2, c.height() / 2); }

public:
    void changed(TObject*) { ++changes; }
    void selected(TObject*) { ++selects; }
    int changes = 0;
    int selects = 0;
};

TEST_F(TcolourPickTest, PaletteCellsFadeTowardsWhiteThenBlack) {
    auto p = std::make_unique<TcolourPick>(nullptr);
    EXPECT_EQ(modalControlCount, 1);
    for (const auto& [w, b] :
         {std::pair{0, 0}, std::pair{40, 0}, std::pair{0, 20}, std::pair{75, 20}}) {
        SCOPED_TRACE(std::to_string(w) + " / " + std::to_string(b));
        p->whiteness = w;
        p->blackness = b;
        p->redraw();
        const plat::gfx::Bitmap& pal = p->bm->bitmap();
        for (int col = 0; col < 25; ++col)
            for (int row = 0; row < 5; ++row) {
                const TColor want = expectedCell(col, row, w, b);
                ASSERT_EQ(p->determineColour(col, row), want) << col << "," << row;
                const int32_t x = static_cast<int32_t>((col + 0.5) * pal.width() / 25);
                const int32_t y = static_cast<int32_t>((row + 0.5) * pal.height() / 5);
                ASSERT_EQ(pal.pixel(x, y), want) << col << "," << row;
            }
    }
    p.reset();
    EXPECT_EQ(modalControlCount, 0);
}

TEST_F(TcolourPickTest, PackedFormAndTexts) {
    TcolourPick* p = onForm();
    // Construction: black at 100, no previous colour.
    EXPECT_EQ(p->fcolour, 0);
    EXPECT_EQ(p->fintensity, 100);
    EXPECT_EQ(p->oldColour, -1);
    // The packed form has no "no colour": -1 is white at 255.
    p->setrgbp(0xFFFFFFFFu);
    EXPECT_EQ(p->fintensity, 255);
    EXPECT_EQ(p->fcolour, 0xFFFFFF);
    EXPECT_EQ(p->fadedColour(), 0xFFFFFF);
    p->setrgbp((40u << 24) | 0x123456u);
    EXPECT_EQ(p->getRGBP(), (40u << 24) | 0x123456u);
    // Red at 50 shows 255:128:128 and FF8080.
    p->setintensity(50);
    p->setcolour(0x0000FF);
    EXPECT_EQ(p->rgbEdit->gettext(), "255:128:128");
    EXPECT_EQ(p->hexEdit->gettext(), "FF8080");
    EXPECT_EQ(p->getstr(), "red:50");
    p->setstr("blue:30");
    EXPECT_EQ(p->fcolour, 0xFF0000);
    EXPECT_EQ(p->fintensity, 30);

    struct Case {
        const char* name = "";
        bool hex = false;
        const char* text = "";
        bool valid = false;
        TColor colour = 0;
    };
    const Case cases[] = {
        {.name = "rgb red", .text = "255:0:0", .valid = true, .colour = 0x0000FF},
        {.name = "rgb above 255", .text = "256:0:0"},
        {.name = "rgb two parts", .text = "1:2"},
        {.name = "rgb letters", .text = "a:b:c"},
        {.name = "rgb four parts", .text = "1:2:3:4"},
        {.name = "hex orange", .hex = true, .text = "ff8000", .valid = true, .colour = 0x0080FF},
        {.name = "hex five digits", .hex = true, .text = "FF800"},
        {.name = "hex not a digit", .hex = true, .text = "FF80G0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->setintensity(40);
        p->setcolour(0x00FF00);
        const int before = changes;
        Tedit* e = c.hex ? p->hexEdit : p->rgbEdit;
        e->setText(c.text);
        app->processMessages();
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(e->fontcolour, c.valid ? 0xFF0000 : 0x000080);
        EXPECT_EQ(e->gettext(), c.text) << "the typed text stays";
        EXPECT_EQ(p->fcolour, c.valid ? c.colour : 0x00FF00);
        EXPECT_EQ(p->fintensity, c.valid ? 100 : 40);
    }
}

TEST_F(TcolourPickTest, SlidersStepsAndPalette) {
    TcolourPick* p = onForm();
    p->setcolour(0x0000FF);
    EXPECT_EQ(p->redSlider->getposi(), 100);
    EXPECT_EQ(p->greenSlider->getposi(), 0);
    EXPECT_EQ(p->redSlider->bargrad1, 0);
    EXPECT_EQ(p->redSlider->bargrad2, 0x0000FF);
    EXPECT_EQ(p->greenSlider->bargrad2, 0x00FFFF);
    // The sliders give the colour back.
    p->greenSlider->setpos(20);
    p->dochange(p->greenSlider);
    EXPECT_EQ(p->fcolour, 0x0033FF);
    p->dochange(p->darkerBut);
    EXPECT_EQ(p->fcolour, r_colour::FadeColour(0x0033FF, 0, 2));
    p->dochange(p->lighterBut);

    // The last pixel column and row of the palette still pick cell (24, 4).
    const TRect& pal = p->palBox;
    clickAt(*p, pal.right - 1, pal.bottom - 1);
    EXPECT_EQ(p->fcolour, expectedCell(24, 4, 0, 0));
    EXPECT_EQ(p->spotx, 24);
    EXPECT_EQ(p->spoty, 4);
    clickAt(*p, pal.left, pal.top);
    EXPECT_EQ(p->fcolour, 0);
    EXPECT_EQ(p->spotx, 0);
    // A click beside the palette still reports.
    const int before = changes;
    clickAt(*p, pal.right + 2, pal.top + 2);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(p->fcolour, 0);

    // The white dot sits on the cell's centre and goes with a colour no cell has.
    p->setcolour(expectedCell(7, 2, 0, 0));
    p->repaint();
    app->processMessages();
    const int32_t dx = pal.left + static_cast<int32_t>(std::nearbyint(pal.width() / 25.0 * 7.5));
    const int32_t dy = pal.top + static_cast<int32_t>(std::nearbyint(pal.height() / 5.0 * 2.5));
    plat::gfx::Bitmap out = shot();
    EXPECT_EQ(out.pixel(10 + dx, 10 + dy), 0xFFFFFF);
    // Whiteness moves every cell away from the colour: no dot, and the setting is kept.
    p->whiteSlider->setPos(30);
    p->dochange(p->whiteSlider);
    EXPECT_EQ(p->whiteness, 30);
    EXPECT_EQ(p->spotx, -1);
    EXPECT_EQ(r_base::settings().readInteger("preferences", "whiteness", -1), 30);
    p->setcolour(expectedCell(7, 2, 30, 0));
    EXPECT_EQ(p->spotx, 7);
    p->blackSlider->setPos(10);
    p->dochange(p->blackSlider);
    EXPECT_EQ(r_base::settings().readInteger("preferences", "blackness", -1), 10);
    EXPECT_EQ(p->spotx, -1);
    // A new picker starts from the kept values.
    auto q = std::make_unique<TcolourPick>(nullptr);
    EXPECT_EQ(q->whiteness, 30);
    EXPECT_EQ(q->blackness, 10);
    EXPECT_EQ(q->determineColour(3, 3), expectedCell(3, 3, 30, 10));
}

TEST_F(TcolourPickTest, ColourFilesAgainstPython) {
    TcolourPick* p = onForm();
    const std::string dir = home->path();
    p->setintensity(60);
    p->setcolour(0x336699);
    const std::string ours = dir + "ours.QVcolour";
    ASSERT_TRUE(p->saveColourFile(ours));
    int status = 0;
    const std::string out =
        runPython(dir,
                  "import configparser,sys\n"
                  "c=configparser.ConfigParser()\n"
                  "c.read(sys.stdin.read().strip())\n"
                  "s=c['unnamed colour']\n"
                  "print(len(s),s['red'],s['green'],s['blue'],s['intensity'])\n",
                  ours, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "4 153 102 51 60\n");

    const std::string theirs = dir + "theirs.QVcolour";
    (void)runPython(dir,
                    "import configparser,sys\n"
                    "c=configparser.ConfigParser()\n"
                    "c['unnamed colour']={'red':'10','green':'200','blue':'30','intensity':'70'}\n"
                    "c.write(open(sys.stdin.read().strip(),'w'))\n",
                    theirs, status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(p->loadColourFile(theirs));
    EXPECT_EQ(p->fcolour, 10 | (200 << 8) | (30 << 16));
    EXPECT_EQ(p->fintensity, 70);

    // Values out of range are kept in range, each in its own channel; missing keys read as 0 and
    // an intensity of 100.
    const std::string bad = home->writeFile(
        "bad.QVcolour", "[unnamed colour]\r\nred=999\r\ngreen=-4\r\nintensity=400\r\n");
    ASSERT_TRUE(p->loadColourFile(bad));
    EXPECT_EQ(p->fcolour, 0x0000FF);
    EXPECT_EQ(p->fintensity, 100);
    const std::string empty = home->writeFile("empty.QVcolour", "[unnamed colour]\r\n");
    ASSERT_TRUE(p->loadColourFile(empty));
    EXPECT_EQ(p->fcolour, 0);
    EXPECT_EQ(p->fintensity, 100);
    EXPECT_FALSE(p->loadColourFile(dir + "missing.QVcolour"));

    // Saving over a file replaces it whole.
    p->setcolour(0x0000FF);
    ASSERT_TRUE(p->saveColourFile(theirs));
    ASSERT_TRUE(p->loadColourFile(theirs));
    EXPECT_EQ(p->fcolour, 0x0000FF);

    // A user who may not write the folder: the save fails and the old file stays as it was.
    const std::string locked = dir + "locked/";
    std::filesystem::create_directories(locked);
    const std::string kept = locked + "kept.QVcolour";
    ASSERT_TRUE(p->saveColourFile(kept));
    const std::string before = slurp(kept);
    giveTreeToUnprivileged(dir);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    p->setcolour(0x00FF00);
    const std::string failed = runUnprivileged([&]() -> std::string {
        if (p->saveColourFile(kept))
            return "the save reported success";
        if (slurp(kept) != before)
            return "the old file changed";
        return {};
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(slurp(kept), before);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(TcolourPickTest, ButtonKeepsVisibleColourAndHatchesNone) {
    auto* b = new TcolourButton(form.get());
    b->setBounds(20, 30, 120, 24);
    b->setCaption("Line colour");
    TcolourPickTest* self = this;
    b->onSelect = {self, &TcolourPickTest::selected};
    EXPECT_NE(styleman, nullptr);
    // A second button finds the manager the first one made.
    TstyleMan* const first = styleman;
    new TcolourButton(form.get()); // the form owns it
    EXPECT_EQ(styleman, first);
    EXPECT_EQ(b->selectedColour, 0);
    EXPECT_EQ(b->selectedTint, 50);
    b->setcolour(0x0000FF, 50);
    EXPECT_EQ(b->getcolI(), 0x8080FF);
    b->setcoli(b->getcolI());
    EXPECT_EQ(b->selectedTint, 100);
    EXPECT_EQ(b->getcolI(), 0x8080FF);
    b->setstr("green:20");
    EXPECT_EQ(b->fstr, "green:20");
    EXPECT_EQ(b->getcol().base, r_colour::colourFromName("green"));
    EXPECT_EQ(b->getcol().tint, 20);
    // A fourth red-green-blue field is the tint; a tint with trailing characters keeps its digits.
    b->setstr("0,0,255,40");
    EXPECT_EQ(b->getcol().base, 0xFF0000);
    EXPECT_EQ(b->getcol().tint, 40);
    EXPECT_EQ(b->getcolI(), 0xFF9999);
    b->setstr("red:50x");
    EXPECT_EQ(b->getcol().base, 0x0000FF);
    EXPECT_EQ(b->getcol().tint, 50);

    // The swatch: the visible colour, the grey hatch for none, the orange hatch for mixed values.
    auto swatchAt = [&](int32_t dx, int32_t dy) {
        b->repaint();
        app->processMessages();
        plat::gfx::Bitmap out = shot();
        return out.pixel(20 + b->width() - b->height() / 2 + dx, 30 + b->height() / 2 + dy);
    };
    b->setcolour(0xFF0000, 100);
    EXPECT_EQ(swatchAt(0, 0), 0xFF0000);
    b->setcolour(-1, 100);
    int grey = 0;
    int white = 0;
    for (int d = -3; d <= 3; ++d) {
        const TColor c = swatchAt(d, 0);
        grey += c == 0xC0C0C0 ? 1 : 0;
        white += c == 0xFFFFFF ? 1 : 0;
    }
    EXPECT_GT(grey, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(b->getcolI(), -1);
    b->setVarious(true);
    EXPECT_EQ(b->caption(), "Line colour - Various");
    EXPECT_EQ(b->fontcolour, 128);
    int orange = 0;
    for (int d = -3; d <= 3; ++d)
        orange += swatchAt(d, 0) == varColour ? 1 : 0;
    EXPECT_GT(orange, 0);
    b->setVarious(false);
    EXPECT_EQ(b->caption(), "Line colour");
    EXPECT_EQ(b->fontcolour, 0);
}

TEST_F(TcolourPickTest, ButtonRunsThePickerBelowItself) {
    auto* b = new TcolourButton(form.get());
    b->setBounds(20, 30, 120, 24);
    TcolourPickTest* self = this;
    b->onSelect = {self, &TcolourPickTest::selected};
    b->withNoColour = true;
    b->setcolour(0x00FF00, 80);
    app->processMessages();

    // A palette cell and OK.
    TRect dlgRect;
    TColor oldShown = 0;
    bool noButShown = false;
    hb->script([&] {
        auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
        ASSERT_NE(d, nullptr);
        dlgRect = d->boundsRect();
        auto* p = dynamic_cast<TcolourPick*>(d->fwin);
        ASSERT_NE(p, nullptr);
        oldShown = p->oldColour;
        noButShown = d->noBut->visible();
        clickAt(*p, p->palBox.left + p->palBox.width() * 3 / 50, p->palBox.top + 2);
        clickCentre(*d->okbut);
    });
    hb->script([] {}, 100);
    const TPoint start{60, 40};
    moveTo(start.x, start.y);
    hb->click();
    app->processMessages();
    EXPECT_EQ(dlgRect.left, 20);
    EXPECT_EQ(dlgRect.top, 54);
    EXPECT_EQ(oldShown, 0x00FF00);
    EXPECT_TRUE(noButShown);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(b->selectedColour, expectedCell(1, 0, 0, 0));
    EXPECT_EQ(b->selectedTint, 80);
    EXPECT_EQ(b->fstr, r_colour::colourNameFromRGB(b->selectedColour) + ":80");
    EXPECT_EQ(hb->pointer(), start) << "the pointer goes back";

    // Cancel changes nothing and reports nothing.
    hb->script([&] {
        auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
        ASSERT_NE(d, nullptr);
        auto* p = dynamic_cast<TcolourPick*>(d->fwin);
        clickAt(*p, p->palBox.left + 2, p->palBox.bottom - 2);
        clickCentre(*d->cancelBut);
    });
    hb->click(start.x, start.y);
    app->processMessages();
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(b->selectedColour, expectedCell(1, 0, 0, 0));

    // "No colour" sits 2 pixels left of OK once the picker has settled, and gives -1.
    int32_t gap = -1;
    hb->script(
        [&] {
            auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
            ASSERT_NE(d, nullptr);
            gap = d->okbut->left() - d->noBut->left() - d->noBut->width();
            clickCentre(*d->noBut);
        },
        60);
    hb->click(start.x, start.y);
    app->processMessages();
    EXPECT_EQ(gap, 2);
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(b->selectedColour, -1);
    EXPECT_EQ(b->getcolI(), -1);
    EXPECT_EQ(b->fstr, "none");
    EXPECT_EQ(modalControlCount, 0);
}

// The colour button's picker takes the keys of a dialog: a palette cell and Enter choose that
// colour; another cell and Esc leave the button as it was. The picker keeps the focus it takes
// when it shows.
TEST_F(TcolourPickTest, EnterTakesThePickedColourAndEscLeavesIt) {
    auto* b = new TcolourButton(form.get());
    b->setBounds(20, 30, 120, 24);
    TcolourPickTest* self = this;
    b->onSelect = {self, &TcolourPickTest::selected};
    b->setcolour(0x00FF00, 100);
    app->processMessages();
    struct Case {
        const char* name;
        uint16_t key;
        const char* text;
        int cellColumn;
        int selects;
        TColor colour;
    };
    const Case cases[] = {
        {"Enter", plat::ui::VK_RETURN, "\r", 3, 1, expectedCell(1, 0, 0, 0)},
        {"Esc", plat::ui::VK_ESCAPE, "\x1b", 0, 1, expectedCell(1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool focused = false;
        hb->script(
            [&] {
                auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
                ASSERT_NE(d, nullptr);
                auto* p = dynamic_cast<TcolourPick*>(d->fwin);
                ASSERT_NE(p, nullptr);
                clickAt(*p, p->palBox.left + p->palBox.width() * c.cellColumn / 50,
                        p->palBox.top + 2);
                focused = p->focused();
                hb->pressKey(c.key, c.text);
                app->processMessages();
            },
            60);
        hb->click(60, 40);
        app->processMessages();
        EXPECT_TRUE(focused);
        EXPECT_EQ(selects, c.selects);
        EXPECT_EQ(b->selectedColour, c.colour);
        EXPECT_EQ(app->activeForm(), form.get()) << "the picker is closed";
    }
}

TEST_F(TcolourPickTest, UserColoursListAndSaveAs) {
    // The library lives in the configuration folder, here the test's own home.
    os->setconfig(home->path());
    colourLibrary = new TcolourLibrary();
    const int32_t n0 = colourLibrary->getcount();
    colourLibrary->add("brick", 0x2040B0, 100);
    colourLibrary->add("pale sky", 0xFFC080, 40);
    TcolourPick* p = onForm();
    ASSERT_NE(p->list, nullptr);
    ASSERT_NE(p->saveAsBut, nullptr);
    EXPECT_EQ(p->loadBut, nullptr);
    EXPECT_EQ(p->height(), os->gp(228) + p->list->height());
    EXPECT_EQ(p->list->count(), n0 + 2);
    // A click on a row takes its colour and intensity and clears the selection.
    const int before = changes;
    p->list->setTopIndex(n0);
    app->processMessages();
    clickAt(*p->list, 60, p->list->itemRect(n0 + 1).top + 3);
    EXPECT_EQ(p->fcolour, 0xFFC080);
    EXPECT_EQ(p->fintensity, 40);
    EXPECT_EQ(p->list->itemIndex(), -1);
    EXPECT_GT(changes, before);
    // Save colour as: a new row, a taller list and panel.
    const int32_t h = p->height();
    p->setcolour(0x123456);
    std::string asked;
    hb->script(
        [&] {
            auto* d = dynamic_cast<TQVdlg*>(app->activeForm());
            ASSERT_NE(d, nullptr);
            auto* in = dynamic_cast<Tinput*>(d->fwin);
            ASSERT_NE(in, nullptr);
            asked = d->caption();
            in->ed->setFocus();
            in->ed->selectAll();
            hb->typeText("sea");
            app->processMessages();
            clickCentre(*d->okbut);
        },
        150);
    clickCentre(*p->saveAsBut);
    EXPECT_EQ(colourLibrary->getcount(), n0 + 3);
    EXPECT_EQ(asked, "New colour name");
    EXPECT_EQ(colourLibrary->getname(n0 + 2), "sea");
    EXPECT_EQ(colourLibrary->getcolour(n0 + 2), 0x28123456u) << "the intensity picked before stays";
    EXPECT_EQ(p->list->count(), n0 + 3);
    EXPECT_EQ(p->list->height(), std::min(os->gp(100), p->list->getNheight()));
    EXPECT_EQ(p->height(), os->gp(228) + p->list->height());
    EXPECT_GE(p->height(), h);
    r_colour::finalization();
}

TEST_F(TcolourPickTest, HandEditedUserColourKeepsItsIntensityInRange) {
    // A colour library edited by hand: intensities past either end are taken at the nearest end,
    // not wrapped round into an unrelated one.
    os->setconfig(home->path());
    {
        std::ofstream f(home->path() + "colours.ini");
        f << "[colours]\nlow=red:-5\nwrapped=red:300\nfine=red:40\n";
    }
    colourLibrary = new TcolourLibrary();
    TcolourPick* p = onForm();
    ASSERT_NE(p->list, nullptr);
    const struct {
        const char* name;
        int32_t intensity;
    } cases[] = {{"low", 0}, {"wrapped", 100}, {"fine", 40}};
    for (const auto& c : cases) {
        int32_t row = -1;
        for (int32_t i = 0; i < colourLibrary->getcount(); ++i)
            if (colourLibrary->getname(i) == c.name)
                row = i;
        ASSERT_GE(row, 0) << c.name;
        p->list->setTopIndex(row);
        app->processMessages();
        clickAt(*p->list, 60, p->list->itemRect(row).top + 3);
        EXPECT_EQ(p->fcolour, 0x0000FF) << c.name;
        EXPECT_EQ(p->fintensity, c.intensity) << c.name;
    }
    r_colour::finalization();
}

// The colour last taken from the map is offered as the first row of the list, at intensity 100,
// beside the user's colours; without one (-1, all the running program ever holds) the picker
// looks as it did.
TEST_F(TcolourPickTest, OffersTheColourLastTakenFromTheMap) {
    TstyleMan& sm = TstyleMan::ensure();
    const TColor kept = sm.lastcolour;
    struct Row {
        const char* name;
        TColor last;
        bool withLibrary;
    };
    const Row rows[] = {{"map colour alone", 0x3366AA, false},
                        {"map colour before the user's", 0x3366AA, true},
                        {"black is a colour", 0, false},
                        {"none", -1, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.withLibrary) {
            os->setconfig(home->path());
            colourLibrary = new TcolourLibrary();
            colourLibrary->add("brick", 0x2040B0, 60);
        }
        const int32_t userRows = colourLibrary ? colourLibrary->getcount() : 0;
        sm.lastcolour = r.last;
        TcolourPick* p = onForm();
        if (r.last < 0) {
            EXPECT_EQ(p->list, nullptr);
            EXPECT_EQ(p->height(), os->gp(228 + 24));
        } else {
            ASSERT_NE(p->list, nullptr);
            ASSERT_EQ(p->list->count(), userRows + 1);
            EXPECT_EQ(p->list->items()[0], "last colour taken from the map");
            // Its swatch shows the colour itself.
            p->list->setTopIndex(0);
            p->repaint();
            app->processMessages();
            const TRect row = p->list->itemRect(0);
            const TPoint at = p->list->clientToScreen({row.left + 10, (row.top + row.bottom) / 2});
            const TPoint origin = form->clientToScreen({0, 0});
            EXPECT_EQ(shot().pixel(at.x - origin.x, at.y - origin.y), r.last);
            p->setintensity(40);
            p->setcolour(0x00FF00);
            clickAt(*p->list, 60, row.top + 3);
            EXPECT_EQ(p->fcolour, r.last);
            EXPECT_EQ(p->fintensity, 100);
            if (r.withLibrary) {
                // The user's own colours still answer for their rows.
                clickAt(*p->list, 60, p->list->itemRect(userRows).top + 3);
                EXPECT_EQ(p->fcolour, 0x2040B0);
                EXPECT_EQ(p->fintensity, 60);
            }
        }
        delete p;
        r_colour::finalization();
    }
    sm.lastcolour = kept;
}

} // namespace
} // namespace qv::test::TcolourPick_test
