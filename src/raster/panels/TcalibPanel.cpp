/*
 * Calibrates an image from control points that the user places by dragging it under a fixed red
 * cross, or corrects by typing. TdetailPanel draws the image around a centre and turns a finished
 * drag into a new world position, which TcalibPanel stores in cp[stage] with its pixel position.
 * Finish then either writes the scale into the image itself (kDistance) or saves a rotated or
 * warped copy. setOption has to run first, as it makes the edits; startPoints fills the points,
 * and setStage or update shows one.
 */
#include "raster/panels/TcalibPanel.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/Tpick.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pen.h"
#include "raster/draw/TBMoperations.h"
#include "raster/draw/TimageMan.h"
#include "raster/panels/rasterPanels_p.h"
#include "raster/r_BitBase.h"
#include "view/TviewPanel.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace qv {

namespace {

using rasterPanels::gp;

constexpr double kDegreesPerRadian = 57.29577951308232286;
// TColor holds red in the lowest byte, then green, then blue, so 255 alone is pure red.
constexpr TColor kRed = 255;
constexpr TColor kPanelGreen = 200 | (255 << 8) | (200 << 16);

} // namespace

// ---- TdetailPanel

TdetailPanel::TdetailPanel(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>()), vw(std::make_unique<Tview>()) {
    setCursor(plat::ui::crHandPoint);
    onMouseDown = {this, &TdetailPanel::doMouseDown};
    onMouseMove = {this, &TdetailPanel::doMouseMove};
    onMouseUp = {this, &TdetailPanel::doMouseUp};
}

TdetailPanel::~TdetailPanel() = default;

// Only stores the pointer; the new image appears at the next setCentre or redraw.
void TdetailPanel::setIo(TimageOb* value) {
    fio = value;
}

void TdetailPanel::setCentre(double x, double y) {
    vw->centrex = x;
    vw->centrey = y;
    // Dividing by ppp magnifies: with an image mp of 2 and ppp of 4, a screen pixel spans 0.5
    // world units, so an image pixel covers 4 screen pixels.
    if (fio && fio->mp > 0)
        vw->setmp(fio->mp / ppp);
    redraw();
}

void TdetailPanel::redraw() {
    // Runs first so that the bitmap, the view's box and its canvas agree with the control's
    // present size before anything is drawn.
    doResize();
    TosDraw::NullFill(bm->canvas(), vw->box);
    if (fio && vw->mp() > 0) {
        theImageMan().Draw(*vw, *fio);
        int32_t l = 0, t = 0, r = 0, b = 0;
        // World y grows upwards, so the top left corner on screen is (x1, y2) and the bottom right
        // one (x2, y1).
        vw->screenXY(fio->x1, fio->y2, l, t);
        vw->screenXY(fio->x2, fio->y1, r, b);
        plat::gfx::Canvas& c = bm->canvas();
        // Without the clear brush, the rectangle that outlines the image would be filled over it.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.pen().setColor(0);
        c.pen().setWidth(1);
        c.rectangle(l, t, r, b);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
    invalidate();
}

void TdetailPanel::doResize() {
    if (bm->width() != width() || bm->height() != height())
        bm->setSize(width(), height());
    vw->box = {0, 0, width(), height()};
    // The view draws into bm through these pointers, so they are set again after a possible
    // setSize.
    vw->fbm = &bm->bitmap();
    vw->canvas = &bm->canvas();
}

void TdetailPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TdetailPanel::doMouseDown(plat::TObject*, plat::ui::TMouseButton, plat::ui::TShiftState,
                               int32_t x, int32_t y) {
    dragging = true;
    vw->downx = x;
    vw->downy = y;
    vw->cursorx = x;
    vw->cursory = y;
}

void TdetailPanel::doMouseMove(plat::TObject*, plat::ui::TShiftState, int32_t x, int32_t y) {
    vw->cursorx = x;
    vw->cursory = y;
    // The image is not drawn anew during a drag; paint shifts the finished bitmap by the pointer's
    // offset.
    if (dragging)
        invalidate();
}

void TdetailPanel::doMouseUp(plat::TObject*, plat::ui::TMouseButton, plat::ui::TShiftState,
                             int32_t x, int32_t y) {
    // Ignores a release whose press did not begin on this panel.
    if (!dragging)
        return;
    dragging = false;
    vw->cursorx = x;
    vw->cursory = y;
    const double mp = vw->mp();
    // Dragging the image right brings ground further left under the cross, hence the minus; y has
    // the opposite sign because screen rows grow downwards. With mp = 0.5 and the centre at (500,
    // 300), a drag of 20 right and 20 down gives (490, 310). The view's own centre stays put until
    // the owner calls setCentre.
    newx = vw->centrex - (vw->cursorx - vw->downx) * mp;
    newy = vw->centrey + (vw->cursory - vw->downy) * mp;
    invalidate();
    if (onChange)
        onChange(this);
}

void TdetailPanel::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setColor(0xFFFFFF);
    // Clears the strips that the shifted bitmap leaves uncovered during a drag.
    c.fillRect({0, 0, width(), height()});
    const int32_t ox = dragging ? vw->cursorx - vw->downx : 0;
    const int32_t oy = dragging ? vw->cursory - vw->downy : 0;
    bm->drawTo(c, ox, oy);
    c.pen().setColor(kRed);
    c.pen().setWidth(1);
    // The cross stays in the middle while the image moves, so it marks the control point.
    c.moveTo(width() / 2, 0);
    c.lineTo(width() / 2, height());
    c.moveTo(0, height() / 2);
    c.lineTo(width(), height() / 2);
}

// ---- TcalibPanel

TcalibPanel::TcalibPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    setColor(kPanelGreen);
    dp = new TdetailPanel(this);
    dp->setParent(this);
    dp->onChange = {this, &TcalibPanel::doClick};
    finishBut = new Tbutton(this);
    finishBut->setParent(this);
    finishBut->setCaption(word("general", "Finish calibration"));
    finishBut->onClick = {this, &TcalibPanel::doClick};
    cancelBut = new Tbutton(this);
    cancelBut->setParent(this);
    cancelBut->setCaption(word("utility", "Cancel"));
    cancelBut->onClick = {this, &TcalibPanel::doClick};
}

TcalibPanel::~TcalibPanel() = default;

Tedit* TcalibPanel::makeEdit() {
    auto* e = new Tedit(this);
    e->setParent(this);
    e->onChange = {this, &TcalibPanel::doClick};
    return e;
}

// Call this once per panel, before update or setStage, since each call makes new edits. The
// distance edit exists only for kDistance and starts hidden, because stage 0 asks for the position
// of A.
void TcalibPanel::setOption(int32_t value) {
    option = value;
    stage = 0;
    xedit = makeEdit();
    yedit = makeEdit();
    if (option == kDistance) {
        distEdit = makeEdit();
        distEdit->setVisible(false);
    }
    setBounds(left(), top(), width() > 0 ? width() : gp(228), gp(80) + gp(228));
    // Lays out the new edits even if setBounds changed nothing.
    doResize();
}

void TcalibPanel::setStage(int32_t value) {
    // The stage is already 0 after setOption, so setStage(0) shows nothing then; the first point
    // needs a direct call of update.
    if (value == stage)
        return;
    stage = value;
    update();
    invalidate();
}

void TcalibPanel::startPoints(int32_t w, int32_t h, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (option == kFourPoints) {
        // The four points run clockwise from the bottom left, each a sixteenth in from the edges.
        // For an image of 1600 by 800 the first is at pixel (100, 750), as rows count from the top
        // while y counts from the bottom.
        cp[0] = {.x = x1 + dx / 16, .y = y1 + dy / 16, .xi = w / 16, .yi = h - h / 16};
        cp[1] = {.x = x1 + dx / 16, .y = y2 - dy / 16, .xi = w / 16, .yi = h / 16};
        cp[2] = {.x = x2 - dx / 16, .y = y2 - dy / 16, .xi = w - w / 16, .yi = h / 16};
        cp[3] = {.x = x2 - dx / 16, .y = y1 + dy / 16, .xi = w - w / 16, .yi = h - h / 16};
    } else {
        // Two points lie at mid-height, an eighth in from each side: an extent 1600 wide puts them
        // 1200 apart, which is the starting distance.
        cp[0] = {.x = x1 + dx / 8, .y = y1 + dy / 2, .xi = w / 8, .yi = h / 2};
        cp[1] = {.x = x2 - dx / 8, .y = y1 + dy / 2, .xi = w - w / 8, .yi = h / 2};
        distance = cp[1].x - cp[0].x;
    }
    for (TcontrolPt& p : cp) {
        // x, y is the position to calibrate to, which typing may change; dx, dy is where the
        // detail view centres.
        p.dx = p.x;
        p.dy = p.y;
    }
}

void TcalibPanel::update() {
    // The name is also the window's own "paint what is invalid now", which this keeps doing.
    if (!xedit || stage < 0 || stage > 3) {
        // Without edits, or with a stage outside cp, there is no point to show, so only the base
        // class's work is done.
        TQVcontrol::update();
        return;
    }
    const TcontrolPt& p = cp[stage];
    const auto show = [](Tedit* e, double v) { e->settext(os->DoubleToStr(2, v)); };
    if (option == kDistance) {
        // A is fixed by its coordinates, B only by its distance from A, so the edits swap with the
        // stage.
        const bool first = stage == 0;
        xedit->setVisible(first);
        yedit->setVisible(first);
        distEdit->setVisible(!first);
        if (first) {
            show(xedit, cp[0].x);
            show(yedit, cp[0].y);
        } else {
            show(distEdit, distance);
        }
    } else {
        show(xedit, p.x);
        show(yedit, p.y);
    }
    // Centres on dx, dy and not on x, y: a typed coordinate must not move the view away from the
    // spot that was picked.
    dp->setCentre(p.dx, p.dy);
    invalidate();
    TQVcontrol::update();
}

void TcalibPanel::doClick(plat::TObject* sender) {
    if (stage < 0 || stage > 3)
        return;
    TcontrolPt& p = cp[stage];
    if (sender == dp) {
        // A drag replaces the typed position as well as the view's centre, and the pixel position
        // is then worked out again from it.
        p.dx = p.x = dp->newx;
        p.dy = p.y = dp->newy;
        xedit->settext(os->DoubleToStr(2, p.x));
        yedit->settext(os->DoubleToStr(2, p.y));
        if (viewBm)
            viewBm->screenXY(p.x, p.y, p.xi, p.yi);
        update();
        if (vp)
            vp->invalidate();
    } else if (sender == xedit) {
        // Typing changes only the world coordinate. The pixel position stays, and that pairing of
        // pixel and true coordinate is what the calibration is computed from.
        p.x = rasterPanels::numberOr0(xedit->gettext());
    } else if (sender == yedit) {
        p.y = rasterPanels::numberOr0(yedit->gettext());
    } else if (sender == distEdit && distEdit) {
        distance = rasterPanels::numberOr0(distEdit->gettext());
        if (vp)
            vp->invalidate();
    } else if (sender == cancelBut) {
        finished();
    } else if (sender == finishBut) {
        finish();
    }
}

void TcalibPanel::finish() {
    if (option == kDistance) {
        if (calibrateInPlace())
            finished();
        return;
    }
    // Two points give their scale as world distance over pixel distance, so neither may be 0.
    if (pixelDistance() == 0 || (option == kTwoPoints && worldDistance() == 0)) {
        r_base::yo(word("utility", "The control points coincide: move them apart"));
        return;
    }
    const int32_t type = os->getFileType(filename);
    std::string target;
    if (onPickFile) {
        // A set onPickFile takes the place of the file dialog; an empty name counts as cancelled
        // in both cases.
        target = onPickFile(type);
    } else {
        Tpick picker;
        if (picker.Save(screenx, screeny, type, "raster"))
            target = picker.getFname();
    }
    // A cancelled picker leaves the panel open with its points.
    if (!target.empty() && saveAs(target))
        finished();
}

void TcalibPanel::finished() {
    if (os)
        os->delay(10, onFinish, this);
}

double TcalibPanel::pixelDistance() const {
    return std::hypot(cp[1].xi - cp[0].xi, cp[1].yi - cp[0].yi);
}

double TcalibPanel::worldDistance() const {
    return std::hypot(cp[1].x - cp[0].x, cp[1].y - cp[0].y);
}

bool TcalibPanel::imageSize(int32_t& w, int32_t& h) const {
    TimageOb* io = dp->io();
    if (!io || io->width <= 0 || io->height <= 0)
        return false;
    w = io->width;
    h = io->height;
    return true;
}

bool TcalibPanel::saveAs(const std::string& target) {
    TimageOb* io = dp->io();
    int32_t w = 0, h = 0;
    if (!io || !imageSize(w, h)) {
        r_base::yo(word("utility", "The image could not be read") + ": " + filename);
        return false;
    }
    std::unique_ptr<Tbm24> bm;
    if (!theImageMan().getAsBM(bm, *io) || !bm) {
        r_base::yo(word("utility", "The image could not be read") + ": " + filename);
        return false;
    }
    TBMoperations op;
    bool ok = false;
    if (option == kFourPoints) {
        // The warper takes top left, top right, bottom right, bottom left.
        op.cp[0] = cp[1];
        // cp starts at the bottom left, so the warper's order begins with cp[1] and cp[0] comes
        // last.
        op.cp[1] = cp[2];
        op.cp[2] = cp[3];
        op.cp[3] = cp[0];
        ok = op.fourcorners(*bm, target);
    } else {
        const double pd = pixelDistance();
        const double wd = worldDistance();
        if (pd == 0 || wd == 0) {
            r_base::yo(word("utility", "The control points coincide: move them apart"));
            return false;
        }
        const TcontrolPt& a = cp[0];
        const TcontrolPt& b = cp[1];
        const double f = wd / pd;
        // Places the unturned image so that A's pixel falls on A's world position. With A at pixel
        // (100, 300) of an image 400 high, world (1000, 2000) and f = 2, left is 800 and bottom is
        // 2000 - 2 * 100 = 1800.
        double left = a.x - a.xi * f;
        double bottom = a.y - f * (h - a.yi);
        // Pixel rows grow downwards, so the world's y difference is taken from A to B reversed.
        const double rotation =
            std::atan2(b.xi - a.xi, b.yi - a.yi) - std::atan2(b.x - a.x, a.y - b.y);
        // Both angles are measured from straight down. If B lies to the right of A in the image
        // but north-east of it on the ground, they are 90 and 135 degrees, so the turn is -45. The
        // copy is saved only if the rotation succeeded.
        ok = op.RotateBitmap(*bm, rotation * kDegreesPerRadian, a.x, a.y, left, bottom, f) &&
             op.saveas(*bm, left, bottom, f, target);
    }
    if (!ok) {
        r_base::yo(word("utility", "The calibrated image was not written") + ": " + target);
        return false;
    }
    rasterPanels::showDone(onDone);
    return true;
}

// Sets position and scale without turning the image: A's coordinates, the two pixel positions and
// the distance decide everything.
bool TcalibPanel::calibrateInPlace() {
    int32_t w = 0, h = 0;
    if (!imageSize(w, h)) {
        r_base::yo(word("utility", "The image could not be read") + ": " + filename);
        return false;
    }
    const double pd = pixelDistance();
    // Written as a negated test so that a NaN distance is refused too.
    if (pd == 0 || !(distance > 0)) {
        r_base::yo(word("utility", "The points coincide or the distance is not above 0"));
        return false;
    }
    // The trailer goes into the image itself: a file the user may not write stays as it is.
    if (::access(filename.c_str(), W_OK) != 0) {
        r_base::yo(word("utility", "The image cannot be written") + ": " + filename + " (" +
                   std::strerror(errno) + ")");
        return false;
    }
    const TcontrolPt& a = cp[0];
    // With A at pixel (100, 300) and world (5000, 7000), B 500 pixels away and a distance of 1000,
    // mp is 2, left 4800 and topY 7600. An image 400 high then has its bottom at 6800, which is
    // 400 * 2 below the top.
    const double mp = distance / pd;
    const double left = a.x - mp * a.xi;
    const double topY = a.y + mp * a.yi;
    const double bottom = a.y - mp * (h - a.yi);
    if (!r_BitBase::QVcalibrate(filename, w, h, left, topY, mp) ||
        !r_BitBase::MakeWorldFile(filename, w, h, left, bottom, mp)) {
        r_base::yo(word("utility", "The calibration was not written") + ": " + filename);
        return false;
    }
    // Reached only after both writes succeeded, so a failed calibration is not passed on to the
    // image manager.
    theImageMan().AmendCalibration(filename, w, h, left, bottom, mp);
    rasterPanels::showDone(onDone);
    return true;
}

void TcalibPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TcalibPanel::doResize() {
    const int32_t w = width();
    const int32_t editLeft = gp(40);
    const int32_t editWidth = std::max(gp(40), w - editLeft - gp(24));
    int32_t y = gp(22);
    if (xedit)
        xedit->setBounds(editLeft, y, editWidth, gp(20));
    // Shares the first row with xedit, as the two are not shown together, and starts further right
    // to make room for its longer caption.
    if (distEdit)
        distEdit->setBounds(editLeft + gp(60), y, std::max(gp(40), editWidth - gp(60)), gp(20));
    y += gp(24);
    if (yedit)
        yedit->setBounds(editLeft, y, editWidth, gp(20));
    y += gp(28);
    // The largest square that fits between the edits and the buttons, or 0 when the panel is too
    // low. With sizes unscaled by gp, a panel of 228 by 308 gives min(220, 308 - 74 - 30) = 204.
    const int32_t side = std::max(0, std::min(w - gp(8), height() - y - gp(30)));
    dp->setBounds((w - side) / 2, y, side, side);
    const int32_t bottom = height() - gp(26);
    cancelBut->setBounds(gp(4), bottom, cancelBut->width(), gp(20));
    finishBut->setBoundsR(w - gp(4), bottom);
}

void TcalibPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.pen().setColor(0);
    c.moveTo(0, height() - 1);
    c.lineTo(width(), height() - 1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(kRed);
    const char* letters[] = {" A", " B", " C", " D"};
    // The clamp keeps a stage outside 0 to 3 from reading past the letters.
    c.textOut(gp(4), gp(4), word("utility", "Reference point") + letters[std::clamp(stage, 0, 3)]);
    c.font().setColor(0);
    const auto captions = [&](Tedit* e, const std::string& leftText) {
        if (!e || !e->visible())
            return;
        // Hidden edits were skipped above, so a caption comes and goes with its edit as the stage
        // changes.
        c.textOut(e->left() - c.textWidth(leftText) - gp(4), e->top() + gp(3), leftText);
        c.textOut(e->left() + e->width() + gp(4), e->top() + gp(3), "m");
    };
    captions(xedit, "X =");
    captions(yedit, "Y =");
    captions(distEdit, word("utility", "distance to A") + " =");
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
