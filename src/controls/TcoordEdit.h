#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <string>

namespace qv {

class Tedit;

// The pop-up for the X and Y ordinates of a point in metres, shown and read with two decimals
// in the user's number format. It opens at a screen point and moves inside the screen's work
// area. The caller's values change only on OK.
class TcoordEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TcoordEdit, "r_edit2")

    explicit TcoordEdit(plat::ui::TComponent* aowner);
    ~TcoordEdit() override;

    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;

    // True on OK with both texts read. A bad X stops before Y is read; a bad Y leaves y as it
    // was although x has been read.
    bool execute(double& x, double& y, int32_t screenx, int32_t screeny);

    void doLayout(plat::TObject* sender);

protected:
    void paint() override;
};

// The pop-up for a distance in metres with a preview: a red bar of the distance's length on the
// map view over a small scale bar of the view's scale. `mp` is the view's metres per pixel; no
// bar and no scale bar are drawn while it is not above 0, and the bar never reaches past the
// form.
class TdistanceEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TdistanceEdit, "r_edit2")

    explicit TdistanceEdit(plat::ui::TComponent* aowner);
    ~TdistanceEdit() override;

    Tedit* dedit = nullptr;
    double mp = 0;
    std::string title;

    // True on OK with the text read.
    bool execute(double& distance, int32_t screenx, int32_t screeny, double metresPerPixel);
    // The bar's length in pixels for the edit's text (0 for none).
    [[nodiscard]] int32_t barLength() const;

    void doClick(plat::TObject* sender);
    void doLayout(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
