#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

class Tbutton;
class TdataEntry;
class Tgob;

// The attributes section of the object editor: the object's values in a data-entry panel, with
// "Add attribute" (a new column of the object's collection) and the button of the data options
// (which values the panel shows). Edits go into the object at once and are reported by onChange.
class TattributeEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TattributeEdit, "r_gobEdit")

    explicit TattributeEdit(plat::ui::TComponent* aowner);
    ~TattributeEdit() override;

    Tgob* fgob = nullptr;
    Tbutton* addBut = nullptr;
    Tbutton* optBut = nullptr;
    TdataEntry* dataEntry = nullptr;
    TNotifyEvent onChange;

    void setGob(Tgob* value);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
};

// The style section of the object editor when the live layer does not give each object its own
// style: a message saying where the style comes from.
class TnoStylePanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TnoStylePanel, "r_gobEdit")

    explicit TnoStylePanel(plat::ui::TComponent* aowner);

    // The live layer's style choice option.
    int32_t fchoice = 0;

    void setchoice(int32_t option);
    // The message shown for an option (empty for options that need none).
    [[nodiscard]] static std::string message(int32_t option);

protected:
    void paint() override;
};

} // namespace qv
