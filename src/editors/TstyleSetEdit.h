#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tbutton;
class TcanvasBitmap;
class TlistBox;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroStyle;

// A floating editor of one style set: a caption bar with the set's name and a close cross, the
// set's entries as on-screen legend rows and, on the map page, a "Refresh map" button. Closing
// it (the cross) hides it and raises onHide; its owner saves the set and frees the editor.
//
// Only the list of entries is built: editing an entry's properties, adding, removing and
// ordering entries belong to the full style-set editor, which is not built yet, so nothing here
// raises the change event yet.
class TstyleSetEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstyleSetEdit, "r_styleEdit2")

    // The set is not owned and must outlive the editor. `withRefresh` gives the editor its
    // "Refresh map" button (the map page's editors have one).
    TstyleSetEdit(plat::ui::TComponent* aowner, TmicroLibrary* set, bool withRefresh);
    ~TstyleSetEdit() override;
    TstyleSetEdit(const TstyleSetEdit&) = delete;
    TstyleSetEdit& operator=(const TstyleSetEdit&) = delete;

    // The edited style set (not owned) and the style that draws its entries' samples.
    TmicroLibrary* set = nullptr;
    std::unique_ptr<TmicroStyle> fms;
    TlistBox* listBox = nullptr;
    // "Refresh map", or none.
    Tbutton* refreshBut = nullptr;
    std::string fcaption;
    // The entry shown chosen, or none.
    TmicroLibraryItem* fmli = nullptr;
    // Raised after the close cross hid the editor (the editor is the sender).
    plat::TNotifyEvent onHide;
    // Raised by "Refresh map".
    plat::TNotifyEvent onNeedRefreshMap;

    void setCaption(const std::string& value);
    // Fills the list from the set and shows the editor in front of its siblings.
    void show();
    // Chooses the entry (none clears the choice) and scrolls it into view.
    void setMli(TmicroLibraryItem* value);
    void setOnChanged(plat::TNotifyEvent value) { onChanged = value; }
    [[nodiscard]] const plat::TNotifyEvent& getOnChanged() const { return onChanged; }
    // The rectangle of the close cross, in client pixels.
    [[nodiscard]] TRect closeBox() const;
    // The list rebuilt from the set.
    void refill();

    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doMeasureItem(plat::ui::TWinControl* control, int32_t index, int32_t& height);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    [[nodiscard]] TmicroLibraryItem* entryAt(int32_t index) const;
    [[nodiscard]] int32_t captionHeight() const;
    plat::TNotifyEvent onChanged;
    std::unique_ptr<TcanvasBitmap> bm;
};

} // namespace qv
