/*
 * Checks rich text on a page from layout through to pixels and stored keys. The drawing tests set
 * a text, draw it into an all-white bitmap and then read back either the laid-out lines or the
 * rows that hold ink. Other tests lay RTF out directly, without a bitmap, to compare line
 * positions in whole pixels or to compare words per line with LibreOffice's PDF. The storage tests
 * pass texts through key lists and linked files. One long sample text serves the zoom, height and
 * LibreOffice tests, so a change to its wording or margins affects all three.
 */
#include "page/TrtfDraw.h"

#include "foundation/FoundationFixture.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "page/TtokenMan.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/RichLayout.h"
#include "support/Programs.h"

#include "page/PageDrawing.h"
#include "platform/sys/OfficeProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TrtfDraw_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// Two paragraphs: centred with bold, italic, a larger size and red; right-aligned with a smaller
// size and blue. The page is 4.5 inches of text wide (6480 twips) for LibreOffice.
const std::string kBody =
    R"({\colortbl;\red200\green0\blue0;\red0\green0\blue180;})"
    R"(\paperw9360\paperh15840\margl1440\margr1440\margt1440\margb1440 )"
    R"(\pard\qc\f0\fs24 The old mill stands by the river where the {\b huge grey millstones} )"
    R"(once turned {\i slowly} through the {\fs32\cf1 summer evenings} of the valley, and a path )"
    R"(runs to the bridge.\par)"
    R"(\pard\qr\fs20 Walkers follow {\cf2 the green lane} past the chapel and the {\b\fs28 )"
    R"(three tall beeches} to the top of the ridge above the farm.\par})";
// The group opened here by {\rtf1 is closed by the last brace of kBody, so neither half is valid
// RTF alone.
const std::string kRtf =
    std::string(R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}})") + kBody;
// Follows from the page set in kBody: 9360 of paper less two margins of 1440 leaves 6480 twips,
// which is 114.3 mm. It has to change together with those margins.
constexpr int32_t kWidthTwips = 6480;

// Filling with 0xFF makes each pixel read 0xFFFFFF, the value the ink helpers below take as blank.
Bitmap sheet(int32_t w, int32_t h) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    bm.fillBytes(0xFF);
    return bm;
}

// Splitting at whitespace drops any space left at a line's end, so two layouts compare equal when
// they differ only there.
std::vector<std::vector<std::string>> wordsOf(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        out.push_back(words);
    }
    return out;
}

// Stops at the first inked pixel of a row, so a row counts once however much it holds, and the
// white gaps between lines do not count.
int32_t inkRows(const Bitmap& bm) {
    int32_t rows = 0;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (bm.pixel(x, y) != 0xFFFFFF) {
                ++rows;
                break;
            }
    return rows;
}

// Returns a row index counted from 0, or -1 for a sheet with no ink.
int32_t lowestInk(const Bitmap& bm) {
    for (int32_t y = bm.height() - 1; y >= 0; --y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (bm.pixel(x, y) != 0xFFFFFF)
                return y;
    return -1;
}

// Holds the fonts for the length of one test. They are made after the base fixture is set up and
// released before it is torn down, so they live wholly inside its lifetime.
class RtfFixture : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        fonts = std::make_unique<ScopedFonts>();
    }
    void TearDown() override {
        fonts.reset();
        FoundationFixture::TearDown();
    }
    std::unique_ptr<ScopedFonts> fonts;
};

class TrtfDrawTest : public RtfFixture {};

TEST_F(TrtfDrawTest, TwoZoomsBreakAtTheSameWords) {
    const double screen = os->getppmm();
    std::vector<std::string> first;
    for (const double zoom : {1.0, 2.5}) {
        TrtfDraw d;
        d.settext(kRtf);
        const double P = screen * zoom;
        // The width in pixels grows with the zoom while the width on paper stays 114.3 mm, so the
        // line breaks may not depend on the zoom. The sheet is 20 pixels wider to leave 10 on
        // either side.
        const auto w = static_cast<int32_t>(std::nearbyint(114.3 * P)); // 4.5 inches
        Bitmap bm = sheet(w + 20, static_cast<int32_t>(120 * P));
        plat::gfx::DC dc(&bm);
        plat::gfx::Canvas c(&dc);
        d.Draw(c, {10, 10, 10 + w, bm.height() - 10}, P);
        const std::vector<std::string> lines = d.rtf->layout().lineTexts();
        // Without several lines the comparison below would say nothing about where they break.
        ASSERT_GE(lines.size(), 4u) << "zoom " << zoom;
        if (first.empty())
            first = lines;
        else
            EXPECT_EQ(lines, first) << "zoom " << zoom;
        // The drawing is scaled: its ink is as many rows tall, relative to the zoom.
        const double rows = inkRows(bm) / zoom;
        // This is a lower bound only: at zoom 2.5 more than 50 rows must hold ink.
        EXPECT_GT(rows, 20) << "zoom " << zoom;
    }
}

TEST_F(TrtfDrawTest, LinesAreAsHighAsTheirOwnFontsAndAlignedByParagraph) {
    const std::string rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\fs20 small\par)"
                            R"(\pard\fs60 large\par\pard\qc\fs20 mid\par\pard\qr\sb240 right\par})";
    plat::ui::TRichLayout layout;
    // 2880 twips are 2 inches, so the lines are 192 pixels wide at 96 per inch.
    layout.layout(plat::ui::readRtf(rtf), 2880, 96, {});
    const auto& lines = layout.lines();
    ASSERT_EQ(lines.size(), 4u);
    // \fs counts half points: 30 point text against 10 point.
    EXPECT_GT(lines[1].height, 2 * lines[0].height) << "a line is as high as its own font";
    EXPECT_EQ(lines[2].height, lines[0].height);
    // \sb240 is 240 twips, and 240 * 96 / 1440 = 16 pixels. The gap belongs to the paragraph that
    // asks for it and shifts its line's top.
    EXPECT_EQ(lines[3].top, lines[2].top + lines[2].height + 16) << "12 points before";
    const int32_t width = 2880 * 96 / 1440;
    const auto& mid = lines[2].runs.front();
    const auto& right = lines[3].runs.front();
    // A centred run narrower than half the line starts between 48 and 96 of the 192 pixels; a
    // right-aligned one of that size starts past 96.
    EXPECT_GT(mid.x, width / 4);
    EXPECT_LT(mid.x, width / 2);
    EXPECT_GT(right.x, width / 2);
}

TEST_F(TrtfDrawTest, HeightIsTheLowestInkAndCaptionsStandAtTheBottom) {
    TrtfDraw d;
    d.settext(kRtf);
    const double P = os->getppmm();
    const int32_t w = static_cast<int32_t>(std::nearbyint(114.3 * P));
    // The height is expected to equal the index of the lowest inked row, not a count of rows: ink
    // ending on row 99 gives 99.
    const int32_t h = d.getHeight(w, 1000, P);
    Bitmap bm = sheet(w, 1000);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas c(&dc);
    d.Draw(c, {0, 0, w, 1000}, P);
    EXPECT_EQ(h, lowestInk(bm)) << "the last row that is not white";

    Bitmap cap = sheet(w, 1000);
    plat::gfx::DC cdc(&cap);
    plat::gfx::Canvas cc(&cdc);
    const int32_t top = d.DrawAtBottom(cc, {0, 0, w, 1000}, P);
    EXPECT_EQ(top, 1000 - h);
    EXPECT_EQ(lowestInk(cap), 999) << "the caption's lowest ink on the box's last row";

    // A box of no height draws nothing; a short box cuts whole lines at its bottom.
    Bitmap none = sheet(w, 200);
    plat::gfx::DC ndc(&none);
    plat::gfx::Canvas nc(&ndc);
    d.Draw(nc, {0, 100, w, 100}, P);
    EXPECT_EQ(lowestInk(none), -1);
    // The same sheet can be used again because the check above has shown it is still blank; any
    // ink found now comes from this call.
    d.Draw(nc, {0, 0, w, 40}, P);
    EXPECT_GE(lowestInk(none), 0);
    EXPECT_LT(lowestInk(none), 40);
}

// A value holding the rich text's own marks is shown as written, in rich text and in plain text.
TEST_F(TrtfDrawTest, TokensShowTheirValuesWhileThePageKeepsItsBytes) {
    const std::string rich = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\fs24 By <owner>.\par})";
    struct Case {
        std::string source;
        std::string owner;
    };
    // The values cover a letter outside ASCII, braces with control words, and a lone closing brace
    // that would end the RTF group early if it were put in unescaped. The last case is a plain
    // text source.
    const Case cases[] = {{rich, "Zoë Hart"},
                          {rich, R"(Hart {and} Co\b0 \par })"},
                          {rich, "}"},
                          {"By <owner>.", R"(a\b {c})"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        TtokenMan tokens("", false);
        tokens.projectList().add("owner=" + c.owner);
        TrtfDraw d;
        d.settext(c.source);
        // The handler is bound to the local token manager, which is declared before d and so
        // outlives it.
        d.onTokens = {&tokens, &TtokenMan::doDetoken};
        const double P = os->getppmm();
        Bitmap bm = sheet(600, 100);
        plat::gfx::DC dc(&bm);
        plat::gfx::Canvas cv(&dc);
        d.Draw(cv, {0, 0, 600, 100}, P);
        // A single expected line also shows that a \par inside the value starts no new paragraph.
        EXPECT_EQ(d.rtf->layout().lineTexts(), std::vector<std::string>{"By " + c.owner + "."});
        EXPECT_TRUE(d.rtf->ftokens);
        EXPECT_EQ(d.gettext(), c.source) << "the page's bytes stay as they were";
    }
}

TEST_F(TrtfDrawTest, KeysAndBadHex) {
    TrtfData caption;
    plat::TStringList out;
    caption.SaveToList(out, true);
    EXPECT_EQ(out.text("|"), "caption=|") << "an empty caption is still written";

    TrtfData item;
    item.settext("{\\rtf1 A}");
    plat::TStringList keys;
    item.SaveToList(keys, false);
    // Each byte is written as two hexadecimal digits, so the 9 characters of the text give 18,
    // starting with 7B for the brace.
    EXPECT_EQ(keys.text("|"), "data=7B5C7274663120417D|embed=yes|");
    TrtfData back;
    back.loadfromList(keys, false);
    EXPECT_EQ(back.gettext(), "{\\rtf1 A}");
    EXPECT_TRUE(back.embed);

    struct Case {
        const char* name;
        const char* line;
    };
    // 7B5 has a digit left over, 7G5C has an even length but a letter that is no digit, and the
    // last one brings the fault in under the caption key.
    for (const Case c : {Case{"odd length", "data=7B5"}, Case{"not hexadecimal", "data=7G5C"},
                         Case{"caption", "caption=zz"}}) {
        TrtfData bad;
        // An old text is put in first, so that an empty result proves the failed load cleared it.
        bad.settext("old");
        plat::TStringList l;
        l.add(c.line);
        bad.loadfromList(l, false);
        EXPECT_TRUE(bad.getEmpty()) << c.name;
    }
    EXPECT_TRUE(logged("not hexadecimal bytes"));
}

TEST_F(TrtfDrawTest, LinkedFilesAreReadAndTooLargeOnesRefused) {
    const std::string file = home->writeFile("notes.rtf", "{\\rtf1 Linked}");
    TrtfData d;
    // The folder has to be set before loading, since <root> in the file name stands for it.
    d.dir = home->path();
    plat::TStringList keys;
    keys.add("filename=<root>notes.rtf");
    d.loadfromList(keys, false);
    EXPECT_EQ(d.gettext(), "{\\rtf1 Linked}");
    EXPECT_EQ(d.fname, file);
    EXPECT_FALSE(d.embed);
    plat::TStringList out;
    d.SaveToList(out, false);
    // A linked text is saved as its name alone, with the folder turned back into <root> and no
    // data key.
    EXPECT_EQ(out.text("|"), "filename=<root>notes.rtf|");

    // A sparse file past the limit is refused without being read.
    const std::string big = home->path() + "big.rtf";
    { std::ofstream(big, std::ios::binary) << "{"; }
    // One byte over is the smallest size that must be refused. The inner block above has already
    // closed the stream, so nothing is written after the resize.
    std::filesystem::resize_file(big, TrtfData::maxFileBytes + 1);
    TrtfData refused;
    EXPECT_FALSE(refused.setname(big));
    EXPECT_TRUE(refused.getEmpty());
    EXPECT_TRUE(logged("rich text file too large"));
}

// LibreOffice lays the same RTF out at the same width; its words per line are ours. Both use
// the same faces (Arial is Liberation Sans through fontconfig), but LibreOffice places glyphs at
// fractional positions where we keep whole pixels at 96 per inch: the text is chosen so that no
// line of ours ends within 3 % of the width, where such rounding could move a word.
TEST_F(TrtfDrawTest, WordsPerLineAgreeWithLibreOffice) {
    // A missing program fails the test instead of skipping it.
    ASSERT_TRUE(onPath("soffice")) << "scripts/install-deps installs libreoffice-writer";
    ASSERT_TRUE(onPath("pdftotext")) << "scripts/install-deps installs poppler-utils";
    const std::string d = home->path();
    home->writeFile("legend.rtf", kRtf);
    plat::prepareOfficeProfile(d + "lo-profile", "soffice");
    // The time limit turns a hanging conversion into a non-zero exit code, which fails here with
    // the log as the message.
    ASSERT_EQ(runProgram({"timeout", "300", "soffice",
                          "-env:UserInstallation=file://" + d + "lo-profile", "--headless",
                          "--norestore", "--convert-to", "pdf", "--outdir", d, d + "legend.rtf"},
                         d + "soffice.log"),
              0)
        << slurp(d + "soffice.log");
    ASSERT_EQ(
        runProgram({"pdftotext", "-bbox", d + "legend.pdf", d + "legend.html"}, d + "soffice.log"),
        0);
    const std::string html = slurp(d + "legend.html");
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<std::vector<std::string>> theirs;
    double prevXMax = 1e9, prevYMax = -1e9;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word);
         it != std::sregex_iterator(); ++it) {
        const double xMin = std::stod((*it)[1]), yMin = std::stod((*it)[2]);
        const double xMax = std::stod((*it)[3]), yMax = std::stod((*it)[4]);
        // A new line starts when a word begins left of where the previous one ended, or when its
        // top lies below the previous bottom. The second test is needed for a short centred line
        // followed by a right-aligned one, whose first word may start further right. Words of
        // mixed sizes on one line overlap in height and stay together.
        if (theirs.empty() || xMin < prevXMax - 0.5 || yMin > prevYMax - 1)
            theirs.emplace_back();
        theirs.back().push_back((*it)[5]);
        prevXMax = xMax;
        prevYMax = yMax;
    }

    plat::ui::TRichLayout layout;
    layout.layout(plat::ui::readRtf(kRtf), kWidthTwips, 96, {});
    // No line of ours ends near the width: 3 % narrower or wider breaks at the same words.
    for (const double f : {0.97, 1.03}) {
        plat::ui::TRichLayout near;
        // The widths tried are 6285 and 6674 twips. This guards the sample text: if an edit puts a
        // line end near the margin, the test stops here, before the comparison with LibreOffice.
        near.layout(plat::ui::readRtf(kRtf), static_cast<int32_t>(kWidthTwips * f), 96, {});
        ASSERT_EQ(near.lineTexts(), layout.lineTexts()) << "width x " << f;
    }
    EXPECT_EQ(wordsOf(layout.lineTexts()), theirs);
}

} // namespace
} // namespace qv::test::TrtfDraw_test
