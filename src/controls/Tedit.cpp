/*
 * Filters typed characters, passes on or delays change notices, and keeps the mouse pointer inside
 * a one-line edit box during a left press. A key goes through keyDown, which sets `fchanged`, then
 * keyPress, which asks dochar; a text change reaches doChange, which raises onChange at once or
 * through a TDelayedEvent kept in `de`. `fchanged` ties keyDown to doLeave, which raises onReturn
 * when the box is left. `confinedTo_` ties mouseDown to freePointer, which is called from the
 * release, from window messages and from the destructor.
 */
#include "controls/Tedit.h"

#include "controls/r_edit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"

#include <exception>

namespace qv {

using plat::TObject;
using plat::ui::TMouseButton;
using plat::ui::TShiftState;

namespace {

// Red sits in the lowest byte: rgb(255, 235, 235) is 0xEBEBFF.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kInvalid = rgb(255, 235, 235);
constexpr TColor kVariousFont = rgb(128, 0, 0);
constexpr uint32_t kRescale = 32769;
constexpr uint16_t kReturn = 13;
constexpr uint16_t kUp = 38;
constexpr uint16_t kDown = 40;

// The characters the clipboard keys type (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X).
bool clipboardChar(char32_t c) {
    return c == 1 || c == 3 || c == 22 || c == 24;
}
bool digit(char32_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

Tedit::Tedit(plat::ui::TComponent* aowner) : plat::ui::TEdit(aowner) {
    try {
        if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
            setParent(w);
    } catch (const std::exception&) {
        // The edit then has no parent; the page places it.
    }
    setInterfaceFont(os ? os->fontsize() : 8);
    // TeditPlus puts its own handlers in both places; its key handler calls dokeyUp, so the arrow
    // events still work there.
    onKeyUp = {this, &Tedit::dokeyUp};
    onExit = {this, &Tedit::doLeave};
}

Tedit::~Tedit() {
    freePointer();
}

void Tedit::setInterfaceFont(int32_t size) {
    // Turned off so that the parent's font does not take the place of the one set here.
    parentFont = false;
    font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    font().setSize(size);
}

void Tedit::settext(const std::string& value) {
    // With onChange empty, doChange returns at its first test, so neither the event nor a timer
    // starts. The handler is put back on an exception too, or the box would stay silent from then
    // on.
    const plat::TNotifyEvent keep = onChange;
    onChange = {};
    try {
        if (readOnly())
            setColor(disabledColour);
        setText(value);
    } catch (...) {
        onChange = keep;
        throw;
    }
    onChange = keep;
}

void Tedit::setEnabled(bool value) {
    try {
        plat::ui::TEdit::setEnabled(value);
    } catch (const std::exception&) {
        // The colour still shows the wanted state.
    }
    setColor(value ? kWhite : disabledColour);
}

void Tedit::setvalid(bool value) {
    if (value == fvalid)
        return;
    fvalid = value;
    setColor(value ? kWhite : kInvalid);
    repaint();
}

void Tedit::setVarious(bool value) {
    // The normal colours are saved only on the way into the mixed look. A second call with true
    // would otherwise save the mixed colours as the normal ones, and setVarious(false) could not
    // bring the old look back.
    if (!fvarious) {
        colour = color();
        fontcolour = font().color();
    }
    fvarious = value;
    if (value) {
        font().setColor(kVariousFont);
        setColor(varColour);
    } else {
        font().setColor(fontcolour);
        setColor(colour);
    }
    repaint();
}

void Tedit::setMag(double value) {
    fmagnify = value;
    font().setSize(os ? os->fontsize() : 8);
}

void Tedit::ForceChange() {
    doChange(this);
}

void Tedit::flushChange() {
    if (!de)
        return;
    // `de` is emptied before the handler runs, so a handler that changes the text starts a new
    // timer instead of restarting the cancelled one.
    de->cancel();
    de = nullptr;
    if (onChange)
        onChange(this);
}

bool Tedit::dochar(char32_t key) const {
    if (key == 8 || clipboardChar(key))
        return true;
    // With "-5" and the caret at 2 the sign goes, `pos` becomes 1 and the point is accepted. With
    // "-" alone `pos` falls to 0 and it is refused.
    const auto decimalPoint = [this]() {
        // One "." after at least one character; a leading sign does not count.
        std::u32string t = text32();
        int32_t pos = selStart();
        if (!t.empty() && t.front() == U'-') {
            t.erase(0, 1);
            --pos;
        }
        return pos > 0 && t.find(U'.') == std::u32string::npos;
    };
    switch (numeric) {
    case 1:
        // Digits only; with these modes every control character but the above is dropped too.
        return digit(key);
    case 2:
        return digit(key) || (key == U'-' && selStart() == 0);
    case 3:
        return digit(key) || (key == U'-' && selStart() == 0) || (key == U'.' && decimalPoint());
    case 4:
        return digit(key) || (key == U'.' && decimalPoint());
    default:
        return key != 13;
    }
}

void Tedit::keyPress(char32_t& key) {
    // A refused character becomes 0, the platform's way of saying that nothing was typed.
    if (!dochar(key))
        key = 0;
    plat::ui::TEdit::keyPress(key);
}

void Tedit::change() {
    plat::ui::TEdit::change();
    doChange(this);
}

// Serves both the text change and the timer, told apart by the sender. With a delay of 300,
// changes at 0, 100 and 200 ms restart one timer and raise onChange once, at about 500 ms.
void Tedit::doChange(TObject* sender) {
    if (!onChange)
        return;
    if (dynamic_cast<TDelayedEvent*>(sender)) {
        de = nullptr;
        onChange(this);
        return;
    }
    if (delay > 0) {
        if (de)
            de->restart();
        else
            de = TDelayedEvent::create(delay, {this, &Tedit::doChange});
        return;
    }
    onChange(this);
}

void Tedit::keyDown(uint16_t& key, TShiftState shift) {
    // Set by any key, arrows included, so it means that a key was pressed, not that the text
    // differs.
    fchanged = true;
    if (key == kReturn && onReturn) {
        // Enter is the return: the focus leaving the box below must not raise it a second time.
        fchanged = false;
        if (auto* p = parent(); p && p->canFocus())
            p->setFocus();
        onReturn(this);
    }
    plat::ui::TEdit::keyDown(key, shift);
}

void Tedit::dokeyUp(TObject*, uint16_t& key, TShiftState) {
    if (key == kUp && onUpArrow)
        onUpArrow(this);
    else if (key == kDown && onDownArrow)
        onDownArrow(this);
}

void Tedit::doLeave(TObject*) {
    if (onReturn && fchanged) {
        // Cleared before the event, so a handler that moves the focus does not raise it again.
        fchanged = false;
        onReturn(this);
    }
}

int32_t Tedit::fitHeight() const {
    const TRect f = ncFrame();
    // One line and the one-pixel margins above and below it.
    return lineHeight() + 2 + f.top + f.bottom;
}

void Tedit::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    plat::ui::TEdit::mouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !plat::ui::hasApplication())
        return;
    const TRect c = clientRect();
    // The pointer is confined in screen coordinates. The rectangle is kept so that freePointer can
    // tell this clip from a later one.
    const TPoint tl = clientToScreen({c.left, c.top});
    const TRect r{tl.x, tl.y, tl.x + c.width(), tl.y + c.height()};
    plat::ui::application().clipCursor(r);
    confinedTo_ = r;
}

void Tedit::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    freePointer();
    plat::ui::TEdit::mouseUp(button, shift, x, y);
}

// Repeated calls do nothing, since the first one empties `confinedTo_`. The clip is lifted only
// while it still equals the stored rectangle, so one set elsewhere in the meantime stays.
void Tedit::freePointer() {
    if (!confinedTo_)
        return;
    const TRect r = *confinedTo_;
    confinedTo_.reset();
    if (!plat::ui::hasApplication())
        return;
    auto& app = plat::ui::application();
    if (app.cursorClip() && *app.cursorClip() == r)
        app.clipCursor(std::nullopt);
}

void Tedit::wndProc(plat::ui::TMessage& message) {
    switch (message.msg) {
    case kRescale:
        font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
        font().setSize(os ? os->ArialFontSize(8) : 8);
        break;
    case plat::ui::WM_KILLFOCUS:
    case plat::ui::WM_CANCELMODE:
        freePointer();
        break;
    // lParam is the window that gets the capture; when that is this box, the press goes on.
    case plat::ui::WM_CAPTURECHANGED:
        // The release may never reach the box now (it lands on whoever holds the capture).
        if (static_cast<plat::ui::HWND>(message.lParam) != handle())
            freePointer();
        break;
    case plat::ui::WM_ACTIVATEAPP:
        // A wParam of 0 means that the program is being deactivated.
        if (message.wParam == 0)
            freePointer();
        break;
    default:
        break;
    }
    plat::ui::TEdit::wndProc(message);
}

} // namespace qv
