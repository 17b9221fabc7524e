/*
 * Cuts the live layer with one chosen object, asking for a width and a mode first when the caller
 * shows the pop-out. The fields cutterWidth and cutterMode hold the settings: doPreShow fills them
 * from the settings file and copies them into the controls, doClick copies valid edits back, and
 * apply hands them to TpolyAdd. execute has to run before apply if the settings are to be stored,
 * since it sets the flag that apply tests. A polygon cutter uses neither setting for its cut.
 */
#include "navigation/TcutterPopOut.h"

#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/r_edit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "project/r_layers.h"
#include "view/TpolyAdd.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace r_edit_detail;

namespace {

constexpr int32_t maxMode = 2;

// The ring of the largest absolute area (the first of equal ones).
Txyvalues largestRing(const TpolyXyValues& rings) {
    const Txyvalues* best = nullptr;
    // Starts below 0 so that a ring of area 0 can still be chosen. Signs are dropped: areas of -12
    // and 5 give the first ring.
    double bestArea = -1;
    for (const Txyvalues& ring : rings) {
        const double a = std::fabs(toolbox().area(ring));
        if (a > bestArea) {
            bestArea = a;
            best = &ring;
        }
    }
    return best ? *best : Txyvalues{};
}

bool isClosed(const Txyvalues& part) {
    // Four points are the least: three corners and the first one repeated. The ends are compared
    // exactly, so a gap of a rounding error makes the line an open one.
    return part.size() > 3 && part.front().x == part.back().x && part.front().y == part.back().y;
}

} // namespace

TcutterPopOut::TcutterPopOut(plat::ui::TComponent* aowner, Tgob* cutter)
    : TmodalControl(aowner), fgob(cutter), ini(r_layers::toolsIni) {
    widEdit = new Tedit(this);
    widEdit->setParent(this);
    widEdit->settext("0.0");
    optBox = new TcomboBox(this);
    optBox->setParent(this);
    optBox->add(word("tools", "preserve buffer segments"), 0);
    optBox->add(word("tools", "delete buffer segments"), 1);
    optBox->add(word("tools", "merge buffer segments"), 2);
    optBox->setIndex(0);
    // The handlers are attached after the starting text and row are set, so those cannot reach
    // doClick and change the fields.
    widEdit->onChange = {this, &TcutterPopOut::doClick};
    optBox->onChange = {this, &TcutterPopOut::doClick};
    onPreShow = {this, &TcutterPopOut::doPreShow};
    onPostResize = {this, &TcutterPopOut::doLayout};
    setBounds(left(), top(), gp(300), gp(100));
    doLayout(this);
}

TcutterPopOut::~TcutterPopOut() = default;

bool TcutterPopOut::asks() const {
    return !(isLive && fgob && fgob->obType() == obPolygon);
}

void TcutterPopOut::doPreShow(plat::TObject*) {
    if (ini) {
        // As the palette's cutter reads it: a mode beyond the list is the nearest one.
        cutterMode = std::clamp(toolInt(*ini, "cutter mode"), 0, maxMode);
        cutterWidth = toolReal(*ini, "cutter width");
    }
    widEdit->settext(fixedText(2, cutterWidth));
    // The row ids given in the constructor are the modes themselves, so no mapping is needed.
    optBox->setselid(cutterMode);
    // At width 0 apply cuts along the line itself and the mode has no effect.
    optBox->setEnabled(cutterWidth > 0);
}

void TcutterPopOut::doClick(plat::TObject* sender) {
    if (sender == widEdit) {
        double w = 0;
        // A width that is no number, or that no buffer can have, leaves the last one.
        if (!readNumber(widEdit->gettext(), w) || w < 0)
            return;
        cutterWidth = w;
        optBox->setEnabled(cutterWidth > 0);
        invalidate(); // the mode caption greys with the box
    } else if (sender == optBox && optBox->getselId() >= 0) {
        cutterMode = optBox->getselId();
    }
}

bool TcutterPopOut::usableWidth() const {
    // isfinite rules out NaN and infinity. The test in doClick does not cover a width that came
    // from the settings file or was set by a caller.
    return std::isfinite(cutterWidth) && cutterWidth >= 0;
}

bool TcutterPopOut::execute(int32_t x, int32_t y) {
    shown = true;
    if (TmodalControl::execute(x, y) != plat::ui::mrOk)
        return false;
    if (usableWidth())
        return true;
    plat::report(plat::ReportKind::Warning,
                 word("select", "The cutter width must be a number of 0 or more."));
    return false;
}

bool TcutterPopOut::apply(TgobArray& live) {
    if (!fgob || !usableWidth())
        return false;
    if (shown && ini) {
        writeToolInt(*ini, "cutter mode", cutterMode);
        (void)writeToolReal(*ini, "cutter width", cutterWidth);
    }
    TpolyAdd engine;
    if (fgob->obType() == obPolygon) {
        // A polygon that is not found in the live layer gets -1 and cuts with its first ring
        // instead of by index.
        const int32_t index = isLive ? live.IndexOf(fgob) : -1;
        if (index >= 0)
            engine.CutWithPoly(live, index);
        else if (!fgob->xy.empty())
            engine.Cutter(live, fgob->xy[0]);
        return true;
    }
    if (fgob->xy.empty() || fgob->xy[0].empty())
        return true;
    const Txyvalues& part = fgob->xy[0];
    if (cutterWidth != 0) {
        TbufferLite buffer(toolbox());
        // Clamped again because cutterMode is public and may not have passed through doPreShow.
        const int32_t mode = std::clamp(cutterMode, 0, maxMode);
        if (isClosed(part)) {
            buffer.executeTorus(part, cutterWidth);
            // The largest ring is the outer boundary, since the inner rings of the band lie within
            // it.
            const Txyvalues outer = largestRing(buffer.results);
            if (!outer.empty())
                engine.BufferCutter(live, TpolyXyValues{outer}, mode);
        } else {
            buffer.ExecuteRoundEnded(part, cutterWidth);
            engine.BufferCutter(live, buffer.results, mode);
        }
    } else if (part.size() >= 2) {
        // A single point has no line to cut along, so at width 0 it cuts nothing; with a width it
        // takes the buffer branch above.
        engine.Cutter(live, part);
    }
    return true;
}

void TcutterPopOut::doLayout(plat::TObject*) {
    widEdit->setBounds(gp(80), gp(8), gp(60), gp(20));
    // Leaves 80 units on the left for the caption and 8 on the right, but never goes below 40.
    optBox->setBounds(gp(80), gp(32), std::max(gp(40), width() - gp(88)), gp(20));
    invalidate();
}

void TcutterPopOut::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    plat::gfx::Canvas& c = canvas();
    uiFont(c);
    c.font().setColor(0);
    fontman->CaptionL(c, widEdit, word("select", "cutter width"));
    fontman->CaptionR(c, widEdit, word("units", "metres"));
    fontman->CaptionL(c, optBox, word("select", "cutter mode"));
}

} // namespace qv
