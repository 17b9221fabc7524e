#pragma once

#include "ukdata/pages/TGBpage.h"

#include <memory>

namespace qv {

class ThyperLink;
class TopenFileButton;
class TwordWrapLite;

// The woodland page of the UK data panel: the National Forest Inventory and forest roads
// shapefiles of the library, each outlined on the locator picture by its header box.
class TGBwoodpage : public TGBpage {
public:
    QV_CLASS_NAMES(TGBwoodpage, "r_UKpage")

    explicit TGBwoodpage(plat::ui::TComponent* aowner);
    ~TGBwoodpage() override;

    std::unique_ptr<TwordWrapLite> ww;
    ThyperLink* lab = nullptr;
    TopenFileButton* inventBut = nullptr;
    TopenFileButton* trackBut = nullptr;
    // The header boxes of the forest inventory (green) and forest roads (red) files; all zero
    // when there is no file.
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    double rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;

    // Reads both boxes from the library's file names.
    void updateBounds();
    // A file was chosen (or cleared) on one of the buttons.
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
