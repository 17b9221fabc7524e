#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcanvasBitmap;
class Tgob;
class TgobArray;
class TlistBox;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroSearch;
class TmicroStyle;

// The list of the styles of one object type in a style set, drawn as on-screen legend rows and
// optionally filtered by a search box. A click on a row chooses its style: an edited object takes
// the style's number, the live layer display draws the edited object in it, and onchange is
// raised when the choice differs from the one before.
//
// The filter switches are one bit per object type (1 point, 2 line, 4 polygon, 8 text), kept in
// the settings file's [settings] "with search" as an integer.
class TpredefinedPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TpredefinedPage, "r_styleEdit2")

    TpredefinedPage(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TpredefinedPage() override;

    // The style whose style set is listed and which draws the rows; not owned.
    TmicroStyle* ms = nullptr;
    // The set listed in place of the style's own (an outside set opened without a style of its
    // own); none lists the style's set. Not owned.
    TmicroLibrary* set = nullptr;
    // The object type listed; 0 is an empty list.
    int32_t ftype = 0;
    TlistBox* listBox = nullptr;
    TmicroSearch* search = nullptr;
    int32_t fwith = 0;
    // The unique id of the entry shown as chosen (0 none), that entry and the row drawn chosen.
    uint32_t fuid = 0;
    TmicroLibraryItem* fcurrent = nullptr;
    int32_t lastItemIndex = -1;
    // The object whose style is chosen, or none; set with setGob.
    Tgob* fgob = nullptr;
    // The live layer display's edit style (the code list the edited object is drawn with), or
    // none; pointed at the chosen entry's codes.
    const Tpoints** liveEditStyle = nullptr;
    bool supressDraw = false;
    TmicroLibraryItem* lastMli = nullptr;
    // The entry under a press that may start a drag.
    TmicroLibraryItem* fmli = nullptr;
    std::unique_ptr<TcanvasBitmap> bm;
    TNotifyEvent onchange;

    // The object whose style is chosen: a choice is written into it while its collection
    // still holds it.
    void setGob(Tgob* gob);
    [[nodiscard]] bool getwith(int32_t type) const;
    void setWith(int32_t type, bool on);
    // Clears the chosen id; a new type refills the list.
    void setType(int32_t type);
    // Shows the entry with the unique id as chosen.
    void setUid(uint32_t uid);
    // The entry of the list's selected row, or none.
    [[nodiscard]] TmicroLibraryItem* selectedEntry() const;

    // The page's events by sender: a deferred event after a refill, a filter check box of the
    // host, the search box, or the list.
    void doClick(TObject* sender);
    void doMouseDown2(TObject* sender);
    void doMeasureItem(plat::ui::TWinControl* control, int32_t index, int32_t& height);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doResize(TObject* sender);

    // The filter bit of an object type; 0 for other types.
    [[nodiscard]] static int32_t withBit(int32_t type);

private:
    // The object's collection when it was set and its count of departures when the object was
    // last found in it.
    TgobArray* fcoll = nullptr;
    uint64_t heldDepartures = 0;

    [[nodiscard]] TmicroLibrary* listed() const;
    void refill();
    void choose();
    [[nodiscard]] TmicroLibraryItem* entryAt(int32_t index) const;
    void pointLiveStyle();
};

} // namespace qv
