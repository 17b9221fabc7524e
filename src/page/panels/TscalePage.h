#pragma once

#include "page/panels/TboxPage.h"
#include "platform/ui/ListBox.h"

#include <cstdint>

namespace qv {

class TcheckBox;
class TcomboBox;
class TfontPanel;
class TlistBox;
class TscaleBar;

// The "Scale bar" page of a scale bar box: the bar type chosen from samples drawn by the
// furniture's own scale bar drawer, the default step and the maximum length, the justification in
// the box, the font of the figures and whether the numerical scale is written.
//
// Binding a bar shows its stored step and maximum without writing either: only a choice in the
// step or maximum list changes them. A stored step that is not one of the list's (feet, miles)
// leaves both lists unselected.
class TscalePage : public TboxPage {
public:
    QV_CLASS_NAMES(TscalePage, "r_Page")

    explicit TscalePage(plat::ui::TComponent* aowner);

    // The furniture's shared drawer of the samples (not owned; none draws no samples).
    TscaleBar* scaleBar = nullptr;
    TlistBox* scaleBox = nullptr;
    TcomboBox* stepBox = nullptr;
    TcomboBox* maxBox = nullptr;
    TcomboBox* justifyBox = nullptr;
    TfontPanel* fontPanel = nullptr;
    TcheckBox* numericalBox = nullptr;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Rebuilds the maximum list for the step list's step, keeps the list's position (the fourth
    // entry the first time) and writes the selected maximum into the box.
    void updateMax();
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    // Fills the fixed lists once.
    void fill();
    // The maximum list's entries for a step, none selected.
    void fillMax(double step);
    // Selects the bound box's type, step, maximum and justification.
    void showItem();
    bool filled_ = false;
};

} // namespace qv
