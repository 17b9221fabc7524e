#include "controls/Tmemo.h"

#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"

#include <exception>

namespace qv {

using plat::TObject;
using plat::ui::TScrollStyle;
using plat::ui::TShiftState;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kDisabled = 220 | (220 << 8) | (220 << 16);
constexpr uint32_t kRescale = 32769;
constexpr uint16_t kEnd = 35;
constexpr uint16_t kHome = 36;
constexpr uint16_t kUp = 38;
constexpr uint16_t kDown = 40;

std::string interfaceFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
int32_t interfaceSize() {
    return os ? os->fontsize() : 8;
}

} // namespace

Tmemo::Tmemo(plat::ui::TComponent* aowner) : plat::ui::TMemo(aowner) {
    try {
        if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
            setParent(w);
    } catch (const std::exception&) {
        // The memo then has no parent; the page places it.
    }
    parentFont = false;
    font().setName(interfaceFont());
    font().setSize(interfaceSize());
    if (fontman)
        flineheight = fontman->refCanvas(interfaceFont(), interfaceSize()).textHeight("Ay");
    else
        flineheight = plat::ui::TMemo::lineHeight();
    onKeyUp = {this, &Tmemo::dodoKeyUp};
}

Tmemo::~Tmemo() = default;

void Tmemo::setVarious(bool value) {
    if (!fvarious)
        fcolour = color();
    fvarious = value;
    setColor(value ? varColour : fcolour);
}

void Tmemo::setenabled(bool value) {
    setEnabled(value);
    setColor(value ? kWhite : kDisabled);
}

void Tmemo::setVert(bool value) {
    fvert = value;
    applyScrollBars();
}

void Tmemo::setHorz(bool value) {
    fhorz = value;
    applyScrollBars();
}

void Tmemo::applyScrollBars() {
    if (fvert)
        setScrollBars(fhorz ? TScrollStyle::ssBoth : TScrollStyle::ssVertical);
    else
        setScrollBars(fhorz ? TScrollStyle::ssHorizontal : TScrollStyle::ssNone);
}

std::string Tmemo::getBar() const {
    return Tos::Bartext(text());
}

void Tmemo::setBar(const std::string& value) {
    setText(Tos::deBarText(value));
}

void Tmemo::dodoKeyUp(TObject*, uint16_t& key, TShiftState shift) {
    // Setting the caret collapses the selection, so the caret is set only when it moves, and
    // not while Shift is held: the keys are selecting then. (Setting it on every release took
    // away what Shift+arrows or Ctrl+A had just selected as soon as a key came up.)
    if (shift & plat::ui::ssShift)
        return;
    const TPoint was = caretPos();
    TPoint p = was;
    const int32_t line = p.y;
    if (key == kUp && line > 0)
        p.y = line - 1;
    else if (key == kDown && line < lines().count() - 1)
        p.y = line + 1;
    else if (key == kHome)
        p.x = 0;
    else if (key == kEnd)
        p.x = static_cast<int32_t>(plat::cpLength(lines().strings(line)));
    if (p != was)
        setCaretPos(p);
}

void Tmemo::pasteFromClipboard() {
    plat::ui::TMemo::pasteFromClipboard();
    if (onPostPaste)
        onPostPaste(this);
}

void Tmemo::wndProc(plat::ui::TMessage& message) {
    switch (message.msg) {
    case plat::ui::WM_PAINT: {
        // Owners draw over the text after every paint, so every paint covers the whole box.
        if (plat::ui::hasApplication())
            plat::ui::application().invalidateRect(this, nullptr, true);
        plat::ui::TMemo::wndProc(message);
        if (onPostDraw)
            onPostDraw(this);
        if (readOnly())
            message.result = 0;
        return;
    }
    case kRescale:
        font().setName(interfaceFont());
        font().setSize(interfaceSize());
        break;
    default:
        break;
    }
    plat::ui::TMemo::wndProc(message);
}

} // namespace qv
