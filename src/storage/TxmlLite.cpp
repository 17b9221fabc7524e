// The XML pull reader.
#include "storage/TxmlLite.h"

#include "foundation/Streams.h"
#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qv {

namespace {

// Item kinds as xmlType() reports them. Kind 0 has no constant here: it is an empty item, and also
// the state that atEnd leaves.
constexpr int kOpening = 1;
constexpr int kText = 2;
constexpr int kClosing = 3;
constexpr int kEmpty = 4;

// The blank is left out on purpose: appendBytes keeps a blank inside an item but none of these
// three bytes as it stands.
bool isBreak(uint8_t b) {
    return b == '\t' || b == '\n' || b == '\r';
}

// Whether a block holds a tab or a line break. Written without an early exit so that the
// compiler can test many bytes at a time.
bool hasBreaks(const uint8_t* p, std::size_t n) {
    unsigned found = 0;
    for (std::size_t i = 0; i < n; ++i)
        found |= static_cast<unsigned>(isBreak(p[i]));
    return found != 0;
}

// Without the characters of codes 0 to 32 at either end, in place.
void trimInPlace(std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    // The tail goes first, while e still counts from the old start. For a string of blanks only, b
    // equals e and both erasures together leave it empty.
    s.erase(e);
    s.erase(0, b);
}

std::string trimmed(std::string_view s) {
    std::string r(s);
    trimInPlace(r);
    return r;
}

// The bytes as UTF-8, every malformed byte replaced by U+FFFD.
void decodeUtf8InPlace(std::string& s) {
    // Valid text, the usual case, is left as it is without building a second string.
    if (plat::isValidUtf8(s))
        return;
    std::string out;
    // Only a starting size: U+FFFD takes three bytes in place of one, so badly damaged text may
    // still outgrow it.
    out.reserve(s.size() + 16);
    std::size_t pos = 0;
    while (pos < s.size())
        plat::appendUtf8(out, plat::decodeAt(s, pos));
    s = std::move(out);
}

std::string_view trimmedView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

// Tos::GetnextEx with a blank as separator, on a view: the next field off the front of `text`
// (which keeps what follows, trimmed), trimmed and without double quotes. A field in which an
// equals sign is directly followed by a double quote runs on to the next double quote; one that
// begins with a double quote and does not end with one runs on to its closing quote.
void nextField(std::string_view& text, std::string& r) {
    r.clear();
    if (text.empty())
        return;
    // A leading blank would otherwise be taken for the separator at position 0 and yield an empty
    // field.
    if (text.front() == ' ' || text.back() == ' ')
        text = trimmedView(text);
    const std::size_t sep = text.find(' ');
    std::string_view field;
    if (sep == std::string_view::npos) {
        field = trimmedView(text);
        text = {};
    } else {
        std::size_t next = sep + 1;
        if (sep > 0) {
            field = text.substr(0, sep);
            if (field.find("=\"") != std::string_view::npos) {
                // Searching from the byte before the blank also finds a quote that closes right
                // there. With a="b c" d="e" the blank is at 4, the quote is found at 6, the field
                // becomes a="b c", and the rest starts at 8, past the quote and the separator.
                const std::size_t q = text.find('"', sep - 1);
                if (q != std::string_view::npos) {
                    field = text.substr(0, q + 1);
                    next = q + 2;
                }
            } else if (field.front() == '"' && field.back() != '"') {
                const std::size_t q = text.find('"', sep + 1);
                if (q != std::string_view::npos) {
                    field = text.substr(0, q + 1);
                    next = q + 2;
                }
            }
            field = trimmedView(field);
        }
        // When the closing quote is the last character, next lies beyond the end, and substr would
        // throw without this test.
        text = next < text.size() ? trimmedView(text.substr(next)) : std::string_view();
    }
    r.assign(field);
    // Double quotes go wherever they stand, so a="b c" is handed on as a=b c. Single quotes stay
    // and are dealt with in eachAttribute.
    r.erase(std::remove(r.begin(), r.end(), '"'), r.end());
}

} // namespace

TxmlLite::TxmlLite() : TxmlLite(defaultBufsize) {}

// A load of 0 bytes could never make progress, hence the minimum of 1. The minimum is worked out
// twice because buf is declared before bufsize and so is initialised first; reading bufsize for
// the allocation would read an unset member. The buffer starts uninitialised, as only bytes below
// size are read.
TxmlLite::TxmlLite(uint32_t loadBytes)
    : att(std::make_unique<plat::TStringList>()), levels(std::make_unique<plat::TStringList>()),
      buf(std::make_unique_for_overwrite<uint8_t[]>(std::max<uint32_t>(loadBytes, 1))),
      bufsize(std::max<uint32_t>(loadBytes, 1)) {}

// Defined here because the header only forward-declares the stream and list classes, and
// unique_ptr needs the complete types to delete them.
TxmlLite::~TxmlLite() = default;

// The new stream is built before the old one is replaced, so a failed open leaves the reader on
// its previous file.
void TxmlLite::setname(const std::string& filename) {
    auto stream = std::make_unique<Treadstream>(filename);
    // The reader keeps its own load buffer and reads past the stream's block.
    stream->setBufSize(1);
    mem = std::move(stream);
    fileSize = mem->size();
    filepos = 0;
    pendingCdata = false;
    getbuf();
}

// Replaces the load with the next one, dropping any bytes not yet taken, so callers on the reading
// path call it only once cnt has reached size. A size of 0 afterwards is the sign for the end of
// the file. Progress is reported before reading: with loads of 1,000,000 bytes and a file of
// 4,000,000, the second load reports 25.
void TxmlLite::getbuf() {
    if (onPercent.assigned()) {
        const double pc =
            fileSize > 0 ? static_cast<double>(filepos) / static_cast<double>(fileSize) * 100 : 0;
        setpercent(plat::round32(pc));
    }
    cnt = 0;
    size = 0;
    // ltAt is an index into the load, so it means nothing once the buffer is refilled.
    ltKnown = false;
    if (!mem)
        return;
    const int64_t got = mem->directread(filepos, buf.get(), bufsize);
    if (got > 0) {
        size = static_cast<uint32_t>(got);
        // Advancing by the bytes actually read keeps filepos right after a short read.
        filepos += got;
    }
}

int TxmlLite::peekAt(uint32_t ahead) {
    if (cnt + ahead < size)
        return buf[cnt + ahead];
    if (!mem)
        return -1;
    // Past the load: read the byte straight from the file, leaving the load as it is.
    uint8_t b = 0;
    // filepos is the offset just past the load. With 100 bytes loaded from offset 0, cnt at 99 and
    // ahead 2, this gives 100 + (99 + 2 - 100) = 101.
    const int64_t at = filepos + (static_cast<int64_t>(cnt) + ahead - size);
    return mem->directread(at, &b, 1) == 1 ? b : -1;
}

// The result is an int so that -1 stays distinct from the byte 255.
int TxmlLite::take() {
    if (cnt >= size) {
        getbuf();
        if (size == 0)
            return -1;
    }
    return buf[cnt++];
}

// Runs after bytes were added, so a string can pass the limit by the piece just appended before
// the exception comes. An item of exactly maxItemBytes is accepted.
void TxmlLite::checkItemSize(const std::string& s) const {
    if (s.size() > maxItemBytes)
        throw EXmlError("XML item longer than " + std::to_string(maxItemBytes) +
                        " bytes before offset " +
                        std::to_string(filepos - static_cast<int64_t>(size) + cnt));
}

// The raw copy is made before anything is dropped. Example: with "ab" gathered, the bytes CR, LF,
// blank, "c" turn it into "ab", two blanks and "c", the first blank standing for the CR.
void TxmlLite::appendBytes(std::string& s, const uint8_t* p, std::size_t n) {
    if (keepRawText) {
        raw.append(reinterpret_cast<const char*>(p), n);
        checkItemSize(raw);
    }
    // While nothing is gathered, blanks and line breaks are not taken.
    while (s.empty() && n > 0 && (*p == ' ' || isBreak(*p))) {
        ++p;
        --n;
    }
    if (n == 0)
        return;
    // Most pieces hold no breaks and can be appended in one go; only the others need the loop byte
    // by byte.
    if (!hasBreaks(p, n)) {
        s.append(reinterpret_cast<const char*>(p), n);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t b = p[i];
            if (b == '\t' || b == '\n')
                continue;
            if (b == '\r') {
                if (s.empty())
                    continue;
                s.push_back(' ');
            } else if (b != ' ' || !s.empty()) {
                s.push_back(static_cast<char>(b));
            }
        }
    }
    checkItemSize(s);
}

bool TxmlLite::skipComment() {
    // Runs to "-->"; the two dashes of the opening do not count towards it.
    int b1 = 0;
    // b1 is the last byte before the current position and b2 the one before it. They outlive a
    // load, so a "-->" split between two loads is still recognised.
    int b2 = 0;
    for (;;) {
        if (cnt >= size) {
            getbuf();
            if (size == 0)
                return false;
        }
        const uint8_t* p = buf.get() + cnt;
        const auto* gt = static_cast<const uint8_t*>(std::memchr(p, '>', size - cnt));
        if (!gt) {
            const uint32_t n = size - cnt;
            // b2 must be set before b1, since a piece of one byte moves the old b1 into b2.
            b2 = n >= 2 ? p[n - 2] : b1;
            b1 = p[n - 1];
            cnt = size;
            continue;
        }
        const auto n = static_cast<uint32_t>(gt - p);
        // With n at 0 the ">" is the first byte of the piece, and both values remembered from
        // before still apply.
        if (n >= 2) {
            b2 = gt[-2];
            b1 = gt[-1];
        } else if (n == 1) {
            b2 = b1;
            b1 = gt[-1];
        }
        cnt += n + 1;
        if (b1 == '-' && b2 == '-')
            return true;
        // This ">" did not close the comment, so it counts as the latest byte and two fresh dashes
        // are needed before the next one.
        b2 = b1;
        b1 = '>';
    }
}

bool TxmlLite::skipDeclaration() {
    // Runs to the ">" outside quotes and outside the internal subset in brackets; comments inside
    // the subset may hold quotes and brackets of their own.
    int depth = 0;
    int quote = 0;
    for (;;) {
        // In <!DOCTYPE a [<!ENTITY b "c>">]> the first ">" is inside quotes, the second is at
        // depth 1, and only the third, at depth 0, ends the declaration.
        const int ch = take();
        if (ch < 0)
            return false;
        if (quote != 0) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '[') {
            ++depth;
        } else if (ch == ']') {
            // A stray "]" must not take the depth below 0, or the closing ">" would no longer be
            // seen at depth 0.
            if (depth > 0)
                --depth;
        } else if (ch == '>') {
            if (depth == 0)
                return true;
        } else if (ch == '<' && peekAt(0) == '!' && peekAt(1) == '-' && peekAt(2) == '-') {
            for (int i = 0; i < 3; ++i)
                (void)take();
            if (!skipComment())
                return false;
        }
    }
}

// Expects the opening marker to be taken already and puts it back at the front of the string. That
// gives classify fixed lengths to cut off, and keeps the string non-empty, so appendBytes does not
// drop blanks at the start of the content.
bool TxmlLite::readCdata(std::string& s) {
    // Runs to "]]>" in the raw bytes; the content takes the intake rules of text.
    s = "<![CDATA[";
    if (keepRawText)
        raw = s;
    int b1 = 0;
    int b2 = 0;
    for (;;) {
        if (cnt >= size) {
            getbuf();
            if (size == 0)
                return false;
        }
        const uint8_t* p = buf.get() + cnt;
        const auto* gt = static_cast<const uint8_t*>(std::memchr(p, '>', size - cnt));
        const uint32_t n = gt ? static_cast<uint32_t>(gt - p) : size - cnt;
        // The piece stops short of the ">", which is added below, once the two bytes before it are
        // known.
        appendBytes(s, p, n);
        if (n >= 2) {
            b2 = p[n - 2];
            b1 = p[n - 1];
        } else if (n == 1) {
            b2 = b1;
            b1 = p[0];
        }
        cnt += n;
        if (!gt)
            continue;
        ++cnt;
        s.push_back('>');
        if (keepRawText)
            raw.push_back('>');
        // The test uses the raw bytes rather than the gathered string: "]", a line feed, "]>"
        // would look like the end marker in the string, because line feeds are dropped there.
        if (b1 == ']' && b2 == ']')
            return true;
        b2 = b1;
        b1 = '>';
    }
}

// Called with "<!" already taken. The kind is settled by peeking alone, so a declaration still has
// all its bytes ahead when skipDeclaration starts.
TxmlLite::Markup TxmlLite::readMarkup(std::string& s) {
    if (peekAt(0) == '-' && peekAt(1) == '-') {
        (void)take();
        (void)take();
        return skipComment() ? Markup::Skipped : Markup::End;
    }
    static constexpr char kCdata[] = "[CDATA[";
    bool isCdata = true;
    // Stops at the first mismatch, so beyond the load no more single-byte file reads are made than
    // needed.
    for (uint32_t i = 0; i < 7 && isCdata; ++i)
        isCdata = peekAt(i) == kCdata[i];
    if (!isCdata)
        return skipDeclaration() ? Markup::Skipped : Markup::End;
    for (int i = 0; i < 7; ++i)
        (void)take();
    // Text gathered before the section is an item of its own; the section comes next.
    if (!s.empty())
        return Markup::CdataNext;
    return readCdata(s) ? Markup::Cdata : Markup::End;
}

// Returns false so that readNext can hand the result straight on. Clearing the kinds makes getname
// and the attribute calls come back empty, and after a rewind the first "<" is not taken as
// following a closing tag. Open levels are left alone.
bool TxmlLite::atEnd(std::string& s) {
    last = s;
    fxmlType = 0;
    lastType = 0;
    afterCdata = false;
    if (onPercent.assigned())
        setpercent(100);
    return false;
}

// Gathers bytes until a ">" ends the item, or until a "<" does; that "<" waits in lastchar and
// heads the next item. From the start of a file, <a>x</a> gives an empty item, "<a>", "x", "</a>"
// and then false: the first "<" ends an item in which nothing was gathered yet.
bool TxmlLite::readNext(std::string& s) {
    s.clear();
    raw.clear();
    rawOut.clear();
    att->clear();
    fcdata = false;
    if (pendingCdata) {
        pendingCdata = false;
        if (!readCdata(s))
            return atEnd(s);
        classify(s, true);
        return true;
    }
    for (;;) {
        if (cnt >= size) {
            getbuf();
            if (size == 0)
                return atEnd(s);
        }
        // With a "<" pending, the item does not hold it yet, so bulk intake has to wait until the
        // single-character path has put it in front.
        if (lastchar == 0) {
            // Bulk intake up to the next "<" or ">".
            const uint8_t* p = buf.get() + cnt;
            if (!ltKnown || ltAt < cnt) {
                const auto* lt = static_cast<const uint8_t*>(std::memchr(p, '<', size - cnt));
                ltAt = lt ? static_cast<uint32_t>(lt - buf.get()) : size;
                ltKnown = true;
            }
            const bool lt = ltAt < size;
            const std::size_t upto = ltAt - cnt;
            // Only the stretch before the next "<" is searched, so whichever of the two comes
            // first decides.
            const auto* gt = static_cast<const uint8_t*>(std::memchr(p, '>', upto));
            if (gt) {
                const auto n = static_cast<std::size_t>(gt - p);
                appendBytes(s, p, n);
                s.push_back('>');
                if (keepRawText)
                    raw.push_back('>');
                cnt += static_cast<uint32_t>(n + 1);
                break;
            }
            appendBytes(s, p, upto);
            cnt += static_cast<uint32_t>(upto);
            if (!lt)
                continue;
        }
        // One character under the intake rules.
        auto ch = static_cast<uint8_t>(take());
        // Two cases get here: the "<" at which bulk intake stopped, or the byte that follows a
        // pending "<".
        if (ch == '\t') {
            if (keepRawText && lastchar == 0)
                raw.push_back('\t');
            continue;
        }
        if (ch == '<') {
            const int next = fileSize > 1 ? peekAt(0) : -1;
            if (next == '!') {
                (void)take();
                const Markup m = readMarkup(s);
                if (m == Markup::End)
                    return atEnd(s);
                if (m == Markup::Cdata) {
                    classify(s, true);
                    return true;
                }
                if (m == Markup::CdataNext) {
                    // The section's marker is already consumed, so this flag is the only record
                    // that the next call must start inside the section.
                    pendingCdata = true;
                    break;
                }
                // Text on both sides of a skipped comment joins: ab<!--x-->cd is gathered as
                // "abcd".
                continue;
            }
            // After a closing tag (or right after a CDATA section) the "<" opens the next item
            // from inside this one; otherwise it ends this item and heads the next.
            const bool runOn = lastType == kClosing || (afterCdata && s.empty() && lastchar == 0);
            // When running on, the "<" falls through and is appended below, which is why </a></b>
            // has no empty item in between.
            if (!runOn && fileSize > 1) {
                lastchar = '<';
                break;
            }
        }
        if (lastchar != 0) {
            // Nothing has been gathered while a "<" is pending, so assigning loses no text.
            s.assign(1, lastchar);
            if (keepRawText)
                raw.assign(1, lastchar);
            lastchar = 0;
        }
        if (keepRawText) {
            raw.push_back(static_cast<char>(ch));
            checkItemSize(raw);
        }
        if (ch == '\r') {
            if (s.empty())
                continue;
            ch = ' ';
        }
        if (ch == '\n' || (ch == ' ' && s.empty()))
            continue;
        s.push_back(static_cast<char>(ch));
        checkItemSize(s);
        if (ch == '>')
            break;
    }
    classify(s, false);
    return true;
}

// Sets the kind, the tag name and the levels from the gathered item. The untrimmed form goes to
// last, from which getname and eachAttribute later work; the caller receives the trimmed one.
void TxmlLite::classify(std::string& s, bool cdataItem) {
    last = s;
    afterCdata = cdataItem;
    if (cdataItem) {
        fcdata = true;
        fxmlType = kText;
        // Cuts the 9 characters of the opening marker and the 3 of "]]>": <![CDATA[ab]]> is 14
        // long, which leaves 2 from position 9.
        s = s.substr(9, s.size() - 12);
        decodeUtf8InPlace(s);
        if (keepRawText && raw.size() >= 12) {
            rawOut = raw.substr(9, raw.size() - 12);
            decodeUtf8InPlace(rawOut);
        }
        lastType = fxmlType;
        return;
    }
    trimInPlace(s);
    // This view points into s, so it must not be used after decodeUtf8InPlace, which may replace
    // the string.
    const std::string_view v(s);
    if (v.empty()) {
        fxmlType = 0;
    } else if (v[0] == '<' && v.find("/>") != std::string_view::npos) {
        // Intake stops at the first ">", so a "/>" found in a tag is its end. An empty element
        // leaves the levels untouched.
        fxmlType = kEmpty;
        const std::size_t sp = v.find(' ');
        if (sp != std::string_view::npos)
            ftag = trimmed(v.substr(1, sp - 1));
        else
            ftag = trimmed(v.size() >= 3 ? v.substr(1, v.size() - 3) : std::string_view());
    } else if (v.starts_with("</")) {
        fxmlType = kClosing;
        // The closing name is not compared with the open level; the innermost one goes whatever it
        // is called.
        popLevel();
        ftag = trimmed(v.size() >= 3 ? v.substr(2, v.size() - 3) : std::string_view());
    } else if (v.starts_with("<![")) {
        fxmlType = kText;
        decodeUtf8InPlace(s);
    } else if (v[0] == '<') {
        fxmlType = kOpening;
        std::size_t end = v.find(' ');
        if (end == std::string_view::npos)
            end = v.find('>');
        // An item cut short by another "<" has no ">", and its name then runs to the end.
        if (end == std::string_view::npos)
            end = v.size();
        ftag = trimmed(v.substr(1, end - 1));
        // The level keeps all that stands between the angle brackets, attributes included, so <a
        // b="c"> is kept as a b="c".
        pushLevel(v.size() >= 2 ? std::string(v.substr(1, v.size() - 2)) : std::string());
    } else {
        fxmlType = kText;
        decodeUtf8InPlace(s);
    }
    if (keepRawText && (fxmlType == 0 || fxmlType == kText)) {
        rawOut = std::move(raw);
        decodeUtf8InPlace(rawOut);
    }
    lastType = fxmlType;
}

// Once one level is only counted, deeper ones must be too, so that the kept list is always the
// unbroken outer part of the path.
void TxmlLite::pushLevel(std::string inside) {
    if (levels->count() < maxLevels && extraLevels == 0)
        levels->add(std::move(inside));
    else
        ++extraLevels;
}

// Undoes pushLevel in reverse, counted levels first. With 10000 kept and 2 counted, the third
// close is the first to remove a kept one. A close with nothing open is ignored.
void TxmlLite::popLevel() {
    if (extraLevels > 0)
        --extraLevels;
    else if (!levels->empty())
        levels->remove(levels->count() - 1);
}

// Meant to be called right after the opening tag. For <a></a> it consumes the empty item and
// returns false, leaving the closing tag as the next item.
bool TxmlLite::readInteger(int32_t& i) {
    std::string s;
    if (!readNext(s) || fxmlType != kText || s.empty())
        return false;
    int32_t v = 0;
    if (!Tos::StrToInt(s, v))
        return false;
    i = v;
    return true;
}

bool TxmlLite::readDouble(double& d) {
    std::string s;
    if (!readNext(s) || fxmlType != kText || s.empty())
        return false;
    // Parsing into a local keeps d untouched when the text is not a number.
    double v = 0;
    if (!Tos::StrToDoubleUK(s, v))
        return false;
    d = v;
    return true;
}

// Both views passed to the callback point into field, which the next nextField call overwrites, so
// a callback that goes on must copy what it wants to keep.
bool TxmlLite::eachAttribute(const std::function<bool(std::string_view, std::string_view)>& take) {
    if (fxmlType != kOpening && fxmlType != kEmpty)
        return false;
    std::string_view rest(last);
    nextField(rest, field); // "<" and the tag name
    // Removes the ">" or "/>" once, before splitting, so that it does not stick to the last value.
    if (!rest.empty())
        rest.remove_suffix(rest.size() >= 2 && rest[rest.size() - 2] == '/' ? 2 : 1);
    while (!rest.empty()) {
        nextField(rest, field);
        const std::size_t eq = field.find('=');
        // Fields without an equals sign, or with nothing before it, are passed over.
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string_view f(field);
        std::string_view value = f.substr(eq + 1);
        // Double quotes are already gone by now; a single-quoted value loses its first and last
        // character here.
        if (value.size() > 1 && value.front() == '\'')
            value = value.substr(1, value.size() - 2);
        if (take(f.substr(0, eq), value))
            return true;
    }
    return false;
}

const plat::TStringList& TxmlLite::getatt() {
    att->clear();
    (void)eachAttribute([this](std::string_view name, std::string_view value) {
        std::string line;
        line.reserve(name.size() + 1 + value.size());
        line.append(name).append(1, '=').append(value);
        att->add(std::move(line));
        return false;
    });
    return *att;
}

// The value as the list line would give it back: the quotes of a double-quoted value dropped.
static std::string_view xmlLiteAttValue(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Works in two ways with one outcome: it searches the list if getatt has filled it for this item,
// and splits the tag afresh otherwise. readNext clears the list, so lines of an earlier tag are
// never searched. With duplicate names the first wins, and found tells a missing attribute from
// one with an empty value.
std::string_view TxmlLite::findAttValue(std::string_view attName, bool& found) {
    found = false;
    if (!att->empty()) {
        for (int i = 0; i < att->count(); ++i) {
            const std::string& line = (*att)[i];
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos ||
                !plat::sameTextAscii(std::string_view(line).substr(0, eq), attName))
                continue;
            found = true;
            return xmlLiteAttValue(std::string_view(line).substr(eq + 1));
        }
        return {};
    }
    // Without the list: the item's fields are split one by one up to the one asked for.
    std::string_view r;
    found = eachAttribute([&](std::string_view name, std::string_view value) {
        if (!plat::sameTextAscii(name, attName))
            return false;
        // Returning true stops the split at once, which keeps this view into field valid for the
        // caller.
        r = xmlLiteAttValue(value);
        return true;
    });
    return r;
}

std::string TxmlLite::getAttValue(const std::string& attName) {
    bool found = false;
    // Copied once: a hostile value may be megabytes long.
    return std::string(findAttValue(attName, found));
}

double TxmlLite::getAttValueD(const std::string& attName) {
    bool found = false;
    const std::string_view v = findAttValue(attName, found);
    return found ? Tos::StrToDoubleUK(v) : 0.0;
}

// Reads the name from last, so unlike tag() it is not affected by setTag.
std::string TxmlLite::getname() const {
    int start = 0;
    if (fxmlType == kOpening || fxmlType == kEmpty)
        start = 1;
    else if (fxmlType == kClosing)
        start = 2;
    else
        return {};
    const std::string_view v(last);
    if (v.size() <= static_cast<std::size_t>(start))
        return {};
    const std::size_t sp = v.find(' ', static_cast<std::size_t>(start));
    // Without a blank the name ends before the final ">": </ab> has start 2 and end 4. For <ab/>
    // the end moves from 4 to 3 to leave out the slash.
    std::size_t end = sp != std::string_view::npos ? sp : v.size() - 1;
    if (sp == std::string_view::npos && fxmlType == kEmpty && end > 0 && v[end - 1] == '/')
        --end;
    if (end <= static_cast<std::size_t>(start))
        return {};
    return std::string(
        v.substr(static_cast<std::size_t>(start), end - static_cast<std::size_t>(start)));
}

// Only kept levels appear, each with its attributes. With a declaration and then <a><b> open, a
// top of 1 gives "a.b".
std::string TxmlLite::dotLevel(int32_t top) const {
    if (top < 0)
        top = 0;
    std::string r;
    for (int i = top; i < levels->count(); ++i) {
        if (i > top)
            r += '.';
        r += (*levels)[i];
    }
    return r;
}

int32_t TxmlLite::currentLevel() const {
    return levels->count() + extraLevels;
}

void TxmlLite::returnToStart() {
    filepos = 0;
    // The marker behind this flag was taken at the old position; left set, the first bytes of the
    // file would be read as section content.
    pendingCdata = false;
    getbuf();
}

// Starts from the current position without rewinding, and adds empty items too. If an item is too
// long, the exception leaves the items read so far in the list.
void TxmlLite::saveToList(plat::TStringList& list) {
    list.clear();
    std::string s;
    while (readNext(s))
        list.add(s);
}

} // namespace qv
