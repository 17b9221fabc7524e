#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class TmicroLibrary;
class TmicroLibraryItem;

// A compact style picker: one style set entry drawn as a legend row with an arrow strip at its
// right. A click opens the pop-up list of the style set's entries of the picker's object type,
// beside the picker, growing downwards from its top (dropDown) or upwards from its bottom; a
// pick shows the chosen entry and raises onResult. The search used in the list is kept for the
// next opening.
class TstylePick2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstylePick2, "r_styleEdit2")

    explicit TstylePick2(plat::ui::TComponent* aowner);
    ~TstylePick2() override;

    TmicroLibrary* ml = nullptr;
    int32_t fObType = 6;
    TmicroLibraryItem* fselected = nullptr;
    bool fenabled = true;
    // The height the picker would like.
    int32_t fnatural = 40;
    bool dropDown = false;
    int32_t min = 0;
    int32_t max = 99999;
    std::string searchStr;
    TNotifyEvent onResult;

    void setselected(TmicroLibraryItem* entry);
    void setEnabled(bool on) override;
    [[nodiscard]] bool isOpen() const { return fopen; }
    void refresh();
    void doClick(TObject* sender);

protected:
    void paint() override;

private:
    // True while the pop-up list is shown.
    bool fopen = false;
};

} // namespace qv
