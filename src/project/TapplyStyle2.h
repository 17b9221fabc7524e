#pragma once

#include "controls/TmodalControl.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

class Tgob;
class TgobArray;
class TcheckBox;
class TdataLinkLite;
class TmicroLibrary;
class TmicroLibraryItem;
class TpredefinedPage;
class TstyleChoice;
class Ttabs;

// The "Apply style" dialog: gives a set of objects one chosen style per object type (polygon,
// line, point, text). One tab per type present when there are two or more; "Apply" stays
// disabled until a style has been chosen. `apply` then writes each object's chosen style the way
// the layer's style choice takes styles (its option and style field). The dialog neither takes
// an undo snapshot nor redraws: its caller does.
//
// Use: create, setSc, setG, execute (1 for "Apply"), apply when it returned 1, free.
class TapplyStyle2 : public TmodalControl {
public:
    QV_CLASS_NAMES(TapplyStyle2, "r_setPanel")

    explicit TapplyStyle2(plat::ui::TComponent* aowner = nullptr);
    ~TapplyStyle2() override;

    // The style choice whose option and field decide what is written; not owned.
    TstyleChoice* fsc = nullptr;
    // The layer's data link, written by linked-column fields; none writes nothing there.
    TdataLinkLite* dataLink = nullptr;
    // The style set offered; not owned.
    TmicroLibrary* ms = nullptr;
    // The objects; not owned.
    TgobArray* fg = nullptr;
    // The type tabs; made only for two or more types.
    Ttabs* tabs = nullptr;
    TcheckBox* filterBox = nullptr;
    TpredefinedPage* pp = nullptr;
    int32_t fobType = 0;
    TmicroLibraryItem* polyMli = nullptr;
    TmicroLibraryItem* lineMli = nullptr;
    TmicroLibraryItem* pointMli = nullptr;
    TmicroLibraryItem* textMli = nullptr;
    int32_t polyIndex = -1;
    int32_t lineIndex = -1;
    int32_t pointIndex = -1;
    int32_t textIndex = -1;
    TiList polys;
    TiList lines;
    TiList points;
    TiList texts;

    void setSc(TstyleChoice* sc);
    void setms(TmicroLibrary* set);
    void setG(TgobArray* g);
    void SetType(int32_t obtype);
    // Writes the chosen styles into the objects.
    void apply();

    void doPreShow(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    // A click on the dialog itself: doClick with the dialog.
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    // The chosen entry and row of one of the four types; null for other types.
    [[nodiscard]] TmicroLibraryItem** chosenEntry(int32_t obtype);
    [[nodiscard]] int32_t* chosenRow(int32_t obtype);
    void applyOne(Tgob& gob, const TmicroLibraryItem& e);
};

} // namespace qv
