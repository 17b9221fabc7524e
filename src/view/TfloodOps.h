#pragma once

#include "foundation/Tview.h"
#include "foundation/TviewOps.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
} // namespace plat::gfx

class TbackUpLive;
class TbitmapMono;
class TgobArray;
class TliveMan;
class TnavOps;
class TpolyAdd;
class TQVini;
class Tsnapper;
class TTwoPolys;

// The flood tool (tool 65): moving the mouse tints red the part of the view that the lines and
// polygons of the live layer and of the snapper's further objects enclose around the cursor; a
// click turns that part into a new live-layer polygon cut from the vector line work, so that its
// edges follow the lines exactly, and stores the undo snapshot "flood".
//
// The raster (the line work in black on white, polygons filled) serves the preview and the
// extent of the area only. It is rebuilt whenever the view it was drawn for changes (a pan or
// zoom while the tool is active) and after each flood, so that a click always floods what is
// on screen and an area just flooded is no longer floodable.
class TfloodOps : public TviewOps {
public:
    QV_CLASS_NAMES(TfloodOps, "r_toolOps")

    explicit TfloodOps(TbackUpLive* undo = nullptr);
    ~TfloodOps() override;
    TfloodOps(const TfloodOps&) = delete;
    TfloodOps& operator=(const TfloodOps&) = delete;

    TbackUpLive* bul = nullptr;
    // The flood surface: 8 bits a pixel with a grey palette, the view's size.
    std::unique_ptr<plat::gfx::Bitmap> bm;
    // The line work, black on white, the view's size.
    std::unique_ptr<TbitmapMono> mono;
    // The live display's overlay engine (not owned; one of its own when none is given).
    TpolyAdd* polyadd = nullptr;
    TTwoPolys* twoPolys = nullptr;
    // The last preview found a floodable area under the cursor, and its pixel bounds.
    bool found = false;
    TRect extent{};
    TnavOps* navOps = nullptr;
    TgobArray* g = nullptr;
    Tsnapper* snapper = nullptr;
    // Repaints the live layer after a flood (not owned; may be none).
    TliveMan* liveMan = nullptr;
    // "close line gaps": line ends are extended by 3 pixels before the area is cut.
    bool closeGaps = false;
    // "flood to edge": an area open to the view's edge may be flooded too.
    bool allowFloodToEdge = false;
    // Raster rebuilds so far.
    int32_t rasterBuilds = 0;

    // Rebuilds the raster for the bound view.
    void redraw();
    void setOptions(const TQVini& ini);
    [[nodiscard]] static std::string helpStr();
    void doMouseLeave(TObject* Sender);
    void doViewChanged(TObject* Sender);
    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject*) override {}
    void doMouseMove2(TObject* Sender) override;
    // Shows the top bitmap (the live layer with the preview over it).
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}
    // The preview for the cursor at pixel (x, y) of the bound view; whether an area was found.
    bool preview(int32_t x, int32_t y);

private:
    // Rebuilds the raster when the view is no longer the one it was drawn for.
    void ensureRaster();
    void drawObjects(TgobArray& objects);
    void restoreTop();
    void show();
    TpolyAdd& engine();
    void cutShape(TpolyXyValues& shape, double cx, double cy);

    std::unique_ptr<TpolyAdd> ownPolyAdd_;
    bool rasterValid_ = false;
    ViewRec rasterView_{};
    double rasterMp_ = 0;
};

} // namespace qv
