#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TQVini;

// A colour with intensity: red in the low byte, then green and blue, and in the high byte the
// intensity P in percent (100 the full colour, 0 white). "none" is 0.
using Trgbp = uint32_t;

// Colour texts and the user's colour library.
//
// A colour text is "none", an integer (decimal, or hexadecimal after "$", "x" or "0x") that is the
// colour value itself, one of the 23 colour names (compared exactly, letter case included), or red,
// green and blue joined by "," with an optional fourth field, the intensity. Any of them but
// "none" may end in ":" and an integer intensity ("red:50"); without one the intensity is 100.
// A colour at an intensity below 100 lies between white and the colour.
//
// The named colours have the codes 2001 to 2023; code 2004 ("light gray") is also the answer for
// every name and code the table does not hold.
namespace r_colour {

// ---- fades of the services object
// These are the services object's colour fades. They live here, beside the colour texts that
// fade colours too, so that every subsystem from the foundation up can call them.

// min(255, round(from + (to - from) x percent / 100)), halves to even. The percent is not clamped:
// a percent beyond 0..100 overshoots, and the result is then kept within 0..255.
[[nodiscard]] uint8_t fadeByte(uint8_t from, uint8_t to, double percent);
// Each of red, green and blue from `from` towards `to` by percent, clamped into 0..100; a negative
// (no) target colour gives -1.
[[nodiscard]] TColor FadeColour(TColor from, TColor to, double percent);
// The same into three bytes (a negative target is not tested).
void FadeColour(TColor from, TColor to, double percent, uint8_t& r, uint8_t& g, uint8_t& b);
// The level colours of the interface: FadeColour(os->baseColourHigh, os->basecolour, x x 3).
[[nodiscard]] TColor levelcolour(double x);

// ---- colour names and texts
[[nodiscard]] int32_t colourCodeFromName(std::string_view name);
[[nodiscard]] std::string colourNameFromCode(int32_t code);
[[nodiscard]] TColor colourFromCode(int32_t code);
// The colour of a text, faded towards white by 100 minus the intensity when that is below 100.
// `colour` and `intensity` receive the colour before fading and the intensity; "none" gives -1
// and leaves them as they were.
TColor colourFromName(std::string_view text, TColor& colour, int32_t& intensity);
[[nodiscard]] TColor colourFromName(std::string_view text);
// The colour of a text with its intensity in the high byte; the ":" suffix is the only intensity
// read here (no fourth field). "none" gives 0.
[[nodiscard]] Trgbp RGBPfromName(std::string_view text);
// The low three bytes, each channel c taken to 255 - P / 100 x (255 - c) (rounded, halves to
// even) when the intensity P is below 100.
[[nodiscard]] TColor colourFromRGBP(Trgbp value);
// The name of the last code (in code order) with that colour, else the value in decimal.
[[nodiscard]] std::string colourNameFromRGB(TColor colour);
// colourNameFromRGB, then ":" and the intensity when that is below 100.
[[nodiscard]] std::string colourNameFromRGBP(TColor colour, int32_t intensity);

// Frees the colour library (which saves "colours.ini" when it changed); the program's shutdown
// calls it.
void finalization();

// The colour and tint of a colour text as the older style model reads it: "none" gives -1 and 100;
// otherwise the tint is the integer after the first ":" (100 without one) and the colour the text
// before it read by readColourText without a fourth field, not faded.
void colourAndTint(std::string_view text, TColor& colour, int32_t& tint);

// The one step shared with the typed-array object: the colour of a text before ":" (an integer,
// a name, or red, green and blue), with the fourth field's intensity when there is one and
// `fourthField` is set. `intensity` is left alone otherwise.
[[nodiscard]] TColor readColourText(std::string_view text, bool fourthField, int32_t& intensity);

} // namespace r_colour

// A quick colour of the quick-colour strip: its colour (faded by its intensity) and fill type.
class TquickRec : public plat::TObject {
public:
    QV_CLASS_NAMES(TquickRec, "r_colour")
    TColor colour = 0;
    int32_t fillType = 0;
};

// The user's colour library, "colours.ini" of the configuration folder (global `colourLibrary`).
//
// Section [colours] holds named user colours, one line each: name "=" colour text (a table name
// or the decimal colour value, with ":" and the intensity when that is below 100). An index counts
// the lines of [colours] from 0. Section [quick colours] holds the numbered quick colours: index
// "=" colour text ";" fill type ";" name.
//
// Changes are saved when the library is freed (the settings file saves itself when changed).
class TcolourLibrary : public plat::TObject {
public:
    QV_CLASS_NAMES(TcolourLibrary, "r_colour")

    // Opens "colours.ini" of the configuration folder of the services object, which must exist.
    TcolourLibrary();
    ~TcolourLibrary() override;
    TcolourLibrary(const TcolourLibrary&) = delete;
    TcolourLibrary& operator=(const TcolourLibrary&) = delete;

    std::unique_ptr<TQVini> ini;
    // Quick colour names, each item's object its TquickRec (owned by the library).
    plat::TStringList quick;

    // ---- user colours
    [[nodiscard]] int32_t getcount() const;
    // The lines of [colours], the section made (empty) when missing.
    plat::TStringList& getList();
    // Appends name "=" colourNameFromRGBP(colour, intensity); the line's id is the colour faded
    // from white by the intensity when that is below 100, else the colour. Answers the index.
    int32_t add(const std::string& name, TColor colour, int32_t intensity);
    // The design's `delete` (a C++ keyword). An index outside the list changes nothing.
    void Delete(int32_t index);
    // RGBPfromName of the line's value; 0 ("none") outside the list.
    [[nodiscard]] Trgbp getcolour(int32_t index) const;
    [[nodiscard]] TColor colourI(int32_t index) const;
    // The line becomes its name "=" colourNameFromRGBP of the low three bytes and the high byte.
    void setcolour(int32_t index, Trgbp value);
    // Empty outside the list.
    [[nodiscard]] std::string getname(int32_t index) const;
    void setname(int32_t index, const std::string& name);

    // ---- quick colours
    // Quick colour n: the colour part (a colour text before ":", read by colourFromName, and the
    // intensity after it, 100 without one), the fill type and the name. A missing key (or an
    // empty value) gives a default: with a = n mod 10 and b = n div 10, red faded towards blue by
    // a / 9 x 100 percent, towards green by b / 5 x 100 and towards white by a / 9 x b / 5 x 100
    // (each at most 100), intensity 100, fill type 1, the name "colour n" through the word lookup.
    // Always true; `colour` is not faded by the intensity.
    bool getQuickColour(int32_t index, TColor& colour, std::string& name, int32_t& fillType,
                        int32_t& intensity);
    // The same with the colour faded from white by the intensity.
    bool getQuickColour(int32_t index, TColor& colour, std::string& name, int32_t& fillType);
    // Rebuilds `quick` from [quick colours] in order: lines without a name, and names already in
    // the list (ignoring letter case), are skipped.
    void refreshQuickList();
    // The name of the first quick colour with that colour and fill type; empty when none.
    [[nodiscard]] std::string quickColourName(TColor colour, int32_t fillType) const;
    // Writes "[quick colours]" and the section's lines (8-bit text, CR LF line ends) when the
    // section has lines; false (and no file) when it has none or the file cannot be written.
    bool exportQuickColours(const std::string& fileName) const;
    // Replaces [quick colours] by the lines of that section of the file and rebuilds `quick`;
    // false (and nothing changed) for a missing file or a file without quick colours.
    bool importQuickColours(const std::string& fileName);

private:
    [[nodiscard]] plat::TStringList* colours() const;
    [[nodiscard]] bool exists(int32_t index) const;
    void clearQuick();
    std::vector<std::unique_ptr<TquickRec>> quickRecs_;
};

// The one colour library; nullptr until a subsystem that needs it makes it. Freed by
// r_colour::finalization.
extern TcolourLibrary* colourLibrary;

} // namespace qv
