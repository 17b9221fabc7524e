#pragma once

#include "controls/TmissingPanel.h"

namespace qv {

// The help panel for the UK datasets. The library of national datasets, and with it the check
// of which datasets are still missing, is not built yet: the panel never asks to be shown.
class TukHelpPanel : public TmissingPanel {
public:
    QV_CLASS_NAMES(TukHelpPanel, "r_ukHelp")
    explicit TukHelpPanel(plat::ui::TComponent* aowner);
    // Whether the computer is set up for the UK and both the terrain and the Zoomstack datasets
    // are missing; always false until the dataset library exists.
    [[nodiscard]] bool needtoshow() const { return false; }
};

} // namespace qv
