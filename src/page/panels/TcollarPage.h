#pragma once

#include "page/panels/TboxPage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TcolourButton;
class TcomboBox;
class Tedit;
class TmenuItem3;
class TQVbutton;
class TsliderLite;

// The "Collar" page of a map box: the kind of frame around the map, its border, frame and
// collar widths, the collar's colour and opacity, and the words at the compass points of a
// lat/long frame (global settings, section [words], not part of the box). It shows the size and
// ground extent of the map area inside the collar and saves that extent as a polygon of a
// drawing or as a small text file.
class TcollarPage : public TboxPage {
public:
    QV_CLASS_NAMES(TcollarPage, "r_Page")

    // Menu ids of the bounding box menu: the file types written.
    static constexpr int32_t idDrawing = 1;
    static constexpr int32_t idText = 20;

    explicit TcollarPage(plat::ui::TComponent* aowner);

    TcomboBox* typeBox = nullptr;
    TsliderLite* lineBox = nullptr;
    TsliderLite* framebox = nullptr;
    TcolourButton* colourBut = nullptr;
    TsliderLite* collarbox = nullptr;
    TsliderLite* opacityBox = nullptr;
    TQVbutton* boundsBut = nullptr;
    Tedit* Nedit = nullptr;
    Tedit* Eedit = nullptr;
    Tedit* Sedit = nullptr;
    Tedit* Wedit = nullptr;

    // Asked in place of the pop-up menu: the chosen id, 0 when dismissed.
    std::function<int32_t(TmenuItem3& root)> onPopUp;
    // Asked in place of the save dialog for a file type: the name, empty when cancelled.
    std::function<std::string(int32_t type)> onPickFile;
    // Tells the user why something failed; the plain message box unless set.
    std::function<void(const std::string&)> onMessage;
    // The "DONE" flash; the control library's unless set.
    std::function<void()> onDone;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Enables the controls the box's collar type uses.
    void updateButtons();
    // The information area's lines: inner box, ground size, then min X, min Y, max X, max Y.
    [[nodiscard]] std::vector<std::string> infoLines() const;
    // The ground extent of the map area inside the collar; false without a map box.
    bool innerExtent(double& x1, double& y1, double& x2, double& y2) const;
    // Writes the extent as a drawing (idDrawing) or text file (idText); false, the user told
    // why, when it could not be written.
    bool saveBounds(int32_t type, const std::string& fileName);

protected:
    void paint() override;

private:
    void updateBox();
    void chooseBounds();
    void message(const std::string& text);
    [[nodiscard]] bool innerSize(double& widthmm, double& heightmm) const;

    int32_t infoTop_ = 0;
};

} // namespace qv
