#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>

namespace qv {

class TcomboBox;
class TepsgPanel;
class TlatLong2;

// A chooser of the named systems with, under it, an EPSG panel that is enabled only while "EPSG"
// is chosen. It writes every choice straight into the converter it edits.
class TprojPanelLite : public TQVcontrol {
public:
    QV_CLASS_NAMES(TprojPanelLite, "r_LatLong")

    // `converter` is not owned and must outlive the panel.
    TprojPanelLite(plat::ui::TComponent* aowner, TlatLong2& converter);

    TlatLong2* fLL = nullptr;
    TepsgPanel* ep = nullptr;
    TcomboBox* projBox = nullptr;
    bool fenabled = true;
    plat::TNotifyEvent onChange;

    [[nodiscard]] TlatLong2* latLong() const { return fLL; }
    // Shows the converter's system; for "EPSG" the converter takes the code the EPSG panel
    // ends on (its first item when the code is not listed).
    void setLL(TlatLong2& converter);
    void setenabled(bool flag);
    // The EPSG code shown for a named system (0 for one without).
    [[nodiscard]] static int32_t namedEpsg(int32_t projection);
    void doResize();

protected:
    void paint() override;
    void resize() override;

private:
    void doClick(plat::TObject* sender);
    void showEpsg(bool justChosen);
};

} // namespace qv
