/*
 * Checks how text is wrapped, justified and drawn into a box, and how a text's settings pass to
 * and from key lines. The wrapping tests draw on an InkSheet and judge the result by measured
 * heights, by the rectangle of ink, or pixel by pixel against the same words placed by hand
 * through fontman. The later tests set fields of TtextBox or Ttextdata directly, then draw, or
 * send a string list through loadFromList and saveToList. In a drawn text "|" is a line break; in
 * the saved lists it is also the separator the test joins the keys with.
 */
#include "page/TtextBox.h"

#include "foundation/FoundationFixture.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "page/PageDrawing.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TtextBox_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// A sheet with the canvas font set for the word wrap: Arial 40 pixels high, no background.
struct Sheet : InkSheet {
    Sheet(int32_t w, int32_t h) : InkSheet(w, h) {
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        canvas.font().setName("Arial");
        canvas.font().setHeight(-40);
    }
};

// Only a's width and height are walked, so b must be at least as large. The caller passes two
// sheets made with the same size.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// Holds the fonts for the length of one test, because widths, heights and line breaks all depend
// on which font is found under a name.
class TextFixture : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        fonts =
            std::make_unique<ScopedFonts>(std::vector<std::string>{"Arial", "Liberation Serif"});
    }
    void TearDown() override {
        // The reverse of SetUp: the fonts are released while the base fixture is still up.
        fonts.reset();
        FoundationFixture::TearDown();
    }
    std::unique_ptr<ScopedFonts> fonts;
};

class TwordWrapTest : public TextFixture {};

TEST_F(TwordWrapTest, ParagraphsAndLastLetters) {
    Sheet s(600, 400);
    TwordWrap w;
    const TRect box{10, 10, 590, 390};
    const int32_t pitch = w.pitch(s.canvas);
    // 40 pixels at 96 per inch is 30 points, 42 pixels apart at 1.4.
    EXPECT_EQ(pitch, 42);
    const int32_t visual =
        static_cast<int32_t>(std::nearbyint(fontman->VisualFontHeight(s.canvas)));
    // A line that is followed by another counts a full pitch, while the last counts only the
    // visual height of its letters. So two lines give 42 + visual, one line gives visual alone,
    // and an empty text gives 0.
    EXPECT_EQ(w.height(s.canvas, box, "North|South"), pitch + visual);
    EXPECT_EQ(w.height(s.canvas, box, "North"), visual);
    EXPECT_EQ(w.height(s.canvas, box, ""), 0);
    w.Draw(s.canvas, box, "North|South");
    const TRect ink = s.ink();
    // The capitals stand at the top to the registry's reference measure (a few pixels).
    EXPECT_NEAR(ink.top, box.top, 4) << "the capitals' top at the box's top";
    // The ink's bottom is the last row that holds ink, so 1 is added to compare it with an edge
    // that lies just past the text.
    EXPECT_NEAR(ink.bottom + 1, box.top + pitch + visual, 1) << "the text ends at its letters";
}

TEST_F(TwordWrapTest, TokensAreReplacedBeforeLineBreaks) {
    Sheet s(600, 400);
    TwordWrap w;
    struct Hook : plat::TObject {
        // The handler gets its text in the sender's key and leaves the replacement there. A text
        // that is not the token passes through unchanged, as the second height call below needs.
        void run(plat::TObject* sender) {
            // The cast to a reference throws std::bad_cast if the sender is of another class, so a
            // wrong sender fails the test instead of being ignored.
            auto& o = dynamic_cast<TqvObject&>(*sender);
            if (o.key == "<address>")
                o.key = "1 High St|Leeds";
        }
    } hook;
    w.onDetoken = {&hook, &Hook::run};
    // The heights agree only if the "|" brought in by the token is seen as a line break, that is,
    // if tokens are replaced before the text is split.
    EXPECT_EQ(w.height(s.canvas, {0, 0, 600, 400}, "<address>"),
              w.height(s.canvas, {0, 0, 600, 400}, "1 High St|Leeds"));
    EXPECT_EQ(w.a.size(), 2u);
}

TEST_F(TwordWrapTest, WrapsWordsAndJustifies) {
    const int32_t W = 300;
    // The probe gets its font from the same constructor as the sheets drawn on later, so widths
    // measured here hold for them too.
    Sheet probe(10, 10);
    const int32_t sp = probe.canvas.textWidth(" ");
    const int32_t pitch = TwordWrap().pitch(probe.canvas);
    const std::vector<std::string> words{"one", "two", "three", "four", "five", "six"};
    std::string text;
    for (const auto& w : words)
        text += (text.empty() ? "" : " ") + w;

    // The lines fill up to W by hand: a word joins while width + space + word <= W.
    std::vector<std::vector<std::string>> lines(1);
    // Starting one space below zero cancels the space counted with the first word. With a space of
    // 10, words of 60 and 70 give -10 + 70 + 80 = 140, which is 60 + 10 + 70.
    int32_t width = -sp;
    for (const auto& w : words) {
        const int32_t v = probe.canvas.textWidth(w);
        // The check for an empty line lets a word wider than W take a line of its own without
        // leaving an empty line before it.
        if (!lines.back().empty() && width + sp + v > W) {
            lines.emplace_back();
            width = -sp;
        }
        lines.back().push_back(w);
        width += v + sp;
    }
    // Full justification needs a line that is not the last and has two words or more. Without
    // these two checks the "full" case could pass without stretching anything.
    ASSERT_GE(lines.size(), 2u);
    ASSERT_GE(lines[0].size(), 2u);

    struct Case {
        const char* name;
        int32_t hjustify;
    };
    // The table pairs each hjustify value with its placement: 0 left, 2 right, 6 centre and 32
    // full.
    for (const Case c : {Case{"left", 0}, Case{"right", 2}, Case{"centre", 6}, Case{"full", 32}}) {
        Sheet drawn(W + 40, 300);
        TwordWrap w;
        w.hjustify = c.hjustify;
        w.Draw(drawn.canvas, {20, 10, 20 + W, 290}, text);

        // The same words placed by hand, line by line.
        Sheet expected(W + 40, 300);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const auto& line = lines[l];
            const int32_t y = 10 + static_cast<int32_t>(l) * pitch;
            // As above, u starts at minus one space and ends as the words' widths plus the spaces
            // between them.
            int32_t u = -sp;
            std::string joined;
            for (const auto& word : line) {
                u += expected.canvas.textWidth(word) + sp;
                joined += (joined.empty() ? "" : " ") + word;
            }
            const bool last = l + 1 == lines.size();
            // The last line and a line of one word are not stretched. The second condition also
            // keeps n - 1, the divisor below, from being zero.
            if (c.hjustify == 32 && !last && line.size() >= 2) {
                const auto n = static_cast<int32_t>(line.size());
                // Adding (n - 1) * sp takes the ordinary spaces back out of u, so what is shared
                // out is W less the bare words. Three words 240 wide in all with a space of 10
                // give u = 260 and a gap of (300 + 20 - 260) / 2 = 30.
                const int32_t gap = static_cast<int32_t>(
                    std::nearbyint(static_cast<double>(W + (n - 1) * sp - u) / (n - 1)));
                int32_t x = 20;
                for (const auto& word : line) {
                    fontman->TopTextOut(expected.canvas, x, y, word);
                    x += expected.canvas.textWidth(word) + gap;
                }
            } else {
                const int32_t x = c.hjustify == 2   ? 20 + W - u
                                  : c.hjustify == 6 ? 20 + (W - u) / 2
                                                    : 20;
                fontman->TopTextOut(expected.canvas, x, y, joined);
            }
        }
        EXPECT_TRUE(samePixels(drawn.bm, expected.bm)) << c.name;
        if (c.hjustify == 32) {
            // The search stops one pitch below the top, so only the first line's ink is measured.
            // The tolerance takes in the rounding of the gaps and the blank beside the last
            // letter.
            const TRect first = drawn.ink({0, 0, W + 40, 10 + pitch});
            EXPECT_NEAR(first.right, 20 + W, 4) << "a full line reaches the right edge";
            const TRect lastLine =
                drawn.ink({0, 10 + pitch * static_cast<int32_t>(lines.size() - 1), W + 40, 300});
            EXPECT_LT(lastLine.right, 20 + W - 20) << "the last line stays left";
        }
    }
}

TEST_F(TwordWrapTest, AWordWiderThanTheBoxStandsAlone) {
    Sheet s(400, 200);
    TwordWrap w;
    // The box is only 40 pixels wide, less than the word, and there is no space at which to break
    // it.
    const TRect box{20, 10, 60, 190};
    EXPECT_EQ(w.height(s.canvas, box, "Extraordinarily"),
              static_cast<int32_t>(std::nearbyint(fontman->VisualFontHeight(s.canvas))))
        << "no empty line before it";
    w.Draw(s.canvas, box, "Extraordinarily");
    const TRect ink = s.ink();
    EXPECT_NEAR(ink.left, box.left, 4);
    EXPECT_GT(ink.right, box.right) << "it overflows to the right";
    EXPECT_NEAR(ink.top, box.top, 4);
}

class TtextBoxTest : public TextFixture {};

TEST_F(TtextBoxTest, BottomJustificationOfATallTextStartsAboveTheBox) {
    Sheet s(400, 400);
    TtextBox t;
    t.fontname = "Arial";
    t.size = 5;
    t.vjustify = 8;
    t.text = "one|two|three|four";
    // Four lines do not fit in a height of 50. The text keeps its last line at the bottom edge and
    // grows upwards out of the box.
    const TRect box{20, 250, 380, 300};
    t.Draw(s.canvas, box, 4);
    const TRect ink = s.ink();
    EXPECT_LT(ink.top, box.top);
    EXPECT_NEAR(ink.bottom + 1, box.bottom, 2);

    Sheet c(400, 400);
    t.vjustify = 6;
    t.text = "one";
    t.Draw(c.canvas, {20, 100, 380, 300}, 4);
    // The box runs from 100 to 300, so the middle of the ink should lie at 200.
    const TRect mid = c.ink();
    EXPECT_NEAR((mid.top + mid.bottom + 1) / 2, 200, 2) << "centred";
}

TEST_F(TtextBoxTest, KeysRoundTripAndDefaultsWriteOnlySizeAndText) {
    Ttextdata d;
    plat::TStringList out;
    d.saveToList(out);
    // The size and the text are written even at their defaults, and an empty text still gives its
    // "text=" line.
    EXPECT_EQ(out.text("|"), "font size=2.500000|text=|");

    Ttextdata full;
    full.fontname = "Liberation Serif";
    full.text = "A|B";
    full.bold = full.italic = true;
    full.size = 4.25;
    full.linespacing = 1.2;
    full.hjustify = 32;
    full.vjustify = 8;
    full.colour = 255;
    full.charSpacing = 10;
    plat::TStringList keys;
    full.saveToList(keys);
    // The number formats are part of what is checked: six decimals for the size, two for the line
    // spacing. The justifications 32 and 8 are written as the words "full" and "bottom".
    EXPECT_EQ(keys.text("|"), "colour=255|font=Liberation Serif|font size=4.250000|bold=yes|"
                              "italic=yes|line spacing=1.20|char spacing=10|"
                              "horizontal justify=full|vertical justify=bottom|text=A|B|");
    Ttextdata back;
    back.loadFromList(keys);
    plat::TStringList again;
    back.saveToList(again);
    // Comparing the lists after a second save shows up a key that loading drops or changes.
    EXPECT_EQ(again.text("|"), keys.text("|"));
}

TEST_F(TtextBoxTest, AColourThatIsNoNumberKeepsTheColourAndIsLogged) {
    Ttextdata d;
    plat::TStringList keys;
    keys.add("colour=red");
    keys.add("text=still read");
    d.loadFromList(keys);
    // The colour stays at its starting value 0, and the bad line does not stop the lines after it
    // from being read.
    EXPECT_EQ(d.colour, 0);
    EXPECT_EQ(d.text, "still read");
    EXPECT_TRUE(logged("colour is not a number: red"));
}

TEST_F(TtextBoxTest, VersionThreeTextsFillNinetyPercentOfTheirWidth) {
    Tpageitem item;
    item.setwidth(100);
    Ttextdata d;
    d.version = 3;
    // Loading a version 3 text needs the item: its width of 100 decides the font size, and its
    // marginmm is set along the way.
    d.p = &item;
    plat::TStringList keys;
    keys.add("font=Arial");
    keys.add("font colour=65280");
    keys.add("text=Hilltop Farm");
    d.loadFromList(keys);
    EXPECT_EQ(d.colour, 65280);
    EXPECT_EQ(d.hjustify, 6);
    EXPECT_EQ(d.vjustify, 6);
    EXPECT_DOUBLE_EQ(item.marginmm, 4);
    // Drawn at the size found, the text is 90 % of the width wide (to a pixel's rounding).
    const double P = os->getppmm();
    Sheet s(10, 10);
    s.canvas.font().setName("Arial");
    s.canvas.font().setHeight(fontman->fontHeight(s.canvas, "Arial", P, d.size));
    EXPECT_NEAR(s.canvas.textWidth(d.text) / (100 * P), 0.9, 0.02);

    // An empty text has no width: it keeps the default size instead of dividing by zero.
    Ttextdata empty;
    empty.version = 3;
    empty.p = &item;
    plat::TStringList none;
    none.add("text=");
    empty.loadFromList(none);
    EXPECT_DOUBLE_EQ(empty.size, 2.5);
}

} // namespace
} // namespace qv::test::TtextBox_test
