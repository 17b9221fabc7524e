/*
 * Turns the black and white form of an image into vector objects, gathers them in g and writes
 * them to a drawing. With the edges and thinned options the Execute button converts the whole
 * image through r2v; with the flood option doFlood adds the one area under the preview's current
 * point. The preview vpL may be null; it supplies the temporary lines and the bitmaps for
 * flooding. After g changes, followResults sets which buttons can be used.
 */
#include "raster/panels/Tr2vOptions.h"

#include "bitmap/TrgnMake.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/draw/TimageMan.h"
#include "raster/draw/Tr2v.h"
#include "raster/panels/rasterPanels_p.h"
#include "view/r_viewEx.h"

#include <algorithm>

namespace qv {

namespace {

using rasterPanels::gp;

constexpr int32_t kDrawingType = 1;

TcheckBox* makeBox(Tr2vOptions* owner, const std::string& caption, bool checked) {
    auto* box = new TcheckBox(owner);
    box->setParent(owner);
    box->setCaption(word("utility", caption));
    box->setchecked(checked);
    return box;
}

Tbutton* makeButton(Tr2vOptions* owner, const std::string& caption, bool enabled) {
    auto* b = new Tbutton(owner);
    b->setParent(owner);
    b->setCaption(word("utility", caption));
    b->setEnabled(enabled);
    b->onClick = {owner, &Tr2vOptions::doClick};
    return b;
}

// The wait window for the run of one conversion, closed however the run ends.
struct TwaitScope {
    TwaitScope() { r_wait2::waitCaption(word("utility", "processing"), ""); }
    ~TwaitScope() { r_wait2::waitHideWindow(); }
    // A copy would hide the wait window when it ends, while the first scope is still running.
    TwaitScope(const TwaitScope&) = delete;
    TwaitScope& operator=(const TwaitScope&) = delete;
};

} // namespace

Tr2vOptions::Tr2vOptions(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), r2v(std::make_unique<Tr2v>()), g(std::make_unique<TgobArray>()) {
    withBackground = true;
    r2v->withBounds = true;
    r2v->asPolys = true;
    r2v->deleteDangles = false;
    r2v->tidyLines = false;
    r2v->RemoveSelfBorders = false;
    executeBut = makeButton(this, "Execute", true);
    saveBut = makeButton(this, "Save as", false);
    clearBut = makeButton(this, "Clear", false);
    linesBut = makeButton(this, "Clear temporary lines", false);
    polyBox = makeBox(this, "Save as polygons", true);
    smallBox = makeBox(this, "Delete polygons smaller than", false);
    dangleBox = makeBox(this, "Delete dangles", false);
    boundBox = makeBox(this, "Include bounding box", true);
    islandBox = makeBox(this, "Ignore islands", false);
    smoothBox = makeBox(this, "Smoothen edges", false);
    thinbox = makeBox(this, "Use thinned bitmap", false);
    // The dangle, island and smoothing boxes have no click handler; their state is read when a
    // conversion runs.
    for (TcheckBox* b : {polyBox, smallBox, thinbox, boundBox})
        b->onClick = {this, &Tr2vOptions::doClick};
    pixEdit = new Tedit(this);
    pixEdit->setParent(this);
    pixEdit->settext("8");
    pixEdit->setEnabled(false);
    pixEdit->rightCaption = word("general", "pixels");
    // Comes last because it leads to layout, which uses every button, box and edit made above.
    setOption(kEdges);
}

Tr2vOptions::~Tr2vOptions() = default;

// Sets the height and the visible controls together; a value out of range is clamped.
void Tr2vOptions::setOption(int32_t value) {
    foption = std::clamp(value, kEdges, kFlood);
    // The height follows the rows in layout. For edges the last row ends at 84 and the temporary
    // lines button starts at 144 - 24 - 24 = 96; the thinned option has one more row of 20, hence
    // 164.
    const int32_t h = foption == kEdges ? 144 : foption == kThinned ? 164 : 120;
    setBounds(left(), top(), gp(200), gp(h));
    layout();
}

// Only the flood option decodes at once, since its preview needs the bitmap before any click; the
// others decode on Execute. setOption does not load anything, so the flood option has to be set
// before the image. The preview gets a plain pointer while bm keeps ownership, and null when
// decoding fails.
void Tr2vOptions::setIo(TimageOb* value) {
    fio = value;
    if (foption != kFlood || !fio)
        return;
    bm.reset();
    if (!decode(bm))
        bm.reset();
    if (vpL)
        vpL->setraw(bm.get());
}

// Loads into a fresh bitmap and moves it to out only on success, so a failure leaves out as it
// was. The reason goes to the log; telling the user is left to the caller.
bool Tr2vOptions::decode(std::unique_ptr<plat::gfx::Bitmap>& out) const {
    if (!fio)
        return false;
    auto fresh = std::make_unique<plat::gfx::Bitmap>(0, 0, plat::gfx::PixelFormat::Mono1);
    std::string error;
    if (!plat::gfx::loadImage(fio->filename, *fresh, plat::gfx::PixelFormat::Mono1, &error)) {
        r_base::log("** raster to vector: " + fio->filename + ": " + error);
        return false;
    }
    out = std::move(fresh);
    return true;
}

// Gives 0 when the box is not ticked, and raises a negative entry to 0.
int32_t Tr2vOptions::smallestPixels() const {
    if (!smallBox->checked())
        return 0;
    return std::max(0, Tos::StrToInt(pixEdit->gettext()));
}

void Tr2vOptions::tempLines(TgobArray& out) const {
    if (!vpL)
        return;
    // A line with fewer than two points has no segment and is left out.
    for (const Txyvalues& line : vpL->lines)
        if (line.size() >= 2)
            out.add(obLine, line);
}

// The lines button depends on the preview's lines, not on g, so it can be enabled while there is
// nothing to save.
void Tr2vOptions::followResults() {
    const bool any = g->count() > 0;
    saveBut->setEnabled(any);
    clearBut->setEnabled(any);
    linesBut->setEnabled(vpL && !vpL->lines.empty());
}

void Tr2vOptions::redrawPreview() {
    if (!vpL)
        return;
    vpL->redraw();
    vpL->refresh();
}

void Tr2vOptions::doClick(plat::TObject* sender) {
    if (sender == vpL && vpL) {
        linesBut->setEnabled(!vpL->lines.empty());
        return;
    }
    if (sender == polyBox) {
        smallBox->setEnabled(polyBox->checked());
        // Carries on as a click on smallBox, so that pixEdit follows as well: with polygons off it
        // is disabled even if smallBox is still ticked.
        sender = smallBox;
    }
    if (sender == smallBox) {
        pixEdit->setEnabled(smallBox->checked() && smallBox->enabled());
        invalidate();
        return;
    }
    if (sender == thinbox) {
        if (vpL) {
            if (thinbox->checked())
                vpL->onPreFlood = {this, &Tr2vOptions::doPreFlood};
            else
                vpL->onPreFlood = {};
        }
        return;
    }
    if (sender == linesBut) {
        if (vpL)
            vpL->lines.clear();
        linesBut->setEnabled(false);
        redrawPreview();
        return;
    }
    if (sender == clearBut) {
        g->clear();
        followResults();
        redrawPreview();
        return;
    }
    if (sender == saveBut) {
        std::string file;
        if (onPickFile) {
            file = onPickFile();
        } else {
            Tpick picker;
            if (picker.Save(screenx, screeny, kDrawingType, "vector"))
                file = picker.getFname();
        }
        if (!file.empty())
            save(file);
        return;
    }
    // From here on only the Execute button counts, and it needs an image; flooding works through
    // doFlood instead.
    if (sender != executeBut || !fio || foption == kFlood)
        return;
    TwaitScope wait;
    if (!decode(bm)) {
        r_base::yo(word("utility", "the image could not be read") + ": " + fio->filename);
        return;
    }
    TgobArray burnt;
    tempLines(burnt);
    r2v->tempLines = burnt.count() > 0 ? &burnt : nullptr;
    r2v->asPolys = polyBox->checked();
    r2v->withBounds = boundBox->checked();
    r2v->smallestPolyPixels = smallestPixels();
    if (foption == kThinned)
        r2v->deleteDangles = dangleBox->checked();
    const double topy = fio->y2;
    if (foption == kEdges)
        (void)r2v->simple(*bm, fio->x1, topy, fio->mp, *g);
    else
        (void)r2v->convert(*bm, fio->x1, topy, fio->mp, g.get());
    // burnt ends with this call while r2v lives on and is used again by doPreFlood, so the pointer
    // must not stay behind.
    r2v->tempLines = nullptr;
    redrawPreview();
    followResults();
}

// Runs the thinned bitmap through r2v with null in place of g, so this step adds no objects to the
// results. r2v still has the settings of the constructor or of the last Execute.
void Tr2vOptions::doPreFlood(plat::TObject*) {
    if (foption != kFlood || !thinbox->checked() || !vpL || !vpL->thinned || !fio)
        return;
    (void)r2v->convert(*vpL->thinned, fio->x1, fio->y2, fio->mp, nullptr);
}

// Converts the preview's whole mono bitmap into a local list and copies over only the polygon that
// is hit. It uses its own converter with fixed settings, so the boxes of the other options have no
// effect here.
void Tr2vOptions::doFlood(plat::TObject*) {
    if (!vpL || !vpL->mono || !fio)
        return;
    TwaitScope wait;
    TgobArray found;
    Tr2v converter;
    converter.withBounds = true;
    converter.asPolys = true;
    converter.deleteDangles = false;
    converter.tidyLines = false;
    converter.RemoveSelfBorders = false;
    if (converter.simple(*vpL->mono, fio->x1, fio->y2, fio->mp, found)) {
        const int32_t hit = found.hitPoly(vpL->view->worldx, vpL->view->worldy);
        // A click whose point lies in none of the areas found adds nothing.
        if (Tgob* poly = hit >= 0 ? found.getItem(hit) : nullptr; poly && !poly->xy.empty()) {
            TpolyXyValues rings = poly->xy;
            // Keeps the first ring and drops the rest. The test for an empty xy above makes sure
            // that this only shortens the list and never adds an empty ring.
            if (islandBox->checked())
                rings.resize(1);
            // Follows the island step, so rings already dropped are not smoothed.
            if (smoothBox->checked()) {
                TTidyLine smoother;
                for (Txyvalues& ring : rings)
                    smoother.tidy(ring, 2 * fio->mp);
            }
            // Areas add up over several clicks until Clear, and save writes them together.
            g->add(obPolygon, rings);
        }
    }
    redrawPreview();
    followResults();
}

// g is kept after writing, so the same results can be saved again under another name.
bool Tr2vOptions::save(const std::string& fileName) {
    TwriteDra writer;
    if (!writer.write(*g, fileName)) {
        r_base::yo(word("utility", "The drawing was not written") + ": " + fileName +
                   (writer.err.empty() ? "" : " (" + writer.err + ")"));
        return false;
    }
    rasterPanels::showDone(onDone);
    return true;
}

void Tr2vOptions::resize() {
    TQVcontrol::resize();
    layout();
}

// Shows the controls of the current option and stacks them from the top, with y as the running
// position; the buttons are placed from the bottom edge up.
void Tr2vOptions::layout() {
    const bool flood = foption == kFlood;
    polyBox->setVisible(!flood);
    smallBox->setVisible(!flood);
    pixEdit->setVisible(!flood);
    boundBox->setVisible(!flood);
    dangleBox->setVisible(foption == kThinned);
    islandBox->setVisible(flood);
    smoothBox->setVisible(flood);
    thinbox->setVisible(flood);
    executeBut->setVisible(!flood);
    int32_t y = gp(4);
    const auto row = [&](plat::ui::TControl* c) {
        c->setBounds(gp(4), y, std::max(0, width() - gp(8)), gp(18));
        y += gp(20);
    };
    if (flood) {
        row(islandBox);
        row(smoothBox);
        row(thinbox);
    } else {
        row(polyBox);
        row(smallBox);
        pixEdit->setBounds(gp(24), y, gp(50), gp(18));
        y += gp(22);
        if (foption == kThinned)
            row(dangleBox);
        row(boundBox);
    }
    const int32_t bottom = height() - gp(24);
    linesBut->setBounds(gp(4), bottom - gp(24), gp(140), gp(20));
    int32_t right = width() - gp(4);
    // Placed from right to left, each taking its right edge from the one before. A hidden button
    // is skipped, so with the flood option saveBut moves into the corner and no gap is left.
    for (Tbutton* b : {executeBut, saveBut, clearBut}) {
        if (!b->visible())
            continue;
        right = b->setBoundsR(right, bottom) - gp(4);
    }
}

void Tr2vOptions::paint() {
    TQVcontrol::paint();
    // The unit text is drawn by the panel and not by the edit, so it has to be left out when the
    // edit is hidden.
    if (!pixEdit->visible())
        return;
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(pixEdit->left() + pixEdit->width() + gp(4), pixEdit->top() + gp(2),
              pixEdit->rightCaption);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
