#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::r_style {

class Tsymbol;

// One drawing element of a symbol of the older style model, on the design square from -100 to
// 100 (y up). Its text form is a list of lines "element.<index>.<key>=<value>".
//
// Kinds: 0 line, 1 polygon, 3 text, 4 circle, 6 rectangle, 7 ellipse, 8 symbol, 9 image; -1 none
// yet (2 and 5 name none).
class Telement {
public:
    Telement();

    int32_t index = 0;
    std::string fdef;
    bool changed = false;
    Tsymbol* parent = nullptr;
    int32_t tag = 0;
    std::string symbolName;
    // The bitmap of an image element, shared with the style set's library.
    std::shared_ptr<plat::gfx::Bitmap> bm;
    int32_t obType = -1;
    std::string text;
    std::string fontname = "Arial";
    std::string bitmapfile;
    double frotation = 0; // radians
    double multiply = 1.0;
    // Line width, or the scale of a symbol element.
    double size = 10;
    double fontsize = 100;
    double rwidth = 0;
    double rheight = 0;
    double width = 200;
    double height = 200;
    // The box's centre; the least corner of a line's or polygon's vertices; a text's bottom.
    double cx = 0;
    double cy = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool outline = false;
    bool transparent = false;
    bool HalfTones = true;
    // The colours drawn, -1 when not fixed, and the colours and tints read.
    TColor linecolour = -1;
    TColor fillcolour = -1;
    TColor fontcolour = -1;
    TColor symbolcolour = -1;
    TColor transparentColour = -1;
    int32_t outlinewidth = 5;
    TColor linec = -1;
    TColor fillc = -1;
    TColor fontc = -1;
    TColor symbolc = -1;
    TColor tranc = -1;
    int32_t linet = 100;
    int32_t fillt = 100;
    int32_t fontt = 100;
    int32_t symbolt = 100;
    int32_t trant = 100;
    int32_t repeats = 1;
    TpolyXyValues xy;

    // The defaults; the rotation, centre, text, text styles and `transparent` stay.
    void clear();
    // Everything but the index, parent, multiply and transparent colour.
    void assign(const Telement& e);

    [[nodiscard]] double rotation() const { return frotation; }
    // The angle in [0, 2 pi); within a degree of a right angle it becomes that angle.
    void setRotation(double a);
    // Turns a line or polygon about its box's centre; a circle stays; others turn their angle.
    void rotate(double a);
    // The box of the element; a line's or polygon's also becomes its width, height and corner.
    void getboundingbox(double& x1, double& y1, double& x2, double& y2);
    // Fits the element into the box, scaling a line's or polygon's vertices about (fixedx,
    // fixedy).
    void setboundingbox(double x1, double y1, double x2, double y2, double fixedx, double fixedy);
    void setboundingbox(double x1, double y1, double x2, double y2);

    // One property of the text form; keys the kind does not name are ignored.
    void setproperty(std::string_view key, std::string_view value);
    // The text form: a line per key whose value is not its default, each ended by a line break.
    [[nodiscard]] std::string getdef() const;
    // Applies the lines of the text that belong to this element's index.
    void setdef(std::string_view definition);

private:
    void loadxy(std::string_view value);
    void boxCorners();
};

} // namespace qv::r_style
