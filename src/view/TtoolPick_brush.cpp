// The brush and cutter panels of the tool palette, the brush preview and its zones.

#include "view/TtoolPick.h"

namespace qv {

// built by the brush options
void TtoolPick::buildBrushOptions(int32_t /*tool*/) {}

// built by the brush options
void TtoolPick::buildCutterOptions() {}

// built by the brush options
bool TtoolPick::clickBrush(plat::TObject* /*sender*/) {
    return false;
}

// built by the brush options
void TtoolPick::brushZoneDown(int32_t /*code*/, int32_t /*x*/, int32_t /*y*/) {}

// built by the brush options
void TtoolPick::paintBrush(plat::gfx::Canvas& /*c*/) {}

// built by the brush options
void TtoolPick::paintBrushCaptions(plat::gfx::Canvas& /*c*/) {}

// built by the brush options
void TtoolPick::doBrushChange(plat::TObject* /*sender*/) {}

} // namespace qv
