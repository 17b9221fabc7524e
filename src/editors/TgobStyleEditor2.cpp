/*
 * Shows the style list for one edited object and draws the chosen style above it. The host sets
 * liveEditStyle first, then calls setms and setgob, which pass the style set, object and type on
 * to the list in pp. A choice in the list comes back through pp->onchange to doClick and doChange,
 * which redraw the preview, record currentMli and raise onchange.
 */
#include "editors/TgobStyleEditor2.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "editors/TpredefinedPage.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>

namespace qv {

namespace {

using r_styleEdit2::gp;

constexpr int32_t kFileTypeSettings = 51;

std::string filterCaption(int32_t type) {
    switch (type) {
    case 1:
        return word("styles", "Filter point styles");
    case 2:
        return word("styles", "Filter line styles");
    case 20:
        return word("styles", "Filter text styles");
    default:
        return word("styles", "Filter polygon styles");
    }
}

} // namespace

TgobStyleEditor2::TgobStyleEditor2(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), fms(style) {
    pp = new TpredefinedPage(this, style);
    pp->setParent(this);
    pp->onchange = {this, &TgobStyleEditor2::doClick};
    withBox = new TcheckBox(this);
    withBox->setParent(this);
    withBox->setColour(backColour);
    withBox->setCaption(word("general", "filter styles"));
    withBox->onClick = {pp, &TpredefinedPage::doClick};
    onResize = {this, &TgobStyleEditor2::doResize};
    doResize(this);
}

TgobStyleEditor2::~TgobStyleEditor2() = default;

// The type is saved and ftype zeroed so that setType is handed a type that differs from the
// current one and refills the list from the new set.
void TgobStyleEditor2::setms(TmicroStyle* style) {
    fms = style;
    pp->liveEditStyle = liveEditStyle;
    pp->ms = style;
    const int32_t t = pp->ftype;
    pp->ftype = 0;
    pp->setType(t);
}

// A null object is ignored and the previous one stays. The type is set before the style is looked
// up, because the row to choose belongs to that type's list.
void TgobStyleEditor2::setgob(Tgob* gob) {
    if (!gob)
        return;
    fgob = gob;
    pp->liveEditStyle = liveEditStyle;
    pp->setGob(gob);
    pp->onchange = {this, &TgobStyleEditor2::doClick};
    const int32_t type = gob->obType();
    pp->setType(type);
    withBox->setCaption(filterCaption(type));
    withBox->setchecked(pp->getwith(type));
    TmicroLibrary* lib = fms ? fms->microLibrary.get() : nullptr;
    const int32_t i = lib ? lib->findFromStyleNumber(type, gob->styleNumber) : -1;
    if (TmicroLibraryItem* e = lib ? lib->getItem(i) : nullptr) {
        // As with ftype in setms, the remembered uid is cleared so that setUid does not meet its
        // own value.
        pp->fuid = 0;
        pp->setUid(e->uid);
        pp->fcurrent = e;
        currentMli = e;
    } else {
        // The row of the object shown before must not look like this object's style.
        pp->listBox->setItemIndex(-1);
        pp->lastItemIndex = -1;
    }
    invalidate();
}

void TgobStyleEditor2::leaving() {
    pp->setType(0);
}

void TgobStyleEditor2::doClick(TObject* sender) {
    if (sender == pp)
        doChange();
}

// onchange is raised last, so a handler that reads currentMli finds the new choice.
void TgobStyleEditor2::doChange() {
    DrawPreview();
    currentMli = pp->selectedEntry();
    onchange.raise(this);
}

void TgobStyleEditor2::doResize(TObject* /*sender*/) {
    const int32_t top = gp(50);
    pp->setBounds(0, top, clientWidth(), std::max(0, clientHeight() - top));
    withBox->setBounds(clientWidth() - gp(120), top - gp(16), gp(120), gp(14));
}

// Called from paint and directly from doChange, hence the check for a window handle before the
// canvas is used.
void TgobStyleEditor2::DrawPreview() {
    TmicroLibraryItem* e = pp->selectedEntry();
    if (!e || !fms || !handleAllocated())
        return;
    if (!bm)
        bm = std::make_unique<TcanvasBitmap>(gp(84), gp(39));
    plat::gfx::Canvas& b = bm->canvas();
    const TRect box{0, 0, bm->width(), bm->height()};
    // Pixels per millimetre; without os, 96 dots per inch over 25.4 mm gives about 3.78.
    const double k = os ? os->getppmm() : 96 / 25.4;
    if (fgob) {
        bm->fill(backColour);
        fms->DrawPreview(b, box, 1, false, k, pp->ftype == 1 ? std::string() : e->legLabel,
                         e->codes, pp->ftype);
    } else {
        b.brush().setColor(0xFFFFFF);
        fms->DrawPreview(b, box, 1, true, k, e->legLabel, e->codes, pp->ftype);
    }
    plat::gfx::Canvas& c = canvas();
    bm->drawTo(c, 1, 1);
    const int32_t textLeft = 1 + bm->width() + 4;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(backColour);
    c.fillRect(TRect{1 + bm->width(), 1, clientWidth(), 1 + gp(30)});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.textOut(textLeft, gp(8), e->name);
    const std::string& file = fms->microLibrary ? fms->microLibrary->fname : std::string();
    // The test for a null os is part of projectSet, so the ExtractFilePrefix branch below is
    // reached only when os exists.
    const bool projectSet =
        file.empty() || (os && os->getFileType(file) == kFileTypeSettings) || !os;
    c.font().setColor(0xFF0000);
    c.textOut(textLeft, gp(22),
              projectSet ? word("styles", "Project style set") : os->ExtractFilePrefix(file));
    // The clear brush kept the text from painting its own background; solid is put back for later
    // fills.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TgobStyleEditor2::paint() {
    TQVcontrol::paint();
    canvas().brush().setColor(backColour);
    canvas().fillRect(clientRect());
    DrawPreview();
}

} // namespace qv
