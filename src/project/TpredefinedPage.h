#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class TcheckBox;
class Tedit;
class Tlayer;
class TpredefinedOptions;
class TsliderLite;

namespace r_layers {

// The options page of a layer that is a dataset of the UK data library: the switches its library
// code offers (terrain contours and shading, extra feature sets, labels, a zoom multiplier),
// written into the layer's dataset options at once and reported through onChange. A switch whose
// data is not installed is shown greyed with its stored state.
class TpredefinedPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TpredefinedPage, "r_layers")

    explicit TpredefinedPage(plat::ui::TComponent* aowner);
    ~TpredefinedPage() override;

    Tlayer* flayer = nullptr;
    // The layer's options (owned by the layer).
    TpredefinedOptions* po = nullptr;
    int32_t predefined = 0;
    Tedit* contourEdit = nullptr;
    TsliderLite* shadeEdit = nullptr;
    TsliderLite* zoomBox = nullptr;
    TcheckBox* contourBox = nullptr;
    TcheckBox* shadeBox = nullptr;
    TcheckBox* extraBox = nullptr;
    TcheckBox* forestBox = nullptr;
    TcheckBox* roadsBox = nullptr;
    TcheckBox* idBox = nullptr;
    TcheckBox* textBox = nullptr;
    plat::TNotifyEvent onChange;

    // Shows the layer's switches; nothing when it is already shown.
    void setlayer(Tlayer* layer);
    // The tab opens again: the data present is looked at anew and the switches reloaded.
    void reenter();
    void doClick(plat::TObject* sender);

    // The dataset options this page edits, read from the option lines with their defaults.
    [[nodiscard]] static bool flag(const TpredefinedOptions& options, const std::string& key);
    [[nodiscard]] static double number(const TpredefinedOptions& options, const std::string& key);

protected:
    void paint() override;

private:
    void show(Tlayer* layer);
    void enableTerrain();
    void place(plat::ui::TControl& control, int32_t x, int32_t& y, int32_t width, int32_t height,
               int32_t below);
    void setFlag(const std::string& optionKey, bool on);
    void setNumber(const std::string& optionKey, double value);
};

} // namespace r_layers
} // namespace qv
