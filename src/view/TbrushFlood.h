#pragma once

// The add brush's respect for existing line work: a raster of the lines at three times the
// screen resolution, the part of the brush disc reachable from the cursor without crossing a
// line (tinted in the preview), and that part turned into a polygon snapped onto the lines.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {

class Tgob;
class TgobArray;
class TbitmapMono;
class TrgnMake;
class Tview;

class TbrushFlood : public TqvObject {
public:
    QV_CLASS_NAMES(TbrushFlood, "r_BrushFlood")

    TbrushFlood();
    ~TbrushFlood() override;
    TbrushFlood(const TbrushFlood&) = delete;
    TbrushFlood& operator=(const TbrushFlood&) = delete;

    // The line raster (lines white on black), and the brush square's work rasters: mono3 ends
    // white on the reachable part.
    std::unique_ptr<TbitmapMono> mono1;
    std::unique_ptr<TbitmapMono> mono2;
    std::unique_ptr<TbitmapMono> mono3;
    // The top bitmap (24 bits per pixel, stored bottom-up): its last scan line's first byte.
    uint8_t* pt0 = nullptr;
    int32_t rowL = 0;
    int32_t height = 0;
    int32_t k = 3;
    // World position of the centre of the brush square on screen.
    double xd = 0;
    double yd = 0;
    TRect t;
    TRect traw;
    Tview* fview = nullptr;
    std::unique_ptr<Tview> vw;
    TgobArray* allLines = nullptr;
    TgobArray* liveLines = nullptr;
    // The region converter, shared with the brush's region painter (not owned); one of its own
    // is made when none is given.
    TrgnMake* rm = nullptr;
    bool withIslands = true;

    // The top bitmap: its pixel memory from the top scan line's start, bytes per row and height.
    void setTop(uint8_t* bits, int32_t rowBytes, int32_t rows);
    void DrawBase(Tview& view, TgobArray* all, TgobArray* live);
    // The preview around the view's cursor, radius in screen pixels.
    void DrawBrush(Tview& view, int32_t radius);
    bool Flood(TpolyXyValues& polygon);
    void snapToLines(TpolyXyValues& polygon);

private:
    [[nodiscard]] Tgob* getGob(int32_t code) const;
    void removeRedundant(Txyvalues& ring) const;
    std::unique_ptr<TrgnMake> ownRm_;
    Txyvalues kept_;
};

} // namespace qv
