/*
 * Lays out a font's characters in a grid, draws the visible rows into a bitmap and turns a click
 * into a character code. setFont fills the list, doresize works out columns and rows, and redraw
 * renders from the bar's position. paint only copies the finished bitmap. execute runs the grid in
 * a modal dialog, where a pick travels from doMouseUp through onClick to doclick, which closes the
 * dialog with result 1.
 */
#include "controls/TcharPickLt.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVdlg.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/SystemMetrics.h"

#include <algorithm>

namespace qv {

namespace {

// Red is in the low byte and blue in the third, so this is red 250, green 250, blue 240.
constexpr TColor kGridBack = 250 | (250 << 8) | (240 << 16);

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

} // namespace

TcharPickLt::TcharPickLt(plat::ui::TComponent* aowner) : TCustomControl(aowner) {
    setColor(0xFFFFFF);
    // A width of 1 marks the picture as not laid out yet, which setFont tests.
    bm = std::make_unique<TcanvasBitmap>(1, 1);
    bm1 = std::make_unique<TcanvasBitmap>(1, 1);
    targetcolwidth = gp(17);
    rowheight = gp(20);
    fontsize = 2 * (os ? os->fontsize() : 8);
    scroll = new plat::ui::TScrollBar(this);
    scroll->setKind(plat::ui::TScrollBarKind::sbVertical);
    scroll->setParent(this);
    scroll->tabStop = false;
    scroll->setBounds(0, 0, gp(plat::ui::getSystemMetrics(plat::ui::SM_CXVSCROLL)), 100);
    scroll->onChange = {this, &TcharPickLt::doVScroll};
    onResize = {this, &TcharPickLt::doresize};
    onMouseUp = {this, &TcharPickLt::doMouseUp};
}

TcharPickLt::~TcharPickLt() = default;

void TcharPickLt::setFont(const std::string& face) {
    if (face == ffont)
        return;
    ffont = face;
    // The canvas only carries the font for the listing here. Nothing is drawn with it.
    plat::gfx::Canvas& c = bm->canvas();
    c.font().setName(face);
    c.font().setSize(100);
    a.clear();
    if (fontman) {
        fontman->CharactersInFont(c);
        // The list is copied, so a later listing for another face leaves this grid alone.
        a = fontman->charsInFont;
    }
    // Before the first layout there is no size to work with, and the later resize does this step.
    if (bm->width() > 1)
        doresize(this);
}

void TcharPickLt::doresize(plat::TObject*) {
    const int32_t sw = scroll->width();
    scroll->setBounds(width() - sw, 0, sw, height());
    bm->setSize(std::max(0, width() - sw), height());
    rowheight = fontsize;
    targetcolwidth = plat::round32(fontsize * 0.8);
    if (a.empty())
        return;
    // A grid narrower than one cell has no room for a column: it shows no cells, and clicks on
    // it pick nothing (rather than dividing by a column width of 0).
    if (targetcolwidth <= 0 || rowheight <= 0 || bm->width() < targetcolwidth) {
        cols = 0;
        colwidth = 0;
        rows = 0;
    } else {
        // Rounding to the nearest count can make cells narrower than the target: a width of 20
        // with a target of 13 gives 1.54, so 2 columns of 10.
        cols = std::max(1, plat::round32(static_cast<double>(bm->width()) / targetcolwidth));
        colwidth = bm->width() / cols;
        const auto n = static_cast<int32_t>(a.size());
        // Rounded up so that a part-filled last row counts: 100 characters in 29 columns give 128
        // / 29 = 4 rows.
        rows = (n + cols - 1) / cols;
    }
    const int32_t visible = rowheight > 0 ? bm->height() / rowheight : 0;
    scroll->setParams(0, 0, std::max(0, rows));
    // A page of all rows leaves nothing to scroll when every row fits.
    scroll->setPageSize(visible < rows ? visible : rows + 1);
    scroll->setPosition(0);
    scroll->largeChange = 5;
    redraw();
}

void TcharPickLt::redraw() {
    if (ffont.empty())
        return;
    plat::gfx::Canvas& c = bm->canvas();
    bm->fill(kGridBack);
    const int32_t visible = rowheight > 0 ? bm->height() / rowheight : 0;
    // indexAt uses the same start, so clicks match the cells drawn last.
    start = scroll->position() * cols;
    if (cols > 0 && colwidth > 0) {
        bm1->setSize(2 * colwidth, 2 * rowheight);
        plat::gfx::Canvas& c1 = bm1->canvas();
        c1.font().setName(ffont);
        c1.font().setSize(fontsize);
        c1.font().setColor(0);
        c1.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        bm->dc().setStretchBltMode(plat::gfx::HALFTONE);
        const auto n = static_cast<int32_t>(a.size());
        std::string ch;
        // One row more than fits is drawn, to fill the partial row at the bottom edge.
        for (int32_t i = 0; i < (visible + 1) * cols; ++i) {
            const int32_t k = start + i;
            if (k < 0 || k >= n)
                break;
            // The scratch cell is shared by all characters, so the previous glyph has to be wiped
            // first.
            bm1->fill(kGridBack);
            ch.clear();
            plat::appendUtf8(ch, static_cast<char32_t>(a[static_cast<std::size_t>(k)]));
            const int32_t tw = c1.textWidth(ch);
            const int32_t th = c1.textHeight(ch);
            // The scratch bitmap measures two cells each way, so (colwidth, rowheight) is its
            // centre. A glyph wider than one cell still has room here.
            c1.textOut(colwidth - tw / 2, rowheight - th / 2, ch);
            const int32_t x = (i % cols) * colwidth;
            const int32_t y = (i / cols) * rowheight;
            c.stretchDraw(TRect{x, y, x + colwidth, y + rowheight}, bm1->bitmap());
        }
    }
    // The grid in the canvas pen, and a frame around the whole picture.
    for (int32_t r = 1; r <= visible; ++r) {
        c.moveTo(0, r * rowheight);
        c.lineTo(bm->width(), r * rowheight);
    }
    for (int32_t col = 1; col < cols; ++col) {
        c.moveTo(col * colwidth, 0);
        c.lineTo(col * colwidth, bm->height());
    }
    // With a clear brush the rectangle draws its outline only and leaves the cells visible. The
    // solid style is put back afterwards.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(0, 0, bm->width(), bm->height());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    invalidate();
}

void TcharPickLt::paint() {
    canvas().draw(0, 0, bm->bitmap());
}

int32_t TcharPickLt::indexAt(int32_t x, int32_t y) const {
    if (cols <= 0 || colwidth <= 0 || rowheight <= 0)
        return -1;
    // Only the cells: not the strip right of the last column, nor a release dragged outside.
    if (x < 0 || y < 0 || x >= cols * colwidth || y >= bm->height())
        return -1;
    // With 29 columns of 13, rows of 16 and start 58, the point (30, 20) is row 1, column 2: 58 +
    // 29 + 2 = 89. The sum is made in 64 bits so that it cannot overflow before the range test.
    const int64_t k =
        static_cast<int64_t>(start) + static_cast<int64_t>(y / rowheight) * cols + x / colwidth;
    return k < static_cast<int64_t>(a.size()) ? static_cast<int32_t>(k) : -1;
}

void TcharPickLt::doMouseUp(plat::TObject*, plat::ui::TMouseButton, plat::ui::TShiftState,
                            int32_t x, int32_t y) {
    const int32_t k = indexAt(x, y);
    if (k < 0)
        return;
    // The result is stored before the event, so a handler can read it.
    result = static_cast<char32_t>(a[static_cast<std::size_t>(k)]);
    onClick.raise(this);
}

void TcharPickLt::doVScroll(plat::TObject*) {
    redraw();
}

void TcharPickLt::doclick(plat::TObject*) {
    // dlg is null unless execute is running, and then a pick closes nothing.
    if (dlg)
        dlg->setModalResult(1);
}

bool TcharPickLt::execute(const TRect& box) {
    setBounds(left(), top(), 400, 400);
    // Cleared first, so closing the dialog without a pick leaves 0.
    result = 0;
    std::unique_ptr<TQVdlg> d(new TQVdlg(this));
    dlg = d.get();
    d->setCaption((word("general", "Choose character")) + " - " + ffont);
    // This replaces any onClick handler the caller had set, and it stays in place after the dialog
    // closes.
    onClick = {this, &TcharPickLt::doclick};
    int32_t r = 0;
    try {
        r = d->showModal(box, this);
    } catch (...) {
        // The dialog is destroyed as the exception leaves, so the plain pointer to it has to be
        // cleared first.
        dlg = nullptr;
        throw;
    }
    dlg = nullptr;
    d.reset();
    return r == 1;
}

bool TcharPickLt::execute(const plat::ui::TControl& control) {
    const TPoint o = control.clientToScreen({0, 0});
    return execute(TRect{o.x, o.y, o.x + control.clientWidth(), o.y + control.clientHeight()});
}

} // namespace qv
