#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

namespace qv {

class Tbutton;
class TdataPage;
class Tlayer;

// The "Attributes" page of a layer: the attribute table of the layer's one file (or of the live
// layer) under a header naming it, with a button for the table's display options. An edit in the
// table goes into the object at once and marks the file changed, so that it is written back.
class TdataTablePage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataTablePage, "r_layers")

    explicit TdataTablePage(plat::ui::TComponent* aowner);

    Tlayer* flayer = nullptr;
    TdataPage* dataPage = nullptr;
    Tbutton* optBut = nullptr;
    // Raised after an edit of the layer's own attributes (the map may need redrawing).
    plat::TNotifyEvent onChange;

    // Binds the table to the layer.
    void setLayer(Tlayer* layer);
    void doClick(plat::TObject* sender);
    void doExtClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

    // The text of the header strip.
    [[nodiscard]] std::string headerText() const;

protected:
    void paint() override;
};

} // namespace qv
