#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

// Symbols: small drawings of elements laid out on a design square of 200 units (-100 to +100 on
// both axes, origin at the map location, y growing upwards), stored and exchanged as one line of
// definition text:
//
//   code "=" name [";insert," x "," y] {";" element}
//
// Numbers are written with two decimals and a point; a colour pair is the line colour, ":" and
// the fill colour (one integer gives both). Element texts by kind:
//
//   symbol,code,cx,cy,radius,pair,linewidth
//   line,linewidth,colour,n,x,y,...                     (n >= 2)
//   polygon,pair,n,x,y,...[,yes],linewidth               (n >= 3)
//   text,cx,cy,height,pair,"text","font"[,bold,italic]
//   circle,cx,cy,radius,pair[,yes],linewidth
//   rectangle,pair,x1,y1,x2,y2[,yes],linewidth
//   ellipse,cx,cy,width,height,pair[,yes],linewidth
//   bitmap,cx,cy,radius,<BMP file bytes in hexadecimal>
//   metafile,cx,cy,radius,<enhanced metafile bytes in hexadecimal>
//
// "yes" marks a shape drawn as an outline only. A polygon whose first vertex has x = -999 holds
// several rings, each led by a header vertex (-999, number of vertices of the ring).

// Element type codes.
namespace symbolKind {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t symbol = 1;
inline constexpr uint32_t line = 2;
inline constexpr uint32_t polygon = 6;
inline constexpr uint32_t text = 20;
inline constexpr uint32_t circle = 24;
inline constexpr uint32_t rectangle = 25;
inline constexpr uint32_t ellipse = 27;
inline constexpr uint32_t bitmap = 70;
inline constexpr uint32_t metafile = 71;
} // namespace symbolKind

// The first code of custom symbols; codes below it name symbols of the program's symbol set.
inline constexpr int32_t firstCustomSymbolCode = 1000000;

// A fresh custom symbol code, uniform in 1000000 to 2000999999, from a generator of the symbols'
// own, seeded once from the system's entropy: nothing else draws from it or reseeds it, so
// drawing code that replays its own pseudo-random sequences never makes two symbols share a code.
[[nodiscard]] int32_t freshSymbolCode();

// One element of a symbol.
class TelementRec : public plat::TObject {
public:
    QV_CLASS_NAMES(TelementRec, "r_symbols")

    TelementRec();
    ~TelementRec() override;
    TelementRec(const TelementRec&) = delete;
    TelementRec& operator=(const TelementRec&) = delete;

    uint32_t obType = symbolKind::none;
    bool transparent = false;
    bool bold = false;
    bool italic = false;
    bool selected = false;
    uint32_t symbol = 0; // code of a nested symbol
    TColor colour = -1;
    int32_t anchorx = -100;
    int32_t anchory = -100;
    TColor fillColour = -1;
    double cx = 0;
    double cy = 0;
    double radius = 0;
    double linewidth = 2.5; // a text element's font height
    double width = 0;
    double height = 0;
    std::string textstr;
    std::string fontname;
    Txyvalues xy;
    std::unique_ptr<plat::gfx::Bitmap> bm;
    // The enhanced metafile's bytes, kept as read (empty: none).
    std::vector<uint8_t> emf;
    // The hexadecimal text of a metafile as a style file gave it, written back unchanged.
    std::string emfDef;

    // Copies every field except `selected`; the picture and metafile become copies of their own.
    void assign(const TelementRec& source);
    // Sets one field from a style file's key and text value; unknown keys are ignored.
    void setProperty(std::string_view key, const std::string& value);
    // The element's definition text; empty for an element that writes nothing. Fills in the
    // corners of a rectangle given by centre and size.
    [[nodiscard]] std::string getdef();
};

// One symbol: its elements in drawing order, insertion point, name and code.
class TsymbolElements : public plat::TObject {
public:
    QV_CLASS_NAMES(TsymbolElements, "r_symbols")

    // An empty symbol under a fresh custom code.
    TsymbolElements();
    ~TsymbolElements() override;
    TsymbolElements(const TsymbolElements&) = delete;
    TsymbolElements& operator=(const TsymbolElements&) = delete;

    std::vector<std::unique_ptr<TelementRec>> a;
    double insertx = 0;
    double inserty = 0;
    std::string name;
    int32_t code = 0;

    // Frees every element; the name becomes empty, the code 0, the insertion point (0,0).
    void clear();
    // A copy of the source's name, insertion point and elements; the code stays 0.
    void assign(const TsymbolElements& source);
    // A new element with the defaults; its index.
    int32_t add();
    void Delete(int32_t index); // an index outside the list does nothing
    void swap(int32_t index1, int32_t index2);
    [[nodiscard]] int32_t indexof(const TelementRec* e) const;
    [[nodiscard]] TelementRec* getitem(int32_t index) const; // nullptr outside the list
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    // Replaces the elements by n new default ones (a negative n counts as 0).
    void setcount(int32_t n);
    [[nodiscard]] bool getHasLines() const;
    [[nodiscard]] std::string getdef();
    // Reads a definition text; what cannot be read is dropped element by element.
    void setdef(const std::string& text);
};

} // namespace qv
