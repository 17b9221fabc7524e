/*
 * Shows a short result badge near the middle of the work area and fades it out, holding the caller
 * until it is gone. doDone creates a TdoneBadge, whose prepare copies the screen into `background`
 * and has draw compose the disc, glyph and caption in `badge`; frame then mixes the two in `work`,
 * which goes to the screen surface. Prepare must succeed before the first frame, since frame reads
 * the bitmaps it fills.
 */
#include "controls/TdoneBadge.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenSurface.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr TColor kGreen = 0x00B400;

std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

} // namespace

TdoneBadge::TdoneBadge(bool success, TColor colour) : success_(success), colour_(colour) {
    // Without `os` the work area is taken as 280 x 280, so its centre is 140, 140 and the badge's
    // square runs from there to 280, 280.
    const TRect wa = os ? os->workarea() : TRect{0, 0, 2 * kSize, 2 * kSize};
    const int32_t cx = wa.left + (wa.right - wa.left) / 2;
    const int32_t cy = wa.top + (wa.bottom - wa.top) / 2;
    rect = TRect{cx, cy, cx + kSize, cy + kSize};
    background = std::make_unique<TcanvasBitmap>(kSize, kSize);
    badge = std::make_unique<TcanvasBitmap>(kSize, kSize);
    work = std::make_unique<TcanvasBitmap>(kSize, kSize);
}

TdoneBadge::~TdoneBadge() = default;

// Has to run before the badge appears on the screen: what it reads is the picture that each frame
// starts from and that doDone puts back at the end.
bool TdoneBadge::prepare() {
    if (!plat::ui::hasApplication())
        return false;
    plat::gfx::Bitmap screen;
    plat::ui::TScreenSurface reader;
    if (!reader.read(rect, screen))
        return false;
    background->canvas().draw(0, 0, screen);
    draw();
    return true;
}

void TdoneBadge::draw() {
    plat::gfx::Canvas& c = badge->canvas();
    // The screen copy goes in first because the bitmap is square: the corners outside the disc
    // must show what lay there.
    c.draw(0, 0, background->bitmap());
    // The disc, with the canvas's default pen.
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour_);
    c.ellipse(0, 0, kSize, kSize);

    const std::string reference = success_ ? "DONE" : "FAILED";
    caption = word("general", reference);
    // A missing translation would leave nothing to measure by: the English word stands in.
    if (caption.empty())
        caption = reference;
    // Both words are measured at one trial size, so their ratio gives the design size: with the
    // reference 60 pixels wide and the caption 100, 60 * 15 / 100 = 9. The limit of 1 on capW
    // keeps the division from a zero width.
    const int32_t first = os ? os->fontsize(success_ ? 17.0 : 14.0) : (success_ ? 17 : 14);
    c.font().setName(uiFont());
    c.font().setColor(0xFFFFFF);
    c.font().setSize(first);
    const int32_t refW = c.textWidth(reference);
    const int32_t capW = std::max(1, c.textWidth(caption));
    const double design = std::nearbyint(static_cast<double>(refW) * 15 / capW);
    textSize = os ? os->fontsize(design) : plat::round32(design);
    c.font().setSize(std::max(1, textSize));

    const TRect glyphBox{35, 17, 105, 105};
    const std::string wingdings = fontman ? fontman->getFontName("Wingdings") : "Wingdings";
    std::string tick;
    plat::appendUtf8(tick, 252);
    // Runs a second time for the outline, so it puts the interface font and the solid brush back
    // at its end.
    const auto drawAll = [&] {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        // Centred on x = 70, half of kSize: a caption 60 pixels wide starts at 40.
        c.textOut(70 - c.textWidth(caption) / 2, 105, caption);
        if (success_) {
            if (fontman)
                fontman->drawCharInBox(c, tick, wingdings, glyphBox);
        } else {
            // The symbol font here has no cross (251): two thick strokes draw it.
            const int32_t inset = 12;
            // With the inset of 12 the strokes run from 47, 29 to 93, 93 and from 93, 29 to 47,
            // 93, so their thick ends stay inside the box.
            c.pen().setColor(0xFFFFFF);
            c.pen().setWidth(12);
            c.moveTo(glyphBox.left + inset, glyphBox.top + inset);
            c.lineTo(glyphBox.right - inset, glyphBox.bottom - inset);
            c.moveTo(glyphBox.right - inset, glyphBox.top + inset);
            c.lineTo(glyphBox.left + inset, glyphBox.bottom - inset);
            c.pen().setWidth(1);
        }
        c.font().setName(uiFont());
        c.font().setSize(std::max(1, textSize));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    };
    drawAll();
    if (colour_ != kGreen) {
        // On other colours the white marks get a black outline.
        if (plat::gfx::DC* dc = c.handle()) {
            // Between beginPath and endPath the same calls build outlines instead of painting, and
            // strokePath draws them. The pen is set again after that because the cross leaves it
            // white.
            dc->beginPath();
            drawAll();
            dc->endPath();
            c.pen().setColor(0);
            c.pen().setWidth(1);
            dc->strokePath();
        }
    }
}

void TdoneBadge::frame(int32_t i) {
    // Starts again from the background, so the fade does not pile up on the frame before. Frame 1
    // blends at 95 percent; frame 20 comes to 0, skips the blend and is the bare background.
    work->canvas().draw(0, 0, background->bitmap());
    const double percent = 100.0 - 5.0 * i;
    if (percent > 0 && osDraw)
        osDraw->getBlend().PercentBlend(work->canvas(), badge->bitmap(), 0, 0, percent);
}

namespace r_edit {

namespace {
int32_t dones = 0;
} // namespace

int32_t doneCount() {
    return dones;
}

void done() {
    doDone(true, kGreen);
}

void doDone(bool success, TColor colour) {
    if (success)
        ++dones;
    // A std::exception from drawing or showing is logged and goes no further, so the caller
    // carries on.
    try {
        TdoneBadge b(success, colour);
        if (!b.prepare())
            return;
        plat::ui::TScreenSurface surface;
        // With `os` the waits add up to 500 + 19 * 50 = 1450 ms; without it the frames follow one
        // another at once.
        for (int32_t i = 1; i <= TdoneBadge::kFrames; ++i) {
            b.frame(i);
            surface.show(b.rect, b.work->bitmap());
            // A busy wait: the badge holds the program on purpose, nothing repaints under it.
            if (os)
                os->delay(TdoneBadge::waitAfter(i));
        }
        surface.show(b.rect, b.background->bitmap());
        surface.hide();
    } catch (const std::exception& e) {
        r_base::log(std::string("done badge: ") + e.what());
    }
}

} // namespace r_edit
} // namespace qv
