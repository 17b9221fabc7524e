#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class Tbutton;
class TcheckBox;
class TcomboBox;
class Tcolumns;
class Tlayer;
class TstyleChoice;
class TstylePick2;
class Ttabs;

// The "Styles" page of a vector layer's properties: how the layer's objects get their styles
// (each object's own style number, one style per object type, a style number or a style name
// read from a data field) and which style set the layer draws with (a style file of its own, or
// the project's, else the system's). Every choice is written straight into the layer's style
// choice; the page raises onChange after it.
class TstylePage2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstylePage2, "r_layers")

    explicit TstylePage2(plat::ui::TComponent* aowner);
    ~TstylePage2() override;

    // The menu ids of "Change style set": the project's (or system) set, browse, and recent
    // style files from kRecentId on.
    static constexpr int32_t kUseDefaultId = 1;
    static constexpr int32_t kBrowseId = 2;
    static constexpr int32_t kRecentId = 3;

    Tlayer* flayer = nullptr;
    int32_t obType = 6;
    int32_t hit = 0;
    TRect setBox{};
    TcheckBox* oneBox = nullptr;
    TcheckBox* numBox = nullptr;
    TcheckBox* nameBox = nullptr;
    TcheckBox* defBox = nullptr;
    TcomboBox* numCombo = nullptr;
    TcomboBox* nameCombo = nullptr;
    TstylePick2* stylePick = nullptr;
    Tbutton* setBut = nullptr;
    Ttabs* tabs = nullptr;
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onStyleSetChange;
    plat::TNotifyEvent onStyleChoice;
    plat::TNotifyEvent onStyleSetEdit;
    // Asked in place of the file picker for a style file; "" when cancelled.
    std::function<std::string()> onPickStyleFile;

    void setLayer(Tlayer* layer);
    void updateButtons();
    void updateTabs();
    void updatestyles();
    void doClick(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doResize(plat::TObject* sender);
    // A click on the page itself: doClick with the page.
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

    // The entries of "Change style set" in order, each with its caption (the full path for a
    // recent file) and id.
    [[nodiscard]] std::vector<std::pair<std::string, int32_t>> setMenu() const;
    // Carries out a choice of that menu.
    void chooseSet(int32_t id, const std::string& path);
    // What the page says of the layer's style set beside "Change style set".
    [[nodiscard]] std::string setText() const;

protected:
    void paint() override;

private:
    [[nodiscard]] TstyleChoice* choice() const;
    [[nodiscard]] Tcolumns* fileColumns() const;
    void doData(TcomboBox& combo, int32_t wanted);
    void defaultStyle();
    void check(TcheckBox* on);
    void popSetMenu();
};

} // namespace qv
