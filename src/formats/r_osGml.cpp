/*
 * Turns the text of GML elements into captions, numbers and vertices, and sets up the XML reader
 * that supplies it. openReader makes the reader, followingText takes the text after an opening tag
 * from it, and the coordinate parsers split that text with one shared scanner and read each number
 * through parseReal. No state is kept between calls; the functions that fill a ring append to it.
 */
#include "formats/r_osGml.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_wait2.h"
#include "platform/sys/TStringList.h"
#include "storage/TxmlLite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qv::r_osGml {

namespace {

constexpr int32_t kTextItem = 2;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Calls `take` with each run of characters between runs of white space.
template <class F> void eachField(std::string_view text, F&& take) {
    // The pieces are views into `text`, so they hold only as long as its characters do. Blanks at
    // either end give no call.
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            take(text.substr(start, i - start));
    }
}

void sendPercent(plat::TObject* sender) {
    if (auto* xml = dynamic_cast<TxmlLite*>(sender))
        r_wait2::wait(xml->percent());
}

} // namespace

std::string followingText(TxmlLite& xml) {
    std::string s;
    if (!xml.readNext(s) || xml.xmlType() != kTextItem)
        return {};
    return xml.keepRawText ? xml.rawText() : s;
}

std::string textValue(std::string_view raw) {
    // Breaks are flattened and the ends trimmed before decoding, so a blank written as a character
    // reference stays in the value.
    std::string flat(raw);
    for (char& c : flat)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return Tos::decodeFromHTML(Tos::Trim(flat));
}

bool parseReal(std::string_view text, double& value) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // The number must use up the whole text, so "12m" fails, and `value` is assigned only after
    // every test. std::from_chars accepts no leading plus, hence its removal above, and ignores
    // the locale.
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool readReal(TxmlLite& xml, double& value) {
    return parseReal(followingText(xml), value);
}

void readTuples(std::string_view text, Txyvalues& ring) {
    eachField(text, [&ring](std::string_view tuple) {
        const std::size_t comma = tuple.find(',');
        if (comma == std::string_view::npos)
            return;
        // From "1,2,3" this leaves "2,3" and then "2"; without a second comma the whole rest
        // stays.
        std::string_view ys = tuple.substr(comma + 1);
        ys = ys.substr(0, ys.find(','));
        xyrec v;
        if (parseReal(tuple.substr(0, comma), v.x) && parseReal(ys, v.y))
            ring.push_back(v);
    });
}

void readNumbers(std::string_view text, Txyvalues& ring, int32_t dimension) {
    if (dimension < 2 || dimension > 3)
        dimension = 2;
    double group[3] = {0, 0, 0};
    int32_t at = 0;
    bool good = true;
    eachField(text, [&](std::string_view field) {
        // A bad number still fills its place, so later groups stay aligned: with dimension 3, "1 2
        // x 4 5 6" drops the first group and gives 4,5.
        double v = 0;
        if (!parseReal(field, v))
            good = false;
        group[at++] = v;
        if (at < dimension)
            return;
        if (good)
            ring.push_back({group[0], group[1]});
        at = 0;
        good = true;
    });
}

bool readPos(std::string_view text, xyrec& vertex) {
    double xy[2] = {0, 0};
    int32_t got = 0;
    bool good = true;
    eachField(text, [&](std::string_view field) {
        if (got < 2)
            good = parseReal(field, xy[got++]) && good;
    });
    if (got < 2 || !good)
        return false;
    vertex = {xy[0], xy[1]};
    return true;
}

bool dropEmptyRings(TpolyXyValues& rings) {
    erase_if(rings, [](const Txyvalues& r) { return r.empty(); });
    return !rings.empty();
}

void setAnchor(Tgob& gob, int64_t position) {
    if (position < 0 || position > 8)
        return;
    // Position 5 gives 5 / 3 = 1 and 5 % 3 = 2, hence codes 6 and 0: centre and top.
    static constexpr int32_t kH[3] = {0, 6, 2};
    static constexpr int32_t kV[3] = {8, 6, 0};
    gob.setHjustify(kH[position / 3]);
    gob.setVjustify(kV[position % 3]);
}

void connectWait(TxmlLite& xml) {
    if (r_wait2::installed() != nullptr)
        xml.onPercent = plat::TNotifyEvent(&sendPercent);
}

std::unique_ptr<TxmlLite> openReader(const std::string& name) {
    auto xml = std::make_unique<TxmlLite>();
    // Raw text and progress are set before setname opens the file, so they hold from the first
    // item.
    xml->keepRawText = true;
    connectWait(*xml);
    xml->setname(name);
    return xml;
}

void emptyList(std::unique_ptr<plat::TStringList>& list) {
    if (!list)
        list = std::make_unique<plat::TStringList>();
    list->clear();
}

bool saveDrawing(TgobArray* collection, const std::string& name) {
    // Tested before the writer is made, so an empty collection leaves a file of that name
    // untouched.
    if (!collection || collection->getcount() == 0)
        return false;
    TwriteDra writer;
    return writer.write(*collection, name);
}

} // namespace qv::r_osGml
