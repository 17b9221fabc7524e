/*
 * Paints a bold title and below it a message wrapped to the panel's width, one word at a time.
 */
#include "controls/TmissingPanel.h"

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

} // namespace

TmissingPanel::TmissingPanel(plat::ui::TComponent* aowner, std::string title, std::string missing)
    : TQVcontrol(aowner), title_(std::move(title)), missing_(std::move(missing)) {
    withBackground = true;
    colour = plat::gfx::RGB(255, 255, 255);
    setBounds(0, 0, gp(290), gp(120));
}

void TmissingPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setColor(plat::gfx::RGB(0, 0, 80));
    const int32_t x = gp(8);
    int32_t y = gp(8);
    c.textOut(x, y, title_);
    y += c.textHeight(title_) + gp(4);
    c.font().setStyle(plat::gfx::TFontStyles{0});
    c.font().setColor(plat::gfx::RGB(90, 90, 90));
    // The missing part, wrapped at word ends into the panel's width.
    std::string line;
    std::string word;
    auto flush = [&] {
        if (!line.empty()) {
            c.textOut(x, y, line);
            y += c.textHeight(line);
        }
        line.clear();
    };
    const int32_t room = width() - 2 * x;
    // Runs one step past the end so that the last word is handled as if a space followed it.
    for (size_t i = 0; i <= missing_.size(); ++i) {
        if (i < missing_.size() && missing_[i] != ' ') {
            word += missing_[i];
            continue;
        }
        const std::string next = line.empty() ? word : line + " " + word;
        // If the room fits "no token" but not "no token list", the first two words are drawn and
        // "list" starts the next line. The check for an empty line lets a word wider than the room
        // stand on a line of its own.
        if (!line.empty() && c.textWidth(next) > room) {
            flush();
            line = word;
        } else {
            line = next;
        }
        word.clear();
    }
    // Draws the last line, which no overflow has pushed out.
    flush();
}

} // namespace qv
