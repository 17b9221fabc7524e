/*
 * Draws the captions beside a window's edit boxes and works out where a box must start to leave
 * room for its left one. paint walks the window's direct children and hands their captions to
 * fontman, sending right captions through unitCaption first; left measures the left caption. The
 * class holds no data and reads the globals fontman, units and os, and each of them may be null.
 */
#include "controls/TcontrolMan.h"

#include "controls/Tedit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Canvas.h"

#include <utility>

namespace qv {

TcontrolMan* cm = nullptr;

namespace {

// The search resumes behind the inserted text, so a name that contains its own key cannot loop for
// ever; from must not be empty.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

std::string TcontrolMan::unitCaption(std::string caption) {
    if (!units || caption.find("unit") == std::string::npos)
        return caption;
    const Tunits& u = *units;
    // The plurals go first: replacing "area unit" first would leave an "s" behind the name.
    const std::pair<const char*, std::string> keys[] = {
        {"area units", u.LongUnitName(u.AreaUnits)},
        {"area unit", u.shortUnitName(u.AreaUnits)},
        {"linear units", u.LongUnitsName(u.LinearUnits)},
        {"linear unit", u.LinearUnitStr()},
        {"paper units", u.LongUnitName(u.PaperUnits)},
        {"paper unit", u.shortUnitName(u.PaperUnits)},
    };
    for (const auto& [key, name] : keys)
        replaceAll(caption, key, name);
    return caption;
}

void TcontrolMan::paint(const plat::ui::TWinControl& window, plat::gfx::Canvas& canvas) const {
    if (!fontman)
        return;
    for (int i = 0; i < window.controlCount(); ++i) {
        const auto* e = dynamic_cast<const Tedit*>(window.controls(i));
        if (!e)
            continue;
        if (!e->leftCaption.empty())
            fontman->CaptionL(canvas, e, e->leftCaption);
        if (!e->rightCaption.empty())
            fontman->CaptionR(canvas, e, unitCaption(e->rightCaption));
    }
}

// With os and fontman both null, a Tedit with a left caption gives 4 + 0 + 4 = 8 and other
// controls give 4.
int32_t TcontrolMan::left(const plat::ui::TControl* control) const {
    const int32_t four = os ? os->gp(4) : 4;
    const auto* e = dynamic_cast<const Tedit*>(control);
    if (!e || e->leftCaption.empty())
        return four;
    const std::string font = os && !os->fontname().empty() ? os->fontname() : "Arial";
    const int32_t w =
        fontman ? fontman->TextWidth(font, os ? os->fontsize() : 9, e->leftCaption) : 0;
    return four + w + four;
}

} // namespace qv
