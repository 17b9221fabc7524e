/*
 * Offers a short list of named map systems above an EPSG panel and keeps one TlatLong2 converter
 * in step with both. A choice in either control reaches doClick, which writes it to the converter
 * before raising onChange; a newly chosen system also refreshes the EPSG panel through showEpsg.
 * setLL works the other way, filling the controls from the converter. The converter holds the
 * choice, and the controls are set from its projType and epsgcode.
 */
#include "coords/panels/TprojPanelLite.h"

#include "controls/TcomboBox.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/panels_p.h"
#include "coords/r_coords.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"

#include <cmath>

namespace qv {

namespace {

using coordsPanels::gp;

constexpr int32_t kEpsgChoice = 10000;

struct TnamedSystem {
    const char* text;
    int32_t id;
};

constexpr TnamedSystem kNamed[] = {
    {"GB National Grid", 0},
    {"Irish Grid", 66},
    {"Irish Grid (Transverse Mercator)", 67},
    {"Netherlands RD New", 70},
    {"France RGF93 / Lambert-93", 500},
    {"WGS84 Psuedo-Mercator", 69},
    {"EPSG", kEpsgChoice},
    {"raw latitude and longitude (WGS84)", 101},
};

} // namespace

// Named systems take their code from projEpsg, so 66 gives 29902 and 101 gives 4326. The EPSG
// choice itself has no fixed code and gives 0.
int32_t TprojPanelLite::namedEpsg(int32_t projection) {
    return projection == kEpsgChoice ? 0 : projEpsg(projection, 0);
}

TprojPanelLite::TprojPanelLite(plat::ui::TComponent* aowner, TlatLong2& converter)
    : TQVcontrol(aowner) {
    withBackground = true;
    // May reach resize() before the two children exist, which is why doResize tests both pointers.
    setBounds(left(), top(), gp(450), gp(84));
    projBox = new TcomboBox(this);
    projBox->setParent(this);
    for (const TnamedSystem& n : kNamed)
        projBox->add(word("general", n.text), n.id);
    projBox->onChange = {this, &TprojPanelLite::doClick};
    ep = new TepsgPanel(this, converter.getEpsg());
    ep->setParent(this);
    ep->onChange = {this, &TprojPanelLite::doClick};
    doResize();
    setLL(converter);
}

void TprojPanelLite::showEpsg(bool justChosen) {
    const int32_t code = fLL->projType();
    if (code == kEpsgChoice) {
        // A system just chosen as "EPSG" has no code yet: the panel falls back on its first item.
        ep->setCode(justChosen ? 0 : fLL->epsgcode());
        // Written back because the panel may settle on another code than the one asked for, and
        // converter and display must agree.
        fLL->setEpsg(ep->fcode);
    } else {
        ep->setCode(namedEpsg(code));
    }
}

void TprojPanelLite::setLL(TlatLong2& converter) {
    fLL = &converter;
    const int32_t code = converter.projType();
    // The converter may hold a system that the list lacks, such as UTM zone 30, so the old
    // selection is dropped before the id is looked up.
    projBox->setIndex(-1);
    projBox->setselid(code);
    ep->setEnabled(code == kEpsgChoice && projBox->fenabled);
    showEpsg(false);
}

void TprojPanelLite::setenabled(bool flag) {
    fenabled = flag;
    projBox->setEnabled(flag);
    ep->setEnabled(fLL && fLL->projType() == kEpsgChoice && projBox->fenabled);
    invalidate();
}

void TprojPanelLite::doClick(plat::TObject* sender) {
    if (!fLL)
        return;
    if (sender == projBox) {
        const int32_t id = projBox->getselId();
        if (id < 0)
            return;
        // Comes first, because the two calls below read the new system from the converter's
        // projType.
        fLL->setProj(id);
        ep->setEnabled(fLL->projType() == kEpsgChoice && projBox->fenabled);
        showEpsg(true);
        invalidate();
        onChange.raise(this);
    } else if (sender == ep) {
        fLL->setEpsg(ep->fcode);
        onChange.raise(this);
    }
}

void TprojPanelLite::resize() {
    TQVcontrol::resize();
    doResize();
}

void TprojPanelLite::doResize() {
    if (!projBox || !ep)
        return;
    const int32_t m = gp(4);
    // Held at 0 for a panel narrower than its two margins.
    const int32_t w = std::max(0, width() - 2 * m);
    projBox->setBounds(m, gp(16), w, gp(20));
    ep->setBounds(m, gp(56), w, ep->height());
}

void TprojPanelLite::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const TColor ink = enabled() && fenabled ? 0 : 0x808080;
    if (fontman) {
        fontman->CaptionT(c, projBox, word("latlong", "Map projection"), ink);
        fontman->CaptionT(c, ep, word("latlong", "EPSG code"), ink);
    }
}

} // namespace qv
