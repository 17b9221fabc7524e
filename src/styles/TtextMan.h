#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "styles/TFancyStyleData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class Tview;
class Ttrans;
class Tbm24;
class Tsinuous;
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

// Draws and measures the texts of map text objects: horizontal or turned, on one or several
// lines ("|" breaks a line), with a white halo, as hollow outlines, stretched letter by letter
// between two points, or letter by letter along a smooth curve through the object's vertices.
//
// Heights are visual heights: the height of the capitals in pixels, turned into the canvas
// font's height by the font registry. Angles are map angles in degrees (counter-clockwise);
// the canvas turns by the negated angle because screen y grows downwards.
//
// Every drawing or measurement first empties `textExtenti` and then leaves in it the screen
// rectangle that the text's ink covers (the halo and outline strokes included), so that a
// caller widening an object's box never takes another text's rectangle. The rectangle bounds
// the letters' outlines as the canvas turns them, so for a turned text that fills its box it is
// rotateBox of the unturned rectangle about the text's anchor, and for any other text no looser.
// Edges lie on the pixels the outlines touch: antialiased ink is within one pixel of them.
class TtextMan : public plat::TObject {
public:
    QV_CLASS_NAMES(TtextMan, "r_textMan")

    TtextMan();
    ~TtextMan() override;
    TtextMan(const TtextMan&) = delete;
    TtextMan& operator=(const TtextMan&) = delete;

    std::unique_ptr<Ttrans> trans;
    // A 100 x 100 reference bitmap, its canvas and a view over it, for measuring in world units.
    std::unique_ptr<Tbm24> refbm;
    std::unique_ptr<plat::gfx::Canvas> refcv;
    std::unique_ptr<Tview> vw;
    // The curve of curved text; made on first use and kept.
    std::unique_ptr<Tsinuous> sinuous;
    // The lines of the multi-line text being drawn.
    std::vector<std::string> captions;
    int32_t projectVersion = 5;
    // The screen rectangle covered by the last text drawn or measured; empty when it drew
    // nothing.
    TRect textExtenti;
    TFontData fontData;
    // The colour of halos and of the fill behind hollow letters (the object-id bitmap paints
    // them in the object's colour).
    TColor haloColour = 0xFFFFFF;

    // Clears fontData, takes the object's justification and applies the text properties
    // (code mod 100000 div 1000 = 7) of `styles`, or of the object's own list when none is given.
    void LoadGobStyle(const Tgob& gob, const Tpoints* styles = nullptr);

    // One text at a screen anchor placed by fontData's justification. Height h in pixels of
    // the capitals; nothing under 5. extraSpace is a percentage of the font height; an
    // outline width above 0 draws hollow letters of that pen width.
    void DrawText(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t h, TColor colour,
                  int32_t extraSpace, int32_t outlineWidth, double angle, bool bold, bool italic,
                  bool halo, const std::string& fontname, const std::string& text);
    // The same placement without drawing; only textExtenti changes.
    void MeasureText(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t h, int32_t extraSpace,
                     double angle, bool bold, bool italic, const std::string& fontname,
                     const std::string& text);

    // Stretched text (horizontal justification 32) letter by letter from the first vertex to
    // the second, or along a curve through three or more vertices. The object's rotation
    // becomes 0. A text of one vertex, or whose points coincide, is drawn plain at its first
    // vertex.
    void DrawStretchText(Tview& view, Tgob& gob, TColor colour, const std::string& fontname);
    void DrawCurvedText(Tview& view, Tgob& gob);

    // The object's box from its vertices, widened by the measured text.
    void UpdateTextBounds(Tgob& gob);
    // Reshapes the vertices after the horizontal justification changed from `previous`.
    void checkTextJustify(int32_t previous, Tgob& gob);

    // The bounds of the rectangle turned by `angle` radians about its centre, corners rounded
    // half to even.
    [[nodiscard]] static TRect rotateBox(const TRect& r, double angle);

private:
    void doDrawText(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t h, TColor colour,
                    int32_t extraSpace, int32_t outlineWidth, double angle, bool bold, bool italic,
                    bool halo, const std::string& fontname, const std::string& text, bool draw);
    void doMultiLine(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t h, TColor colour,
                     int32_t extraSpace, double angle, bool bold, bool italic, bool halo,
                     const std::string& fontname, bool draw);
    // One character of stretched or curved text at world point (wx, wy), turned by r radians
    // as for the canvas transform.
    void drawChar(Tview& view, const std::string& ch, double wx, double wy, double r, int32_t h);
    // Stretched or curved text that has no length to run along: drawn as a plain text.
    void drawPlain(Tview& view, Tgob& gob, int32_t h);
    // Sets font name, height for visual height h, style, colour and the spacing.
    void setFont(plat::gfx::Canvas& canvas, const std::string& fontname, int32_t h, bool bold,
                 bool italic, TColor colour, int32_t extraSpace);

    // Where upright text is drawn once more to find its ink.
    std::unique_ptr<Tbm24> scratch;
    // Colour the stretched and curved characters are drawn in.
    TColor charColour = 0;
};

} // namespace qv
