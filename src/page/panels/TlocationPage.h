#pragma once

#include "page/panels/TboxPage.h"

namespace qv {

class TcolourButton;
class Tedit;

// The location box of a map box on a page of its own: the colour and the line width (mm) of the
// box that outlines this map's extent on the page's other maps. The map box page carries the same
// two controls and is the one the side panel shows; this page serves a host that wants only them.
class TlocationPage : public TboxPage {
public:
    QV_CLASS_NAMES(TlocationPage, "r_Page")

    explicit TlocationPage(plat::ui::TComponent* aowner);

    TcolourButton* colourBut = nullptr;
    Tedit* widEdit = nullptr;

    // Shows the bound map box's location colour and width; a box without map settings leaves
    // both controls disabled.
    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
