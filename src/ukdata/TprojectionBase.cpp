/*
 * Holds the project's coordinate converter and the codes it was last given, writes positions as
 * text, and converts collections from degrees to the grid. The constructor builds the converter
 * and the basemap renderer; setSystem then switches the converter, which convertFromLatLong uses
 * as it stands at the time of the call.
 */
#include "ukdata/TprojectionBase.h"

#include "coords/TlatLong2.h"
#include "coords/r_coords.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "ukdata/TukRender.h"
#include "ukdata/r_basemap2.h"

#include <cmath>

namespace qv {

TprojectionBase* projection = nullptr;

TprojectionBase::TprojectionBase() {
    setproc("a");
    auto ll = std::make_unique<TlatLong2>();
    setproc("b");
    // The pointer is taken while ll still owns the converter, as the move leaves ll empty. The
    // object itself stays where it is, so fEpsg holds until fLL is replaced.
    fEpsg = &ll->getEpsg();
    fLL = std::move(ll);
    setproc("c");
    defaultX = 100000;
    defaultY = 100000;
    defaultScale = 10000;
    setproc("d");
    fukenabled = r_basemap2::ukEnabled();
    setproc("e");
    ukRender = std::make_unique<TukRender>();
}

TprojectionBase::~TprojectionBase() = default;

TukData& TprojectionBase::getUk() {
    return ukRender->getUk();
}

TlatLong2* TprojectionBase::LL() const {
    return dynamic_cast<TlatLong2*>(fLL.get());
}

void TprojectionBase::setSystem(int32_t projType, int32_t epsgCode) {
    fProjType = projType;
    fEpsgCode = epsgCode;
    // The converter gets the EPSG code only for 10000, though fEpsgCode records it for other codes
    // too.
    if (projType == 10000)
        fLL->setEpsg(epsgCode);
    else
        fLL->setProj(projType);
}

std::string TprojectionBase::coordStr(int32_t projType, double x, double y, double scale) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        coordLength = 0;
        return {};
    }
    std::string s;
    if (units)
        s = projType == 100 ? units->CoordStr(x, y, 0, 200, true, 3)
                            : units->CoordStr(x, y, scale, 2, true);
    else
        s = Tos::DoubleToStringUK(2, x) + ", " + Tos::DoubleToStringUK(2, y);
    // Must come before the grid reference is added, or coordLength would count it.
    coordLength = static_cast<int32_t>(s.size());
    if (projType == 0)
        s += "  " + Tunits::OrdnanceSurveyStr(x, y, 81);
    return s;
}

// Vertices are overwritten in place, so a second call on the same collection would take grid
// values for degrees.
void TprojectionBase::convertFromLatLong(TgobArray& g) {
    if (fProjType == 101 || g.getcount() == 0)
        return;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        for (Txyvalues& part : gob->xy)
            for (xyrec& p : part) {
                double x = p.x;
                double y = p.y;
                // A vertex the converter cannot place keeps its value (the converter leaves
                // its outputs alone).
                if (fLL->getXY(p.x, p.y, x, y))
                    p = {x, y};
            }
        gob->updateBounds();
    }
    g.updateBounds();
}

std::string TprojectionBase::projectionString(int32_t projType, int32_t epsgCode) {
    return projString(projType, epsgCode);
}

} // namespace qv
