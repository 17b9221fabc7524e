#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>

namespace qv {

class TcomboBox;
class Tedit;
class Tgob;
class TgobArray;
class TQVini;

// Cuts the objects of the live layer with one selected object as the cutter. A polygon cuts
// along its boundary (a polygon of the live layer itself cuts by its own index); any other
// object cuts along its first part, or, with a width above 0, with a buffer of that width round
// it in one of three modes (0 preserve, 1 delete, 2 merge the buffer's segments). A closed line
// cuts with the outer boundary of the band round it.
//
// Width and mode are shared with the palette's cutter tool through the tool options file. The
// pop-out asks for them only when they matter (see asks): the caller shows it with execute and
// calls apply on OK, or calls apply at once.
class TcutterPopOut : public TmodalControl {
public:
    QV_CLASS_NAMES(TcutterPopOut, "r_select")

    // The cutter is not owned; the settings file is r_layers::toolsIni unless the caller sets
    // `ini` before showing.
    TcutterPopOut(plat::ui::TComponent* aowner, Tgob* cutter);
    ~TcutterPopOut() override;

    Tgob* fgob = nullptr;
    Tedit* widEdit = nullptr;
    TcomboBox* optBox = nullptr;
    // The cutter is an object of the live layer (set by the caller).
    bool isLive = false;
    int32_t cutterMode = 2;
    double cutterWidth = 0; // metres
    TQVini* ini = nullptr;

    // Whether width and mode matter: false for a polygon of the live layer, which cuts at once.
    [[nodiscard]] bool asks() const;
    // Shows the pop-out at the screen point; true for OK with a width that can be used.
    bool execute(int32_t x, int32_t y);
    // Stores the settings when the pop-out was shown and cuts the live layer. False, with
    // nothing stored or cut, for a negative or non-finite width or when there is no cutter.
    bool apply(TgobArray& live);

    void doPreShow(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doLayout(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] bool usableWidth() const;
    bool shown = false;
};

} // namespace qv
