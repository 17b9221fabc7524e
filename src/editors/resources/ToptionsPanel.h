#pragma once

#include "foundation/TQVcontrol.h"

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class Tedit;
class TsideItem;

// The "Live layer options" item's panel: the grid, centre marker, vertices, overlap
// highlighting and automatic ids that the live layer of a new project starts with, kept in
// [live] of the settings file. The controls are loaded at every layout and each change is
// written at once.
class ToptionsPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(ToptionsPanel, "r_resourceEdit")

    explicit ToptionsPanel(plat::ui::TComponent* aowner);
    ~ToptionsPanel() override;
    ToptionsPanel(const ToptionsPanel&) = delete;
    ToptionsPanel& operator=(const ToptionsPanel&) = delete;

    TcomboBox* stepBox = nullptr;
    TcheckBox* gridBox = nullptr;
    TcheckBox* centreBox = nullptr;
    TcheckBox* vBox = nullptr;
    TcheckBox* overlapBox = nullptr;
    TcheckBox* autoBox = nullptr;
    Tedit* prefixedit = nullptr;
    TcolourButton* colourBut = nullptr;
    TsideItem* item = nullptr;

    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    // Set while the controls are loaded from the settings: that is no change.
    bool loading_ = false;
};

} // namespace qv
