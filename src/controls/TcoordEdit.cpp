/*
 * Two small modal forms that let the user type numbers at a chosen screen point. In both, execute
 * writes the caller's value into the edit as text, places the form, shows it, and parses the text
 * back only when it closes with OK. The distance form also keeps a live preview: a change in the
 * edit leads through doClick to a repaint, and paint asks barLength to read the text again. layOut
 * serves both forms and runs again after a resize.
 */
#include "controls/TcoordEdit.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/r_edit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

using namespace r_edit_detail;

namespace {

std::string numberText(double v) {
    return fixedText(2, v);
}
void uiFontBlack(Canvas& c) {
    uiFont(c);
    c.font().setColor(0);
}

// Puts the form at the screen point and then inside the work area: right edge, left edge,
// bottom, top, in that order, so a form larger than the area ends at its left or top edge.
void placeInWorkArea(TForm& f, int32_t x, int32_t y) {
    const TRect wa = os ? os->workarea() : application().screen().workAreaRect();
    const int32_t w = f.width();
    const int32_t h = f.height();
    // With a work area from 0 to 1000 and a form 300 wide, x = 900 becomes 700. A form 1200 wide
    // first gets -200 and the left test then brings it back to 0.
    if (x + w > wa.right)
        x = wa.right - w;
    if (x < wa.left)
        x = wa.left;
    if (y + h > wa.bottom)
        y = wa.bottom - h;
    if (y < wa.top)
        y = wa.top;
    f.setBounds(x, y, w, h);
}

// The edits at half the form's width, OK at the bottom right and Cancel 4 pixels left of it.
void layOut(TmodalControl& f, Tedit* first, Tedit* second) {
    first->setBounds(f.width() / 2, gp(4), gp(70), gp(20));
    // The distance form has one edit and passes null here.
    if (second)
        second->setBounds(f.width() / 2, gp(28), gp(70), gp(20));
    const int32_t t = f.height() - gp(24);
    const int32_t okLeft = f.width() - gp(4) - f.okbut->width();
    f.okbut->setBoundsL(okLeft, t, f.okbut->width(), gp(20));
    f.cancelBut->setBoundsL(okLeft - 4 - f.cancelBut->width(), t, f.cancelBut->width(), gp(20));
}

} // namespace

// ---- TcoordEdit

TcoordEdit::TcoordEdit(TComponent* aowner) : TmodalControl(aowner) {
    xedit = new Tedit(this);
    xedit->setParent(this);
    yedit = new Tedit(this);
    yedit->setParent(this);
    onPostResize = {this, &TcoordEdit::doLayout};
    setBounds(left(), top(), gp(300), gp(90));
    // Called directly as well, so the first layout does not depend on setBounds raising
    // onPostResize.
    doLayout(this);
}

TcoordEdit::~TcoordEdit() = default;

void TcoordEdit::doLayout(plat::TObject*) {
    layOut(*this, xedit, yedit);
}

bool TcoordEdit::execute(double& x, double& y, int32_t screenx, int32_t screeny) {
    xedit->settext(numberText(x));
    yedit->settext(numberText(y));
    placeInWorkArea(*this, screenx, screeny);
    // Any result but OK leaves before the texts are read, so x and y keep the caller's values.
    if (showModal() != mrOk)
        return false;
    if (!readNumber(xedit->gettext(), x))
        return false;
    return readNumber(yedit->gettext(), y);
}

void TcoordEdit::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    Canvas& c = canvas();
    uiFontBlack(c);
    fontman->CaptionL(c, xedit, word("edit", "X ordinate"));
    fontman->CaptionL(c, yedit, word("edit", "Y ordinate"));
    fontman->CaptionR(c, xedit, word("units", "metres"));
    fontman->CaptionR(c, yedit, word("units", "metres"));
}

// ---- TdistanceEdit

TdistanceEdit::TdistanceEdit(TComponent* aowner) : TmodalControl(aowner) {
    dedit = new Tedit(this);
    dedit->setParent(this);
    dedit->onChange = {this, &TdistanceEdit::doClick};
    title = word("edit", "distance");
    onPostResize = {this, &TdistanceEdit::doLayout};
    setBounds(left(), top(), gp(300), gp(90));
    doLayout(this);
}

TdistanceEdit::~TdistanceEdit() = default;

void TdistanceEdit::doLayout(plat::TObject*) {
    layOut(*this, dedit, nullptr);
}

bool TdistanceEdit::execute(double& distance, int32_t screenx, int32_t screeny,
                            double metresPerPixel) {
    // barLength and paint both read mp, so it is set before the form is shown.
    mp = metresPerPixel;
    dedit->settext(numberText(distance));
    placeInWorkArea(*this, screenx, screeny);
    if (showModal() != mrOk)
        return false;
    return readNumber(dedit->gettext(), distance);
}

// The parsed value is thrown away, as barLength reads the text again during the paint. Text that
// cannot be read asks for no repaint, so a half-typed number does not by itself wipe the last bar.
void TdistanceEdit::doClick(plat::TObject*) {
    double d = 0;
    if (readNumber(dedit->gettext(), d))
        repaint();
}

int32_t TdistanceEdit::barLength() const {
    // Writing the test as !(mp > 0) turns away NaN along with zero and negative scales; isfinite
    // then turns away infinity. The division below relies on both.
    if (!(mp > 0) || !std::isfinite(mp))
        return 0;
    double d = 0;
    if (!readNumber(dedit->gettext(), d))
        return 0;
    // Measured in doubles and cut to the form before it becomes a pixel count.
    const double n = std::min(std::fabs(d / mp), static_cast<double>(width()));
    return plat::round32(n);
}

void TdistanceEdit::paint() {
    TmodalControl::paint();
    Canvas& c = canvas();
    uiFontBlack(c);
    if (fontman) {
        fontman->CaptionL(c, dedit, title);
        fontman->CaptionR(c, dedit, word("units", "metres"));
    }
    if (mp > 0 && std::isfinite(mp)) {
        // Pixels per millimetre times metres per pixel is metres of ground per millimetre of
        // screen, and 1000 makes that a plain ratio: at 96 / 25.4 and mp = 1 it is about 3780.
        const double ppmm = os ? os->getppmm() : 96 / 25.4;
        (void)TosDraw::DrawMiniScaleBar(c, 8, gp(4) + gp(50), width() - 16, ppmm * mp * 1000);
    }
    const int32_t n = barLength();
    if (n > 0) {
        // The bar starts at x = 8, so a length already cut to the form's width could still run
        // past the edge: on a form 300 wide, n = 300 would end at 308 and is held at 299.
        const int32_t right = std::min(8 + n, width() - 1);
        c.pen().setWidth(1);
        c.pen().setColor(255);
        // Two one-pixel lines, one directly above the other, make the bar two pixels thick.
        for (const int32_t y : {gp(50), gp(50) - 1}) {
            c.moveTo(8, y);
            c.lineTo(right, y);
        }
        c.pen().setColor(0);
    }
}

} // namespace qv
