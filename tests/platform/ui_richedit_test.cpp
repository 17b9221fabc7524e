// The rich-text box and its RTF reader and writer: documents read from RTF as other programs
// write it, our own RTF read back unchanged, hostile RTF, editing that keeps the characters'
// attributes, and files that cannot be read or written.

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"
#include "platform/ui/RichEdit.h"
#include "platform/ui/RichEditRtf.h"

#include "support/AsUser.h"
#include "support/TestHome.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_richedit_test {
namespace {

std::string textOf(const TRichText& doc) {
    return fromUtf32(doc.text);
}

const TRichCharFormat& formatAt(const TRichText& doc, std::size_t i) {
    return doc.formats[doc.charFormat[i]];
}

TEST(RtfReader, TextOfTheCommonSubset) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string text;
    } cases[] = {
        {.name = "paragraphs, line breaks and tabs",
         .rtf = R"({\rtf1\ansi one\par two\line three\tab four\par})",
         .text = "one\r\ntwo\r\nthree\tfour"},
        {.name = "escaped braces and backslash",
         .rtf = R"({\rtf1 a\{b\}c\\d})",
         .text = "a{b}c\\d"},
        {.name = "hex bytes in Windows-1252 by default",
         .rtf = R"({\rtf1\ansi caf\'e9 \'80})",
         .text = "caf\xC3\xA9 \xE2\x82\xAC"},
        {.name = "hex bytes in the document's code page",
         .rtf = R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})",
         .text = "\xD0\x9F\xD1\x80\xD0\xB8"},
        {.name = "hex bytes in the code page of the font's character set",
         .rtf = R"({\rtf1\ansi{\fonttbl{\f1\fcharset161 Greek;}}\f1 \'e1\f0\'e1})",
         .text = "\xCE\xB1\xC3\xA1"},
        {.name = "unicode escapes skip their replacement",
         .rtf = R"({\rtf1 \u233?\uc2\u8364\'80\'80 x\uc0\u937 y})",
         .text = "\xC3\xA9\xE2\x82\xAC x\xCE\xA9y"},
        {.name = "negative unicode values and surrogate pairs",
         .rtf = R"({\rtf1 \u-3999?\u-10179?\u-8704?})",
         .text = "\xEF\x81\xA1\xF0\x9F\x98\x80"},
        {.name = "ignorable and non-text destinations",
         .rtf = R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;})"
                R"({\stylesheet{\s0 Normal;}}{\info{\title T}}{\*\generator G;})"
                R"({\*\unknown{\nested x}}{\pict\pngblip 89504e47}A)"
                R"({\field{\*\fldinst HYPERLINK "u"}{\fldrslt B}}C})",
         .text = "ABC"},
        {.name = "binary data is skipped by its length",
         .rtf = "{\\rtf1 a{\\bin4 }{\\}b}",
         .text = "ab"},
        {.name = "named punctuation and special symbols",
         .rtf = R"({\rtf1 \ldblquote x\rdblquote\emdash\~\_})",
         .text = "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x94\xC2\xA0\xE2\x80\x91"},
        {.name = "a final paragraph mark ends the last paragraph",
         .rtf = "{\\rtf1 a\\par\\par}",
         .text = "a\r\n"},
        {.name = "raw line ends are not text", .rtf = "{\\rtf1 a\r\nb\\\r\nc}", .text = "ab\r\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRichText doc = readRtf(c.rtf);
        EXPECT_EQ(textOf(doc), c.text);
        EXPECT_EQ(doc.charFormat.size(), doc.text.size());
    }
}

// What the box cannot show as such comes in as paragraphs and tabs; hidden text stays out; text
// in the double-byte code pages comes in whole characters.
TEST(RtfReader, StructureHiddenTextAndDoubleByteText) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string text;
    } cases[] = {
        {.name = "a table row is a paragraph, its cells separated by tabs",
         .rtf = R"({\rtf1 Before\par\trowd\cellx1000\cellx2000\pard\intbl North\cell South\cell)"
                R"(\row\trowd\cellx1000\cellx2000\pard\intbl East\cell West\cell\row\pard After})",
         .text = "Before\r\nNorth\tSouth\r\nEast\tWest\r\nAfter"},
        {.name = "empty cells keep their columns",
         .rtf = R"({\rtf1 \intbl\cell B\cell\cell\row\intbl C\cell\cell\cell\row})",
         .text = "\tB\r\nC"},
        {.name = "nested cells",
         .rtf = R"({\rtf1 \intbl a\nestcell b\nestcell{\*\nesttableprops\nestrow}\nestrow c\cell)"
                R"(\row})",
         .text = "a\tb\r\nc"},
        {.name = "list numbers and bullets",
         .rtf = R"({\rtf1 {\listtext\pard\plain 1.\tab}\ls1 First\par)"
                R"({\listtext\pard\plain 2.\tab}\ls1 Second\par)"
                R"({\pntext\f0 \bullet\tab}{\*\pn\pnlvlblt{\pntxtb\'b7}}Dot\par})",
         .text = "1.\tFirst\r\n2.\tSecond\r\n\xE2\x80\xA2\tDot"},
        {.name = "page and section breaks end their paragraph",
         .rtf = R"({\rtf1 abc\page def\par ghi\par\page\par jkl\par mno\sect pqr\par\sect x})",
         .text = "abc\r\ndef\r\nghi\r\n\r\njkl\r\nmno\r\npqr\r\nx"},
        {.name = "hidden text, and a paragraph hidden whole",
         .rtf = R"({\rtf1 Shown {\v secret} words\par{\v A hidden paragraph\par}Next\par )"
                R"(Vis{\v\par}ible\par a\v b\plain c\v d\v0 e})",
         .text = "Shown  words\r\nNext\r\nVis\r\nible\r\nace"},
        {.name = "hidden cells leave no column",
         .rtf = R"({\rtf1 \intbl a\cell{\v b\cell}c\cell\row})",
         .text = "a\tc"},
        {.name = "Shift-JIS by the font's character set",
         .rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset128 MS Mincho;}})"
                R"(\f1 \'93\'fa\'96\'7b\'8c\'ea\'83A\f0 \'e9})",
         .text = "\u65E5\u672C\u8A9E\u30A2\u00E9"},
        {.name = "Shift-JIS as the document's code page",
         .rtf = R"({\rtf1\ansi\ansicpg932 \'93\'fa\'96\'7b x})",
         .text = "\u65E5\u672C x"},
        {.name = "simplified and traditional Chinese, Korean",
         .rtf =
             R"({\rtf1{\fonttbl{\f1\fcharset134 SimSun;}{\f2\fcharset136 MingLiU;})"
             R"({\f3\fcharset129 Batang;}}\f1 \'d6\'d0\'ce\'c4\f2 \'a4\'a4\'a4\'e5\f3 \'c7\'d1\'b1\'b9})",
         .text = "\u4E2D\u6587\u4E2D\u6587\uD55C\uAD6D"},
        {.name = "a font name in a double-byte page",
         .rtf = R"({\rtf1{\fonttbl{\f1\fcharset128 \'82\'6c\'82\'72 Mincho;}}\f1 x})",
         .text = "x"},
        {.name = "a lead byte cut short by a control word or group stands for nothing",
         .rtf = R"({\rtf1\ansicpg932 \'93\par\'93{}\'96\'7b})",
         .text = "\r\n\u672C"},
        {.name = "Unicode escapes with double-byte replacements",
         .rtf = R"({\rtf1\ansicpg932\uc2 \u26085\'93\'fa\u26412\'96\'7b})",
         .text = "\u65E5\u672C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRichText doc = readRtf(c.rtf);
        EXPECT_EQ(textOf(doc), c.text);
        EXPECT_EQ(doc.charFormat.size(), doc.text.size());
        std::size_t breaks = 0;
        for (std::size_t i = 1; i < doc.text.size(); ++i)
            breaks += doc.text[i] == U'\n' && doc.text[i - 1] == U'\r';
        EXPECT_EQ(doc.paras.size(), breaks + 1);
    }
    // The font name read in its own code page.
    const TRichText named = readRtf(R"({\rtf1{\fonttbl{\f1\fcharset128 \'82\'6c\'82\'72 Mincho;}})"
                                    R"(\f1 x})");
    EXPECT_EQ(formatAt(named, 0).fontName, "\uFF2D\uFF33 Mincho");
}

TEST(RtfReader, CharacterAndParagraphAttributes) {
    const TRichText doc = readRtf(
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman{\*\panose 02}Times New Roman;}})"
        R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(\pard\qc\sb120\sa240\sl-360\slmult0\f1\fs36\cf1 A{\b B\i C}\ul D\ulnone E\par)"
        R"(\pard\qr\sl480\slmult1\plain F\cf2\b0\i G\i0\par)"
        R"(\pard\qj H})");
    ASSERT_EQ(textOf(doc), "ABCDE\r\nFG\r\nH");
    const TRichCharFormat& a = formatAt(doc, 0);
    EXPECT_EQ(a.fontName, "Times New Roman");
    EXPECT_EQ(a.halfPoints, 36);
    EXPECT_EQ(a.color, 0x0000FF);
    EXPECT_FALSE(a.bold);
    EXPECT_TRUE(formatAt(doc, 1).bold);
    EXPECT_FALSE(formatAt(doc, 1).italic);
    EXPECT_TRUE(formatAt(doc, 2).bold && formatAt(doc, 2).italic);
    EXPECT_FALSE(formatAt(doc, 3).bold); // the group ended
    EXPECT_TRUE(formatAt(doc, 3).underline);
    EXPECT_FALSE(formatAt(doc, 4).underline);
    const TRichCharFormat& f = formatAt(doc, 7);
    EXPECT_EQ(f.fontName, "");
    EXPECT_EQ(f.halfPoints, 24);
    EXPECT_EQ(f.color, -1);
    EXPECT_EQ(formatAt(doc, 8).color, 0xFF0000);
    EXPECT_TRUE(formatAt(doc, 8).italic);

    ASSERT_EQ(doc.paras.size(), 3U);
    EXPECT_EQ(doc.paras[0],
              (TRichParaFormat{TRichAlignment::Center, 120, 240, TRichLineRule::Exactly, 360}));
    EXPECT_EQ(doc.paras[1],
              (TRichParaFormat{TRichAlignment::Right, 0, 0, TRichLineRule::Multiple, 480}));
    EXPECT_EQ(doc.paras[2].alignment, TRichAlignment::Justify);
}

TRichText mixedDocument() {
    TRichText doc;
    TRichCharFormat plain;
    TRichCharFormat bold{.fontName = "Liberation Serif", .halfPoints = 28, .bold = true};
    TRichCharFormat rest{.fontName = "Liberation Mono",
                         .halfPoints = 20,
                         .color = 0x00C08040,
                         .italic = true,
                         .underline = true};
    doc.append(U"Plain {text} \\ caf\u00e9 ", plain);
    doc.append(U"bold \u20ac", bold);
    doc.paras.back().alignment = TRichAlignment::Center;
    doc.paras.back().spaceBefore = 90;
    doc.append(U"\r\n", plain);
    doc.append(U"\u03a9 \U0001F600\tend", rest);
    TRichCharFormat named = rest;
    named.fontName = "Caf\u00e9 \u03a9mega";
    doc.append(U"!", named);
    doc.paras.back() = {TRichAlignment::Right, 0, 120, TRichLineRule::Exactly, 300};
    doc.append(U"\r\n", plain);
    doc.paras.back() = {TRichAlignment::Justify, 0, 0, TRichLineRule::AtLeast, 280};
    doc.append(U"\r\n", rest);
    return doc;
}

// The characters, their attributes and the paragraphs' attributes.
void expectSameDocument(const TRichText& a, const TRichText& b) {
    ASSERT_EQ(textOf(a), textOf(b));
    for (std::size_t i = 0; i < a.text.size(); ++i) {
        if (a.text[i] != U'\r' && a.text[i] != U'\n') {
            ASSERT_EQ(formatAt(a, i), formatAt(b, i)) << "at character " << i;
        }
    }
    EXPECT_EQ(a.paras, b.paras);
}

TEST(RtfWriter, ReadsBackUnchangedAndStaysAscii) {
    const TRichText doc = mixedDocument();
    const std::string rtf = writeRtf(doc);
    for (const char ch : rtf)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80U) << rtf;
    expectSameDocument(doc, readRtf(rtf));

    // Plain text in Windows-1252 when it fits, else UTF-8.
    EXPECT_EQ(writePlainText(readPlainText("a\nb\r\nc\rd", {})), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(writePlainText(readPlainText("caf\xC3\xA9", {})), "caf\xE9");
    EXPECT_EQ(textOf(readPlainText("caf\xE9", {})), "caf\xC3\xA9");
}

// What is read and written again is the same file. The fonts and colours a document read from
// elsewhere names but no character shows (the font of a paragraph mark only, a second font table
// over the first), and font names that read back as one (a ';' or a control character inside,
// blanks at the end), must not change the tables or the runs of the second write.
TEST(RtfWriter, AFileReadAndWrittenIsTheSameFileWhenWrittenAgain) {
    const std::string source =
        R"({\rtf1\ansi{\fonttbl{\f0 Alpha;}{\f1 Beta;}{\f2 Gam\u59?ma;}{\f3 Gamma;})"
        R"({\f4 Del\'01ta;}{\f5 Delta;}}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(\f1 one{\f0\cf2\par}\f2 two\f3 three{\rtf1{\fonttbl{\f6\fcharset128 Mincho;}})"
        R"(\f6 \'93\'fa\'96\'7b}\f4 four\f5 five\cf1 red})";
    const TRichText first = readRtf(source);
    const std::string once = writeRtf(first);
    const TRichText back = readRtf(once);
    EXPECT_EQ(textOf(back), "one\r\ntwothree\u65E5\u672Cfourfivered");
    EXPECT_EQ(writeRtf(back), once);
    EXPECT_EQ(once.find("Alpha"), std::string::npos) << once;
}

// A document of n paragraphs, each with a run in a font and colour of its own, so that every
// paragraph and every run meets a new font and colour.
TRichText manyParagraphs(std::size_t n) {
    TRichText doc;
    doc.paras.assign(n, TRichParaFormat{});
    doc.formats.push_back(TRichCharFormat{});
    for (std::size_t p = 0; p < n; ++p) {
        doc.formats.push_back({.fontName = "Face " + std::to_string(p),
                               .halfPoints = 20,
                               .color = static_cast<int32_t>(p),
                               .bold = true});
        const std::u32string plain = toUtf32("Paragraph " + std::to_string(p) + " with ");
        const std::u32string run = U"its own run";
        doc.text += plain;
        doc.charFormat.insert(doc.charFormat.end(), plain.size(), 0);
        doc.text += run;
        doc.charFormat.insert(doc.charFormat.end(), run.size(),
                              static_cast<uint32_t>(doc.formats.size() - 1));
        if (p + 1 < n) {
            doc.text += U"\r\n";
            doc.charFormat.insert(doc.charFormat.end(), 2, 0);
        }
    }
    return doc;
}

// Writing takes time in proportion to the document: paragraphs are not looked for from the start
// of the text, nor fonts and colours through the lists written so far.
TEST(RtfWriter, TakesTimeInProportionToTheParagraphs) {
    const TRichText small = manyParagraphs(2000);
    const TRichText large = manyParagraphs(16000);
    expectSameDocument(small, readRtf(writeRtf(small)));
    auto writing = [](const TRichText& doc) {
        return [&doc] {
            std::string rtf;
            const double seconds = qv::test::cpuSeconds([&] { rtf = writeRtf(doc); });
            EXPECT_NE(rtf.find("Paragraph " + std::to_string(doc.paras.size() - 1)),
                      std::string::npos);
            return seconds;
        };
    };
    // Eight times the paragraphs; a quadratic writer would take 64 times as long.
    qv::test::expectRatioBelow(writing(small), writing(large), 24.0, 3,
                               "2 000 and 16 000 paragraphs");
}

// Hostile input: whatever can be read is kept, and nothing crashes or hangs.
TEST(RtfReader, HostileInputLoadsWhatItCan) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string text;
    } cases[] = {
        {.name = "too many closing braces", .rtf = "{\\rtf1 a}}}b{\\b c}", .text = "abc"},
        {.name = "unclosed groups", .rtf = "{\\rtf1 a{\\b b{\\i c", .text = "abc"},
        {.name = "a huge binary length", .rtf = "{\\rtf1 a\\bin4294967295 xyz}", .text = "a"},
        {.name = "a binary length past the end", .rtf = "{\\rtf1 a\\bin99 xyz", .text = "a"},
        {.name = "cut unicode escape", .rtf = "{\\rtf1 a\\u", .text = "a"},
        {.name = "cut unicode replacement", .rtf = "{\\rtf1 a\\uc3\\u233", .text = "a\xC3\xA9"},
        {.name = "cut hex escape", .rtf = "{\\rtf1 a\\'e", .text = "a"},
        {.name = "lone low surrogate", .rtf = "{\\rtf1 \\u-8704?}", .text = "\xEF\xBF\xBD"},
        {.name = "huge parameters",
         .rtf = "{\\rtf1\\fs99999999999999\\uc99999999999 ab}",
         .text = "ab"},
        {.name = "a control word that never ends",
         .rtf = "{\\rtf1 \\" + std::string(5000, 'x') + " y}",
         .text = "y"},
        {.name = "line ends and control characters written as escapes",
         .rtf = "{\\rtf1 a\\u13?b\\'0a c\\u0?\x01"
                "d\\'00}",
         .text = "a\r\nb\r\n cd"},
        {.name = "a colour index past the table",
         .rtf = "{\\rtf1{\\colortbl;\\red1\\green1\\blue1;}\\cf99 a}",
         .text = "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRichText doc = readRtf(c.rtf);
        EXPECT_EQ(textOf(doc), c.text);
        EXPECT_EQ(doc.charFormat.size(), doc.text.size());
        for (const uint32_t f : doc.charFormat)
            ASSERT_LT(f, doc.formats.size());
        EXPECT_FALSE(doc.paras.empty());
    }
    EXPECT_EQ(formatAt(readRtf("{\\rtf1{\\colortbl;\\red1\\green1\\blue1;}\\cf99 a}"), 0).color,
              -1);
}

// Deep nesting keeps the text and costs time in proportion to the input.
TEST(RtfReader, DeepNestingTakesLinearTime) {
    auto nested = [](std::size_t depth) {
        std::string s = "{\\rtf1 ";
        for (std::size_t i = 0; i < depth; ++i)
            s += "{\\b ";
        s += "x";
        for (std::size_t i = 0; i < depth; ++i)
            s += "}";
        return s + " y}";
    };
    auto reading = [&](std::size_t depth) {
        return [&nested, depth] {
            const std::string rtf = nested(depth);
            TRichText doc;
            const double seconds = qv::test::cpuSeconds([&] { doc = readRtf(rtf); });
            EXPECT_EQ(textOf(doc), "x y");
            EXPECT_TRUE(formatAt(doc, 0).bold);
            EXPECT_FALSE(formatAt(doc, 2).bold);
            return seconds;
        };
    };
    // Eight times the input; a quadratic reader would take 64 times as long.
    qv::test::expectRatioBelow(reading(100000), reading(800000), 24.0, 3,
                               "depth 100 000 and 800 000");
}

// ---- the box

struct RichEditBox : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    TRichEdit* box = nullptr;
    int changes = 0;

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 400, 300);
        box = new TRichEdit(&form);
        box->setParent(&form);
        box->setBounds(10, 10, 300, 200);
        box->onChange = {this, &RichEditBox::changed};
        form.show();
        app.processMessages();
        box->setFocus();
        app.processMessages();
    }
    void changed(TObject*) { ++changes; }
    void type(std::string_view text) {
        hb.typeText(text);
        app.processMessages();
    }
    void press(uint16_t vk, bool ctrl = false) {
        if (ctrl)
            hb.keyDown(VK_CONTROL);
        hb.pressKey(vk);
        if (ctrl)
            hb.keyUp(VK_CONTROL);
        app.processMessages();
    }
    void select(int32_t from, int32_t length) {
        box->setSelStart(from);
        box->setSelLength(length);
    }
    // The boldness of each character ("|" for the halves of a paragraph mark).
    [[nodiscard]] std::string boldness() const {
        std::string out;
        const TRichText& d = box->document();
        for (std::size_t i = 0; i < d.text.size(); ++i)
            out += d.text[i] == U'\r' || d.text[i] == U'\n' ? '|' : formatAt(d, i).bold ? 'B' : '.';
        return out;
    }
};

TEST_F(RichEditBox, EditingKeepsEachCharactersAttributes) {
    box->loadFromBytes(R"({\rtf1 ab{\b CD}ef\par\pard\qc gh})");
    ASSERT_EQ(box->text(), "abCDef\r\ngh");
    EXPECT_EQ(box->document().paras[1].alignment, TRichAlignment::Center);

    // Typing after a bold character gives bold text; the rest keep theirs.
    box->setSelStart(3);
    type("XY");
    ASSERT_EQ(box->text(), "abCXYDef\r\ngh");
    const TRichText& d = box->document();
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(formatAt(d, i).bold, i >= 2 && i <= 5) << i;

    // Attributes set on an empty selection apply to what is typed there.
    box->setSelStart(8);
    TRichCharFormat f;
    f.italic = true;
    f.halfPoints = 40;
    box->setSelAttributes(f, rcmItalic | rcmSize);
    type("Z");
    EXPECT_TRUE(formatAt(box->document(), 8).italic);
    EXPECT_EQ(formatAt(box->document(), 8).halfPoints, 40);
    EXPECT_EQ(box->selAttributes().size(), 20);

    // A new paragraph takes the alignment of the one it splits; removing a break joins two.
    box->setSelStart(12);
    type("\r");
    ASSERT_EQ(box->text(), "abCXYDefZ\r\ng\r\nh");
    ASSERT_EQ(box->document().paras.size(), 3U);
    EXPECT_EQ(box->document().paras[2].alignment, TRichAlignment::Center);
    EXPECT_EQ(box->document().paras[0].alignment, TRichAlignment::Left);
    box->setSelStart(9);
    box->setSelLength(2);
    box->setSelText("");
    ASSERT_EQ(box->text(), "abCXYDefZg\r\nh");
    EXPECT_EQ(box->document().paras.size(), 2U);
    EXPECT_EQ(box->document().charFormat.size(), box->document().text.size());
}

// Undo brings the formats back with the text, and a format applied to a selection is a step
// of its own; undoing again redoes.
TEST_F(RichEditBox, UndoKeepsFormatsAndUndoesThem) {
    box->loadFromBytes(R"({\rtf1 ab{\b CD}ef\par\pard\qc gh})");
    ASSERT_EQ(boldness(), "..BB..||.."); // "abCDef", CR LF, "gh"

    // Deleting bold text and undoing brings it back bold.
    select(1, 4);
    press(VK_DELETE);
    ASSERT_EQ(box->text(), "af\r\ngh");
    press('Z', true);
    ASSERT_EQ(box->text(), "abCDef\r\ngh");
    EXPECT_EQ(boldness(), "..BB..||..");
    EXPECT_EQ(box->selStart(), 1);
    EXPECT_EQ(box->selLength(), 4);

    // Joining two paragraphs and undoing brings the second one's alignment back.
    box->setSelStart(6);
    press(VK_DELETE);
    ASSERT_EQ(box->text(), "abCDefgh");
    press('Z', true);
    ASSERT_EQ(box->document().paras.size(), 2U);
    EXPECT_EQ(box->document().paras[1].alignment, TRichAlignment::Center);

    // A format applied is undone and redone as a step; typing after it is a step of its own.
    select(0, 2);
    TRichCharFormat bold;
    bold.bold = true;
    box->setSelAttributes(bold, rcmBold);
    EXPECT_EQ(boldness(), "BBBB..||..");
    EXPECT_TRUE(box->canUndo());
    press('Z', true);
    EXPECT_EQ(boldness(), "..BB..||..");
    press('Z', true);
    EXPECT_EQ(boldness(), "BBBB..||..");
    box->setSelStart(8);
    type("x");
    press('Z', true);
    EXPECT_EQ(box->text(), "abCDef\r\ngh");
    EXPECT_EQ(boldness(), "BBBB..||..");

    // So is a paragraph's alignment; setting what is already there takes no step.
    box->setSelStart(0);
    TRichParaFormat right;
    right.alignment = TRichAlignment::Right;
    box->setParaAttributes(right, rpmAlignment);
    EXPECT_EQ(box->document().paras[0].alignment, TRichAlignment::Right);
    box->setParaAttributes(right, rpmAlignment);
    press('Z', true);
    EXPECT_EQ(box->document().paras[0].alignment, TRichAlignment::Left);
    EXPECT_EQ(box->document().charFormat.size(), box->document().text.size());

    // Loading a document forgets the step.
    box->loadFromBytes("{\\rtf1 new}");
    EXPECT_FALSE(box->canUndo());
    press('Z', true);
    EXPECT_EQ(box->text(), "new");
}

// Copying puts the text and its RTF on the clipboard; pasting takes the RTF with its formats
// (and paragraph formats), or the text when the clipboard holds no RTF; a paste undoes as one.
TEST_F(RichEditBox, ClipboardCarriesRtfBesideTheText) {
    box->loadFromBytes(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Liberation Serif;}})"
                       R"(\pard\qc ab{\f1\b CD}\par\pard\qr {\i ef}gh})");
    select(1, 7); // "bCD", CR LF, "ef"
    press('C', true);
    EXPECT_EQ(clipboard().asText(), "bCD\r\nef");
    const TRichText copied = readRtf(clipboard().asRtf());
    ASSERT_EQ(textOf(copied), "bCD\r\nef");
    EXPECT_TRUE(formatAt(copied, 1).bold);
    EXPECT_EQ(formatAt(copied, 1).fontName, "Liberation Serif");
    EXPECT_TRUE(formatAt(copied, 5).italic);
    ASSERT_EQ(copied.paras.size(), 2U);
    EXPECT_EQ(copied.paras[0].alignment, TRichAlignment::Center);
    EXPECT_EQ(copied.paras[1].alignment, TRichAlignment::Right);

    // Pasted into plain text: the characters keep their formats, the pasted paragraph mark its
    // paragraph's alignment; the paragraph the paste ends in keeps its own.
    box->loadFromBytes("plain text");
    box->setSelStart(5);
    press('V', true);
    ASSERT_EQ(box->text(), "plainbCD\r\nef text");
    const TRichText& d = box->document();
    EXPECT_EQ(boldness(), "......BB||.......");
    EXPECT_EQ(formatAt(d, 6).fontName, "Liberation Serif");
    EXPECT_TRUE(formatAt(d, 10).italic);
    EXPECT_FALSE(formatAt(d, 12).italic);
    ASSERT_EQ(d.paras.size(), 2U);
    EXPECT_EQ(d.paras[0].alignment, TRichAlignment::Center);
    EXPECT_EQ(d.paras[1].alignment, TRichAlignment::Left);
    press('Z', true);
    EXPECT_EQ(box->text(), "plain text");
    EXPECT_EQ(box->document().paras.size(), 1U);

    // Over a selection that shares letters with the pasted text, the pasted formats land on
    // the pasted characters; over the same text, only the formats change.
    clipboard().setAsRichText("abb", R"({\rtf1 a{\b bb}})");
    box->loadFromBytes("xaby");
    select(1, 2);
    press('V', true);
    EXPECT_EQ(box->text(), "xabby");
    EXPECT_EQ(boldness(), "..BB.");
    select(0, 3);
    clipboard().setAsRichText("xab", R"({\rtf1 {\i x}ab})");
    press('V', true);
    EXPECT_EQ(box->text(), "xabby");
    EXPECT_EQ(boldness(), "...B.");
    EXPECT_TRUE(formatAt(box->document(), 0).italic);
    EXPECT_EQ(box->selStart(), 3);
    press('Z', true);
    EXPECT_EQ(boldness(), "..BB.");
    EXPECT_FALSE(formatAt(box->document(), 0).italic);

    // Text from a program that offers no RTF goes in as text, in the format at the caret.
    clipboard().setAsText("plain\nlines");
    box->loadFromBytes(R"({\rtf1 {\b x}})");
    box->setSelStart(1);
    press('V', true);
    EXPECT_EQ(box->text(), "xplain\r\nlines");
    EXPECT_EQ(boldness(), "BBBBBB||BBBBB");
    EXPECT_EQ(box->document().paras.size(), 2U);

    // Cutting puts RTF there too; a read-only box pastes nothing.
    select(0, 1);
    press('X', true);
    EXPECT_TRUE(formatAt(readRtf(clipboard().asRtf()), 0).bold);
    EXPECT_EQ(box->text(), "plain\r\nlines");
    box->setReadOnly(true);
    press('V', true);
    EXPECT_EQ(box->text(), "plain\r\nlines");
}

// Text selected in the focused box becomes the primary selection; the middle button pastes the
// primary selection where it is pressed, as a step that undoes.
TEST_F(RichEditBox, PrimarySelectionFollowsTheSelectionAndTheMiddleButtonPastesIt) {
    box->loadFromBytes(R"({\rtf1 one {\b two} three})");
    select(4, 3);
    EXPECT_EQ(hb.primaryText(), std::optional<std::string>("two"));
    box->setSelStart(0);
    hb.keyDown(VK_SHIFT);
    hb.pressKey(VK_RIGHT);
    hb.pressKey(VK_RIGHT);
    hb.keyUp(VK_SHIFT);
    app.processMessages();
    EXPECT_EQ(hb.primaryText(), std::optional<std::string>("on"));

    // An unfocused box selecting leaves it alone.
    TRichEdit other(&form);
    other.setParent(&form);
    other.setBounds(10, 220, 300, 40);
    other.loadFromBytes("elsewhere");
    other.selectAll();
    EXPECT_EQ(hb.primaryText(), std::optional<std::string>("on"));

    hb.setPrimaryText("PASTED ");
    const TPoint at = box->clientToScreen(box->posFromChar(4));
    hb.click(at.x + 1, at.y + box->lineHeight() / 2, PointerButton::Middle);
    app.processMessages();
    EXPECT_EQ(box->text(), "one PASTED two three");
    EXPECT_EQ(box->selStart(), 11);
    press('Z', true);
    EXPECT_EQ(box->text(), "one two three");

    // Read only: nothing goes in.
    box->setReadOnly(true);
    hb.click(at.x + 1, at.y + box->lineHeight() / 2, PointerButton::Middle);
    app.processMessages();
    EXPECT_EQ(box->text(), "one two three");
}

TEST_F(RichEditBox, SelectionAndParagraphAttributes) {
    box->loadFromBytes("first line\r\nsecond line\r\nthird");
    EXPECT_EQ(box->selAttributes().fontName, box->font().name());
    const int before = changes;
    box->setSelStart(6);
    box->setSelLength(10); // "line\r\nseco"
    TRichCharFormat f;
    f.bold = true;
    f.color = 0x0000FF;
    f.fontName = "Liberation Serif";
    box->setSelAttributes(f, rcmBold | rcmColor | rcmFont);
    EXPECT_GT(changes, before);
    const TRichCharFormat got = box->selAttributes();
    EXPECT_TRUE(got.bold);
    EXPECT_EQ(got.color, 0x0000FF);
    EXPECT_EQ(got.fontName, "Liberation Serif");
    EXPECT_EQ(got.halfPoints, box->font().size() * 2); // not in the mask
    EXPECT_FALSE(formatAt(box->document(), 5).bold);
    EXPECT_FALSE(formatAt(box->document(), 16).bold);

    TRichParaFormat p{TRichAlignment::Right, 360, 0, TRichLineRule::Exactly, 1440};
    box->setParaAttributes(p);
    EXPECT_EQ(box->paraAttributes(), p);
    EXPECT_EQ(box->document().paras[1], p); // the selection reaches the second paragraph
    EXPECT_EQ(box->document().paras[2], TRichParaFormat{});

    // A selection that ends just after a paragraph's break does not reach the next paragraph.
    box->setSelStart(12);
    box->setSelLength(13); // "second line\r\n"
    box->setParaAttributes({TRichAlignment::Center, 0, 0, TRichLineRule::Single, 0}, rpmAlignment);
    EXPECT_EQ(box->document().paras[1].alignment, TRichAlignment::Center);
    EXPECT_EQ(box->document().paras[1].spaceBefore, 360);
    EXPECT_EQ(box->document().paras[2].alignment, TRichAlignment::Left);

    // Lines and characters map both ways.
    EXPECT_EQ(box->lineFromChar(14), 1);
    EXPECT_EQ(box->charFromLine(2), 25);

    // What the box saves, it loads again unchanged.
    const std::string rtf = box->saveToBytes();
    const TRichText saved = box->document();
    box->loadFromBytes(rtf);
    expectSameDocument(saved, box->document());
}

// Widths, the line height and the alignment come from the characters' own fonts and the
// paragraphs, so that clicks and the caret land where the text is drawn.
TEST_F(RichEditBox, LaysOutByTheCharactersOwnFonts) {
    box->loadFromBytes("abcdef\r\ngh");
    const int32_t plainHeight = box->lineHeight();
    const int32_t plainWidth = box->posFromChar(1).x - box->posFromChar(0).x;
    const int32_t plainLeft = box->posFromChar(8).x;
    box->loadFromBytes(R"({\rtf1 ab{\fs96 CD}ef\par\pard\qc gh})");
    EXPECT_GT(box->lineHeight(), 3 * plainHeight);
    const int32_t bigWidth = box->posFromChar(3).x - box->posFromChar(2).x;
    EXPECT_GT(bigWidth, 3 * plainWidth);
    // The centred paragraph starts well right of where a left one does.
    EXPECT_GT(box->posFromChar(8).x, plainLeft + 100);
    // A click in the right half of the big "C" puts the caret after it.
    const TPoint c = box->posFromChar(2);
    EXPECT_EQ(box->charFromPos({c.x + bigWidth * 3 / 4, c.y + 2}), 3);
    EXPECT_EQ(box->charFromPos({c.x + bigWidth / 4, c.y + 2}), 2);

    // Making text larger lays the lines out again.
    box->setSelStart(0);
    box->setSelLength(1);
    const int32_t before = box->posFromChar(1).x;
    TRichCharFormat f;
    f.halfPoints = 96;
    box->setSelAttributes(f, rcmSize);
    EXPECT_GT(box->posFromChar(1).x, before + 2 * plainWidth);
}

// A click in the text reaches the host after the caret moved, so that it can show the
// attributes there; key releases reach it too.
TEST_F(RichEditBox, ClickAndKeyEventsReachTheHost) {
    box->loadFromBytes(R"({\rtf1 plain {\b\fs48 BOLD} plain})");
    struct Host {
        std::vector<TRichCharFormat> clicks;
        std::vector<uint16_t> keys;
        TRichEdit* box = nullptr;
        void clicked(TObject*) { clicks.push_back(box->selAttributes()); }
        void keyUp(TObject*, uint16_t& key, TShiftState) { keys.push_back(key); }
    } host;
    host.box = box;
    box->onClick = {&host, &Host::clicked};
    box->onKeyUp = {&host, &Host::keyUp};
    const TPoint bold = box->clientToScreen(box->posFromChar(8));
    hb.click(bold.x + 2, bold.y + box->lineHeight() / 2);
    app.processMessages();
    ASSERT_EQ(host.clicks.size(), 1U);
    EXPECT_TRUE(host.clicks[0].bold);
    EXPECT_EQ(host.clicks[0].size(), 24);
    const TPoint plain = box->clientToScreen(box->posFromChar(2));
    hb.click(plain.x + 1, plain.y + box->lineHeight() / 2);
    app.processMessages();
    ASSERT_EQ(host.clicks.size(), 2U);
    EXPECT_FALSE(host.clicks[1].bold);
    hb.pressKey(VK_RIGHT);
    app.processMessages();
    EXPECT_EQ(host.keys, std::vector<uint16_t>{VK_RIGHT});
}

TEST_F(RichEditBox, FilesThatCannotBeReadOrWritten) {
    test::TestHome home;
    const std::string good = home.writeFile("good.rtf", writeRtf(mixedDocument()));
    ASSERT_TRUE(box->loadFromFile(good));
    expectSameDocument(mixedDocument(), box->document());

    box->plainText = true;
    const std::string txt = home.path() + "plain.txt";
    ASSERT_TRUE(box->saveToFile(txt));
    box->plainText = false;
    ASSERT_TRUE(box->loadFromFile(txt));
    EXPECT_EQ(box->text(), textOf(mixedDocument()));
    ASSERT_TRUE(box->loadFromFile(good));

    const std::string secret = home.writeFile("secret.rtf", "{\\rtf1 hidden}");
    ::chmod(secret.c_str(), 0200);
    const std::string ro = home.path() + "ro/";
    const std::string kept = home.writeFile("ro/kept.rtf", "{\\rtf1 old}");
    ::chmod(ro.c_str(), 0555);
    test::giveTreeToUnprivileged(home.path());
    const std::string failed = test::runUnprivileged([&]() -> std::string {
        std::string error;
        if (box->loadFromFile(secret, &error))
            return "an unreadable file loaded";
        if (error.find("secret.rtf") == std::string::npos)
            return "the error does not name the file: " + error;
        if (box->text() != textOf(mixedDocument()))
            return "a failed load changed the document";
        if (box->saveToFile(kept, &error))
            return "a save into a read-only folder succeeded";
        std::ifstream in(kept);
        const std::string left((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (left != "{\\rtf1 old}")
            return "a failed save changed the file";
        return {};
    });
    ::chmod(ro.c_str(), 0755);
    EXPECT_EQ(failed, "");
}

} // namespace
} // namespace qv::plat::ui::ui_richedit_test
