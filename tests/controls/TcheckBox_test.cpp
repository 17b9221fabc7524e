#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "foundation/TQVcontrol.h"
#include "platform/gfx/Bitmap.h"
#include "support/Golden.h"

#include <set>

namespace qv::test::TcheckBox_test {
namespace {

constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

class TcheckBoxTest : public ControlsFixture {
public:
    TcheckBox* make(int32_t x, int32_t y, const std::string& caption = "Show labels") {
        auto* c = new TcheckBox(form.get());
        c->setBounds(x, y, c->width(), c->height());
        c->setCaption(caption);
        app->processMessages();
        return c;
    }
    void clicked(plat::TObject* sender) {
        ++clicks;
        lastSender = sender;
        if (auto* c = dynamic_cast<TcheckBox*>(sender))
            stateSeen = c->checked();
    }
    // The colours of the control's picture.
    static std::set<TColor> coloursOf(TcheckBox& c) {
        std::set<TColor> out;
        c.redraw();
        const plat::gfx::Bitmap& b = c.bm->bitmap();
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x)
                out.insert(b.pixel(x, y));
        return out;
    }

    int clicks = 0;
    plat::TObject* lastSender = nullptr;
    bool stateSeen = false;
};

TEST_F(TcheckBoxTest, AClickTogglesAndReportsOnce25msAfterTheRelease) {
    TcheckBox* c = make(20, 20);
    c->onClick = {static_cast<TcheckBoxTest*>(this), &TcheckBoxTest::clicked};
    const plat::TPoint at = c->clientToScreen({5, c->height() / 2});
    moveTo(at.x, at.y);
    down();
    EXPECT_FALSE(c->checked()) << "the press changes nothing";
    up();
    EXPECT_TRUE(c->checked());
    EXPECT_EQ(clicks, 0) << "not yet: the handler runs after the release's message";
    hb->advance(24);
    EXPECT_EQ(clicks, 0);
    hb->advance(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lastSender, c);
    EXPECT_TRUE(stateSeen) << "the handler sees the new state";
    hb->advance(100);
    EXPECT_EQ(clicks, 1) << "once";
    hb->click(at.x, at.y);
    app->processMessages();
    hb->advance(25);
    EXPECT_FALSE(c->checked());
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(stateSeen);
    // Setting the state from code raises nothing; the mixed look leaves the state underneath.
    c->setchecked(true);
    c->setVarious(true);
    hb->advance(100);
    EXPECT_EQ(clicks, 2);
    hb->click(at.x, at.y);
    app->processMessages();
    EXPECT_FALSE(c->checked()) << "a click still toggles under the mixed look";
    EXPECT_TRUE(c->various());
}

TEST_F(TcheckBoxTest, WidthFollowsTheCaption) {
    struct Case {
        const char* name;
        bool rightaligned;
        bool fauto;
        std::string first, second;
    };
    const Case cases[] = {
        {"left-aligned grows to the right", false, true, "Short", "A much longer caption"},
        {"right-aligned grows to the left", true, true, "Short", "A much longer caption"},
        {"an empty caption keeps the width", false, true, "Short", ""},
        {"without auto the width stays", false, false, "Short", "A much longer caption"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* c = new TcheckBox(form.get());
        c->fauto = k.fauto;
        c->rightaligned = k.rightaligned;
        c->setBounds(100, 10, 90, 20);
        c->setCaption(k.first);
        const int32_t left = c->left();
        const int32_t right = c->left() + c->width();
        const int32_t width = c->width();
        c->setCaption(k.second);
        if (!k.fauto || k.second.empty()) {
            EXPECT_EQ(c->width(), width);
            EXPECT_EQ(c->left(), left);
            continue;
        }
        EXPECT_GT(c->width(), width);
        EXPECT_EQ(c->width(), c->getNwidth());
        if (k.rightaligned)
            EXPECT_EQ(c->left() + c->width(), right);
        else
            EXPECT_EQ(c->left(), left);
        delete c;
    }
    // The rescale message takes the interface size again and lays the box out anew.
    auto* scaled = new TcheckBox(form.get());
    scaled->fontsize = 20;
    scaled->setCaption("Rescaled");
    const int32_t big = scaled->width();
    scaled->perform(32769, 0, 0);
    EXPECT_EQ(scaled->fontsize, os->fontsize());
    EXPECT_LT(scaled->width(), big);

    auto* tiny = new TcheckBox(form.get());
    tiny->fontsize = 1;
    tiny->setCaption("i");
    EXPECT_GE(tiny->width(), os->gp(18)) << "never below the glyph's room";
}

TEST_F(TcheckBoxTest, CaptionAndGlyphColours) {
    const TColor blue = rgb(0, 0, 255);
    const TColor silver = rgb(192, 192, 192);
    // Large enough for the glyph's strokes to have pixels of their full colour.
    TcheckBox* c = make(10, 10, "");
    c->fontsize = 24;
    c->setBounds(10, 10, 100, 40);
    c->setCaption("Scale [metres]");
    auto cols = coloursOf(*c);
    EXPECT_TRUE(cols.count(blue)) << "the bracketed part in blue";
    EXPECT_TRUE(cols.count(rgb(160, 0, 0))) << "the unchecked glyph in dark red";
    c->setchecked(true);
    EXPECT_TRUE(coloursOf(*c).count(rgb(0, 128, 0)));
    c->negative = true;
    EXPECT_TRUE(coloursOf(*c).count(rgb(128, 0, 0)));
    c->setVarious(true);
    EXPECT_TRUE(coloursOf(*c).count(varColour));
    c->setEnabled(false);
    cols = coloursOf(*c);
    EXPECT_FALSE(cols.count(blue)) << "a disabled caption is silver throughout";
    EXPECT_TRUE(cols.count(silver));
    EXPECT_FALSE(cols.count(varColour));

    // A white caption colour draws the glyph white in every state.
    TcheckBox* w = make(10, 50, "");
    w->fontsize = 24;
    w->setBounds(10, 50, 100, 40);
    w->setCaption("White");
    w->setColour(rgb(0, 0, 80));
    w->fontcolour = 0xFFFFFF;
    w->selectedFontColour = 0xFFFFFF;
    for (const bool chk : {false, true})
        for (const bool var : {false, true}) {
            w->setchecked(chk);
            w->setVarious(var);
            const auto wc = coloursOf(*w);
            EXPECT_TRUE(wc.count(0xFFFFFF)) << chk << var;
            for (const TColor g : {rgb(160, 0, 0), rgb(0, 128, 0), varColour})
                EXPECT_FALSE(wc.count(g)) << chk << var;
        }
}

TEST_F(TcheckBoxTest, BackgroundComesFromTheParent) {
    form->setColor(rgb(10, 20, 30));
    TcheckBox* c = make(10, 10, "");
    EXPECT_EQ(c->getColour(), dlgColour) << "a parent that is no program control";
    EXPECT_EQ(c->bm->bitmap().pixel(c->width() - 1, 0), dlgColour);
    c->setColour(0);
    c->redraw();
    EXPECT_EQ(c->getColour(), rgb(10, 20, 30)) << "0 takes the parent's brush at the redraw";
    EXPECT_EQ(c->bm->bitmap().pixel(c->width() - 1, 0), rgb(10, 20, 30));

    auto* panel = new TQVcontrol(form.get());
    panel->colour = rgb(200, 210, 220);
    panel->setBounds(0, 100, 200, 100);
    auto* inner = new TcheckBox(panel);
    EXPECT_EQ(inner->getColour(), rgb(200, 210, 220));
}

// Box and radio in the unchecked, checked, mixed, disabled, negative and right-aligned looks,
// one column each, against the golden sheet. Glyphs and captions are antialiased text: a pixel
// differs when a channel is off by more than 40, and at most 1 % of the pixels may differ.
TEST_F(TcheckBoxTest, GoldenSheetOfLooks) {
    constexpr int32_t kW = 110;
    constexpr int32_t kH = 24;
    form->setBounds(0, 0, 6 * kW, 2 * kH);
    form->setColor(0xFFFFFF);
    app->processMessages();
    const char* names[] = {"Unchecked", "Checked", "Mixed", "Disabled", "Negative", "Right"};
    for (int radio = 0; radio < 2; ++radio)
        for (int look = 0; look < 6; ++look) {
            auto* c = new TcheckBox(form.get());
            c->setColour(0xFFFFFF);
            c->asRadio = radio == 1;
            c->rightaligned = look == 5;
            c->negative = look == 4;
            c->setBounds(look * kW, radio * kH, kW - 4, kH);
            c->setCaption(names[look]);
            if (look == 5)
                c->setBounds(look * kW + kW - 4 - c->width(), radio * kH, c->width(), kH);
            c->setchecked(look == 1 || look == 3 || look == 4 || look == 5);
            c->setVarious(look == 2);
            if (look == 3)
                c->setEnabled(false);
        }
    app->processMessages();
    expectMatchesGolden(shot(), "controls_checkbox_sheet_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test::TcheckBox_test
