#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>

namespace qv {

class TosWmtsDB;
class TpredefinedOptions;
class TukData;
class Tview;
class TwebTilesDb;
namespace plat {
struct TRect;
namespace gfx {
class Bitmap;
} // namespace gfx
} // namespace plat

// The renderer of built-in basemap layers: draws the dataset of an options object's library
// code into a view with the national product renderers, the terrain renderer, the image tiles
// or a web tile service, then fades the view's box towards white and turns it grey as the
// options ask. A dataset that is not installed draws nothing. A user's XYZ service (code 33)
// is drawn by its layer, not here.
class TukRender : public TqvObject {
public:
    QV_CLASS_NAMES(TukRender, "r_basemap2")

    TukRender();
    ~TukRender() override;
    TukRender(const TukRender&) = delete;
    TukRender& operator=(const TukRender&) = delete;

    // The UK data library, made on first use.
    TukData& getUk();
    // Drops the library (tests; the next getUk makes a new one).
    void resetUk();

    // The national online basemap, made on first use of code 16; the web services of codes
    // 30 to 32 (owned by the program's list of tile services).
    std::unique_ptr<TosWmtsDB> osWMTS;
    TwebTilesDb* world = nullptr;
    TwebTilesDb* osm = nullptr;
    TwebTilesDb* otm = nullptr;

    // Why the last drawing left the view empty (a web map the view cannot place); empty when it
    // drew.
    std::string notDrawn;

    // Draws the basemap of the options into the view. For code 16 the options keep the zoom
    // level of a draw at magnification 1, and other magnifications (page output) use it.
    void Draw(TpredefinedOptions& po, Tview& view);

    // Fades every pixel of the box of a 24-bit bitmap towards white, c + (255 - c) * f with
    // f = 1 - intensity / 100 taken within 0..1 and rounded half to even, then (when grey) sets
    // the three channels to their integer mean. Nothing at intensity 100 or more without grey.
    static void fadeAndGrey(plat::gfx::Bitmap& bm, const plat::TRect& box, int32_t intensity,
                            bool grey);

private:
    std::unique_ptr<TukData> fukData;
};

} // namespace qv
