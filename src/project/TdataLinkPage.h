#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <string>

namespace qv {

class Tbutton;
class TcheckBox;
class TcomboBox;
class Tlayer;
class TlistBox;

// The "External data link" page of a layer: links the layer's objects to the rows of an outside
// table (dBase, CSV or workbook) by serial order or by a key, an object field on the left and a
// table column on the right joined by a line. Every choice acts on the layer's link at once and
// marks the project changed; none needs the map redrawn.
class TdataLinkPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataLinkPage, "r_layers")

    explicit TdataLinkPage(plat::ui::TComponent* aowner);

    // Row ids of the internal list for the object's own values; columns use their index.
    static constexpr int32_t kCaptionRow = -10;
    static constexpr int32_t kIdRow = -4;
    static constexpr int32_t kStyleNumberRow = -2;

    Tlayer* flayer = nullptr;
    Tbutton* openBut = nullptr;
    TcomboBox* tableBox = nullptr;
    TlistBox* intList = nullptr;
    TlistBox* extList = nullptr;
    TcheckBox* serialBox = nullptr;
    // Never raised: a link choice needs no map redraw.
    plat::TNotifyEvent onChange;

    // Fills the controls from the layer's link.
    void setLayer(Tlayer* layer);
    // Links a file, optionally followed by "[table]", as a choice from the picker or the recent
    // databases does.
    void openName(const std::string& entry);
    // Leaves the link without a file.
    void clearDatabase();
    void doClick(plat::TObject* sender);
    void doScroll(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void chooseFile();
    void browse();
    // Refills the external list from the open table's columns and selects the link's external
    // field, or makes the first column the external field.
    void fillExternal(bool firstColumn);
    void external(const std::string& column);
};

} // namespace qv
