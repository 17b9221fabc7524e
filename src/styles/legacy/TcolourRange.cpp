/*
 * Turns numbers or texts into colours, sizes and style names through an ordered list of bands, and
 * converts the whole range to and from lines of key=value text. A lookup finds the last band whose
 * start does not exceed the value, then may grade between that band's ends by how far the value
 * lies into it. TcolourRange::setdef clears the range, then hands each band line to
 * Tbandrec::setdef, which splits it with the quoting helpers that Tbandrec::getdef writes for. The
 * lookups rely on bands standing in ascending order of min, which nothing here enforces. The
 * presets and initRange also start from clear(), so earlier settings are lost.
 */
#include "styles/legacy/TcolourRange.h"

#include "bitmap/Tgradient.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/Tstyledef.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace qv::r_style {

namespace {

constexpr TColor kWhite = 0xFFFFFF;

// Colour texts are read as the style manager reads them; without one, as it would.
void readColour(std::string_view text, TColor& colour, int32_t& tint) {
    // The manager may not exist yet or at all, so the plain colour reader stands in for it and
    // range texts can still be read.
    if (styleman)
        styleman->colourFromName(text, colour, tint);
    else
        r_colour::colourAndTint(text, colour, tint);
}

std::string colourText(TColor colour, int32_t tint) {
    std::string s = TstyleMan::colourNameFromRGB(colour);
    // A tint of 100 is left out because Tbandrec::setdef puts both tints to 100 before it reads
    // the items.
    if (tint != 100)
        s += ":" + std::to_string(tint);
    return s;
}

// The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 letters, would be
// negative there and count as blanks.
bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The result points into the caller's text, so it must not outlive it. A text of blanks alone
// comes back empty.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A text between double quotes, each double quote inside doubled.
std::string quotedText(std::string_view value) {
    std::string s = "\"";
    for (const char c : value) {
        // Doubling lets quotedValue tell an inner quote from the closing one: a"b is written as
        // "a""b".
        if (c == '"')
            s += '"';
        s += c;
    }
    return s + "\"";
}

// A free text item of a band: as it stands, or quoted when it holds the item separator, a double
// quote or blanks at either end, so that it reads back whole.
std::string textItem(const std::string& value) {
    // Trimming is used only as a test here: a shorter result means there are blanks at an end,
    // which forEachBandItem would drop from an unquoted value.
    const bool plain =
        value.find_first_of(",\"") == std::string::npos && trimmed(value).size() == value.size();
    return plain ? value : quotedText(value);
}

// A value that opens with the double quote at `open`: its text, a doubled quote inside standing
// for one, up to the quote that closes it (one followed by blanks and then "," or the end), and
// where the text after its item starts. False when no quote closes it.
bool quotedValue(std::string_view text, std::size_t open, std::string& value, std::size_t& next) {
    value.clear();
    const std::size_t n = text.size();
    for (std::size_t j = open + 1; j < n; ++j) {
        if (text[j] != '"') {
            value += text[j];
            continue;
        }
        // The pair is tested before the closing quote, otherwise the first half of a doubled quote
        // in front of a comma could end the value too early.
        if (j + 1 < n && text[j + 1] == '"') {
            value += '"';
            ++j;
            continue;
        }
        std::size_t after = j + 1;
        while (after < n && blank(text[after]))
            ++after;
        if (after >= n || text[after] == ',') {
            // This steps over the comma. At the end of the text it gives one past the size, which
            // still ends the caller's loop.
            next = after + 1;
            return true;
        }
        // A single quote followed by other text is taken as part of the value, so "5" pipe" reads
        // as 5" pipe.
        value += '"';
    }
    // By now value holds the unclosed remainder; forEachBandItem overwrites it when it falls back
    // to the plain reading.
    return false;
}

// Calls f(key, value) for each item of a band text: "key=value" items separated by ",", blanks
// around an item left out. A value that opens with a double quote is read by quotedValue; any
// other value ends at the next "," and loses its double quotes, as band texts always were read.
// Items without "=" are skipped.
template <class F> void forEachBandItem(std::string_view text, F&& f) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t keyStart = i;
        while (i < n && text[i] != '=' && text[i] != ',')
            ++i;
        // The scan stopped at a comma or at the end without meeting "=", so only the separator is
        // passed and the next item starts afresh.
        if (i >= n || text[i] == ',') {
            ++i;
            continue;
        }
        const std::string key(trimmed(text.substr(keyStart, i - keyStart)));
        ++i;
        std::string value;
        std::size_t next = 0;
        // The quote must follow "=" directly. With a blank between them the value takes the plain
        // path below and ends at the first comma, even one inside the quotes.
        if (i < n && text[i] == '"' && quotedValue(text, i, value, next)) {
            f(key, value);
            i = next;
            continue;
        }
        // When no comma follows, find gives npos and min turns it into the text's end. A text
        // ending in "key=" therefore still reaches f, with an empty value.
        const std::size_t comma = std::min(text.find(',', i), n);
        value = trimmed(text.substr(i, comma - i));
        // Quotes go after the trimming, so blanks that stood just inside them stay in the value.
        std::erase(value, '"');
        f(key, value);
        i = comma + 1;
    }
}

// Legend lengths and font sizes from a text: a value that is negative, not finite or beyond
// ten metres is refused and the field keeps its value.
void readLength(std::string_view text, double& field) {
    // TcolourRange::setdef clears the range before reading, so a refused length leaves the
    // default: "legend width=-5" keeps 80. The upper limit of 10000 is in millimetres.
    const double v = Tos::StrToDoubleUK(text);
    if (std::isfinite(v) && v >= 0 && v <= 10000)
        field = v;
}

std::string sixDecimals(double v) {
    return Tos::DoubleToStrUK(6, v);
}

// Without a unit table this gives an empty name, and unitCode below gives 0, the code for no unit.
std::string unitName(int32_t code) {
    return qv::units ? qv::units->LongUnitName(code) : std::string();
}

int32_t unitCode(const std::string& name) {
    return qv::units ? qv::units->unitNameToCode(name) : 0;
}

} // namespace

// ---- Tbandrec

TColor Tbandrec::shownMin() const {
    // White comes first, so the percentage counts from white at 0 up to the raw colour at 100.
    return r_colour::FadeColour(kWhite, minColour, minIntensity);
}

TColor Tbandrec::shownMax() const {
    return r_colour::FadeColour(kWhite, maxColour, maxIntensity);
}

// Writes the two colours in every case and other items only when they differ from a fresh band.
// Items left out read back correctly only into a band that still has its defaults.
std::string Tbandrec::getdef() const {
    std::string s = "mincolour=" + colourText(minColour, minIntensity);
    if (minsize != 5)
        s += ",minsize=" + Tos::DoubleToStringUK(4, minsize);
    s += ",maxcolour=" + colourText(maxColour, maxIntensity);
    if (maxsize != 5)
        s += ",maxsize=" + Tos::DoubleToStringUK(4, maxsize);
    // Mode 0 has no item of its own; setdef starts from 0 and also takes unknown mode words as 0.
    if (mode == 1)
        s += ",mode=use max";
    else if (mode == 2)
        s += ",mode=use next min";
    // An empty name is left out just like "default", so it reads back as "default".
    if (!stylename.empty() && stylename != "default")
        s += ",style=" + quotedText(stylename);
    if (min != 0)
        s += ",min=" + Tos::DoubleToStringUK(6, min);
    if (!strValue.empty())
        s += ",string=" + textItem(strValue);
    if (!caption.empty())
        s += ",caption=" + textItem(caption);
    return s;
}

// Only tints, mode and style name are reset first. Colours, sizes, start, text value and caption
// keep what the band held when their item is absent, which is why TcolourRange::setdef reads into
// newly added bands. Unknown keys are ignored, and of a repeated key the last one counts.
void Tbandrec::setdef(std::string_view text) {
    minIntensity = 100;
    maxIntensity = 100;
    mode = 0;
    stylename = "default";
    forEachBandItem(text, [this](const std::string& key, const std::string& value) {
        if (key == "mincolour")
            readColour(value, minColour, minIntensity);
        else if (key == "maxcolour")
            readColour(value, maxColour, maxIntensity);
        else if (key == "minsize")
            minsize = Tos::StrToDoubleUK(value);
        else if (key == "maxsize")
            maxsize = Tos::StrToDoubleUK(value);
        else if (key == "min")
            min = Tos::StrToDoubleUK(value);
        else if (key == "mode")
            mode = value == "use max" ? 1 : value == "use next min" ? 2 : 0;
        else if (key == "style")
            stylename = value;
        else if (key == "string")
            strValue = value;
        else if (key == "caption")
            caption = value;
    });
}

// ---- TcolourRange: bands

TcolourRange::TcolourRange() {
    // The legend fonts and the word for unmatched texts depend on os, so they cannot be member
    // initialisers; clear() fills them in.
    clear();
}

// Defined here and not in the header because the unique_ptr members need the complete Tgradient,
// Ttrans and Tstyledef to delete them.
TcolourRange::~TcolourRange() = default;

// The range keeps ownership. Each band is its own heap object, so the pointer survives add, insert
// and swap, but not clear or the deletion of that band.
Tbandrec* TcolourRange::getItem(int32_t index) {
    return index >= 0 && index < getcount() ? bands[static_cast<size_t>(index)].get() : nullptr;
}

const Tbandrec* TcolourRange::getItem(int32_t index) const {
    return index >= 0 && index < getcount() ? bands[static_cast<size_t>(index)].get() : nullptr;
}

double TcolourRange::getmin() const {
    return bands.empty() ? 0 : bands.front()->min;
}

double TcolourRange::getmax() const {
    return bands.empty() ? 0 : bands.back()->min;
}

int32_t TcolourRange::add() {
    auto b = std::make_unique<Tbandrec>();
    b->mode = 2;
    // Tbandrec starts with tints of 0, which show as white whatever the colour, so both are raised
    // to 100 here.
    b->minIntensity = 100;
    b->maxIntensity = 100;
    bands.push_back(std::move(b));
    return getcount() - 1;
}

// The new band takes the lower half and the old one moves up to the upper half. With starts 0 and
// 40 and a top value of 100, insert(0) gives 0, 20, 40 and insert(1) gives 0, 40, 70. Sizes, style
// name, text value and caption are not copied; they stay with the upper half.
void TcolourRange::insert(int32_t index) {
    if (index < 0 || index >= getcount())
        return;
    const auto at = static_cast<size_t>(index);
    bands.insert(bands.begin() + index, std::make_unique<Tbandrec>());
    Tbandrec& fresh = *bands[at];
    // The old band now sits one place higher. Its start and colour are copied to the new band
    // before they are changed below.
    Tbandrec& split = *bands[at + 1];
    const Tbandrec* after = at + 2 < bands.size() ? bands[at + 2].get() : nullptr;
    fresh.mode = split.mode;
    fresh.min = split.min;
    fresh.minColour = split.minColour;
    fresh.minIntensity = split.minIntensity;
    fresh.maxIntensity = split.minIntensity;
    split.min = (split.min + (after ? after->min : topvalue)) / 2;
    // The halves meet in the middle colour between the old start and the next band's start, or the
    // band's own end colour if it is the last. A negative mix is not used, and the upper half then
    // keeps its start colour.
    const TColor mix =
        r_colour::FadeColour(split.minColour, after ? after->minColour : split.maxColour, 50);
    if (mix >= 0) {
        split.minColour = mix;
        fresh.maxColour = mix;
    }
}

// The neighbours need no change: a band has no stored end, so the one before now reaches to the
// next start, or to topvalue if the last band went.
void TcolourRange::deleteBand(int32_t index) {
    if (index >= 0 && index < getcount())
        bands.erase(bands.begin() + index);
}

// Whole bands change places, starts included, so the caller has to restore the ascending order
// that the lookups need.
void TcolourRange::swap(int32_t i, int32_t j) {
    if (i >= 0 && i < getcount() && j >= 0 && j < getcount())
        std::swap(bands[static_cast<size_t>(i)], bands[static_cast<size_t>(j)]);
}

// The name and the style set pointer ssr are left alone. These defaults must agree with those
// getdef compares against, because a line left out there is restored from here.
void TcolourRange::clear() {
    bands.clear();
    fType = "colour";
    topvalue = 100;
    asStrings = false;
    withcontours = true;
    withseacontour = false;
    contourColour = "172,113,106";
    withedges = false;
    hidden = false;
    contourspacing = 50;
    singlecontour = -9999;
    units = 0;
    slopemin = 3;
    slopemax = 25;
    altPercent = 40;
    slopePercent = 20;
    bearPercent = 20;
    allOtherStr = os ? os->wd("styles", "Unspecified") : std::string("Unspecified");
    defaultcolour = 0;
    defaultintensity = 30;
    defaultstyle = "default";
    legTitle.clear();
    legUserUnits.clear();
    legWidth = 80;
    legHeight = 80;
    legMargin = 6;
    legColWidth = 30;
    legTitleFont = os ? os->fontname() : std::string();
    legTitleFontColour = "black";
    Legbackcolour = "none";
    legTitleBold = false;
    legTitleItalic = false;
    legTitleUnderline = false;
    legTitleFontSize = 4;
    // Copied from the title font, so it has to come after that one is set.
    legFont = legTitleFont;
    legFontColour = "black";
    legBold = false;
    legItalic = false;
    legUnderline = false;
    legFontSize = 3;
    LegTerrain = false;
    LegUnits = 0;
}

// Mind that max comes before min. Three colours from 0 to 100 start at 0, 50 and 100. topvalue
// stays at the 100 set by clear(), whatever max is.
void TcolourRange::initRange(const std::vector<TColor>& colours, uint32_t mode, double max,
                             double min) {
    clear();
    const auto n = static_cast<int32_t>(colours.size());
    for (int32_t i = 0; i < n; ++i) {
        Tbandrec& b = *bands[static_cast<size_t>(add())];
        b.minColour = colours[static_cast<size_t>(i)];
        b.maxColour = b.minColour;
        b.mode = mode;
        // One colour is treated apart because n - 1 would be a division by zero.
        b.min = n > 1 ? min + i * (max - min) / (n - 1) : min;
    }
}

// ---- values

TColor TcolourRange::getColour(double value) const {
    if (bands.empty())
        return kWhite;
    const int32_t n = getcount();
    if (value <= bands.front()->min)
        return bands.front()->minColour;
    // With two or more bands the last one only supplies its start colour. A single band skips this
    // test and grades up to topvalue instead.
    if (n >= 2 && value >= bands.back()->min)
        return bands.back()->minColour;
    int32_t q = 0;
    for (int32_t i = 0; i < n; ++i)
        if (bands[static_cast<size_t>(i)]->min <= value)
            q = i;
    // The boundary of a band below that grades to its own end colour belongs to that band.
    if (q > 0 && value == bands[static_cast<size_t>(q)]->min &&
        bands[static_cast<size_t>(q - 1)]->mode == 1)
        --q;
    const Tbandrec& b = *bands[static_cast<size_t>(q)];
    // The index q + 1 exists here: with two or more bands the value lies below the last start, so
    // q is not the last band. Where band 0 starts at 0 with mode 1 and band 1 at 50, the value 50
    // is moved back to band 0 and f becomes 50 / 50 = 1, its full end colour.
    const double end = n == 1 ? topvalue : bands[static_cast<size_t>(q + 1)]->min;
    const double width = end - b.min;
    // A band of no width shows its start colour.
    const double f = width > 0 ? (value - b.min) / width : 0;
    const TColor c1 = b.shownMin();
    TColor c2 = kWhite;
    // Point ranges ignore the mode and grade between the band's own two colours.
    if (fType == "point")
        c2 = b.shownMax();
    else
        switch (b.mode) {
        case 0:
            return c1;
        case 1:
            c2 = b.shownMax();
            break;
        case 2:
            // Only a single band has no next one, and it then grades to its own end colour.
            c2 = q + 1 < n ? bands[static_cast<size_t>(q + 1)]->shownMin() : b.shownMax();
            break;
        default:
            return kWhite;
        }
    // FadeColour takes a percentage: the value 25 in a band from 0 to 100 lies 25 percent of the
    // way from c1 to c2.
    return r_colour::FadeColour(c1, c2, f * 100);
}

// Unlike getColour, this ignores the mode and lets the last band grade up to topvalue. A last band
// from 0 to a top of 100 with sizes 2 and 6 gives 2 + 4 * 0.25 = 3 at the value 25.
double TcolourRange::getSize(double value) const {
    if (bands.empty())
        return 1;
    if (value <= bands.front()->min)
        return bands.front()->minsize;
    if (value >= topvalue)
        return bands.back()->maxsize;
    const int32_t n = getcount();
    int32_t q = 0;
    for (int32_t i = 0; i < n; ++i)
        if (bands[static_cast<size_t>(i)]->min <= value)
            q = i;
    const Tbandrec& b = *bands[static_cast<size_t>(q)];
    const double end = q + 1 < n ? bands[static_cast<size_t>(q + 1)]->min : topvalue;
    const double width = end - b.min;
    const double f = width > 0 ? (value - b.min) / width : 0;
    return b.minsize + (b.maxsize - b.minsize) * f;
}

// Styles change in steps, without grading: the last band that starts at or below the value gives
// the name. From topvalue on it is the last band's, and without bands the name is empty.
std::string TcolourRange::getStyle(double value) const {
    if (bands.empty())
        return {};
    if (value <= bands.front()->min)
        return bands.front()->stylename;
    if (value < topvalue) {
        std::string s = bands.front()->stylename;
        for (const auto& b : bands)
            if (b->min <= value)
                s = b->stylename;
        return s;
    }
    return bands.back()->stylename;
}

std::string TcolourRange::getStrStyle(std::string_view text) const {
    std::string s = defaultstyle;
    // The loop does not stop at a match, so that of several bands with the same text the last one
    // counts. The comparison is exact, including case.
    for (const auto& b : bands)
        if (b->strValue == text)
            s = b->stylename;
    return s;
}

// ---- text form

std::string TcolourRange::getdef() const {
    std::string s;
    auto line = [&s](const std::string& l) { s += l + "\r\n"; };
    // Lines written only when they differ from a cleared range.
    const auto text = [&line](const std::string& v, const char* def, const char* key) {
        if (v != def)
            line(std::string(key) + "=" + v);
    };
    const auto length = [&line](double v, double def, const char* key) {
        if (v != def)
            line(std::string(key) + "=" + sixDecimals(v));
    };
    const auto integer = [&line](int64_t v, int64_t def, const char* key) {
        // int64_t holds both the signed and the unsigned 32-bit fields without changing their
        // value.
        if (v != def)
            line(std::string(key) + "=" + std::to_string(v));
    };
    const auto yes = [&line](bool on, const char* key) {
        if (on)
            line(std::string(key) + "=yes");
    };
    // setdef has no case for this key and passes over it.
    line("type=range");
    if (fType != "colour")
        line("range type=" + fType);
    if (!name.empty())
        line("name=" + name);
    if (asStrings) {
        line("as strings=yes");
        if (fType == "colour") {
            if (defaultcolour != 0 || defaultintensity != 100)
                line("default colour=" + std::to_string(defaultcolour) + ":" +
                     std::to_string(defaultintensity));
        } else if (defaultstyle != "default")
            line("default style=\"" + defaultstyle + "\"");
    } else
        line("top value=" + sixDecimals(topvalue));
    // The number is for the reader only; setdef takes the bands in the order of their lines.
    for (int32_t i = 0; i < getcount(); ++i)
        line("band " + std::to_string(i) + "=" + bands[static_cast<size_t>(i)]->getdef());
    if (!withcontours)
        line("with contours=no");
    yes(withseacontour, "with sea contour");
    length(contourspacing, 50, "contour spacing");
    text(contourColour, "172,113,106", "contour colour");
    length(singlecontour, -9999, "single contour");
    integer(altPercent, 40, "altitude intensity");
    integer(slopePercent, 20, "slope intensity");
    integer(slopemin, 3, "slope min");
    integer(slopemax, 25, "slope max");
    integer(bearPercent, 20, "direction of slope intensity");
    yes(withedges, "with edges");
    if (units > 0)
        line("units=" + unitName(units));
    yes(hidden, "hidden");
    text(legTitle, "", "legend title");
    text(legTitleFontColour, "black", "legend title font colour");
    text(legUserUnits, "", "legend user units");
    length(legWidth, 80, "legend width");
    length(legHeight, 80, "legend height");
    length(legMargin, 6, "legend margin");
    length(legColWidth, 30, "legend column width");
    if (LegTerrain)
        line("legend style=terrain");
    if (LegUnits > 0)
        line("legend units=" + unitName(LegUnits));
    // The fonts are compared with an empty text and not with the os font that clear() picks, so a
    // set font is written even when it is the default and survives where that default differs.
    text(legFont, "", "legend font");
    text(legFontColour, "black", "legend font colour");
    yes(legBold, "legend bold");
    yes(legItalic, "legend italic");
    yes(legUnderline, "legend underline");
    length(legFontSize, 3, "legend font size");
    text(legTitleFont, "", "legend title font");
    yes(legTitleBold, "legend title bold");
    yes(legTitleItalic, "legend title italic");
    yes(legTitleUnderline, "legend title underline");
    length(legTitleFontSize, 4, "legend title font size");
    if (Legbackcolour != "none")
        line("legend back colour=" + Legbackcolour);
    // The same expression as in clear(), so the local default word is not written and a reader
    // fills in its own.
    if (allOtherStr != (os ? os->wd("styles", "Unspecified") : std::string("Unspecified")))
        line("all others=" + allOtherStr);
    return s;
}

// Since clear() keeps the name, a text without a name line leaves the old one in place. Unknown
// keys are passed over, and a repeated key takes its last value.
void TcolourRange::setdef(std::string_view text) {
    clear();
    fType = "colour";
    while (!text.empty()) {
        // Either character ends a line, so CR LF yields an extra empty line, which the test for
        // "=" below skips.
        const std::size_t nl = text.find_first_of("\r\n");
        const std::string_view l = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // This looks at the untrimmed line, so a band line must start in the first column.
        if (l.starts_with("band")) {
            const std::size_t eq = l.find('=');
            // Only the first "=" is the separator here, the later ones belong to the band's items.
            // A band line without any still adds a default band, so the bands after it keep their
            // positions.
            if (eq != std::string_view::npos)
                bands[static_cast<size_t>(add())]->setdef(l.substr(eq + 1));
            else
                add();
            continue;
        }
        const std::size_t eq = l.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key(trimmed(l.substr(0, eq)));
        std::string value(trimmed(l.substr(eq + 1)));
        if (key == "range type")
            fType = value;
        else if (key == "name")
            name = value;
        else if (key == "top value")
            topvalue = Tos::StrToDoubleUK(value);
        else if (key == "as strings")
            asStrings = value == "yes";
        else if (key == "default style") {
            if (value.starts_with('"')) {
                value.erase(0, 1);
                // A value of one lone quote is empty after the erase, and pop_back on an empty
                // string is undefined.
                if (!value.empty())
                    value.pop_back();
            }
            defaultstyle = value;
        } else if (key == "default colour")
            readColour(value, defaultcolour, defaultintensity);
        else if (key == "with contours")
            withcontours = Tos::StrAsBool(value);
        else if (key == "with sea contour")
            withseacontour = Tos::StrAsBool(value);
        else if (key == "with edges")
            withedges = Tos::StrAsBool(value);
        else if (key == "hidden")
            hidden = Tos::StrAsBool(value);
        else if (key == "contour colour")
            contourColour = value;
        else if (key == "contour spacing")
            contourspacing = Tos::StrToDoubleUK(value);
        else if (key == "single contour")
            singlecontour = Tos::StrToDoubleUK(value);
        else if (key == "altitude intensity")
            altPercent = Tos::StrToInt(value);
        else if (key == "slope intensity")
            slopePercent = static_cast<uint32_t>(Tos::StrToInt(value));
        else if (key == "slope min")
            slopemin = static_cast<uint32_t>(Tos::StrToInt(value));
        else if (key == "slope max")
            slopemax = static_cast<uint32_t>(Tos::StrToInt(value));
        else if (key == "direction of slope intensity")
            bearPercent = static_cast<uint32_t>(Tos::StrToInt(value));
        else if (key == "units")
            units = unitCode(value);
        else if (key == "all others")
            allOtherStr = value;
        else if (key.starts_with("legend") && key.size() > 7) {
            // Seven characters are "legend" and the blank after it, so "legend width" leaves
            // "width". The size test above ensures that something remains.
            const std::string k = key.substr(7);
            if (k == "title")
                legTitle = value;
            else if (k == "user units")
                legUserUnits = value;
            else if (k == "title font")
                legTitleFont = value;
            else if (k == "title font colour")
                legTitleFontColour = value;
            else if (k == "font")
                legFont = value;
            else if (k == "font colour")
                legFontColour = value;
            else if (k == "back colour")
                Legbackcolour = value;
            else if (k == "width")
                readLength(value, legWidth);
            else if (k == "height")
                readLength(value, legHeight);
            else if (k == "margin")
                readLength(value, legMargin);
            else if (k == "column width")
                readLength(value, legColWidth);
            else if (k == "title font size")
                readLength(value, legTitleFontSize);
            else if (k == "font size")
                readLength(value, legFontSize);
            else if (k == "title bold")
                legTitleBold = Tos::StrAsBool(value);
            else if (k == "title italic")
                legTitleItalic = Tos::StrAsBool(value);
            else if (k == "title underline")
                legTitleUnderline = Tos::StrAsBool(value);
            else if (k == "bold")
                legBold = Tos::StrAsBool(value);
            else if (k == "italic")
                legItalic = Tos::StrAsBool(value);
            else if (k == "underline")
                legUnderline = Tos::StrAsBool(value);
            else if (k == "style")
                LegTerrain = value == "terrain";
            else if (k == "units")
                LegUnits = unitCode(value);
        }
    }
    // This waits until all lines are read, because the type may come late in the text. A colour
    // range then grades from black at 0 to white at topvalue, since its single band of mode 2 uses
    // its own end colour.
    if (bands.empty()) {
        Tbandrec& b = *bands[static_cast<size_t>(add())];
        if (fType == "colour")
            b.maxColour = kWhite;
    }
}

// Going through setdef gives the clearing, the type and the one default band in a single step.
void TcolourRange::setType(std::string_view type) {
    setdef("range type=" + std::string(type));
}

// ---- presets

namespace {

struct TpresetBand {
    double min;
    TColor colour;
};

// The terrain presets: flat bands of the colours from the starts, graded to the next start,
// and the second (the shallows) graded from its colour to a pale one.
void terrainBands(TcolourRange& r, double top, std::initializer_list<TpresetBand> rows) {
    r.clear();
    r.topvalue = top;
    for (const TpresetBand& row : rows) {
        Tbandrec& b = *r.getItem(r.add());
        b.min = row.min;
        b.minColour = row.colour;
        b.maxColour = row.colour;
    }
    // The rows must number at least two, or getItem(1) is null. Mode 1 makes this band end in its
    // own pale colour and not in the next band's start. With both presets getColour(0) therefore
    // gives the pale colour, and the land colour begins just above 0.
    r.getItem(1)->maxColour = 0xFFF5F0;
    r.getItem(1)->mode = 1;
}

} // namespace

// A maxz of 900 gives the starts -900, -300, 0, 300, 600 and 900. maxz has to be positive, or the
// starts do not ascend.
void TcolourRange::TerrainColours(double maxz) {
    terrainBands(*this, maxz,
                 {{-maxz, 0x400000},
                  {-maxz / 3, 0xFF8080},
                  {0, 0x008000},
                  {maxz / 3, 0x90BCD0},
                  {maxz * 2 / 3, 0x409CC0},
                  {maxz, 0xFFD0D8}});
}

// The starts are fixed. getColour shows the last colour from 1000 upwards, while the top of 1500
// matters to getSize and getStyle.
void TcolourRange::UKterraincolours() {
    terrainBands(*this, 1500,
                 {{-100, 0x400000},
                  {-10, 0xFF8080},
                  {0, 0x46EBB4},
                  {150, 0x32D264},
                  {300, 0x90BCD0},
                  {450, 0x409CC0},
                  {1000, 0xFFD0D8}});
}

void TcolourRange::DataSurface(double maxz, double minz) {
    clear();
    // Equal limits would give a band of no width, so a wide span around 0 replaces them. Limits in
    // the wrong order are not swapped.
    if (maxz == minz) {
        maxz = 8000;
        minz = -8000;
    }
    // As set, band 0 grades towards band 1's start colour, black like its own, so the surface is
    // black; its end colour shows only under "use max" grading.
    Tbandrec& b0 = *bands[static_cast<size_t>(add())];
    b0.min = minz;
    b0.minColour = 0;
    b0.maxColour = 16000000;
    Tbandrec& b1 = *bands[static_cast<size_t>(add())];
    b1.min = maxz;
}

} // namespace qv::r_style
