#include "editors/TstyleSetEdit.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "controls/r_sidePanel_p.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>

namespace qv {

using r_styleEdit2::gp;

namespace {

constexpr TColor kCaptionBack = 0x8B0000; // navy
constexpr TColor kWhite = 0xFFFFFF;

} // namespace

TstyleSetEdit::TstyleSetEdit(plat::ui::TComponent* aowner, TmicroLibrary* aset, bool withRefresh)
    : TQVcontrol(aowner), set(aset), bm(std::make_unique<TcanvasBitmap>()) {
    // The samples are drawn by a style of our own: the set itself stays where it is.
    fms = std::make_unique<TmicroStyle>();
    fms->readOnly = true;
    colour = kWhite;
    withBackground = true;
    setBounds(0, 0, gp(320), gp(400));
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setItemHeight(gp(42));
    listBox->setVar(true);
    listBox->onMeasureItem = {this, &TstyleSetEdit::doMeasureItem};
    listBox->onDrawItem = {this, &TstyleSetEdit::doDrawItem};
    listBox->onClick = {this, &TstyleSetEdit::doClick};
    if (withRefresh) {
        refreshBut = new Tbutton(this);
        refreshBut->setParent(this);
        refreshBut->setCaption(word("general", "Refresh map"));
        refreshBut->onClick = {this, &TstyleSetEdit::doClick};
    }
    onMouseDown = {this, &TstyleSetEdit::doMouseDown};
    onResize = {this, &TstyleSetEdit::doResize};
    doResize(this);
}

TstyleSetEdit::~TstyleSetEdit() {
    markDestroying();
    onResize = {};
    onMouseDown = {};
}

int32_t TstyleSetEdit::captionHeight() const {
    return gp(22);
}

TRect TstyleSetEdit::closeBox() const {
    const int32_t h = captionHeight();
    return {width() - h, 0, width(), h};
}

void TstyleSetEdit::setCaption(const std::string& value) {
    fcaption = value;
    invalidate();
}

TmicroLibraryItem* TstyleSetEdit::entryAt(int32_t index) const {
    if (index < 0 || index >= listBox->count())
        return nullptr;
    return dynamic_cast<TmicroLibraryItem*>(listBox->items().objects(index));
}

void TstyleSetEdit::refill() {
    listBox->items().beginUpdate();
    listBox->clear();
    if (set)
        for (int32_t i = set->firstStyle(); i < set->getcount(); ++i)
            if (TmicroLibraryItem* e = set->getItem(i))
                listBox->items().addObject(e->name, e);
    listBox->items().endUpdate();
    // The chosen entry may have left the set.
    TmicroLibraryItem* chosen = fmli;
    fmli = nullptr;
    setMli(chosen);
}

void TstyleSetEdit::show() {
    refill();
    setVisible(true);
    bringToFront();
    invalidate();
}

void TstyleSetEdit::setMli(TmicroLibraryItem* value) {
    int32_t row = -1;
    for (int32_t i = 0; i < listBox->count() && value; ++i)
        if (entryAt(i) == value)
            row = i;
    fmli = row >= 0 ? value : nullptr;
    listBox->setItemIndex(row);
    if (row >= 0) {
        const int32_t inView = std::max(1, listBox->itemsInView());
        if (row < listBox->topIndex() || row >= listBox->topIndex() + inView)
            listBox->setTopIndex(std::max(0, row - inView / 2));
    }
}

void TstyleSetEdit::doClick(plat::TObject* sender) {
    if (sender == listBox) {
        fmli = entryAt(listBox->itemIndex());
    } else if (refreshBut && sender == refreshBut) {
        if (onNeedRefreshMap)
            onNeedRefreshMap(this);
    } else if (sender == this) {
        // The close cross.
        setVisible(false);
        if (onHide)
            onHide(this);
    }
}

void TstyleSetEdit::doMouseDown(plat::TObject*, plat::ui::TMouseButton button,
                                plat::ui::TShiftState, int32_t ax, int32_t ay) {
    if (button == plat::ui::TMouseButton::mbLeft && closeBox().contains({ax, ay}))
        doClick(this);
}

void TstyleSetEdit::doResize(plat::TObject*) {
    const int32_t top = captionHeight();
    if (refreshBut) {
        const int32_t w = gp(90);
        refreshBut->setBounds(width() - top - w - gp(4), gp(1), w, top - gp(2));
    }
    listBox->setBounds(1, top, std::max(0, width() - 2), std::max(0, height() - top - 1));
}

void TstyleSetEdit::doMeasureItem(plat::ui::TWinControl*, int32_t index, int32_t& h) {
    if (const int32_t rowH = r_styleEdit2::rowHeight(*bm, fms.get(), entryAt(index)); rowH > 0)
        h = rowH;
}

void TstyleSetEdit::doDrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                               plat::ui::TOwnerDrawState) {
    const TmicroLibraryItem* e = entryAt(index);
    if (!e)
        return;
    r_styleEdit2::drawRow(*bm, *listBox, *fms, *e, index, rect, index == listBox->itemIndex(),
                          false);
}

void TstyleSetEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t h = captionHeight();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kCaptionBack);
    c.fillRect({0, 0, w, h});
    sidepanel::setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), plat::gfx::fsBold, kWhite);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const int32_t textRight = refreshBut ? refreshBut->left() - gp(4) : w - h;
    c.textRect({gp(4), 0, std::max(gp(4), textRight), h}, gp(4), (h - c.textHeight("Ag")) / 2,
               sidepanel::fitText(c, fcaption, std::max(0, textRight - gp(4))));
    // The close cross: two 2-pixel strokes.
    const TRect x = closeBox();
    const int32_t cx = (x.left + x.right) / 2;
    const int32_t cy = (x.top + x.bottom) / 2;
    const int32_t r = gp(4);
    c.pen().setColor(kWhite);
    c.pen().setWidth(2);
    c.moveTo(cx - r, cy - r);
    c.lineTo(cx + r, cy + r);
    c.moveTo(cx + r, cy - r);
    c.lineTo(cx - r, cy + r);
    c.pen().setWidth(1);
    // A frame round the editor.
    c.pen().setColor(kCaptionBack);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(0, 0, w, height());
}

} // namespace qv
