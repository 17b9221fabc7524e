/*
 * Checks TxmlLite, which turns an XML file into a stream of items: setname opens a file, each
 * readNext gives the next item's trimmed text, and xmlType, currentLevel, tag and the attribute
 * look-ups describe the item just read. The kinds are 0 for an empty item, 1 for an opening tag, 2
 * for text, 3 for a closing tag and 4 for a self-closing one. Item sequences are compared with
 * written-out lists, with a character-by-character model and with xmllint; further tests cover
 * load boundaries, rewinding, limits, truncated input and reading time.
 */
#include "storage/TxmlLite.h"

#include "foundation/FoundationFixture.h"
#include "foundation/Streams.h"
#include "platform/sys/TStringList.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qv::test::TxmlLite_test {
namespace {

// status is -1 when the command could not be started and otherwise what pclose returns, which is 0
// for a normal exit with 0. The caller has to test it, because the output of a failed command is
// returned like that of a good one.
std::string runCommand(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char b[4096];
    for (std::size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;)
        out.append(b, n);
    status = ::pclose(p);
    return out;
}

// The lines xmllint prints for an XPath expression: one per node.
std::vector<std::string> xpathLines(const std::string& file, const std::string& expr) {
    // The shell gets the expression in single quotes, so it must not contain one itself. Standard
    // error is thrown away, and a failure shows through the status alone.
    int status = 0;
    const std::string out =
        runCommand("/usr/bin/xmllint --xpath '" + expr + "' '" + file + "' 2>/dev/null", status);
    EXPECT_EQ(status, 0) << "xmllint failed on " << expr;
    std::vector<std::string> lines;
    // A last line without a newline is taken too, and a newline at the very end adds no empty
    // line. A node with a line break in its text would come out as two lines, so the values
    // compared here are kept on one line.
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t nl = out.find('\n', start);
        if (nl == std::string::npos)
            nl = out.size();
        lines.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Attribute lines of xmllint (` k="v"`) reduced to their values.
std::vector<std::string> xpathAttValues(const std::string& file, const std::string& expr) {
    std::vector<std::string> values;
    for (const std::string& line : xpathLines(file, expr)) {
        // For the line ` id="7"` the first quote is at 4 and the size is 7, so substr(5, 1) gives
        // 7: the 2 taken off stands for the two quotes.
        const std::size_t q = line.find('"');
        values.push_back(q == std::string::npos ? line : line.substr(q + 1, line.size() - q - 2));
    }
    return values;
}

class TxmlLiteTest : public FoundationFixture {
protected:
    // Replaces a file of the same name. The temporary stream is closed at the end of its
    // statement, so the bytes are written out before the path is returned and a reader opens it.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = home->path() + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // Every item of the document as "kind:text", up to the end of the file.
    std::vector<std::string> items(const std::string& doc, std::size_t limit = 100000) {
        TxmlLite xml;
        xml.setname(write("doc.xml", doc));
        return itemsOf(xml, limit);
    }

    static std::vector<std::string> itemsOf(TxmlLite& xml, std::size_t limit = 100000) {
        // The limit ends the loop should the reader go on without end; the list is then cut off
        // without an error, and it is the caller's comparison that fails.
        std::vector<std::string> r;
        std::string s;
        while (r.size() < limit && xml.readNext(s))
            r.push_back(std::to_string(xml.xmlType()) + ":" + s);
        return r;
    }

    static std::vector<std::string> V(std::initializer_list<const char*> l) {
        return {l.begin(), l.end()};
    }
};

struct SequenceCase {
    const char* name;
    std::string doc;
    std::vector<std::string> expected;
};

TEST_F(TxmlLiteTest, ItemSequences) {
    // An empty item precedes an opening tag because a "<" ends the item being read and is kept for
    // the next one. After a closing tag the "<" ends nothing: two tags then follow each other
    // directly, and a text such as "tail" takes in the next tag up to its ">".
    const SequenceCase cases[] = {
        {.name = "declaration, empty items between tags, none after closing tags",
         .doc = "<?xml version=\"1.0\"?>\n<a>\n  <b>x</b>\n  <c/>\n</a>",
         .expected = V({"0:", "1:<?xml version=\"1.0\"?>", "0:", "1:<a>", "0:", "1:<b>", "2:x",
                        "3:</b>", "4:<c/>", "0:", "3:</a>"})},
        {.name = "text after a closing tag runs on into the next tag",
         .doc = "<r><b>x</b>tail<c>y</c></r>",
         .expected = V({"0:", "1:<r>", "0:", "1:<b>", "2:x", "3:</b>", "2:tail<c>", "2:y", "3:</c>",
                        "3:</r>"})},
        {.name = "a > inside text ends the text item",
         .doc = "<a>x > y</a>",
         .expected = V({"0:", "1:<a>", "2:x >", "2:y", "3:</a>"})},
        {.name = "tabs and line feeds vanish, a carriage return becomes a space",
         .doc = "<a>one\r\ntwo\tthree\nfour</a>",
         .expected = V({"0:", "1:<a>", "2:one twothreefour", "3:</a>"})},
        {.name = "comments are skipped without a level or an item",
         .doc = "<a>\n<!-- a > b -- c --->\n<b/>t<!--x-->u</a><!-- end -->",
         .expected = V({"0:", "1:<a>", "0:", "4:<b/>", "2:tu", "3:</a>"})},
        {.name = "a document type declaration with an internal subset is skipped",
         .doc = "<?xml version=\"1.0\"?><!DOCTYPE r [ <!ENTITY e \"a>b\"> <!-- ]> -->"
                "<!ELEMENT r ANY> ]><r>&e;</r>",
         .expected = V({"0:", "1:<?xml version=\"1.0\"?>", "0:", "1:<r>", "2:&e;", "3:</r>"})},
        {.name = "a CDATA section is one text item without its markers",
         .doc = "<a><![CDATA[ x > <y/> & ]] z ]]></a>",
         .expected = V({"0:", "1:<a>", "2: x > <y/> & ]] z ", "3:</a>"})},
        {.name = "a CDATA section after a closing tag loses its markers too",
         .doc = "<r><b>1</b><![CDATA[c]]></r>",
         .expected = V({"0:", "1:<r>", "0:", "1:<b>", "2:1", "3:</b>", "2:c", "3:</r>"})},
        {.name = "text before a CDATA section is kept as an item of its own",
         .doc = "<a>t <![CDATA[x]]>\n </a>",
         .expected = V({"0:", "1:<a>", "2:t", "2:x", "3:</a>"})},
        {.name = "a CDATA section followed by an opening tag",
         .doc = "<a><![CDATA[x]]><b/></a>",
         .expected = V({"0:", "1:<a>", "2:x", "4:<b/>", "0:", "3:</a>"})},
        {.name = "text is decoded as UTF-8 with replacement characters, tags keep their bytes",
         .doc = "<a\xC3\xA9 k=\"\xFF\">caf\xC3\xA9 \xFF</a\xC3\xA9>",
         .expected =
             V({"0:", "1:<a\xC3\xA9 k=\"\xFF\">", "2:caf\xC3\xA9 \xEF\xBF\xBD", "3:</a\xC3\xA9>"})},
        {.name = "a byte-order mark is a text item of U+FEFF",
         .doc = "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>",
         .expected = V({"2:\xEF\xBB\xBF", "1:<?xml version=\"1.0\"?>", "0:", "4:<a/>"})},
    };
    for (const SequenceCase& c : cases)
        EXPECT_EQ(items(c.doc), c.expected) << c.name;
}

// The intake rules applied one character at a time to a document without "<!", as "kind:level:
// text" per item: the reader's bulk scanning must give exactly this.
std::vector<std::string> itemsByCharacter(const std::string& doc) {
    // Each turn of the outer loop makes one item, and the inner loop feeds it characters until
    // something ends it. Only the position, lastchar, lastType and level pass from one item to the
    // next.
    std::vector<std::string> out;
    std::size_t i = 0;
    // A "<" that ended the previous item and is still owed to the next one; 0 when there is none.
    char lastchar = 0;
    int lastType = 0;
    int level = 0;
    for (;;) {
        std::string s;
        bool ended = false;
        while (i < doc.size() && !ended) {
            char ch = doc[i++];
            // Dropped before anything else is looked at, so tabs vanish inside tags as well as in
            // text.
            if (ch == '\t')
                continue;
            // The text before the "<" is complete here, and it may be empty. A document of a
            // single byte is exempt, so a "<" on its own ends no item.
            if (ch == '<' && lastType != 3 && doc.size() > 1) {
                lastchar = '<';
                ended = true;
                continue;
            }
            // s is still empty at this point, since lastchar is set only where an item ends, so
            // the assignment loses nothing.
            if (lastchar != 0) {
                s.assign(1, lastchar);
                lastchar = 0;
            }
            // Within an item a carriage return turns into a blank; at its start it is dropped like
            // other leading blanks. In "one\r\ntwo" the carriage return gives the blank and the
            // line feed disappears, which leaves "one two".
            if (ch == '\r' && !s.empty())
                ch = ' ';
            if (ch == '\n' || ch == '\r' || (ch == ' ' && s.empty()))
                continue;
            s += ch;
            // A ">" ends the item whether or not it closes a tag, so text with a ">" in it is cut
            // after that character.
            ended = ch == '>';
        }
        // The input ran out within an item. The piece is dropped, as the reader returns false
        // there.
        if (!ended)
            return out;
        // Trailing bytes up to 32 go. The cast matters where char is signed: without it the bytes
        // of UTF-8 sequences would be negative and would be trimmed as well.
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
            s.pop_back();
        int kind = 2;
        // The order of the tests matters: closing and self-closing tags begin with "<" too, so the
        // test for an opening tag has to come last. An XML declaration ends in "?>" and thus
        // counts as an opening tag.
        if (s.empty())
            kind = 0;
        else if (s[0] == '<' && s.find("/>") != std::string::npos)
            kind = 4;
        else if (s.starts_with("</"))
            kind = 3;
        else if (s[0] == '<')
            kind = 1;
        // The level written with an item already includes that item's effect. Self-closing tags
        // leave it alone, and a surplus closing tag cannot take it below 0.
        level += kind == 1 ? 1 : (kind == 3 && level > 0 ? -1 : 0);
        out.push_back(std::to_string(kind) + ":" + std::to_string(level) + ":" + s);
        lastType = kind;
    }
}

TEST_F(TxmlLiteTest, BulkScanningKeepsTheCharacterRules) {
    // No fragment begins with "!", so joining them cannot produce the "<!" that the model does not
    // handle. Loose pieces such as "<", ">" and "x<" yield malformed documents, for which the
    // rules must hold too.
    const char* fragments[] = {"<a>",
                               "</a>",
                               "<b k='1 2'/>",
                               "<c x=\"y z\">",
                               "text",
                               "more text",
                               " ",
                               "   ",
                               "\r\n",
                               "\n",
                               "\t",
                               ">",
                               "<",
                               "/>",
                               "x<",
                               "\r",
                               "caf\xC3\xA9",
                               "</c>",
                               "<d\r\n e='1'>",
                               "\t<e/>\t"};
    // With a fixed seed, and a plain remainder in place of a library distribution, the documents
    // are the same on each run and with each standard library, so a failure can be repeated.
    std::mt19937 rnd(17);
    auto makeDoc = [&](std::size_t bytes) {
        std::string doc;
        while (doc.size() < bytes)
            doc += fragments[rnd() % std::size(fragments)];
        return doc;
    };
    std::vector<std::string> docs;
    // Sizes from 0 up to 399 bytes are asked for, and the last fragment may go beyond that. Size 0
    // gives an empty document, which must yield no item.
    for (int k = 0; k < 300; ++k)
        docs.push_back(makeDoc(rnd() % 400));
    docs.push_back(makeDoc(2300000)); // crosses two load boundaries
    for (const std::string& doc : docs) {
        TxmlLite xml;
        xml.setname(write("r.xml", doc));
        std::vector<std::string> got;
        std::string s;
        while (xml.readNext(s))
            got.push_back(std::to_string(xml.xmlType()) + ":" + std::to_string(xml.currentLevel()) +
                          ":" + s);
        ASSERT_EQ(got, itemsByCharacter(doc)) << doc.substr(0, 400);
    }
}

TEST_F(TxmlLiteTest, TagsLevelsAndRawText) {
    TxmlLite xml;
    xml.setname(write("w.xml", "<?xml version=\"1.0\"?>\n<WMT_MS_Capabilities version=\"1.1.1\">"
                               "<Service><Title>  My map  </Title></Service><x:p a=\"1\"/>"
                               "</WMT_MS_Capabilities>"));
    std::string s;
    ASSERT_TRUE(xml.readNext(s));
    EXPECT_EQ(xml.xmlType(), 0);
    ASSERT_TRUE(xml.readNext(s));
    EXPECT_EQ(xml.xmlType(), 1);
    EXPECT_EQ(xml.tag(), "?xml");
    EXPECT_EQ(xml.currentLevel(), 1);
    while (xml.readNext(s) && xml.xmlType() != 2) {
    }
    EXPECT_EQ(s, "My map");
    EXPECT_EQ(xml.lastItem(), "My map  "); // trimmed text, raw item keeps its trailing blanks
    // The declaration, WMT_MS_Capabilities, Service and Title are the levels 0 to 3, each kept
    // with its attributes. dotLevel(2) therefore joins the last two, and dotLevel(4) finds
    // nothing.
    EXPECT_EQ(xml.dotLevel(2), "Service.Title");
    EXPECT_EQ(xml.dotLevel(1), "WMT_MS_Capabilities version=\"1.1.1\".Service.Title");
    EXPECT_EQ(xml.dotLevel(4), "");
    EXPECT_EQ(xml.currentLevel(), 4);
    EXPECT_EQ(xml.getname(), "");
    ASSERT_TRUE(xml.readNext(s));
    EXPECT_EQ(xml.xmlType(), 3);
    EXPECT_EQ(xml.tag(), "Title");
    EXPECT_EQ(xml.getname(), "Title");
    EXPECT_EQ(xml.currentLevel(), 3);
    ASSERT_TRUE(xml.readNext(s)); // </Service>
    // No empty item stands between the closing tag of Service and x:p. Being self-closing, x:p
    // leaves the level at 2, which counts the declaration and the root element.
    ASSERT_TRUE(xml.readNext(s));
    EXPECT_EQ(xml.xmlType(), 4);
    EXPECT_EQ(xml.tag(), "x:p");
    EXPECT_EQ(xml.getname(), "x:p");
    EXPECT_EQ(xml.currentLevel(), 2);
    // The WMS readers find the title where the peer finds it.
    EXPECT_EQ(xpathLines(home->path() + "w.xml", "string(//Service/Title)"), V({"  My map  "}));
}

TEST_F(TxmlLiteTest, AttributesSingleAndDoubleQuoted) {
    TxmlLite xml;
    const std::string file =
        write("a.xml", "<r><n id=\"7\" Name=\"a b\" k='x' s='ab cd' e=\"\" lat=\"51.25\"/></r>");
    std::string s;
    xml.setname(file);
    while (xml.readNext(s) && xml.xmlType() != 4) {
    }
    ASSERT_EQ(xml.xmlType(), 4);
    EXPECT_EQ(xml.getname(), "n");
    EXPECT_EQ(xml.getatt().text("|"), "id=7|Name=a b|k=x|s=a|e=|lat=51.25|");
    // Double-quoted values agree with the peer, spaces included; a single-quoted value is cut at
    // its first space and loses the character before it with the quote.
    const std::string path = home->path() + "a.xml";
    // Attribute names are matched without regard to case: "name" finds Name and "K" finds k.
    EXPECT_EQ(xml.getAttValue("id"), xpathAttValues(path, "//n/@id").at(0));
    EXPECT_EQ(xml.getAttValue("name"), xpathAttValues(path, "//n/@Name").at(0));
    EXPECT_EQ(xml.getAttValue("K"), xpathAttValues(path, "//n/@k").at(0));
    EXPECT_NE(xml.getAttValue("s"), xpathAttValues(path, "//n/@s").at(0));
    EXPECT_EQ(xml.getAttValue("missing"), "");
    EXPECT_DOUBLE_EQ(xml.getAttValueD("lat"), 51.25);
    // A value that is not a number gives 0 and raises nothing.
    EXPECT_DOUBLE_EQ(xml.getAttValueD("Name"), 0);
    // Look-ups made before any list is asked for split the tag themselves: the same answers.
    TxmlLite direct;
    direct.setname(file);
    while (direct.readNext(s) && direct.xmlType() != 4) {
    }
    for (const char* name : {"id", "NAME", "k", "s", "e", "lat", "missing", "n"})
        EXPECT_EQ(direct.getAttValue(name), xml.getAttValue(name)) << name;
    EXPECT_DOUBLE_EQ(direct.getAttValueD("LAT"), 51.25);
    // A closing tag has no attributes, and those of n, read before it, must not linger.
    ASSERT_TRUE(xml.readNext(s)); // </r>
    EXPECT_TRUE(xml.getatt().empty());
    EXPECT_EQ(xml.getAttValue("id"), "");
}

// The attribute lines must be those of the services object's quote-aware splitter, which the
// reader's faster splitting stands in for.
TEST_F(TxmlLiteTest, AttributesSplitAsTheFieldSplitterDoes) {
    const std::string tags[] = {
        "<a k=\"v w\"  j='x' l=\"\" m=\"a=\"b\" c\"/>",
        "<?xml version=\"1.0\" encoding='UTF-8'?>",
        "<b   \"q r\" s=\"t u   v\" w='' x='y'>",
        "<c k==\"1\" =\"2\" n=\"unclosed >",
        "<d k=\"v\"/>",
    };
    for (const std::string& tag : tags) {
        TxmlLite xml;
        // The element r puts one opening tag before the one under test. The first loop below stops
        // at r; the second begins with another readNext and so stops at the tag itself.
        xml.setname(write("t.xml", "<r>" + tag));
        std::string s;
        while (xml.readNext(s) && xml.xmlType() != 1 && xml.xmlType() != 4) {
        }
        while (xml.readNext(s) && xml.xmlType() != 1 && xml.xmlType() != 4) {
        }
        // A copy, because GetnextEx takes the field it returns off the string. The first call,
        // whose result is ignored, removes the element's name.
        std::string rest = xml.lastItem();
        std::string want;
        (void)Tos::GetnextEx(rest, ' ');
        // Cuts off the tag's end, two bytes for "/>" and one for ">". The size is tested first so
        // that the look at the last byte but one stays within the string.
        if (!rest.empty())
            rest.resize(rest.size() - (rest.size() >= 2 && rest[rest.size() - 2] == '/' ? 2 : 1));
        while (!rest.empty()) {
            const std::string field = Tos::GetnextEx(rest, ' ');
            // Only a field with a name before its "=" is an attribute: the quoted "q r" has no
            // "=", ="2" has no name, and an empty field is passed over for the same reason.
            const std::size_t eq = field.find('=');
            if (eq == std::string::npos || eq == 0)
                continue;
            std::string value = field.substr(eq + 1);
            // Takes off single quotes: 'x' with its quotes has 3 bytes, and substr(1, 1) leaves x.
            if (value.size() > 1 && value[0] == '\'')
                value = value.substr(1, value.size() - 2);
            want += field.substr(0, eq) + "=" + value + "|";
        }
        EXPECT_EQ(xml.getatt().text("|"), want) << tag;
        // An empty expectation would agree with a reader that finds no attributes, so each tag
        // must give at least one.
        EXPECT_FALSE(want.empty()) << tag;
    }
}

TEST_F(TxmlLiteTest, ValuesAgreeWithXmllintOnAnOsmLikeDocument) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<osm version=\"0.6\">\r\n";
    for (int i = 1; i <= 300; ++i) {
        // For node 7 the latitude is "5", 7, a point and 7 * 7919 = 55433, that is 57.55433. The
        // values are compared as texts, so no rounding comes in.
        doc += " <node id=\"" + std::to_string(i) + "\" lat=\"5" + std::to_string(i % 10) + "." +
               std::to_string(i * 7919 % 100000) + "\" lon=\"-0." + std::to_string(i * 31) +
               "\">\r\n";
        doc += "  <tag k=\"name\" v=\"Caf\xC3\xA9 " + std::to_string(i) + " street\"/>\r\n";
        // Every third node gets a tag in single quotes. xmllint prints its attributes in double
        // quotes all the same, so xpathAttValues can reduce these lines like the others.
        if (i % 3 == 0)
            doc += "  <tag k='amenity' v='pub'/>\r\n";
        doc += "  <note>Note " + std::to_string(i) + " \xE2\x82\xAC</note>\r\n </node>\r\n";
    }
    doc += "</osm>\r\n";
    const std::string path = write("osm.xml", doc);

    TxmlLite xml;
    xml.setname(path);
    std::vector<std::string> ids, lats, vs, notes;
    std::string s;
    while (xml.readNext(s)) {
        if (xml.xmlType() == 1 && xml.tag() == "node") {
            ids.push_back(xml.getAttValue("id"));
            lats.push_back(xml.getAttValue("lat"));
        } else if (xml.xmlType() == 4 && xml.tag() == "tag") {
            vs.push_back(xml.getAttValue("v"));
        } else if (xml.xmlType() == 1 && xml.tag() == "note") {
            // The note's text is the item right after its opening tag. Reading it moves the reader
            // on, so xmlType and tag no longer describe the note.
            ASSERT_TRUE(xml.readNext(s));
            notes.push_back(s);
        }
    }
    EXPECT_EQ(ids, xpathAttValues(path, "//node/@id"));
    EXPECT_EQ(lats, xpathAttValues(path, "//node/@lat"));
    EXPECT_EQ(vs, xpathAttValues(path, "//tag/@v"));
    EXPECT_EQ(notes, xpathLines(path, "//note/text()"));
    // Rules out that the lists agree only because both are empty.
    EXPECT_EQ(ids.size(), 300u);
}

TEST_F(TxmlLiteTest, ReadIntegerAndDouble) {
    TxmlLite xml;
    xml.setname(write("n.xml", "<a>12</a><b>2.5</b><c>x</c><d>1.5</d>"));
    std::string s;
    int32_t i = -1;
    double d = -1;
    ASSERT_TRUE(xml.readNext(s)); // empty item
    ASSERT_TRUE(xml.readNext(s)); // <a>
    // readInteger reads the next item itself, here the text 12, so the following readNext gives
    // the closing tag.
    EXPECT_TRUE(xml.readInteger(i));
    EXPECT_EQ(i, 12);
    ASSERT_TRUE(xml.readNext(s)); // </a>
    ASSERT_TRUE(xml.readNext(s)); // <b>, straight after a closing tag
    EXPECT_TRUE(xml.readDouble(d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    ASSERT_TRUE(xml.readNext(s));     // </b>
    ASSERT_TRUE(xml.readNext(s));     // <c>
    EXPECT_FALSE(xml.readInteger(i)); // text that is no number
    // A failed conversion leaves the variable at its old value. The text x is used up
    // nevertheless, which is why the next read meets the closing tag.
    EXPECT_EQ(i, 12);
    EXPECT_FALSE(xml.readDouble(d)); // </c>: no text item, and it is consumed
    EXPECT_EQ(xml.xmlType(), 3);
    ASSERT_TRUE(xml.readNext(s));
    EXPECT_EQ(s, "<d>");
}

TEST_F(TxmlLiteTest, LookAheadAcrossTheBufferBoundary) {
    // The tail's items must not depend on where the 1,000,000-byte loads split it.
    const std::string tail = "<![CDATA[c]]><!-- x --><b k='v'/><c>t</c></r>";
    auto tailItems = [&](std::size_t pad) {
        // Six items come before the tail: an empty one and r, an empty one and p, the text, and
        // the closing tag of p. Hence the text is at index 4 and the tail starts at index 6.
        std::vector<std::string> all = items("<r><p>" + std::string(pad, 'x') + "</p>" + tail);
        EXPECT_GE(all.size(), 5u);
        EXPECT_EQ(all.at(4), "2:" + std::string(pad, 'x'));
        return std::vector<std::string>(all.begin() + 6, all.end());
    };
    // With a padding of one byte the whole document lies far from a load boundary, so this list
    // serves as the measure for the others.
    const std::vector<std::string> expected = tailItems(1);
    EXPECT_EQ(expected, V({"2:c", "4:<b k='v'/>", "0:", "1:<c>", "2:t", "3:</c>", "3:</r>"}));
    const std::size_t lead = std::string("<r><p></p>").size();
    // lead is 10 bytes, so a padding of at - 10 puts the tail's first byte at offset at. The tail
    // has 45 bytes: at the first position it ends exactly on the load boundary, at the last it
    // begins 2 bytes after it, and in between the boundary falls after each of its bytes in turn.
    for (std::size_t at = TxmlLite::defaultBufsize - 45; at <= TxmlLite::defaultBufsize + 2; ++at)
        EXPECT_EQ(tailItems(at - lead), expected) << "tail at " << at;
}

TEST_F(TxmlLiteTest, PercentEndsAt100) {
    TxmlLite xml;
    std::vector<int32_t> seen;
    struct Sink {
        std::vector<int32_t>* seen;
        void onPercent(plat::TObject* sender) {
            // The cast holds because this handler is attached to a single object, the reader xml.
            seen->push_back(static_cast<TxmlLite*>(sender)->percent());
        }
    } sink{&seen};
    // Assigned before setname, so that the reports for the first load are caught as well.
    xml.onPercent = TNotifyEvent(&sink, &Sink::onPercent);
    std::string doc = "<r>";
    while (doc.size() < 2500000)
        doc += "<n a=\"1\">text</n>\n";
    doc += "</r>";
    xml.setname(write("big.xml", doc));
    std::string s;
    int n = 0;
    while (xml.readNext(s))
        ++n;
    // The repeated line has 18 bytes and gives three items, so the document yields over 400,000.
    // The check shows that the file was read well beyond its first load.
    EXPECT_GT(n, 100000);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_NE(std::find(seen.begin(), seen.end(), 40), seen.end()); // 1,000,000 of 2.5 MB

    // An empty file reports 0 for its load and 100 at its end.
    seen.clear();
    xml.setname(write("empty.xml", ""));
    EXPECT_FALSE(xml.readNext(s));
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 100}));
}

TEST_F(TxmlLiteTest, ReturnToStartKeepsTheLevels) {
    TxmlLite xml;
    xml.setname(write("r.xml", "<?xml version=\"1.0\"?><a><b>x</b></a>"));
    const std::vector<std::string> first = itemsOf(xml);
    EXPECT_EQ(xml.currentLevel(), 1); // the declaration is never closed
    xml.returnToStart();
    // The end of the file has set the item kind back to 0, so the first "<" ends an empty item
    // again and the second pass equals the first.
    EXPECT_EQ(itemsOf(xml), first);
    // The level is kept over the rewind, and the second pass adds another unclosed declaration: 1
    // + 1 = 2. Both stand in dotLevel(0).
    EXPECT_EQ(xml.currentLevel(), 2);
    EXPECT_EQ(xml.dotLevel(0), "?xml version=\"1.0\"?.?xml version=\"1.0\"?");

    // Rewinding after a closing tag: the first "<" is taken straight into the first item, so
    // the leading empty item does not come.
    xml.returnToStart();
    std::string s;
    while (xml.readNext(s) && s != "</b>") {
    }
    xml.returnToStart();
    ASSERT_TRUE(xml.readNext(s));
    EXPECT_EQ(xml.xmlType(), 1);
    EXPECT_EQ(s, "<?xml version=\"1.0\"?>");
}

TEST_F(TxmlLiteTest, SaveToListAndMissingFile) {
    TxmlLite xml;
    xml.setname(write("l.xml", "<a><b>x</b></a>"));
    plat::TStringList list;
    list.add("old");
    // Reads the document to its end and replaces what the list held, so "old" is gone. Empty items
    // are kept as empty entries, visible as nothing before their bar.
    xml.saveToList(list);
    EXPECT_EQ(list.text("|"), "|<a>||<b>|x|</b>|</a>|");
    EXPECT_THROW(xml.setname(home->path() + "missing.xml"), EFOpenError);
    // A reader that was given no file behaves like one at the end of its file.
    TxmlLite none;
    std::string s;
    EXPECT_FALSE(none.readNext(s));
}

TEST_F(TxmlLiteTest, BillionLaughsIsNeverExpanded) {
    // Each of the nine entities refers ten times to the one before it, so expanding lol9 would
    // give ten to the ninth copies of "lol". The reader skips the declarations and hands on the
    // references as they are written, in the attribute and in the text.
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        doc += " <!ENTITY lol" + std::to_string(i) + " \"";
        // The first entity refers to plain lol, since there is no lol0; the later ones refer to
        // the number below their own.
        for (int j = 0; j < 10; ++j)
            doc += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        doc += "\">\n";
    }
    doc += "]>\n<lolz a=\"&lol9;\">&lol9;</lolz>\n";
    EXPECT_EQ(items(doc), V({"0:", "1:<?xml version=\"1.0\"?>", "0:", "1:<lolz a=\"&lol9;\">",
                             "2:&lol9;", "3:</lolz>"}));
}

TEST_F(TxmlLiteTest, DeepNestingIsCountedInBoundedMemory) {
    const int depth = 100000;
    std::string doc;
    for (int i = 0; i < depth; ++i)
        doc += "<a>";
    doc += "x";
    for (int i = 0; i < depth; ++i)
        doc += "</a>";
    TxmlLite xml;
    xml.setname(write("deep.xml", doc));
    std::string s;
    int32_t deepest = 0;
    int64_t n = 0;
    while (xml.readNext(s)) {
        ++n;
        deepest = std::max(deepest, xml.currentLevel());
        if (xml.xmlType() == 2) {
            EXPECT_EQ(s, "x");
            // Only the outer levels are kept as text.
            EXPECT_EQ(xml.dotLevel(TxmlLite::maxLevels), "");
            // This is the highest index whose text is kept. Beyond it the levels are counted but
            // not stored, so memory does not grow with the depth while currentLevel still reaches
            // 100,000.
            EXPECT_EQ(xml.dotLevel(TxmlLite::maxLevels - 1), "a");
        }
    }
    EXPECT_EQ(deepest, depth);
    EXPECT_EQ(xml.currentLevel(), 0);
    EXPECT_EQ(n, 3 * depth + 1); // an empty item before each opening tag

    // A deep document cut short ends with false.
    xml.setname(write("deep2.xml", doc.substr(0, 3 * depth)));
    while (xml.readNext(s)) {
    }
    EXPECT_EQ(xml.currentLevel(), depth);
}

struct TruncatedCase {
    const char* name;
    std::string doc;
    std::vector<std::string> expected;
    // What lastItem gives after readNext has returned false: the unfinished item, as far as one
    // had been taken in.
    std::string last;
};

TEST_F(TxmlLiteTest, TruncatedDocumentsEndQuietly) {
    // An unfinished CDATA section still has its opening marker in the item, while an unfinished
    // comment or declaration leaves nothing behind. The lone "<" has already ended an empty item,
    // which is why its list has one more "0:".
    const TruncatedCase cases[] = {
        {"inside text", "<a><b>tex", V({"0:", "1:<a>", "0:", "1:<b>"}), "tex"},
        {"inside a tag", "<a><b k=\"v", V({"0:", "1:<a>", "0:"}), "<b k=\"v"},
        {"inside a CDATA section", "<a><![CDATA[abc", V({"0:", "1:<a>"}), "<![CDATA[abc"},
        {"inside a comment", "<a><!-- abc", V({"0:", "1:<a>"}), ""},
        {"inside a declaration", "<!DOCTYPE a [ <!ENTITY e 'x", V({}), ""},
        {"after a lone <", "<a><", V({"0:", "1:<a>", "0:"}), ""},
    };
    for (const TruncatedCase& c : cases) {
        TxmlLite xml;
        xml.setname(write("t.xml", c.doc));
        EXPECT_EQ(itemsOf(xml, 1000), c.expected) << c.name;
        // The kind goes back to 0 at the end and does not stay that of the last item; a rewind
        // from here depends on it for the leading empty item.
        EXPECT_EQ(xml.xmlType(), 0) << c.name;
        EXPECT_EQ(xml.lastItem(), c.last) << c.name;
        std::string s;
        EXPECT_FALSE(xml.readNext(s)) << c.name; // and stays at the end
    }
}

TEST_F(TxmlLiteTest, OverlongItemsRaise) {
    // Text, a tag and a CDATA section are held to the same limit. The section here is not even
    // closed, so the limit must act while the item is still growing.
    const std::string docs[] = {
        "<a>" + std::string(5000, 'x') + "</a>",
        "<a k=\"" + std::string(5000, 'x') + "\"/>",
        "<a><![CDATA[" + std::string(5000, 'x'),
    };
    for (const std::string& doc : docs) {
        TxmlLite xml;
        xml.maxItemBytes = 1000;
        xml.setname(write("long.xml", doc));
        std::string s;
        // The items before the long one may be read as usual, so the loop goes on until a later
        // readNext raises.
        EXPECT_THROW(
            {
                while (xml.readNext(s)) {
                }
            },
            EXmlError);
    }
    // An item of exactly the limit is read.
    TxmlLite xml;
    xml.maxItemBytes = 5000;
    xml.setname(write("long.xml", docs[0]));
    // The limit is inclusive: 5000 bytes of text pass with a limit of 5000. The pointer from
    // c_str() stays valid because the temporary string lives until the end of this statement.
    EXPECT_EQ(itemsOf(xml), V({"0:", "1:<a>", ("2:" + std::string(5000, 'x')).c_str(), "3:</a>"}));
}

TEST_F(TxmlLiteTest, RawTextKeepsWhatTheItemRulesDrop) {
    // Kind, trimmed item and raw text of every text or empty item; the items themselves are the
    // same with and without raw text.
    const std::string doc = "<r><t>  lead\ttab\r\nline </t><t> </t><t/>"
                            "<t>a<!-- c -->b > c</t><t><![CDATA[ x\ty\n]]></t></r>";
    TxmlLite plain;
    plain.setname(write("raw.xml", doc));
    const std::vector<std::string> without = itemsOf(plain);
    TxmlLite xml;
    xml.keepRawText = true;
    xml.setname(write("raw.xml", doc));
    std::vector<std::string> with;
    std::vector<std::string> raws;
    std::string s;
    while (xml.readNext(s)) {
        with.push_back(std::to_string(xml.xmlType()) + ":" + s);
        // Raw text goes with kinds 0 and 2 only; for a tag it must be empty, and so must not show
        // that of the text before it.
        if (xml.xmlType() == 0 || xml.xmlType() == 2)
            raws.push_back(std::to_string(xml.xmlType()) + ":" + xml.rawText());
        else
            EXPECT_EQ(xml.rawText(), "") << s;
    }
    EXPECT_EQ(with, without);
    // The first text comes as the item "leadtab line", while its raw text keeps the blanks, the
    // tab and the line break. A comment is left out of the raw text too, which joins a and b. The
    // ">" ends that item, so " c" follows as one of its own and keeps its leading blank.
    EXPECT_EQ(raws, V({"0:", "0:", "2:  lead\ttab\r\nline ", "0: ", "0:", "2:ab >", "2: c",
                       "2: x\ty\n"}));
}

// Reading time on legal but unusual documents grows in step with their size: the document of
// 8 times the size may take at most 3 times the linear share. The reader loads the whole
// document at once, so that work repeated per item over the rest of a load shows.
TEST_F(TxmlLiteTest, ReadingTimeGrowsLinearlyOnUnusualDocuments) {
    // Adds whole pieces until the size is reached, so the result can be a little longer than asked
    // for but is not cut within a tag.
    const auto repeat = [](const std::string& piece, std::size_t bytes) {
        std::string r;
        r.reserve(bytes + piece.size());
        while (r.size() < bytes)
            r += piece;
        return r;
    };
    struct Shape {
        const char* name;
        std::size_t bytes; // of the smaller document
        std::function<std::string(std::size_t)> make;
    };
    // Each shape gives a search the chance to run far ahead again and again. In the first, for
    // example, the items are 8 bytes long while no further "<" follows, so looking for one from
    // each item would cross the rest of the load each time.
    const Shape shapes[] = {
        {.name = "text of many > and no <",
         .bytes = 1 << 20,
         .make = [&](std::size_t n) { return "<r>" + repeat("abcdefg>", n); }},
        {.name = "a long attribute value",
         .bytes = 1 << 19,
         .make = [&](std::size_t n) { return "<r k=\"" + repeat("ab cd ", n) + "\" j=\"1\"/>"; }},
        {.name = "many attributes",
         .bytes = 1 << 18,
         .make = [&](std::size_t n) { return "<r" + repeat(" ab=\"c d\"", n) + "/>"; }},
        {.name = "deep nesting",
         .bytes = 1 << 18,
         .make =
             [&](std::size_t n) {
                 // An opening tag has 9 bytes, so open.size() / 9 is their number, and times 4 it
                 // is the size of as many closing tags. For n = 262,144 there are 14,564 of each.
                 const std::string open = repeat("<a k=\"v\">", n / 2);
                 return open + "x" + repeat("</a>", open.size() / 9 * 4);
             }},
    };
    // The seconds to read a document, or the time at which reading gave up on passing `limit`.
    const auto readingTime = [](const std::string& file, std::size_t bytes, double limit) {
        // The better of two runs counts, so a disturbance during one of them does not decide the
        // result.
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {
            // The thread's own processor time: other work on the machine cannot advance it.
            const double start = threadCpuNow();
            const auto elapsed = [&] { return threadCpuNow() - start; };
            // One byte more than the document, so that a single load can hold all of it.
            TxmlLite xml(static_cast<uint32_t>(bytes + 1));
            xml.setname(file);
            std::string s;
            int64_t items = 0;
            std::size_t atts = 0;
            while (xml.readNext(s)) {
                // Asking for the time once in 1024 items keeps the cost of the clock out of the
                // measurement. A document that is a single long tag has too few items to be
                // stopped this way and is read to its end.
                if (++items % 1024 == 0 && elapsed() > limit)
                    break;
                if (xml.xmlType() == 1 || xml.xmlType() == 4) {
                    atts += static_cast<std::size_t>(xml.getatt().count());
                    // With many attributes there is no "j", so the look-up has nothing to stop at
                    // early. The sums are used after the loop, which keeps the look-ups from being
                    // dropped as unused work.
                    atts += xml.getAttValue("j").size();
                }
            }
            EXPECT_GT(items + static_cast<int64_t>(atts), 1);
            best = std::min(best, elapsed());
        }
        return best;
    };
    for (const Shape& shape : shapes) {
        std::string doc = shape.make(shape.bytes);
        const double small = readingTime(write("small.xml", doc), doc.size(), 1e9);
        // Three times the linear share is 3 * 8 = 24, while a quadratic path would need about 64
        // times as long. The floor of one millisecond keeps a very short first time from giving a
        // limit that the clock's own noise could pass.
        const double limit = 24 * std::max(small, 1e-3);
        doc = shape.make(8 * shape.bytes);
        const std::string largeFile = write("large.xml", doc);
        double large = readingTime(largeFile, doc.size(), limit);
        // A path that grows too fast passes the limit every time, a burst of other work seldom
        // twice.
        if (large >= limit)
            large = readingTime(largeFile, doc.size(), limit);
        EXPECT_LT(large, limit) << shape.name << ": " << small << " s, then " << large << " s";
    }
}

} // namespace
} // namespace qv::test::TxmlLite_test
