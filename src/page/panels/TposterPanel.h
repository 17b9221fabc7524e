#pragma once

#include "foundation/TQVcontrol.h"
#include "page/TposterData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TQVbutton;
class Tfurniture;
class Tpageitem;

// The print panel's poster view: the page with the sheets that print it, the choice of sheets
// by clicking them, and the printing of each chosen sheet as a job of its own: its share of the
// page bitmap centred on the paper, with grey trim marks on the edges that meet a neighbour.
class TposterPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TposterPanel, "r_Page")

    explicit TposterPanel(plat::ui::TComponent* aowner);
    ~TposterPanel() override;
    TposterPanel(const TposterPanel&) = delete;
    TposterPanel& operator=(const TposterPanel&) = delete;

    TposterData pd;
    int32_t hit = -1;
    int32_t lastHit = -1;
    TRect box;
    std::vector<TRect> boxes;
    double ppmm = 1;
    TQVbutton* allBut = nullptr;
    TQVbutton* noneBut = nullptr;
    TQVbutton* printBut = nullptr;
    Tpageitem* root = nullptr;
    Tfurniture* furniture = nullptr;
    // Why the last update or print failed.
    std::string lasterror;

    // (The poster's update; named apart from the control's repaint.) Works the sheets out again for
    // the page and the printer's paper, lays them out on the panel and selects them all. False,
    // with lasterror set, when the poster cannot be made.
    bool updatePoster();
    void selectAll();
    void deselectAll();
    // Prints each selected sheet from the page bitmap of `r` pixels per millimetre, one job per
    // sheet. Stops at the first job that fails: false, with lasterror saying why.
    [[nodiscard]] bool PrintBitmap(plat::gfx::Bitmap& bm, double r);
    // The printer-dot rectangles of a sheet's job: the sheet's printed part on the paper and its
    // visible cell inside it.
    void sheetRects(const paneRec& p, TRect& target, TRect& trim) const;

    void paint() override;

protected:
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;

private:
    void updateButtons();
    void captionAll();
};

} // namespace qv
