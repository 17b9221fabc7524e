/*
 * Calibrates an image from three typed numbers: the left and right x and the bottom y. A change in
 * an edit arrives in doClick, which reads the three again and enables Finish only when they form
 * an extent. Finish reads them once more, derives one pixel size from the width, then writes the
 * world file and the trailer. Cancel and a successful finish both lead to onFinish; a failed one
 * does not.
 */
#include "raster/panels/TcalibOptions.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "raster/panels/rasterPanels_p.h"
#include "raster/r_BitBase.h"

#include <algorithm>

namespace qv {

namespace {
using rasterPanels::gp;
}

TcalibOptions::TcalibOptions(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    setColor(dlgColour);
    for (Tedit** e : {&x1edit, &x2edit, &y1edit}) {
        *e = new Tedit(this);
        (*e)->setParent(this);
        (*e)->onChange = {this, &TcalibOptions::doClick};
    }
    cancelBut = new Tbutton(this);
    cancelBut->setParent(this);
    cancelBut->setCaption(word("utility", "Cancel"));
    cancelBut->onClick = {this, &TcalibOptions::doClick};
    finishBut = new Tbutton(this);
    finishBut->setParent(this);
    finishBut->setCaption(word("utility", "Finish calibration"));
    finishBut->onClick = {this, &TcalibOptions::doClick};
    finishBut->setEnabled(false);
    // Comes last because resize uses the edits and buttons without testing them for null.
    setBounds(left(), top(), gp(220), gp(120));
}

bool TcalibOptions::readValues() {
    bool ok = true;
    const auto read = [&](Tedit* e, double& v) {
        // Cleared first, so a failed read does not leave the number of an earlier edit behind.
        v = 0;
        if (!rasterPanels::readNumber(e->gettext(), v))
            ok = false;
    };
    read(x1edit, x1);
    read(x2edit, x2);
    read(y1edit, y1);
    // Strictly less: equal values would give a pixel size of 0 in finish, and swapped ones a
    // negative size.
    return ok && x1 < x2;
}

void TcalibOptions::doClick(plat::TObject* sender) {
    if (sender == cancelBut) {
        os->delay(10, onFinish, this);
        return;
    }
    if (sender == finishBut) {
        if (finish())
            os->delay(10, onFinish, this);
        return;
    }
    finishBut->setEnabled(readValues());
}

bool TcalibOptions::finish() {
    if (!readValues()) {
        finishBut->setEnabled(false);
        return false;
    }
    int32_t w = 0, h = 0;
    if (!rasterPanels::imageSize(filename, w, h)) {
        r_base::yo(word("utility", "The width of the image could not be read") + ": " + filename);
        return false;
    }
    // Pixels are square, so the width alone sets the scale. With x from 2000 to 4000, y1 = 100 and
    // an image of 1000 by 500, mp is 2 and top is 100 + 500 * 2 = 1100.
    const double mp = (x2 - x1) / w;
    const double top = y1 + h * mp;
    // The world file call takes the bottom y, the trailer call the top y.
    if (!r_BitBase::MakeWorldFile(filename, w, h, x1, y1, mp) ||
        !r_BitBase::QVcalibrate(filename, w, h, x1, top, mp)) {
        r_base::yo(word("utility", "The calibration was not written") + ": " + filename);
        return false;
    }
    rasterPanels::showDone(onDone);
    return true;
}

void TcalibOptions::resize() {
    TQVcontrol::resize();
    const int32_t editLeft = gp(70);
    const int32_t w = std::max(gp(40), width() - editLeft - gp(24));
    int32_t y = gp(6);
    for (Tedit* e : {x1edit, x2edit, y1edit}) {
        e->setBounds(editLeft, y, w, gp(20));
        y += gp(24);
    }
    const int32_t bottom = height() - gp(26);
    cancelBut->setBounds(gp(4), bottom, cancelBut->width(), gp(20));
    finishBut->setBoundsR(width() - gp(4), bottom);
}

void TcalibOptions::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::pair<Tedit*, const char*> rows[] = {
        {x1edit, "left X"}, {x2edit, "right X"}, {y1edit, "bottom Y"}};
    for (const auto& [e, caption] : rows) {
        const std::string text = word("utility", caption) + " =";
        // Right-aligns the caption against its edit, whatever the length of the translated word.
        c.textOut(e->left() - c.textWidth(text) - gp(4), e->top() + gp(3), text);
        c.textOut(e->left() + e->width() + gp(4), e->top() + gp(3), "m");
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
