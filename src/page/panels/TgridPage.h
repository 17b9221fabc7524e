#pragma once

#include "page/panels/TboxPage.h"

#include <cstdint>
#include <vector>

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class TfontPanel;
class TsliderLite;

// The "Grid" page of a map box: the coordinate grid on or off, automatic or fixed spacing, the
// lines' opacity, the font and colour of the grid figures of a numbered or full frame, and the
// colour of the latitude and longitude figures of a lat/long frame. Which controls apply
// follows the box's collar type, read again at every binding.
class TgridPage : public TboxPage {
public:
    QV_CLASS_NAMES(TgridPage, "r_Page")

    explicit TgridPage(plat::ui::TComponent* aowner);

    TfontPanel* fontPanel = nullptr;
    TcheckBox* withBox = nullptr;
    TcolourButton* colourBut = nullptr;
    TsliderLite* opacityBox = nullptr;
    TcheckBox* autoBox = nullptr;
    TcomboBox* spaceBox = nullptr;
    TcolourButton* llcolourBut = nullptr;

    // The grid spacings offered, in metres: 5, 10, 25 and so on up to 10000.
    [[nodiscard]] static std::vector<int32_t> spacings();

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void enableSpacing();
};

} // namespace qv
