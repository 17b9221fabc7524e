#pragma once

#include "foundation/TQVcontrol.h"

namespace qv {

class TcopyRightPanel;
class TfontSimple;
class TsideItem;

// The "Copyright text" item's panel: the copyright lines and their font that a new project
// starts with, kept in [preferences] of the settings file. The settings are read at every
// layout and each change is written at once.
class TcopyPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcopyPanel, "r_resourceEdit")

    explicit TcopyPanel(plat::ui::TComponent* aowner);
    ~TcopyPanel() override;
    TcopyPanel(const TcopyPanel&) = delete;
    TcopyPanel& operator=(const TcopyPanel&) = delete;

    TcopyRightPanel* cp = nullptr;
    TfontSimple* fs = nullptr;
    TsideItem* item = nullptr;

    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    // Set while the controls are filled from the settings: that is no change.
    bool loading_ = false;
};

} // namespace qv
