#pragma once

#include "page/panels/TboxPage.h"

namespace qv {

class TcheckBox;
class TcomboBox;
class Tedit;
class TsliderLite;

// The "Arrow" page of plain panel, rich text, text, image and document boxes: whether the box
// has a callout arrow, its head type and size, the stem's line width and curve, and where the
// head points on the map. A map box's head follows its centre (the map page sets it), so the
// head edits are hidden for map boxes.
class TarrowPage : public TboxPage {
public:
    QV_CLASS_NAMES(TarrowPage, "r_Page")

    explicit TarrowPage(plat::ui::TComponent* aowner);

    TcheckBox* useBox = nullptr;
    TcomboBox* typeBox = nullptr;
    Tedit* sizeEdit = nullptr;
    Tedit* lineEdit = nullptr;
    TsliderLite* curveBox = nullptr;
    Tedit* xEdit = nullptr;
    Tedit* yEdit = nullptr;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Shows the bound box's head position in the head edits (the map page after a move).
    void showHead();

protected:
    void paint() override;

private:
    void applyEnabled();
};

} // namespace qv
