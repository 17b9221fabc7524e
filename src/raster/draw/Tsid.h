#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx

class Tbm24;

// The MrSID image reader. Its decoding library has no build for this system, so a reader is never
// valid: it loads nothing, opens no file and draws nothing, and every caller takes its path for a
// missing library (the raster manager tells the user that MrSID images cannot be read). The
// fields are those a reader over the library fills.
class Tsid {
public:
    // The folder the library would be loaded from.
    explicit Tsid(const std::string& folder);
    ~Tsid();
    Tsid(const Tsid&) = delete;
    Tsid& operator=(const Tsid&) = delete;

    std::string fname;
    // The 24-bit work bitmap; never made while the library is missing.
    std::unique_ptr<Tbm24> bm;
    bool fvalid = false;
    uint32_t fwidth = 0;
    uint32_t fheight = 0;
    uint32_t Colour = 0;
    uint32_t dataType = 0;
    uint16_t bands = 0;
    double fminx = 0, fminy = 0, fmaxx = 0, fmaxy = 0;
    double fmpp = 0;
    double minMag = 0, maxMag = 0;
    // Why the last file was not opened.
    std::string lastError;

    [[nodiscard]] bool valid() const { return fvalid; }
    [[nodiscard]] uint32_t width() const { return fwidth; }
    [[nodiscard]] uint32_t height() const { return fheight; }
    [[nodiscard]] double minx() const { return fminx; }
    [[nodiscard]] double miny() const { return fminy; }
    [[nodiscard]] double maxx() const { return fmaxx; }
    [[nodiscard]] double maxy() const { return fmaxy; }
    [[nodiscard]] double mp() const { return fmpp; }

    // Refuses the file: nothing is opened, lastError says why.
    void setname(const std::string& filename);
    // The decoded scene under a box; false without the library.
    bool getScene(TRect& box, int32_t& columns, int32_t& rows, double mp, double centreY,
                  double centreX);
    // Draws the scene into a canvas box; false (the canvas untouched) without the library.
    bool draw(plat::gfx::Canvas& canvas, TRect box, double mp, double centreY, double centreX);
    bool DrawToBMP(plat::gfx::Bitmap& bitmap, double mp, double centreY, double centreX);
};

} // namespace qv
