#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tgob;
class TgobArray;
class TmenuItem3;
class TpopUpMenu3;
class Tsnapper;
class TtoolMan;

// The map's right-click menu: built from what the snapper has under the pointer (a vertex, a
// segment or the inside of a live object, a marker), from the markers, the selection and the
// live layer; shown at the pointer; the chosen action code goes to onMenu, whose listener
// gathers what the action needs and runs it.
//
// Item ids: -2 a heading, -1 a separator, 1 and above an action code, 9 the edit request, and
// 1000 + i, 1100 + i, 1200 + i the i-th recent live-layer file for loading, appending and saving.
class TtoolMenu : public TqvObject {
public:
    QV_CLASS_NAMES(TtoolMenu, "r_toolMan")

    // The recent live-layer files the menu offers at most: the three id ranges never meet.
    static constexpr int32_t kMaxRecent = 12;

    TtoolMenu();
    ~TtoolMenu() override;
    TtoolMenu(const TtoolMenu&) = delete;
    TtoolMenu& operator=(const TtoolMenu&) = delete;

    // The pop-up menu of the current showing.
    std::unique_ptr<TpopUpMenu3> pm;
    TgobArray* g = nullptr;
    TgobArray* selG = nullptr;
    TtoolMan* toolMan = nullptr;
    int32_t menuX = 0;
    int32_t menuY = 0;
    TNotifyEvent onMenu;
    // The chosen action (the drawing manager also sets itemID to run an action directly), the
    // hint of its parent and its caption (a file name for the recent files).
    int32_t itemID = 0;
    std::string itemParentHint;
    std::string itemCaption;
    // The snapper of the right click, for one showing.
    Tsnapper* snapper = nullptr;

    // The tool manager's right click (sender: the tool manager).
    void doExecute(plat::TObject* sender);
    // Builds and shows the menu at the screen point; true when an item was chosen.
    bool execute(int32_t x, int32_t y);
    // The menu's items for the snapper's situation under root; dx and dy receive the shift of
    // the menu from the pointer.
    void build(TmenuItem3& root, int32_t& dx, int32_t& dy);
    // Answers a chosen item: the edit tool's own requests in edit mode, else the item fields
    // and onMenu.
    void choose(int32_t code, const std::string& caption = {}, const std::string& parentHint = {});

    void doMeasureItem(plat::TObject* sender);
    void doDrawItem(plat::TObject* sender);

private:
    void vertexItems(TmenuItem3& root, Tgob& ob, int32_t& dx, int32_t& dy);
    void segmentItems(TmenuItem3& root, Tgob& ob);
    void lineItems(TmenuItem3& root, Tgob& ob);
    void polygonItems(TmenuItem3& root, Tgob& ob);
    void ringItem(TmenuItem3& root, Tgob& ob);
    void markerItems(TmenuItem3& root);
    void liveItems(TmenuItem3& root);
    // An entry, with a sub-menu of "browse" and the recent files when there are any.
    void fileItem(TmenuItem3& root, const std::string& caption, int32_t code, int32_t firstRecent);
    [[nodiscard]] bool inEditMode() const;
};

} // namespace qv
