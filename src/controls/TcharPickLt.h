#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::ui {
class TScrollBar;
}

namespace qv {

class TQVdlg;
class TcanvasBitmap;

// A scrolling grid of every character of a font, shown in the base dialog, from which the user
// picks one character. The characters are the font registry's list for the face
// (TfontMan::CharactersInFont), in that order, row by row.
//
// Each cell is drawn at twice its size in a scratch bitmap and shrunk into the grid with area
// averaging, so that large glyphs stay legible in small cells. A grid narrower than one target
// cell lays out no cells and ignores clicks; a release outside the cells picks nothing.
class TcharPickLt : public TCustomControl {
public:
    QV_CLASS_NAMES(TcharPickLt, "r_edit")

    explicit TcharPickLt(plat::ui::TComponent* aowner);
    ~TcharPickLt() override;

    // The base dialog while execute runs.
    TQVdlg* dlg = nullptr;
    // The character codes of the font.
    TiList a;
    // The grid picture and a scratch cell at twice the size.
    std::unique_ptr<TcanvasBitmap> bm;
    std::unique_ptr<TcanvasBitmap> bm1;
    plat::ui::TScrollBar* scroll = nullptr;
    std::string ffont;
    int32_t targetcolwidth = 0;
    int32_t rowheight = 0;
    int32_t colwidth = 0;
    int32_t cols = 0;
    int32_t rows = 0;
    // Index in `a` of the top-left cell.
    int32_t start = 0;
    // The picked character (a code point).
    char32_t result = 0;
    // A character was picked (hides the platform's click event on purpose: a click elsewhere
    // on the grid picks nothing).
    plat::TNotifyEvent onClick;
    // Glyph size in points, twice the standard interface size.
    int32_t fontsize = 0;

    // Shows the face's characters; the same face again does nothing.
    void setFont(const std::string& face);
    // Shows the picker in a base dialog below the screen rectangle; true when a character was
    // picked (then in `result`).
    bool execute(const TRect& box);
    // Below the control's client rectangle on the screen.
    bool execute(const plat::ui::TControl& control);

    // The cell under a client point: its index in `a`, or -1 when the point lies on no
    // character.
    [[nodiscard]] int32_t indexAt(int32_t x, int32_t y) const;

    void doresize(plat::TObject* sender);
    void redraw();
    void doVScroll(plat::TObject* sender);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doclick(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
