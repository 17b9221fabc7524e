#pragma once

#include "foundation/r_types.h"
#include "platform/ui/CustomEdit.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

class TDelayedEvent;

// The program's one-line text box: the platform's edit box with an input filter for numeric
// fields, a change event that may wait until typing pauses, Enter and leave events, arrow-key
// events, valid and invalid colours, a mixed-values look and the interface font.
//
// Input filter modes (`numeric`): 0 any character but carriage return; 1 digits; 2 digits and a
// "-" while the selection starts at 0; 3 as 2 with one "." after at least one character (a
// leading "-" not counted); 4 digits with that ".". Any other value is 0. Backspace and the
// clipboard keys' characters (Ctrl+A, C, V, X) always pass; other control characters pass only
// in mode 0. Only typed characters are filtered: pasted text and settext are not.
//
// A left press confines the pointer to the box until a button is released, the box loses the
// focus or the mouse capture, or the program loses the activation.
class Tedit : public plat::ui::TEdit {
public:
    QV_CLASS_NAMES(Tedit, "r_edit")

    explicit Tedit(plat::ui::TComponent* aowner);
    ~Tedit() override;

    bool fchanged = false;
    bool fvalid = true;
    bool fvarious = false;
    TColor colour = 0;
    TColor fontcolour = 0;
    double fmagnify = 1;
    TDelayedEvent* de = nullptr;
    // Enter pressed, or the box left after a key press.
    plat::TNotifyEvent onReturn;
    // The text changed (at once, or `delay` ms after the last change). Hides the platform's
    // change notification, which the edit keeps for itself.
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onUpArrow;
    plat::TNotifyEvent onDownArrow;
    int32_t delay = 0;
    int32_t numeric = 0;
    // Optional captions that the parent draws beside the box (TcontrolMan).
    std::string leftCaption;
    std::string rightCaption;
    TColor disabledColour = 220 | (220 << 8) | (220 << 16);

    [[nodiscard]] std::string gettext() const { return text(); }
    // Sets the text without raising onChange or starting its timer.
    void settext(const std::string& value);
    // Enables or disables the box; white when enabled, else disabledColour.
    void setenabled(bool value) { setEnabled(value); }
    void setEnabled(bool value) override;
    [[nodiscard]] bool valid() const { return fvalid; }
    void setvalid(bool value);
    [[nodiscard]] bool various() const { return fvarious; }
    void setVarious(bool value);
    [[nodiscard]] bool changed() const { return fchanged; }
    [[nodiscard]] double magnify() const { return fmagnify; }
    // Stores the factor; the font keeps the interface size.
    void setMag(double value);
    // Runs the change handling as if the text had changed.
    void ForceChange();
    // A change still waiting for its `delay` is raised now, so that a dialog closing at once
    // takes the text just typed. Nothing happens when no change waits.
    void flushChange();

    // Whether the typed character may reach the box (Tedit.dochar).
    [[nodiscard]] bool dochar(char32_t key) const;
    void doChange(plat::TObject* sender);
    // The arrow events (the key-up handler; the edit with buttons takes it over).
    void dokeyUp(plat::TObject* sender, uint16_t& key, plat::ui::TShiftState shift);
    // Leaving the box after a key press raises onReturn (the exit handler, taken over likewise).
    void doLeave(plat::TObject* sender);
    // The height that fits the font: a line, the margins and the frame.
    [[nodiscard]] int32_t fitHeight() const;

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void change() override;
    void keyDown(uint16_t& key, plat::ui::TShiftState shift) override;
    void keyPress(char32_t& key) override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

private:
    void setInterfaceFont(int32_t size);
    // Frees the pointer when this box confined it (and nobody confined it since).
    void freePointer();

    std::optional<TRect> confinedTo_;
};

} // namespace qv
