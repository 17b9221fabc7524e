#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

namespace qv {

class Tbutton;
class TdataPage;
class Tlayer;

// The "Attributes" page of a layer: the attribute table of the layer's one file (or of the live
// layer) under a header naming it, with a button for the table's display options. An edit in the
// table goes into the object at once and marks the file changed; the file is written back when
// the page closes (writeBack), so that a crash later loses none of the edits. The live layer's
// objects are kept by its undo store and saved with the project instead.
class TdataTablePage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataTablePage, "r_layers")

    explicit TdataTablePage(plat::ui::TComponent* aowner);
    // Writes the edits back.
    ~TdataTablePage() override;

    Tlayer* flayer = nullptr;
    TdataPage* dataPage = nullptr;
    Tbutton* optBut = nullptr;
    // Raised after an edit of the layer's own attributes (the map may need redrawing).
    plat::TNotifyEvent onChange;

    // Binds the table to the layer (the edits of the layer shown before are written back first).
    void setLayer(Tlayer* layer);
    // Writes the file of a layer (not the live layer) whose objects the table changed, and the
    // linked table when its cells were edited; false, with the user told why, when one could not
    // be written (the edits then stay marked).
    bool writeBack();
    void doClick(plat::TObject* sender);
    void doExtClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

    // The text of the header strip.
    [[nodiscard]] std::string headerText() const;
    // Why the layer's own attributes are read-only here (its file keeps no edits); empty when
    // they take edits. Shown under the header.
    std::string readOnlyWhy;
    // The height of the header strip and, for a read-only file, of the reason under it.
    [[nodiscard]] int32_t headerHeight() const;

protected:
    void paint() override;
};

} // namespace qv
