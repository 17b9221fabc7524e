/*
 * Measures and draws the rows of style lists through a bitmap the caller supplies. rowHeight and
 * drawRow set the same font and notes width, so a drawn row fits the height measured for it. Both
 * resize the bitmap, so its earlier contents must not be relied on after either call.
 */
#include "editors/r_styleEdit2_p.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroStyle.h"

namespace qv::r_styleEdit2 {

void interfaceFont(plat::gfx::Canvas& c) {
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : "Arial");
}

void captionFont(plat::gfx::Canvas& c) {
    interfaceFont(c);
    c.font().setSize(8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
}

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : plat::round32(pixels);
}

std::string styles(const std::string& term) {
    return word("styles", term);
}

int32_t rowHeight(TcanvasBitmap& bm, TmicroStyle* ms, const TmicroLibraryItem* e) {
    if (!ms || !e)
        return 0;
    // Only a canvas to measure on is needed, so the smallest bitmap will do.
    bm.setSize(1, 1);
    interfaceFont(bm.canvas());
    return ms->ScreenLegendItemHeight(bm.canvas(), gp(notesWidth), e);
}

void drawRow(TcanvasBitmap& bm, TlistBox& list, TmicroStyle& ms, const TmicroLibraryItem& e,
             int32_t index, const TRect& rect, bool highlighted, bool selected) {
    // The row is drawn from the bitmap's own corner; drawTo alone moves it to the row's place.
    bm.setSize(rect.width(), rect.height());
    interfaceFont(bm.canvas());
    ms.DrawScreenLegendItem(bm.canvas(), TRect{0, 0, rect.width(), rect.height()}, e, highlighted,
                            selected, gp(notesWidth));
    bm.drawTo(list.canvas(), rect.left, rect.top);
    list.defaultDraw(index, rect);
}

} // namespace qv::r_styleEdit2
