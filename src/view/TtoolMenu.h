#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class TgobArray;
class Tsnapper;
class TtoolMan;

// The right-click tool menu. Building the menu's entries from what the snapper has under the
// cursor belongs to the editing tools, which are not built yet: doExecute takes the snapper,
// its selection and the live collection from the tool manager, keeps the menu point, and when
// an entry has been chosen beforehand (`choose`, as the menu will once it exists) fills the
// item fields and raises onMenu; the snapper reference is cleared when it returns.
class TtoolMenu : public TqvObject {
public:
    QV_CLASS_NAMES(TtoolMenu, "r_toolMenu")

    TtoolMenu();
    ~TtoolMenu() override;

    TtoolMan* toolMan = nullptr;
    Tsnapper* snapper = nullptr;
    TgobArray* selG = nullptr;
    TgobArray* g = nullptr;
    int32_t itemID = 0;
    std::string itemCaption;
    std::string itemParentHint;
    int32_t menuX = 0;
    int32_t menuY = 0;
    TNotifyEvent onMenu;

    // The entry the next doExecute reports.
    void choose(int32_t item, const std::string& caption = {}, const std::string& parentHint = {});
    // The tool manager's right click (sender: the tool manager).
    void doExecute(plat::TObject* sender);

private:
    bool chosen = false;
    int32_t nextID = 0;
    std::string nextCaption;
    std::string nextHint;
};

} // namespace qv
