// Rich text checked against LibreOffice: what the rich-text box saves, LibreOffice reads with the
// same text, runs and paragraphs (its plain-text export and its own RTF show what it read), and
// the RTF that LibreOffice writes from a document of its own loads into the box with the text
// and attributes that document has.

#include "platform/base/Utf8.h"
#include "platform/ui/RichEditRtf.h"

#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::plat::ui {
namespace {

using test::onPath;
using test::slurp;

TRichText ourDocument() {
    TRichText doc;
    const TRichCharFormat plain;
    const TRichCharFormat bold{.fontName = "Liberation Serif", .halfPoints = 28, .bold = true};
    const TRichCharFormat mono{.fontName = "Liberation Mono",
                               .halfPoints = 20,
                               .color = 0x00C08040,
                               .italic = true,
                               .underline = true};
    doc.append(U"Plain {text} \\ caf\u00e9 ", plain);
    doc.append(U"bold \u20ac", bold);
    doc.paras.back() = {TRichAlignment::Center, 240, 120, TRichLineRule::Single, 0};
    doc.append(U"\r\n", plain);
    doc.append(U"\u03a9 and \U0001F600\tend", mono);
    doc.paras.back() = {TRichAlignment::Right, 0, 0, TRichLineRule::Exactly, 360};
    doc.append(U"\r\n", plain);
    doc.append(U"justified ", plain);
    TRichCharFormat italic;
    italic.italic = true;
    doc.append(U"italic", italic);
    doc.paras.back() = {TRichAlignment::Justify, 0, 0, TRichLineRule::Single, 0};
    return doc;
}

// A document of LibreOffice's own, in its flat XML format.
const char* kTheirs = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
<style:style style:name="P2" style:family="paragraph"><style:paragraph-properties fo:text-align="end"/></style:style>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic" fo:color="#ff0000" fo:font-size="18pt"/></style:style>
<style:style style:name="T3" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p text:style-name="P1">Centred <text:span text:style-name="T1">bold</text:span> text</text:p>
<text:p text:style-name="P2">Right <text:span text:style-name="T2">red italic</text:span> café € Ω</text:p>
<text:p><text:span text:style-name="T3">Under</text:span>lined</text:p>
</office:text></office:body></office:document>
)";

// One LibreOffice run for each output format, with a private profile, over every input.
class RichTextLibreOffice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("soffice"))
            return;
        dir_ = new test::TestHome();
        const std::string d = dir_->path();
        dir_->writeFile("ours.rtf", writeRtf(ourDocument()));
        dir_->writeFile("theirs.fodt", kTheirs);
        const std::string profile = "-env:UserInstallation=file://" + d + "lo-profile";
        auto convert = [&](const char* format, const char* out, std::vector<std::string> inputs) {
            std::vector<std::string> args{"timeout",    "300",         "soffice",      profile,
                                          "--headless", "--norestore", "--convert-to", format,
                                          "--outdir",   d + out};
            for (std::string& in : inputs)
                args.push_back(d + in);
            return test::runProgram(args, d + "soffice.log") == 0;
        };
        ranOk_ = convert("txt:Text (encoded):UTF8", "txt", {"ours.rtf"}) &&
                 convert("rtf", "rtf", {"ours.rtf", "theirs.fodt"});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!onPath("soffice"))
            GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps "
                            "installs libreoffice-writer";
        ASSERT_TRUE(ranOk_) << "soffice failed; see " << dir_->path() << "soffice.log:\n"
                            << slurp(dir_->path() + "soffice.log");
    }
    static std::string out(const std::string& name) { return dir_->path() + name; }

    static test::TestHome* dir_;
    static bool ranOk_;
};

test::TestHome* RichTextLibreOffice::dir_ = nullptr;
bool RichTextLibreOffice::ranOk_ = false;

TEST_F(RichTextLibreOffice, ReadsOurTextAsWeWroteIt) {
    std::string txt = slurp(out("txt/ours.txt"));
    ASSERT_FALSE(txt.empty());
    if (txt.compare(0, 3, "\xEF\xBB\xBF") == 0)
        txt.erase(0, 3);
    // LibreOffice ends every paragraph with a line feed.
    std::string expected;
    for (const char32_t c : ourDocument().text)
        if (c != U'\r')
            appendUtf8(expected, c);
    EXPECT_EQ(txt, expected + "\n");
}

TEST_F(RichTextLibreOffice, ReadsOurRunsAndParagraphs) {
    const TRichText ours = ourDocument();
    const TRichText back = readRtf(slurp(out("rtf/ours.rtf")));
    ASSERT_EQ(fromUtf32(back.text), fromUtf32(ours.text));
    for (std::size_t i = 0; i < ours.text.size(); ++i) {
        if (ours.text[i] == U'\r' || ours.text[i] == U'\n')
            continue;
        const TRichCharFormat& a = ours.formats[ours.charFormat[i]];
        const TRichCharFormat& b = back.formats[back.charFormat[i]];
        SCOPED_TRACE("character " + std::to_string(i));
        EXPECT_EQ(a.bold, b.bold);
        EXPECT_EQ(a.italic, b.italic);
        EXPECT_EQ(a.underline, b.underline);
        EXPECT_EQ(a.halfPoints, b.halfPoints);
        EXPECT_EQ(a.color, b.color);
        // Text in the box's own font takes LibreOffice's default font there.
        if (!a.fontName.empty()) {
            EXPECT_EQ(a.fontName, b.fontName);
        }
    }
    ASSERT_EQ(back.paras.size(), ours.paras.size());
    for (std::size_t p = 0; p < ours.paras.size(); ++p) {
        SCOPED_TRACE("paragraph " + std::to_string(p));
        EXPECT_EQ(back.paras[p], ours.paras[p]);
    }
}

TEST_F(RichTextLibreOffice, WeReadTheirRtf) {
    const TRichText doc = readRtf(slurp(out("rtf/theirs.rtf")));
    ASSERT_EQ(fromUtf32(doc.text), "Centred bold text\r\nRight red italic caf\u00e9 \u20ac "
                                   "\u03a9\r\nUnderlined");
    // The attributes of each character, by the text runs above.
    struct Run {
        std::size_t from, to;
        bool bold, italic, underline;
        int32_t halfPoints, color;
    } runs[] = {
        {0, 8, false, false, false, 24, -1},        {8, 12, true, false, false, 24, -1},
        {12, 17, false, false, false, 24, -1},      {19, 25, false, false, false, 24, -1},
        {25, 35, false, true, false, 36, 0x0000FF}, {35, 44, false, false, false, 24, -1},
        {46, 51, false, false, true, 24, -1},       {51, 56, false, false, false, 24, -1},
    };
    for (const Run& r : runs)
        for (std::size_t i = r.from; i < r.to; ++i) {
            const TRichCharFormat& f = doc.formats[doc.charFormat[i]];
            SCOPED_TRACE("character " + std::to_string(i));
            EXPECT_EQ(f.bold, r.bold);
            EXPECT_EQ(f.italic, r.italic);
            EXPECT_EQ(f.underline, r.underline);
            EXPECT_EQ(f.halfPoints, r.halfPoints);
            EXPECT_EQ(f.color, r.color);
        }
    ASSERT_EQ(doc.paras.size(), 3U);
    EXPECT_EQ(doc.paras[0].alignment, TRichAlignment::Center);
    EXPECT_EQ(doc.paras[1].alignment, TRichAlignment::Right);
    EXPECT_EQ(doc.paras[2].alignment, TRichAlignment::Left);
}

} // namespace
} // namespace qv::plat::ui
