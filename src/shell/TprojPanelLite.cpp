/*
 * Shows a captioned drop-down of map projections and keeps the choice as a projection code with an
 * EPSG number. Setting it by code or by text stores the pair and rebuilds the list. A pick by the
 * user updates the pair, hands it to the converter if there is one, and then tells the owner.
 */
#include "shell/TprojPanelLite.h"

#include "controls/TcomboBox.h"
#include "coords/r_coords.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TlatLongConverter.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

namespace qv {

namespace {

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

// Entries outside the named list carry this id plus nothing else: their EPSG code is kept apart.
constexpr int32_t kEpsgEntry = 10000;

} // namespace

TprojPanelLite::TprojPanelLite(plat::ui::TComponent* aowner, TlatLongConverter* converter)
    : TQVcontrol(aowner), converter_(converter) {
    withBackground = true;
    box = new TcomboBox(this);
    box->setParent(this);
    box->onChange = {this, &TprojPanelLite::doSelect};
    setBounds(0, 0, gp(288), gp(42));
    fill();
}

void TprojPanelLite::fill() {
    // Makes doSelect ignore change events raised while the list is rebuilt and its selection
    // restored.
    filling_ = true;
    box->items().beginUpdate();
    box->clear();
    for (const TprojName& n : projNames())
        box->add(n.name, n.code);
    // The extra entry is listed only while it is the current choice, labelled from the EPSG number
    // held.
    if (code_ == kEpsgEntry)
        box->add(projString(code_, epsg_), kEpsgEntry);
    box->items().endUpdate();
    box->setselid(code_);
    filling_ = false;
}

void TprojPanelLite::setProjection(int32_t code, int32_t epsg) {
    code_ = code;
    epsg_ = projEpsg(code, epsg);
    fill();
}

bool TprojPanelLite::setText(const std::string& value) {
    int32_t code = 0;
    int32_t epsg = 27700;
    const bool known = projCode(value, code, epsg) && code >= 0;
    if (known)
        setProjection(code, epsg);
    else
        setProjection(0, 27700);
    // On false the earlier choice is gone, replaced by code 0 with 27700.
    return known;
}

std::string TprojPanelLite::text() const {
    return projString(code_, epsg_);
}

void TprojPanelLite::doSelect(plat::TObject*) {
    if (filling_)
        return;
    const int32_t id = box->getselId();
    if (id < 0)
        return;
    // The EPSG entry stands for the pair already held, so picking it leaves epsg_ alone.
    if (id != kEpsgEntry) {
        code_ = id;
        epsg_ = projEpsg(id, 0);
    }
    if (converter_) {
        if (code_ == kEpsgEntry)
            converter_->setEpsg(epsg_);
        else
            converter_->setProj(code_);
    }
    if (onChange)
        onChange(this);
}

void TprojPanelLite::resize() {
    TQVcontrol::resize();
    // The caption has the top 18 units and the box the next 22: 40 of the constructor's 42.
    if (box)
        box->setBounds(0, gp(18), width(), gp(22));
}

void TprojPanelLite::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.textOut(0, gp(2), caption);
}

} // namespace qv
