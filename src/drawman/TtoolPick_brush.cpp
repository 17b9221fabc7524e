// The option panels of the cutter and the three brushes, the brush preview with its size readout,
// the metres/pixels switch and the zones of the diameter strip, the preview and the switch.

#include "drawman/TtoolPick.h"

#include "bitmap/TosDraw.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "view/TbrushEdit.h"
#include "view/TbrushOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qv {

using toolpick::gp;

namespace {

using plat::gfx::RGB;

// Lays out the option rows for the cutter and the three brushes, takes in what the user changes
// there and paints the brush preview. The build methods read the stored settings into shared
// controls and members, moving layoutY down row by row. clickBrush and brushZoneDown write changes
// back to the settings and pass several of them on to the brush operation, if there is one.
// Painting has to follow building, because it takes its positions from y0_ and the diameter edit,
// and it sets the rectangles that later repaints and the brush editor's placing use.
constexpr int32_t kCutter = 16;
constexpr int32_t kAdd = 61;
constexpr int32_t kErase = 62;
constexpr int32_t kModify = 63;

bool isBrush(int32_t tool) {
    // Relies on the three brush numbers being consecutive; a brush numbered outside 61 to 63 would
    // need its own test here.
    return tool >= kAdd && tool <= kModify;
}

bool yes(const TQVini& ini, const std::string& key) {
    return toolYes(ini, key);
}

void writeYes(TQVini& ini, const std::string& key, bool value) {
    writeToolYes(ini, key, value);
}

// A stored brush diameter: above 0 and finite, else 40, the size the brush operation then
// paints with.
double storedDiameter(const TQVini& ini, const std::string& kind) {
    const double d = toolReal(ini, kind + " brush diameter");
    // NaN already fails the comparison with 0, so the finiteness test is there for infinity.
    return d > 0 && std::isfinite(d) ? d : 40;
}

// Rounds halves to even, as the rest of the drawing code does; the value must fit.
int32_t roundi(double v) {
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 17.5
    // gives 18. Casting a double outside the int32_t range is undefined, so callers must limit the
    // value first.
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

// ---- panels

void TtoolPick::buildCutterOptions() {
    // layoutY is the running top of the next row: each block places its controls there and then
    // moves it down, so the order of the statements is the order on screen.
    const int32_t w = width();
    const int32_t rowW = std::max(2 * colwidth - gp(4), 1);
    const int32_t step = gp(16);
    // Snapping to other layers with the cutter's own three keys.
    buildSnapBlock(kCutter);
    layoutY += gp(4);
    // The width, the mode and the islands from 30 % of the palette's width.
    const int32_t x = w * 3 / 10;
    // The same edit serves as cutter width here and as brush diameter in buildBrushOptions; ftool
    // decides which one a typed number means.
    cutterwidth = toolReal(*ini, "cutter width");
    diaBox->settext(toolpick::shortNumber(cutterwidth, 1));
    diaBox->setBounds(x, layoutY, gp(60), gp(20));
    diaBox->setVisible(true);
    layoutY += gp(24);
    // Filled on the first build only, since a rebuild would otherwise add the three entries again.
    // The ids 0 to 2 are the numbers stored under "cutter mode".
    if (cutterBox->count() == 0) {
        cutterBox->add(word("tools", "preserve buffer segments"), 0);
        cutterBox->add(word("tools", "delete buffer segments"), 1);
        cutterBox->add(word("tools", "merge buffer segments"), 2);
    }
    cutterMode = toolInt(*ini, "cutter mode");
    cutterBox->setselid(cutterMode);
    cutterBox->setBounds(x, layoutY, std::max(w - x - gp(4), 1), gp(20));
    cutterBox->setVisible(true);
    // The mode applies to a cutter with a width, the islands option to a cutter of exactly zero
    // width. A negative stored width therefore greys both.
    cutterBox->setEnabled(cutterwidth > 0);
    layoutY += gp(26);
    placeCheck(cutterIslandBox, gp(4), rowW, yes(*ini, "retain cutter islands"));
    cutterIslandBox->setEnabled(cutterwidth == 0);
    layoutY += step;
    placeCheck(guideBox, gp(4), rowW, yes(*ini, "show guides"));
    layoutY += step;
}

// Loads the stored options of one brush into the members, places the check boxes that this brush
// has, then adds the shape and diameter rows common to the three. The settings keys start with the
// brush's kind, so each brush remembers its own values.
void TtoolPick::buildBrushOptions(int32_t tool) {
    const std::string kind = brushKind(tool);
    brushDia = storedDiameter(*ini, kind);
    brushShape = toolInt(*ini, kind + " brush shape");
    brushAsMetres = yes(*ini, kind + " brush in metres");
    // A clip option that the tool has no box for is forced off, whatever is stored: the modify
    // brush has no polygon clip, and the erase brush neither of the other two.
    brushClip = tool != kModify && yes(*ini, kind + " brush clip");
    liveclip = tool != kErase && yes(*ini, kind + " brush clip to live");
    existingClip = tool != kErase && yes(*ini, kind + " brush clip to existing");
    if (toolMan && toolMan->brushOps)
        toolMan->brushOps->withOverlaps = true;
    const int32_t rowW = std::max(2 * colwidth - gp(4), 1);
    const int32_t step = gp(16);
    const int32_t left = gp(4);
    switch (tool) {
    case kAdd:
        placeCheck(clipToLiveBox, left, rowW, liveclip);
        layoutY += step;
        placeCheck(localBox, left, rowW, brushClip);
        layoutY += step;
        placeCheck(clipToExistingBox, left, rowW, existingClip);
        layoutY += step;
        placeCheck(overlapBox, left, rowW, yes(*ini, "add brush allow overlaps"));
        layoutY += step;
        placeCheck(islandsBox, left, rowW, yes(*ini, "allow new islands"));
        layoutY += step + gp(22);
        buildStyleChoice(tool);
        break;
    case kErase:
        placeCheck(localBox, left, rowW, brushClip);
        layoutY += gp(20);
        break;
    default:
        placeCheck(clipToLiveBox, left, rowW, liveclip);
        layoutY += step;
        placeCheck(clipToExistingBox, left, rowW, existingClip);
        layoutY += step;
        placeCheck(modifyIslandBox, left, rowW, yes(*ini, "allow modified islands"));
        layoutY += step + gp(22);
        break;
    }
    localBox->setCaption(word("tools", "clip to enclosing polygon"));
    // The shape; a stored shape this box does not offer shows as circular.
    if (brushBox->count() == 0) {
        brushBox->add(word("tools", "circular brush"), 0);
        brushBox->add(word("tools", "triangular brush"), 1);
        brushBox->add(word("tools", "downward triangle brush"), 2);
        brushBox->add(word("tools", "square brush"), 3);
    }
    // Only the box falls back to 0; brushShape keeps the stored number. paintBrush also draws an
    // ellipse for an unknown shape, so box and preview still agree.
    brushBox->setselid(brushShape >= 0 && brushShape <= 3 ? brushShape : 0);
    brushBox->setBounds(colwidth, layoutY, std::max(2 * colwidth - gp(4), 1), gp(20));
    brushBox->setVisible(true);
    layoutY += gp(24);
    // The diameter row: the strip, the edit, and the preview from the same top.
    y0_ = layoutY;
    diaBox->settext(toolpick::shortNumber(brushDia, 1));
    diaBox->setBounds(colwidth, y0_, gp(30), gp(20));
    diaBox->setVisible(true);
    // The strip's left edge stands for diameter 0, see brushZoneDown. The lower limit on the right
    // edge keeps the rectangle from turning inside out when the columns are very narrow.
    diaRect = {gp(2), y0_, std::max(colwidth - gp(2), gp(2)), y0_ + gp(20)};
    layoutY += gp(24);
}

// ---- reactions

namespace {

// The brush operation of the tool manager, none before it was first made.
TbrushOps* brushOpsOf(TtoolMan* toolMan) {
    return toolMan ? toolMan->brushOps.get() : nullptr;
}

} // namespace

// Handles each edit of the width: unreadable text changes nothing, a readable number first
// switches the two dependent boxes, and only a width of 0 or more is kept and stored.
void TtoolPick::typedCutterWidth() {
    double typed = 0;
    if (!toolpick::readTypedUK(diaBox->gettext(), typed))
        return;
    cutterBox->setEnabled(typed > 0);
    cutterIslandBox->setEnabled(typed == 0);
    // A negative width is shown as refused (neither box applies) and not stored.
    if (typed < 0)
        return;
    cutterwidth = typed;
    (void)writeToolReal(*ini, "cutter width", typed);
    // setOptions is handed the settings, so the new width has to be written before this call.
    if (TbrushOps* b = brushOpsOf(toolMan))
        b->setOptions(kCutter, *ini);
    settingChanged(true);
}

// Takes the diameter from the edit's text, whether typed or put there by a click on the strip.
// Unreadable text and anything not above 0, NaN included, leave the last good diameter in force.
void TtoolPick::typedDiameter() {
    double d = 0;
    if (!toolpick::readTypedUK(diaBox->gettext(), d) || !(d > 0))
        return;
    brushDia = d;
    (void)writeToolReal(*ini, brushKind(ftool) + " brush diameter", d);
    // tempbox is the preview area as last painted; the shape and the size readout in it both
    // depend on the diameter.
    invalidateBox(tempbox);
    if (TbrushOps* b = brushOpsOf(toolMan))
        b->setOptions(ftool, *ini);
    settingChanged(true);
}

// Returns true when the sender is one of this panel's controls for the current tool, even if
// nothing was stored, and false when the change is not handled here.
bool TtoolPick::clickBrush(plat::TObject* sender) {
    const bool brush = isBrush(ftool);
    // The brush editor is let through under any tool, as it can stay open after the tool has
    // changed.
    if (ftool != kCutter && !brush && sender != brushEdit)
        return false;
    TbrushOps* ops = brushOpsOf(toolMan);
    const std::string kind = brushKind(ftool);
    if (sender == diaBox) {
        if (ftool == kCutter)
            typedCutterWidth();
        else
            typedDiameter();
        return true;
    }
    if (sender == brushEdit) {
        invalidateBox(tempbox);
        update();
        settingChanged(true);
        return true;
    }
    if (ftool == kCutter) {
        if (sender == cutterBox) {
            // A negative id means that no entry is chosen. The event counts as handled, but the
            // stored mode stays.
            if (cutterBox->getselId() < 0)
                return true;
            cutterMode = cutterBox->getselId();
            writeToolInt(*ini, "cutter mode", cutterMode);
        } else if (sender == cutterIslandBox) {
            writeYes(*ini, "retain cutter islands", cutterIslandBox->checked());
        } else {
            return false;
        }
        settingChanged(true);
        return true;
    }
    if (sender == brushBox) {
        if (brushBox->getselId() < 0)
            return true;
        brushShape = brushBox->getselId();
        writeToolInt(*ini, kind + " brush shape", brushShape);
        invalidateBox(tempbox);
    } else if (sender == localBox) {
        brushClip = localBox->checked();
        writeYes(*ini, kind + " brush clip", brushClip);
        // For the add brush, ticking a clip while overlaps are on switches overlaps off. With
        // overlaps ticked and this box just ticked, brushClip is true, so setOverlaps(false)
        // unticks and stores overlaps and returns before it reaches the clip boxes.
        if (ftool == kAdd && overlapBox->checked())
            setOverlaps(!brushClip);
        if (ops)
            ops->clipToLocal = brushClip;
    } else if (sender == clipToLiveBox) {
        liveclip = clipToLiveBox->checked();
        writeYes(*ini, kind + " brush clip to live", liveclip);
        if (ftool == kAdd && overlapBox->checked())
            setOverlaps(!liveclip);
        if (ops)
            ops->cliptolive = liveclip;
    } else if (sender == clipToExistingBox) {
        // Clipping to existing has no effect on the overlaps option, unlike the two clips above.
        existingClip = clipToExistingBox->checked();
        writeYes(*ini, kind + " brush clip to existing", existingClip);
        if (ops)
            ops->clipToExisting = existingClip;
    } else if (sender == overlapBox && ftool == kAdd) {
        setOverlaps(overlapBox->checked());
    } else if (sender == islandsBox) {
        writeYes(*ini, "allow new islands", islandsBox->checked());
    } else if (sender == modifyIslandBox) {
        writeYes(*ini, "allow modified islands", modifyIslandBox->checked());
    } else {
        return false;
    }
    // Reached by each recognised brush control, so a new branch needs no call of its own, but an
    // unknown sender must return before this point.
    settingChanged(true);
    return true;
}

// Sets the box and the stored value together. Switching overlaps on also clears the live and
// polygon clips in four places: the box, the member, the settings and the running operation, which
// must stay in step. The keys are those of the add brush, so call it for that tool only.
void TtoolPick::setOverlaps(bool value) {
    overlapBox->setchecked(value);
    writeYes(*ini, "add brush allow overlaps", value);
    if (!value)
        return;
    // Overlaps and clipping exclude each other.
    TbrushOps* ops = brushOpsOf(toolMan);
    if (clipToLiveBox->checked()) {
        clipToLiveBox->setchecked(false);
        liveclip = false;
        writeYes(*ini, "add brush clip to live", false);
        if (ops)
            ops->cliptolive = false;
    }
    if (localBox->checked()) {
        localBox->setchecked(false);
        brushClip = false;
        writeYes(*ini, "add brush clip", false);
        if (ops)
            ops->clipToLocal = false;
    }
}

// Handles a press in one of the painted zones, given the zone's code and the horizontal position.
void TtoolPick::brushZoneDown(int32_t code, int32_t x, int32_t /*y*/) {
    if (!isBrush(ftool))
        return;
    switch (code) {
    case kHitDiameter:
        // One pixel along the strip is one unit of diameter: with the strip starting at 2, a press
        // at 42 gives 40. The number goes through the edit so that typedDiameter applies the same
        // checks; a press on the very edge gives 0, which it refuses.
        diaBox->settext(std::to_string(x - diaRect.left));
        typedDiameter();
        invalidateBox(diaRect);
        break;
    case kHitBrush:
        openBrushEditor();
        break;
    case kHitPixels:
        // Only the unit changes, the number stays: 40 pixels become 40 metres. Preview and readout
        // therefore both need repainting.
        brushAsMetres = !brushAsMetres;
        invalidateBox(pixelBox);
        invalidateBox(tempbox);
        writeYes(*ini, brushKind(ftool) + " brush in metres", brushAsMetres);
        settingChanged(true);
        break;
    default:
        break;
    }
}

void TtoolPick::openBrushEditor() {
    // Made on first use and then kept. Its changes arrive through doClick, like those of the
    // panel's own controls.
    if (!brushEdit) {
        brushEdit = new TbrushEdit(this);
        brushEdit->onchange = {this, &TtoolPick::doClick};
    }
    // brushRect comes from the last paintBrush, so the editor opens at the preview as it was last
    // drawn.
    const TPoint centre{(brushRect.left + brushRect.right) / 2,
                        (brushRect.top + brushRect.bottom) / 2};
    const int32_t w = gp(200);
    // The editor's lower right corner goes to the preview's centre, limited to the palette's top
    // and left edges. With a width of 200 and a centre at 150 the left edge would be -50 and
    // becomes 0.
    brushEdit->setBounds(std::max(centre.x - w, 0), std::max(centre.y - brushEdit->height(), 0), w,
                         brushEdit->height());
    brushEdit->setVisible(true);
    brushEdit->bringToFront();
}

// Brings the panel in line when the operation's diameter has changed elsewhere. The operation is
// the sender itself or else the tool manager's; without one, or with a diameter that is not
// finite, nothing changes. The new size is shown but not written to the settings here.
void TtoolPick::doBrushChange(plat::TObject* sender) {
    const auto* ops = dynamic_cast<const TbrushOps*>(sender);
    if (!ops)
        ops = brushOpsOf(toolMan);
    if (!ops || !std::isfinite(ops->brushD))
        return;
    brushDia = ops->brushD;
    // The edit shows it without raising its change.
    diaBox->settext(toolpick::shortNumber(brushDia, 1));
    // The cutter's width is the operation's diameter, so its two dependent boxes follow the same
    // rule as in buildCutterOptions.
    if (ftool == kCutter) {
        cutterwidth = brushDia;
        cutterBox->setEnabled(cutterwidth > 0);
        cutterIslandBox->setEnabled(cutterwidth == 0);
    }
    invalidateBox(tempbox);
    invalidateBox(diaRect);
}

// ---- painting

int32_t TtoolPick::previewRadius() const {
    // The size is in pixels unless the metres switch is on; then mp(), the metres per pixel,
    // converts it. 40 metres at 0.5 metres per pixel give a radius of 40 pixels. Without a usable
    // scale the radius is infinite and the limit below decides.
    double r = brushDia / 2;
    if (brushAsMetres)
        r = view && view->mp() > 0 ? brushDia / (2 * view->mp()) : HUGE_VAL;
    // Written as a negated test so that NaN becomes 0 as well as a negative radius.
    if (!(r >= 0))
        r = 0;
    // The true size may be far beyond a 32-bit pixel count: the preview keeps within its area.
    const double most = std::max(0, std::min((width() - 2 * colwidth) / 2, (height() - y0_) / 2));
    // The limit must come before the rounding, because an infinite or huge radius would not fit
    // the integer.
    return roundi(std::min(r, most));
}

// Draws the preview, the converted size and the unit switch, and records their rectangles for
// later repaints. It draws nothing unless a brush is the current tool and its diameter edit is
// showing.
void TtoolPick::paintBrush(plat::gfx::Canvas& c) {
    if (!isBrush(ftool) || !diaBox->visible())
        return;
    const int32_t r = previewRadius();
    // The centre moves with the radius, so the preview's left and top edges stay fixed at the end
    // of the second column and at y0_ while it grows.
    const int32_t x = 2 * colwidth + r;
    const int32_t y = y0_ + r;
    brushRect = {x - r, y - r, x + r, y + r};
    tempbox = {2 * colwidth, y0_, width(), height()};
    // The brush's shade: its colour faded towards white by what the opacity leaves through.
    TQVini& s = r_base::settings();
    const TColor ink = s.readInteger("tools", "brush colour", 255) & 0xFFFFFF;
    // The stored percentage is limited before use: an opacity of 30 fades the colour 70 percent of
    // the way to white, 100 leaves it unchanged.
    const int32_t opacity = std::clamp(s.readInteger("tools", "brush opacity", 30), 0, 100);
    const TColor shade = r_colour::FadeColour(ink, RGB(255, 255, 255), 100 - opacity);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(shade);
    c.pen().setStyle(plat::gfx::TPenStyle::psClear);
    switch (brushShape) {
    case 1:
    case 2: {
        // Inscribed in a circle of radius gi: hi is half a side, di half of gi.
        const int32_t gi = roundi(2.0 * r / 1.732);
        // With r = 30, gi is 35, hi is 30 and di is 18, so the side is 60, the full diameter.
        const int32_t hi = roundi(gi / 2.0 * 1.732);
        const int32_t di = roundi(gi / 2.0);
        // The upward triangle hangs from the top of the preview square, for r = 30 from y - 30 to
        // y + 23. The downward one is placed around the centre instead, from y - 18 to y + 35, and
        // so reaches below the square.
        std::vector<TPoint> p;
        if (brushShape == 1)
            p = {{x, y - r}, {x - hi, y - r + gi + di}, {x + hi, y - r + gi + di}};
        else
            p = {{x, y + gi}, {x - hi, y - di}, {x + hi, y - di}};
        c.polygon(p);
        break;
    }
    case 3:
        c.fillRect(brushRect);
        break;
    default:
        c.ellipse(brushRect);
        break;
    }
    // The shape was filled without an outline; what follows needs a visible pen and text without a
    // filled background.
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // The size in the other unit, worked from the true size.
    const TRect e = diaBox->boundsRect();
    // 40 metres at 0.5 metres per pixel read as 80 pixels, 40 pixels as 20 metres. No view gives
    // NaN and a scale of 0 can give infinity; the test below then leaves the readout out.
    const double other = !view           ? NAN
                         : brushAsMetres ? brushDia / view->mp()
                                         : brushDia * view->mp();
    if (std::isfinite(other) && other >= 0) {
        const std::string text = word("tools", "approx. ") +
                                 Tos::DoubleToStringUK(brushAsMetres ? 0 : 1, other) + " " +
                                 word("units", brushAsMetres ? "pixels" : "metres");
        toolpick::setFont(c, 8, false, RGB(0, 0, 255));
        c.textOut(e.left - gp(50), e.bottom + gp(4), text);
    }
    // The metres/pixels switch right of the edit.
    toolpick::setFont(c, 8, false, RGB(0, 0, 0));
    const std::string metres = word("units", "metres");
    const std::string pixels = word("units", "pixels");
    // Sized for the longer of the two words, so the switch keeps its width when the unit changes.
    const int32_t sw = std::max(c.textWidth(metres), c.textWidth(pixels)) + gp(8);
    pixelBox = {e.right + gp(2), e.top, e.right + gp(2) + sw, e.bottom};
    TosDraw::dotBox(c, RGB(128, 128, 128), pixelBox);
    const std::string unit = brushAsMetres ? metres : pixels;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(pixelBox.left + (pixelBox.width() - c.textWidth(unit)) / 2,
              pixelBox.top + (pixelBox.height() - c.textHeight(unit)) / 2, unit);
    // Puts back the solid brush, since the canvas keeps its state for whatever is painted next.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

// Paints the labels beside the controls instead of using label controls. Positions come from the
// controls' current bounds, and a hidden control gets no label.
void TtoolPick::paintBrushCaptions(plat::gfx::Canvas& c) {
    if (ftool != kCutter && !isBrush(ftool))
        return;
    toolpick::setFont(c, 8, false, RGB(0, 0, 0));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const auto left = [&](const plat::ui::TControl& ctl, const std::string& text) {
        if (!ctl.visible())
            return;
        c.textOut(ctl.left() - gp(4) - c.textWidth(text),
                  ctl.top() + (ctl.height() - c.textHeight(text)) / 2, text);
    };
    const auto right = [&](const plat::ui::TControl& ctl, const std::string& text) {
        if (!ctl.visible())
            return;
        c.textOut(ctl.left() + ctl.width() + gp(4),
                  ctl.top() + (ctl.height() - c.textHeight(text)) / 2, text);
    };
    // The cutter's unit is fixed and painted as a label; the brushes have the switch from
    // paintBrush in that place.
    if (ftool == kCutter) {
        left(*diaBox, word("tools", "cutter width"));
        right(*diaBox, word("units", "metres"));
        left(*cutterBox, word("tools", "cutter mode"));
    } else {
        left(*brushBox, word("tools", "brush shape"));
        left(*diaBox, word("tools", "brush size"));
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
