#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class TlistBox;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroSearch;

// The pop-up list of a style picker: a borderless stay-on-top window (kept away from the window
// manager, as menus are) with a caption bar, a "filtered" switch, an optional search box and the
// style set's entries of one object type. A click on an entry picks it and closes the list with
// OK; a click on the window outside its controls (the caption bar's cross included) cancels.
//
// The filter switch is kept in the settings file's [settings] "with search" as "yes" or "no".
class TstylePickList : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TstylePickList, "r_styleEdit2")

    TstylePickList();
    ~TstylePickList() override;

    TmicroLibrary* ml = nullptr;
    int32_t fObType = 6;
    TmicroLibraryItem* fselected = nullptr;
    TmicroLibraryItem* lastMli = nullptr;
    TlistBox* listBox = nullptr;
    TmicroSearch* search = nullptr;
    TcheckBox* filterBox = nullptr;
    bool withFilter = false;
    // Search changes are ignored until the list has been filled.
    bool supress = true;
    // Grows downwards from its top when true, upwards from its bottom when false.
    bool dropDown = false;
    // The most the list may grow to; 0 or less: no limit.
    int32_t maxHeight = 0;
    int32_t capH = 20;
    std::unique_ptr<TcanvasBitmap> bm;

    void setSel(TmicroLibraryItem* entry);
    void setObType(int32_t type);
    // Fills the list from the style set.
    void setml(TmicroLibrary* lib);
    // The list's natural height with the caption bar and, while filtering, the search box.
    [[nodiscard]] int32_t getNheight() const;
    void doChangeHeight();
    void doClick(TObject* sender);
    void doMeasureItem(plat::ui::TWinControl* control, int32_t index, int32_t& height);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doResize(TObject* sender);
    void doMouseUp(TObject* sender, plat::ui::TMouseButton button, plat::ui::TShiftState shift,
                   int32_t x, int32_t y);

protected:
    void createParams(plat::ui::TCreateParams& params) const override;
    void paint() override;

private:
    [[nodiscard]] TmicroLibraryItem* entryAt(int32_t index) const;
};

} // namespace qv
