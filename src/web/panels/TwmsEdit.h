#pragma once

#include "web/panels/TwebToolPanel.h"
#include "web/panels/TwmsTileCtrl.h"

#include <cstdint>
#include <string>

namespace qv {

class TQVbutton;
class Tedit;
class TlistBox;
class Tmemo;
class Twms2;
class TwmsLayer2;

// The editor of a WMS server file: the server's address, its named layers ("name - title") with
// the chosen layer's description, and "Refresh layers", "Save" and "Save as". The capabilities
// are fetched when the person presses Enter in the address or leaves it after typing, and by
// "Refresh layers": a fetch blocks the program, so not on every keystroke.
class TwmsEdit : public TwebToolPanel {
public:
    QV_CLASS_NAMES(TwmsEdit, "r_utility")

    static constexpr int32_t kWmsFile = 166;

    explicit TwmsEdit(plat::ui::TComponent* aowner);
    ~TwmsEdit() override;

    // The server shown (owned by the panel that opened the editor) and its chosen layer.
    Twms2* fwms = nullptr;
    TwmsLayer2* flay = nullptr;
    Tedit* urlEdit = nullptr;
    TQVbutton* refreshBut = nullptr;
    TQVbutton* saveBut = nullptr;
    TQVbutton* saveAsBut = nullptr;
    TlistBox* layerBox = nullptr;
    Tmemo* memo = nullptr;
    plat::TNotifyEvent onChange;
    TpickFileHook onPickFile;

    // Shows the server and selects the layer of that name (letter case ignored), or none.
    void setWms(Twms2* server, const std::string& layerName);
    // The title the file keeps for the chosen layer (empty without one).
    [[nodiscard]] std::string chosenTitle() const;
    void doClick(plat::TObject* sender);
    void doResize();

protected:
    void paint() override;
    void resize() override;

private:
    void fillLayers();
    void chooseLayer();
    void saveAs();
    bool filling_ = false;
};

} // namespace qv
