#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class TcomboBox;
class TlatLongConverter;

// The projection chooser: a caption over a list of the named projections. Choosing one sets the
// converter it was made on (when there is one) and raises onChange. A projection outside the
// named list (an EPSG code) is shown as an entry of its own.
class TprojPanelLite : public TQVcontrol {
public:
    QV_CLASS_NAMES(TprojPanelLite, "r_projPanel")

    // `converter` is not owned and may be null.
    TprojPanelLite(plat::ui::TComponent* aowner, TlatLongConverter* converter);

    std::string caption;
    TcomboBox* box = nullptr;
    plat::TNotifyEvent onChange;

    // Shows the projection without raising onChange.
    void setProjection(int32_t code, int32_t epsg);
    // The text of a projection (a name, or "EPSG:" and a code) read into the chooser; a text that
    // names nothing shows the default, the British National Grid. False for such a text.
    bool setText(const std::string& text);
    [[nodiscard]] int32_t projType() const { return code_; }
    [[nodiscard]] int32_t epsgCode() const { return epsg_; }
    // The chosen projection's text, as projString gives it.
    [[nodiscard]] std::string text() const;

protected:
    void paint() override;
    void resize() override;

private:
    TlatLongConverter* converter_ = nullptr;
    int32_t code_ = 0;
    int32_t epsg_ = 27700;
    bool filling_ = false;
    void fill();
    void doSelect(plat::TObject* sender);
};

} // namespace qv
