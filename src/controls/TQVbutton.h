#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Canvas;
class Bitmap;
} // namespace qv::plat::gfx

namespace qv {

class Ttrans;
class Tgradient;
class TmenuItem3;

// Events of the owner-drawn button: the button, an always-empty second argument, the pressed
// flag and the client rectangle shifted by the press offset.
using TbuttonDrawEvent =
    plat::Delegate<void(plat::TObject* sender, plat::TObject* unused, bool pressed, TRect box)>;

// The program's owner-drawn push button: a caption or a built-in glyph picked by `option`, in
// face colours that follow hover, pressed and disabled states. It can toggle (state button),
// carry an options strip or an arrow, show a tool icon and close its parent form with a modal
// result. Every button paints through one scratch bitmap that only grows.
class TQVbutton : public TQVcontrol {
public:
    QV_CLASS_NAMES(TQVbutton, "r_button")

    static constexpr int32_t kPressed = 513;
    static constexpr int32_t kReleased = 514;

    explicit TQVbutton(plat::ui::TComponent* aowner);
    ~TQVbutton() override;

    int32_t fstate = kReleased;
    bool fhover = false;
    bool ffenabled = true;
    uint16_t fshift = 0;
    std::string fcaption;
    std::unique_ptr<Ttrans> trans;
    uint32_t fsize = 8;
    std::unique_ptr<Tgradient> grad;
    std::unique_ptr<plat::gfx::Bitmap> toolbm;
    TPoint downTp;
    TPoint moveTp;
    TbuttonDrawEvent onDraw;
    TbuttonDrawEvent onDrawing;
    TNotifyEvent onDown;
    TNotifyEvent onMove;
    TNotifyEvent onUp;
    TNotifyEvent onOption;
    TNotifyEvent onEnable;
    TNotifyEvent onClick;
    uint32_t option = 0;
    // The face colour; hides TQVcontrol::colour on purpose.
    TColor colour = 0;
    TColor hovercolour = 0;
    // An icon drawn at the left (a 32 x 32 picture), or none.
    const plat::gfx::Bitmap* toolicon = nullptr;
    int32_t fixx = 0;
    int32_t fixy = 0;
    TColor fontcolour = 0;
    TColor fontHoverColour = 0xFF0000;
    TColor downLineColour = 0;
    TColor boldEdgeColour = 0;
    TColor selectedColour = 0;
    TColor disabledColour = 0;
    bool autoSize = true;
    int32_t extraMargin = 0;
    int32_t texttop = 0;
    int32_t align = 0;
    bool hasOptions = false;
    bool hasrightarrow = false;
    bool hasDownArrow = false;
    int32_t minwidth = 0;
    TmenuItem3* menu = nullptr;
    bool isStateBut = false;
    bool isQuickBut = false;
    bool bold = false;
    double rotation = 0;
    double widthLimit = 0;
    char16_t ch = 0;
    int32_t modalResult = 0;
    std::string value;

    [[nodiscard]] const std::string& caption() const { return fcaption; }
    [[nodiscard]] bool enabled() const { return ffenabled; }
    [[nodiscard]] bool hover() const { return fhover; }
    [[nodiscard]] int32_t state() const { return fstate; }

    // With a TQVcontrol parent the face and disabled colours follow the parent's colour first.
    // Answers left + width.
    int32_t setBoundsL(int32_t left, int32_t top, int32_t width, int32_t height);
    void setBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    // At the current width and height gp(20); answers the right edge.
    int32_t setBounds(int32_t left, int32_t top);
    // Ends at the right edge; answers the left edge.
    int32_t setBoundsR(int32_t right, int32_t top);
    void setfsize(uint32_t value);
    void setEnabled(bool value) override;
    void setCaption(const std::string& value);
    void redraw();
    void setstate(int32_t value);
    void setHover(bool value);
    [[nodiscard]] static plat::gfx::Canvas& getBackCanvas();

    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

    // The focus frame comes and goes with the focus.
    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override;

private:
    [[nodiscard]] bool parentDisabled() const;
    void paintPicture(plat::gfx::Canvas& c, int32_t w, int32_t h);
    void paintCaption(plat::gfx::Canvas& c, int32_t q);
    void paintGlyph(plat::gfx::Canvas& c, int32_t q, TColor faceColour);
    void paintPlain();
};

class Tbutton : public TQVbutton {
public:
    QV_CLASS_NAMES(Tbutton, "r_button")
    using TQVbutton::TQVbutton;
};

} // namespace qv
