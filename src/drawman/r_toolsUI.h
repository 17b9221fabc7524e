#pragma once

#include "controls/TmodalControl.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class TbackUpDB;
class TcanvasBitmap;
class Tedit;
class TgobArray;
class TlistBox;
class TtreeList;
namespace r_pick {
class TsaveFileButton;
} // namespace r_pick

// "Live layer history": a modal pop-up over the undo store of this run (the project's). It lists
// the snapshots newest first (each line's id its serial), previews the selected one, copies it
// back to the live layer (making it the undo position) or saves it as a drawing. A pending
// delayed save is applied first, so the list is complete.
class TliveBackUpPanel : public TmodalControl {
public:
    QV_CLASS_NAMES(TliveBackUpPanel, "r_toolsUI")

    TliveBackUpPanel();
    ~TliveBackUpPanel() override;

    // The preview collection (owned).
    std::unique_ptr<TgobArray> g;
    TlistBox* listBox = nullptr;
    r_pick::TsaveFileButton* saveBut = nullptr;
    Tbutton* liveBut = nullptr;
    TRect closebox;
    int32_t hit = 0;
    // Saved drawings, for the done badge's place in tests (the last name written).
    std::string lastSaved;

    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;
};

// "Back up versions of saved live layers": a panel over the back-up store ("backup.db" of the
// configuration folder) with the tree of saved drawings and their versions, a preview of the
// selected version, "Copy to live layer" (onRecover), "Save version as" (a drawing or a
// shapefile by the name's type) and the purge of versions older than a number of days. After a
// purge the tree list is given the rebuilt tree before it is drawn again.
class TbackupPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TbackupPanel, "r_toolsUI")

    explicit TbackupPanel(plat::ui::TComponent* aowner);
    ~TbackupPanel() override;

    std::unique_ptr<TbackUpDB> backUp;
    std::unique_ptr<TcanvasBitmap> bm;
    TtreeList* treeBox = nullptr;
    Tedit* dayEdit = nullptr;
    Tbutton* loadBut = nullptr;
    Tbutton* saveBut = nullptr;
    Tbutton* discardBut = nullptr;
    TRect closeBox;
    TRect previewBox;
    int32_t hit = 0;
    // The version last read (the store's).
    TgobArray* g = nullptr;
    TNotifyEvent onRecover;
    // When set, asked for the name to save under in place of the file picker (save, the types,
    // the group, the offered name); empty for none.
    std::function<std::string(const std::vector<int32_t>&, const std::string&)> onPickFile;

    void reenter();
    void redraw();
    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    void closeCross(plat::gfx::Canvas& c, const TRect& box) const;
};

} // namespace qv
