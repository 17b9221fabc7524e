#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class Tgob;
class TmicroLibraryItem;
class TmicroStyle;
class TpredefinedPage;

// The style section of the object editor: the list of the edited object's type, a box that
// switches the list's filter, and a preview of the chosen style with its name and the name of
// its style set.
class TgobStyleEditor2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgobStyleEditor2, "r_styleEdit2")

    // The panels' background, RGB (246, 255, 230).
    static constexpr TColor backColour = 0xE6FFF6;

    TgobStyleEditor2(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TgobStyleEditor2() override;

    TpredefinedPage* pp = nullptr;
    TcheckBox* withBox = nullptr;
    TmicroStyle* fms = nullptr;
    Tgob* fgob = nullptr;
    // The live layer display's edit style; set by the host before setms and setgob.
    const Tpoints** liveEditStyle = nullptr;
    TmicroLibraryItem* currentMli = nullptr;
    std::unique_ptr<TcanvasBitmap> bm;
    TNotifyEvent onchange;

    // Another style set: the list is refilled for its current type.
    void setms(TmicroStyle* style);
    // Lists the object's type and chooses its style.
    void setgob(Tgob* gob);
    // Empties the list between edits.
    void leaving();
    void doClick(TObject* sender);
    void doChange();
    void doResize(TObject* sender);
    void DrawPreview();

protected:
    void paint() override;
};

} // namespace qv
