#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tgob;
class TgobArray;
class Ttrans;
class TFancyStyleData;
class TmicroArray;
class TmicroLibrary;
class TmicroLibraryItem;
class TlineDraw;
class TpolyClip;
class TmicroSymbols;

// The style object: it reads and writes the style lists kept in map objects and style set
// entries, and owns the drawing records and the style set.
//
// Style list rules: only pairs whose value differs from the code's default are kept; lookups take
// the first pair of a code; new pairs are appended. An object's list begins with (1, entry id)
// while it is a copy of a style set entry and (2, entry id) once it has been changed.
// Pseudo-codes reach values kept in the object itself: -3 text rotation x 100, -4 and -5 the
// horizontal and vertical justification, -6 caption, -7 notes, -8 category, -11 the style number
// modulo 10000.
class TmicroStyle : public plat::TObject {
public:
    QV_CLASS_NAMES(TmicroStyle, "r_microStyle")

    // The drawing records, the line drawer with its fill rasteriser, the caption list, the
    // transform stack, the selection colour, the style set read from `fileName` and the symbol
    // set read from "symbols.ini" in the resources folder. The text drawer is not part of the
    // style object yet.
    explicit TmicroStyle(const std::string& fileName = {});
    // Writes the style set back to a ".styles" file when it was read without error and has
    // changed (unless readOnly), then frees it.
    ~TmicroStyle() override;
    TmicroStyle(const TmicroStyle&) = delete;
    TmicroStyle& operator=(const TmicroStyle&) = delete;

    std::string fname;
    std::unique_ptr<TFancyStyleData> fsd;
    // The styled line drawer and the fill rasteriser it owns; both point back to this style.
    std::unique_ptr<TlineDraw> lineDraw;
    TpolyClip* pc = nullptr;
    std::unique_ptr<TmicroLibrary> microLibrary;
    // The symbol set; callers set its StyleSetSymbols before drawing.
    std::unique_ptr<TmicroSymbols> fsymbols;
    plat::TStringList capList;
    std::unique_ptr<Ttrans> trans;
    TColor selcolour = 0;
    int32_t forcedColour = -1;
    TColor ghostColour = 0xDCDCDC;
    bool wantBorders = true;
    bool showBoundaries = true;
    bool readOnly = false;

    void clear();
    [[nodiscard]] int32_t defaultValue(int32_t code) const;
    [[nodiscard]] int32_t getvalue(const Tgob& gob, int32_t code) const;
    void setvalue(Tgob& gob, int32_t code, int32_t value);
    void setValues(TgobArray& objects, int32_t code, int32_t value);
    [[nodiscard]] bool isVarious(TgobArray& objects, int32_t code) const;
    [[nodiscard]] bool isVarious(const TmicroArray& styles, int32_t code) const;
    [[nodiscard]] bool isEqual(const TmicroLibraryItem& entry, const Tgob& gob) const;
    void restoreDefaults(const TmicroLibraryItem& entry, Tgob& gob) const;
    [[nodiscard]] std::string getCaption(const Tgob& gob) const;
};

namespace r_microStyle {
extern int32_t defaultArrowStyle;
extern double defaultArrowWidth;
// Above 0 while legends and previews draw: ground sizes are converted at this scale.
extern double scaleForLegend;
// A style object shared by other subsystems; none at start.
extern TmicroStyle* sysMs;
} // namespace r_microStyle

} // namespace qv
