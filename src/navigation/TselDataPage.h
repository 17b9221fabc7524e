#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::ui {
class TTimer;
}

namespace qv {

class TdataTable;
class TgobArray;
class Tlayer;
class TmultiDataEntry;
class TsideItem;

// The Selected objects section of the selection panel: the record editor over the selection,
// one object at a time (or all at once). It creates the selection collection that the Criteria
// and Actions sections share; the collection never owns its objects.
//
// An edit of the field that decides the style redraws the map two seconds after the last such
// edit; a caption edit redraws at once.
class TselDataPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TselDataPage, "r_select")

    // The wait after a style edit before the map is redrawn, ms.
    static constexpr uint32_t styleRedrawDelay = 2000;

    explicit TselDataPage(plat::ui::TComponent* aowner);
    ~TselDataPage() override;

    TmultiDataEntry* dataEntry = nullptr;
    // The section whose sub-caption shows the count (not owned), or none.
    TsideItem* section = nullptr;
    Tlayer* flay = nullptr;
    plat::TStringList styleList;
    // The selection (owned here, shared by reference with the other sections).
    std::unique_ptr<TgobArray> fg;
    // The query objects: the objects of the layer's first file (not owned).
    TgobArray* originalg = nullptr;
    plat::ui::TTimer* timer = nullptr;
    // The height the side bar can spare below the section caption; 0 for no limit.
    int32_t roomHeight = 0;
    plat::TNotifyEvent onRefreshMap;
    plat::TNotifyEvent onAction;
    plat::TNotifyEvent onRedrawMap;
    plat::TNotifyEvent onRedrawLive;
    plat::TNotifyEvent onSizeChange;

    void setlay(Tlayer* layer);
    void RefreshFields() { setlay(flay); }
    // Shows the selection.
    void update() override;
    [[nodiscard]] int32_t getNheight() const;
    [[nodiscard]] bool isLive() const;
    // The section's sub-caption for a count.
    [[nodiscard]] static std::string countCaption(int32_t count);
    // The text shown behind the hidden record editor ("No records 0").
    [[nodiscard]] std::string emptyText() const;

    void doChanged(plat::TObject* sender);
    void doRecord(plat::TObject* sender);
    void doEditorSize(plat::TObject* sender);
    void doEditorAction(plat::TObject* sender);
    void doNeedStyleName(plat::TObject* sender);
    void doTimer(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void stopTimer();
    void redrawNow();
    void sizeEditor();
};

// The attribute table of the selection: a grid of the selected objects in a floating panel of
// the map page, whose caption is the control's `key`. `fchanged` tells whoever closes it that the
// layer's file needs writing.
class TselTable : public TQVcontrol {
public:
    QV_CLASS_NAMES(TselTable, "r_select")

    explicit TselTable(plat::ui::TComponent* aowner);

    TgobArray* fg = nullptr;
    bool fchanged = false;
    TdataTable* table = nullptr;

    void setg(TgobArray* objects);
    void doDataChanged(plat::TObject* sender);
    void doResize(plat::TObject* sender);
};

} // namespace qv
