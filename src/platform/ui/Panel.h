#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/WinControl.h"

namespace qv::plat::ui {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// The class library's panel: a windowed container with an outer and an inner bevel, filled with
// its colour, its caption centred (or aligned) on one line.
class TPanel : public TCustomControl {
public:
    QV_CLASS_NAMES(TPanel, "ExtCtrls")

    explicit TPanel(TComponent* owner);

    [[nodiscard]] TBevelCut bevelInner() const { return bevelInner_; }
    void setBevelInner(TBevelCut cut);
    [[nodiscard]] TBevelCut bevelOuter() const { return bevelOuter_; }
    void setBevelOuter(TBevelCut cut);
    [[nodiscard]] int32_t bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(int32_t width);
    TAlignment alignment = TAlignment::taCenter;

protected:
    void paint() override;
    void textChanged() override;

private:
    TBevelCut bevelInner_ = TBevelCut::bvNone;
    TBevelCut bevelOuter_ = TBevelCut::bvRaised;
    int32_t bevelWidth_ = 1;
};

} // namespace qv::plat::ui
