/*
 * Keeps a latitude and longitude and a projected X and Y in step through one shared TlatLong2
 * converter. A change in a control reaches doClick, which starts a timer tagged with the
 * direction; when it fires, convert reads the source pair, checks its range, and either fills the
 * other pair or marks the result invalid. The projection panel works on the same converter, so
 * choosing another system recalculates latitude and longitude from the X and Y already shown.
 */
#include "coords/panels/TcoordPanel.h"

#include "controls/TPickLatLong.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/r_edit.h"
#include "coords/TlatLong.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TprojPanelLite.h"
#include "coords/panels/panels_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Timer.h"

#include <cmath>

namespace qv {

namespace {

using coordsPanels::gp;

// Must stay paired with readNumber: both use os when it exists and the UK format otherwise, so
// text written here reads back under the same number format.
std::string numberText(int32_t decimals, double v) {
    return os ? os->DoubleToString(decimals, v) : Tos::DoubleToStringUK(decimals, v);
}

double readNumber(const std::string& text) {
    return os ? os->StrToDouble(text) : Tos::StrToDoubleUK(text);
}

} // namespace

TcoordPanel::TcoordPanel(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), LL(std::make_unique<TlatLong2>()) {
    withBackground = true;
    auto angle = [this](bool ns, const char* title) {
        auto* p = new TPickLatLong(this);
        p->setParent(this);
        p->fNS = ns;
        p->fformat = 202;
        p->withDlg = false;
        p->title = word("general", title);
        p->onChange = {this, &TcoordPanel::doClick};
        return p;
    };
    latEdit = angle(true, "Latitude");
    longEdit = angle(false, "Longtitude");
    // The "0" is set before onChange is attached, so filling in the starting text cannot start a
    // timer.
    auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->numeric = 1;
        e->settext("0");
        e->onChange = {this, &TcoordPanel::doClick};
        return e;
    };
    xedit = edit();
    yEdit = edit();
    projPanel = new TprojPanelLite(this, *LL);
    projPanel->setenabled(true);
    projPanel->onChange = {this, &TcoordPanel::doClick};
    auto button = [this](const char* caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(word("utility", caption));
        b->onClick = {this, &TcoordPanel::doClick};
        return b;
    };
    copyLLBut = button("Copy lat/long coordinates");
    copyXYbut = button("Copy XY coordinates");
    setBounds(left(), top(), gp(384), gp(400));
    // The layout must come first, because doChangeHeight works out the panel's height from where
    // doResize put projPanel. The null sender then converts the starting angles without the 500 ms
    // wait.
    doResize();
    doChangeHeight();
    doClick(nullptr);
}

TcoordPanel::~TcoordPanel() {
    // The controls go with the component before the converter they work on.
    delete timer;
    timer = nullptr;
    delete projPanel;
    projPanel = nullptr;
}

void TcoordPanel::doChangeHeight() {
    const int32_t h = projPanel->top() + projPanel->height() + gp(8);
    if (h != height())
        setHeight(h);
    // Raised even when the height already matched.
    onChangeHeight.raise(this);
}

bool TcoordPanel::LLvalid() {
    return LL->validLL(lon, lat);
}

bool TcoordPanel::XYvalid() {
    return LL->validXY(x, y);
}

// Replacing the pending timer restarts the wait and drops the earlier direction: a latitude edit
// followed 200 ms later by an X edit gives one conversion, from X and Y.
void TcoordPanel::startTimer(int32_t direction) {
    delete timer;
    timer = new plat::ui::TTimer(this);
    timer->tag = direction;
    timer->setInterval(500);
    timer->setOnTimer({this, &TcoordPanel::doClick});
}

void TcoordPanel::doClick(plat::TObject* sender) {
    if (sender == nullptr || (sender == timer && timer)) {
        // The tag is read before the call because convert deletes the timer.
        convert(sender ? static_cast<int32_t>(timer->tag) : kFromLatLong);
        return;
    }
    if (sender == latEdit || sender == longEdit) {
        if (!working)
            startTimer(kFromLatLong);
        return;
    }
    if (sender == projPanel || sender == xedit || sender == yEdit) {
        if (working)
            return;
        if (sender == projPanel) {
            // The panel has set the converter already; the inner system it ended on is applied
            // once more so that both codes agree.
            const int32_t code = LL->latLong().projection();
            const int32_t epsg = LL->latLong().epsgCode;
            LL->setProj(code);
            LL->setEpsg(epsg);
        }
        startTimer(kFromXY);
        return;
    }
    if (sender == copyLLBut) {
        plat::ui::application().clipboard().setAsText(numberText(8, lat) + " " +
                                                      numberText(8, lon));
        r_edit::done();
    } else if (sender == copyXYbut) {
        plat::ui::application().clipboard().setAsText(xedit->gettext() + " " + yEdit->gettext());
        r_edit::done();
    }
}

void TcoordPanel::convert(int32_t direction) {
    // While this is set, doClick ignores changes from the edits and the projection panel, so
    // filling the target pair cannot start a conversion back the other way.
    working = true;
    delete timer;
    timer = nullptr;
    if (direction == kFromLatLong) {
        lat = latEdit->fdecdegrees;
        lon = longEdit->fdecdegrees;
        if (LLvalid() && LL->getXY(lon, lat, x, y)) {
            doValid(true);
            xedit->settext(numberText(3, x));
            yEdit->settext(numberText(3, y));
        } else {
            doValid(false);
        }
    } else {
        x = readNumber(xedit->gettext());
        y = readNumber(yEdit->gettext());
        if (XYvalid() && LL->getLL(lon, lat, x, y)) {
            doValid(true);
            latEdit->setangle(lat);
            longEdit->setangle(lon);
        } else {
            // The target pair keeps its previous text when the source is out of range or the
            // conversion fails.
            doValid(false);
        }
    }
    working = false;
}

// The mark goes on the X and Y edits in both directions, so a bad latitude also shows there.
void TcoordPanel::doValid(bool valid) {
    xedit->setvalid(valid);
    yEdit->setvalid(valid);
    copyLLBut->setEnabled(valid);
    copyXYbut->setEnabled(valid);
}

void TcoordPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TcoordPanel::doResize() {
    // projPanel is null until the edits exist and again once the destructor has freed it; a resize
    // at those times lays out nothing.
    if (!projPanel)
        return;
    latEdit->setbounds(gp(4), gp(4), gp(180), gp(130));
    longEdit->setbounds(gp(188), gp(4), gp(180), gp(130));
    // In gp units the angle controls end at 134, the right-hand rows start at 138, 162, 186 and
    // 210, and projPanel starts at 250, leaving room for the heading that paint draws 16 above it.
    const int32_t below = gp(4 + 130 + 4);
    copyLLBut->setBounds(gp(188), below, copyLLBut->width(), gp(20));
    xedit->setBounds(gp(188), below + gp(24), gp(100), gp(20));
    yEdit->setBounds(gp(188), below + gp(48), gp(100), gp(20));
    copyXYbut->setBounds(gp(188), below + gp(72), copyXYbut->width(), gp(20));
    projPanel->setBounds(gp(4), below + gp(72 + 40), gp(364), projPanel->height());
}

void TcoordPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // A clear brush keeps the text from filling its background; the solid style is put back at the
    // end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string g = "general";
    c.font().setStyle(plat::gfx::fsBold);
    c.textOut(gp(4), projPanel->top() - gp(16), word(g, "Projection"));
    c.textOut(gp(4), latEdit->top() + latEdit->height() + gp(4), word(g, "Projected coordinates"));
    c.font().setStyle(plat::gfx::TFontStyles{0});
    if (fontman) {
        fontman->CaptionL(c, xedit, word(g, "X ordinate (easting)"));
        fontman->CaptionR(c, xedit, word(g, "metres"));
        fontman->CaptionL(c, yEdit, word(g, "Y ordinate (northing)"));
        fontman->CaptionR(c, yEdit, word(g, "metres"));
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
