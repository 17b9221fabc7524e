#pragma once

#include "page/panels/TboxPage.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <string>

namespace qv {

class TcheckBox;
class TcolourButton;
class Tedit;
class TsliderLite;

// The "Panel" page of every box but the page itself: the box's place and size in millimetres,
// its fill and opacity, its border colour, width and sides, its internal margin, centring in
// its parent and the corners of the parent it is anchored to.
//
// While the pointer is over the design view the page hides its controls and draws a diagram of
// the box in its parent with the four distances and the box's size (doEnter); doLeave brings
// the controls back bound to the selected box.
//
// Hit codes of the drawn parts (fhit): 0 none, 1 to 4 the anchors square's corners top left, top
// right, bottom right, bottom left; 11 to 14 the borders rectangle's sides left, top, right,
// bottom.
class TpanelPage : public TboxPage {
public:
    QV_CLASS_NAMES(TpanelPage, "r_Page")

    explicit TpanelPage(plat::ui::TComponent* aowner);

    Tedit* leftedit = nullptr;
    Tedit* topedit = nullptr;
    Tedit* widedit = nullptr;
    Tedit* heiedit = nullptr;
    TcolourButton* fillBut = nullptr;
    TsliderLite* opacityBox = nullptr;
    TcolourButton* lineBut = nullptr;
    TsliderLite* lineBox = nullptr;
    TsliderLite* marginBox = nullptr;
    TcheckBox* hbox = nullptr;
    TcheckBox* vbox = nullptr;
    // The anchors square and the borders rectangle, in client pixels.
    TRect box{};
    TRect box2{};
    int32_t fhit = 0;
    // The controls are hidden and the diagram shown.
    bool diagram = false;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    // The pointer entered the design view, or the view changed the selected box: the diagram.
    using plat::ui::TWinControl::doEnter;
    void doEnter(plat::TObject* sender);
    // The pointer left the design view: the controls again, bound to the box given as sender
    // (the furniture's selected box; none for the page itself).
    void doLeave(plat::TObject* sender);

    // The hit code at a client point (see above).
    [[nodiscard]] int32_t hitTest(int32_t x, int32_t y) const;
    // The four distances of the diagram in mm: the box's top below its parent's top, its bottom
    // above the parent's bottom, its left right of the parent's left, its right left of the
    // parent's right. All 0 without a box or a parent.
    struct Tdistances {
        double top = 0, bottom = 0, left = 0, right = 0;
    };
    [[nodiscard]] Tdistances distances() const;
    // The text of a diagram distance: 2 decimals and "mm"; empty for exactly 0.
    [[nodiscard]] static std::string distanceLabel(double mm);

protected:
    void paint() override;

private:
    [[nodiscard]] bool isMap() const;
    [[nodiscard]] bool hasBorder() const;
    void showControls(bool shown);
    void applyShown();
    void paintControls();
    void paintDiagram();
};

} // namespace qv
