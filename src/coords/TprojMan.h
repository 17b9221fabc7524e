#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>

namespace qv {

class Tepsg2;

// The projection list manager (global `projMan`): it owns the EPSG lookup object that definition
// strings naming an EPSG code read through, and offers the choice lists of projection families
// with the conversion between a projection code and its family, zone and hemisphere.
class TprojMan : public TqvObject {
public:
    QV_CLASS_NAMES(TprojMan, "r_LL")

    TprojMan();
    ~TprojMan() override;

    // The one list that every list request refills and returns: each item's text is the family's
    // name (looked up in the word group "projection") and its tag the projection code.
    plat::TStringList flist;
    std::unique_ptr<Tepsg2> epsg;

    // Every family the user can pick; getSList gives the same list.
    const plat::TStringList& getList() { return doGetList(false, false); }
    const plat::TStringList& getSList() { return doGetList(false, false); }
    // The families whose parameters the user sets (the fixed national grids and the undefined
    // grid left out).
    const plat::TStringList& getBaseList() { return doGetList(true, false); }
    // No family is customisable on its own: an empty list.
    const plat::TStringList& getCList() { return doGetList(false, true); }

    // The family of a projection code (1 UTM, 347 and 447 the Australian grids, 542 the French
    // conic zones; any other code is its own family), with the zone and hemisphere.
    [[nodiscard]] static int32_t basecode(int32_t code, int32_t& zone, bool& south);
    // The projection code of a family, zone and hemisphere; zones outside a family's range are held
    // to it.
    [[nodiscard]] static int32_t getcode(int32_t family, int32_t zone, bool south);

private:
    const plat::TStringList& doGetList(bool baseOnly, bool empty);
};

// The one manager, made on first use by getProjMan and freed by freeProjMan.
extern TprojMan* projMan;
[[nodiscard]] TprojMan& getProjMan();
void freeProjMan();

} // namespace qv
