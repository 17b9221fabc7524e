#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class Tview;

// The selection page as far as the map page and the main window use it: the query layer's name
// and the objects selected on it, on a page over the side column that says what is missing. The
// criteria, the actions on the selection and the page's controls belong to the selection
// subsystem, which is not built yet.
class TselPage2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TselPage2, "r_select")
    // Made on its owner (the map page), hidden.
    explicit TselPage2(plat::ui::TComponent* aowner);
    bool fLive = true;
    bool closeOnEmpty = false;
    Tview* view = nullptr;
    plat::TNotifyEvent onHide;
    plat::TNotifyEvent onRefreshMap;
    plat::TNotifyEvent onRedrawLive;
    plat::TNotifyEvent onRedrawMap;
    plat::TNotifyEvent onEditAttributes;

    [[nodiscard]] const std::string& layer() const { return layer_; }
    void setlayer(const std::string& value) { layer_ = value; }
    // Forgets the query layer and its selection.
    void clearLayer() {
        layer_.clear();
        sel_.clear();
    }
    // The selected objects (not owned).
    [[nodiscard]] const std::vector<Tgob*>& getsel() const { return sel_; }
    void setmanual(const std::vector<Tgob*>& objects) { sel_ = objects; }
    void clearSelection() { sel_.clear(); }
    // Hides the page and tells onHide.
    void hide();

protected:
    void paint() override;

private:
    std::string layer_;
    std::vector<Tgob*> sel_;
};

} // namespace qv
