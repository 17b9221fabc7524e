#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>

namespace qv {

class TcheckBox;
class TcolourButton;
class Tedit;
class TfontPick;
class TmicroLibraryItem;

// The font of a label style: font, size in millimetres, colour, weight and halo, edited in the
// codes of one style entry of a font group (1201 the captions' font). Each control writes its
// code through the entry's own value rules (a value equal to the default keeps no pair) and
// then raises onchange.
class TlabelPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlabelPage, "r_styleEdit2")

    TlabelPage(plat::ui::TComponent* aowner, int32_t fontGroup);
    ~TlabelPage() override;

    // Offsets of the edited properties within the font group.
    static constexpr int32_t kFont = 0;
    static constexpr int32_t kBold = 1;
    static constexpr int32_t kColour = 5;
    static constexpr int32_t kHeight = 9;
    static constexpr int32_t kHalo = 15;
    static constexpr int32_t kHidden = 19;

    int32_t group = 1201;
    TmicroLibraryItem* mli = nullptr;
    // The box that hides labels of the style ("never show") is left out.
    bool hideneverBox = false;
    // Editing a group of entries at once; only the single entry is edited here.
    bool isGroupEdit = false;
    TfontPick* fontPick = nullptr;
    Tedit* sizeEdit = nullptr;
    TcolourButton* colourBut = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* haloBox = nullptr;
    TcheckBox* neverBox = nullptr;
    plat::TNotifyEvent onchange;

    // Shows the entry's values; null empties nothing and disables the controls.
    void setmli(TmicroLibraryItem* entry);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    bool filling = false;
    [[nodiscard]] int32_t code(int32_t offset) const { return group + offset; }
    void set(int32_t offset, int32_t value);
};

} // namespace qv
