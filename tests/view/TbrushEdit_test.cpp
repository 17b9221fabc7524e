/*
 * Exercises the brush panel through a real form: its starting values, typed opacity, chosen
 * colour, close cross, layout and painting. Each test builds the panel through the fixture's
 * helper, acts on its controls or clicks at screen positions, then compares the panel's fields
 * with the settings store and a count of change events. Settings a test wants the panel to pick up
 * are written before the panel is built.
 */
#include "ViewFixture.h"

#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "view/TbrushEdit.h"

#include <string>

namespace qv::test::TbrushEdit_test {
namespace {

class TbrushEditTest : public ViewFixture {
protected:
    TbrushEdit* make() {
        // The panel keeps the height it gave itself, so the 82 checked below is its own value. The
        // handler is attached after construction, so nothing raised by the constructor is counted.
        auto* e = new TbrushEdit(form.get());
        e->setBounds(100, 120, 200, e->height());
        e->onchange = {this, &TbrushEditTest::changed};
        app->processMessages();
        return e;
    }
    void changed(plat::TObject*) { ++changes; }
    // Takes client coordinates of the control and converts them to screen ones. The move is
    // processed before the click, and the click before returning, so callers can check results at
    // once.
    void clickAt(const plat::ui::TControl& c, int32_t x, int32_t y) {
        const plat::TPoint p = c.clientToScreen({x, y});
        hb->mouseMove(p.x, p.y);
        app->processMessages();
        hb->click(p.x, p.y);
        app->processMessages();
    }
    static TQVini& settings() { return r_base::settings(); }
    int changes = 0;
};

TEST_F(TbrushEditTest, WithoutStoredValuesShowsRedAndTenPercent) {
    TbrushEdit* e = make();
    EXPECT_EQ(e->brushColour, 255);
    EXPECT_EQ(e->brushOpacity, 10);
    EXPECT_EQ(e->opacityEdit->gettext(), "10");
    EXPECT_EQ(e->height(), 82);
    EXPECT_FALSE(settings().valueExists("tools", "brush opacity")) << "reading writes nothing";
}

TEST_F(TbrushEditTest, ReadsTheStoredColourAndOpacity) {
    // Colours hold red in the low byte, so 0xFF0000 is blue and differs from the default red, 255.
    settings().writeInteger("tools", "brush colour", 0xFF0000);
    settings().writeInteger("tools", "brush opacity", 55);
    TbrushEdit* e = make();
    EXPECT_EQ(e->brushColour, 0xFF0000);
    EXPECT_EQ(e->opacityEdit->gettext(), "55");
}

TEST_F(TbrushEditTest, TypedOpacityIsStoredAsTypedWhenItIsAWholeNumber) {
    struct Case {
        const char* name;
        const char* typed;
        bool stored;
        int32_t value;
    };
    const Case cases[] = {
        {.name = "in range", .typed = "45", .stored = true, .value = 45},
        {.name = "above 100 kept", .typed = "150", .stored = true, .value = 150},
        {.name = "negative kept", .typed = "-5", .stored = true, .value = -5},
        {.name = "text", .typed = "abc", .stored = false, .value = 0},
        {.name = "decimal", .typed = "12.5", .stored = false, .value = 0},
        {.name = "empty", .typed = "", .stored = false, .value = 0},
        {.name = "beyond 32 bits", .typed = "99999999999", .stored = false, .value = 0},
    };
    TbrushEdit* e = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store and field both go back to 33 before each case, so a rejected text must leave 33 in
        // both and an earlier case's value cannot pass for a result. The edit's text is not reset.
        settings().writeInteger("tools", "brush opacity", 33);
        e->brushOpacity = 33;
        changes = 0;
        e->opacityEdit->setText(c.typed);
        app->processMessages();
        const int32_t want = c.stored ? c.value : 33;
        EXPECT_EQ(e->brushOpacity, want);
        // The fallback of -1 matches no expected value, so a missing key fails the check.
        EXPECT_EQ(settings().readInteger("tools", "brush opacity", -1), want);
        EXPECT_EQ(changes, c.stored ? 1 : 0);
    }
}

TEST_F(TbrushEditTest, AChosenColourIsStoredAndAnnounced) {
    TbrushEdit* e = make();
    e->colourBut->setcolour(0x00FF00, 100);
    // The colour picker raises the button's select event when the user confirms a colour.
    e->colourBut->onSelect.raise(e->colourBut);
    EXPECT_EQ(e->brushColour, 0x00FF00);
    EXPECT_EQ(settings().readInteger("tools", "brush colour", -1), 0x00FF00);
    EXPECT_EQ(changes, 1);
}

TEST_F(TbrushEditTest, TheCloseCrossHidesThePanelAndRaisesNothing) {
    TbrushEdit* e = make();
    e->show();
    app->processMessages();
    // The cross is a 16 pixel square in the top right corner: 200 - 16 = 184. The test stops here
    // if it has moved, since the click at (192, 8) aims at its centre.
    ASSERT_EQ(e->closeBox, (TRect{184, 0, 200, 16}));
    // A click elsewhere on the panel does nothing.
    clickAt(*e, 20, 70);
    EXPECT_EQ(e->hit, 0);
    EXPECT_TRUE(e->visible());
    clickAt(*e, 192, 8);
    EXPECT_EQ(e->hit, 1);
    EXPECT_FALSE(e->visible());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(settings().valueExists("tools", "brush opacity"));
    EXPECT_FALSE(settings().valueExists("tools", "brush colour"));
}

TEST_F(TbrushEditTest, LaysOutItsControlsAndPaintsTheCaptions) {
    TbrushEdit* e = make();
    EXPECT_EQ(e->colourBut->left(), 4);
    EXPECT_EQ(e->colourBut->top(), 20);
    EXPECT_EQ(e->colourBut->height(), 20);
    EXPECT_EQ(e->opacityEdit->boundsRect(), (TRect{100, 44, 150, 64}));
    const plat::gfx::Bitmap b = shot();
    // The pale yellow face inside a grey frame.
    const plat::TPoint o = e->clientToScreen({0, 0});
    EXPECT_EQ(b.pixel(o.x, o.y + 40), 0x808080);
    // Row 75 lies below the edit, which ends at 64, and inside the 82 pixel height, so it samples
    // bare face.
    EXPECT_EQ(b.pixel(o.x + 60, o.y + 75), r_colour::FadeColour(0x00FFFF, 0xFFFFFF, 85));
    // Dark text left of the edit ("brush opacity") and right of it ("%").
    auto dark = [](TColor p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 300; };
    // Counts dark pixels over the edit's rows, 44 to 63, between two panel columns, the right one
    // excluded. The ranges used stay clear of the edit's own span, 100 to 150, so its digits are
    // not counted.
    auto inkIn = [&](int32_t x0, int32_t x1) {
        int n = 0;
        for (int32_t y = o.y + 44; y < o.y + 64; ++y)
            for (int32_t x = o.x + x0; x < o.x + x1; ++x)
                n += dark(b.pixel(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GT(inkIn(10, 96), 20);
    EXPECT_GT(inkIn(152, 170), 3);
}

} // namespace
} // namespace qv::test::TbrushEdit_test
