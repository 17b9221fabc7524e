#pragma once

#include "foundation/TqvObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

class Treadstream;
namespace plat {
class TStringList;
}

// A document that the pull reader refuses to hold in memory: one item longer than the reader's
// limit. The message names the file and the offset.
class EXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The small pull reader behind every XML format of the program. The caller opens a file and asks
// for one item at a time: an opening tag (kind 1), a run of text or a CDATA section (2), a closing
// tag (3), an empty element (4), or an empty item (0). The reader keeps the insides of the open
// tags, so a caller can ask where it stands as a dotted path, and splits the current tag's
// attributes on demand.
//
// It is a forgiving text scanner, not a validating parser, and the formats that use it are
// written against its exact item sequence:
// - an empty item comes between an opening (or empty) tag and a tag that follows it; none comes
//   after a closing tag, whose next "<" is taken straight into the next item, so text that
//   directly follows a closing tag runs on into the next tag as one text item;
// - the declaration at the head of a document is an opening tag and stays level 0, the root
//   element is level 1;
// - tabs and line feeds vanish, a carriage return inside an item becomes a space, items are
//   trimmed of characters up to the space, and a ">" inside text ends the text item;
// - tags and attribute values keep their bytes; text items are decoded as UTF-8 (malformed bytes
//   become U+FFFD), character entities are not expanded, namespaces are part of the name.
// Comments and document type declarations (with their internal subset) are skipped as if they
// were not there; a CDATA section runs to its "]]>" and is one text item without its markers.
//
// Memory is bounded whatever the input: the file is read in loads of `bufsize` bytes into one
// buffer, an item longer than `maxItemBytes` raises EXmlError, entities are never expanded, and
// levels deeper than `maxLevels` are counted but not kept.
class TxmlLite : public TqvObject {
public:
    QV_CLASS_NAMES(TxmlLite, "r_xmlLite")

    static constexpr uint32_t defaultBufsize = 1000000;
    // Open levels kept as text; deeper levels still count in currentLevel.
    static constexpr int32_t maxLevels = 10000;

    TxmlLite();
    // A reader whose loads are `loadBytes` long (at least 1).
    explicit TxmlLite(uint32_t loadBytes);
    ~TxmlLite() override;
    TxmlLite(const TxmlLite&) = delete;
    TxmlLite& operator=(const TxmlLite&) = delete;

    // The longest item the reader builds; a longer one raises EXmlError.
    std::size_t maxItemBytes = std::size_t{256} * 1024 * 1024;
    // When set, each item's characters are also kept exactly as the file has them (leading
    // blanks, tabs and line breaks included) for rawText. Off by default: the item rules above
    // are what the formats are written against.
    bool keepRawText = false;

    // Opens the file and loads its first buffer. A file that cannot be opened raises the stream's
    // error (EFOpenError).
    void setname(const std::string& filename);
    void setFilename(const std::string& filename) { setname(filename); }

    // Reads the next item into `s`; false at the end of the file (the partial item is dropped).
    bool readNext(std::string& s);
    // Read the next item; true only when it is a non-empty text that parses. The item is consumed
    // either way; the variable is set only on success.
    bool readInteger(int32_t& i);
    bool readDouble(double& d);

    // The current tag's attributes as name=value lines, filled anew on each call; empty unless
    // the item is an opening tag or an empty element. Valid until the next readNext or getatt.
    const plat::TStringList& getatt();
    [[nodiscard]] const plat::TStringList& attributes() { return getatt(); }
    // The value of an attribute (name compared ignoring case), empty when missing.
    std::string getAttValue(const std::string& attName);
    // The same read as a number with "." as decimal point; 0 when missing or not a number.
    double getAttValueD(const std::string& attName);

    // The current tag's name, computed from the raw item; empty for kinds 0 and 2.
    [[nodiscard]] std::string getname() const;
    [[nodiscard]] std::string name() const { return getname(); }

    // The kept levels from index `top` inward, joined with "."; empty when `top` is not below
    // the number of kept levels.
    [[nodiscard]] std::string dotLevel(int32_t top) const;
    // The number of open levels.
    [[nodiscard]] int32_t currentLevel() const;

    // Rewinds to the first byte. The levels, a pending "<" and the previous kind stay.
    void returnToStart();
    // Empties the list and adds the text of every item up to the end of the file.
    void saveToList(plat::TStringList& list);

    [[nodiscard]] int32_t xmlType() const { return fxmlType; }
    [[nodiscard]] const std::string& tag() const { return ftag; }
    void setTag(const std::string& value) { ftag = value; }
    [[nodiscard]] bool cdata() const { return fcdata; }
    // The current item's raw text, before trimming.
    [[nodiscard]] const std::string& lastItem() const { return last; }
    // With keepRawText: the characters of the current text or empty item exactly as written,
    // decoded as UTF-8 (a CDATA section without its markers; comments left out). Empty for
    // other kinds and without keepRawText.
    [[nodiscard]] const std::string& rawText() const { return rawOut; }

private:
    enum class Markup { Skipped, Cdata, CdataNext, End };

    void getbuf();
    // The byte `ahead` places after the next byte to take, loading nothing; -1 past the end.
    [[nodiscard]] int peekAt(uint32_t ahead);
    // Takes the next byte, loading buffers as needed; -1 at the end of the file.
    int take();
    void checkItemSize(const std::string& s) const;
    // Appends bytes of one item under the intake rules for tabs, line breaks and blanks.
    void appendBytes(std::string& s, const uint8_t* p, std::size_t n);
    // After "<!": skips a comment or declaration, or reads a CDATA section into `s`.
    Markup readMarkup(std::string& s);
    bool readCdata(std::string& s);
    bool skipComment();
    bool skipDeclaration();
    bool atEnd(std::string& s);
    void classify(std::string& s, bool cdataItem);
    void pushLevel(std::string inside);
    void popLevel();
    // Calls `take` with each attribute of the current tag (name, value) in order until it returns
    // true; whether it did.
    bool eachAttribute(const std::function<bool(std::string_view, std::string_view)>& take);
    // The value of the first attribute of that name (compared ignoring case); valid until the
    // next item or attribute call.
    std::string_view findAttValue(std::string_view attName, bool& found);

    std::unique_ptr<Treadstream> mem;
    std::unique_ptr<plat::TStringList> att;
    std::unique_ptr<plat::TStringList> levels;
    std::unique_ptr<uint8_t[]> buf;
    char lastchar = 0;
    int32_t fxmlType = 0;
    int32_t lastType = 0;
    std::string last;
    std::string field; // an attribute being split, kept between calls
    std::string ftag;
    bool fcdata = false;
    uint32_t cnt = 0;
    uint32_t bufsize = defaultBufsize;
    uint32_t size = 0;

    int64_t fileSize = 0;
    int64_t filepos = 0; // file offset of the next load
    // Where the next "<" of the load is (`size` when it holds none), found once per "<" rather
    // than once per item: text of many ">" and no "<" would otherwise be searched to the end of
    // the load after every ">". Valid while ltKnown and not behind `cnt`.
    uint32_t ltAt = 0;
    bool ltKnown = false;
    std::string raw;           // with keepRawText: the bytes of the item being read, as written
    std::string rawOut;        // rawText of the current item
    int32_t extraLevels = 0;   // open levels beyond maxLevels, counted only
    bool afterCdata = false;   // the previous item was a CDATA section
    bool pendingCdata = false; // "<![CDATA[" was taken; the next item is its content
};

} // namespace qv
