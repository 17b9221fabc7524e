#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class Tlayer;
class TliveReport;
class TsideItem;

// A side-bar panel whose working is not built yet: it shows its title and a line saying what is
// missing, so that opening its item shows where the panel will be. The map page makes one for
// each side-bar item and for the layer editor.
class TmissingPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmissingPanel, "r_sidePanel2")

    TmissingPanel(plat::ui::TComponent* aowner, std::string title, std::string missing);

    // The side item the panel belongs to (none for the layer editor).
    TsideItem* item = nullptr;
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& missing() const { return missing_; }

protected:
    void paint() override;

private:
    std::string title_;
    std::string missing_;
};

// The layer editor of the map page. Its tabs, the layer's properties and the table page are not
// built yet; for the live layer it shows the live-layer summary below its title.
class TlayerEdit : public TmissingPanel {
public:
    QV_CLASS_NAMES(TlayerEdit, "r_layerEdit")
    explicit TlayerEdit(plat::ui::TComponent* aowner);

    // The layer shown (not owned); none at first.
    Tlayer* layer = nullptr;
    bool isHidden = true;
    // The live layer's summary, made when the live layer is first shown.
    TliveReport* liveReport = nullptr;
    plat::TNotifyEvent onHide;

    // Shows the layer; the live layer gets its summary, listed and counted.
    void setlayer(Tlayer* value);
    void setVisible(bool value) override;

private:
    void doResize(plat::TObject* sender);
};

} // namespace qv
