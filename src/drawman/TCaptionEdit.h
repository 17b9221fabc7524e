#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

class TcheckBox;
class TcomboBox;
class TDelayedEvent;
class Tedit;
class TeditPlus;
class Tgob;
class TgobArray;
class TMemoPlus;
class TmicroLibraryItem;
class TmicroStyle;
class TsideItem;
class TsliderLite;
class TtoolMan;
class Tview;

// The caption section of the object editor: the object's caption, its justification, label size
// and callout arrow, and by type a line's label placement or a text's height and rotation. Every
// edit goes straight into the object; onChange reports it at once, and for a text object
// onCaption reports it 500 ms after the last edit.
//
// Filling the controls for an object reports nothing, and a caption report that leaves the
// caption as it was is not an edit. An object that has left its collection is not written: it
// is forgotten, and a new object given its memory is not taken for it.
class TCaptionEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TCaptionEdit, "r_gobEdit")

    explicit TCaptionEdit(plat::ui::TComponent* aowner);
    ~TCaptionEdit() override;

    Tgob* gob = nullptr;
    // The side-bar section that hosts the panel (not owned); its open height follows the panel.
    TsideItem* si1000 = nullptr;
    TtoolMan* toolman = nullptr;
    Tview* view = nullptr;
    int32_t linelabelmode = 0;
    // The style item of the object's current style and the project's style (not owned).
    TmicroLibraryItem* fmli = nullptr;
    TmicroStyle* ms = nullptr;
    bool isNew = false;
    // The pending caption notification of a text object (it frees itself when it fires).
    TDelayedEvent* timer = nullptr;
    plat::TNotifyEvent onCaption;
    plat::TNotifyEvent onChange;

    TMemoPlus* memo = nullptr;
    TeditPlus* textedit = nullptr;
    TcomboBox* lineOptBox = nullptr;
    TsliderLite* offsetSlider = nullptr;
    TsliderLite* percentSlider = nullptr;
    TcheckBox* fixedBox = nullptr;
    Tedit* htEdit = nullptr;
    Tedit* rotEdit = nullptr;
    TcomboBox* hBox = nullptr;
    TcomboBox* Vbox = nullptr;
    TsliderLite* sizeBox = nullptr;
    TcomboBox* arrowBox = nullptr;

    void setMli(TmicroLibraryItem* value) { fmli = value; }
    // Sets the panel to an object: its height by type, the controls filled, the layout 10 ms on.
    void init(Tgob* value);
    // A text object's height and rotation as they now stand.
    void UpdateGob(Tgob* value);
    // After the edit tool moved a vertex: a two-vertex text's rotation, a line's label sliders.
    void doMoveVertex(plat::TObject* sender);
    // Drops a pending caption notification.
    void discardTimer();
    // Forgets the object (it left the live layer).
    void dropGob(const Tgob* value);

    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doLayout(plat::TObject* sender);

protected:
    void paint() override;

private:
    void doPreShow();
    // "Fixed height", the rotation box and the visible caption box of a text by its
    // justification.
    void showTextState();
    void applyLineMode();
    [[nodiscard]] int32_t styleValue(int32_t code, int32_t def) const;
    [[nodiscard]] bool parseNumber(const std::string& text, double& value) const;
    void setHeight(int32_t h);
    // The object while it is still one of its collection's; otherwise none (and forgotten).
    Tgob* heldGob();

    // The object's collection when it was set and its count of departures when the object was
    // last found in it.
    TgobArray* fcoll = nullptr;
    uint64_t heldDepartures = 0;
};

} // namespace qv
