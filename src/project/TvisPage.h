#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class TcheckBox;
class TcolourButton;
class Tedit;
class Tlayer;
class Tlayers;
class TopenFileButton;
class TsliderLite;

// The "Visibility" page of a layer's properties: hidden or shown, the scale range in which the
// layer is drawn, its opacity, intensity and grey or monochrome tint inside and outside its mask
// polygons, white as transparent for images, the mask file, vertex and boundary display for
// vector layers, and copying the layer into the live layer. Every change is written straight
// into the layer and raises onChange.
class TvisPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TvisPage, "r_layers")

    static constexpr double kNoDropOut = 1000000000;

    explicit TvisPage(plat::ui::TComponent* aowner);
    ~TvisPage() override;
    TvisPage(const TvisPage&) = delete;
    TvisPage& operator=(const TvisPage&) = delete;

    // The reset cross under the pointer: 1 drop-in, 2 drop-out, -1 none.
    int32_t hit = -1;
    Tlayer* flayer = nullptr;
    Tedit* inEdit = nullptr;
    Tedit* outEdit = nullptr;
    TopenFileButton* maskBut = nullptr;
    TcolourButton* monoBut = nullptr;
    TcolourButton* outMonoBut = nullptr;
    TsliderLite* opacityBox = nullptr;
    TsliderLite* intensityBox = nullptr;
    TcheckBox* greyBox = nullptr;
    TcheckBox* hideBox = nullptr;
    TcheckBox* vertexBox = nullptr;
    TcheckBox* boundBox = nullptr;
    TsliderLite* outOpacityBox = nullptr;
    TsliderLite* outIntensityBox = nullptr;
    TcheckBox* outGreyBox = nullptr;
    TcheckBox* tranBox = nullptr;
    TRect inBox{};
    TRect outBox{};
    Tbutton* copyBut = nullptr;
    plat::TNotifyEvent onChange;
    // "Copy to live layer": the macro command (47, move the layer into the live layer) and the
    // layer, for the editor to hand to the macro hub.
    std::function<void(int32_t command, Tlayer* layer)> onCopyToLive;
    // The project's layer list; the layer's own list when none is set.
    Tlayers* layers = nullptr;

    void setLayer(Tlayer* layer);
    void reenter();
    void UpdateButtons();
    void doClick(plat::TObject* sender);
    // "Copy to live layer", a moment after the click (the copy frees this page).
    void doCopyToLive(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doResize(plat::TObject* sender);

    // The scale as the edits show it: at most 2 decimals, no trailing zeros, a point.
    [[nodiscard]] static std::string scaleText(double value);
    // The limits a reset cross goes back to: the WMS layer's own for a layer of WMS link files.
    [[nodiscard]] double resetDropIn() const;
    [[nodiscard]] double resetDropOut() const;
    // A caption of the inside controls ("image opacity", ...) as the mask polygons make it.
    [[nodiscard]] std::string insideCaption(const std::string& what) const;

protected:
    void paint() override;

private:
    [[nodiscard]] bool isBottom() const;
    [[nodiscard]] bool hasMaskPolys() const;
    [[nodiscard]] bool isWmsLink() const;
    void scaleEdited(bool dropIn);
    void resetScale(int32_t cross);
    void showMaskState();
    void changed();
    bool filling_ = false;
};

} // namespace qv
