/*
 * Shows and edits how a layer is seen: its scale range, its intensity, opacity and grey settings
 * inside and outside mask polygons, and the vertices and boundaries of vector layers. setLayer
 * copies the layer's values into the controls with filling_ set; afterwards doClick writes each
 * change back and ends in changed. UpdateButtons works out which controls are enabled and, for the
 * bottom layer, also rewrites mask values. The reset crosses run from doResize, which sets their
 * boxes, through doMouseMove, which sets hit, to doMouseUp and resetScale.
 */
#include "project/TvisPage.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TsliderLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "web/TwmsLayer2.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace qv {

using namespace plat::ui;

namespace {

constexpr int32_t kWmsLink = 166;
// Colours hold red in the lowest byte and blue in the highest of the three.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

// Without os the size is not scaled and its fraction is dropped: 7.9 gives 7.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

bool isCopyable(int32_t type) {
    return type == 1 || type == 6 || type == 211;
}

// The name of the layer's first file, present or missing.
std::string firstFile(const Tlayer& layer) {
    if (!layer.a.empty() && layer.a.front())
        return layer.a.front()->fname;
    // An entry for a missing file may carry more after a bar: "a.tif|x" gives "a.tif". Without a
    // bar, find returns npos and substr keeps the whole entry.
    if (!layer.missingFiles.empty())
        return layer.missingFiles.front().substr(0, layer.missingFiles.front().find('|'));
    return {};
}

// Reads the link file anew on each call and keeps nothing, so callers should ask only when they
// need the values. A failed load is not reported to them.
TwmsLayer2 wmsLayerOf(const Tlayer& layer) {
    TwmsLayer2 lay;
    (void)lay.loadFromLinkFile(firstFile(layer));
    return lay;
}

} // namespace

TvisPage::TvisPage(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    auto box = [this](const std::string& caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setColour(colour);
        b->setCaption(caption);
        b->onClick = {this, &TvisPage::doClick};
        return b;
    };
    // The sliders work in whole percent from 0 to 100, the same scale as the mask values they are
    // set from and stored to.
    auto slider = [this] {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = 0;
        s->max = 100;
        s->units = "%";
        s->backColour = colour;
        s->onChange = {this, &TvisPage::doClick};
        return s;
    };
    auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TvisPage::doClick};
        return e;
    };
    auto tint = [this](const std::string& caption) {
        auto* b = new TcolourButton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onSelect = {this, &TvisPage::doClick};
        return b;
    };
    hideBox = box(word("layer", "Hide layer"));
    inEdit = edit();
    outEdit = edit();
    intensityBox = slider();
    opacityBox = slider();
    // The caption is empty because paint writes the label left of the box, where its wording can
    // follow the number of mask polygons.
    greyBox = box("");
    monoBut = tint(word("layer", "Mono colour"));
    tranBox = box(word("layer", "white as transparent"));
    std::bitset<256> drawings;
    drawings.set(1);
    maskBut = new TopenFileButton(this, drawings, 1, "mask");
    maskBut->setParent(this);
    maskBut->setCaption(word("layer", "Choose mask file"));
    maskBut->onResult = {this, &TvisPage::doClick};
    outIntensityBox = slider();
    outOpacityBox = slider();
    outGreyBox = box("");
    outMonoBut = tint(word("layer", "Outside mono colour"));
    boundBox = box(word("layers", "Show polygon boundaries"));
    vertexBox = box(word("layers", "Show vertices"));
    copyBut = new Tbutton(this);
    copyBut->setParent(this);
    copyBut->setCaption(word("general", "Copy to live layer"));
    copyBut->onClick = {this, &TvisPage::doClick};
    // Bound after all controls are made, since doResize places each of them without a null test.
    // The mouse handlers wait until setLayer.
    onResize = {this, &TvisPage::doResize};
}

// The handlers point at methods of this class, so they are unhooked before the base class is torn
// down and could still report a resize or a mouse event.
TvisPage::~TvisPage() {
    onResize = {};
    onMouseMove = {};
    onMouseUp = {};
}

std::string TvisPage::scaleText(double value) {
    return Tos::DoubleToStringUK(2, value);
}

bool TvisPage::isWmsLink() const {
    return flayer && flayer->ftype == kWmsLink;
}

// The value the drop-in cross goes back to: the server's own limit for a WMS link, otherwise 0.
// paint and doMouseMove compare with it to decide whether there is a cross at all.
double TvisPage::resetDropIn() const {
    return isWmsLink() ? wmsLayerOf(*flayer).dropIn : 0;
}

double TvisPage::resetDropOut() const {
    return isWmsLink() ? wmsLayerOf(*flayer).dropOut : kNoDropOut;
}

// Words a label by the number of mask polygons: with none "image opacity" stays as it is, with one
// it ends in "inside mask polygon", with three in "inside mask polygons". The whole phrase is
// looked up at once, not pieced together from translated parts.
std::string TvisPage::insideCaption(const std::string& what) const {
    const int32_t polys = hasMaskPolys() ? flayer->mask->fpolys->getcount() : 0;
    if (polys == 0)
        return word("layer", what);
    return word("layer", what + (polys == 1 ? " inside mask polygon" : " inside mask polygons"));
}

// Index 0 is the bottom of the list. A list set on the page goes before the layer's own; without a
// list the answer is false.
bool TvisPage::isBottom() const {
    const Tlayers* list = layers ? layers : (flayer ? flayer->layers : nullptr);
    return flayer && list && list->indexOf(flayer) == 0;
}

bool TvisPage::hasMaskPolys() const {
    return flayer && flayer->mask && flayer->mask->fpolys && flayer->mask->fpolys->getcount() > 0;
}

// Loads the controls from a layer. Passing the layer already shown does nothing, so it does not
// reload values changed elsewhere. A null layer is remembered, but the controls keep their old
// contents.
void TvisPage::setLayer(Tlayer* layer) {
    if (layer == flayer)
        return;
    flayer = layer;
    if (!flayer)
        return;
    // Setting the controls can raise their change events. Without this flag doClick would write
    // half-loaded values back, for example the formatted scale text in place of the exact scale,
    // and report changes nobody made.
    filling_ = true;
    inEdit->settext(scaleText(flayer->dropIn));
    outEdit->settext(scaleText(flayer->dropOut));
    // A layer shown here needs a mask object even when it has no polygons, because the inside
    // settings in m apply to the whole layer then.
    const maskRec& m = flayer->mask->m;
    opacityBox->setPos(m.opacity);
    intensityBox->setPos(m.intensity);
    greyBox->setchecked(m.grey);
    monoBut->setcoli(m.monoColour);
    outOpacityBox->setPos(m.outerOpacity);
    outIntensityBox->setPos(m.outerIntensity);
    outGreyBox->setchecked(m.outergrey);
    outMonoBut->setcoli(m.outMonoColour);
    tranBox->setchecked(m.whiteIsTransparent);
    hideBox->setchecked(flayer->fhidden);

    // A built-in basemap is faded like an image.
    const bool image = flayer->fileClass == 2 || flayer->predefined > 0;
    const bool vector = flayer->fileClass == 1;
    intensityBox->setVisible(image);
    tranBox->setVisible(image);
    hideBox->setVisible(!flayer->fIsLive);
    greyBox->setVisible(!flayer->fMonochrome);
    vertexBox->setVisible(vector);
    boundBox->setVisible(vector);
    if (vector && flayer->styleChoice) {
        vertexBox->setchecked(flayer->styleChoice->showVertices);
        boundBox->setchecked(flayer->styleChoice->showBoundaries);
    }
    maskBut->setVisible(true);
    outOpacityBox->setVisible(maskBut->visible());
    outIntensityBox->setVisible(intensityBox->visible());
    outGreyBox->setVisible(!flayer->fMonochrome);
    copyBut->setVisible(isCopyable(flayer->ftype));
    monoBut->setCaption(flayer->fMonochrome ? word("layer", "Monochrome colour")
                                            : word("layer", "Grey tint"));
    outMonoBut->setCaption(flayer->fMonochrome ? word("layer", "Monochrome colour outside mask")
                                               : word("layer", "Grey tint outside mask"));
    filling_ = false;
    showMaskState();
    // Follows the visibility changes above, because the layout closes the gap of a hidden
    // intensity slider and moves the tint button when the grey box is hidden.
    doResize(this);
    // Comes after showMaskState, which looks only at the polygons; this call also takes the hidden
    // state, the layer's kind and its place in the list into account.
    UpdateButtons();
    onMouseMove = {this, &TvisPage::doMouseMove};
    onMouseUp = {this, &TvisPage::doMouseUp};
}

// The place in the list decides what UpdateButtons does, and it can change while the page keeps
// the same layer.
void TvisPage::reenter() {
    UpdateButtons();
}

// Clearing is offered only when there are polygons to clear, and the outside controls mean
// something only then.
void TvisPage::showMaskState() {
    const bool polys = hasMaskPolys();
    maskBut->withclear = polys;
    outOpacityBox->setEnable(polys);
    outIntensityBox->setEnable(polys);
    outGreyBox->setEnabled(polys);
}

// Sets the enabled state of the controls from the layer's state. For the bottom layer it also
// changes the stored mask values, so it is more than a display update.
void TvisPage::UpdateButtons() {
    if (!flayer)
        return;
    maskRec& m = flayer->mask->m;
    const bool bottom = isBottom();
    if (bottom) {
        // The bottom layer has nothing under it to show through: its opacity becomes intensity.
        if (m.opacity < 100) {
            // With opacity 50 and intensity 80 the result is intensity 40 and opacity 100. The
            // intensity must be worked out before the opacity is overwritten. A second call finds
            // opacity 100 and changes nothing, so the fading is not applied twice.
            m.intensity = static_cast<int32_t>(std::lround(m.opacity / 100.0 * m.intensity));
            m.opacity = 100;
        }
        if (m.outerOpacity < 100) {
            // Same rule for the outside pair: opacity 25 and intensity 90 give 22.5, which lround
            // takes to 23.
            m.outerIntensity =
                static_cast<int32_t>(std::lround(m.outerOpacity / 100.0 * m.outerIntensity));
            m.outerOpacity = 100;
        }
        // The sliders are set again because the values under them may just have been moved from
        // one to the other.
        opacityBox->setPos(m.opacity);
        intensityBox->setPos(m.intensity);
        outOpacityBox->setPos(m.outerOpacity);
        outIntensityBox->setPos(m.outerIntensity);
    }
    const bool shown = !flayer->fhidden;
    const bool vector = flayer->fileClass == 1;
    const bool polys = hasMaskPolys();
    inEdit->setEnabled(shown);
    outEdit->setEnabled(shown);
    tranBox->setEnabled(shown);
    greyBox->setEnabled(shown);
    boundBox->setEnabled(shown);
    opacityBox->setEnable(shown && !bottom);
    intensityBox->setEnable(shown && !vector);
    // Reads the grey box's enabled state, so it has to come after the line that sets it. A tint is
    // of use only with greyscale on or for a monochrome layer, whose grey box is hidden.
    monoBut->setEnabled(greyBox->fenabled && (greyBox->fchecked || flayer->fMonochrome));
    vertexBox->setEnabled(shown);
    outIntensityBox->setEnable(shown && polys && !vector);
    outOpacityBox->setEnable(shown && polys && !bottom);
    outGreyBox->setEnabled(shown && polys);
    // Depends in the same way on the outside grey box set just above.
    outMonoBut->setEnabled(outGreyBox->fenabled && (outGreyBox->fchecked || flayer->fMonochrome));
    invalidate();
}

void TvisPage::changed() {
    if (onChange)
        onChange(this);
}

// Takes the text of one scale edit into the layer. Text that is not a number leaves both the
// stored scale and the edit as they are, so the user can go on typing; doClick still reports a
// change.
void TvisPage::scaleEdited(bool dropIn) {
    Tedit* edit = dropIn ? inEdit : outEdit;
    double v = 0;
    // Only a finite scale is stored: an infinite drop-in would hide the layer at every scale.
    if (os && os->StrToDouble(edit->text(), v) && std::isfinite(v)) {
        double& value = dropIn ? flayer->dropIn : flayer->dropOut;
        if (isWmsLink()) {
            // The server draws nothing outside its own range.
            const TwmsLayer2 own = wmsLayerOf(*flayer);
            if (dropIn && v < value) {
                v = own.dropIn;
                edit->settext(Tos::DoubleToStringUK(0, v));
            } else if (!dropIn && v > value) {
                v = own.dropOut;
                edit->settext(Tos::DoubleToStringUK(0, v));
            }
        }
        value = v;
    }
    invalidate();
}

// Puts one scale back to its reset value: cross 1 is the drop-in, any other value the drop-out.
void TvisPage::resetScale(int32_t cross) {
    if (cross == 1) {
        flayer->dropIn = resetDropIn();
        inEdit->settext(scaleText(flayer->dropIn));
    } else {
        flayer->dropOut = resetDropOut();
        outEdit->settext(scaleText(flayer->dropOut));
    }
    // The cross goes away once the scale equals its reset value. Clearing hit keeps a second
    // click, made without moving the mouse, from resetting again.
    hit = -1;
    invalidate();
}

// Writes the sender's value into the layer and reports the change once, at the end. Branches that
// return early changed nothing themselves, so they skip that report.
void TvisPage::doClick(plat::TObject* sender) {
    if (!flayer || filling_)
        return;
    maskRec& m = flayer->mask->m;
    if (sender == hideBox) {
        flayer->fhidden = hideBox->fchecked;
        UpdateButtons();
    } else if (sender == inEdit || sender == outEdit) {
        scaleEdited(sender == inEdit);
    } else if (sender == intensityBox) {
        m.intensity = intensityBox->getPosi();
    } else if (sender == opacityBox) {
        m.opacity = opacityBox->getPosi();
    } else if (sender == greyBox) {
        m.grey = greyBox->fchecked;
        // The grey switch decides whether the tint button can be used, so the enabled states are
        // worked out again.
        UpdateButtons();
    } else if (sender == outIntensityBox) {
        m.outerIntensity = outIntensityBox->getPosi();
    } else if (sender == outOpacityBox) {
        m.outerOpacity = outOpacityBox->getPosi();
    } else if (sender == outGreyBox) {
        m.outergrey = outGreyBox->fchecked;
        UpdateButtons();
    } else if (sender == tranBox) {
        m.whiteIsTransparent = tranBox->fchecked;
    } else if (sender == monoBut || sender == outMonoBut) {
        // A negative colour from the button is stored as 0, which is black: -1 becomes 0.
        const TColor c = static_cast<TcolourButton*>(sender)->getcolI();
        (sender == monoBut ? m.monoColour : m.outMonoColour) = c < 0 ? 0 : c;
    } else if (sender == maskBut) {
        // Clearing is told by the button's id, a new mask by its file name. With neither, the mask
        // stays as it is and only the controls are refreshed.
        if (maskBut->fid == TopenFileButton::kClear)
            flayer->mask->setPolys(nullptr);
        else if (!maskBut->fname.empty())
            flayer->mask->setName(maskBut->fname);
        // The controls depend on whether polygons exist now. UpdateButtons runs second, so that a
        // hidden layer keeps its outside controls disabled even with a mask.
        showMaskState();
        UpdateButtons();
    } else if (sender == vertexBox || sender == boundBox) {
        const bool on = static_cast<TcheckBox*>(sender)->fchecked;
        TstyleChoice* sc = flayer->styleChoice.get();
        // The flag goes to two places: the layer's style choice, from which setLayer reads it
        // back, and the ms of the style set in force. That set may be the project's or the
        // system's, not one of the layer's own.
        TmicroLibrary* lib = sc ? sc->getms() : nullptr;
        TmicroStyle* ms = lib ? lib->ms : nullptr;
        if (sender == vertexBox) {
            if (sc)
                sc->showVertices = on;
            if (ms)
                ms->showvertices = on;
        } else {
            if (sc)
                sc->showBoundaries = on;
            if (ms)
                ms->showBoundaries = on;
        }
    } else if (sender == copyBut) {
        // The copy takes the layer out of the list, which frees this page with it: it runs once
        // the button's click is over, and nothing here is touched after it.
        if (os)
            (void)os->delay(1, {this, &TvisPage::doCopyToLive});
        else
            doCopyToLive(this);
        return;
    } else if (sender == this) {
        // A click beside the crosses ends here, without a change being reported.
        if (hit != 1 && hit != 2)
            return;
        resetScale(hit);
    } else {
        return;
    }
    changed();
}

// The layer is tested again because this may run after a delay, during which the page can have
// been given a null layer.
void TvisPage::doCopyToLive(plat::TObject*) {
    if (onCopyToLive && flayer)
        onCopyToLive(47, flayer);
}

// Sets hit to 1 over the drop-in cross, 2 over the drop-out cross and -1 elsewhere. It applies the
// same comparisons as paint, so a spot where no cross is drawn cannot be clicked.
void TvisPage::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    if (!flayer)
        return;
    const auto inside = [x, y](const TRect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const int32_t was = hit;
    hit = -1;
    // The position is tested first: for a WMS link the reset value is read from the link file,
    // which should not happen on each mouse move.
    if (inside(inBox) && flayer->dropIn != resetDropIn())
        hit = 1;
    else if (inside(outBox) && flayer->dropOut != resetDropOut())
        hit = 2;
    setCursor(hit > 0 ? crHandPoint : crDefault);
    if (was != hit)
        invalidate();
}

// Acts on hit from the last mouse move, not on the position of the click.
void TvisPage::doMouseUp(plat::TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    doClick(this);
}

// Lays the page out from the top down, each row taking its place from one already set. The
// visibility of the controls must be settled before, since hidden ones change the rows.
void TvisPage::doResize(plat::TObject*) {
    const int32_t col = gp(320);
    const int32_t sliderW = std::max(gp(120), 1);
    hideBox->setBounds(gp(8), gp(8), gp(200), gp(16));
    inEdit->setBounds(col, gp(8), gp(80), inEdit->height());
    outEdit->setBounds(col, inEdit->top() + gp(24), gp(80), outEdit->height());
    // Each cross gets an area 20 wide, 4 to the right of its edit: unscaled, an edit at 320 that
    // is 80 wide has its cross from 404 to 424.
    inBox = TRect{inEdit->left() + inEdit->width() + gp(4), inEdit->top(),
                  inEdit->left() + inEdit->width() + gp(24), inEdit->top() + inEdit->height()};
    outBox = TRect{outEdit->left() + outEdit->width() + gp(4), outEdit->top(),
                   outEdit->left() + outEdit->width() + gp(24), outEdit->top() + outEdit->height()};
    // The inside controls, then the same pattern below the mask button for the outside ones.
    const auto column = [&](int32_t y, TsliderLite* intensity, TsliderLite* opacity,
                            TcheckBox* grey, TcolourButton* tint) {
        // A hidden intensity slider takes no row. Unscaled and starting at 60, an image has
        // intensity at 60, opacity at 80 and grey at 100; a vector layer has opacity at 60 and
        // grey at 80. The grey row's position is returned for placing what follows.
        if (intensity->visible()) {
            intensity->setBounds(col, y, sliderW, gp(12));
            y += gp(20);
        }
        opacity->setBounds(col, y, sliderW, gp(12));
        y += gp(20);
        grey->setBounds(col, y, gp(16), gp(16));
        // Without a grey box, as for monochrome layers, the tint button moves left into its place.
        const int32_t tintX = grey->visible() ? col + gp(32) : col;
        tint->setBounds(tintX, y - gp(2), gp(140), gp(20));
        return y;
    };
    const int32_t greyY =
        column(outEdit->top() + gp(28), intensityBox, opacityBox, greyBox, monoBut);
    tranBox->setBounds(col, greyY + gp(24), gp(200), gp(16));
    // Hangs on the grey row, so the mask button and all below it move up when the intensity row is
    // missing: unscaled from 168 to 148.
    maskBut->setBounds(gp(8), greyY + gp(68), gp(140), gp(20));
    column(maskBut->top() + gp(28), outIntensityBox, outOpacityBox, outGreyBox, outMonoBut);
    boundBox->setBounds(gp(8), maskBut->top() - gp(44), gp(220), gp(16));
    vertexBox->setBounds(gp(8), boundBox->top() + gp(16), gp(220), gp(16));
    const int32_t bw = std::max(copyBut->width(), gp(130));
    // Kept at the bottom right corner; on a page too small for that the position stops at 0
    // instead of going negative.
    copyBut->setBounds(std::max(width() - bw - gp(8), 0), std::max(height() - gp(20) - gp(20), 0),
                       bw, gp(20));
}

void TvisPage::paint() {
    TQVcontrol::paint();
    if (!flayer)
        return;
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // Writes a label that ends 6 pixels left of its control, centred on its height. A hidden
    // control gets no label.
    const auto leftOf = [&c](const TControl& ctl, const std::string& text) {
        if (!ctl.visible())
            return;
        c.textOut(ctl.left() - c.textWidth(text) - gp(6),
                  ctl.top() + (ctl.height() - c.textHeight(text)) / 2, text);
    };
    leftOf(*inEdit, word("layer", "drop-in scale") + " 1:");
    leftOf(*outEdit, word("layer", "drop-out scale") + " 1:");
    leftOf(*intensityBox, insideCaption("image intensity"));
    leftOf(*opacityBox, insideCaption("image opacity"));
    leftOf(*greyBox, insideCaption("draw in greyscale"));
    leftOf(*outIntensityBox, word("layer", "image intensity outside mask polygons"));
    leftOf(*outOpacityBox, word("layer", "image opacity outside mask polygons"));
    leftOf(*outGreyBox, word("layer", "outside mask in greyscale"));

    // The mask file, in blue right of its button.
    const std::string& mf = flayer->mask->fname;
    if (!mf.empty()) {
        // The name has the room from here to 4 pixels before the right edge and is shortened to
        // fit; the width is held at 0 or more for a narrow page.
        const int32_t x = maskBut->left() + maskBut->width() + gp(8);
        c.font().setColor(kBlue);
        c.textOut(x, maskBut->top() + (maskBut->height() - c.textHeight(mf)) / 2,
                  Tos::shortenedFilename(c, std::max(0, clientWidth() - x - gp(4)), mf));
    }
    c.pen().setColor(0xC0C0C0);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    for (const int32_t y : {maskBut->top() - gp(6), copyBut->top() - gp(3)}) {
        c.moveTo(0, y);
        c.lineTo(clientWidth(), y);
    }
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);

    // A red cross beside a scale that differs from its reset value.
    c.pen().setColor(kRed);
    c.pen().setWidth(std::max(gp(2), 1));
    const auto cross = [&c](const TRect& r) {
        // The arm is half the smaller side less 2, but at least 2: a box of 20 by 22 gives 8. The
        // extra 1 on the end points makes up for a line leaving out its last pixel, so both ends
        // of a stroke reach equally far.
        const int32_t s = std::max(std::min(r.width(), r.height()) / 2 - 2, 2);
        const int32_t cx = (r.left + r.right) / 2;
        const int32_t cy = (r.top + r.bottom) / 2;
        c.moveTo(cx - s, cy - s);
        c.lineTo(cx + s + 1, cy + s + 1);
        c.moveTo(cx + s, cy - s);
        c.lineTo(cx - s - 1, cy + s + 1);
    };
    // The same comparison as in doMouseMove; if the two differed, a cross could be drawn that does
    // not react.
    if (flayer->dropIn != resetDropIn())
        cross(inBox);
    if (flayer->dropOut != resetDropOut())
        cross(outBox);
    // The wider pen was meant for the crosses alone, so the width is put back before the canvas is
    // used again.
    c.pen().setWidth(1);
}

} // namespace qv
