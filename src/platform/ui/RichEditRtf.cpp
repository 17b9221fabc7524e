#include "platform/ui/RichEditRtf.h"

#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace qv::plat::ui {

// ---- the document

uint32_t TRichText::formatIndex(const TRichCharFormat& format) {
    // Documents hold few distinct formats; the last one used is by far the most likely.
    for (std::size_t i = formats.size(); i-- > 0;)
        if (formats[i] == format)
            return static_cast<uint32_t>(i);
    formats.push_back(format);
    return static_cast<uint32_t>(formats.size() - 1);
}

void TRichText::append(std::u32string_view s, const TRichCharFormat& format) {
    if (s.empty())
        return;
    const uint32_t f = formatIndex(format);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == U'\n' && !text.empty() && text.back() == U'\r')
            paras.push_back(paras.back());
        text.push_back(s[i]);
        charFormat.push_back(f);
    }
}

int32_t TRichText::paraOf(int32_t index) const {
    int32_t para = 0;
    const auto end =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), text.size());
    for (std::size_t i = 1; i < end; ++i)
        if (text[i] == U'\n' && text[i - 1] == U'\r')
            ++para;
    // The paragraph starts after its break: a position on the LF belongs to the one before.
    return std::min(para, static_cast<int32_t>(paras.size()) - 1);
}

namespace {

// ---- code pages

// The double-byte code pages (Japanese, simplified and traditional Chinese, Korean): a lead
// byte and the byte after it make one character.
bool isDoubleByte(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

// Bytes of text in a code page as characters: single-byte pages through tables (platform/base's,
// or built once for each page through glibc's converters), double-byte pages through glibc's
// converter for the page, a lead byte held until the byte after it comes.
class ByteDecoder {
public:
    ByteDecoder() = default;
    ByteDecoder(const ByteDecoder&) = delete;
    ByteDecoder& operator=(const ByteDecoder&) = delete;
    ~ByteDecoder() {
        for (auto& [page, d] : doubles_)
            if (d.cd != kNoConverter)
                iconv_close(d.cd);
    }

    // The character the byte completes; nothing when it starts a two-byte character.
    std::optional<char32_t> feed(int codePage, uint8_t b) {
        if (lead_ >= 0) {
            const auto lead = static_cast<uint8_t>(lead_);
            const int page = leadPage_;
            lead_ = -1;
            if (page == codePage)
                return pair(page, lead, b);
            // The page changed under the lead byte: it stands alone.
        }
        if (b < 0x80)
            return b;
        if (isDoubleByte(codePage)) {
            DoublePage& d = doublePage(codePage);
            if (d.leads[b]) {
                lead_ = b;
                leadPage_ = codePage;
                return std::nullopt;
            }
            return single(d, b);
        }
        return decode(codePage, b);
    }
    // Forgets a lead byte that no second byte followed.
    void reset() { lead_ = -1; }

private:
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

    struct DoublePage {
        iconv_t cd = kNoConverter;
        std::array<bool, 256> leads{};
    };

    char32_t decode(int codePage, uint8_t b) {
        if (codePage == 1252 || codePage == 0)
            return fromTable(CodePage::Cp1252, b);
        if (codePage == 850)
            return fromTable(CodePage::Cp850, b);
        auto it = tables_.find(codePage);
        if (it == tables_.end())
            it = tables_.emplace(codePage, build(codePage)).first;
        return it->second[b];
    }

    static char32_t fromTable(CodePage cp, uint8_t b) {
        const std::string s = toUtf8(std::string_view(reinterpret_cast<const char*>(&b), 1), cp);
        std::size_t pos = 0;
        return decodeAt(s, pos);
    }

    // Converts one or two bytes into `out`: 0 when they make one character, EINVAL when they
    // only start one, another error when the page has no such character.
    static int run(iconv_t cd, uint8_t b0, std::optional<uint8_t> b1, char32_t& out) {
        char in[2] = {static_cast<char>(b0), static_cast<char>(b1.value_or(0))};
        char buf[8];
        char* ip = in;
        char* op = buf;
        std::size_t il = b1 ? 2 : 1;
        std::size_t ol = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1))
            return errno;
        if (ol != 4)
            return EILSEQ;
        const auto* u = reinterpret_cast<const unsigned char*>(buf);
        out = char32_t(u[0]) | char32_t(u[1]) << 8 | char32_t(u[2]) << 16 | char32_t(u[3]) << 24;
        return 0;
    }

    static iconv_t open(int codePage) {
        char name[16];
        std::snprintf(name, sizeof name, "CP%d", codePage);
        return iconv_open("UTF-32LE", name);
    }

    static std::array<char32_t, 256> build(int codePage) {
        std::array<char32_t, 256> t{};
        for (std::size_t i = 0; i < 256; ++i)
            t[i] = i < 0x80 ? static_cast<char32_t>(i) : fromTable(CodePage::Cp1252, uint8_t(i));
        iconv_t cd = open(codePage);
        if (cd == kNoConverter)
            return t; // an unknown page reads as Windows-1252
        for (std::size_t i = 0x80; i < 256; ++i)
            if (run(cd, static_cast<uint8_t>(i), std::nullopt, t[i]) != 0)
                t[i] = U'?';
        iconv_close(cd);
        return t;
    }

    DoublePage& doublePage(int codePage) {
        auto it = doubles_.find(codePage);
        if (it != doubles_.end())
            return it->second;
        DoublePage d;
        d.cd = open(codePage);
        if (d.cd != kNoConverter) {
            // A lead byte is one the converter cannot finish alone.
            char32_t c = 0;
            for (std::size_t i = 0x80; i < 256; ++i)
                d.leads[i] = run(d.cd, static_cast<uint8_t>(i), std::nullopt, c) == EINVAL;
        }
        return doubles_.emplace(codePage, d).first->second;
    }

    static char32_t single(DoublePage& d, uint8_t b) {
        if (d.cd == kNoConverter)
            return fromTable(CodePage::Cp1252, b);
        char32_t c = 0;
        return run(d.cd, b, std::nullopt, c) == 0 ? c : U'\uFFFD';
    }

    char32_t pair(int codePage, uint8_t lead, uint8_t trail) {
        DoublePage& d = doublePage(codePage);
        char32_t c = 0;
        return d.cd != kNoConverter && run(d.cd, lead, trail, c) == 0 ? c : U'\uFFFD';
    }

    std::map<int, std::array<char32_t, 256>> tables_;
    std::map<int, DoublePage> doubles_;
    int lead_ = -1;
    int leadPage_ = 0;
};

// The Windows code page of a font's \fcharset (0 for "the document's").
int codePageOfCharset(int32_t charset) {
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

// ---- the reader

enum class Dest { Text, FontTable, ColorTable, Skip };

struct Font {
    std::string name;
    int codePage = 0;
};

struct FormatLess {
    bool operator()(const TRichCharFormat& a, const TRichCharFormat& b) const {
        return std::tie(a.halfPoints, a.color, a.bold, a.italic, a.underline, a.fontName) <
               std::tie(b.halfPoints, b.color, b.bold, b.italic, b.underline, b.fontName);
    }
};

struct State {
    Dest dest = Dest::Text;
    TRichCharFormat chr;
    int32_t font = -1; // \f number, -1 for the default font
    TRichParaFormat para;
    int32_t uc = 1;
    // Hidden text (\v): read, not shown.
    bool hidden = false;
    // The font-table entry being read.
    int32_t tableFont = -1;
};

// Groups nested deeper than this share the state of the deepest kept one, so hostile nesting
// costs no memory; real documents stay far below it.
constexpr std::size_t kMaxDepth = 1024;

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    TRichText run() {
        stack_.emplace_back();
        while (pos_ < in_.size()) {
            const char ch = in_[pos_];
            if (ch == '{') {
                ++pos_;
                openGroup();
            } else if (ch == '}') {
                ++pos_;
                closeGroup();
            } else if (ch == '\\') {
                ++pos_;
                controlWord();
            } else if (ch == '\r' || ch == '\n') {
                ++pos_;
            } else {
                ++pos_;
                byteChar(static_cast<uint8_t>(ch));
            }
        }
        flushFontName();
        // A document ends with the mark of its last paragraph; the paragraph it would open is
        // not part of the text.
        if (sawParAtEnd_ && doc_.text.size() >= 2) {
            doc_.text.resize(doc_.text.size() - 2);
            doc_.charFormat.resize(doc_.text.size());
            doc_.paras.pop_back();
        } else if (!sawParAtEnd_)
            doc_.paras.back() = paraOfText_;
        return std::move(doc_);
    }

private:
    State& st() { return stack_.back(); }

    void openGroup() {
        decoder_.reset();
        ++depth_;
        if (stack_.size() < kMaxDepth)
            stack_.push_back(stack_.back());
        groupStart_ = true;
    }
    void closeGroup() {
        decoder_.reset();
        if (depth_ == 0)
            return; // an unbalanced brace closes nothing
        if (stack_.back().dest == Dest::FontTable)
            flushFontName();
        // Past the nesting limit the kept state stays.
        if (stack_.size() == depth_ + 1)
            stack_.pop_back();
        --depth_;
        skipChars_ = 0;
        groupStart_ = false;
    }

    [[nodiscard]] int codePageOf(int32_t charset) const {
        const int cp = codePageOfCharset(charset);
        return cp != 0 ? cp : ansiCodePage_;
    }

    [[nodiscard]] int codePage() const {
        const State& s = stack_.back();
        if (s.font >= 0) {
            const auto it = fonts_.find(s.font);
            if (it != fonts_.end() && it->second.codePage != 0)
                return it->second.codePage;
        }
        return ansiCodePage_;
    }

    void byteChar(uint8_t b) {
        groupStart_ = false;
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        State& s = st();
        if (s.dest == Dest::FontTable) {
            const std::optional<char32_t> c = decoder_.feed(codePageOf(tableCharset_), b);
            if (c == U';')
                flushFontName();
            else if (c)
                appendUtf8(fontName_, *c);
            return;
        }
        if (s.dest == Dest::ColorTable) {
            if (b == ';') {
                colors_.push_back(colorDefined_ ? int32_t(red_ | green_ << 8 | blue_ << 16) : -1);
                red_ = green_ = blue_ = 0;
                colorDefined_ = false;
            }
            return;
        }
        if (s.dest != Dest::Text)
            return;
        if (const std::optional<char32_t> c = decoder_.feed(codePage(), b))
            textChar(*c);
    }

    // A character of the text from the input (not a mark of our own): line ends start a
    // paragraph, as the boxes keep only CR LF pairs; other control characters but the tab are
    // no text.
    void textChar(char32_t c) {
        if (c == U'\r' || c == U'\n')
            paragraph();
        else if (c >= 0x20 || c == U'\t')
            emit(c);
    }

    // A character of the shown text. The cells of a table row that came before it are its
    // columns: a tab goes between each two.
    void emit(char32_t c) {
        const State& s = st();
        if (s.dest != Dest::Text || s.hidden)
            return;
        for (; pendingCells_ > 0; --pendingCells_)
            put(U'\t');
        put(c);
    }

    // A character or a paragraph mark into the document.
    void put(char32_t c) {
        const State& s = st();
        TRichCharFormat f = s.chr;
        if (s.font >= 0) {
            const auto it = fonts_.find(s.font);
            if (it != fonts_.end())
                f.fontName = it->second.name;
        }
        if (f.color >= 0)
            f.color = f.color < static_cast<int32_t>(colors_.size())
                          ? colors_[static_cast<std::size_t>(f.color)]
                          : -1;
        const auto [it, added] =
            formatIds_.try_emplace(f, static_cast<uint32_t>(doc_.formats.size()));
        if (added)
            doc_.formats.push_back(f);
        if (c == U'\n' && !doc_.text.empty() && doc_.text.back() == U'\r') {
            doc_.paras.push_back(doc_.paras.back());
        } else if (c != U'\r') {
            paraOfText_ = s.para;
            sawParAtEnd_ = false;
            paraHasText_ = true;
        }
        doc_.text.push_back(c);
        doc_.charFormat.push_back(it->second);
    }

    void paragraph() {
        const State& s = st();
        if (s.dest != Dest::Text)
            return;
        // A paragraph whose text and mark are all hidden is hidden whole; a hidden mark after
        // shown text still ends its paragraph.
        if (s.hidden && !paraHasText_)
            return;
        pendingCells_ = 0;
        doc_.paras.back() = s.para;
        put(U'\r');
        put(U'\n');
        sawParAtEnd_ = true;
        paraHasText_ = false;
    }

    // A page, section or column break: it ends the paragraph it falls in, and at the start of
    // a paragraph it adds none.
    void pageBreak() {
        if (paraHasText_)
            paragraph();
    }

    void flushFontName() {
        if (tableFont_ >= 0) {
            std::string name = fontName_;
            while (!name.empty() && (name.back() == ' ' || name.back() == ';'))
                name.pop_back();
            Font& f = fonts_[tableFont_];
            f.name = name;
            f.codePage = codePageOfCharset(tableCharset_);
        }
        tableFont_ = -1;
        tableCharset_ = 0;
        fontName_.clear();
    }

    void controlWord() {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        const bool atGroupStart = groupStart_;
        groupStart_ = false;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            ++pos_;
            controlSymbol(c, atGroupStart);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() &&
               ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z')))
            ++pos_;
        // No known word is longer; a longer one is read whole and means nothing.
        const std::string_view word = in_.substr(start, std::min<std::size_t>(pos_ - start, 32));
        decoder_.reset();
        bool hasParam = false;
        bool negative = false;
        int64_t value = 0;
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
            in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        const std::size_t digits = pos_;
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            if (pos_ - digits < 10)
                value = value * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        hasParam = pos_ > digits;
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        value = std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX);
        keyword(word, hasParam, static_cast<int32_t>(value), atGroupStart);
    }

    void controlSymbol(char c, bool atGroupStart) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            byteChar(static_cast<uint8_t>(c));
            return;
        case '*':
            if (atGroupStart || depth_ > 0)
                st().dest = Dest::Skip;
            return;
        case '\'': {
            int v = 0;
            int n = 0;
            while (n < 2 && pos_ < in_.size()) {
                const char h = in_[pos_];
                const int d = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
                if (d < 0)
                    break;
                v = v * 16 + d;
                ++n;
                ++pos_;
            }
            if (n == 2)
                byteChar(static_cast<uint8_t>(v));
            return;
        }
        case '~':
            special(U'\u00A0');
            return;
        case '_':
            special(U'\u2011');
            return;
        case '-':
            special(0);
            return;
        case '\r':
        case '\n':
            paragraph();
            return;
        default:
            return;
        }
    }

    // A character written as a control word; it counts as one of the characters that \uc skips.
    void special(char32_t c) {
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        if (c != 0)
            emit(c);
    }

    void keyword(std::string_view w, bool has, int32_t v, bool atGroupStart) {
        State& s = st();
        // Destinations that are not text.
        static constexpr std::string_view kSkip[] = {"stylesheet",
                                                     "info",
                                                     "pict",
                                                     "object",
                                                     "header",
                                                     "headerl",
                                                     "headerr",
                                                     "headerf",
                                                     "footer",
                                                     "footerl",
                                                     "footerr",
                                                     "footerf",
                                                     "footnote",
                                                     "fldinst",
                                                     "listtable",
                                                     "listoverridetable",
                                                     "revtbl",
                                                     "rsidtbl",
                                                     "xmlnstbl",
                                                     "themedata",
                                                     "colorschememapping",
                                                     "datastore",
                                                     "latentstyles",
                                                     "generator",
                                                     "private",
                                                     "annotation",
                                                     "atnid",
                                                     "atnauthor",
                                                     "bkmkstart",
                                                     "bkmkend",
                                                     "nonshppict",
                                                     "shp",
                                                     "comment",
                                                     "title",
                                                     "subject",
                                                     "author",
                                                     "operator",
                                                     "keywords",
                                                     "doccomm",
                                                     "filetbl",
                                                     "pgdsctbl",
                                                     "userprops",
                                                     "mmathPr",
                                                     "pnseclvl",
                                                     "pntxta",
                                                     "pntxtb"};
        if (std::find(std::begin(kSkip), std::end(kSkip), w) != std::end(kSkip)) {
            s.dest = Dest::Skip;
            return;
        }
        if (w == "bin") {
            // Raw bytes follow; a length past the end ends the document.
            const auto n = static_cast<std::size_t>(std::max(v, 0));
            pos_ = n > in_.size() - pos_ ? in_.size() : pos_ + n;
            return;
        }
        if (w == "u") {
            if (!has)
                return;
            char32_t c = static_cast<char32_t>(v < 0 ? v + 65536 : v) & 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF) {
                highSurrogate_ = c;
                skipChars_ = s.uc;
                return;
            }
            if (c >= 0xDC00 && c <= 0xDFFF) {
                if (highSurrogate_ == 0)
                    c = U'\uFFFD';
                else
                    c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00);
            }
            highSurrogate_ = 0;
            if (s.dest == Dest::FontTable)
                appendUtf8(fontName_, c);
            else
                textChar(c);
            skipChars_ = s.uc;
            return;
        }
        // A control word inside the characters that \uc skips counts as one of them.
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        if (w == "fonttbl") {
            s.dest = Dest::FontTable;
        } else if (w == "colortbl") {
            s.dest = Dest::ColorTable;
            colors_.clear();
        } else if (s.dest == Dest::FontTable) {
            if (w == "f") {
                flushFontName();
                tableFont_ = v;
            } else if (w == "fcharset") {
                tableCharset_ = v;
            }
        } else if (s.dest == Dest::ColorTable) {
            if (w == "red")
                red_ = std::clamp(v, 0, 255), colorDefined_ = true;
            else if (w == "green")
                green_ = std::clamp(v, 0, 255), colorDefined_ = true;
            else if (w == "blue")
                blue_ = std::clamp(v, 0, 255), colorDefined_ = true;
        } else if (s.dest == Dest::Text) {
            textKeyword(w, has, v);
        }
        (void)atGroupStart;
    }

    void textKeyword(std::string_view w, bool has, int32_t v) {
        State& s = st();
        const bool on = !has || v != 0;
        if (w == "par") {
            paragraph();
        } else if (w == "line") {
            paragraph();
        } else if (w == "cell" || w == "nestcell") {
            if (!s.hidden)
                ++pendingCells_;
        } else if (w == "row" || w == "nestrow") {
            pendingCells_ = 0;
            paragraph();
        } else if (w == "page" || w == "sect" || w == "column") {
            pageBreak();
        } else if (w == "v") {
            s.hidden = on;
        } else if (w == "tab") {
            emit(U'\t');
        } else if (w == "emdash") {
            emit(U'\u2014');
        } else if (w == "endash") {
            emit(U'\u2013');
        } else if (w == "bullet") {
            emit(U'\u2022');
        } else if (w == "lquote") {
            emit(U'\u2018');
        } else if (w == "rquote") {
            emit(U'\u2019');
        } else if (w == "ldblquote") {
            emit(U'\u201C');
        } else if (w == "rdblquote") {
            emit(U'\u201D');
        } else if (w == "b") {
            s.chr.bold = on;
        } else if (w == "i") {
            s.chr.italic = on;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" ||
                   w == "ulth" || w == "ulwave") {
            s.chr.underline = on;
        } else if (w == "ulnone") {
            s.chr.underline = false;
        } else if (w == "fs") {
            if (v > 0)
                s.chr.halfPoints = std::min(v, 3276);
        } else if (w == "cf") {
            s.chr.color = v > 0 ? v : -1;
        } else if (w == "f") {
            s.font = v;
        } else if (w == "plain") {
            s.chr = TRichCharFormat{};
            s.font = -1;
            s.hidden = false;
        } else if (w == "pard") {
            s.para = TRichParaFormat{};
        } else if (w == "ql") {
            s.para.alignment = TRichAlignment::Left;
        } else if (w == "qr") {
            s.para.alignment = TRichAlignment::Right;
        } else if (w == "qc") {
            s.para.alignment = TRichAlignment::Center;
        } else if (w == "qj") {
            s.para.alignment = TRichAlignment::Justify;
        } else if (w == "sb") {
            s.para.spaceBefore = std::max(v, 0);
        } else if (w == "sa") {
            s.para.spaceAfter = std::max(v, 0);
        } else if (w == "sl") {
            // Positive: at least; negative: exactly; 0 (or none): single.
            if (!has || v == 0) {
                s.para.lineRule = TRichLineRule::Single;
                s.para.lineSpacing = 0;
            } else {
                s.para.lineRule = v < 0 ? TRichLineRule::Exactly : TRichLineRule::AtLeast;
                s.para.lineSpacing = v < 0 ? -std::max(v, -INT32_MAX) : v;
            }
        } else if (w == "slmult") {
            if (v == 1 && s.para.lineRule == TRichLineRule::AtLeast)
                s.para.lineRule = TRichLineRule::Multiple;
        } else if (w == "uc") {
            s.uc = std::clamp(v, 0, 16);
        } else if (w == "ansicpg") {
            ansiCodePage_ = v;
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<State> stack_;
    std::size_t depth_ = 0;
    bool groupStart_ = false;
    int32_t skipChars_ = 0;
    char32_t highSurrogate_ = 0;
    int ansiCodePage_ = 1252;
    std::map<int32_t, Font> fonts_;
    int32_t tableFont_ = -1;
    int32_t tableCharset_ = 0;
    std::string fontName_;
    std::vector<int32_t> colors_;
    int32_t red_ = 0, green_ = 0, blue_ = 0;
    bool colorDefined_ = false;
    bool sawParAtEnd_ = false;
    // Shown text since the last paragraph mark.
    bool paraHasText_ = false;
    // Table cells ended since the last shown text of their row.
    int64_t pendingCells_ = 0;
    TRichParaFormat paraOfText_;
    std::map<TRichCharFormat, uint32_t, FormatLess> formatIds_;
    ByteDecoder decoder_;
    TRichText doc_;
};

} // namespace

bool looksLikeRtf(std::string_view bytes) {
    return bytes.substr(0, 5) == "{\\rtf";
}

TRichText readRtf(std::string_view bytes) {
    return Reader(bytes).run();
}

TRichText readPlainText(std::string_view bytes, const TRichCharFormat& format) {
    std::string s = decode8bit(bytes);
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0)
        s.erase(0, 3);
    const std::u32string t = toUtf32(s);
    std::u32string out;
    out.reserve(t.size() + t.size() / 16);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == U'\r' || t[i] == U'\n') {
            out += U"\r\n";
            if (t[i] == U'\r' && i + 1 < t.size() && t[i + 1] == U'\n')
                ++i;
        } else {
            out.push_back(t[i]);
        }
    }
    TRichText doc;
    doc.append(out, format);
    return doc;
}

// ---- the writer

namespace {

// `inText`: a "\\uN?" escape in the text goes in a group of its own, so that a reader that takes
// the letter after the "?" into the escape (as some converters do) cannot lose that letter. Font
// names stay ungrouped: a group would end the font table's entry.
void writeEscaped(std::string& out, char32_t c, bool inText) {
    if (c == '\\' || c == '{' || c == '}') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
        out += "\\tab ";
    } else if (c >= 0x20 && c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
        // Other control characters have no place in the text.
    } else {
        std::string u8;
        appendUtf8(u8, c);
        const auto b = fromUtf8(u8, CodePage::Cp1252);
        char buf[32];
        if (b && b->size() == 1) {
            std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned char>((*b)[0]));
            out += buf;
            return;
        }
        auto unit = [&](uint32_t u) {
            std::snprintf(buf, sizeof buf, "\\u%d?", static_cast<int>(static_cast<int16_t>(u)));
            out += buf;
        };
        if (inText)
            out += '{';
        if (c >= 0x10000) {
            const uint32_t v = static_cast<uint32_t>(c) - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(static_cast<uint32_t>(c));
        }
        if (inText)
            out += '}';
    }
}

// What a character writes in the text: nothing for control characters other than the tab.
bool rtfWritesChar(char32_t c) {
    return c >= 0x20 || c == '\t';
}

// A font's name as the font table writes it and the reader takes it back: the ';' that ends an
// entry, control characters and the tab (a control word there) are left out, and so are blanks
// at the end, which the reader trims.
std::string rtfFontNameAsWritten(const std::string& name) {
    std::string out;
    for (const char32_t c : toUtf32(name))
        if (c != ';' && c >= 0x20)
            appendUtf8(out, c);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

std::string writeRtf(const TRichText& doc) {
    // Each format's control words, found once and with the font and colour numbered in the
    // order the text first uses them: the tables list only what the text uses, and formats that
    // read back as one write as one, so that what is read and written again is the same file.
    // Writing takes time in proportion to the document.
    std::vector<std::string> fonts;
    std::vector<int32_t> colors;
    std::unordered_map<std::string, int> fontIds;
    std::unordered_map<int32_t, int> colorIds;
    std::vector<std::optional<std::string>> headerOf(doc.formats.size());
    auto header = [&](uint32_t fi) -> const std::string& {
        std::optional<std::string>& h = headerOf[fi];
        if (h)
            return *h;
        const TRichCharFormat& f = doc.formats[fi];
        char words[96];
        h.emplace("\\plain");
        const std::string name = rtfFontNameAsWritten(f.fontName);
        if (!name.empty()) {
            const auto [it, added] = fontIds.try_emplace(name, static_cast<int>(fonts.size()));
            if (added)
                fonts.push_back(name);
            std::snprintf(words, sizeof words, "\\f%d", it->second);
            *h += words;
        }
        std::snprintf(words, sizeof words, "\\fs%d", f.halfPoints);
        *h += words;
        if (f.color >= 0) {
            const auto [it, added] =
                colorIds.try_emplace(f.color, static_cast<int>(colors.size()) + 1);
            if (added)
                colors.push_back(f.color);
            std::snprintf(words, sizeof words, "\\cf%d", it->second);
            *h += words;
        }
        if (f.bold)
            *h += "\\b";
        if (f.italic)
            *h += "\\i";
        if (f.underline)
            *h += "\\ul";
        *h += ' ';
        return *h;
    };

    std::string body;
    body.reserve(doc.text.size() + doc.text.size() / 4 + 64 * doc.paras.size());
    char buf[160];
    // Paragraph p runs from `from` to its CR LF (or the end of the text); paragraphs past the
    // last break are empty.
    std::size_t from = 0;
    for (std::size_t p = 0; p < doc.paras.size(); ++p) {
        std::size_t to = std::min(doc.text.find(U"\r\n", from), doc.text.size());
        const TRichParaFormat& pf = doc.paras[p];
        static constexpr const char* kAlign[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
        body += "\\pard";
        body += kAlign[static_cast<int>(pf.alignment)];
        std::snprintf(buf, sizeof buf, "\\sb%d\\sa%d", pf.spaceBefore, pf.spaceAfter);
        body += buf;
        switch (pf.lineRule) {
        case TRichLineRule::Single:
            break;
        case TRichLineRule::AtLeast:
            std::snprintf(buf, sizeof buf, "\\sl%d\\slmult0", pf.lineSpacing);
            body += buf;
            break;
        case TRichLineRule::Exactly:
            std::snprintf(buf, sizeof buf, "\\sl-%d\\slmult0", pf.lineSpacing);
            body += buf;
            break;
        case TRichLineRule::Multiple:
            std::snprintf(buf, sizeof buf, "\\sl%d\\slmult1", pf.lineSpacing);
            body += buf;
            break;
        }
        const std::string* current = nullptr;
        for (std::size_t i = from; i < to; ++i) {
            if (!rtfWritesChar(doc.text[i]))
                continue;
            const std::string& h = header(doc.charFormat[i]);
            if (current != &h && (current == nullptr || *current != h)) {
                current = &h;
                body += h;
            }
            writeEscaped(body, doc.text[i], true);
        }
        body += "\\par\n";
        from = to < doc.text.size() ? to + 2 : to;
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        std::snprintf(buf, sizeof buf, "{\\f%d\\fnil\\fcharset0 ", static_cast<int>(i));
        out += buf;
        for (char32_t c : toUtf32(fonts[i]))
            writeEscaped(out, c, false);
        out += ";}";
    }
    out += "}\n{\\colortbl ;";
    for (const int32_t c : colors) {
        std::snprintf(buf, sizeof buf, "\\red%d\\green%d\\blue%d;", c & 0xFF, (c >> 8) & 0xFF,
                      (c >> 16) & 0xFF);
        out += buf;
    }
    out += "}\n";
    out += body;
    out += "}\n";
    return out;
}

std::string writePlainText(const TRichText& doc) {
    return encode8bit(fromUtf32(doc.text));
}

} // namespace qv::plat::ui
