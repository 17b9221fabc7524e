#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class Tedit;
class TgobArray;
class TlistBox;
class Tmemo;
class TsliderLite;

// The pop-up that asks for the parameters of one amendment of the selected objects and applies
// it to each of them in order: shift (1011), stretch or rotate (1012), points to circles (1018),
// and the label amendments (1101 rotate, 1102 shift, 1103 justify, 1104 reduce, 1105 default
// captions, 1108 line labels along their lines, 1111 callout arrow type). The controls are built
// from the code just before the pop-up shows; the caller runs `apply` after OK, then redraws
// and records undo.
class TlabelPopOut : public TmodalControl {
public:
    QV_CLASS_NAMES(TlabelPopOut, "r_select")

    TlabelPopOut();
    ~TlabelPopOut() override;

    int32_t fOption = 0;
    // Set once the controls exist.
    bool initialized = false;
    // The selected objects (not owned).
    TgobArray* fg = nullptr;
    Tedit* edit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* redit = nullptr;
    Tedit* fedit = nullptr;
    TsliderLite* lineSlider = nullptr;
    TsliderLite* percentSlider = nullptr;
    Tmemo* memo = nullptr;
    TlistBox* fieldbox = nullptr;
    TlistBox* fieldbox2 = nullptr;

    void setOption(int32_t code) { fOption = code; }
    // Performs the operation on every object of fg.
    void apply();

    void doPreShow(plat::TObject* sender);
    void doLayout(plat::TObject* sender);
    // The radius list (1018): the fixed radius edit is enabled exactly when its row is chosen.
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    // One row of the form: a caption on the left, a control, a unit on its right.
    struct Trow {
        std::string caption;
        plat::ui::TControl* control = nullptr;
        std::string unit;
        int32_t height = 0;
    };
    std::vector<Trow> rows_;
    [[nodiscard]] bool captionAbove(const Trow& r) const;

    Tedit* addEdit(const std::string& group, const std::string& caption, const std::string& text,
                   const std::string& unit);
    TlistBox* addList(const std::string& caption);
    TsliderLite* addSlider(const std::string& caption, double min, double max, double pos);
    void build();
    // The number typed in e (user's format); false when it does not read.
    static bool readNumber(const Tedit* e, double& v);
    static double numberOr0(const Tedit* e);
    void toCircles();
    void lineLabels();
};

} // namespace qv
