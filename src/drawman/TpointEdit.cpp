/*
 * Edits the coordinates, rotation and size of one point in place. setGob loads the controls from
 * the point, and every control then reports to doClick, which writes the new value into the point
 * at once. The same doClick also receives the delayed event that finally raises onChange. Before
 * each write the point is checked against its collection, so one that has left it is dropped
 * rather than written.
 */
#include "drawman/TpointEdit.h"

#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "drawman/TgobEdit.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>

namespace qv {

using plat::ui::TComponent;
using toolpick::gp;

namespace {

// Pairs with readTypedLocal, which also goes through os when there is one, so that text shown here
// can be read back.
std::string twoDecimals(double value) {
    return os ? os->DoubleToStr(2, value) : Tos::DoubleToStr(2, ".", value);
}

} // namespace

TpointEdit::TpointEdit(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = TgobEdit::editColour;
    auto number = [this]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TpointEdit::doClick};
        return e;
    };
    auto slider = [this](double lo, double hi, const std::string& units) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = lo;
        s->max = hi;
        s->units = units;
        s->backColour = TgobEdit::editColour;
        s->onChange = {this, &TpointEdit::doClick};
        return s;
    };
    xedit = number();
    yedit = number();
    rotSlider = slider(-180, 180, word("units", "degrees"));
    multSlider = slider(25, 500, word("units", "percent"));
    // Hooked before setBounds, so a resize raised by it already reaches doResize; the four
    // controls placed there must exist by then.
    onResize = {this, &TpointEdit::doResize};
    setBounds(0, 0, gp(300), gp(134));
}

TpointEdit::~TpointEdit() {
    discardTimer();
}

// Emptying the event keeps it from calling a destroyed panel, and keeps setGob from reporting a
// change of the previous point under the new one.
void TpointEdit::discardTimer() {
    if (timer) {
        // The deferred event frees itself when its time comes; it calls nothing now.
        timer->fevent = {};
        timer = nullptr;
    }
}

// fmod keeps the sign and leaves less than a full turn, so either loop runs once at most: 270
// becomes -90, -540 becomes -180, and 180 stays. Infinity and NaN give 0.
double TpointEdit::rotationShown(double degrees) {
    if (!std::isfinite(degrees))
        return 0;
    degrees = std::fmod(degrees, 360.0);
    while (degrees > 180)
        degrees -= 360;
    while (degrees < -180)
        degrees += 360;
    return degrees;
}

void TpointEdit::setGob(Tgob* value) {
    discardTimer();
    fgob = value;
    fcoll = value ? value->g : nullptr;
    heldDepartures = fcoll ? fcoll->departures() : 0;
    // With no point the controls keep their last contents and nothing is reported.
    if (!fgob)
        return;
    if (!fgob->xy.empty() && !fgob->xy[0].empty()) {
        xedit->settext(twoDecimals(fgob->xy[0][0].x));
        yedit->settext(twoDecimals(fgob->xy[0][0].y));
    }
    rotSlider->setPos(rotationShown(fgob->textrotation));
    multSlider->setPos(fgob->symbolMultiply);
    onChange.raise(this);
}

void TpointEdit::doClick(plat::TObject* sender) {
    if (sender && sender == timer) {
        // Forgotten before the report, because the event frees itself and a handler may call
        // setGob, which would otherwise touch it through discardTimer.
        timer = nullptr;
        onChange.raise(this);
        return;
    }
    if (fgob && fcoll && !fcoll->stillHolds(fgob, heldDepartures))
        fgob = nullptr;
    if (!fgob || !sender)
        return;
    Tgob& g = *fgob;
    if (sender == rotSlider) {
        g.textrotation = rotSlider->getPos();
    } else if (sender == multSlider) {
        g.symbolMultiply = static_cast<int32_t>(std::lround(multSlider->getPos()));
    } else if (sender == xedit || sender == yedit) {
        double v = 0;
        const bool isX = sender == xedit;
        // Text that does not read as a number, such as a half-typed one, leaves the point alone
        // and schedules no report.
        if (!toolpick::readTypedLocal((isX ? xedit : yedit)->gettext(), v) || g.xy.empty() ||
            g.xy[0].empty())
            return;
        if (isX) {
            // All four members take the same value, or they would disagree with the first vertex.
            g.xy[0][0].x = v;
            g.x1 = v;
            g.x2 = v;
            g.seedx = v;
        } else {
            g.xy[0][0].y = v;
            g.y1 = v;
            g.y2 = v;
            g.seedy = v;
        }
    } else {
        return;
    }
    // Each change starts the wait afresh: changes at 0, 300 and 600 ms give one report at about
    // 1100 ms.
    if (timer)
        timer->restart();
    else
        timer = TDelayedEvent::create(500, {this, &TpointEdit::doClick});
}

void TpointEdit::doResize(plat::TObject*) {
    const int32_t x = gp(80);
    xedit->setBounds(x, gp(20), gp(110), gp(20));
    yedit->setBounds(x, gp(44), gp(110), gp(20));
    // The sliders share the width: at 300 unscaled pixels they span 8 to 146 and 154 to 292. The
    // floor of 1 keeps the width positive on a very narrow panel.
    rotSlider->setBounds(gp(8), gp(84), std::max(width() / 2 - gp(12), 1), gp(22));
    multSlider->setBounds(width() / 2 + gp(4), gp(84), std::max(width() / 2 - gp(12), 1), gp(22));
}

void TpointEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    toolpick::setFont(c, 8, true, plat::gfx::RGB(0, 0, 0));
    toolpick::textAt(c, gp(8), gp(2), word("edit", "coordinates"));
    toolpick::setFont(c, 8, false, plat::gfx::RGB(0, 0, 0));
    const std::string ordinate = word("edit", "ordinate");
    // Labels are placed from the controls' bounds, so they follow whatever doResize sets.
    for (const auto& [box, letter] : {std::pair{xedit, "X "}, std::pair{yedit, "Y "}}) {
        toolpick::textAt(c, gp(8), box->top() + gp(3), letter + ordinate);
        toolpick::textAt(c, box->left() + box->width() + gp(4), box->top() + gp(3), "m");
    }
    toolpick::textAt(c, rotSlider->left(), rotSlider->top() - gp(16),
                     word("units", "clockwise rotation"));
    toolpick::textAt(c, multSlider->left(), multSlider->top() - gp(16),
                     word("units", "multiply size"));
}

} // namespace qv
