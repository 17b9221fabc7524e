#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class TsideBar;
class TsidePopOut;

// A page made of a side bar on its left and, on its right, the page control of whichever
// section is open.
class TsidePage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsidePage, "r_sidePanel")

    explicit TsidePage(plat::ui::TComponent* aowner);
    ~TsidePage() override;

    TsideBar* fbar = nullptr;
    TsidePopOut* fout = nullptr;
    plat::TNotifyEvent onNeedPage;
    plat::TNotifyEvent onNeedPanel;
    plat::TNotifyEvent onResize2;
    plat::TNotifyEvent onCaption;
    plat::TNotifyEvent onClose;
    plat::TNotifyEvent onOpen;

    void doOpen(plat::TObject* section);
    void doClose(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
};

// A small floating frame with a caption strip that hosts one control beside the side bar; with
// onClose it shows a close cross.
class TsidePopOut : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsidePopOut, "r_sidePanel")

    explicit TsidePopOut(plat::ui::TComponent* aowner);
    ~TsidePopOut() override;

    int32_t capH = 0;
    int32_t hit = -1;
    plat::ui::TControl* fwin = nullptr;
    std::string caption;
    plat::TNotifyEvent onClose;

    void setwin(plat::ui::TControl* control);
    void show(int32_t screenX, int32_t screenY);
    void refreshSize();
    void doRefreshSize(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doclick(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
};

} // namespace qv
