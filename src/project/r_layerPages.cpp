/*
 * Drawing and layout helpers for option pages: they scale sizes, create check boxes, place
 * captions and trim numbers. captionFont has to run before captionBeside, because the latter
 * measures the text with whatever font the canvas holds at that moment. Where the global os is
 * consulted, a null os falls back to plain rounding, Arial 8 or a decimal point.
 */
#include "project/r_layerPages.h"

#include "controls/TcheckBox.h"
#include "foundation/TQVcontrol.h"
#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"

namespace qv::r_layers {

int32_t pagePixels(double designPixels) {
    return os ? os->gp(designPixels) : plat::round32(designPixels);
}

TcheckBox* pageBox(TQVcontrol& page, const std::string& caption, plat::TNotifyEvent onClick) {
    auto* b = new TcheckBox(&page);
    b->setParent(&page);
    b->setColour(page.colour);
    b->setCaption(caption);
    b->onClick = onClick;
    return b;
}

void captionFont(plat::gfx::Canvas& c) {
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
}

void captionBeside(plat::gfx::Canvas& c, const plat::ui::TControl& control, const std::string& text,
                   bool left) {
    c.font().setColor(control.enabled() ? 0 : 0x808080);
    // On the left the text width is subtracted as well, so the caption ends 6 design pixels before
    // the control.
    const int32_t x = left ? control.left() - c.textWidth(text) - pagePixels(6)
                           : control.left() + control.width() + pagePixels(4);
    c.textOut(x, control.top() + (control.height() - c.textHeight(text)) / 2, text);
}

std::string upTo2Decimals(double value, bool userFormat) {
    const bool local = userFormat && os;
    std::string text = local ? os->DoubleToStr(2, value) : Tos::DoubleToStrUK(2, value);
    const std::string separator = local ? os->decimalseparator : std::string(".");
    const std::size_t at = separator.empty() ? std::string::npos : text.rfind(separator);
    if (at == std::string::npos)
        return text;
    // Zeros go only after a separator was found, so "100" stays whole. "2.50" becomes "2.5";
    // "3.00" becomes "3." and then loses its separator below.
    while (text.size() > at + separator.size() && text.back() == '0')
        text.pop_back();
    if (text.size() == at + separator.size())
        text.erase(at);
    return text;
}

} // namespace qv::r_layers
