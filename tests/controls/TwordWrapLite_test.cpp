/*
 * Checks how TwordWrapLite turns text into character records, places them within fwidth and draws
 * them, and how ThitLabel paints itself. setvalue splits and places in one go with the font the
 * canvas has at that moment, so a test sets font, width and indents first and then reads the
 * records, the sizes or getvalue. Expected positions are mostly computed from the same canvas, so
 * they follow the font's real measures.
 */
#include "ControlsFixture.h"

#include "controls/ThitLabel.h"
#include "controls/TwordWrapLite.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::test::TwordWrapLite_test {
namespace {

using Rec = TwordWrapLite::Trec;

class TwordWrapLiteTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        bm = plat::gfx::Bitmap(300, 200, plat::gfx::PixelFormat::Bgr24);
        dc = std::make_unique<plat::gfx::DC>(&bm);
        cv = std::make_unique<plat::gfx::Canvas>(dc.get());
        cv->font().setName("Liberation Sans");
        // Clear of the tiny heights: -5 gets the enlarged layout and -6 no longer does.
        cv->font().setHeight(-12);
        ww.canvas = cv.get();
    }
    [[nodiscard]] int32_t w(const std::string& s) const { return cv->textWidth(s); }
    // Expected positions are multiples of this value, so its single rounding has to agree with the
    // layout to the pixel.
    [[nodiscard]] int32_t lineHeight() const {
        return plat::round32(fontman->VisualFontHeight(*cv) * ww.fspace * 1.4);
    }
    // The text of each laid-out line, by the records' y.
    [[nodiscard]] std::vector<std::pair<int32_t, std::string>> lines() const {
        // A y that differs from the last entry's starts a new line. Characters are cut to one
        // byte, so this suits ASCII text.
        std::vector<std::pair<int32_t, std::string>> out;
        for (const Rec& r : ww.a) {
            if (out.empty() || out.back().first != r.y)
                out.push_back({r.y, {}});
            if (r.ch == 13)
                out.back().second += "\\n";
            else
                out.back().second += static_cast<char>(r.ch);
        }
        return out;
    }

    // Declared in building order: destruction runs backwards, so the wrapper goes before the
    // canvas it points to, the canvas before its DC and the DC before the bitmap.
    plat::gfx::Bitmap bm;
    std::unique_ptr<plat::gfx::DC> dc;
    std::unique_ptr<plat::gfx::Canvas> cv;
    TwordWrapLite ww;
};

TEST_F(TwordWrapLiteTest, BarsBreaksAndRoundTrips) {
    struct Case {
        const char* text;
        std::vector<char32_t> chars;
        const char* value;
    };
    // A single bar is an ordinary character; two or more in a row make one break, so six bars come
    // back from getvalue as two. Accented letters make one record although they take two bytes in
    // UTF-8.
    const Case cases[] = {
        {"a||b", {U'a', 13, U'b'}, "a||b"},  {"a|b", {U'a', U'|', U'b'}, "a|b"},
        {"a|||b", {U'a', 13, U'b'}, "a||b"}, {"a||||||b", {U'a', 13, U'b'}, "a||b"},
        {"||a", {13, U'a'}, "||a"},          {"a|", {U'a', U'|'}, "a|"},
        {"é||ŵ", {U'é', 13, U'ŵ'}, "é||ŵ"},  {"", {}, ""},
    };
    ww.fwidth = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ww.setvalue(c.text);
        std::vector<char32_t> got;
        for (const Rec& r : ww.a)
            got.push_back(r.ch);
        EXPECT_EQ(got, c.chars);
        EXPECT_EQ(ww.getvalue(), c.value);
        for (const Rec& r : ww.a) {
            if (r.ch == 13) {
                EXPECT_EQ(r.width, 0);
            }
        }
    }
    // A break starts a new line at Indent, lower by a line and the paragraph space.
    ww.Indent = 7;
    ww.paraSpace = 5;
    ww.setvalue("a||b");
    const int32_t h = lineHeight();
    EXPECT_EQ(ww.a[2].x, 7);
    EXPECT_EQ(ww.a[2].y, h + 5);
    // Two lines, the paragraph space and a third of a line extra, in whole pixels: with h = 20
    // that is 6 + 40 + 5 = 51.
    EXPECT_EQ(ww.fheight, h / 3 + 2 * h + 5);
    EXPECT_EQ(ww.factualwid, std::max(w("a"), 7 + w("b")));
}

TEST_F(TwordWrapLiteTest, WrapsWordsWhole) {
    const int32_t h = lineHeight();
    struct Case {
        const char* name;
        const char* text;
        int32_t width;
        int32_t hanging;
        std::vector<std::pair<int32_t, std::string>> lines;
    };
    // Widths are measured on prefixes to put the edge inside a chosen word. A space moves down
    // with its word, while a hyphen stays on the upper line. A cut word keeps the character that
    // crosses the edge, so 4 m plus 2 pixels holds five m, and twelve split into 5, 5 and 2.
    const std::vector<Case> cases = {
        {"fits", "one two", w("one two") + 1, 0, {{0, "one two"}}},
        {"the last word moves down whole",
         "one two three",
         w("one two thr"),
         0,
         {{0, "one two"}, {h, " three"}}},
        {"hanging indent", "one two three", w("one two thr"), 12, {{0, "one two"}, {h, " three"}}},
        {"after a hyphen", "well-known", w("well-kn"), 0, {{0, "well-"}, {h, "known"}}},
        {"a long word is cut",
         "mmmmmmmmmmmm",
         4 * w("m") + 2,
         0,
         {{0, "mmmmm"}, {h, "mmmmm"}, {2 * h, "mm"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ww.fwidth = c.width;
        ww.hangingIndent = c.hanging;
        ww.setvalue(c.text);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(ww.fheight, h / 3 + static_cast<int32_t>(c.lines.size()) * h);
        EXPECT_LT(ww.factualwid, c.width + w("m"));
        // Every line after a wrap starts at the hanging indent; a space there takes no width.
        for (std::size_t i = 1; i < ww.a.size(); ++i) {
            if (ww.a[i].y != ww.a[i - 1].y) {
                EXPECT_EQ(ww.a[i].x, c.hanging);
            }
        }
    }
    // The space at the start of the wrapped line took no width: "three" starts at the indent.
    ww.fwidth = w("one two thr");
    ww.hangingIndent = 0;
    ww.setvalue("one two three");
    // Records 0 to 6 are "one two" and 7 is the space, so 8 is the t of "three".
    EXPECT_EQ(ww.a[8].ch, U't');
    EXPECT_EQ(ww.a[8].x, 0);
    EXPECT_EQ(ww.a[8].y, h);
    // An indent past the width still moves forward: one record a line, in order.
    ww.fwidth = 25;
    ww.hangingIndent = 500;
    ww.setvalue("ab cd-ef gh");
    ASSERT_EQ(ww.a.size(), 11U);
    // y may stay or grow but not fall back; the last two letters share a word and still end up a
    // line apart.
    for (std::size_t i = 1; i < ww.a.size(); ++i)
        EXPECT_GT(ww.a[i].y, ww.a[i - 1].y - 1);
    EXPECT_EQ(ww.a.back().y - ww.a[ww.a.size() - 2].y, h);
}

TEST_F(TwordWrapLiteTest, NarrowWidthsAndNoCanvasLeaveRecordsUnplaced) {
    struct Case {
        const char* name;
        int32_t width;
        bool canvas;
    };
    const Case cases[] = {{"width 20", 20, true}, {"width 0", 0, true}, {"no canvas", 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ww.canvas = c.canvas ? cv.get() : nullptr;
        ww.fwidth = c.width;
        // An arbitrary mark: a skipped layout must leave the height alone, while the text is still
        // split so that getvalue works.
        ww.fheight = 77;
        ww.setvalue("one two||three");
        EXPECT_EQ(ww.fheight, 77);
        EXPECT_EQ(ww.getvalue(), "one two||three");
        for (const Rec& r : ww.a) {
            EXPECT_EQ(r.x, 0);
            EXPECT_EQ(r.y, 0);
        }
    }
    // Drawing without a canvas does nothing (and does not fail).
    ww.canvas = nullptr;
    ww.draw(3, 4);
}

TEST_F(TwordWrapLiteTest, TinyFontsAreLaidOutLargeAndDrawnAsDots) {
    // Laid out at ten times the size and scaled back: the same lines as a font ten times as high
    // in ten times the width, divided by ten.
    TwordWrapLite big;
    plat::gfx::Canvas bigCv(dc.get());
    bigCv.font().setName("Liberation Sans");
    bigCv.font().setHeight(-50);
    big.canvas = &bigCv;
    big.fwidth = 400;
    big.setvalue("tiny text that wraps||and breaks");
    cv->font().setHeight(-5);
    ww.fwidth = 40;
    ww.setvalue("tiny text that wraps||and breaks");
    EXPECT_TRUE(ww.issmall);
    // The enlargement is internal: width and font must read as the caller set them.
    EXPECT_EQ(ww.fwidth, 40);
    EXPECT_EQ(cv->font().height(), -5);
    EXPECT_EQ(ww.fheight, big.fheight / 10);
    ASSERT_EQ(ww.a.size(), big.a.size());
    for (std::size_t i = 0; i < ww.a.size(); ++i) {
        EXPECT_EQ(ww.a[i].x, big.a[i].x / 10);
        EXPECT_EQ(ww.a[i].y, big.a[i].y / 10);
    }
    // Makes sure there is more than one line, so that the y comparison isn't just zeros.
    EXPECT_GT(ww.a.back().y, 0);
    // Six pixels is not tiny.
    cv->font().setHeight(-6);
    ww.setvalue("x");
    EXPECT_FALSE(ww.issmall);

    struct Case {
        int32_t height;
        bool dots;
    };
    // The sign makes no difference at 3, and one pixel more already ends the drawing as dots.
    for (const Case c : {Case{-3, true}, Case{3, true}, Case{-4, false}}) {
        SCOPED_TRACE(c.height);
        cv->font().setHeight(c.height);
        ww.fontColour = 0x0000FF;
        ww.fwidth = 60;
        ww.setvalue("dotted||text");
        plat::gfx::DC paint(&bm);
        {
            plat::gfx::Canvas fill(&paint);
            // Wipes the previous case's red pixels, which the scan below would count. The inner
            // block ends this canvas before the text is drawn on the same bitmap.
            fill.brush().setColor(0xFFFFFF);
            fill.fillRect(TRect{0, 0, 300, 200});
        }
        ww.draw(10, 20);
        // One pixel a record, shifted by the drawing origin: (4, 0) becomes (14, 20). In a set,
        // records that share a pixel after scaling count once.
        std::set<std::pair<int32_t, int32_t>> expected;
        for (const Rec& r : ww.a)
            if (r.ch != 13)
                expected.insert({r.x + 10, r.y + 20});
        std::set<std::pair<int32_t, int32_t>> red;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 300; ++x)
                if (bm.pixel(x, y) == 0x0000FF)
                    red.insert({x, y});
        if (c.dots)
            EXPECT_EQ(red, expected);
        else
            EXPECT_NE(red, expected);
    }
}

TEST_F(TwordWrapLiteTest, HitLabelFillsFramesAndGreysItsCaption) {
    auto* lab = new ThitLabel(form.get());
    lab->setBounds(10, 10, 120, 24);
    lab->colour = 0xE0E0E0;
    lab->setcap("12/03/2024");
    app->processMessages();
    EXPECT_EQ(lab->cursor(), plat::ui::crHandPoint);
    // Takes a fresh picture at each call and looks at the label's 120 by 24 pixels alone.
    auto count = [&](auto pred) {
        const plat::gfx::Bitmap b = shot();
        int n = 0;
        for (int32_t y = 10; y < 34; ++y)
            for (int32_t x = 10; x < 130; ++x)
                n += pred(b.pixel(x, y)) ? 1 : 0;
        return n;
    };
    // Both predicates look at the lowest byte. Their ranges don't meet, and the fill's 0xE0 (224)
    // is in neither, so it isn't counted as text.
    const auto dark = [](int32_t p) { return (p & 0xFF) < 60; };
    const auto grey = [](int32_t p) { return (p & 0xFF) >= 100 && (p & 0xFF) < 160; };
    EXPECT_EQ(count(dark), 0) << "disabled: grey text";
    EXPECT_GT(count(grey), 5);
    lab->fenabled = true;
    lab->invalidate();
    app->processMessages();
    EXPECT_GT(count(dark), 5);
    EXPECT_EQ(shot().pixel(10, 10), 0xE0E0E0);
    lab->withborder = true;
    lab->invalidate();
    app->processMessages();
    EXPECT_EQ(shot().pixel(10, 10), 0) << "the frame in the canvas pen";
    // Two pixels in from the corner the fill still shows, so the frame must stay thin.
    EXPECT_EQ(shot().pixel(12, 12), 0xE0E0E0);
}

} // namespace
} // namespace qv::test::TwordWrapLite_test
