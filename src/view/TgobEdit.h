#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TbackUpLive;
class Tbutton;
class TCaptionEdit;
class Tgob;
class TmicroStyle;
class TtoolMan;
class Tview;

// The object editor laid over the map page's side panel. Its style, attribute and geometry
// sections are not built yet (they come with the object edit panels): here it holds the object,
// the caption section, its Finish, Delete and "Revert to original" buttons (Finish raises
// onQuitEdit and Delete onDelete, each with the button as sender) and the fields the drawing
// manager sets.
class TgobEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgobEdit, "r_gobEdit")

    TgobEdit(plat::ui::TComponent* aowner, TmicroStyle* ms);
    ~TgobEdit() override;

    TmicroStyle* ms = nullptr;
    Tview* view = nullptr;
    TbackUpLive* backUp = nullptr;
    TtoolMan* toolMan = nullptr;
    std::vector<std::string> fieldOptions;
    int32_t fieldID = 0;
    bool isNew = false;
    bool changed = false;
    Tgob* fgob = nullptr;
    Tbutton* finishBut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* revBut = nullptr;
    // The caption section (a child of the editor).
    TCaptionEdit* ce = nullptr;
    int32_t finishCalls = 0;
    int32_t modifyCalls = 0;
    TNotifyEvent onQuitEdit;
    TNotifyEvent onDelete;
    TNotifyEvent onChange;
    TNotifyEvent onStyleChange;
    TNotifyEvent onNeedRedrawlive;
    TNotifyEvent onNeedStyleName;

    void setms(TmicroStyle* value) { ms = value; }
    void setGob(Tgob* value);
    void setToolMan(TtoolMan* value) { toolMan = value; }
    void finish();
    void doModifyGob(plat::TObject* sender);
    void doButton(plat::TObject* sender);
    void doResize(plat::TObject* sender);
};

} // namespace qv
