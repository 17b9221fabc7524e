/*
 * Turns colour texts into colour values and back, fades colours one channel at a time, and keeps
 * the user's colours in a settings file. A text first loses its ":" intensity, then readColourText
 * resolves the rest; colourFromName fades the result towards white, while RGBPfromName packs the
 * intensity into the high byte instead. The library stores texts rather than values, so its
 * getters and setters go through these same functions. The services object must exist before the
 * library is made or levelcolour is called.
 */
#include "foundation/r_colour.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/CodePage.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace qv {

TcolourLibrary* colourLibrary = nullptr;

namespace {

// Splits "text:intensity" at the first ":"; the intensity is 100 without one.
std::string_view splitIntensity(std::string_view text, int32_t& intensity) {
    // The answer is a view into the caller's text, which must therefore outlive it. "red:50" gives
    // "red" and 50.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        intensity = 100;
        return text;
    }
    intensity = Tos::StrToInt(text.substr(colon + 1));
    return text.substr(0, colon);
}

} // namespace

namespace r_colour {

namespace {

struct TnamedColour {
    const char* name;
    TColor colour;
};

// Red sits in the low byte, so the "orange" entry (255, 220, 200) becomes 0xC8DCFF.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// A code is this number plus the position in the table, so inserting or reordering entries changes
// what existing codes mean and moves "light gray" away from 2004.
constexpr int32_t firstCode = 2001;
constexpr int32_t lightGray = 2004;
constexpr TColor white = 0xFFFFFF;

// Codes 2001 to 2023 in order.
constexpr std::array<TnamedColour, 23> named{{
    {"blue", rgb(0, 0, 255)},
    {"mid gray", rgb(128, 128, 128)},
    {"gray", rgb(192, 192, 192)},
    {"light gray", rgb(220, 220, 220)},
    {"dark gray", rgb(64, 64, 64)},
    {"dark blue", rgb(0, 0, 128)},
    {"cyan", rgb(0, 255, 255)},
    {"light cyan", rgb(220, 255, 255)},
    {"dark green", rgb(0, 128, 0)},
    {"green", rgb(0, 255, 0)},
    {"light green", rgb(220, 255, 220)},
    {"yellow", rgb(255, 255, 0)},
    {"light yellow", rgb(255, 255, 220)},
    {"blue gray", rgb(172, 200, 234)},
    {"pale blue", rgb(220, 255, 255)},
    {"light blue", rgb(220, 240, 255)},
    {"dark yellow", rgb(128, 128, 0)},
    {"orange", rgb(255, 220, 200)},
    {"white", rgb(255, 255, 255)},
    {"black", rgb(0, 0, 0)},
    {"red", rgb(255, 0, 0)},
    {"dark red", rgb(128, 0, 0)},
    {"purple", rgb(254, 3, 253)},
}};

// Codes outside the table fall back to light gray: 2024 gives position 23, one past the end, and
// so answers entry 3.
const TnamedColour& entry(int32_t code) {
    const int32_t i = code - firstCode;
    if (i < 0 || i >= static_cast<int32_t>(named.size()))
        return named[lightGray - firstCode];
    return named[static_cast<std::size_t>(i)];
}

uint8_t clampByte(double v) {
    if (!(v > 0.0)) // NaN included
        return 0;
    if (v >= 255.0)
        return 255;
    // The cast cuts off a fraction, which is why both callers round before they come here.
    return static_cast<uint8_t>(v);
}

// The mask drops the sign bits a negative colour shifts in, so -1 reads as 255 in every channel.
int channel(TColor c, int shift) {
    return (c >> shift) & 0xFF;
}

} // namespace

// From 0 to 255 at 50 percent is 127.5, which rounds to the even 128. NaN has to be caught before
// clampByte, which would turn it into 0 instead of keeping the starting value.
uint8_t fadeByte(uint8_t from, uint8_t to, double percent) {
    const double v = std::nearbyint(from + (to - from) * percent / 100.0);
    if (std::isnan(v))
        return from;
    return clampByte(v);
}

TColor FadeColour(TColor from, TColor to, double percent) {
    // Tested before the channels are taken apart, because -1 would otherwise pass for white. The
    // starting colour has no such test.
    if (to < 0)
        return -1;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    FadeColour(from, to, percent, r, g, b);
    return r | (g << 8) | (b << 16);
}

void FadeColour(TColor from, TColor to, double percent, uint8_t& r, uint8_t& g, uint8_t& b) {
    // The comparison is negated so that NaN fails it too and leaves the starting colour unchanged.
    if (!(percent >= 0.0)) // NaN counts as 0
        percent = 0.0;
    if (percent > 100.0)
        percent = 100.0;
    r = fadeByte(static_cast<uint8_t>(channel(from, 0)), static_cast<uint8_t>(channel(to, 0)),
                 percent);
    g = fadeByte(static_cast<uint8_t>(channel(from, 8)), static_cast<uint8_t>(channel(to, 8)),
                 percent);
    b = fadeByte(static_cast<uint8_t>(channel(from, 16)), static_cast<uint8_t>(channel(to, 16)),
                 percent);
}

// Unlike colourFromName this keeps colour and tint apart: "red:50" gives pure red and 50. The
// dummy intensity stays untouched, since the fourth field is switched off.
void colourAndTint(std::string_view text, TColor& colour, int32_t& tint) {
    tint = 100;
    if (text == "none") {
        colour = -1;
        return;
    }
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        tint = Tos::StrToInt(text.substr(colon + 1));
        text = text.substr(0, colon);
    }
    int32_t unused = 100;
    colour = readColourText(text, false, unused);
}

TColor levelcolour(double x) {
    if (!os)
        throw std::logic_error("levelcolour: the services object does not exist");
    // FadeColour clamps the percentage, so from an x of about 33.4 upwards the answer stays at
    // basecolour.
    return FadeColour(os->baseColourHigh, os->basecolour, x * 3);
}

// The comparison is exact, so "Red" is not found and gives light gray.
int32_t colourCodeFromName(std::string_view name) {
    for (std::size_t i = 0; i < named.size(); ++i)
        if (name == named[i].name)
            return firstCode + static_cast<int32_t>(i);
    return lightGray;
}

std::string colourNameFromCode(int32_t code) {
    return entry(code).name;
}

TColor colourFromCode(int32_t code) {
    return entry(code).colour;
}

TColor readColourText(std::string_view text, bool fourthField, int32_t& intensity) {
    int32_t value = 0;
    // Integers are tried first, so "2001" is the colour value 2001 and not the code for blue. Only
    // a text that is no integer and has no comma is looked up as a name.
    if (Tos::StrToInt(text, value))
        return value;
    if (text.find(',') == std::string_view::npos)
        return colourFromCode(colourCodeFromName(text));
    // A field that is not an integer reads 0.
    std::string rest(text);
    // Each getnext call takes one field off the front of rest, so these three statements must keep
    // their order. The mask wraps large numbers rather than limiting them: 300 becomes 44.
    const int r = Tos::StrToInt(Tos::getnext(rest)) & 0xFF;
    const int g = Tos::StrToInt(Tos::getnext(rest)) & 0xFF;
    const int b = Tos::StrToInt(Tos::getnext(rest)) & 0xFF;
    // What is left after three fields is the fourth. If it is empty or no integer, the caller's
    // intensity stands.
    if (fourthField && !rest.empty() && Tos::StrToInt(rest, value))
        intensity = value;
    return rgb(r, g, b);
}

// The suffix is read first and a fourth field then overrides it: "255,0,0,40:70" ends with
// intensity 40 and is faded 60 percent towards white, giving 255, 153, 153. An intensity below 0
// gives plain white because FadeColour limits the percentage; one above 100 leaves the colour as
// it is.
TColor colourFromName(std::string_view text, TColor& colour, int32_t& intensity) {
    if (text == "none")
        return -1;
    int32_t p = 100;
    const std::string_view body = splitIntensity(text, p);
    const TColor c = readColourText(body, true, p);
    colour = c;
    intensity = p;
    return p < 100 ? FadeColour(c, white, 100 - p) : c;
}

TColor colourFromName(std::string_view text) {
    TColor c = 0;
    int32_t p = 0;
    return colourFromName(text, c, p);
}

Trgbp RGBPfromName(std::string_view text) {
    if (text == "none")
        return 0;
    int32_t p = 100;
    const std::string_view body = splitIntensity(text, p);
    const TColor c = readColourText(body, false, p);
    // The high byte holds a percentage: a value outside 0..100 (a hand-edited colour file) would
    // wrap round to an unrelated intensity.
    p = std::clamp(p, 0, 100);
    // The mask keeps the sign bits of a negative colour out of the intensity byte. "red:50" packs
    // to 0x320000FF.
    return (static_cast<uint32_t>(c) & 0xFFFFFFu) | (static_cast<uint32_t>(p) << 24);
}

// Full intensity returns the colour untouched. For a channel of 0 at 50 percent the sum is (25500
// - 50 x 255) / 100 = 127.5, rounded to 128. The value 0, which stands for "none", has intensity 0
// and therefore comes out white.
TColor colourFromRGBP(Trgbp value) {
    const int p = static_cast<int>(value >> 24);
    const TColor c = static_cast<TColor>(value & 0xFFFFFFu);
    if (p >= 100)
        return c;
    TColor out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // An integer numerator keeps the halves exact for the rounding.
        const double v = std::nearbyint((25500 - p * (255 - channel(c, shift))) / 100.0);
        out |= clampByte(v) << shift;
    }
    return out;
}

std::string colourNameFromRGB(TColor colour) {
    // Searching backwards decides between equal colours: "light cyan" and "pale blue" share one
    // value, and "pale blue" is answered. A value without a name becomes a decimal number, which
    // readColourText reads back as the same colour.
    for (std::size_t i = named.size(); i-- > 0;)
        if (named[i].colour == colour)
            return named[i].name;
    return std::to_string(colour);
}

std::string colourNameFromRGBP(TColor colour, int32_t intensity) {
    std::string s = colourNameFromRGB(colour);
    if (intensity < 100)
        s += ":" + std::to_string(intensity);
    return s;
}

void finalization() {
    // The global is cleared before the delete, so code running during the destruction finds no
    // library, and a second call does nothing.
    TcolourLibrary* dying = colourLibrary;
    colourLibrary = nullptr;
    delete dying;
}

} // namespace r_colour

// ---- the colour library

namespace {
constexpr const char* coloursSection = "colours";
constexpr const char* quickSection = "quick colours";
} // namespace

TcolourLibrary::TcolourLibrary() {
    if (!os)
        throw std::logic_error("TcolourLibrary: the services object does not exist");
    ini = std::make_unique<TQVini>(os->fconfig + "colours.ini");
}

TcolourLibrary::~TcolourLibrary() {
    // The list goes before the records its items point to; releasing the settings object then
    // saves the file if it changed.
    clearQuick();
    ini.reset();
}

// Null when the file has no such section, so callers either test the result or ask exists first.
plat::TStringList* TcolourLibrary::colours() const {
    return ini->getSection(coloursSection);
}

// True also guarantees that colours() is not null, which the methods below rely on when they
// dereference it.
bool TcolourLibrary::exists(int32_t index) const {
    const plat::TStringList* list = colours();
    return list && index >= 0 && index < list->count();
}

int32_t TcolourLibrary::getcount() const {
    const plat::TStringList* list = colours();
    return list ? list->count() : 0;
}

plat::TStringList& TcolourLibrary::getList() {
    return *ini->getOrCreateSection(coloursSection);
}

// The line keeps the plain colour and its intensity as text, while the id holds the mixed colour:
// red at 50 gets the id of 255, 128, 128.
int32_t TcolourLibrary::add(const std::string& name, TColor colour, int32_t intensity) {
    const TColor id = intensity < 100 ? r_colour::FadeColour(0xFFFFFF, colour, intensity) : colour;
    return Tos::addListID(getList(), name + "=" + r_colour::colourNameFromRGBP(colour, intensity),
                          id);
}

void TcolourLibrary::Delete(int32_t index) {
    if (exists(index))
        colours()->remove(index);
}

Trgbp TcolourLibrary::getcolour(int32_t index) const {
    if (!exists(index))
        return 0;
    // The value is trimmed because the text functions compare names exactly, and a blank after "="
    // would turn "red" into light gray.
    return r_colour::RGBPfromName(Tos::Trim(colours()->valueFromIndex(index)));
}

TColor TcolourLibrary::colourI(int32_t index) const {
    return r_colour::colourFromRGBP(getcolour(index));
}

// Splits the packed value again, so 0x320000FF is written as "red:50". A high byte of 100 or more
// writes no suffix, which reads back as 100.
void TcolourLibrary::setcolour(int32_t index, Trgbp value) {
    if (!exists(index))
        return;
    plat::TStringList& list = *colours();
    const TColor c = static_cast<TColor>(value & 0xFFFFFFu);
    const auto p = static_cast<int32_t>(value >> 24);
    list.setString(index, list.names(index) + "=" + r_colour::colourNameFromRGBP(c, p));
}

std::string TcolourLibrary::getname(int32_t index) const {
    if (!exists(index))
        return {};
    return Tos::Trim(colours()->names(index));
}

void TcolourLibrary::setname(int32_t index, const std::string& name) {
    if (!exists(index))
        return;
    plat::TStringList& list = *colours();
    list.setString(index, name + "=" + list.valueFromIndex(index));
}

bool TcolourLibrary::getQuickColour(int32_t index, TColor& colour, std::string& name,
                                    int32_t& fillType, int32_t& intensity) {
    std::string value = Tos::Trim(ini->readString(quickSection, std::to_string(index), ""));
    if (!value.empty()) {
        // Each GetnextEx takes a field off the front, so what remains at the end is the name. The
        // local string must stay, since text is a view into it.
        const std::string part = Tos::GetnextEx(value, ';');
        // Cutting the suffix off first keeps the colour unfaded. A fourth field is still seen by
        // colourFromName, so that intensity does fade the colour while the reported one stays 100.
        const std::string_view text = splitIntensity(part, intensity);
        colour = r_colour::colourFromName(text);
        fillType = Tos::StrToInt(Tos::GetnextEx(value, ';'));
        name = value;
        return true;
    }
    // The last digit runs from red to blue, the tens towards green, and both together towards
    // white: 0 is red, 9 blue, 50 green and 59 white. The first percentage needs no limit for
    // indexes from 0 up, as a is at most 9.
    const int32_t a = index % 10;
    const int32_t b = index / 10;
    TColor c = r_colour::FadeColour(0x0000FF, 0xFF0000, a * 100.0 / 9);
    c = r_colour::FadeColour(c, 0x00FF00, std::min(100.0, b * 100.0 / 5));
    c = r_colour::FadeColour(c, 0xFFFFFF, std::min(100.0, a * b * 100.0 / 45));
    colour = c;
    intensity = 100;
    fillType = 1;
    name = os->wd("styles", "colour") + " " + std::to_string(index);
    return true;
}

bool TcolourLibrary::getQuickColour(int32_t index, TColor& colour, std::string& name,
                                    int32_t& fillType) {
    int32_t intensity = 100;
    getQuickColour(index, colour, name, fillType, intensity);
    if (intensity < 100)
        colour = r_colour::FadeColour(0xFFFFFF, colour, intensity);
    return true;
}

void TcolourLibrary::clearQuick() {
    // The list holds bare pointers to the records, so it is emptied first.
    quick.clear();
    quickRecs_.clear();
}

void TcolourLibrary::refreshQuickList() {
    clearQuick();
    const plat::TStringList* lines = ini->getSection(quickSection);
    if (!lines)
        return;
    for (int i = 0; i < lines->count(); ++i) {
        std::string value = lines->valueFromIndex(i);
        // The whole colour text is read here, suffix included, so the record holds the faded
        // colour, unlike the five-argument getQuickColour.
        const TColor colour = r_colour::colourFromName(Tos::GetnextEx(value, ';'));
        const int32_t fillType = Tos::StrToInt(Tos::GetnextEx(value, ';'));
        if (value.empty())
            continue;
        // The first line with a name wins; later ones are dropped even if their colour differs.
        bool known = false;
        for (int k = 0; k < quick.count() && !known; ++k)
            known = Tos::StrEqual(quick[k], value);
        if (known)
            continue;
        auto rec = std::make_unique<TquickRec>();
        rec->colour = colour;
        rec->fillType = fillType;
        // The list gets only a bare pointer; moving the owner into the vector leaves the record at
        // the same address.
        quick.addObject(value, rec.get());
        quickRecs_.push_back(std::move(rec));
    }
}

// Compares with the faded colours of the records, so an entry made from "red:50" is not found
// under plain red. It sees only what the last refreshQuickList collected.
std::string TcolourLibrary::quickColourName(TColor colour, int32_t fillType) const {
    for (int i = 0; i < quick.count(); ++i) {
        const auto* rec = dynamic_cast<const TquickRec*>(quick.objects(i));
        if (rec && rec->colour == colour && rec->fillType == fillType)
            return quick[i];
    }
    return {};
}

bool TcolourLibrary::exportQuickColours(const std::string& fileName) const {
    const plat::TStringList* lines = ini->getSection(quickSection);
    if (!lines || lines->count() == 0)
        return false;
    // The heading must match quickSection, the name under which importQuickColours looks for the
    // lines.
    std::string text = "[quick colours]\r\n";
    for (int i = 0; i < lines->count(); ++i)
        text += (*lines)[i] + "\r\n";
    return plat::writeFileAtomic(fileName, plat::encode8bit(text));
}

bool TcolourLibrary::importQuickColours(const std::string& fileName) {
    if (!plat::isRegularFile(fileName))
        return false;
    TQVini source(fileName, true);
    const plat::TStringList* lines = source.getSection(quickSection);
    if (!lines || lines->count() == 0)
        return false;
    // Reached only once the file has proved to hold lines, so a failed import leaves the user's
    // own section alone. The records still describe the old lines until the refresh.
    ini->WriteSection(quickSection, lines);
    refreshQuickList();
    return true;
}

} // namespace qv
