#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class TcheckBox;
class TcomboBox;
class Tedit;
class Tfurniture;
class Tpageitem;
class TposterPanel;

// The page tab's "Print" panel: the printer with its paper and resolution, the orientation, the
// print quality and the number of copies, and the print button. A page larger than the paper
// switches it to poster mode: the edge trim and overlap, the poster panel with its sheets, and
// "Select all" and "De-select all".
//
// Printing renders the page once to a bitmap at the chosen resolution and sends it whole, or
// sheet by sheet in poster mode, as one job per copy (and per sheet).
class TprintPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TprintPanel, "r_Page")

    explicit TprintPanel(plat::ui::TComponent* aowner);
    ~TprintPanel() override;
    TprintPanel(const TprintPanel&) = delete;
    TprintPanel& operator=(const TprintPanel&) = delete;

    int32_t copies = 1;
    int32_t dpi = 200;
    // The side-bar item that hosts the panel; without it the lists are not refreshed.
    plat::TObject* sideItem = nullptr;
    // Tells the host that the panel's height changed.
    std::function<void()> onRelayout;
    TposterPanel* posterPanel = nullptr;
    Tbutton* printBut = nullptr;
    Tbutton* editBut = nullptr;
    Tbutton* allBut = nullptr;
    Tbutton* noneBut = nullptr;
    TcheckBox* landBox = nullptr;
    bool fposterMode = false;
    TcomboBox* copiesBox = nullptr;
    TcomboBox* dpiBox = nullptr;
    Tedit* trimEdit = nullptr;
    Tedit* overLapEdit = nullptr;
    Tpageitem* root = nullptr;
    Tfurniture* furniture = nullptr;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;

    void refreshDpi();
    void reenter();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void paint() override;
    // Renders the page at `dpi` and prints it `copies` times, whole or as the selected sheets.
    // False, with the user told why, when the page could not be rendered or a job failed.
    bool printPage();

private:
    void message(const std::string& text);
    [[nodiscard]] bool pageTooLarge() const;
};

} // namespace qv
