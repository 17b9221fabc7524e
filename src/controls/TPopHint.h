#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
}
namespace qv::plat::ui {
class TControl;
class TLabel;
} // namespace qv::plat::ui

namespace qv {

// The library's rich hover hint: a borderless, always-on-top window shown without taking the
// activation, holding a short wrapped text next to a screen point, or a picture with an
// optional text under it. Created on first use by its host and kept; it shows and hides many
// times.
class TPopHint : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TPopHint, "r_edit")

    explicit TPopHint(plat::ui::TComponent* aowner);
    ~TPopHint() override;

    // The text shown; empty while hidden.
    std::string caption;
    // Carries the text; owned by the form.
    plat::ui::TLabel* lab = nullptr;
    // Fixed text width of the fixed-width hints; 0 for none.
    int32_t fwidth = 0;
    // A picture drawn at the left of the text (not owned; the host keeps it alive while shown).
    const plat::gfx::Bitmap* jpeg = nullptr;
    bool withborder = false;
    // Hides as soon as the pointer moves over the hint.
    bool closeOnMouse = false;
    // The hint's right edge, not its left, goes to the computed x.
    bool rightaligned = false;
    // The picture of a picture hint (not owned; the host keeps it alive while shown).
    const plat::gfx::Bitmap* bm = nullptr;
    // A left press on the hint (a clickable picture hint). While it is set, the hint hides and
    // forgets its picture when the pointer leaves it.
    plat::TNotifyEvent onClick;

    // A text hint next to the screen point; an empty caption hides the hint.
    void show(int32_t x, int32_t y, const std::string& acaption);
    // The same with an optional picture at the left of the text.
    void show(int32_t x, int32_t y, const plat::gfx::Bitmap* picture, const std::string& acaption);
    // A text hint at the rectangle's right edge (its left edge less the hint's width when it
    // would pass the screen's right edge), top at the rectangle's top (bottom less the height
    // when it would pass the bottom). A caption equal to the shown one changes nothing. With a
    // picture the text moves right of it and the hint grows around it.
    void show(const TRect& box, const std::string& acaption,
              const plat::gfx::Bitmap* picture = nullptr);
    // A point in the owner's client area: a framed hint; a shown one takes a changed caption and
    // moves there keeping its size; an empty caption hides it.
    void show(const plat::ui::TControl& owner, int32_t x, int32_t y, const std::string& acaption);
    // A picture hint placed by the rectangle rule above, without text.
    void show(const TRect& box, const plat::gfx::Bitmap* picture);
    // A picture hint whose top-left corner is (x, y), with the caption (when not empty) under
    // the picture. Only a picture with a width and a height is shown.
    void showBelow(int32_t x, int32_t y, const std::string& acaption,
                   const plat::gfx::Bitmap* picture);
    void showBelow(int32_t x, int32_t y, const plat::gfx::Bitmap* picture);
    // Blends the hint over the screen at `percent` (0..100; outside, the nearest end).
    void setopacity(double percent);
    // The caption wrapped at fwidth (240 design pixels when 0); the hint fits its width to the
    // text and stays inside the work area.
    void setCap(const std::string& acaption);
    // One unwrapped line at the point, `width` wide (0: as wide as the text needs); trailing
    // blanks and line ends are cut, and an empty caption hides the hint.
    void showFixedwidth(int32_t x, int32_t y, const std::string& acaption, int32_t width);
    // As showFixedwidth with width 0; a shown hint moves to the top y and takes a changed
    // caption at its text's width.
    void showAutoWidth(int32_t x, int32_t y, const std::string& acaption);
    // Only when visible: hides and forgets the caption; closeOnMouse is cleared.
    void hide();

protected:
    void paint() override;

private:
    void pointerMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void pointerLeave(plat::TObject* sender);
    void pointerDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void showNow();
    // The hint's corner for a w x h hint beside the rectangle, kept on the screen.
    void place(const TRect& box, int32_t w, int32_t h, int32_t& x, int32_t& y) const;
};

} // namespace qv
