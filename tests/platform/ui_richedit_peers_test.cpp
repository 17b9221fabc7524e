// Rich text checked against LibreOffice: what the rich-text box saves, LibreOffice reads with the
// same text, runs and paragraphs (its plain-text export and its own RTF show what it read), the
// RTF that LibreOffice writes from a document of its own loads into the box with the text and
// attributes that document has, and documents with tables, lists, breaks, hidden text and
// Japanese text read with the words, in the order and paragraphs, that LibreOffice shows.

#include "platform/base/Utf8.h"
#include "platform/ui/RichEditRtf.h"

#include "platform/sys/OfficeProfile.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_richedit_peers_test {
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

// LibreOffice runs over a suite's documents in a folder of the suite's own, one run for each
// output format, with a private profile. A suite makes its files and runs LibreOffice in its
// SetUpTestSuite; its tests read what came out.
class LibreOfficeSuite : public ::testing::Test {
protected:
    // Makes the folder; false when LibreOffice is not installed.
    static bool start() {
        if (!onPath("soffice"))
            return false;
        dir_ = new test::TestHome();
        ranOk_ = true;
        return true;
    }
    // Converts the inputs (relative to the folder) into the folder `out`.
    static void convert(const char* format, const char* out,
                        const std::vector<std::string>& inputs) {
        const std::string d = dir_->path();
        plat::prepareOfficeProfile(d + "lo-profile", "soffice");
        std::vector<std::string> args{
            "timeout",      "300",
            "soffice",      "-env:UserInstallation=file://" + d + "lo-profile",
            "--headless",   "--norestore",
            "--convert-to", format,
            "--outdir",     d + out};
        for (const std::string& in : inputs)
            args.push_back(d + in);
        ranOk_ = ranOk_ && test::runProgram(args, d + "soffice.log") == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!onPath("soffice"))
            GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps "
                            "installs libreoffice-writer";
        ASSERT_TRUE(ranOk_) << "a converter failed; see " << dir_->path() << "soffice.log:\n"
                            << slurp(dir_->path() + "soffice.log");
    }
    static std::string out(const std::string& name) { return dir_->path() + name; }

    static test::TestHome* dir_;
    static bool ranOk_;
};

test::TestHome* LibreOfficeSuite::dir_ = nullptr;
bool LibreOfficeSuite::ranOk_ = false;

class RichTextLibreOffice : public LibreOfficeSuite {
protected:
    static void SetUpTestSuite() {
        if (!start())
            return;
        dir_->writeFile("ours.rtf", writeRtf(ourDocument()));
        dir_->writeFile("theirs.fodt", kTheirs);
        convert("txt:Text (encoded):UTF8", "txt", {"ours.rtf"});
        convert("rtf", "rtf", {"ours.rtf", "theirs.fodt"});
    }
};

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

// ---- documents with structure the box shows as paragraphs and tabs

const char* kFodtHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="PB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
<style:style style:name="TH" style:family="text"><style:text-properties text:display="none"/></style:style>
<text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"/></text:list-style>
<text:list-style style:name="L2"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style>
</office:automatic-styles>
<office:body><office:text>
)";
const char* kFodtTail = "</office:text></office:body></office:document>\n";

// Documents of LibreOffice's own, which it writes as RTF for our reader.
const struct {
    const char* name;
    const char* body;
} kAuditDocuments[] = {
    {"table", R"(<text:p>Before the table</text:p>
<table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
<table:table-row><table:table-cell><text:p>North</text:p></table:table-cell><table:table-cell><text:p>South</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>East</text:p></table:table-cell><table:table-cell><text:p>West</text:p></table:table-cell></table:table-row>
</table:table><text:p>After the table</text:p>)"},
    {"list", R"(<text:p>Steps</text:p>
<text:list text:style-name="L1"><text:list-item><text:p>Draw the line</text:p></text:list-item>
<text:list-item><text:p>Style it</text:p></text:list-item><text:list-item><text:p>Save the map</text:p></text:list-item></text:list>
<text:list text:style-name="L2"><text:list-item><text:p>A bullet point</text:p></text:list-item></text:list>)"},
    {"pagebreak", R"(<text:p>First page</text:p><text:p text:style-name="PB">Second page</text:p>
<text:p>More of it</text:p>)"},
    {"hidden", R"(<text:p>Shown <text:span text:style-name="TH">secret</text:span> words</text:p>
<text:p>Next paragraph</text:p>)"},
    {"japanese", R"(<text:p>Place names</text:p><text:p>日本語の段落です。東京と大阪</text:p>
<text:p>End</text:p>)"},
};

// RTF as word processors of the other kind write it: numbering as \pntext, breaks as \page and
// \sect, a table of \cell and \row, hidden text as \v, Japanese in Shift-JIS bytes.
const struct {
    const char* name;
    const char* rtf;
} kWordStyle[] = {
    {"word-table", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard Before\par
\trowd\cellx2000\cellx4000\pard\intbl{North\cell}{South\cell}\pard\intbl{\trowd\cellx2000\cellx4000\row}
\trowd\cellx2000\cellx4000\pard\intbl{East\cell}{West\cell}\pard\intbl{\trowd\cellx2000\cellx4000\row}
\pard After\par})"},
    {"word-list", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard Intro\par
{\pntext\f0 1.\tab}{\*\pn\pnlvlbody\pnf0\pnindent0\pnstart1\pndec{\pntxta .}}\fi-360\li720 Open the file\par
{\pntext\f0 2.\tab}Add a layer\par
\pard Done\par})"},
    {"word-breaks", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard Page one\page Page two\par
Still two\par\page\par Page three\par
Section one\sect\sectd\pard Section two\par})"},
    {"word-hidden", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard Shown {\v secret hidden} words\par
{\v A whole hidden paragraph\par}
\pard Visible again\par})"},
    {"word-sjis", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset128 "
                  "MS Mincho;}}\n\\pard\\f0 Tokyo\\par\n\\pard\\f1 "
                  "\\'93\\'fa\\'96\\'7b\\'8c\\'ea\\'82\\'cc\\'92\\'69\\'97\\'8e\\par\n"
                  "\\pard\\f0 End\\par}"},
};

// Documents with hidden text: LibreOffice's text export keeps hidden text, so what it shows is
// read from its PDF of the document.
bool hasHiddenText(const std::string& name) {
    return name == "hidden" || name == "word-hidden";
}

// A text as its words, with the word positions at which lines or paragraphs start and (for
// ours) at which tab-separated pieces start.
struct Words {
    std::vector<std::string> words;
    std::set<std::size_t> starts;
    std::set<std::size_t> tabStarts;
};

Words wordsOf(const std::u32string& text, std::u32string_view lineBreak) {
    Words w;
    bool lineStart = true;
    bool tabStart = false;
    std::string word;
    auto endWord = [&] {
        if (word.empty())
            return;
        if (lineStart)
            w.starts.insert(w.words.size());
        else if (tabStart)
            w.tabStarts.insert(w.words.size());
        lineStart = tabStart = false;
        w.words.push_back(std::move(word));
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (text.compare(i, lineBreak.size(), lineBreak) == 0) {
            endWord();
            lineStart = true;
            i += lineBreak.size() - 1;
        } else if (c == U'\f') {
            // pdftotext's page end
            endWord();
            lineStart = true;
        } else if (c == U'\t') {
            endWord();
            tabStart = true;
        } else if (c == U' ' || c == U'\u00A0' || c == U'\r' || c == U'\uFEFF') {
            endWord();
        } else {
            appendUtf8(word, c);
        }
    }
    endWord();
    return w;
}

class RichTextAuditDocuments : public LibreOfficeSuite {
protected:
    static void SetUpTestSuite() {
        if (!start())
            return;
        std::vector<std::string> fodt, rtf, hidden;
        for (const auto& doc : kAuditDocuments) {
            dir_->writeFile(std::string(doc.name) + ".fodt",
                            std::string(kFodtHead) + doc.body + kFodtTail);
            fodt.push_back(std::string(doc.name) + ".fodt");
            rtf.push_back(std::string("rtf/") + doc.name + ".rtf");
        }
        for (const auto& doc : kWordStyle) {
            dir_->writeFile(std::string("rtf/") + doc.name + ".rtf", doc.rtf);
            rtf.push_back(std::string("rtf/") + doc.name + ".rtf");
        }
        for (const std::string& r : rtf)
            if (hasHiddenText(r.substr(4, r.size() - 8)))
                hidden.push_back(r);
        convert("rtf", "rtf", fodt);
        convert("txt:Text (encoded):UTF8", "txt", rtf);
        convert("pdf", "pdf", hidden);
        const std::string d = dir_->path();
        for (const std::string& r : hidden) {
            const std::string name = "pdf/" + r.substr(4, r.size() - 8);
            ranOk_ = ranOk_ && test::runProgram({"pdftotext", "-enc", "UTF-8", d + name + ".pdf",
                                                 d + name + ".txt"},
                                                d + "soffice.log") == 0;
        }
    }
    void SetUp() override {
        ASSERT_TRUE(onPath("pdftotext")) << "scripts/install-deps installs poppler-utils";
        LibreOfficeSuite::SetUp();
    }
};

// Our reader gives the words LibreOffice shows, in its order. Every paragraph we make is one of
// LibreOffice's lines; LibreOffice starts a line of its own only for a table cell, which we show
// after a tab.
TEST_F(RichTextAuditDocuments, WordsAndParagraphsAreLibreOfficesText) {
    std::vector<std::string> names;
    for (const auto& doc : kAuditDocuments)
        names.emplace_back(doc.name);
    for (const auto& doc : kWordStyle)
        names.emplace_back(doc.name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string rtf = slurp(out("rtf/" + name + ".rtf"));
        ASSERT_FALSE(rtf.empty());
        const std::string shown =
            slurp(out(hasHiddenText(name) ? "pdf/" + name + ".txt" : "txt/" + name + ".txt"));
        ASSERT_FALSE(shown.empty());
        const Words theirs = wordsOf(toUtf32(shown), U"\n");
        const Words ours = wordsOf(readRtf(rtf).text, U"\r\n");
        EXPECT_EQ(ours.words, theirs.words);
        for (const std::size_t start : ours.starts) {
            EXPECT_TRUE(theirs.starts.count(start)) << "we start a paragraph at word " << start;
        }
        for (const std::size_t start : theirs.starts) {
            EXPECT_TRUE(ours.starts.count(start) || ours.tabStarts.count(start))
                << "LibreOffice starts a line at word " << start;
        }
    }
}

} // namespace
} // namespace qv::plat::ui::ui_richedit_peers_test
