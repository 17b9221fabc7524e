/*
 * Renders the edited legend into an off-screen bitmap whose width is given in millimetres and in
 * pixels, shows it scaled in the pop-up and writes it to a file. A change in one of the three
 * edits comes in through doClick and a resize through doLayout, and both end in Redraw. Redraw
 * checks the stored values, measures the legend's height and only then resizes and repaints the
 * bitmap, so a refused value leaves the last picture intact. paint and saveAs both work from this
 * one bitmap, so the file holds the picture the preview shows.
 */
#include "editors/resources/TlegendImage.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "bitmap/Twic.h"
#include "controls/Tedit.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tfurniture.h"
#include "page/Tlegend.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "project/Tproject.h"
#include "styles/TlegendSizes.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <cmath>

namespace qv {

namespace {

// Without the os object sizes stay unscaled: gp(350) is then 350 pixels.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

bool parseReal(const std::string& text, double& value) {
    return os ? os->StrToDouble(text, value) : Tos::StrToDoubleUK(text, value);
}

} // namespace

TlegendImage::TlegendImage(TmicroLibrary* legend, TmicroStyle* styles)
    : ml(legend), ms(styles), bm(std::make_unique<TcanvasBitmap>()) {
    // Drawn with the style object of the page furniture, as legend boxes on a page are.
    TmicroStyle* drawer = project && project->furniture && project->furniture->systemMs
                              ? project->furniture->systemMs
                              : styles;
    leg = std::make_unique<Tlegend>(drawer);
    setBounds(left(), top(), gp(350), gp(500));
    auto makeEdit = [this](const std::string& text) {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->settext(text);
        e->delay = 200;
        e->onChange = {this, &TlegendImage::doClick};
        return e;
    };
    widedit = makeEdit("80.0");
    marginEdit = makeEdit("5.0");
    pixEdit = makeEdit("1000");
    // Hooked up only now because doLayout dereferences all three edits; the setBounds above runs
    // before they exist. The first layout, and with it the first rendering, is therefore called by
    // hand.
    onPostResize = {this, &TlegendImage::doLayout};
    doLayout(this);
}

TlegendImage::~TlegendImage() {
    // Unhooked first, so that a resize raised during the teardown of the base class cannot reach
    // doLayout after the members are gone.
    onPostResize = {};
}

void TlegendImage::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TlegendImage::doClick(plat::TObject* sender) {
    if (sender != widedit && sender != marginEdit && sender != pixEdit)
        return;
    double v = 0;
    // Text that does not parse, such as a half-typed number, leaves the stored value as it was;
    // Redraw then runs with that value.
    if (sender == widedit && parseReal(widedit->text(), v))
        widmm = v;
    else if (sender == marginEdit && parseReal(marginEdit->text(), v))
        margin = v;
    else if (sender == pixEdit) {
        int32_t n = 0;
        if (Tos::StrToInt(pixEdit->text(), n))
            widpix = n;
    }
    (void)Redraw();
}

bool TlegendImage::Redraw() {
    // Out of range: the last picture stays. A margin that leaves no room for the legend counts
    // as out of range too.
    if (!std::isfinite(widmm) || !std::isfinite(margin) || widmm <= 30 || margin < 0 ||
        widpix <= 50 || widpix > 3000 || 2 * margin >= widmm || !ml)
        return false;
    // Pixels per millimetre. With 1000 pixels over 80 mm q is 12.5, and a margin of 4 mm leaves w
    // = 72 mm for the legend, or 900 pixels.
    const double q = widpix / widmm;
    const double w = widmm - 2 * margin;
    // The sizes of a legend file are kept to the legend editor's ranges, as its page shows them.
    const TlegendSizes sane(*ml, TlegendRanges::editor());
    const int32_t h = leg->NaturalHeight(bm->canvas(), *ml, q, w);
    // Computed in 64 bits because the byte count below can pass the 32-bit range. At 1000 pixels
    // wide a row takes 3000 bytes, so kMaxBytes allows 89478 rows.
    const int64_t height = int64_t{h} + plat::round32(2 * margin * q);
    if (height <= 0 || height * widpix * 3 > kMaxBytes) {
        message(word("legend", "The legend image would be too large") + ": " +
                std::to_string(widpix) + " x " + std::to_string(height));
        return false;
    }
    bm->setSize(widpix, static_cast<int32_t>(height));
    bm->fill(0xFFFFFF);
    // The same margin on all four sides: 4 mm at q = 12.5 gives m = 50, and the legend is drawn
    // from x = 50 to 950.
    const int32_t m = plat::round32(margin * q);
    leg->doDraw(bm->canvas(), {m, m, bm->width() - m, bm->height() - m}, *ml, q);
    invalidate();
    return true;
}

void TlegendImage::doLayout(plat::TObject*) {
    widedit->setBounds(gp(100), gp(4), gp(60), gp(20));
    marginEdit->setBounds(gp(100), gp(28), gp(60), gp(20));
    pixEdit->setBounds(gp(100), gp(52), gp(60), gp(20));
    (void)Redraw();
}

bool TlegendImage::saveAs(const std::string& fileName) {
    if (bm->width() <= 0 || bm->height() <= 0) {
        message(word("legend", "There is no legend image to save"));
        return false;
    }
    // Type 5 is the one held to the JPEG limit. Redraw accepts taller pictures than that, so a
    // legend can be previewed and still be refused here.
    if (os && os->getFileType(fileName) == 5 &&
        (bm->width() > kMaxJpegSide || bm->height() > kMaxJpegSide)) {
        message(word("legend", "The legend image is too tall for a JPEG file") + ": " +
                std::to_string(bm->height()));
        return false;
    }
    // Written whole to a temporary file and renamed over the old one.
    if (!r_wic::BMsave(bm->bitmap(), fileName)) {
        message(word("general", "Could not save") + " " + fileName);
        return false;
    }
    if (onDone)
        onDone();
    else
        r_edit::done();
    return true;
}

void TlegendImage::paint() {
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.font().setSize(os ? os->fontsize() : 8);
    const std::pair<Tedit*, const char*> captions[] = {
        {widedit, "width in mms"}, {marginEdit, "margin in mms"}, {pixEdit, "width in pixels"}};
    for (const auto& [edit, caption] : captions) {
        const std::string text = word("legend", caption);
        const TRect b = edit->boundsRect();
        // Right-aligned to end gp(4) before its edit and centred on the edit's height.
        c.textOut(b.left - gp(4) - c.textWidth(text), b.top + (b.height() - c.textHeight(text)) / 2,
                  text);
    }
    if (bm->height() > 0 && osDraw) {
        // The preview takes what is left beneath the last edit, less a strip of gp(28) at the
        // bottom; in a small window nothing may be left, hence the test below.
        const TRect box{gp(4), pixEdit->boundsRect().bottom + gp(8), width() - gp(4),
                        height() - gp(28)};
        if (box.width() > 0 && box.height() > 0)
            osDraw->BitmapToBox(c, bm->bitmap(), box);
    }
}

} // namespace qv
