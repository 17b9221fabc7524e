#pragma once

#include "foundation/TviewOps.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::ui {
class TTimer;
} // namespace plat::ui

class TbackUpLive;
class TbrushFlood;
class TeditOps;
class Tgob;
class TgobArray;
class ThitList;
class TmaskOp;
class TmetaClip;
class TnavOps;
class TpolyAdd;
class TQVini;
class TrgnDraw;
class Tsnapper;
class TTidyLine;

// The mouse operation of six tools: 16 cutter, 55 snap polygons, 56 join polygons, 61 add brush,
// 62 erase brush and 63 modify brush.
//
// The brushes paint a freehand region (round, triangular or square brush) that becomes polygons
// of the live layer at mouse up through the overlay engine: added on top of or inside existing
// polygons, erased from them, or merged into the polygon the stroke started in. A click with the
// add or erase brush that has line work to respect floods the area around the cursor instead.
// The cutter collects a line by clicks (Shift held adds vertices freehand) and cuts the live
// polygons with it, optionally through a buffer band. Snap and join drag from one polygon to
// another. Every finished edit stores one undo snapshot ("brush", "cut", "snap", "join" or
// "new object" for a flood).
class TbrushOps : public TviewOps {
public:
    QV_CLASS_NAMES(TbrushOps, "r_toolOps")

    // The undo store and the snapper are not owned; the overlay engine and the map mask are
    // taken from the snapper's live-layer manager when it has one.
    explicit TbrushOps(TbackUpLive* undo = nullptr, Tsnapper* snap = nullptr);
    ~TbrushOps() override;
    TbrushOps(const TbrushOps&) = delete;
    TbrushOps& operator=(const TbrushOps&) = delete;

    std::unique_ptr<TrgnDraw> rd;
    std::unique_ptr<TbrushFlood> bf;
    std::unique_ptr<plat::ui::TTimer> timer;
    std::unique_ptr<TTidyLine> tidyLine;
    TbackUpLive* bul = nullptr;
    TpolyAdd* polyadd = nullptr;
    std::unique_ptr<TmaskOp> maskOp;
    std::unique_ptr<ThitList> hits;
    std::unique_ptr<TgobArray> newG;
    int32_t startIndex = -1;
    Tpoints startA;
    TiList startPolys;
    double startx = 0;
    double starty = 0;
    int32_t startxi = 0;
    int32_t startyi = 0;
    // The cutter line, metres, and on screen.
    Txyvalues xy;
    Tpoints cutterPt;
    bool hasMoved = false;
    bool cutterSnapped = false;
    TmetaClip* fmetaClip = nullptr;
    TQVini* toolIni = nullptr;
    TNotifyEvent onPreChange;
    // Sender: the new polygon.
    TNotifyEvent onNewObject;
    TNotifyEvent onModifyObject;
    TNotifyEvent onBrushChange;
    TnavOps* navOps = nullptr;
    TeditOps* editOps = nullptr;
    TgobArray* g = nullptr;
    Tsnapper* snapper = nullptr;
    int32_t newIndex = -1;
    bool clipToLocal = false;
    bool cliptolive = false;
    bool clipToExisting = false;
    bool withOverlaps = true;
    bool allowOverlaps = false;
    bool allowNewIslands = false;
    double brushD = 0;
    double cutterBufferWidth = 0;
    int32_t cutterBufferMode = 2;
    TColor brushColour = 255;
    int32_t brushOpacity = 30;
    // The tool number of the last setOptions.
    int32_t tool = 0;

    void setOptions(int32_t aTool, TQVini& ini);
    [[nodiscard]] static std::string helpStr(int32_t aTool);
    // Shift and the wheel: the brush diameter or the cutter width by 5 a notch.
    void doShiftWheel(plat::TObject* sender, plat::ui::TShiftState shift);
    void doViewChanged(TObject* sender);
    void doTimer(TObject* sender);
    void refreshFlood();
    void refresh();
    void drawMetaclip();

    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}

    void finishCut();
    void finishFlood();

private:
    [[nodiscard]] bool rightButton() const;
    void endRightClick();
    void cutterDown();
    void brushDown();
    void cutterMove();
    void dragMove();
    void snapUp();
    void joinUp();
    void brushAction();
    void afterEdit();
    // The top bitmap from the live bitmap, then the map mask's outline.
    void restoreTop();
    void tintRegion(TColor colour, int32_t opacity);
    void drawStartOutline();
    void showTop();
    void cutterScreenPoints();
    void setTapeLength();
    [[nodiscard]] TgobArray* maskOutline() const;
    [[nodiscard]] bool shiftHeld() const;
    void setPenFromOptions(const std::string& prefix, TQVini& ini);
};

} // namespace qv
