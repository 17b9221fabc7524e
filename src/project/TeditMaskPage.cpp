/*
 * Builds the controls of the site mask page, copies a mask's settings into them and writes the
 * user's changes back to that mask. Control enters through setlayer, which finds the mask and
 * hands it to setMeta; from then on the controls report to doClick, which tells them apart by
 * sender, updates fmeta and raises onChanged. Clipping takes a separate path through clipLive and
 * raises onClipLive instead. Both fmeta and livelayer are borrowed pointers, so setlayer or
 * reenter must run again when the layer or its mask object is replaced. paint reads the same fmeta
 * for the captions, the units and the preview.
 */
#include "project/TeditMaskPage.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TsliderLite.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "project/Tlayer.h"
#include "project/Tlivelayer.h"
#include "project/r_layerPages.h"
#include "topology/Tcrop.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"
#include "view/TmetaClip.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace qv {

using namespace plat::ui;

namespace {

// Masks are read from drawing files.
constexpr int32_t kDrawingType = 1;

int32_t gp(double v) {
    return r_layers::pagePixels(v);
}
// Hides qv::word inside this file, so the captions here are looked up under "live" without naming
// that section at each call.
std::string word(const std::string& term) {
    return qv::word("live", term);
}

} // namespace

// The helper lambdas connect their controls to doClick, which picks its action by comparing the
// sender with the member pointers. A control added here therefore needs its own branch there;
// without one it falls into the final else and nothing is stored or reported.
TeditMaskPage::TeditMaskPage(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    auto box = [this](const char* caption) {
        return r_layers::pageBox(*this, word(caption), {this, &TeditMaskPage::doClick});
    };
    auto slider = [this]() {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->units = "%";
        s->onChange = {this, &TeditMaskPage::doClick};
        return s;
    };
    auto edit = [this]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TeditMaskPage::doClick};
        return e;
    };
    auto colourButton = [this](const char* caption) {
        auto* b = new TcolourButton(this);
        b->setParent(this);
        b->setCaption(word(caption));
        b->onSelect = {this, &TeditMaskPage::doClick};
        return b;
    };
    // Just the one bit is set, so the button is given a single file type, which is also passed as
    // its default.
    std::bitset<256> types;
    types.set(kDrawingType);
    openBut = new TopenFileButton(this, types, kDrawingType, "edit mask");
    openBut->setParent(this);
    openBut->setCaption(word("Choose site mask"));
    openBut->withclear = true;
    openBut->onResult = {this, &TeditMaskPage::doClick};
    activeBox = box("Mask is active");
    showBox = box("Show mask when using drawing tools");
    intensitySlider = slider();
    bShowBox = box("Show boundary");
    colourBut = colourButton("Choose inner band colour");
    BwidEdit = edit();
    BpercentSlider = slider();
    BcolourBut = colourButton("Choose boundary colour");
    widEdit = edit();
    metresBox = box("dimensions as metres on the ground");
    clipBut = new Tbutton(this);
    clipBut->setParent(this);
    clipBut->setCaption(word("Clip the live layer to the site mask"));
    clipBut->onClick = {this, &TeditMaskPage::doClick};
    // Stays disabled until setMeta finds a mask file and a live layer that holds objects.
    clipBut->setEnabled(false);
    onResize = {this, &TeditMaskPage::doResize};
}

TeditMaskPage::~TeditMaskPage() = default;

// The cast gives null for a null layer and for one that is not a Tlivelayer; setMeta then gets no
// mask and turns the mask controls off. The layer pointer is kept either way, because reenter
// passes it in again.
void TeditMaskPage::setlayer(Tlayer* layer) {
    livelayer = layer;
    auto* live = dynamic_cast<Tlivelayer*>(layer);
    setMeta(live ? live->metaclip.get() : nullptr);
}

// Going through setlayer fetches metaclip from the layer afresh, so a mask object exchanged since
// the last visit replaces the old pointer in fmeta.
void TeditMaskPage::reenter() {
    setlayer(livelayer);
}

// Accepts null, which unchecks and disables the boxes. The enabled states form a chain: a mask
// file enables showBox, showBox enables bShowBox and, when checked, the intensity slider, and
// bShowBox decides the boundary controls. The statements must keep that order, as each step reads
// the state set by the one before.
void TeditMaskPage::setMeta(TmetaClip* meta) {
    fmeta = meta;
    clipBut->setEnabled(livelayer && livelayer->fg && livelayer->fg->getcount() > 0 && fmeta &&
                        !fmeta->fclipfile.empty());
    const bool hasFile = fmeta && !fmeta->fclipfile.empty();
    intensitySlider->setPos(fmeta ? fmeta->intensity : 0);
    activeBox->setEnabled(hasFile);
    showBox->setEnabled(hasFile);
    activeBox->setchecked(fmeta && fmeta->active);
    showBox->setchecked(fmeta && fmeta->showclip);
    intensitySlider->setEnable(showBox->enabled() && showBox->checked());
    bShowBox->setEnabled(showBox->enabled());
    bShowBox->setchecked(fmeta && fmeta->showBoundary);
    // Without a mask the colours, widths and opacity keep their last values, but enableBoundary
    // has them disabled.
    if (fmeta) {
        colourBut->setcoli(fmeta->bandColour);
        BcolourBut->setcoli(fmeta->boundaryColour);
        BwidEdit->settext(r_layers::upTo2Decimals(fmeta->bandMM, false));
        widEdit->settext(r_layers::upTo2Decimals(fmeta->boundaryMM, false));
        BpercentSlider->setPos(fmeta->bandPercent);
        metresBox->setchecked(fmeta->asMetres);
    }
    enableBoundary();
    invalidate();
}

// Needs bShowBox to be up to date first, so setMeta calls it last and doClick calls it after a
// change of that box. The boundary colour has a further condition: with a boundaryMM of 0 its
// button stays disabled even when the boundary is shown.
void TeditMaskPage::enableBoundary() {
    const bool on = bShowBox->enabled() && bShowBox->checked();
    colourBut->setEnabled(on);
    BwidEdit->setEnabled(on);
    BpercentSlider->setEnable(on);
    widEdit->setEnabled(on);
    metresBox->setEnabled(on);
    BcolourBut->setEnabled(on && fmeta && fmeta->boundaryMM > 0);
}

// Leaves the width untouched when the text is no usable number, so a half-typed entry does not
// destroy the stored value: with 2.5 stored, "abc" or "-1" keeps 2.5, while "0" is taken. The UK
// number format stands in when there is no os object.
void TeditMaskPage::readWidth(const Tedit& edit, double& width) {
    double value = 0;
    if (os ? os->StrToDouble(edit.gettext(), value) : Tos::StrToDoubleUK(edit.gettext(), value))
        if (std::isfinite(value) && value >= 0)
            width = value;
}

void TeditMaskPage::doClick(plat::TObject* sender) {
    // Handled before the check of fmeta because clipLive tests its own preconditions. It returns
    // without onChanged, since the clip alters the layer's objects and not the mask's settings.
    if (sender == clipBut) {
        if (clipLive())
            onClipLive.raise(this);
        return;
    }
    if (!fmeta)
        return;
    if (sender == activeBox) {
        fmeta->active = activeBox->checked();
        fmeta->refreshClip();
    } else if (sender == showBox) {
        fmeta->showclip = showBox->checked();
        fmeta->refreshClip();
        intensitySlider->setEnable(showBox->checked());
        invalidate();
    } else if (sender == openBut) {
        // The "clear" choice reports an empty name: the mask file and its objects go.
        (void)fmeta->loadFromFile(openBut->fname);
        // The file decides which controls are usable and what the preview shows, so the whole page
        // is loaded again from the same mask.
        setMeta(fmeta);
    } else if (sender == intensitySlider) {
        fmeta->intensity = intensitySlider->getPosi();
    } else if (sender == bShowBox) {
        fmeta->showBoundary = bShowBox->checked();
        enableBoundary();
        invalidate();
    } else if (sender == BpercentSlider) {
        fmeta->bandPercent = BpercentSlider->getPosi();
    } else if (sender == colourBut) {
        fmeta->bandColour = colourBut->getcolI();
    } else if (sender == BwidEdit) {
        readWidth(*BwidEdit, fmeta->bandMM);
    } else if (sender == widEdit) {
        readWidth(*widEdit, fmeta->boundaryMM);
    } else if (sender == BcolourBut) {
        fmeta->boundaryColour = BcolourBut->getcolI();
    } else if (sender == metresBox) {
        fmeta->asMetres = metresBox->checked();
        // The unit beside the two width edits is painted text, "m" or "mm", and changes only with
        // a repaint.
        invalidate();
    } else {
        return;
    }
    onChanged.raise(this);
}

void TeditMaskPage::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Missing layer, objects or mask end in a silent false; a mask without polygons or a crop that
// keeps nothing also tells the user why. The order matters: the back-up has to be stored before
// the crop changes the objects in place, and the undo snapshot is taken after the bounds are
// renewed.
bool TeditMaskPage::clipLive() {
    if (!livelayer || !livelayer->fg || livelayer->fg->getcount() == 0 || !fmeta || !fmeta->fclipG)
        return false;
    // The polygons are gathered in a local array, which leaves out the mask's other object types
    // and keeps the crop working on copies rather than on the mask's own objects.
    TgobArray clipper;
    for (int32_t i = 0; i < fmeta->fclipG->getcount(); ++i)
        if (const Tgob* gob = fmeta->fclipG->getItem(i); gob && gob->obType() == obPolygon)
            clipper.add()->assign(*gob);
    clipper.updateBounds();
    if (clipper.getcount() == 0) {
        message(word("the site mask holds no polygons"));
        return false;
    }
    TgobArray& live = *livelayer->fg;
    if (backups)
        (void)backups->saveLive(live);
    Tcrop crop;
    if (!crop.crop(live, clipper)) {
        // The crop leaves the objects as they were when nothing lies inside the mask.
        message(word("nothing of the live layer lies inside the site mask"));
        return false;
    }
    // The crop can shrink the extent, so the array's bounds are renewed first and the layer's
    // after them.
    live.updateBounds();
    livelayer->UpdateBounds();
    if (bul)
        bul->save("clip");
    return true;
}

std::string TeditMaskPage::areaText(double squareMetres) {
    if (squareMetres < 10000)
        return r_layers::upTo2Decimals(squareMetres, true) + " m²";
    if (squareMetres < 1000000)
        return r_layers::upTo2Decimals(squareMetres / 10000, true) + " Ha";
    return r_layers::upTo2Decimals(squareMetres / 1000000, true) + " Km²";
}

// Stacks the controls by a running y, so changing one step moves everything below it. Before
// scaling, openBut starts at 20, activeBox at 44, bShowBox at 104 and metresBox at 240. Sliders
// and edits start at 120 to leave room for the captions that paint puts on their left. clipBut
// hangs from the bottom edge instead, 28 up and 22 high, which leaves 6 below it.
void TeditMaskPage::doResize(plat::TObject*) {
    int32_t y = gp(20);
    openBut->setBounds(gp(8), y, gp(160), gp(22));
    y += gp(24);
    activeBox->setBounds(gp(8), y, gp(300), gp(20));
    y += gp(20);
    showBox->setBounds(gp(8), y, gp(300), gp(20));
    y += gp(20);
    intensitySlider->setBounds(gp(120), y, gp(100), gp(12));
    y += gp(20);
    bShowBox->setBounds(gp(8), y, gp(300), gp(20));
    y += gp(20);
    colourBut->setBounds(gp(20), y, gp(160), gp(22));
    y += gp(24);
    BwidEdit->setBounds(gp(120), y, gp(40), gp(20));
    y += gp(24);
    BpercentSlider->setBounds(gp(120), y, gp(100), gp(12));
    y += gp(20);
    BcolourBut->setBounds(gp(20), y, gp(160), gp(22));
    y += gp(24);
    widEdit->setBounds(gp(120), y, gp(40), gp(20));
    y += gp(24);
    metresBox->setBounds(gp(20), y, gp(300), gp(20));
    clipBut->setBounds(gp(8), height() - gp(28), gp(260), gp(22));
}

// Places its text from the bounds of the controls, so the captions follow whatever doResize has
// set. The preview is drawn last, and the early returns skip it when there is no mask to show or
// no room for it.
void TeditMaskPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    r_layers::captionFont(c);
    c.font().setColor(0xFF0000);
    c.textOut(gp(8), gp(6),
              "The optional site mask is one or more polygons defining the extent of your "
              "property or project area");
    const bool hasFile = fmeta && !fmeta->fclipfile.empty();
    if (hasFile)
        c.textOut(openBut->left() + openBut->width(),
                  openBut->top() + (openBut->height() - c.textHeight("M")) / 2,
                  " " + fmeta->fclipfile);
    auto leftOf = [&c](const TControl& control, const std::string& text) {
        r_layers::captionBeside(c, control, text, true);
    };
    auto rightOf = [&c](const TControl& control, const std::string& text) {
        r_layers::captionBeside(c, control, text, false);
    };
    const std::string unit = word(fmeta && fmeta->asMetres ? "m" : "mm");
    leftOf(*intensitySlider, word("intensity"));
    leftOf(*BwidEdit, word("inner band width"));
    rightOf(*BwidEdit, unit);
    leftOf(*BpercentSlider, word("opacity"));
    leftOf(*widEdit, word("boundary width"));
    rightOf(*widEdit, unit);
    if (!hasFile || !fmeta->fclipG || fmeta->fclipG->getcount() == 0)
        return;
    // The preview: the right half below the file button, fitted to the mask's polygons.
    Tview view;
    view.box = TRect{clientWidth() / 2, openBut->top() + openBut->height() + gp(8),
                     clientWidth() - gp(8), clipBut->top() - gp(8)};
    // A narrow or low page leaves an empty box: at a scale of 1 and a width of 16, left and right
    // both come to 8. Fitting an extent to such a box would make no sense.
    if (view.box.right <= view.box.left || view.box.bottom <= view.box.top)
        return;
    TgobArray& g = *fmeta->fclipG;
    // The extent is read from x1 to y2 just below, so the bounds must be fresh before that.
    g.updateBounds();
    view.extent.left = g.x1;
    view.extent.bottom = g.y1;
    view.extent.right = g.x2;
    view.extent.top = g.y2;
    view.ZoomToExtentPlus();
    c.brush().setColor(0xFFFFFF);
    // The polygons are filled without an outline. The solid pen is put back after the loop, and
    // the brush is cleared there so that the total is written without a filled background.
    c.pen().setStyle(plat::gfx::TPenStyle::psClear);
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || gob->obType() != obPolygon)
            continue;
        Tpoints pts;
        TiList counts;
        if (view.screenXY(gob->xy, pts, counts) && !pts.empty())
            c.handle()->polyPolygon(pts, counts);
    }
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string total = word("Total area") + ": " + areaText(fmeta->fclipArea);
    c.font().setColor(0);
    c.textOut((view.box.left + view.box.right - c.textWidth(total)) / 2,
              (view.box.top + view.box.bottom - c.textHeight(total)) / 2, total);
}

} // namespace qv
