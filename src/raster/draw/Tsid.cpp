#include "raster/draw/Tsid.h"

#include "bitmap/Tbm24.h"

namespace qv {

Tsid::Tsid(const std::string& /*folder*/) {}

Tsid::~Tsid() = default;

void Tsid::setname(const std::string& filename) {
    fname.clear();
    lastError = "MrSID images are not supported: " + filename;
}

bool Tsid::getScene(TRect& /*box*/, int32_t& /*columns*/, int32_t& /*rows*/, double /*mp*/,
                    double /*centreY*/, double /*centreX*/) {
    return false;
}

bool Tsid::draw(plat::gfx::Canvas& /*canvas*/, TRect /*box*/, double /*mp*/, double /*centreY*/,
                double /*centreX*/) {
    return false;
}

bool Tsid::DrawToBMP(plat::gfx::Bitmap& /*bitmap*/, double /*mp*/, double /*centreY*/,
                     double /*centreX*/) {
    return false;
}

} // namespace qv
