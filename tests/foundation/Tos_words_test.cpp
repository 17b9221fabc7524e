/*
 * Exercises the text side of the services object: looking up words in a word list or through a
 * hook, trimming and comparing, cutting fields, ids and unique names in lists, HTML references,
 * line breaks written as bars, hexadecimal text and bits. The lookups depend on state kept in
 * `os`, which setLanguage replaces and which grows when a term is missing. The helpers called as
 * `Tos::` work on their arguments alone. Texts are UTF-8, yet several helpers work by character
 * code, which is why characters below and above code 255 appear side by side.
 */
#include "FoundationFixture.h"

#include "platform/sys/Paths.h"

#include <cstring>
#include <vector>

namespace qv::test::Tos_words_test {
namespace {

using TosWordsTest = FoundationFixture;

// ---- word lookup ----

TEST_F(TosWordsTest, WithoutWordListTheTermIsShown) {
    EXPECT_EQ(os->flingua, nullptr);
    // Without a list the term does not pass through the quote replacement, or its "~" would come
    // back as a quote.
    EXPECT_EQ(os->wd("general", "Open \"file\" ~"), "Open \"file\" ~");
    EXPECT_EQ(os->wd("Cancel"), "Cancel");
}

TEST_F(TosWordsTest, WordListAnswersAndCollectsMissingTerms) {
    // A line reads group.term=value. As quotes enclose the value, a quote inside a key or a value
    // is written as "~".
    home->writeFile("words.QVlingua", "styles.Colour=\"Farbe\"\n"
                                      "general.Plain=ohne\n"
                                      "general.Quote=\"\n"
                                      "general.say ~hi~=\"sag ~hallo~\"\n"
                                      "Bare=\"nackt\"\n");
    os->setLanguage(home->path() + "words.QVlingua");
    ASSERT_NE(os->flingua, nullptr);
    EXPECT_EQ(os->flinguafile, home->path() + "words.QVlingua");
    EXPECT_EQ(os->wd("STYLES", "colour"), "Farbe"); // keys ignore letter case
    EXPECT_EQ(os->wd("general", "Plain"), "ohne");  // a value without quotes as it stands
    EXPECT_EQ(os->wd("general", "Quote"), "");      // a value of one quote
    EXPECT_EQ(os->wd("general", "say \"hi\""), "sag \"hallo\"");
    EXPECT_EQ(os->wd("", "Bare"), "nackt"); // no group: the term alone is the key

    // A missing term is appended at the end, so the old count is the index of the new line.
    const int before = os->flingua->count();
    EXPECT_EQ(os->wd("data", "Say \"no\""), "Say \"no\"");
    ASSERT_EQ(os->flingua->count(), before + 1);
    // The collected line has the term as its own translation, with "~" for the quotes in both
    // places, ready to be translated in the file.
    EXPECT_EQ((*os->flingua)[before], "data.Say ~no~=\"Say ~no~\"");
    // Asked again, the collected line answers and nothing more is added.
    EXPECT_EQ(os->wd("data", "Say \"no\""), "Say \"no\"");
    EXPECT_EQ(os->flingua->count(), before + 1);
}

TEST_F(TosWordsTest, WordListFilesMayBeUtf16) {
    const std::u16string text = u"\uFEFFgeneral.Map=\"Karte \u00FC\"\r\n";
    std::string bytes;
    // The low byte goes first, so the mark U+FEFF becomes FF FE, the sign of little-endian UTF-16.
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    home->writeFile("w16.QVlingua", bytes);
    os->setLanguage(home->path() + "w16.QVlingua");
    EXPECT_EQ(os->wd("general", "Map"), "Karte \xC3\xBC");

    os->setLanguage(home->path() + "missing.QVlingua");
    // A missing file gives an empty list rather than none, and the file name is kept.
    ASSERT_NE(os->flingua, nullptr);
    EXPECT_EQ(os->flingua->count(), 0);
    EXPECT_EQ(os->flinguafile, home->path() + "missing.QVlingua");
}

TEST_F(TosWordsTest, DamagedWordListsNeverStopTheLookup) {
    std::string binary;
    for (int b = 0; b < 256; ++b)
        binary += static_cast<char>(b);
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The UTF-16 row states its length of 9 because it holds zero bytes, at which a plain C string
    // would end. After the mark come the lone surrogate D800, "=", a quote and one stray byte.
    const Row rows[] = {
        {.name = "every byte value", .bytes = binary + "\ngeneral.Map=\"Karte\"\n" + binary},
        {.name = "UTF-16 of an odd length with a lone surrogate",
         .bytes = std::string("\xFF\xFE\x00\xD8=\x00\"\x00x", 9)},
        {.name = "UTF-16 big-endian mark alone", .bytes = "\xFE\xFF"},
        {.name = "a line of 4 MB", .bytes = "general.Map=\"" + std::string(4 << 20, 'k') + "\""},
        {.name = "bare quotes and signs", .bytes = "=\n\"\n==\"\n\"=\"\ngeneral.Map=\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = home->writeFile("damaged.QVlingua", row.bytes);
        os->setLanguage(file);
        ASSERT_NE(os->flingua, nullptr);
        // Damaged contents are not the same as a file that cannot be opened for reading: the flag
        // must stay false.
        EXPECT_FALSE(os->flinguaUnreadable);
        (void)os->wd("general", "Map");
        // What "Map" yields depends on the row, so that answer is ignored above. This term is in
        // none of the rows and must come back unchanged.
        EXPECT_EQ(os->wd("general", "Unheard of"), "Unheard of");
        EXPECT_EQ(os->wd("", ""), "");
    }
}

// The hook finds group and term in fields of the sender and leaves its answer in linguaTerm. The
// quote travels as "~" in between: 5" gap reaches the hook as 5~ gap, is answered as [5~ gap] and
// is returned as [5" gap].
TEST_F(TosWordsTest, HookAnswersWithQuotesRestored) {
    struct Hook {
        std::string group, term;
        void onLingua(TObject* sender) {
            auto* o = static_cast<Tos*>(sender);
            group = o->linguaGroup;
            term = o->linguaTerm;
            o->linguaTerm = "[" + o->linguaTerm + "]";
        }
    } hook;
    os->onLingua = TNotifyEvent(&hook, &Hook::onLingua);
    EXPECT_EQ(os->wd("units", "5\" gap"), "[5\" gap]");
    EXPECT_EQ(hook.group, "units");
    EXPECT_EQ(hook.term, "5~ gap");
}

// The two undo each other only for texts without a "~" of their own, since reversequotes turns
// every "~" into a quote.
TEST_F(TosWordsTest, QuoteHelpers) {
    EXPECT_EQ(r_base::checkquotes("a\"b\"c"), "a~b~c");
    EXPECT_EQ(r_base::reversequotes("a~b~c"), "a\"b\"c");
}

// ---- trimming, stripping, comparing ----

TEST_F(TosWordsTest, TrimStripAndCompare) {
    // Codes up to 32 are trimmed at both ends, so control characters go as well as blanks; the
    // blank between x and y stays.
    EXPECT_EQ(Tos::Trim("\t x y \r\n"), "x y");
    EXPECT_EQ(Tos::Trim(" \x01\x1F "), "");
    EXPECT_EQ(Tos::Trim("\xC2\xA0x"), "\xC2\xA0x"); // a no-break space is above code 32
    // "é" (233) goes with the set; "€" (8364) stays whatever the set holds.
    EXPECT_EQ(Tos::strip("caf\xC3\xA9 \xE2\x82\xAC-x_", "\xC3\xA9\xE2\x82\xAC-_"),
              "caf \xE2\x82\xAC"
              "x");
    // Letter case is ignored beyond ASCII too: C3 84 and C3 A4 are the capital and the small
    // letter.
    EXPECT_TRUE(Tos::StrEqual("\xC3\x84rger", "\xC3\xA4RGER")); // Ärger, äRGER
    EXPECT_FALSE(Tos::StrEqual("abc", "abcd"));
    // The source is UTF-16 and the result UTF-8; a null pointer gives an empty text.
    EXPECT_EQ(Tos::StrPas(u"Gr\u00FC\u00DF"), "Gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(Tos::StrPas(nullptr), "");
}

// ---- fields ----

TEST_F(TosWordsTest, FieldTokenizer) {
    struct Row {
        const char* name;
        const char* text;
        char separator;
        bool removeQuotes;
        std::vector<std::string> fields;
    } rows[] = {
        {.name = "blanks trimmed",
         .text = "a, b ,c",
         .separator = ',',
         .removeQuotes = true,
         .fields = {"a", "b", "c"}},
        {.name = "quoted field",
         .text = "\"x,y\",z",
         .separator = ',',
         .removeQuotes = true,
         .fields = {"x,y", "z"}},
        {.name = "quoted field kept",
         .text = "\"x,y\",z",
         .separator = ',',
         .removeQuotes = false,
         .fields = {"\"x,y\"", "z"}},
        {.name = "key and quoted value",
         .text = "name=\"a,b\",next",
         .separator = ',',
         .removeQuotes = true,
         .fields = {"name=a,b", "next"}},
        {.name = "key and quoted value kept",
         .text = "name=\"a,b\", next",
         .separator = ',',
         .removeQuotes = false,
         .fields = {"name=\"a,b\"", "next"}},
        {.name = "leading separator",
         .text = ",x",
         .separator = ',',
         .removeQuotes = true,
         .fields = {"", "x"}},
        {.name = "no separator",
         .text = "  whole text ",
         .separator = ',',
         .removeQuotes = true,
         .fields = {"whole text"}},
        {.name = "unclosed quote ends at separator",
         .text = "\"ab,c",
         .separator = ',',
         .removeQuotes = true,
         .fields = {"ab", "c"}},
        {.name = "dots",
         .text = "styles.colour",
         .separator = '.',
         .removeQuotes = true,
         .fields = {"styles", "colour"}},
        {.name = "quotes inside a field removed",
         .text = "a\"b\"c;d",
         .separator = ';',
         .removeQuotes = true,
         .fields = {"abc", "d"}},
    };
    // Each call cuts one field off the front of `t` and leaves the rest. A separator between
    // quotes does not count, whether the quote opens the field or follows a "=", so "x,y",z gives
    // two fields. A quote that is never closed protects nothing: "ab,c is cut at its comma.
    for (const Row& r : rows) {
        std::string t = r.text;
        std::vector<std::string> got;
        // The limit of 10 ends the loop even if a call should fail to shorten the text.
        while (!t.empty() && got.size() < 10)
            got.push_back(Tos::GetnextEx(t, r.separator, r.removeQuotes));
        EXPECT_EQ(got, r.fields) << r.name;
    }
    std::string t;
    EXPECT_EQ(Tos::GetnextEx(t, ','), "");
    t = "1,2";
    // getnext cuts at a comma and getnextdot at a dot; both leave the rest in the caller's text.
    EXPECT_EQ(Tos::getnext(t), "1");
    EXPECT_EQ(t, "2");
    t = "a.b.c";
    EXPECT_EQ(Tos::getnextdot(t), "a");
    EXPECT_EQ(t, "b.c");
}

// Cuts from the end instead. Unlike the fields taken from the front, the result keeps its blanks
// and quotes. Without a separator the whole text is the last field and nothing is left.
TEST_F(TosWordsTest, LastField) {
    std::string t = "a/b/ c";
    EXPECT_EQ(Tos::getLast(t, '/'), " c");
    EXPECT_EQ(t, "a/b");
    t = "\"x\"";
    EXPECT_EQ(Tos::getLast(t, '/'), "\"x\"");
    EXPECT_EQ(t, "");
    EXPECT_EQ(Tos::getLast(t, '/'), "");
}

// ---- lists ----

TEST_F(TosWordsTest, ListIds) {
    TStringList l;
    EXPECT_EQ(Tos::addListID(l, "a", 7), 0);
    // An id may be negative; the result of the call is the index of the new item.
    EXPECT_EQ(Tos::addListID(l, "b", -3), 1);
    EXPECT_EQ(Tos::ListID(l, 1), -3);
    EXPECT_EQ(Tos::ListIndexOfID(l, -3), 1);
    EXPECT_EQ(Tos::ListIndexOfID(l, 99), -1);
    // The first item had id 7, and 99 was not found a moment ago; now it leads to index 0.
    Tos::AmendListID(l, 0, 99);
    EXPECT_EQ(Tos::ListIndexOfID(l, 99), 0);
}

// The option picks the form of the number: 1 gives "_2", 2 gives "2" and 0 gives " (2)". Letter
// case is ignored when names are compared. If the items are name=value pairs, only the part before
// "=" counts; in the last row "a" has no "=", so whole items are compared and "plan=1" does not
// clash with "plan".
TEST_F(TosWordsTest, UniqueNames) {
    struct Row {
        const char* name;
        const char* items;
        const char* wanted;
        int32_t option;
        const char* unique;
    } rows[] = {
        {.name = "empty list", .items = "", .wanted = "plan", .option = 1, .unique = "plan"},
        {.name = "underscore",
         .items = "plan\nplan_1",
         .wanted = "plan",
         .option = 1,
         .unique = "plan_2"},
        {.name = "digits",
         .items = "PLAN\nplan1",
         .wanted = "plan",
         .option = 2,
         .unique = "plan2"},
        {.name = "brackets",
         .items = "Layer\nLayer (1)",
         .wanted = "Layer",
         .option = 0,
         .unique = "Layer (2)"},
        {.name = "free name", .items = "Layer", .wanted = "Roads", .option = 0, .unique = "Roads"},
        {.name = "keys of name=value items",
         .items = "plan=1\nplan (1)=x",
         .wanted = "Plan",
         .option = 0,
         .unique = "Plan (2)"},
        {.name = "whole items without =",
         .items = "a\nplan=1",
         .wanted = "plan",
         .option = 0,
         .unique = "plan"},
    };
    for (const Row& r : rows) {
        TStringList l;
        l.setText(r.items);
        EXPECT_EQ(Tos::UniqueName(l, r.wanted, r.option), r.unique) << r.name;
    }

    home->writeFile("maps/a.txt", "");
    home->writeFile("maps/a (1).txt", "");
    home->writeFile("maps/a (2).dat", "");
    home->writeFile("maps/b", "");
    // "a.TXT" clashes with a.txt and then with a (1).txt. The file a (2).dat does not block the
    // number 2, as its extension differs. The folder may come with or without its trailing "/".
    EXPECT_EQ(os->UniqueName(home->path() + "maps", "a.TXT"), "a (2).txt");
    EXPECT_EQ(os->UniqueName(home->path() + "maps/", "c.txt"), "c.txt");
    EXPECT_EQ(os->UniqueName(home->path() + "maps/", "b"), "b (1)");
}

// ---- HTML ----

TEST_F(TosWordsTest, HtmlReferences) {
    // Wide means a character above code 255: the euro sign is 8364, while "é" is 233.
    EXPECT_TRUE(Tos::IsWideString("x\xE2\x82\xAC"));
    EXPECT_FALSE(Tos::IsWideString("caf\xC3\xA9"));
    // Only characters above code 255 become references; "&" and "<" are left as they are.
    EXPECT_EQ(Tos::encodeToHTML("a&<\xC3\xA9\xE2\x82\xAC"), "a&<\xC3\xA9&#8364;");

    // Each reference is replaced once and the result is not read again, so "&amp;lt;" ends as
    // "&lt;" and not as "<". Whatever is no valid reference stays as it stands: 1114112 is one
    // past the last Unicode code, 0x10FFFF, and 55296 is 0xD800, the first surrogate.
    struct Row {
        const char* name;
        const char* text;
        const char* decoded;
    } rows[] = {
        {.name = "numeric", .text = "x&#65;y", .decoded = "xAy"},
        {.name = "hexadecimal", .text = "&#x41;&#$42;&#0x43;", .decoded = "ABC"},
        {.name = "named", .text = "&lt;&gt;&quot;&apos;&amp;", .decoded = "<>\"'&"},
        {.name = "replaced once", .text = "&amp;quot;", .decoded = "&quot;"},
        {.name = "replaced once lt", .text = "&amp;lt;", .decoded = "&lt;"},
        {.name = "no semicolon", .text = "a&#65 b", .decoded = "a&#65 b"},
        {.name = "not a number", .text = "&#zz;", .decoded = "&#zz;"},
        {.name = "beyond Unicode", .text = "&#1114112;", .decoded = "&#1114112;"},
        {.name = "surrogate", .text = "&#55296;", .decoded = "&#55296;"},
        {.name = "above 16 bits", .text = "&#128512;", .decoded = "\xF0\x9F\x98\x80"},
        {.name = "lone ampersand", .text = "a & b", .decoded = "a & b"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Tos::decodeFromHTML(r.text), r.decoded) << r.name;
    const std::string wide = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";
    // The way back works because this text has no reference of its own. "&lt;" would pass the
    // encoding unchanged and then be decoded to "<".
    EXPECT_EQ(Tos::decodeFromHTML(Tos::encodeToHTML(wide)), wide);
}

// ---- multi-line texts ----

TEST_F(TosWordsTest, BarText) {
    // What counts as a line break depends on the text. If it has CR LF pairs, only these become
    // bars and a single LF stays; otherwise each LF becomes a bar and CRs are dropped; with CRs
    // alone, these become the bars.
    struct Row {
        const char* name;
        const char* text;
        const char* barred;
    } rows[] = {
        {.name = "only CR LF pairs", .text = "a\r\nb\nc", .barred = "a|b\nc"},
        {.name = "LF, CR dropped", .text = "a\nb\rc\n", .barred = "a|bc|"},
        {.name = "CR only", .text = "a\rb", .barred = "a|b"},
        {.name = "empty", .text = "", .barred = ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Tos::Bartext(r.text), r.barred) << r.name;
    // Each bar turns into CR LF, so only texts that had CR LF breaks come back the same.
    EXPECT_EQ(Tos::deBarText("a||b"), "a\r\n\r\nb");
    EXPECT_EQ(Tos::deBarText(Tos::Bartext("x\r\ny")), "x\r\ny");
}

// ---- hexadecimal ----

TEST_F(TosWordsTest, HexText) {
    // Characters up to code 255 take two digits and higher ones four: 41, 0A, E9, 20AC. hexToStr
    // reads pairs only, so the euro sign would not survive the way back, and the round trip below
    // does without it.
    EXPECT_EQ(Tos::hexFromStr("A\n\xC3\xA9\xE2\x82\xAC"), "410AE920AC");
    EXPECT_EQ(Tos::hexToStr("41zz42"), std::string("A\0B", 3)); // a bad pair is code 0
    EXPECT_EQ(Tos::hexToStr("414"), "A");                       // odd last digit ignored
    EXPECT_EQ(Tos::hexToStr("e9"), "\xC3\xA9");
    EXPECT_EQ(Tos::hexToStr(Tos::hexFromStr("caf\xC3\xA9")), "caf\xC3\xA9");
}

TEST_F(TosWordsTest, HexMemory) {
    struct Row {
        const char* name;
        const char* hex;
        std::size_t start;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {.name = "lower-case digits", .hex = "0a", .start = 0, .bytes = {10}},
        {.name = "odd length", .hex = "ABC", .start = 0, .bytes = {171}},
        {.name = "mixed case", .hex = "fF00Aa", .start = 0, .bytes = {255, 0, 170}},
        {.name = "bad digit reads 0", .hex = "G1", .start = 0, .bytes = {1}},
        {.name = "offset", .hex = "XX0102", .start = 2, .bytes = {1, 2}},
        {.name = "offset past end", .hex = "01", .start = 5, .bytes = {}},
    };
    for (const Row& r : rows) {
        // Seven filler bytes are put in first: the result must replace them and take its own size,
        // down to nothing when the start lies past the end.
        std::vector<uint8_t> mem(7, 0xEE);
        // The start counts characters of the hexadecimal text, not bytes. In "ABC" the pair AB
        // gives 171 and the single C is dropped; in "G1" the G reads as 0, so the byte is 0 * 16 +
        // 1 = 1.
        Tos::memFromHex(mem, r.hex, r.start);
        EXPECT_EQ(mem, r.bytes) << r.name;
    }
    const std::vector<uint8_t> all = {0, 1, 0x7F, 0x80, 0xAB, 0xFF};
    EXPECT_EQ(Tos::hexFromMem(all), "00017F80ABFF");
    std::vector<uint8_t> back;
    Tos::memFromHex(back, Tos::hexFromMem(all));
    EXPECT_EQ(back, all);
}

// ---- bits ----

TEST_F(TosWordsTest, Bits) {
    EXPECT_EQ(Tos::setBit(0, 3, true), 8);
    EXPECT_EQ(Tos::setBit(15, 3, false), 7);
    // Bit 31 is the sign bit, so setting it alone gives the lowest 32-bit number.
    EXPECT_EQ(Tos::setBit(0, 31, true), INT32_MIN);
    EXPECT_EQ(Tos::setBit(0, 35, true), 8); // modulo 32
    EXPECT_TRUE(Tos::bitset(INT32_MIN, 31));
    // 35 modulo 32 is 3, and bit 3 has the value 8.
    EXPECT_TRUE(Tos::bitset(8, 35));
    EXPECT_FALSE(Tos::bitset(8, 2));
    const char buf[8] = "abcdefg";
    // The offset is counted in bytes.
    EXPECT_EQ(static_cast<const char*>(Tos::GetOffset(buf, 3)), buf + 3);
}

} // namespace
} // namespace qv::test::Tos_words_test
