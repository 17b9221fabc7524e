#pragma once

#include "controls/TsidePage.h"
#include "foundation/TQVcontrol.h"

namespace qv {

// The empty view of the land page: the null pattern.
class Tlandview : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tlandview, "r_landPage")
    explicit Tlandview(plat::ui::TComponent* aowner);

protected:
    void paint() override;
};

// A page with the groups "Options", "Save to file" and "Terrain" and an empty view right of the
// side bar. No tab of the main window shows it.
class TlandPage : public TsidePage {
public:
    QV_CLASS_NAMES(TlandPage, "r_landPage")
    explicit TlandPage(plat::ui::TComponent* aowner);

    Tlandview* view = nullptr;
    void doResize2(plat::TObject* sender);
};

} // namespace qv
