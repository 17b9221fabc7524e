#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Menus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Canvas;
class DC;
class Bitmap;
} // namespace qv::plat::gfx

namespace qv {

class TmenuItem3;

// The program's pop-up menu: a tree of TmenuItem3 nodes turned into a platform pop-up menu of
// owner-drawn entries, which this hidden window measures and draws. PopUp tracks the menu with
// the chosen command returned, not sent, and finds the chosen node depth-first.
//
// Entries are appended to whatever the platform menu already holds, so a menu shown a second
// time needs clear (and its nodes again) or a fresh TpopUpMenu3.
class TpopUpMenu3 : public TCustomControl {
public:
    QV_CLASS_NAMES(TpopUpMenu3, "r_PopUpList")

    explicit TpopUpMenu3(plat::ui::TComponent* aowner);
    ~TpopUpMenu3() override;

    plat::ui::HMENU menu = 0;
    // Bound to the device context of each draw request.
    std::unique_ptr<plat::gfx::Canvas> cv;
    // The node chosen by the last PopUp, or none.
    TmenuItem3* fsel = nullptr;
    // Owner hooks: measuring fills pendingwidth, pendingheight and pendingItem and takes the
    // hook's sizes; drawing fills pendingItem, pendingBox and pendingCanvas and takes the hook's
    // pendingCaption.
    plat::TNotifyEvent onMeasureItem;
    plat::TNotifyEvent onDrawItem;
    int32_t pendingwidth = 0;
    int32_t pendingheight = 0;
    TRect pendingBox;
    std::string pendingCaption;
    TmenuItem3* pendingItem = nullptr;
    plat::gfx::Canvas* pendingCanvas = nullptr;
    std::unique_ptr<TmenuItem3> root;
    // The id returned by the last tracking, 0 for none.
    int32_t result = 0;
    TColor defaultBackColour = 0;
    // The menu's right edge is at the given x.
    bool rightAlign = false;
    // A click outside the menu that closed it without a choice is taken away from the control
    // under the pointer: its press and release are removed from the queue, nothing else.
    bool absorbAfterClick = false;

    // Frees the nodes and starts an empty platform menu.
    void clear();
    // A node under the root, in the menu's colour.
    TmenuItem3* add(const std::string& acaption, int32_t aid);
    // Shows the root's tree at the screen point; true when a node was chosen (then in fsel).
    bool PopUp(int32_t x, int32_t y);
    // Shows the node's tree at the screen point.
    bool PopUp(int32_t x, int32_t y, TmenuItem3& n);
    // With its corner at the control's top-right corner.
    bool PopUpRight(const plat::ui::TControl& button);

    // The caption as shown: one that begins with the user's documents folder shows "Documents"
    // and the rest of the path instead.
    [[nodiscard]] static std::string shownCaption(const std::string& caption);

    void wndProc(plat::ui::TMessage& message) override;

private:
    void fill(plat::ui::HMENU target, TmenuItem3& n);
    void measureItem(plat::ui::TMeasureItemStruct& mis);
    void drawItem(const plat::ui::TDrawItemStruct& dis);
    void absorbClosingClick();
    // A canvas on a memory DC for measuring outside drawing.
    std::unique_ptr<plat::gfx::Bitmap> measureBm_;
    std::unique_ptr<plat::gfx::DC> measureDc_;
    std::unique_ptr<plat::gfx::Canvas> measureCv_;
};

} // namespace qv
