#include "controls/TlistBox.h"

#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/ui/Application.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

// The frame that holds the list while it pops up: the keys of the pop-up go to the list.
class TlistPopup : public TPopupWindow {
public:
    TlistPopup(TComponent* owner, TlistBox& list) : TPopupWindow(owner), list_(list) {}

protected:
    bool popupKey(uint16_t key, TShiftState shift, std::string_view text) override {
        if (key == plat::ui::VK_RETURN) {
            list_.pick();
            return true;
        }
        if (key == plat::ui::VK_UP || key == plat::ui::VK_DOWN || key == plat::ui::VK_PRIOR ||
            key == plat::ui::VK_NEXT || key == plat::ui::VK_HOME || key == plat::ui::VK_END) {
            uint16_t k = key;
            list_.keyDown(k, shift);
            return true;
        }
        return TPopupWindow::popupKey(key, shift, text);
    }
    void doCloseUp(TPopupCloseReason reason) override {
        list_.fopen = false;
        TPopupWindow::doCloseUp(reason);
    }

private:
    TlistBox& list_;
};

TlistBox::TlistBox(TComponent* aowner) : TListBox(aowner) {
    if (auto* w = dynamic_cast<TWinControl*>(aowner))
        setParent(w);
}

TlistBox::~TlistBox() {
    if (fpopup)
        fpopup->closeUp();
}

void TlistBox::pick() {
    if (!fpopup)
        return;
    const int32_t i = itemIndex();
    if (i < 0 || i >= count())
        return;
    fresult = items()[i];
    fpicked = true;
    fpopup->closeUp();
}

void TlistBox::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TListBox::mouseUp(button, shift, x, y);
    if (fpopup && button == TMouseButton::mbLeft && x >= 0 && y >= 0 && x < clientWidth() &&
        y < clientHeight())
        pick();
}

bool TlistBox::PopUp(const TControl& control) {
    if (fpopup)
        return false;
    fresult.clear();
    fpicked = false;
    Application& app = application();
    TWinControl* oldParent = parent();
    const TRect oldBounds = boundsRect();
    const bool oldVisible = visible();
    auto holder = std::make_unique<TlistPopup>(nullptr, *this);
    holder->setOwnerControl(const_cast<TControl*>(&control));
    const TPoint o = control.clientToScreen({0, 0});
    const int32_t limit = os ? os->gp(200) : 200;
    int64_t rowsHeight = count() == 0 ? itemHeight() : 0;
    for (int32_t i = 0; i < count() && rowsHeight < limit; ++i)
        rowsHeight += rowHeight(i);
    const auto h = static_cast<int32_t>(std::min<int64_t>(rowsHeight + 2, limit));
    const int32_t w = std::max(control.width(), 40);
    fpopup = holder.get();
    setParent(holder.get());
    setVisible(true);
    holder->popup(plat::Bounds(o.x, o.y + control.height(), w, h));
    setBounds(0, 0, holder->clientWidth(), holder->clientHeight());
    setTopIndex(std::max(0, itemIndex()));
    fopen = true;
    try {
        while (fopen && !app.terminated())
            app.handleMessage();
    } catch (...) {
        fpopup = nullptr;
        fopen = false;
        setParent(oldParent);
        throw;
    }
    fpopup = nullptr;
    setParent(oldParent);
    setBoundsRect(oldBounds);
    setVisible(oldVisible);
    return fpicked;
}

} // namespace qv
