#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class Tedit;
class Tlayer;

// The options page of the live layer: its display aids (coordinate grid with spacing, colour and
// numbers, the centre location, vertices, red polygon overlaps) and its automatic sequential ids.
// Every change goes straight into the live layer and is reported through onChanged, whose
// sender is the spacing list for a change the map shows at once and the page for the rest.
class ToptionsPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(ToptionsPage, "r_layers")

    explicit ToptionsPage(plat::ui::TComponent* aowner);
    ~ToptionsPage() override;

    TcheckBox* gridBox = nullptr;
    TcheckBox* gridNumBox = nullptr;
    TcheckBox* centreBox = nullptr;
    TcheckBox* vBox = nullptr;
    TcheckBox* overlapBox = nullptr;
    TcheckBox* autoBox = nullptr;
    Tedit* prefixEdit = nullptr;
    Tedit* serialEdit = nullptr;
    TcolourButton* colourBut = nullptr;
    TcomboBox* stepBox = nullptr;
    plat::TNotifyEvent onChanged;
    // The live layer (not owned).
    Tlayer* livelayer = nullptr;

    // Takes the live layer and loads the controls from it.
    void setlayer(Tlayer* layer);
    // The tab opens again: the next id number is shown anew.
    void reenter();
    void doClick(plat::TObject* sender);
    // Lays the page out and loads every control from the live layer.
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void enableGrid();
    void enableAuto();
};

} // namespace qv
